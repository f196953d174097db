/*
 * Keeps the state behind the video overlay and turns keys, wheel, drags and buttons into player
 * commands. The player's signals are copied into members, and the texts, icons and slider values
 * are derived from those. After a change, announce() has the notifier signal the listed properties
 * that moved, so a member changed without it goes unnoticed by QML. Commands run as detached
 * tasks, which check that the object still exists after each wait. One timer hides the bar during
 * playback and another hides the volume indicator.
 */
#include "views/player/orvane_lite_player_controls_state.h"

#include "app/app_services.h"
#include "core/detached_task.h"
#include "platform/mpv_player.h"
#include "services/playback_preferences.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace quenna {

namespace {

// The rate menu lists these in this order.
const double kRates[] = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0};

} // namespace

// A property missing from this list is not signalled by announce(). The inputs are left out
// because their setters signal them directly, but what derives from them is listed, such as
// compact from overlayWidth and cursorHidden from fullscreen.
OrvaneLitePlayerControlsState::OrvaneLitePlayerControlsState(QObject* parent)
    : QObject(parent)
    , m_notifier(*this, {"controlsVisible",
                         "playing",
                         "buffering",
                         "showVolumeIndicator",
                         "dragging",
                         "position",
                         "duration",
                         "displayPosition",
                         "volume",
                         "lastAudibleVolume",
                         "rate",
                         "timeText",
                         "rateFace",
                         "volumeText",
                         "playToolTip",
                         "playIcon",
                         "muteToolTip",
                         "volumeIcon",
                         "cursorHidden",
                         "spinnerVisible",
                         "sliderMaximum",
                         "sliderValue",
                         "fullscreenToolTip",
                         "fullscreenIcon",
                         "compact"}) {
    m_notifier.start();
}

void OrvaneLitePlayerControlsState::announce() {
    m_notifier.announce();
}

// Timers and connections are ended first, so that no callback runs on an object whose members are
// already being destroyed.
OrvaneLitePlayerControlsState::~OrvaneLitePlayerControlsState() {
    m_hideTimer.cancel();
    m_indicatorTimer.cancel();
    for (const auto& connection : m_subscriptions)
        disconnect(connection);
}

MpvPlayer* OrvaneLitePlayerControlsState::player() const {
    return m_player;
}

AppServices* OrvaneLitePlayerControlsState::services() const {
    return m_services;
}

void OrvaneLitePlayerControlsState::setPlayer(MpvPlayer* player) {
    if (m_player == player)
        return;
    // The old player is disconnected before the new one is stored, otherwise its later signals
    // would overwrite the state copied from the new one.
    for (const auto& connection : m_subscriptions)
        disconnect(connection);
    m_subscriptions.clear();
    // The target belonged to what the old player was showing, so the next seek key must not build
    // on it.
    m_keySeekTarget.reset();
    m_player = player;
    attachPlayer();
    Q_EMIT playerChanged();
    announce();
}

void OrvaneLitePlayerControlsState::attachPlayer() {
    if (!m_player)
        return;
    // The signals connected below report only later changes, so the present values are copied
    // first.
    m_playing = m_player->playing();
    m_buffering = m_player->buffering();
    m_position = m_player->position();
    m_duration = m_player->duration();
    // The engine counts volume from 0 to 100 and this class from 0 to 1, so 130 is shown as 1.0.
    // If the player starts silent, unmuting goes to full volume.
    m_volume = std::clamp(m_player->volume() / 100.0, 0.0, 1.0);
    m_lastAudibleVolume = m_volume > 0 ? m_volume : 1.0;
    m_rate = m_player->rate();

    m_subscriptions << connect(m_player.data(), &MpvPlayer::playingChanged, this, [this](bool playing) {
        m_playing = playing;
        announce();
        // m_playing has to be updated before this call, because startHideTimer starts nothing
        // while it is false.
        if (playing) {
            startHideTimer();
            return;
        }
        // While paused the bar stays up.
        m_hideTimer.cancel();
        if (!m_controlsVisible) {
            m_controlsVisible = true;
            announce();
        }
    });
    m_subscriptions << connect(m_player.data(), &MpvPlayer::bufferingChanged, this, [this](bool buffering) {
        m_buffering = buffering;
        announce();
    });
    m_subscriptions << connect(m_player.data(), &MpvPlayer::volumeChanged, this, [this](double volume) {
        m_volume = std::clamp(volume / 100.0, 0.0, 1.0);
        // Zero is not remembered, so the level from before muting is still there to return to.
        if (m_volume > 0)
            m_lastAudibleVolume = m_volume;
        announce();
    });
    m_subscriptions << connect(m_player.data(), &MpvPlayer::positionChanged, this, [this](qint64 position) {
        // A drag's preview stays steady while the engine keeps playing.
        if (m_keySeekTarget && std::abs(position - *m_keySeekTarget) < kSeekArrivedMs)
            m_keySeekTarget.reset();
        // The arrival check above comes before this return, so a key target is dropped even during
        // a drag. With a target of 60000, a report of 59000 is near enough.
        if (m_dragging)
            return;
        m_position = position;
        announce();
    });
    m_subscriptions << connect(m_player.data(), &MpvPlayer::durationChanged, this, [this](qint64 duration) {
        m_duration = duration;
        // The target was clamped to the previous duration, so it no longer applies.
        m_keySeekTarget.reset();
        announce();
    });
    m_subscriptions << connect(m_player.data(), &MpvPlayer::rateChanged, this, [this](double rate) {
        m_rate = rate;
        announce();
    });
}

