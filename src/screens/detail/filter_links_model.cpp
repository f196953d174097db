/*
 * Serves a title's filter links to QML as a flat list, one row per link, each role read straight
 * from the stored link.
 */
#include "screens/detail/filter_links_model.h"

namespace quenna {

void FilterLinksModel::set(QList<FilterLink> links) {
    replaceRows(m_links, std::move(links));
}

QVariant FilterLinksModel::data(const QModelIndex& index, int role) const {
    if (!validRow(index))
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
    // The icon goes out as "iconName", not "icon" as on FilterLink itself, so delegates must use
    // that name.
    return {{KindRole, "kind"}, {IconRole, "iconName"}, {ValueRole, "value"}};
}

} // namespace quenna
