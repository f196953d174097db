/*
 * Builds the cells of a video grid, titles with poster ads among them, and works out columns and
 * cell size from the available width. The setters store new titles, ads, orientation or width;
 * mix() then gets the wanted order from mixPosterAds, and remix() turns the current rows into it
 * one at a time. A different title list resets the model instead, since remix() matches titles by
 * position alone. m_mixedColumns holds the column count of the last mix, so a resize reorders rows
 * only when that count has changed.
 */
#include "views/posters/video_grid_model.h"

#include "services/ad_service.h"

#include <algorithm>
#include <cmath>

namespace quenna {

// A group that still holds ads is left alone, so calling this again does not swap them. Portrait
// empties the poster group, so the next landscape call picks a new one; banners are kept in both
// orientations.
void fillPageAds(AdService& ads, bool portrait, QList<AdItem>& posterAds, QList<AdItem>& bannerAds) {
    constexpr int kPosterAdLimit = 5;
    constexpr int kBannerAdLimit = 2;
    if (portrait)
        posterAds.clear();
    else if (posterAds.isEmpty())
        posterAds = ads.pick(AdGroup::poster, kPosterAdLimit);
    if (bannerAds.isEmpty())
        bannerAds = ads.pick(AdGroup::banner, kBannerAdLimit);
}

QList<GridEntry> mixPosterAds(const QList<VideoSummary>& videos, const QList<AdItem>& posterAds,
                              int columns) {
    QList<GridEntry> result;
    result.reserve(videos.size() + 5);
    const auto copy = [&] {
        for (const VideoSummary& video : videos)
            result.append(video);
        return result;
    };
    if (posterAds.isEmpty() || videos.isEmpty())
        return copy();
    const qsizetype wanted = videos.size() >= 15 ? 5 : std::min<qsizetype>(3, posterAds.size());
    const QList<AdItem> ads = posterAds.mid(0, wanted);
    if (ads.isEmpty())
        return copy();

    const qsizetype length = videos.size();
    const qsizetype first = std::min<qsizetype>(columns, length);
    // first + 1 keeps ad 2 at least one title behind ad 1. With 12 titles and 4 columns, first is
    // 4 and second is max(5, 8) = 8, so the ads land in cells 4 and 9. With 5 titles, second is
    // max(5, 1) = 5, which the loop never reaches, so ad 2 is appended after it.
    const qsizetype second = std::max<qsizetype>(first + 1, length - columns);
    bool firstPlaced = false;
    bool secondPlaced = false;
    for (qsizetype i = 0; i < length; ++i) {
        if (i == first) {
            result.append(ads[0]);
            firstPlaced = true;
        }
        if (i == second && ads.size() >= 2) {
            result.append(ads[1]);
            secondPlaced = true;
        }
        result.append(videos[i]);
    }
    // A list no longer than one row has first equal to length, past the loop's last index, so ad 1
    // still has to be added here, ahead of ad 2.
    if (first >= length && !firstPlaced)
        result.append(ads[0]);
    if (ads.size() >= 2 && !secondPlaced)
        result.append(ads[1]);
    for (qsizetype i = 2; i < ads.size(); ++i)
        result.append(ads[i]);
    return result;
}

int VideoGridModel::landscapeColumns(double width) {
    if (width >= 1500)
        return 6;
    if (width >= 1180)
        return 5;
    if (width >= 900)
        return 4;
    if (width >= 620)
        return 3;
    return 2;
}

double VideoGridModel::landscapeCellHeight(double width, int columns) {
    const double cell = (width - (columns - 1) * kSpacing) / columns;
    return cell * 9.0 / 16.0 + 68.0;
}

int VideoGridModel::portraitColumns(double width) {
    // A column counts with its spacing, 222 in all: width 500 gives 2.25, rounded up to 3. Width 0
    // gives 0, which max() lifts to 1 so that cellWidth() does not divide by zero.
    return std::max(1, int(std::ceil(width / (kPortraitMaxColumnWidth + kSpacing))));
}

int VideoGridModel::columns() const {
    return m_portrait ? portraitColumns(m_width) : landscapeColumns(m_width);
}

double VideoGridModel::cellWidth() const {
    const int count = columns();
    return std::max(0.0, (m_width - (count - 1) * kSpacing) / count);
}

double VideoGridModel::cellHeight() const {
    return m_portrait ? kPortraitCellHeight : landscapeCellHeight(m_width, columns());
}

void VideoGridModel::setVideos(QList<VideoSummary> videos) {
    if (videos == m_videos) {
        remix();
        return;
    }
    // Another list of titles is another page: its cells start afresh.
    const int oldCount = count();
    beginResetModel();
    m_videos = std::move(videos);
    m_entries = mix();
    endResetModel();
    if (oldCount != count())
        Q_EMIT countChanged();
}

void VideoGridModel::setPosterAds(QList<AdItem> ads) {
    if (ads == m_posterAds)
        return;
    m_posterAds = std::move(ads);
    remix();
}

void VideoGridModel::setPortrait(bool portrait) {
    if (portrait == m_portrait)
        return;
    m_portrait = portrait;
    Q_EMIT geometryChanged();
    remix();
}

void VideoGridModel::setAvailableWidth(double width) {
    // qFuzzyCompare is relative and of no use against 0, the initial width; adding 1 to both sides
    // avoids that.
    if (qFuzzyCompare(width + 1, m_width + 1))
        return;
    m_width = width;
    Q_EMIT geometryChanged();
    // Ads move only when the column count changes, not on every pixel of a resize.
    if (!m_portrait && !m_posterAds.isEmpty() && columns() != m_mixedColumns)
        remix();
}

QList<GridEntry> VideoGridModel::mix() {
    m_mixedColumns = columns();
    return mixPosterAds(m_videos, m_portrait ? QList<AdItem>{} : m_posterAds, m_mixedColumns);
}

void VideoGridModel::remix() {
    // The titles stay; only ads come, go or move. Changing the rows one by one, rather than
    // resetting, keeps every title's cell, its picture and the scroll position.
    const int oldCount = count();
    const QList<GridEntry> target = mix();

    // Where each current entry ends up in target, or -1 when it leaves: the n-th title stays the
    // n-th title, and the n-th copy of an ad is the n-th copy of that ad.
    QList<qsizetype> destination(m_entries.size(), -1);
    QList<bool> claimed(target.size(), false);
    qsizetype nextVideo = 0;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const bool isAd = std::holds_alternative<AdItem>(m_entries[i]);
        // Titles are matched by kind alone, searching onward from the last match, which keeps
        // their order. Ads are compared by value from the start, as they may have moved.
        for (qsizetype j = isAd ? 0 : nextVideo; j < target.size(); ++j) {
            const bool same =
                isAd ? target[j] == m_entries[i] : std::holds_alternative<VideoSummary>(target[j]);
            if (claimed[j] || !same)
                continue;
            claimed[j] = true;
            destination[i] = j;
            if (!isAd)
                nextVideo = j + 1;
            break;
        }
    }

