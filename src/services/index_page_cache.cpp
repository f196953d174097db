/*
 * Keeps one page of video summaries per source as a JSON file, written by a store and checked
 * field by field on load. A store builds the JSON in the calling thread and hands the bytes to the
 * one file thread, which clears also go through; a load reads the file directly in its caller's
 * thread. Since a new page replaces the old one by a rename, a load running meanwhile finds one or
 * the other whole. Unreadable pages and failed writes are only logged, while a failed clear throws
 * to whoever awaits it.
 */
#include "services/index_page_cache.h"

#include "core/errors.h"
#include "core/worker_thread.h"
#include "platform/paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace quenna {

namespace {

Q_LOGGING_CATEGORY(lcIndexPages, "quenna.index_pages", QtWarningMsg)

QByteArray pageBytes(const QString& sourceId, const QList<VideoSummary>& videos) {
    // Made an array explicitly: a default Json is null, and an empty list would then be written as
    // null, which readPage rejects.
    Json list = Json::array();
    for (const VideoSummary& video : videos)
        list.push_back(video.toCatalogJson());
    const Json page{{"version", IndexPageCache::kVersion}, {"source", toStd(sourceId)}, {"videos", list}};
    // With the replace handler, invalid UTF-8 in a string becomes U+FFFD; the default handler
    // would throw and lose the whole page.
    return QByteArray::fromStdString(page.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<QList<VideoSummary>> readPage(const QByteArray& bytes, const QString& sourceId) {
    const std::optional<Json> page = parseJson(bytes);
    if (!page || !page->is_object())
        return std::nullopt;
    const Json* version = fieldOf(*page, "version");
    const Json* source = fieldOf(*page, "source");
    const Json* videos = fieldOf(*page, "videos");
    // Raising kVersion thus drops every page stored before, without any conversion.
    if (!version || !version->is_number_integer() || version->get<qint64>() != IndexPageCache::kVersion)
        return std::nullopt;
    // A file renamed or copied from another source's name shows nothing of that source.
    if (!source || !source->is_string() || fromStd(source->get<std::string>()) != sourceId)
        return std::nullopt;
    if (!videos || !videos->is_array())
        return std::nullopt;
    QList<VideoSummary> list;
    list.reserve(qsizetype(videos->size()));
    for (const Json& video : *videos) {
        // One bad entry rejects the whole page, so a shortened list never passes for the stored
        // one.
        if (!video.is_object())
            return std::nullopt;
        list.append(VideoSummary::fromCatalogJson(video, sourceId));
    }
    return list;
}

// Synced before the rename, so that the name never points at bytes still in flight.
void writeDurably(const QString& directory, const QString& path, const QByteArray& bytes) {
    if (!QDir().mkpath(directory))
        throw StorageError(QStringLiteral("Cannot create %1").arg(directory));
    // Created beside its target, because rename(2) cannot cross file systems.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX.tmp"));
    if (!file.open())
        throw StorageError(QStringLiteral("Cannot open %1: %2").arg(file.fileTemplate(), file.errorString()));
    // The order matters: flush passes Qt's buffer to the kernel, and only then can fsync bring all
    // of it to disk.
    if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0)
        throw StorageError(QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString()));
    // A plain rename(2): atomic, never the copy-and-delete that QFile::rename falls back to.
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        throw StorageError(QStringLiteral("Cannot rename %1: %2")
                               .arg(file.fileName(), QString::fromLocal8Bit(std::strerror(errno))));
    // Up to here every throw leaves the temporary file to be deleted by its destructor; now it has
    // become the page itself.
    file.setAutoRemove(false);
}

} // namespace

IndexPageCache::IndexPageCache(const Paths& paths)
    : m_directory(paths.appDataDir() + QStringLiteral("/index-pages")) {
    m_fileThread.setMaxThreadCount(1); // one thread, so that the last page stored is the one kept
}

IndexPageCache::~IndexPageCache() = default;

QString IndexPageCache::filePath(const QString& sourceId) const {
    // An id may hold characters such as a slash, so the name is built from the first 32 of the
    // hash's 64 hex digits.
    const QByteArray hash = QCryptographicHash::hash(sourceId.toUtf8(), QCryptographicHash::Sha256);
    return m_directory + u'/' + QString::fromLatin1(hash.toHex().left(32)) + QStringLiteral(".json");
}

std::optional<QList<VideoSummary>> IndexPageCache::load(const QString& sourceId) const {
    if (sourceId.isEmpty())
        return std::nullopt;
    QFile file(filePath(sourceId));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
        return std::nullopt;
    // Asks for one byte over the limit, so a file that grew after the size check is still noticed.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes)
        return std::nullopt;
    try {
        return readPage(bytes, sourceId);
    } catch (const std::exception& error) {
        qCInfo(lcIndexPages) << "stored index page unreadable:" << error.what();
        return std::nullopt;
    }
}

QCoro::Task<void> IndexPageCache::store(QString sourceId, QList<VideoSummary> videos) {
    if (sourceId.isEmpty())
        co_return;
    // The worker gets copies of the paths, so it reads no member from the other thread.
    const QString directory = m_directory;
    const QString path = filePath(sourceId);
    QByteArray bytes = pageBytes(sourceId, videos);
    try {
        // A page too large to be read back would only hide the page before it behind a stale one.
        auto writing = onWorkerThread(m_fileThread, [directory, path, bytes = std::move(bytes)] {
            if (bytes.size() > kMaxFileBytes) {
                QFile::remove(path);
                return false;
            }
            writeDurably(directory, path, bytes);
            return true;
        });
        co_await std::move(writing);
    } catch (const std::exception& error) {
        qCInfo(lcIndexPages) << "index page not stored:" << error.what();
    }
}

QCoro::Task<void> IndexPageCache::clear() {
    const QString directory = m_directory;
    // Queued behind earlier stores, so their files go too; a later store creates the directory
    // again.
    auto removing = onWorkerThread(m_fileThread, [directory] {
        QDir pages(directory);
        if (pages.exists() && !pages.removeRecursively())
            throw StorageError(QStringLiteral("Cannot delete %1").arg(directory));
        return true;
    });
    co_await std::move(removing);
}

} // namespace quenna
