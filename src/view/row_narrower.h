// Streaming bilinear reduction of RGB rows: source rows go in one at a time, finished output rows
// come out as soon as both of their source rows have arrived, so only two narrowed rows are held.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class RowNarrower {
public:
    // Output row y is written to output(y), dst_width * 3 bytes.
    using Output = std::function<uint8_t*(int y)>;
    RowNarrower(int src_width, int src_height, int dst_width, int dst_height, Output output);

    // Takes the next source row (src_width * 3 bytes); returns the number of output rows finished.
    int push_row(const uint8_t* row);

private:
    struct Tap {
        int index;       // offset of the left or upper sample
        uint16_t weight; // of the right or lower sample, 0 ... 256
    };
    static std::vector<Tap> taps(int src_size, int dst_size, int stride);
    void _narrow(const uint8_t* row, uint16_t* out) const;

    int _dst_width;
    int _dst_height;
    Output _output;
    std::vector<Tap> _columns;
    std::vector<Tap> _rows;
    std::vector<uint16_t> _narrowed[2];
    int _next_source = 0;
    int _next_output = 0;
};
