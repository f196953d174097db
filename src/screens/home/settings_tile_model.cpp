/*
 * Holds the settings tiles as a flat list model for QML and tells views about only the rows that
 * differ when a new list is set.
 */
#include "screens/home/settings_tile_model.h"

namespace quenna {

void SettingsTileModel::setTiles(QList<Tile> tiles) {
    // A changed length resets the whole model. With equal lengths, rows are compared one by one:
    // if the busy flag flips, rows 1 and 4 are signalled and the other delegates are left alone.
    if (tiles.size() != m_tiles.size()) {
        beginResetModel();
        m_tiles = std::move(tiles);
        endResetModel();
        return;
    }
    for (qsizetype row = 0; row < tiles.size(); ++row) {
        if (tiles[row] == m_tiles[row])
            continue;
        m_tiles[row] = std::move(tiles[row]);
        const QModelIndex changed = index(int(row));
        Q_EMIT dataChanged(changed, changed);
    }
}

int SettingsTileModel::rowCount(const QModelIndex& parent) const {
    // A valid parent has no children, as a flat list requires.
    return parent.isValid() ? 0 : int(m_tiles.size());
}

QVariant SettingsTileModel::data(const QModelIndex& index, int role) const {
    // Rejects invalid, foreign and out-of-range indexes, so at() below gets a valid row.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Tile& tile = m_tiles.at(index.row());
    switch (role) {
    case LabelRole:
        return tile.label;
    case IconRole:
        return tile.icon;
    case AvailableRole:
        return tile.available;
    case AttentionRole:
        return tile.attention;
    default:
        return {};
    }
}

QHash<int, QByteArray> SettingsTileModel::roleNames() const {
    // Named apart from the tile's own properties (text, icon, enabled), which the roles feed.
    return {{LabelRole, "tileLabel"},
            {IconRole, "tileIcon"},
            {AvailableRole, "tileAvailable"},
            {AttentionRole, "tileAttention"}};
}

} // namespace quenna
