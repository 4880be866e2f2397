#!/usr/bin/env bash
# Game seconds per wall second of a headless run (fixed 1/60 s frames, no
# input), for an ordinary level, the ball levels and the ball-and-bots levels
# (the heaviest: twelve bots chase the ball, catch it and the board resets),
# with each run's peak resident memory. Also per second of CPU time (user + system), the figure a
# busy machine does not move: on a machine shared with other work the wall
# figure drops while the CPU one stays. Pin it for steadier figures:
#   taskset -c 3 bench/headless/speed.sh [build dir] [seconds]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build/default}
seconds=${2:-600}
exe=$build/game/app/wompy
[ -x "$exe" ] || { echo "no $exe: build first" >&2; exit 1; }
data=$(mktemp -d)
trap 'rm -rf "$data" "$data.time"' EXIT
printf '%-18s %10s %14s %14s %12s\n' scene wall_s game_s/wall_s game_s/cpu_s peak_rss_MB
for scene in LightsOn1 BallTouchTiles1 BallTouchTiles2 BallTouchTiles3 PossibleLevel ImpossibleLevel; do
  rm -rf "${data:?}"/*
  /usr/bin/time -o "$data.time" -f '%e %M %U %S' "$exe" --headless --seconds "$seconds" --scene "$scene" \
    --data-dir "$data" >/dev/null 2>&1
  read -r wall rss user sys <"$data.time"
  awk -v s="$scene" -v w="$wall" -v g="$seconds" -v r="$rss" -v c="$user" -v k="$sys" \
    'BEGIN { t = c + k; printf "%-18s %10.2f %14.0f %14.0f %12.1f\n", s, w, (w > 0 ? g / w : 0), (t > 0 ? g / t : 0), r / 1024 }'
done
