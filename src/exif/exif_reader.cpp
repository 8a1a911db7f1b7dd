/*
 * Reads EXIF metadata and the pixel size from JPEG data without decoding the image. From a file,
 * read_jpeg_segments() loads just enough of the head, read_exif_from_jpeg() finds the EXIF segment
 * in it, and read_tiff() parses the TIFF block inside with a Parser. The Parser follows directory
 * offsets and carries its visited list, value budget and damage list from one directory to the
 * next. Damage inside the block is noted in that list while the rest is kept; `ok` turns false for
 * failed reads, broken JPEG structure without EXIF, or lack of memory.
 */
#include "exif/exif_reader.h"

#include "exif/byte_order.h"
#include "exif/jpeg_segments.h"
#include "platform/file_ops.h"

#include <algorithm>
#include <cstring>

namespace exif {

namespace {

// A TIFF block holds at most a few hundred entries per directory; more means garbage.
constexpr uint32_t MAX_ENTRIES = 4096;

// Works on a block it does not own, which must outlive it. `damage` refers to the result's own
// list, so notes appear there at once.
struct Parser {
    const uint8_t* data;
    std::size_t size;
    bool le;
    std::vector<uint32_t> visited;
    std::size_t budget; // bytes of values still to decode
    std::vector<std::string>& damage;

    // Returns false so that read_ifd() can note the damage and give up in one statement.
    bool drop(std::string what) {
        damage.push_back(std::move(what));
        return false;
    }

    bool in_bounds(uint64_t offset, uint64_t length) const {
        // Subtracting after the first test avoids the overflow that offset + length could cause.
        return offset <= size && length <= size - offset;
    }

    // The caller guarantees that p has type_size(type) bytes. The narrowing casts restore the
    // sign: an SSHORT of 0xFFFF becomes -1.
    Value decode_one(uint16_t type, const uint8_t* p) const {
        switch (type) {
        case TYPE_BYTE:
            return Value::from_integer(p[0]);
        case TYPE_SBYTE:
            return Value::from_integer(int8_t(p[0]));
        case TYPE_SHORT:
            return Value::from_integer(get16(p, le));
        case TYPE_SSHORT:
            return Value::from_integer(int16_t(get16(p, le)));
        case TYPE_LONG:
        case TYPE_IFD:
            return Value::from_integer(get32(p, le));
        case TYPE_SLONG:
            return Value::from_integer(int32_t(get32(p, le)));
        case TYPE_RATIONAL:
            return Value::from_rational(get32(p, le), get32(p + 4, le));
        case TYPE_SRATIONAL:
            return Value::from_rational(int32_t(get32(p, le)), int32_t(get32(p + 4, le)));
        case TYPE_FLOAT: {
            const uint32_t bits = get32(p, le);
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return Value::from_real(f);
        }
        case TYPE_DOUBLE: {
            const uint64_t bits = get64(p, le);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return Value::from_real(d);
        }
        default:
            return Value();
        }
    }

    Value decode(const Entry& e) const {
        const std::size_t unit = type_size(e.type);
        if (unit == 0) {
            return Value();
        }
        if (e.type == TYPE_ASCII) {
            // Text ends at the first NUL, or at the end of the value if it has none; e.raw still
            // holds all the bytes.
            const auto nul = std::find(e.raw.begin(), e.raw.end(), uint8_t(0));
            return Value::from_text(std::string(e.raw.begin(), nul));
        }
        if (e.type == TYPE_UNDEFINED) {
            return Value::from_bytes(e.raw);
        }
        // A single value is stored plain, while any other count, zero included, becomes a
        // sequence.
        if (e.count == 1) {
            return decode_one(e.type, e.raw.data());
        }
        std::vector<Value> items;
        items.reserve(e.count);
        for (uint32_t i = 0; i < e.count; ++i) {
            items.push_back(decode_one(e.type, e.raw.data() + std::size_t(i) * unit));
        }
        return Value::from_sequence(std::move(items));
    }

