#pragma once
// Plays a title's episodes in the detail screen's own engine: a small phase machine, an opening
// per episode (generation counted, prepared through the HLS preparation, guarded by two watchdogs
// and one automatic retry), the choice of which failure to show, volume and position restored
// when the media is ready, and progress saved while it plays and when it stops.

#include "models/episode.h"
#include "models/video_summary.h"
#include "platform/mpv_player.h"
#include "platform/timer_scheduler.h"
#include "services/hls_prepare_service.h"
#include "services/playback_error.h"

#include <QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace quenna {

class AppServices;

class EpisodePlayback : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A detail screen makes its own episode playback")
    Q_PROPERTY(quenna::MpvPlayer* player READ player NOTIFY playerChanged)
    Q_PROPERTY(int phase READ phaseValue NOTIFY phaseChanged)
    Q_PROPERTY(QString phaseMessage READ phaseMessage NOTIFY phaseMessageChanged)
    Q_PROPERTY(int episodeIndex READ episodeIndex NOTIFY episodeIndexChanged)
    Q_PROPERTY(bool mediaReady READ mediaReady NOTIFY mediaReadyChanged)
    Q_PROPERTY(bool hasNext READ hasNext NOTIFY hasNextChanged)
    Q_PROPERTY(bool failureShown READ failureShown NOTIFY failureShownChanged)
    // The failure notice: shown and not closed with "关闭提示".
    Q_PROPERTY(bool failureCardVisible READ failureCardVisible NOTIFY failureCardVisibleChanged)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY failureMessageChanged)

public:
    enum class PlaybackPhase { idle, loadingDetail, openingMedia, loadingMetadata, ready, buffering, error };
    Q_ENUM(PlaybackPhase)

    static constexpr int kSlowNoticeMs = 10000;
    static constexpr int kMetadataTimeoutMs = 20000;
    static constexpr int kRetryDelayMs = 1200;
    static constexpr qint64 kProgressSaveIntervalUs = 9'999'999;
    static constexpr qint64 kMinResumeMs = 30000;

    // The watchdogs and the retry delay run on timers; the owner keeps both alive longer.
    explicit EpisodePlayback(TimerScheduler& timers, QObject* parent = nullptr);
    ~EpisodePlayback() override;

    // Tests run the engine without picture or sound; set before start().
    void setPlayerOutput(MpvPlayer::Output output) { m_playerOutput = output; }
    // Makes the engine and the preparation and follows the engine. Once only.
    void start(AppServices& services);
    // Releases everything: timers, progress saved, engine released, temporary playlists removed.
    // Whatever is still under way finishes into nothing.
    void dispose();
    bool isStarted() const { return m_started; }

    // The title whose episodes are played, once its detail is known; cleared while it loads again.
    void setTitle(const VideoSummary& summary, const QList<Episode>& episodes);
    void clearTitle();
    // Shown while the detail loads, or after it failed to load.
    void showLoading();
    void showLoadFailure(const PlaybackFailure& failure);
    // The title lists nothing to play.
    void showNoEpisode();
    // The phase message stands for something shown in the player's place (the pre-roll's
    // count-down); the phase stays.
    void showNotice(const QString& text);

    // Prepares an episode ahead of its opening (while the page takes in the detail, and while
    // the pre-roll runs); openPrepared() then opens it from that preparation.
    void prepareAhead(int index);
    void openPrepared();

    MpvPlayer* player() const { return m_player.get(); }
    HlsPrepareService* hls() const { return m_hls.get(); }
    PlaybackPhase phase() const { return m_phase; }
    int phaseValue() const { return static_cast<int>(m_phase); }
    QString phaseMessage() const { return m_phaseMessage; }
    int episodeIndex() const { return m_episodeIndex; }
    bool mediaReady() const { return m_mediaReady; }
    bool buffering() const { return m_buffering; }
    bool hasNext() const { return m_title && m_episodeIndex + 1 < m_episodes.size(); }
    int generation() const { return m_generation; }
    int autoRetryCount() const { return m_autoRetryCount; }
    bool retryPending() const { return m_retryTimer.isActive(); }
    const std::optional<PlaybackFailure>& shownFailure() const { return m_shownFailure; }
    const std::optional<PlaybackFailure>& primaryFailure() const { return m_primaryFailure; }
    bool failureShown() const { return m_shownFailure.has_value(); }
    bool failureDismissed() const { return m_failureDismissed; }
    bool failureCardVisible() const { return m_shownFailure && !m_failureDismissed; }
    QString failureMessage() const { return m_shownFailure ? m_shownFailure->displayMessage() : QString(); }
    // The host of the current episode's trimmed address.
    std::optional<QString> currentHost() const;
    // One error line of the engine: recorded as a failure of the current opening, then, before the
    // media is ready, shown or retried; during playback a serious one shows as buffering.
    void handleEngineError(const QString& line);

    // The view's actions.
    Q_INVOKABLE void openEpisode(int index);
    Q_INVOKABLE void openNextEpisode();
    // "重新加载": a fresh opening of the current episode with its own automatic retry.
    Q_INVOKABLE void reloadEpisode();
    // "关闭提示": hides the notice, keeps the failure.
    Q_INVOKABLE void dismissFailure();

