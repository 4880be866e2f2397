#!/usr/bin/env bash
# contact_sheet_test.sh TOOL PICTURE TMP_DIR: the sheet tool says where it wrote, and replaces a
# file already there only when asked (--force).
set -euo pipefail
tool=$1
tmp=$(mktemp -d "$3/sheet.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() { echo "contact_sheet_test: $*" >&2; exit 1; }
mkdir "$tmp/shots"
cp "$2" "$tmp/shots/001-Scene.png"
cd "$tmp"
said=$("$tool" shots) || fail "the first sheet was not made"
[ -s "$tmp/contact_sheet.png" ] || fail "no sheet"
[ "$said" = "wompy-contact-sheet: wrote $tmp/contact_sheet.png (1 pictures)" ] || fail "it said: $said"
echo "kept" >"$tmp/mine.png"
if "$tool" shots --out mine.png 2>"$tmp/err"; then fail "a file already there was replaced unasked"; fi
[ "$(cat "$tmp/mine.png")" = "kept" ] || fail "the file already there changed"
grep -q "mine.png is already there; --force replaces it" "$tmp/err" || fail "it said: $(cat "$tmp/err")"
"$tool" shots --out mine.png --force >/dev/null || fail "--force did not replace it"
[ "$(cat "$tmp/mine.png")" != "kept" ] || fail "--force left the old file"
echo "contact_sheet_test: says where it wrote and keeps what is there"
