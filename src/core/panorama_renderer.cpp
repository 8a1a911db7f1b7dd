#include "core/panorama_renderer.h"

#include "core/texture_loader.h"
#include "geometry/angles.h"
#include "platform/file_ops.h"
#include "utils/resource_root.h"

#include <QFile>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int FLOATS_PER_VERTEX = 5;

QOpenGLExtraFunctions* gl() {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? context->extraFunctions() : nullptr;
}

struct SourceResult {
    bool ok = false;
    QByteArray text;
    QString message;
};

SourceResult read_shader_source(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {false, {}, QStringLiteral("无法读取着色器文件: %1 (%2)").arg(path, file.errorString())};
    const QByteArray bytes = file.readAll();
    auto decoder = QStringDecoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {false, {}, QStringLiteral("着色器文件不是 UTF-8 文本: %1").arg(path)};
    return {true, text.toUtf8(), {}};
}

// The fragment shader's π is the program's own: its definition goes in after the version line, and the
// line directive keeps the compiler's line numbers those of the file.
QByteArray with_pi(const QByteArray& source) {
    const QByteArray pi = "const float PI = " + QByteArray::number(PI, 'g', 17) + ";\n";
    const qsizetype version_end = source.startsWith("#version") ? source.indexOf('\n') : -1;
    if (version_end < 0)
        return pi + "#line 1\n" + source;
    return source.left(version_end + 1) + pi + "#line 2\n" + source.mid(version_end + 1);
}

struct ShaderResult {
    bool ok = false;
    unsigned int shader = 0;
    QString message;
};

ShaderResult compile_shader(QOpenGLExtraFunctions* f, GLenum type, const QByteArray& source,
                            const QString& path) {
    const GLuint shader = f->glCreateShader(type);
    const char* text = source.constData();
    const GLint length = static_cast<GLint>(source.size());
    f->glShaderSource(shader, 1, &text, &length);
    f->glCompileShader(shader);
    GLint status = GL_FALSE;
    f->glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE)
        return {true, shader, {}};
    GLint log_length = 0;
    f->glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &log_length);
    QByteArray log(qMax(log_length, 1), '\0');
    f->glGetShaderInfoLog(shader, log.size(), nullptr, log.data());
    f->glDeleteShader(shader);
    const QString driver_log = QString::fromUtf8(log.constData()).trimmed();
    std::fprintf(stderr, "[Renderer] Compiling %s failed:\n%s\n", qPrintable(path), qPrintable(driver_log));
    return {false, 0, QStringLiteral("着色器编译失败: %1\n%2").arg(path, driver_log)};
}

// The sphere's stacks a pass must draw for the full panorama's rows [top, bottom) (fractions).
std::array<int, 2> stacks_for(double top, double bottom) {
    return {std::clamp(static_cast<int>(std::floor(top * SPHERE_STACKS)), 0, SPHERE_STACKS),
            std::clamp(static_cast<int>(std::ceil(bottom * SPHERE_STACKS)), 0, SPHERE_STACKS)};
}

