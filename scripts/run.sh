#!/usr/bin/env bash
# The run command: installs what is missing, builds, and starts the server.
# When no CUPS destination is reachable, a private scheduler is started whose default
# printer "kx-pdf" writes each printed document as a PDF file into run/pdf/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KX_BUILD_DIR:-$root/build}
rundir=$root/run

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

mkdir -p "$rundir/home"
export KESTRELIX_HOME=${KESTRELIX_HOME:-$rundir/home}

private_dir=""
if [[ -z "$(lpstat -e 2>/dev/null)" ]]; then
  private_dir="/tmp/kx-run-$(echo -n "$root" | md5sum | cut -c1-10)"
  "$root/scripts/cups-scheduler.sh" start "$private_dir" "$rundir/pdf" >/dev/null
  export CUPS_SERVER="$private_dir/cups.sock"
  echo "No printer reachable: printing into PDF files in $rundir/pdf (printer kx-pdf)."
  trap '"$root/scripts/cups-scheduler.sh" stop "$private_dir"' EXIT
fi

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "No display: running without a window."
  export QT_QPA_PLATFORM=offscreen
fi

if [[ -z "${XDG_RUNTIME_DIR:-}" ]]; then
  export XDG_RUNTIME_DIR="/tmp/runtime-$(id -u)"
  mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
fi

status=0
"$build/kestrelix" "$@" || status=$?
exit $status
