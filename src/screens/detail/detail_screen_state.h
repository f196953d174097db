#pragma once
// The state of the detail screen: loads a title's detail record, runs the pre-roll while the
// first episode is already being prepared, opens episodes in the screen's own engine through a
// small phase machine with two watchdogs and one automatic retry, chooses which failure to show,
// restores volume and position when the media is ready, saves progress, and keeps the screen's
// favorite flag, advertisements, report and filter links. The QML view only lays this out.

#include "core/detached_task.h"
#include "models/ad_item.h"
#include "models/video_detail.h"
#include "platform/mpv_player.h"
#include "platform/timer_scheduler.h"
#include "screens/detail/episode_pager.h"
#include "services/hls_prepare_service.h"
#include "services/playback_error.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <algorithm>
#include <memory>
#include <optional>

namespace quenna {

class AppServices;

// The window's arrangement of the detail screen, in logical pixels.
struct DetailLayout {
    Q_GADGET
    QML_VALUE_TYPE(detailLayout)
    Q_PROPERTY(bool landscapePhone MEMBER landscapePhone)
    Q_PROPERTY(bool wide MEMBER wide)
    Q_PROPERTY(bool block MEMBER block)
    Q_PROPERTY(bool titleBar MEMBER titleBar)
    Q_PROPERTY(bool rail MEMBER rail)
    Q_PROPERTY(bool bottomBar MEMBER bottomBar)
    Q_PROPERTY(double playerWidth MEMBER playerWidth)
    Q_PROPERTY(double playerHeight MEMBER playerHeight)
    Q_PROPERTY(double blockWidth MEMBER blockWidth)
    Q_PROPERTY(double sideWidth MEMBER sideWidth)

public:
    bool landscapePhone = false;
    bool wide = false;
    // At least 768 wide (and not a landscape phone): the centred block with the side column.
    bool block = false;
    bool titleBar = true;
    bool rail = false;
    bool bottomBar = true;
    // The player in the landscape-phone and narrow arrangements; in the block it is 16:9 of the
    // column left of the side column.
    double playerWidth = 0;
    double playerHeight = 0;
    double blockWidth = 0;
    double sideWidth = 0;
};

// One tile of the related-titles grid: a title (its index in the related list) or the like ad.
struct RelatedTile {
    bool isAd = false;
    int titleIndex = -1;
    bool operator==(const RelatedTile&) const = default;
};

class DetailScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(quenna::AppServices* services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    // The title that was opened: source and id, and whatever else of its list item is known
    // (keys name, image, type, class, year, duration, pid).
    Q_PROPERTY(QString sourceId READ sourceId WRITE setSourceId NOTIFY inputsChanged)
    Q_PROPERTY(QString videoId READ videoId WRITE setVideoId NOTIFY inputsChanged)
    Q_PROPERTY(QVariantMap summary READ summaryMap WRITE setSummaryMap NOTIFY inputsChanged)
    Q_PROPERTY(int initialEpisode READ initialEpisode WRITE setInitialEpisode NOTIFY inputsChanged)
    Q_PROPERTY(bool returnsFilter READ returnsFilter WRITE setReturnsFilter NOTIFY inputsChanged)

    Q_PROPERTY(quenna::MpvPlayer* player READ player NOTIFY playerChanged)
    Q_PROPERTY(int phase READ phaseValue NOTIFY changed)
    Q_PROPERTY(QString phaseMessage READ phaseMessage NOTIFY changed)
    Q_PROPERTY(int episodeIndex READ episodeIndex NOTIFY changed)
    Q_PROPERTY(bool mediaReady READ mediaReady NOTIFY changed)
    Q_PROPERTY(int preRollSeconds READ preRollSeconds NOTIFY changed)
    Q_PROPERTY(QString preRollLabel READ preRollLabel NOTIFY changed)
    Q_PROPERTY(bool pauseAdVisible READ pauseAdVisible NOTIFY changed)
    Q_PROPERTY(bool failureShown READ failureShown NOTIFY changed)
    Q_PROPERTY(bool failureCardVisible READ failureCardVisible NOTIFY changed)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY changed)
    Q_PROPERTY(bool statusBoxVisible READ statusBoxVisible NOTIFY changed)
    Q_PROPERTY(bool bufferingSpinnerVisible READ bufferingSpinnerVisible NOTIFY changed)
    Q_PROPERTY(bool preRollVisible READ preRollVisible NOTIFY changed)
    Q_PROPERTY(bool pauseAdLayerVisible READ pauseAdLayerVisible NOTIFY changed)

