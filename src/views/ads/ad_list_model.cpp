/*
 * Serves ads to a view by row, working out the line and accessible name through AdLayout on each
 * request instead of storing them.
 */
#include "views/ads/ad_list_model.h"

#include "views/ads/ad_layout.h"

namespace quenna {

void AdListModel::set(QList<AdItem> items) {
    replaceRows(m_items, std::move(items));
}

QVariant AdListModel::data(const QModelIndex& index, int role) const {
    if (!validRow(index))
        return {};
    const AdItem& item = m_items.at(index.row());
    switch (role) {
    case ItemRole:
        return QVariant::fromValue(item);
    case LineRole:
        return AdLayout::textLine(item);
    case AccessibleNameRole:
        return AdLayout::accessibleName(item);
    default:
        return {};
    }
}

QHash<int, QByteArray> AdListModel::roleNames() const {
    // Delegates bind to these names; a new role needs an entry here and a case in data().
    return {{ItemRole, "item"}, {LineRole, "line"}, {AccessibleNameRole, "accessibleName"}};
}

} // namespace quenna
