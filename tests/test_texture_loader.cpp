/*
 * Checks the path from a JPEG file to pixels in OpenGL textures: the choice of decode scale, the
 * reduced size, colour conversion, failure messages, the split into pieces and the upload itself.
 * The tests write their own JPEGs with libjpeg or read a few fixtures, decode them whole or while
 * uploading, and read textures back through a framebuffer to compare them with the decoded pixels.
 * The tests share one temporary directory and one OpenGL context, which has to be current before
 * the first upload. Colours from a lossy file are compared within a tolerance, while two decodes
 * of the same file must agree byte for byte.
 */
#include "core/texture_loader.h"
#include "support/test_files.h"
#include "view/background_decode.h"
#include "view/texture_decoder.h"

#include <QFile>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <jpeglib.h>

using namespace texture_loader;

namespace {

struct Rgb {
    int r, g, b;
};
using PixelFn = std::function<Rgb(int x, int y)>;

// Some calls fill this by position, as in {JCS_RGB, JCS_UNKNOWN, false, 0, 75}, so the order of
// the fields is part of its use.
struct JpegOptions {
    J_COLOR_SPACE input = JCS_RGB;      // JCS_RGB, JCS_GRAYSCALE or JCS_CMYK (inverted inks, as Adobe writes)
    J_COLOR_SPACE stored = JCS_UNKNOWN; // colour space in the file; JCS_UNKNOWN keeps libjpeg's default
    bool progressive = false;
    // Counted in MCUs, the blocks libjpeg codes as a unit; 0 writes no restart markers.
    unsigned restart_interval = 0;
    int quality = 95;
};

// Writes a JPEG from a pixel function with libjpeg's compressor.
void write_jpeg(const QString& path, int width, int height, const PixelFn& pixel,
                const JpegOptions& opt = {}) {
    FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    // QVERIFY leaves with a bare return, so this helper has to return void. It ends only the
    // helper and marks the test failed; the calling test goes on.
    QVERIFY(out);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // The error manager has to be in place before jpeg_create_compress, which already reports its
    // own errors through it.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    // Has to agree with in_color_space, and also sets how many bytes a pixel takes in the row
    // buffer below.
    cinfo.input_components = opt.input == JCS_GRAYSCALE ? 1 : opt.input == JCS_CMYK ? 4 : 3;
    cinfo.in_color_space = opt.input;
    // Reads in_color_space to choose the colour space of the file, so that must be set by now. It
    // also resets the quality, the scan script and the restart interval, so every option is
    // applied after it.
    jpeg_set_defaults(&cinfo);
    if (opt.stored != JCS_UNKNOWN)
        jpeg_set_colorspace(&cinfo, opt.stored);
    jpeg_set_quality(&cinfo, opt.quality, TRUE);
    // libjpeg builds the scan script from the components of the stored colour space, so this has
    // to follow jpeg_set_colorspace.
    if (opt.progressive)
        jpeg_simple_progression(&cinfo);
    cinfo.restart_interval = opt.restart_interval;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(width) * static_cast<size_t>(cinfo.input_components));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb p = pixel(x, y);
            uint8_t* o = row.data() + static_cast<size_t>(x) * cinfo.input_components;
            if (opt.input == JCS_GRAYSCALE) {
                // Only the red value is stored, so a caller that writes greyscale passes three
                // equal values.
                o[0] = static_cast<uint8_t>(p.r);
            } else if (opt.input == JCS_CMYK) {
                // The inks are inverted, so K is the brightest channel and each other ink is its
                // channel as a share of K. A reader gets the channel back as ink * K / 255: red
                // {255, 0, 0} is stored as 255, 0, 0, 255, and a channel of 90 beside a K of 200
                // is stored as 114 and comes back as 89.
                const int k = std::max({p.r, p.g, p.b});
                o[3] = static_cast<uint8_t>(k);
                // Black has a K of 0, which would divide by zero; its other inks are stored as 0.
                o[0] = static_cast<uint8_t>(k ? p.r * 255 / k : 0);
                o[1] = static_cast<uint8_t>(k ? p.g * 255 / k : 0);
                o[2] = static_cast<uint8_t>(k ? p.b * 255 / k : 0);
            } else {
                o[0] = static_cast<uint8_t>(p.r);
                o[1] = static_cast<uint8_t>(p.g);
                o[2] = static_cast<uint8_t>(p.b);
            }
        }
        JSAMPROW p = row.data();
        // Takes an array of row pointers, here an array of one. All the rows declared in
        // image_height must be written before jpeg_finish_compress.
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // libjpeg does not close the file. The close also flushes what stdio still holds, so the tests
    // can read the whole file straight away.
    std::fclose(out);
}

// Three clearly different channels, so swapped channels show up even in a picture of one colour.
Rgb flat(int, int) {
    return {90, 140, 200};
}

// Left half red, right half blue: shows both a colour mix-up and a misplaced column.
PixelFn halves(int width) {
    return [width](int x, int) { return x < width / 2 ? Rgb{255, 0, 0} : Rgb{0, 0, 255}; };
}

