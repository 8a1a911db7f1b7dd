// The geo catalog on the GUI thread: the worker's batches cross under the catalog's own mutex, and a
// queued signal tells the GUI thread that some wait; `changed` follows each change of the entries.
#pragma once

#include "geo/geo_catalog.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

class GeoCatalogFeed : public QObject {
    Q_OBJECT
public:
    explicit GeoCatalogFeed(QObject* parent = nullptr);

    // The list to describe, in its order; see GeoCatalog::set_paths.
    void set_paths(const QStringList& paths);
    // The entry of the photo on show, which the GUI thread has just read itself.
    void update(const PhotoGeo& photo);

    std::vector<PhotoGeo> photos() const { return _catalog.photos(); }
    const PhotoGeo* find(const QString& path) const { return _catalog.find(path.toStdString()); }
    std::size_t pending() const { return _catalog.pending(); }

signals:
    void changed();
    // From the worker: batches wait in the catalog.
    void _batch_ready(QPrivateSignal);

private:
    void _collect();

    // Last: its worker is joined before the rest of the feed goes.
    GeoCatalog _catalog;
};
