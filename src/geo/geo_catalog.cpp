#include "geo/geo_catalog.h"

#include <QSet>

#include <chrono>

namespace {

// A batch goes to the GUI thread after this many photos or this long, whichever comes first: the map
// fills while the rest is read, and each hand-over costs the GUI thread well under a frame.
constexpr int BATCH_PHOTOS = 64;
constexpr auto BATCH_TIME = std::chrono::milliseconds(30);

} // namespace

GeoCatalog::GeoCatalog(QObject* parent) : QObject(parent) {
    // The batches cross under the catalog's own mutex; the queued signal only says that some wait.
    connect(this, &GeoCatalog::_batch_ready, this, &GeoCatalog::_collect, Qt::QueuedConnection);
    _worker = std::thread([this] { _work(); });
}

GeoCatalog::~GeoCatalog() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stop = true;
        _queue.clear();
    }
    _wake.notify_one();
    _worker.join();
}

void GeoCatalog::set_paths(const QStringList& paths) {
    _paths = paths;
    const QSet<QString> wanted(paths.cbegin(), paths.cend());
    for (auto it = _entries.begin(); it != _entries.end();) {
        if (wanted.contains(it.key()))
            ++it;
        else
            it = _entries.erase(it);
    }
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _queue.clear();
        QSet<QString> queued;
        for (const QString& path : paths) {
            if (!_entries.contains(path) && !queued.contains(path)) {
                queued.insert(path);
                _queue.push_back(path);
            }
        }
    }
    _wake.notify_one();
    emit changed();
}

void GeoCatalog::update(const PhotoGeo& photo) {
    _entries.insert(photo.path, photo);
    emit changed();
}

QList<PhotoGeo> GeoCatalog::photos() const {
    QList<PhotoGeo> out;
    out.reserve(_entries.size());
    QSet<QString> seen;
    for (const QString& path : _paths) {
        const auto it = _entries.constFind(path);
        if (it != _entries.constEnd() && !seen.contains(path)) {
            seen.insert(path);
            out.append(*it);
        }
    }
    return out;
}

const PhotoGeo* GeoCatalog::find(const QString& path) const {
    const auto it = _entries.constFind(path);
    return it == _entries.constEnd() ? nullptr : &*it;
}

qsizetype GeoCatalog::pending() const {
    qsizetype missing = 0;
    for (const QString& path : _paths)
        missing += _entries.contains(path) ? 0 : 1;
    return missing;
}

void GeoCatalog::_hand_over(QList<PhotoGeo>& batch) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _arrived.append(batch);
    }
    batch.clear();
    emit _batch_ready(QPrivateSignal());
}

void GeoCatalog::_collect() {
    QList<PhotoGeo> batch;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        batch.swap(_arrived);
    }
    if (batch.isEmpty())
        return;
    const QSet<QString> wanted(_paths.cbegin(), _paths.cend());
    for (const PhotoGeo& photo : batch) {
        // An entry the GUI thread put in meanwhile is the fresher one.
        if (wanted.contains(photo.path) && !_entries.contains(photo.path))
            _entries.insert(photo.path, photo);
    }
    emit changed();
}

void GeoCatalog::_work() {
    ExifManager manager;
    QList<PhotoGeo> batch;
    auto batch_start = std::chrono::steady_clock::now();
    for (;;) {
        QString path;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            if (_queue.empty() && !batch.isEmpty()) {
                lock.unlock();
                _hand_over(batch);
                lock.lock();
            }
            _wake.wait(lock, [this] { return _stop || !_queue.empty(); });
            if (_stop)
                return;
            path = _queue.front();
            _queue.pop_front();
        }
        if (batch.isEmpty())
            batch_start = std::chrono::steady_clock::now();
        const std::string file = path.toStdString();
        batch.append(photo_geo(path, manager.read_exif(file)));
        manager.clear_cache(file);
        if (batch.size() >= BATCH_PHOTOS || std::chrono::steady_clock::now() - batch_start >= BATCH_TIME)
            _hand_over(batch);
    }
}
