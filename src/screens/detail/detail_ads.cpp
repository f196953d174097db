/*
 * Runs the advertisements of a detail screen: the count-down before an episode, the picture shown
 * on a user's pause, and the picks taken from the ad store. A method that changes what the view
 * reads takes a snapshot with shown(), changes the fields, and passes the snapshot to announce(),
 * which signals only the differences. The count-down ends in finishPreRoll(), whose signal tells
 * listeners that the episode may open. Picking needs start() first, because selectAds() does
 * nothing without a store.
 */
#include "screens/detail/detail_ads.h"

#include "core/detached_task.h"
#include "screens/detail/episode_playback.h"
#include "services/ad_service.h"
#include "views/ads/ad_layout.h"

namespace quenna {

using namespace std::chrono_literals;

DetailAds::DetailAds(EpisodePlayback& playback, TimerScheduler& timers, QObject* parent)
    : QObject(parent), m_playback(playback), m_timers(timers) {
    connect(&m_playback, &EpisodePlayback::openingStarted, this, &DetailAds::hidePauseAd);
}

DetailAds::~DetailAds() {
    dispose();
}

void DetailAds::start(AdService& ads) {
    if (m_started)
        return;
    m_started = true;
    m_ads = &ads;
    // The connection is kept so that dispose() can cut exactly this one.
    m_adsConnection = connect(&ads, &AdService::adsChanged, this, [this] { onAdsChanged(); });
    selectAds();
}

// Called by the destructor as well as by the owner, so a second call must do nothing.
void DetailAds::dispose() {
    if (m_disposed)
        return;
    m_disposed = true;
    m_preRollTimer.cancel();
    disconnect(m_adsConnection);
}

DetailAds::Shown DetailAds::shown() const {
    // The values are positional and must follow the field order of Shown; several neighbours share
    // a type, so a swap would still compile.
    return {m_preRollSeconds, preRollVisible(), m_pauseAdVisible, pauseAdLayerVisible(),
            m_playerAd,       m_likeAd,         m_sideImageAd,    m_bannerAd};
}

void DetailAds::announce(const Shown& before) {
    const Shown now = shown();
    if (now.preRollSeconds != before.preRollSeconds) {
        Q_EMIT preRollSecondsChanged();
        Q_EMIT preRollLabelChanged();
    }
    if (now.preRollVisible != before.preRollVisible)
        Q_EMIT preRollVisibleChanged();
    if (now.pauseAdVisible != before.pauseAdVisible)
        Q_EMIT pauseAdVisibleChanged();
    if (now.pauseAdLayerVisible != before.pauseAdLayerVisible)
        Q_EMIT pauseAdLayerVisibleChanged();
    // Going from no ad to one emits both signals; replacing one ad by a different one emits only
    // the item's.
    const auto picked = [](const std::optional<AdItem>& was, const std::optional<AdItem>& is, auto hasChanged,
                           auto itemChanged) {
        if (was.has_value() != is.has_value())
            hasChanged();
        if (was != is)
            itemChanged();
    };
    picked(
        before.playerAd, now.playerAd, [this] { Q_EMIT hasPlayerAdChanged(); },
        [this] { Q_EMIT playerAdChanged(); });
    picked(
        before.likeAd, now.likeAd, [this] { Q_EMIT hasLikeAdChanged(); }, [this] { Q_EMIT likeAdChanged(); });
    picked(
        before.sideImageAd, now.sideImageAd, [this] { Q_EMIT hasSideImageAdChanged(); },
        [this] { Q_EMIT sideImageAdChanged(); });
    picked(
        before.bannerAd, now.bannerAd, [this] { Q_EMIT hasBannerAdChanged(); },
        [this] { Q_EMIT bannerAdChanged(); });
}

// ---- pre-roll ----

void DetailAds::startPreRoll() {
    if (!mounted())
        return;
    const Shown before = shown();
    m_preRollSeconds = kPreRollSeconds;
    announce(before);
    // A start during a running count-down sets it back to 10 and drops the old timer, so two
    // timers never count the same seconds.
    m_preRollTimer.cancel();
    m_preRollTimer = m_timers.periodic(1s, [this] {
        if (!mounted()) {
            m_preRollTimer.cancel();
            return;
        }
        // From 10, nine ticks bring the value to 1 and the tenth ends the pre-roll, about ten
        // seconds after the start.
        if (m_preRollSeconds > 1) {
            const Shown before = shown();
            --m_preRollSeconds;
            announce(before);
            return;
        }
        m_preRollTimer.cancel();
        finishPreRoll();
    });
}

void DetailAds::finishPreRoll() {
    m_preRollTimer.cancel();
    if (mounted()) {
        // The seconds reach 0 before preRollFinished goes out, so its listeners already find
        // preRollVisible() false.
        const Shown before = shown();
        m_preRollSeconds = 0;
        announce(before);
    }
    Q_EMIT preRollFinished();
}

// ---- pause advertisement ----

void DetailAds::onUserPause() {
    // A pause while the media is loading or buffering, during the pre-roll, or without a local
    // picture shows no ad.
    if (mounted() && m_playback.mediaReady() && !m_playback.buffering() && m_preRollSeconds < 1 &&
        m_playerAd && m_playerAd->hasLocalImage()) {
        const Shown before = shown();
        m_pauseAdVisible = true;
        announce(before);
    }
}

void DetailAds::onUserPlay() {
    if (mounted())
        hidePauseAd();
}

void DetailAds::closePauseAd() {
    if (mounted())
        hidePauseAd();
    if (MpvPlayer* player = m_playback.player(); player && !player->isDisposed())
        runDetached(player->play(), "resuming the playback");
}

// Clearing a flag that is already clear announces nothing, so callers need not check it first.
void DetailAds::hidePauseAd() {
    const Shown before = shown();
    m_pauseAdVisible = false;
    announce(before);
}

// ---- picks ----

void DetailAds::selectAds() {
    if (!m_ads)
        return;
    // Picks are kept once made: a change of the store that alters no choice announces nothing.
    const Shown before = shown();
    AdService& ads = *m_ads;
    if (!m_playerAd) {
        const QList<AdItem> picked = ads.pick(AdGroup::preroll, 1);
        if (!picked.isEmpty())
            m_playerAd = picked.first();
    }
    const QList<AdItem> posters = ads.pick(AdGroup::poster, 2);
    // The portrait flag blocks only a new pick; a like ad chosen earlier stays.
    if (!m_portraitSource && !m_likeAd && !posters.isEmpty())
        m_likeAd = posters.first();
    // Comes after the like ad because that ad's mark goes along with this request; without a like
    // ad the list is empty.
    if (!m_sideImageAd) {
        const QList<AdItem> picked =
            ads.pick(AdGroup::poster, 1, m_likeAd ? QStringList{m_likeAd->mark} : QStringList{});
        if (!picked.isEmpty())
            m_sideImageAd = picked.first();
    }
    if (!m_bannerAd) {
        const QList<AdItem> picked = ads.pick(AdGroup::banner, 1);
        if (!picked.isEmpty())
            m_bannerAd = picked.first();
    }
    // The text ads have their own model and are not part of the snapshot. They are requested, up
    // to 12, only while the model is empty.
    if (m_textAds.count() == 0)
        m_textAds.set(ads.pick(AdGroup::text, 12));
    announce(before);
}

void DetailAds::onAdsChanged() {
    if (!mounted())
        return;
    selectAds();
}

} // namespace quenna
