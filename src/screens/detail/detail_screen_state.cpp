#include "screens/detail/detail_screen_state.h"

#include "app/app_services.h"
#include "core/errors.h"
#include "platform/clock.h"
#include "platform/package_info.h"
#include "screens/home/home_screen_state.h"
#include "services/ad_service.h"
#include "services/endpoint_manager.h"
#include "services/local_library_service.h"
#include "services/playback_error_mapper.h"
#include "services/playback_log.h"
#include "services/playback_preferences.h"
#include "services/streaming_api.h"
#include "views/ads/ad_layout.h"
#include "views/posters/video_grid_model.h"

#include <QRegularExpression>
#include <QUrl>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>
#include <utility>

namespace quenna {

namespace {

using namespace std::chrono_literals;
using Phase = DetailScreenState::PlaybackPhase;

const QString kFetching = QStringLiteral("正在获取视频…");
const QString kReading = QStringLiteral("正在读取视频信息…");
const QString kBuffering = QStringLiteral("正在缓冲…");
const QString kPlaying = QStringLiteral("播放中");
const QString kPaused = QStringLiteral("视频已就绪");
const QString kFailed = QStringLiteral("播放异常");

// The class name of an error without its namespace, for the log.
QString typeName(const std::exception& error) {
    const char* mangled = typeid(error).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    const qsizetype colon = name.lastIndexOf(QStringLiteral("::"));
    return colon >= 0 ? name.mid(colon + 2) : name;
}

// An episode address the engine may be given: it parses, is http or https and names a host.
std::optional<QUrl> playableAddress(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || (url.scheme() != u"http" && url.scheme() != u"https"))
        return std::nullopt;
    return url;
}

QVariantMap summaryToMap(const VideoSummary& summary) {
    return {{QStringLiteral("id"), summary.id},
            {QStringLiteral("source"), summary.source},
            {QStringLiteral("pid"), summary.pid},
            {QStringLiteral("name"), summary.name},
            {QStringLiteral("image"), summary.image},
            {QStringLiteral("type"), summary.type},
            {QStringLiteral("class"), summary.videoClass},
            {QStringLiteral("year"), summary.year},
            {QStringLiteral("duration"), summary.duration}};
}

QString joinNotBlank(std::initializer_list<QString> parts) {
    QStringList kept;
    for (const QString& part : parts)
        if (!part.trimmed().isEmpty())
            kept << part;
    return kept.join(QStringLiteral(" · "));
}

} // namespace

const QStringList DetailScreenState::kReportReasons{QStringLiteral("无法播放"), QStringLiteral("播放卡顿"),
                                                    QStringLiteral("没有封面"), QStringLiteral("片源错误"),
                                                    QStringLiteral("其他错误")};

DetailScreenState::DetailScreenState(QObject* parent) : QObject(parent) {}

DetailScreenState::~DetailScreenState() {
    dispose();
}

AppServices* DetailScreenState::services() const {
    return m_services;
}

void DetailScreenState::setServices(AppServices* services) {
    if (m_services == services)
        return;
    m_services = services;
    Q_EMIT servicesChanged();
}

void DetailScreenState::setSourceId(const QString& id) {
    if (m_summary.source == id)
        return;
    m_summary.source = id;
    Q_EMIT inputsChanged();
}

void DetailScreenState::setVideoId(const QString& id) {
    if (m_summary.id == id)
        return;
    m_summary.id = id;
    Q_EMIT inputsChanged();
}

QVariantMap DetailScreenState::summaryMap() const {
    return summaryToMap(m_summary);
}

void DetailScreenState::setSummaryMap(const QVariantMap& map) {
    VideoSummary summary = m_summary;
    const auto text = [&](const char* key, QString& field) {
        if (const auto found = map.find(QString::fromLatin1(key)); found != map.end())
            field = found->toString();
    };
    text("id", summary.id);
    text("source", summary.source);
    text("name", summary.name);
    text("image", summary.image);
    text("type", summary.type);
    text("class", summary.videoClass);
    text("year", summary.year);
    text("duration", summary.duration);
    if (const auto pid = map.find(QStringLiteral("pid")); pid != map.end())
        summary.pid = pid->toLongLong();
    setSummary(summary);
}

