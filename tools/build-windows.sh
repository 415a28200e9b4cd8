#!/bin/bash
# Cross-builds the core, kvconfigc.exe and the core's test programs for 64-bit
# Windows into build-windows/. Installs what is missing first. The libraries
# Debian ships only for Linux (expat, libzip, GoogleTest) are built for the
# target from Debian's own source packages, inside build-windows/deps.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash tools/setup-windows.sh
out=$root/build-windows
deps=$out/deps
prefix=$deps/install
jobs=$(nproc)
toolchain=$root/cmake/mingw-w64-x86_64.cmake
mkdir -p "$deps/src"

# The source tree of a Debian source package, fetched once: the version the
# Linux build uses (of the installed -dev package) when it can be fetched, else
# the other versions the source lists name, newest first.
source_tree() {
  local package=$1 dev=$2
  local tree version
  tree=$(find "$deps/src" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n 1)
  if [ -z "$tree" ]; then
    for version in $(dpkg-query -W -f='${source:Version}' "$dev" 2>/dev/null) \
        $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -rV); do
      (cd "$deps/src" && apt-get source -q "$package=$version" >/dev/null 2>&1) && break
    done
    tree=$(find "$deps/src" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n 1)
  fi
  [ -n "$tree" ] || { echo "cannot fetch the Debian source of $package" >&2; exit 1; }
  echo "$tree"
}

# Builds and installs one CMake project for the target, once.
build_dep() {
  local name=$1 dir=$2
  shift 2
  [ -f "$deps/$name.done" ] && return 0
  cmake -S "$dir" -B "$deps/build-$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DKV_WINDOWS_DEPS="$prefix" -Wno-dev "$@" >/dev/null
  # Debian's patches test "XML_DTD == 1", as its own (autotools) build defines it.
  [ "$name" != expat ] ||
    sed -i 's/^#define XML_DTD$/#define XML_DTD 1/' "$deps/build-$name/expat_config.h"
  cmake --build "$deps/build-$name" -j "$jobs" >/dev/null
  cmake --install "$deps/build-$name" >/dev/null
  touch "$deps/$name.done"
}

expat=$(source_tree expat libexpat1-dev)
build_dep expat "$expat/expat" -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
  -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_SHARED_LIBS=OFF
libzip=$(source_tree libzip libzip-dev)
build_dep libzip "$libzip" -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF \
  -DBUILD_DOC=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
  -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
  -DENABLE_WINDOWS_CRYPTO=OFF -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a \
  -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include
googletest=$(source_tree googletest libgtest-dev)
build_dep googletest "$googletest" -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF

[ -f "$out/build.ninja" ] ||
  cmake -S . -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DKV_WINDOWS_DEPS="$prefix" -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_GUI=OFF >/dev/null
cmake --build "$out" -j "$jobs" "$@"
echo "built $out/kvconfigc.exe"
# The zip a Windows user unpacks: kvconfigc.exe, the manual, the example project.
(cd "$out" && cpack -G ZIP >/dev/null)
echo "packed $(ls "$out"/kvconfig-*-win64.zip)"
