// Fills the software renderer's photo from a decode as its rows finish, never waiting for the decode:
// the CPU counterpart of texture_loader::BandUpload, releasing each band once it is copied.
#pragma once

#include "core/texture_loader.h"

#include <chrono>

class BackgroundDecode;
class SoftwareRenderer;

class SoftwareUpload {
public:
    SoftwareUpload(BackgroundDecode& decode, SoftwareRenderer& renderer);
    SoftwareUpload(const SoftwareUpload&) = delete;
    SoftwareUpload& operator=(const SoftwareUpload&) = delete;

    // Copies the rows that are ready until the deadline; true once the upload has ended, well or not,
    // with result() set. On success the photo is the renderer's shown one; on failure it is freed.
    bool step(std::chrono::steady_clock::time_point deadline);
    // Abandons an unfinished upload; what was copied stays unshown storage.
    void cancel();

    const texture_loader::UploadResult& result() const { return _result; }

private:
    bool _fail(const QString& cause);

    BackgroundDecode& _decode;
    SoftwareRenderer& _renderer;
    bool _reserved = false;
    int _copied = 0;
    bool _ended = false;
    texture_loader::UploadResult _result;
};