void DetailScreenState::setSummary(const VideoSummary& summary) {
    if (m_summary == summary)
        return;
    m_summary = summary;
    Q_EMIT inputsChanged();
}

void DetailScreenState::setInitialEpisode(int index) {
    if (m_initialEpisode == index)
        return;
    m_initialEpisode = index;
    Q_EMIT inputsChanged();
}

void DetailScreenState::setReturnsFilter(bool value) {
    if (m_returnsFilter == value)
        return;
    m_returnsFilter = value;
    Q_EMIT inputsChanged();
}

// ---- start and end ----

void DetailScreenState::componentComplete() {
    if (m_started || !m_services)
        return;
    m_started = true;
    m_hls = std::make_unique<HlsPrepareService>(m_services->paths(), m_services->clock());
    ensurePlayer();
    _attachPlayerStreams();
    m_adsConnection = connect(&m_services->ads(), &AdService::adsChanged, this, [this] { _onAdsChanged(); });
    _selectDetailAds();
    _loadFavorite();
    runDetached(_load(), "loading the detail");
}

void DetailScreenState::ensurePlayer() {
    if (m_player)
        return;
    m_player = std::make_unique<MpvPlayer>(m_playerOutput);
    Q_EMIT playerChanged();
}

void DetailScreenState::dispose() {
    if (m_disposed || !m_started) {
        m_disposed = true;
        return;
    }
    _cancelOpenTimers();
    m_preRollTimer.cancel();
    disconnect(m_adsConnection);
    if (m_player)
        runDetached(_saveProgress(m_player->position()), "saving the progress");
    m_disposed = true;
    // Whatever is still under way for an opening finishes into nothing.
    ++m_generation;
    for (const auto& connection : m_subscriptions)
        disconnect(connection);
    m_subscriptions.clear();
    if (m_player)
        m_player->dispose();
    if (m_hls)
        m_hls->dispose();
}

// ---- loading ----

void DetailScreenState::_showEpisodeList() {
    QStringList names;
    if (m_detail && m_detail->episodes.size() >= 2) {
        names.reserve(m_detail->episodes.size());
        for (const Episode& episode : m_detail->episodes)
            names << episode.name;
    }
    m_episodes->setEpisodes(std::move(names), m_initialEpisode);
}

QCoro::Task<void> DetailScreenState::_load() {
    QPointer<DetailScreenState> self(this);
    if (!m_services)
        co_return;
    if (mounted()) {
        m_detail.reset();
        _showEpisodeList();
        m_shownFailure.reset();
        m_primaryFailure.reset();
        m_failureDismissed = false;
        m_phase = Phase::loadingDetail;
        m_phaseMessage = kFetching;
        Q_EMIT changed();
    }
    std::optional<PlaybackFailure> failure;
    try {
        VideoDetail detail = co_await m_services->api().detail(m_summary.id);
        if (!self || !mounted())
            co_return;
        m_detail = std::move(detail);
        Q_EMIT changed();
        _showEpisodeList();
        if (m_detail->episodes.isEmpty()) {
            const PlaybackFailure empty = PlaybackErrorMapper::noEpisode(m_generation);
            _recordFailure(empty);
            _showFailure(empty);
            co_return;
        }
        _startInitialPlayback(std::clamp(m_initialEpisode, 0, int(m_detail->episodes.size()) - 1));
    } catch (const std::exception& error) {
        failure = PlaybackErrorMapper::fromApi(error, m_generation);
    }
    if (!self || !failure)
        co_return;
    _recordFailure(*failure);
    if (mounted()) {
        m_shownFailure = failure;
        m_phase = Phase::error;
        m_phaseMessage = kFailed;
        Q_EMIT changed();
    }
}

