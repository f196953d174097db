/*
 * Turns the server's runtime configuration into a list of ads with local images, and lets callers
 * draw ads from that list or open one. A refresh passes from the configuration through
 * refreshSteps() to prepareImages() and commit(), and only then into m_items, so the disk changes
 * before memory does. The free functions that touch files run as jobs on m_fileThread and work on
 * copied values, while the coroutines own all member state. Since the service may be destroyed
 * during a wait, a coroutine that needs its members afterwards holds a QPointer and tests it
 * first. initialize() loads the cached list and starts the timer that repeats the refresh.
 */
#include "services/ad_service.h"

#include "core/detached_task.h"
#include "core/errors.h"
#include "core/worker_thread.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/package_info.h"
#include "platform/paths.h"
#include "platform/preference_store.h"
#include "platform/url_opener.h"
#include "services/ad_readers.h"
#include "services/endpoint_manager.h"
#include "services/stored_settings.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <random>
#include <unistd.h>

namespace quenna {

// The threshold is warning level, so the qCDebug lines that record swallowed failures stay silent
// until this category is enabled for debug output.
Q_LOGGING_CATEGORY(lcAds, "quenna.ads", QtWarningMsg)

namespace {

using namespace std::chrono_literals;

// All three names sit in the same token directory, so swapping them needs only renames within that
// directory.
const QString kCurrent = QStringLiteral("current.json");
const QString kCurrentTmp = QStringLiteral("current.json.tmp");
const QString kCurrentBak = QStringLiteral("current.json.bak");
constexpr auto kPackTimeout = 12s;
constexpr auto kImageTimeout = 15s;
constexpr auto kTrackTimeout = 4s;
constexpr qint64 kFreshMs = 3600LL * 1000;
constexpr qint64 kUnusedImageAgeMs = 24LL * 3600 * 1000;
// The widest span of milliseconds a point in time may have; beyond it a stored time is damage.
constexpr qint64 kMaxTimeMs = 8'640'000'000'000'000;

// Reads errno, so it has to be called straight after the failing call, before another library call
// can overwrite the value. The three-argument arg() fills the places in one pass, so a "%2" inside
// a path is not expanded again.
QString systemError(const QString& action, const QString& path) {
    return QStringLiteral("%1 %2: %3").arg(action, path, QString::fromLocal8Bit(std::strerror(errno)));
}

// Written, flushed and synced, so that a later rename publishes complete bytes only.
void writeFileSynced(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw StorageError(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
    // The order matters: write() may leave bytes in QFile's buffer, flush() hands them to the
    // system, and fsync() makes the system put them on the disk. A short write counts as a failure
    // too.
    if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0)
        throw StorageError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    file.close();
}

// A plain rename(2): atomic, and never the copy-and-delete that QFile::rename falls back to.
void renameFile(const QString& from, const QString& to) {
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw StorageError(systemError(QStringLiteral("Cannot rename"), from));
}

// A path that does not exist counts as success, which lets commitPack() call this without knowing
// whether a backup is there.
void removeIfExists(const QString& path) {
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw StorageError(systemError(QStringLiteral("Cannot delete"), path));
}

bool fileExists(const QString& path) {
    return QFileInfo(path).isFile();
}

// A crash between moving current.json aside and moving the new list in leaves only the backup;
// putting it back keeps the cached ads instead of losing them.
void restoreBackup(const QString& directory) {
    const QString current = directory + u'/' + kCurrent;
    const QString backup = directory + u'/' + kCurrentBak;
    // When both files exist the current one wins and the backup stays where it is; when neither
    // exists there is nothing to do.
    if (!fileExists(current) && fileExists(backup))
        renameFile(backup, current);
}

// The token's directory under root; raises StorageError for a token that cannot name one.
QString tokenDirectoryPath(const QString& root, const QString& token) {
    // A token such as "a/b" becomes the single name "a_b", so separators cannot create deeper
    // levels. Dots pass through the replacement unchanged, which is why runs of them are refused
    // separately below.
    const QString name = ad_readers::tokenDirectoryName(token);
    // "." and ".." (or any run of dots) would name the root itself or leave it.
    if (name.isEmpty() || std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c == u'.'; }))
        throw StorageError(QStringLiteral("The ad token \"%1\" cannot name a directory").arg(token));
    return root + u'/' + name;
}

