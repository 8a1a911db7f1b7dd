/*
 * Gets RGB pixels into OpenGL textures made of one or more pieces, from a finished image or from a
 * decode that is still running. upload_texture() does the first; upload_decode() and
 * load_and_upload() do the second by stepping a BandUpload until it ends. Both paths allocate with
 * make_pieces() unless storage is already there, copy with put_rows(), and pass the texture to the
 * caller in an UploadResult. GL calls go to the context current on the calling thread. A GL error
 * ends the upload and deletes the pieces it was writing to.
 */
#include "core/texture_loader.h"

#include "view/background_decode.h"
#include "view/jpeg_stream.h"
#include "view/texture_decoder.h"
#include "view/texture_storage.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <algorithm>
#include <climits>
#include <cstdio>

namespace texture_loader {
namespace {

// Null when no context is current on this thread; callers test for that before any GL work.
QOpenGLFunctions* gl() {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? context->functions() : nullptr;
}

// Clears errors left by earlier GL calls, so that the next glGetError() speaks for the call just
// made. The limit of 16 ends the loop even if the context reports an error on every query.
void drain_gl_errors(QOpenGLFunctions* f) {
    for (int i = 0; i < 16 && f->glGetError() != GL_NO_ERROR; ++i) {
    }
}

// The console line for a GL error; returns the failure cause for the load.
QString report_gl_error(GLenum err, int width, int height) {
    std::printf("[Texture] GL error: %u\n", static_cast<unsigned>(err));
    std::fflush(stdout);
    return QStringLiteral("纹理上传失败: OpenGL 错误 %1 (纹理 %2x%3)").arg(err).arg(width).arg(height);
}

// ids.front() needs at least one piece, so this is called only after a successful upload.
void report_uploaded(const TiledTexture& texture) {
    std::printf("[Texture] Uploaded %dx%d RGB (Linear), %d pieces, id=%u\n", texture.layout.width,
                texture.layout.height, texture.layout.count, texture.ids.front());
    std::fflush(stdout);
}

// Rows are tightly packed; the context's previous alignment comes back afterwards, because
// QPainter's glyph uploads on the same context rely on it (left at 1, new glyphs come out sheared).
class TightRowsScope {
public:
    explicit TightRowsScope(QOpenGLFunctions* f) : _f(f) {
        _f->glGetIntegerv(GL_UNPACK_ALIGNMENT, &_saved);
        // At the GL default of 4, a 5-pixel RGB row of 15 bytes would be read as 16, and each
        // later row would start further off.
        _f->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    ~TightRowsScope() { _f->glPixelStorei(GL_UNPACK_ALIGNMENT, _saved); }
    TightRowsScope(const TightRowsScope&) = delete;
    TightRowsScope& operator=(const TightRowsScope&) = delete;

private:
    QOpenGLFunctions* _f;
    GLint _saved = 4;
};

GLuint create_texture(QOpenGLFunctions* f) {
    GLuint id = 0;
    f->glGenTextures(1, &id);
    f->glBindTexture(GL_TEXTURE_2D, id);
    // There is a single mipmap level, and GL's default minifying filter expects a full chain;
    // without this line the texture would be incomplete and not sample properly.
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Sampling wraps around horizontally, so a panorama's left and right edges join; vertically it
    // stops at the edge.
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return id;
}

void delete_pieces(QOpenGLFunctions* f, const TiledTexture& texture) {
    if (!texture.empty())
        f->glDeleteTextures(static_cast<GLsizei>(texture.ids.size()), texture.ids.data());
}

// The storage of the texture's next piece; on a GL error every piece made is deleted, and the error returned.
GLenum add_piece(QOpenGLFunctions* f, TiledTexture& texture) {
    drain_gl_errors(f);
    // The new piece's index is the number of pieces made so far, which picks its row count from
    // the layout.
    const int k = static_cast<int>(texture.ids.size());
    texture.ids.push_back(create_texture(f));
    f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, texture.layout.width, texture.layout.rows(k), 0, GL_RGB,
                    GL_UNSIGNED_BYTE, nullptr);
    const GLenum error = f->glGetError();
    f->glBindTexture(GL_TEXTURE_2D, 0);
    if (error != GL_NO_ERROR) {
        delete_pieces(f, texture);
        // Cleared together with the GL names, so the caller cannot delete or use them again.
        texture = {};
    }
    return error;
}

// Every piece's storage, one allocation after the other; on a GL error none is kept and `error` says it.
TiledTexture make_pieces(QOpenGLFunctions* f, int width, int height, GLenum& error) {
    TiledTexture texture;
    texture.layout = TexturePieces::for_size(width, height);
    // A size the layout cannot divide has no pieces and makes no GL call, so an error is supplied
    // here for the caller to report.
    error = texture.layout.count > 0 ? GL_NO_ERROR : GL_INVALID_VALUE;
    while (error == GL_NO_ERROR && static_cast<int>(texture.ids.size()) < texture.layout.count)
        error = add_piece(f, texture);
    return error == GL_NO_ERROR ? texture : TiledTexture{};
}

// Rows [y, y + rows) of the image, tightly packed, into every piece that holds any of them.
void put_rows(QOpenGLFunctions* f, const TiledTexture& texture, int y, int rows, const uint8_t* pixels) {
    const TexturePieces& layout = texture.layout;
    const size_t row_bytes = static_cast<size_t>(layout.width) * 3;
    // Starts one piece before piece_of(y), because neighbouring pieces may both hold the same row;
    // a piece without any of the rows is skipped below.
    for (int k = std::max(0, layout.piece_of(y) - 1); k < layout.count && layout.first_row(k) < y + rows;
         ++k) {
        const int first = std::max(y, layout.first_row(k));
        const int end = std::min(y + rows, layout.end_row(k));
        if (first >= end)
            continue;
        f->glBindTexture(GL_TEXTURE_2D, texture.ids[static_cast<size_t>(k)]);
        // For rows 100 to 149 and a piece whose first row is 120, first is 120 and end is 150: 30
        // rows go to the piece's row 0, read from 20 rows into the pixels.
        f->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first - layout.first_row(k), layout.width, end - first,
                           GL_RGB, GL_UNSIGNED_BYTE, pixels + static_cast<size_t>(first - y) * row_bytes);
    }
    f->glBindTexture(GL_TEXTURE_2D, 0);
}

// Needs a non-null f. The returned result keeps ok false and holds no texture, since the pieces
// are gone.
UploadResult upload_failed(QOpenGLFunctions* f, const TiledTexture& texture, const QString& message) {
    f->glBindTexture(GL_TEXTURE_2D, 0);
    delete_pieces(f, texture);
    UploadResult result;
    result.message = message;
    return result;
}

} // namespace

