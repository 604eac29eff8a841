#!/usr/bin/env bash
# Installs the Debian packages of one or more purposes, those that are missing:
#   scripts/deps.sh [run] [test] [fuzz] [web] [all]     (no purpose: all)
# run   building and running taviq (scripts/run.sh)
# test  the tests and benchmarks on top (scripts/test.sh)
# fuzz  the fuzz harnesses and their seeds (scripts/fuzz.sh)
# web   the web page's toolchain and browser (scripts/web.sh)
set -euo pipefail

run=(cmake ninja-build g++ pkg-config python3 libsdl2-dev libchafa-dev libpng-dev
     zlib1g-dev console-data console-setup-linux)
test=(libgtest-dev libgmock-dev libbenchmark-dev libgif-dev imagemagick netpbm python3-pil
      xvfb xauth xdotool x11-utils openbox man-db groff-base desktop-file-utils
      shared-mime-info libglib2.0-bin tmux xterm)
fuzz=(clang libclang-rt-14-dev imagemagick netpbm python3-pil)
web=(emscripten chromium)

purposes=("$@")
[ ${#purposes[@]} -gt 0 ] || purposes=(all)
packages=()
what=()
for purpose in "${purposes[@]}"; do
  case "$purpose" in
    run) packages+=("${run[@]}"); what+=("the viewer") ;;
    test) packages+=("${run[@]}" "${test[@]}"); what+=("the tests") ;;
    fuzz) packages+=("${run[@]}" "${fuzz[@]}"); what+=("the fuzzers") ;;
    web) packages+=("${run[@]}" "${web[@]}"); what+=("the web page") ;;
    all) packages+=("${run[@]}" "${test[@]}" "${fuzz[@]}" "${web[@]}"); what+=("everything") ;;
    *) echo "usage: $0 [run] [test] [fuzz] [web] [all]" >&2; exit 2 ;;
  esac
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The web page's tests run in node; a node installed otherwise brings its own npm.
if [[ " ${purposes[*]} " == *" web "* || " ${purposes[*]} " == *" all "* ]]; then
  command -v node >/dev/null || missing+=(nodejs)
  command -v npm >/dev/null || missing+=(npm)
fi
[ ${#missing[@]} -gt 0 ] || exit 0
echo "installing ${#missing[@]} packages for ${what[*]} (${missing[*]}) ..."
sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
# Running needs nothing Debian only recommends; the test lab keeps its usual set.
recommends=()
[ "${purposes[*]}" != run ] || recommends=(--no-install-recommends)
$sudo_cmd apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${recommends[@]}" \
  "${missing[@]}" >/dev/null