void makeTokenDirectory(const QString& directory) {
    // mkpath() creates missing parents and succeeds for a directory that already exists, so this
    // can run before each file operation, even after clearCache() has removed the whole tree.
    for (const QString& sub : {QStringLiteral("/images"), QStringLiteral("/staging")})
        if (!QDir().mkpath(directory + sub))
            throw StorageError(QStringLiteral("Cannot create %1").arg(directory + sub));
}

// The cached list of a token as read from its current.json.
struct CachedPack {
    // Tells a token without a cache file apart from one whose file holds no enabled ads;
    // loadTokenCache() replaces the in-memory list only in the second case.
    bool present = false;
    QList<AdItem> enabled;
    std::optional<qint64> fetchedAtMs;
};

// Runs on the file thread. The backup is put back before current.json is looked for, otherwise an
// interrupted commit would look like an empty cache.
CachedPack readCachedPack(const QString& directory) {
    makeTokenDirectory(directory);
    restoreBackup(directory);
    const QString path = directory + u'/' + kCurrent;
    CachedPack pack;
    if (!fileExists(path))
        return pack;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StorageError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    const auto json = parseJson(file.readAll());
    if (!json || !json->is_object())
        throw FormatError(QStringLiteral("%1 is not a JSON object").arg(path));
    // A missing "items" gives an empty list, but one of the wrong type fails the whole read.
    // Inside the array, elements that are not objects are skipped, and disabled ads are dropped.
    const Json* items = fieldOf(*json, "items");
    if (items && !items->is_array())
        throw TypeError(QStringLiteral("\"items\" of %1 is not an array").arg(path));
    if (items)
        for (const Json& element : *items)
            if (element.is_object())
                if (AdItem item = AdItem::fromJson(element); item.enabled())
                    pack.enabled.append(std::move(item));
    // A missing time is accepted and leaves fetchedAtMs empty, which refreshSteps() treats as a
    // pack that is due. The range check keeps the later subtraction from the clock's time far away
    // from overflow.
    const auto fetchedAt = numberOf(*json, "fetched_at_ms");
    if (fetchedAt && (*fetchedAt > kMaxTimeMs || *fetchedAt < -kMaxTimeMs))
        throw FormatError(QStringLiteral("\"fetched_at_ms\" of %1 is out of range").arg(path));
    pack.present = true;
    pack.fetchedAtMs = fetchedAt;
    return pack;
}

// Publishes an image under its final name through a synced staging file; an image already there
// is kept. Returns the final path.
QString storeImage(const QString& directory, const QString& fileName, const QByteArray& body) {
    makeTokenDirectory(directory);
    const QString target = directory + QStringLiteral("/images/") + fileName;
    // The name comes from the image's address, so an existing file stands for the same address and
    // is returned without writing.
    if (fileExists(target))
        return target;
    const QString part = directory + QStringLiteral("/staging/") + fileName + QStringLiteral(".part");
    writeFileSynced(part, body);
    // The size is checked while the file is still in staging, so a file of the wrong length never
    // gets a name that the ad list could refer to.
    if (QFileInfo(part).size() != body.size()) {
        QFile::remove(part);
        throw StorageError(QStringLiteral("Ad image was written incompletely: %1").arg(part));
    }
    renameFile(part, target);
    return target;
}

