#!/usr/bin/env bash
# Re-runs every asset maker into a scratch folder and compares the result with
# what is committed under content/. Fails when a grid, glyph or recipe was
# changed without regenerating its assets (or when an asset was edited by
# hand), and when the sounds outgrow their budget.
#
# Usage: tools/asset_makers/check.sh     (exit 0 when everything matches)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
export ASSET_MAKERS="$here"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

for maker in faces font synth; do
  python3 "$here/$maker.py" --content "$scratch/content" --preview "$scratch/out" >/dev/null
done

status=0
for dir in faces fonts sounds; do
  # README.md files are written by hand; everything else is made.
  python3 - "$scratch/content/$dir" "$repo/content/$dir" <<'EOF' || status=1
import os
import sys

sys.path.insert(0, os.environ.get("ASSET_MAKERS", ""))
made_dir, committed_dir = sys.argv[1], sys.argv[2]
label = os.path.relpath(committed_dir)

def listing(path):
    if not os.path.isdir(path):
        return set()
    return {f for f in os.listdir(path) if f != "README.md" and os.path.isfile(os.path.join(path, f))}

made, committed = listing(made_dir), listing(committed_dir)
problems = []
for name in sorted(made - committed):
    problems.append("missing from %s: %s" % (label, name))
for name in sorted(committed - made):
    problems.append("not made by any maker (stale?): %s/%s" % (label, name))
for name in sorted(made & committed):
    a = open(os.path.join(made_dir, name), "rb").read()
    b = open(os.path.join(committed_dir, name), "rb").read()
    if a == b:
        continue
    if name.endswith(".png"):
        # Another zlib may pack the same pixels differently; only pixels matter.
        from png_io import read_png
        if read_png(os.path.join(made_dir, name)) == read_png(os.path.join(committed_dir, name)):
            print("note: %s/%s has the same pixels but different bytes (zlib version?)" % (label, name))
            continue
    problems.append("differs from its maker's output: %s/%s" % (label, name))
for p in problems:
    print(p)
sys.exit(1 if problems else 0)
EOF
done

budget=$((3 * 1024 * 1024))
sounds_bytes=$(cat "$repo"/content/sounds/*.wav | wc -c)
if [ "$sounds_bytes" -ge "$budget" ]; then
  echo "content/sounds is $sounds_bytes bytes, over the $budget byte budget"
  status=1
fi

if [ "$status" -eq 0 ]; then
  echo "asset check: content/faces, content/fonts and content/sounds match their makers"
else
  echo "asset check FAILED: run the makers (see tools/asset_makers/README.md) and commit the result"
fi
exit "$status"
