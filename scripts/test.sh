#!/usr/bin/env bash
# The test command: installs what is missing, builds, and runs the whole suite in parallel,
# headless, with the private CUPS scheduler for the tests that print. KX_JOBS sets the parallel
# jobs of the build and of the tests (default: all processors).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KX_BUILD_DIR:-$root/build}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

t0=$(date +%s)
"$root/scripts/install-deps.sh" test
t1=$(date +%s)
"$root/scripts/build.sh"
t2=$(date +%s)
status=0
(cd "$build" && ctest -j "${KX_JOBS:-$(nproc)}" --output-on-failure --timeout 600 "$@") || status=$?
t3=$(date +%s)

echo "install: $((t1 - t0)) s, build: $((t2 - t1)) s, tests: $((t3 - t2)) s"
exit $status
