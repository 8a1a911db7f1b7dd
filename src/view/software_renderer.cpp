#include "view/software_renderer.h"

#include "core/panorama_renderer.h"
#include "geometry/angles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

constexpr float INV_PI = static_cast<float>(1.0 / PI);
constexpr float INV_TWO_PI = static_cast<float>(0.5 / PI);
constexpr int MAX_THREADS = 4;

// The per-pixel steps, inlined into the row loops: called per pixel, they cost more than their work.
#if defined(__GNUC__)
#define PER_PIXEL inline __attribute__((always_inline))
#else
#define PER_PIXEL inline
#endif

// atan2 within 2e-6 rad (a 500th of a texel across 8192), several times faster than the library's.
PER_PIXEL float fast_atan2(float y, float x) {
    const float ax = std::fabs(x);
    const float ay = std::fabs(y);
    const float big = std::max(ax, ay);
    const float a = big > 0.0f ? std::min(ax, ay) / big : 0.0f;
    const float s = a * a;
    float r =
        a *
        (0.99997726f +
         s * (-0.33262347f + s * (0.19354346f + s * (-0.11643287f + s * (0.05265332f + s * -0.01172120f)))));
    if (ay > ax)
        r = static_cast<float>(PI / 2.0) - r;
    if (x < 0.0f)
        r = static_cast<float>(PI) - r;
    return y < 0.0f ? -r : r;
}

uint32_t pixel(int r, int g, int b) {
    return 0xff000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b);
}

uint32_t clear_pixel() {
    const int grey = static_cast<int>(std::lround(CLEAR_GREY * 255.0));
    return pixel(grey, grey, grey);
}

// Where one lookup reads: the first texel's byte offset, the steps to its right and lower neighbours, and
// the weights in 256ths, as texture units filter 8-bit texels; or the clear colour.
struct Spot {
    size_t at;
    int32_t right; // bytes: the next texel, or back across the wrap
    int32_t down;  // bytes: the next row, or none where clamped
    uint32_t wx;
    uint32_t wy;
    bool clear;
};

// The GL view's lookup of a point of the full panorama (u from its left, v from its top): the clear
// colour outside the photo's crop, else the texture filtered linearly, wrapping across its left and
// right edges and clamped at the top and bottom. Locating comes apart from blending so that a row can
// ask for its texels well before it reads them: a wide view reads far-apart texels, and waiting for
// each in turn costs more than all of the arithmetic.
class Sampler {
public:
    Sampler(const uint8_t* pixels, int width, int height, const PanoCrop& crop)
        : _pixels(pixels), _width(width), _height(height), _row_bytes(static_cast<size_t>(width) * 3),
          _left(static_cast<float>(crop.left)), _top(static_cast<float>(crop.top)),
          _across(static_cast<float>(1.0 / crop.width)), _down(static_cast<float>(1.0 / crop.height)),
          _half_texel(0.5f / static_cast<float>(width)), _clamp_edges(crop.width < 1.0),
          _clear(clear_pixel()) {}

    PER_PIXEL Spot locate(float u, float v) const {
        Spot spot{};
        float tx = (u - _left) * _across;
        const float ty = (v - _top) * _down;
        // Written so that NaN, too, falls outside.
        if (!(tx >= 0.0f && tx <= 1.0f && ty >= 0.0f && ty <= 1.0f)) {
            spot.clear = true;
            return spot;
        }
        // A crop's edge columns must not blend with the opposite edge across the wrap.
        if (_clamp_edges)
            tx = std::clamp(tx, _half_texel, 1.0f - _half_texel);
        const float sx = tx * static_cast<float>(_width) - 0.5f;
        const float sy = ty * static_cast<float>(_height) - 0.5f;
        const float floor_x = std::floor(sx);
        const float floor_y = std::floor(sy);
        spot.wx = static_cast<uint32_t>((sx - floor_x) * 256.0f);
        spot.wy = static_cast<uint32_t>((sy - floor_y) * 256.0f);
        int x0 = static_cast<int>(floor_x);
        int x1 = x0 + 1;
        if (x0 < 0)
            x0 += _width;
        if (x1 >= _width)
            x1 -= _width;
        const int y0 = std::clamp(static_cast<int>(floor_y), 0, _height - 1);
        const int y1 = std::clamp(static_cast<int>(floor_y) + 1, 0, _height - 1);
        spot.at = static_cast<size_t>(y0) * _row_bytes + static_cast<size_t>(x0) * 3;
        spot.right = (x1 - x0) * 3;
        spot.down = static_cast<int32_t>((y1 - y0) * static_cast<ptrdiff_t>(_row_bytes));
        return spot;
    }