// current.json is replaced through a synced temporary file, the old list kept as the backup until
// the new one is in place.
void commitPack(const QString& directory, const QByteArray& bytes, const AdService::FileStepHook& hook) {
    // An exception from the hook takes the same path as a real failure of the file step that
    // follows it, including the restoring of the backup.
    const auto step = [&hook](const QString& name) {
        if (hook)
            hook(name);
    };
    makeTokenDirectory(directory);
    const QString current = directory + u'/' + kCurrent;
    const QString temporary = directory + u'/' + kCurrentTmp;
    const QString backup = directory + u'/' + kCurrentBak;
    restoreBackup(directory); // the backup must never be deleted while it is the only copy

    step(QStringLiteral("write-tmp"));
    // This stays outside the try block because a failure here has touched neither current.json nor
    // the backup, so there is nothing to restore.
    writeFileSynced(temporary, bytes);
    try {
        step(QStringLiteral("remove-bak"));
        // A backup left beside a valid current.json is outdated by now; restoreBackup() above has
        // already made sure that it is not the only copy.
        removeIfExists(backup);
        // On the first commit for a token there is no current.json, so the new list moves in
        // without a backup.
        if (fileExists(current)) {
            step(QStringLiteral("current-to-bak"));
            renameFile(current, backup);
        }
        step(QStringLiteral("tmp-to-current"));
        renameFile(temporary, current);
        step(QStringLiteral("remove-bak-after"));
        removeIfExists(backup);
    } catch (...) {
        // If the failure fell between the two renames, current.json is missing and the old list is
        // moved back; otherwise restoreBackup() changes nothing. An error here is only logged, so
        // that the throw below passes on the original failure.
        try {
            restoreBackup(directory);
        } catch (const std::exception& error) {
            qCDebug(lcAds) << "backup not restored:" << error.what();
        }
        throw;
    }
}

// Deletes the unreferenced images of a token's directory older than a day; newer ones stay.
void removeUnusedImages(const QString& imagesDir, const QSet<QString>& kept, qint64 nowMs) {
    for (const QFileInfo& info : QDir(imagesDir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        // Both spellings of the path are tested because the kept paths come from the ad list and
        // may match either the absolute form or the form built from imagesDir.
        if (kept.contains(info.absoluteFilePath()) || kept.contains(info.filePath()))
            continue;
        // An image modified exactly 86,400,000 ms ago is deleted, one a millisecond younger stays.
        // A modification time in the future gives a negative age, so that file stays as well.
        if (nowMs - info.lastModified().toMSecsSinceEpoch() >= kUnusedImageAgeMs)
            removeIfExists(info.filePath());
    }
}

} // namespace

// The collaborators passed by reference are stored as references and not owned, so they must
// outlive the service.
AdService::AdService(ConfigFetcher fetchConfig, EndpointManager& endpoints, HttpClient& http,
                     PreferenceStore& store, const Paths& paths, Clock& clock, UrlOpener& opener,
                     RandomIndex random, QObject* parent)
    : QObject(parent)
    , m_fetchConfig(std::move(fetchConfig))
    , m_endpoints(endpoints)
    , m_http(http)
    , m_store(store)
    , m_paths(paths)
    , m_clock(clock)
    , m_opener(opener)
    , m_random(std::move(random)) {
    if (!m_random) {
        // The engine is held by a shared pointer, so copies of the function advance one common
        // sequence. The distribution needs n of at least 1; pick() passes 2 or more.
        auto engine = std::make_shared<std::mt19937>(std::random_device{}());
        m_random = [engine](int n) { return std::uniform_int_distribution<int>(0, n - 1)(*engine); };
    }
    m_fileThread.setMaxThreadCount(1); // one thread, so the file steps happen in the order issued
    // Only the interval is set here; the timer starts running in initialize().
    m_refreshTimer.setInterval(kRefreshInterval);
    connect(&m_refreshTimer, &QTimer::timeout, this, &AdService::onRefreshTick);
}

// Destroying m_fileThread waits for running jobs. Those jobs capture paths and values but never
// the service itself, so they can finish during destruction; a new job must keep to that.
AdService::~AdService() = default;

QString AdService::rootPath() const {
    return m_paths.appDataDir() + QStringLiteral("/ads");
}

// ---- readers ---------------------------------------------------------------------------------