QString no_gl_context() {
    return QStringLiteral("没有可用的 OpenGL 上下文");
}

QString load_failure(const QString& filepath, const QString& cause) {
    // Both arguments go into one arg() call, so a "%2" inside the file path is not taken for a
    // placeholder.
    return QStringLiteral("加载图片失败: %1\n%2").arg(filepath, cause);
}

// libjpeg-turbo has SIMD inverse DCTs for 1/8, 1/4, 1/2 and 8/8 only; measured on 9400 ... 30000
// wide photos, every other M/8 scale decodes slower than the next SIMD scale above it, even after
// that one's larger narrowing (bench_texture_loader prints the table).
int choose_scale(int source_width, int source_height, int target_width, int target_height) {
    // Tries 1, 2 and 4 eighths and falls back to full size. A 16000x8000 source for a 4096x2048
    // target gives 2000 and then 4000 columns, both too few, then 8000, so 4 is returned. Both
    // dimensions have to cover the target.
    for (int scale = 1; scale < 8; scale *= 2) {
        if (JpegStream::scaled_size(source_width, scale) >= target_width &&
            JpegStream::scaled_size(source_height, scale) >= target_height)
            return scale;
    }
    return 8;
}

DecodeResult load_image(const QString& filepath, int max_width) {
    DecodeResult result;
    TextureDecoder decoder;
    // Only the width is limited here; INT_MAX leaves the height open.
    if (!decoder.prepare(filepath, max_width, INT_MAX) || !decoder.run(nullptr, nullptr)) {
        result.message = load_failure(filepath, decoder.cause);
        return result;
    }
    result.ok = true;
    result.image = decoder.take_image();
    return result;
}

