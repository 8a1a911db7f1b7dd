/*
 * Keeps the photo list, the current index and the path on show in step with changes to the files.
 * Operations that touch a file call the prefetch first, then change the file, and only on success
 * update the lists, the metadata cache and the geo catalog. The signal that names the change comes
 * last, so its listeners read the finished state. Renames and their undoing share _move, which
 * carries a path over to its new name everywhere it is kept.
 */
#include "session/photo_list.h"

#include "core/exif_manager.h"
#include "session/geo_catalog_feed.h"
#include "view/neighbour_prefetch.h"

PhotoList::PhotoList(ExifManager& exif, NeighbourPrefetch& prefetch, QObject* parent)
    : QObject(parent), _exif(exif), _prefetch(prefetch), _geo_catalog(new GeoCatalogFeed(this)) {}

QStringList PhotoList::neighbours() const {
    const int count = static_cast<int>(_image_list.size());
    if (_current_index < 0 || _current_index >= count)
        return {};
    const QString& current = _image_list.at(_current_index);
    QStringList found;
    // Next first: browsing forward is the common way.
    for (const int step : {1, -1}) {
        // Adding count before the modulo keeps the index from going negative: at index 0 of 5,
        // step -1 gives (0 - 1 + 5) % 5 = 4, the last photo.
        const QString& path = _image_list.at((_current_index + step + count) % count);
        // In a list of two both steps reach the same photo, and in a list of one they reach the
        // current photo, so the result may hold two paths, one or none.
        if (path != current && !found.contains(path))
            found.append(path);
    }
    return found;
}

void PhotoList::replace(const QStringList& paths) {
    _image_list = paths;
    _current_index = paths.isEmpty() ? -1 : 0;
    // value(0) gives an empty string for an empty list, where at(0) would be out of range.
    _on_show = paths.value(0);
    _prefetch.clear();
    _geo_catalog->set_paths(_image_list);
}

void PhotoList::go_to(int index) {
    if (index < 0 || index >= _image_list.size())
        return;
    // This must run before _on_show is overwritten below, because the path being left is needed
    // here.
    if (!_on_show.isEmpty())
        _exif.clear_cache(_on_show.toStdString());
    _current_index = index;
    _on_show = _image_list.at(index);
}

void PhotoList::step(int steps) {
    const int count = static_cast<int>(_image_list.size());
    if (count == 0)
        return;
    // In C++ the remainder of a negative number is negative or zero, hence the second modulo. From
    // index 0 of 3, -4 steps give -4 % 3 = -1, then (-1 + 3) % 3 = 2.
    go_to(((_current_index + steps) % count + count) % count);
}

void PhotoList::add_recent(const QString& path) {
    // Removing the path before prepending it moves a known file to the front instead of listing it
    // twice.
    _recent_files.removeAll(path);
    _recent_files.prepend(path);
    while (_recent_files.size() > MAX_RECENT)
        _recent_files.removeLast();
    emit recent_changed(_recent_files);
}

void PhotoList::forget_recent(const QString& path) {
    _recent_files.removeAll(path);
}

void PhotoList::loaded(const QString& path) {
    emit shown(path);
}

RenameResult PhotoList::rename(const QString& path, const QString& new_stem) {
    _prefetch.release(path);
    const RenameResult result = rename_file(path, new_stem);
    if (!result.success)
        return result;
    // Only renames that took place are recorded. They are undone from the end, so after a to b and
    // b to c the file goes back to b first, then to a.
    _rename_history.append({path, result.new_path});
    _move(path, result.new_path);
    emit renamed(path, result.new_path);
    return result;
}

UndoneRename PhotoList::undo_rename() {
    if (_rename_history.isEmpty())
        return {};
    const auto [old_path, new_path] = _rename_history.takeLast();
    _prefetch.release(new_path);
    // The leading :: selects the free function; without it the name would resolve to this member,
    // which takes no arguments.
    const UndoResult result = ::undo_rename(old_path, new_path);
    if (!result.success)
        return {false, result.message, new_path, old_path};
    _move(new_path, old_path);
    emit rename_undone(new_path, old_path);
    return {true, QString(), new_path, old_path};
}

bool PhotoList::remove(const QString& path, const std::function<bool()>& trash) {
    _prefetch.forget(path);
    if (!trash())
        return false;
    _exif.clear_cache(path.toStdString());
    if (_recent_files.removeAll(path) > 0)
        emit recent_changed(_recent_files);
    // This also covers a photo on show that is not in the list. For a listed one, the path of its
    // successor is set below, if any photo is left.
    if (_on_show == path)
        _on_show.clear();
    const qsizetype position = _image_list.indexOf(path);
    if (position >= 0) {
        _image_list.removeAt(position);
        _geo_catalog->set_paths(_image_list);
        // The photo that followed takes its place, or the first when it was the last. An emptied list
        // keeps the index, which nothing reads while the list is empty.
        if (!_image_list.isEmpty()) {
            _current_index = position >= _image_list.size() ? 0 : static_cast<int>(position);
            _on_show = _image_list.at(_current_index);
        }
    }
    emit removed(path, position >= 0);
    return true;
}

bool PhotoList::rewrite(const QString& path, const std::function<bool()>& write) {
    // Its decode, if one was kept, would be of the photo as it was.
    _prefetch.forget(path);
    if (!write())
        return false;
    _exif.clear_cache(path.toStdString());
    emit rewritten(path);
    return true;
}

void PhotoList::_move(const QString& from, const QString& to) {
    const qsizetype in_list = _image_list.indexOf(from);
    if (in_list >= 0)
        _image_list[in_list] = to;
    if (_recent_files.contains(from)) {
        // A stale entry of the name the file now has goes, so that the list keeps each path once.
        _recent_files.removeAll(to);
        _recent_files[_recent_files.indexOf(from)] = to;
        emit recent_changed(_recent_files);
    }
    if (_on_show == from)
        _on_show = to;
    _prefetch.rename(from, to);
    _exif.clear_cache(from.toStdString());
    _geo_catalog->set_paths(_image_list);
}
