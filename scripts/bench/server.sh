#!/usr/bin/env bash
# Builds and runs the print server's benchmarks against their peers in one run, with the load of
# the machine before and after:
#   kx_bench_DropBench       a PDF or PNG dropped into an idle folder (peer: inotifywait + lp), a
#                            100-page fax (peer: tiff2pdf && lp), the idle server (peer:
#                            inotifywait), the start
#   kx_bench_ImageJobsBench  500 mixed images (peer: an lp loop), on a private scheduler of its own;
#                            then the requests each side sent the scheduler per job, from its log
#   kx_bench_RtfJobsBench    200 RTF files (peer: LibreOffice and lp), for information
#   kx_bench_MailJobsBench   200 HTML mails (peer: Python's email package, wkhtmltopdf and lp)
#   scripts/bench/server.sh                          # KX_JOBS limits the compile jobs (default 3)
#   KX_BENCH_IDLE_SECONDS=600 scripts/bench/server.sh --benchmark_filter=Idle
# Arguments go to kx_bench_DropBench; KX_BENCH_ROUNDS, KX_BENCH_PROFILES and KX_BENCH_FILES are
# the benchmarks' own settings. KX_BENCH_ONLY=images runs only the image jobs, KX_BENCH_ONLY=jobs the
# image, RTF and mail jobs (not the drop and idle benchmarks).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${KX_BUILD_DIR:-$root/build-bench}
export KX_BENCH_IDLE_SECONDS=${KX_BENCH_IDLE_SECONDS:-300}

export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export CCACHE_BASEDIR=$root
export CCACHE_NOHASHDIR=1
cmake -S "$root" -B "$build" -G Ninja -DKX_BUILD_BENCHMARKS=ON -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build "$build" -j "${KX_JOBS:-3}" --target kestrelix kx_bench_DropBench kx_bench_ImageJobsBench \
  kx_bench_RtfJobsBench kx_bench_MailJobsBench

echo "cores: $(nproc); load before: $(cut -d' ' -f1-3 /proc/loadavg)"
only=${KX_BENCH_ONLY:-}
[[ -n "$only" ]] || "$build/tests/kx_bench_DropBench" "$@"

# Each side gets a scheduler of its own: the jobs that one side left in the scheduler's history
# would slow the other side's requests. Every request goes to the scheduler's access log, so that
# the requests of each side can be counted.
scheduler=$(mktemp -d "${TMPDIR:-/tmp}/kx-bench-cups.XXXXXX")
trap '"$root/scripts/cups-scheduler.sh" stop "$scheduler" >/dev/null 2>&1 || true; rm -rf "$scheduler"' EXIT
for side in Server Lp; do
  "$root/scripts/cups-scheduler.sh" stop "$scheduler" >/dev/null
  rm -rf "${scheduler:?}"/*
  "$root/scripts/cups-scheduler.sh" start "$scheduler" >/dev/null
  echo "AccessLogLevel all" >>"$scheduler/etc/cupsd.conf"
  kill -HUP "$(cat "$scheduler/cupsd.pid")"
  sleep 1
  for _ in $(seq 1 50); do CUPS_SERVER=$scheduler/cups.sock lpstat -r >/dev/null 2>&1 && break; sleep 0.1; done
  : >"$scheduler/log/access_log"
  CUPS_SERVER=$scheduler/cups.sock QT_QPA_PLATFORM=offscreen "$build/tests/kx_bench_ImageJobsBench" \
    --benchmark_filter="$side" | grep '^BM_' || true
  # The operations by name (the last but one field of each line), over the whole run: Get-Jobs
  # holds the benchmark's own polling for the empty queue besides.
  awk -v files="${KX_BENCH_FILES:-500}" -v side="$side" '
    { count[$(NF - 1)]++ }
    END {
      line = side " requests per job:"
      for (op in count) line = line sprintf(" %s %.2f", op, count[op] / files)
      print line
    }' "$scheduler/log/access_log"
done
echo "load after the image jobs: $(cut -d' ' -f1-3 /proc/loadavg)"
[[ "$only" == images ]] && exit 0

QT_QPA_PLATFORM=offscreen "$build/tests/kx_bench_RtfJobsBench" | grep '^BM_' || true
QT_QPA_PLATFORM=offscreen "$build/tests/kx_bench_MailJobsBench" | grep '^BM_' || true
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
