#pragma once
// A list of ads shown one per row, such as the text ads of a detail page: each row is the ad
// itself, the line it shows and the name a screen reader gives it.

#include "models/ad_item.h"
#include "views/components/counted_list_model.h"

#include <QList>
#include <QtQml/qqmlregistration.h>

namespace quenna {

class AdListModel : public quenna::CountedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Ad lists come from the screens that pick them")

public:
    enum Roles { ItemRole = Qt::UserRole + 1, LineRole, AccessibleNameRole };

    using CountedListModel::CountedListModel;

    // Replaces the rows when the ads differ from those shown.
    void set(QList<AdItem> items);
    int count() const override { return int(m_items.size()); }

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<AdItem> m_items;
};

} // namespace quenna
