/*
 * Carries out the viewer's actions on a title: toggling the favorite, sending a playback report
 * and following a filter link. setTitle() supplies the title and start() the services, without
 * which favorites and reports do nothing. The slow actions run as detached coroutines that wait
 * for the library or the API, then check that this object still exists and is not disposed before
 * they change state or emit. What those calls throw is caught there, so a failure shows only as an
 * unchanged flag or a failed answer.
 */
#include "screens/detail/title_actions.h"

#include "app/app_services.h"
#include "core/detached_task.h"
#include "platform/package_info.h"
#include "screens/detail/episode_playback.h"
#include "screens/detail/filter_link.h"
#include "screens/detail/filter_values.h"
#include "services/endpoint_manager.h"
#include "services/local_library_service.h"
#include "services/streaming_api.h"

namespace quenna {

const QStringList TitleActions::kReportReasons{QStringLiteral("无法播放"), QStringLiteral("播放卡顿"),
                                               QStringLiteral("没有封面"), QStringLiteral("片源错误"),
                                               QStringLiteral("其他错误")};

TitleActions::TitleActions(const EpisodePlayback& playback, QObject* parent)
    : QObject(parent), m_playback(playback) {}

void TitleActions::start(AppServices& services) {
    if (m_started)
        return;
    m_started = true;
    m_services = &services;
    // Looks up the title set by setTitle(), which therefore has to come first; a later setTitle()
    // does not read the flag again.
    loadFavorite();
}

void TitleActions::setTitle(const VideoSummary& opened, const std::optional<VideoDetail>& detail) {
    m_opened = opened;
    m_detail = detail;
    // Area is known only from the detail, so until one is loaded the chips are cleared rather than
    // built from the opened summary.
    m_filterLinks.set(detail ? filterLinksFor(*detail) : QList<FilterLink>());
}

// Announces the text along with the flag, because favoriteText is derived from it; setting the
// same value emits nothing.
void TitleActions::setFavorite(bool favorite) {
    if (m_isFavorite == favorite)
        return;
    m_isFavorite = favorite;
    Q_EMIT isFavoriteChanged();
    Q_EMIT favoriteTextChanged();
}

// ---- favorite ----

void TitleActions::loadFavorite() {
    if (!m_services)
        return;
    try {
        setFavorite(m_services->library().isFavorite(m_opened));
    } catch (const std::exception&) {
        // An unreadable list leaves the flag as it was.
    }
}

void TitleActions::toggleFavorite() {
    runDetached(changeFavorite(), "changing the favorite");
}

QCoro::Task<void> TitleActions::changeFavorite() {
    if (!m_services)
        co_return;
    // The coroutine does not keep this object alive. It may be deleted during the wait, so the
    // guard is tested before any member is touched again.
    QPointer<TitleActions> self(this);
    bool favorite = false;
    // A failed write leaves the flag as it was.
    try {
        // The loaded detail's summary is preferred to the one the title was opened with. The copy
        // lives in the coroutine, so a setTitle() during the wait cannot alter it.
        const VideoSummary video = m_detail ? m_detail->summary : m_opened;
        favorite = co_await m_services->library().toggleFavorite(video);
    } catch (const std::exception&) {
        co_return;
    }
    if (!self || !mounted())
        co_return;
    // Takes over the state the library returned instead of inverting the local flag, so the two
    // agree even if the flag was out of date.
    setFavorite(favorite);
}

// ---- report ----

void TitleActions::submitReport(const QString& reason) {
    runDetached(sendReport(reason), "sending a report");
}

// The reason is taken by value because a reference could dangle once the coroutine is suspended
// and its caller has returned.
QCoro::Task<void> TitleActions::sendReport(QString reason) {
    QPointer<TitleActions> self(this);
    if (!m_detail || !m_services || !mounted())
        co_return;
    // A title that names no source is reported under the selected one; with none selected the
    // source stays empty.
    QString source = m_detail->summary.source;
    if (source.isEmpty())
        source = m_services->endpoints().selectedSourceId().value_or(QString());
    // An episodeIndex() of 0 is reported as episode 1.
    const int number = m_playback.episodeIndex() + 1;
    const std::optional<PlaybackFailure>& shown = m_playback.shownFailure();
    const std::optional<QString> code = shown ? std::optional<QString>(shown->code) : std::nullopt;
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
    // Stands after the catch so that success and failure alike stay silent once the screen is gone
    // or disposed.
    if (!self || !mounted())
        co_return;
    Q_EMIT reportAnswered(failed ? QStringLiteral("提交失败，请稍后再试") : answer, failed);
}

// Version 1.2, build 34, system "Linux" "6", source abc, episode 3 and no failure give
// "StreamingClient/1.2+34 | Linux 6 | source=abc | episode=3 | ". A failure adds its error piece
// before the closing separator.
QString TitleActions::reportContent(const QString& version, const QString& build, const QString& osName,
                                    const QString& osVersion, const QString& source, int episodeNumber,
                                    const std::optional<QString>& failureCode) {
    QStringList pieces{QStringLiteral("StreamingClient/") + version + u'+' + build, osName + u' ' + osVersion,
                       QStringLiteral("source=") + source,
                       QStringLiteral("episode=") + QString::number(episodeNumber)};
    if (failureCode)
        pieces << QStringLiteral("error=") + *failureCode;
    return pieces.join(QStringLiteral(" | ")) + QStringLiteral(" | ");
}

QString TitleActions::reportUrl(const QString& source, const QString& videoId, int episodeNumber) {
    return QStringLiteral("client://") + source + u'/' + videoId + QStringLiteral("?episode=") +
           QString::number(episodeNumber) + QStringLiteral(" | ");
}

// ---- filter links ----

QList<FilterLink> TitleActions::filterLinksFor(const VideoDetail& detail) {
    QList<FilterLink> links;
    for (const QString& value : splitFilterValues(detail.area))
        links << FilterLink{QStringLiteral("area"), QStringLiteral("public"), value};
    for (const QString& value : splitFilterValues(detail.summary.videoClass))
        links << FilterLink{QStringLiteral("class"), QStringLiteral("sell"), value};
    // validFilterYear() trims only its own copy, so the link trims again: " 2021 " passes and
    // becomes "2021".
    if (validFilterYear(detail.summary.year))
        links << FilterLink{QStringLiteral("year"), QStringLiteral("calendar_today"),
                            detail.summary.year.trimmed()};
    return links;
}

// Only the value is trimmed and checked; the kind is passed on as given.
void TitleActions::openFilter(const QString& kind, const QString& value) {
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return;
    Q_EMIT filterRequested(kind, trimmed);
}

} // namespace quenna
