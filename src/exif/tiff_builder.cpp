/*
 * Builds a new TIFF block from an old one plus edits. The Builder copies the original bytes and
 * turns its directories into working entries; apply and set_thumbnail then record what changes
 * without touching those bytes. build places values, thumbnail and directories, links them by
 * offset and writes the entries last. The list of spans used by the original decides whether an
 * old slot may be overwritten or new bytes go to the end. A Builder serves for one build, which
 * moves its buffer out.
 */
#include "exif/byte_order.h"
#include "exif/exif_writer.h"
#include "exif/tag_tables.h"
#include "exif/value_encoder.h"

#include <algorithm>

namespace exif {

namespace {

constexpr int N = int(IFD_COUNT);
constexpr int ZEROTH = int(IfdKind::Zeroth);
constexpr int EXIF = int(IfdKind::Exif);
constexpr int GPS = int(IfdKind::Gps);
constexpr int INTEROP = int(IfdKind::Interop);
constexpr int FIRST = int(IfdKind::First);

// One entry during the rewrite. data and count follow the edits, while the original offsets and
// old_length keep describing the slot in the old block.
struct WorkEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    std::vector<uint8_t> data; // the value's bytes
    bool is_new = false;
    bool changed = false;
    uint32_t entry_offset = 0; // original place of the 12-byte entry
    uint32_t value_offset = 0; // original place of the value bytes
    uint32_t old_length = 0;   // original count × size
    uint32_t new_value_offset = 0;
    // Copied back when an unchanged entry moves with its directory: whether it holds a small value
    // or an offset, it stays right because the old bytes do not move.
    uint8_t field[4] = {0, 0, 0, 0}; // the entry's original value/offset field
};

struct WorkIfd {
    bool present = false; // in the original block
    bool needed = false;  // in the new block
    // True when the whole table is written anew at the end; otherwise changed entries are patched
    // where they stand.
    bool relocate = false;
    uint32_t offset = 0;
    uint32_t next = 0; // IFD0 only: offset of IFD1
    std::vector<WorkEntry> entries;

    // The pointer is valid until the next add_entry on this directory, which may reallocate
    // entries.
    WorkEntry* find(uint16_t tag) {
        for (WorkEntry& e : entries) {
            if (e.tag == tag) {
                return &e;
            }
        }
        return nullptr;
    }
};

std::string display_name(IfdKind ifd, uint16_t tag) {
    const char* name = tag_name(ifd, tag);
    return name ? std::string(name) : "Tag_" + std::to_string(tag);
}

std::vector<uint8_t> strip_nuls(const std::vector<uint8_t>& b) {
    std::size_t n = b.size();
    while (n > 0 && b[n - 1] == 0) {
        --n;
    }
    return std::vector<uint8_t>(b.begin(), b.begin() + std::ptrdiff_t(n));
}

class Builder {
public:
    Builder(const ExifData* original, const PixelSize* image_size) {
        if (image_size && image_size->ok) {
            _image_width = image_size->width;
            _image_height = image_size->height;
        }
        if (original && original->present) {
            // New bytes are patched into or added behind this copy, so offsets that the code does
            // not know about keep their meaning.
            _out = original->tiff;
            _le = original->little_endian;
            _used.push_back({0, 8}); // the header
            for (int i = 0; i < N; ++i) {
                const Ifd& src = original->ifds[i];
                WorkIfd& w = _ifds[i];
                w.present = w.needed = src.present;
                w.offset = src.offset;
                if (src.present) {
                    // A table takes 2 bytes of count, 12 per entry and 4 for the next link: 10
                    // entries make 126 bytes.
                    _used.push_back({src.offset, uint32_t(2 + 12 * src.entries.size() + 4)});
                }
                for (const Entry& e : src.entries) {
                    WorkEntry we;
                    we.tag = e.tag;
                    we.type = e.type;
                    we.count = e.count;
                    we.data = e.raw;
                    we.entry_offset = e.entry_offset;
                    we.value_offset = e.value_offset;
                    we.old_length = uint32_t(e.raw.size());
                    std::copy(_out.begin() + e.entry_offset + 8, _out.begin() + e.entry_offset + 12,
                              we.field);
                    // Values of up to 4 bytes are listed too, although they lie within their
                    // directory's span; owns_slot turns those away before it counts overlaps.
                    _used.push_back({e.value_offset, we.old_length});
                    w.entries.push_back(std::move(we));
                }
            }
            _ifds[ZEROTH].next = original->ifd(IfdKind::Zeroth).next_offset;
            const Ifd& first = original->ifd(IfdKind::First);
            const Entry* thumb_at = first.find(TAG_THUMBNAIL_OFFSET);
            _had_thumbnail = thumb_at && !original->thumbnail.empty();
            if (_had_thumbnail) {
                // Reserved so that no tag value sharing these bytes counts as sole owner of its
                // slot.
                _used.push_back({uint32_t(thumb_at->value.integer), uint32_t(original->thumbnail.size())});
            }
            _thumbnail = original->thumbnail;
        } else {
            // A big-endian header whose directory offset is still 0; set_pointers fills it in.
            // IFD0 is needed from the start, so even a build without edits yields a directory with
            // its required tags.
            _out = {'M', 'M', 0, 42, 0, 0, 0, 0};
            _le = false;
            _ifds[ZEROTH].needed = true;
        }
    }