bool AdService::belongsTo(const AdItem& item, AdGroup group) {
    // The ranges include both ends: "a101" and "a115" are preroll ads, "a116" belongs to no group.
    // Text ads have bare numbers from "901" to "950" and need no image file.
    switch (group) {
    case AdGroup::preroll:
        return ad_readers::markInRange(item.mark, QStringLiteral("a"), 101, 115) && item.hasLocalImage();
    case AdGroup::poster:
        return ad_readers::markInRange(item.mark, QStringLiteral("c"), 111, 115) && item.hasLocalImage();
    case AdGroup::banner:
        return ad_readers::markInRange(item.mark, QStringLiteral("d"), 101, 110) && item.hasLocalImage();
    case AdGroup::text:
        return ad_readers::markInRange(item.mark, QString(), 901, 950);
    }
    return false;
}

// ---- store -----------------------------------------------------------------------------------

QCoro::Task<void> AdService::initialize() {
    QPointer<AdService> self(this);
    // The cache is loaded before the refresh starts, so stored ads can be shown without waiting
    // for the network, and the refresh can see how old they are.
    co_await loadRememberedToken();
    if (!self)
        co_return;
    // A second call loads the cache and refreshes again but does not restart the timer, which
    // would push the next tick back.
    if (!m_refreshTimerCreated) {
        m_refreshTimerCreated = true;
        m_refreshTimer.start();
    }
    runDetached(refresh(), "refreshing the ads");
}

void AdService::onRefreshTick() {
    runDetached(refresh(), "refreshing the ads");
}

QCoro::Task<void> AdService::loadRememberedToken() {
    const auto sourceId = m_endpoints.selectedSourceId();
    if (!sourceId || sourceId->isEmpty())
        co_return;
    std::optional<QString> token;
    try {
        // An unreadable stored token is treated like a missing one: the in-memory state stays as
        // it is, and a later refresh can still learn the token from the configuration.
        token = read(m_store, settings::kAdToken.at(*sourceId));
    } catch (const std::exception& error) {
        qCDebug(lcAds) << "remembered token unreadable:" << error.what();
        co_return;
    }
    if (token && !token->trimmed().isEmpty())
        co_await loadTokenCache(token->trimmed());
}

// The token is taken by value because a coroutine outlives the caller's expression; a reference
// could dangle after the first suspension.
QCoro::Task<void> AdService::loadTokenCache(QString token) {
    QPointer<AdService> self(this);
    CachedPack pack;
    try {
        const QString directory = tokenDirectoryPath(rootPath(), token);
        auto reading = onWorkerThread(m_fileThread, [directory] { return readCachedPack(directory); });
        pack = co_await std::move(reading);
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        qCDebug(lcAds) << "ad cache of token" << token << "unusable:" << error.what();
        m_items.clear();
        m_token = token;
        co_return;
    }
    if (!self)
        co_return;
    if (!pack.present) {
        // The download time of another token's pack says nothing about this one's.
        if (m_token != token)
            m_fetchedAtMs.reset();
        m_token = token;
        co_return;
    }
    // List, token and time are all replaced before the signal, so a connected slot sees values
    // that belong together.
    m_items = std::move(pack.enabled);
    m_token = token;
    m_fetchedAtMs = pack.fetchedAtMs;
    Q_EMIT adsChanged();
}

QCoro::Task<void> AdService::refresh() {
    if (m_refreshing)
        co_return; // dropped, not queued
    // Nothing suspends between testing and setting the flag, so two refreshes started from the
    // service's thread cannot both get past the test.
    m_refreshing = true;
    QPointer<AdService> self(this);
    try {
        co_await refreshSteps();
    } catch (const std::exception& error) {
        if (self)
            qCDebug(lcAds) << "refresh failed:" << error.what();
    }
    if (!self)
        co_return;
    // Both flags are cleared here because refreshSteps() has many exits. They are cleared before
    // the signal, so a slot may start the next refresh at once.
    m_refreshing = false;
    m_fetchingPack = false;
    Q_EMIT refreshFinished();
}

