/*
 * Decodes a JPEG from a file or from memory into RGB rows, a few at a time, with libjpeg. Opening
 * creates the decompressor, attaches a source and reads the header; after that come an optional
 * set_scale and set_cancel, then start, then read_rows until the image ends. The libjpeg state
 * lives in one Session, and library calls that can fail run inside guarded functions that turn its
 * error jumps into return values. Failures leave their Chinese text in _error through _fail. CMYK
 * images pass through a buffer of their own and are converted to RGB here.
 */
#include "view/jpeg_stream.h"

#include "platform/file_ops.h"
#include "utils/error_text.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace {

constexpr size_t SOURCE_BUFFER_SIZE = 64 * 1024;
constexpr int CMYK_CHUNK_ROWS = 16;

// Why a decode was stopped from outside libjpeg's own errors.
enum class Stop { NONE, CANCELLED, TOO_MANY_SCANS };

// libjpeg reports through these callbacks; the jump lands in the guarded function that made the
// library call, whose frame holds no object with a destructor.
struct ErrorSink {
    // First member, because the callbacks cast cinfo->err back to ErrorSink; the same holds for
    // pub in ProgressHook and FileSource.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
    Stop stop;
};

// libjpeg calls this before each row of input it absorbs and each call for output rows, also while
// jpeg_start_decompress reads every scan of a multi-scan file.
struct ProgressHook {
    jpeg_progress_mgr pub;
    const std::atomic<bool>* cancel;
};

// Warnings after which the remaining rows would be padding or garbage.
bool is_fatal_warning(int code) {
    return code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE ||
           code == JWRN_MUST_RESYNC;
}

[[noreturn]] void jump_with_message(j_common_ptr cinfo) {
    auto* sink = reinterpret_cast<ErrorSink*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, sink->text);
    std::longjmp(sink->jump, 1);
}

void on_error_exit(j_common_ptr cinfo) {
    jump_with_message(cinfo);
}

void on_emit_message(j_common_ptr cinfo, int msg_level) {
    // Warnings arrive with a negative level, trace messages with zero or more. Warnings outside
    // the list are dropped, so a slightly damaged photo still decodes.
    if (msg_level < 0 && is_fatal_warning(cinfo->err->msg_code))
        jump_with_message(cinfo);
}

void on_output_message(j_common_ptr) {}

[[noreturn]] void jump_with_stop(j_common_ptr cinfo, Stop stop) {
    auto* sink = reinterpret_cast<ErrorSink*>(cinfo->err);
    // Leaves text untouched, so decode_cause must look at stop before it uses the message.
    sink->stop = stop;
    std::longjmp(sink->jump, 1);
}

void on_progress(j_common_ptr cinfo) {
    const auto* hook = reinterpret_cast<const ProgressHook*>(cinfo->progress);
    if (hook->cancel && hook->cancel->load(std::memory_order_relaxed))
        jump_with_stop(cinfo, Stop::CANCELLED);
    // A file with exactly MAX_SCANS scans still passes. The limit bounds the time that start can
    // take on a multi-scan file.
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > JpegStream::MAX_SCANS)
        jump_with_stop(cinfo, Stop::TOO_MANY_SCANS);
}

struct FileSource {
    jpeg_source_mgr pub;
    platform::InputFile* file;
    bool at_start;
    JOCTET buffer[SOURCE_BUFFER_SIZE];
};

void source_init(j_decompress_ptr) {}

boolean source_fill(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<FileSource*>(cinfo->src);
    const std::int64_t n = src->file->read(src->buffer, SOURCE_BUFFER_SIZE);
    if (n < 0)
        ERREXIT(cinfo, JERR_FILE_READ);
    if (n == 0) {
        if (src->at_start)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // on_emit_message treats this warning as fatal and jumps, so a truncated file fails here
        // instead of going on with padding.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        src->pub.next_input_byte = src->buffer;
        src->pub.bytes_in_buffer = 2;
        return TRUE;
    }
    src->at_start = false;
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = static_cast<size_t>(n);
    return TRUE;
}

void source_skip(j_decompress_ptr cinfo, long num_bytes) {
    auto* src = reinterpret_cast<FileSource*>(cinfo->src);
    if (num_bytes <= 0)
        return;
    // Skips by reading on rather than seeking. With 30,000 bytes buffered, a skip of 100,000
    // leaves 70,000, then 4,464 after a full buffer of 65,536, and the pointer moves by that rest
    // in the next one. If the file ends first, source_fill jumps out of the loop.
    while (num_bytes > static_cast<long>(src->pub.bytes_in_buffer)) {
        num_bytes -= static_cast<long>(src->pub.bytes_in_buffer);
        source_fill(cinfo);
    }
    src->pub.next_input_byte += num_bytes;
    src->pub.bytes_in_buffer -= static_cast<size_t>(num_bytes);
}