    // Records one edit. A false return leaves the reason in error(), and edits applied before it
    // stay recorded, so the caller must drop the Builder.
    bool apply(const TagEdit& edit, std::vector<TagRef>& ignored) {
        const int k = int(edit.ifd);
        if (is_pointer_tag(edit.ifd, edit.tag)) {
            ignored.push_back({edit.ifd, edit.tag});
            return true;
        }
        WorkIfd& w = _ifds[k];
        WorkEntry* existing = w.find(edit.tag);
        uint16_t type;
        if (existing) {
            // The type in the file wins over the table's, so an edit does not change how the entry
            // is stored.
            type = existing->type;
        } else {
            const TagInfo* info = find_tag(edit.ifd, edit.tag);
            if (!info) {
                return fail(display_name(edit.ifd, edit.tag) + ": no known type for a new tag");
            }
            type = info->type;
        }
        Encoded enc = encode_value(type, edit.value, _le);
        if (!enc.ok) {
            return fail(display_name(edit.ifd, edit.tag) + ": " + enc.error);
        }
        // Limits each value by itself; build checks the total once everything has been placed.
        if (enc.bytes.size() > MAX_TIFF_SIZE) {
            return fail(display_name(edit.ifd, edit.tag) + ": value does not fit one APP1 segment");
        }
        if (existing) {
            if (type == TYPE_ASCII || type == TYPE_UNDEFINED) {
                // Trailing NULs are padding in both types: the same text keeps its original bytes,
                // and an UNDEFINED value keeps its count when only NULs would go past it.
                if (strip_nuls(enc.bytes) == strip_nuls(existing->data)) {
                    return true;
                }
                // With a count of 4, six new bytes that end in two NULs are cut to 4, so the value
                // can stay in its entry.
                if (type == TYPE_UNDEFINED && enc.bytes.size() > existing->count &&
                    std::all_of(enc.bytes.begin() + existing->count, enc.bytes.end(),
                                [](uint8_t b) { return b == 0; })) {
                    enc.bytes.resize(existing->count);
                    enc.count = existing->count;
                }
            }
            // Compared with the pending data, so a later edit sees the result of an earlier one.
            // An edit that changes nothing leaves the changed flag alone.
            if (enc.bytes == existing->data && enc.count == existing->count) {
                return true;
            }
            existing->data = std::move(enc.bytes);
            existing->count = enc.count;
            existing->changed = true;
        } else {
            // A second edit of this tag finds the entry just added and replaces its data; is_new
            // stays set, so no old slot is looked for.
            add_entry(k, edit.tag, type, enc.count, std::move(enc.bytes));
        }
        return true;
    }

