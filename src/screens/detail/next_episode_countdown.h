#pragma once
// The count-down between the end of an episode and the next one, for viewers who chose that a
// series plays on by itself: a few seconds over the picture that can be cut short or cancelled.
// Without that choice, after the last episode, or once cancelled, the end of an episode stays
// where it is.

#include "core/property_notifier.h"
#include "platform/timer_scheduler.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quenna {

class EpisodePlayback;
class PlaybackPreferences;

class NextEpisodeCountdown : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A detail screen makes its own count-down")
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY secondsLeftChanged)
    // "5 秒后播放" while it counts.
    Q_PROPERTY(QString secondsText READ secondsText NOTIFY secondsTextChanged)

public:
    static constexpr int kSeconds = 5;

    // Follows the playback's episode ends; counts on the given timers. Both outlive this object.
    NextEpisodeCountdown(EpisodePlayback& playback, TimerScheduler& timers, QObject* parent = nullptr);
    ~NextEpisodeCountdown() override;

    // The preferences hold the viewer's choice, read at each episode end. Once only.
    void start(PlaybackPreferences& preferences);
    void dispose();

    bool active() const { return m_secondsLeft > 0; }
    int secondsLeft() const { return m_secondsLeft; }
    QString secondsText() const;

    // "取消": the player stays stopped at the end.
    Q_INVOKABLE void cancel();
    // "立即播放": the next episode without waiting for the rest of the count-down.
    Q_INVOKABLE void playNow();

Q_SIGNALS:
    void activeChanged();
    void secondsLeftChanged();
    void secondsTextChanged();

private:
    void onEpisodeFinished();
    void tick();
    void stop();

    EpisodePlayback& m_playback;
    TimerScheduler& m_timers;
    PlaybackPreferences* m_preferences = nullptr;
    QList<QMetaObject::Connection> m_subscriptions;
    TimerHandle m_tick;
    int m_secondsLeft = 0;
    bool m_disposed = false;
    // Last: it reads the properties above when it starts.
    PropertyNotifier m_notifier;
};

} // namespace quenna
