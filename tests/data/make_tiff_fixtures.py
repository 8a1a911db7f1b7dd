#!/usr/bin/env python3
"""Builds fixture JPEGs whose TIFF block is laid out by hand: tags ExifTool will not write
(an unknown IFD0 tag 60000, GPS tag 99) and a Canon-style maker note whose values sit at offsets
counted from the TIFF header, the kind a writer breaks when it moves the maker note."""
import struct
import sys

BYTE, ASCII, SHORT, LONG, RATIONAL, UNDEFINED, SRATIONAL = 1, 2, 3, 4, 5, 7, 10
SIZES = {BYTE: 1, ASCII: 1, SHORT: 2, LONG: 4, RATIONAL: 8, UNDEFINED: 1, SRATIONAL: 8}


class Tiff:
    def __init__(self, little):
        self.e = '<' if little else '>'

    def pack_values(self, typ, vals):
        e = self.e
        if typ in (ASCII, UNDEFINED, BYTE) and isinstance(vals, bytes):
            return vals, len(vals)
        if typ == SHORT:
            return b''.join(struct.pack(e + 'H', v) for v in vals), len(vals)
        if typ == LONG:
            return b''.join(struct.pack(e + 'I', v) for v in vals), len(vals)
        if typ == BYTE:
            return bytes(vals), len(vals)
        if typ == RATIONAL:
            return b''.join(struct.pack(e + 'II', n, d) for n, d in vals), len(vals)
        if typ == SRATIONAL:
            return b''.join(struct.pack(e + 'ii', n, d) for n, d in vals), len(vals)
        raise ValueError(typ)

    def ifd(self, at, entries, next_ifd=0):
        """Directory at offset `at` followed by its out-of-line values. `entries`: (tag, type, values),
        values may be a callable(offset_of_value) for data that refers to its own place."""
        e = self.e
        entries = sorted(entries, key=lambda t: t[0])
        n = len(entries)
        data_at = at + 2 + 12 * n + 4
        head = struct.pack(e + 'H', n)
        tail = b''
        for tag, typ, vals in entries:
            if callable(vals):
                raw, count = vals(data_at + len(tail))
            else:
                raw, count = self.pack_values(typ, vals)
            if len(raw) <= 4:
                head += struct.pack(e + 'HHI', tag, typ, count) + raw.ljust(4, b'\0')
            else:
                head += struct.pack(e + 'HHII', tag, typ, count, data_at + len(tail))
                tail += raw + (b'\0' if len(raw) % 2 else b'')
        head += struct.pack(e + 'I', next_ifd)
        return head + tail


def asc(s):
    return s.encode() + b'\0'


def insert_app1(jpeg, tiff):
    assert jpeg[:2] == b'\xff\xd8'
    pos = 2
    if jpeg[2:4] == b'\xff\xe0':
        pos = 4 + struct.unpack('>H', jpeg[4:6])[0]
    seg = b'Exif\0\0' + tiff
    return jpeg[:pos] + b'\xff\xe1' + struct.pack('>H', len(seg) + 2) + seg + jpeg[pos:]


def unknown_tags(t):
    # IFD0 at 8 with a known size, then the Exif IFD, then the GPS IFD.
    def ifd0(exif_at, gps_at):
        return [(271, ASCII, asc('Vellmark Test')), (272, ASCII, asc('Fixture One')),
                (282, RATIONAL, [(72, 1)]), (283, RATIONAL, [(72, 1)]), (296, SHORT, [2]),
                (34665, LONG, [exif_at]), (34853, LONG, [gps_at]), (60000, LONG, [123456])]
    exif = [(36864, UNDEFINED, b'0232'), (37121, UNDEFINED, b'\x01\x02\x03\x00'),
            (40960, UNDEFINED, b'0100'), (40961, SHORT, [1])]
    gps = [(0, BYTE, [2, 3, 0, 0]), (1, ASCII, asc('N')), (2, RATIONAL, [(22, 1), (32, 1), (1050, 100)]),
           (3, ASCII, asc('E')), (4, RATIONAL, [(113, 1), (56, 1), (725, 100)]), (99, ASCII, asc('custom'))]
    a = t.ifd(8, ifd0(0, 0))
    exif_at = 8 + len(a)
    b = t.ifd(exif_at, exif)
    gps_at = exif_at + len(b)
    return t.ifd(8, ifd0(exif_at, gps_at)) + b + t.ifd(gps_at, gps)


def canon_maker_note(t):
    def build(at):
        # Canon maker notes are a bare IFD whose value offsets count from the TIFF header.
        entries = [(0x0006, ASCII, asc('IMG:EOS 5D JPEG')), (0x0007, ASCII, asc('Firmware 1.1.1')),
                   (0x0009, ASCII, asc('Vellmark Owner')), (0x000c, LONG, [1234567890])]
        raw = t.ifd(at, entries)
        return raw, len(raw)
    return build


def maker_note(t, thumb):
    def ifd0(exif_at, ifd1_at):
        return [(271, ASCII, asc('Canon')), (272, ASCII, asc('Canon EOS 5D')),
                (274, SHORT, [1]), (282, RATIONAL, [(180, 1)]), (283, RATIONAL, [(180, 1)]),
                (296, SHORT, [2]), (306, ASCII, asc('2023:05:01 12:34:56')), (531, SHORT, [2]),
                (34665, LONG, [exif_at])], ifd1_at
    exif = [(33434, RATIONAL, [(1, 200)]), (33437, RATIONAL, [(56, 10)]), (34855, SHORT, [400]),
            (36864, UNDEFINED, b'0221'), (36867, ASCII, asc('2023:05:01 12:34:56')),
            (37121, UNDEFINED, b'\x01\x02\x03\x00'), (37386, RATIONAL, [(50, 1)]),
            (37500, UNDEFINED, canon_maker_note(t)), (40960, UNDEFINED, b'0100'), (40961, SHORT, [1]),
            (41988, RATIONAL, [(0, 0)])]

    def ifd1(thumb_at):
        return [(259, SHORT, [6]), (282, RATIONAL, [(180, 1)]), (283, RATIONAL, [(180, 1)]),
                (296, SHORT, [2]), (513, LONG, [thumb_at]), (514, LONG, [len(thumb)])]
    e0, _ = ifd0(0, 0)
    a = t.ifd(8, e0)
    exif_at = 8 + len(a)
    b = t.ifd(exif_at, exif)
    ifd1_at = exif_at + len(b)
    c = t.ifd(ifd1_at, ifd1(0))
    thumb_at = ifd1_at + len(c)
    e0, _ = ifd0(exif_at, ifd1_at)
    return t.ifd(8, e0, ifd1_at) + b + t.ifd(ifd1_at, ifd1(thumb_at)) + thumb


def main():
    kind, src, thumb_path, dst = sys.argv[1:5]
    jpeg = open(src, 'rb').read()
    if kind == 'unknown_tags':
        tiff = (b'MM\0*' + struct.pack('>I', 8)) + unknown_tags(Tiff(False))
    else:
        thumb = open(thumb_path, 'rb').read()
        tiff = (b'II*\0' + struct.pack('<I', 8)) + maker_note(Tiff(True), thumb)
    open(dst, 'wb').write(insert_app1(jpeg, tiff))


main()
