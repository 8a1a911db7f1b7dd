#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Vellmark need.
# Idempotent: does nothing (and prints nothing) when every package is present.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev libegl-dev qt6-translations-l10n
    libjpeg62-turbo-dev rapidjson-dev libexpat1-dev libpcre2-dev
    clang libclang-rt-14-dev
    g++-mingw-w64-x86-64-posix nasm dpkg-dev zip unzip wine wine64 fonts-wine xdotool wixl msitools
    fonts-noto-cjk fonts-noto-color-emoji
    xvfb xauth libgl1-mesa-dri dbus-x11 xdg-utils
    libimage-exiftool-perl imagemagick gdal-bin exiv2
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
