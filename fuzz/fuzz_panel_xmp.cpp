// The panel's XMP scan on any bytes as a file's contents. The first byte picks whether a stretch of the
// rest is a hole (zeroed and left out of the searched ranges, as for a sparse file) and where it lies.
#include "metadata/xmp_scan.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5)
        return 0;
    const uint8_t mode = data[0];
    QByteArray bytes(reinterpret_cast<const char*>(data + 5), static_cast<qsizetype>(size - 5));
    std::vector<platform::DataRange> ranges;
    if (mode & 1) {
        const qsizetype n = bytes.size();
        qsizetype a = n > 0 ? (data[1] | data[2] << 8) % (n + 1) : 0;
        qsizetype b = n > 0 ? (data[3] | data[4] << 8) % (n + 1) : 0;
        if (a > b)
            std::swap(a, b);
        std::fill(bytes.begin() + a, bytes.begin() + b, '\0');
        if (a > 0)
            ranges.push_back({0, std::size_t(a)});
        if (b < n)
            ranges.push_back({std::size_t(b), std::size_t(n)});
        if (ranges.empty())
            ranges.push_back({0, 0});
    }
    const XmpFields fields = scan_xmp_bytes(QByteArrayView(bytes), ranges);
    if (mode & 2) {
        const XmpPacketBounds bounds = find_xmp_packet(QByteArrayView(bytes), ranges);
        if (bounds.found && (bounds.begin < 0 || bounds.end > bytes.size() || bounds.begin > bounds.end))
            std::abort();
    }
    return 0;
}