// Expects 3 bytes per pixel and rows without padding, and does not check the position. In a 64
// pixel wide image, (8, 16) starts at byte (16 * 64 + 8) * 3 = 3096.
Rgb pixel_at(const DecodedImage& image, int x, int y) {
    const uint8_t* p = image.pixels.data() + (static_cast<size_t>(y) * image.width + x) * 3;
    return {p[0], p[1], p[2]};
}

// Each channel has to be within the tolerance by itself, so a large error in one is not averaged
// away by the other two.
bool close_to(const Rgb& a, const Rgb& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

QString describe(const Rgb& p) {
    return QStringLiteral("(%1, %2, %3)").arg(p.r).arg(p.g).arg(p.b);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, and runs each test once for
// every row its _data slot adds. Each test writes the files it needs under names no other test
// uses, so apart from initTestCase no test depends on another having run.
class TestTextureLoader : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void scale_choice_data();
    void scale_choice();
    void reduced_size_data();
    void reduced_size();
    void narrowing_keeps_the_picture();
    void colour_spaces_data();
    void colour_spaces();
    void bad_input_data();
    void bad_input();
    void tall_photo_reduced_in_proportion();
    void memory_decode_matches_file_data();
    void memory_decode_matches_file();

    void piece_layout_data();
    void piece_layout();
    void upload_round_trip();
    void streamed_upload_matches_decode_data();
    void streamed_upload_matches_decode();
    void upload_refuses_bad_data_data();
    void upload_refuses_bad_data();
    void texture_over_gpu_limit_fails();
    void streamed_load_fits_gpu_limit();
    void streamed_load_reports_bad_file();
    void upload_writes_over_given_texture_data();
    void upload_writes_over_given_texture();
    void failed_upload_deletes_given_texture_data();
    void failed_upload_deletes_given_texture();

private:
    QString _path(const QString& name) const { return _dir.filePath(name); }
    std::vector<uint8_t> _read_piece(unsigned texture, int width, int rows);
    std::vector<uint8_t> _read_texture(const TiledTexture& texture, int rows);

    QTemporaryDir _dir;
    // Declared before the context so that it is destroyed after it: members go in reverse order.
    QOffscreenSurface _surface;
    QOpenGLContext _context;
};

// A failure here makes Qt Test skip all the tests. The context stays current on this thread from
// here to cleanupTestCase, so the tests call OpenGL without making it current themselves.
void TestTextureLoader::initTestCase() {
    QVERIFY(_dir.isValid());
    _surface.create();
    QVERIFY(_context.create());
    QVERIFY(_context.makeCurrent(&_surface));
}

void TestTextureLoader::cleanupTestCase() {
    _context.doneCurrent();
}

// The expected scale is in eighths, as libjpeg scales: 8 is full size and 1 an eighth. The rows
// expect the smallest of 1, 2, 4 and 8 that still reaches the target in both directions.
void TestTextureLoader::scale_choice_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("target_width");
    QTest::addColumn<int>("target_height");
    QTest::addColumn<int>("expected");
    QTest::newRow("no reduction needed") << 8192 << 4096 << 8192 << 4096 << 8;
    // Half scale would give 4097 columns, far short of 8192, so the decode stays at full size and
    // the last column is lost in narrowing.
    QTest::newRow("one column over") << 8193 << 4096 << 8192 << 4095 << 8;
    QTest::newRow("exact half") << 16384 << 8192 << 8192 << 4096 << 4;
    // Scaled sizes round up: (16383 * 4 + 7) / 8 = 8192, just enough. One column less gives 8191,
    // so the next row has to decode at full size.
    QTest::newRow("half rounds up to the target") << 16383 << 8191 << 8192 << 4095 << 4;
    QTest::newRow("just under half") << 16382 << 8191 << 8192 << 4095 << 8;
    // 3/8 would give 11250 columns and be enough, but the expected scale is 4: the odd eighths are
    // passed over.
    QTest::newRow("30000 wide") << 30000 << 15000 << 8192 << 4096 << 4;
    QTest::newRow("exact quarter") << 32768 << 16384 << 8192 << 4096 << 2;
    QTest::newRow("eighth") << 65536 << 100 << 8192 << 12 << 1;
    // The target height of 0 asks nothing of the scale, so the width decides: an eighth gives 8188
    // columns, 4 short, and a quarter gives 16375.
    QTest::newRow("strip") << 65500 << 4 << 8192 << 0 << 2;
    // Here the height decides: an eighth of 20000 is 2500 rows, below 4096, while a quarter gives
    // 5000 rows and 750 columns.
    QTest::newRow("height bound") << 3000 << 20000 << 614 << 4096 << 2;
    QTest::newRow("tall, just over half") << 3000 << 20000 << 1000 << 6667 << 4;
}

void TestTextureLoader::scale_choice() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, target_width);
    QFETCH(int, target_height);
    QFETCH(int, expected);
    const int scale = choose_scale(width, height, target_width, target_height);
    QCOMPARE(scale, expected);
    // Whatever the rule, the chosen scale never delivers less than the target.
    QVERIFY((static_cast<long long>(width) * scale + 7) / 8 >= target_width);
    // A decode below the target would have to be enlarged afterwards. The + 7 before the division
    // by 8 rounds up, as libjpeg does for a scaled size.
    QVERIFY((static_cast<long long>(height) * scale + 7) / 8 >= target_height);
}

