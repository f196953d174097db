#include "screens/detail/filter_links_model.h"

namespace quenna {

void FilterLinksModel::set(QList<FilterLink> links) {
    if (links == m_links)
        return;
    const int before = count();
    beginResetModel();
    m_links = std::move(links);
    endResetModel();
    if (count() != before)
        Q_EMIT countChanged();
}

int FilterLinksModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant FilterLinksModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const FilterLink& link = m_links.at(index.row());
    switch (role) {
    case KindRole:
        return link.kind;
    case IconRole:
        return link.icon;
    case ValueRole:
        return link.value;
    default:
        return {};
    }
}

QHash<int, QByteArray> FilterLinksModel::roleNames() const {
    return {{KindRole, "kind"}, {IconRole, "iconName"}, {ValueRole, "value"}};
}

} // namespace quenna
