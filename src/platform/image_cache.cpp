#include "platform/image_cache.h"

#include "core/detached_task.h"
#include "core/errors.h"
#include "core/worker_thread.h"
#include "platform/http_client.h"
#include "platform/paths.h"
#include "platform/pending_image.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <algorithm>
#include <unistd.h>

namespace quenna {

namespace {

const QString kPartSuffix = QStringLiteral(".part");

QString memoryKey(const QUrl& url, const QSize& size) {
    return QStringLiteral("%1x%2 ").arg(size.width()).arg(size.height()) + url.toString(QUrl::FullyEncoded);
}

// The size to decode at: covers the requested box with the picture's aspect ratio, never larger
// than the picture itself. An empty result means full size.
QSize decodeSize(const QSize& original, const QSize& requested) {
    if (!original.isValid() || original.isEmpty())
        return {};
    const bool hasWidth = requested.width() > 0;
    const bool hasHeight = requested.height() > 0;
    if (!hasWidth && !hasHeight)
        return {};
    QSize box = requested;
    if (!hasWidth)
        box.setWidth(qMax(1, qRound(double(original.width()) * requested.height() / original.height())));
    if (!hasHeight)
        box.setHeight(qMax(1, qRound(double(original.height()) * requested.width() / original.width())));
    const QSize scaled = original.scaled(box, Qt::KeepAspectRatioByExpanding);
    if (scaled.width() >= original.width() || scaled.height() >= original.height())
        return {};
    return scaled;
}

// Runs on a decoding thread. A picture whose full-size decoding would need more memory than the
// limit (a few bytes that claim 20 000 × 20 000 pixels, say) is refused before anything is
// allocated for it.
QImage decode(const QByteArray& bytes, const QSize& requested, const QUrl& url) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(int(ImageCache::kDecodeLimitBytes / (1024 * 1024)));
    reader.setAutoTransform(true);
    // Raster pictures only: a drawing format could make the decoder fetch or read what it names.
    static const QList<QByteArray> raster = {"png", "jpeg", "jpg", "gif", "webp", "bmp"};
    if (!raster.contains(reader.format()))
        throw FormatError(QStringLiteral("Image could not be decoded (not a raster picture: %1): %2")
                              .arg(QString::fromLatin1(reader.format()), url.toString()));
    const QSize target = decodeSize(reader.size(), requested);
    if (target.isValid())
        reader.setScaledSize(target);
    QImage image = reader.read();
    if (image.isNull())
        throw FormatError(
            QStringLiteral("Image could not be decoded (%1): %2").arg(reader.errorString(), url.toString()));
    return image;
}

// Runs on a decoding thread: the cached picture of an address, or a null image when there is
// none or it is damaged (then it is removed, and fetched afresh: it says nothing about the address).
QImage decodeCached(const QString& path, const QSize& size, const QUrl& url) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    file.close();
    if (bytes.isEmpty())
        return {};
    // Touched on use, so that eviction drops the least recently used pictures first.
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
    try {
        return decode(bytes, size, url);
    } catch (const FormatError&) {
        QFile::remove(path);
        return {};
    }
}

// Shared by every cache, so that a fetch may outlive the cache that started it.
QThreadPool& decodingThreads() {
    static QThreadPool* pool = [] {
        auto* threads = new QThreadPool;
        threads->setMaxThreadCount(ImageCache::kDecodingThreads);
        return threads;
    }();
    return *pool;
}

} // namespace

ImageCache::ImageCache(HttpClient& http, const Paths& paths, QObject* parent)
    : ImageCache(http, paths, Limits{}, parent) {}

ImageCache::ImageCache(HttpClient& http, const Paths& paths, Limits limits, QObject* parent)
    : QObject(parent)
    , m_http(http)
    , m_directory(paths.appDataDir() + QStringLiteral("/image_cache"))
    , m_limits(limits) {
    m_memory.setMaxCost(std::max<qint64>(1, m_limits.memoryBytes / 1024));
}

ImageCache::~ImageCache() = default;

QString ImageCache::diskFileFor(const QUrl& url) const {
    const QByteArray hash =
        QCryptographicHash::hash(url.toString(QUrl::FullyEncoded).toUtf8(), QCryptographicHash::Sha256)
            .toHex();
    return m_directory + u'/' + QString::fromLatin1(hash);
}