// The width is cut to the limit and the height follows in proportion, rounded down: 8193 x 16
// becomes 16 * 8192 / 8193 = 15 rows, and 300 x 200 at a limit of 100 becomes 66 rows. An image
// within the limit keeps its size.
void TestTextureLoader::reduced_size_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("max_width");
    QTest::addColumn<int>("out_width");
    QTest::addColumn<int>("out_height");
    QTest::newRow("2x2 loads") << 2 << 2 << MAX_TEXTURE_WIDTH << 2 << 2;
    QTest::newRow("exactly the limit") << 8192 << 16 << MAX_TEXTURE_WIDTH << 8192 << 16;
    QTest::newRow("one over the limit") << 8193 << 16 << MAX_TEXTURE_WIDTH << 8192 << 15;
    QTest::newRow("half scale exactly") << 16384 << 64 << MAX_TEXTURE_WIDTH << 8192 << 32;
    QTest::newRow("16385 wide") << 16385 << 64 << MAX_TEXTURE_WIDTH << 8192 << 31;
    QTest::newRow("small limit") << 300 << 200 << 100 << 100 << 66;
}

void TestTextureLoader::reduced_size() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, max_width);
    QFETCH(int, out_width);
    QFETCH(int, out_height);
    const QString path = _path(QStringLiteral("size_%1x%2.jpg").arg(width).arg(height));
    write_jpeg(path, width, height, flat);
    const DecodeResult result = load_image(path, max_width);
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(result.image.width, out_width);
    QCOMPARE(result.image.height, out_height);
    QCOMPARE(result.image.channels, 3);
    QCOMPARE(result.image.pixels.size(), static_cast<size_t>(out_width) * out_height * 3);
    // The last pixel of the last row is the one a decode that stops short, or a narrowing that
    // misses the edge, would leave unfilled.
    const Rgb last = pixel_at(result.image, out_width - 1, out_height - 1);
    QVERIFY2(close_to(last, flat(0, 0), 6), qPrintable(describe(last)));
}

void TestTextureLoader::narrowing_keeps_the_picture() {
    // A horizontal ramp with a bright bottom band: after 3/8 decoding and narrowing every column
    // must still show the value of its place, and the band must stay at the bottom.
    const int width = 24000;
    const int height = 64;
    const QString path = _path(QStringLiteral("ramp.jpg"));
    write_jpeg(path, width, height, [&](int x, int y) {
        const int v = x * 200 / width + 20;
        return y >= height * 3 / 4 ? Rgb{250, 250, 250} : Rgb{v, v, 60};
    });
    const DecodeResult result = load_image(path);
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(result.image.width, MAX_TEXTURE_WIDTH);
    for (int x = 0; x < result.image.width; x += 512) {
        // Takes the centre of the output column back to its source column and applies the ramp's
        // formula there. For x = 512: 512.5 * 24000 / 8192 = 1501, then 1501 * 200 / 24000 + 20 =
        // 32.
        const int expected = static_cast<int>((x + 0.5) * width / result.image.width) * 200 / width + 20;
        const Rgb p = pixel_at(result.image, x, 2);
        QVERIFY2(close_to(p, {expected, expected, 60}, 6),
                 qPrintable(QStringLiteral("x=%1 %2").arg(x).arg(describe(p))));
    }
    QVERIFY(close_to(pixel_at(result.image, 100, result.image.height - 1), {250, 250, 250}, 6));
    // The ramp has a blue of 60 and the band 250, so a blue below 100 shows that the band has not
    // spread up to the middle.
    QVERIFY(pixel_at(result.image, 100, result.image.height / 2).b < 100);
}

// A stored value of 0 is JCS_UNKNOWN, which leaves the file's colour space to libjpeg's default.
// Fixtures give their full path and an input of 0, so nothing is written for them.
void TestTextureLoader::colour_spaces_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("input");  // J_COLOR_SPACE of a generated file; 0 for a committed fixture
    QTest::addColumn<int>("stored"); // J_COLOR_SPACE in the generated file
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<int>("restart");
    QTest::addColumn<int>("left"); // expected grey value, or -1 for red/blue halves
    QTest::addColumn<int>("right");
    const QString data = QStringLiteral(VELLMARK_TEST_DATA);
    QTest::newRow("ImageMagick CMYK") << data + "/texture_cmyk.jpg" << 0 << 0 << false << 0 << -1 << -1;
    QTest::newRow("ImageMagick greyscale") << data + "/texture_gray.jpg" << 0 << 0 << false << 0 << 64 << 192;
    QTest::newRow("Adobe YCCK") << "ycck.jpg" << int(JCS_CMYK) << int(JCS_YCCK) << false << 0 << -1 << -1;
    QTest::newRow("Adobe CMYK") << "cmyk.jpg" << int(JCS_CMYK) << int(JCS_CMYK) << false << 0 << -1 << -1;
    QTest::newRow("greyscale") << "gray.jpg" << int(JCS_GRAYSCALE) << 0 << false << 0 << 30 << 220;
    QTest::newRow("progressive") << "progressive.jpg" << int(JCS_RGB) << 0 << true << 0 << -1 << -1;
    // A restart interval of 1 puts a marker between every two MCUs, the densest a file can have.
    QTest::newRow("restart markers") << "restart.jpg" << int(JCS_RGB) << 0 << false << 1 << -1 << -1;
    QTest::newRow("progressive with restarts")
        << "prog_rst.jpg" << int(JCS_RGB) << 0 << true << 2 << -1 << -1;
}