    void set_thumbnail(const std::vector<uint8_t>& thumb) {
        // An empty thumbnail is no request to remove the old one, and an identical one causes no
        // rewrite.
        if (!thumb.empty() && thumb != _thumbnail) {
            _thumbnail = thumb;
            _thumbnail_changed = true;
        }
    }

    // The order matters: the structure step adds the last entries, which fixes the table sizes;
    // tables must be placed before pointers can name them, and entries are written once every
    // offset is known. result is untouched on failure.
    bool build(std::vector<uint8_t>& result) {
        prepare_structure();
        place_values();
        place_thumbnail();
        place_directories();
        set_pointers();
        write_entries();
        if (_out.size() > MAX_TIFF_SIZE) {
            return fail("EXIF data of " + std::to_string(_out.size()) + " bytes exceeds the " +
                        std::to_string(MAX_TIFF_SIZE) + " bytes that fit one APP1 segment");
        }
        result = std::move(_out);
        return true;
    }

    const std::string& error() const { return _error; }

private:
    bool fail(std::string message) {
        _error = std::move(message);
        return false;
    }

    void add_entry(int k, uint16_t tag, uint16_t type, uint32_t count, std::vector<uint8_t> data) {
        WorkIfd& w = _ifds[k];
        WorkEntry e;
        e.tag = tag;
        e.type = type;
        e.count = count;
        e.data = std::move(data);
        e.is_new = true;
        e.changed = true;
        w.entries.push_back(std::move(e));
        w.needed = true;
        w.relocate = true; // an IFD that gains entries moves to the end
    }

    // The four zero bytes are a placeholder that set_long later replaces. They fit in the entry,
    // so place_values reserves no space for them.
    void ensure_pointer(int parent, uint16_t tag) {
        if (!_ifds[parent].find(tag)) {
            add_entry(parent, tag, TYPE_LONG, 1, std::vector<uint8_t>(4, 0));
        }
    }

    void add_default(int k, uint16_t tag, uint16_t type, const Value& v) {
        if (!_ifds[k].find(tag)) {
            const Encoded enc = encode_value(type, v, _le);
            add_entry(k, tag, type, enc.count, enc.bytes);
        }
    }

    // A directory the writer creates gets the tags that the EXIF standard requires of it, with the
    // standard's defaults, unless the edits already set them.
    void add_required_tags(int k) {
        const Value dpi = Value::from_rational(72, 1);
        switch (k) {
        case ZEROTH:
            add_default(k, 282, TYPE_RATIONAL, dpi);
            add_default(k, 283, TYPE_RATIONAL, dpi);
            add_default(k, 296, TYPE_SHORT, Value::from_integer(2));
            add_default(k, 531, TYPE_SHORT, Value::from_integer(1));
            break;
        case EXIF:
            add_default(k, 36864, TYPE_UNDEFINED, Value::from_bytes({'0', '2', '3', '2'}));
            add_default(k, 37121, TYPE_UNDEFINED, Value::from_bytes({1, 2, 3, 0}));
            add_default(k, 40960, TYPE_UNDEFINED, Value::from_bytes({'0', '1', '0', '0'}));
            add_default(k, 40961, TYPE_SHORT, Value::from_integer(1));
            // Both stay 0 unless a successful size was passed in, so unknown dimensions are left
            // out instead of being written as 0.
            if (_image_width > 0 && _image_height > 0) {
                add_default(k, 40962, TYPE_LONG, Value::from_integer(_image_width));
                add_default(k, 40963, TYPE_LONG, Value::from_integer(_image_height));
            }
            break;
        case GPS:
            add_default(k, TAG_GPS_VERSION_ID, TYPE_BYTE, Value::from_bytes({2, 3, 0, 0}));
            break;
        case FIRST:
            add_default(k, 259, TYPE_SHORT, Value::from_integer(6));
            add_default(k, 282, TYPE_RATIONAL, dpi);
            add_default(k, 283, TYPE_RATIONAL, dpi);
            add_default(k, 296, TYPE_SHORT, Value::from_integer(2));
            break;
        default:
            break;
        }
    }

