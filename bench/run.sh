#!/bin/bash
# Whole-process benchmark of kvconfigc batch compiles next to the alternatives:
# the bare FreeXL read of the .xls, a bare libzip + expat walk of the
# .sxc/.ods/.xlsx and, where installed, Python's xlrd (.xls), openpyxl's
# read-only mode (.xlsx) and LibreOffice's CSV export of every sheet. The commands of one size run in turn, round after round (A B C A B C),
# so that the drift of a busy machine falls on all of them alike. Prints the
# medians of processor time (user + sys) and wall time, the ratio of each
# command's processor time to the compile's, and the peak memory
# (/usr/bin/time -v).
#
#   bench/run.sh [-n rounds] [-o] [tiny] [medium] [large]
#
# Default: 5 rounds of tiny, medium and large. -o also runs LibreOffice
# (slow: minutes for the large workbooks). Projects are generated once in
# $KV_BENCH_DIR (default /tmp/kv-bench) and reused; a project made before the
# .xlsx rows existed is made again. The .ods rows time the compile and our
# reader alone (workbook_bench --load) next to the same baselines.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
rounds=5
office=0
sizes=()
while [ $# -gt 0 ]; do
    case "$1" in
        -n) rounds=$2; shift 2 ;;
        -o) office=1; shift ;;
        tiny|medium|large) sizes+=("$1"); shift ;;
        *) echo "usage: bench/run.sh [-n rounds] [-o] [tiny] [medium] [large]" >&2; exit 2 ;;
    esac
done
[ ${#sizes[@]} -gt 0 ] || sizes=(tiny medium large)

KV_WITH_OFFICE=$office KV_WITH_BENCH=1 bash tools/setup.sh

build=$root/build-bench
[ -f "$build/build.ninja" ] ||
    cmake -S . -B "$build" -G Ninja -DKV_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target kvconfigc make_bench_project baseline_expat workbook_bench \
    $(grep -q '^build bench/baseline_freexl:' "$build/build.ninja" && echo baseline_freexl) \
    >/dev/null

data=${KV_BENCH_DIR:-/tmp/kv-bench}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A PG5 2.1 library folder for the application and private program folders,
# as tools/run-example.sh makes them.
mkdir -p "$scratch/pg5libs/App" "$scratch/appdata" "$scratch/public/Documents" \
         "$scratch/public/SAIA-Burgess/PG5_21/LocalDir" "$scratch/csv" "$scratch/lo"
printf '[Global]\r\nLibsDir=%s\r\n' "$scratch/pg5libs" \
    > "$scratch/public/SAIA-Burgess/PG5_21/LocalDir/PG5Global.ini"
export KVCONFIG_REGISTRY="$scratch/registry.ini"
export KVCONFIG_COMMON_APPDATA="$scratch/appdata"
export KVCONFIG_COMMON_DOCUMENTS="$scratch/public/Documents"

python=/usr/bin/python3
have_xlrd=0
"$python" -c 'import xlrd' 2>/dev/null && have_xlrd=1
have_openpyxl=0
"$python" -c 'import openpyxl' 2>/dev/null && have_openpyxl=1
have_office=0
[ "$office" = 1 ] && command -v soffice >/dev/null && have_office=1
have_freexl=0
[ -x "$build/bench/baseline_freexl" ] && have_freexl=1

cat > "$scratch/xlrd_read.py" <<'EOF'
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
cells = 0
for sheet in book.sheets():
    for r in range(sheet.nrows):
        for v in sheet.row_values(r):
            if v != "":
                cells += 1
print(cells, "cells")
EOF

cat > "$scratch/openpyxl_read.py" <<'EOF'
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1], read_only=True, data_only=True)
cells = 0
for sheet in book.worksheets:
    for row in sheet.iter_rows(values_only=True):
        for v in row:
            if v is not None:
                cells += 1
print(cells, "cells")
EOF

results=$scratch/results.tsv
: > "$results"

# measure SIZE LABEL COMMAND...: one run, appended to the results; a failed
# run stops the benchmark.
measure() {
    local size=$1 label=$2
    shift 2
    local t=$scratch/time.txt
    if ! /usr/bin/time -v -o "$t" "$@" >"$scratch/out.txt" 2>&1; then
        echo "failed: $*" >&2
        cat "$scratch/out.txt" >&2
        exit 1
    fi
    awk -v size="$size" -v label="$label" -F': ' '
        /User time/ {u=$2} /System time/ {s=$2} /Maximum resident/ {m=$2}
        /Elapsed \(wall clock\)/ {
            n=split($2, p, ":"); w=0; for (i=1;i<=n;i++) w=w*60+p[i] }
        END { printf "%s\t%s\t%.3f\t%.3f\t%d\n", size, label, u+s, w, m }' "$t" >> "$results"
}