    // A directory that cannot be read is left out whole; an entry whose value lies outside the block, or
    // past the value budget, is left out alone. False when the directory was left out.
    bool read_ifd(uint32_t offset, const char* name, Ifd& ifd) {
        for (uint32_t v : visited) {
            if (v == offset) {
                return drop(std::string(name) + " loops back to an earlier directory");
            }
        }
        // Recorded across the whole block, not per chain, so a sub-directory that points back to
        // IFD0 is caught as well.
        visited.push_back(offset);
        if (offset < 8 || !in_bounds(offset, 2)) {
            return drop(std::string(name) + " offset outside the EXIF block");
        }
        const uint32_t n = get16(data + offset, le);
        if (n > MAX_ENTRIES) {
            return drop(std::string(name) + " has an absurd entry count");
        }
        // The count is followed by 12 bytes per entry and a 4-byte offset of the next directory.
        // Ten entries at offset 8 fill bytes 10 to 129, and the block must reach 134.
        if (!in_bounds(uint64_t(offset) + 2, uint64_t(n) * 12 + 4)) {
            return drop(std::string(name) + " runs past the end of the EXIF block");
        }
        ifd.present = true;
        ifd.offset = offset;
        ifd.entries.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t at = offset + 2 + 12 * i;
            const uint8_t* p = data + at;
            Entry e;
            e.tag = get16(p, le);
            e.type = get16(p + 2, le);
            e.count = get32(p + 4, le);
            e.entry_offset = at;
            const std::size_t unit = type_size(e.type);
            if (unit != 0) {
                const uint64_t length = uint64_t(e.count) * unit;
                // Values of up to 4 bytes sit in the entry itself: two SHORTs do, while three take
                // 6 bytes and the field holds their offset instead.
                if (length <= 4) {
                    e.value_offset = at + 8;
                } else {
                    e.value_offset = get32(p + 8, le);
                    if (!in_bounds(e.value_offset, length)) {
                        drop(std::string(name) + " tag " + std::to_string(e.tag) +
                             ": value outside the EXIF block");
                        continue;
                    }
                }
                // Many entries may point at the same bytes, each within bounds, so their copies
                // together could far outgrow the block; the shared budget stops that.
                if (length > budget) {
                    drop(std::string(name) + " tag " + std::to_string(e.tag) +
                         ": the values exceed what the EXIF block can hold");
                    continue;
                }
                budget -= std::size_t(length);
                e.raw.assign(data + e.value_offset, data + e.value_offset + length);
            } else {
                // An entry of unknown type is kept with its tag, type and count, but without raw
                // bytes or a decoded value.
                e.value_offset = at + 8;
            }
            e.value = decode(e);
            ifd.entries.push_back(std::move(e));
        }
        ifd.next_offset = get32(data + offset + 2 + 12 * n, le);
        return true;
    }

    // The offset held by a pointer tag, or 0 when the directory has none or the pointer is damaged.
    uint32_t pointer(const Ifd& ifd, uint16_t tag, const char* name) {
        const Entry* e = ifd.find(tag);
        if (!e) {
            return 0;
        }
        // Some editors write the pointer as a SLONG; its bits are the same offset.
        if ((e->type != TYPE_LONG && e->type != TYPE_IFD && e->type != TYPE_SLONG) || e->count != 1) {
            drop(std::string(name) + " pointer (tag " + std::to_string(tag) + ") is not a single LONG");
            return 0;
        }
        // A LONG-sized type with count 1 means that raw holds exactly the four bytes read here.
        return get32(e->raw.data(), le);
    }

    void sub_ifd(const Ifd& parent, uint16_t tag, const char* name, Ifd& out) {
        const uint32_t off = pointer(parent, tag, name);
        if (off != 0 && !read_ifd(off, name, out)) {
            out = Ifd();
        }
    }
};

} // namespace

ReadResult read_tiff(const uint8_t* data, std::size_t size) {
    ReadResult r;
    ExifData& x = r.exif;
    x.present = true;
    // Set before parsing, because a damaged block still counts as read; callers look at `damage`
    // to learn what was left out.
    r.ok = true;
    try {
        // The whole block is copied first, so it is available even when the header turns out to be
        // bad.
        x.tiff.assign(data, data + size);
        // The header takes 8 bytes: byte order mark, magic number and the offset of IFD0.
        if (size < 8) {
            x.damage.push_back("EXIF block too short");
            return r;
        }
        if (!(data[0] == 'I' && data[1] == 'I') && !(data[0] == 'M' && data[1] == 'M')) {
            x.damage.push_back("bad TIFF byte order mark");
            return r;
        }
        const bool le = data[0] == 'I';
        if (get16(data + 2, le) != 42) {
            x.damage.push_back("bad TIFF magic number");
            return r;
        }
        x.little_endian = le;
        Parser p{data, size, le, {}, VALUE_BUDGET_FACTOR * size, x.damage};
        Ifd& ifd0 = x.ifd(IfdKind::Zeroth);
        // The other directories are reached from IFD0, so without it there is nothing more to
        // read.
        if (!p.read_ifd(get32(data + 4, le), "IFD0", ifd0)) {
            ifd0 = Ifd();
            return r;
        }
        p.sub_ifd(ifd0, TAG_EXIF_IFD, "Exif IFD", x.ifd(IfdKind::Exif));
        p.sub_ifd(ifd0, TAG_GPS_IFD, "GPS IFD", x.ifd(IfdKind::Gps));
        // The Interop pointer is an entry of the Exif directory, which therefore has to be read
        // first.
        p.sub_ifd(x.ifd(IfdKind::Exif), TAG_INTEROP_IFD, "Interop IFD", x.ifd(IfdKind::Interop));
        if (ifd0.next_offset != 0 && !p.read_ifd(ifd0.next_offset, "IFD1", x.ifd(IfdKind::First))) {
            x.ifd(IfdKind::First) = Ifd();
        }
        const Ifd& ifd1 = x.ifd(IfdKind::First);
        const Entry* off = ifd1.find(TAG_THUMBNAIL_OFFSET);
        const Entry* len = ifd1.find(TAG_THUMBNAIL_LENGTH);
        if (off && len && off->value.kind == Value::Kind::Integer &&
            len->value.kind == Value::Kind::Integer) {
            // A negative SLONG becomes a huge unsigned number here, and in_bounds() then rejects
            // it.
            const uint64_t o = uint64_t(off->value.integer);
            const uint64_t n = uint64_t(len->value.integer);
            // A thumbnail that does not fit the block is left out; the entries that point at it stay as
            // they are, so a rewrite loses nothing.
            if (n > 0 && p.in_bounds(o, n)) {
                x.thumbnail.assign(data + o, data + o + n);
            }
        }
    } catch (const std::bad_alloc&) {
        // Drops the partly filled result, so that a failure never carries half of the data.
        r = ReadResult();
        r.error = "not enough memory for the EXIF block";
    }
    return r;
}

