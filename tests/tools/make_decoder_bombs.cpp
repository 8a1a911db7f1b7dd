// Writes the decompression bomb and the scan-heavy photo into a folder, for trying them in the viewer:
//   make_decoder_bombs DIR  ->  DIR/bomb_65500.jpg, DIR/scans_5000.jpg
#include "support/jpeg_bombs.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const bool ok =
        jpeg_bombs::write_file(dir + "/bomb_65500.jpg", jpeg_bombs::progressive_grey(jpeg_bombs::bomb())) &&
        jpeg_bombs::write_file(dir + "/scans_5000.jpg",
                               jpeg_bombs::progressive_grey(jpeg_bombs::scan_heavy()));
    if (!ok)
        std::perror(dir.c_str());
    return ok ? 0 : 1;
}
