#!/usr/bin/env bash
# install_test.sh BUILD_DIR TMP_DIR: installs the build into a fresh prefix under TMP_DIR,
# checks the desktop entry, the icon and the content are in their usual places, runs
# `wompy --headless --seconds 2` from the prefix and checks it read the installed content.
set -euo pipefail
build=$1
tmp=$(mktemp -d "$2/install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix

cmake --install "$build" --prefix "$prefix" >"$tmp/install.log"
fail() { echo "install_test: $*" >&2; exit 1; }
for f in bin/wompy share/applications/wompy.desktop share/icons/hicolor/256x256/apps/wompy.png \
    share/wompy/content/scene-flows.json share/wompy/content/scenes/_TitleScreen.json; do
    [ -e "$prefix/$f" ] || fail "missing $f"
done
[ ! -e "$prefix/share/wompy/content/LevelConfigs/README.md" ] || fail "the authors' README was installed"
# Only the game's own content: no engine demo, no test scenes, no template only they use.
for f in scenes/EngineDemo.json scenes/BlasterTest.json scenes/WorldTest.json prefabs/DemoPixel.json; do
    [ ! -e "$prefix/share/wompy/content/$f" ] || fail "$f was installed"
done
# Every template a shipped scene names is there.
for scene in "$prefix"/share/wompy/content/scenes/*.json; do
    for prefab in $(grep -o '"Prefab": *"[^"]*"' "$scene" | sed 's/.*"\([^"]*\)"$/\1/' | sort -u); do
        [ -e "$prefix/share/wompy/content/prefabs/$prefab.json" ] || fail "$(basename "$scene") needs prefabs/$prefab.json"
    done
done
[ -s "$prefix/share/doc/wompy/copyright" ] || fail "no copyright file"
grep -qx 'Name=Wompy' "$prefix/share/applications/wompy.desktop" || fail "the desktop entry is not named Wompy"
grep -qx 'Exec=wompy' "$prefix/share/applications/wompy.desktop" || fail "the desktop entry does not start wompy"
grep -qx 'Icon=wompy' "$prefix/share/applications/wompy.desktop" || fail "the desktop entry names no icon"

# From elsewhere, as a desktop launcher would start it.
cd "$tmp"
"$prefix/bin/wompy" --headless --seconds 2 --data-dir "$tmp/data" --log "$tmp/run.log" >"$tmp/out.log" 2>&1 ||
    { cat "$tmp/out.log"; fail "the installed game did not run"; }
grep -q "Content from $prefix/share/wompy/content" "$tmp/run.log" ||
    { cat "$tmp/run.log"; fail "the installed game did not read the installed content"; }
[ -f "$tmp/data/appData.json.bin" ] || fail "no save file in the data folder"
echo "install_test: installed and ran from $prefix"
