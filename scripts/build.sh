#!/usr/bin/env bash
# Configures and builds one variant: scripts/build.sh [release|sanitize]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
variant="${1:-release}"
case "$variant" in
  release) dir="$root/build"; flags=(-DTAVIQ_SANITIZE=OFF) ;;
  sanitize) dir="$root/build-sanitize"; flags=(-DTAVIQ_SANITIZE=ON -DTAVIQ_BENCH=OFF) ;;
  *) echo "usage: $0 [release|sanitize]" >&2; exit 2 ;;
esac
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$dir" -G Ninja "${flags[@]}" "${launcher[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
