/*
 * Lays out a progressive JPEG segment by segment: quantisation table, frame header, Huffman
 * tables, then the scans, whose coded bits pass through a small bit writer. No pixels are ever
 * computed. The AC scan is built once and copied as often as the layout asks, so its size depends
 * on the block count alone.
 */
#include "support/jpeg_bombs.h"

#include <cstdio>

namespace jpeg_bombs {
namespace {

// Run category 14 is the highest, and its longest run is 2^15 − 1.
constexpr int MAX_EOB_RUN = 32767;

class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : _out(out) {}
    void put(unsigned value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            _byte = static_cast<uint8_t>((_byte << 1) | ((value >> i) & 1u));
            if (++_used == 8)
                _emit();
        }
    }
    // Pads with 1 bits, as the standard asks.
    void flush() {
        while (_used != 0)
            put(1, 1);
    }

private:
    void _emit() {
        _out.push_back(_byte);
        // Inside coded data an FF byte needs a 00 after it, or a decoder would take it for the
        // start of a marker.
        if (_byte == 0xFF)
            _out.push_back(0x00);
        _byte = 0;
        _used = 0;
    }
    std::vector<uint8_t>& _out;
    uint8_t _byte = 0;
    int _used = 0;
};

void segment(std::vector<uint8_t>& out, uint8_t marker, const std::vector<uint8_t>& body) {
    const size_t length = body.size() + 2;
    out.insert(out.end(), {0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
    out.insert(out.end(), body.begin(), body.end());
}

void start_of_scan(std::vector<uint8_t>& out, uint8_t first, uint8_t last) {
    segment(out, 0xDA, {1, 1, 0x00, first, last, 0x00});
}

// Symbols 0x00, 0x10 ... 0xE0 of the AC table are the end-of-band runs 2^r ... 2^(r+1)-1, 4-bit
// codes in that order, so run r has the code r.
void end_of_band_runs(std::vector<uint8_t>& out, long long blocks) {
    BitWriter bits(out);
    while (blocks > 0) {
        // A run of 5 has r = 2: code 0010, then 5 − 4 = 1 in two bits, 01. A full run of 32767
        // takes 4 + 14 = 18 bits.
        const int run = static_cast<int>(blocks < MAX_EOB_RUN ? blocks : MAX_EOB_RUN);
        int r = 0;
        while ((run >> (r + 1)) != 0)
            ++r;
        bits.put(static_cast<unsigned>(r), 4);
        bits.put(static_cast<unsigned>(run - (1 << r)), r);
        blocks -= run;
    }
    bits.flush();
}

} // namespace

std::vector<uint8_t> progressive_grey(const Layout& layout) {
    std::vector<uint8_t> out = {0xFF, 0xD8};
    std::vector<uint8_t> quant(65, 1);
    quant[0] = 0x00;
    segment(out, 0xDB, quant);
    // Height comes before width, each in 16 bits, so neither may exceed 65535.
    segment(out, 0xC2,
            {8, static_cast<uint8_t>(layout.height >> 8), static_cast<uint8_t>(layout.height),
             static_cast<uint8_t>(layout.width >> 8), static_cast<uint8_t>(layout.width), 1, 1, 0x11, 0});
    // DC table 0: one 1-bit code, category 0 (no change from the grey of the previous block).
    std::vector<uint8_t> dc = {0x00, 1};
    dc.resize(1 + 16, 0);
    dc.push_back(0x00);
    segment(out, 0xC4, dc);
    // No codes of one to three bits and fifteen of four bits, 0000 to 1110; JPEG does not allow a
    // code of all ones, so 1111 stays free.
    std::vector<uint8_t> ac = {0x10, 0, 0, 0, 15};
    ac.resize(1 + 16, 0);
    for (int r = 0; r < 15; ++r)
        ac.push_back(static_cast<uint8_t>(r << 4));
    segment(out, 0xC4, ac);

    // Partial blocks at the edges count as whole ones. A side of 65500 has 8188 blocks, and the
    // 67043344 blocks of the square fit in 2047 runs, about 4.6 KB.
    const long long blocks = static_cast<long long>((layout.width + 7) / 8) * ((layout.height + 7) / 8);
    if (layout.dc_scan) {
        start_of_scan(out, 0, 0);
        BitWriter bits(out);
        for (long long i = 0; i < blocks; ++i)
            bits.put(0, 1);
        bits.flush();
    }
    std::vector<uint8_t> ac_scan;
    start_of_scan(ac_scan, 1, 63);
    end_of_band_runs(ac_scan, blocks);
    for (int i = 0; i < layout.ac_scans; ++i)
        out.insert(out.end(), ac_scan.begin(), ac_scan.end());
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed even after a short write, and an error while flushing the last bytes also
    // gives false.
    return std::fclose(f) == 0 && written;
}

Layout bomb() {
    return {65500, 65500, false, 1};
}

// The DC scan and 4999 AC scans make 5000. Each AC scan covers 1024 × 512 = 524288 blocks in 17
// runs, 37 bytes before stuffing.
Layout scan_heavy() {
    return {8192, 4096, true, 4999};
}

} // namespace jpeg_bombs
