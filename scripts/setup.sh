#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12.
# Usage: scripts/setup.sh [run|test|ci|windows]   (default: run)
# As root it installs with apt-get; otherwise it prints the sudo command and fails.
set -euo pipefail

what=${1:-run}

# Build and run: compiler, CMake, Qt 6 Widgets, its X11 plugin, Qt's own
# translations and a font with Cyrillic letters.
pkgs=(build-essential cmake qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins
  qt6-translations-l10n libgl-dev fonts-dejavu-core)
case "$what" in
  run) ;;
  # The start-up benchmark watches the X server itself: pkgconf and libxcb1-dev.
  # The table's headers are asked over AT-SPI with python3-pyatspi.
  test) pkgs+=(libgtest-dev libbenchmark-dev xvfb xauth jq acl bindfs dbus-daemon at-spi2-core
    pkgconf libxcb1-dev python3-pyatspi) ;;
  # CI also gets ccache, which scripts/build.sh compiles through when present.
  ci) pkgs+=(libgtest-dev libbenchmark-dev xvfb xauth jq acl bindfs dbus-daemon at-spi2-core
    pkgconf libxcb1-dev python3-pyatspi
    xdotool x11-utils openbox python3 clang-14 clang-format
    libclang-rt-14-dev desktop-file-utils appstream dpkg-dev file lintian librsvg2-bin binutils
    shared-mime-info xdg-utils libfile-mimeinfo-perl ccache autopkgtest) ;;
  # Cross-building for Windows and testing there under Wine: the MinGW
  # compiler, dpkg-dev for Qt's Debian source, Qt's host tools, GoogleTest's
  # source, the installer maker, icoutils for the .ico, and Wine with a
  # display, a window manager and screenshots for the trials.
  windows) pkgs+=(g++-mingw-w64-x86-64-posix mingw-w64-tools dpkg-dev ninja-build googletest
    nsis icoutils zip unzip wine wine64 fonts-wine xvfb xauth xdotool x11-utils xclip openbox imagemagick) ;;
  *) echo "usage: $0 [run|test|ci|windows]" >&2; exit 2 ;;
esac

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
