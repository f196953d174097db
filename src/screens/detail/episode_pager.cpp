/*
 * Splits a list of episode names into pages and tells the view what changed. setEpisodes,
 * setPlaying and setRange all go through show(), which clamps the page number and refills m_names
 * from m_all. selected() is computed from the playing index and the page, so callers read it
 * before and after a change and signal only a difference.
 */
#include "screens/detail/episode_pager.h"

#include <algorithm>

namespace quenna {

EpisodePager::EpisodePager(QObject* parent) : QObject(parent) {}

void EpisodePager::setEpisodes(QStringList names, int playing) {
    const int oldCount = episodeCount();
    const int oldSelected = selected();
    const QString oldLine = playingLine();
    m_all = std::move(names);
    m_playing = std::clamp(playing, 0, std::max(episodeCount() - 1, 0));

    QStringList labels;
    // 250 episodes give "1-100", "101-200" and "201-250"; 100 episodes give no labels.
    if (rangeCount() > 1)
        for (int first = 1; first <= episodeCount(); first += kPageSize)
            labels << QStringLiteral("%1-%2").arg(first).arg(std::min(first + kPageSize - 1, episodeCount()));
    if (labels != m_labels) {
        m_labels = labels;
        Q_EMIT rangeLabelsChanged();
    }
    if (episodeCount() != oldCount)
        Q_EMIT episodeCountChanged();
    // Forced, because a new list can land on the page number already shown, and its names must
    // still be refilled.
    show(m_playing / kPageSize, true);
    if (selected() != oldSelected)
        Q_EMIT selectedChanged();
    if (playingLine() != oldLine)
        Q_EMIT playingLineChanged();
}

void EpisodePager::setPlaying(int index) {
    if (index == m_playing || index < 0 || index >= episodeCount())
        return;
    const int oldSelected = selected();
    m_playing = index;
    show(index / kPageSize, false);
    if (selected() != oldSelected)
        Q_EMIT selectedChanged();
    Q_EMIT playingLineChanged();
}

void EpisodePager::setRange(int range) {
    const int oldSelected = selected();
    // Turning the page leaves m_playing alone: with index 5 playing, page 1 starts at index 100
    // and selected() becomes -1.
    show(range, false);
    if (selected() != oldSelected)
        Q_EMIT selectedChanged();
}

int EpisodePager::selected() const {
    const int place = m_playing - firstIndex();
    return place >= 0 && place < m_names.size() ? place : -1;
}

QString EpisodePager::playingLine() const {
    if (m_playing < 0 || m_playing >= m_all.size())
        return {};
    return QStringLiteral("正在播放：") + m_all[m_playing];
}

void EpisodePager::show(int range, bool force) {
    range = std::clamp(range, 0, std::max(rangeCount() - 1, 0));
    if (range == m_range && !force)
        return;
    const bool moved = range != m_range;
    m_range = range;
    const QStringList names = m_all.mid(qsizetype(range) * kPageSize, kPageSize);
    if (moved) {
        Q_EMIT rangeChanged();
        Q_EMIT firstIndexChanged();
    }
    if (names != m_names) {
        m_names = names;
        Q_EMIT namesChanged();
    }
}

} // namespace quenna
