#pragma once
// The tiles of the settings destination as rows: label, icon, whether the tile can be used and
// whether it asks for attention. Rows keep their place; a change of state updates only the rows
// whose values moved, so that the view keeps its tiles (and the keyboard focus on them).

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quenna {

class SettingsTileModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The tiles are filled by the settings state")

public:
    struct Tile {
        QString label;
        QString icon; // a ligature name of the Material Icons font
        bool available = true;
        bool attention = false;
        bool operator==(const Tile&) const = default;
    };
    enum Roles { LabelRole = Qt::UserRole + 1, IconRole, AvailableRole, AttentionRole };

    using QAbstractListModel::QAbstractListModel;

    void setTiles(QList<Tile> tiles);
    const QList<Tile>& tiles() const { return m_tiles; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Tile> m_tiles;
};

} // namespace quenna
