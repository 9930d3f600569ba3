#!/usr/bin/env bash
# The run command: installs what building and running the server need, builds it, gives a profile
# file without profiles the default profile "Inbox" (collecting files and e-mail messages from
# run/inbox/, the parts of a message that print as no job of their own going to run/parts/) and
# starts the server. When no CUPS destination is reachable, a private scheduler is started whose default
# printer "kx-pdf" writes each printed document as a PDF file into run/pdf/.
# A server or scheduler left behind by an earlier run that was killed is stopped first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The server runs from a build of its own (build-run/, KX_RUN_BUILD_DIR for another folder), apart
# from the test build: optimised, without debug information, so that it starts quickly.
build=${KX_RUN_BUILD_DIR:-$root/build-run}
rundir=$root/run

"$root/scripts/install-deps.sh" run
KX_BUILD_DIR=$build KX_CMAKE_ARGS="-DCMAKE_BUILD_TYPE=Release -DKX_BUILD_TESTS=OFF ${KX_CMAKE_ARGS:-}" \
  "$root/scripts/build.sh" kestrelix kestrelix-seed

mkdir -p "$rundir/home" "$rundir/inbox" "$rundir/parts" "$rundir/pdf"
export KESTRELIX_HOME=${KESTRELIX_HOME:-$rundir/home}

if [[ -z "${XDG_RUNTIME_DIR:-}" || ! -d "$XDG_RUNTIME_DIR" ]]; then
  export XDG_RUNTIME_DIR="/tmp/runtime-$(id -u)"
  mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
fi

# The run command's file: its server's process and its own, a line each. A server left by an
# earlier run that was killed before it could stop its server is stopped (the new one would only
# hand over to it); a run command that still runs in this clone is ended as an interrupt ends it
# (its server stopped, its private scheduler too), and this one serves in its place.
pidfile=$rundir/kestrelix.pid
program=$(readlink -f "$build/kestrelix")
# Whether the process runs: one that ended and that its parent has not waited for yet does not.
running() {
  local state
  state=$(sed -n 's/^State:[[:space:]]*\(.\).*/\1/p' "/proc/$1/status" 2>/dev/null || true)
  [[ -n "$state" && "$state" != Z ]]
}
if [[ -f "$pidfile" ]]; then
  old="" oldrun=""
  { read -r old || true; read -r oldrun || true; } <"$pidfile"
  if [[ "$old" =~ ^[0-9]+$ ]] && [[ "$(readlink "/proc/$old/exe" 2>/dev/null)" == "$program" ]]; then
    parent=$(sed -n 's/^PPid:[[:space:]]*//p' "/proc/$old/status" 2>/dev/null || true)
    if [[ "$oldrun" =~ ^[0-9]+$ && "$parent" == "$oldrun" ]]; then
      echo "Ending the run command that runs in this clone (process $oldrun) and its server (process $old)."
      kill "$oldrun" 2>/dev/null || true
    else
      echo "Stopping the server that an earlier run left running (process $old)."
      kill "$old" 2>/dev/null || true
      oldrun=""
    fi
    for _ in $(seq 1 100); do running "$old" || break; sleep 0.1; done
    kill -9 "$old" 2>/dev/null || true
    # The run command stops its private scheduler as it ends, before this one starts its own.
    if [[ -n "$oldrun" ]]; then
      for _ in $(seq 1 300); do running "$oldrun" || break; sleep 0.1; done
    fi
  fi
  rm -f "$pidfile"
fi

private_dir=""
server=""
cleanup() {
  if [[ -n "$server" ]] && kill -0 "$server" 2>/dev/null; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  # Once another run command in this clone stopped this one's server, the file is that one's.
  if [[ -n "$server" && "$(sed -n 1p "$pidfile" 2>/dev/null)" == "$server" ]]; then rm -f "$pidfile"; fi
  if [[ -n "$private_dir" ]]; then "$root/scripts/cups-scheduler.sh" stop "$private_dir"; fi
}
trap cleanup EXIT

if [[ -z "$(lpstat -e 2>/dev/null)" ]]; then
  # The scheduler script stops a scheduler that an earlier run left in the same folder.
  private_dir="/tmp/kx-run-$(echo -n "$root" | md5sum | cut -c1-10)"
  "$root/scripts/cups-scheduler.sh" start "$private_dir" "$rundir/pdf" >/dev/null
  export CUPS_SERVER="$private_dir/cups.sock"
  # A user's default that names a printer this scheduler lacks (left by an interrupted job)
  # would leave "default" without a printer.
  if ! lpstat -d 2>/dev/null | grep -q ': '; then lpoptions -d kx-pdf >/dev/null; fi
  where="each printed document appears as a PDF file in $rundir/pdf/"
else
  where="they print on the default printer ($(lpstat -d 2>/dev/null | sed 's/^[^:]*: *//'))"
fi

# The profile store's own program writes the default profile; it leaves a file that holds
# profiles, or that it cannot read, as it is.
seed=0
"$build/kestrelix-seed" "$rundir/inbox" "$rundir/parts" || seed=$?
case $seed in
0 | 2) claim="Drop files into $rundir/inbox/: $where." ;;
3) claim="The server collects as those profiles say." ;;
*) claim="Starting with the profile file as it is." ;;
esac

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "No display: running without a window."
  export QT_QPA_PLATFORM=offscreen
fi

# The server runs as a child that this script stops when it is interrupted or terminated.
"$build/kestrelix" "$@" &
server=$!
printf '%s\n%s\n' "$server" "$$" >"$pidfile"
stopping=0
trap 'stopping=1; kill "$server" 2>/dev/null || true' INT TERM HUP

# One server serves a user: the one that holds the lock in the runtime folder, whose file names its
# process and program folder, a line each. A server started while another one runs (from another
# clone too) hands over to it and ends, so the inbox is claimed only once this run's server holds
# the lock: its lines name it, or, where the file cannot be written (a read-only folder, another
# user's file), the kernel's list of locks shows its lock on the file. A server that cannot take
# the lock at all says why and serves: it then holds its program folder's lock, which a server that
# hands over never takes.
lock=$XDG_RUNTIME_DIR/kestrelix.lock
holder() { sed -n "$1p" "$lock" 2>/dev/null || true; }
holds() {
  local inode
  inode=$(stat -c %i "$1" 2>/dev/null) || return 1
  grep -Eq "^[0-9]+: FLOCK +ADVISORY +WRITE +$server +[0-9a-f]+:[0-9a-f]+:$inode " /proc/locks
}
serving() {
  [[ "$(holder 1)" == "$server" ]] || holds "$lock" || holds "$KESTRELIX_HOME/.kestrelix.lock"
}
while ! serving && kill -0 "$server" 2>/dev/null; do sleep 0.1; done
if ! serving; then
  status=0
  wait "$server" || status=$?
  if [[ $stopping == 0 && $status == 0 ]]; then
    other=$(holder 1)
    echo "Another server runs for this user (process $other, program folder $(holder 2)): one server" \
      "serves a user, so nothing serves $rundir/inbox/. Stop it (kill $other, or Ctrl+C where its run" \
      "command runs) and run this command again." >&2
    status=1
  elif [[ $stopping == 0 ]]; then
    echo "The server ended with status $status, as its line above says: nothing serves $rundir/inbox/." >&2
  fi
  exit $status
fi
echo "$claim"

status=0
while true; do
  status=0
  wait "$server" || status=$?
  kill -0 "$server" 2>/dev/null || break
done
exit $status
