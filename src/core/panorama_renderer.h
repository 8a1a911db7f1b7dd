// Draws the current photo on the inside of a sphere around a perspective camera. Owns the camera and
// every GL object of the view; all GL work needs the view's context current.
#pragma once

#include "core/camera_controller.h"
#include "core/texture_loader.h"
#include "geometry/pano_geometry.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

constexpr double SPHERE_RADIUS = 500.0;
constexpr int SPHERE_SLICES = 128;
constexpr int SPHERE_STACKS = 64;
constexpr double CAMERA_NEAR = 1.0;
constexpr double CAMERA_FAR = 1100.0;
// The view's clear colour, also what the sphere shows beyond a partial panorama.
constexpr float CLEAR_GREY = 0.05f;

struct RendererResult {
    bool ok = false;
    QString message;
};

// Interleaved x, y, z, u, v per vertex, rows from the north pole down; six indices per quad.
struct SphereMesh {
    std::vector<float> vertices;
    std::vector<uint32_t> indices;
};

class PanoramaRenderer {
public:
    using Mat4 = std::array<double, 16>; // column-major: (row r, column c) at r + 4c
    using Vec3 = std::array<double, 3>;

    PanoramaRenderer() = default;
    PanoramaRenderer(const PanoramaRenderer&) = delete;
    PanoramaRenderer& operator=(const PanoramaRenderer&) = delete;

    RendererResult initialize();
    RendererResult load_image(const QString& filepath);
    // A load in steps, for a caller that must not wait for the decode. Once the new photo's size is
    // known (0 x 0 for a load that failed before), begin_replace frees the shown texture unless it has
    // that size and can be written over, and returns that one, else an empty one; finish_replace takes
    // the upload.
    TiledTexture begin_replace(int width, int height);
    RendererResult finish_replace(const QString& filepath, const texture_loader::UploadResult& upload);
    void render();
    // The frame for the camera as it is, without advancing it: what a saved view holds.
    void render_still();
    void resize(int width, int height);
    void cleanup();

    bool is_initialized() const { return _initialized; }
    // What a decode for this view is limited to; zeros until initialize has succeeded.
    texture_loader::DecodeLimits decode_limits() const { return _decode_limits; }

    static SphereMesh build_sphere_mesh();
    // The little planet's map of a width × height frame, rows from the bottom, two floats per pixel: the
    // turn clockwise from screen up, and the full panorama's row that the stereographic projection from
    // the zenith puts at that pixel's distance from the middle.
    static std::vector<float> build_planet_map(int width, int height, double fov_deg);
    // Rows [first, end) of the map's lower half and their mirrors in the upper half, into `map` (width ×
    // height × 2 floats): parts of one map that threads can make side by side.
    static void build_planet_rows(float* map, int width, int height, double fov_deg, int first, int end);
    // How many rows of the lower half build_planet_rows takes.
    static int planet_half_rows(int height) { return (height + 1) / 2; }
    // How far the screen's half height reaches on the little planet's projection plane.
    static double planet_reach(double fov_deg);
    static Mat4 _lookAt(const Vec3& eye, const Vec3& target, const Vec3& up);
    static Mat4 _perspective(double fov_deg, double aspect, double z_near, double z_far);
    static Mat4 _mul4(const Mat4& a, const Mat4& b);
    // The matrix that render() sends to the vertex shader for the camera's current state.
    Mat4 view_projection() const;

    // Where the photo lies on the sphere; the whole sphere, level, until set.
    void set_geometry(const PanoGeometry& geometry);
    const PanoGeometry& geometry() const { return _geometry; }

    unsigned int shader_program = 0;
    unsigned int vao = 0;
    unsigned int vbo = 0;
    unsigned int ebo = 0;
    unsigned int planet_vao = 0;
    unsigned int planet_vbo = 0;
    unsigned int planet_map = 0;
    int num_indices = 0;
    TiledTexture current_texture;
    int texture_width = 0;
    int texture_height = 0;
    bool is_loaded = false;
    CameraController camera;
    int viewport_width = 800;
    int viewport_height = 600;

private:
    RendererResult _build_program();
    void _build_sphere();
    void _set_uniforms();
    void _update_planet_map();
    void _draw();
    void _apply_state();
    void _release_deleted_textures();

    bool _initialized = false;
    QString _init_error;
    texture_loader::DecodeLimits _decode_limits;
    PanoGeometry _geometry;
    // What the planet's map was made for.
    double _planet_fov = -1.0;
    int _planet_width = 0;
    int _planet_height = 0;
    Mat3 _photo_from_world = photo_from_world(0.0, 0.0);
};