void DetailScreenState::_startInitialPlayback(int index) {
    // The detail may have changed which advertisements are eligible.
    _selectDetailAds();
    if (!m_detail || index < 0 || index >= m_detail->episodes.size())
        return;
    if (!m_playerAd || !m_playerAd->hasLocalImage()) {
        runDetached(_openEpisode(index), "opening an episode");
        return;
    }
    // The pre-roll runs while the episode is already being prepared.
    const QString address = m_detail->episodes[index].url;
    m_pendingRawUrl = address;
    m_pendingPrepared = std::make_shared<QCoro::Task<HlsPreparedMedia>>(m_hls->prepare(address));
    m_pendingEpisode = index;
    if (!mounted())
        return;
    m_preRollSeconds = kPreRollSeconds;
    m_phaseMessage = preRollLabel();
    Q_EMIT changed();
    m_preRollTimer.cancel();
    m_preRollTimer = m_timers.periodic(1s, [this] {
        if (!mounted()) {
            m_preRollTimer.cancel();
            return;
        }
        if (m_preRollSeconds > 1) {
            --m_preRollSeconds;
            m_phaseMessage = preRollLabel();
            Q_EMIT changed();
            return;
        }
        m_preRollTimer.cancel();
        _finishPreRoll();
    });
}

void DetailScreenState::_finishPreRoll() {
    m_preRollTimer.cancel();
    const std::optional<int> episode = std::exchange(m_pendingEpisode, std::nullopt);
    auto prepared = std::exchange(m_pendingPrepared, nullptr);
    const std::optional<QString> rawUrl = std::exchange(m_pendingRawUrl, std::nullopt);
    if (mounted()) {
        m_preRollSeconds = 0;
        Q_EMIT changed();
    }
    if (episode)
        runDetached(_openEpisode(*episode, std::move(prepared), rawUrl), "opening an episode");
}

// ---- opening an episode ----

QCoro::Task<void>
DetailScreenState::_openEpisode(int index, std::shared_ptr<QCoro::Task<HlsPreparedMedia>> preparedFuture,
                                std::optional<QString> preparedRawUrl, bool retry) {
    QPointer<DetailScreenState> self(this);
    if (!m_detail || index < 0 || index >= m_detail->episodes.size() || !m_player || !mounted())
        co_return;
    if (!retry && index != m_episodeIndex) {
        co_await _saveProgress(m_player->position());
        if (!self || !mounted() || !m_detail || index >= m_detail->episodes.size())
            co_return;
    }
    _cancelOpenTimers();
    const int g = ++m_generation;
    m_mediaReady = false;
    m_buffering = false;
    m_playing = false;
    m_pauseAdVisible = false;
    if (!retry)
        m_autoRetryCount = 0;
    m_primaryFailure.reset();
    m_failureDismissed = false;

    const QString address = m_detail->episodes[index].url;
    const std::optional<QUrl> url = playableAddress(address);
    if (!url) {
        const PlaybackFailure invalid = PlaybackErrorMapper::invalidUrl(g);
        _recordFailure(invalid);
        _showFailure(invalid);
        co_return;
    }
    if (!mounted())
        co_return;
    m_episodeIndex = index;
    m_episodes->setPlaying(index);
    m_shownFailure.reset();
    m_phase = Phase::openingMedia;
    m_phaseMessage = retry ? QStringLiteral("正在重新连接视频…") : kReading;
    Q_EMIT changed();
    const QString host = url->host();
    PlaybackLog::info(QStringLiteral("OPEN"),
                      QStringLiteral("generation=%1 episode=%2 host=%3").arg(g).arg(index).arg(host));

    std::optional<PlaybackFailure> failure;
    try {
        HlsPreparedMedia prepared;
        // A preparation made during the pre-roll counts only for the address it was made for.
        if (preparedFuture && preparedRawUrl == address) {
            prepared = co_await std::move(*preparedFuture);
        } else {
            prepared = co_await m_hls->prepare(address);
        }
        if (!self || m_generation != g)
            co_return;
        const QString preparedHost = QUrl(prepared.url).host();
        PlaybackLog::info(
            QStringLiteral("HLS_PREPARE"),
            QStringLiteral("generation=%1 local=%2 status=%3 host=%4")
                .arg(g)
                .arg(prepared.isLocal ? QStringLiteral("true") : QStringLiteral("false"))
                .arg(prepared.probeStatus ? QString::number(*prepared.probeStatus) : QStringLiteral("-"))
                .arg(preparedHost.isEmpty() ? QStringLiteral("-") : preparedHost));
        _startMetadataTimers(g);
        co_await m_player->open(prepared.url);
        if (!self || m_generation != g)
            co_return;
        if (!m_mediaReady && !m_shownFailure)
            _setPhase(Phase::loadingMetadata, retry ? QStringLiteral("正在重新读取视频信息…") : kReading);
        // The duration may have been reported before the open was acknowledged.
        if (m_player->duration() > 0)
            co_await _onMediaReady(g, m_player->duration());
    } catch (const std::exception& error) {
        failure = PlaybackErrorMapper::openException(error, g, host);
    }
    if (!self || !failure || m_generation != g)
        co_return;
    _recordFailure(*failure);
    _handlePreReadyFailure(*failure);
}

