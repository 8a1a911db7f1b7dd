// The panel's XMP scan on any bytes as a file's contents. The first byte picks whether a stretch of the
// rest is a hole (zeroed and left out of the searched ranges, as for a sparse file) and where it lies.
#include "metadata/xmp_scan.h"

#include <algorithm>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5)
        return 0;
    const uint8_t mode = data[0];
    std::string bytes(reinterpret_cast<const char*>(data + 5), size - 5);
    std::vector<platform::DataRange> ranges;
    if (mode & 1) {
        const std::size_t n = bytes.size();
        std::size_t a = n > 0 ? std::size_t(data[1] | data[2] << 8) % (n + 1) : 0;
        std::size_t b = n > 0 ? std::size_t(data[3] | data[4] << 8) % (n + 1) : 0;
        if (a > b)
            std::swap(a, b);
        std::fill(bytes.begin() + std::ptrdiff_t(a), bytes.begin() + std::ptrdiff_t(b), '\0');
        if (a > 0)
            ranges.push_back({0, a});
        if (b < n)
            ranges.push_back({b, n});
        if (ranges.empty())
            ranges.push_back({0, 0});
    }
    const XmpFields fields = scan_xmp_bytes(bytes, ranges);
    if (mode & 2) {
        const XmpPacketBounds bounds = find_xmp_packet(bytes, ranges);
        if (bounds.found && (bounds.end > bytes.size() || bounds.begin > bounds.end))
            std::abort();
    }
    return 0;
}
