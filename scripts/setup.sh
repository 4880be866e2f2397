#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (clang 16 and its
# fuzzer and sanitizer runtimes are for the fuzz targets, scripts/fuzz.sh; libcurl
# sends the game's analytics, cpp-httplib and SQLite are the collector's). Safe to run again:
# it installs nothing when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  nlohmann-json3-dev libstb-dev
  libsdl2-dev libsdl2-mixer-dev
  libegl-dev libgles-dev libgl1-mesa-dri
  libbullet-dev
  libcurl4-openssl-dev
  libcpp-httplib-dev libsqlite3-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth openbox time
  clang-16 libclang-rt-16-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all build packages are present"
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi

echo "setup: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
echo "setup: done"
