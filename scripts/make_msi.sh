#!/usr/bin/env bash
# Packs a staged Windows program folder into an installer with wixl (Debian's msitools):
#   scripts/make_msi.sh STAGE_DIR VERSION OUT.msi
# The file list is made from the folder's contents, so the installer holds exactly what the zip holds.
set -euo pipefail
stage=$(cd "$1" && pwd)
version=$2
out=$3
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# wixl resolves the sources relative to where it runs.
cp "$root/packaging/windows/vellmark.wxs" "$root/packaging/windows/vellmark.ico" "$work/"
ln -s "$stage" "$work/stage"
(cd "$work/stage" && find . -type f | sed 's|^\./|stage/|' | LC_ALL=C sort) |
    (cd "$work" && wixl-heat -p stage/ --var var.SourceDir --directory-ref INSTALLDIR \
        --component-group ProgramFiles --win64 >files.wxs)
(cd "$work" && wixl -a x64 -D Win64=yes -D Version="$version" -D SourceDir=stage -D Icon=vellmark.ico \
    -o vellmark.msi vellmark.wxs files.wxs 2>wixl.log) || { cat "$work/wixl.log" >&2; exit 1; }
mv "$work/vellmark.msi" "$out"
