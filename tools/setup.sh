#!/bin/bash
# Installs the Debian packages the build and the tests need, only when missing.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libzip-dev libexpat1-dev
          libgsf-1-dev python3 python3-xlrd python3-openpyxl libspreadsheet-writeexcel-perl zip unzip
          clang libclang-rt-14-dev qt6-base-dev xvfb
          desktop-file-utils libxml2-utils man-db lintian dpkg-dev tidy)
if [ "${KV_WITH_OFFICE:-1}" = 1 ]; then packages+=(libreoffice-calc-nogui); fi
if [ "${KV_WITH_GUI:-0}" = 1 ]; then packages+=(qt6-base-dev xvfb); fi
# The benchmarks' baselines and measuring tools (bench/run.sh).
if [ "${KV_WITH_BENCH:-0}" = 1 ]; then packages+=(libfreexl-dev libbenchmark-dev time valgrind); fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
# The Windows cross-build and Wine for its tests (tools/test-windows.sh).
if [ "${KV_WINDOWS:-1}" != 0 ]; then bash "$(dirname "$0")/setup-windows.sh"; fi
