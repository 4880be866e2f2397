#!/usr/bin/env bash
# Game seconds per wall second of a headless run (fixed 1/60 s frames, no
# input), for an ordinary level and the ball levels, with each run's peak
# resident memory. Usage: bench/headless/speed.sh [build dir] [seconds]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build/default}
seconds=${2:-600}
exe=$build/game/app/wompy
[ -x "$exe" ] || { echo "no $exe: build first" >&2; exit 1; }
data=$(mktemp -d)
trap 'rm -rf "$data" "$data.time"' EXIT
printf '%-18s %10s %12s %12s\n' scene wall_s game_s/wall_s peak_rss_MB
for scene in LightsOn1 BallTouchTiles1 BallTouchTiles2 BallTouchTiles3; do
  rm -rf "${data:?}"/*
  /usr/bin/time -o "$data.time" -f '%e %M' "$exe" --headless --seconds "$seconds" --scene "$scene" \
    --data-dir "$data" >/dev/null 2>&1
  read -r wall rss <"$data.time"
  awk -v s="$scene" -v w="$wall" -v g="$seconds" -v r="$rss" \
    'BEGIN { printf "%-18s %10.2f %12.0f %12.1f\n", s, w, (w > 0 ? g / w : 0), r / 1024 }'
done
