#!/usr/bin/env bash
# Installs the Debian packages the build needs; only those that are missing.
# Quiet when nothing is missing. Safe to run any number of times.
# lighttpd serves the administration pages in `make run`; chromium drives them in the
# browser test (with a Japanese font for its screenshots).
# With the argument `fuzz`, also clang and the libFuzzer runtime for `make fuzz`.
set -euo pipefail

packages=(cmake gcc g++ make libboost-dev libcurl4-openssl-dev libssl-dev openssl nlohmann-json3-dev libgtest-dev
          netcat-openbsd lighttpd chromium fonts-ipafont-gothic)
if [ "${1:-}" = fuzz ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