void OrvaneLitePlayerControlsState::setServices(AppServices* services) {
    if (m_services == services)
        return;
    m_services = services;
    Q_EMIT servicesChanged();
}

void OrvaneLitePlayerControlsState::setFullscreen(bool fullscreen) {
    if (m_fullscreen == fullscreen)
        return;
    m_fullscreen = fullscreen;
    Q_EMIT fullscreenChanged();
    announce();
}

void OrvaneLitePlayerControlsState::setOverlayWidth(double width) {
    if (m_overlayWidth == width)
        return;
    m_overlayWidth = width;
    Q_EMIT overlayWidthChanged();
    announce();
}

// Null without services, in which case applyVolume changes the volume but stores nothing.
PlaybackPreferences* OrvaneLitePlayerControlsState::preferences() const {
    return m_services ? &m_services->playback() : nullptr;
}

QString OrvaneLitePlayerControlsState::volumeText() const {
    // Rounding matters because 0.29 * 100 comes out slightly below 29 and would be cut to 28.
    return QString::number(roundMs(m_volume * 100)) + u'%';
}

QString OrvaneLitePlayerControlsState::playToolTip() const {
    return m_playing ? QStringLiteral("暂停") : QStringLiteral("播放");
}

QString OrvaneLitePlayerControlsState::playIcon() const {
    return m_playing ? QStringLiteral("pause") : QStringLiteral("play_arrow");
}

QString OrvaneLitePlayerControlsState::muteToolTip() const {
    // Uses the same limit as toggleMute, so the tooltip names what a click will do.
    return m_volume > kMutedVolume ? QStringLiteral("静音") : QStringLiteral("取消静音");
}

QString OrvaneLitePlayerControlsState::volumeIcon() const {
    if (m_volume <= kMutedVolume)
        return QStringLiteral("volume_off");
    return m_volume < 0.5 ? QStringLiteral("volume_down") : QStringLiteral("volume_up");
}

QString OrvaneLitePlayerControlsState::fullscreenToolTip() const {
    return m_fullscreen ? QStringLiteral("退出全屏") : QStringLiteral("全屏");
}

QString OrvaneLitePlayerControlsState::fullscreenIcon() const {
    return m_fullscreen ? QStringLiteral("fullscreen_exit") : QStringLiteral("fullscreen");
}

double OrvaneLitePlayerControlsState::sliderValue() const {
    // While the duration is unknown the maximum is 1, so a position of 5000 puts the handle at 1
    // instead of outside the range.
    return std::clamp(double(displayPosition()), 0.0, sliderMaximum());
}

QVariantList OrvaneLitePlayerControlsState::rateChoices() const {
    QVariantList choices;
    for (double rate : kRates)
        choices << QVariantMap{{QStringLiteral("rate"), rate}, {QStringLiteral("label"), rateLabel(rate)}};
    return choices;
}

void OrvaneLitePlayerControlsState::componentComplete() {
    // Takes effect only if a player assigned earlier is already playing. Otherwise the
    // playingChanged handler starts the timer later.
    startHideTimer();
}

bool OrvaneLitePlayerControlsState::handleKey(int key, bool autoRepeat) {
    // Holding a key acts once.
    if (autoRepeat)
        return false;
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_MediaTogglePlayPause:
        togglePlay();
        return true;
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaPause:
        // The two sides match only when the key would change something: pause while playing, or
        // play while paused. Otherwise the key does nothing but still counts as handled.
        if (m_player && m_player->playing() == (key == Qt::Key_MediaPause))
            togglePlay();
        return true;
    case Qt::Key_F:
    case Qt::Key_F11:
        toggleFullscreen();
        return true;
    case Qt::Key_M:
        toggleMute();
        return true;
    case Qt::Key_Escape:
        // Outside full screen, Escape is left for others to handle. Inside, it only asks;
        // m_fullscreen changes when setFullscreen is called.
        if (!m_fullscreen)
            return false;
        Q_EMIT fullscreenRequested(false);
        return true;
    case Qt::Key_Left:
        seekRelative(-kSeekStepMs);
        return true;
    case Qt::Key_Right:
        seekRelative(kSeekStepMs);
        return true;
    // The volume keys neither show the bar nor delay its hiding.
    case Qt::Key_Up:
        // May go past 0..1 here, since applyVolume clamps it. It also updates m_volume before its
        // first wait, so quick presses add up.
        setVolume(m_volume + kVolumeStep);
        return true;
    case Qt::Key_Down:
        setVolume(m_volume - kVolumeStep);
        return true;
    default:
        return false;
    }
}

