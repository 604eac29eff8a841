#!/usr/bin/env bash
# The web page: scripts/web.sh build puts the site into build-web/site/; scripts/web.sh
# builds it and serves it on http://127.0.0.1:8000/ (PORT=... for another port).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build-web"
site="$out/site"
port="${PORT:-8000}"

build() {
  "$root/scripts/deps.sh" web
  if ! command -v emcmake >/dev/null; then
    echo "emscripten is missing: scripts/deps.sh installs it" >&2
    exit 1
  fi
  # Debian's emcc runs its JavaScript tools with node, which must find Debian's modules.
  export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
  emcmake cmake -S "$root/web" -B "$out/obj" -G Ninja >/dev/null
  cmake --build "$out/obj" -j 2
  rm -rf "$site"
  mkdir -p "$site"
  cp "$root/web/index.html" "$root/web/page.js" "$out/obj/taviq.js" "$out/obj/taviq.wasm" "$site/"
  echo "The site is in $site"
}

case "${1:-serve}" in
  build) build ;;
  serve)
    build
    echo "Serving the page on http://127.0.0.1:$port/ (Ctrl-C stops)"
    exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site"
    ;;
  *) echo "usage: $0 [build|serve]" >&2; exit 2 ;;
esac
