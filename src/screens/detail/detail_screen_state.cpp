/*
 * Drives the detail screen: it fetches a title's record, hands it to the parts that need it, and
 * keeps the text and flags the view reads. componentComplete() starts the parts and then
 * loadDetail(), which awaits the record, has the first episode prepared, and opens it at once or
 * after the pre-roll. publish() compares the current values with m_shown, the last announced ones,
 * and signals those that differ, so a change of state has to be followed by a call to it. A detail
 * that arrives after dispose() is dropped.
 */
#include "screens/detail/detail_screen_state.h"

#include "app/app_services.h"
#include "core/detached_task.h"
#include "platform/media_session.h"
#include "screens/home/shell_destinations.h"
#include "services/playback_error_mapper.h"
#include "services/streaming_api.h"
#include "views/posters/video_grid_model.h"

#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <utility>

namespace quenna {

namespace {

// Blank parts leave no stray separator: "Drama" and a string of spaces give just "Drama". Parts
// that are kept are not trimmed.
QString joinNotBlank(std::initializer_list<QString> parts) {
    QStringList kept;
    for (const QString& part : parts)
        if (!part.trimmed().isEmpty())
            kept << part;
    return kept.join(QStringLiteral(" · "));
}

} // namespace

// Members are built in the order the header declares them. The timers and the playback must come
// before the parts that take references to them, and destruction in reverse keeps both alive until
// those parts are gone.
DetailScreenState::DetailScreenState(QObject* parent)
    : QObject(parent)
    , m_playback(std::make_unique<EpisodePlayback>(m_timers))
    , m_ads(std::make_unique<DetailAds>(*m_playback, m_timers))
    , m_actions(std::make_unique<TitleActions>(*m_playback))
    , m_episodes(std::make_unique<EpisodePager>())
    , m_countdown(std::make_unique<NextEpisodeCountdown>(*m_playback, m_timers))
    , m_restartOffer(std::make_unique<RestartOffer>(*m_playback, m_timers)) {
    // The baseline for the first publish(). It reads the playback and the ads, so it can be taken
    // only once both exist.
    m_shown = shown();
    EpisodePlayback* playback = m_playback.get();
    DetailAds* ads = m_ads.get();
    connect(playback, &EpisodePlayback::episodeStarted, m_episodes.get(), &EpisodePager::setPlaying);
    connect(playback, &EpisodePlayback::episodeStarted, this, &DetailScreenState::publishNowPlaying);
    // The pre-roll's count-down stands in the status line while it runs; its end opens the
    // episode prepared meanwhile.
    connect(ads, &DetailAds::preRollSecondsChanged, this, [this] {
        // At 0 there is no label to show, but publish() must still run because the status box
        // depends on the seconds.
        if (m_ads->preRollSeconds() >= 1)
            m_playback->showNotice(m_ads->preRollLabel());
        publish();
    });
    connect(ads, &DetailAds::preRollFinished, playback, &EpisodePlayback::openPrepared);
    // The like ad takes a place in the related grid, which publish() fills.
    connect(ads, &DetailAds::hasLikeAdChanged, this, &DetailScreenState::publish);
    // These four feed the status box and the buffering ring, which have no change signals of their
    // own in the playback.
    for (const auto signal : {&EpisodePlayback::mediaReadyChanged, &EpisodePlayback::failureShownChanged,
                              &EpisodePlayback::failureCardVisibleChanged, &EpisodePlayback::phaseChanged})
        connect(playback, signal, this, &DetailScreenState::publish);
}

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

void DetailScreenState::setSummary(const VideoSummary& summary) {
    if (m_summary == summary)
        return;
    // This changes what is shown and passed on, but fetches nothing; the detail is requested by
    // componentComplete() or load().
    m_summary = summary;
    passTitle();
    publish();
}

void DetailScreenState::setInitialEpisode(int index) {
    if (m_initialEpisode == index)
        return;
    // Read when a detail is loaded; an episode already playing is not moved.
    m_initialEpisode = index;
    publish();
}

void DetailScreenState::setReturnsFilter(bool value) {
    if (m_returnsFilter == value)
        return;
    m_returnsFilter = value;
    publish();
}

// ---- announcing ----

DetailScreenState::Shown DetailScreenState::shown() const {
    return {.summary = m_summary,
            .initialEpisode = m_initialEpisode,
            .returnsFilter = m_returnsFilter,
            .statusBoxVisible = statusBoxVisible(),
            .bufferingSpinnerVisible = bufferingSpinnerVisible(),
            .detailLoaded = detailLoaded(),
            .videoName = videoName(),
            .typeLine = typeLine(),
            .placeholderLine = placeholderLine(),
            .cloudText = cloudText(),
            .content = content(),
            .hasContent = hasContent(),
            .portraitSource = portraitSource()};
}

// Besides sending signals, this refreshes the related grid, so it must also run when only the
// detail's related titles or the like ad changed.
void DetailScreenState::publish() {
    // The like ad takes a tile only on landscape sources.
    m_related.set(m_detail ? m_detail->like : QList<VideoSummary>{}, !portraitSource() && m_ads->hasLikeAd());
    // The new snapshot is stored before any signal goes out, so a slot that leads back here
    // compares with the values just taken. The reference now follows the member through such a
    // nested call.
    const Shown was = std::exchange(m_shown, shown());
    const Shown& now = m_shown;
    if (now.summary != was.summary)
        Q_EMIT summaryChanged();
    if (now.initialEpisode != was.initialEpisode)
        Q_EMIT initialEpisodeChanged();
    if (now.returnsFilter != was.returnsFilter)
        Q_EMIT returnsFilterChanged();
    if (now.statusBoxVisible != was.statusBoxVisible)
        Q_EMIT statusBoxVisibleChanged();
    if (now.bufferingSpinnerVisible != was.bufferingSpinnerVisible)
        Q_EMIT bufferingSpinnerVisibleChanged();
    if (now.detailLoaded != was.detailLoaded)
        Q_EMIT detailLoadedChanged();
    if (now.videoName != was.videoName)
        Q_EMIT videoNameChanged();
    if (now.typeLine != was.typeLine)
        Q_EMIT typeLineChanged();
    if (now.placeholderLine != was.placeholderLine)
        Q_EMIT placeholderLineChanged();
    if (now.cloudText != was.cloudText)
        Q_EMIT cloudTextChanged();
    if (now.content != was.content)
        Q_EMIT contentChanged();
    if (now.hasContent != was.hasContent)
        Q_EMIT hasContentChanged();
    if (now.portraitSource != was.portraitSource)
        Q_EMIT portraitSourceChanged();
}

void DetailScreenState::passTitle() {
    // selectAds() reads this flag when it picks a like ad and then keeps the pick, so the flag has
    // to be set beforehand.
    m_ads->setPortraitSource(portraitSource());
    m_actions->setTitle(m_summary, m_detail);
}

// ---- start and end ----

void DetailScreenState::componentComplete() {
    // Without services m_started stays false, so a later call can still start the screen.
    if (m_started || !m_services)
        return;
    m_started = true;
    m_playback->start(*m_services);
    m_countdown->start(m_services->playback());
    m_ads->start(m_services->ads());
    m_actions->start(*m_services);
    // Last, because loadDetail() runs up to its first await inside this call and already uses the
    // playback.
    runDetached(loadDetail(), "loading the detail");
}

// The view may call this before the destructor does, so each step has to bear running twice.
void DetailScreenState::dispose() {
    m_disposed = true;
    // The media session was handed the player, so it is withdrawn before the playback is disposed
    // of. The parts that hold a reference to the playback are likewise disposed of before it.
    if (m_services)
        m_services->mediaSession().withdraw(this);
    m_countdown->dispose();
    m_restartOffer->dispose();
    m_ads->dispose();
    m_actions->dispose();
    m_playback->dispose();
}

// ---- loading ----

void DetailScreenState::showEpisodeList() {
    QStringList names;
    if (m_detail && m_detail->episodes.size() >= 2) {
        names.reserve(m_detail->episodes.size());
        for (const Episode& episode : m_detail->episodes)
            names << episode.name;
    }
    m_episodes->setEpisodes(std::move(names), m_initialEpisode);
}

QCoro::Task<void> DetailScreenState::loadDetail() {
    // The screen may be deleted while the request is pending; members are touched after the await
    // only once this pointer has been checked.
    QPointer<DetailScreenState> self(this);
    if (!m_services)
        co_return;
    if (mounted()) {
        // A repeated load starts from nothing: the name and the portrait check fall back to the
        // opened summary, and the pager is emptied until the new detail arrives.
        m_detail.reset();
        passTitle();
        showEpisodeList();
        m_playback->showLoading();
        publish();
    }
    std::optional<PlaybackFailure> failure;
    try {
        VideoDetail detail = co_await m_services->api().detail(m_summary.id);
        if (!self || !mounted())
            co_return;
        m_detail = std::move(detail);
        passTitle();
        // The index passed to prepareAhead() refers to this list, so the list goes in first.
        m_playback->setTitle(m_detail->summary, m_detail->episodes);
        // With 5 episodes a requested 7 becomes 4 and -3 becomes 0. An empty list gives -1, which
        // ends in showNoEpisode() below.
        const int initial = m_detail->episodes.isEmpty()
                                ? -1
                                : std::clamp(m_initialEpisode, 0, int(m_detail->episodes.size()) - 1);
        // The episode's playlist round trips run while the page takes in the detail, which keeps
        // this thread busy for a while; nothing of the preparation depends on the page.
        m_playback->prepareAhead(initial);
        publish();
        showEpisodeList();
        if (initial < 0) {
            m_playback->showNoEpisode();
            co_return;
        }
        startInitialPlayback(initial);
    } catch (const std::exception& error) {
        if (self)
            failure = PlaybackErrorMapper::fromApi(error, m_playback->generation());
    }
    // After a successful load failure is still empty and nothing more is shown.
    if (!self || !failure)
        co_return;
    m_playback->showLoadFailure(*failure);
}

void DetailScreenState::startInitialPlayback(int index) {
    // The detail may have changed which advertisements are eligible.
    m_ads->selectAds();
    if (!m_detail || index < 0 || index >= m_detail->episodes.size())
        return;
    // The episode is already being prepared (loadDetail); without a pre-roll it opens now.
    if (!m_ads->hasPlayerAd() || !m_ads->playerAd().hasLocalImage()) {
        m_playback->openPrepared();
        return;
    }
    if (!mounted())
        return;
    m_ads->startPreRoll();
    // startPreRoll() signals only a change of the seconds, so a restart while the count still
    // stands at 10 would not put the label up by itself.
    m_playback->showNotice(m_ads->preRollLabel());
}

// The desktop's media controls show the episode that starts and can move to its neighbours.
void DetailScreenState::publishNowPlaying(int index) {
    if (!m_services || !m_detail || index < 0 || index >= m_detail->episodes.size() || !m_playback->player())
        return;
    const VideoSummary& title = m_detail->summary;
    // The path is passed on only if the file exists at this moment; otherwise the controls get an
    // empty art path.
    const QString poster = m_services->images().diskFileFor(QUrl(title.image));
    // With 3 episodes, index 0 can only go forward, index 2 only back, and index 1 both ways.
    const NowPlaying now{
        .title = title.name,
        .episode = m_detail->episodes[index].name,
        .artFile = !title.image.isEmpty() && QFileInfo::exists(poster) ? poster : QString(),
        .canGoNext = index + 1 < m_detail->episodes.size(),
        .canGoPrevious = index > 0,
    };
    // The callbacks may outlive the playback, hence the guarded pointer. They read the episode
    // index when invoked, so a step starts from the episode current at that time.
    const QPointer<EpisodePlayback> playback(m_playback.get());
    const auto step = [playback](int by) {
        if (playback)
            playback->openEpisode(playback->episodeIndex() + by);
    };
    m_services->mediaSession().publish(this, m_playback->player(), now,
                                       {.next = [step] { step(1); }, .previous = [step] { step(-1); }});
    runDetached(m_playback->player()->setMediaTitle(now.title + u' ' + now.episode), "naming the media");
}

// ---- what the view shows ----

bool DetailScreenState::statusBoxVisible() const {
    return m_ads->preRollSeconds() < 1 && !m_playback->mediaReady() && !m_playback->failureShown();
}

bool DetailScreenState::bufferingSpinnerVisible() const {
    // The ring never appears together with the box: buffering before the media is ready, with no
    // pre-roll and no failure, shows the box alone.
    return !statusBoxVisible() && m_playback->phase() == EpisodePlayback::PlaybackPhase::buffering &&
           !m_playback->failureCardVisible();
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
    // Built from the opened summary alone, so it is available before the detail and does not
    // change when that arrives.
    return joinNotBlank({m_summary.type, m_summary.year});
}

QString DetailScreenState::cloudText() const {
    return m_detail ? VideoGridModel::pidBadge(m_detail->summary) : QString();
}

bool DetailScreenState::portraitSource() const {
    // The detail's source takes precedence over the list's, so the answer can change when the
    // detail arrives; loadDetail() therefore calls passTitle() again at that point.
    const QString source = m_detail ? m_detail->summary.source : m_summary.source;
    return source == u"videov" || source == u"videow";
}

// ---- rules ----

int DetailScreenState::relatedColumns(double width) {
    return VideoGridModel::landscapeColumns(width);
}

int DetailScreenState::narrowDestination(int index) {
    return ShellDestinations::destinationForNarrowIndex(index);
}

} // namespace quenna