// Where on the planet's screen a pass for the full panorama's rows [top, bottom) (fractions) can draw: the
// ring between the distances from the middle that the projection puts those rows at, covered by the outer
// circle's square less the inner circle's inscribed square, as four rectangles. Two triangles each, in
// normalised device coordinates.
std::vector<float> planet_ring(double top, double bottom, int width, int height, double fov_deg) {
    // Pixels from the middle per unit on the projection's plane; a row at v lies 2 tan((1 - v) π / 2) out.
    const double scale = height / (4.0 * std::tan(fov_deg * DEGREE / 4.0));
    const double half_width = width / 2.0;
    const double half_height = height / 2.0;
    const double far_corner = std::hypot(half_width, half_height);
    const auto radius = [&](double v) {
        if (v <= 0.0)
            return far_corner;
        if (v >= 1.0)
            return 0.0;
        return std::min(far_corner, 2.0 * std::tan((1.0 - v) * PI / 2.0) * scale);
    };
    // A margin of a few pixels for rounding in the map and the shader; the shader's own row test decides.
    constexpr double MARGIN = 2.0;
    const double outer = radius(top) + MARGIN;
    const double inner = std::max(0.0, radius(bottom) / std::sqrt(2.0) - MARGIN);
    const double x0 = std::max(0.0, half_width - outer);
    const double x1 = std::min(static_cast<double>(width), half_width + outer);
    const double y0 = std::max(0.0, half_height - outer);
    const double y1 = std::min(static_cast<double>(height), half_height + outer);
    const double ix0 = std::clamp(half_width - inner, x0, x1);
    const double ix1 = std::clamp(half_width + inner, x0, x1);
    const double iy0 = std::clamp(half_height - inner, y0, y1);
    const double iy1 = std::clamp(half_height + inner, y0, y1);
    std::vector<float> corners;
    corners.reserve(4 * 6 * 3);
    const auto rectangle = [&](double left, double bottom_y, double right, double top_y) {
        const float l = static_cast<float>(2.0 * left / width - 1.0);
        const float r = static_cast<float>(2.0 * right / width - 1.0);
        const float b = static_cast<float>(2.0 * bottom_y / height - 1.0);
        const float t = static_cast<float>(2.0 * top_y / height - 1.0);
        corners.insert(corners.end(),
                       {l, b, 0.0f, r, b, 0.0f, l, t, 0.0f, r, b, 0.0f, r, t, 0.0f, l, t, 0.0f});
    };
    rectangle(x0, iy1, x1, y1);
    rectangle(x0, y0, x1, iy0);
    rectangle(x0, iy0, ix0, iy1);
    rectangle(ix1, iy0, x1, iy1);
    return corners;
}

} // namespace

RendererResult PanoramaRenderer::initialize() {
    if (_initialized)
        return {true, {}};
    if (!gl()) {
        _init_error = texture_loader::no_gl_context();
        return {false, _init_error};
    }
    const RendererResult program = _build_program();
    if (!program.ok) {
        _init_error = program.message;
        std::fprintf(stderr, "[Renderer] Initialisation failed: %s\n", qPrintable(_init_error));
        return program;
    }
    _build_sphere();
    _apply_state();
    _decode_limits = texture_loader::upload_limits();
    _initialized = true;
    _init_error.clear();
    return {true, {}};
}

RendererResult PanoramaRenderer::_build_program() {
    QOpenGLExtraFunctions* f = gl();
    const QString dir = resource_root() + QStringLiteral("/shaders/");
    const QString vert_path = dir + QStringLiteral("panorama.vert");
    const QString frag_path = dir + QStringLiteral("panorama.frag");

    const SourceResult vert_source = read_shader_source(vert_path);
    if (!vert_source.ok)
        return {false, vert_source.message};
    const SourceResult frag_source = read_shader_source(frag_path);
    if (!frag_source.ok)
        return {false, frag_source.message};

    const ShaderResult vert = compile_shader(f, GL_VERTEX_SHADER, vert_source.text, vert_path);
    if (!vert.ok)
        return {false, vert.message};
    const ShaderResult frag = compile_shader(f, GL_FRAGMENT_SHADER, with_pi(frag_source.text), frag_path);
    if (!frag.ok) {
        f->glDeleteShader(vert.shader);
        return {false, frag.message};
    }

    const GLuint program = f->glCreateProgram();
    f->glAttachShader(program, vert.shader);
    f->glAttachShader(program, frag.shader);
    f->glLinkProgram(program);
    f->glDeleteShader(vert.shader);
    f->glDeleteShader(frag.shader);

    GLint status = GL_FALSE;
    f->glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        GLint log_length = 0;
        f->glGetProgramiv(program, GL_INFO_LOG_LENGTH, &log_length);
        QByteArray log(qMax(log_length, 1), '\0');
        f->glGetProgramInfoLog(program, log.size(), nullptr, log.data());
        f->glDeleteProgram(program);
        const QString driver_log = QString::fromUtf8(log.constData()).trimmed();
        std::fprintf(stderr, "[Renderer] Linking the shader program failed:\n%s\n", qPrintable(driver_log));
        return {false, QStringLiteral("着色器程序链接失败: %1\n%2").arg(dir, driver_log)};
    }
    shader_program = program;
    return {true, {}};
}