    // Going backwards keeps the indexes still to be visited valid. destination loses the same
    // item, so the two lists stay parallel.
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
        if (destination[i] >= 0)
            continue;
        beginRemoveRows({}, int(i), int(i));
        m_entries.removeAt(i);
        destination.removeAt(i);
        endRemoveRows();
    }
    // Every row before `row` already holds its final entry: bring the one that belongs at `row`
    // up from further down, or insert it when it is new.
    for (qsizetype row = 0; row < target.size(); ++row) {
        if (row < destination.size() && destination[row] == row)
            continue;
        // The values in destination are rows of target, so they stay right while rows shift.
        // Twelve titles with 3 ads going from 4 to 3 columns need just two moves, 4 to 3 and 10 to
        // 9. A result of -1 means that no current entry belongs here.
        const qsizetype from = destination.indexOf(row, row);
        if (from > row) {
            beginMoveRows({}, int(from), int(from), {}, int(row));
            m_entries.move(from, row);
            destination.move(from, row);
            endMoveRows();
        } else {
            beginInsertRows({}, int(row), int(row));
            m_entries.insert(row, target[row]);
            destination.insert(row, row);
            endInsertRows();
        }
    }
    Q_ASSERT(m_entries == target);
    if (oldCount != count())
        Q_EMIT countChanged();
}

int VideoGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QString VideoGridModel::pidBadge(const VideoSummary& video) {
    return video.pid > 0 ? QStringLiteral("云播") + QString::number(video.pid) : QString();
}

QVariant VideoGridModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const GridEntry& entry = m_entries.at(index.row());
    if (role == IsAdRole)
        return std::holds_alternative<AdItem>(entry);
    if (const AdItem* ad = std::get_if<AdItem>(&entry)) {
        if (role == AdRole)
            return QVariant::fromValue(*ad);
        if (role == ReservedAdRole)
            return isReserved(*ad);
        // The other title roles still answer for an ad, with a blank title or an empty string
        // instead of an invalid value.
        return role == VideoRole ? QVariant::fromValue(VideoSummary{}) : QVariant(QString());
    }
    const VideoSummary& video = std::get<VideoSummary>(entry);
    switch (role) {
    case VideoRole:
        return QVariant::fromValue(video);
    case AdRole:
        return QVariant::fromValue(AdItem{});
    case NameRole:
        return video.name;
    case ImageRole:
        return video.image;
    case TypeRole:
        return video.type;
    case PidBadgeRole:
        return pidBadge(video);
    case DurationBadgeRole:
        return video.duration.trimmed();
    case ReservedAdRole:
        return false;
    default:
        return {};
    }
}

QHash<int, QByteArray> VideoGridModel::roleNames() const {
    return {{IsAdRole, "isAd"},
            {VideoRole, "video"},
            {AdRole, "ad"},
            {NameRole, "name"},
            {ImageRole, "image"},
            {TypeRole, "type"},
            {PidBadgeRole, "pidBadge"},
            {DurationBadgeRole, "durationBadge"},
            {ReservedAdRole, "reservedAd"}};
}

} // namespace quenna
