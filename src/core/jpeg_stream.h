// Row-by-row JPEG decoding on libjpeg-turbo: every libjpeg failure becomes a message, never a jump
// across C++ frames, and every output row is 8-bit RGB whatever the file's colour space.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class JpegStream {
public:
    JpegStream();
    ~JpegStream();
    JpegStream(const JpegStream&) = delete;
    JpegStream& operator=(const JpegStream&) = delete;

    // Opens the file and reads its header; false with error() set on failure.
    bool open(const QString& path);
    // The same on a whole JPEG file already in memory; the bytes must outlive the stream.
    bool open_memory(const uint8_t* data, size_t size);
    int width() const;
    int height() const;

    // Picks the DCT scale scale_eighths/8 (1 ... 8) and computes the size it delivers.
    bool set_scale(int scale_eighths);
    int output_width() const;
    int output_height() const;

    bool start();
    // Decodes up to count RGB rows (output_width() * 3 bytes each) in order; returns how many
    // rows were written, or -1 on failure.
    int read_rows(uint8_t* const* rows, int count);
    int rows_read() const;

    const QString& error() const { return _error; }

    // Ends the decode and closes the file; the stream reads nothing after this.
    void release();

    // Width or height that a decode at scale_eighths/8 delivers for a source size.
    static int scaled_size(int size, int scale_eighths);

private:
    struct Session;
    bool _fail(const QString& cause);
    bool _create();
    bool _read_header();

    std::unique_ptr<Session> _session;
    std::vector<uint8_t> _cmyk_rows;
    QString _error;
    bool _cmyk = false;
    bool _inverted_cmyk = false;
};
