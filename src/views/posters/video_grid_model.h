#pragma once
// The cells of a video grid: the titles of a page with the page's poster ads mixed in, and the
// grid's geometry for the width it has. The mixed list is made once per list, ads and column
// count, never per cell.

#include "models/ad_item.h"
#include "models/video_summary.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>
#include <variant>

namespace quenna {

using GridEntry = std::variant<VideoSummary, AdItem>;

// Ad 1 after the first row, ad 2 before the last row (right after the title following ad 1 on
// short lists), ads 3 to 5 at the end; at most 3 ads unless the list holds 15 titles or more.
QList<GridEntry> mixPosterAds(const QList<VideoSummary>& videos, const QList<AdItem>& posterAds, int columns);

class AdService;

// A page's ads: up to five poster ads (none on a portrait page) and two banners, each group kept
// while it lasts and picked from the ad store when it is empty.
void fillPageAds(AdService& ads, bool portrait, QList<AdItem>& posterAds, QList<AdItem>& bannerAds);

class VideoGridModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A video grid's cells come from its screen state")
    Q_PROPERTY(double availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY geometryChanged)
    Q_PROPERTY(bool portrait READ portrait NOTIFY geometryChanged)
    Q_PROPERTY(int columns READ columns NOTIFY geometryChanged)
    Q_PROPERTY(double cellWidth READ cellWidth NOTIFY geometryChanged)
    Q_PROPERTY(double cellHeight READ cellHeight NOTIFY geometryChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    static constexpr double kSpacing = 12;
    static constexpr double kPortraitMaxColumnWidth = 210;
    static constexpr double kPortraitCellHeight = 350;

    enum Roles {
        IsAdRole = Qt::UserRole + 1,
        VideoRole,
        AdRole,
        NameRole,
        ImageRole,
        TypeRole,
        PidBadgeRole,
        DurationBadgeRole,
        ReservedAdRole
    };

    using QAbstractListModel::QAbstractListModel;

    // 6 columns from 1500 logical pixels, 5 from 1180, 4 from 900, 3 from 620, else 2.
    static int landscapeColumns(double width);
    // A 16:9 picture over two text lines of 68 logical pixels.
    static double landscapeCellHeight(double width, int columns);
    // As many columns as fit at most 210 wide, at least one.
    static int portraitColumns(double width);

    // Stand-ins for the two poster ads mixed in among the titles, while the ads are still on their
    // way: ads without a mark, which no pack holds.
    static QList<AdItem> reservedPosterAds() { return {AdItem{}, AdItem{}}; }
    static bool isReserved(const AdItem& ad) { return ad.mark.isEmpty(); }
    // A card's cloud badge: "云播" and the play id, or nothing without one.
    static QString pidBadge(const VideoSummary& video);

    void setVideos(QList<VideoSummary> videos);
    void setPosterAds(QList<AdItem> ads);
    // Portrait grids show only titles, never ads.
    void setPortrait(bool portrait);

    double availableWidth() const { return m_width; }
    void setAvailableWidth(double width);
    bool portrait() const { return m_portrait; }
    int columns() const;
    double cellWidth() const;
    double cellHeight() const;
    int count() const { return int(m_entries.size()); }
    const QList<GridEntry>& entries() const { return m_entries; }
    const QList<VideoSummary>& videos() const { return m_videos; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void geometryChanged();
    void countChanged();

private:
    // The entries for the current titles, ads and column count.
    QList<GridEntry> mix();
    // Moves the rows to the current mix, row by row, for the same titles.
    void remix();

    QList<VideoSummary> m_videos;
    QList<AdItem> m_posterAds;
    QList<GridEntry> m_entries;
    double m_width = 0;
    bool m_portrait = false;
    int m_mixedColumns = -1;
};

} // namespace quenna
