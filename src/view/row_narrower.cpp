/*
 * Reduces an image in two steps, with the sample positions and weights worked out once in the
 * constructor. push_row() first narrows a source row to the output width in 256ths, then blends
 * the two held rows for whichever output rows are now complete. Source rows must come in order
 * from the top, since they are numbered by counting the calls.
 */
#include "view/row_narrower.h"

#include <algorithm>
#include <cmath>
#include <utility>

RowNarrower::RowNarrower(int src_width, int src_height, int dst_width, int dst_height, Output output)
    : _dst_width(dst_width), _dst_height(dst_height), _output(std::move(output)),
      _columns(taps(src_width, dst_width, 3)), _rows(taps(src_height, dst_height, 1)) {
    for (auto& row : _narrowed)
        row.resize(static_cast<size_t>(dst_width) * 3);
}

// Pixel centres line up: output i samples the source at (i + 0.5) * src / dst - 0.5.
std::vector<RowNarrower::Tap> RowNarrower::taps(int src_size, int dst_size, int stride) {
    std::vector<Tap> result(static_cast<size_t>(dst_size));
    const double step = static_cast<double>(src_size) / dst_size;
    for (int i = 0; i < dst_size; ++i) {
        // Going from 4 samples to 2, the step is 2 and the positions are 0.5 and 2.5: left samples
        // 0 and 2, weight 128 for both.
        const double pos = std::clamp((i + 0.5) * step - 0.5, 0.0, static_cast<double>(src_size - 1));
        int left = static_cast<int>(pos);
        int weight = static_cast<int>(std::lround((pos - left) * 256.0));
        if (left >= src_size - 1) {
            // The last sample: weigh it fully from its left neighbour so no read passes the row.
            left = std::max(src_size - 2, 0);
            weight = src_size > 1 ? 256 : 0;
        }
        result[static_cast<size_t>(i)] = {left * stride, static_cast<uint16_t>(weight)};
    }
    return result;
}

void RowNarrower::_narrow(const uint8_t* row, uint16_t* out) const {
    const Tap* column = _columns.data();
    for (int x = 0; x < _dst_width; ++x, out += 3) {
        const uint8_t* p = row + column[x].index;
        const unsigned w = column[x].weight;
        const unsigned v = 256 - w;
        // At most 255 * 256 = 65280, so the sum fits 16 bits; the scaling by 256 stays in until
        // blend_rows() shifts it out.
        out[0] = static_cast<uint16_t>(p[0] * v + p[3] * w);
        out[1] = static_cast<uint16_t>(p[1] * v + p[4] * w);
        out[2] = static_cast<uint16_t>(p[2] * v + p[5] * w);
    }
}

namespace {

// Separate function with restrict pointers so that the compiler vectorises the blend.
void blend_rows(const uint16_t* __restrict upper, const uint16_t* __restrict lower, unsigned weight,
                uint8_t* __restrict out, int count) {
    // The two passes scale by 256 * 256 in all, hence the shift by 16; adding 32768 rounds to
    // nearest, and a full 255 comes back as 255.
    const unsigned keep = 256 - weight;
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>((upper[i] * keep + lower[i] * weight + 32768u) >> 16);
}

} // namespace

int RowNarrower::push_row(const uint8_t* row) {
    const int source = _next_source++;
    if (_next_output >= _dst_height)
        return 0;
    // Rows above the next output's upper row are never sampled again.
    const Tap* next = &_rows[static_cast<size_t>(_next_output)];
    // From 8 rows to 2, the outputs sample rows 1 and 2, then 5 and 6, so rows 0, 3 and 4 are
    // dropped here without being narrowed.
    if (source < next->index)
        return 0;
    // Neighbouring rows differ in parity, so a new row replaces the one two before it and the
    // upper row of a pair survives until its lower one arrives.
    _narrow(row, _narrowed[source & 1].data());

    int finished = 0;
    const int count = _dst_width * 3;
    while (_next_output < _dst_height) {
        const Tap& tap = _rows[static_cast<size_t>(_next_output)];
        // With weight 0 the row below adds nothing, so the output need not wait for it.
        const int lower = tap.weight > 0 ? tap.index + 1 : tap.index;
        if (lower > source)
            break;
        uint8_t* out = _output(_next_output);
        blend_rows(_narrowed[tap.index & 1].data(), _narrowed[lower & 1].data(), tap.weight, out, count);
        ++_next_output;
        ++finished;
    }
    return finished;
}
