#!/usr/bin/env bash
# Cuts resources/fonts/vellmark-symbols.ttf out of Noto Sans Symbols (SIL Open Font License):
# the glyphs of the interface that the colour emoji and CJK fonts lack (U+26F6 of "⛶ 全屏").
# The font is committed; this only remakes it. It downloads Debian's fonts-noto-core package from
# the configured apt sources (network access, no root) and needs python3-fonttools, which
# scripts/setup.sh does not install: apt-get install python3-fonttools.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! /usr/bin/python3 -c 'import fontTools.subset' 2>/dev/null; then
    echo "make_symbol_font: needs python3-fonttools (apt-get install python3-fonttools)" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "make_symbol_font: downloading fonts-noto-core"
(cd "$work" && apt-get download fonts-noto-core >/dev/null && dpkg-deb -x fonts-noto-core_*.deb x)
/usr/bin/python3 -m fontTools.subset "$work/x/usr/share/fonts/truetype/noto/NotoSansSymbols-Regular.ttf" \
    --unicodes=U+26F6 --name-IDs='*' --output-file=resources/fonts/vellmark-symbols.ttf
