#!/bin/bash
# Builds kvconfigc and compiles the shipped example project in a scratch copy: the
# application goes into a PG5 2.1 library folder made there, the project folder gets
# the settings file and the workbooks, and the program is told to use these folders
# instead of the machine's. Then shows the log, the exit code and the output file.
set -euo pipefail
cd "$(dirname "$0")/.."
KV_WITH_OFFICE=0 KV_WINDOWS=0 bash tools/setup.sh
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target kvconfigc

scratch=$(mktemp -d)
project="$scratch/project"
mkdir -p "$project" "$scratch/pg5libs/App" "$scratch/appdata" "$scratch/public/Documents" \
         "$scratch/public/SAIA-Burgess/PG5_21/LocalDir"
cp examples/plant.kvcf examples/plant.xls examples/plant.sxc "$project/"
cp examples/plant.ravo examples/README.md "$scratch/pg5libs/App/"
printf '[Global]\r\nLibsDir=%s\r\n' "$scratch/pg5libs" \
    > "$scratch/public/SAIA-Burgess/PG5_21/LocalDir/PG5Global.ini"
export KVCONFIG_REGISTRY="$scratch/registry.ini"
export KVCONFIG_COMMON_APPDATA="$scratch/appdata"
export KVCONFIG_COMMON_DOCUMENTS="$scratch/public/Documents"

echo "== kvconfigc $project/plant.kvcf PG5=21265 -cmp"
status=0
build/kvconfigc "$project/plant.kvcf" PG5=21265 -cmp || status=$?
echo "== exit code $status (0: compiled without warnings)"
echo "== $project/plant.src"
tr -d '\r' < "$project/plant.src"
# Header line 2 holds the date and time; everything else is as checked in.
if diff <(sed 2d "$project/plant.src") <(sed 2d examples/expected/plant.src) >/dev/null; then
    echo "== the output matches examples/expected/plant.src"
else
    echo "== the output differs from examples/expected/plant.src"
    exit 1
fi
exit "$status"
