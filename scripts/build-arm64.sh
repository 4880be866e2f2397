#!/usr/bin/env bash
# The game for 64-bit ARM (Linux phones; Android runs the same processor), built on this machine
# with Debian's cross compiler and run under Debian's user-mode emulator:
#
#   scripts/build-arm64.sh            set up, build the game, the tools and the tests, run every test
#   scripts/build-arm64.sh --smoke    build and run only a short check (CI): the save format against
#                                     the reference files, the core timeline, the whole game's replay
#   scripts/build-arm64.sh --build    set up and build only
#   scripts/build-arm64.sh --package  build, then make the arm64 .deb in build/arm64/packages
#
# The first run adds the arm64 architecture to apt, installs the cross compiler, qemu-user-static
# and the arm64 -dev packages beside the machine's own, and registers the emulator for arm64
# programs, so that the tests can start the game and the tools as they do on x86-64. Everything
# comes from Debian's archive. Uses sudo for apt when not root.
#
# The physics library is built from Debian's source package, with the rest of the game's rule for
# floating point (no fused multiply-add): Debian's arm64 binary fuses multiplies and adds, which
# rounds differently from x86-64 and sends a replay's ball elsewhere after a minute of play. For
# the same reason the C library's acosf, asinf, atanf, atan2f and tanf are built from its source
# package and linked into every arm64 program (packaging/arm64-float-maths).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
mode=all
case "${1:-}" in
    "") ;;
    --smoke) mode=smoke ;;
    --build) mode=build ;;
    --package) mode=package ;;
    -h | --help)
        sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    *)
        echo "build-arm64.sh: unknown option $1 (--smoke, --build, --package)" >&2
        exit 2
        ;;
esac

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
build=$root/build/arm64
deps=$root/build/arm64deps
jobs=$(nproc)

# ---- packages ----
"$root/scripts/setup.sh"
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    echo "build-arm64.sh: adding the arm64 architecture to apt"
    $sudo dpkg --add-architecture arm64
    $sudo apt-get update -qq
fi
# libjack-jackd2-dev: the arm64 sound mixer's MIDI synthesiser wants a JACK library, and only this
# one of the two is installable for both architectures at once.
packages=(
    crossbuild-essential-arm64 qemu-user-static binutils-aarch64-linux-gnu
    libsdl2-dev:arm64 libsdl2-mixer-dev:arm64 libjack-jackd2-dev:arm64
    libegl-dev:arm64 libgles-dev:arm64 libgl1-mesa-dri:arm64
    libgtest-dev:arm64 libgmock-dev:arm64 libstb-dev:arm64 libx11-dev:arm64
    libcurl4-openssl-dev:arm64 libcpp-httplib-dev:arm64 libsqlite3-dev:arm64 zlib1g-dev:arm64
    dpkg-dev
)
missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "build-arm64.sh: installing ${missing[*]}"
    # The arm64 lists may be older than the machine's own when the architecture was added earlier.
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# ---- the emulator for arm64 programs ----
# Tests start the game and the tools as programs; the kernel hands an arm64 program to qemu once
# the emulator is registered with binfmt_misc.
binfmt=/proc/sys/fs/binfmt_misc
if [ ! -e "$binfmt/qemu-aarch64" ]; then
    if [ ! -e "$binfmt/register" ]; then
        $sudo mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || true
    fi
    if [ -e "$binfmt/register" ] && [ -f /usr/lib/binfmt.d/qemu-aarch64.conf ]; then
        $sudo sh -c "cat /usr/lib/binfmt.d/qemu-aarch64.conf > $binfmt/register" || true
    fi
fi
if [ ! -e "$binfmt/qemu-aarch64" ] || ! grep -qx enabled "$binfmt/qemu-aarch64"; then
    echo "build-arm64.sh: cannot register qemu-aarch64 with binfmt_misc on this machine" >&2
    echo "build-arm64.sh: (mount -t binfmt_misc binfmt_misc $binfmt needs root, or a container that allows it)" >&2
    exit 1
fi

