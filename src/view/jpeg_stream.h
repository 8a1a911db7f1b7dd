// Row-by-row JPEG decoding on libjpeg-turbo: every libjpeg failure becomes a message, never a jump
// across C++ frames, and every output row is 8-bit RGB whatever the file's colour space. A decode that
// passes the memory budget or an absurd number of scans is stopped.
#pragma once

#include <QString>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class JpegStream {
public:
    // What libjpeg may hold for one decode; a multi-scan file keeps every DCT coefficient of the
    // whole image until its last scan (2 bytes each), so a small file can declare gigabytes of them.
    static constexpr size_t MEMORY_BUDGET = size_t(192) << 20;
    // Real progressive photos have about ten scans; each scan is a pass over the whole image.
    static constexpr int MAX_SCANS = 500;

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

    // Bytes of DCT coefficients the decode keeps for the whole image, whatever the scale; 0 for a
    // single-scan file.
    unsigned long long whole_image_bytes() const;
    bool progressive() const;

    // Set before start(): the decode stops with error() "已取消" soon after the flag is set.
    void set_cancel(const std::atomic<bool>* cancel);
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
    unsigned long long _whole_image_bytes = 0;
    bool _cmyk = false;
    bool _inverted_cmyk = false;
};