void source_term(j_decompress_ptr) {}

// 255 * 255 products back to 0 ... 255, rounded.
inline uint8_t div255(unsigned v) {
    // Gives v / 255 without a division: for 200 * 100 = 20,000, 20,128 + 78 = 20,206, and shifted
    // right by 8 that is 78. The largest product, 65,025, gives exactly 255.
    return static_cast<uint8_t>((v + 128 + ((v + 128) >> 8)) >> 8);
}

} // namespace

// libjpeg keeps pointers to err, src and progress inside cinfo, so these must stay at one address
// while the decompressor lives; holding them in one heap object ensures it. created tells whether
// jpeg_destroy_decompress is still owed.
struct JpegStream::Session {
    jpeg_decompress_struct cinfo;
    ErrorSink err;
    FileSource src;
    ProgressHook progress;
    platform::InputFile file;
    bool created = false;
};

namespace {

// Each guarded call owns no C++ object, so the longjmp out of libjpeg skips no destructor. Creating
// the decompressor and the memory source allocate, so they can jump too.
bool guarded_create(jpeg_decompress_struct* cinfo, ErrorSink* err) {
    // Each guarded function arms the jump again, because a jmp_buf is dead once the function that
    // called setjmp has returned.
    if (setjmp(err->jump))
        return false;
    jpeg_create_decompress(cinfo);
    return true;
}

bool guarded_mem_src(jpeg_decompress_struct* cinfo, ErrorSink* err, const uint8_t* data, size_t size) {
    if (setjmp(err->jump))
        return false;
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    return true;
}

bool guarded_read_header(jpeg_decompress_struct* cinfo, ErrorSink* err) {
    if (setjmp(err->jump))
        return false;
    jpeg_read_header(cinfo, TRUE);
    return true;
}

bool guarded_has_multiple_scans(jpeg_decompress_struct* cinfo, ErrorSink* err, bool* multiple) {
    if (setjmp(err->jump))
        return false;
    *multiple = jpeg_has_multiple_scans(cinfo) == TRUE;
    return true;
}

bool guarded_calc_dimensions(jpeg_decompress_struct* cinfo, ErrorSink* err) {
    if (setjmp(err->jump))
        return false;
    jpeg_calc_output_dimensions(cinfo);
    return true;
}

bool guarded_start(jpeg_decompress_struct* cinfo, ErrorSink* err) {
    if (setjmp(err->jump))
        return false;
    // jpeg_start_decompress returns FALSE only when a source suspends, which source_fill never
    // does: it returns TRUE or jumps.
    return jpeg_start_decompress(cinfo) == TRUE;
}

int guarded_read(jpeg_decompress_struct* cinfo, ErrorSink* err, JSAMPARRAY rows, int count) {
    if (setjmp(err->jump))
        return -1;
    // jpeg_read_scanlines may return fewer rows than asked, hence the loop. A result below count
    // means that the image has ended; after an error the result is -1, even if some rows were
    // already filled.
    int got = 0;
    while (got < count && cinfo->output_scanline < cinfo->output_height) {
        const JDIMENSION n = jpeg_read_scanlines(cinfo, rows + got, static_cast<JDIMENSION>(count - got));
        if (n == 0)
            break;
        got += static_cast<int>(n);
    }
    return got;
}

// The library's English message in Chinese; a truncated file reads "文件不完整（…）".
QString library_text(const ErrorSink& err, const QString& fallback) {
    return QString::fromStdString(
        chinese_error_text(QString::fromLocal8Bit(err.text).toStdString(), fallback.toStdString()));
}

QString decode_cause(const ErrorSink& err) {
    switch (err.stop) {
    case Stop::CANCELLED:
        return QStringLiteral("已取消");
    case Stop::TOO_MANY_SCANS:
        return QStringLiteral("JPEG 文件的扫描超过 %1 次，已拒绝解码（正常照片只有十几次）")
            .arg(JpegStream::MAX_SCANS);
    case Stop::NONE:
        break;
    }
    return library_text(err, QStringLiteral("JPEG 数据损坏"));
}

} // namespace

JpegStream::JpegStream() : _session(std::make_unique<Session>()) {}

JpegStream::~JpegStream() {
    if (_session->created)
        jpeg_destroy_decompress(&_session->cinfo);
}

bool JpegStream::_fail(const QString& cause) {
    _error = cause;
    return false;
}

void JpegStream::release() {
    Session& s = *_session;
    if (s.created)
        jpeg_destroy_decompress(&s.cinfo);
    s.created = false;
    s.file.close();
}

