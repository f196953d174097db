#pragma once
// What the viewer can do with the title itself on its detail screen: keep it among the favorites,
// report a problem with the playing episode to the server, and follow its area, class and year
// to a filtered list.

#include "models/video_detail.h"
#include "models/video_summary.h"
#include "screens/detail/filter_links_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace quenna {

class AppServices;
class EpisodePlayback;

class TitleActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A detail screen makes its own title actions")
    Q_PROPERTY(bool isFavorite READ isFavorite NOTIFY isFavoriteChanged)
    Q_PROPERTY(QString favoriteText READ favoriteText NOTIFY favoriteTextChanged)
    // The loaded title's filter links.
    Q_PROPERTY(quenna::FilterLinksModel* filterLinks READ filterLinks CONSTANT)

public:
    static const QStringList kReportReasons;

    // A report names the playing episode and the failure shown for it; the playback outlives this.
    explicit TitleActions(const EpisodePlayback& playback, QObject* parent = nullptr);

    // Reads the favorite flag of the title set so far. Once only.
    void start(AppServices& services);
    void dispose() { m_disposed = true; }
    // The title as it was opened, and its detail once loaded (which is what is stored and reported).
    void setTitle(const VideoSummary& opened, const std::optional<VideoDetail>& detail);

    bool isFavorite() const { return m_isFavorite; }
    QString favoriteText() const { return m_isFavorite ? QStringLiteral("已收藏") : QStringLiteral("收藏"); }
    FilterLinksModel* filterLinks() { return &m_filterLinks; }
    // A chip for each area and class value, then one for a valid year.
    static QList<FilterLink> filterLinksFor(const VideoDetail& detail);

    // The view's actions.
    Q_INVOKABLE void toggleFavorite();
    Q_INVOKABLE QStringList reportReasons() const { return kReportReasons; }
    Q_INVOKABLE void submitReport(const QString& reason);
    // A filter link; trimmed, ignored when empty; announced by filterRequested.
    Q_INVOKABLE void openFilter(const QString& kind, const QString& value);

    // toggleFavorite and submitReport as tasks that end once the change is stored or the report
    // answered (reportAnswered); failures end up as the flag kept or a failure answer.
    QCoro::Task<void> changeFavorite();
    QCoro::Task<void> sendReport(QString reason);

    static QString reportContent(const QString& version, const QString& build, const QString& osName,
                                 const QString& osVersion, const QString& source, int episodeNumber,
                                 const std::optional<QString>& failureCode);
    static QString reportUrl(const QString& source, const QString& videoId, int episodeNumber);

Q_SIGNALS:
    void isFavoriteChanged();
    void favoriteTextChanged();
    // The server's answer to a report, or "提交失败，请稍后再试".
    void reportAnswered(const QString& text, bool failed);
    // A filter link was chosen (kind "area", "class" or "year", trimmed value).
    void filterRequested(const QString& kind, const QString& value);

private:
    void loadFavorite();
    void setFavorite(bool favorite);
    bool mounted() const { return !m_disposed; }

    const EpisodePlayback& m_playback;
    QPointer<AppServices> m_services;
    bool m_started = false;
    bool m_disposed = false;
    VideoSummary m_opened;
    std::optional<VideoDetail> m_detail;
    bool m_isFavorite = false;
    FilterLinksModel m_filterLinks;
};

} // namespace quenna
