#!/usr/bin/env bash
# Installs the Debian packages TAVIQ needs to build, run and test, when any is missing.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libsdl2-dev libchafa-dev libpng-dev libgtest-dev libgmock-dev
          libbenchmark-dev libgif-dev imagemagick netpbm python3 python3-pil xvfb xauth
          xdotool x11-utils openbox
          man-db groff-base desktop-file-utils shared-mime-info libglib2.0-bin
          console-data console-setup-linux clang libclang-rt-14-dev
          emscripten chromium)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The web page's tests run in node; a node installed otherwise brings its own npm.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}" >/dev/null
fi