    // Works from the innermost directory outwards, because each one needed makes its parent
    // needed. An Interop edit on a fresh block brings in the Exif IFD with tag 40965, then tag
    // 34665 in IFD0.
    void prepare_structure() {
        if (_thumbnail_changed) {
            _ifds[FIRST].needed = true;
            ensure_pointer(FIRST, TAG_THUMBNAIL_OFFSET);
            ensure_pointer(FIRST, TAG_THUMBNAIL_LENGTH);
        }
        if (_ifds[INTEROP].needed) {
            _ifds[EXIF].needed = true;
            ensure_pointer(EXIF, TAG_INTEROP_IFD);
        }
        if (_ifds[EXIF].needed) {
            ensure_pointer(ZEROTH, TAG_EXIF_IFD);
        }
        if (_ifds[GPS].needed) {
            ensure_pointer(ZEROTH, TAG_GPS_IFD);
        }
        // IFD1 hangs on IFD0's next link, so it needs the directory but no pointer entry.
        if (_ifds[FIRST].needed) {
            _ifds[ZEROTH].needed = true;
        }
        for (int k = 0; k < N; ++k) {
            WorkIfd& w = _ifds[k];
            // Only directories absent from the original are filled up with defaults; existing ones
            // keep the tags they have.
            if (w.needed && !w.present) {
                add_required_tags(k);
                w.relocate = true;
            }
        }
    }

    // Starts on an even offset, as TIFF asks: a block of 101 bytes gets one zero and the data goes
    // to 102. data must not point into _out, which may reallocate.
    uint32_t append(const uint8_t* data, std::size_t size) {
        if (_out.size() % 2 != 0) {
            _out.push_back(0);
        }
        const uint32_t at = uint32_t(_out.size());
        _out.insert(_out.end(), data, data + size);
        return at;
    }

    // Some writers let two tags share one value slot; such a slot is never written over.
    bool owns_slot(const WorkEntry& e) const {
        // A new entry has no old slot, and up to 4 bytes live in the entry itself, which
        // write_entry rewrites.
        if (e.is_new || e.old_length <= 4) {
            return false;
        }
        return overlaps(e.value_offset, e.old_length) == 1; // itself
    }

    // Counts original spans that share at least one byte with the range; spans that merely touch,
    // such as 8 to 18 and 18 to 30, do not. The sums use 64 bits so that a large offset cannot
    // wrap round.
    int overlaps(uint32_t offset, uint32_t length) const {
        int n = 0;
        for (const Span& u : _used) {
            if (uint64_t(u.offset) < uint64_t(offset) + length && offset < uint64_t(u.offset) + u.length) {
                ++n;
            }
        }
        return n;
    }

    void place_values() {
        for (WorkIfd& w : _ifds) {
            for (WorkEntry& e : w.entries) {
                if (!e.changed) {
                    continue;
                }
                const bool own = owns_slot(e);
                if (own) {
                    // Clear the old value first, so no stale text stays behind in the file.
                    std::fill(_out.begin() + e.value_offset, _out.begin() + e.value_offset + e.old_length,
                              uint8_t(0));
                }
                // Values this short are stored in the entry by write_entry; the old slot, if
                // owned, has already been cleared.
                if (e.data.size() <= 4) {
                    continue;
                }
                // With an old slot of 20 bytes, a 12-byte value goes to its start and leaves 8
                // zeros behind it; a 24-byte value is appended and the slot stays zeroed.
                if (own && e.data.size() <= e.old_length) {
                    std::copy(e.data.begin(), e.data.end(), _out.begin() + e.value_offset);
                    e.new_value_offset = e.value_offset;
                } else {
                    e.new_value_offset = append(e.data.data(), e.data.size());
                }
            }
        }
    }

