/*
 * Passes catalog changes on to Qt listeners, whether they come from a call or from a worker's
 * batch.
 */
#include "session/geo_catalog_feed.h"

GeoCatalogFeed::GeoCatalogFeed(QObject* parent)
    : QObject(parent), _catalog([this] { emit _batch_ready(QPrivateSignal()); }) {
    // Queued explicitly, so that `_collect` runs from this object's event loop and not inside the
    // catalog's callback.
    connect(this, &GeoCatalogFeed::_batch_ready, this, &GeoCatalogFeed::_collect, Qt::QueuedConnection);
}

void GeoCatalogFeed::set_paths(const QStringList& paths) {
    std::vector<std::string> list;
    list.reserve(std::size_t(paths.size()));
    for (const QString& path : paths)
        list.push_back(path.toStdString());
    _catalog.set_paths(list);
    emit changed();
}

void GeoCatalogFeed::update(const PhotoGeo& photo) {
    _catalog.update(photo);
    emit changed();
}

void GeoCatalogFeed::_collect() {
    if (_catalog.collect())
        emit changed();
}
