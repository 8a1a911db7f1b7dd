#include "core/texture_loader.h"

#include "core/jpeg_stream.h"
#include "core/texture_decoder.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

namespace texture_loader {
namespace {

constexpr int UPLOAD_BAND_ROWS = 128;

QOpenGLFunctions* gl() {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? context->functions() : nullptr;
}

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

void report_uploaded(int width, int height, unsigned id) {
    std::printf("[Texture] Uploaded %dx%d RGB (Linear), id=%u\n", width, height, id);
    std::fflush(stdout);
}

// Rows are tightly packed; the context's previous alignment comes back afterwards, because
// QPainter's glyph uploads on the same context rely on it (left at 1, new glyphs come out sheared).
class TightRowsScope {
public:
    explicit TightRowsScope(QOpenGLFunctions* f) : _f(f) {
        _f->glGetIntegerv(GL_UNPACK_ALIGNMENT, &_saved);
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
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return id;
}

UploadResult upload_failed(QOpenGLFunctions* f, GLuint id, const QString& message) {
    f->glBindTexture(GL_TEXTURE_2D, 0);
    if (id)
        f->glDeleteTextures(1, &id);
    UploadResult result;
    result.message = message;
    return result;
}

} // namespace

QString no_gl_context() {
    return QStringLiteral("没有可用的 OpenGL 上下文");
}

QString load_failure(const QString& filepath, const QString& cause) {
    return QStringLiteral("加载图片失败: %1\n%2").arg(filepath, cause);
}

// libjpeg-turbo has SIMD inverse DCTs for 1/8, 1/4, 1/2 and 8/8 only; measured on 9400 ... 30000
// wide photos, every other M/8 scale decodes slower than the next SIMD scale above it, even after
// that one's larger narrowing (bench_texture_loader prints the table).
int choose_scale(int source_width, int source_height, int target_width, int target_height) {
    for (int scale = 1; scale < 8; scale *= 2) {
        if (JpegStream::scaled_size(source_width, scale) >= target_width &&
            JpegStream::scaled_size(source_height, scale) >= target_height)
            return scale;
    }
    return 8;
}

DecodeResult load_image_within(const QString& filepath, int max_width, int max_height) {
    DecodeResult result;
    TextureDecoder decoder;
    if (!decoder.prepare(filepath, max_width, max_height) || !decoder.run(nullptr, nullptr)) {
        result.message = load_failure(filepath, decoder.cause);
        return result;
    }
    result.ok = true;
    result.image = std::move(decoder.image);
    return result;
}

DecodeResult load_image(const QString& filepath, int max_width) {
    return load_image_within(filepath, max_width, INT_MAX);
}

int max_texture_size() {
    static int cached = 0;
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

UploadResult upload_texture(const DecodedImage& image) {
    UploadResult result;
    if (image.channels != 3) {
        result.message = QStringLiteral("RGB required, got %1 channels").arg(image.channels);
        return result;
    }
    if (image.width < 1 || image.height < 1 ||
        image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3) {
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
    drain_gl_errors(f);
    const GLuint id = create_texture(f);
    f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, image.width, image.height, 0, GL_RGB, GL_UNSIGNED_BYTE,
                    image.pixels.data());
    if (const GLenum err = f->glGetError(); err != GL_NO_ERROR)
        return upload_failed(f, id, report_gl_error(err, image.width, image.height));
    f->glBindTexture(GL_TEXTURE_2D, 0);
    report_uploaded(image.width, image.height, id);
    result.ok = true;
    result.texture = id;
    result.width = image.width;
    result.height = image.height;
    return result;
}

void delete_texture(unsigned int texture_id) {
    if (texture_id == 0)
        return;
    if (QOpenGLFunctions* f = gl()) {
        const GLuint id = texture_id;
        f->glDeleteTextures(1, &id);
    }
}

UploadResult load_and_upload(const QString& filepath, int max_width) {
    UploadResult result;
    QOpenGLFunctions* f = gl();
    if (!f) {
        result.message = load_failure(filepath, no_gl_context());
        return result;
    }
    const TightRowsScope tight_rows(f);
    const int max_size = max_texture_size();
    TextureDecoder decoder;
    if (!decoder.prepare(filepath, std::min(max_width, max_size), max_size)) {
        result.message = load_failure(filepath, decoder.cause);
        return result;
    }
    const int width = decoder.image.width;
    const int height = decoder.image.height;

    // The helper decodes into the image while this thread allocates the texture and uploads
    // every band of finished rows; GL is only touched here.
    std::mutex mutex;
    std::condition_variable changed;
    int rows_ready = 0;
    // The helper may still resize the pixel vector, so this thread never calls data() on it: the
    // helper passes the base pointer with each report of finished rows (the reservation keeps it fixed).
    const uint8_t* pixels = nullptr;
    bool decode_done = false;
    bool decode_ok = false;
    std::atomic<bool> cancel{false};
    const TextureDecoder::Progress progress = [&](int rows) {
        std::lock_guard<std::mutex> lock(mutex);
        rows_ready = rows;
        pixels = decoder.image.pixels.data();
        changed.notify_one();
    };
    const auto decode = [&] {
        bool ok = false;
        try {
            ok = decoder.run(progress, &cancel);
        } catch (...) {
            // run reports its own failures; this is one that escaped while it reported another.
        }
        std::lock_guard<std::mutex> lock(mutex);
        decode_ok = ok;
        decode_done = true;
        changed.notify_one();
    };
    std::thread helper;
    try {
        helper = std::thread(decode);
    } catch (const std::system_error&) {
        decode();
    }
    const auto finish_decode = [&] {
        if (helper.joinable())
            helper.join();
    };

    drain_gl_errors(f);
    const GLuint id = create_texture(f);
    f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    GLenum err = f->glGetError();
    int uploaded = 0;
    bool ok = false;
    while (err == GL_NO_ERROR) {
        int ready = 0;
        bool done = false;
        const uint8_t* base = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return decode_done || rows_ready - uploaded >= UPLOAD_BAND_ROWS; });
            ready = rows_ready;
            done = decode_done;
            ok = decode_ok;
            base = pixels;
        }
        if (ready > uploaded && (!done || ok)) {
            f->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, uploaded, width, ready - uploaded, GL_RGB,
                               GL_UNSIGNED_BYTE, base + static_cast<size_t>(uploaded) * width * 3);
            uploaded = ready;
            err = f->glGetError();
        }
        if (done)
            break;
    }
    if (err != GL_NO_ERROR) {
        cancel = true;
        finish_decode();
        return upload_failed(f, id, load_failure(filepath, report_gl_error(err, width, height)));
    }
    finish_decode();
    if (!ok)
        return upload_failed(
            f, id,
            load_failure(filepath, decoder.cause.isEmpty() ? QStringLiteral("解码失败") : decoder.cause));
    if (uploaded != height)
        return upload_failed(
            f, id,
            load_failure(filepath, QStringLiteral("只上传了 %1 行, 应为 %2 行").arg(uploaded).arg(height)));

    f->glBindTexture(GL_TEXTURE_2D, 0);
    report_uploaded(width, height, id);
    result.ok = true;
    result.texture = id;
    result.width = width;
    result.height = height;
    return result;
}

} // namespace texture_loader
