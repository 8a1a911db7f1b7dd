/*
 * Keeps a short list of background decodes found by path, each with the file's stamp from just
 * before its decode was created. want() brings the list in line with the wanted paths, take()
 * moves one decode out to the caller, and the other calls edit or query the entries in place. The
 * _held flag links them: hold() applies it to the decodes in the list, and want() passes it to new
 * ones.
 */
#include "view/neighbour_prefetch.h"

#include <algorithm>

namespace {

platform::FileStamp stamp_of(const QString& path) {
    return platform::file_stamp(path.toStdString());
}

} // namespace

std::vector<NeighbourPrefetch::Entry>::iterator NeighbourPrefetch::_find(const QString& path) {
    return std::find_if(_entries.begin(), _entries.end(), [&](const Entry& e) { return e.path == path; });
}

size_t NeighbourPrefetch::budget_beside(int width, int height) {
    const unsigned long long texels = static_cast<unsigned long long>(std::max(width, 0)) *
                                      static_cast<unsigned long long>(std::max(height, 0));
    // The difference comes to half a byte a texel plus 200 MiB: 8192 × 4096 gives 16 + 200 = 216
    // MiB, which want() would split into 108 for each decode.
    const unsigned long long bound = texels * 3 * 3 / 2 + VIEW_ALLOWANCE;
    const unsigned long long taken = texels * 4 + VIEW_RESERVE;
    return bound > taken ? static_cast<size_t>(bound - taken) : 0;
}

void NeighbourPrefetch::want(const QStringList& paths, texture_loader::DecodeLimits limits, size_t budget) {
    QStringList wanted;
    for (const QString& path : paths) {
        // Empty and repeated paths use up no slot; past MAX_ENTRIES the earlier paths win.
        if (!path.isEmpty() && !wanted.contains(path) && wanted.size() < MAX_ENTRIES)
            wanted.append(path);
    }
    // The unwanted go first, so that no more than MAX_ENTRIES decodes exist at any time.
    _entries.erase(std::remove_if(_entries.begin(), _entries.end(),
                                  [&](const Entry& e) { return !wanted.contains(e.path); }),
                   _entries.end());
    // Tested after the erase, so a call without limits still drops the unwanted decodes.
    if (limits.max_width < 1 || limits.max_height < 1)
        return;
    for (const QString& path : wanted) {
        if (_find(path) != _entries.end())
            continue;
        // Stamped before the decode opens the file: a change after this point shows at take().
        const platform::FileStamp stamp = stamp_of(path);
        if (!stamp.ok)
            continue;
        _entries.push_back(
            {path, stamp, std::make_shared<BackgroundDecode>(path, limits, _held, budget / MAX_ENTRIES)});
    }
}

std::shared_ptr<BackgroundDecode> NeighbourPrefetch::take(const QString& path) {
    const auto found = _find(path);
    if (found == _entries.end())
        return nullptr;
    std::shared_ptr<BackgroundDecode> decode = std::move(found->decode);
    const platform::FileStamp stamp = found->stamp;
    _entries.erase(found);
    const BackgroundDecode::Progress progress = decode->progress();
    // A decode still running is handed over as well; only a finished failure or a changed stamp
    // turns it away.
    if ((progress.done && !progress.ok) || stamp_of(path) != stamp)
        return nullptr;
    // Out of the list it is beyond the reach of hold(), so a later hold(false) would not resume
    // it.
    decode->set_paused(false);
    return decode;
}

void NeighbourPrefetch::clear() {
    _entries.clear();
}

void NeighbourPrefetch::rename(const QString& from, const QString& to) {
    // With equal names forget() would erase the entry itself, and the lookup after it would give
    // end().
    if (from == to || _find(from) == _entries.end())
        return;
    // A decode already kept for the new name would be of a file that is no longer there.
    forget(to);
    // Looked up again because forget() may have erased from the vector, which invalidates
    // iterators.
    _find(from)->path = to;
}

void NeighbourPrefetch::forget(const QString& path) {
    const auto found = _find(path);
    if (found != _entries.end())
        _entries.erase(found);
}

void NeighbourPrefetch::release(const QString& path) {
    const auto found = _find(path);
    if (found != _entries.end() && !found->decode->progress().done)
        _entries.erase(found);
}

void NeighbourPrefetch::hold(bool held) {
    _held = held;
    for (const Entry& entry : _entries)
        entry.decode->set_paused(held);
}

QStringList NeighbourPrefetch::paths() const {
    QStringList out;
    for (const Entry& entry : _entries)
        out.append(entry.path);
    return out;
}

bool NeighbourPrefetch::is_done(const QString& path) const {
    for (const Entry& entry : _entries) {
        if (entry.path == path)
            return entry.decode->progress().done;
    }
    return false;
}

bool NeighbourPrefetch::is_parked(const QString& path) const {
    for (const Entry& entry : _entries) {
        if (entry.path == path)
            return entry.decode->progress().parked;
    }
    return false;
}