void DetailScreenState::_setPhase(PlaybackPhase phase, const QString& text) {
    if (!mounted() || (phase == m_phase && text == m_phaseMessage))
        return;
    m_phase = phase;
    m_phaseMessage = text;
    Q_EMIT changed();
}

void DetailScreenState::_startMetadataTimers(int generation) {
    m_slowTimer = m_timers.singleShot(std::chrono::milliseconds(kSlowNoticeMs), [this, generation] {
        if (mounted() && m_generation == generation && !m_mediaReady && !m_shownFailure)
            _setPhase(Phase::loadingMetadata, QStringLiteral("视频加载较慢，请稍候…"));
    });
    m_metadataTimer = m_timers.singleShot(std::chrono::milliseconds(kMetadataTimeoutMs), [this, generation] {
        if (!mounted() || m_generation != generation || m_mediaReady)
            return;
        const PlaybackFailure timeout = PlaybackErrorMapper::metadataTimeout(generation, _currentHost());
        PlaybackFailure used = timeout;
        if (!m_primaryFailure || timeout.priority >= m_primaryFailure->priority) {
            _recordFailure(timeout);
        } else {
            PlaybackLog::failure(*m_primaryFailure, timeout);
            used = *m_primaryFailure;
        }
        _handlePreReadyFailure(used, false);
    });
}

void DetailScreenState::_cancelOpenTimers() {
    m_slowTimer.cancel();
    m_metadataTimer.cancel();
    m_retryTimer.cancel();
}

void DetailScreenState::_recordFailure(const PlaybackFailure& failure) {
    if (!m_primaryFailure || m_primaryFailure->priority < failure.priority) {
        const std::optional<PlaybackFailure> previous = m_primaryFailure;
        m_primaryFailure = failure;
        PlaybackLog::failure(failure, previous);
    } else {
        PlaybackLog::failure(*m_primaryFailure, failure);
    }
}

void DetailScreenState::_handlePreReadyFailure(const PlaybackFailure& failure, bool allowRetry) {
    if (m_mediaReady || failure.generation != m_generation)
        return;
    const PlaybackFailure chosen = m_primaryFailure ? *m_primaryFailure : failure;
    if (!allowRetry || !chosen.retryable) {
        _showFailure(chosen);
        return;
    }
    // One failed load reaches us as several engine lines; while the retry for this opening is
    // pending they only sharpen the primary failure instead of using up the retry.
    if (m_retryTimer.isActive())
        return;
    if (m_autoRetryCount > 0) {
        _showFailure(chosen);
        return;
    }
    ++m_autoRetryCount;
    const int generation = chosen.generation;
    m_retryTimer = m_timers.singleShot(std::chrono::milliseconds(kRetryDelayMs), [this, generation] {
        m_retryTimer = TimerHandle();
        if (!mounted() || m_mediaReady || generation != m_generation)
            return;
        runDetached(_openEpisode(m_episodeIndex, nullptr, std::nullopt, true), "retrying an episode");
    });
    _setPhase(Phase::loadingMetadata, QStringLiteral("网络波动，正在自动重试…"));
}

void DetailScreenState::_showFailure(const PlaybackFailure& failure) {
    _cancelOpenTimers();
    if (!mounted())
        return;
    m_shownFailure = failure;
    m_failureDismissed = false;
    m_phase = Phase::error;
    m_phaseMessage = kFailed;
    Q_EMIT changed();
}

void DetailScreenState::dismissFailure() {
    if (!m_shownFailure || m_failureDismissed)
        return;
    m_failureDismissed = true;
    Q_EMIT changed();
}

