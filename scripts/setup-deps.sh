#!/usr/bin/env bash
# Installs the Debian 12 packages Snipwell needs to build, run and test.
# Skips what is installed; runs apt-get through sudo when not root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev libqt6opengl6-dev
  libavformat-dev libavcodec-dev libavfilter-dev libavutil-dev libswscale-dev libswresample-dev
  libgtest-dev libgmock-dev googletest
  ffmpeg fonts-dejavu-core fonts-noto-cjk
  desktop-file-utils appstream
  libxcb1-dev
  # desktop test bench (tests/desktop) and the pictures' renderer (resources/pictures/render.sh)
  xvfb xauth openbox xcompmgr xdotool x11-utils imagemagick librsvg2-bin
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
