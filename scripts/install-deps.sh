#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test the program.
# Only packages that are missing are installed.
set -euo pipefail

PKGS=(
  build-essential cmake ninja-build pkg-config git ccache
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev libqt6svg6 qt6-serialport-dev libqt6serialport6
  libqcustomplot-dev libqcustomplot2.1-qt6
  libgl-dev libglx-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libjpeg-dev libfontconfig-dev libxcb1-dev libxcb-damage0-dev
  qpdf poppler-utils locales
  fonts-crosextra-carlito fonts-liberation fonts-urw-base35
  xvfb xauth x11-apps imagemagick xdotool dbus
  libhpdf-dev
  clang libclang-rt-14-dev
)

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "All packages present."
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
