#pragma once
// The rules of the controls over the video picture: keys, clicks and drags turned into engine and
// full-screen commands, the bar that hides while the video plays, the volume indicator, mute and
// the rate menu. The overlay's QML only lays these out.

#include "core/property_notifier.h"
#include "platform/timer_scheduler.h"
#include "views/player/playback_time_text.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace quenna {

class AppServices;
class MpvPlayer;
class PlaybackPreferences;

class OrvaneLitePlayerControlsState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // Inputs.
    Q_PROPERTY(quenna::MpvPlayer* player READ player WRITE setPlayer NOTIFY playerChanged)
    // Where a new volume is remembered; optional.
    Q_PROPERTY(quenna::AppServices* services READ services WRITE setServices NOTIFY servicesChanged)
    // The surface's full-screen mode; changes are asked for through fullscreenRequested.
    Q_PROPERTY(bool fullscreen READ fullscreen WRITE setFullscreen NOTIFY fullscreenChanged)
    Q_PROPERTY(double overlayWidth READ overlayWidth WRITE setOverlayWidth NOTIFY overlayWidthChanged)

    // What the overlay shows.
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY controlsVisibleChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(bool buffering READ buffering NOTIFY bufferingChanged)
    Q_PROPERTY(bool showVolumeIndicator READ showVolumeIndicator NOTIFY showVolumeIndicatorChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)
    Q_PROPERTY(qint64 position READ position NOTIFY positionChanged)
    Q_PROPERTY(qint64 duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(qint64 displayPosition READ displayPosition NOTIFY displayPositionChanged)
    Q_PROPERTY(double volume READ volume NOTIFY volumeChanged)
    Q_PROPERTY(double lastAudibleVolume READ lastAudibleVolume NOTIFY lastAudibleVolumeChanged)
    Q_PROPERTY(double rate READ rate NOTIFY rateChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY timeTextChanged)
    Q_PROPERTY(QString rateFace READ rateFace NOTIFY rateFaceChanged)
    Q_PROPERTY(QString volumeText READ volumeText NOTIFY volumeTextChanged)
    Q_PROPERTY(QString playToolTip READ playToolTip NOTIFY playToolTipChanged)
    Q_PROPERTY(QString playIcon READ playIcon NOTIFY playIconChanged)
    Q_PROPERTY(QString muteToolTip READ muteToolTip NOTIFY muteToolTipChanged)
    Q_PROPERTY(QString volumeIcon READ volumeIcon NOTIFY volumeIconChanged)
    Q_PROPERTY(QString fullscreenToolTip READ fullscreenToolTip NOTIFY fullscreenToolTipChanged)
    Q_PROPERTY(QString fullscreenIcon READ fullscreenIcon NOTIFY fullscreenIconChanged)
    Q_PROPERTY(bool compact READ compact NOTIFY compactChanged)
    Q_PROPERTY(bool cursorHidden READ cursorHidden NOTIFY cursorHiddenChanged)
    Q_PROPERTY(bool spinnerVisible READ spinnerVisible NOTIFY spinnerVisibleChanged)
    Q_PROPERTY(double sliderMaximum READ sliderMaximum NOTIFY sliderMaximumChanged)
    Q_PROPERTY(double sliderValue READ sliderValue NOTIFY sliderValueChanged)
    Q_PROPERTY(QVariantList rateChoices READ rateChoices CONSTANT)

public:
    static constexpr int kHideDelayMs = 3000;
    static constexpr int kIndicatorMs = 900;
    static constexpr qint64 kSeekStepMs = 10000;
    // How near a reported position must be to a key's seek target to count as arrived.
    static constexpr qint64 kSeekArrivedMs = 1500;
    static constexpr double kVolumeStep = 0.05;
    // Below this width the volume slider gives way to the mute button alone.
    static constexpr double kCompactWidth = 640;
    // At or below this a volume counts as muted.
    static constexpr double kMutedVolume = 0.001;

    explicit OrvaneLitePlayerControlsState(QObject* parent = nullptr);
    ~OrvaneLitePlayerControlsState() override;

    MpvPlayer* player() const;
    void setPlayer(MpvPlayer* player);
    AppServices* services() const;
    void setServices(AppServices* services);
    bool fullscreen() const { return m_fullscreen; }
    void setFullscreen(bool fullscreen);
    double overlayWidth() const { return m_overlayWidth; }
    void setOverlayWidth(double width);

    bool controlsVisible() const { return m_controlsVisible; }
    bool playing() const { return m_playing; }
    bool buffering() const { return m_buffering; }
    bool showVolumeIndicator() const { return m_showVolumeIndicator; }
    bool dragging() const { return m_dragging; }
    qint64 position() const { return m_position; }
    qint64 duration() const { return m_duration; }
    std::optional<qint64> dragPreview() const { return m_dragPreview; }
    qint64 displayPosition() const { return m_dragPreview.value_or(m_position); }
    double volume() const { return m_volume; }
    double lastAudibleVolume() const { return m_lastAudibleVolume; }
    double rate() const { return m_rate; }
    QString timeText() const {
        return playbackTimeText(displayPosition()) + QStringLiteral(" / ") + playbackTimeText(m_duration);
    }
    QString rateFace() const { return rateLabel(m_rate); }
    QString volumeText() const;
    QString playToolTip() const;
    QString playIcon() const;
    QString muteToolTip() const;
    QString volumeIcon() const;
    QString fullscreenToolTip() const;
    QString fullscreenIcon() const;
    bool compact() const { return m_overlayWidth < kCompactWidth; }
    bool cursorHidden() const { return m_fullscreen && !m_controlsVisible; }
    bool spinnerVisible() const { return m_buffering && m_duration <= 0; }
    double sliderMaximum() const { return m_duration > 0 ? double(m_duration) : 1.0; }
    double sliderValue() const;
    QVariantList rateChoices() const;
    TimerScheduler& timers() { return m_timers; }
    bool hideTimerRunning() const { return m_hideTimer.isActive(); }

    void classBegin() override {}
    // The overlay is on screen: the hide timer starts.
    void componentComplete() override;

    // A key press; returns whether it was handled. Repeats of a held key are passed on.
    Q_INVOKABLE bool handleKey(int key, bool autoRepeat);
    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void toggleFullscreen();
    Q_INVOKABLE void seekRelative(qint64 deltaMs);
    Q_INVOKABLE void setVolume(double volume);
    // The wheel over the picture: a notch up or down is one volume step.
    Q_INVOKABLE void wheelVolume(int angleDelta);
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void setRate(double rate);
    Q_INVOKABLE void showControls();
    Q_INVOKABLE void startHideTimer();
    // Horizontal drag seek over the overlay.
    Q_INVOKABLE void dragStart(double x);
    Q_INVOKABLE void dragUpdate(double x, double width);
    Q_INVOKABLE void dragEnd();
    // The seek slider.
    Q_INVOKABLE void sliderPressed();
    Q_INVOKABLE void sliderMoved(double value);
    Q_INVOKABLE void sliderReleased(double value);

    // setVolume and setRate as tasks that end once the engine took the value (a failed change
    // keeps the new volume on screen unstored, and the old rate).
    QCoro::Task<void> applyVolume(double volume);
    QCoro::Task<void> applyRate(double rate);

    // A rate in its shortest decimal form with at least one digit after the point, then "x".
    Q_INVOKABLE static QString rateLabel(double rate);
    // position + delta clamped to 0..duration.
    static qint64 seekTarget(qint64 positionMs, qint64 deltaMs, qint64 durationMs);
    // A drag across the full width moves by one fifth of the duration, from where the drag began.
    static qint64 dragTarget(qint64 startPositionMs, double startX, double x, double width,
                             qint64 durationMs);
    // Halves away from zero.
    static qint64 roundMs(double ms);

Q_SIGNALS:
    void playerChanged();
    void servicesChanged();
    void fullscreenChanged();
    void overlayWidthChanged();
    void controlsVisibleChanged();
    void playingChanged();
    void bufferingChanged();
    void showVolumeIndicatorChanged();
    void draggingChanged();
    void positionChanged();
    void durationChanged();
    void displayPositionChanged();
    void volumeChanged();
    void lastAudibleVolumeChanged();
    void rateChanged();
    void timeTextChanged();
    void rateFaceChanged();
    void volumeTextChanged();
    void playToolTipChanged();
    void playIconChanged();
    void muteToolTipChanged();
    void volumeIconChanged();
    void cursorHiddenChanged();
    void spinnerVisibleChanged();
    void sliderMaximumChanged();
    void sliderValueChanged();
    void fullscreenToolTipChanged();
    void fullscreenIconChanged();
    void compactChanged();
    // Run just before the overlay pauses or resumes the engine on the user's behalf.
    void userPause();
    void userPlay();
    void fullscreenRequested(bool enter);

private:
    // Signals each shown property that moved since the last call.
    void announce();
    void attachPlayer();
    void showIndicator();
    PlaybackPreferences* preferences() const;

    QPointer<MpvPlayer> m_player;
    QPointer<AppServices> m_services;
    QList<QMetaObject::Connection> m_subscriptions;
    TimerScheduler m_timers;
    TimerHandle m_hideTimer;
    TimerHandle m_indicatorTimer;
    int m_wheelDelta = 0;

    bool m_fullscreen = false;
    double m_overlayWidth = 0;
    bool m_controlsVisible = true;
    bool m_playing = false;
    bool m_buffering = false;
    bool m_showVolumeIndicator = false;
    qint64 m_position = 0;
    qint64 m_duration = 0;
    std::optional<qint64> m_dragPreview;
    // Where the last seek key sent the engine, until the position arrives there: quick presses
    // add up instead of each starting from the position before the first.
    std::optional<qint64> m_keySeekTarget;
    bool m_dragging = false;
    double m_dragStartX = 0;
    qint64 m_dragStartPosition = 0;
    double m_volume = 1.0;
    double m_lastAudibleVolume = 1.0;
    double m_rate = 1.0;
    // Last: it reads the properties above when it starts.
    PropertyNotifier m_notifier;
};

} // namespace quenna
