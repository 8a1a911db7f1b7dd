#!/usr/bin/env bash
# Runs two builds of the companion on the same photos and documents and lists every difference in their
# standard output, standard error, exit status and written files: the fixtures (tests/data and its
# documents), the fuzz corpora's JPEGs, photos made here with XMP packets in several scripts, and the
# real photos that scripts/real_photos.sh fetches (when its cache holds them).
#   scripts/compare_companion.sh OLD NEW
#   VELLMARK_PHOTO_CACHE=DIR    the real photos' cache (default ~/.cache/vellmark-real-photos)
# The export time inside a document and the time stamp of a default export name are the only parts
# masked: they name the moment of the run. Exits non-zero when anything differs.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 2 ] || { echo "usage: $0 OLD NEW" >&2; exit 2; }
old=$(realpath "$1")
new=$(realpath "$2")
cache=${VELLMARK_PHOTO_CACHE:-$HOME/.cache/vellmark-real-photos}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mask() { # the moment of the run, in a document and in a default export name
    sed -E -e 's/"export_time": "[0-9T:Z-]+"/"export_time": "…"/' \
        -e 's/_[0-9]{8}_[0-9]{6}\.json/_STAMP.json/g' "$@"
}

compared=0
runs=0
differences=0
# run_both LABEL DIR ARGS...: both builds with ARGS in DIR (a copy each: what they write stays apart).
run_both() {
    local label=$1 dir=$2
    shift 2
    local side bin
    for side in old new; do
        bin=$old
        [ $side = new ] && bin=$new
        # One place for both runs, so that the paths they print are the same.
        rm -rf "$work/run" "$work/$side"
        cp -a "$dir" "$work/run"
        (cd "$work/run" && set +e && "$bin" "$@" >"$work/$side.out" 2>"$work/$side.err"
            echo $? >"$work/$side.status")
        mv "$work/run" "$work/$side"
        # A default export name holds the moment of the run.
        local stamped
        while IFS= read -r stamped; do
            mv "$stamped" "$(echo "$stamped" | sed -E 's/_[0-9]{8}_[0-9]{6}\.json$/_STAMP.json/')"
        done < <(find "$work/$side" -regextype posix-extended -regex '.*_[0-9]{8}_[0-9]{6}\.json')
        mask -i "$work/$side.out" "$work/$side.err"
    done
    runs=$((runs + 1))
    local what
    for what in out err status; do
        if ! cmp -s "$work/old.$what" "$work/new.$what"; then
            differences=$((differences + 1))
            echo "DIFF $label ($what): $*"
            diff <(head -c 4000 "$work/old.$what") <(head -c 4000 "$work/new.$what") | head -20 || true
        fi
    done
    # Every file either build wrote or changed, byte for byte (documents with the moment masked).
    local f
    while IFS= read -r f; do
        case $f in *.json) mask -i "$work/old/$f" "$work/new/$f" 2>/dev/null || true ;; esac
        if ! cmp -s "$work/old/$f" "$work/new/$f"; then
            differences=$((differences + 1))
            echo "DIFF $label (file $f): $*"
        fi
    done < <( (cd "$work/old" && find . -type f; cd "$work/new" && find . -type f) | sort -u)
}

