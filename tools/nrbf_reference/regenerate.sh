#!/usr/bin/env bash
# Rebuilds the reference save files in tests/data/nrbf/ with the runtime's own
# formatter, and next to each the JSON its reader prints for it. Needs mono-mcs
# and mono-runtime (apt-get install mono-mcs mono-runtime); the tests only read
# the committed files, so nothing else needs mono.
#
#   tools/nrbf_reference/regenerate.sh              rewrite the fixtures
#   tools/nrbf_reference/regenerate.sh read F       print file F as the runtime reads it
#   tools/nrbf_reference/regenerate.sh bench F...   time the runtime writing and reading each file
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
esac
mkdir -p "$data"
mono "$work/nrbf_reference.exe" write "$data"
for name in fresh progress older_version all_types levels_10 levels_60 levels_500; do
  mono "$work/nrbf_reference.exe" read "$data/$name.bin" >"$data/$name.json"
done
echo "regenerated: $(cd "$data" && ls *.bin *.json | tr '\n' ' ')"
