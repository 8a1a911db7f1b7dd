#!/usr/bin/env bash
# Installs the Debian packages of the named groups (default: run):
#   run      building and running the viewer and the companion
#   test     the test tools: Xvfb, ExifTool, GDAL, exiv2, clang for the fuzzers, mingw-w64 and D-Bus
#   windows  the Windows cross-build, its installer and its run under Wine
# Idempotent: does nothing (and prints nothing) when every package is present.
set -euo pipefail

RUN=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev libegl-dev qt6-translations-l10n
    libjpeg62-turbo-dev rapidjson-dev libexpat1-dev libpcre2-dev
    fonts-noto-cjk fonts-noto-color-emoji libgl1-mesa-dri xdg-utils
    # Without a display the viewer starts on a virtual screen.
    xvfb xauth
)
TEST=(
    xvfb xauth dbus-x11
    libimage-exiftool-perl imagemagick gdal-bin exiv2
    clang libclang-rt-14-dev
    # The codec and the file layer are compiled for Windows too, to show they need no Qt.
    g++-mingw-w64-x86-64-posix
)
WINDOWS=(
    g++-mingw-w64-x86-64-posix nasm dpkg-dev zip unzip wine wine64 fonts-wine xdotool wixl msitools
    imagemagick xvfb xauth
)

[ $# -eq 0 ] && set -- run
PACKAGES=()
for group in "$@"; do
    case "$group" in
    run) PACKAGES+=("${RUN[@]}") ;;
    test) PACKAGES+=("${TEST[@]}") ;;
    windows) PACKAGES+=("${WINDOWS[@]}") ;;
    *)
        echo "setup: unknown group $group (run, test or windows)" >&2
        exit 2
        ;;
    esac
done

missing=()
for p in $(printf '%s\n' "${PACKAGES[@]}" | sort -u); do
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
