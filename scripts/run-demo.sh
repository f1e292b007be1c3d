#!/usr/bin/env bash
# Serves a work space: NalotalkService in the foreground and lighttpd beside it with the
# administration pages on 127.0.0.1:${NALO_WEB_PORT:-8080}. lighttpd stops when the server
# stops. Usage: scripts/run-demo.sh <work space> [build folder]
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

config="$work_space/../lighttpd.conf"
sed -e "s|@PORT@|$web_port|" -e "s|@DOCUMENT_ROOT@|$work_space/Web|" \
    -e "s|@ERROR_LOG@|$work_space/../lighttpd-error.log|" -e "s|@WORK_SPACE@|$work_space|" \
    "$scripts/lighttpd.conf.in" > "$config"

lighttpd -D -f "$config" &
web_server=$!
trap 'kill "$web_server" 2>/dev/null; wait "$web_server" 2>/dev/null || true' EXIT
echo "Administration pages: http://127.0.0.1:$web_port/admin/admin.cgi"
"$build/bin/NalotalkService" --workspace "$work_space"
