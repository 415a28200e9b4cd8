#!/bin/bash
# Takes the manual's screenshots from the real program: kvconfig runs on the
# example project under a virtual X server, is driven with xdotool and its
# windows are captured with xwd. Also reports how long the main window takes to
# appear. Needs: xvfb x11-apps netpbm xdotool (Debian), and build-gui/kvconfig
# (cmake -S . -B build-gui -G Ninja -DKV_BUILD_GUI=ON && cmake --build build-gui
# --target kvconfig).
set -euo pipefail
cd "$(dirname "$0")/../.."
program=${KVCONFIG_PROGRAM:-build-gui/kvconfig}
images=docs/manual/kvconfig-manual-images
mkdir -p "$images"

scratch=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$scratch"' EXIT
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
export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

display=:${KV_DISPLAY:-97}
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

capture() {  # window id, file
    xwd -silent -id "$1" | xwdtopnm 2>/dev/null | pnmtopng > "$2"
}

start=$(date +%s.%N)
QT_QPA_PLATFORM=xcb "$program" "$project/plant.kvcf" PG5=21265 &
main=$(xdotool search --sync --onlyvisible --name "TARVEL Configurator")
shown=$(date +%s.%N)
echo "main window shown after $(echo "$shown - $start" | bc) s"
sleep 1

xdotool windowfocus --sync "$main" key F2
compile=$(xdotool search --sync --onlyvisible --name "compiling")
sleep 2
capture "$compile" "$images/compile-window.png"
xdotool windowfocus --sync "$compile" key Escape
sleep 1
# After the compile the main window names the output file.
capture "$main" "$images/main-window.png"
echo "images in $images"
