// A decoded image held in bands of BAND_ROWS rows, each its own allocation, so that the bands already
// uploaded can go back to the system while the rows below them are still being decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class RowBands {
public:
    static constexpr int BAND_ROWS = 128;

    // Forgets any rows held; nothing is allocated until a row is asked for.
    void reset(int width, int height);

    // The writer's side: the row's band is allocated on first use. Rows of a released band are gone.
    uint8_t* row(int y);
    // Readers may use rows the writer has finished; from another thread once the writer said so.
    // Null for a row not held (released, or forgotten by a reset).
    const uint8_t* row(int y) const;
    // The first row after y's band.
    int band_end(int y) const;
    // Frees every band whose rows all lie above `rows`.
    void release_above(int rows);
    // The rows as one tightly packed buffer; the bands go as they are copied.
    std::vector<uint8_t> take_whole();

private:
    size_t _row_bytes = 0;
    int _height = 0;
    std::vector<std::unique_ptr<uint8_t[]>> _bands;
};
