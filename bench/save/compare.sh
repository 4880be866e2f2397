#!/usr/bin/env bash
# Times our save writing and reading on the runtime's own files
# (tests/data/nrbf/levels_{10,60,500}.bin) and, when mono is installed, the
# runtime's formatter on the same files, with how many times faster we are.
# Without mono it prints our figures alone. Both sides are timed in CPU
# time, so other work on the machine does not count. "read" is a load into
# the record that held the file before, as the game's loads are once its
# record exists; "read new" makes a new record, every string allocated.
#
#   bench/save/compare.sh [BUILD_DIR]     (default build/default; build bench_save first)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/default}"
bench="$build/bench/save/bench_save"
[ -x "$bench" ] || { echo "no $bench: build the bench_save target first" >&2; exit 2; }
counts=(10 60 500)
ours="$(mktemp)"
theirs="$(mktemp)"
trap 'rm -f "$ours" "$theirs"' EXIT

# name,iterations,real_time,cpu_time,time_unit,...,file_bytes,reference_bytes: CPU time in µs
"$bench" --benchmark_format=csv --benchmark_min_time=0.5 --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true 2>/dev/null |
  awk -F, '$1 ~ /_median"$/ {
      name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
      split(name, part, "/")
      scale = ($5 == "ns") ? 0.001 : ($5 == "us") ? 1 : ($5 == "ms") ? 1000 : 1e6
      printf "%s %s %.3f %s\n", part[1], part[2], $4 * scale, $11
  }' >"$ours"

have_mono=0
if command -v mono >/dev/null && command -v mcs >/dev/null; then
  have_mono=1
  files=()
  for n in "${counts[@]}"; do files+=("$root/tests/data/nrbf/levels_$n.bin"); done
  # FILE BYTES WRITE_US READ_US
  "$root/tools/nrbf_reference/regenerate.sh" bench "${files[@]}" >"$theirs"
fi

figure() { awk -v op="$1" -v n="$2" '$1 == op && $2 == n { print $'"$3"' }' "$ours"; }
reference() { awk -v f="levels_$1.bin" '$1 == f { print $'"$2"' }' "$theirs"; }

if [ "$have_mono" = 1 ]; then
  printf '%-7s %13s %13s %11s %11s %8s %11s %11s %8s %13s %8s\n' levels "bytes ours" "bytes ref" \
    "write µs" "ref µs" "×" "read µs" "ref µs" "×" "read new µs" "×"
else
  echo "(mono not installed: the runtime's formatter is not timed)"
  printf '%-7s %13s %11s %11s %13s\n' levels "bytes ours" "write µs" "read µs" "read new µs"
fi
for n in "${counts[@]}"; do
  write="$(figure BM_SaveBytes "$n" 3)"
  read="$(figure BM_LoadBytesInto "$n" 3)"
  fresh="$(figure BM_LoadBytes "$n" 3)"
  bytes="$(figure BM_SaveBytes "$n" 4)"
  if [ "$have_mono" = 1 ]; then
    awk -v n="$n" -v b="$bytes" -v rb="$(reference "$n" 2)" -v w="$write" -v rw="$(reference "$n" 3)" \
      -v r="$read" -v rr="$(reference "$n" 4)" -v f="$fresh" 'BEGIN {
        printf "%-7s %13d %13d %11.2f %11.2f %8.1f %11.2f %11.2f %8.1f %13.2f %8.1f\n", n, b, rb, w, rw, rw / w, r, rr,
          rr / r, f, rr / f
      }'
  else
    awk -v n="$n" -v b="$bytes" -v w="$write" -v r="$read" -v f="$fresh" \
      'BEGIN { printf "%-7s %13d %11.2f %11.2f %13.2f\n", n, b, w, r, f }'
  fi
done
