#!/usr/bin/env bash
# Installs what the build, the tests, the package and the benchmarks need on Debian 12, then
# fetches the onboarding window's font. Idempotent: when everything is already there it only
# checks and returns.
# Usage: scripts/setup.sh [--without-font]   (the tests never need the font, nor the network
# beyond Debian's archive)
set -euo pipefail

with_font=1
for argument in "$@"; do
  case "$argument" in
    --without-font) with_font="" ;;
    *) echo "setup.sh: unknown option $argument" >&2; exit 64 ;;
  esac
done

packages=(
  build-essential cmake pkg-config ninja-build clang-format
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libtesseract-dev libleptonica-dev tesseract-ocr tesseract-ocr-eng tesseract-ocr-deu
  clang-16 libclang-rt-16-dev
  libpng-dev libcairo2-dev libfontconfig-dev fontconfig fonts-liberation2
  fonts-dejavu-core fonts-cantarell fonts-open-sans fonts-inter fonts-roboto-unhinted
  fonts-hack fonts-jetbrains-mono fonts-noto-mono fonts-urw-base35
  libicu-dev nlohmann-json3-dev libsystemd-dev
  python3
  ccache help2man desktop-file-utils systemd dpkg-dev
  xvfb openbox x11-utils xauth xclip
  libxcb1-dev libxcb-ewmh-dev libxcb-icccm4-dev libxcb-composite0-dev
  libxcb-damage0-dev libxcb-xtest0-dev libxcb-xinput-dev libxcb-image0-dev libxcb-res0-dev
  sway xwayland grim pipewire dbus dbus-bin libglib2.0-bin at-spi2-core
  xdg-desktop-portal xdg-desktop-portal-wlr xdg-desktop-portal-gtk qt6-wayland
  libwayland-dev kwin-wayland
  # wlroots' screencopy protocol (XML) comes with the Rust bindings' sources: Debian 12 ships
  # it in no other package. The build generates its C glue with wayland-scanner.
  librust-wayland-protocols-dev
  imagemagick
  qt6-base-dev qt6-base-dev-tools libgl-dev
  woff2
  sudo
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  # Another install on the same machine holds the package lock for a while: wait for it.
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
  $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi
if [ -n "$with_font" ]; then
  bash "$(dirname "$0")/setup-font.sh"
fi
