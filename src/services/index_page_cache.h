#pragma once
// The last index page of each content source, so that a repeat start has titles to show before
// any reply arrives: one small JSON file per source under the application-data directory, apart
// from the preference store, since it is a cache that cache cleaning drops while the user's data
// stays. A file that is missing, unreadable, damaged, of another version or of another source
// counts as no page, and the next page stored replaces it. Writes and deletions run in issue order
// on a file thread of the cache's own, which it waits for when it is destroyed.

#include "models/video_summary.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QThreadPool>
#include <optional>

namespace quenna {

class Paths;

class IndexPageCache {
public:
    // Raised when the stored form changes; a file of another version is not read.
    static constexpr int kVersion = 1;
    // Far beyond any index page; a larger file is damage and is not read, nor is a larger page kept.
    static constexpr qint64 kMaxFileBytes = 4LL * 1024 * 1024;

    explicit IndexPageCache(const Paths& paths);
    ~IndexPageCache();
    IndexPageCache(const IndexPageCache&) = delete;
    IndexPageCache& operator=(const IndexPageCache&) = delete;

    // Read at once on the calling thread: the file is small and local, and start-up wants the
    // titles for its first frame.
    std::optional<QList<VideoSummary>> load(const QString& sourceId) const;
    // Replaces the source's page: written to a temporary file, synced, then renamed over the old
    // one, so that a crash leaves either page whole. Never fails; a failed write is logged.
    QCoro::Task<void> store(QString sourceId, QList<VideoSummary> videos);
    // Deletes every stored page, after the writes issued before it; raises StorageError when the
    // directory cannot be emptied.
    QCoro::Task<void> clear();

    QString directory() const { return m_directory; }
    // The source id comes from the server: it names the file only through its hash.
    QString filePath(const QString& sourceId) const;

private:
    QString m_directory;
    // Last, so that it is destroyed first: its destructor waits for the file work in flight.
    QThreadPool m_fileThread;
};

} // namespace quenna
