#!/usr/bin/env bash
# The Windows stage of the test script: builds the Windows program (scripts/windows.sh), then under Wine
# runs every test that needs no display, the companion on a photo with a Chinese name against the Linux
# program's output (build/vellmark-meta), and the packed viewer itself in Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
bash scripts/windows.sh
[ -x build/vellmark-meta ] || bash scripts/build.sh
export WINE_ROOT=$ROOT/build-win/wine
WINE=$ROOT/scripts/wine.sh
# Nothing of Wine outlives the stage. Each part starts Wine's services itself, in its own X server or
# none: Wine's desktop keeps the display it was started with.
trap '"$WINE" --stop' EXIT
VERSION=$(sed -n 's/^project(Vellmark VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
XVFB=(xvfb-run -a -s "-screen 0 1600x1000x24")

echo "test: Windows tests under Wine"
# ExifTool, the tags' oracle, is a Linux program the Windows tests cannot start: under Wine they skip
# those checks, so the demand that every test tool be present stays with the Linux stages.
# The shell test starts Explorer, which needs a display.
env -u CI -u VELLMARK_REQUIRE_TOOLS "${XVFB[@]}" bash -c 'status=0
    "$1" --start
    (cd build-win && ctest --output-on-failure -L logic -j"${JOBS:-$(nproc)}") ||
        status=$?
    "$1" --stop
    exit $status' windows-tests "$WINE"

echo "test: the Windows companion against the Linux one"
compare=build-win/compare
rm -rf "$compare"
PHOTO="航拍 全景.jpg"
for side in linux windows; do
    mkdir -p "$compare/$side"
    cp tests/data/drone_xmp_attr.jpg "$compare/$side/$PHOTO"
done
# One document for both: the exported fields with the maker changed to Chinese text.
(cd "$compare/linux" && "$ROOT/build/vellmark-meta" export "$PHOTO" -o "../document.json" >/dev/null)
sed -i '0,/"Make": "DJI"/s//"Make": "Vellmark 测试"/' "$compare/document.json"
grep -q '"Make": "Vellmark 测试"' "$compare/document.json"
meta() {
    local side=$1
    shift
    if [ "$side" = linux ]; then
        "$ROOT/build/vellmark-meta" "$@"
    else
        "$WINE" "$ROOT/build-win/vellmark-meta.exe" "$@"
    fi
}
"$WINE" --start
for side in linux windows; do
    (
        cd "$compare/$side"
        meta "$side" info "$PHOTO" >info.txt
        meta "$side" info --json "$PHOTO" >info.json
        meta "$side" export "$PHOTO" -o export.json >export.out
        meta "$side" writeback "$PHOTO" ../document.json >writeback.out
        meta "$side" info "$PHOTO" >info-after.txt
    )
done
# Windows expands the patterns itself: the same photos as bash's expansion, found whatever the case
# (the pattern is in capitals), Chinese names among them; a pattern that matches nothing is a failure.
for side in linux windows; do
    mkdir -p "$compare/$side/wild"
    for name in "航拍 全景.jpg" "航拍二号.jpg" DJI_0001.jpg; do
        cp tests/data/drone_xmp_attr.jpg "$compare/$side/wild/$name"
    done
    touch "$compare/$side/wild/notes.txt"
done
(cd "$compare/linux/wild" && export LC_ALL=C.UTF-8 && meta linux info *.jpg >../wild.txt)
(cd "$compare/windows/wild" && meta windows info '*.JPG' >../wild.txt)
status=0
(cd "$compare/windows/wild" && meta windows info '航拍*.png' >../unmatched.out 2>../unmatched.err) || status=$?
if [ $status -ne 1 ] || ! grep -qx 'vellmark-meta: 航拍\*.png: no file matches' "$compare/windows/unmatched.err"; then
    echo "test: a pattern that matches nothing gave status $status and:" >&2
    cat "$compare/windows/unmatched.err" >&2
    exit 1
fi
# A photo's folder is each side's own (Wine puts / on drive Z:, with backslashes, doubled in JSON); the
# export time is the clock's.
linux_dir=$(cd "$compare/linux" && pwd)
windows_dir='Z:'$(cd "$compare/windows" && pwd | sed 's|/|\\\\|g')
windows_json_dir=$(printf '%s' "$windows_dir" | sed 's|\\\\|\\\\\\\\|g')
normalise() {
    sed -e "s|$linux_dir/|DIR/|g" -e "s|$windows_json_dir\\\\\\\\|DIR/|g" -e "s|$windows_dir\\\\|DIR/|g" \
        -e 's|^\(# DIR/wild\)\\|\1/|' -e 's/"export_time": "[^"]*"/"export_time": ""/' "$1"
}
failed=0
for file in info.txt info.json export.json export.out writeback.out info-after.txt wild.txt "$PHOTO" "$PHOTO.bak"; do
    if ! cmp -s <(normalise "$compare/linux/$file") <(normalise "$compare/windows/$file"); then
        echo "test: vellmark-meta.exe differs from vellmark-meta in $file" >&2
        diff <(normalise "$compare/linux/$file") <(normalise "$compare/windows/$file") | head -20 >&2 || true
        failed=1
    fi
done
cmp -s tests/data/drone_xmp_attr.jpg "$compare/windows/$PHOTO" && { echo "test: the write-back changed nothing" >&2; failed=1; }
[ $failed -eq 0 ] || exit 1
echo "test: info, export, writeback and wildcards agree byte for byte"
"$WINE" --stop

echo "test: the packed viewer under Wine"
smoke=$ROOT/build-win/smoke
rm -rf "$smoke"
mkdir -p "$smoke"
unzip -q "dist/vellmark-$VERSION-win64.zip" -d "$smoke"
convert -seed 7 -size 2048x1024 plasma:fractal -quality 90 "$smoke/pano.jpg"
"${XVFB[@]}" bash scripts/smoke_windows.sh "$smoke/vellmark-$VERSION-win64/vellmark.exe" "$smoke/pano.jpg" "$smoke"

echo "test: the packed viewer under Wine without OpenGL 3.3 draws on the CPU, as the GL view does"
# A smooth photo, so that the two renderers' sub-texel differences stay below a level.
convert -seed 7 -size 2048x1024 plasma:fractal -blur 0x24 -quality 95 "$smoke/smooth.jpg"
mkdir -p "$smoke/gl" "$smoke/software"
"${XVFB[@]}" bash scripts/smoke_windows.sh "$smoke/vellmark-$VERSION-win64/vellmark.exe" "$smoke/smooth.jpg" "$smoke/gl"
# Wine's server outlives the X server it was started under.
"$WINE" --stop
MESA_GL_VERSION_OVERRIDE=2.1 "${XVFB[@]}" bash scripts/smoke_windows.sh \
    "$smoke/vellmark-$VERSION-win64/vellmark.exe" "$smoke/smooth.jpg" "$smoke/software"
grep -q "^\[Renderer\] OpenGL 2.1 has no 3.3" "$smoke/software/vellmark.log" ||
    { echo "test: held to OpenGL 2.1, the viewer did not switch to software rendering" >&2; exit 1; }
# The middle of the view, clear of the toolbar, the compass and the notice.
largest=$(convert "$smoke/gl/view.png" "$smoke/software/view.png" -compose difference -composite \
    -crop 800x400+400+300 -format "%[fx:int(maxima*255+0.5)]" info:)
echo "test: the software frame differs from the GL one by at most $largest levels (screenshots in $smoke/software)"
[ "$largest" -le 2 ] || { echo "test: more than 2 levels apart" >&2; exit 1; }

echo "test: the installer under Wine: install, upgrade in place, start, remove"
installer=$ROOT/build-win/installer
rm -rf "$installer"
mkdir -p "$installer"
NAME=vellmark-$VERSION-win64
bash scripts/make_msi.sh "$smoke/$NAME" 0.9.0 "$installer/older.msi"
"${XVFB[@]}" bash scripts/test_installer.sh "$installer/older.msi" "$ROOT/dist/$NAME.msi" "$VERSION" \
    "$smoke/pano.jpg" "$installer"