// The steps of one refresh; a plain return is a stop that leaves the ads as they are, a failure
// is swallowed by refresh().
QCoro::Task<void> AdService::refreshSteps() {
    QPointer<AdService> self(this);
    const Json config = co_await m_fetchConfig();
    if (!self)
        co_return;
    const QString token = textOf(config, "ads_token").trimmed();
    QString packUrl = textOf(config, "ads_url").trimmed();
    const QString cdn = textOf(config, "ads_cdn_url").trimmed();
    // An explicit "ads_url" wins. Otherwise the address is built from the CDN base and the token:
    // a base ending in "//" loses both slashes, and the token "abc" then adds "/abc.js".
    if (packUrl.isEmpty() && !token.isEmpty() && !cdn.isEmpty()) {
        QString base = cdn;
        while (base.endsWith(u'/'))
            base.chop(1);
        packUrl = base + u'/' + token + QStringLiteral(".js");
    }
    if (token.isEmpty() || !ad_readers::isWebAddress(packUrl))
        co_return;

    // The token is stored before the download, so the next start finds this token's cache even if
    // the download fails. An exception while storing or flushing ends the refresh here.
    if (const auto sourceId = m_endpoints.selectedSourceId(); sourceId && !sourceId->isEmpty()) {
        write(m_store, settings::kAdToken.at(*sourceId), token);
        co_await m_store.flush();
        if (!self)
            co_return;
    }
    // The cache of the new token is loaded first because its download time decides below whether a
    // download is due at all.
    if (token != m_token) {
        co_await loadTokenCache(token);
        if (!self)
            co_return;
    }
    m_token = token;
    if (m_fetchedAtMs) {
        // With a limit of 3,600,000 ms, an age of 3,599,999 ms ends the refresh, while 3,600,000
        // ms or -1 ms leads to a download.
        const qint64 elapsed = m_clock.nowMs() - *m_fetchedAtMs;
        // A download stamped in the future (clock set back, damaged file) is not fresh: trusting it
        // would hold the pack back until the clock catches up.
        if (elapsed >= 0 && elapsed < kFreshMs)
            co_return;
    }

    // Set only once a download is certain, because isFetchingFirstPack() must stay false while the
    // configuration is read or when the cached pack is still fresh.
    m_fetchingPack = true;
    HttpRequest packRequest = HttpRequest::get(QUrl(packUrl), kPackTimeout);
    packRequest.maxBodyBytes = kMaxPackBytes;
    const HttpResponse response = co_await m_http.send(std::move(packRequest));
    if (!self || response.status < 200 || response.status > 299)
        co_return;
    // A stateless decoder reports a sequence cut off at the end as an error instead of holding it
    // back for more input. The decoding happens in the conversion to QString, so hasError() is
    // meaningful only after that.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(response.body);
    if (decoder.hasError())
        throw FormatError(QStringLiteral("The ad pack is not UTF-8"));
    const QList<AdItem> items = ad_readers::readPack(text);
    // An empty pack does not clear the ads. The download time is not renewed either, so the next
    // refresh is not held back by this download.
    if (items.isEmpty())
        co_return;

    // One failed image throws and rejects the whole new pack, so the old list stays in use on disk
    // and in memory. Images stored before the failure remain as files until a later cleaning finds
    // them unused and old enough.
    const QList<AdItem> prepared = co_await prepareImages(token, items);
    if (!self)
        co_return;
    // Memory changes only after the commit has succeeded. The committed list contains the disabled
    // ads too; they are filtered out for m_items below.
    co_await commit(token, packUrl, prepared);
    if (!self)
        co_return;
    QList<AdItem> enabled;
    for (const AdItem& item : prepared)
        if (item.enabled())
            enabled.append(item);
    m_items = std::move(enabled);
    m_fetchedAtMs = m_clock.nowMs();
    Q_EMIT adsChanged();
    // A slot connected to adsChanged may have destroyed the service, so the pointer is tested
    // again even though nothing was awaited.
    if (!self)
        co_return;
    // Cleaning starts only after the commit, so images of the old list are not deleted while that
    // list is still the one on disk.
    runDetached(cleanupUnusedImages(token, prepared), "cleaning the ad images");
}

