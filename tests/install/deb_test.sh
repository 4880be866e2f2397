#!/usr/bin/env bash
# deb_test.sh BUILD_DIR TMP_DIR: makes the .deb with CPack and checks that it holds the game and
# its content and that apt, on a machine with nothing installed, would install it with everything
# it needs: the libraries it links and the ones it opens at run time (libcurl, which sends the
# analytics, the sound mixer, GL ES).
set -euo pipefail
build=$1
tmp=$(mktemp -d "$2/deb.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() { echo "deb_test: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$tmp" >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log"; fail "cpack failed"; }
deb=$(ls "$tmp"/wompy_*.deb)
dpkg-deb -c "$deb" >"$tmp/contents"
for f in ./usr/bin/wompy ./usr/share/applications/wompy.desktop ./usr/share/wompy/content/scene-flows.json \
    ./usr/share/icons/hicolor/256x256/apps/wompy.png ./usr/share/doc/wompy/copyright; do
    grep -q " $f\$" "$tmp/contents" || fail "the package has no $f"
done
if grep -q "/usr/share/wompy/content/scenes/EngineDemo.json" "$tmp/contents"; then fail "the package ships the engine demo"; fi
# cpack as the README runs it (no -B) writes the package and its staging under the build folder.
grep -q "set(CPACK_PACKAGE_DIRECTORY \"$(realpath "$build")\")" "$build/CPackConfig.cmake" ||
    fail "cpack would write into the folder it is run from"
depends=$(dpkg-deb -f "$deb" Depends)
echo "deb_test: Depends: $depends"
for p in libsdl2-2.0-0 libsdl2-mixer-2.0-0 libgles2 libegl1 libgl1-mesa-dri libstdc++6 libcurl4; do
    case ", $depends," in *", $p "* | *", $p,"*) ;; *) fail "the package does not depend on $p" ;; esac
done
# The Bullet libraries under whatever name this Debian gives them, where the game links them as
# shared libraries (the arm64 build links its own copy in, scripts/build-arm64.sh says why).
if readelf -d "$build/game/app/wompy" | grep -q 'NEEDED.*libBullet'; then
    case "$depends" in *libbullet*) ;; *) fail "the package does not depend on the physics library" ;; esac
else
    case "$depends" in *libbullet*) fail "the package depends on a physics library the game does not link" ;; esac
fi
arch=$(dpkg-deb -f "$deb" Architecture)
exe_machine=$(readelf -h "$build/game/app/wompy" | sed -n 's/^ *Machine: *//p')
case "$arch:$exe_machine" in
    amd64:*X86-64* | arm64:*AArch64*) ;;
    *) fail "a package for $arch holds an executable for $exe_machine" ;;
esac

# apt's plan for a machine with no package installed at all: every dependency resolves.
policy=$(apt-cache policy "libsdl2-mixer-2.0-0:$(dpkg-deb -f "$deb" Architecture)" 2>/dev/null || true)
if ! grep -q 'Candidate: [0-9]' <<<"$policy"; then
    echo "deb_test: apt knows no packages here (no package lists); the install plan is not checked"
    exit 77
fi
: >"$tmp/status"
# As a machine of the package's own processor would see it (the arm64 lists are there when the
# machine has that architecture added, as the arm64 build does).
apt-get -s -o Dir::State::status="$tmp/status" -o APT::Architecture="$arch" -o APT::Architectures::="$arch" \
    install "$deb" >"$tmp/plan" 2>&1 ||
    { cat "$tmp/plan"; fail "apt cannot install the package on a bare machine"; }
for p in wompy libsdl2-mixer-2.0-0 libgl1-mesa-dri libvorbisfile3; do
    grep -q "^Inst $p " "$tmp/plan" || { cat "$tmp/plan"; fail "apt's plan does not install $p"; }
done
echo "deb_test: apt installs it on a bare machine with $(grep -c '^Inst ' "$tmp/plan") packages"
