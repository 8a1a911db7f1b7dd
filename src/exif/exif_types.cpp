/*
 * Small shared operations of the codec: mapping directory kinds to their keys and back, element
 * sizes, building and comparing decoded values, and spotting entries that carry structure. A Value
 * is built by setting its kind together with the one member that belongs to it. Equality then
 * reads that member alone, so kind and member must be set as a pair.
 */
#include "exif/exif_types.h"

#include <cstring>

namespace exif {

namespace {
// Indexed by the numeric value of IfdKind, and ifd_from_key casts the index back, so this order
// must match the enum.
const char* const IFD_KEYS[IFD_COUNT] = {"0th", "Exif", "GPS", "Interop", "1st"};
}

const char* ifd_key(IfdKind kind) {
    return IFD_KEYS[static_cast<int>(kind)];
}

// The match is exact and case-sensitive; kind keeps its old value when nothing matches.
bool ifd_from_key(const std::string& key, IfdKind& kind) {
    for (std::size_t i = 0; i < IFD_COUNT; ++i) {
        if (key == IFD_KEYS[i]) {
            kind = static_cast<IfdKind>(i);
            return true;
        }
    }
    return false;
}

std::size_t type_size(uint16_t type) {
    switch (type) {
    case TYPE_BYTE:
    case TYPE_ASCII:
    case TYPE_SBYTE:
    case TYPE_UNDEFINED:
        return 1;
    case TYPE_SHORT:
    case TYPE_SSHORT:
        return 2;
    case TYPE_LONG:
    case TYPE_SLONG:
    case TYPE_FLOAT:
    case TYPE_IFD:
        return 4;
    case TYPE_RATIONAL:
    case TYPE_SRATIONAL:
    case TYPE_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

Value Value::from_integer(int64_t v) {
    Value r;
    r.kind = Kind::Integer;
    r.integer = v;
    return r;
}

Value Value::from_real(double v) {
    Value r;
    r.kind = Kind::Real;
    r.real = v;
    return r;
}

Value Value::from_text(std::string v) {
    Value r;
    r.kind = Kind::Text;
    r.text = std::move(v);
    return r;
}

Value Value::from_bytes(std::vector<uint8_t> v) {
    Value r;
    r.kind = Kind::Bytes;
    r.bytes = std::move(v);
    return r;
}

Value Value::from_rational(int64_t num, int64_t den) {
    Value r;
    r.kind = Kind::Rational;
    r.rational = {num, den};
    return r;
}

Value Value::from_sequence(std::vector<Value> v) {
    Value r;
    r.kind = Kind::Sequence;
    r.items = std::move(v);
    return r;
}

// Values of different kinds are unequal even when they mean the same number, and rationals compare
// part by part: 1/2 differs from 2/4.
bool Value::operator==(const Value& o) const {
    if (kind != o.kind) {
        return false;
    }
    switch (kind) {
    case Kind::Null:
        return true;
    case Kind::Integer:
        return integer == o.integer;
    case Kind::Real:
        // Bitwise, so that NaN equals itself and -0.0 differs from 0.0.
        return std::memcmp(&real, &o.real, sizeof real) == 0;
    case Kind::Text:
        return text == o.text;
    case Kind::Bytes:
        return bytes == o.bytes;
    case Kind::Rational:
        return rational == o.rational;
    case Kind::Sequence:
        return items == o.items;
    }
    return false;
}

// With duplicate tags the first in file order wins. The pointer goes stale once entries is
// resized.
const Entry* Ifd::find(uint16_t tag) const {
    for (const Entry& e : entries) {
        if (e.tag == tag) {
            return &e;
        }
    }
    return nullptr;
}

bool is_pointer_tag(IfdKind ifd, uint16_t tag) {
    if (tag == TAG_EXIF_IFD || tag == TAG_GPS_IFD || tag == TAG_INTEROP_IFD) {
        return true;
    }
    return ifd == IfdKind::First && (tag == TAG_THUMBNAIL_OFFSET || tag == TAG_THUMBNAIL_LENGTH);
}

} // namespace exif
