#pragma once
// Favorites and watch history per content source, kept in the preference store as JSON text:
// newest first, at most 20 entries per list. Holds no state; every operation reads, changes and
// writes back the stored list. Reads are plain calls (the store answers from memory and its file);
// changes complete once the store has made them durable.

#include "core/json_text.h"
#include "models/local_favorite_entry.h"
#include "models/local_history_entry.h"

#include <QCoroTask>
#include <QList>
#include <chrono>

namespace quenna {

class Clock;
class PreferenceStore;

class LocalLibraryService {
public:
    static constexpr int kMaxEntries = 20;
    // Positions below this are not worth remembering.
    static constexpr std::chrono::seconds kMinHistoryPosition{30};

    LocalLibraryService(PreferenceStore& store, Clock& clock);

    // An empty source id gives an empty list. Entries without id or source are hidden. A stored
    // element with a non-object "video" or a non-number count raises TypeError.
    QList<LocalFavoriteEntry> favorites(const QString& sourceId) const;
    QList<LocalHistoryEntry> history(const QString& sourceId) const;
    // Operations on a video use the lists of video.source, whichever source is selected.
    bool isFavorite(const VideoSummary& video) const;
    // Returns the new state: true when the title is now a favorite.
    QCoro::Task<bool> toggleFavorite(VideoSummary video);
    QCoro::Task<void> removeFavorite(VideoSummary video);
    QCoro::Task<void> clearFavorites(QString sourceId);
    // Moves the title to the front of its history with this episode and position; does nothing
    // for a position below 30 seconds.
    QCoro::Task<void> saveHistory(VideoSummary video, qint64 episode, std::chrono::microseconds position,
                                  std::chrono::microseconds duration);
    QCoro::Task<void> removeHistory(VideoSummary video);
    QCoro::Task<void> clearHistory(QString sourceId);

private:
    // The object elements of the stored array; anything unreadable is an empty list.
    QList<Json> readList(const QString& key) const;
    // Issues the write; the task operations above then wait for the store to make it durable.
    void writeList(const QString& key, const QList<Json>& list);
    void removeAll(const QString& key, const QString& identity);

    PreferenceStore& m_store;
    Clock& m_clock;
};

} // namespace quenna
