#pragma once
// What is being watched, for the desktop's media controls: the engine of the episode shown last
// and what it is. One at a time: a detail page publishes its episode when it starts and withdraws
// it when it goes; the desktop's requests to move between episodes reach that page.

#include "platform/mpv_player.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

namespace quenna {

struct NowPlaying {
    QString title;   // the title's name
    QString episode; // the episode's name ("第1集")
    QString artFile; // the poster's local file, when it is cached; else empty
    bool canGoNext = false;
    bool canGoPrevious = false;

    bool operator==(const NowPlaying&) const = default;
};

class MediaSession : public QObject {
    Q_OBJECT
public:
    // What the publisher does when the desktop asks to move between episodes.
    struct Steps {
        std::function<void()> next;
        std::function<void()> previous;
    };

    explicit MediaSession(QObject* parent = nullptr);

    // owner's episode replaces whatever was published. Each new episode counts as a new track.
    void publish(const QObject* owner, MpvPlayer* player, const NowPlaying& now, Steps steps);
    // The same episode with changed facts (a next episode became known): the track stays.
    void update(const QObject* owner, const NowPlaying& now);
    // Only the owner that published withdraws; a page that goes after another one opened keeps
    // the newer page's episode.
    void withdraw(const QObject* owner);

    MpvPlayer* player() const { return m_player; }
    const std::optional<NowPlaying>& nowPlaying() const { return m_now; }
    // Counts the episodes published this run; names the track.
    quint64 track() const { return m_track; }

    void next();
    void previous();

    // The decoder the engine of the latest episode used ("no": software), kept after the page
    // went so that the about panel can name it; empty until a video was decoded this run.
    QString lastDecoder() const { return m_lastDecoder; }

Q_SIGNALS:
    // The episode, its facts or its engine changed (or nothing plays any more).
    void changed();
    void lastDecoderChanged();

private:
    const QObject* m_owner = nullptr;
    QPointer<MpvPlayer> m_player;
    std::optional<NowPlaying> m_now;
    Steps m_steps;
    quint64 m_track = 0;
    QString m_lastDecoder;
    QMetaObject::Connection m_decoderConnection;
};

} // namespace quenna
