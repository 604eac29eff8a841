#!/usr/bin/env bash
# Builds TAVIQ if needed and runs it: scripts/run.sh [taviq options and pictures]
# With no arguments it shows the sample picture. Without a display it runs headless
# and writes a snapshot. It installs only what building and running need.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" run
if [ ! -x "$root/build/taviq" ] ||
   ! ninja -C "$root/build" -n taviq 2>/dev/null | grep -q "no work to do"; then
  echo "building taviq in $root/build ..."
fi
"$root/scripts/build.sh" release --target taviq >/dev/null
if [ $# -eq 0 ]; then
  cd "$root/samples"
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    snapshot=/tmp/taviq-sample.png
    status=0
    "$root/build/taviq" --headless --keys "snap:$snapshot esc" sample.gif || status=$?
    echo "No display: the sample was shown headless; its snapshot is $snapshot"
    exit $status
  fi
  exec "$root/build/taviq" sample.gif
fi
exec "$root/build/taviq" "$@"
