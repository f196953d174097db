/*
 * Keeps each source's favorites and watch history as one JSON array text per list, read through
 * readList and rewritten through writeList. Changes work on the raw JSON objects, while
 * favorites() and history() turn them into typed entries and can throw on a malformed one. A
 * changing operation issues its write or removal before its first co_await, so no other coroutine
 * on the same thread can come between the read and the write; only then does it wait for flush().
 */
#include "services/local_library_service.h"

#include "core/errors.h"
#include "platform/clock.h"
#include "services/library_records.h"
#include "services/stored_settings.h"

#include <algorithm>

namespace quenna {

namespace {

// The stored "video" of an entry; absent (or null) counts as an empty object.
Json videoObjectOf(const Json& entry) {
    const Json* video = fieldOf(entry, "video");
    // The empty object gives a video without id or source, which isListed then hides, so one such
    // entry does not fail the whole read.
    if (!video || video->is_null())
        return Json::object();
    if (!video->is_object())
        throw TypeError(QStringLiteral("type '%1' is not a subtype of type 'Map' (field \"video\")")
                            .arg(QString::fromUtf8(video->type_name())));
    return *video;
}

// Identity of a stored entry, read leniently: an entry that cannot be read matches nothing real.
QString storedIdentity(const Json& entry) {
    const Json* video = fieldOf(entry, "video");
    const Json empty = Json::object();
    const Json& object = video ? *video : empty;
    // Must build the same string as videoIdentity(), or toggling and removing would no longer find
    // stored titles. The U+0000 keeps source "a" with id "bc" apart from source "ab" with id "c".
    return textOf(object, "source") + QChar(u'\0') + textOf(object, "id");
}

// Entries failing this test are only left out of the typed results; they stay in the stored array
// and count towards kMaxEntries.
bool isListed(const VideoSummary& video) {
    return !video.id.isEmpty() && !video.source.isEmpty();
}

// Relies on the newest-first order: shrinking drops the tail, so 21 entries after a prepend become
// 20 and the oldest is gone.
void cut(QList<Json>& list) {
    if (list.size() > LocalLibraryService::kMaxEntries)
        list.resize(LocalLibraryService::kMaxEntries);
}

} // namespace

LocalLibraryService::LocalLibraryService(PreferenceStore& store, Clock& clock)
    : m_store(store), m_clock(clock) {}

QList<Json> LocalLibraryService::readList(const QString& key) const {
    std::optional<QString> text;
    try {
        text = m_store.getString(key);
    } catch (const TypeError&) {
        return {}; // a value of another kind is as unreadable as bad JSON; the next write replaces it
    }
    if (!text || text->isEmpty())
        return {};
    const auto json = parseJson(*text);
    if (!json || !json->is_array())
        return {};
    QList<Json> list;
    // Elements that are not objects are skipped, so the next writeList of this list also removes
    // them from the store.
    for (const Json& element : *json)
        if (element.is_object())
            list.append(element);
    return list;
}

void LocalLibraryService::writeList(const QString& key, const QList<Json>& list) {
    Json array = Json::array();
    for (const Json& object : list)
        array.push_back(object);
    // With the replace handler, invalid UTF-8 in a title becomes U+FFFD; the default handler would
    // throw and the change would be lost.
    m_store.setString(key, fromStd(array.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

QList<LocalFavoriteEntry> LocalLibraryService::favorites(const QString& sourceId) const {
    QList<LocalFavoriteEntry> entries;
    if (sourceId.isEmpty())
        return entries;
    for (const Json& object : readList(favoritesKey(sourceId))) {
        LocalFavoriteEntry entry{videoFromJson(videoObjectOf(object))};
        (void)numberOf(object, "updated_at"); // type-checked, not kept
        if (isListed(entry.video))
            entries.append(std::move(entry));
    }
    return entries;
}

QList<LocalHistoryEntry> LocalLibraryService::history(const QString& sourceId) const {
    QList<LocalHistoryEntry> entries;
    if (sourceId.isEmpty())
        return entries;
    for (const Json& object : readList(historyKey(sourceId))) {
        LocalHistoryEntry entry;
        entry.video = videoFromJson(videoObjectOf(object));
        entry.episode = numberOr(object, "episode", 0);
        entry.positionMs = numberOr(object, "position_ms", 0);
        entry.durationMs = numberOr(object, "duration_ms", 0);
        (void)numberOf(object, "updated_at");
        if (isListed(entry.video))
            entries.append(std::move(entry));
    }
    return entries;
}

// Goes through favorites(), so a TypeError raised by any malformed entry of that source reaches
// the caller, and a video without a source is never a favorite.
bool LocalLibraryService::isFavorite(const VideoSummary& video) const {
    const QString identity = videoIdentity(video);
    const QList<LocalFavoriteEntry> entries = favorites(video.source);
    return std::any_of(entries.cbegin(), entries.cend(), [&](const LocalFavoriteEntry& entry) {
        return videoIdentity(entry.video) == identity;
    });
}

QCoro::Task<bool> LocalLibraryService::toggleFavorite(VideoSummary video) {
    const QString key = favoritesKey(video.source);
    const QString identity = videoIdentity(video);
    QList<Json> list = readList(key);
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const Json& object) { return storedIdentity(object) == identity; });
    if (found != list.end()) {
        list.erase(found);
        writeList(key, list);
        co_await m_store.flush();
        co_return false;
    }
    Json entry = Json::object();
    entry["video"] = videoToJson(video);
    entry["updated_at"] = m_clock.nowMs();
    list.prepend(std::move(entry));
    // Cutting after the prepend keeps the new title and lets the oldest one go.
    cut(list);
    writeList(key, list);
    co_await m_store.flush();
    co_return true;
}

// Writes back even when nothing matched; a list that could not be read is thereby replaced by an
// empty array.
void LocalLibraryService::removeAll(const QString& key, const QString& identity) {
    QList<Json> list = readList(key);
    list.removeIf([&](const Json& object) { return storedIdentity(object) == identity; });
    writeList(key, list);
}

QCoro::Task<void> LocalLibraryService::removeFavorite(VideoSummary video) {
    removeAll(favoritesKey(video.source), videoIdentity(video));
    co_await m_store.flush();
}

QCoro::Task<void> LocalLibraryService::removeHistory(VideoSummary video) {
    removeAll(historyKey(video.source), videoIdentity(video));
    co_await m_store.flush();
}

QCoro::Task<void> LocalLibraryService::clearFavorites(QString sourceId) {
    // The key is a prefix plus the source id, so an empty id would address the bare prefix.
    if (sourceId.isEmpty())
        co_return;
    m_store.remove(favoritesKey(sourceId));
    co_await m_store.flush();
}

QCoro::Task<void> LocalLibraryService::clearHistory(QString sourceId) {
    if (sourceId.isEmpty())
        co_return;
    m_store.remove(historyKey(sourceId));
    co_await m_store.flush();
}

QCoro::Task<void> LocalLibraryService::saveHistory(VideoSummary video, qint64 episode,
                                                   std::chrono::microseconds position,
                                                   std::chrono::microseconds duration) {
    // Returns before touching the list, so an earlier entry keeps its position and place: 29.999 s
    // changes nothing, exactly 30 s is stored.
    if (position < kMinHistoryPosition)
        co_return;
    const QString key = historyKey(video.source);
    const QString identity = videoIdentity(video);
    QList<Json> list = readList(key);
    // Dropping the old entry before the prepend keeps one entry per title and moves it to the
    // front; the new episode replaces the former one.
    list.removeIf([&](const Json& object) { return storedIdentity(object) == identity; });
    Json entry = Json::object();
    entry["video"] = videoToJson(video);
    entry["episode"] = episode;
    // The cast truncates: 30,000,999 µs is stored as 30,000 ms.
    entry["position_ms"] = std::chrono::duration_cast<std::chrono::milliseconds>(position).count();
    entry["duration_ms"] = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
    entry["updated_at"] = m_clock.nowMs();
    list.prepend(std::move(entry));
    cut(list);
    writeList(key, list);
    co_await m_store.flush();
}

} // namespace quenna
