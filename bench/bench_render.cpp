// CPU time per frame of PanoramaRenderer::render at 1400×900 with an 8192×4096 photo loaded (camera
// update, matrices, state and draw submission), beside a bare clear + draw of the same mesh with a fixed
// matrix, both into the same framebuffer object; and the little planet's frame beside the perspective
// one's at the same size. Then the software renderer's frame of the same size and photo on four threads,
// beside one thread, and beside the GL frame's wall time. Run under xvfb-run -a.
#include "core/panorama_renderer.h"
#include "support/process_stats.h"
#include "support/synthetic_jpeg.h"
#include "view/software_renderer.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int VIEW_WIDTH = 1400;
constexpr int VIEW_HEIGHT = 900;
constexpr int FRAMES = 300;
constexpr int ROUNDS = 5;

struct FrameCost {
    double thread_cpu_ms = 1e30;  // this thread: what the frame costs the GUI thread
    double process_cpu_ms = 1e30; // all threads, the driver's rasteriser threads included
    double wall_ms = 1e30;        // with the GPU work finished
};

template <typename Frame> FrameCost measure(QOpenGLExtraFunctions* f, Frame&& frame) {
    FrameCost best;
    for (int round = 0; round < ROUNDS; ++round) {
        f->glFinish();
        const double thread0 = bench::thread_cpu_seconds();
        const double process0 = bench::process_cpu_seconds();
        const auto wall0 = std::chrono::steady_clock::now();
        for (int i = 0; i < FRAMES; ++i) {
            frame();
            // What a buffer swap would do: hand the frame to the driver.
            f->glFlush();
        }
        const double thread_ms = (bench::thread_cpu_seconds() - thread0) * 1000.0 / FRAMES;
        f->glFinish();
        const double process_ms = (bench::process_cpu_seconds() - process0) * 1000.0 / FRAMES;
        const double wall_ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count() /
            FRAMES;
        best.thread_cpu_ms = std::min(best.thread_cpu_ms, thread_ms);
        best.process_cpu_ms = std::min(best.process_cpu_ms, process_ms);
        best.wall_ms = std::min(best.wall_ms, wall_ms);
    }
    return best;
}

struct SoftwareCost {
    double wall_ms = 1e30;
    double cpu_ms =
        1e30; // all threads: on as many otherwise idle cores, the wall time is this over the threads
};

// Per software frame, the best of ROUNDS rounds of SOFTWARE_FRAMES frames, the view turning.
SoftwareCost software_frame_ms(SoftwareRenderer& software, SoftwareScene scene) {
    constexpr int SOFTWARE_FRAMES = 40;
    std::vector<uint32_t> frame(static_cast<size_t>(scene.width) * static_cast<size_t>(scene.height));
    SoftwareCost best;
    for (int round = 0; round < ROUNDS; ++round) {
        const double cpu0 = bench::process_cpu_seconds();
        const auto wall0 = std::chrono::steady_clock::now();
        for (int i = 0; i < SOFTWARE_FRAMES; ++i) {
            scene.lon += 0.5;
            software.render(scene, frame.data(), scene.width);
        }
        const double wall =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count();
        best.wall_ms = std::min(best.wall_ms, wall / SOFTWARE_FRAMES);
        best.cpu_ms = std::min(best.cpu_ms, (bench::process_cpu_seconds() - cpu0) * 1000.0 / SOFTWARE_FRAMES);
    }
    return best;
}

// Each scene on four threads and on one, then four beside the GL frame's wall time.
void print_software(const QString& photo, double gl_wall_ms) {
    const texture_loader::DecodeResult decoded = texture_loader::load_image(photo);
    if (!decoded.ok) {
        std::fprintf(stderr, "bench: %s\n", qPrintable(decoded.message));
        return;
    }
    const texture_loader::DecodedImage& image = decoded.image;
    SoftwareRenderer four(4);
    SoftwareRenderer one(1);
    for (SoftwareRenderer* software : {&four, &one}) {
        software->reserve(image.width, image.height);
        std::memcpy(software->row(0), image.pixels.data(), image.pixels.size());
        software->set_loaded();
    }
    struct Row {
        const char* label;
        SoftwareScene scene;
    };
    SoftwareScene level;
    level.width = VIEW_WIDTH;
    level.height = VIEW_HEIGHT;
    level.lat = 10.0;
    SoftwareScene tilted = level;
    tilted.geometry.pitch = 12.0;
    tilted.geometry.roll = -7.0;
    tilted.geometry.crop = {0.1, 0.2, 0.8, 0.6};
    SoftwareScene planet = level;
    planet.planet = true;
    planet.fov = CameraController::PLANET_DEFAULT_FOV;
    SoftwareScene tilted_planet = tilted;
    tilted_planet.planet = true;
    tilted_planet.fov = CameraController::PLANET_DEFAULT_FOV;
    const Row rows[] = {{"perspective", level},
                        {"perspective, tilted and cropped", tilted},
                        {"little planet", planet},
                        {"little planet, tilted and cropped", tilted_planet}};
    std::printf("\nsoftware frame %dx%d, per frame (best of %d rounds), %u cores here\n", VIEW_WIDTH,
                VIEW_HEIGHT, ROUNDS, std::thread::hardware_concurrency());
    for (const Row& row : rows) {
        const SoftwareCost single = software_frame_ms(one, row.scene);
        const SoftwareCost threaded = software_frame_ms(four, row.scene);
        std::printf(
            "%-34s 4 threads wall %6.2f ms, CPU %6.2f ms   baseline 1 thread wall %6.2f ms (%5.2fx)   GL "
            "frame wall %6.2f ms (%5.2fx)\n",
            row.label, threaded.wall_ms, threaded.cpu_ms, single.wall_ms, threaded.wall_ms / single.wall_ms,
            gl_wall_ms, threaded.wall_ms / gl_wall_ms);
    }
}

