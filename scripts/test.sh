#!/usr/bin/env bash
# Sets up, builds and runs every test. With --sanitize, the same suite in an
# ASan + UBSan build.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=default
if [ "${1:-}" = "--sanitize" ]; then preset=asan; fi
scripts/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset"
