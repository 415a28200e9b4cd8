#!/bin/bash
# Builds the Windows programs (tools/build-windows.sh) and runs them under Wine in
# a fresh Wine prefix: the core's test programs, then kvconfigc.exe on the
# example project laid out as PG5 lays it out on Windows, then scrambling, each
# output compared byte for byte with what the Linux build writes.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash tools/build-windows.sh
out=$root/build-windows
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64

export WINEPREFIX=$out/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX"
"$wine" wineboot -i >/dev/null 2>&1
"$wineserver" -w
trap '"$wineserver" -k 2>/dev/null || true' EXIT
drive_c=$WINEPREFIX/drive_c

# The core's tests.
ctest --test-dir "$out" --output-on-failure -j "$(nproc)"

failures=0
check() {  # name, then a command that succeeds when the check holds
  local name=$1
  shift
  if "$@"; then echo "ok: $name"; else echo "FAILED: $name"; failures=$((failures + 1)); fi
}

# PG5 2.1 as it sits on Windows: PG5Global.ini below the common documents
# folder's parent names the library root, the application is in its App folder.
mkdir -p "$drive_c/PG5 Libs/App" \
         "$drive_c/users/Public/SAIA-Burgess/PG5_21/LocalDir" "$drive_c/Projects/Heating plant"
# The program as a user unpacks it from the zip.
zip=$(ls "$out"/kvconfig-*-win64.zip)
mkdir -p "$drive_c/Program Files"
unzip -q "$zip" -d "$drive_c/Program Files"
mv "$drive_c/Program Files/$(basename "$zip" .zip)" "$drive_c/Program Files/KVConfig"
for file in kvconfigc.exe kvconfig-manual.html READ-ME-FIRST.txt examples/plant.kvcf \
            examples/plant.ravo examples/expected/plant.src; do
  check "the zip holds $file" test -f "$drive_c/Program Files/KVConfig/$file"
done
cp examples/plant.ravo examples/README.md "$drive_c/PG5 Libs/App/"
project="$drive_c/Projects/Heating plant"
cp examples/plant.kvcf examples/plant.xls examples/plant.sxc "$project/"
printf '[Global]\r\nLibsDir=C:\\PG5 Libs\r\n' \
    >"$drive_c/users/Public/SAIA-Burgess/PG5_21/LocalDir/PG5Global.ini"

program='C:\Program Files\KVConfig\kvconfigc.exe'
status=0
"$wine" "$program" 'C:\Projects\Heating plant\plant.kvcf' PG5=21265 -cmp \
    >"$out/example.log" 2>"$out/example.err" || status=$?
check "example project compiles, exit 0" test "$status" = 0
same_output() {  # the date and time on line 2 aside, byte for byte
  cmp -s <(sed 2d "$1") <(sed 2d "$2")
}
check "example output equals examples/expected/plant.src" \
    same_output "$project/plant.src" examples/expected/plant.src
check "the log names the output file by its Windows path" \
    grep -qF 'Output file : C:\Projects\Heating plant\plant.src' "$out/example.log"
if [ "$failures" != 0 ] || [ "$status" != 0 ]; then
  echo "== standard output"; cat "$out/example.log"
  echo "== standard error"; cat "$out/example.err"
fi

# The same project in a folder whose name is neither ASCII nor Windows-1252:
# every file call takes it as a wide name.
wide_project="$drive_c/Projekte/Überlauf 設定"
mkdir -p "$wide_project"
cp examples/plant.kvcf examples/plant.xls "$wide_project/"
status=0
LC_ALL=C.UTF-8 "$wine" "$program" 'C:\Projekte\Überlauf 設定\plant.kvcf' PG5=21265 -cmp \
    >"$out/wide.log" 2>"$out/wide.err" || status=$?
check "the project in a non-ASCII folder compiles, exit 0" test "$status" = 0
check "its output equals examples/expected/plant.src" \
    same_output "$wide_project/plant.src" examples/expected/plant.src
if [ "$status" != 0 ]; then
  echo "== standard output"; cat "$out/wide.log"
  echo "== standard error"; cat "$out/wide.err"
fi

# Scrambling writes the same bytes as on Linux.
cp examples/plant.txt "$drive_c/Projects/"
"$wine" "$program" 'C:\Projects\plant.txt' -cpt >/dev/null 2>&1 || true
check "scrambled application equals examples/plant.ravo" \
    cmp -s "$drive_c/Projects/plant.ravo" examples/plant.ravo

[ "$failures" = 0 ]