void TestTextureLoader::colour_spaces() {
    QFETCH(QString, file);
    QFETCH(int, input);
    QFETCH(int, stored);
    QFETCH(bool, progressive);
    QFETCH(int, restart);
    QFETCH(int, left);
    QFETCH(int, right);
    QString path = file;
    if (input != 0) {
        path = _path(file);
        JpegOptions opt;
        opt.input = static_cast<J_COLOR_SPACE>(input);
        opt.stored = static_cast<J_COLOR_SPACE>(stored);
        opt.progressive = progressive;
        opt.restart_interval = static_cast<unsigned>(restart);
        if (left >= 0)
            write_jpeg(
                path, 64, 32,
                [&](int x, int) {
                    return x < 32 ? Rgb{left, left, left} : Rgb{right, right, right};
                },
                opt);
        else
            write_jpeg(path, 64, 32, halves(64), opt);
    }
    const DecodeResult result = load_image(path);
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(result.image.width, 64);
    QCOMPARE(result.image.height, 32);
    // Both sample points are 24 columns from the edge at 32, so colour that bleeds across it
    // through chroma subsampling and the DCT blocks does not reach them.
    const Rgb a = pixel_at(result.image, 8, 16);
    const Rgb b = pixel_at(result.image, 56, 16);
    const Rgb want_a = left >= 0 ? Rgb{left, left, left} : Rgb{255, 0, 0};
    const Rgb want_b = left >= 0 ? Rgb{right, right, right} : Rgb{0, 0, 255};
    QVERIFY2(close_to(a, want_a, 12), qPrintable(describe(a)));
    QVERIFY2(close_to(b, want_b, 12), qPrintable(describe(b)));
    // The tolerance above would let a slight tint pass. A grey file has a single channel, so its
    // three output channels must be exactly equal.
    if (left >= 0)
        QVERIFY(a.r == a.g && a.g == a.b && b.r == b.g && b.g == b.b);
}

void TestTextureLoader::memory_decode_matches_file_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("max_width");
    QTest::newRow("grey") << QStringLiteral(VELLMARK_TEST_DATA "/texture_gray.jpg") << 4096;
    QTest::newRow("CMYK") << QStringLiteral(VELLMARK_TEST_DATA "/texture_cmyk.jpg") << 4096;
    // A limit of 40 forces a reduction, so the narrowing is compared as well as the plain decode.
    QTest::newRow("YCbCr, narrowed") << QStringLiteral(VELLMARK_TEST_DATA "/drone_xmp_attr.jpg") << 40;
}

void TestTextureLoader::memory_decode_matches_file() {
    QFETCH(QString, path);
    QFETCH(int, max_width);
    TextureDecoder from_file;
    QVERIFY2(from_file.prepare(path, max_width, max_width / 2) && from_file.run({}, nullptr),
             qPrintable(from_file.cause));
    const QByteArray bytes = read_file(path);
    TextureDecoder decoder;
    QVERIFY2(decoder.prepare_memory(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                    static_cast<size_t>(bytes.size()), max_width, max_width / 2),
             qPrintable(decoder.cause));
    QVERIFY2(decoder.run({}, nullptr), qPrintable(decoder.cause));
    const DecodedImage expected = from_file.take_image();
    const DecodedImage image = decoder.take_image();
    QCOMPARE(image.width, expected.width);
    QCOMPARE(image.height, expected.height);
    // Two empty images would also compare as equal.
    QVERIFY(!image.pixels.empty());
    QVERIFY(image.pixels == expected.pixels);
}

// Each cause is a part of the expected message, not the whole of it. The strip has a valid size,
// but 4 rows * 8192 / 65500 comes to 0, so nothing would be left of it once it is reduced.
void TestTextureLoader::bad_input_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cause");
    QTest::newRow("missing file") << "missing.jpg" << QStringLiteral("无法打开文件");
    QTest::newRow("zero bytes") << "empty.jpg" << QStringLiteral("文件为空");
    QTest::newRow("PNG renamed") << "png.jpg"
                                 << QStringLiteral(
                                        "无法读取 JPEG 文件头: 不是 JPEG 文件（文件开头为 0x89 0x50）");
    QTest::newRow("half a file") << "truncated.jpg" << QStringLiteral("文件不完整");
    QTest::newRow("1x1") << "one.jpg" << QStringLiteral("图片尺寸无效");
    QTest::newRow("2x1") << "two_by_one.jpg" << QStringLiteral("图片尺寸无效");
    QTest::newRow("1x2") << "one_by_two.jpg" << QStringLiteral("图片尺寸无效");
    QTest::newRow("65500x4 strip") << "strip.jpg" << QStringLiteral("没有像素行");
    QTest::newRow("corrupt Huffman table") << "huffman.jpg" << QStringLiteral("霍夫曼");
}