QCoro::Task<QList<AdItem>> AdService::prepareImages(QString token, QList<AdItem> items) {
    QHash<QString, AdItem> current;
    // If a mark occurs twice, the later ad replaces the earlier one in this lookup.
    for (const AdItem& item : std::as_const(m_items))
        current.insert(item.mark, item);
    const QString directory = tokenDirectoryPath(rootPath(), token);
    QPointer<AdService> self(this);

    QList<AdItem> prepared;
    prepared.reserve(items.size());
    // A picture that several ads of the pack name is downloaded once: a pack repeating one picture
    // thousands of times must not cost thousands of downloads.
    QHash<QString, QString> downloaded;
    for (AdItem item : items) {
        // A local path that came with the downloaded pack is discarded; only paths set in this
        // loop reach the cache.
        item.localPic.clear();
        // Disabled ads, text ads and ads without a picture are passed on without a download, so
        // the result keeps the length and order of the pack.
        if (!item.enabled() || item.type == u"text" || item.pic.isEmpty()) {
            prepared.append(std::move(item));
            continue;
        }
        const auto known = current.constFind(item.mark);
        // An image is reused only if the same mark still names the same address and the file is
        // present; a changed address leads to a new download.
        if (known != current.cend() && known->pic == item.pic && known->hasLocalImage()) {
            item.localPic = known->localPic;
            prepared.append(std::move(item));
            continue;
        }
        if (const auto same = downloaded.constFind(item.pic); same != downloaded.cend()) {
            item.localPic = *same;
            prepared.append(std::move(item));
            continue;
        }
        // Images are fetched one after the other, so a pack with many different pictures takes the
        // sum of their download times.
        item.localPic = co_await downloadImage(directory, item);
        if (!self)
            throw StateError(QStringLiteral("Ad service was disposed"));
        downloaded.insert(item.pic, item.localPic);
        prepared.append(std::move(item));
    }
    co_return prepared;
}

QCoro::Task<QString> AdService::downloadImage(QString directory, AdItem item) {
    if (!ad_readers::isWebAddress(item.pic))
        throw FormatError(QStringLiteral("Ad image address is not a web address: %1").arg(item.pic));
    QPointer<AdService> self(this);
    // Captures nothing, so it can still build the exception once the service is gone.
    const auto gone = [] { return StateError(QStringLiteral("Ad service was disposed")); };
    QElapsedTimer elapsed;
    elapsed.start();
    HttpRequest request = HttpRequest::get(QUrl(item.pic), kImageTimeout);
    request.maxBodyBytes = kMaxImageBytes;
    HttpStream stream = co_await m_http.open(request);
    if (!self)
        throw gone();
    if (stream.status() < 200 || stream.status() > 299)
        throw HttpError(QStringLiteral("Ad image answered %1").arg(stream.status()), item.pic,
                        stream.status());
    // Parameters and letter case are removed, so "Image/PNG; q=1" is compared as "image/png". A
    // missing type is let through, and the file extension is then taken from the address.
    const QString contentType = QString::fromLatin1(stream.header("Content-Type").value_or(QByteArray()))
                                    .section(u';', 0, 0)
                                    .trimmed()
                                    .toLower();
    static const QStringList kImageTypes = {QStringLiteral("image/jpeg"), QStringLiteral("image/png"),
                                            QStringLiteral("image/gif"), QStringLiteral("image/webp")};
    if (!contentType.isEmpty() && !kImageTypes.contains(contentType))
        throw FormatError(QStringLiteral("Ad image has the content type %1: %2").arg(contentType, item.pic));
    // A declared length above the limit is refused before its body is read into memory.
    bool declared = false;
    // A missing or non-numeric header leaves declared false; the size is then checked after
    // reading.
    const qint64 length =
        stream.header("Content-Length").value_or(QByteArray()).trimmed().toLongLong(&declared);
    if (declared && length > kMaxImageBytes)
        throw FormatError(QStringLiteral("Ad image is larger than 10 MiB: %1").arg(item.pic));
    // Opening and reading share one limit of 15 s: if the headers took 4 s, the body gets 11 s.
    // The lower bound of 1 ms keeps the timeout positive when the time is already used up.
    const auto remaining = std::max<std::chrono::milliseconds>(
        1ms, std::chrono::milliseconds(kImageTimeout) - std::chrono::milliseconds(elapsed.elapsed()));
    const QByteArray body = co_await stream.readBody(remaining);
    if (!self)
        throw gone();
    if (body.isEmpty())
        throw FormatError(QStringLiteral("Ad image is empty: %1").arg(item.pic));
    // Checked again because the length may not have been declared. Exactly 10,485,760 bytes are
    // still accepted.
    if (body.size() > kMaxImageBytes)
        throw FormatError(QStringLiteral("Ad image is larger than 10 MiB: %1").arg(item.pic));

    // The hash gives a name of fixed length before the extension, however long the address is, and
    // the same address always leads to the same hash.
    const QString fileName =
        ad_readers::stableHash(item.pic) + ad_readers::imageExtension(contentType, item.pic);
    auto storing = onWorkerThread(
        m_fileThread, [directory, fileName, body] { return storeImage(directory, fileName, body); });
    const QString target = co_await std::move(storing);
    if (!self)
        throw gone();
    co_return target;
}

