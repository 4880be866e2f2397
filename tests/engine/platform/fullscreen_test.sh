#!/usr/bin/env bash
# fullscreen_test.sh TEST_BINARY: runs the fullscreen test on two X servers of a laptop's size,
# one with a window manager (openbox) and one without. Exits 77 (skipped) without xvfb-run or
# openbox (scripts/setup.sh installs both).
set -uo pipefail
test_binary=$1
for tool in xvfb-run openbox; do
    command -v "$tool" >/dev/null || { echo "fullscreen_test: no $tool, skipped"; exit 77; }
done
screen="-screen 0 1366x768x24"
WOMPY_EXPECT_WINDOW_MANAGER=0 xvfb-run -a -s "$screen" "$test_binary" || exit 1
WOMPY_EXPECT_WINDOW_MANAGER=1 xvfb-run -a -s "$screen" sh -c \
    'openbox >/dev/null 2>&1 & wm=$!; sleep 1; "$0"; status=$?; kill $wm; exit $status' "$test_binary" || exit 1
