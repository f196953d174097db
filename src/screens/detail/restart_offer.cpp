/*
 * Raises a flag when the playback reports a resume and lowers it through hide() on a timeout, a
 * new opening, a restart or disposal. Hiding also cancels the timer, so a pending timeout does not
 * outlive the offer it was started for.
 */
#include "screens/detail/restart_offer.h"

#include "core/detached_task.h"
#include "platform/mpv_player.h"
#include "screens/detail/episode_playback.h"

namespace quenna {

RestartOffer::RestartOffer(EpisodePlayback& playback, TimerScheduler& timers, QObject* parent)
    : QObject(parent), m_playback(playback), m_timers(timers), m_notifier(*this, {"shown"}) {
    m_notifier.start();
    connect(&m_playback, &EpisodePlayback::resumed, this, &RestartOffer::show);
    // The offer belongs to the episode that resumed.
    connect(&m_playback, &EpisodePlayback::openingStarted, this, &RestartOffer::hide);
}

RestartOffer::~RestartOffer() {
    dispose();
}

void RestartOffer::dispose() {
    // Set before hiding, so that a resume arriving from here on cannot show the offer again.
    m_disposed = true;
    hide();
}

void RestartOffer::show() {
    if (m_disposed)
        return;
    m_shown = true;
    m_notifier.announce();
    m_hideTimer = m_timers.singleShot(std::chrono::milliseconds(kShownMs), [this] { hide(); });
}

void RestartOffer::hide() {
    m_hideTimer.cancel();
    m_shown = false;
    m_notifier.announce();
}

void RestartOffer::restart() {
    if (!m_shown || m_disposed)
        return;
    // Hidden before the player is looked up: the offer goes even when there is nothing to seek.
    hide();
    if (MpvPlayer* player = m_playback.player())
        runDetached(player->seek(0), "playing from the start");
}

} // namespace quenna