void TestTextureLoader::bad_input() {
    QFETCH(QString, name);
    QFETCH(QString, cause);
    const QString path = _path(name);
    if (name == "empty.jpg") {
        make_file(path, {});
    } else if (name == "png.jpg") {
        QImage png(16, 16, QImage::Format_RGB32);
        png.fill(Qt::red);
        QVERIFY(png.save(path, "PNG"));
    } else if (name == "truncated.jpg") {
        const QString whole = _path("whole.jpg");
        // A busy pattern makes the pixel data far longer than the headers, so the cut at half the
        // file falls within the pixel data and the headers stay whole.
        write_jpeg(whole, 512, 256, [](int x, int y) { return Rgb{x & 255, y & 255, (x ^ y) & 255}; });
        const QByteArray bytes = read_file(whole);
        make_file(path, bytes.left(bytes.size() / 2));
    } else if (name == "one.jpg") {
        write_jpeg(path, 1, 1, flat);
    } else if (name == "two_by_one.jpg") {
        write_jpeg(path, 2, 1, flat);
    } else if (name == "one_by_two.jpg") {
        write_jpeg(path, 1, 2, flat);
    } else if (name == "strip.jpg") {
        write_jpeg(path, 65500, 4, flat);
    } else if (name == "huffman.jpg") {
        const QString whole = _path("good.jpg");
        write_jpeg(whole, 64, 64, flat);
        QByteArray bytes = read_file(whole);
        // The segment starts with the marker (2 bytes), its length (2) and the table's class and
        // number (1), so the 16 symbol counts start at offset 5. Setting them all to 255 claims
        // 4080 codes, where a table has room for 256.
        const int dht = bytes.indexOf(QByteArray("\xFF\xC4", 2));
        QVERIFY(dht > 0);
        // Symbol counts of 255 each: far more codes than a Huffman table can hold.
        for (int i = 0; i < 16; ++i)
            bytes[dht + 5 + i] = char(0xFF);
        make_file(path, bytes);
    }
    const DecodeResult result = load_image(path);
    QVERIFY(!result.ok);
    QVERIFY(result.image.pixels.empty());
    // load_image puts the path on a first line and the cause after it. The decoder's own cause,
    // checked further down, has no such prefix, as bytes in memory have no path.
    const QString prefix = QStringLiteral("加载图片失败: %1\n").arg(path);
    QVERIFY2(result.message.startsWith(prefix), qPrintable(result.message));
    QVERIFY2(result.message.mid(prefix.size()).contains(cause), qPrintable(result.message));

    // The same bytes from memory fail for the same cause.
    if (name == "missing.jpg")
        return;
    const QByteArray bytes = read_file(path);
    TextureDecoder decoder;
    const bool decoded =
        decoder.prepare_memory(reinterpret_cast<const uint8_t*>(bytes.constData()),
                               static_cast<size_t>(bytes.size()), MAX_TEXTURE_WIDTH, MAX_TEXTURE_WIDTH / 2) &&
        decoder.run({}, nullptr);
    QVERIFY(!decoded);
    QVERIFY(decoder.take_image().pixels.empty());
    QVERIFY2(decoder.cause.contains(cause), qPrintable(decoder.cause));
}

void TestTextureLoader::tall_photo_reduced_in_proportion() {
    const QString path = _path("tall.jpg");
    write_jpeg(path, 3000, 20000,
               [](int, int y) {
                   return y < 10000 ? Rgb{255, 0, 0} : Rgb{0, 0, 255};
               },
               {JCS_RGB, JCS_UNKNOWN, false, 0, 75});
    const DecodeResult full = load_image(path);
    QVERIFY2(full.ok, qPrintable(full.message));
    // load_image limits only the width, and 3000 columns are within it, so the 20000 rows stay.
    QCOMPARE(full.image.width, 3000);
    QCOMPARE(full.image.height, 20000);

    // Within a texture's height limit the photo is reduced in proportion.
    TextureDecoder small;
    QVERIFY2(small.prepare(path, MAX_TEXTURE_WIDTH, 4096) && small.run({}, nullptr), qPrintable(small.cause));
    const DecodedImage reduced = small.take_image();
    // 3000 * 4096 / 20000 = 614.4, rounded down. The colours meet near row 2048 of the reduced
    // image, far from both sampled rows.
    QCOMPARE(reduced.width, 614);
    QCOMPARE(reduced.height, 4096);
    QVERIFY(close_to(pixel_at(reduced, 300, 100), {255, 0, 0}, 8));
    QVERIFY(close_to(pixel_at(reduced, 300, 4000), {0, 0, 255}, 8));
}

// Reads a texture by attaching it to a temporary framebuffer, and returns an empty vector when it
// cannot be attached. Row 0 of the result is the first row uploaded, so it compares with a decoded
// image without a flip.
std::vector<uint8_t> TestTextureLoader::_read_piece(unsigned texture, int width, int height) {
    QOpenGLFunctions* f = _context.functions();
    GLuint fbo = 0;
    f->glGenFramebuffers(1, &fbo);
    f->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    f->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    if (f->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        f->glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // RGBA with unsigned bytes is the one format that OpenGL ES guarantees for glReadPixels,
        // so the alpha is read too and dropped below.
        f->glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    } else {
        rgba.clear();
    }
    // The framebuffer is unbound before it is deleted, and the context's own one is bound again
    // for whatever draws or reads next.
    f->glBindFramebuffer(GL_FRAMEBUFFER, _context.defaultFramebufferObject());
    f->glDeleteFramebuffers(1, &fbo);
    std::vector<uint8_t> rgb;
    rgb.reserve(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < rgba.size(); i += 4)
        rgb.insert(rgb.end(), rgba.begin() + static_cast<long>(i), rgba.begin() + static_cast<long>(i) + 3);
    return rgb;
}

