// Value kinds and directory structures of the TIFF/IFD codec: what the reader delivers and the writer takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace exif {

// The five directories, in the order of their keys "0th", "Exif", "GPS", "Interop", "1st".
enum class IfdKind { Zeroth = 0, Exif = 1, Gps = 2, Interop = 3, First = 4 };
constexpr std::size_t IFD_COUNT = 5;

// "0th", "Exif", "GPS", "Interop" or "1st".
const char* ifd_key(IfdKind kind);
// The directory of a key; false when the key names none.
bool ifd_from_key(const std::string& key, IfdKind& kind);

// TIFF field types.
enum TiffType : uint16_t {
    TYPE_BYTE = 1,
    TYPE_ASCII = 2,
    TYPE_SHORT = 3,
    TYPE_LONG = 4,
    TYPE_RATIONAL = 5,
    TYPE_SBYTE = 6,
    TYPE_UNDEFINED = 7,
    TYPE_SSHORT = 8,
    TYPE_SLONG = 9,
    TYPE_SRATIONAL = 10,
    TYPE_FLOAT = 11,
    TYPE_DOUBLE = 12,
    TYPE_IFD = 13, // a LONG that points to a directory; some writers use it for the pointer tags
};

// Bytes per element of a type, 0 for a code that no standard defines.
std::size_t type_size(uint16_t type);

struct Rational {
    int64_t num = 0;
    int64_t den = 0;
    bool operator==(const Rational& o) const { return num == o.num && den == o.den; }
};

// One field's value. A tag that holds exactly one element is that element, never a sequence of one.
struct Value {
    enum class Kind { Null, Integer, Real, Text, Bytes, Rational, Sequence };

    Kind kind = Kind::Null;
    int64_t integer = 0;
    double real = 0.0;
    std::string text;           // ASCII: the characters before the first NUL
    std::vector<uint8_t> bytes; // UNDEFINED: every byte of the value
    exif::Rational rational;
    std::vector<Value> items;

    static Value null() { return Value(); }
    static Value from_integer(int64_t v);
    static Value from_real(double v);
    static Value from_text(std::string v);
    static Value from_bytes(std::vector<uint8_t> v);
    static Value from_rational(int64_t num, int64_t den);
    static Value from_sequence(std::vector<Value> v);

    bool is_null() const { return kind == Kind::Null; }
    bool operator==(const Value& o) const;
    bool operator!=(const Value& o) const { return !(*this == o); }
};

// One directory entry as it stands in the file.
struct Entry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    std::vector<uint8_t> raw;  // the value's bytes (count × type size), empty for an unknown type
    uint32_t entry_offset = 0; // where the 12-byte entry starts, from the TIFF header
    uint32_t value_offset = 0; // where the value's bytes start (inside the entry when they fit in 4 bytes)
    Value value;               // decoded; null for an unknown type code
};

struct Ifd {
    bool present = false;
    uint32_t offset = 0;        // from the TIFF header
    std::vector<Entry> entries; // file order
    uint32_t next_offset = 0;   // the "next IFD" link (IFD0 → IFD1)

    const Entry* find(uint16_t tag) const;
};

struct ExifData {
    bool present = false; // false: the photo has no Exif APP1 segment
    bool little_endian = false;
    Ifd ifds[IFD_COUNT];
    std::vector<uint8_t> thumbnail; // IFD1's JPEG thumbnail (513/514), empty when none
    std::vector<uint8_t> tiff;      // the TIFF block exactly as read, header included
    // What the reader had to leave out of a damaged block (an entry, a directory, the whole block), one
    // line each. Such a block is shown as far as it goes but never rewritten.
    std::vector<std::string> damage;

    Ifd& ifd(IfdKind k) { return ifds[static_cast<int>(k)]; }
    const Ifd& ifd(IfdKind k) const { return ifds[static_cast<int>(k)]; }
};

// Tag ids of the structural pointers, which only the writer sets.
constexpr uint16_t TAG_EXIF_IFD = 34665;
constexpr uint16_t TAG_GPS_IFD = 34853;
constexpr uint16_t TAG_INTEROP_IFD = 40965;
constexpr uint16_t TAG_THUMBNAIL_OFFSET = 513;
constexpr uint16_t TAG_THUMBNAIL_LENGTH = 514;
constexpr uint16_t TAG_GPS_VERSION_ID = 0;

// True for the tags above in their own directories (34665/34853 in IFD0, 40965 in the Exif IFD,
// 513/514 in IFD1), and for the directory pointers wherever they stand.
bool is_pointer_tag(IfdKind ifd, uint16_t tag);

} // namespace exif
