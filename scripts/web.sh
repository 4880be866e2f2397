#!/usr/bin/env bash
# The web demo: sets up, builds the game as WebAssembly into build/web/site and
# serves it, compressed, on this machine only unless told otherwise.
#
#   scripts/web.sh              build, then serve on http://127.0.0.1:8000/, with the
#                               analytics collector beside it on port 4318
#   scripts/web.sh --host ADDR  serve on ADDR instead (0.0.0.0: every network of this
#                               machine, so a phone on the same network can open it)
#   scripts/web.sh --port N     serve on port N
#   scripts/web.sh --collector-port N  the collector's port (0: no collector, no analytics sent)
#   scripts/web.sh --build      build only
#   scripts/web.sh --test       build, then run the browser test in headless Chromium
#
# The collector (the native build's wompy-collector) keeps what the demo sends in
# build/web/analytics.sqlite, across runs; build/default/tools/analytics/wompy-analytics
# report build/web/analytics.sqlite --out build/web/report makes the page to look at.
#
# The first run installs Debian's emscripten (and chromium for --test), adds
# deb-src entries next to the machine's deb entries, and builds SDL2,
# SDL_mixer and the physics library for wasm from their source packages into
# build/webdeps (a few minutes, once; ccache keeps them for a fresh clone).
# Uses sudo for apt when not root.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
mode=serve
port=8000
host=127.0.0.1
collector_port=4318
while [ $# -gt 0 ]; do
    case "$1" in
        --build) mode=build ;;
        --test) mode=test ;;
        --port)
            [ $# -ge 2 ] || { echo "web.sh: --port needs a number" >&2; exit 2; }
            case "$2" in '' | *[!0-9]*) echo "web.sh: --port needs a number, not '$2'" >&2; exit 2 ;; esac
            port=$2
            shift
            ;;
        --collector-port)
            [ $# -ge 2 ] || { echo "web.sh: --collector-port needs a number" >&2; exit 2; }
            case "$2" in '' | *[!0-9]*) echo "web.sh: --collector-port needs a number, not '$2'" >&2; exit 2 ;; esac
            collector_port=$2
            shift
            ;;
        --host)
            [ $# -ge 2 ] || { echo "web.sh: --host needs an address" >&2; exit 2; }
            host=$2
            shift
            ;;
        -h | --help)
            sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'
            exit 0
            ;;
        *)
            echo "web.sh: unknown option $1 (--build, --test, --host ADDR, --port N, --collector-port N)" >&2
            exit 2
            ;;
    esac
    shift
done

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

# ---- packages ----
"$root/scripts/setup.sh"
# clang-16: emcc compiles the game with it (web/cmake/web_build.cmake says why).
# vorbis-tools: the sounds are packed as Ogg Vorbis (web/cmake/pack_content.cmake).
packages=(emscripten clang-16 dpkg-dev nodejs npm python3 vorbis-tools)
if [ "$mode" = test ]; then
    packages+=(chromium)
fi
missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
# A Node.js from elsewhere brings its own npm.
if [ ${#missing[@]} -gt 0 ] && command -v node >/dev/null && command -v npm >/dev/null; then
    keep=()
    for p in "${missing[@]}"; do
        case "$p" in nodejs | npm) ;; *) keep+=("$p") ;; esac
    done
    missing=("${keep[@]+"${keep[@]}"}")
fi
if [ ${#missing[@]} -gt 0 ]; then
    echo "web.sh: installing ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# ---- source packages ----
"$root/scripts/deb-src.sh"

# ---- wasm libraries and the game ----
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
export EM_CLANG_ADD_VERSION=16
# emcc keeps the C and C++ libraries it builds in a cache; the package's own is
# not writable by users, so they get a copy in the build tree.
system_cache=$(em-config CACHE)
if [ ! -w "$system_cache" ]; then
    export EM_CACHE="$root/build/webdeps/emcache"
    if [ ! -d "$EM_CACHE" ]; then
        mkdir -p "$root/build/webdeps"
        cp -a "$system_cache" "$EM_CACHE.partial"
        mv "$EM_CACHE.partial" "$EM_CACHE"
    fi
fi
"$root/web/deps.sh" "$root/build/webdeps"

if [ ! -f "$root/build/web/CMakeCache.txt" ]; then
    emcmake cmake -S "$root" -B "$root/build/web" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$root/build/web" --target wompy_web_site
site="$root/build/web/site"
echo "web.sh: the demo is in $site"

# ---- the analytics collector and its report, native programs ----
native_tools() {
    (cd "$root" && cmake --preset default >/dev/null && cmake --build --preset default --target wompy-collector wompy-analytics)
}
collector="$root/build/default/tools/analytics/wompy-collector"
report="$root/build/default/tools/analytics/wompy-analytics"

case "$mode" in
    build) ;;
    serve)
        if [ "$host" != 127.0.0.1 ] && [ "$host" != localhost ] && [ "$host" != ::1 ]; then
            echo "web.sh: the demo is open to every machine that can reach $host:$port"
            echo "web.sh: (a phone's browser keeps no offline copy of a page from a plain http:// address)"
        fi
        if [ "$collector_port" != 0 ]; then
            native_tools
            "$collector" --db "$root/build/web/analytics.sqlite" --host "$host" --port "$collector_port" &
            collector_pid=$!
            trap 'kill "$collector_pid" 2>/dev/null; wait "$collector_pid" 2>/dev/null' EXIT
            echo "web.sh: the demo's analytics go to the collector on port $collector_port; to look at them:"
            echo "web.sh:   $report report $root/build/web/analytics.sqlite --out $root/build/web/report"
        fi
        node "$root/web/serve.mjs" "$site" --host "$host" --port "$port" --analytics-port "$collector_port"
        ;;
    test)
        native_tools
        cd "$root/tests/web"
        if [ ! -d node_modules/playwright-core ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
            npm ci --no-audit --no-fund
        fi
        WOMPY_WEB_SITE="$site" WOMPY_CONTENT_DIR="$root/content" WOMPY_COLLECTOR="$collector" WOMPY_ANALYTICS="$report" \
            node --test --test-reporter=tap
        ;;
esac
