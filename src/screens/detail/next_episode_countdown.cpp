/*
 * The remaining seconds are the whole state here: above zero the count-down is active, at zero it
 * is idle. A finished episode sets them and starts a one-second timer, each tick lowers them, and
 * the last one takes the same path as the viewer's request to play at once. A cancel, a new
 * opening or playback leaving its end sets them back to zero. No count begins before start() has
 * supplied the preferences or after dispose().
 */
#include "screens/detail/next_episode_countdown.h"

#include "platform/mpv_player.h"
#include "screens/detail/episode_playback.h"
#include "services/playback_preferences.h"

#include <QLoggingCategory>

namespace quenna {

namespace {
Q_LOGGING_CATEGORY(lcCountdown, "quenna.playback.next", QtWarningMsg)
} // namespace

using namespace std::chrono_literals;

NextEpisodeCountdown::NextEpisodeCountdown(EpisodePlayback& playback, TimerScheduler& timers, QObject* parent)
    : QObject(parent)
    , m_playback(playback)
    , m_timers(timers)
    , m_notifier(*this, {"active", "secondsLeft", "secondsText"}) {
    m_notifier.start();
}

NextEpisodeCountdown::~NextEpisodeCountdown() {
    dispose();
}

void NextEpisodeCountdown::start(PlaybackPreferences& preferences) {
    if (m_preferences || m_disposed)
        return;
    m_preferences = &preferences;
    m_subscriptions << connect(&m_playback, &EpisodePlayback::episodeFinished, this,
                               &NextEpisodeCountdown::onEpisodeFinished);
    // Another episode chosen, or the same one reloaded: what was counted for is gone.
    m_subscriptions << connect(&m_playback, &EpisodePlayback::openingStarted, this,
                               &NextEpisodeCountdown::stop);
    // Seeking back from the end plays the episode on: it has not ended any more.
    if (MpvPlayer* player = m_playback.player())
        m_subscriptions << connect(player, &MpvPlayer::completedChanged, this, [this](bool completed) {
            if (!completed)
                stop();
        });
}

void NextEpisodeCountdown::dispose() {
    if (m_disposed)
        return;
    m_disposed = true;
    // The count keeps its value and nothing is announced, so active() can still be true
    // afterwards; tick() and playNow() therefore test m_disposed themselves.
    m_tick.cancel();
    for (const auto& connection : m_subscriptions)
        disconnect(connection);
    m_subscriptions.clear();
}

QString NextEpisodeCountdown::secondsText() const {
    return m_secondsLeft > 0 ? QStringLiteral("%1 秒后播放").arg(m_secondsLeft) : QString();
}

void NextEpisodeCountdown::onEpisodeFinished() {
    if (m_disposed || !m_preferences || !m_playback.hasNext())
        return;
    bool wanted = false;
    try {
        wanted = m_preferences->autoPlayNext();
    } catch (const std::exception& error) {
        // A setting that cannot be read leaves the end as it is.
        qCWarning(lcCountdown) << "reading the setting failed:" << error.what();
    }
    if (!wanted)
        return;
    m_secondsLeft = kSeconds;
    m_notifier.announce();
    m_tick = m_timers.periodic(1s, [this] { tick(); });
}

void NextEpisodeCountdown::tick() {
    if (m_disposed || m_secondsLeft <= 0)
        return;
    // Counting from 5, four ticks lead down to 1 and the fifth starts the episode, so a tick never
    // shows 0 while waiting.
    if (m_secondsLeft > 1) {
        --m_secondsLeft;
        m_notifier.announce();
        return;
    }
    playNow();
}

void NextEpisodeCountdown::stop() {
    m_tick.cancel();
    if (m_secondsLeft == 0)
        return;
    m_secondsLeft = 0;
    m_notifier.announce();
}

void NextEpisodeCountdown::cancel() {
    stop();
}

void NextEpisodeCountdown::playNow() {
    if (!active())
        return;
    // Stopping first makes active() false, so a second click cannot skip an episode. It also
    // notifies listeners, hence the fresh look at m_disposed.
    stop();
    if (!m_disposed)
        m_playback.openNextEpisode();
}

} // namespace quenna
