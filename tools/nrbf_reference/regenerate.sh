#!/usr/bin/env bash
# Rebuilds the reference save files in tests/data/nrbf/ with the runtime's own
# formatter, and next to each the JSON its reader prints for it. Needs mono-mcs
# and mono-runtime (apt-get install mono-mcs mono-runtime); the tests only read
# the committed files, so nothing else needs mono.
#
#   tools/nrbf_reference/regenerate.sh              rewrite the fixtures
#   tools/nrbf_reference/regenerate.sh read F       print file F as the runtime reads it
#   tools/nrbf_reference/regenerate.sh bench F...   time the runtime writing and reading each file
#   tools/nrbf_reference/regenerate.sh levels N F   write a long-running player's record of N levels to F
#   tools/nrbf_reference/regenerate.sh check [BUILD_DIR]
#       rewrite every save the runtime wrote with our writer (wompy-save dump | make)
#       and check that the runtime reads ours as it read its own
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
data="$here/../../tests/data/nrbf"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mcs -nologo -optimize+ -out:"$work/nrbf_reference.exe" "$here/nrbf_reference.cs"
case "${1:-}" in
  read)
    mono "$work/nrbf_reference.exe" read "$2"
    exit 0
    ;;
  bench)
    shift
    mono --optimize=all "$work/nrbf_reference.exe" bench "$@"
    exit 0
    ;;
  levels)
    mono "$work/nrbf_reference.exe" levels "$2" "$3"
    exit 0
    ;;
  check)
    tool="${2:-$here/../../build/default}/tools/save_tool/wompy-save"
    [ -x "$tool" ] || { echo "no $tool: build wompy-save first" >&2; exit 2; }
    status=0
    for name in fresh progress older_version levels_10 levels_60 levels_500; do
      "$tool" dump "$data/$name.bin" | "$tool" make - "$work/$name.bin"
      if mono "$work/nrbf_reference.exe" read "$work/$name.bin" | diff -q - "$data/$name.json" >/dev/null; then
        echo "ok       $name: ours $(stat -c %s "$work/$name.bin") bytes, the runtime's $(stat -c %s "$data/$name.bin")"
      else
        echo "DIFFERS  $name"
        status=1
      fi
    done
    for name in progress all_types; do
      if mono "$work/nrbf_reference.exe" read "$data/ours_$name.bin" | diff -q - "$data/$name.json" >/dev/null; then
        echo "ok       ours_$name.bin (golden)"
      else
        echo "DIFFERS  ours_$name.bin (golden)"
        status=1
      fi
    done
    exit $status
    ;;
esac
mkdir -p "$data"
mono "$work/nrbf_reference.exe" write "$data"
for name in fresh progress null_lists older_version shapes all_types levels_10 levels_60 levels_500; do
  mono "$work/nrbf_reference.exe" read "$data/$name.bin" >"$data/$name.json"
done
echo "regenerated: $(cd "$data" && ls *.bin *.json | tr '\n' ' ')"
