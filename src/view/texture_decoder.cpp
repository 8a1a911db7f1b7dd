#include "view/texture_decoder.h"

#include "view/row_narrower.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr int CHUNK_ROWS = 16;
constexpr int RING_CHUNKS = 8;

struct Size {
    int width;
    int height;
};

// While a multi-scan file's coefficients live, the view also holds the decoded image and the driver's
// copy of the texture (up to 4 bytes a pixel), and all of it must stay within the texture ×1.5 plus
// 300 MB; this leaves 28 MB for libjpeg's row buffers, the row ring and the narrowing.
constexpr unsigned long long WORKING_SET = 272ull << 20;

unsigned long long coefficient_allowance(unsigned long long image_bytes) {
    const unsigned long long beside_image = image_bytes * 5 / 6;
    if (beside_image >= WORKING_SET)
        return 0;
    return std::min<unsigned long long>(JpegStream::MEMORY_BUDGET, WORKING_SET - beside_image);
}

unsigned long long rgb_bytes(int width, int height) {
    return static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height) * 3;
}

QString megabytes(unsigned long long bytes) {
    return QString::number((bytes + (1ull << 20) - 1) >> 20);
}

// The largest size with the photo's proportions inside the box, truncated; the photo itself if it fits.
Size fit_within(int width, int height, int max_width, int max_height) {
    if (width <= max_width && height <= max_height)
        return {width, height};
    if (static_cast<long long>(width) * max_height >= static_cast<long long>(height) * max_width)
        return {max_width, static_cast<int>(static_cast<long long>(height) * max_width / width)};
    return {static_cast<int>(static_cast<long long>(width) * max_height / height), max_height};
}

// Chunks of decoded rows handed from the libjpeg thread to the consumer, RING_CHUNKS at most in flight.
class RowRing {
public:
    RowRing(size_t row_bytes) : _row_bytes(row_bytes), _storage(row_bytes * CHUNK_ROWS * RING_CHUNKS) {}

    uint8_t* row(int chunk, int i) {
        return _storage.data() + (static_cast<size_t>(chunk % RING_CHUNKS) * CHUNK_ROWS + i) * _row_bytes;
    }

    // Producer side.
    bool wait_free(int chunk) {
        std::unique_lock<std::mutex> lock(_mutex);
        _changed.wait(lock, [&] { return _stopped || chunk - _consumed < RING_CHUNKS; });
        return !_stopped;
    }
    void publish(int rows) {
        std::lock_guard<std::mutex> lock(_mutex);
        _rows[_produced % RING_CHUNKS] = rows;
        ++_produced;
        _changed.notify_all();
    }
    void finish(bool ok) {
        std::lock_guard<std::mutex> lock(_mutex);
        _producer_ok = ok;
        _producer_done = true;
        _changed.notify_all();
    }

    // Consumer side: rows in the next chunk, 0 when the producer stopped without one.
    int wait_filled(int chunk) {
        std::unique_lock<std::mutex> lock(_mutex);
        _changed.wait(lock, [&] { return _produced > chunk || _producer_done; });
        return _produced > chunk ? _rows[chunk % RING_CHUNKS] : 0;
    }
    void release() {
        std::lock_guard<std::mutex> lock(_mutex);
        ++_consumed;
        _changed.notify_all();
    }
    void stop() {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopped = true;
        _changed.notify_all();
    }
    bool producer_ok() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _producer_ok;
    }

private:
    size_t _row_bytes;
    std::vector<uint8_t> _storage;
    std::mutex _mutex;
    std::condition_variable _changed;
    int _rows[RING_CHUNKS] = {};
    int _produced = 0;
    int _consumed = 0;
    bool _producer_done = false;
    bool _producer_ok = false;
    bool _stopped = false;
};

// Stops and joins the libjpeg thread on every way out of the consumer.
struct ProducerGuard {
    RowRing& ring;
    std::thread thread;
    ~ProducerGuard() {
        ring.stop();
        if (thread.joinable())
            thread.join();
    }
};

} // namespace

bool TextureDecoder::_fail(const QString& text) {
    cause = text;
    return false;
}

bool TextureDecoder::prepare(const QString& filepath, int max_width, int max_height) {
    if (max_width < 1 || max_height < 1)
        return _fail(QStringLiteral("尺寸上限无效: %1x%2").arg(max_width).arg(max_height));
    if (!_stream.open(filepath))
        return _fail(_stream.error());
    return _plan(max_width, max_height);
}

bool TextureDecoder::prepare_memory(const uint8_t* data, size_t size, int max_width, int max_height) {
    if (max_width < 1 || max_height < 1)
        return _fail(QStringLiteral("尺寸上限无效: %1x%2").arg(max_width).arg(max_height));
    if (!_stream.open_memory(data, size))
        return _fail(_stream.error());
    return _plan(max_width, max_height);
}

