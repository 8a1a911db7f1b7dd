#!/usr/bin/env bash
# Runs a Windows program under Wine, in a Wine prefix of the build's own that stays out of $HOME:
# WINE_ROOT=/path/to/folder (default build-win/wine) scripts/wine.sh PROGRAM.exe ARGS...
# The first run sets the prefix up: Wine's fonts installed, no crash dialog, no menu entries written.
# scripts/wine.sh --start (re)starts Wine's server and services for the prefix, --stop ends every
# Wine process of the prefix.
set -euo pipefail
WINE_ROOT=${WINE_ROOT:-$(cd "$(dirname "$0")/.." && pwd)/build-win/wine}
mkdir -p "$WINE_ROOT"
export WINEPREFIX=$WINE_ROOT/prefix
export XDG_DATA_HOME=$WINE_ROOT/data XDG_CONFIG_HOME=$WINE_ROOT/config XDG_CACHE_HOME=$WINE_ROOT/cache
export WINEDEBUG=${WINEDEBUG:--all}
# Wine also loads the system's fonts through fontconfig, and Qt's GDI font engine crashes on the colour
# bitmap emoji font that the Linux build uses: Wine sees the Chinese fonts only, as on a Chinese Windows.
export FONTCONFIG_FILE=$WINE_ROOT/fonts.conf
if [ ! -f "$FONTCONFIG_FILE" ]; then
    cat >"$FONTCONFIG_FILE" <<FONTS
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/opentype/noto</dir>
  <cachedir>$WINE_ROOT/fontconfig</cachedir>
</fontconfig>
FONTS
fi
# No Mono or Gecko installer prompts, no desktop menu entries for what runs here.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"

if [ "${1:-}" = --stop ]; then
    [ -d "$WINEPREFIX" ] && { wineserver -k 2>/dev/null || true; }
    exit 0
fi
if [ "${1:-}" = --start ]; then
    shift
    start=1
fi
if [ ! -f "$WINEPREFIX/.vellmark-ready" ]; then
    (
        flock 9
        if [ ! -f "$WINEPREFIX/.vellmark-ready" ]; then
            rm -rf "$WINEPREFIX"
            wine wineboot --init >/dev/null 2>&1
            wineserver -w
            # Debian's Wine finds its own fonts only inside the prefix.
            cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
            # A crashing program would otherwise wait for a click on its crash dialog forever.
            wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
            # Wine passes no QT_* variable on from here, so the prefix sets this one itself: without a
            # console window, Qt and QtTest would write their output to the debugger instead of stderr.
            wine reg add 'HKCU\Environment' /v QT_FORCE_STDERR_LOGGING /d 1 /f >/dev/null 2>&1
            wineserver -w
            touch "$WINEPREFIX/.vellmark-ready"
        fi
    ) 9>"$WINE_ROOT/.setup-lock"
fi
if [ -n "${start:-}" ]; then
    # Started from here, the services hold no caller's output open: CTest waits for its tests' output
    # to close, and services started by a test would keep it open. A server still running from an
    # earlier start may belong to an X server that is gone, and refuses -p: end it first.
    wineserver -k 2>/dev/null || true
    wineserver -w
    wineserver -p
    wine wineboot </dev/null >/dev/null 2>&1
    exit 0
fi
exec wine "$@"