ReadResult read_exif_from_jpeg(const uint8_t* data, std::size_t size) {
    ReadResult r;
    const SegmentWalk w = walk_segments(data, size);
    // The segments are searched before w.ok is looked at, so EXIF found ahead of a break in the
    // JPEG is still returned.
    for (const Segment& s : w.segments) {
        if (is_exif_app1(data, s)) {
            // Skips the 6-byte "Exif" identifier; offsets in the block count from the TIFF header
            // after it.
            return read_tiff(data + s.payload + 6, s.length - 6);
        }
    }
    if (!w.ok) {
        r.error = w.error;
        return r;
    }
    // A sound JPEG without EXIF is a success with a default-constructed ExifData.
    r.ok = true;
    return r;
}

JpegHead read_jpeg_segments(const platform::InputFile& file) {
    constexpr std::size_t FIRST_READ = std::size_t(64) << 10;
    JpegHead head;
    std::size_t want = FIRST_READ;
    for (;;) {
        const std::size_t have = head.bytes.size();
        head.bytes.resize(want);
        // Bytes from earlier rounds stay in place, and reading continues where they end.
        const std::int64_t got = file.read_at(have, head.bytes.data() + have, want - have);
        if (got < 0) {
            head.bytes = {};
            head.error = file.read_failure().error;
            return head;
        }
        head.bytes.resize(have + std::size_t(got));
        // A read shorter than asked for is taken as the end of the file.
        const bool whole = head.bytes.size() < want;
        const SegmentWalk walk = walk_segments(head.bytes.data(), head.bytes.size());
        // Metadata segments come before the scan data, so a walk that reached SOS (0xDA) or EOI
        // (0xD9) has what is needed.
        const bool at_scan =
            walk.ok && (walk.segments.back().marker == 0xDA || walk.segments.back().marker == 0xD9);
        // A broken walk that asks for no more bytes cannot be mended by reading on. `ok` means
        // that the bytes were read, and the caller's own walk reports the break.
        if (at_scan || whole || (!walk.ok && walk.needed == 0)) {
            head.ok = true;
            return head;
        }
        // Growing by half as much again keeps the walks over the head few, however many segments it has.
        want = std::max(walk.needed, head.bytes.size() + head.bytes.size() / 2);
    }
}

ReadResult read_exif_from_file(const std::string& path) {
    ReadResult r;
    platform::InputFile file;
    if (const platform::FileResult opened = file.open(path); !opened.ok) {
        r.error = opened.error;
        return r;
    }
    const JpegHead head = read_jpeg_segments(file);
    if (!head.ok) {
        r.error = head.error;
        return r;
    }
    return read_exif_from_jpeg(head.bytes.data(), head.bytes.size());
}

PixelSize jpeg_pixel_size(const uint8_t* data, std::size_t size) {
    PixelSize r;
    const SegmentWalk w = walk_segments(data, size);
    for (const Segment& s : w.segments) {
        const uint8_t m = s.marker;
        // The C0 to CF range holds the frame headers, but C4, C8 and CC in it are used for other
        // things.
        const bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
        if (sof) {
            if (s.length < 5) {
                r.error = "truncated SOF segment";
                return r;
            }
            const uint8_t* p = data + s.payload;
            // p[0] is the sample precision, and height comes before width: 08 0F A0 1F 40 means
            // 8000 wide and 4000 high.
            r.height = (p[1] << 8) | p[2];
            r.width = (p[3] << 8) | p[4];
            r.ok = true;
            return r;
        }
    }
    r.error = w.ok ? "JPEG has no frame header" : w.error;
    return r;
}

} // namespace exif