# The photos: one folder per photo, named photo.jpg inside, so that every message names the same path.
photos=$work/photos
mkdir -p "$photos"
add_photo() { # SOURCE NAME
    mkdir -p "$photos/$2"
    cp "$1" "$photos/$2/photo.jpg"
}
for f in tests/data/*.jpg; do add_photo "$f" "data-$(basename "$f" .jpg)"; done
while IFS= read -r f; do
    if [ "$(head -c 2 "$f" | od -An -tx1 | tr -d ' ')" = ffd8 ]; then
        add_photo "$f" "corpus-$(basename "$(dirname "$f")")-$(basename "$f")"
    fi
done < <(find fuzz/corpus -type f | sort)
if [ -d "$cache/src" ]; then
    n=0
    while IFS= read -r f; do
        n=$((n + 1))
        add_photo "$f" "real-$n-$(basename "$f" .jpg)"
    done < <(find "$cache/src" \( -path '*/images/*.jpg' -o -path '*/test/data/*.jpg' \) -type f | sort)
fi
# Photos with XMP packets whose names, values and spaces are of several scripts, as elements and as
# attributes, with digits of other scripts.
python3 - "$photos" tests/data/gps_mm.jpg <<'EOF'
import os, sys
out, base = sys.argv[1], open(sys.argv[2], 'rb').read()
packets = {
    'cjk-attributes': '<rdf:Description 相机:型号="大疆 M300" drone-dji:GimbalYawDegree="+١٢.٥" '
                      'GPano:ProjectionType="equirectangular" фото:Широта="22.5"/>',
    'cjk-elements': '<rdf:Description><drone-dji:GimbalYawDegree>\u3000-12.5\u3000</drone-dji:GimbalYawDegree>'
                    '<dji:名称>　大疆　</dji:名称><GPano:ProjectionType>equirectangular</GPano:ProjectionType>'
                    '<drone-dji:RelativeAltitude>\u00a0+٣٠.٢\u2028</drone-dji:RelativeAltitude></rdf:Description>',
    'fullwidth-digits': '<rdf:Description drone-dji:FlightYawDegree="１２３.５" drone-dji:RtkFlag="５０" '
                        'exif:GPSLatitude="42, 16.604666N" exif:GPSLongitude="149,7,54.76E"/>',
    'invalid-utf8': '<rdf:Description drone-dji:GimbalRollDegree="1\udcff.5" Καμερα:Όνομα="x"/>',
}
for name, body in packets.items():
    xmp = ('<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">'
           '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">' + body +
           '</rdf:RDF></x:xmpmeta><?xpacket end="w"?>').encode('utf-8', 'surrogateescape')
    payload = b'http://ns.adobe.com/xap/1.0/\0' + xmp
    segment = b'\xff\xe1' + (len(payload) + 2).to_bytes(2, 'big') + payload
    os.makedirs(f'{out}/made-{name}', exist_ok=True)
    with open(f'{out}/made-{name}/photo.jpg', 'wb') as f:
        f.write(base[:2] + segment + base[2:])
EOF

# Once: the overview, the helps and the usage errors.
empty=$work/empty
mkdir -p "$empty"
run_both usage "$empty"
usages=("--help" "help" "nonsense" "info --help" "info" "info --colour a.jpg" "info --a --help"
    "info --a --b x" "export --help" "export" "export --a --help" "export -o" "export -o x -o y a.jpg"
    "export -- -o" "geojson --help" "geojson" "geojson --kml a.jpg" "geojson a.jpg -o" "geojson -o x -o y a"
    "writeback --help" "writeback" "writeback a" "writeback a b c")
for args in "${usages[@]}"; do
    # shellcheck disable=SC2086
    run_both usage "$empty" $args
done

for dir in "$photos"/*/; do
    name=$(basename "$dir")
    compared=$((compared + 1))
    run_both "$name" "$dir" info photo.jpg
    run_both "$name" "$dir" info --json photo.jpg
    run_both "$name" "$dir" export photo.jpg -o -
    run_both "$name" "$dir" export photo.jpg
    run_both "$name" "$dir" geojson photo.jpg
    run_both "$name" "$dir" geojson --path . -o flight.geojson
    # The unchanged document written back, and one with a field changed: the photo's and the backup's bytes.
    if (cd "$dir" && "$old" export photo.jpg -o "$work/doc.json" >/dev/null 2>&1); then
        cp "$work/doc.json" "$dir/same.json"
        sed 's/"Image": {/"Image": {"Software": "compare 软件",/' "$work/doc.json" >"$dir/edited.json"
        run_both "$name" "$dir" writeback photo.jpg same.json
        run_both "$name" "$dir" writeback photo.jpg edited.json
        rm -f "$dir/same.json" "$dir/edited.json"
    fi
done
# The committed documents, each on its own photo and on one that is not its own.
for json in tests/data/json/*.json; do
    stem=$(basename "$json" .json)
    for target in "data-$stem" data-gps_mm; do
        [ -d "$photos/$target" ] || continue
        cp "$json" "$photos/$target/doc.json"
        run_both "json-$stem-on-$target" "$photos/$target" writeback photo.jpg doc.json
        rm -f "$photos/$target/doc.json"
    done
done
# Every photo at once, as a folder.
run_both all-photos "$photos" info .
run_both all-photos "$photos" info --json .
run_both all-photos "$photos" geojson .
run_both all-photos "$photos" geojson --path .

echo "compare: $compared photos, $runs runs, $differences differences"
[ "$differences" -eq 0 ]
