#!/usr/bin/env bash
# Builds the fuzz harnesses (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer,
# the emulated memory checked) in build-fuzz/ and runs each for SECONDS (default 60):
#   scripts/fuzz.sh [SECONDS] [HARNESS...]
# Exits non-zero on any finding and names the file that reproduces it; run the harness on
# that file alone (build-fuzz/gif_fuzz FILE) to see it again.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
shift || true
"$root/scripts/deps.sh" fuzz

dir="$root/build-fuzz"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DTAVIQ_FUZZ=ON -DTAVIQ_BENCH=OFF \
  "${launcher[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"

# Seeds: the samples and pictures made now by ImageMagick, netpbm and Pillow. The corpus
# each harness grows is kept in build-fuzz/corpus/ from one run to the next.
seeds="$dir/seeds"
rm -rf "$seeds"
/usr/bin/python3 "$root/fuzz/make_seeds.py" "$root/samples" "$seeds"

harnesses=("$@")
[ ${#harnesses[@]} -gt 0 ] || harnesses=(gif pic pcx bsave clip lzw writers terminal_keys key_script)
status=0
for name in "${harnesses[@]}"; do
  corpus="$dir/corpus/$name"
  findings="$dir/findings/$name"
  mkdir -p "$corpus" "$findings"
  # An input that takes a minute on a busy machine is a finding too.
  options=(-max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$findings/")
  case "$name" in
    gif | lzw) options+=(-dict="$root/fuzz/gif.dict") ;;
    pcx) options+=(-dict="$root/fuzz/pcx.dict") ;;
  esac
  log="$dir/$name.log"
  echo "== $name: ${seconds}s"
  if "$dir/${name}_fuzz" "${options[@]}" "$corpus" "$seeds/$name" >"$log" 2>&1; then
    grep -E "stat::number_of_executed_units|stat::average_exec_per_sec" "$log" | tr '\n' ' '
    echo
  else
    status=1
    reproducer="$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -1)"
    echo "FINDING in $name: ${reproducer:-see $log}"
    grep -E "^(taviq|SUMMARY|==[0-9]+==ERROR)" "$log" | head -5 || true
  fi
done
exit $status
