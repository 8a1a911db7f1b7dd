#!/usr/bin/env bash
# own_display.sh COMMAND...: runs a GUI test on an X server of its own, so GUI tests run side by side and
# no other test's window takes the pointer or the focus. Xvfb picks a free display itself (-displayfd),
# so servers started at the same moment never race for a number.
set -uo pipefail
folder=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$folder/display" 2>"$folder/server.log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$folder"' EXIT
# The number comes with its newline once the server takes connections.
until [ "$(wc -l <"$folder/display")" -ge 1 ]; do
    if ! kill -0 "$server" 2>/dev/null; then
        echo "own_display: Xvfb did not start:" >&2
        cat "$folder/server.log" >&2
        exit 1
    fi
    sleep 0.02
done
DISPLAY=:$(head -n 1 "$folder/display") "$@"