std::optional<QString> DetailScreenState::_currentHost() const {
    if (!m_detail || m_episodeIndex < 0 || m_episodeIndex >= m_detail->episodes.size())
        return std::nullopt;
    const QUrl url(m_detail->episodes[m_episodeIndex].url.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url.host();
}

// ---- following the engine ----

void DetailScreenState::_attachPlayerStreams() {
    MpvPlayer* player = m_player.get();
    m_subscriptions << connect(player, &MpvPlayer::errorText, this, [this](const QString& raw) {
        const QString text = raw.trimmed();
        if (text.isEmpty())
            return;
        const PlaybackFailure failure = PlaybackErrorMapper::fromNative(
            text, m_generation, _currentHost(),
            m_mediaReady ? QStringLiteral("playback") : QStringLiteral("media_open"));
        _recordFailure(failure);
        if (!m_mediaReady)
            _handlePreReadyFailure(failure);
        else if (mounted() && failure.priority >= 90)
            // No notice during playback; the serious ones show as buffering.
            _setPhase(Phase::buffering, kBuffering);
    });
    m_subscriptions << connect(player, &MpvPlayer::playingChanged, this, [this](bool playing) {
        m_playing = playing;
        if (mounted() && !m_shownFailure && m_mediaReady && !m_buffering)
            _setPhase(Phase::ready, playing ? kPlaying : kPaused);
        Q_EMIT changed();
    });
    m_subscriptions << connect(player, &MpvPlayer::bufferingChanged, this, [this](bool buffering) {
        m_buffering = buffering;
        if (mounted() && !m_shownFailure && m_mediaReady) {
            if (buffering)
                _setPhase(Phase::buffering, kBuffering);
            else
                _setPhase(Phase::ready, m_playing ? kPlaying : kPaused);
        }
        Q_EMIT changed();
    });
    m_subscriptions << connect(player, &MpvPlayer::durationChanged, this, [this](qint64 duration) {
        if (duration > 0 && !m_mediaReady)
            runDetached(_onMediaReady(m_generation, duration), "starting the playback");
    });
    m_subscriptions << connect(player, &MpvPlayer::positionChanged, this, [this](qint64 position) {
        if (!m_mediaReady || !m_services)
            return;
        const qint64 now = m_services->clock().nowUs();
        if (m_lastProgressSaveUs && now - *m_lastProgressSaveUs <= kProgressSaveIntervalUs)
            return;
        m_lastProgressSaveUs = now;
        runDetached(_saveProgress(position), "saving the progress");
    });
    m_subscriptions << connect(player, &MpvPlayer::completedChanged, this, [this](bool completed) {
        // Playback does not move on to the next episode by itself.
        if (completed && m_player)
            runDetached(_saveProgress(m_player->position()), "saving the progress");
    });
}

QCoro::Task<void> DetailScreenState::_onMediaReady(int generation, qint64 durationMs) {
    QPointer<DetailScreenState> self(this);
    if (generation != m_generation || m_mediaReady || durationMs <= 0 || !m_services)
        co_return;
    m_mediaReady = true;
    m_primaryFailure.reset();
    if (mounted()) {
        m_shownFailure.reset();
        m_failureDismissed = false;
        Q_EMIT changed();
    }
    _cancelOpenTimers();
    const std::optional<QString> host = _currentHost();
    PlaybackLog::info(QStringLiteral("READY"), QStringLiteral("generation=%1 duration=%2ms host=%3")
                                                   .arg(generation)
                                                   .arg(durationMs)
                                                   .arg(host.value_or(QStringLiteral("-"))));

    // The desktop volume every video starts at.
    std::optional<QString> volumeFailure;
    try {
        const std::optional<double> volume = m_services->playback().desktopVolume();
        if (m_generation != generation)
            co_return;
        if (volume)
            co_await m_player->setVolume(*volume * 100);
    } catch (const std::exception& error) {
        volumeFailure = typeName(error);
    }
    if (!self || m_generation != generation)
        co_return;
    if (volumeFailure)
        PlaybackLog::info(QStringLiteral("VOLUME"), QStringLiteral("restore skipped: ") + *volumeFailure);

    // Where the user stopped, when it is worth resuming and inside the video.
    if (m_detail) {
        std::optional<PlaybackFailure> resumeFailure;
        try {
            const auto stored = m_services->playback().progress(m_detail->summary.source,
                                                                m_detail->summary.id, m_episodeIndex);
            if (stored && stored->count() >= kMinResumeMs && stored->count() < durationMs)
                co_await m_player->seek(stored->count());
        } catch (const std::exception& error) {
            resumeFailure = PlaybackErrorMapper::progressError(error, generation, false);
        }
        if (!self || m_generation != generation)
            co_return;
        if (resumeFailure)
            PlaybackLog::failure(*resumeFailure);
    }
    if (mounted() && m_generation == generation) {
        if (m_buffering)
            _setPhase(Phase::buffering, kBuffering);
        else
            _setPhase(Phase::ready, m_playing ? kPlaying : kPaused);
    }
}

QCoro::Task<void> DetailScreenState::_saveProgress(qint64 positionMs) {
    if (!m_detail || !m_mediaReady || !m_services || !m_player)
        co_return;
    // Everything the save needs is taken now: the screen may be gone when it finishes.
    const VideoSummary summary = m_detail->summary;
    const int index = m_episodeIndex;
    const int generation = m_generation;
    const std::chrono::microseconds position = std::chrono::milliseconds(positionMs);
    const std::chrono::microseconds duration = std::chrono::milliseconds(m_player->duration());
    PlaybackPreferences& preferences = m_services->playback();
    LocalLibraryService& library = m_services->library();
    std::optional<PlaybackFailure> failure;
    try {
        preferences.setProgress(summary.source, summary.id, index, position, duration);
        co_await library.saveHistory(summary, index, position, duration);
    } catch (const std::exception& error) {
        failure = PlaybackErrorMapper::progressError(error, generation, true);
    }
    if (failure)
        PlaybackLog::failure(*failure);
}

// ---- pause advertisement ----

void DetailScreenState::_onUserPause() {
    if (mounted() && m_mediaReady && !m_buffering && m_preRollSeconds < 1 && m_playerAd &&
        m_playerAd->hasLocalImage()) {
        m_pauseAdVisible = true;
        Q_EMIT changed();
    }
}

void DetailScreenState::_onUserPlay() {
    if (mounted() && m_pauseAdVisible) {
        m_pauseAdVisible = false;
        Q_EMIT changed();
    }
}

void DetailScreenState::_closePauseAd() {
    if (mounted() && m_pauseAdVisible) {
        m_pauseAdVisible = false;
        Q_EMIT changed();
    }
    if (m_player && !m_player->isDisposed()) {
        runDetached(m_player->play(), "resuming the playback");
    }
}

// ---- advertisements ----

void DetailScreenState::_selectDetailAds() {
    if (!m_services)
        return;
    AdService& ads = m_services->ads();
    if (!m_playerAd) {
        const QList<AdItem> picked = ads.pick(AdGroup::preroll, 1);
        if (!picked.isEmpty())
            m_playerAd = picked.first();
    }
    const QList<AdItem> posters = ads.pick(AdGroup::poster, 2);
    if (!portraitSource() && !m_likeAd && !posters.isEmpty())
        m_likeAd = posters.first();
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
    if (m_textAds.isEmpty())
        m_textAds = ads.pick(AdGroup::text, 12);
}

QString DetailScreenState::adsSignature() const {
    const auto mark = [](const std::optional<AdItem>& item) {
        return item ? item->mark : QStringLiteral("-");
    };
    return QStringList{mark(m_playerAd), mark(m_likeAd), mark(m_sideImageAd), mark(m_bannerAd),
                       QString::number(m_textAds.size())}
        .join(u'\n');
}

void DetailScreenState::_onAdsChanged() {
    if (!mounted())
        return;
    const QString before = adsSignature();
    _selectDetailAds();
    if (adsSignature() != before)
        Q_EMIT changed();
}

QVariantList DetailScreenState::textAdsList() const {
    return AdLayout::toVariantList(m_textAds);
}

// ---- favorite, report, filters ----

void DetailScreenState::_loadFavorite() {
    if (!m_services)
        return;
    try {
        m_isFavorite = m_services->library().isFavorite(m_summary);
    } catch (const std::exception&) {
        return; // an unreadable list leaves the flag as it was
    }
    Q_EMIT changed();
}

QCoro::Task<void> DetailScreenState::_toggleFavorite() {
    if (!m_services)
        co_return;
    QPointer<DetailScreenState> self(this);
    bool favorite = false;
    // A failed write leaves the flag as it was.
    try {
        const VideoSummary video = m_detail ? m_detail->summary : m_summary;
        favorite = co_await m_services->library().toggleFavorite(video);
    } catch (const std::exception&) {
        co_return;
    }
    if (!self || !mounted())
        co_return;
    m_isFavorite = favorite;
    Q_EMIT changed();
}

QCoro::Task<void> DetailScreenState::_submitReport(QString reason) {
    QPointer<DetailScreenState> self(this);
    if (!m_detail || !m_services || !mounted())
        co_return;
    QString source = m_detail->summary.source;
    if (source.isEmpty())
        source = m_services->endpoints().selectedSourceId().value_or(QString());
    const int number = m_episodeIndex + 1;
    const std::optional<QString> code =
        m_shownFailure ? std::optional<QString>(m_shownFailure->code) : std::nullopt;
    QString answer;
    bool failed = false;
    try {
        const QString content =
            reportContent(PackageInfo::version(), PackageInfo::buildNumber(), PackageInfo::osName(),
                          PackageInfo::osVersion(), source, number, code);
        answer = co_await m_services->api().reportPlayback(content, reason, m_detail->summary.name,
                                                           reportUrl(source, m_detail->summary.id, number));
    } catch (const std::exception&) {
        failed = true;
    }
    if (!self || !mounted())
        co_return;
    Q_EMIT reportAnswered(failed ? QStringLiteral("提交失败，请稍后再试") : answer, failed);
}

void DetailScreenState::openFilter(const QString& kind, const QString& value) {
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return;
    Q_EMIT filterRequested(kind, trimmed);
}

// ---- what the view shows ----

bool DetailScreenState::bufferingSpinnerVisible() const {
    const bool undismissedFailure = m_shownFailure && !m_failureDismissed;
    return !statusBoxVisible() && m_phase == Phase::buffering && !undismissedFailure;
}

QString DetailScreenState::videoName() const {
    return m_detail ? m_detail->summary.name : m_summary.name;
}

QString DetailScreenState::typeLine() const {
    if (!m_detail)
        return {};
    return joinNotBlank({m_detail->summary.type, m_detail->summary.duration});
}

QString DetailScreenState::placeholderLine() const {
    return joinNotBlank({m_summary.type, m_summary.year});
}

QVariantList DetailScreenState::filterChips() const {
    QVariantList chips;
    if (!m_detail)
        return chips;
    const auto add = [&](const QString& kind, const QString& icon, const QString& value) {
        chips << QVariantMap{
            {QStringLiteral("kind"), kind}, {QStringLiteral("icon"), icon}, {QStringLiteral("value"), value}};
    };
    for (const QString& value : _splitFilterValues(m_detail->area))
        add(QStringLiteral("area"), QStringLiteral("public"), value);
    for (const QString& value : _splitFilterValues(m_detail->summary.videoClass))
        add(QStringLiteral("class"), QStringLiteral("sell"), value);
    if (_validFilterYear(m_detail->summary.year))
        add(QStringLiteral("year"), QStringLiteral("calendar_today"), m_detail->summary.year.trimmed());
    return chips;
}

QString DetailScreenState::cloudText() const {
    if (!m_detail || m_detail->summary.pid <= 0)
        return {};
    return QStringLiteral("云播") + QString::number(m_detail->summary.pid);
}

QVariantList DetailScreenState::relatedTitles() const {
    QVariantList tiles;
    if (!m_detail)
        return tiles;
    const bool withAd = !portraitSource() && m_likeAd.has_value();
    for (const RelatedTile& tile : relatedTiles(int(m_detail->like.size()), withAd)) {
        if (tile.isAd) {
            tiles << QVariantMap{{QStringLiteral("isAd"), true}};
            continue;
        }
        const VideoSummary& video = m_detail->like[tile.titleIndex];
        QVariantMap map = summaryToMap(video);
        map.insert(QStringLiteral("isAd"), false);
        map.insert(QStringLiteral("index"), tile.titleIndex);
        map.insert(QStringLiteral("cloudBadge"),
                   video.pid > 0 ? QStringLiteral("云播") + QString::number(video.pid) : QString());
        map.insert(QStringLiteral("durationBadge"), video.duration.trimmed());
        tiles << map;
    }
    return tiles;
}

QVariantMap DetailScreenState::relatedSummary(int index) const {
    if (!m_detail || index < 0 || index >= m_detail->like.size())
        return {};
    return summaryToMap(m_detail->like[index]);
}

bool DetailScreenState::portraitSource() const {
    const QString source = m_detail ? m_detail->summary.source : m_summary.source;
    return source == u"videov" || source == u"videow";
}

// ---- rules ----

QStringList DetailScreenState::_splitFilterValues(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[,，/|]+"));
    QStringList values;
    for (const QString& piece : text.split(separators)) {
        const QString value = piece.trimmed();
        if (!value.isEmpty() && !values.contains(value))
            values << value;
    }
    return values;
}

bool DetailScreenState::_validFilterYear(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.size() != 4)
        return false;
    for (const QChar c : trimmed)
        if (c < u'0' || c > u'9')
            return false;
    const int year = trimmed.toInt();
    return year >= 1000 && year <= 2199;
}

