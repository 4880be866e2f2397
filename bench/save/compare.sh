#!/usr/bin/env bash
# Times our save writing and reading on the runtime's own records of 10, 60,
# 500 and 5000 levels (tests/data/nrbf/levels_{10,60,500}.bin; the one of
# 5000 is made here by tools/nrbf_reference, as the others were) and, when
# mono is installed, the runtime's formatter on the same files, with how many
# times faster we are and the time per level (flat when linear). Without mono
# it prints our figures alone. Both sides are timed in CPU time, so other work
# on the machine does not count. "read" is a load into the record that held
# the file before, as the game's loads are once its record exists; "read new"
# makes a new record, every string allocated. "same" says whether what we
# write is the runtime's file byte for byte (without mono: the file the tests
# hold to the runtime's).
#
#   bench/save/compare.sh [BUILD_DIR]     (default build/default; build bench_save first)
#   taskset -c N bench/save/compare.sh    to keep both sides on one core
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/default}"
bench="$build/bench/save/bench_save"
[ -x "$bench" ] || { echo "no $bench: build the bench_save target first" >&2; exit 2; }
counts=(10 60 500 5000)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
ours="$work/ours"
theirs="$work/theirs"

have_mono=0
reference_dir="$work/reference"
mkdir -p "$reference_dir"
if command -v mono >/dev/null && command -v mcs >/dev/null; then
  have_mono=1
  for n in "${counts[@]}"; do
    if [ -f "$root/tests/data/nrbf/levels_$n.bin" ]; then
      cp "$root/tests/data/nrbf/levels_$n.bin" "$reference_dir/"
    else
      "$root/tools/nrbf_reference/regenerate.sh" levels "$n" "$reference_dir/levels_$n.bin"
    fi
  done
fi

# name,iterations,real_time,cpu_time,time_unit,...: CPU time in µs, then the counters by name
WOMPY_SAVE_REFERENCE_DIR="$reference_dir" \
  "$bench" --benchmark_filter='Bytes' --benchmark_format=csv --benchmark_min_time=0.5 --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true 2>/dev/null |
  awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); column[$i] = i }; next }
    $1 ~ /_median"$/ {
      name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
      split(name, part, "/")
      scale = ($5 == "ns") ? 0.001 : ($5 == "us") ? 1 : ($5 == "ms") ? 1000 : 1e6
      bytes = ("file_bytes" in column) ? $(column["file_bytes"]) : 0
      same = ("same_bytes" in column && $(column["same_bytes"]) != "") ? $(column["same_bytes"]) : "-"
      printf "%s %s %.3f %s %s\n", part[1], part[2], $4 * scale, bytes, same
  }' >"$ours"

if [ "$have_mono" = 1 ]; then
  # FILE BYTES WRITE_US READ_US
  "$root/tools/nrbf_reference/regenerate.sh" bench "$reference_dir"/levels_{10,60,500,5000}.bin >"$theirs"
fi

figure() { awk -v op="$1" -v n="$2" '$1 == op && $2 == n { print $'"$3"' }' "$ours"; }
reference() { awk -v f="levels_$1.bin" '$1 == f { print $'"$2"' }' "$theirs"; }

if [ "$have_mono" = 1 ]; then
  printf '%-6s %10s %5s %10s %10s %7s %10s %10s %7s %11s %7s %10s\n' levels "bytes" same \
    "write µs" "ref µs" "×" "read µs" "ref µs" "×" "read new µs" "×" "µs/level"
else
  echo "(mono not installed: the runtime's formatter is not timed)"
  printf '%-6s %10s %5s %10s %10s %11s %10s\n' levels "bytes" same "write µs" "read µs" "read new µs" "µs/level"
fi
for n in "${counts[@]}"; do
  write="$(figure BM_SaveBytes "$n" 3)"
  read="$(figure BM_LoadBytesInto "$n" 3)"
  fresh="$(figure BM_LoadBytes "$n" 3)"
  bytes="$(figure BM_SaveBytes "$n" 4)"
  same="$(figure BM_SaveBytes "$n" 5)"
  [ "$same" = 1 ] && same=yes || same=no
  if [ "$have_mono" = 1 ]; then
    awk -v n="$n" -v b="$bytes" -v s="$same" -v w="$write" -v rw="$(reference "$n" 3)" \
      -v r="$read" -v rr="$(reference "$n" 4)" -v f="$fresh" 'BEGIN {
        printf "%-6s %10d %5s %10.2f %10.2f %7.1f %10.2f %10.2f %7.1f %11.2f %7.1f %10.3f\n", n, b, s, w, rw,
          rw / w, r, rr, rr / r, f, rr / f, w / n
      }'
  else
    awk -v n="$n" -v b="$bytes" -v s="$same" -v w="$write" -v r="$read" -v f="$fresh" \
      'BEGIN { printf "%-6s %10d %5s %10.2f %10.2f %11.2f %10.3f\n", n, b, s, w, r, f, w / n }'
  fi
done
