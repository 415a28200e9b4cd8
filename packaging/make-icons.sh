#!/bin/bash
# Makes the bitmap icons from icons/kvconfig.svg (run by hand after changing it;
# the PNGs are kept in the repository so that a build needs no SVG renderer).
set -euo pipefail
cd "$(dirname "$0")/icons"
command -v rsvg-convert >/dev/null || apt-get install -y -q --no-install-recommends librsvg2-bin
for size in 16 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" kvconfig.svg -o "kvconfig-$size.png"
done
