// The renderer's CPU side: matrices, the sphere mesh, and the orientation rule that ties them together.
#include "core/panorama_renderer.h"
#include "geometry/angles.h"

#include <QtTest>

#include <cmath>

using Mat4 = PanoramaRenderer::Mat4;
using Vec3 = PanoramaRenderer::Vec3;

namespace {

// Values are listed column by column: element k is row k % 4 of column k / 4, so a translation
// sits at 12, 13 and 14. The list needs at least 16 entries.
Mat4 to_mat4(const QList<double>& values) {
    Mat4 m{};
    for (int k = 0; k < 16; ++k)
        m[static_cast<size_t>(k)] = values.at(k);
    return m;
}

// Nine significant digits are coarser than the 1e-12 tolerance used below, so two matrices can
// fail the comparison and still print alike.
QString describe(const Mat4& m) {
    QStringList parts;
    for (double v : m)
        parts << QString::number(v, 'g', 9);
    return parts.join(", ");
}

// QFAIL returns from this helper only, not from the test that called it. Each caller therefore
// makes this its last statement; code added after the call would still run on a failed comparison.
void compare_mat4(const Mat4& actual, const Mat4& expected, double tolerance = 1e-12) {
    for (size_t k = 0; k < 16; ++k) {
        if (std::abs(actual[k] - expected[k]) > tolerance)
            QFAIL(qPrintable(QString("element %1 differs:\n actual   %2\n expected %3")
                                 .arg(k)
                                 .arg(describe(actual), describe(expected))));
    }
}

// The sphere point that carries texture coordinate (u, v), from the mesh's parametrisation.
Vec3 sphere_point(double u, double v) {
    // u = 0.5 gives theta 0, the +x direction; u = 0.25 gives pi / 2, which is +z. Growing u turns
    // from +z towards +x.
    const double theta = 2.0 * PI * (0.5 - u);
    // phi is measured from the north pole: v = 0 is y = +500, v = 0.5 the equator, v = 1 is y =
    // -500.
    const double phi = PI * v;
    return {500.0 * std::sin(phi) * std::cos(theta), 500.0 * std::cos(phi),
            500.0 * std::sin(phi) * std::sin(theta)};
}

// w is kept beside the divided coordinates because the division hides its sign: a point straight
// behind the camera also lands at (0, 0).
struct Ndc {
    double x, y, w;
};

// Multiplies the column-major matrix by (p, 1), hence the bare m[r + 12], then divides by w.
// Points in the camera's own plane have w = 0 and no usable result.
Ndc project(const Mat4& m, const Vec3& p) {
    double clip[4];
    for (int r = 0; r < 4; ++r)
        clip[r] = m[r] * p[0] + m[r + 4] * p[1] + m[r + 8] * p[2] + m[r + 12];
    return {clip[0] / clip[3], clip[1] / clip[3], clip[3]};
}

} // namespace

// Qt Test runs each private slot as a test, and runs a slot once per row when a slot of the same
// name plus _data exists. QFETCH looks columns up by name and type, so both must match between the
// pair.
class TestPanoramaMatrices : public QObject {
    Q_OBJECT
private slots:
    void look_at_data();
    void look_at();
    void perspective_data();
    void perspective();
    void mul4_data();
    void mul4();
    void view_centre_data();
    void view_centre();
    void zero_height_viewport();
    void sphere_mesh();
};

void TestPanoramaMatrices::look_at_data() {
    QTest::addColumn<QList<double>>("eye");
    QTest::addColumn<QList<double>>("target");
    QTest::addColumn<QList<double>>("up");
    QTest::addColumn<QList<double>>("expected");
    const double r = std::sqrt(0.5);
    // Side vector up x f: looking along +x it is -z, the mirror of the textbook look-at.
    QTest::newRow("along +x") << QList<double>{0, 0, 0} << QList<double>{500, 0, 0} << QList<double>{0, 1, 0}
                              << QList<double>{0, 0, -1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1};
    // The last column is the eye seen along the view's axes: -side.eye = -1, -up.eye = -2 and
    // +f.eye = 3.
    QTest::newRow("along +z with eye offset")
        << QList<double>{1, 2, 3} << QList<double>{1, 2, 5} << QList<double>{0, 1, 0}
        << QList<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, -1, -2, 3, 1};
    // Here up x f is (r, 0, 0), shorter than 1, so it must be scaled to (1, 0, 0). The up row is
    // then rebuilt as f x side = (0, r, -r), square to the view direction.
    QTest::newRow("tilted up, side renormalised")
        << QList<double>{0, 0, 0} << QList<double>{0, 1, 1} << QList<double>{0, 1, 0}
        << QList<double>{1, 0, 0, 0, 0, r, -r, 0, 0, -r, -r, 0, 0, 0, 0, 1};
    // up x f is (1, -1, 0). Its y is dropped before normalising, which gives (1, 0, 0); keeping it
    // would give (r, -r, 0) and roll the horizon.
    QTest::newRow("side loses its y part")
        << QList<double>{0, 0, 0} << QList<double>{0, 0, 2} << QList<double>{1, 1, 0}
        << QList<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    // With up parallel to f the cross product vanishes, so the side row and the up row built from
    // it are zero; only the -f row remains.
    QTest::newRow("straight up leaves side zero")
        << QList<double>{0, 0, 0} << QList<double>{0, 3, 0} << QList<double>{0, 1, 0}
        << QList<double>{0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 1};
}

