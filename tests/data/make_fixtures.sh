#!/bin/sh
# Regenerates the fixture JPEGs of this folder. Needs ImageMagick (convert), exiftool and python3.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

et() { exiftool -q -overwrite_original "$@"; }

# Plain pictures without any metadata.
convert -size 64x32 gradient:'#3060a0-#d09040' -quality 70 -strip "$tmp/pano.jpg"
convert -size 48x32 gradient:'#208040-#e0e0e0' -quality 70 -strip "$tmp/photo.jpg"
convert -size 16x8 xc:'#806040' -quality 60 -strip "$tmp/thumb.jpg"

cp "$tmp/pano.jpg" no_exif.jpg

gps_tags() {
    et -Make=DJI -Model=FC3582 -Software=v01.00 -DateTimeOriginal='2023:05:01 12:34:56' \
        -GPSLatitudeRef=N -GPSLatitude=22.53625 -GPSLongitudeRef=E -GPSLongitude=113.935347 \
        -GPSAltitudeRef=0 -GPSAltitude=123.45 -GPSTimeStamp=12:30:15.25 -GPSDateStamp=2023:05:01 \
        -GPSMapDatum=WGS-84 "$@"
}

cp "$tmp/pano.jpg" gps_mm.jpg
gps_tags -ExifByteOrder=MM gps_mm.jpg
cp "$tmp/pano.jpg" gps_ii.jpg
gps_tags -ExifByteOrder=II gps_ii.jpg

cp "$tmp/photo.jpg" photo_3x2.jpg
et -ExifByteOrder=II -Make=Canon -Model='Canon EOS R5' -Orientation=1 -XResolution=72 -YResolution=72 \
    -ResolutionUnit=inches -ExposureTime=0.004 -FNumber=2.8 -ISO=100 -FocalLength=45 \
    -ExifVersion=0232 -DateTimeOriginal='2023:05:01 12:34:56' -LensModel='RF24-105mm F4 L IS USM' \
    -UserComment='hello' photo_3x2.jpg

cp "$tmp/photo.jpg" thumbnail.jpg
et -Make=Vellmark -Model=Thumb '-ThumbnailImage<='"$tmp/thumb.jpg" thumbnail.jpg

# Drone-style XMP: the same fields once as attributes of the first rdf:Description, once as elements.
cat > "$tmp/attr.xmp" <<'XMP'
<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about="DJI Meta Data"
    xmlns:tiff="http://ns.adobe.com/tiff/1.0/"
    xmlns:drone-dji="http://www.dji.com/drone-dji/1.0/"
    xmlns:GPano="http://ns.google.com/photos/1.0/panorama/"
    tiff:Make="DJI"
    tiff:Model="FC3582"
    drone-dji:AbsoluteAltitude="+123.45"
    drone-dji:RelativeAltitude="+100.20"
    drone-dji:GimbalYawDegree="+12.30"
    drone-dji:GimbalPitchDegree="-90.00"
    drone-dji:GimbalRollDegree="+0.00"
    drone-dji:FlightYawDegree="+15.60"
    drone-dji:FlightPitchDegree="+2.10"
    drone-dji:FlightRollDegree="-1.40"
    drone-dji:RtkFlag="50"
    GPano:ProjectionType="equirectangular"
    GPano:UsePanoramaViewer="True"
    GPano:FullPanoWidthPixels="64"
    GPano:FullPanoHeightPixels="32"/>
 </rdf:RDF>
</x:xmpmeta>
<?xpacket end="w"?>
XMP
cat > "$tmp/elem.xmp" <<'XMP'
<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:tiff="http://ns.adobe.com/tiff/1.0/"
    xmlns:drone-dji="http://www.dji.com/drone-dji/1.0/"
    xmlns:GPano="http://ns.google.com/photos/1.0/panorama/">
   <tiff:Make>DJI</tiff:Make>
   <tiff:Model>FC3582</tiff:Model>
   <drone-dji:AbsoluteAltitude>+123.45</drone-dji:AbsoluteAltitude>
   <drone-dji:RelativeAltitude>+100.20</drone-dji:RelativeAltitude>
   <drone-dji:GimbalYawDegree>+12.30</drone-dji:GimbalYawDegree>
   <drone-dji:GimbalPitchDegree>-90.00</drone-dji:GimbalPitchDegree>
   <drone-dji:GimbalRollDegree>+0.00</drone-dji:GimbalRollDegree>
   <drone-dji:FlightYawDegree>+15.60</drone-dji:FlightYawDegree>
   <drone-dji:FlightPitchDegree>+2.10</drone-dji:FlightPitchDegree>
   <drone-dji:FlightRollDegree>-1.40</drone-dji:FlightRollDegree>
   <drone-dji:RtkFlag>1</drone-dji:RtkFlag>
   <GPano:ProjectionType>equirectangular</GPano:ProjectionType>
   <GPano:UsePanoramaViewer>True</GPano:UsePanoramaViewer>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
<?xpacket end="w"?>
XMP
for kind in attr elem; do
    cp "$tmp/pano.jpg" "drone_xmp_$kind.jpg"
    gps_tags "drone_xmp_$kind.jpg"
    et "-XMP<=$tmp/$kind.xmp" "drone_xmp_$kind.jpg"
done

# Hand-laid TIFF blocks.
python3 make_tiff_fixtures.py unknown_tags "$tmp/pano.jpg" - unknown_tags.jpg
python3 make_tiff_fixtures.py maker_note "$tmp/photo.jpg" "$tmp/thumb.jpg" maker_note_thumb.jpg

# As photo editors leave a drone photo: the EXIF GPS directory kept, the position and the time copied into
# XMP in its own forms (degrees and decimal minutes with the hemisphere letter; ISO 8601), the longitude
# rounded on the way.
cp "$tmp/pano.jpg" edited_xmp_gps.jpg
et -DateTimeOriginal='2007:06:30 14:02:24' -GPSLatitudeRef=S -GPSLatitude=22.53625 -GPSLongitudeRef=W \
    -GPSLongitude=113.935347 edited_xmp_gps.jpg
et -XMP-exif:GPSLatitude='22.53625 S' -XMP-exif:GPSLongitude='113.9353 W' \
    -XMP-exif:DateTimeOriginal='2007:06:30 14:02:24Z' edited_xmp_gps.jpg

# A position in XMP alone, in the degrees-minutes-seconds form and with spaces after the commas.
cat > "$tmp/xmp_gps.xmp" <<'XMP'
<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:exif="http://ns.adobe.com/exif/1.0/"
    exif:GPSLatitude="42, 16.604666N"
    exif:GPSLongitude="149,7,54.76E"
    exif:DateTimeOriginal="2019-11-02T08:15:00+11:00"/>
 </rdf:RDF>
</x:xmpmeta>
<?xpacket end="w"?>
XMP
cp "$tmp/pano.jpg" xmp_only_gps.jpg
et "-XMP<=$tmp/xmp_gps.xmp" xmp_only_gps.jpg
