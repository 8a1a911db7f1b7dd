// Decodes of the photos next to the one on show, made in the background so that browsing to one of them
// only uploads it. At most two are kept, each tied to the file as it was when its decode began.
#pragma once

#include "core/background_decode.h"
#include "core/texture_loader.h"
#include "platform/file_ops.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class NeighbourPrefetch {
public:
    static constexpr int MAX_ENTRIES = 2;

    // Keeps the decodes of the first MAX_ENTRIES distinct paths, drops every other and starts the missing
    // ones (paused while held). Without limits (the view has no GL yet) nothing is started.
    void want(const QStringList& paths, texture_loader::DecodeLimits limits);
    // Hands over the decode of `path` if the file is still the one it was started on; it is then no longer
    // kept here. A decode that failed, or one of a file that changed since, is dropped and null returned, so
    // that the load decodes the file afresh and reports what it finds.
    std::shared_ptr<BackgroundDecode> take(const QString& path);
    // The image list was replaced.
    void clear();
    // The file was renamed: its decode now belongs to the new path.
    void rename(const QString& from, const QString& to);
    // The file is gone, or about to be rewritten.
    void forget(const QString& path);
    // A decode that still reads the file is dropped, so the file can be renamed (Windows refuses to
    // rename a file that is open); a finished one stays for rename() to move.
    void release(const QString& path);
    // While held, the decodes stop after their current band of rows, leaving the machine to the load.
    void hold(bool held);

    QStringList paths() const;
    // The decode of `path` finished, successfully or not.
    bool is_done(const QString& path) const;
    // The decode of `path` waits for the hold to end.
    bool is_parked(const QString& path) const;

private:
    struct Entry {
        QString path;
        platform::FileStamp stamp;
        std::shared_ptr<BackgroundDecode> decode;
    };
    std::vector<Entry>::iterator _find(const QString& path);

    std::vector<Entry> _entries;
    bool _held = false;
};