void TestPanoramaMatrices::look_at() {
    QFETCH(QList<double>, eye);
    QFETCH(QList<double>, target);
    QFETCH(QList<double>, up);
    QFETCH(QList<double>, expected);
    compare_mat4(PanoramaRenderer::_lookAt({eye[0], eye[1], eye[2]}, {target[0], target[1], target[2]},
                                           {up[0], up[1], up[2]}),
                 to_mat4(expected));
}

void TestPanoramaMatrices::perspective_data() {
    QTest::addColumn<double>("fov");
    QTest::addColumn<double>("aspect");
    QTest::addColumn<double>("near");
    QTest::addColumn<double>("far");
    QTest::addColumn<QList<double>>("expected");
    // f = 1 / tan(45°) = 1, so element 0 is 1 / 2. The depth terms are (3 + 1) / (1 - 3) = -2 and
    // 2 * 3 * 1 / (1 - 3) = -3; the -1 makes w equal -z.
    QTest::newRow("90 degrees, aspect 2")
        << 90.0 << 2.0 << 1.0 << 3.0 << QList<double>{0.5, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0};
    const double f60 = 1.0 / std::tan(PI / 6.0);
    QTest::newRow("60 degrees, the view's depth range")
        << 60.0 << 1.0 << 1.0 << 1100.0
        << QList<double>{f60, 0, 0, 0, 0, f60, 0, 0, 0, 0, -1101.0 / 1099.0, -1, 0, 0, -2200.0 / 1099.0, 0};
}

void TestPanoramaMatrices::perspective() {
    QFETCH(double, fov);
    QFETCH(double, aspect);
    QFETCH(double, near);
    QFETCH(double, far);
    QFETCH(QList<double>, expected);
    compare_mat4(PanoramaRenderer::_perspective(fov, aspect, near, far), to_mat4(expected));
}