    Q_PROPERTY(bool detailLoaded READ detailLoaded NOTIFY changed)
    Q_PROPERTY(QString videoName READ videoName NOTIFY changed)
    Q_PROPERTY(QString typeLine READ typeLine NOTIFY changed)
    Q_PROPERTY(QString placeholderLine READ placeholderLine NOTIFY inputsChanged)
    Q_PROPERTY(QVariantList filterChips READ filterChips NOTIFY changed)
    Q_PROPERTY(QString cloudText READ cloudText NOTIFY changed)
    Q_PROPERTY(QString content READ content NOTIFY changed)
    Q_PROPERTY(bool hasContent READ hasContent NOTIFY changed)
    Q_PROPERTY(quenna::EpisodePager* episodes READ episodes CONSTANT)
    Q_PROPERTY(bool hasNext READ hasNext NOTIFY changed)
    Q_PROPERTY(QVariantList relatedTitles READ relatedTitles NOTIFY changed)
    Q_PROPERTY(bool portraitSource READ portraitSource NOTIFY changed)
    Q_PROPERTY(bool isFavorite READ isFavorite NOTIFY changed)
    Q_PROPERTY(QString favoriteText READ favoriteText NOTIFY changed)

    Q_PROPERTY(bool hasPlayerAd READ hasPlayerAd NOTIFY changed)
    Q_PROPERTY(quenna::AdItem playerAd READ playerAd NOTIFY changed)
    Q_PROPERTY(bool hasLikeAd READ hasLikeAd NOTIFY changed)
    Q_PROPERTY(quenna::AdItem likeAd READ likeAd NOTIFY changed)
    Q_PROPERTY(bool hasSideImageAd READ hasSideImageAd NOTIFY changed)
    Q_PROPERTY(quenna::AdItem sideImageAd READ sideImageAd NOTIFY changed)
    Q_PROPERTY(bool hasBannerAd READ hasBannerAd NOTIFY changed)
    Q_PROPERTY(quenna::AdItem bannerAd READ bannerAd NOTIFY changed)
    Q_PROPERTY(QVariantList textAds READ textAdsList NOTIFY changed)

public:
    enum class PlaybackPhase { idle, loadingDetail, openingMedia, loadingMetadata, ready, buffering, error };
    Q_ENUM(PlaybackPhase)

    static constexpr int kPreRollSeconds = 10;
    static constexpr int kSlowNoticeMs = 10000;
    static constexpr int kMetadataTimeoutMs = 20000;
    static constexpr int kRetryDelayMs = 1200;
    static constexpr qint64 kProgressSaveIntervalUs = 9'999'999;
    static constexpr qint64 kMinResumeMs = 30000;
    static const QStringList kReportReasons;

    explicit DetailScreenState(QObject* parent = nullptr);
    ~DetailScreenState() override;

    AppServices* services() const;
    void setServices(AppServices* services);
    QString sourceId() const { return m_summary.source; }
    void setSourceId(const QString& id);
    QString videoId() const { return m_summary.id; }
    void setVideoId(const QString& id);
    QVariantMap summaryMap() const;
    void setSummaryMap(const QVariantMap& map);
    void setSummary(const VideoSummary& summary);
    const VideoSummary& openedSummary() const { return m_summary; }
    int initialEpisode() const { return m_initialEpisode; }
    void setInitialEpisode(int index);
    bool returnsFilter() const { return m_returnsFilter; }
    void setReturnsFilter(bool value);
    // Tests run the engine without picture or sound; set before the screen starts.
    void setPlayerOutput(MpvPlayer::Output output) { m_playerOutput = output; }
    TimerScheduler& timers() { return m_timers; }
    HlsPrepareService* hls() const { return m_hls.get(); }

    MpvPlayer* player() const { return m_player.get(); }
    PlaybackPhase phase() const { return m_phase; }
    int phaseValue() const { return static_cast<int>(m_phase); }
    QString phaseMessage() const { return m_phaseMessage; }
    int episodeIndex() const { return m_episodeIndex; }
    bool mediaReady() const { return m_mediaReady; }
    int generation() const { return m_generation; }
    int autoRetryCount() const { return m_autoRetryCount; }
    bool retryPending() const { return m_retryTimer.isActive(); }
    int preRollSeconds() const { return m_preRollSeconds; }
    QString preRollLabel() const {
        return QStringLiteral("广告 ") + QString::number(m_preRollSeconds) + u's';
    }
    bool pauseAdVisible() const { return m_pauseAdVisible; }
    const std::optional<PlaybackFailure>& shownFailure() const { return m_shownFailure; }
    const std::optional<PlaybackFailure>& primaryFailure() const { return m_primaryFailure; }
    bool failureShown() const { return m_shownFailure.has_value(); }
    bool failureDismissed() const { return m_failureDismissed; }
    bool failureCardVisible() const { return m_shownFailure && !m_failureDismissed; }
    QString failureMessage() const { return m_shownFailure ? m_shownFailure->displayMessage() : QString(); }
    bool statusBoxVisible() const { return m_preRollSeconds < 1 && !m_mediaReady && !m_shownFailure; }
    bool bufferingSpinnerVisible() const;
    bool preRollVisible() const { return m_preRollSeconds >= 1 && m_playerAd.has_value(); }
    bool pauseAdLayerVisible() const {
        return m_preRollSeconds < 1 && m_pauseAdVisible && m_playerAd.has_value();
    }