    // Asks for the spot's two rows of texels, without waiting for them.
    PER_PIXEL void fetch(const Spot& spot) const {
#if defined(__GNUC__)
        __builtin_prefetch(_pixels + spot.at);
        __builtin_prefetch(_pixels + spot.at + spot.down);
#else
        (void)spot;
#endif
    }

    PER_PIXEL uint32_t blend(const Spot& spot) const {
        if (spot.clear)
            return _clear;
        const uint8_t* upper = _pixels + spot.at;
        const uint8_t* lower = upper + spot.down;
        // Red and blue share one word in 32-bit lanes, green has its own: exact for 8-bit texels and
        // 256ths, two multiplies per weight instead of three.
        uint64_t rb[4];
        uint32_t g[4];
        texel(upper, rb[0], g[0]);
        texel(upper + spot.right, rb[1], g[1]);
        texel(lower, rb[2], g[2]);
        texel(lower + spot.right, rb[3], g[3]);
        const uint32_t wx = spot.wx;
        const uint32_t wy = spot.wy;
        const uint64_t rb_top = rb[0] * (256 - wx) + rb[1] * wx;
        const uint64_t rb_bottom = rb[2] * (256 - wx) + rb[3] * wx;
        const uint64_t rb_mix = (rb_top * (256 - wy) + rb_bottom * wy + ROUND_RB) >> 16;
        const uint32_t g_top = g[0] * (256 - wx) + g[1] * wx;
        const uint32_t g_bottom = g[2] * (256 - wx) + g[3] * wx;
        const uint32_t g_mix = (g_top * (256 - wy) + g_bottom * wy + 32768) >> 16;
        return 0xff000000u | static_cast<uint32_t>(rb_mix & 0xff) << 16 | g_mix << 8 |
               static_cast<uint32_t>(rb_mix >> 32 & 0xff);
    }

private:
    static constexpr uint64_t ROUND_RB = 32768ull | 32768ull << 32;

    // One texel's red in the low lane, blue in the high one, green alone. Reads four bytes: the
    // storage keeps one past the photo's last texel.
    PER_PIXEL static void texel(const uint8_t* at, uint64_t& rb, uint32_t& g) {
        uint32_t word;
        std::memcpy(&word, at, 4);
        rb = (word & 0xffu) | static_cast<uint64_t>(word & 0xff0000u) << 16;
        g = word >> 8 & 0xffu;
    }

    const uint8_t* _pixels;
    int _width;
    int _height;
    size_t _row_bytes;
    float _left;
    float _top;
    float _across; // 1 / the crop's width
    float _down;
    float _half_texel;
    bool _clamp_edges;
    uint32_t _clear;
};

// Pixels [0, width) of one row: `point(x, u, v)` says where pixel x looks. A stretch of pixels is located
// and its texels asked for first, then blended, so that the reads of a stretch overlap.
template <typename Point>
PER_PIXEL void draw_row(uint32_t* __restrict out, int width, const Sampler& sampler, Point&& point) {
    constexpr int STRETCH = 32;
    Spot spots[STRETCH];
    for (int first = 0; first < width; first += STRETCH) {
        const int count = std::min(STRETCH, width - first);
        for (int i = 0; i < count; ++i) {
            float u = 0.0f;
            float v = 0.0f;
            point(first + i, u, v);
            spots[i] = sampler.locate(u, v);
            sampler.fetch(spots[i]);
        }
        for (int i = 0; i < count; ++i)
            out[first + i] = sampler.blend(spots[i]);
    }
}

// Where a direction (any length) of the photo's frame lies in the full panorama, as the sphere's
// coordinates put it: u falls as the angle about the up axis grows, with the panorama's centre at angle
// 0; v is the angle from straight up.
PER_PIXEL void full_point(float x, float y, float z, float& u, float& v) {
    const float turn = 0.5f - fast_atan2(z, x) * INV_TWO_PI;
    u = turn - std::floor(turn);
    v = fast_atan2(std::sqrt(x * x + z * z), y) * INV_PI;
}