SphereMesh PanoramaRenderer::build_sphere_mesh() {
    SphereMesh mesh;
    mesh.vertices.reserve(static_cast<size_t>((SPHERE_STACKS + 1) * (SPHERE_SLICES + 1) * FLOATS_PER_VERTEX));
    for (int j = 0; j <= SPHERE_STACKS; ++j) {
        const double phi = PI * j / SPHERE_STACKS;
        for (int i = 0; i <= SPHERE_SLICES; ++i) {
            const double theta = 2.0 * PI * i / SPHERE_SLICES;
            mesh.vertices.push_back(static_cast<float>(SPHERE_RADIUS * std::sin(phi) * std::cos(theta)));
            mesh.vertices.push_back(static_cast<float>(SPHERE_RADIUS * std::cos(phi)));
            mesh.vertices.push_back(static_cast<float>(SPHERE_RADIUS * std::sin(phi) * std::sin(theta)));
            // u falls while theta grows; together with the reflected view matrix the photo is unmirrored.
            mesh.vertices.push_back(static_cast<float>(0.5 - static_cast<double>(i) / SPHERE_SLICES));
            mesh.vertices.push_back(static_cast<float>(static_cast<double>(j) / SPHERE_STACKS));
        }
    }
    mesh.indices.reserve(static_cast<size_t>(SPHERE_STACKS * SPHERE_SLICES * 6));
    for (int j = 0; j < SPHERE_STACKS; ++j) {
        for (int i = 0; i < SPHERE_SLICES; ++i) {
            const uint32_t first = static_cast<uint32_t>(j * (SPHERE_SLICES + 1) + i);
            const uint32_t second = first + SPHERE_SLICES + 1;
            mesh.indices.insert(mesh.indices.end(),
                                {first, second, first + 1, second, second + 1, first + 1});
        }
    }
    return mesh;
}

void PanoramaRenderer::_build_sphere() {
    QOpenGLExtraFunctions* f = gl();
    const SphereMesh mesh = build_sphere_mesh();
    f->glGenVertexArrays(1, &vao);
    f->glBindVertexArray(vao);
    f->glGenBuffers(1, &vbo);
    f->glBindBuffer(GL_ARRAY_BUFFER, vbo);
    f->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(float)),
                    mesh.vertices.data(), GL_STATIC_DRAW);
    f->glGenBuffers(1, &ebo);
    f->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    f->glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(uint32_t)),
                    mesh.indices.data(), GL_STATIC_DRAW);
    const GLsizei stride = FLOATS_PER_VERTEX * sizeof(float);
    f->glEnableVertexAttribArray(0);
    f->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    f->glEnableVertexAttribArray(1);
    f->glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                             reinterpret_cast<const void*>(3 * sizeof(float)));
    f->glBindVertexArray(0);

    // The planet draws rectangles of the screen, each pass the ring its piece's rows can reach (filled in
    // per frame); a map of the screen's pixels says where each pixel shows.
    f->glGenVertexArrays(1, &planet_vao);
    f->glBindVertexArray(planet_vao);
    f->glGenBuffers(1, &planet_vbo);
    f->glBindBuffer(GL_ARRAY_BUFFER, planet_vbo);
    f->glEnableVertexAttribArray(0);
    f->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
    f->glBindVertexArray(0);
    f->glBindBuffer(GL_ARRAY_BUFFER, 0);
    f->glGenTextures(1, &planet_map);
    f->glBindTexture(GL_TEXTURE_2D, planet_map);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    f->glBindTexture(GL_TEXTURE_2D, 0);
    _planet_fov = -1.0;
    num_indices = static_cast<int>(mesh.indices.size());
}

