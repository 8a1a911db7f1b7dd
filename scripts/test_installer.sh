#!/usr/bin/env bash
# The installer under Wine, inside an X server (xvfb-run):
#   scripts/test_installer.sh OLDER.msi CURRENT.msi VERSION PHOTO.jpg OUT_DIR
# Installs an older version, then the current one over it (one program left, the current version),
# starts the installed viewer on a photo (the smoke test), then removes it and expects every installed
# file, the Start-menu entry and the uninstall entry to be gone.
set -euo pipefail
older=$1
current=$2
version=$3
photo=$4
out=$5
ROOT=$(cd "$(dirname "$0")/.." && pwd)
WINE=$ROOT/scripts/wine.sh
: "${WINE_ROOT:=$ROOT/build-win/wine}"
export WINE_ROOT
drive_c=$WINE_ROOT/prefix/drive_c
installed=$drive_c/Program\ Files/Vellmark
# The Start-menu entry: the machine's folder on Windows; Wine puts a per-machine install's entry into the
# user's own.
start_menu=Microsoft/Windows/Start\ Menu/Programs
any_shortcut() {
    local link
    for link in "$drive_c/ProgramData/$start_menu/Vellmark.lnk" "$drive_c"/users/*/AppData/Roaming/"$start_menu"/Vellmark.lnk; do
        [ -f "$link" ] && return 0
    done
    return 1
}
UNINSTALL='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

fail() {
    echo "installer: $*" >&2
    "$WINE" --stop
    exit 1
}
windows_path() { echo "Z:${1//\//\\}"; }
msiexec() {
    local status=0
    "$WINE" msiexec "$@" /qn /l*v "$(windows_path "$out/msiexec.log")" >/dev/null 2>&1 || status=$?
    [ $status -eq 0 ] || { iconv -f UTF-16LE -t UTF-8 "$out/msiexec.log" 2>/dev/null | tail -20 >&2; fail "msiexec $1 ended with $status"; }
}
# The versions of Vellmark that Windows lists as installed, one a line.
listed_versions() {
    "$WINE" reg query "$UNINSTALL" /s 2>/dev/null | tr -d '\r' | awk '
        /^HKEY/ { name = ""; version = "" }
        /DisplayName/ && /Vellmark/ { name = 1 }
        /DisplayVersion/ { version = $NF }
        name && version { print version; name = ""; version = "" }'
}
# The product codes of the installed Vellmarks.
listed_products() {
    "$WINE" reg query "$UNINSTALL" /s 2>/dev/null | tr -d '\r' | awk '
        /^HKEY/ { key = $0; sub(/.*\\/, "", key) }
        /DisplayName/ && /Vellmark/ { print key }'
}

"$WINE" --stop
"$WINE" --start
# What an earlier, interrupted run left installed in this prefix.
for product in $(listed_products); do
    msiexec /x "$product"
done
[ -z "$(listed_versions)" ] || fail "Vellmark is still listed as installed before the test: $(listed_versions)"
msiexec /i "$(windows_path "$older")"
[ "$(listed_versions)" = 0.9.0 ] || fail "the older installer did not register 0.9.0: $(listed_versions)"
msiexec /i "$(windows_path "$current")"
[ "$(listed_versions)" = "$version" ] || fail "after the upgrade Windows lists: $(listed_versions | tr '\n' ' ')"
[ -f "$installed/vellmark.exe" ] && [ -f "$installed/vellmark-meta.exe" ] || fail "no programs in $installed"
any_shortcut || fail "no Start-menu entry Vellmark.lnk"
(cd "$installed" && find . -type f | LC_ALL=C sort) >"$out/installed.txt"
echo "installer: $(wc -l <"$out/installed.txt") files installed, Windows lists version $version"
"$WINE" --stop

mkdir -p "$out/smoke"
bash "$ROOT/scripts/smoke_windows.sh" "$installed/vellmark.exe" "$photo" "$out/smoke"

# The smoke test leaves Wine's services running, and they would refuse a second start.
"$WINE" --stop
"$WINE" --start
msiexec /x "$(windows_path "$current")"
[ -z "$(listed_versions)" ] || fail "still listed after removal: $(listed_versions)"
! any_shortcut || fail "the Start-menu entry is left after removal"
if [ -d "$installed" ]; then
    left=$(cd "$installed" && find . -type f)
    [ -z "$left" ] || fail "files left after removal: $left"
fi
"$WINE" --stop
echo "installer: removed every installed file, the Start-menu entry and the uninstall entry"
