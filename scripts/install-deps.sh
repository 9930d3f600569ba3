#!/usr/bin/env bash
# Installs the Debian packages of one set that this machine lacks. Safe to run again: installed
# packages are left alone.
#
#   install-deps.sh run    building and running the server (the run command)
#   install-deps.sh test   all of "run", plus what the tests, benchmarks, fuzzing and the GUI
#                          walk-through use (the test command; the default)
set -euo pipefail

set_name=${1:-test}

run_packages=(
  # tool chain
  g++ cmake ninja-build ccache pkg-config
  # libraries the server links
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libcups2-dev libtiff-dev libpng-dev libjpeg-dev zlib1g-dev
  # printing: the scheduler (cupsd, cups-driverd), its clients (lp, lpadmin, lpstat, cupsdisable)
  # and filters (pstops, pdftopdf, the generic PDF printer), with the renderers that the filters
  # call; the run command's private scheduler uses them when no printer is reachable
  cups cups-daemon cups-client cups-filters cups-filters-core-drivers ghostscript poppler-utils
  # fonts with the metrics of the Windows core fonts, and DejaVu, the desktop's sans-serif that
  # the windows are laid out with (without it fontconfig picks Ghostscript's Nimbus Sans)
  fonts-liberation fonts-liberation2 fonts-dejavu-core fontconfig
  # the metric-compatible faces of Word's Calibri and Cambria (fontconfig maps the names), and
  # a face with Chinese, Japanese and Korean glyphs in TrueType outlines
  fonts-crosextra-carlito fonts-crosextra-caladea fonts-wqy-zenhei
  # MIME types of file extensions (/etc/mime.types) for the mail unit
  media-types
  # DOC jobs: LibreOffice Writer converts the document to PDF in headless mode
  libreoffice-writer-nogui
)

test_packages=(
  # tool chain of the checks: clang (fuzzing, second compiler), clang-format, git and python3
  # (source checks)
  clang clang-format git python3
  # test and benchmark frameworks
  libgtest-dev libgmock-dev libbenchmark-dev
  # platform printing: tiff2pdf, the peer of the printer benchmark
  libtiff-tools
  # server: inotifywait, the peer of the dropped-file benchmark
  inotify-tools
  # imaging tests
  netpbm imagemagick
  # HTML engine tests: real pages with style sheets, and xmllint as the benchmark peer
  debian-reference-en libxml2-utils
  # HTML printing: Chromium's --print-to-pdf and wkhtmltopdf, the peers of the printing benchmark
  chromium wkhtmltopdf
  # TIFF, PNG and JPEG tests: djpeg and pngcheck as references for decoding and checkers of our output
  libjpeg-turbo-progs pngcheck
  # GIF unit: peer tools of the GIF tests and benchmark (gifsicle, giflib's tools and library)
  gifsicle giflib-tools libgif-dev
  # configuration windows: the walk-through of the real program on a virtual display
  xvfb xdotool
  # mail tests: a POP3 server (Dovecot), an SMTP server (aiosmtpd) on loopback, and the
  # distribution's python3 that reads the messages back
  python3 dovecot-pop3d python3-aiosmtpd
  # rich-text readers: pandoc and AbiWord make RTF fixtures, unrtf and hyperfine serve the benchmark
  pandoc abiword unrtf hyperfine
  # makes a fresh Debian system (a chroot) for checking that these install steps are complete
  mmdebstrap
)

case "$set_name" in
run) packages=("${run_packages[@]}") ;;
test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
*)
  echo "usage: $0 [run|test]" >&2
  exit 2
  ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