void PanoramaRenderer::set_geometry(const PanoGeometry& geometry) {
    _geometry = geometry;
    _photo_from_world = photo_from_world(geometry.pitch, geometry.roll);
}

// Also applied every frame: the overlays' QPainter resets depth testing and other state after each frame.
void PanoramaRenderer::_apply_state() {
    QOpenGLExtraFunctions* f = gl();
    f->glDisable(GL_CULL_FACE);
    f->glEnable(GL_DEPTH_TEST);
    f->glClearColor(CLEAR_GREY, CLEAR_GREY, CLEAR_GREY, 1.0f);
}

PanoramaRenderer::Mat4 PanoramaRenderer::_lookAt(const Vec3& eye, const Vec3& target, const Vec3& up) {
    Vec3 f{target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    const double f_length = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (double& c : f)
        c /= f_length;

    // up x f rather than f x up: a reflection that cancels the sphere's falling u.
    Vec3 s{up[1] * f[2] - up[2] * f[1], up[2] * f[0] - up[0] * f[2], up[0] * f[1] - up[1] * f[0]};
    s[1] = 0.0;
    const double l = std::sqrt(s[0] * s[0] + s[2] * s[2]);
    if (l > 1e-10) {
        s[0] /= l;
        s[2] /= l;
    }
    const Vec3 u{f[1] * s[2] - f[2] * s[1], f[2] * s[0] - f[0] * s[2], f[0] * s[1] - f[1] * s[0]};

    const auto dot = [](const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    return {s[0], u[0], -f[0], 0.0, s[1],         u[1],         -f[1],       0.0,
            s[2], u[2], -f[2], 0.0, -dot(s, eye), -dot(u, eye), dot(f, eye), 1.0};
}

PanoramaRenderer::Mat4 PanoramaRenderer::_perspective(double fov_deg, double aspect, double z_near,
                                                      double z_far) {
    const double F = 1.0 / std::tan(fov_deg * DEGREE * 0.5);
    return {F / aspect,
            0.0,
            0.0,
            0.0,
            0.0,
            F,
            0.0,
            0.0,
            0.0,
            0.0,
            (z_far + z_near) / (z_near - z_far),
            -1.0,
            0.0,
            0.0,
            2.0 * z_far * z_near / (z_near - z_far),
            0.0};
}

PanoramaRenderer::Mat4 PanoramaRenderer::_mul4(const Mat4& a, const Mat4& b) {
    Mat4 c{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += a[i + 4 * k] * b[k + 4 * j];
            c[i + 4 * j] = sum;
        }
    }
    return c;
}

PanoramaRenderer::Mat4 PanoramaRenderer::view_projection() const {
    const auto target = camera.get_look_target(SPHERE_RADIUS);
    const Mat4 view = _lookAt({0.0, 0.0, 0.0}, {target[0], target[1], target[2]}, {0.0, 1.0, 0.0});
    const double aspect = static_cast<double>(viewport_width) / std::max(viewport_height, 1);
    const Mat4 projection = _perspective(camera.fov, aspect, CAMERA_NEAR, CAMERA_FAR);
    return _mul4(projection, view);
}

void PanoramaRenderer::render() {
    QOpenGLExtraFunctions* f = gl();
    if (!f)
        return;
    // Also before initialize: the view's first frames come before the sphere exists.
    _apply_state();
    f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera.update();
    _draw();
}

void PanoramaRenderer::render_still() {
    QOpenGLExtraFunctions* f = gl();
    if (!f)
        return;
    _apply_state();
    f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    _draw();
}

void PanoramaRenderer::_draw() {
    QOpenGLExtraFunctions* f = gl();
    if (!is_loaded || current_texture.empty() || !_initialized)
        return;

    f->glUseProgram(shader_program);
    _set_uniforms();
    const bool planet = camera.projection() == CameraController::Projection::LittlePlanet;
    if (planet) {
        _update_planet_map();
        f->glActiveTexture(GL_TEXTURE1);
        f->glBindTexture(GL_TEXTURE_2D, planet_map);
        f->glUniform1i(f->glGetUniformLocation(shader_program, "uPlanetMap"), 1);
    }
    f->glActiveTexture(GL_TEXTURE0);
    f->glUniform1i(f->glGetUniformLocation(shader_program, "uPanorama"), 0);
    f->glBindVertexArray(planet ? planet_vao : vao);
    if (planet)
        f->glBindBuffer(GL_ARRAY_BUFFER, planet_vbo);
    const PanoCrop& crop = _geometry.crop;
    // One pass a piece, each drawing the stacks or the planet's ring that can show its rows, these widened
    // by how far a tilt turns any direction off its row: one shader reading any of the
    // pieces would branch per pixel, and a software driver runs every branch for every pixel.
    const TexturePieces& layout = current_texture.layout;
    const double tilt = std::acos(std::clamp(
        (_photo_from_world[0] + _photo_from_world[4] + _photo_from_world[8] - 1.0) / 2.0, -1.0, 1.0));
    const GLint drawn_rows = f->glGetUniformLocation(shader_program, "uDrawnRows");
    const GLint piece_rows = f->glGetUniformLocation(shader_program, "uPieceRows");
    for (int k = 0; k < layout.count; ++k) {
        const int first = k * layout.step;
        const int end = std::min(layout.height, first + layout.step);
        const bool top = k == 0;
        const bool bottom = k == layout.count - 1;
        f->glBindTexture(GL_TEXTURE_2D, current_texture.ids[static_cast<size_t>(k)]);
        f->glUniform2f(drawn_rows, top ? -HUGE_VALF : static_cast<float>(first),
                       bottom ? HUGE_VALF : static_cast<float>(end));
        f->glUniform2f(piece_rows, static_cast<float>(layout.first_row(k)),
                       static_cast<float>(layout.rows(k)));
        const double reach = _geometry.pitch != 0.0 || _geometry.roll != 0.0 ? tilt / PI : 0.0;
        const double from_v = top ? -1.0 : crop.top + crop.height * first / layout.height - reach;
        const double to_v = bottom ? 2.0 : crop.top + crop.height * end / layout.height + reach;
        if (planet) {
            const std::vector<float> ring =
                planet_ring(from_v, to_v, viewport_width, viewport_height, camera.fov);
            f->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(ring.size() * sizeof(float)),
                            ring.data(), GL_STREAM_DRAW);
            f->glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(ring.size() / 3));
            continue;
        }
        const auto [from, to] = stacks_for(from_v, to_v);
        const int per_stack = SPHERE_SLICES * 6;
        f->glDrawElements(
            GL_TRIANGLES, (to - from) * per_stack, GL_UNSIGNED_INT,
            reinterpret_cast<const void*>(static_cast<size_t>(from) * per_stack * sizeof(uint32_t)));
    }
    f->glBindVertexArray(0);
    f->glBindBuffer(GL_ARRAY_BUFFER, 0);
    f->glUseProgram(0);
}