Q_SIGNALS:
    void playerChanged();
    void phaseChanged();
    void phaseMessageChanged();
    void episodeIndexChanged();
    void mediaReadyChanged();
    void hasNextChanged();
    void failureShownChanged();
    void failureCardVisibleChanged();
    void failureMessageChanged();
    // An opening begins: what belonged to the previous one (the pause ad) goes.
    void openingStarted();
    // An opening got past its address check: the episode list shows this episode as playing.
    void episodeStarted(int index);
    // The playing episode reached its end; the engine stays there.
    void episodeFinished();
    // The opened episode went on from where it was left before, rather than from its start.
    void resumed(qint64 positionMs);

private:
    // The playback road.
    QCoro::Task<void> runOpening(int index,
                                 std::shared_ptr<QCoro::Task<HlsPreparedMedia>> preparedFuture = nullptr,
                                 std::optional<QString> preparedRawUrl = std::nullopt, bool retry = false);
    void setPhase(PlaybackPhase phase, const QString& text);
    void startMetadataTimers(int generation);
    void cancelOpenTimers();
    void attachPlayerStreams();
    QCoro::Task<void> onMediaReady(int generation, qint64 durationMs);
    void handlePreReadyFailure(const PlaybackFailure& failure, bool allowRetry = true);
    void recordFailure(const PlaybackFailure& failure);
    void showFailure(const PlaybackFailure& failure);
    // Where the current episode was left, when that is worth resuming from.
    std::optional<qint64> resumePosition(int generation) const;
    QCoro::Task<void> saveProgress(qint64 positionMs);

    // What the view reads, taken before a change so that only the properties that moved announce it.
    struct Shown {
        PlaybackPhase phase;
        QString phaseMessage;
        int episodeIndex;
        bool mediaReady;
        bool hasNext;
        bool failureShown;
        bool failureCardVisible;
        QString failureMessage;
    };
    Shown shown() const;
    void announce(const Shown& before);
    bool mounted() const { return !m_disposed; }

    MpvPlayer::Output m_playerOutput = MpvPlayer::Output::Screen;
    TimerScheduler& m_timers;
    QPointer<AppServices> m_services;
    bool m_started = false;
    bool m_disposed = false;
    std::unique_ptr<MpvPlayer> m_player;
    std::unique_ptr<HlsPrepareService> m_hls;
    QList<QMetaObject::Connection> m_subscriptions;

    std::optional<VideoSummary> m_title;
    QList<Episode> m_episodes;
    std::optional<PlaybackFailure> m_shownFailure;
    std::optional<PlaybackFailure> m_primaryFailure;
    bool m_failureDismissed = false;
    PlaybackPhase m_phase = PlaybackPhase::idle;
    QString m_phaseMessage;
    int m_episodeIndex = 0;
    bool m_mediaReady = false;
    bool m_buffering = false;
    bool m_playing = false;
    int m_generation = 0;
    int m_autoRetryCount = 0;
    TimerHandle m_slowTimer;
    TimerHandle m_metadataTimer;
    TimerHandle m_retryTimer;
    std::optional<qint64> m_lastProgressSaveUs;
    std::optional<int> m_pendingEpisode;
    std::shared_ptr<QCoro::Task<HlsPreparedMedia>> m_pendingPrepared;
    std::optional<QString> m_pendingRawUrl;
};

} // namespace quenna
