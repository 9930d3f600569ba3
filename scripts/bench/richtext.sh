#!/usr/bin/env bash
# Builds and runs the rich-text loading benchmark (tests/bench/RichTextBench.cpp), then times the
# peers once more on the same RTF file with hyperfine: `unrtf --text`, LibreOffice's conversion of
# the file to text, and LibreOffice's conversion of a one-word file (its start-up alone).
# The benchmark makes its input files under the temporary folder on its first run.
#   scripts/bench/richtext.sh            # KX_JOBS limits the parallel compile jobs (default 3)
#   KX_BENCH_RUNS=5 scripts/bench/richtext.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${KX_BUILD_DIR:-$root/build-bench}
runs=${KX_BENCH_RUNS:-3}

export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export CCACHE_BASEDIR=$root
export CCACHE_NOHASHDIR=1
cmake -S "$root" -B "$build" -G Ninja -DKX_BUILD_BENCHMARKS=ON -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build "$build" -j "${KX_JOBS:-3}" --target kx_bench_RichTextBench

"$build/tests/kx_bench_RichTextBench" "$@"

work=${TMPDIR:-/tmp}/kx-bench-richtext
rtf=${KX_BENCH_RTF:-$work/long.rtf}
if ! command -v hyperfine >/dev/null || [[ ! -f $rtf ]]; then
  echo "hyperfine or $rtf missing: peers timed by the benchmark only"
  exit 0
fi
lo=(soffice "-env:UserInstallation=file://$work/profile" --headless --convert-to 'txt:Text (encoded):UTF8'
  --outdir "$work/out")
printf '{\\rtf1 word\\par}' >"$work/tiny.rtf"
echo "RTF file: $(stat -c %s "$rtf") bytes"
hyperfine --runs "$runs" --style basic \
  -n unrtf "unrtf --text --quiet '$rtf' >/dev/null" \
  -n libreoffice "${lo[*]@Q} '$rtf' >/dev/null 2>&1" \
  -n libreoffice-start-up "${lo[*]@Q} '$work/tiny.rtf' >/dev/null 2>&1"
