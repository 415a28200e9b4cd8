#!/bin/bash
# Builds the fuzz targets (clang, ASan+UBSan) and runs each one for a bounded
# time on its seed corpus, after replaying the kept regression inputs.
#
#   bash fuzz/run.sh [SECONDS] [TARGET...]     default: 30 s, every target
#
# New interesting inputs collect in build-fuzz/fuzz/corpus/<target> (not in the
# repository); crash inputs land in build-fuzz/fuzz/artifacts/. Execution counts
# are appended to build-fuzz/fuzz/stats.log. Exits non-zero on the first crash,
# leak, timeout or sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
all=(xls_reader ods_reader xlsx_reader application_reader ini_reader command_line compile)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")

build=${KV_FUZZ_BUILD:-build-fuzz}
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DKV_BUILD_FUZZ=ON -DKV_BUILD_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
# KV_FUZZ_NO_BUILD=1: run the targets as built (another build is using the folder).
if [ "${KV_FUZZ_NO_BUILD:-0}" != 1 ]; then
  cmake --build "$build" -j "${KV_FUZZ_JOBS:-$(nproc)}" --target fuzz_targets
fi

out="$build/fuzz"
mkdir -p "$out/artifacts"
# Scratch files go to memory when it can: the targets write each input to a file.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

max_len() {
  case "$1" in
    xls_reader | ods_reader | xlsx_reader | compile) echo 65536 ;;
    application_reader) echo 16384 ;;
    *) echo 4096 ;;
  esac
}

for t in "${targets[@]}"; do
  bin="$out/${t}_fuzz"
  regressions="fuzz/regressions/$t"
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    echo "== $t: kept regression inputs"
    "$bin" -rss_limit_mb=2048 -timeout=10 "$regressions"/* >"$out/$t.regressions.log" 2>&1 || {
      tail -n 40 "$out/$t.regressions.log"
      echo "FAIL: $t on a kept regression input" >&2
      exit 1
    }
  fi
  corpus="$out/corpus/$t"
  mkdir -p "$corpus"
  echo "== $t: ${seconds}s"
  log="$out/$t.log"
  set +e
  "$bin" "$corpus" "fuzz/corpus/$t" -max_total_time="$seconds" -max_len="$(max_len "$t")" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$out/artifacts/$t-" \
    >"$log" 2>&1
  rc=$?
  set -e
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  echo "$(date -u +%FT%TZ) $t ${seconds}s ${runs:-0} executions rc=$rc" >>"$out/stats.log"
  echo "   ${runs:-0} executions"
  if [ $rc -ne 0 ]; then
    grep -E 'ERROR|runtime error|SUMMARY|Test unit written' "$log" | head -n 20 || true
    tail -n 60 "$log"
    echo "FAIL: $t (see $log and $out/artifacts)" >&2
    exit 1
  fi
done
