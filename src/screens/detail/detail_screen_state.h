#pragma once
// The state of the detail screen: loads a title's detail record and wires the screen's parts
// together: the episode playback, the advertisements (whose pre-roll runs while the first episode
// is already being prepared), the title actions, the episode pager, the count-down to the next
// episode and the restart offer. It keeps what the view shows of the title itself and its related
// titles. The QML view only lays this out.

#include "core/detached_task.h"
#include "models/video_detail.h"
#include "platform/mpv_player.h"
#include "platform/timer_scheduler.h"
#include "screens/detail/detail_ads.h"
#include "screens/detail/episode_pager.h"
#include "screens/detail/episode_playback.h"
#include "screens/detail/next_episode_countdown.h"
#include "screens/detail/related_titles_model.h"
#include "screens/detail/restart_offer.h"
#include "screens/detail/title_actions.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <algorithm>
#include <memory>
#include <optional>

namespace quenna {

class AppServices;

class DetailScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(quenna::AppServices* services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    // The title that was opened as its list showed it: source and id, and whatever else of it the
    // list knew (shown while the detail loads).
    Q_PROPERTY(quenna::VideoSummary summary READ openedSummary WRITE setSummary NOTIFY summaryChanged)
    Q_PROPERTY(int initialEpisode READ initialEpisode WRITE setInitialEpisode NOTIFY initialEpisodeChanged)
    Q_PROPERTY(bool returnsFilter READ returnsFilter WRITE setReturnsFilter NOTIFY returnsFilterChanged)

    // The screen's parts.
    Q_PROPERTY(quenna::EpisodePlayback* playback READ playback CONSTANT)
    Q_PROPERTY(quenna::DetailAds* ads READ ads CONSTANT)
    Q_PROPERTY(quenna::TitleActions* actions READ actions CONSTANT)
    Q_PROPERTY(quenna::EpisodePager* episodes READ episodes CONSTANT)
    Q_PROPERTY(quenna::NextEpisodeCountdown* countdown READ countdown CONSTANT)
    Q_PROPERTY(quenna::RestartOffer* restartOffer READ restartOffer CONSTANT)

    // The player's status box and buffering ring, which give way to the pre-roll and the notice.
    Q_PROPERTY(bool statusBoxVisible READ statusBoxVisible NOTIFY statusBoxVisibleChanged)
    Q_PROPERTY(
        bool bufferingSpinnerVisible READ bufferingSpinnerVisible NOTIFY bufferingSpinnerVisibleChanged)

    Q_PROPERTY(bool detailLoaded READ detailLoaded NOTIFY detailLoadedChanged)
    Q_PROPERTY(QString videoName READ videoName NOTIFY videoNameChanged)
    Q_PROPERTY(QString typeLine READ typeLine NOTIFY typeLineChanged)
    Q_PROPERTY(QString placeholderLine READ placeholderLine NOTIFY placeholderLineChanged)
    Q_PROPERTY(QString cloudText READ cloudText NOTIFY cloudTextChanged)
    Q_PROPERTY(QString content READ content NOTIFY contentChanged)
    Q_PROPERTY(bool hasContent READ hasContent NOTIFY hasContentChanged)
    Q_PROPERTY(quenna::RelatedTitlesModel* related READ related CONSTANT)
    Q_PROPERTY(bool portraitSource READ portraitSource NOTIFY portraitSourceChanged)

public:
    explicit DetailScreenState(QObject* parent = nullptr);
    ~DetailScreenState() override;

    AppServices* services() const;
    void setServices(AppServices* services);
    void setSummary(const VideoSummary& summary);
    const VideoSummary& openedSummary() const { return m_summary; }
    int initialEpisode() const { return m_initialEpisode; }
    void setInitialEpisode(int index);
    bool returnsFilter() const { return m_returnsFilter; }
    void setReturnsFilter(bool value);
    // Tests run the engine without picture or sound; set before the screen starts.
    void setPlayerOutput(MpvPlayer::Output output) { m_playback->setPlayerOutput(output); }
    // The timers of every part: the pre-roll, the watchdogs, the retry delay, the count-down to the
    // next episode and the restart offer.
    TimerScheduler& timers() { return m_timers; }

    EpisodePlayback* playback() const { return m_playback.get(); }
    DetailAds* ads() const { return m_ads.get(); }
    TitleActions* actions() const { return m_actions.get(); }
    EpisodePager* episodes() const { return m_episodes.get(); }
    NextEpisodeCountdown* countdown() const { return m_countdown.get(); }
    RestartOffer* restartOffer() const { return m_restartOffer.get(); }

    bool statusBoxVisible() const;
    bool bufferingSpinnerVisible() const;

    const std::optional<VideoDetail>& detail() const { return m_detail; }
    bool detailLoaded() const { return m_detail.has_value(); }
    QString videoName() const;
    QString typeLine() const;
    QString placeholderLine() const;
    QString cloudText() const;
    QString content() const { return m_detail ? m_detail->content : QString(); }
    bool hasContent() const { return m_detail && !m_detail->content.trimmed().isEmpty(); }
    RelatedTitlesModel* related() { return &m_related; }
    bool portraitSource() const;

    void classBegin() override {}
    // Starts the screen: engine streams, advertisements, favorite flag, then the detail.
    void componentComplete() override;

    // The view's actions.
    Q_INVOKABLE void load() { runDetached(loadDetail(), "loading the detail"); }
    // The home destination behind an entry of the narrow bottom bar (the home screen's own mapping).
    Q_INVOKABLE static int narrowDestination(int index);
    // Releases everything: timers, progress saved, engine released, temporary playlists removed.
    Q_INVOKABLE void dispose();

    // The related grid's columns for an available width: the home grid's.
    Q_INVOKABLE static int relatedColumns(double width);

Q_SIGNALS:
    void servicesChanged();
    void summaryChanged();
    void initialEpisodeChanged();
    void returnsFilterChanged();
    void statusBoxVisibleChanged();
    void bufferingSpinnerVisibleChanged();
    void detailLoadedChanged();
    void videoNameChanged();
    void typeLineChanged();
    void placeholderLineChanged();
    void cloudTextChanged();
    void contentChanged();
    void hasContentChanged();
    void portraitSourceChanged();

private:
    void publishNowPlaying(int index);
    // What the view reads of the screen's own properties, as last announced.
    struct Shown {
        VideoSummary summary;
        int initialEpisode = 0;
        bool returnsFilter = false;
        bool statusBoxVisible = false;
        bool bufferingSpinnerVisible = false;
        bool detailLoaded = false;
        QString videoName;
        QString typeLine;
        QString placeholderLine;
        QString cloudText;
        QString content;
        bool hasContent = false;
        bool portraitSource = false;
    };
    Shown shown() const;
    // Announces every property whose value moved since the last announcement.
    void publish();
    QCoro::Task<void> loadDetail();
    // Opens the first episode, behind the pre-roll when there is one to show.
    void startInitialPlayback(int index);
    // Hands the opened title and its detail to the parts that depend on them.
    void passTitle();
    // Hands the loaded title's episodes (none for a single one) to the episode pager.
    void showEpisodeList();
    bool mounted() const { return !m_disposed; }

    QPointer<AppServices> m_services;
    VideoSummary m_summary;
    int m_initialEpisode = 0;
    bool m_returnsFilter = false;
    bool m_started = false;
    bool m_disposed = false;
    std::optional<VideoDetail> m_detail;

    // Declared before the parts, which use it until they are gone.
    TimerScheduler m_timers;
    std::unique_ptr<EpisodePlayback> m_playback;
    std::unique_ptr<DetailAds> m_ads;
    std::unique_ptr<TitleActions> m_actions;
    std::unique_ptr<EpisodePager> m_episodes;
    std::unique_ptr<NextEpisodeCountdown> m_countdown;
    std::unique_ptr<RestartOffer> m_restartOffer;
    RelatedTitlesModel m_related;
    Shown m_shown;
};

} // namespace quenna