    void place_thumbnail() {
        if (!_thumbnail_changed) {
            return;
        }
        WorkIfd& first = _ifds[FIRST];
        WorkEntry* off = first.find(TAG_THUMBNAIL_OFFSET);
        WorkEntry* len = first.find(TAG_THUMBNAIL_LENGTH);
        uint32_t at;
        // Both fields must be original 4-byte LONGs before they are read as offset and length.
        // Their data is still the file's own, since apply skips edits of these tags.
        const auto long_value = [](const WorkEntry& e) {
            return !e.is_new && e.type == TYPE_LONG && e.data.size() == 4;
        };
        const bool had_slot = long_value(*off) && long_value(*len);
        const uint32_t old_off = had_slot ? get32(off->data.data(), _le) : 0;
        const uint32_t old_len = had_slot ? get32(len->data.data(), _le) : 0;
        // The old slot is reused only when it held the thumbnail just read and nothing else.
        const bool old_fits = had_slot && _had_thumbnail && old_off <= _out.size() &&
                              old_len <= _out.size() - old_off && _thumbnail.size() <= old_len &&
                              overlaps(old_off, old_len) == 1;
        // A 4200-byte thumbnail in a slot of 5000 keeps the offset and zeroes the last 800 bytes;
        // one of 5200 is appended and the old bytes stay.
        if (old_fits) {
            at = old_off;
            std::copy(_thumbnail.begin(), _thumbnail.end(), _out.begin() + at);
            std::fill(_out.begin() + at + std::ptrdiff_t(_thumbnail.size()), _out.begin() + at + old_len,
                      uint8_t(0));
        } else {
            at = append(_thumbnail.data(), _thumbnail.size());
        }
        set_long(*off, at);
        set_long(*len, uint32_t(_thumbnail.size()));
    }

    // Stores an offset or length as one 4-byte element. An entry that already says the same stays
    // unchanged; a SHORT length becomes a LONG, while the IFD type is kept. The result fits in the
    // entry, so calling this after place_values needs no further space.
    void set_long(WorkEntry& e, uint32_t v) {
        std::vector<uint8_t> d(4);
        put32(d.data(), v, _le);
        if (d != e.data || e.count != 1 || (e.type != TYPE_LONG && e.type != TYPE_IFD)) {
            e.data = d;
            e.count = 1;
            e.type = e.type == TYPE_IFD ? TYPE_IFD : TYPE_LONG;
            e.changed = true;
        }
    }

    void place_directories() {
        for (WorkIfd& w : _ifds) {
            if (w.needed && w.relocate) {
                // TIFF requires ascending tags, and added entries were put at the back.
                std::sort(w.entries.begin(), w.entries.end(),
                          [](const WorkEntry& a, const WorkEntry& b) { return a.tag < b.tag; });
                // Only space is reserved here, since some entries still wait for their pointers;
                // write_entries fills it. The old table stays in the block, but is no longer the
                // one in use.
                const std::vector<uint8_t> blank(2 + 12 * w.entries.size() + 4, 0);
                w.offset = append(blank.data(), blank.size());
            }
        }
    }