// The image's first `rows` rows as the pieces show them; empty when a piece is unreadable or a row it
// holds of a neighbour differs from that neighbour's own.
std::vector<uint8_t> TestTextureLoader::_read_texture(const TiledTexture& texture, int rows) {
    const TexturePieces& layout = texture.layout;
    if (texture.empty() || static_cast<int>(texture.ids.size()) != layout.count)
        return {};
    const size_t row_bytes = static_cast<size_t>(layout.width) * 3;
    std::vector<uint8_t> whole;
    std::vector<std::vector<uint8_t>> pieces;
    // Piece k shows the rows from k * step up to the next piece's first. Pieces that start at or
    // after `rows` are not read, so a caller that needs one row reads one piece.
    for (int k = 0; k < layout.count && k * layout.step < rows; ++k) {
        pieces.push_back(_read_piece(texture.ids[static_cast<size_t>(k)], layout.width, layout.rows(k)));
        if (pieces.back().empty())
            return {};
        const int first = layout.first_row(k);
        const int end = std::min(rows, std::min(layout.height, (k + 1) * layout.step));
        // A piece may begin with a row of its neighbour above, so its own rows start k * step -
        // first_row(k) rows into its data.
        const auto from = pieces.back().begin() + static_cast<long>((k * layout.step - first) * row_bytes);
        whole.insert(whole.end(), from,
                     from + static_cast<long>(static_cast<size_t>(end - k * layout.step) * row_bytes));
    }
    // The second pass needs the whole image, as a piece's last row belongs to the piece after it.
    // Each row a piece holds, its own or a neighbour's, is compared with the joined rows.
    for (size_t k = 0; k < pieces.size(); ++k) {
        const int piece = static_cast<int>(k);
        const int first = layout.first_row(piece);
        for (int y = first; y < layout.end_row(piece) && y < rows; ++y) {
            const auto held =
                pieces[k].begin() + static_cast<long>(static_cast<size_t>(y - first) * row_bytes);
            if (!std::equal(held, held + static_cast<long>(row_bytes),
                            whole.begin() + static_cast<long>(static_cast<size_t>(y) * row_bytes)))
                return {};
        }
    }
    return whole;
}

// A piece is counted at 4 bytes a pixel, so 8192 x 1024 takes 32 MB and is one piece's worth; one
// more row needs a second piece. At that size 8192 x 16384 would take 16 pieces, so the count
// stops at MAX_PIECES and the pieces grow instead.
void TestTextureLoader::piece_layout_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("count");
    QTest::newRow("small") << 5 << 3 << 1;
    QTest::newRow("one piece's worth") << 8192 << 1024 << 1;
    QTest::newRow("one row over") << 8192 << 1025 << 2;
    QTest::newRow("8192x4096") << 8192 << 4096 << 4;
    QTest::newRow("narrow and tall") << 2048 << 16384 << 4;
    QTest::newRow("more than the pieces allow at 32 MB") << 8192 << 16384 << TexturePieces::MAX_PIECES;
}

// Every row is shown by one piece, which also holds the row on either side of it; pieces stay within
// their budget unless that would take more than the pieces there are.
void TestTextureLoader::piece_layout() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, count);
    const TexturePieces layout = TexturePieces::for_size(width, height);
    QCOMPARE(layout.count, count);
    QVERIFY(layout.count <= TexturePieces::MAX_PIECES);
    QCOMPARE(layout.first_row(0), 0);
    QCOMPARE(layout.end_row(layout.count - 1), height);
    for (int y = 0; y < height; ++y) {
        const int k = layout.piece_of(y);
        QVERIFY(k >= 0 && k < layout.count);
        // end_row is exclusive, so y + 2 asks for row y + 1 to be held. At the top and bottom of
        // the image there is no neighbour, and the bounds are clamped: row 0 needs only rows 0 and
        // 1.
        QVERIFY2(layout.first_row(k) <= std::max(0, y - 1) && std::min(height, y + 2) <= layout.end_row(k),
                 qPrintable(QStringLiteral("row %1 in piece %2").arg(y).arg(k)));
    }
    // At MAX_PIECES the pieces have to grow past the budget to cover the image, so the size is
    // only checked below that count.
    if (layout.count < TexturePieces::MAX_PIECES)
        QVERIFY(layout.count == 1 || 4LL * width * layout.step <= TexturePieces::PIECE_BYTES);
}

