/*
 * Turns a row number into a band and an offset within it: y / BAND_ROWS picks the band, y %
 * BAND_ROWS the row inside. reset() must come first, as it sets the row size and the table that
 * the other calls index.
 */
#include "view/row_bands.h"

#include <algorithm>
#include <cstring>

void RowBands::reset(int width, int height) {
    _row_bytes = static_cast<size_t>(width) * 3;
    _height = height;
    _bands.clear();
    // Sized once, so that the writer's allocations never move the table under a reader.
    _bands.resize(static_cast<size_t>((height + BAND_ROWS - 1) / BAND_ROWS));
}

int RowBands::band_end(int y) const {
    return std::min(_height, (y / BAND_ROWS + 1) * BAND_ROWS);
}

uint8_t* RowBands::row(int y) {
    std::unique_ptr<uint8_t[]>& band = _bands[static_cast<size_t>(y / BAND_ROWS)];
    if (!band) {
        // The last band is allocated at its true size: with 300 rows, row 260 lies in a band of
        // 300 - 256 = 44.
        const int rows = band_end(y) - y / BAND_ROWS * BAND_ROWS;
        // Left uninitialised: the decode writes every byte, and untouched pages cost nothing yet.
        band.reset(new uint8_t[_row_bytes * static_cast<size_t>(rows)]);
    }
    return band.get() + static_cast<size_t>(y % BAND_ROWS) * _row_bytes;
}

const uint8_t* RowBands::row(int y) const {
    const size_t index = static_cast<size_t>(y / BAND_ROWS);
    if (index >= _bands.size())
        return nullptr;
    const uint8_t* band = _bands[index].get();
    return band ? band + static_cast<size_t>(y % BAND_ROWS) * _row_bytes : nullptr;
}

void RowBands::release_above(int rows) {
    // Rounded down, so 200 rows free band 0 but not band 1, which holds rows 128 to 255. At the
    // full height the short last band goes too, which the division would leave out.
    const size_t whole = rows >= _height ? _bands.size() : static_cast<size_t>(rows / BAND_ROWS);
    for (size_t i = 0; i < whole && i < _bands.size(); ++i)
        _bands[i].reset();
}

std::vector<uint8_t> RowBands::take_whole() {
    std::vector<uint8_t> whole;
    whole.reserve(_row_bytes * static_cast<size_t>(_height));
    for (size_t i = 0; i < _bands.size(); ++i) {
        const int first = static_cast<int>(i) * BAND_ROWS;
        const size_t bytes = _row_bytes * static_cast<size_t>(band_end(first) - first);
        // A band not held is skipped without a gap, so the rows below it move up and the buffer
        // comes out shorter.
        if (_bands[i])
            whole.insert(whole.end(), _bands[i].get(), _bands[i].get() + bytes);
        _bands[i].reset();
    }
    return whole;
}