QCoro::Task<void> AdService::commit(QString token, QString packUrl, QList<AdItem> items) {
    const QString directory = tokenDirectoryPath(rootPath(), token);
    Json document = Json::object();
    document["token"] = toStd(token);
    document["ads_url"] = toStd(packUrl);
    document["fetched_at_ms"] = m_clock.nowMs();
    Json array = Json::array();
    for (const AdItem& item : items)
        array.push_back(item.toJson());
    document["items"] = std::move(array);
    // Text that is not valid UTF-8 is written with replacement characters instead of making dump()
    // throw, so one damaged string cannot prevent the commit.
    const QByteArray bytes =
        QByteArray::fromStdString(document.dump(-1, ' ', false, Json::error_handler_t::replace));
    // The hook is copied into the job, so the file thread does not read the member while
    // setFileStepHook() may be changing it.
    auto committing = onWorkerThread(m_fileThread, [directory, bytes, hook = m_fileStepHook] {
        commitPack(directory, bytes, hook);
        return true;
    });
    co_await std::move(committing);
}

QCoro::Task<void> AdService::cleanupUnusedImages(QString token, QList<AdItem> items) {
    // Nobody awaits this coroutine, so failures end here in the log. Members are used only before
    // the wait, which is why no QPointer is needed.
    try {
        QSet<QString> kept;
        for (const AdItem& item : items)
            if (!item.localPic.isEmpty())
                kept.insert(item.localPic);
        const QString imagesDir = tokenDirectoryPath(rootPath(), token) + QStringLiteral("/images");
        const qint64 now = m_clock.nowMs();
        auto cleaning = onWorkerThread(m_fileThread, [imagesDir, kept, now] {
            removeUnusedImages(imagesDir, kept, now);
            return true;
        });
        co_await std::move(cleaning);
    } catch (const std::exception& error) {
        qCDebug(lcAds) << "image cleaning ended:" << error.what();
    }
}

QCoro::Task<void> AdService::fileWorkDone() {
    // With one thread working in issue order, this empty job can finish only after the jobs issued
    // before it; jobs issued later are not covered.
    auto done = onWorkerThread(m_fileThread, [] { return true; });
    co_await std::move(done);
}

QCoro::Task<void> AdService::sourceChanged() {
    QPointer<AdService> self(this);
    m_items.clear();
    m_token.reset();
    // Without a download time the new source counts as due, unless its own cache supplies a recent
    // one.
    m_fetchedAtMs.reset();
    co_await loadRememberedToken();
    if (!self)
        co_return;
    // Emitted even if no cache was found, so that listeners drop the previous source's ads; after
    // a successful load it is a second signal.
    Q_EMIT adsChanged();
    if (!self)
        co_return;
    runDetached(refresh(), "refreshing the ads");
}

