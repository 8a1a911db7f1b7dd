// The texture decoder's ways out of a decode it cannot finish: a cancel from the caller, a failed
// allocation on the libjpeg thread, a file that would need more memory than the budget and one with an
// absurd number of scans all end in a failed decode with its cause, never a hang, a terminated process
// or gigabytes of memory.
#include "support/jpeg_bombs.h"
#include "support/test_files.h"
#include "view/jpeg_stream.h"
#include "view/texture_decoder.h"

#include <QBuffer>
#include <QImage>
#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace {

// While set, operator new fails on every thread but the test's own: the decoder's libjpeg thread.
std::atomic<bool> fail_other_threads{false};
std::thread::id test_thread;

struct FailOtherThreads {
    FailOtherThreads() { fail_other_threads = true; }
    ~FailOtherThreads() { fail_other_threads = false; }
};

QByteArray jpeg_bytes(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

bool prepare(TextureDecoder& decoder, const QByteArray& bytes) {
    return decoder.prepare_memory(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                  static_cast<size_t>(bytes.size()), 8192, 8192);
}

// Brings the kernel's peak resident size of this process (VmHWM) down to the current size.
void reset_peak_memory() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The peak resident size in bytes, -1 where the system does not tell.
long long peak_memory() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

} // namespace

void* operator new(std::size_t size) {
    if (fail_other_threads && std::this_thread::get_id() != test_thread)
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

class TestTextureDecoder : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { test_thread = std::this_thread::get_id(); }

    void cancel_data() {
        QTest::addColumn<int>("cancel_after");
        QTest::newRow("before the first rows") << 0;
        QTest::newRow("after the first band") << 1;
    }
    // 1024 rows are far more than the row ring holds, so the libjpeg thread is waiting for room
    // when the cancel comes and must be stopped, not left waiting.
    void cancel() {
        QFETCH(int, cancel_after);
        const QByteArray bytes = jpeg_bytes(256, 1024);
        TextureDecoder decoder;
        QVERIFY2(prepare(decoder, bytes), qPrintable(decoder.cause));
        std::atomic<bool> cancel{cancel_after == 0};
        int reports = 0;
        const bool ok = decoder.run(
            [&](int) {
                if (++reports == cancel_after)
                    cancel = true;
            },
            &cancel);
        QVERIFY(!ok);
        QCOMPARE(decoder.cause, QStringLiteral("已取消"));
        QCOMPARE(reports, cancel_after);
        QVERIFY(decoder.take_image().pixels.empty());
    }

    // A multi-scan decode keeps 2 bytes per coefficient of the whole image until its last scan. The
    // view holds its texture too, so the coefficients, the image and the texture together must stay
    // within the texture x 1.5 plus 300 MB: too many coefficients for the full texture reduce it.
    void multi_scan_within_budget_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("dc_scan");
        QTest::addColumn<int>("decoded_width"); // 0: refused
        // 65500 x 65500 in 7 KB: libjpeg would zero 8.6 GB of coefficients for it.
        QTest::newRow("bomb refused") << 65500 << 65500 << false << 0;
        // 128 MB of coefficients: beside an 8192 x 8192 texture (192 MB) they would pass the bound.
        QTest::newRow("reduced to fit") << 8192 << 8192 << true << 4096;
        QTest::newRow("fits as it is") << 4096 << 2048 << true << 4096;
    }
    void multi_scan_within_budget() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, dc_scan);
        QFETCH(int, decoded_width);
        const std::vector<uint8_t> file = jpeg_bombs::progressive_grey({width, height, dc_scan, 1});
        QVERIFY(file.size() < 2 * 1024 * 1024);
        reset_peak_memory();
        const long long before = peak_memory();
        TextureDecoder decoder;
        const bool ok =
            decoder.prepare_memory(file.data(), file.size(), 8192, 16384) && decoder.run({}, nullptr);
        const long long after = peak_memory();
        QCOMPARE(ok, decoded_width > 0);
        if (ok) {
            QCOMPARE(decoder.image.width, decoded_width);
            QCOMPARE(decoder.image.height, decoded_width * height / width);
        } else {
            QVERIFY2(decoder.cause.startsWith(QStringLiteral("渐进式 JPEG 需要 8185 MB 内存")) &&
                         decoder.cause.endsWith(QStringLiteral("超过上限 192 MB，已拒绝")),
                     qPrintable(decoder.cause));
            QVERIFY(decoder.take_image().pixels.empty());
        }
