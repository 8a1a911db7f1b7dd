#!/usr/bin/env bash
# The viewer's smoke test under Wine, run inside an X server (xvfb-run):
#   scripts/smoke_windows.sh VELLMARK.EXE PHOTO.jpg OUT_DIR
# Starts the program from its folder, waits for its window, opens the photo through the file dialog,
# expects the texture upload line (or the copy for software rendering) and a view that is not blank (screenshots empty.png and view.png in
# OUT_DIR), then asks the window to close and expects the program to end by itself with status 0.
set -euo pipefail
exe=$1
photo=$2
out=$3
WINE=$(cd "$(dirname "$0")" && pwd)/wine.sh
log=$out/vellmark.log
TITLE="^Vellmark - Lumbrel$"

fail() {
    echo "smoke: $*" >&2
    [ -f "$log" ] && sed 's/^/smoke: vellmark: /' "$log" >&2
    kill "$program" 2>/dev/null || true
    exit 1
}
# Polls a command for up to $1 seconds.
wait_for() {
    local tenths=$(($1 * 10))
    shift
    for ((i = 0; i < tenths; i++)); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}
# The number of distinct colours in the middle of the screen, where the view is: a few hundred for the
# empty window's logo and text, far more for a photo.
colours() {
    convert "$1" -crop 800x500+400+250 -format "%k" info:
}

# Wine's own start-up (its prefix, its services) is not the program's: have it running first.
"$WINE" --start
program=
started=$(date +%s%N)
(cd "$(dirname "$exe")" && exec "$WINE" "$exe" >"$log" 2>&1) &
program=$!
wait_for 60 xdotool search --onlyvisible --name "$TITLE" || fail "no window titled \"Vellmark - Lumbrel\" within 60 s"
echo "smoke: the window is up $((($(date +%s%N) - started) / 1000000)) ms after the start"
window=$(xdotool search --onlyvisible --name "$TITLE" | head -1)
sleep 2
import -window root "$out/empty.png"

xdotool windowfocus --sync "$window"
xdotool key ctrl+o
wait_for 30 xdotool search --onlyvisible --name "选择全景照片" || fail "no file dialog after Ctrl+O"
sleep 1
xdotool type --delay 30 "Z:${photo//\//\\}"
xdotool key Return
wait_for 60 grep -q "^\[Texture\] \(Uploaded\|Copied\)" "$log" || fail "no texture upload within 60 s"
grep "^\[Texture\] \(Uploaded\|Copied\)\|^\[Renderer\] OpenGL" "$log" | sed 's/^/smoke: /'
sleep 2
import -window root "$out/view.png"
empty=$(colours "$out/empty.png")
view=$(colours "$out/view.png")
echo "smoke: $view distinct colours in the view (the empty window: $empty)"
[ "$view" -gt 10000 ] || fail "the view looks blank (screenshot $out/view.png)"

# A close request, as the window's close button sends it.
"$WINE" taskkill /im vellmark.exe >/dev/null 2>&1 || true
wait_for 30 bash -c "! kill -0 $program" || fail "the program did not end within 30 s of the close"
status=0
wait "$program" || status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "smoke: closed cleanly"