int max_texture_size() {
    static int cached = 0;
    // A call without a context returns 0 and leaves the cache unset, so a later call with one
    // still queries. If the query yields nothing usable, MAX_TEXTURE_WIDTH is cached instead.
    if (cached == 0) {
        QOpenGLFunctions* f = gl();
        if (!f)
            return 0;
        GLint size = 0;
        f->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
        cached = size > 0 ? size : MAX_TEXTURE_WIDTH;
    }
    return cached;
}

UploadResult upload_texture(const DecodedImage& image, const TiledTexture& into) {
    UploadResult result;
    if (image.channels != 3) {
        delete_texture(into);
        result.message = QStringLiteral("RGB required, got %1 channels").arg(image.channels);
        return result;
    }
    // put_rows() trusts the buffer to hold height rows of width * 3 bytes, so any other size is
    // refused before GL reads from it.
    if (image.width < 1 || image.height < 1 ||
        image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3) {
        delete_texture(into);
        result.message =
            QStringLiteral("图像数据不完整: %1x%2 需要 %3 字节, 实有 %4 字节")
                .arg(image.width)
                .arg(image.height)
                .arg(static_cast<qulonglong>(image.width) * static_cast<qulonglong>(image.height) * 3)
                .arg(static_cast<qulonglong>(image.pixels.size()));
        return result;
    }
    QOpenGLFunctions* f = gl();
    if (!f) {
        result.message = no_gl_context();
        return result;
    }
    const TightRowsScope tight_rows(f);
    GLenum err = GL_NO_ERROR;
    // put_rows() follows the layout of the texture, not of the image, so `into` must have been
    // made for exactly this width and height.
    const TiledTexture texture = into.empty() ? make_pieces(f, image.width, image.height, err) : into;
    if (texture.empty())
        return upload_failed(f, texture, report_gl_error(err, image.width, image.height));
    drain_gl_errors(f);
    put_rows(f, texture, 0, image.height, image.pixels.data());
    if (err = f->glGetError(); err != GL_NO_ERROR)
        return upload_failed(f, texture, report_gl_error(err, image.width, image.height));
    report_uploaded(texture);
    result.ok = true;
    result.texture = texture;
    result.width = image.width;
    result.height = image.height;
    return result;
}

void delete_texture(const TiledTexture& texture) {
    if (QOpenGLFunctions* f = gl())
        delete_pieces(f, texture);
}

DecodeLimits upload_limits(int max_width) {
    const int max_size = max_texture_size();
    if (max_size <= 0)
        return {};
    // With max_width 8192, a GL limit of 4096 gives 4096x4096, and a limit of 16384 gives
    // 8192x16384.
    return {std::min(max_width, max_size), max_size};
}

UploadResult load_and_upload(const QString& filepath, int max_width) {
    // Checked before the decode is created, so no decoding is started for an upload that could not
    // happen.
    if (!gl()) {
        UploadResult result;
        result.message = load_failure(filepath, no_gl_context());
        return result;
    }
    BackgroundDecode decode(filepath, upload_limits(max_width));
    return upload_decode(decode);
}

UploadResult upload_decode(BackgroundDecode& decode, const TiledTexture& into) {
    BandUpload upload(decode, into);
    decode.wait_for(0);
    // The latest possible deadline lets a step take all the rows it found ready. The wait then
    // asks for one more band than has been uploaded, instead of spinning on step().
    while (!upload.step(std::chrono::steady_clock::time_point::max()))
        decode.wait_for(upload.rows_uploaded() + RowBands::BAND_ROWS);
    return upload.result();
}

TiledTexture new_texture(int width, int height, const std::function<bool()>& between_pieces) {
    QOpenGLFunctions* f = gl();
    if (!f)
        return {};
    TiledTexture texture;
    texture.layout = TexturePieces::for_size(width, height);
    while (static_cast<int>(texture.ids.size()) < texture.layout.count) {
        if (add_piece(f, texture) != GL_NO_ERROR)
            return {};
        const bool more = static_cast<int>(texture.ids.size()) < texture.layout.count;
        // Not called after the last piece: three pieces give two calls.
        if (more && between_pieces && !between_pieces()) {
            delete_pieces(f, texture);
            return {};
        }
    }
    return texture;
}

