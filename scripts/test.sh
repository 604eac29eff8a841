#!/usr/bin/env bash
# Installs what is missing, builds TAVIQ twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test in both builds, then builds the web page
# and runs its tests in chromium against the plain build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" test web
status=0
for variant in release sanitize; do
  echo "== $variant build"
  if [ "$variant" = release ]; then
    "$root/scripts/build.sh" release -DTAVIQ_TESTS=ON -DTAVIQ_BENCH=ON
  else
    "$root/scripts/build.sh" sanitize -DTAVIQ_TESTS=ON
  fi
  dir="$root/build"; [ "$variant" = sanitize ] && dir="$root/build-sanitize"
  echo "== $variant tests"
  (cd "$dir" && ctest --output-on-failure -j "$(nproc)" --timeout 300) || status=1
done
echo "== web page"
"$root/scripts/web.sh" build
[ -d "$root/node_modules/playwright-core" ] || (cd "$root" && npm ci --no-audit --no-fund)
(cd "$root" && node --test tests/web/) || status=1
exit $status
