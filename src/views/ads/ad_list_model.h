#pragma once
// A list of ads shown one per row, such as the text ads of a detail page: each row is the ad
// itself, the line it shows and the name a screen reader gives it.

#include "models/ad_item.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace quenna {

class AdListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Ad lists come from the screens that pick them")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Roles { ItemRole = Qt::UserRole + 1, LineRole, AccessibleNameRole };

    using QAbstractListModel::QAbstractListModel;

    // Replaces the rows when the ads differ from those shown.
    void set(QList<AdItem> items);
    const QList<AdItem>& items() const { return m_items; }
    int count() const { return int(m_items.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<AdItem> m_items;
};

} // namespace quenna
