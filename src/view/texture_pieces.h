// A photo's texture as horizontal pieces, each a GL texture of its own. A driver allocates and fills each
// piece's storage on its own, so no single allocation holds the shared GL state for long (llvmpipe zeroes
// 128 MB for an 8192×4096 photo in one go otherwise, and every context sharing with it waits).
// Each piece also holds the row next to it of each neighbour: bilinear filtering across a seam then
// reads the same rows as it would in one whole texture.
#pragma once

#include <vector>

struct TexturePieces {
    static constexpr int MAX_PIECES = 12;
    // What a piece is kept to unless the photo would need more than MAX_PIECES; drivers store RGB8 as
    // four bytes a texel.
    static constexpr long long PIECE_BYTES = 32LL << 20;
    // Piece boundaries fall on the decode's bands.
    static constexpr int STEP_ALIGN = 128;

    int width = 0;
    int height = 0;
    int step = 0; // rows each piece shows; the last may show fewer
    int count = 0;

    static TexturePieces for_size(int width, int height);
    // The rows a piece holds, its neighbours' included: [first_row, end_row).
    int first_row(int piece) const;
    int end_row(int piece) const;
    int rows(int piece) const { return end_row(piece) - first_row(piece); }
    // The piece that shows row y.
    int piece_of(int y) const;

    friend bool operator==(const TexturePieces& a, const TexturePieces& b) {
        return a.width == b.width && a.height == b.height && a.step == b.step && a.count == b.count;
    }
};

// A photo's texture: one GL name per piece, or none.
struct TiledTexture {
    TexturePieces layout;
    std::vector<unsigned int> ids;

    bool empty() const { return ids.empty(); }
    friend bool operator==(const TiledTexture& a, const TiledTexture& b) {
        return a.layout == b.layout && a.ids == b.ids;
    }
    friend bool operator!=(const TiledTexture& a, const TiledTexture& b) { return !(a == b); }
};
