/*
 * Turns a Value into the bytes of one TIFF type, or into an error message. encode_value switches
 * on the type code: text and byte types are copied, integer types pass through elements,
 * as_integer and range_of, rational types through rationals, and floating types through their bit
 * patterns. Multi-byte numbers are then written by put16, put32 or put64 in the byte order chosen
 * by `le`. A failed check returns at once through failure, so the caller gets either complete
 * bytes with ok set or an error with no bytes. The helpers share no state.
 */
#include "exif/value_encoder.h"

#include "exif/byte_order.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

namespace exif {

namespace {

// Both ends are inclusive. 64-bit fields let one signed type hold the limits of unsigned and
// signed 32-bit values alike.
struct Range {
    int64_t lo;
    int64_t hi;
};

Range range_of(uint16_t type) {
    switch (type) {
    case TYPE_BYTE:
        return {0, 0xFF};
    case TYPE_SBYTE:
        return {-0x80, 0x7F};
    case TYPE_SHORT:
        return {0, 0xFFFF};
    case TYPE_SSHORT:
        return {-0x8000, 0x7FFF};
    case TYPE_LONG:
    case TYPE_RATIONAL:
        return {0, 0xFFFFFFFFLL};
    // SLONG and SRATIONAL land here. For the rational types the limits apply to the numerator and
    // the denominator separately, not to the quotient.
    default:
        return {-0x80000000LL, 0x7FFFFFFFLL};
    }
}

const char* type_name(uint16_t type) {
    switch (type) {
    case TYPE_BYTE:
        return "BYTE";
    case TYPE_ASCII:
        return "ASCII";
    case TYPE_SHORT:
        return "SHORT";
    case TYPE_LONG:
        return "LONG";
    case TYPE_RATIONAL:
        return "RATIONAL";
    case TYPE_SBYTE:
        return "SBYTE";
    case TYPE_UNDEFINED:
        return "UNDEFINED";
    case TYPE_SSHORT:
        return "SSHORT";
    case TYPE_SLONG:
        return "SLONG";
    case TYPE_SRATIONAL:
        return "SRATIONAL";
    case TYPE_FLOAT:
        return "FLOAT";
    case TYPE_DOUBLE:
        return "DOUBLE";
    default:
        return "an unknown type";
    }
}

// Builds a fresh Encoded, so ok stays false and bytes already gathered for earlier elements are
// dropped.
Encoded failure(std::string message) {
    Encoded e;
    e.error = std::move(message);
    return e;
}

// Lets callers loop over a single value and a list alike: a lone value becomes a list of one. An
// empty Sequence gives an empty list, which encode_value later reports as an empty value.
std::vector<Value> elements(const Value& v) {
    if (v.kind == Value::Kind::Sequence) {
        return v.items;
    }
    return {v};
}

bool as_integer(const Value& v, int64_t& out) {
    if (v.kind == Value::Kind::Integer) {
        out = v.integer;
        return true;
    }
    // A real counts as an integer only when it has no fraction: 3.0 gives 3, 3.5 is refused. The
    // 9.2e18 bound lies just under 2^63, since casting a larger double to int64_t is undefined.
    if (v.kind == Value::Kind::Real && std::isfinite(v.real) && std::trunc(v.real) == v.real &&
        std::fabs(v.real) < 9.2e18) {
        out = static_cast<int64_t>(v.real);
        return true;
    }
    return false;
}

// The real as the fraction of its fewest decimals that give it back exactly (2.5 → 5/2, 0.1 → 1/10),
// reduced; false when no such fraction of 64-bit integers exists (1/3 as a real).
bool decimal_fraction(double d, bool& negative, uint64_t& num, uint64_t& den) {
    if (!std::isfinite(d)) {
        return false;
    }
    negative = std::signbit(d);
    const double magnitude = std::fabs(d);
    double scale = 1.0;
    // Tries 0, 1, 2... decimals until the rounded number divides back to the same double. For 2.5
    // the first pass gives 2/1, which differs; the second gives 25/10, which matches and reduces
    // by 5 to 5/2. Stopping at 19 keeps `scale` at 10^19 or less, which still fits in uint64_t.
    for (int decimals = 0; decimals <= 19; ++decimals, scale *= 10.0) {
        const double scaled = std::nearbyint(magnitude * scale);
        if (scaled > 9007199254740992.0) {
            return false; // past 2^53 the integers are no longer exact
        }
        // Both operands are exact, so the quotient is rounded as a reader of the decimal text rounds it.
        if (scaled / scale == magnitude) {
            num = uint64_t(scaled);
            den = uint64_t(scale);
            const uint64_t g = std::gcd(num, den);
            if (g > 1) {
                num /= g;
                den /= g;
            }
            return true;
        }
    }
    return false;
}

bool rationals(const Value& v, std::vector<Rational>& out, std::string& error) {
    const std::vector<Value> items = elements(v);
    // A non-empty list made only of integers is read as flat pairs: [1, 2, 3, 4] becomes 1/2 and
    // 3/4, and [5, 2] is the single rational 5/2, not two whole numbers.
    bool all_integers = v.kind == Value::Kind::Sequence && !items.empty();
    for (const Value& item : items) {
        all_integers = all_integers && item.kind == Value::Kind::Integer;
    }
    if (all_integers) {
        if (items.size() % 2 != 0) {
            error = "needs an even number of integers (numerator, denominator pairs)";
            return false;
        }
        for (std::size_t i = 0; i < items.size(); i += 2) {
            out.push_back({items[i].integer, items[i + 1].integer});
        }
        return true;
    }
    for (const Value& item : items) {
        if (item.kind == Value::Kind::Rational) {
            out.push_back(item.rational);
        } else if (item.kind == Value::Kind::Sequence && item.items.size() == 2 &&
                   item.items[0].kind == Value::Kind::Integer && item.items[1].kind == Value::Kind::Integer) {
            // Nested pairs such as [[1, 2], [3, 4]] arrive here, one inner list per rational.
            out.push_back({item.items[0].integer, item.items[1].integer});
        } else if (item.kind == Value::Kind::Integer && v.kind != Value::Kind::Sequence) {
            // A bare integer or real is accepted only as the whole value. Inside a mixed list it
            // falls through to the error, because it could be mistaken for half of a pair.
            out.push_back({item.integer, 1});
        } else if (item.kind == Value::Kind::Real && v.kind != Value::Kind::Sequence) {
            bool negative;
            uint64_t num, den;
            // This limit is the unsigned one for both rational types; encode_value applies the
            // exact range of the type afterwards. It also makes the casts to int64_t below
            // lossless.
            if (!decimal_fraction(item.real, negative, num, den) || num > 0xFFFFFFFFULL ||
                den > 0xFFFFFFFFULL) {
                error = "a real number that is not an exact fraction of 32-bit integers; give [numerator, "
                        "denominator]";
                return false;
            }
            // The sign goes on the numerator and the denominator stays positive, so -2.5 becomes
            // -5/2. SRATIONAL takes that, while RATIONAL refuses the -5 as out of range.
            out.push_back({negative ? -int64_t(num) : int64_t(num), int64_t(den)});
        } else {
            error = "expects rationals as [numerator, denominator] pairs";
            return false;
        }
    }
    return true;
}

} // namespace

Encoded encode_value(uint16_t type, const Value& value, bool le) {
    Encoded e;
    const std::string wanted = std::string(" for type ") + type_name(type);
    switch (type) {
    case TYPE_ASCII:
        if (value.kind == Value::Kind::Text) {
            e.bytes.assign(value.text.begin(), value.text.end());
        } else if (value.kind == Value::Kind::Bytes) {
            e.bytes = value.bytes;
        } else {
            return failure("expects text" + wanted);
        }
        // ASCII values end in a NUL, which is part of the count. One already present is not
        // doubled, and empty text becomes a single zero byte, so it passes the empty check at the
        // end.
        if (e.bytes.empty() || e.bytes.back() != 0) {
            e.bytes.push_back(0);
        }
        break;
    case TYPE_UNDEFINED:
        if (value.kind == Value::Kind::Bytes) {
            e.bytes = value.bytes;
        } else if (value.kind == Value::Kind::Text) {
            e.bytes.assign(value.text.begin(), value.text.end());
        } else {
            return failure("expects bytes" + wanted);
        }
        break;
    case TYPE_BYTE:
    case TYPE_SBYTE:
    case TYPE_SHORT:
    case TYPE_SSHORT:
    case TYPE_LONG:
    case TYPE_SLONG: {
        // Raw bytes are taken as they are for BYTE alone. For the other integer types they reach
        // as_integer, which refuses them.
        if (value.kind == Value::Kind::Bytes && type == TYPE_BYTE) {
            e.bytes = value.bytes;
            break;
        }
        const Range r = range_of(type);
        const std::size_t unit = type_size(type);
        for (const Value& item : elements(value)) {
            int64_t n;
            if (!as_integer(item, n)) {
                return failure("expects integers" + wanted);
            }
            // Must come before the narrowing casts below, which would silently wrap: 70000 as a
            // SHORT would turn into 4464. Negative values that pass keep their two's complement
            // bits, so -1 as an SSHORT is 0xFFFF.
            if (n < r.lo || n > r.hi) {
                return failure(std::to_string(n) + " is out of range" + wanted);
            }
            uint8_t buf[4];
            if (unit == 1) {
                buf[0] = uint8_t(n);
            } else if (unit == 2) {
                put16(buf, uint16_t(n), le);
            } else {
                put32(buf, uint32_t(n), le);
            }
            // Only the first `unit` bytes of buf have been filled.
            e.bytes.insert(e.bytes.end(), buf, buf + unit);
        }
        break;
    }
    case TYPE_RATIONAL:
    case TYPE_SRATIONAL: {
        std::vector<Rational> rs;
        std::string error;
        if (!rationals(value, rs, error)) {
            return failure(error + wanted);
        }
        const Range r = range_of(type);
        for (const Rational& q : rs) {
            for (int64_t n : {q.num, q.den}) {
                if (n < r.lo || n > r.hi) {
                    return failure(std::to_string(n) + " is out of range" + wanted);
                }
            }
            uint8_t buf[8];
            // Numerator first, then denominator, each in the chosen byte order; the pair is not
            // swapped as one 8-byte number.
            put32(buf, uint32_t(q.num), le);
            put32(buf + 4, uint32_t(q.den), le);
            e.bytes.insert(e.bytes.end(), buf, buf + 8);
        }
        break;
    }
    case TYPE_FLOAT:
    case TYPE_DOUBLE:
        for (const Value& item : elements(value)) {
            double d;
            if (item.kind == Value::Kind::Real) {
                d = item.real;
            } else if (item.kind == Value::Kind::Integer) {
                d = double(item.integer);
            } else {
                return failure("expects numbers" + wanted);
            }
            uint8_t buf[8];
            if (type == TYPE_FLOAT) {
                // Refuses finite doubles beyond the float range. Infinities and NaN skip this test
                // and are written as such, and values within range are rounded to the nearest
                // float.
                if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) {
                    return failure("a number too large" + wanted);
                }
                const float f = float(d);
                uint32_t bits;
                // memcpy reads the bit pattern without breaking the aliasing rules, and the
                // integer can then be written in either byte order.
                std::memcpy(&bits, &f, sizeof bits);
                put32(buf, bits, le);
                e.bytes.insert(e.bytes.end(), buf, buf + 4);
            } else {
                uint64_t bits;
                std::memcpy(&bits, &d, sizeof bits);
                put64(buf, bits, le);
                e.bytes.insert(e.bytes.end(), buf, buf + 8);
            }
        }
        break;
    default:
        return failure("cannot write type code " + std::to_string(type));
    }
    // Reached with no bytes by an empty list or an empty byte string.
    if (e.bytes.empty()) {
        return failure("an empty value" + wanted);
    }
    // The count is in units of the type, not in bytes: two rationals take 16 bytes and count as 2.
    e.count = uint32_t(e.bytes.size() / type_size(type));
    e.ok = true;
    return e;
}

} // namespace exif
