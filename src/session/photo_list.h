// The photo list and what follows it: the photo on show, the decodes of its neighbours, the catalog of
// where each photo was taken and the metadata cache. Each change to the files is made here and then
// announced, so that the views redraw from one notice instead of being called one by one.
#pragma once

#include "utils/file_utils.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

class ExifManager;
class GeoCatalogFeed;
class NeighbourPrefetch;

// An undone rename: the file went back from `from` to `to`.
struct UndoneRename {
    bool success = false;
    QString message; // why not, when success is false
    QString from;
    QString to;
};

class PhotoList : public QObject {
    Q_OBJECT
public:
    static constexpr int MAX_RECENT = 20;

    PhotoList(ExifManager& exif, NeighbourPrefetch& prefetch, QObject* parent = nullptr);

    const QStringList& image_list() const { return _image_list; }
    const int& current_index() const { return _current_index; }
    const QStringList& recent_files() const { return _recent_files; }
    // (old path, new path), oldest first: the renames that can be undone.
    const QList<QPair<QString, QString>>& rename_history() const { return _rename_history; }
    // The photo last asked for; it follows renames and is empty once that file is gone.
    const QString& on_show() const { return _on_show; }
    GeoCatalogFeed* geo_catalog() const { return _geo_catalog; }
    // The photos to decode ahead of browsing: next first, then previous; never the one on show.
    QStringList neighbours() const;

    // A new list, shown from its first photo. The decodes of the old one are dropped.
    void replace(const QStringList& paths);
    // Moves to the photo at `index` of the list; the one on show leaves the metadata cache.
    void go_to(int index);
    // Moves by `steps` through the list, wrapping at either end. Nothing on an empty list.
    void step(int steps);
    // Puts the path first in the recent list (once, at most MAX_RECENT entries).
    void add_recent(const QString& path);
    // Drops a path from the recent list without announcing it: the menu shows it until its next rebuild.
    void forget_recent(const QString& path);
    // The view has shown `path`.
    void loaded(const QString& path);

    // Renames the file to `new_stem` with its extension and remembers the rename for undo.
    RenameResult rename(const QString& path, const QString& new_stem);
    // Undoes the latest rename; the history loses it whether or not the file could go back.
    UndoneRename undo_rename();
    // Hands the file to `trash`; when that succeeds, the file leaves the list and the recent list.
    bool remove(const QString& path, const std::function<bool()>& trash);
    // Lets `write` replace the file's contents; when it succeeds, what was read of the file is dropped.
    bool rewrite(const QString& path, const std::function<bool()>& write);

signals:
    void shown(const QString& path);
    void renamed(const QString& from, const QString& to);
    void rename_undone(const QString& from, const QString& to);
    // `listed`: the file was in the image list, whose current photo has changed with it.
    void removed(const QString& path, bool listed);
    void rewritten(const QString& path);
    void recent_changed(const QStringList& recent_files);

private:
    // The file at `from` is now at `to`.
    void _move(const QString& from, const QString& to);

    ExifManager& _exif;
    NeighbourPrefetch& _prefetch;
    GeoCatalogFeed* _geo_catalog = nullptr;
    QStringList _image_list;
    int _current_index = -1;
    QStringList _recent_files;
    QList<QPair<QString, QString>> _rename_history;
    QString _on_show;
};
