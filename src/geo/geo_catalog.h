// Where every photo of the image list was taken, read off the GUI thread: a worker thread reads each
// photo's metadata with its own ExifManager and hands the results over in batches.
#pragma once

#include "geo/photo_geo.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

class GeoCatalog : public QObject {
    Q_OBJECT
public:
    explicit GeoCatalog(QObject* parent = nullptr);
    ~GeoCatalog() override;

    // The list to describe, in its order. Paths already read keep their entries; the others are read in
    // the background, and `changed` follows each batch.
    void set_paths(const QStringList& paths);
    // The entry of a photo that the caller has just read itself (the one on show), replacing any other.
    void update(const PhotoGeo& photo);

    // The photos read so far, in list order, each path once.
    QList<PhotoGeo> photos() const;
    const PhotoGeo* find(const QString& path) const;
    // Photos of the list not read yet.
    qsizetype pending() const;

signals:
    void changed();
    // From the worker: batches wait in _arrived.
    void _batch_ready(QPrivateSignal);

private:
    void _work();
    void _hand_over(QList<PhotoGeo>& batch);
    void _collect();

    QStringList _paths;
    QHash<QString, PhotoGeo> _entries;

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<QString> _queue;
    QList<PhotoGeo> _arrived;
    bool _stop = false;
    std::thread _worker;
};