    const std::optional<VideoDetail>& detail() const { return m_detail; }
    bool detailLoaded() const { return m_detail.has_value(); }
    QString videoName() const;
    QString typeLine() const;
    QString placeholderLine() const;
    QVariantList filterChips() const;
    QString cloudText() const;
    QString content() const { return m_detail ? m_detail->content : QString(); }
    bool hasContent() const { return m_detail && !m_detail->content.trimmed().isEmpty(); }
    EpisodePager* episodes() const { return m_episodes; }
    bool hasNext() const { return m_detail && m_episodeIndex + 1 < m_detail->episodes.size(); }
    QVariantList relatedTitles() const;
    bool portraitSource() const;
    bool isFavorite() const { return m_isFavorite; }
    QString favoriteText() const { return m_isFavorite ? QStringLiteral("已收藏") : QStringLiteral("收藏"); }

    bool hasPlayerAd() const { return m_playerAd.has_value(); }
    AdItem playerAd() const { return m_playerAd.value_or(AdItem{}); }
    bool hasLikeAd() const { return m_likeAd.has_value(); }
    AdItem likeAd() const { return m_likeAd.value_or(AdItem{}); }
    bool hasSideImageAd() const { return m_sideImageAd.has_value(); }
    AdItem sideImageAd() const { return m_sideImageAd.value_or(AdItem{}); }
    bool hasBannerAd() const { return m_bannerAd.has_value(); }
    AdItem bannerAd() const { return m_bannerAd.value_or(AdItem{}); }
    const QList<AdItem>& textAds() const { return m_textAds; }
    QVariantList textAdsList() const;
    // The host of the current episode's trimmed address.
    std::optional<QString> _currentHost() const;

    void classBegin() override {}
    // Starts the screen: engine streams, advertisements, favorite flag, then the detail.
    void componentComplete() override;

    // The view's actions.
    Q_INVOKABLE void load() { runDetached(_load(), "loading the detail"); }
    // The home destination behind an entry of the narrow bottom bar (the home screen's own mapping).
    Q_INVOKABLE static int narrowDestination(int index);
    Q_INVOKABLE void openEpisode(int index) { runDetached(_openEpisode(index), "opening an episode"); }
    Q_INVOKABLE void openNextEpisode() {
        runDetached(_openEpisode(m_episodeIndex + 1), "opening an episode");
    }
    // "重新加载": a fresh opening of the current episode with its own automatic retry.
    Q_INVOKABLE void reloadEpisode() { runDetached(_openEpisode(m_episodeIndex), "reloading an episode"); }
    Q_INVOKABLE void dismissFailure();
    Q_INVOKABLE void finishPreRoll() { _finishPreRoll(); }
    Q_INVOKABLE void onUserPause() { _onUserPause(); }
    Q_INVOKABLE void onUserPlay() { _onUserPlay(); }
    Q_INVOKABLE void closePauseAd() { _closePauseAd(); }
    Q_INVOKABLE void toggleFavorite() { runDetached(_toggleFavorite(), "changing the favorite"); }
    Q_INVOKABLE QStringList reportReasons() const { return kReportReasons; }
    Q_INVOKABLE void submitReport(const QString& reason) {
        runDetached(_submitReport(reason), "sending a report");
    }
    // A filter link; trimmed, ignored when empty; announced by filterRequested.
    Q_INVOKABLE void openFilter(const QString& kind, const QString& value);
    Q_INVOKABLE QVariantMap relatedSummary(int index) const;
    // Releases everything: timers, progress saved, engine released, temporary playlists removed.
    Q_INVOKABLE void dispose();