void PanoramaRenderer::_set_uniforms() {
    QOpenGLExtraFunctions* f = gl();
    const auto location = [&](const char* name) { return f->glGetUniformLocation(shader_program, name); };
    const Mat4 mvp = view_projection();
    std::array<float, 16> mvp_f{};
    for (size_t k = 0; k < mvp.size(); ++k)
        mvp_f[k] = static_cast<float>(mvp[k]);
    f->glUniformMatrix4fv(location("uMVPMatrix"), 1, GL_FALSE, mvp_f.data());

    std::array<float, 9> pose{};
    for (size_t k = 0; k < pose.size(); ++k)
        pose[k] = static_cast<float>(_photo_from_world[k]);
    f->glUniformMatrix3fv(location("uPhotoFromWorld"), 1, GL_FALSE, pose.data());
    f->glUniform1i(location("uTilted"), _geometry.pitch != 0.0 || _geometry.roll != 0.0 ? 1 : 0);
    const PanoCrop& crop = _geometry.crop;
    f->glUniform4f(location("uCrop"), static_cast<float>(crop.left), static_cast<float>(crop.top),
                   static_cast<float>(crop.width), static_cast<float>(crop.height));
    f->glUniform3f(location("uClearColour"), CLEAR_GREY, CLEAR_GREY, CLEAR_GREY);
    f->glUniform2i(location("uImageSize"), current_texture.layout.width, current_texture.layout.height);

    const bool planet = camera.projection() == CameraController::Projection::LittlePlanet;
    f->glUniform1i(location("uPlanet"), planet ? 1 : 0);
    if (!planet)
        return;
    // Screen up faces the camera's longitude, screen right clockwise from it, as in the perspective view.
    const double lon = camera.lon * DEGREE;
    f->glUniform1f(location("uPlanetU0"), static_cast<float>(0.5 - std::fmod(camera.lon, 360.0) / 360.0));
    f->glUniform3f(location("uPlanetUp"), static_cast<float>(std::cos(lon)), 0.0f,
                   static_cast<float>(std::sin(lon)));
    f->glUniform3f(location("uPlanetRight"), static_cast<float>(std::sin(lon)), 0.0f,
                   static_cast<float>(-std::cos(lon)));
}

