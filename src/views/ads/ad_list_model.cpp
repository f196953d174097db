#include "views/ads/ad_list_model.h"

#include "views/ads/ad_layout.h"

namespace quenna {

void AdListModel::set(QList<AdItem> items) {
    if (items == m_items)
        return;
    const int before = count();
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
    if (count() != before)
        Q_EMIT countChanged();
}

int AdListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant AdListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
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
    return {{ItemRole, "item"}, {LineRole, "line"}, {AccessibleNameRole, "accessibleName"}};
}

} // namespace quenna
