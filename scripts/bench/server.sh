#!/usr/bin/env bash
# Builds and runs the print server's benchmarks against their peers in one run, with the load of
# the machine before and after:
#   kx_bench_DropBench       a PDF or PNG dropped into an idle folder (peer: inotifywait + lp), a
#                            100-page fax (peer: tiff2pdf && lp), the idle server (peer:
#                            inotifywait), the start
#   kx_bench_ImageJobsBench  500 mixed images (peer: an lp loop), on a private scheduler of its own
#   scripts/bench/server.sh                          # KX_JOBS limits the compile jobs (default 3)
#   KX_BENCH_IDLE_SECONDS=600 scripts/bench/server.sh --benchmark_filter=Idle
# Arguments go to kx_bench_DropBench; KX_BENCH_ROUNDS, KX_BENCH_PROFILES and KX_BENCH_FILES are
# the benchmarks' own settings.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${KX_BUILD_DIR:-$root/build-bench}
export KX_BENCH_IDLE_SECONDS=${KX_BENCH_IDLE_SECONDS:-300}

export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export CCACHE_BASEDIR=$root
export CCACHE_NOHASHDIR=1
cmake -S "$root" -B "$build" -G Ninja -DKX_BUILD_BENCHMARKS=ON -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build "$build" -j "${KX_JOBS:-3}" --target kestrelix kx_bench_DropBench kx_bench_ImageJobsBench

echo "cores: $(nproc); load before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/tests/kx_bench_DropBench" "$@"

scheduler=$(mktemp -d "${TMPDIR:-/tmp}/kx-bench-cups.XXXXXX")
trap '"$root/scripts/cups-scheduler.sh" stop "$scheduler" >/dev/null 2>&1 || true; rm -rf "$scheduler"' EXIT
"$root/scripts/cups-scheduler.sh" start "$scheduler" >/dev/null
CUPS_SERVER=$scheduler/cups.sock QT_QPA_PLATFORM=offscreen "$build/tests/kx_bench_ImageJobsBench"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
