/*
 * Lays out the related titles and at most one ad as a single run of tiles and serves them to QML.
 * set() stores the titles and rebuilds the tiles inside one model reset; data() then goes from row
 * to tile and, for a title, by its index to the summary. Tiles hold indexes, not titles, so both
 * lists must change together.
 */
#include "screens/detail/related_titles_model.h"

#include "views/posters/video_grid_model.h"

namespace quenna {

QList<RelatedTile> RelatedTitlesModel::tilesFor(int titles, bool likeAd) {
    QList<RelatedTile> tiles;
    for (int i = 0; i < titles; ++i)
        tiles << RelatedTile{false, i};
    // With 10 titles the ad takes row 4, between titles 3 and 4; with 2 titles it comes last, in
    // row 2.
    if (likeAd && titles > 0)
        tiles.insert(likeAdPosition(titles), RelatedTile{true, -1});
    return tiles;
}

void RelatedTitlesModel::set(QList<VideoSummary> titles, bool likeAd) {
    if (titles == m_titles && likeAd == m_likeAd)
        return;
    // Taken before the tiles are rebuilt. Going from three titles to two plus the ad keeps three
    // rows, so countChanged stays silent.
    const int before = count();
    beginResetModel();
    m_titles = std::move(titles);
    m_likeAd = likeAd;
    m_tiles = tilesFor(int(m_titles.size()), likeAd);
    endResetModel();
    if (count() != before)
        Q_EMIT countChanged();
}

int RelatedTitlesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant RelatedTitlesModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const RelatedTile& tile = m_tiles.at(index.row());
    if (role == IsAdRole)
        return tile.isAd;
    // An ad's titleIndex is -1 and must not reach at(); an empty summary answers the title roles
    // instead.
    const VideoSummary video = tile.isAd ? VideoSummary{} : m_titles.at(tile.titleIndex);
    switch (role) {
    case VideoRole:
        return QVariant::fromValue(video);
    case NameRole:
        return video.name;
    case ImageRole:
        return video.image;
    case TypeRole:
        return video.type;
    case PidBadgeRole:
        return VideoGridModel::pidBadge(video);
    case DurationBadgeRole:
        return video.duration.trimmed();
    default:
        return {};
    }
}

QHash<int, QByteArray> RelatedTitlesModel::roleNames() const {
    return {{IsAdRole, "isAd"},
            {VideoRole, "video"},
            {NameRole, "name"},
            {ImageRole, "image"},
            {TypeRole, "type"},
            {PidBadgeRole, "pidBadge"},
            {DurationBadgeRole, "durationBadge"}};
}

} // namespace quenna