// A 3×3 matrix on column vectors, rows first.
struct Turn {
    double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    void apply(const double in[3], double out[3]) const {
        for (int r = 0; r < 3; ++r)
            out[r] = m[r * 3] * in[0] + m[r * 3 + 1] * in[1] + m[r * 3 + 2] * in[2];
    }
    Turn then(const Turn& next) const {
        Turn product;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                product.m[r * 3 + c] =
                    next.m[r * 3] * m[c] + next.m[r * 3 + 1] * m[3 + c] + next.m[r * 3 + 2] * m[6 + c];
        return product;
    }
};

// Turns directions of the level world into the photo's frame, for a tilted photo.
Turn photo_pose(const PanoGeometry& geometry) {
    const Mat3 turn = photo_from_world(geometry.pitch, geometry.roll);
    // The geometry's matrix is stored by columns.
    Turn pose;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            pose.m[r * 3 + c] = turn[c * 3 + r];
    return pose;
}

} // namespace

bool SoftwareScene::operator==(const SoftwareScene& other) const {
    const PanoGeometry& a = geometry;
    const PanoGeometry& b = other.geometry;
    return lon == other.lon && lat == other.lat && fov == other.fov && planet == other.planet &&
           width == other.width && height == other.height && a.pitch == b.pitch && a.roll == b.roll &&
           a.crop.left == b.crop.left && a.crop.top == b.crop.top && a.crop.width == b.crop.width &&
           a.crop.height == b.crop.height;
}

int SoftwareRenderer::default_threads() {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, MAX_THREADS);
}

texture_loader::DecodeLimits SoftwareRenderer::decode_limits() {
    return {texture_loader::MAX_TEXTURE_WIDTH, texture_loader::MAX_TEXTURE_WIDTH};
}

SoftwareRenderer::SoftwareRenderer(int threads) : _pool(std::max(threads, 1)) {}

void SoftwareRenderer::reserve(int width, int height) {
    if (_pixels && width == _width && height == _height)
        return;
    release();
    // Left uninitialised: the decode's rows fill it, and untouched pages cost nothing until then. One
    // byte more, as the sampler reads a texel as four bytes.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    _pixels.reset(new uint8_t[bytes + 1]);
    _pixels[bytes] = 0;
    _width = width;
    _height = height;
}

void SoftwareRenderer::set_loaded() {
    _loaded = _pixels != nullptr;
    _shown_width = _width;
    _shown_height = _height;
    ++_photo;
}

void SoftwareRenderer::release() {
    _pixels.reset();
    _width = 0;
    _height = 0;
    _loaded = false;
    ++_photo;
}

void SoftwareRenderer::_update_planet_map(const SoftwareScene& scene) {
    if (scene.fov == _planet_fov && scene.width == _planet_width && scene.height == _planet_height)
        return;
    // Remade on every zoom step: on the pool, or a zooming frame would cost twice a still one.
    _planet_map.resize(static_cast<size_t>(scene.width) * static_cast<size_t>(scene.height) * 2);
    float* map = _planet_map.data();
    _pool.run(PanoramaRenderer::planet_half_rows(scene.height), [&](int first, int end) {
        PanoramaRenderer::build_planet_rows(map, scene.width, scene.height, scene.fov, first, end);
    });
    _planet_fov = scene.fov;
    _planet_width = scene.width;
    _planet_height = scene.height;
}

