#!/usr/bin/env bash
# Private CUPS scheduler for tests and for running the server on a machine without printers.
#
#   cups-scheduler.sh start DIR [PDFDIR] [--no-job-history] [--max-request-size=SIZE]
#                                          start cupsd under DIR, print "CUPS_SERVER=..."
#   cups-scheduler.sh fresh DIR [--no-job-history] [--max-request-size=SIZE]
#                                          start it without the jobs, output files and event
#                                          subscriptions of earlier runs
#   cups-scheduler.sh stop DIR             stop it and keep DIR's output files
#   cups-scheduler.sh env DIR              print the CUPS_SERVER value for DIR
#
# --no-job-history: the scheduler forgets every job as soon as it has ended (PreserveJobHistory
# No), as many installations do; by default it keeps them.
# --max-request-size=SIZE: the scheduler refuses any request larger than SIZE (MaxRequestSize,
# e.g. 8k); by default it has no limit.
#
# Printers it creates:
#   kx-pdf      each job lands as PDFDIR/job-<id>.pdf (default PDFDIR: DIR/out/kx-pdf)
#   kx-ps       each job lands as PostScript (%%Page per page) in DIR/out/kx-ps/job-<id>.ps
#   kx-stopped  a disabled printer: its jobs stay queued
# kx-pdf is the scheduler's default destination. A printer of the "kxfile" backend made with
# "titles=1" in its URI (kxfile:FOLDER?ext=pdf&titles=1) also writes a line "<id> <title>" into
# FOLDER/titles.log for each job that came out, so that a job printed twice shows.
set -euo pipefail

cmd=${1:-}
dir=${2:-}
[[ -n "$cmd" && -n "$dir" ]] || { echo "usage: $0 start|fresh|stop|env DIR [PDFDIR] [--no-job-history] [--max-request-size=SIZE]" >&2; exit 2; }
pdfdir=
history=Yes
max_request=0
for arg in "${@:3}"; do
  case "$arg" in
  --no-job-history) history=No ;;
  --max-request-size=*) max_request=${arg#--max-request-size=} ;;
  -*) echo "unknown option: $arg" >&2; exit 2 ;;
  *) pdfdir=$arg ;;
  esac
done

sock="$dir/cups.sock"

stop_scheduler() {
  if [[ -f "$dir/cupsd.pid" ]]; then
    local pid
    pid=$(cat "$dir/cupsd.pid")
    # Only our cupsd: after a reboot or a long pause the number may name another process.
    if kill -0 "$pid" 2>/dev/null && tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "$dir/etc/cupsd.conf"; then
      kill "$pid" 2>/dev/null || true
      # It ends once it has written its state, which takes longer on a slow or busy machine; only
      # a hung scheduler is killed.
      for _ in $(seq 1 1200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$dir/cupsd.pid"
  fi
}

case "$cmd" in
env)
  echo "$sock"
  exit 0
  ;;
stop)
  stop_scheduler
  exit 0
  ;;
start | fresh) ;;
*)
  echo "usage: $0 start|fresh|stop|env DIR [PDFDIR] [--no-job-history] [--max-request-size=SIZE]" >&2
  exit 2
  ;;
esac

cupsd_bin=$(command -v cupsd || echo /usr/sbin/cupsd)
[[ -x "$cupsd_bin" ]] || { echo "cupsd not found: run scripts/install-deps.sh" >&2; exit 1; }

stop_scheduler
# Tests start from an empty history: a scheduler that keeps every job of every earlier run
# (jobs on the stopped printer never end) answers job lists more slowly run after run.
if [[ "$cmd" == fresh ]]; then rm -rf "$dir"/{spool,cache,state,out,log} "$dir"/etc/subscriptions.conf*; fi
mkdir -p "$dir"/{etc/ppd,etc/ssl,spool/tmp,cache,state/certs,log,out/kx-pdf,out/kx-ps,out/kx-stopped}
if [[ -n "$pdfdir" ]]; then mkdir -p "$pdfdir"; fi

# cupsd refuses to run filters as root: they run as lp, so lp must reach every folder.
if [[ $(id -u) -eq 0 ]]; then
  run_user=lp
  run_group=lp
else
  run_user=$(id -un)
  run_group=$(id -gn)
fi

cat >"$dir/etc/cupsd.conf" <<CONF
Listen $sock
LogLevel warn
MaxLogSize 0
Browsing No
WebInterface No
DefaultAuthType None
JobRetryInterval 1
PreserveJobHistory $history
PreserveJobFiles No
MaxJobs 0
MaxRequestSize $max_request
MaxSubscriptions 0
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
CONF

