/*
 * Decodes UTF-8 in two stages: Qt's decoder takes the whole input first, and if it reports an
 * error, a hand-written loop decodes again from the start and leaves out the bad bytes. Nothing
 * from the failed first attempt is kept.
 */
#include "core/utf8_lenient.h"

#include <QStringDecoder>

#include <cstdint>

QString decode_utf8_dropping_invalid(const char* data, std::size_t size) {
    {
        // Valid input, the usual case, goes through Qt's fast decoder.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        // Stateless makes a sequence cut off at the end count as an error, rather than be held
        // back for a next call.
        QString whole = decoder(QByteArrayView(data, static_cast<qsizetype>(size)));
        if (!decoder.hasError())
            return whole;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    QString out;
    // Enough for any input: sequences of one to three bytes give one UTF-16 unit, and four bytes
    // give two.
    out.reserve(static_cast<qsizetype>(size));
    std::size_t i = 0;
    while (i < size) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out.append(QChar(b));
            ++i;
            continue;
        }
        int need = 0;
        char32_t cp = 0;
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            cp = b & 0x0F;
            if (b == 0xE0)
                lo = 0xA0;
            if (b == 0xED)
                hi = 0x9F; // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            cp = b & 0x07;
            // The narrowed second byte rejects overlong forms after E0 and F0, and values above
            // U+10FFFF after F4.
            if (b == 0xF0)
                lo = 0x90;
            if (b == 0xF4)
                hi = 0x8F;
        } else {
            ++i; // a stray continuation byte or a byte no sequence starts with
            continue;
        }
        std::size_t j = i + 1;
        int got = 0;
        while (got < need && j < size) {
            const unsigned char c = p[j];
            const unsigned char min = got == 0 ? lo : 0x80;
            const unsigned char max = got == 0 ? hi : 0xBF;
            if (c < min || c > max)
                break;
            // E4 BD A0 goes from 0x4 to 0x13D to 0x4F60.
            cp = (cp << 6) | (c & 0x3F);
            ++got;
            ++j;
        }
        if (got == need) {
            if (cp >= 0x10000) {
                const char32_t both[1] = {cp};
                out.append(QString::fromUcs4(both, 1));
            } else {
                out.append(QChar(static_cast<char16_t>(cp)));
            }
        }
        // j stops at the byte that did not fit, so E4 BD 41 loses two bytes and keeps the "A".
        i = j;
    }
    return out;
}
