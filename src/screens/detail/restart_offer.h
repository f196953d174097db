#pragma once
// The "从头播放" button offered for a few seconds after an episode went on from where it was left
// before: the viewer who wanted it from its start gets there with one click.

#include "core/property_notifier.h"
#include "platform/timer_scheduler.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quenna {

class EpisodePlayback;

class RestartOffer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A detail screen makes its own offer")
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)

public:
    static constexpr int kShownMs = 8000;

    // Follows the playback's resumes; hides on the given timers. Both outlive this object.
    RestartOffer(EpisodePlayback& playback, TimerScheduler& timers, QObject* parent = nullptr);
    ~RestartOffer() override;

    void dispose();

    bool shown() const { return m_shown; }

    // Plays the episode from its start; the offer goes.
    Q_INVOKABLE void restart();

Q_SIGNALS:
    void shownChanged();

private:
    void show();
    void hide();

    EpisodePlayback& m_playback;
    TimerScheduler& m_timers;
    TimerHandle m_hideTimer;
    bool m_shown = false;
    bool m_disposed = false;
    // Last: it reads the properties above when it starts.
    PropertyNotifier m_notifier;
};

} // namespace quenna