bool JpegStream::open(const QString& path) {
    Session& s = *_session;
    // Refuses a FIFO or a device at once; other programs may still rename or delete the photo meanwhile.
    const platform::FileResult opened = s.file.open(path.toStdString());
    if (!opened.ok)
        return _fail(
            QStringLiteral("无法打开文件: %1").arg(QString::fromStdString(chinese_error_text(opened.error))));
    if (s.file.size() == 0)
        return _fail(QStringLiteral("文件为空 (0 字节)"));

    if (!_create())
        return false;
    s.src.pub.init_source = source_init;
    s.src.pub.fill_input_buffer = source_fill;
    s.src.pub.skip_input_data = source_skip;
    s.src.pub.resync_to_restart = jpeg_resync_to_restart;
    s.src.pub.term_source = source_term;
    // An empty buffer makes libjpeg call source_fill for the first byte.
    s.src.pub.next_input_byte = nullptr;
    s.src.pub.bytes_in_buffer = 0;
    s.src.file = &s.file;
    s.src.at_start = true;
    s.cinfo.src = &s.src.pub;
    return _read_header();
}

bool JpegStream::open_memory(const uint8_t* data, size_t size) {
    if (data == nullptr || size == 0)
        return _fail(QStringLiteral("文件为空 (0 字节)"));
    if (!_create())
        return false;
    // jpeg_mem_src copies nothing, so the caller must keep data alive and unchanged until the last
    // row is read.
    if (!guarded_mem_src(&_session->cinfo, &_session->err, data, size))
        return _fail(QStringLiteral("JPEG 解码失败: %1")
                         .arg(library_text(_session->err, QStringLiteral("JPEG 数据损坏"))));
    return _read_header();
}

bool JpegStream::_create() {
    Session& s = *_session;
    // The error manager must be in place before creation, which may already fail;
    // jpeg_create_decompress keeps this pointer while it clears the rest of cinfo. That is why the
    // memory limit and the progress hook are set only afterwards.
    s.cinfo.err = jpeg_std_error(&s.err.pub);
    s.err.pub.error_exit = on_error_exit;
    s.err.pub.emit_message = on_emit_message;
    s.err.pub.output_message = on_output_message;
    s.err.text[0] = '\0';
    s.err.stop = Stop::NONE;
    // A create that fails half-way leaves the memory manager null or set up, and
    // jpeg_destroy_decompress frees whatever it holds in either case.
    s.created = true;
    if (!guarded_create(&s.cinfo, &s.err))
        return _fail(QStringLiteral("无法创建 JPEG 解码器: %1")
                         .arg(library_text(s.err, QStringLiteral("解码器错误"))));
    // A second line behind the texture decoder's check of whole_image_bytes(): libjpeg fails a
    // whole-image buffer over this (it has no backing store) instead of allocating it. Its row buffers
    // count too, hence the margin.
    s.cinfo.mem->max_memory_to_use = static_cast<long>(MEMORY_BUDGET + MEMORY_BUDGET / 4);
    s.progress.pub.progress_monitor = on_progress;
    // Opening resets the flag, so set_cancel has to come after open or open_memory and before the
    // long calls.
    s.progress.cancel = nullptr;
    s.cinfo.progress = &s.progress.pub;
    return true;
}

bool JpegStream::_read_header() {
    Session& s = *_session;
    if (!guarded_read_header(&s.cinfo, &s.err))
        return _fail(QStringLiteral("无法读取 JPEG 文件头: %1")
                         .arg(library_text(s.err, QStringLiteral("JPEG 文件头无效"))));

    switch (s.cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
        s.cinfo.out_color_space = JCS_RGB;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        // Adobe's CMYK files hold inverted inks; libjpeg turns YCCK into that same CMYK.
        s.cinfo.out_color_space = JCS_CMYK;
        _cmyk = true;
        _inverted_cmyk = s.cinfo.saw_Adobe_marker;
        break;
    default:
        return _fail(QStringLiteral("不支持的 JPEG 颜色空间 (%1 个分量)").arg(s.cinfo.num_components));
    }
    bool multiple_scans = false;
    if (!guarded_has_multiple_scans(&s.cinfo, &s.err, &multiple_scans))
        return _fail(QStringLiteral("无法读取 JPEG 文件头: %1")
                         .arg(library_text(s.err, QStringLiteral("JPEG 文件头无效"))));
    // Stays 0 for a single-scan file, which libjpeg decodes row by row without holding all
    // coefficients.
    _whole_image_bytes = 0;
    if (multiple_scans) {
        // The coefficient buffer that jdcoefct.c allocates: every block of every component, rounded up
        // to whole MCUs, whatever the output scale.
        for (int ci = 0; ci < s.cinfo.num_components; ++ci) {
            const jpeg_component_info& c = s.cinfo.comp_info[ci];
            // Example for a 4000 x 3000 photo with chroma halved both ways: luma has 500 x 375
            // blocks and factors of 2, giving 250 by 188 MCUs, so 500 x 376 = 188,000 blocks. Each
            // chroma component has 250 x 188 = 47,000. At 64 coefficients of 2 bytes, the 282,000
            // blocks take 36,096,000 bytes.
            const unsigned long long columns = (c.width_in_blocks + c.h_samp_factor - 1) / c.h_samp_factor;
            const unsigned long long rows = (c.height_in_blocks + c.v_samp_factor - 1) / c.v_samp_factor;
            _whole_image_bytes +=
                columns * c.h_samp_factor * rows * c.v_samp_factor * DCTSIZE2 * sizeof(JCOEF);
        }
    }
    return true;
}