void TestTextureLoader::upload_round_trip() {
    DecodedImage image;
    // A row is 15 bytes. With an unpack alignment of 4, OpenGL would step 16 bytes per row and
    // shift every row after the first, so the upload has to change the alignment for itself.
    image.width = 5; // odd width: rows are not 4-byte aligned
    image.height = 3;
    for (int i = 0; i < 5 * 3 * 3; ++i)
        image.pixels.push_back(static_cast<uint8_t>(i * 5));
    QOpenGLFunctions* f = _context.functions();
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    const UploadResult up = upload_texture(image);
    QVERIFY2(up.ok, qPrintable(up.message));
    // The painter's glyph uploads on the same context need the alignment they had before.
    GLint alignment = 0;
    f->glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    QCOMPARE(alignment, 4);
    QVERIFY(!up.texture.empty());
    QCOMPARE(up.width, 5);
    QCOMPARE(up.height, 3);
    QCOMPARE(_read_texture(up.texture, 3), image.pixels);
    delete_texture(up.texture);
    // Deleting an empty texture has to be harmless; the glGetError that follows covers both
    // deletes.
    delete_texture({});
    QCOMPARE(_context.functions()->glGetError(), GLenum(GL_NO_ERROR));
}

void TestTextureLoader::streamed_upload_matches_decode_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // 9000 columns are narrowed to 8192, and 700 rows become 700 * 8192 / 9000 = 637. The other
    // row keeps its size but has more rows than the 1024 that fit one piece at this width.
    QTest::newRow("narrowed, several bands") << 9000 << 700;
    QTest::newRow("several pieces") << 8192 << 2600;
}

void TestTextureLoader::streamed_upload_matches_decode() {
    QFETCH(int, width);
    QFETCH(int, height);
    const QString path = _path("streamed.jpg");
    write_jpeg(path, width, height, [](int x, int y) {
        return Rgb{(x / 7) & 255, (y * 3) & 255, (x + y) & 255};
    });
    const DecodeResult decoded = load_image(path);
    QVERIFY2(decoded.ok, qPrintable(decoded.message));
    const UploadResult up = load_and_upload(path);
    QVERIFY2(up.ok, qPrintable(up.message));
    GLint alignment = 0;
    _context.functions()->glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    QCOMPARE(alignment, 4);
    QCOMPARE(up.width, decoded.image.width);
    QCOMPARE(up.height, decoded.image.height);
    // An exact comparison: the upload in bands must neither lose, repeat nor shift a row where two
    // bands or two pieces meet.
    QVERIFY(_read_texture(up.texture, up.height) == decoded.image.pixels);
    delete_texture(up.texture);
}

void TestTextureLoader::upload_refuses_bad_data_data() {
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("RGBA") << 4 << 4 * 4 * 4 << QStringLiteral("RGB required, got 4 channels");
    QTest::newRow("grey") << 1 << 4 * 4 << QStringLiteral("RGB required, got 1 channels");
    // One byte less than the 48 that 4 x 4 RGB pixels need, so that a check that is off by one
    // shows.
    QTest::newRow("short buffer") << 3 << 4 * 4 * 3 - 1 << QStringLiteral("图像数据不完整");
}

void TestTextureLoader::upload_refuses_bad_data() {
    QFETCH(int, channels);
    QFETCH(int, bytes);
    QFETCH(QString, message);
    DecodedImage image;
    image.width = 4;
    image.height = 4;
    image.channels = channels;
    image.pixels.assign(static_cast<size_t>(bytes), 7);
    const UploadResult up = upload_texture(image);
    QVERIFY(!up.ok);
    QVERIFY(up.texture.empty());
    QVERIFY2(up.message.startsWith(message), qPrintable(up.message));
}

// upload_texture takes the image at its own size and does not reduce it, so one column over the
// limit has to come back as an OpenGL error in the message, with no texture left. Two rows keep
// the buffer small.
void TestTextureLoader::texture_over_gpu_limit_fails() {
    const int limit = max_texture_size();
    QVERIFY(limit > 0);
    DecodedImage image;
    image.width = limit + 1;
    image.height = 2;
    image.pixels.assign(static_cast<size_t>(image.width) * 2 * 3, 100);
    const UploadResult up = upload_texture(image);
    QVERIFY(!up.ok);
    QVERIFY(up.texture.empty());
    QVERIFY2(up.message.contains(QStringLiteral("OpenGL 错误")), qPrintable(up.message));
}

void TestTextureLoader::streamed_load_fits_gpu_limit() {
    const int limit = max_texture_size();
    const QString path = _path("tall_gl.jpg");
    // Stays above the limit whatever the GPU allows, so the height always has to be reduced. With
    // a limit of 16384 the photo is 20000 high and its width becomes 3000 * 16384 / 20000 = 2457.
    const int height = std::max(20000, limit + 1000);
    write_jpeg(path, 3000, height, flat, {JCS_RGB, JCS_UNKNOWN, false, 0, 75});
    const UploadResult up = load_and_upload(path);
    QVERIFY2(up.ok, qPrintable(up.message));
    QCOMPARE(up.height, limit);
    QCOMPARE(up.width, static_cast<int>(3000LL * limit / height));
    const std::vector<uint8_t> pixels = _read_texture(up.texture, 1);
    QVERIFY(!pixels.empty());
    QVERIFY(close_to({pixels[0], pixels[1], pixels[2]}, flat(0, 0), 6));
    delete_texture(up.texture);
}

