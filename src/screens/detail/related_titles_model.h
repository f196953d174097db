#pragma once
// The tiles of the detail screen's "猜你喜欢" grid: the related titles, with the like ad among them
// when there is one to show.

#include "models/video_summary.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>
#include <algorithm>

namespace quenna {

// One tile: a title (its index in the related list) or the like ad.
struct RelatedTile {
    bool isAd = false;
    int titleIndex = -1;
    bool operator==(const RelatedTile&) const = default;
};

class RelatedTitlesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The related titles come from the detail screen's state")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Roles {
        IsAdRole = Qt::UserRole + 1,
        VideoRole,
        NameRole,
        ImageRole,
        TypeRole,
        PidBadgeRole,
        DurationBadgeRole
    };

    using QAbstractListModel::QAbstractListModel;

    // The like ad sits at min(n, 4); the titles after it move on by one. No titles, no ad.
    static int likeAdPosition(int titles) { return std::min(titles, 4); }
    static QList<RelatedTile> tilesFor(int titles, bool likeAd);

    // Replaces the tiles when the titles or the ad's place changed.
    void set(QList<VideoSummary> titles, bool likeAd);
    int count() const { return int(m_tiles.size()); }
    const QList<RelatedTile>& tiles() const { return m_tiles; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<VideoSummary> m_titles;
    bool m_likeAd = false;
    QList<RelatedTile> m_tiles;
};

} // namespace quenna