void print(const char* label, const FrameCost& cost, const FrameCost& base) {
    std::printf("%-34s thread CPU %7.4f ms (%5.2fx)  process CPU %7.3f ms (%5.2fx)  wall %7.3f ms (%5.2fx)\n",
                label, cost.thread_cpu_ms, cost.thread_cpu_ms / base.thread_cpu_ms, cost.process_cpu_ms,
                cost.process_cpu_ms / base.process_cpu_ms, cost.wall_ms, cost.wall_ms / base.wall_ms);
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("pano_8192x4096.jpg"));
    if (!bench::write_jpeg(photo.toStdString(), 8192, 4096)) {
        std::fprintf(stderr, "bench: cannot write the photo\n");
        return 1;
    }

    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface)) {
        std::fprintf(stderr, "bench: no GL context (run under xvfb-run -a)\n");
        return 1;
    }
    QOpenGLExtraFunctions* f = context.extraFunctions();
    QOpenGLFramebufferObject fbo(VIEW_WIDTH, VIEW_HEIGHT, QOpenGLFramebufferObject::Depth);
    fbo.bind();

    PanoramaRenderer renderer;
    const RendererResult init = renderer.initialize();
    const RendererResult load = init.ok ? renderer.load_image(photo) : init;
    if (!load.ok) {
        std::fprintf(stderr, "bench: %s\n", qPrintable(load.message));
        return 1;
    }
    renderer.resize(VIEW_WIDTH, VIEW_HEIGHT);
    std::printf("GL renderer: %s; texture %dx%d; %d indices; %d frames x best of %d rounds\n",
                reinterpret_cast<const char*>(f->glGetString(GL_RENDERER)), renderer.texture_width,
                renderer.texture_height, renderer.num_indices, FRAMES, ROUNDS);

    // The view turning, so every frame's camera update and matrices change.
    renderer.camera.key_press(QStringLiteral("Left"));
    const FrameCost program = measure(f, [&] { renderer.render(); });

    // The same program, mesh and texture; locations looked up once, one matrix for every frame.
    const PanoramaRenderer::Mat4 fixed = renderer.view_projection();
    std::array<float, 16> matrix{};
    for (size_t k = 0; k < fixed.size(); ++k)
        matrix[k] = static_cast<float>(fixed[k]);
    const GLint mvp_location = f->glGetUniformLocation(renderer.shader_program, "uMVPMatrix");
    const GLint drawn_rows = f->glGetUniformLocation(renderer.shader_program, "uDrawnRows");
    const FrameCost bare = measure(f, [&] {
        f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        f->glUseProgram(renderer.shader_program);
        f->glUniformMatrix4fv(mvp_location, 1, GL_FALSE, matrix.data());
        // One pass over the whole mesh from the first piece: what a photo in one texture would cost.
        f->glUniform2f(drawn_rows, -HUGE_VALF, HUGE_VALF);
        f->glBindTexture(GL_TEXTURE_2D, renderer.current_texture.ids.front());
        f->glBindVertexArray(renderer.vao);
        f->glDrawElements(GL_TRIANGLES, renderer.num_indices, GL_UNSIGNED_INT, nullptr);
    });

    renderer.camera.set_projection(CameraController::Projection::LittlePlanet);
    const FrameCost planet = measure(f, [&] { renderer.render(); });

    print("baseline: clear + draw, fixed matrix", bare, bare);
    print("PanoramaRenderer::render", program, bare);
    std::printf("\n");
    print("baseline: render, perspective", program, program);
    print("render, little planet", planet, program);
    print_software(photo, program.wall_ms);
    renderer.cleanup();
    fbo.release();
    context.doneCurrent();
    return 0;
}