DetailLayout DetailScreenState::layoutFor(double width, double height) {
    DetailLayout layout;
    layout.landscapePhone = width > height && std::min(width, height) < 600;
    layout.wide = width >= 900 && !layout.landscapePhone;
    layout.block = !layout.landscapePhone && width >= 768;
    layout.titleBar = !layout.landscapePhone;
    layout.rail = layout.wide;
    layout.bottomBar = !layout.wide && !layout.landscapePhone;
    if (layout.landscapePhone) {
        layout.playerWidth = width * 0.68;
        layout.playerHeight = height;
    } else if (!layout.block) {
        layout.playerWidth = width;
        layout.playerHeight = std::min(width * 9.0 / 16.0, height * 0.48);
    } else {
        layout.blockWidth = std::min(width, 1600.0);
        layout.sideWidth = layout.blockWidth >= 1250 ? 300 : 260;
    }
    return layout;
}

int DetailScreenState::relatedColumns(double width) {
    return VideoGridModel::landscapeColumns(width);
}

QSizeF DetailScreenState::relatedTileSize(double width, bool portrait) {
    if (portrait) {
        const int perRow = std::max(1, int((width + 10) / (190 + 10)));
        const double tileWidth = std::min(190.0, (width - 10.0 * (perRow - 1)) / perRow);
        return {tileWidth, 315};
    }
    const int columns = relatedColumns(width);
    const double tileWidth = (width - 10.0 * (columns - 1)) / columns;
    return {tileWidth, tileWidth * 9.0 / 16.0 + 60};
}