for size in "${sizes[@]}"; do
    dir=$data/$size
    if [ ! -f "$dir/bench.ravo" ] || [ ! -f "$dir/bench_xlsx.kvcf" ]; then
        echo "== making the $size project in $dir" >&2
        "$build/bench/make_bench_project" "$size" "$dir" >&2
        (cd "$dir" && "$build/kvconfigc" bench.txt -cpt >/dev/null)
    fi
    cp "$dir/bench.ravo" "$scratch/pg5libs/App/"
    cells=$(case $size in tiny) echo 8000 ;; medium) echo 300000 ;; large) echo 4000000 ;; esac)
    echo "== $size ($cells cells), $rounds rounds" >&2
    for ((i = 1; i <= rounds; i++)); do
        measure "$size" "xls kvconfigc" "$build/kvconfigc" "$dir/bench_xls.kvcf" PG5=21265 -cmp
        [ $have_freexl = 1 ] && measure "$size" "xls FreeXL bare read" "$build/bench/baseline_freexl" "$dir/bench.xls"
        [ $have_xlrd = 1 ] && measure "$size" "xls xlrd" "$python" "$scratch/xlrd_read.py" "$dir/bench.xls"
        measure "$size" "sxc kvconfigc" "$build/kvconfigc" "$dir/bench_sxc.kvcf" PG5=21265 -cmp
        measure "$size" "sxc expat bare walk" "$build/bench/baseline_expat" "$dir/bench.sxc"
        measure "$size" "ods kvconfigc" "$build/kvconfigc" "$dir/bench_ods.kvcf" PG5=21265 -cmp
        measure "$size" "ods our reader (load)" "$build/bench/workbook_bench" --load "$dir/bench.ods" ods
        measure "$size" "ods expat bare walk" "$build/bench/baseline_expat" "$dir/bench.ods"
        measure "$size" "xlsx kvconfigc" "$build/kvconfigc" "$dir/bench_xlsx.kvcf" PG5=21265 -cmp
        measure "$size" "xlsx expat bare walk" "$build/bench/baseline_expat" "$dir/bench.xlsx"
        [ $have_openpyxl = 1 ] && measure "$size" "xlsx openpyxl read-only" "$python" "$scratch/openpyxl_read.py" "$dir/bench.xlsx"
        if [ $have_office = 1 ]; then
            for ext in xls sxc ods xlsx; do
                rm -f "$scratch/csv/"*
                measure "$size" "$ext LibreOffice CSV" soffice "-env:UserInstallation=file://$scratch/lo" \
                    --headless --convert-to \
                    'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1' \
                    --outdir "$scratch/csv" "$dir/bench.$ext"
            done
        fi
        echo "   round $i done" >&2
    done
done

# Medians per command; ratio = the command's processor time over the compile's
# (the .ods rows over our .ods reader's).
"$python" - "$results" <<'EOF'
import sys, statistics, collections
rows = collections.OrderedDict()
for line in open(sys.argv[1]):
    size, label, cpu, wall, peak = line.rstrip("\n").split("\t")
    rows.setdefault((size, label), []).append((float(cpu), float(wall), int(peak)))
med = {k: (statistics.median(c for c, _, _ in v), statistics.median(w for _, w, _ in v),
           max(p for _, _, p in v) / 1024, len(v)) for k, v in rows.items()}
print("| size | format | command | cpu s (median) | wall s (median) | cpu ratio to ours | peak MB |")
print("|---|---|---|---:|---:|---:|---:|")
order = {"xls": 0, "sxc": 1, "ods": 2, "xlsx": 3}
keys = sorted(med, key=lambda k: (list(dict.fromkeys(s for s, _ in med)).index(k[0]),
                                  order[k[1].split(" ", 1)[0]]))
for size, label in keys:
    cpu, wall, peak, n = med[(size, label)]
    fmt, command = label.split(" ", 1)
    ours = med.get((size, fmt + " kvconfigc")) or med.get((size, fmt + " our reader (load)"))
    ratio = "%.2f" % (cpu / ours[0]) if ours and ours[0] > 0 else "-"
    print("| %s | .%s | %s | %.3f | %.3f | %s | %.0f |" % (size, fmt, command, cpu, wall, ratio, peak))
cells = {"tiny": 8000, "medium": 300000, "large": 4000000}
print()
print("| size | cells | .xls compile, us per cell | .sxc compile, us per cell | .xlsx compile, us per cell |")
print("|---|---:|---:|---:|---:|")
for size in cells:
    x, s = med.get((size, "xls kvconfigc")), med.get((size, "sxc kvconfigc"))
    o = med.get((size, "xlsx kvconfigc"))
    if x and s and o:
        print("| %s | %d | %.3f | %.3f | %.3f |" % (size, cells[size], x[0] / cells[size] * 1e6,
                                                  s[0] / cells[size] * 1e6,
                                                  o[0] / cells[size] * 1e6))
EOF
