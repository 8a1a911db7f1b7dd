#!/usr/bin/env bash
# Draws resources/logo_128x128.png: a globe with a horizon band on a dark rounded tile.
set -euo pipefail
cd "$(dirname "$0")/.."
convert -size 128x128 xc:none \
    -fill '#1a1a1a' -stroke '#333333' -strokewidth 2 -draw 'roundrectangle 3,3 124,124 24,24' \
    -fill none -stroke '#4a9eff' -strokewidth 6 -draw 'circle 64,64 64,22' \
    -stroke '#6ab2ff' -strokewidth 3 -draw 'ellipse 64,64 42,14 0,360' \
    -stroke '#4a9eff' -strokewidth 3 -draw 'ellipse 64,64 16,42 0,360' \
    -stroke none -fill '#e8e8e8' -draw 'circle 64,64 64,58' \
    -fill '#4caf50' -draw 'circle 95,33 95,28' \
    -strip PNG32:resources/logo_128x128.png
# The Windows programs' icon, at the sizes Explorer and the Start menu ask for.
convert resources/logo_128x128.png -define icon:auto-resize=128,64,48,32,24,16 packaging/windows/vellmark.ico
