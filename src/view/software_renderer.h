// Draws the view on the CPU, for a machine that has no OpenGL 3.3: the same camera, sphere, pose,
// crop, little planet and linear sampling as the GL view, on a small fixed pool of threads that split
// the frame's rows. The photo is held as one RGB image of the texture's size.
#pragma once

#include "core/texture_loader.h"
#include "geometry/pano_geometry.h"
#include "view/row_pool.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// What one frame shows; frames of equal scenes of the same photo are equal.
struct SoftwareScene {
    double lon = 0.0;
    double lat = 0.0;
    double fov = 75.0;
    bool planet = false;
    PanoGeometry geometry;
    int width = 0; // pixels
    int height = 0;

    bool operator==(const SoftwareScene& other) const;
    bool operator!=(const SoftwareScene& other) const { return !(*this == other); }
};

class SoftwareRenderer {
public:
    // Four threads, or as many as there are cores when fewer.
    static int default_threads();
    // The largest photo it holds: the GL view's widest texture, any height up to as much.
    static texture_loader::DecodeLimits decode_limits();

    explicit SoftwareRenderer(int threads = default_threads());

    // Storage for a photo of width × height, contents undefined: the shown photo's own when it has that
    // size (it stays on show), else new storage once the shown photo's is freed.
    void reserve(int width, int height);
    // Row y of the photo being written, `width` RGB triples.
    uint8_t* row(int y) { return _pixels.get() + static_cast<size_t>(y) * _row_bytes(); }
    // The photo in the storage is whole and is shown from now on.
    void set_loaded();
    // Frees the photo; nothing is shown until the next one is loaded.
    void release();

    bool is_loaded() const { return _loaded; }
    // The size of the last photo set loaded, as the GL view reports its texture's.
    int texture_width() const { return _shown_width; }
    int texture_height() const { return _shown_height; }
    // Changes whenever what is shown does (a photo set loaded, or freed), so that a frame drawn before
    // is known as such.
    uint64_t photo() const { return _photo; }
    int threads() const { return _pool.threads(); }

    // Draws the scene into `frame`: scene.width × scene.height pixels of 0xffRRGGBB, rows from the top,
    // `stride` pixels apart. Without a photo every pixel is the clear colour.
    void render(const SoftwareScene& scene, uint32_t* frame, int stride);

private:
    size_t _row_bytes() const { return static_cast<size_t>(_width) * 3; }
    void _update_planet_map(const SoftwareScene& scene);

    RowPool _pool;
    std::unique_ptr<uint8_t[]> _pixels;
    int _width = 0;
    int _height = 0;
    int _shown_width = 0;
    int _shown_height = 0;
    bool _loaded = false;
    uint64_t _photo = 0;
    // The little planet's map of the screen, as the GL view makes it, and what it was made for.
    std::vector<float> _planet_map;
    int _planet_width = 0;
    int _planet_height = 0;
    double _planet_fov = -1.0;
};