BandUpload::BandUpload(BackgroundDecode& decode, const TiledTexture& into, Storage storage)
    : _decode(decode), _into(into), _storage_place(storage) {
    _decode.stream_rows();
}

// Defined here, where TextureStorage is a complete type, as the unique_ptr needs it to delete the
// object. GL textures are not deleted by this, so an unfinished upload is ended with cancel()
// first.
BandUpload::~BandUpload() = default;

bool BandUpload::settled() const {
    return !_storage || _storage->ready();
}

// Deletes the texture being written, or `into` if none was taken up yet; without a context there
// is nothing to delete with. Returns true so that step() can end with it directly.
bool BandUpload::_fail(const QString& message) {
    if (QOpenGLFunctions* f = gl())
        upload_failed(f, _texture.empty() ? _into : _texture, message);
    _texture = {};
    _ended = true;
    _result = {};
    _result.message = message;
    return true;
}

void BandUpload::cancel() {
    if (_ended)
        return;
    // step() puts `into` itself in _texture when it writes over it, and that one stays with the
    // caller.
    if (!_texture.empty() && _texture != _into)
        delete_texture(_texture);
    _texture = {};
    _ended = true;
    _result = {};
    _result.message = load_failure(_decode.filepath, QStringLiteral("已取消"));
}

bool BandUpload::step(std::chrono::steady_clock::time_point deadline) {
    if (_ended)
        return true;
    const QString& filepath = _decode.filepath;
    QOpenGLFunctions* f = gl();
    if (!f)
        return _fail(load_failure(filepath, no_gl_context()));
    // One snapshot serves the whole step; rows finished after it wait for the next step.
    const BackgroundDecode::Progress state = _decode.progress();
    // Tested before `planned`, because a decode that fails before planning would otherwise keep
    // step() returning false.
    if (state.done && !state.ok)
        return _fail(load_failure(filepath, _decode.cause()));
    if (!state.planned)
        return false;

    // The decode threads fill the image while this thread allocates the texture and uploads every
    // band of finished rows; GL is only touched here.
    const int width = _decode.width();
    const int height = _decode.height();
    if (_texture.empty() && _into.empty() && _storage_place == Storage::ASIDE) {
        if (!_storage)
            _storage = std::make_unique<TextureStorage>(width, height);
        // Each step that finds the storage unfinished permits further work on it and returns, so
        // no rows are uploaded until the texture exists.
        if (!_storage->ready()) {
            _storage->allow_piece();
            return false;
        }
        // Empty when it could not be made aside: then it is made here, and a GL error reported as such.
        _texture = _storage->take();
    }
    const TightRowsScope tight_rows(f);
    GLenum err = GL_NO_ERROR;
    if (_texture.empty())
        _texture = _into.empty() ? make_pieces(f, width, height, err) : _into;
    if (_texture.empty())
        return _fail(load_failure(filepath, report_gl_error(err, width, height)));
    drain_gl_errors(f);
    const std::unique_lock<std::mutex> rows_held = _decode.hold_rows();
    while (err == GL_NO_ERROR && _uploaded < state.rows_ready) {
        // One call per band of the decode, the rows of which lie together; a band goes once uploaded.
        const uint8_t* first = _decode.row(_uploaded);
        if (!first)
            break; // the decode failed since; a later step reports why
        // With 128 rows uploaded, a band ending at 256 and 200 rows ready, 72 rows go now and the
        // next step resumes at row 200.
        const int rows = std::min(_decode.band_end(_uploaded), state.rows_ready) - _uploaded;
        put_rows(f, _texture, _uploaded, rows, first);
        _uploaded += rows;
        _decode.release_above(_uploaded);
        err = f->glGetError();
        // Checked after a band rather than before, so a step with rows available makes progress
        // even when its deadline has already passed.
        if (std::chrono::steady_clock::now() >= deadline)
            break;
    }
    if (err != GL_NO_ERROR)
        return _fail(load_failure(filepath, report_gl_error(err, width, height)));
    if (_uploaded < height)
        return false;

    report_uploaded(_texture);
    // From here the texture belongs to the holder of the result; a later cancel() returns early
    // and leaves it alone.
    _ended = true;
    _result.ok = true;
    _result.texture = _texture;
    _result.width = width;
    _result.height = height;
    return true;
}

} // namespace texture_loader
