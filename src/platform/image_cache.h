#pragma once
// The engine of the network image view: fetches pictures through the HTTP client, keeps the
// fetched bytes in a bounded disk cache under the application-data directory, decodes them at the
// size they are drawn on decoding threads (never the UI thread), refusing pictures whose decoding
// would need more than a set amount of memory, and keeps a bounded in-memory cache of decoded
// images. Both caches can be
// emptied. A failed fetch names its HTTP status ("HTTP 404"), so that a poster can tell a
// permanent answer from a passing failure. A grid asks for the same picture from several cells at
// once and again as cells are made anew: a fetch in flight is shared, and an address that answered
// 404 or 410 or with bytes that are no picture is not asked again until the caches are cleaned.

#include <QCache>
#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <exception>
#include <memory>

namespace quenna {

class HttpClient;
class Paths;
class PendingImage;

class ImageCache : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The image cache is made once by the program")
public:
    struct Limits {
        qint64 diskBytes = 256LL * 1024 * 1024;
        qint64 memoryBytes = 96LL * 1024 * 1024;
        std::chrono::milliseconds timeout{30000};
    };

    // The most memory one decoding may take, and how many pictures are decoded at once: together
    // the bound on what decoding adds to the memory cache.
    static constexpr qint64 kDecodeLimitBytes = 64LL * 1024 * 1024;
    static constexpr int kDecodingThreads = 2;

    ImageCache(HttpClient& http, const Paths& paths, QObject* parent = nullptr);
    ImageCache(HttpClient& http, const Paths& paths, Limits limits, QObject* parent = nullptr);
    ~ImageCache() override;

    // The picture at url, decoded to cover size (keeping its aspect ratio, never enlarged); a side
    // that is not above 0 follows the other, an invalid size decodes at full size. Raises HttpError
    // "HTTP <status>" for an answer outside 200-299, the transport's failure for no answer, and
    // FormatError for bytes that are not a picture. A load of an address and size that is already
    // being fetched waits for that fetch; an address that failed for good fails again at once.
    QCoro::Task<QImage> load(QUrl url, QSize size = {});

    // Drops every decoded image held in memory, and forgets the addresses that failed for good.
    void clearMemory();
    // Deletes every file of the disk cache, and forgets the addresses that failed for good;
    // raises StorageError when the deleting does not fully succeed.
    void clearDisk();

    QString diskDirectory() const { return m_directory; }
    // Bytes of the cached files on disk.
    qint64 diskUsage() const;
    qsizetype memoryCount() const { return m_memory.count(); }
    // The disk cache file of an address (whether or not it exists).
    QString diskFileFor(const QUrl& url) const;

private:
    // Runs on to its end whoever waits, and hands its outcome to pending.
    QCoro::Task<void> fetch(QUrl url, QSize size, std::shared_ptr<PendingImage> pending);
    void keepInMemory(const QString& key, const QImage& image);
    void writeDisk(const QString& path, const QByteArray& bytes);
    void evictDisk(const QString& keep);

    HttpClient& m_http;
    QString m_directory;
    Limits m_limits;
    QCache<QString, QImage> m_memory; // cost in KiB
    // Fetches in flight by memory key (address and size).
    QHash<QString, std::shared_ptr<PendingImage>> m_pending;
    // Failures for good (404, 410, not a picture) by address.
    QHash<QString, std::exception_ptr> m_failures;
};

} // namespace quenna
