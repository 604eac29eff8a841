#!/usr/bin/env bash
# Installs what is missing, builds TAVIQ twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test in both builds.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
status=0
for variant in release sanitize; do
  echo "== $variant build"
  "$root/scripts/build.sh" "$variant"
  dir="$root/build"; [ "$variant" = sanitize ] && dir="$root/build-sanitize"
  echo "== $variant tests"
  (cd "$dir" && ctest --output-on-failure -j "$(nproc)" --timeout 300) || status=1
done
exit $status
