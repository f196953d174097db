/*
 * Fills a flat list model with one source's favorites or watch history and turns the pane's
 * commands into library changes. The setters read nothing before componentComplete, so values
 * bound in markup lead to one read instead of several. A read builds a new list, swaps it in under
 * a model reset and then has the notifier signal the properties that moved. The commands never
 * edit rows themselves: a coroutine changes the library and, if that succeeds, calls reload, so
 * the rows come from what the library reports.
 */
#include "views/library/library_pane_state.h"

#include "app/app_services.h"
#include "core/detached_task.h"
#include "services/local_library_service.h"
#include "services/playback_preferences.h"

#include <QLoggingCategory>
#include <algorithm>

namespace quenna {

namespace {

Q_LOGGING_CATEGORY(lcLibrary, "quenna.library", QtWarningMsg)

// "看到 " + position, then " / " + duration when it is known.
QString progressText(const LocalHistoryEntry& entry) {
    QString text = QStringLiteral("看到 ") + LibraryPaneState::formatTime(entry.positionMs);
    if (entry.durationMs > 0)
        text += QStringLiteral(" / ") + LibraryPaneState::formatTime(entry.durationMs);
    return text;
}

} // namespace

// The notifier is given the properties that follow from m_entries and m_loading. Kind, source and
// services are signalled by their own setters.
LibraryPaneState::LibraryPaneState(QObject* parent)
    : QAbstractListModel(parent), m_notifier(*this, {"loading", "canClear", "count"}) {
    m_notifier.start();
}

AppServices* LibraryPaneState::services() const {
    return m_services;
}

// Storing the services starts no read. The first one is left to componentComplete.
void LibraryPaneState::setServices(AppServices* services) {
    if (m_services == services)
        return;
    m_services = services;
    Q_EMIT servicesChanged();
}

void LibraryPaneState::setKind(Kind kind) {
    if (kind == m_kind)
        return;
    m_kind = kind;
    Q_EMIT kindChanged();
    // Before completion the source and services may still be unassigned, so the change is only
    // stored and componentComplete does the reading.
    if (m_complete)
        reload();
}

void LibraryPaneState::setSourceId(const QString& sourceId) {
    if (sourceId == m_sourceId)
        return;
    m_sourceId = sourceId;
    Q_EMIT sourceIdChanged();
    if (m_complete)
        reload();
}

void LibraryPaneState::componentComplete() {
    m_complete = true;
    if (m_services)
        reload();
}

QString LibraryPaneState::title() const {
    return m_kind == Kind::Favorites ? QStringLiteral("收藏") : QStringLiteral("播放历史");
}

QString LibraryPaneState::emptyText() const {
    return m_kind == Kind::Favorites ? QStringLiteral("暂无收藏") : QStringLiteral("暂无播放历史");
}

QString LibraryPaneState::emptyHint() const {
    return m_kind == Kind::Favorites ? QStringLiteral("在视频详情页点“收藏”，它就会出现在这里")
                                     : QStringLiteral("看过的视频会出现在这里，下次可从看到的位置继续");
}

QString LibraryPaneState::emptyIcon() const {
    return m_kind == Kind::Favorites ? QStringLiteral("favorite_border") : QStringLiteral("history");
}

QString LibraryPaneState::clearQuestion() const {
    // For favorites this gives "清空收藏？". The noun comes from title(), so the question and the
    // explanation follow the kind together.
    return QStringLiteral("清空") + title() + u'？';
}

QString LibraryPaneState::clearExplanation() const {
    return QStringLiteral("将删除当前数据源的全部") + title() + QStringLiteral("，此操作无法撤销。");
}

QString LibraryPaneState::actionToolTip() const {
    return m_kind == Kind::Favorites ? QStringLiteral("取消收藏") : QStringLiteral("删除记录");
}

QString LibraryPaneState::actionIcon() const {
    return m_kind == Kind::Favorites ? QStringLiteral("favorite") : QStringLiteral("close");
}

// Part seconds are dropped, so 59999 ms gives "0:59", and a negative time gives "0:00". The
// variable minutes counts all minutes, not those within the hour, which is why the form with hours
// takes it modulo 60.
QString LibraryPaneState::formatTime(qint64 milliseconds) {
    const qint64 seconds = std::max<qint64>(0, milliseconds / 1000);
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds / 60;
    const QString secondsText = QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (hours == 0)
        return QString::number(minutes) + u':' + secondsText;
    return QString::number(hours) + u':' + QStringLiteral("%1").arg(minutes % 60, 2, 10, QLatin1Char('0')) +
           u':' + secondsText;
}

// Episodes count from 0, so episode 1 shows as 2 and episode 0 gets no prefix. With episode 1,
// position 95000 and duration 0 the result is "第2集 · 看到 1:35".
QString LibraryPaneState::historySubtitle(const LocalHistoryEntry& entry) {
    const QString prefix = entry.episode > 0 ? QStringLiteral("第") + QString::number(entry.episode + 1) +
                                                   QStringLiteral("集 · ")
                                             : QString();
    if (PlaybackPreferences::isFinished(entry.positionMs, entry.durationMs))
        return prefix + QStringLiteral("已看完");
    return prefix + progressText(entry);
}

// An unknown duration is ruled out first, which also keeps the division below from dividing by
// zero. The finished test is the one historySubtitle uses, so bar and text agree. Otherwise 30000
// of 120000 gives 0.25.
double LibraryPaneState::historyProgress(const LocalHistoryEntry& entry) {
    if (entry.durationMs <= 0)
        return -1;
    if (PlaybackPreferences::isFinished(entry.positionMs, entry.durationMs))
        return 1;
    return std::clamp(double(entry.positionMs) / double(entry.durationMs), 0.0, 1.0);
}

QString LibraryPaneState::defaultSubtitle(const VideoSummary& video) {
    QStringList parts;
    // Trimming comes before the test, so a part of spaces alone counts as blank and leaves no
    // stray separator.
    for (const QString& part : {video.type.trimmed(), video.duration.trimmed()}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(QStringLiteral(" · "));
}

void LibraryPaneState::open(int row) {
    if (row >= 0 && row < m_entries.size())
        Q_EMIT openRequested(m_entries[row].video, m_entries[row].episode);
}

void LibraryPaneState::remove(int row) {
    // A row outside the list is ignored. The task takes the video by value, so it keeps its own
    // copy when a later reload replaces m_entries.
    if (m_services && row >= 0 && row < m_entries.size())
        runDetached(removeVideo(m_entries[row].video), "changing the library");
}

void LibraryPaneState::clear() {
    if (m_services && !m_entries.isEmpty())
        runDetached(clearList(), "clearing the library");
}

// Expects m_services to be set. The rows are gathered in a local list before the reset begins, so
// an exception halfway leaves neither a partial list nor a reset that was never ended.
void LibraryPaneState::reload() {
    QList<Entry> entries;
    try {
        LocalLibraryService& library = m_services->library();
        if (m_kind == Kind::Favorites) {
            // A favorite stores no place to resume, so its card opens episode 0, the first.
            for (const LocalFavoriteEntry& favorite : library.favorites(m_sourceId))
                entries.append({favorite.video, defaultSubtitle(favorite.video), 0, -1});
        } else {
            for (const LocalHistoryEntry& entry : library.history(m_sourceId))
                entries.append(
                    {entry.video, historySubtitle(entry), int(entry.episode), historyProgress(entry)});
        }
    } catch (const std::exception& error) {
        // A failing read leaves the pane as it was.
        qCWarning(lcLibrary) << "reading the library failed:" << error.what();
        return;
    }
    // Views drop their rows between these two calls, so the list must be swapped inside them. The
    // announcement waits until after endResetModel, so that whoever reacts to a changed count
    // finds the new rows in place.
    beginResetModel();
    m_entries = std::move(entries);
    m_loading = false;
    endResetModel();
    m_notifier.announce();
}

// The pane may be destroyed while the library is working. The guarded pointer is therefore checked
// after the wait, before the object is touched again. The kind is read before the wait and decides
// which list changes, while the reload shows whichever kind is selected by then.
QCoro::Task<void> LibraryPaneState::removeVideo(VideoSummary video) {
    QPointer<LibraryPaneState> self(this);
    LocalLibraryService& library = m_services->library();
    try {
        if (m_kind == Kind::Favorites)
            co_await library.removeFavorite(video);
        else
            co_await library.removeHistory(video);
    } catch (const std::exception& error) {
        qCWarning(lcLibrary) << "changing the library failed:" << error.what();
        co_return;
    }
    if (self)
        self->reload();
}

// Follows the same course as removeVideo. Only the entries of the source selected at the start are
// cleared.
QCoro::Task<void> LibraryPaneState::clearList() {
    QPointer<LibraryPaneState> self(this);
    LocalLibraryService& library = m_services->library();
    try {
        if (m_kind == Kind::Favorites)
            co_await library.clearFavorites(m_sourceId);
        else
            co_await library.clearHistory(m_sourceId);
    } catch (const std::exception& error) {
        qCWarning(lcLibrary) << "changing the library failed:" << error.what();
        co_return;
    }
    if (self)
        self->reload();
}

// The list has no tree below its rows, so a valid parent has no children.
int LibraryPaneState::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant LibraryPaneState::data(const QModelIndex& index, int role) const {
    // Turns away invalid indexes, rows past the end and indexes of another model, so the at()
    // below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entry& entry = m_entries.at(index.row());
    switch (role) {
    case VideoRole:
        return QVariant::fromValue(entry.video);
    case NameRole:
        return entry.video.name;
    case ImageRole:
        return entry.video.image;
    case SubtitleRole:
        return entry.subtitle;
    case EpisodeRole:
        return entry.episode;
    case ProgressRole:
        return entry.progress;
    default:
        return {};
    }
}

// QML delegates bind to these names, so renaming one means changing the delegates as well.
QHash<int, QByteArray> LibraryPaneState::roleNames() const {
    return {{VideoRole, "video"},       {NameRole, "name"},       {ImageRole, "image"},
            {SubtitleRole, "subtitle"}, {EpisodeRole, "episode"}, {ProgressRole, "progress"}};
}

} // namespace quenna
