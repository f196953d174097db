#pragma once
// The detail screen's advertisements: the pre-roll's count-down, the pause ad shown when the user
// pauses a playing episode, and the ads picked for the player, the related grid, the side column,
// the banner and the text list, picked again when the ad store changes.

#include "models/ad_item.h"
#include "platform/timer_scheduler.h"
#include "views/ads/ad_list_model.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace quenna {

class AdService;
class EpisodePlayback;

class DetailAds : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A detail screen makes its own advertisements")
    Q_PROPERTY(int preRollSeconds READ preRollSeconds NOTIFY preRollSecondsChanged)
    Q_PROPERTY(QString preRollLabel READ preRollLabel NOTIFY preRollLabelChanged)
    Q_PROPERTY(bool preRollVisible READ preRollVisible NOTIFY preRollVisibleChanged)
    Q_PROPERTY(bool pauseAdVisible READ pauseAdVisible NOTIFY pauseAdVisibleChanged)
    Q_PROPERTY(bool pauseAdLayerVisible READ pauseAdLayerVisible NOTIFY pauseAdLayerVisibleChanged)
    Q_PROPERTY(bool hasPlayerAd READ hasPlayerAd NOTIFY hasPlayerAdChanged)
    Q_PROPERTY(quenna::AdItem playerAd READ playerAd NOTIFY playerAdChanged)
    Q_PROPERTY(bool hasLikeAd READ hasLikeAd NOTIFY hasLikeAdChanged)
    Q_PROPERTY(quenna::AdItem likeAd READ likeAd NOTIFY likeAdChanged)
    Q_PROPERTY(bool hasSideImageAd READ hasSideImageAd NOTIFY hasSideImageAdChanged)
    Q_PROPERTY(quenna::AdItem sideImageAd READ sideImageAd NOTIFY sideImageAdChanged)
    Q_PROPERTY(bool hasBannerAd READ hasBannerAd NOTIFY hasBannerAdChanged)
    Q_PROPERTY(quenna::AdItem bannerAd READ bannerAd NOTIFY bannerAdChanged)
    Q_PROPERTY(quenna::AdListModel* textAds READ textAdsModel CONSTANT)

public:
    static constexpr int kPreRollSeconds = 10;

    // The pause ad follows the playback (shown only over a playing episode, gone with a new
    // opening, and closing it plays on); the count-down runs on timers. Both outlive this object.
    DetailAds(EpisodePlayback& playback, TimerScheduler& timers, QObject* parent = nullptr);
    ~DetailAds() override;

    // Picks the ads and follows the store's changes. Once only.
    void start(AdService& ads);
    // Stops the count-down and stops following the store.
    void dispose();
    // Portrait sources get no like ad among their related titles.
    void setPortraitSource(bool portrait) { m_portraitSource = portrait; }

    int preRollSeconds() const { return m_preRollSeconds; }
    QString preRollLabel() const {
        return QStringLiteral("广告 ") + QString::number(m_preRollSeconds) + u's';
    }
    bool preRollVisible() const { return m_preRollSeconds >= 1 && m_playerAd.has_value(); }
    bool pauseAdVisible() const { return m_pauseAdVisible; }
    bool pauseAdLayerVisible() const {
        return m_preRollSeconds < 1 && m_pauseAdVisible && m_playerAd.has_value();
    }
    bool hasPlayerAd() const { return m_playerAd.has_value(); }
    AdItem playerAd() const { return m_playerAd.value_or(AdItem{}); }
    bool hasLikeAd() const { return m_likeAd.has_value(); }
    AdItem likeAd() const { return m_likeAd.value_or(AdItem{}); }
    bool hasSideImageAd() const { return m_sideImageAd.has_value(); }
    AdItem sideImageAd() const { return m_sideImageAd.value_or(AdItem{}); }
    bool hasBannerAd() const { return m_bannerAd.has_value(); }
    AdItem bannerAd() const { return m_bannerAd.value_or(AdItem{}); }
    AdListModel* textAdsModel() { return &m_textAds; }

    // Counts the pre-roll down from kPreRollSeconds; preRollFinished follows its end.
    void startPreRoll();
    // Fills the places still empty from the store; picks once made are kept.
    void selectAds();

    // The view's actions.
    Q_INVOKABLE void finishPreRoll();
    Q_INVOKABLE void onUserPause();
    Q_INVOKABLE void onUserPlay();
    Q_INVOKABLE void closePauseAd();

Q_SIGNALS:
    void preRollSecondsChanged();
    void preRollLabelChanged();
    void preRollVisibleChanged();
    void pauseAdVisibleChanged();
    void pauseAdLayerVisibleChanged();
    void hasPlayerAdChanged();
    void playerAdChanged();
    void hasLikeAdChanged();
    void likeAdChanged();
    void hasSideImageAdChanged();
    void sideImageAdChanged();
    void hasBannerAdChanged();
    void bannerAdChanged();
    // The pre-roll ended (counted down, or its picture could not be shown): the episode prepared
    // during it may open.
    void preRollFinished();

private:
    void onAdsChanged();
    // What the view reads, taken before a change so that only the properties that moved announce it.
    struct Shown {
        int preRollSeconds;
        bool preRollVisible;
        bool pauseAdVisible;
        bool pauseAdLayerVisible;
        std::optional<AdItem> playerAd;
        std::optional<AdItem> likeAd;
        std::optional<AdItem> sideImageAd;
        std::optional<AdItem> bannerAd;
    };
    Shown shown() const;
    void announce(const Shown& before);
    bool mounted() const { return !m_disposed; }
    void hidePauseAd();

    EpisodePlayback& m_playback;
    TimerScheduler& m_timers;
    AdService* m_ads = nullptr;
    QMetaObject::Connection m_adsConnection;
    bool m_started = false;
    bool m_disposed = false;
    bool m_portraitSource = false;

    TimerHandle m_preRollTimer;
    int m_preRollSeconds = 0;
    bool m_pauseAdVisible = false;
    std::optional<AdItem> m_playerAd;
    std::optional<AdItem> m_likeAd;
    std::optional<AdItem> m_sideImageAd;
    std::optional<AdItem> m_bannerAd;
    AdListModel m_textAds;
};

} // namespace quenna
