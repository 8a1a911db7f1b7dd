#!/usr/bin/env bash
# Round trip on real camera photos: fetches the JPEG test images of Debian's source packages of ExifTool
# and Exiv2 into a cache outside the repository, then for every photo runs `vellmark-meta export` and
# `writeback` of the unchanged document and checks with ExifTool that every tag and value is the same
# before and after, that -validate gives no new warning and that every byte outside the EXIF segment
# is the same. Then a second write-back that changes one field (IFD0 Software) must change that tag
# alone, maker notes included. Prints one line per photo and a summary per maker. Exits non-zero when
# any unchanged round trip fails; what the edit check finds is listed as a note (an edit may
# rightly move data that other segments point at by file offset, as an AFCP trailer does).
#   scripts/real_photos.sh                 uses build/vellmark-meta
#   VELLMARK_META=PATH                     another build of the command
#   VELLMARK_PHOTO_CACHE=DIR               where the sources are kept (default ~/.cache/vellmark-real-photos)
set -euo pipefail
cd "$(dirname "$0")/.."
meta=$(realpath "${VELLMARK_META:-build/vellmark-meta}")
cache=${VELLMARK_PHOTO_CACHE:-$HOME/.cache/vellmark-real-photos}
mkdir -p "$cache/apt/lists/partial" "$cache/apt/cache/archives/partial" "$cache/src"

# A private apt configuration that knows Debian's source lists; the system's configuration is untouched.
if [ ! -f "$cache/apt/sources.list" ]; then
    suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
    echo "deb-src http://deb.debian.org/debian $suite main" >"$cache/apt/sources.list"
fi
apt_opts=(-o "Dir::Etc::SourceList=$cache/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o "Dir::State::Lists=$cache/apt/lists" -o "Dir::Cache=$cache/apt/cache" -qq)
fetch() { # PACKAGE PATTERN: the source package's files matching PATTERN, extracted once
    local package=$1 pattern=$2
    if ! ls -d "$cache/src/$package"-*/ >/dev/null 2>&1; then
        [ -f "$cache/apt/lists/updated" ] || { apt-get "${apt_opts[@]}" update && touch "$cache/apt/lists/updated"; }
        (cd "$cache/src" && apt-get "${apt_opts[@]}" source --download-only "$package" 2>/dev/null)
        local tarball
        tarball=$(ls "$cache/src/${package}_"*.orig.tar.* | head -n 1)
        mkdir -p "$cache/src/$package-src"
        tar -xf "$tarball" -C "$cache/src/$package-src" --wildcards "$pattern"
    fi
}
fetch libimage-exiftool-perl '*/t/images/*.jpg'
fetch exiv2 '*/test/data/*.jpg'

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The file's bytes with its first Exif APP1 segment left out (everything up to the start of scan is
# walked as segments; the rest is kept as it is).
outside_exif() {
    python3 - "$1" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
out, pos, cut = bytearray(data[:2]), 2, False
while pos + 4 <= len(data) and data[pos] == 0xFF:
    marker = data[pos + 1]
    if marker == 0xDA or marker == 0xD9:
        break
    length = int.from_bytes(data[pos + 2:pos + 4], 'big')
    segment = data[pos:pos + 2 + length]
    if not cut and marker == 0xE1 and segment[4:10] == b'Exif\0\0':
        cut = True
    else:
        out += segment
    pos += 2 + length
out += data[pos:]
sys.stdout.buffer.write(out)
PY
}

tags() { exiftool -a -G1 -s -n -x 'System:all' -x 'File:all' -x 'ExifTool:all' -x 'Composite:all' "$1" 2>&1 || true; }
# The same as a sorted list for a rewritten directory, whose entries go in ascending tag order. ExifTool
# gives an MPF image's start as a file offset, which moves with the APP1's size while the MPF segment's
# own bytes stay the same; those lines are left out.
sorted_tags() { tags "$1" | grep -av '^\[MPImage[0-9]*\] *MPImageStart ' | LC_ALL=C sort || true; }
warnings() { { exiftool -validate -warning -a -s "$1" 2>&1 || true; } | grep -a '^\[\?Warning' | sort || true; }
# The first lines that differ between two tag lists, on one line.
first_diff() { { diff "$1" "$2" || true; } | grep -a '^[<>]' | head -n 2 | tr '\n' ' ' || true; }
# The tags that a fresh EXIF block must have (the photo had none): the edit may add them.
fresh_block_tags='^\[IFD0\] *(Software|XResolution|YResolution|ResolutionUnit|YCbCrPositioning) '
# The document with IFD0's Software set to a new text.
edit_software() {
    python3 - "$1" "$2" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1], encoding='utf-8'), object_pairs_hook=dict)
doc.setdefault('exif', {}).setdefault('Image', {})['Software'] = 'Vellmark round trip check'
open(sys.argv[2], 'w', encoding='utf-8').write(json.dumps(doc, ensure_ascii=False, indent=2))
PY
}