    void set_pointers() {
        const auto point = [this](int parent, uint16_t tag, int child) {
            WorkEntry* e = _ifds[parent].find(tag);
            // A child that stays in place keeps the pointer it had.
            if (e && _ifds[child].needed && _ifds[child].relocate) {
                set_long(*e, _ifds[child].offset);
            }
        };
        point(ZEROTH, TAG_EXIF_IFD, EXIF);
        point(ZEROTH, TAG_GPS_IFD, GPS);
        point(EXIF, TAG_INTEROP_IFD, INTEROP);
        WorkIfd& first = _ifds[FIRST];
        if (first.needed && first.relocate) {
            _ifds[ZEROTH].next = first.offset;
            // When IFD0 stays in place its next link is patched here, behind its last entry; when
            // it moves, write_entries writes the link with the new table.
            if (!_ifds[ZEROTH].relocate) {
                const WorkIfd& z = _ifds[ZEROTH];
                put32(_out.data() + z.offset + 2 + 12 * z.entries.size(), first.offset, _le);
            }
        }
        if (_ifds[ZEROTH].relocate) {
            // Bytes 4 to 7 of the header hold the offset of IFD0.
            put32(_out.data() + 4, _ifds[ZEROTH].offset, _le);
        }
    }

    void write_entry(uint32_t at, const WorkEntry& e) {
        uint8_t* p = _out.data() + at;
        put16(p, e.tag, _le);
        put16(p + 2, e.type, _le);
        put32(p + 4, e.count, _le);
        if (!e.changed) {
            std::copy(e.field, e.field + 4, p + 8);
        } else if (e.data.size() <= 4) {
            // Short values sit at the front of the field with zeros behind: a big-endian SHORT of
            // 1 becomes 00 01 00 00.
            std::fill(p + 8, p + 12, uint8_t(0));
            std::copy(e.data.begin(), e.data.end(), p + 8);
        } else {
            put32(p + 8, e.new_value_offset, _le);
        }
    }

    void write_entries() {
        for (int k = 0; k < N; ++k) {
            WorkIfd& w = _ifds[k];
            if (!w.needed) {
                continue;
            }
            if (w.relocate) {
                put16(_out.data() + w.offset, uint16_t(w.entries.size()), _le);
                for (std::size_t i = 0; i < w.entries.size(); ++i) {
                    write_entry(w.offset + 2 + 12 * uint32_t(i), w.entries[i]);
                }
                // Only IFD0 links onward, to a new IFD1 or to the offset it had before; other
                // moved directories end with 0.
                const uint32_t next = k == ZEROTH ? w.next : 0;
                put32(_out.data() + w.offset + 2 + 12 * w.entries.size(), next, _le);
            } else {
                // No entry here is new, because add_entry marks its directory for moving, so each
                // entry_offset is a real place in the original.
                for (const WorkEntry& e : w.entries) {
                    if (e.changed) {
                        write_entry(e.entry_offset, e);
                    }
                }
            }
        }
    }

    // A byte range from offset up to, but not including, offset + length.
    struct Span {
        uint32_t offset;
        uint32_t length;
    };

    std::vector<uint8_t> _out;
    std::vector<Span> _used; // value slots and directories of the original block
    bool _le = false;
    WorkIfd _ifds[N];
    std::vector<uint8_t> _thumbnail;
    bool _thumbnail_changed = false;
    bool _had_thumbnail = false;
    int _image_width = 0;
    int _image_height = 0;
    std::string _error;
};

} // namespace

BuildResult build_tiff(const ExifData* original, const std::vector<TagEdit>& edits,
                       const std::vector<uint8_t>* thumbnail, const PixelSize* image_size) {
    BuildResult r;
    // Rewriting a block that was read only in part would lose what the reader left out.
    if (original && !original->damage.empty()) {
        r.error = "the EXIF block is damaged (" + original->damage.front() + ") and is not rewritten";
        return r;
    }
    Builder b(original, image_size);
    for (const TagEdit& edit : edits) {
        if (!b.apply(edit, r.ignored_pointers)) {
            r.error = b.error();
            // A failed result reports only its error, without the pointer edits skipped so far.
            r.ignored_pointers.clear();
            return r;
        }
    }
    if (thumbnail) {
        b.set_thumbnail(*thumbnail);
    }
    if (!b.build(r.tiff)) {
        r.error = b.error();
        r.ignored_pointers.clear();
        return r;
    }
    r.ok = true;
    return r;
}

} // namespace exif
