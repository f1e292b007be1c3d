#!/usr/bin/env bash
# Serves a work space: NalotalkService in the foreground and lighttpd beside it on
# 127.0.0.1:${NALO_WEB_PORT:-8080} with the administration pages, the visitor's chat page
# and the staff console, /chat/ proxied to the server's web-chat endpoint ([WebChat]
# Address and Port of the work space's settings). lighttpd stops when the server stops.
# Usage: scripts/run-demo.sh <work space> [build folder]
set -euo pipefail

work_space=$(realpath "$1")
build=$(realpath "${2:-build}")
scripts=$(dirname "$(realpath "$0")")
source_tree=$(dirname "$scripts")
web_port=${NALO_WEB_PORT:-8080}

# The web tree: the templates of the source tree, then the programs built so far.
mkdir -p "$work_space/Web"
cp -r "$source_tree/WorkSpace/Web/." "$work_space/Web/"
install_program() {  # program, place below Web/admin
  if [ -x "$build/bin/$1" ]; then
    mkdir -p "$(dirname "$work_space/Web/admin/$2")"
    cp "$build/bin/$1" "$work_space/Web/admin/$2"
  else
    echo "Not built yet: $1 (its pages are missing)" >&2
  fi
}
install_program admin admin.cgi
install_program party party/party.cgi
install_program group group/group.cgi
install_program annals annals/annals.cgi

# The value of a key in a section of an INI file (names ignore case, the first match
# wins, blanks and enclosing double quotes are dropped), or the default.
ini_value() {  # file, section, key, default
  local value
  value=$(awk -v section="$2" -v key="$3" '
    { sub(/\r$/, "") }
    /^[ \t]*\[/ { name = $0; sub(/^[ \t]*\[/, "", name); sub(/\].*$/, "", name)
                  gsub(/^[ \t]+|[ \t]+$/, "", name); inside = (tolower(name) == tolower(section)); next }
    inside && index($0, "=") {
      name = substr($0, 1, index($0, "=") - 1); gsub(/^[ \t]+|[ \t]+$/, "", name)
      if (tolower(name) != tolower(key)) next
      value = substr($0, index($0, "=") + 1); gsub(/^[ \t]+|[ \t]+$/, "", value)
      if (value ~ /^".*"$/ && length(value) >= 2) value = substr(value, 2, length(value) - 2)
      print value; exit
    }' "$1" 2>/dev/null)
  echo "${value:-$4}"
}
settings="$work_space/Profile/SeverInfo.ini"
chat_address=$(ini_value "$settings" WebChat Address 127.0.0.1)
chat_port=$(ini_value "$settings" WebChat Port 2280)
if ! [[ "$chat_port" =~ ^[0-9]+$ ]] || [ "$chat_port" -eq 0 ]; then
  echo "[WebChat] Port of $settings is $chat_port: the chat pages need a fixed port" >&2
  chat_port=2280
fi

config="$work_space/../lighttpd.conf"
sed -e "s|@PORT@|$web_port|" -e "s|@DOCUMENT_ROOT@|$work_space/Web|" \
    -e "s|@ERROR_LOG@|$work_space/../lighttpd-error.log|" -e "s|@WORK_SPACE@|$work_space|" \
    -e "s|@CHAT_ADDRESS@|$chat_address|" -e "s|@CHAT_PORT@|$chat_port|" \
    "$scripts/lighttpd.conf.in" > "$config"

lighttpd -D -f "$config" &
web_server=$!
trap 'kill "$web_server" 2>/dev/null; wait "$web_server" 2>/dev/null || true' EXIT
echo "Administration pages: http://127.0.0.1:$web_port/admin/admin.cgi"
echo "Visitor's chat page:  http://127.0.0.1:$web_port/QRB/parlo/parlo.asp"
echo "Staff console:        http://127.0.0.1:$web_port/console/"
"$build/bin/NalotalkService" --workspace "$work_space"
