#!/usr/bin/env bash
# Configures and builds Kestrelix Pro with Ninja and ccache: every target, or the targets named
# as arguments (e.g. "build.sh kestrelix").
#   KX_BUILD_DIR   build folder (default: build/ in the repository)
#   KX_CMAKE_ARGS  extra CMake arguments, e.g. "-DKX_SANITIZE=address"
#   KX_JOBS        parallel compile jobs (default: all processors)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KX_BUILD_DIR:-$root/build}

# The compiler cache lives in the user's cache folder, so later runs on this machine reuse it.
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
export CCACHE_BASEDIR=$root
export CCACHE_NOHASHDIR=1

# shellcheck disable=SC2086
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache ${KX_CMAKE_ARGS:-} >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" -j "${KX_JOBS:-$(nproc)}" "${targets[@]}"