QCoro::Task<void> AdService::clearCache() {
    QPointer<AdService> self(this);
    m_items.clear();
    m_token.reset();
    m_fetchedAtMs.reset();
    // Listeners learn of the empty list before the files are deleted.
    Q_EMIT adsChanged();
    if (!self)
        co_return;
    const QString rootDir = rootPath();
    try {
        // As a job on the file thread, the deletion runs after any commit or image storing issued
        // earlier and never in the middle of one.
        auto removing = onWorkerThread(m_fileThread, [rootDir] {
            QDir root(rootDir);
            if (root.exists() && !root.removeRecursively())
                qCDebug(lcAds) << "ads root not fully deleted";
            if (!QDir().mkpath(rootDir))
                qCDebug(lcAds) << "ads root not created again";
            return true;
        });
        co_await std::move(removing);
    } catch (const std::exception& error) {
        qCDebug(lcAds) << "ad files not deleted:" << error.what();
    }
}

// ---- selection and clicks ----------------------------------------------------------------------

QList<AdItem> AdService::pick(AdGroup group, int limit, const QStringList& excludeMarks) {
    if (limit < 1)
        return {};
    // The excluded marks are lower-cased, while each ad's mark is compared as it is stored.
    QSet<QString> excluded;
    for (const QString& mark : excludeMarks)
        excluded.insert(mark.toLower());
    QList<AdItem> candidates;
    for (const AdItem& item : std::as_const(m_items))
        if (item.enabled() && !excluded.contains(item.mark) && belongsTo(item, group))
            candidates.append(item);
    // Fisher-Yates shuffle from the end: with three candidates the first draw is from 0..2 and
    // swaps into place 2, the next from 0..1 into place 1. The clamp keeps an index from a
    // supplied generator inside the list.
    for (qsizetype i = candidates.size() - 1; i > 0; --i) {
        const int j = std::clamp(m_random(static_cast<int>(i + 1)), 0, static_cast<int>(i));
        candidates.swapItemsAt(i, j);
    }
    // Cut only after shuffling, so ads late in the pack have a chance too.
    if (candidates.size() > limit)
        candidates.resize(limit);
    return candidates;
}

void AdService::openAd(const AdItem& item, const QString& placement, double height, double width) {
    const QUrl url(item.url);
    // QUrl stores the scheme in lower case, so an address written with "HTTPS" passes the
    // comparison.
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") || url.host().isEmpty())
        return;
    // Never waited for: it must not delay the browser.
    runDetached(trackClick(item, placement, height, width), "reporting an ad click");
    try {
        // A refusal and an exception are both only logged; the click report has already been
        // started by then.
        if (!m_opener.open(url))
            qCDebug(lcAds) << "browser not opened for" << url;
    } catch (const std::exception& error) {
        qCDebug(lcAds) << "browser not opened:" << error.what();
    }
}

void AdService::openAdFromView(const AdItem& item, const QString& placement, double height, double width) {
    openAd(item, placement, height, width);
}

QCoro::Task<void> AdService::trackClick(AdItem item, QString placement, double height, double width) {
    QPointer<AdService> self(this);
    try {
        // The node already in use is preferred; resolving one, which may suspend, happens only if
        // there is none.
        QString node = m_endpoints.currentNode().value_or(QString());
        if (node.isEmpty()) {
            node = co_await m_endpoints.resolve();
            if (!self)
                co_return;
        }
        // The version is looked up at the first click report and kept for the later ones.
        if (!m_clientVersion)
            m_clientVersion = PackageInfo::version();
        const QString userAgent =
            ad_readers::userAgent(PackageInfo::osName(), PackageInfo::osVersion(), *m_clientVersion);
        const QUrl url =
            ad_readers::trackingUrl(node, item, placement, height, width, userAgent, m_clock.nowUs());
        // Without a usable address no request is sent, but clickTracked is still emitted below, so
        // a listener waiting for the end of the report is not left hanging.
        if (url.isValid()) {
            HttpRequest request = HttpRequest::get(url, kTrackTimeout);
            request.maxBodyBytes = kMaxTrackReplyBytes; // the answer is never read
            request.headers.append(qMakePair(QByteArray("X-Requested-With"), QByteArray("XMLHttpRequest")));
            (void)co_await m_http.send(request);
        }
    } catch (const std::exception& error) {
        if (self)
            qCDebug(lcAds) << "click report failed:" << error.what();
    }
    if (self)
        Q_EMIT clickTracked();
}

} // namespace quenna

#include "moc_ad_service.cpp"
