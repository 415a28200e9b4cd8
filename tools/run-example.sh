#!/bin/bash
# Builds kvconfigc and runs it on the shipped example in a scratch copy.
set -euo pipefail
cd "$(dirname "$0")/.."
KV_WITH_OFFICE=0 bash tools/setup.sh
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target kvconfigc
scratch=$(mktemp -d)
cp -r examples/. "$scratch/"
echo "== example copied to $scratch"
build/kvconfigc "$scratch/plant.txt" -cpt 2>&1 || true
ls -l "$scratch"
