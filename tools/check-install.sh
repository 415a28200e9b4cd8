#!/bin/bash
# Checks the installed tree of a build folder: installs it into a temporary
# prefix, compiles the example project with the installed kvconfigc (its
# application file in <prefix>/share/kvconfig, no PG5 folders at all), validates
# the desktop entry, the MIME type and the man pages, then builds the .deb and
# lets lintian judge it (errors fail, warnings are listed).
#   bash tools/check-install.sh BUILD_DIR
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?build folder}" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"

cmake --install "$build" --prefix "$prefix" >/dev/null

# The example, its application installed for every user.
project="$scratch/project"
mkdir -p "$project" "$scratch/home" "$scratch/empty"
cp "$prefix/share/doc/kvconfig/examples/plant.ravo" "$prefix/share/kvconfig/"
cp "$prefix/share/doc/kvconfig/examples/plant.kvcf" "$prefix/share/doc/kvconfig/examples/plant.xls" \
   "$project/"
status=0
env -u KVCONFIG_COMMON_DOCUMENTS -u KVCONFIG_COMMON_APPDATA HOME="$scratch/home" \
    XDG_CONFIG_HOME="$scratch/home/config" WINEPREFIX="$scratch/empty/wine" \
    KVCONFIG_REGISTRY="$scratch/registry.ini" \
    "$prefix/bin/kvconfigc" "$project/plant.kvcf" PG5=21265 -cmp >"$scratch/log" 2>&1 || status=$?
if [ "$status" != 0 ]; then
    cat "$scratch/log"
    echo "installed kvconfigc: exit $status, expected 0"
    exit 1
fi
if ! diff <(sed 2d "$project/plant.src") <(sed 2d "$source_dir/examples/expected/plant.src") >/dev/null; then
    echo "installed kvconfigc: the output differs from examples/expected/plant.src"
    exit 1
fi
echo "installed kvconfigc compiled the example: exit 0, the expected output"

if [ -f "$prefix/share/applications/kvconfig.desktop" ]; then
    desktop-file-validate "$prefix/share/applications/kvconfig.desktop"
    xmllint --noout "$prefix/share/mime/packages/kvconfig.xml"
    echo "desktop entry and MIME type valid"
fi
for page in "$prefix"/share/man/man1/*.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "$page:"; echo "$warnings"
        exit 1
    fi
done
echo "man pages without warnings"

(cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/deb" >/dev/null 2>&1)
deb=$(ls "$scratch"/deb/*.deb)
# Run as root in CI: lintian would otherwise refuse to unpack as root.
lintian --allow-root --no-tag-display-limit "$deb" >"$scratch/lintian" 2>&1 || true
if grep -q '^E:' "$scratch/lintian"; then
    cat "$scratch/lintian"
    echo "lintian found errors in $(basename "$deb")"
    exit 1
fi
grep '^W:' "$scratch/lintian" || true
echo "$(basename "$deb"): no lintian errors"
