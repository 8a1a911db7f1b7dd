// The texture decoder's ways out of a decode it cannot finish: a cancel from the caller and a failed
// allocation on the libjpeg thread both end in a failed decode with its cause, never a hang or a
// terminated process.
#include "core/texture_decoder.h"
#include "support/test_files.h"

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
        QVERIFY(decoder.image.pixels.empty());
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
            QVERIFY(decoder.image.pixels.empty());
        }
        TextureDecoder again;
        QVERIFY2(prepare(again, bytes) && again.run({}, nullptr), qPrintable(again.cause));
        QCOMPARE(again.image.pixels.size(), size_t(64 * 32 * 3));
    }
};

QTEST_GUILESS_MAIN(TestTextureDecoder)
#include "test_texture_decoder.moc"