# ---- the physics library, from its source package ----
"$root/scripts/deb-src.sh"
mkdir -p "$deps/src"
version=$(apt-cache showsrc bullet | sed -n 's/^Version: //p' | head -n 1)
upstream=${version#*:}
upstream=${upstream%-*}
bullet_src=$deps/src/bullet-$upstream
if [ ! -d "$bullet_src" ]; then
    (cd "$deps/src" && apt-get source -qq "bullet=$version" >/dev/null)
fi
toolchain=$root/packaging/cmake/aarch64-linux-gnu.cmake
recipe=$(cat "$root/web/deps/bullet/CMakeLists.txt" "$toolchain" | sha256sum | cut -c1-16)
stamp="$bullet_src $recipe"
if [ ! -f "$deps/prefix/.built-bullet" ] || [ "$(cat "$deps/prefix/.built-bullet")" != "$stamp" ]; then
    echo "build-arm64.sh: building the physics library for arm64"
    rm -rf "$deps/build-bullet" "$deps/prefix"
    launcher=()
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$root/web/deps/bullet" -B "$deps/build-bullet" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DBULLET_SOURCE_DIR="$bullet_src" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-ffp-contract=off \
        -DCMAKE_INSTALL_PREFIX="$deps/prefix" ${launcher[@]+"${launcher[@]}"} >"$deps/bullet.configure.log"
    cmake --build "$deps/build-bullet" -j "$jobs" >"$deps/bullet.build.log"
    cmake --install "$deps/build-bullet" >/dev/null
    echo "$stamp" >"$deps/prefix/.built-bullet"
fi

# ---- the float maths functions, from the C library's source package ----
# Debian's arm64 C library fuses multiplies and adds in acosf, asinf, atanf, atan2f and tanf, which
# the physics library and the game call every frame; built here without, they give the x86-64
# library's results bit for bit (packaging/arm64-float-maths/README.md).
maths_dir=$root/packaging/arm64-float-maths
libc_version=$(dpkg-query -W -f='${source:Version}' libc6:arm64)
maths_recipe=$(cat "$maths_dir"/include/*.h "$maths_dir/wrap.c" | sha256sum | cut -c1-16)
maths_object=$deps/prefix/lib/wompy-float-maths-$maths_recipe.o
maths_sources=(e_acosf.c e_asinf.c e_atan2f.c s_atanf.c s_tanf.c k_tanf.c s_sincosf_data.c
    s_sincosf.h sincosf_poly.h math_config.h)
maths_src=$deps/src/glibc-$libc_version-float-maths
if [ ! -d "$maths_src" ]; then
    echo "build-arm64.sh: taking the float maths sources from the C library's source package $libc_version"
    rm -rf "$deps/src/glibc-unpack"
    mkdir -p "$deps/src/glibc-unpack"
    # The installed version when the archive still has it, else the archive's.
    (cd "$deps/src/glibc-unpack" && { apt-get source -qq "glibc=$libc_version" >/dev/null 2>&1 ||
        apt-get source -qq glibc >/dev/null; })
    tree=$(find "$deps/src/glibc-unpack" -mindepth 1 -maxdepth 1 -type d -name 'glibc-*' | head -n 1)
    mkdir -p "$maths_src.tmp"
    for f in "${maths_sources[@]}"; do cp "$tree/sysdeps/ieee754/flt-32/$f" "$maths_src.tmp/"; done
    mv "$maths_src.tmp" "$maths_src"
    rm -rf "$deps/src/glibc-unpack"
fi
if [ ! -f "$maths_object" ] || [ "$(cat "$maths_object.source" 2>/dev/null)" != "$maths_src" ]; then
    echo "build-arm64.sh: building the float maths functions for arm64"
    mkdir -p "$deps/build-float-maths" "$deps/prefix/lib"
    rm -f "$deps/build-float-maths"/*.o "$deps/prefix/lib"/wompy-float-maths-*
    for f in e_acosf e_asinf e_atan2f s_atanf s_tanf k_tanf s_sincosf_data; do
        aarch64-linux-gnu-gcc -O2 -ffp-contract=off -fno-builtin -fvisibility=hidden -fPIC \
            -I"$maths_dir/include" -I"$maths_src" -c "$maths_src/$f.c" -o "$deps/build-float-maths/$f.o"
    done
    aarch64-linux-gnu-gcc -O2 -ffp-contract=off -fPIC -I"$maths_dir/include" \
        -c "$maths_dir/wrap.c" -o "$deps/build-float-maths/wrap.o"
    aarch64-linux-gnu-ld -r "$deps/build-float-maths"/*.o -o "$maths_object"
    echo "$maths_src" >"$maths_object.source"
fi

# ---- the game ----
# Configured every run: the float maths object's name carries its recipe, so a changed recipe
# changes the link lines and every program links again.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
    -DBULLET_ROOT="$deps/prefix" -DWOMPY_BUILD_BENCH=OFF -DWOMPY_LINK_OBJECTS="$maths_object" >/dev/null

# The smoke check: the save format (our reader and writer against the reference's files, the save
# tool), the engine's frame order and routines, and the whole game's committed replay played by the
# arm64 executable, which must leave the very save the x86-64 one leaves (whose suite checked that
# save: every level finished, the game completed).
smoke_targets=(wompy wompy-save nrbf_test app_data_test load_into_alloc_test save_tool_test engine_core_tests)
smoke_labels='^(nrbf_test|app_data_test|load_into_alloc_test|save_tool_test|engine_core_tests)$'

if [ "$mode" = smoke ]; then
    cmake --build "$build" -j "$jobs" --target "${smoke_targets[@]}"
else
    cmake --build "$build" -j "$jobs"
fi

# The same float maths on both processors, function by function.
same_maths_on_both() (
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    check=$maths_dir/check.c
    gcc -O2 -ffp-contract=off -fno-builtin "$check" -o "$tmp/check-x86-64" -lm
    aarch64-linux-gnu-gcc -O2 -ffp-contract=off -fno-builtin "$check" "$maths_object" -o "$tmp/check-arm64" -lm
    "$tmp/check-x86-64" >"$tmp/x86-64.txt"
    "$tmp/check-arm64" >"$tmp/arm64.txt"
    if ! diff "$tmp/x86-64.txt" "$tmp/arm64.txt" >"$tmp/diff.txt"; then
        cat "$tmp/diff.txt"
        echo "build-arm64.sh: these float maths functions give other results on arm64 than on x86-64" >&2
        exit 1
    fi
    echo "build-arm64.sh: the float maths functions give the same results on x86-64 and arm64"
)

# The same replay on both processors: the same closing scene and the same save, byte for byte.
same_game_on_both() (
    cmake --preset default >/dev/null
    cmake --build --preset default --target wompy wompy-save >/dev/null
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    for arch in x86-64 arm64; do
        exe=$root/build/default/game/app/wompy
        [ "$arch" = arm64 ] && exe=$build/game/app/wompy
        mkdir -p "$tmp/$arch"
        "$exe" --headless --input "$root/tests/data/replays/whole_game.replay" --content "$root/content" \
            --data-dir "$tmp/$arch" >"$tmp/$arch.out" 2>&1 ||
            { cat "$tmp/$arch.out"; echo "build-arm64.sh: the replay failed on $arch" >&2; exit 1; }
    done
    if ! cmp "$tmp/x86-64/appData.json.bin" "$tmp/arm64/appData.json.bin"; then
        echo "build-arm64.sh: the whole game's replay leaves different saves on x86-64 and arm64" >&2
        exit 1
    fi
    scene=$("$root/build/default/tools/save_tool/wompy-save" dump "$tmp/arm64/appData.json.bin" |
        sed -n 's/^  "currentLevel": "\(.*\)",$/\1/p')
    echo "build-arm64.sh: the whole game's replay ends in $scene on both x86-64 and arm64, with the same" \
        "save ($(stat -c %s "$tmp/arm64/appData.json.bin") bytes)"
)

case "$mode" in
    build) ;;
    smoke)
        # The emulated tests are slow, one core each: as many at once as there are cores.
        ctest --test-dir "$build" -j "$jobs" --output-on-failure -L "$smoke_labels"
        same_maths_on_both
        same_game_on_both
        ;;
    package)
        # The package's files, its arm64 dependencies, and apt's plan for a bare arm64 machine.
        mkdir -p "$build/test-tmp"
        bash "$root/tests/install/deb_test.sh" "$build" "$build/test-tmp"
        mkdir -p "$build/packages"
        cpack --config "$build/CPackConfig.cmake" -B "$build/packages" >/dev/null
        ls "$build/packages"/wompy_*_arm64.deb
        ;;
    all)
        ctest --test-dir "$build" -j "$jobs" --output-on-failure
        same_maths_on_both
        same_game_on_both
        ;;
esac
