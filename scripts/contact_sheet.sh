#!/usr/bin/env bash
# One sheet with a picture of every scene of the game mid-play: plays a replay
# (by default the committed whole-game one) offscreen with --scene-shots and
# tiles the pictures. Usage: scripts/contact_sheet.sh [--force] [OUT.png] [REPLAY]
# (an OUT.png already there is replaced only with --force)
set -euo pipefail
force=()
if [ "${1:-}" = "--force" ]; then force=(--force); shift; fi
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-contact_sheet.png}")
replay=$(realpath "${2:-tests/data/replays/whole_game.replay}")
build=build/default
cmake --preset default >/dev/null
cmake --build "$build" --target wompy wompy-contact-sheet >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/game/app/wompy" --headless --input "$replay" --data-dir "$work/data" --scene-shots "$work/shots" >"$work/log" 2>&1 ||
    { tail -20 "$work/log"; exit 1; }
"$build/tools/contact_sheet/wompy-contact-sheet" "$work/shots" --out "$out" --columns 8 "${force[@]}"
