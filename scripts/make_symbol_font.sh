#!/usr/bin/env bash
# Cuts resources/fonts/vellmark-symbols.ttf out of Noto Sans Symbols (SIL Open Font License):
# the glyphs of the interface that the colour emoji and CJK fonts lack (U+26F6 of "⛶ 全屏").
# Needs: apt-get download (Debian's fonts-noto-core) and python3-fonttools.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get download fonts-noto-core >/dev/null && dpkg-deb -x fonts-noto-core_*.deb x)
/usr/bin/python3 -m fontTools.subset "$work/x/usr/share/fonts/truetype/noto/NotoSansSymbols-Regular.ttf" \
    --unicodes=U+26F6 --name-IDs='*' --output-file=resources/fonts/vellmark-symbols.ttf