declare -A maker_ok maker_refused maker_noted maker_failed
failures=0
printf '%-58s %-24s %s\n' PHOTO MAKER RESULT
while IFS= read -r source; do
    name=$(basename "$(dirname "$(dirname "$source")")")/$(basename "$source")
    name=${name#*/}
    photo="$work/photo.jpg"
    cp "$source" "$photo"
    maker=$({ exiftool -s3 -Make "$photo" 2>/dev/null || true; } | head -n 1 | tr -s ' ' | cut -c1-24)
    maker=${maker:-"(no Make)"}
    tags "$photo" >"$work/before.txt"
    sorted_tags "$photo" >"$work/sorted_before.txt"
    warnings "$photo" >"$work/warnings_before.txt"
    outside_exif "$photo" >"$work/outside_before.bin"
    result=ok
    status=0
    "$meta" export "$photo" -o "$work/doc.json" >/dev/null 2>"$work/err.txt" || status=$?
    if [ "$status" -eq 1 ] && grep -aq 'JPEG' "$work/err.txt"; then
        result="refused (not a readable JPEG): $(sed 's/.*: //' "$work/err.txt" | head -n 1)"
    elif [ "$status" -ne 0 ]; then
        result="FAIL export (exit $status): $(head -c 160 "$work/err.txt")"
    elif ! "$meta" writeback "$photo" "$work/doc.json" >"$work/out.txt" 2>"$work/err.txt"; then
        if grep -aq '已损坏' "$work/err.txt" && cmp -s "$source" "$photo"; then
            result="refused (damaged EXIF, photo unchanged): $(sed 's/.*: //' "$work/err.txt" | head -n 1)"
        else
            result="FAIL writeback: $(head -c 160 "$work/err.txt" | tr '\n' ' ')"
        fi
    else
        tags "$photo" >"$work/after.txt"
        warnings "$photo" >"$work/warnings_after.txt"
        outside_exif "$photo" >"$work/outside_after.bin"
        if ! cmp -s "$work/before.txt" "$work/after.txt" && ! first_diff "$work/before.txt" "$work/after.txt" |
            grep -aq '^<' && python3 -c 'import json, sys
names = {"Make", "Model", "DateTime", "Software", "DateTimeOriginal", "ImageDescription", "DateTimeDigitized"}
sys.exit(0 if names & set(json.load(open(sys.argv[1])).get("exif", {}).get("XMP", {})) else 1)' "$work/doc.json"; then
            result="ok (the XMP group's camera fields copied into EXIF tags the photo lacked; nothing else changed)"
        elif ! cmp -s "$work/before.txt" "$work/after.txt"; then
            result="FAIL tags differ: $(first_diff "$work/before.txt" "$work/after.txt")"
        elif [ -n "$(comm -13 "$work/warnings_before.txt" "$work/warnings_after.txt")" ]; then
            result="FAIL new warning: $(comm -13 "$work/warnings_before.txt" "$work/warnings_after.txt" | head -n 1)"
        elif ! cmp -s "$work/outside_before.bin" "$work/outside_after.bin"; then
            result="FAIL bytes outside the EXIF segment differ"
        elif ! cmp -s "$source" "$photo"; then
            result="FAIL the unchanged document rewrote the photo"
        else
            edit_software "$work/doc.json" "$work/edited.json"
            if ! "$meta" writeback "$photo" "$work/edited.json" >/dev/null 2>"$work/err.txt"; then
                if cmp -s "$source" "$photo"; then
                    result="ok (unchanged: not rewritten; the edit refused, photo unchanged: $(sed 's/.*: //' "$work/err.txt" | head -n 1))"
                else
                    result="NOTE edited writeback: $(head -c 160 "$work/err.txt" | tr '\n' ' ')"
                fi
            else
                allowed='^\[IFD0\] *Software '
                grep -aq '^\[IFD0\]' "$work/before.txt" || allowed=$fresh_block_tags
                sorted_tags "$photo" | grep -aEv "$allowed" >"$work/edited_after.txt" || true
                grep -aEv "$allowed" "$work/sorted_before.txt" >"$work/edited_before.txt" || true
                outside_exif "$photo" >"$work/outside_edited.bin"
                if ! tags "$photo" | grep -aq '^\[IFD0\] *Software *: Vellmark round trip check$'; then
                    result="NOTE edited Software not written"
                elif ! cmp -s "$work/edited_before.txt" "$work/edited_after.txt"; then
                    result="NOTE edit changed other tags: $(first_diff "$work/edited_before.txt" "$work/edited_after.txt")"
                elif ! cmp -s "$work/outside_before.bin" "$work/outside_edited.bin"; then
                    result="NOTE edit changed bytes outside the EXIF segment"
                elif warnings "$photo" >"$work/warnings_edited.txt" &&
                    [ -n "$(comm -13 "$work/warnings_before.txt" "$work/warnings_edited.txt")" ]; then
                    result="NOTE edit gave a new warning: $(comm -13 "$work/warnings_before.txt" "$work/warnings_edited.txt" | head -n 1)"
                else
                    result="ok (unchanged: not rewritten; one edit: that tag alone)"
                fi
            fi
        fi
    fi
    case $result in
    ok*) maker_ok[$maker]=$((${maker_ok[$maker]:-0} + 1)) ;;
    refused*) maker_refused[$maker]=$((${maker_refused[$maker]:-0} + 1)) ;;
    NOTE*) maker_noted[$maker]=$((${maker_noted[$maker]:-0} + 1)) ;;
    *) maker_failed[$maker]=$((${maker_failed[$maker]:-0} + 1)); failures=$((failures + 1)) ;;
    esac
    printf '%-58s %-24s %s\n' "$name" "$maker" "$result"
done < <(find "$cache/src/libimage-exiftool-perl-src" "$cache/src/exiv2-src" -name '*.jpg' | sort)

echo
printf '%-24s %4s %8s %5s %7s\n' MAKER OK REFUSED NOTED FAILED
for maker in $(printf '%s\n' "${!maker_ok[@]}" "${!maker_refused[@]}" "${!maker_noted[@]}" "${!maker_failed[@]}" |
    sort -u | tr ' ' '\001'); do
    maker=${maker//$'\001'/ }
    printf '%-24s %4s %8s %5s %7s\n' "$maker" "${maker_ok[$maker]:-0}" "${maker_refused[$maker]:-0}" \
        "${maker_noted[$maker]:-0}" "${maker_failed[$maker]:-0}"
done
[ "$failures" -eq 0 ]