void TestPanoramaMatrices::mul4_data() {
    QTest::addColumn<QList<double>>("a");
    QTest::addColumn<QList<double>>("b");
    QTest::addColumn<QList<double>>("expected");
    // Sixteen different values, so a transposed or misplaced element cannot pass unnoticed.
    QList<double> counting;
    for (int k = 1; k <= 16; ++k)
        counting << k;
    const QList<double> diag{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5};
    const QList<double> translate{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 0, 0, 1};
    const QList<double> scale{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    // Diagonal on the left scales rows: element (r, c) times diag[r].
    QTest::newRow("diag x counting") << diag << counting << QList<double>{2,  6,  12, 20, 10, 18, 28, 40,
                                                                          18, 30, 44, 60, 26, 42, 60, 80};
    // Diagonal on the right scales columns.
    QTest::newRow("counting x diag") << counting << diag << QList<double>{2,  4,  6,  8,  15, 18, 21, 24,
                                                                          36, 40, 44, 48, 65, 70, 75, 80};
    // The right-hand factor acts on a point first. Scaling before moving leaves the offset at 7;
    // in the next row the move is scaled too, giving 14.
    QTest::newRow("translate after scale")
        << translate << scale << QList<double>{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 7, 0, 0, 1};
    QTest::newRow("scale after translate")
        << scale << translate << QList<double>{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 14, 0, 0, 1};
}

void TestPanoramaMatrices::mul4() {
    QFETCH(QList<double>, a);
    QFETCH(QList<double>, b);
    QFETCH(QList<double>, expected);
    compare_mat4(PanoramaRenderer::_mul4(to_mat4(a), to_mat4(b)), to_mat4(expected));
}

// The view centre samples u = frac(0.5 - lon / 360), v = (90 - lat) / 180, and the picture is upright
// and unmirrored: a point of larger u lies to the right on screen, one of smaller v (towards the top
// row) lies above.
void TestPanoramaMatrices::view_centre_data() {
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("fov");
    QTest::newRow("initial view") << 0.0 << 0.0 << 75.0;
    QTest::newRow("quarter turn") << 90.0 << 0.0 << 75.0;
    QTest::newRow("seam behind") << 180.0 << 0.0 << 75.0;
    QTest::newRow("negative lon, tilted up") << -45.0 << 30.0 << 60.0;
    // u = 0.5 - 400 / 360 = -0.611, which wraps to 0.389; v = 150 / 180 = 0.833.
    QTest::newRow("beyond a full turn, tilted down") << 400.0 << -60.0 << 120.0;
    QTest::newRow("near the pole") << 10.0 << 80.0 << 30.0;
}

void TestPanoramaMatrices::view_centre() {
    QFETCH(double, lon);
    QFETCH(double, lat);
    QFETCH(double, fov);
    PanoramaRenderer renderer;
    renderer.camera.lon = lon;
    renderer.camera.lat = lat;
    renderer.camera.fov = fov;
    const Mat4 mvp = renderer.view_projection();

    const double shifted = 0.5 - lon / 360.0;
    // floor rounds down for negative values too, so the result stays in [0, 1); truncation would
    // leave -0.611 negative.
    const double u = shifted - std::floor(shifted);
    const double v = (90.0 - lat) / 180.0;

    const Ndc centre = project(mvp, sphere_point(u, v));
    QVERIFY2(centre.w > 0, "the centre point lies behind the camera");
    QVERIFY2(std::abs(centre.x) < 1e-9 && std::abs(centre.y) < 1e-9,
             qPrintable(QString("centre projects to (%1, %2)").arg(centre.x).arg(centre.y)));

    // A step of 0.01 in u is 3.6° of longitude. It may pass the seam unwrapped, since sphere_point
    // is periodic in u.
    const Ndc right = project(mvp, sphere_point(u + 0.01, v));
    QVERIFY2(right.x > 0.01, qPrintable(QString("larger u at screen x %1").arg(right.x)));
    const Ndc up = project(mvp, sphere_point(u, v - 0.01));
    QVERIFY2(up.y > 0.01, qPrintable(QString("smaller v at screen y %1").arg(up.y)));
    // Only latitude changed, so the point must stay on the vertical line through the centre.
    QVERIFY2(std::abs(up.x) < 1e-9, "a step towards the top row moves sideways");
}

void TestPanoramaMatrices::zero_height_viewport() {
    PanoramaRenderer renderer;
    renderer.viewport_width = 640;
    renderer.viewport_height = 0;
    // The camera is left at its initial 75° field of view, and the half angle in radians is 75 *
    // PI / 360. The expected aspect of 640 means a height of 0 counts as 1.
    const double f = 1.0 / std::tan(75.0 * PI / 360.0);
    // Along +x the view maps world -z to screen x, so element (0, 2) carries F / aspect.
    QCOMPARE(renderer.view_projection()[8], -f / 640.0);
}

void TestPanoramaMatrices::sphere_mesh() {
    const SphereMesh mesh = PanoramaRenderer::build_sphere_mesh();
    // 65 rows of 129 vertices, each with x, y, z, u, v. The indices are 64 * 128 quads of two
    // triangles, 6 * 8192 = 49152.
    QCOMPARE(mesh.vertices.size(), size_t(8385 * 5));
    QCOMPARE(mesh.indices.size(), size_t(49152));

    const auto vertex = [&](int j, int i) { return &mesh.vertices[static_cast<size_t>((j * 129 + i) * 5)]; };
    // North pole row: all at y = +500, u from 0.5 at i = 0 down to -0.5 at i = 128, v = 0.
    QCOMPARE(vertex(0, 0)[1], 500.0f);
    QCOMPARE(vertex(0, 0)[3], 0.5f);
    // u runs on below zero instead of wrapping, so interpolation across the last quads stays
    // continuous.
    QCOMPARE(vertex(0, 128)[3], -0.5f);
    QCOMPARE(vertex(64, 7)[4], 1.0f);
    // Equator, quarter turn: theta = pi / 2 is +z, u = 0.25, v = 0.5.
    const float* q = vertex(32, 32);
    QVERIFY(std::abs(q[0]) < 1e-3f && std::abs(q[1]) < 1e-3f && std::abs(q[2] - 500.0f) < 1e-3f);
    QCOMPARE(q[3], 0.25f);
    QCOMPARE(q[4], 0.5f);
    // The closing column repeats the first column's position.
    QVERIFY(std::abs(vertex(20, 128)[0] - vertex(20, 0)[0]) < 1e-3f);
    // A tolerance is needed because the sine of a full turn is not exactly zero in floating point.
    QVERIFY(std::abs(vertex(20, 128)[2] - vertex(20, 0)[2]) < 1e-3f);

    // First quad of row 1: (129, 258, 130), (258, 259, 130).
    const std::vector<uint32_t> first_quad(mesh.indices.begin() + 128 * 6, mesh.indices.begin() + 129 * 6);
    QCOMPARE(first_quad, (std::vector<uint32_t>{129, 258, 130, 258, 259, 130}));
    // The last vertex is 64 * 129 + 128 = 8384, so indices reach the south pole's closing column
    // and never run past the vertex array.
    QCOMPARE(*std::max_element(mesh.indices.begin(), mesh.indices.end()), uint32_t(8384));
}

// No application object is created: these tests need neither a window nor a GL context.
QTEST_APPLESS_MAIN(TestPanoramaMatrices)
#include "test_panorama_matrices.moc"
