#!/usr/bin/env bash
# Installs the Debian 12 packages the program needs; with --test, also what the
# tests need (--screens: and Xvfb for scripts/screenshots.sh; --fuzz: clang and
# its libFuzzer and sanitizer runtimes for scripts/fuzz.sh). Runs apt-get only
# when something is missing.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config
  qt6-base-dev libqt6sql6-sqlite libqt6sql6-psql qt6-serialport-dev qtkeychain-qt6-dev
  libsqlite3-dev libpq-dev
  libgl-dev fonts-liberation2)
packages+=(libcurl4-openssl-dev libssl-dev)
# Item photos: scanners through SANE, cameras through Qt Multimedia.
packages+=(libsane-dev qt6-multimedia-dev)
# --screens: the test packages and the virtual X server the screenshot script runs in.
if [[ "${1:-}" == "--screens" ]]; then
  packages+=(xvfb)
fi
if [[ "${1:-}" == "--fuzz" ]]; then
  packages+=(clang libclang-rt-14-dev)
fi
if [[ "${1:-}" == "--test" || "${1:-}" == "--screens" ]]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev postgresql poppler-utils sqlite3)
  # zbarimg reads the drawn barcodes back.
  packages+=(zbar-tools)
  # Exports read back by a real consumer: xmllint and Python's csv module.
  packages+=(libxml2-utils python3)
  # An FTP server the setup-download tests start on a loopback port.
  packages+=(vsftpd)
  # A network namespace and a link that drops every packet: a computer that vanishes.
  packages+=(iproute2)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
# Several builds may install at once: wait for the package lock, not fail.
lock=(-o DPkg::Lock::Timeout=900)
"${sudo[@]}" apt-get "${lock[@]}" update -qq
"${sudo[@]}" apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