cat >"$dir/etc/cups-files.conf" <<CONF
User $run_user
Group $run_group
SystemGroup root
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
FileDevice Yes
Sandboxing Relaxed
CONF

if [[ $(id -u) -eq 0 ]]; then
  chown -R "$run_user:$run_group" "$dir"
  [[ -n "$pdfdir" ]] && chown -R "$run_user:$run_group" "$pdfdir"
  chmod 755 "$dir"
  chmod -R u+rwX,g+rwX "$dir"
  # Filters running as lp must be able to walk down to the output folders.
  p="$dir"
  while [[ "$p" != "/" ]]; do chmod o+x "$p" 2>/dev/null || true; p=$(dirname "$p"); done
  if [[ -n "$pdfdir" ]]; then
    p="$pdfdir"
    while [[ "$p" != "/" ]]; do chmod o+x "$p" 2>/dev/null || true; p=$(dirname "$p"); done
  fi
fi

# A server-bin folder of our own: the system's filters and backends plus "kxfile", a backend
# that writes every job to its own file, "job-<id>.<ext>" in the folder its URI names, so that
# tests can read back each job and the run command leaves one PDF per printed document.
sb="$dir/serverbin"
rm -rf "$sb"
mkdir -p "$sb/backend"
for d in /usr/lib/cups/*; do
  [[ "$(basename "$d")" == backend ]] || ln -s "$d" "$sb/$(basename "$d")"
done
for b in /usr/lib/cups/backend/*; do ln -s "$b" "$sb/backend/$(basename "$b")"; done
cat >"$sb/backend/kxfile" <<'BACKEND'
#!/bin/sh
# kxfile:/FOLDER?ext=EXT[&titles=1]  - one file a job, and with titles=1 a line "<id> <title>"
# per job in FOLDER/titles.log
if [ $# -eq 0 ]; then echo 'direct kxfile "Unknown" "Kestrelix job files"'; exit 0; fi
uri=${DEVICE_URI#kxfile:}
folder=${uri%%\?*}
ext=prn
titles=
case "$uri" in *\?*) query=${uri#*\?} ;; *) query= ;; esac
for item in $(echo "$query" | tr '&' ' '); do
  case "$item" in
  ext=*) ext=${item#ext=} ;;
  titles=1) titles=1 ;;
  esac
done
out="$folder/job-$1.$ext"
tmp="$folder/.job-$1.part"
if [ -n "$6" ]; then cat "$6" >"$tmp" || exit 1; else cat >"$tmp" || exit 1; fi
chmod 644 "$tmp"
mv "$tmp" "$out"
if [ -n "$titles" ]; then printf '%s %s\n' "$1" "$3" >>"$folder/titles.log"; fi
exit 0
BACKEND
chmod 755 "$sb/backend/kxfile"
echo "ServerBin $sb" >>"$dir/etc/cups-files.conf"

# Unset anything that could point cupsd or its clients at another scheduler.
unset CUPS_SERVERROOT CUPS_STATEDIR CUPS_CACHEDIR
setsid "$cupsd_bin" -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" \
  >"$dir/log/cupsd.out" 2>&1 </dev/null &
echo $! >"$dir/cupsd.pid"

export CUPS_SERVER="$sock"
# Waited for while it runs, however long a slow or busy machine takes to start it; only a hung
# one is given up.
pid=$(cat "$dir/cupsd.pid")
for _ in $(seq 1 1200); do
  if [[ -S "$sock" ]] && lpstat -r 2>/dev/null | grep -q "is running"; then break; fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if ! lpstat -r 2>/dev/null | grep -q "is running"; then
  echo "private cupsd did not start; see $dir/log" >&2
  cat "$dir/log/cupsd.out" "$dir/log/error_log" 2>/dev/null >&2 || true
  stop_scheduler
  exit 1
fi

pdf_ppd=/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd
pdf_out=${pdfdir:-$dir/out/kx-pdf}
lpadmin -p kx-pdf -E -v "kxfile:$pdf_out?ext=pdf" -P "$pdf_ppd" -D "Kestrelix PDF printer" 2>&1 | grep -v deprecated || true
lpadmin -p kx-ps -E -v "kxfile:$dir/out/kx-ps?ext=ps" -m drv:///sample.drv/generic.ppd -D "Kestrelix PostScript printer" 2>&1 | grep -v deprecated || true
lpadmin -p kx-stopped -E -v "kxfile:$dir/out/kx-stopped?ext=pdf" -P "$pdf_ppd" -D "Kestrelix stopped printer" 2>&1 | grep -v deprecated || true
cupsdisable kx-stopped
lpadmin -d kx-pdf
echo "CUPS_SERVER=$sock"
