#include "view/software_renderer.h"

#include "core/panorama_renderer.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

constexpr double PI = 3.14159265358979323846;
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

// The GL view's lookup of a point of the full panorama (u from its left, v from its top): the clear
// colour outside the photo's crop, else the texture filtered linearly, wrapping across its left and
// right edges and clamped at the top and bottom.
class Sampler {
public:
    Sampler(const uint8_t* pixels, int width, int height, const PanoCrop& crop)
        : _pixels(pixels), _width(width), _height(height), _row_bytes(static_cast<size_t>(width) * 3),
          _left(static_cast<float>(crop.left)), _top(static_cast<float>(crop.top)),
          _across(static_cast<float>(1.0 / crop.width)), _down(static_cast<float>(1.0 / crop.height)),
          _half_texel(0.5f / static_cast<float>(width)), _clamp_edges(crop.width < 1.0),
          _clear(clear_pixel()) {}

    PER_PIXEL uint32_t at(float u, float v) const {
        float tx = (u - _left) * _across;
        const float ty = (v - _top) * _down;
        // Written so that NaN, too, falls outside.
        if (!(tx >= 0.0f && tx <= 1.0f && ty >= 0.0f && ty <= 1.0f))
            return _clear;
        // A crop's edge columns must not blend with the opposite edge across the wrap.
        if (_clamp_edges)
            tx = std::clamp(tx, _half_texel, 1.0f - _half_texel);
        const float sx = tx * static_cast<float>(_width) - 0.5f;
        const float sy = ty * static_cast<float>(_height) - 0.5f;
        const float floor_x = std::floor(sx);
        const float floor_y = std::floor(sy);
        // Weights in 256ths, as texture units filter 8-bit texels.
        const int fx = static_cast<int>((sx - floor_x) * 256.0f);
        const int fy = static_cast<int>((sy - floor_y) * 256.0f);
        int x0 = static_cast<int>(floor_x);
        int x1 = x0 + 1;
        if (x0 < 0)
            x0 += _width;
        if (x1 >= _width)
            x1 -= _width;
        const int y0 = std::clamp(static_cast<int>(floor_y), 0, _height - 1);
        const int y1 = std::clamp(static_cast<int>(floor_y) + 1, 0, _height - 1);
        const uint8_t* upper = _pixels + static_cast<size_t>(y0) * _row_bytes;
        const uint8_t* lower = _pixels + static_cast<size_t>(y1) * _row_bytes;
        const uint8_t* a = upper + x0 * 3;
        const uint8_t* b = upper + x1 * 3;
        const uint8_t* c = lower + x0 * 3;
        const uint8_t* d = lower + x1 * 3;
        int rgb[3];
        for (int k = 0; k < 3; ++k) {
            const int top = a[k] * (256 - fx) + b[k] * fx;
            const int bottom = c[k] * (256 - fx) + d[k] * fx;
            rgb[k] = (top * (256 - fy) + bottom * fy + 32768) >> 16;
        }
        return pixel(rgb[0], rgb[1], rgb[2]);
    }

private:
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

// Turns directions of the level world into the photo's frame, for a tilted photo.
struct Pose {
    bool tilted = false;
    float m[9] = {};

    explicit Pose(const PanoGeometry& geometry) : tilted(geometry.pitch != 0.0 || geometry.roll != 0.0) {
        const Mat3 turn = photo_from_world(geometry.pitch, geometry.roll);
        for (int k = 0; k < 9; ++k)
            m[k] = static_cast<float>(turn[k]);
    }

    // Where a direction (any length) lies in the full panorama, as the sphere's coordinates put it.
    PER_PIXEL void full_point(float x, float y, float z, float& u, float& v) const {
        if (tilted) {
            const float px = m[0] * x + m[3] * y + m[6] * z;
            const float py = m[1] * x + m[4] * y + m[7] * z;
            const float pz = m[2] * x + m[5] * y + m[8] * z;
            x = px;
            y = py;
            z = pz;
        }
        // u falls as the angle about the up axis grows, with the panorama's centre at angle 0; v is the
        // angle from straight up.
        const float turn = 0.5f - fast_atan2(z, x) * INV_TWO_PI;
        u = turn - std::floor(turn);
        v = fast_atan2(std::sqrt(x * x + z * z), y) * INV_PI;
    }
};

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
    // Left uninitialised: the decode's rows fill it, and untouched pages cost nothing until then.
    _pixels.reset(new uint8_t[static_cast<size_t>(width) * static_cast<size_t>(height) * 3]);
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
    _planet_map = PanoramaRenderer::build_planet_map(scene.width, scene.height, scene.fov);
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
    const Pose pose(scene.geometry);
    constexpr double DEG = PI / 180.0;

    if (scene.planet) {
        _update_planet_map(scene);
        // Screen up faces the camera's longitude, screen right clockwise from it.
        const double lon = scene.lon * DEG;
        const float u0 = static_cast<float>(0.5 - std::fmod(scene.lon, 360.0) / 360.0);
        const float up_x = static_cast<float>(std::cos(lon));
        const float up_z = static_cast<float>(std::sin(lon));
        const float right_x = up_z;
        const float right_z = -up_x;
        const float* map = _planet_map.data();
        _pool.run(height, [&](int first, int end) {
            for (int y = first; y < end; ++y) {
                uint32_t* out = row_of(y);
                // The map's rows run from the bottom of the screen.
                const float* here = map + static_cast<size_t>(height - 1 - y) * width * 2;
                for (int x = 0; x < width; ++x, here += 2) {
                    float u = 0.0f;
                    float v = here[1];
                    if (pose.tilted) {
                        const float elevation = (0.5f - v) * static_cast<float>(PI);
                        const float turn = here[0] * static_cast<float>(2.0 * PI);
                        const float level = std::cos(elevation);
                        const float along_up = std::cos(turn) * level;
                        const float along_right = std::sin(turn) * level;
                        pose.full_point(along_right * right_x + along_up * up_x, std::sin(elevation),
                                        along_right * right_z + along_up * up_z, u, v);
                    } else {
                        const float turn = u0 + here[0];
                        u = turn - std::floor(turn);
                    }
                    out[x] = sampler.at(u, v);
                }
            }
        });
        return;
    }

    // The GL view's camera: looking at (lon, lat) with the world's up kept up, and its reflected right
    // axis (up × forward) that the sphere's falling u cancels.
    const double phi = (90.0 - scene.lat) * DEG;
    const double theta = scene.lon * DEG;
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
    const double half_height = std::tan(scene.fov * DEG / 2.0);
    const double half_width = half_height * width / height;
    // A pixel's direction, from its centre: forward + x·side + y·up over the near plane's extent.
    const double step_x = 2.0 * half_width / width;
    const double step_y = 2.0 * half_height / height;
    _pool.run(height, [&](int first, int end) {
        float step[3];
        for (int k = 0; k < 3; ++k)
            step[k] = static_cast<float>(side[k] * step_x);
        for (int y = first; y < end; ++y) {
            uint32_t* out = row_of(y);
            const double screen_y = half_height - (y + 0.5) * step_y;
            const double screen_x = -half_width + 0.5 * step_x;
            float start[3];
            for (int k = 0; k < 3; ++k)
                start[k] = static_cast<float>(forward[k] + screen_x * side[k] + screen_y * up[k]);
            for (int x = 0; x < width; ++x) {
                const float fx = static_cast<float>(x);
                float u = 0.0f;
                float v = 0.0f;
                pose.full_point(start[0] + fx * step[0], start[1] + fx * step[1], start[2] + fx * step[2], u,
                                v);
                out[x] = sampler.at(u, v);
            }
        }
    });
}