QCoro::Task<QImage> ImageCache::load(QUrl url, QSize size) {
    const QString key = memoryKey(url, size);
    if (const QImage* cached = m_memory.object(key))
        co_return *cached;
    if (const auto failure = m_failures.constFind(url.toString(QUrl::FullyEncoded));
        failure != m_failures.cend())
        std::rethrow_exception(*failure);

    std::shared_ptr<PendingImage> pending = m_pending.value(key);
    if (!pending) {
        pending = std::make_shared<PendingImage>();
        m_pending.insert(key, pending);
        runDetached(fetch(url, size, pending), "fetching a picture");
    }
    co_return co_await PendingImage::result(std::move(pending));
}

QCoro::Task<void> ImageCache::fetch(QUrl url, QSize size, std::shared_ptr<PendingImage> pending) {
    // What is needed after the first suspension is copied now: the fetch runs on to its end, for
    // whoever waits, even when the cache is gone by then (the client lives as long as the program).
    QPointer<ImageCache> self(this);
    HttpClient& http = m_http;
    const auto timeout = m_limits.timeout;
    QByteArray bytes;
    QImage image;
    std::exception_ptr failure;
    bool permanent = false;
    int status = 0;
    try {
        auto reading = onWorkerThread(decodingThreads(), [file = diskFileFor(url), size, url] {
            return decodeCached(file, size, url);
        });
        image = co_await reading;
        if (image.isNull()) {
            const HttpResponse response = co_await http.send(HttpRequest::get(url, timeout));
            status = response.status;
            if (status < 200 || status > 299)
                throw HttpError(QStringLiteral("HTTP %1").arg(status), url.toString(), status);
            // Decoding first: bytes that are no picture are not worth keeping.
            auto decoding = onWorkerThread(
                decodingThreads(), [body = response.body, size, url] { return decode(body, size, url); });
            image = co_await decoding;
            bytes = response.body;
        }
    } catch (const FormatError&) {
        failure = std::current_exception();
        permanent = true;
    } catch (...) {
        failure = std::current_exception();
        // Only a server that says the picture is gone is taken at its word; anything else may
        // pass, and the poster's retry must reach the network.
        permanent = status == 404 || status == 410;
    }
    if (self) {
        const QString key = memoryKey(url, size);
        if (m_pending.value(key) == pending)
            m_pending.remove(key);
        if (!failure) {
            if (!bytes.isEmpty()) {
                try {
                    writeDisk(diskFileFor(url), bytes);
                } catch (const StorageError&) {
                    // A full or read-only disk costs the cache, not the picture.
                }
            }
            keepInMemory(key, image);
        } else if (permanent) {
            m_failures.insert(url.toString(QUrl::FullyEncoded), failure);
        }
    }
    if (failure)
        pending->fail(failure);
    else
        pending->finish(image);
}

void ImageCache::keepInMemory(const QString& key, const QImage& image) {
    m_memory.insert(key, new QImage(image), std::max<qint64>(1, image.sizeInBytes() / 1024));
}

void ImageCache::writeDisk(const QString& path, const QByteArray& bytes) {
    if (!QDir().mkpath(m_directory))
        throw StorageError(QStringLiteral("Cannot create the image cache directory %1").arg(m_directory));
    // Written aside and renamed, so that a crash never leaves a half picture under the final name.
    const QString part = path + kPartSuffix;
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
        !file.flush()) {
        file.close();
        QFile::remove(part);
        throw StorageError(QStringLiteral("Cannot write the image cache file %1").arg(part));
    }
    file.close();
    if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(part);
        throw StorageError(QStringLiteral("Cannot rename the image cache file %1").arg(part));
    }
    evictDisk(path);
}

void ImageCache::evictDisk(const QString& keep) {
    QFileInfoList files = QDir(m_directory).entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort);
    qint64 total = 0;
    for (const QFileInfo& info : files)
        total += info.size();
    if (total <= m_limits.diskBytes)
        return;
    std::sort(files.begin(), files.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() < b.lastModified(); });
    for (const QFileInfo& info : files) {
        if (total <= m_limits.diskBytes)
            break;
        if (info.absoluteFilePath() == QFileInfo(keep).absoluteFilePath())
            continue;
        if (QFile::remove(info.absoluteFilePath()))
            total -= info.size();
    }
}

qint64 ImageCache::diskUsage() const {
    qint64 total = 0;
    for (const QFileInfo& info : QDir(m_directory).entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort))
        total += info.size();
    return total;
}

void ImageCache::clearMemory() {
    m_memory.clear();
    m_failures.clear();
}

void ImageCache::clearDisk() {
    m_failures.clear();
    QDir directory(m_directory);
    if (directory.exists() && !directory.removeRecursively())
        throw StorageError(QStringLiteral("Cannot empty the image cache directory %1").arg(m_directory));
}

} // namespace quenna

#include "moc_image_cache.cpp"