QList<RelatedTile> DetailScreenState::relatedTiles(int titles, bool likeAd) {
    QList<RelatedTile> tiles;
    for (int i = 0; i < titles; ++i)
        tiles << RelatedTile{false, i};
    if (likeAd && titles > 0)
        tiles.insert(likeAdPosition(titles), RelatedTile{true, -1});
    return tiles;
}

QString DetailScreenState::reportContent(const QString& version, const QString& build, const QString& osName,
                                         const QString& osVersion, const QString& source, int episodeNumber,
                                         const std::optional<QString>& failureCode) {
    QStringList pieces{QStringLiteral("StreamingClient/") + version + u'+' + build, osName + u' ' + osVersion,
                       QStringLiteral("source=") + source,
                       QStringLiteral("episode=") + QString::number(episodeNumber)};
    if (failureCode)
        pieces << QStringLiteral("error=") + *failureCode;
    return pieces.join(QStringLiteral(" | ")) + QStringLiteral(" | ");
}

QString DetailScreenState::reportUrl(const QString& source, const QString& videoId, int episodeNumber) {
    return QStringLiteral("client://") + source + u'/' + videoId + QStringLiteral("?episode=") +
           QString::number(episodeNumber) + QStringLiteral(" | ");
}

int DetailScreenState::narrowDestination(int index) {
    return HomeScreenState::destinationForNarrowIndex(index);
}

} // namespace quenna