    // The playback road.
    QCoro::Task<void> _load();
    void _startInitialPlayback(int index);
    void _finishPreRoll();
    QCoro::Task<void> _openEpisode(int index,
                                   std::shared_ptr<QCoro::Task<HlsPreparedMedia>> preparedFuture = nullptr,
                                   std::optional<QString> preparedRawUrl = std::nullopt, bool retry = false);
    void _setPhase(PlaybackPhase phase, const QString& text);
    void _startMetadataTimers(int generation);
    void _cancelOpenTimers();
    void _attachPlayerStreams();
    QCoro::Task<void> _onMediaReady(int generation, qint64 durationMs);
    void _handlePreReadyFailure(const PlaybackFailure& failure, bool allowRetry = true);
    void _recordFailure(const PlaybackFailure& failure);
    void _showFailure(const PlaybackFailure& failure);
    QCoro::Task<void> _saveProgress(qint64 positionMs);
    void _onUserPlay();
    void _onUserPause();
    void _closePauseAd();
    void _selectDetailAds();
    void _onAdsChanged();
    void _loadFavorite();
    QCoro::Task<void> _toggleFavorite();
    QCoro::Task<void> _submitReport(QString reason);

    // Rules of the view, kept here so that they are tested without a window.
    // Pieces between runs of ",", "，", "/" and "|", trimmed, without empties or repeats.
    Q_INVOKABLE static QStringList _splitFilterValues(const QString& text);
    // Exactly four characters after trimming, an integer from 1000 to 2199.
    Q_INVOKABLE static bool _validFilterYear(const QString& text);
    Q_INVOKABLE static quenna::DetailLayout layoutFor(double width, double height);
    // Columns of the related grid for an available width.
    Q_INVOKABLE static int relatedColumns(double width);
    // Tile size of the related grid.
    Q_INVOKABLE static QSizeF relatedTileSize(double width, bool portrait);
    static QList<RelatedTile> relatedTiles(int titles, bool likeAd);
    Q_INVOKABLE static int likeAdPosition(int titles) { return std::min(titles, 4); }
    static QString reportContent(const QString& version, const QString& build, const QString& osName,
                                 const QString& osVersion, const QString& source, int episodeNumber,
                                 const std::optional<QString>& failureCode);
    static QString reportUrl(const QString& source, const QString& videoId, int episodeNumber);

Q_SIGNALS:
    void servicesChanged();
    void inputsChanged();
    void playerChanged();
    void changed();
    // The server's answer to a report, or "提交失败，请稍后再试".
    void reportAnswered(const QString& text, bool failed);
    // A filter link was chosen (kind "area", "class" or "year", trimmed value).
    void filterRequested(const QString& kind, const QString& value);

private:
    // Hands the loaded title's episodes (none for a single one) to the episode pager.
    void _showEpisodeList();
    bool mounted() const { return !m_disposed; }
    void ensurePlayer();
    QString adsSignature() const;

    QPointer<AppServices> m_services;
    VideoSummary m_summary;
    int m_initialEpisode = 0;
    bool m_returnsFilter = false;
    MpvPlayer::Output m_playerOutput = MpvPlayer::Output::Screen;
    bool m_started = false;
    bool m_disposed = false;

    std::unique_ptr<MpvPlayer> m_player;
    std::unique_ptr<HlsPrepareService> m_hls;
    QList<QMetaObject::Connection> m_subscriptions;
    QMetaObject::Connection m_adsConnection;
    TimerScheduler m_timers;

    std::optional<VideoDetail> m_detail;
    std::optional<PlaybackFailure> m_shownFailure;
    std::optional<PlaybackFailure> m_primaryFailure;
    bool m_failureDismissed = false;
    PlaybackPhase m_phase = PlaybackPhase::idle;
    QString m_phaseMessage = QStringLiteral("正在获取视频…");
    int m_episodeIndex = 0;
    EpisodePager* m_episodes = new EpisodePager(this);
    bool m_mediaReady = false;
    bool m_buffering = false;
    bool m_playing = false;
    int m_generation = 0;
    int m_autoRetryCount = 0;
    TimerHandle m_slowTimer;
    TimerHandle m_metadataTimer;
    TimerHandle m_retryTimer;
    std::optional<qint64> m_lastProgressSaveUs;
    TimerHandle m_preRollTimer;
    int m_preRollSeconds = 0;
    std::optional<int> m_pendingEpisode;
    std::shared_ptr<QCoro::Task<HlsPreparedMedia>> m_pendingPrepared;
    std::optional<QString> m_pendingRawUrl;
    bool m_pauseAdVisible = false;

    bool m_isFavorite = false;
    std::optional<AdItem> m_playerAd;
    std::optional<AdItem> m_likeAd;
    std::optional<AdItem> m_sideImageAd;
    std::optional<AdItem> m_bannerAd;
    QList<AdItem> m_textAds;
};

} // namespace quenna
