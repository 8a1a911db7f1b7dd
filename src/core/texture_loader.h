// Decodes a panorama JPEG to 8-bit RGB no wider than the texture limit and uploads it as a GL texture.
#pragma once

#include "view/texture_pieces.h"

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class BackgroundDecode;
class TextureStorage;

namespace texture_loader {

constexpr int MAX_TEXTURE_WIDTH = 8192;

// The cause given when a load finds no GL context to upload into.
QString no_gl_context();

// How every failed load is reported: "加载图片失败: {filepath}", a line break, the cause.
QString load_failure(const QString& filepath, const QString& cause);

struct DecodedImage {
    int width = 0;
    int height = 0;
    int channels = 3;
    std::vector<uint8_t> pixels; // rows top first, tightly packed
};

struct DecodeResult {
    bool ok = false;
    DecodedImage image;
    QString message; // "加载图片失败: {filepath}\n{cause}" on failure
};

DecodeResult load_image(const QString& filepath, int max_width = MAX_TEXTURE_WIDTH);

// The largest decode that goes into one texture.
struct DecodeLimits {
    int max_width = 0;
    int max_height = 0;
};

struct UploadResult {
    bool ok = false;
    TiledTexture texture;
    int width = 0;
    int height = 0;
    QString message;
};

// These need a current GL context. Given `into`, a texture of exactly the image's size, the pixels are
// written over its storage instead of into a new texture; it is the result's texture on success and is
// deleted on failure.
UploadResult upload_texture(const DecodedImage& image, const TiledTexture& into = {});
void delete_texture(const TiledTexture& texture);
// A texture with the view's sampling and storage of width x height in pieces, contents undefined; empty
// on a GL error. `between_pieces` runs between two pieces' storage; when it returns false, the pieces made
// are deleted and an empty texture returned.
TiledTexture new_texture(int width, int height, const std::function<bool()>& between_pieces = {});
// Decodes on helper threads while finished row bands are uploaded; returns when all is done.
UploadResult load_and_upload(const QString& filepath, int max_width = MAX_TEXTURE_WIDTH);
// Uploads a decode started earlier in bands as its rows finish; waits for the decode.
UploadResult upload_decode(BackgroundDecode& decode, const TiledTexture& into = {});

// An upload that never waits for its decode: each step uploads the rows finished since the one before.
class BandUpload {
public:
    // Where a new texture's storage is made: here, or on a thread of its own (TextureStorage).
    enum class Storage { HERE, ASIDE };

    // `into`: a texture of the decode's size to write over, or an empty one for a new texture.
    BandUpload(BackgroundDecode& decode, const TiledTexture& into, Storage storage = Storage::HERE);
    ~BandUpload();
    BandUpload(const BandUpload&) = delete;
    BandUpload& operator=(const BandUpload&) = delete;

    // Needs the current GL context. Uploads the rows that are ready, band by band until the deadline;
    // true once the upload has ended, well or not, with result() set.
    bool step(std::chrono::steady_clock::time_point deadline);
    // Abandons an unfinished upload: deletes the texture it made, never `into`. Needs the context.
    void cancel();
    // No storage is being made aside any more, so dropping the upload does not wait.
    bool settled() const;

    const UploadResult& result() const { return _result; }
    int rows_uploaded() const { return _uploaded; }

private:
    bool _fail(const QString& message);

    BackgroundDecode& _decode;
    TiledTexture _into;
    Storage _storage_place;
    std::unique_ptr<TextureStorage> _storage;
    TiledTexture _texture;
    int _uploaded = 0;
    bool _ended = false;
    UploadResult _result;
};
// GL_MAX_TEXTURE_SIZE, queried once.
int max_texture_size();
// max_width, or less where the context's textures are smaller; zeros without a context.
DecodeLimits upload_limits(int max_width = MAX_TEXTURE_WIDTH);

// The DCT scale (in eighths) for decoding a source so that the result still covers the target.
int choose_scale(int source_width, int source_height, int target_width, int target_height);

} // namespace texture_loader