unsigned long long JpegStream::whole_image_bytes() const {
    return _whole_image_bytes;
}

bool JpegStream::progressive() const {
    return _session->cinfo.progressive_mode == TRUE;
}

void JpegStream::set_cancel(const std::atomic<bool>* cancel) {
    // Only the pointer is kept, so the flag must outlive the decode. Null turns cancelling off.
    _session->progress.cancel = cancel;
}

int JpegStream::width() const {
    return static_cast<int>(_session->cinfo.image_width);
}
int JpegStream::height() const {
    return static_cast<int>(_session->cinfo.image_height);
}
int JpegStream::output_width() const {
    return static_cast<int>(_session->cinfo.output_width);
}
int JpegStream::output_height() const {
    return static_cast<int>(_session->cinfo.output_height);
}
int JpegStream::rows_read() const {
    return static_cast<int>(_session->cinfo.output_scanline);
}

int JpegStream::scaled_size(int size, int scale_eighths) {
    // Rounds up, as libjpeg does: 1001 at 4 eighths is (4004 + 7) / 8 = 501. The product is formed
    // in long long, as it could exceed an int.
    return static_cast<int>((static_cast<long long>(size) * scale_eighths + 7) / 8);
}

bool JpegStream::set_scale(int scale_eighths) {
    Session& s = *_session;
    s.cinfo.scale_num = static_cast<unsigned>(scale_eighths);
    s.cinfo.scale_denom = 8;
    // Works out output_width and output_height now, so that the caller can size its buffers before
    // start. The scale can be chosen only between opening and start.
    if (!guarded_calc_dimensions(&s.cinfo, &s.err))
        return _fail(
            QStringLiteral("JPEG 解码失败: %1").arg(library_text(s.err, QStringLiteral("JPEG 数据损坏"))));
    return true;
}

bool JpegStream::start() {
    Session& s = *_session;
    if (!guarded_start(&s.cinfo, &s.err))
        return _fail(s.err.stop == Stop::NONE ? QStringLiteral("JPEG 解码失败: %1").arg(decode_cause(s.err))
                                              : decode_cause(s.err));
    // Sized only now that output_width is final: 16 rows of 4 bytes per pixel, reused by each
    // read_rows call.
    if (_cmyk)
        _cmyk_rows.resize(static_cast<size_t>(s.cinfo.output_width) * 4 * CMYK_CHUNK_ROWS);
    return true;
}

int JpegStream::read_rows(uint8_t* const* rows, int count) {
    Session& s = *_session;
    if (!_cmyk) {
        const int got = guarded_read(&s.cinfo, &s.err, const_cast<JSAMPARRAY>(rows), count);
        if (got < 0)
            _fail(decode_cause(s.err));
        return got;
    }
    const size_t width = s.cinfo.output_width;
    int done = 0;
    while (done < count) {
        JSAMPROW chunk[CMYK_CHUNK_ROWS];
        const int want = std::min(CMYK_CHUNK_ROWS, count - done);
        for (int i = 0; i < want; ++i)
            chunk[i] = _cmyk_rows.data() + static_cast<size_t>(i) * width * 4;
        const int got = guarded_read(&s.cinfo, &s.err, chunk, want);
        if (got < 0) {
            _fail(decode_cause(s.err));
            return -1;
        }
        for (int i = 0; i < got; ++i) {
            const uint8_t* in = chunk[i];
            uint8_t* out = rows[done + i];
            for (size_t x = 0; x < width; ++x, in += 4, out += 3) {
                // From here 255 means no ink. Plain C of 55 and K of 155 become 200 and 100, and
                // red is 200 * 100 / 255 = 78; an inverted file stores 200 and 100 directly.
                const unsigned c = _inverted_cmyk ? in[0] : 255u - in[0];
                const unsigned m = _inverted_cmyk ? in[1] : 255u - in[1];
                const unsigned y = _inverted_cmyk ? in[2] : 255u - in[2];
                const unsigned k = _inverted_cmyk ? in[3] : 255u - in[3];
                out[0] = div255(c * k);
                out[1] = div255(m * k);
                out[2] = div255(y * k);
            }
        }
        done += got;
        // A short turn means the image has ended; asking again would give 0 rows.
        if (got < want)
            break;
    }
    return done;
}
