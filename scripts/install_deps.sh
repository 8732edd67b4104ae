#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs, only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qtbase5-dev qtbase5-dev-tools libqt5svg5-dev
  libhidapi-dev liblzma-dev nlohmann-json3-dev libevdev-dev
  clang-14 libclang-rt-14-dev
  fonts-wqy-microhei qttranslations5-l10n
  desktop-file-utils appstream
  dpkg-dev help2man lintian
  g++-mingw-w64-x86-64
)
if [ "${1:-}" = "--with-display" ]; then
  packages+=(xvfb xauth x11-utils imagemagick xdotool)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
