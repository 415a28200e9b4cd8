#!/bin/bash
# Builds and runs every test: a normal build and one under AddressSanitizer and
# UndefinedBehaviorSanitizer; then every fuzz target for a short bounded time
# (KV_FUZZ_SECONDS each, default 20; 0 skips them) when clang is there. The
# Windows build runs under Wine in between (KV_WINDOWS=0 skips it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
jobs=$(nproc)
for variant in build build-asan; do
  extra=()
  [ "$variant" = build-asan ] && extra=(-DKV_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  if [ ! -f "$variant/build.ninja" ]; then
    cmake -S . -B "$variant" -G Ninja "${extra[@]}" >/dev/null
  fi
  cmake --build "$variant" -j "$jobs"
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$variant" --output-on-failure -j "$jobs"
done
# The Windows build under Wine (KV_WINDOWS=0 skips it).
if [ "${KV_WINDOWS:-1}" != 0 ] && [ -x /usr/lib/wine/wine64 ]; then
  bash tools/test-windows.sh
fi
if [ "${KV_FUZZ_SECONDS:-20}" != 0 ] && command -v clang++ >/dev/null 2>&1; then
  bash fuzz/run.sh "${KV_FUZZ_SECONDS:-20}"
fi
