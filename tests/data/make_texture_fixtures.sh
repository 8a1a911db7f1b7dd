#!/usr/bin/env bash
# Regenerates the texture loader's small colour-space fixtures with ImageMagick.
#   texture_cmyk.jpg: 64x32 CMYK (Adobe, inverted inks), left half red, right half blue
#   texture_gray.jpg: 64x32 single-channel greyscale, left half 64, right half 192
set -euo pipefail
cd "$(dirname "$0")"
convert -size 32x32 xc:'rgb(255,0,0)' -size 32x32 xc:'rgb(0,0,255)' +append \
    -colorspace CMYK -quality 95 -sampling-factor 1x1 texture_cmyk.jpg
convert -size 32x32 xc:'gray(64)' -size 32x32 xc:'gray(192)' +append \
    -colorspace Gray -type Grayscale -quality 95 texture_gray.jpg
