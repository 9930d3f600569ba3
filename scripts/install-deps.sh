#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Kestrelix Pro needs and
# that this machine lacks. Safe to run again: installed packages are left alone.
set -euo pipefail

packages=(
  # tool chain
  g++ clang cmake ninja-build ccache pkg-config git clang-format
  # libraries
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libcups2-dev libtiff-dev libpng-dev libjpeg-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # printing: the scheduler, its clients and filters (the private scheduler of the tests)
  cups cups-daemon cups-client cups-filters cups-filters-core-drivers
  # reading printed output back, fonts with the metrics of the Windows core fonts
  poppler-utils ghostscript fonts-liberation fonts-liberation2 fontconfig
  # platform printing: tiff2pdf, the peer of the printer benchmark
  libtiff-tools
  # server: inotifywait, the peer of the dropped-file benchmark
  inotify-tools
  # MIME types of file extensions (/etc/mime.types) for the mail unit
  media-types
  # imaging tests
  netpbm imagemagick
  # HTML engine tests: real pages with style sheets, and xmllint as the benchmark peer
  debian-reference-en libxml2-utils
  # TIFF, PNG and JPEG tests: djpeg and pngcheck as references for decoding and checkers of our output
  libjpeg-turbo-progs pngcheck
  # server: DOC jobs print through LibreOffice Writer in headless mode
  libreoffice-writer-nogui
  # GIF unit: peer tools of the GIF tests and benchmark (gifsicle, giflib's tools and library)
  gifsicle giflib-tools libgif-dev
  # configuration windows: the walk-through of the real program on a virtual display
  xvfb xdotool
  # mail transport tests: a POP3 server (Dovecot) and an SMTP server (aiosmtpd) on loopback
  dovecot-pop3d python3-aiosmtpd
  # rich-text readers: pandoc and AbiWord make RTF fixtures, unrtf and hyperfine serve the benchmark
  pandoc abiword unrtf hyperfine
)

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