#if defined(__SANITIZE_THREAD__)
        QSKIP("the thread sanitizer's shadow memory multiplies every page touched");
#endif
        // Without the driver's copy of the texture: its allowance (4 bytes a pixel) is left unused.
        const long long image_bytes = 3LL * decoder.image.width * decoder.image.height;
        if (before > 0)
            QVERIFY2(after - before < image_bytes * 3 / 2 + (300LL << 20) - image_bytes * 4 / 3,
                     qPrintable(QString::number(after - before)));
    }

    void scan_cap_data() {
        QTest::addColumn<int>("scans");
        QTest::addColumn<bool>("decoded");
        QTest::newRow("ten, as real photos") << 10 << true;
        QTest::newRow("at the cap") << JpegStream::MAX_SCANS << true;
        QTest::newRow("one over the cap") << JpegStream::MAX_SCANS + 1 << false;
    }
    void scan_cap() {
        QFETCH(int, scans);
        QFETCH(bool, decoded);
        const std::vector<uint8_t> file = jpeg_bombs::progressive_grey({64, 32, true, scans - 1});
        TextureDecoder decoder;
        QVERIFY2(decoder.prepare_memory(file.data(), file.size(), 8192, 8192), qPrintable(decoder.cause));
        QCOMPARE(decoder.run({}, nullptr), decoded);
        if (decoded) {
            const texture_loader::DecodedImage image = decoder.take_image();
            QCOMPARE(image.pixels.size(), size_t(64 * 32 * 3));
            QCOMPARE(int(image.pixels[64 * 16 * 3 + 33]), 128); // grey: every DC and AC is 0
        } else {
            QCOMPARE(decoder.cause,
                     QStringLiteral("JPEG 文件的扫描超过 %1 次，已拒绝解码（正常照片只有十几次）")
                         .arg(JpegStream::MAX_SCANS));
        }
    }

    // A multi-scan file reads every scan inside jpeg_start_decompress; a cancel must reach in there.
    void cancel_reaches_the_scans() {
        const std::vector<uint8_t> file = jpeg_bombs::progressive_grey({512, 256, true, 100});
        JpegStream stream;
        QVERIFY2(stream.open_memory(file.data(), file.size()), qPrintable(stream.error()));
        const std::atomic<bool> cancel{true};
        stream.set_cancel(&cancel);
        QVERIFY(!stream.start());
        QCOMPARE(stream.error(), QStringLiteral("已取消"));
    }

    void out_of_memory_on_the_libjpeg_thread() {
        // Only a CMYK decode allocates on that thread: its row buffer before the first row.
        const QByteArray bytes = read_file(QStringLiteral(VELLMARK_TEST_DATA "/texture_cmyk.jpg"));
        QVERIFY(!bytes.isEmpty());
        {
            TextureDecoder decoder;
            QVERIFY2(prepare(decoder, bytes), qPrintable(decoder.cause));
            const FailOtherThreads failing;
            QVERIFY(!decoder.run({}, nullptr));
            QVERIFY2(decoder.cause.startsWith(QStringLiteral("内存不足")), qPrintable(decoder.cause));
            QVERIFY(decoder.take_image().pixels.empty());
        }
        TextureDecoder again;
        QVERIFY2(prepare(again, bytes) && again.run({}, nullptr), qPrintable(again.cause));
        QCOMPARE(again.take_image().pixels.size(), size_t(64 * 32 * 3));
    }
};

QTEST_GUILESS_MAIN(TestTextureDecoder)
#include "test_texture_decoder.moc"