double PanoramaRenderer::planet_reach(double fov_deg) {
    // The screen's half height reaches fov / 2 from the nadir, 2 tan(fov / 4) on the projection's plane.
    return 2.0 * std::tan(fov_deg * DEGREE / 4.0);
}

std::vector<float> PanoramaRenderer::build_planet_map(int width, int height, double fov_deg) {
    std::vector<float> map(static_cast<size_t>(width) * static_cast<size_t>(height) * 2);
    build_planet_rows(map.data(), width, height, fov_deg, 0, planet_half_rows(height));
    return map;
}

void PanoramaRenderer::build_planet_rows(float* map, int width, int height, double fov_deg, int first, int end) {
    const double reach = planet_reach(fov_deg);
    const auto put = [&](int x, int y, double turn, double v) {
        const size_t k = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 2;
        map[k] = static_cast<float>(turn);
        map[k + 1] = static_cast<float>(v);
    };
    // One quarter, mirrored into the others: the row depends on the distance from the middle only, and
    // the turn mirrors with the pixel (u takes it modulo whole turns). Rows from the bottom, as the
    // frame's pixels count them.
    for (int y = first; y < end; ++y) {
        const double py = (2.0 * (y + 0.5) / height - 1.0) * reach;
        for (int x = 0; x < (width + 1) / 2; ++x) {
            const double px = (2.0 * (x + 0.5) / width - 1.0) * reach * width / height;
            const double turn = std::atan2(px, py) / (2.0 * PI);
            const double v = 1.0 - 2.0 * std::atan(std::sqrt(px * px + py * py) / 2.0) / PI;
            put(x, y, turn, v);
            put(width - 1 - x, y, -turn, v);
            put(x, height - 1 - y, 0.5 - turn, v);
            put(width - 1 - x, height - 1 - y, 0.5 + turn, v);
        }
    }
}

void PanoramaRenderer::_update_planet_map() {
    if (camera.fov == _planet_fov && viewport_width == _planet_width && viewport_height == _planet_height)
        return;
    _planet_fov = camera.fov;
    _planet_width = viewport_width;
    _planet_height = viewport_height;
    const std::vector<float> map = build_planet_map(viewport_width, viewport_height, camera.fov);
    QOpenGLExtraFunctions* f = gl();
    f->glBindTexture(GL_TEXTURE_2D, planet_map);
    f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RG32F, viewport_width, viewport_height, 0, GL_RG, GL_FLOAT,
                    map.data());
    f->glBindTexture(GL_TEXTURE_2D, 0);
}

