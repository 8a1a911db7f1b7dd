// Decodes of the photos next to the one on show, made in the background so that browsing to one of them
// only uploads it. At most two are kept, each tied to the file as it was when its decode began, and each
// only while its image fits its share of what the view may hold beside the photo on show.
#pragma once

#include "core/texture_loader.h"
#include "platform/file_ops.h"
#include "view/background_decode.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class NeighbourPrefetch {
public:
    static constexpr int MAX_ENTRIES = 2;
    // The view's peak stays within the photo's texture ×1.5 plus this over the empty window.
    static constexpr size_t VIEW_ALLOWANCE = size_t{300} << 20;
    // Kept out of the prefetch's budget for the view's own work: a load's rows in flight, caches.
    static constexpr size_t VIEW_RESERVE = size_t{100} << 20;

    // What all kept decodes may hold beside a photo of width × height on show (0 × 0: none): the view's
    // bound for that photo, less its texture (four bytes a texel in a software driver) and the reserve.
    static size_t budget_beside(int width, int height);

    // Keeps the decodes of the first MAX_ENTRIES distinct paths, drops every other and starts the missing
    // ones (paused while held). Without limits (the view has no GL yet) nothing is started. A decode whose
    // image is larger than its share of `budget` fails, and so is not handed over: the load decodes anew.
    void want(const QStringList& paths, texture_loader::DecodeLimits limits, size_t budget = SIZE_MAX);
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