void OrvaneLitePlayerControlsState::togglePlay() {
    showControls();
    if (!m_player)
        return;
    // Asks the player itself instead of the copied m_playing. The signal goes out before the
    // command, and the player is checked again because a slot may have removed it.
    if (m_player->playing()) {
        Q_EMIT userPause();
        if (m_player)
            runDetached(m_player->pause(), "pausing");
    } else {
        Q_EMIT userPlay();
        if (m_player)
            runDetached(m_player->play(), "playing");
    }
}

void OrvaneLitePlayerControlsState::toggleFullscreen() {
    showControls();
    Q_EMIT fullscreenRequested(!m_fullscreen);
}

void OrvaneLitePlayerControlsState::seekRelative(qint64 deltaMs) {
    if (!m_player)
        return;
    const qint64 duration = m_player->duration();
    // Without a known duration the clamp would turn any step into a jump to 0.
    if (duration <= 0)
        return;
    // With the engine at 20000, the first press of Right aims at 30000. A second press before it
    // arrives starts from 30000 and aims at 40000.
    const qint64 target = seekTarget(m_keySeekTarget.value_or(m_player->position()), deltaMs, duration);
    m_keySeekTarget = target;
    runDetached(m_player->seek(target), "seeking");
    showControls();
}

void OrvaneLitePlayerControlsState::wheelVolume(int angleDelta) {
    // A notch of a wheel is 120; touchpads send smaller steps, which add up to one.
    m_wheelDelta += angleDelta;
    // The division truncates toward zero and the rest is kept for the next event. Three deltas of
    // 50 make 150, which is one step with 30 left over; -150 gives one step down and leaves -30.
    const int steps = m_wheelDelta / 120;
    if (steps == 0)
        return;
    m_wheelDelta -= steps * 120;
    setVolume(m_volume + steps * kVolumeStep);
}

void OrvaneLitePlayerControlsState::setVolume(double volume) {
    runDetached(applyVolume(volume), "changing the volume");
}

// The new value is shown before the engine has answered, so the slider follows the hand. NaN is
// refused at the start because clamping would let it through.
QCoro::Task<void> OrvaneLitePlayerControlsState::applyVolume(double volume) {
    if (std::isnan(volume))
        co_return;
    QPointer<OrvaneLitePlayerControlsState> self(this);
    const double v = std::clamp(volume, 0.0, 1.0);
    if (v > 0)
        m_lastAudibleVolume = v;
    m_volume = v;
    announce();
    // A failed change keeps the new value on screen and is not stored.
    try {
        QPointer<MpvPlayer> player = m_player;
        if (player) {
            co_await player->setVolume(100 * v);
            // The overlay may have been destroyed during the wait, so no member is touched before
            // this check. The volume is stored as 0..1, not on the engine's scale.
            if (!self)
                co_return;
            if (PlaybackPreferences* stored = preferences())
                stored->setDesktopVolume(v);
        }
    } catch (...) {
    }
    if (!self)
        co_return;
    // Reached after a failure or without a player too, so the indicator confirms the value on
    // screen in those cases as well.
    showIndicator();
}

// A remembered level can be above zero and still count as muted, for example 0.0005. Returning to
// it would leave the sound off, so full volume is used instead.
void OrvaneLitePlayerControlsState::toggleMute() {
    if (m_volume > kMutedVolume)
        setVolume(0);
    else
        setVolume(m_lastAudibleVolume > kMutedVolume ? m_lastAudibleVolume : 1.0);
}

void OrvaneLitePlayerControlsState::setRate(double rate) {
    runDetached(applyRate(rate), "changing the rate");
}

// Unlike the volume, the rate on screen changes only after the engine took it. The bar is brought
// up either way.
QCoro::Task<void> OrvaneLitePlayerControlsState::applyRate(double rate) {
    QPointer<OrvaneLitePlayerControlsState> self(this);
    // A failed change keeps the old rate on screen.
    try {
        QPointer<MpvPlayer> player = m_player;
        if (player) {
            co_await player->setRate(rate);
            if (!self)
                co_return;
            m_rate = rate;
            announce();
        }
    } catch (...) {
    }
    if (!self)
        co_return;
    showControls();
}

