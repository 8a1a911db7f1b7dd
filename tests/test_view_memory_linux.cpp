// The view's peak memory while it loads a photo whose texture is as large as the view takes: the
// process's high-water mark, reset once the empty window is up, against the texture ×1.5 + 300 MB.
#include "ui/panorama_widget.h"

#include <QtTest>

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <jpeglib.h>
#include <vector>

namespace {

constexpr int PHOTO_W = 8192;
constexpr int PHOTO_H = 16384;

// Streamed row by row, so making the photo leaves no image-sized block behind.
bool write_tall_photo(const QString& path) {
    FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out)
        return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = PHOTO_W;
    cinfo.image_height = PHOTO_H;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(PHOTO_W) * 3);
    for (int y = 0; y < PHOTO_H; ++y) {
        for (int x = 0; x < PHOTO_W; ++x) {
            row[static_cast<size_t>(x) * 3] = static_cast<uint8_t>(x * 255 / PHOTO_W);
            row[static_cast<size_t>(x) * 3 + 1] = static_cast<uint8_t>(y * 255 / PHOTO_H);
            row[static_cast<size_t>(x) * 3 + 2] = static_cast<uint8_t>((x ^ y) & 0x3f);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(out) == 0;
}

// A field of /proc/self/status in bytes, -1 when absent.
long long status_bytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(static_cast<int>(qstrlen(field))).trimmed().split(' ').first().toLongLong() *
                   1024;
    }
    return -1;
}

// The high-water mark starts again from the resident size now.
bool reset_peak() {
    QFile clear_refs(QStringLiteral("/proc/self/clear_refs"));
    return clear_refs.open(QIODevice::WriteOnly) && clear_refs.write("5") == 1;
}

} // namespace

// What the view may grow by over the empty window while showing the photo.
constexpr long long PEAK_BOUND = static_cast<long long>(PHOTO_W) * PHOTO_H * 3 * 3 / 2 + (300ll << 20);

class TestViewMemory : public QObject {
    Q_OBJECT
private slots:
    void tall_photo_peak_within_bound();
    void big_neighbours_keep_within_bound();

private:
    // Shows the empty view and starts the high-water mark again; why the peak cannot be measured here,
    // or empty.
    QString _show_empty(PanoramaWidget& view);
    bool _load(PanoramaWidget& view, const QString& photo);
    static void _release(PanoramaWidget& view);
};

QString TestViewMemory::_show_empty(PanoramaWidget& view) {
    view.resize(400, 300);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return QStringLiteral("the view was never shown");
    QTest::qWait(300);
    const texture_loader::DecodeLimits limits = view.renderer.decode_limits();
    if (limits.max_width < PHOTO_W || limits.max_height < PHOTO_H)
        return QStringLiteral("the GL context's textures are smaller than the photo");
    if (!reset_peak())
        return QStringLiteral("this kernel cannot reset the high-water mark");
    return {};
}

bool TestViewMemory::_load(PanoramaWidget& view, const QString& photo) {
    QSignalSpy loaded(&view, &PanoramaWidget::image_loaded);
    QSignalSpy failed(&view, &PanoramaWidget::load_error);
    view.load_image(photo);
    for (int waited = 0; loaded.isEmpty() && failed.isEmpty() && waited < 1200; ++waited)
        QTest::qWait(50);
    if (!failed.isEmpty())
        qWarning("%s", qPrintable(failed.first().first().toString()));
    return loaded.size() == 1 && view.texture_size() == QSize(PHOTO_W, PHOTO_H);
}

void TestViewMemory::_release(PanoramaWidget& view) {
    view.makeCurrent();
    view.renderer.cleanup();
    view.doneCurrent();
}

void TestViewMemory::tall_photo_peak_within_bound() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString photo = dir.filePath(QStringLiteral("tall.jpg"));
    QVERIFY(write_tall_photo(photo));

    PanoramaWidget view;
    const QString unmeasurable = _show_empty(view);
    if (!unmeasurable.isEmpty())
        QSKIP(qPrintable(unmeasurable));
    const long long before = status_bytes("VmHWM:");
    QVERIFY(before > 0);
    QVERIFY(_load(view, photo));

#if defined(__SANITIZE_THREAD__)
    QSKIP("the thread sanitizer's shadow memory multiplies every page touched");
#endif
    const long long growth = status_bytes("VmHWM:") - before;
    qInfo("peak grew %lld MiB over the empty window, bound %lld MiB", growth >> 20, PEAK_BOUND >> 20);
    QVERIFY2(growth <= PEAK_BOUND,
             qPrintable(QStringLiteral("peak grew %1 MiB, bound %2 MiB").arg(growth >> 20).arg(PEAK_BOUND >> 20)));
    _release(view);
}

// Two neighbours as large as the photo shown: decoded whole beside its texture, they would take the view
// far past the bound, so they are not prefetched; each still opens when asked for.
void TestViewMemory::big_neighbours_keep_within_bound() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString photo = dir.filePath(QStringLiteral("tall.jpg"));
    QVERIFY(write_tall_photo(photo));
    const QStringList neighbours{dir.filePath(QStringLiteral("next.jpg")),
                                 dir.filePath(QStringLiteral("previous.jpg"))};
    for (const QString& neighbour : neighbours)
        QVERIFY(QFile::copy(photo, neighbour));

    PanoramaWidget view;
    const QString unmeasurable = _show_empty(view);
    if (!unmeasurable.isEmpty())
        QSKIP(qPrintable(unmeasurable));
    const long long before = status_bytes("VmHWM:");
    QVERIFY(before > 0);

    QVERIFY(_load(view, photo));
    view.prefetch_neighbours(neighbours);
    const auto settled = [&] {
        for (const QString& path : view.prefetched().paths()) {
            if (!view.prefetched().is_done(path))
                return false;
        }
        return true;
    };
    QVERIFY(QTest::qWaitFor(settled, 60000));
    const long long growth = status_bytes("VmHWM:") - before;
    qInfo("peak grew %lld MiB over the empty window with the neighbours, bound %lld MiB", growth >> 20,
          PEAK_BOUND >> 20);
#if !defined(__SANITIZE_THREAD__) // its shadow memory multiplies every page touched; the loads still run
    QVERIFY2(growth <= PEAK_BOUND,
             qPrintable(QStringLiteral("peak grew %1 MiB, bound %2 MiB").arg(growth >> 20).arg(PEAK_BOUND >> 20)));
#endif

    QVERIFY(_load(view, neighbours.first()));
    QCOMPARE(view.current_filepath(), neighbours.first());
    _release(view);
}

QTEST_MAIN(TestViewMemory)
#include "test_view_memory_linux.moc"