void TestTextureLoader::streamed_load_reports_bad_file() {
    const QString path = _path("streamed_truncated.jpg");
    write_jpeg(path, 1024, 2048, [](int x, int y) { return Rgb{x & 255, y & 255, 77}; });
    const QByteArray bytes = read_file(path);
    // Two thirds of the file keep the headers and many good rows, so the decode fails only after
    // it has started. The result must then hold no texture, not the rows that came before the cut.
    make_file(path, bytes.left(bytes.size() * 2 / 3));
    const UploadResult up = load_and_upload(path);
    QVERIFY(!up.ok);
    QVERIFY(up.texture.empty());
    QVERIFY2(up.message.startsWith(QStringLiteral("加载图片失败: %1\n文件不完整").arg(path)),
             qPrintable(up.message));
    QCOMPARE(_context.functions()->glGetError(), GLenum(GL_NO_ERROR));
}

void TestTextureLoader::upload_writes_over_given_texture_data() {
    QTest::addColumn<bool>("streamed");
    QTest::newRow("whole image") << false;
    QTest::newRow("decode started just before") << true;
}

// The next photo of the same size goes into the shown one's storage: same texture, the new pixels.
void TestTextureLoader::upload_writes_over_given_texture() {
    QFETCH(bool, streamed);
    const QString first = _path("first.jpg");
    const QString second = _path("second.jpg");
    // Wide enough for two pieces.
    write_jpeg(first, 4096, 3000, [](int x, int y) { return Rgb{x & 255, y & 255, 10}; });
    write_jpeg(second, 4096, 3000, [](int x, int y) { return Rgb{200, (x + y) & 255, (y / 3) & 255}; });
    const UploadResult shown = load_and_upload(first);
    QVERIFY2(shown.ok, qPrintable(shown.message));
    const DecodeResult expected = load_image(second);
    QVERIFY2(expected.ok, qPrintable(expected.message));

    UploadResult up;
    if (streamed) {
        // The decode is a local of this block, so it outlives the upload that takes rows from it
        // and is gone before the checks.
        BackgroundDecode decode(second, upload_limits());
        up = upload_decode(decode, shown.texture);
    } else {
        up = upload_texture(expected.image, shown.texture);
    }
    QVERIFY2(up.ok, qPrintable(up.message));
    // The same ids and the same layout: the pixels were replaced in place and nothing was
    // allocated anew.
    QCOMPARE(up.texture, shown.texture);
    QCOMPARE(up.width, 4096);
    QCOMPARE(up.height, 3000);
    QVERIFY(up.texture.layout.count > 1);
    QVERIFY(_read_texture(up.texture, up.height) == expected.image.pixels);
    GLint alignment = 0;
    _context.functions()->glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    QCOMPARE(alignment, 4);
    // shown.texture and up.texture name the same storage by now, so it is deleted once.
    delete_texture(up.texture);
    QCOMPARE(_context.functions()->glGetError(), GLenum(GL_NO_ERROR));
}

void TestTextureLoader::failed_upload_deletes_given_texture_data() {
    QTest::addColumn<bool>("truncated_file");
    QTest::newRow("image of the wrong channels") << false;
    QTest::newRow("decode of a truncated file") << true;
}

// The caller's texture is gone after a failure either way, so it never shows half of two photos.
void TestTextureLoader::failed_upload_deletes_given_texture() {
    QFETCH(bool, truncated_file);
    const QString path = _path("given.jpg");
    write_jpeg(path, 512, 1024, [](int x, int y) { return Rgb{x & 255, y & 255, 40}; });
    const UploadResult shown = load_and_upload(path);
    QVERIFY2(shown.ok, qPrintable(shown.message));
    QOpenGLFunctions* f = _context.functions();
    // Shows that the texture exists before the failing upload; otherwise the same call at the end
    // would prove nothing.
    QVERIFY(f->glIsTexture(shown.texture.ids.front()));

    UploadResult up;
    if (truncated_file) {
        const QByteArray bytes = read_file(path);
        // Cuts the file the shown texture came from, so the headers still give the given texture's
        // size and the failure comes from the missing rows.
        make_file(path, bytes.left(bytes.size() / 2));
        BackgroundDecode decode(path, upload_limits());
        up = upload_decode(decode, shown.texture);
    } else {
        DecodedImage image;
        // The size is that of the given texture and the buffer is complete for 4 channels, so only
        // the channel count can be refused.
        image.width = 512;
        image.height = 1024;
        image.channels = 4;
        image.pixels.assign(static_cast<size_t>(512) * 1024 * 4, 9);
        up = upload_texture(image, shown.texture);
    }
    QVERIFY(!up.ok);
    QVERIFY(up.texture.empty());
    // The upload took over the given texture, so the ids in `shown` are stale here. They are only
    // asked about, and must not be drawn with or deleted again.
    QVERIFY(!f->glIsTexture(shown.texture.ids.front()));
    QCOMPARE(f->glGetError(), GLenum(GL_NO_ERROR));
}

// Creates a GUI application, which the offscreen surface and the OpenGL context need;
// QTEST_GUILESS_MAIN would not do.
QTEST_MAIN(TestTextureLoader)
#include "test_texture_loader.moc"
