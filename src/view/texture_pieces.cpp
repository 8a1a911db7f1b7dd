/*
 * Cuts a photo's height into pieces of one step, sized by the memory budget unless that would take
 * too many pieces, and maps between pieces and rows.
 */
#include "view/texture_pieces.h"

#include <algorithm>

TexturePieces TexturePieces::for_size(int width, int height) {
    TexturePieces pieces;
    if (width < 1 || height < 1)
        return pieces;
    pieces.width = width;
    pieces.height = height;
    const long long budget_rows = std::max(1LL, PIECE_BYTES / (4LL * width));
    const long long fewest_rows = (static_cast<long long>(height) + MAX_PIECES - 1) / MAX_PIECES;
    // For 8192×4096 the budget gives 1024 rows and the piece limit needs at least 342, so step is
    // 1024 and count 4.
    long long step = std::max(budget_rows / STEP_ALIGN * STEP_ALIGN, fewest_rows);
    // Changes step only when fewest_rows won; rounding that down could exceed MAX_PIECES.
    step = (step + STEP_ALIGN - 1) / STEP_ALIGN * STEP_ALIGN;
    pieces.step = static_cast<int>(std::min<long long>(step, height));
    pieces.count = (height + pieces.step - 1) / pieces.step;
    return pieces;
}

int TexturePieces::first_row(int piece) const {
    // With step 1024, piece 1 holds rows 1023 to 2048; piece 0 has no row above it.
    return std::max(0, piece * step - 1);
}

int TexturePieces::end_row(int piece) const {
    return static_cast<int>(std::min<long long>(height, (static_cast<long long>(piece) + 1) * step + 1));
}

int TexturePieces::piece_of(int y) const {
    return std::clamp(y / std::max(step, 1), 0, std::max(count - 1, 0));
}