void PanoramaRenderer::resize(int width, int height) {
    viewport_width = width;
    viewport_height = height;
    if (QOpenGLExtraFunctions* f = gl())
        f->glViewport(0, 0, width, height);
}

// A software driver frees a deleted texture only once the last frame that drew it is retired, which the next
// frame would do after the new photo's upload: two photos' storage at once. Starting and flushing a frame of
// its own retires it now; a depth clear leaves nothing to see, as every frame clears depth first.
void PanoramaRenderer::_release_deleted_textures() {
    if (QOpenGLExtraFunctions* f = gl()) {
        f->glClear(GL_DEPTH_BUFFER_BIT);
        f->glFlush();
    }
}

RendererResult PanoramaRenderer::load_image(const QString& filepath) {
    begin_replace(0, 0);
    if (!_initialized)
        return finish_replace(filepath, {});
    return finish_replace(filepath, texture_loader::load_and_upload(filepath));
}

// A photo of the shown one's size (a folder from one camera) is written over the shown one's storage.
// llvmpipe was seen keeping one deleted photo's storage for the rest of the session, in most runs but not
// all, whatever flush or finish followed: a new texture per photo then kept two photos resident.
TiledTexture PanoramaRenderer::begin_replace(int width, int height) {
    if (_initialized && !current_texture.empty() && width == texture_width && height == texture_height)
        return current_texture;
    if (!current_texture.empty()) {
        texture_loader::delete_texture(current_texture);
        current_texture = {};
        _release_deleted_textures();
    }
    return {};
}

RendererResult PanoramaRenderer::finish_replace(const QString& filepath,
                                                const texture_loader::UploadResult& upload) {
    if (!_initialized) {
        texture_loader::delete_texture(upload.texture);
        is_loaded = false;
        const QString cause = _init_error.isEmpty() ? QStringLiteral("视图尚未初始化") : _init_error;
        const QString message = texture_loader::load_failure(filepath, cause);
        std::fprintf(stderr, "[Renderer] %s\n", qPrintable(message));
        return {false, message};
    }
    // A load frees the photo's decode buffers and the previous texture's storage, megabytes each; glibc
    // would keep blocks below its sliding mmap threshold in its heaps, so what stays resident after browsing
    // would depend on how earlier photos fragmented them.
    platform::release_free_heap();
    if (!upload.ok) {
        current_texture = {}; // a reused texture was deleted with the failure
        is_loaded = false;
        std::fprintf(stderr, "[Renderer] %s\n", qPrintable(upload.message));
        return {false, upload.message};
    }
    current_texture = upload.texture;
    texture_width = upload.width;
    texture_height = upload.height;
    is_loaded = true;
    camera.reset();
    return {true, {}};
}

void PanoramaRenderer::cleanup() {
    QOpenGLExtraFunctions* f = gl();
    if (!f)
        return;
    // Names are zeroed once deleted so a second call cannot free objects that reused them.
    if (!current_texture.empty()) {
        texture_loader::delete_texture(current_texture);
        current_texture = {};
    }
    if (vao > 0) {
        f->glDeleteVertexArrays(1, &vao);
        vao = 0;
    }
    if (vbo > 0) {
        f->glDeleteBuffers(1, &vbo);
        vbo = 0;
    }
    if (ebo > 0) {
        f->glDeleteBuffers(1, &ebo);
        ebo = 0;
    }
    if (planet_vao > 0) {
        f->glDeleteVertexArrays(1, &planet_vao);
        planet_vao = 0;
    }
    if (planet_vbo > 0) {
        f->glDeleteBuffers(1, &planet_vbo);
        planet_vbo = 0;
    }
    if (planet_map > 0) {
        f->glDeleteTextures(1, &planet_map);
        planet_map = 0;
    }
    if (shader_program > 0) {
        f->glDeleteProgram(shader_program);
        shader_program = 0;
    }
    is_loaded = false;
    // A new context (the widget moved to another window) needs every object made again.
    _initialized = false;
}
