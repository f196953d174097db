#pragma once
// A favorites or history pane of the selected source: loads its entries from the local library,
// opens, removes and clears them, and says what each card shows.

#include "core/property_notifier.h"
#include "models/local_history_entry.h"
#include "models/video_summary.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace quenna {

class AppServices;

class LibraryPaneState : public QAbstractListModel, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(quenna::AppServices* services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QString sourceId READ sourceId WRITE setSourceId NOTIFY sourceIdChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool canClear READ canClear NOTIFY canClearChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QString title READ title NOTIFY kindChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY kindChanged)
    // What an empty pane tells the user to do, its icon, and the action that leads there.
    Q_PROPERTY(QString emptyHint READ emptyHint NOTIFY kindChanged)
    Q_PROPERTY(QString emptyIcon READ emptyIcon NOTIFY kindChanged)
    Q_PROPERTY(QString emptyAction READ emptyAction CONSTANT)
    // The question asked before "清空", and what it explains.
    Q_PROPERTY(QString clearQuestion READ clearQuestion NOTIFY kindChanged)
    Q_PROPERTY(QString clearExplanation READ clearExplanation NOTIFY kindChanged)
    Q_PROPERTY(QString actionToolTip READ actionToolTip NOTIFY kindChanged)
    Q_PROPERTY(QString actionIcon READ actionIcon NOTIFY kindChanged)

public:
    enum class Kind { Favorites, History };
    Q_ENUM(Kind)
    enum Roles { VideoRole = Qt::UserRole + 1, NameRole, ImageRole, SubtitleRole, EpisodeRole, ProgressRole };

    // One card: the title, the line under its name and the episode a tap opens.
    struct Entry {
        VideoSummary video;
        QString subtitle;
        int episode = 0;
        // The share of the episode watched, 0..1; -1 where none is shown (favorites, unknown length).
        double progress = -1;
        bool operator==(const Entry&) const = default;
    };

    explicit LibraryPaneState(QObject* parent = nullptr);

    AppServices* services() const;
    void setServices(AppServices* services);
    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    QString sourceId() const { return m_sourceId; }
    void setSourceId(const QString& sourceId);
    bool loading() const { return m_loading; }
    bool canClear() const { return !m_entries.isEmpty(); }
    int count() const { return int(m_entries.size()); }
    const QList<Entry>& entries() const { return m_entries; }
    QString title() const;
    QString emptyText() const;
    QString emptyHint() const;
    QString emptyIcon() const;
    QString emptyAction() const { return QStringLiteral("去首页看看"); }
    QString clearQuestion() const;
    QString clearExplanation() const;
    QString actionToolTip() const;
    QString actionIcon() const;

    void classBegin() override {}
    void componentComplete() override;

    // 95 s → "1:35", 3725 s → "1:02:05".
    static QString formatTime(qint64 milliseconds);
    // "第N集 · " before the progress from the second episode on; "已看完" for a finished episode.
    static QString historySubtitle(const LocalHistoryEntry& entry);
    // The share of the episode watched (1 once finished), -1 when its duration is unknown.
    static double historyProgress(const LocalHistoryEntry& entry);
    // The type and duration that are not blank, joined by " · ".
    static QString defaultSubtitle(const VideoSummary& video);

    Q_INVOKABLE void open(int row);
    Q_INVOKABLE void remove(int row);
    Q_INVOKABLE void clear();

    // remove and clear as tasks that end once the list is stored and read again; a failed change
    // leaves the list as stored.
    QCoro::Task<void> removeVideo(VideoSummary video);
    QCoro::Task<void> clearList();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void servicesChanged();
    void kindChanged();
    void sourceIdChanged();
    void loadingChanged();
    void canClearChanged();
    void countChanged();
    void openRequested(const quenna::VideoSummary& video, int episode);

private:
    void reload();

    QPointer<AppServices> m_services;
    Kind m_kind = Kind::Favorites;
    QString m_sourceId;
    bool m_loading = true;
    bool m_complete = false;
    QList<Entry> m_entries;
    // Announces each property whose value moved, by its own signal.
    PropertyNotifier m_notifier;
};

} // namespace quenna
