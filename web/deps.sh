#!/usr/bin/env bash
# Builds the native libraries the web build links (SDL2, SDL_mixer, the
# physics library) for wasm, from Debian's source packages, into one prefix,
# each with a small CMake build of our own (web/deps/*) that compiles only what
# the game uses and probes nothing:
#
#   web/deps.sh DEPS_DIR
#
# DEPS_DIR/src holds the unpacked packages, DEPS_DIR/build their builds and
# DEPS_DIR/prefix what the game's build uses. Each library is built once: a
# stamp naming the package version and the recipe marks it done, so a newer
# package in the archive, or a changed recipe, rebuilds just that one. Needs deb-src entries (scripts/web.sh adds
# them) and emcc on PATH.
set -euo pipefail

deps=$(mkdir -p "$1" && cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
prefix=$deps/prefix
jobs=$(nproc)
mkdir -p "$deps/src" "$deps/build" "$prefix/include" "$prefix/lib/pkgconfig"
# ccache keeps the compiled files, so a fresh folder (a new clone, a new recipe) builds fast.
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
# Only our prefix: the machine's own .pc files describe native libraries.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
unset PKG_CONFIG_PATH

# source_of PACKAGE -> prints the unpacked source folder, fetching it when missing.
source_of() {
    local pkg=$1 version upstream dir
    version=$(apt-cache showsrc "$pkg" | sed -n 's/^Version: //p' | head -n 1)
    if [ -z "$version" ]; then
        echo "web/deps.sh: no source package $pkg (are deb-src entries set up? scripts/web.sh does it)" >&2
        return 1
    fi
    upstream=${version#*:}
    upstream=${upstream%-*}
    dir=$deps/src/$pkg-$upstream
    if [ ! -d "$dir" ]; then
        (cd "$deps/src" && apt-get source -qq "$pkg=$version" >&2)
    fi
    echo "$dir"
}

stamp_ok() { [ -f "$prefix/.built-$1" ] && [ "$(cat "$prefix/.built-$1")" = "$2" ]; }
# recipe NAME -> a digest of how web/deps/NAME builds, so a changed recipe rebuilds.
recipe() { cat "$here/deps/$1"/* | sha256sum | cut -c1-16; }
stamp() { echo "$2" > "$prefix/.built-$1"; }

build_cmake() {  # NAME SOURCE_DIR ARGS...
    local name=$1 src=$2
    shift 2
    echo "web/deps.sh: building $name for wasm"
    rm -rf "$deps/build/$name"
    emcmake cmake -S "$src" -B "$deps/build/$name" -G Ninja -Wno-dev \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" ${launcher[@]+"${launcher[@]}"} \
        -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix" "$@" >"$deps/build/$name.configure.log" 2>&1 ||
        { tail -n 30 "$deps/build/$name.configure.log"; return 1; }
    cmake --build "$deps/build/$name" -j "$jobs" >"$deps/build/$name.build.log" 2>&1 ||
        { tail -n 30 "$deps/build/$name.build.log"; return 1; }
    cmake --install "$deps/build/$name" >"$deps/build/$name.install.log" 2>&1
}

# SDL2: the browser's window, events, touch, WebGL context and Web Audio
# (web/deps/sdl2: SDL's own configuration for the browser, no probing).
sdl=$(source_of libsdl2)
if ! stamp_ok sdl2 "$sdl $(recipe sdl2)"; then
    build_cmake sdl2 "$here/deps/sdl2" -DSDL2_SOURCE_DIR="$sdl"
    stamp sdl2 "$sdl $(recipe sdl2)"
fi

# SDL_mixer with WAV and Ogg Vorbis only (web/deps/sdl2_mixer).
mixer=$(source_of libsdl2-mixer)
if ! stamp_ok sdl2-mixer "$mixer $(recipe sdl2_mixer)"; then
    build_cmake sdl2-mixer "$here/deps/sdl2_mixer" -DMIXER_SOURCE_DIR="$mixer"
    stamp sdl2-mixer "$mixer $(recipe sdl2_mixer)"
fi

# The physics library: its rigid-body libraries only (web/deps/bullet).
bullet=$(source_of bullet)
if ! stamp_ok bullet "$bullet $(recipe bullet)"; then
    build_cmake bullet "$here/deps/bullet" -DBULLET_SOURCE_DIR="$bullet"
    stamp bullet "$bullet $(recipe bullet)"
fi

# pkg-config files for what the window platform's build looks up: SDL_mixer's
# build here installs none, and the browser's GL ES (WebGL 2) and EGL come with
# the compiler, so theirs name no library.
write_pc() {  # NAME VERSION REQUIRES LIBS CFLAGS
    cat >"$prefix/lib/pkgconfig/$1.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: $1
Description: $1 for the wompy web build
Version: $2
Requires: $3
Libs: $4
Cflags: $5
PC
}
mixer_version=$(sed -n 's/^#define SDL_MIXER_MAJOR_VERSION *\([0-9]*\)/\1/p; s/^#define SDL_MIXER_MINOR_VERSION *\([0-9]*\)/.\1/p; s/^#define SDL_MIXER_PATCHLEVEL *\([0-9]*\)/.\1/p' \
    "$mixer/include/SDL_mixer.h" | tr -d '\n')
write_pc SDL2_mixer "${mixer_version:-2}" sdl2 "-L\${libdir} -lSDL2_mixer" "-I\${includedir}/SDL2"
write_pc glesv2 3.0 "" "" ""
write_pc egl 1.4 "" "" ""

# Header-only libraries: the system's own headers, seen through links so that
# the web build never puts the machine's /usr/include (native libc) on its path.
for dir in nlohmann stb; do
    if [ ! -d "/usr/include/$dir" ]; then
        echo "web/deps.sh: /usr/include/$dir is missing (scripts/setup.sh installs it)" >&2
        exit 1
    fi
    ln -sfn "/usr/include/$dir" "$prefix/include/$dir"
done

echo "web/deps.sh: libraries ready in $prefix"
