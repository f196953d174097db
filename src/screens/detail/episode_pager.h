#pragma once
// The episode list of a detail page, in pages of a hundred: a title may list thousands of
// episodes, and a chip for each at once would stall the window and flood assistive technology.
// The page that holds the playing episode is shown whenever that episode changes; the viewer may
// turn to any other page.

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace quenna {

class EpisodePager : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A detail page makes its own episode pager")
    Q_PROPERTY(int episodeCount READ episodeCount NOTIFY episodeCountChanged)
    // "1-100", "101-200", …; empty while everything fits on one page.
    Q_PROPERTY(QStringList rangeLabels READ rangeLabels NOTIFY rangeLabelsChanged)
    Q_PROPERTY(int range READ range WRITE setRange NOTIFY rangeChanged)
    // The episode index of the page's first chip.
    Q_PROPERTY(int firstIndex READ firstIndex NOTIFY firstIndexChanged)
    Q_PROPERTY(QStringList names READ names NOTIFY namesChanged)
    // The playing episode's place on the shown page, -1 when it is on another.
    Q_PROPERTY(int selected READ selected NOTIFY selectedChanged)
    // "正在播放：第3集" for a title with an episode list, otherwise empty.
    Q_PROPERTY(QString playingLine READ playingLine NOTIFY playingLineChanged)

public:
    static constexpr int kPageSize = 100;

    explicit EpisodePager(QObject* parent = nullptr);

    // A new list; the page of the playing episode (clamped to the list) is shown.
    void setEpisodes(QStringList names, int playing);
    // The playing episode moved; its page is shown.
    void setPlaying(int index);

    int episodeCount() const { return int(m_all.size()); }
    QStringList rangeLabels() const { return m_labels; }
    int range() const { return m_range; }
    // Shows a page (clamped to the pages there are).
    void setRange(int range);
    int firstIndex() const { return m_range * kPageSize; }
    QStringList names() const { return m_names; }
    int selected() const;
    QString playingLine() const;

Q_SIGNALS:
    void episodeCountChanged();
    void rangeLabelsChanged();
    void rangeChanged();
    void firstIndexChanged();
    void namesChanged();
    void selectedChanged();
    void playingLineChanged();

private:
    int rangeCount() const { return (int(m_all.size()) + kPageSize - 1) / kPageSize; }
    void show(int range, bool force);

    QStringList m_all;
    QStringList m_labels;
    QStringList m_names;
    int m_range = 0;
    int m_playing = 0;
};

} // namespace quenna