bool TextureDecoder::_plan(int max_width, int max_height) {
    const int width = _stream.width();
    const int height = _stream.height();
    if (width < 2 || height < 2)
        return _fail(QStringLiteral("图片尺寸无效"));

    const unsigned long long coefficients = _stream.whole_image_bytes();
    if (coefficients > JpegStream::MEMORY_BUDGET)
        return _fail(QStringLiteral("%1 JPEG 需要 %2 MB 内存才能解码（%3×%4 像素），超过上限 %5 MB，已拒绝")
                         .arg(_stream.progressive() ? QStringLiteral("渐进式") : QStringLiteral("多次扫描的"))
                         .arg(megabytes(coefficients))
                         .arg(width)
                         .arg(height)
                         .arg(megabytes(JpegStream::MEMORY_BUDGET)));
    // A smaller texture leaves more room for the coefficients; at the smallest they fit the budget.
    Size target = fit_within(width, height, max_width, max_height);
    int box_width = max_width;
    while (coefficients > coefficient_allowance(rgb_bytes(target.width, target.height))) {
        target = {std::max(1, target.width / 2), std::max(1, target.height / 2)};
        box_width = target.width;
    }

    if (!_stream.set_scale(texture_loader::choose_scale(width, height, target.width, target.height)))
        return _fail(_stream.error());
    _decoded_width = _stream.output_width();
    _decoded_height = _stream.output_height();

    const Size final_size = fit_within(_decoded_width, _decoded_height, box_width, max_height);
    if (final_size.width < 1 || final_size.height < 1)
        return _fail(QStringLiteral("图片过于狭长: %1x%2 缩小到 %3x%4 像素后没有像素行")
                         .arg(width)
                         .arg(height)
                         .arg(final_size.width)
                         .arg(final_size.height));
    image.width = final_size.width;
    image.height = final_size.height;
    image.channels = 3;
    return true;
}

texture_loader::DecodedImage TextureDecoder::take_image() {
    texture_loader::DecodedImage whole = image;
    whole.pixels = bands.take_whole();
    return whole;
}

bool TextureDecoder::run(const Progress& progress, const std::atomic<bool>* cancel) {
    const size_t row_bytes = static_cast<size_t>(_decoded_width) * 3;
    const size_t out_bytes = static_cast<size_t>(image.width) * 3;
    const bool narrowed = image.width != _decoded_width || image.height != _decoded_height;
    bool ok = true;
    // libjpeg looks at the flag too, so a cancel also ends the scans that jpeg_start_decompress reads.
    _stream.set_cancel(cancel);
    try {
        RowRing ring(row_bytes);
        // An exception may not leave a thread's function; the producer's goes to the consumer, which
        // throws it again once the thread has ended. Declared first, so it outlives the thread.
        std::exception_ptr producer_fault;
        ProducerGuard producer{ring, {}};
        producer.thread = std::thread([&] {
            try {
                if (!_stream.start()) {
                    ring.finish(false);
                    return;
                }
                for (int chunk = 0; ring.wait_free(chunk); ++chunk) {
                    uint8_t* rows[CHUNK_ROWS];
                    for (int i = 0; i < CHUNK_ROWS; ++i)
                        rows[i] = ring.row(chunk, i);
                    const int want = std::min(CHUNK_ROWS, _decoded_height - _stream.rows_read());
                    const int got = want > 0 ? _stream.read_rows(rows, want) : 0;
                    if (got <= 0) {
                        ring.finish(got == 0 && _stream.rows_read() == _decoded_height);
                        return;
                    }
                    ring.publish(got);
                }
            } catch (...) {
                producer_fault = std::current_exception();
                ring.finish(false);
            }
        });

        // Bands are allocated as their first row arrives and faulted in while libjpeg decodes; a narrowed
        // chunk finishes at most as many rows as it holds.
        bands.reset(image.width, image.height);
        std::unique_ptr<RowNarrower> narrower;
        if (narrowed)
            narrower = std::make_unique<RowNarrower>(_decoded_width, _decoded_height, image.width,
                                                     image.height, [this](int y) { return bands.row(y); });
        int read = 0;
        int finished = 0;
        for (int chunk = 0; read < _decoded_height; ++chunk) {
            if (cancel && cancel->load(std::memory_order_relaxed)) {
                ok = _fail(QStringLiteral("已取消"));
                break;
            }
            const int rows = ring.wait_filled(chunk);
            if (rows == 0)
                break;
            for (int i = 0; i < rows; ++i) {
                if (narrower)
                    finished += narrower->push_row(ring.row(chunk, i));
                else
                    std::memcpy(bands.row(read + i), ring.row(chunk, i), out_bytes);
            }
            ring.release();
            read += rows;
            if (!narrower)
                finished = read;
            if (progress)
                progress(finished);
        }
        if (ok && read < _decoded_height) {
            ring.stop();
            if (producer.thread.joinable())
                producer.thread.join();
            if (producer_fault)
                std::rethrow_exception(producer_fault);
            ok = _fail(ring.producer_ok() || _stream.error().isEmpty()
                           ? QStringLiteral("JPEG 数据在第 %1 行提前结束").arg(read)
                           : _stream.error());
        } else if (ok && finished != image.height) {
            ok = _fail(QStringLiteral("缩小后只得到 %1 行, 应为 %2 行").arg(finished).arg(image.height));
        }
    } catch (const std::bad_alloc&) {
        ok =
            _fail(QStringLiteral("内存不足: 无法为 %1x%2 的图像分配内存").arg(image.width).arg(image.height));
    } catch (const std::system_error& e) {
        ok = _fail(QStringLiteral("无法启动解码线程: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    // A finished decode, kept for later as a prefetch is, must not keep the photo open.
    _stream.release();
    if (!ok) {
        std::unique_lock<std::mutex> readers_out;
        if (bands_guard)
            readers_out = std::unique_lock<std::mutex>(*bands_guard);
        bands.reset(0, 0);
    }
    return ok;
}