void OrvaneLitePlayerControlsState::showIndicator() {
    // Cancelling the earlier timer makes the delay count from the last change, so the indicator
    // does not blink out during a series of steps.
    m_indicatorTimer.cancel();
    m_showVolumeIndicator = true;
    announce();
    m_indicatorTimer = m_timers.singleShot(std::chrono::milliseconds(kIndicatorMs), [this] {
        m_showVolumeIndicator = false;
        announce();
    });
}

void OrvaneLitePlayerControlsState::showControls() {
    if (!m_controlsVisible) {
        m_controlsVisible = true;
        announce();
    }
    startHideTimer();
}

void OrvaneLitePlayerControlsState::startHideTimer() {
    // The cancel comes before the playing check, so a call while paused also stops a timer that is
    // still running. Each call during playback begins the full delay again.
    m_hideTimer.cancel();
    if (!m_playing)
        return;
    m_hideTimer = m_timers.singleShot(std::chrono::milliseconds(kHideDelayMs), [this] {
        m_controlsVisible = false;
        announce();
    });
}

// Refused while the duration is unknown, since a drag moves by a share of it. The hide timer stops
// so the bar stays up under the pointer, and dragEnd starts it again.
void OrvaneLitePlayerControlsState::dragStart(double x) {
    if (m_duration <= 0)
        return;
    m_hideTimer.cancel();
    m_controlsVisible = true;
    m_dragging = true;
    m_dragStartX = x;
    m_dragStartPosition = m_player ? m_player->position() : m_position;
    m_dragPreview = m_dragStartPosition;
    announce();
}

void OrvaneLitePlayerControlsState::dragUpdate(double x, double width) {
    // Written as !(width > 0) so that NaN is refused along with zero and negative widths.
    if (!m_dragging || m_duration <= 0 || !(width > 0))
        return;
    // Measured from the start of the drag each time instead of adding up moves, so returning to
    // the starting x gives back the starting position.
    m_dragPreview = dragTarget(m_dragStartPosition, m_dragStartX, x, width, m_duration);
    announce();
}

void OrvaneLitePlayerControlsState::dragEnd() {
    if (m_dragging && m_dragPreview) {
        m_keySeekTarget.reset();
        if (m_player)
            runDetached(m_player->seek(*m_dragPreview), "seeking");
        // Taking over the preview at once keeps the display from jumping back to the old position
        // until the engine reports the new one. If dragStart was refused, there is no seek and
        // only the state is reset.
        m_position = *m_dragPreview;
    }
    m_dragging = false;
    m_dragPreview.reset();
    announce();
    startHideTimer();
}

void OrvaneLitePlayerControlsState::sliderPressed() {
    m_hideTimer.cancel();
}

void OrvaneLitePlayerControlsState::sliderMoved(double value) {
    // The slider leaves m_dragging false, so m_position keeps following the engine. The preview
    // hides that, because displayPosition prefers it.
    m_dragPreview = roundMs(value);
    announce();
}

void OrvaneLitePlayerControlsState::sliderReleased(double value) {
    const qint64 target = roundMs(value);
    m_keySeekTarget.reset();
    if (m_player)
        runDetached(m_player->seek(target), "seeking");
    // Set before the preview is cleared and announced, so the handle stays where it was released.
    m_position = target;
    m_dragPreview.reset();
    announce();
    startHideTimer();
}

// The C locale keeps the decimal point whatever the system's language. A rate of 2.0 first prints
// as "2" and becomes "2.0x", while 1.25 is left as "1.25x".
QString OrvaneLitePlayerControlsState::rateLabel(double rate) {
    QString text = QLocale::c().toString(rate, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text + u'x';
}

qint64 OrvaneLitePlayerControlsState::seekTarget(qint64 positionMs, qint64 deltaMs, qint64 durationMs) {
    // Raising a negative duration to 0 keeps the upper bound from falling below the lower one,
    // which std::clamp does not allow. A step of -10000 from 5000 ends at 0.
    return std::clamp<qint64>(positionMs + deltaMs, 0, std::max<qint64>(durationMs, 0));
}

qint64 OrvaneLitePlayerControlsState::dragTarget(qint64 startPositionMs, double startX, double x,
                                                 double width, qint64 durationMs) {
    if (durationMs <= 0 || !(width > 0))
        return std::max<qint64>(startPositionMs, 0);
    // With a duration of 600000 and a width of 1000, moving 500 to the right gives 600000 * 0.5 *
    // 0.2 = 60000. Starting at 580000, that is clamped to 600000.
    const qint64 offset = roundMs(double(durationMs) * ((x - startX) / width) * 0.2);
    return std::clamp<qint64>(startPositionMs + offset, 0, durationMs);
}

qint64 OrvaneLitePlayerControlsState::roundMs(double ms) {
    // llround has no dependable result for NaN or infinity, so these become 0.
    if (!std::isfinite(ms))
        return 0;
    return std::llround(ms);
}

} // namespace quenna
