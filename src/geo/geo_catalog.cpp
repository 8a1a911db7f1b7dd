/*
 * Reads photo metadata on one worker thread and merges it into a map that belongs to the owner's
 * thread. Paths go out through _queue and results come back through _arrived, both guarded by
 * _mutex together with _stop. _paths and _entries are used without a lock, so the public methods
 * must be called from the owner's thread alone. A result becomes visible to the lookups only once
 * collect() has run.
 */
#include "geo/geo_catalog.h"

#include <chrono>
#include <unordered_set>

namespace {

// A batch goes to the owner after this many photos or this long, whichever comes first: the map fills
// while the rest is read, and each hand-over costs the GUI thread well under a frame.
constexpr std::size_t BATCH_PHOTOS = 64;
constexpr auto BATCH_TIME = std::chrono::milliseconds(30);

} // namespace

GeoCatalog::GeoCatalog(std::function<void()> arrived) : _arrived_notice(std::move(arrived)) {
    _worker = std::thread([this] { _work(); });
}

GeoCatalog::~GeoCatalog() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stop = true;
        _queue.clear();
    }
    // The worker finishes the photo it is reading before it sees _stop, and may still hand over a
    // batch. What the callback uses must therefore stay alive until the join returns.
    _wake.notify_one();
    _worker.join();
}

void GeoCatalog::set_paths(const std::vector<std::string>& paths) {
    _paths = paths;
    const std::unordered_set<std::string> wanted(paths.cbegin(), paths.cend());
    for (auto it = _entries.begin(); it != _entries.end();) {
        if (wanted.count(it->first))
            ++it;
        else
            it = _entries.erase(it);
    }
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // The queue is rebuilt in the new list order, so paths no longer wanted are not started. A
        // photo still in a batch has no entry yet and is queued again; collect() keeps whichever
        // result comes in first.
        _queue.clear();
        std::unordered_set<std::string> queued;
        for (const std::string& path : paths) {
            if (!_entries.count(path) && queued.insert(path).second)
                _queue.push_back(path);
        }
    }
    _wake.notify_one();
}

void GeoCatalog::update(const PhotoGeo& photo) {
    _entries.insert_or_assign(photo.path, photo);
}

std::vector<PhotoGeo> GeoCatalog::photos() const {
    std::vector<PhotoGeo> out;
    out.reserve(_entries.size());
    std::unordered_set<std::string> seen;
    for (const std::string& path : _paths) {
        const auto it = _entries.find(path);
        if (it != _entries.end() && seen.insert(path).second)
            out.push_back(it->second);
    }
    return out;
}

const PhotoGeo* GeoCatalog::find(const std::string& path) const {
    const auto it = _entries.find(path);
    // The pointer survives the insertion of other entries, but dangles once set_paths() drops this
    // path.
    return it == _entries.end() ? nullptr : &it->second;
}

std::size_t GeoCatalog::pending() const {
    std::size_t missing = 0;
    for (const std::string& path : _paths)
        missing += _entries.count(path) ? 0 : 1;
    return missing;
}

void GeoCatalog::_hand_over(std::vector<PhotoGeo>& batch) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _arrived.insert(_arrived.end(), batch.begin(), batch.end());
    }
    batch.clear();
    // Called with the lock released, so that an owner woken at once can take _mutex in collect().
    _arrived_notice();
}

bool GeoCatalog::collect() {
    std::vector<PhotoGeo> batch;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        batch.swap(_arrived);
    }
    if (batch.empty())
        return false;
    // The list may have changed while the photos were being read, so results for paths no longer
    // on it are discarded here.
    const std::unordered_set<std::string> wanted(_paths.cbegin(), _paths.cend());
    for (PhotoGeo& photo : batch) {
        // An entry the owner put in meanwhile is the fresher one.
        if (wanted.count(photo.path))
            _entries.emplace(photo.path, std::move(photo));
    }
    return true;
}

void GeoCatalog::_work() {
    ExifManager manager;
    std::vector<PhotoGeo> batch;
    auto batch_start = std::chrono::steady_clock::now();
    for (;;) {
        std::string path;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            // A partial batch is delivered before the worker sleeps, or the last photos would wait
            // for the next set_paths(). The lock is released first because _hand_over() takes the
            // same non-recursive mutex; the wait then checks the queue afresh.
            if (_queue.empty() && !batch.empty()) {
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
        if (batch.empty())
            batch_start = std::chrono::steady_clock::now();
        batch.push_back(photo_geo(path, manager.read_exif(path)));
        manager.clear_cache(path);
        // The time is checked only between photos, so one slow read can hold a batch longer than
        // BATCH_TIME.
        if (batch.size() >= BATCH_PHOTOS || std::chrono::steady_clock::now() - batch_start >= BATCH_TIME)
            _hand_over(batch);
    }
}
