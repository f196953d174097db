/*
 * Opens a title's episodes in the player, follows the engine's signals and turns both into one
 * phase, one message and at most one failure for the view. runOpening() checks the address, awaits
 * the HLS preparation and the engine, and onMediaReady() completes the opening once a positive
 * duration is known. Openings overlap at their awaits, so each takes a number from m_generation,
 * and work that finds a newer number stops. Failures go through recordFailure() before
 * handlePreReadyFailure() decides between a retry and showing them. start() has to come before any
 * opening, and setTitle() before an episode can be found.
 */
#include "screens/detail/episode_playback.h"

#include "app/app_services.h"
#include "core/detached_task.h"
#include "platform/clock.h"
#include "services/local_library_service.h"
#include "services/playback_error_mapper.h"
#include "services/playback_log.h"
#include "services/playback_preferences.h"

#include <QUrl>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>
#include <utility>

namespace quenna {

namespace {

using Phase = EpisodePlayback::PlaybackPhase;

const QString kFetching = QStringLiteral("正在获取视频…");
const QString kReading = QStringLiteral("正在读取视频信息…");
const QString kBuffering = QStringLiteral("正在缓冲…");
// This and kPaused both belong to Phase::ready; which one shows depends on whether the engine is
// running.
const QString kPlaying = QStringLiteral("播放中");
const QString kPaused = QStringLiteral("视频已就绪");
const QString kFailed = QStringLiteral("播放异常");

// The class name of an error without its namespace, for the log.
QString typeName(const std::exception& error) {
    // typeid gives the mangled name, which __cxa_demangle turns into a malloc'ed string that has
    // to go back through free(). If demangling fails, the mangled name is used as it is. For
    // example, std::runtime_error is returned as "runtime_error": the last "::" is at 3, so the
    // name is cut from 5.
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

} // namespace

EpisodePlayback::EpisodePlayback(TimerScheduler& timers, QObject* parent)
    : QObject(parent), m_timers(timers), m_phaseMessage(kFetching) {}

// dispose() may already have been called by the owner; a second call returns at once.
EpisodePlayback::~EpisodePlayback() {
    dispose();
}

// ---- start and end ----

void EpisodePlayback::start(AppServices& services) {
    // A second engine would replace the first while m_subscriptions still held the old
    // connections.
    if (m_started)
        return;
    m_started = true;
    m_services = &services;
    m_hls = std::make_unique<HlsPrepareService>(services.paths(), services.clock());
    m_player = std::make_unique<MpvPlayer>(m_playerOutput);
    runDetached(m_player->setHardwareDecoding(services.playback().hardwareDecoding()),
                "choosing the decoder");
    Q_EMIT playerChanged();
    attachPlayerStreams();
}

// Ends the playback, in an order that matters: progress is saved while the engine can still report
// position and duration, then m_disposed and the new generation stop waiting coroutines, and the
// signals are cut before the engine is released. Without a start() there is nothing to release, so
// only the flag is set.
void EpisodePlayback::dispose() {
    if (m_disposed || !m_started) {
        m_disposed = true;
        return;
    }
    cancelOpenTimers();
    if (m_player)
        runDetached(saveProgress(m_player->position()), "saving the progress");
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

// ---- what the view reads ----

EpisodePlayback::Shown EpisodePlayback::shown() const {
    // Aggregate initialisation: the values have to stay in the order of the fields of Shown.
    return {m_phase,   m_phaseMessage, m_episodeIndex,       m_mediaReady,
            hasNext(), failureShown(), failureCardVisible(), failureMessage()};
}

// Callers take shown() first, change the fields, then call this, so handlers run only after the
// whole change is in place. Derived values are compared as well: replacing the episode list can
// change hasNext without touching the index.
void EpisodePlayback::announce(const Shown& before) {
    const Shown now = shown();
    if (now.phase != before.phase)
        Q_EMIT phaseChanged();
    if (now.phaseMessage != before.phaseMessage)
        Q_EMIT phaseMessageChanged();
    if (now.episodeIndex != before.episodeIndex)
        Q_EMIT episodeIndexChanged();
    if (now.mediaReady != before.mediaReady)
        Q_EMIT mediaReadyChanged();
    if (now.hasNext != before.hasNext)
        Q_EMIT hasNextChanged();
    if (now.failureShown != before.failureShown)
        Q_EMIT failureShownChanged();
    if (now.failureCardVisible != before.failureCardVisible)
        Q_EMIT failureCardVisibleChanged();
    if (now.failureMessage != before.failureMessage)
        Q_EMIT failureMessageChanged();
}

// ---- the title ----

void EpisodePlayback::setTitle(const VideoSummary& summary, const QList<Episode>& episodes) {
    const Shown before = shown();
    m_title = summary;
    m_episodes = episodes;
    announce(before);
}

// Without a title, runOpening(), saveProgress() and resumePosition() all return early, so progress
// that is to be kept must be saved before this call.
void EpisodePlayback::clearTitle() {
    const Shown before = shown();
    m_title.reset();
    m_episodes.clear();
    announce(before);
}

void EpisodePlayback::showLoading() {
    if (!mounted())
        return;
    const Shown before = shown();
    m_title.reset();
    m_episodes.clear();
    m_shownFailure.reset();
    m_primaryFailure.reset();
    m_failureDismissed = false;
    m_phase = Phase::loadingDetail;
    m_phaseMessage = kFetching;
    announce(before);
}

// The failure is recorded and logged even after dispose(); only the change to the view is skipped
// then.
void EpisodePlayback::showLoadFailure(const PlaybackFailure& failure) {
    recordFailure(failure);
    if (!mounted())
        return;
    const Shown before = shown();
    m_shownFailure = failure;
    m_phase = Phase::error;
    m_phaseMessage = kFailed;
    announce(before);
}

void EpisodePlayback::showNoEpisode() {
    const PlaybackFailure empty = PlaybackErrorMapper::noEpisode(m_generation);
    recordFailure(empty);
    showFailure(empty);
}

// The text lasts until the next phase change writes its own message. setPhase() compares text as
// well as phase, so a notice is replaced even when the phase stays the same.
void EpisodePlayback::showNotice(const QString& text) {
    if (!mounted())
        return;
    const Shown before = shown();
    m_phaseMessage = text;
    announce(before);
}

// QCoro tasks start running when they are called, so the preparation is under way as soon as this
// returns. The address is kept beside it so that runOpening() can tell whether the episode list
// changed in the meantime. A later call replaces the pending preparation.
void EpisodePlayback::prepareAhead(int index) {
    if (!m_title || index < 0 || index >= m_episodes.size() || !m_hls)
        return;
    const QString address = m_episodes[index].url;
    m_pendingRawUrl = address;
    m_pendingPrepared = std::make_shared<QCoro::Task<HlsPreparedMedia>>(m_hls->prepare(address));
    m_pendingEpisode = index;
}

// Empties the three pending fields before opening, so a second call finds no episode and does
// nothing, and a task is awaited only once.
void EpisodePlayback::openPrepared() {
    const std::optional<int> episode = std::exchange(m_pendingEpisode, std::nullopt);
    auto prepared = std::exchange(m_pendingPrepared, nullptr);
    const std::optional<QString> rawUrl = std::exchange(m_pendingRawUrl, std::nullopt);
    if (episode)
        runDetached(runOpening(*episode, std::move(prepared), rawUrl), "opening an episode");
}

// ---- opening an episode ----

void EpisodePlayback::openEpisode(int index) {
    runDetached(runOpening(index), "opening an episode");
}

// After the last episode the index equals the size of the list, which runOpening() refuses without
// any change of state.
void EpisodePlayback::openNextEpisode() {
    runDetached(runOpening(m_episodeIndex + 1), "opening an episode");
}

// The index stays the same, so runOpening() saves nothing first; the opening resumes from the
// progress last stored.
void EpisodePlayback::reloadEpisode() {
    runDetached(runOpening(m_episodeIndex), "reloading an episode");
}

// Carries one opening from index to ready media. After every await it checks self first, because
// the object may be gone, and then whether the opening still counts. A retry keeps the retry count
// and skips the save; any other opening starts with a fresh count.
QCoro::Task<void> EpisodePlayback::runOpening(int index,
                                              std::shared_ptr<QCoro::Task<HlsPreparedMedia>> preparedFuture,
                                              std::optional<QString> preparedRawUrl, bool retry) {
    QPointer<EpisodePlayback> self(this);
    if (!m_title || index < 0 || index >= m_episodes.size() || !m_player || !mounted())
        co_return;
    // The save has to come before m_episodeIndex and m_mediaReady change, since saveProgress()
    // reads both. The title or the list may be replaced during the wait, so the index is checked
    // again.
    if (!retry && index != m_episodeIndex) {
        co_await saveProgress(m_player->position());
        if (!self || !mounted() || !m_title || index >= m_episodes.size())
            co_return;
    }
    cancelOpenTimers();
    Shown before = shown();
    // From here on, older openings are void. If opening 4 is still waiting for its preparation
    // when opening 5 begins, it wakes, sees 5 and returns without touching the engine.
    const int g = ++m_generation;
    m_mediaReady = false;
    m_buffering = false;
    m_playing = false;
    Q_EMIT openingStarted();
    if (!retry)
        m_autoRetryCount = 0;
    m_primaryFailure.reset();
    m_failureDismissed = false;

    const QString address = m_episodes[index].url;
    const std::optional<QUrl> url = playableAddress(address);
    // The episode index has not moved yet, so a refused address leaves the previous episode as the
    // current one, with the failure shown over it.
    if (!url) {
        announce(before);
        const PlaybackFailure invalid = PlaybackErrorMapper::invalidUrl(g);
        recordFailure(invalid);
        showFailure(invalid);
        co_return;
    }
    // Handlers of openingStarted run during the emit and may have disposed of the playback.
    if (!mounted())
        co_return;
    m_episodeIndex = index;
    Q_EMIT episodeStarted(index);
    m_shownFailure.reset();
    m_phase = Phase::openingMedia;
    m_phaseMessage = retry ? QStringLiteral("正在重新连接视频…") : kReading;
    announce(before);
    const QString host = url->host();
    PlaybackLog::info(QStringLiteral("OPEN"),
                      QStringLiteral("generation=%1 episode=%2 host=%3").arg(g).arg(index).arg(host));

    std::optional<PlaybackFailure> failure;
    try {
        HlsPreparedMedia prepared;
        // A preparation made during the pre-roll counts only for the address it was made for.
        if (preparedFuture && preparedRawUrl == address) {
            // The task lives in the shared pointer held by this coroutine's frame, so it outlasts
            // the await even though openPrepared() has given up its copy.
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
        // The watchdogs start after the preparation, so its time does not count towards their
        // limits, but before the open, so they cover an engine that never answers.
        startMetadataTimers(g);
        co_await m_player->open(prepared.url, resumePosition(g));
        if (!self || m_generation != g)
            co_return;
        // The duration or an error line may have arrived during the open; the phase must not fall
        // back to loading then.
        if (!m_mediaReady && !m_shownFailure)
            setPhase(Phase::loadingMetadata, retry ? QStringLiteral("正在重新读取视频信息…") : kReading);
        // The duration may have been reported before the open was acknowledged.
        if (m_player->duration() > 0)
            co_await onMediaReady(g, m_player->duration());
    } catch (const std::exception& error) {
        // Uses only locals, because the object may have been destroyed during the await; the
        // failure is recorded after the check below.
        failure = PlaybackErrorMapper::openException(error, g, host);
    }
    if (!self || !failure || m_generation != g)
        co_return;
    recordFailure(*failure);
    handlePreReadyFailure(*failure);
}

void EpisodePlayback::setPhase(PlaybackPhase phase, const QString& text) {
    if (!mounted() || (phase == m_phase && text == m_phaseMessage))
        return;
    const Shown before = shown();
    m_phase = phase;
    m_phaseMessage = text;
    announce(before);
}

// Sets two limits for one opening: after 10 s only the message changes, after 20 s the opening
// ends in a failure. Both callbacks carry their generation, so one that fires late does nothing to
// a newer opening.
void EpisodePlayback::startMetadataTimers(int generation) {
    m_slowTimer = m_timers.singleShot(std::chrono::milliseconds(kSlowNoticeMs), [this, generation] {
        if (mounted() && m_generation == generation && !m_mediaReady && !m_shownFailure)
            setPhase(Phase::loadingMetadata, QStringLiteral("视频加载较慢，请稍候…"));
    });
    m_metadataTimer = m_timers.singleShot(std::chrono::milliseconds(kMetadataTimeoutMs), [this, generation] {
        if (!mounted() || m_generation != generation || m_mediaReady)
            return;
        const PlaybackFailure timeout = PlaybackErrorMapper::metadataTimeout(generation, currentHost());
        PlaybackFailure used = timeout;
        // The timeout is shown only if nothing more telling came before. At equal priority
        // recordFailure() keeps the earlier failure, and handlePreReadyFailure() then shows that
        // one.
        if (!m_primaryFailure || timeout.priority >= m_primaryFailure->priority) {
            recordFailure(timeout);
        } else {
            PlaybackLog::failure(*m_primaryFailure, timeout);
            used = *m_primaryFailure;
        }
        // No retry after a timeout. If an engine error at 19.5 s had scheduled a retry for 20.7 s,
        // this shows the failure at 20 s and cancels that retry.
        handlePreReadyFailure(used, false);
    });
}

void EpisodePlayback::cancelOpenTimers() {
    m_slowTimer.cancel();
    m_metadataTimer.cancel();
    m_retryTimer.cancel();
}

// Keeps the failure of highest priority as the primary one and logs both cases. The comparison is
// strict, so among equals the first stays.
void EpisodePlayback::recordFailure(const PlaybackFailure& failure) {
    if (!m_primaryFailure || m_primaryFailure->priority < failure.priority) {
        const std::optional<PlaybackFailure> previous = m_primaryFailure;
        m_primaryFailure = failure;
        PlaybackLog::failure(failure, previous);
    } else {
        PlaybackLog::failure(*m_primaryFailure, failure);
    }
}

// Decides what a failure before the media is ready leads to: nothing if it is stale, a single
// delayed retry, or the failure notice. The decision rests on the primary failure, so a weak later
// line cannot hide a stronger cause or make it retryable.
void EpisodePlayback::handlePreReadyFailure(const PlaybackFailure& failure, bool allowRetry) {
    if (m_mediaReady || failure.generation != m_generation)
        return;
    const PlaybackFailure chosen = m_primaryFailure ? *m_primaryFailure : failure;
    if (!allowRetry || !chosen.retryable) {
        showFailure(chosen);
        return;
    }
    // One failed load reaches us as several engine lines; while the retry for this opening is
    // pending they only sharpen the primary failure instead of using up the retry.
    if (m_retryTimer.isActive())
        return;
    if (m_autoRetryCount > 0) {
        showFailure(chosen);
        return;
    }
    // Only an opening that is not a retry sets this back to 0, so a failure within the retry finds
    // 1 and is shown.
    ++m_autoRetryCount;
    const int generation = chosen.generation;
    m_retryTimer = m_timers.singleShot(std::chrono::milliseconds(kRetryDelayMs), [this, generation] {
        // Cleared first, so that retryPending() is false and errors of the new opening are not
        // taken for lines of the old one.
        m_retryTimer = TimerHandle();
        if (!mounted() || m_mediaReady || generation != m_generation)
            return;
        runDetached(runOpening(m_episodeIndex, nullptr, std::nullopt, true), "retrying an episode");
    });
    setPhase(Phase::loadingMetadata, QStringLiteral("网络波动，正在自动重试…"));
}

// Cancelling the timers also drops a pending retry, which would otherwise replace the notice with
// a new opening. A new failure brings the card back even if the last one was dismissed.
void EpisodePlayback::showFailure(const PlaybackFailure& failure) {
    cancelOpenTimers();
    if (!mounted())
        return;
    const Shown before = shown();
    m_shownFailure = failure;
    m_failureDismissed = false;
    m_phase = Phase::error;
    m_phaseMessage = kFailed;
    announce(before);
}

void EpisodePlayback::dismissFailure() {
    if (!m_shownFailure || m_failureDismissed)
        return;
    const Shown before = shown();
    m_failureDismissed = true;
    announce(before);
}

// Checks less than playableAddress(): the scheme does not matter here, as the host only describes
// a failure or a log line.
std::optional<QString> EpisodePlayback::currentHost() const {
    if (!m_title || m_episodeIndex < 0 || m_episodeIndex >= m_episodes.size())
        return std::nullopt;
    const QUrl url(m_episodes[m_episodeIndex].url.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url.host();
}

// ---- following the engine ----

void EpisodePlayback::handleEngineError(const QString& line) {
    const QString text = line.trimmed();
    if (text.isEmpty())
        return;
    // The line is charged to the current generation, so it passes the stale check in
    // handlePreReadyFailure().
    const PlaybackFailure failure = PlaybackErrorMapper::fromNative(
        text, m_generation, currentHost(),
        m_mediaReady ? QStringLiteral("playback") : QStringLiteral("media_open"));
    recordFailure(failure);
    if (!m_mediaReady)
        handlePreReadyFailure(failure);
    else if (mounted() && failure.priority >= 90)
        // No notice during playback; the serious ones show as buffering.
        setPhase(Phase::buffering, kBuffering);
}

// Connects the engine's signals and keeps each connection for dispose(). The playing and buffering
// flags are stored even before the media is ready, because onMediaReady() chooses its final phase
// from them.
void EpisodePlayback::attachPlayerStreams() {
    MpvPlayer* player = m_player.get();
    m_subscriptions << connect(player, &MpvPlayer::errorText, this, &EpisodePlayback::handleEngineError);
    m_subscriptions << connect(player, &MpvPlayer::playingChanged, this, [this](bool playing) {
        m_playing = playing;
        // Buffering outranks playing and paused; the stored flag is used once buffering ends.
        if (mounted() && !m_shownFailure && m_mediaReady && !m_buffering)
            setPhase(Phase::ready, playing ? kPlaying : kPaused);
    });
    m_subscriptions << connect(player, &MpvPlayer::bufferingChanged, this, [this](bool buffering) {
        m_buffering = buffering;
        if (mounted() && !m_shownFailure && m_mediaReady) {
            if (buffering)
                setPhase(Phase::buffering, kBuffering);
            else
                setPhase(Phase::ready, m_playing ? kPlaying : kPaused);
        }
    });
    // The first positive duration is what counts as ready media; a duration of 0 is ignored.
    m_subscriptions << connect(player, &MpvPlayer::durationChanged, this, [this](qint64 duration) {
        if (duration > 0 && !m_mediaReady)
            runDetached(onMediaReady(m_generation, duration), "starting the playback");
    });
    m_subscriptions << connect(player, &MpvPlayer::positionChanged, this, [this](qint64 position) {
        if (!m_mediaReady || !m_services)
            return;
        const qint64 now = m_services->clock().nowUs();
        // Saves are at least 10 s apart: after one at 5,000,000 us, a position at 14,999,999 is
        // skipped and one at 15,000,000 is saved. The first position ever reported is saved at
        // once.
        if (m_lastProgressSaveUs && now - *m_lastProgressSaveUs <= kProgressSaveIntervalUs)
            return;
        // Set before the save runs, so positions arriving while it is under way do not start
        // another.
        m_lastProgressSaveUs = now;
        runDetached(saveProgress(position), "saving the progress");
    });
    m_subscriptions << connect(player, &MpvPlayer::completedChanged, this, [this](bool completed) {
        // Playback stops at the end; whether the next episode follows is decided by the owner.
        if (!completed || !m_player)
            return;
        runDetached(saveProgress(m_player->position()), "saving the progress");
        if (mounted() && m_mediaReady)
            Q_EMIT episodeFinished();
    });
}

// Completes an opening. It can be reached from the duration signal and from runOpening();
// m_mediaReady is set before the first await, so whichever comes second returns at the top.
QCoro::Task<void> EpisodePlayback::onMediaReady(int generation, qint64 durationMs) {
    QPointer<EpisodePlayback> self(this);
    if (generation != m_generation || m_mediaReady || durationMs <= 0 || !m_services)
        co_return;
    const Shown before = shown();
    m_mediaReady = true;
    // Failures from before this point are settled; a later one during playback starts a new
    // ranking.
    m_primaryFailure.reset();
    if (mounted()) {
        m_shownFailure.reset();
        m_failureDismissed = false;
    }
    announce(before);
    // Stops the watchdogs and any retry still pending, which would otherwise reopen a video that
    // is already running.
    cancelOpenTimers();
    const std::optional<QString> host = currentHost();
    PlaybackLog::info(QStringLiteral("READY"), QStringLiteral("generation=%1 duration=%2ms host=%3")
                                                   .arg(generation)
                                                   .arg(durationMs)
                                                   .arg(host.value_or(QStringLiteral("-"))));

    // The desktop volume every video starts at.
    std::optional<QString> volumeFailure;
    // The stored volume is a fraction, so 0.5 is sent as 50. An error here is only logged and
    // playback goes on at the engine's own volume.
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

    // The engine opened the video where the user stopped, when that lies inside it.
    if (const std::optional<qint64> resumedAt = m_player->startedAt(); resumedAt && mounted())
        Q_EMIT resumed(*resumedAt);
    // Checked again because a handler of resumed may have opened another episode or disposed of
    // the playback.
    if (mounted() && m_generation == generation) {
        if (m_buffering)
            setPhase(Phase::buffering, kBuffering);
        else
            setPhase(Phase::ready, m_playing ? kPlaying : kPaused);
    }
}

// Looks up m_episodeIndex, so runOpening() has to set the index first. A stored 29,999 ms starts
// from the beginning, 30,000 ms resumes. If the lookup throws, the error is logged without
// becoming the primary failure, and the episode opens from its start.
std::optional<qint64> EpisodePlayback::resumePosition(int generation) const {
    if (!m_services || !m_title)
        return std::nullopt;
    try {
        const auto stored = m_services->playback().progress(m_title->source, m_title->id, m_episodeIndex);
        if (stored && stored->count() >= kMinResumeMs)
            return stored->count();
    } catch (const std::exception& error) {
        PlaybackLog::failure(PlaybackErrorMapper::progressError(error, generation, false));
    }
    return std::nullopt;
}

// Stores the position twice, in the preferences and in the library's history. Before the media is
// ready it does nothing, so an episode that never opened cannot overwrite its stored position.
QCoro::Task<void> EpisodePlayback::saveProgress(qint64 positionMs) {
    if (!m_title || !m_mediaReady || !m_services || !m_player)
        co_return;
    // Everything the save needs is taken now: the playback may be gone when it finishes.
    const VideoSummary summary = *m_title;
    const int index = m_episodeIndex;
    const int generation = m_generation;
    const std::chrono::microseconds position = std::chrono::milliseconds(positionMs);
    const std::chrono::microseconds duration = std::chrono::milliseconds(m_player->duration());
    PlaybackPreferences& preferences = m_services->playback();
    LocalLibraryService& library = m_services->library();
    std::optional<PlaybackFailure> failure;
    try {
        // This runs before the first suspension, so the resume position is handed over by the time
        // the caller continues; only the history is waited for. If it throws, the history is not
        // written.
        preferences.setProgress(summary.source, summary.id, index, position, duration);
        co_await library.saveHistory(summary, index, position, duration);
    } catch (const std::exception& error) {
        failure = PlaybackErrorMapper::progressError(error, generation, true);
    }
    // A failed save is only logged and never reaches the failure notice.
    if (failure)
        PlaybackLog::failure(*failure);
}

} // namespace quenna