void SoftwareRenderer::render(const SoftwareScene& scene, uint32_t* frame, int stride) {
    const int width = scene.width;
    const int height = scene.height;
    if (width <= 0 || height <= 0)
        return;
    const auto row_of = [frame, stride](int y) { return frame + static_cast<size_t>(y) * stride; };
    if (!_loaded) {
        const uint32_t clear = clear_pixel();
        for (int y = 0; y < height; ++y)
            std::fill(row_of(y), row_of(y) + width, clear);
        return;
    }
    const Sampler sampler(_pixels.get(), _width, _height, scene.geometry.crop);
    const bool tilted = scene.geometry.pitch != 0.0 || scene.geometry.roll != 0.0;
    const Turn pose = photo_pose(scene.geometry);

    if (scene.planet) {
        // Screen up faces the camera's longitude, screen right clockwise from it.
        const double lon = scene.lon * DEGREE;
        if (!tilted) {
            _update_planet_map(scene);
            const float* map = _planet_map.data();
            const float u0 = static_cast<float>(0.5 - std::fmod(scene.lon, 360.0) / 360.0);
            _pool.run(height, [&](int first, int end) {
                for (int y = first; y < end; ++y) {
                    // The map's rows run from the bottom of the screen.
                    const float* __restrict here = map + static_cast<size_t>(height - 1 - y) * width * 2;
                    draw_row(row_of(y), width, sampler, [&](int x, float& u, float& v) {
                        const float turn = u0 + here[x * 2];
                        u = turn - std::floor(turn);
                        v = here[x * 2 + 1];
                    });
                }
            });
            return;
        }
        // The stereographic projection from the zenith puts the point (px, py) of its plane (right, up) on
        // the direction (4 px, 4 py, px² + py² − 4) of the screen's right, up and the world's up, up to
        // length: the same directions as the map's turn and row, without their sines and cosines. The
        // camera's turn and the photo's pose make one matrix for the frame.
        const double up_x = std::cos(lon);
        const double up_z = std::sin(lon);
        Turn screen;
        const double columns[9] = {up_z, 0.0, -up_x, up_x, 0.0, up_z, 0.0, 1.0, 0.0};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                screen.m[r * 3 + c] = columns[c * 3 + r];
        const Turn whole = screen.then(pose);
        float m[9];
        for (int k = 0; k < 9; ++k)
            m[k] = static_cast<float>(whole.m[k]);
        // As the GL view's map places the pixels' centres.
        const double reach = PanoramaRenderer::planet_reach(scene.fov);
        const float step_x = static_cast<float>(2.0 * reach / height);
        const float left = static_cast<float>(-reach * width / height) + 0.5f * step_x;
        _pool.run(height, [&](int first, int end) {
            for (int y = first; y < end; ++y) {
                const float py = static_cast<float>((1.0 - 2.0 * (y + 0.5) / height) * reach);
                const float b = 4.0f * py;
                const float py2 = py * py - 4.0f;
                draw_row(row_of(y), width, sampler, [&](int x, float& u, float& v) {
                    const float px = left + static_cast<float>(x) * step_x;
                    const float a = 4.0f * px;
                    const float c = px * px + py2;
                    full_point(m[0] * a + m[1] * b + m[2] * c, m[3] * a + m[4] * b + m[5] * c,
                               m[6] * a + m[7] * b + m[8] * c, u, v);
                });
            }
        });
        return;
    }

    // The GL view's camera: looking at (lon, lat) with the world's up kept up, and its reflected right
    // axis (up × forward) that the sphere's falling u cancels.
    const double phi = (90.0 - scene.lat) * DEGREE;
    const double theta = scene.lon * DEGREE;
    const double forward[3] = {std::sin(phi) * std::cos(theta), std::cos(phi),
                               std::sin(phi) * std::sin(theta)};
    double side[3] = {forward[2], 0.0, -forward[0]};
    const double side_length = std::hypot(side[0], side[2]);
    if (side_length > 1e-10) {
        side[0] /= side_length;
        side[2] /= side_length;
    }
    const double up[3] = {forward[1] * side[2] - forward[2] * side[1],
                          forward[2] * side[0] - forward[0] * side[2],
                          forward[0] * side[1] - forward[1] * side[0]};
    const double half_height = std::tan(scene.fov * DEGREE / 2.0);
    const double half_width = half_height * width / height;
    // A pixel's direction, from its centre: forward + x·side + y·up over the near plane's extent, all
    // three turned into the photo's frame once for the frame.
    const double step_x = 2.0 * half_width / width;
    const double step_y = 2.0 * half_height / height;
    double photo_forward[3];
    double photo_side[3];
    double photo_up[3];
    pose.apply(forward, photo_forward);
    pose.apply(side, photo_side);
    pose.apply(up, photo_up);
    _pool.run(height, [&](int first, int end) {
        float step[3];
        for (int k = 0; k < 3; ++k)
            step[k] = static_cast<float>(photo_side[k] * step_x);
        for (int y = first; y < end; ++y) {
            const double screen_y = half_height - (y + 0.5) * step_y;
            const double screen_x = -half_width + 0.5 * step_x;
            float start[3];
            for (int k = 0; k < 3; ++k)
                start[k] =
                    static_cast<float>(photo_forward[k] + screen_x * photo_side[k] + screen_y * photo_up[k]);
            draw_row(row_of(y), width, sampler, [&](int x, float& u, float& v) {
                const float fx = static_cast<float>(x);
                full_point(start[0] + fx * step[0], start[1] + fx * step[1], start[2] + fx * step[2], u, v);
            });
        }
    });
}
