#pragma once
// The filter links of the title shown on a detail page, one chip per row: its kind, icon and
// value.

#include "screens/detail/filter_link.h"
#include "views/components/counted_list_model.h"

#include <QList>
#include <QtQml/qqmlregistration.h>

namespace quenna {

class FilterLinksModel : public quenna::CountedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The filter links come from the detail screen's title actions")

public:
    enum Roles { KindRole = Qt::UserRole + 1, IconRole, ValueRole };

    using CountedListModel::CountedListModel;

    // Replaces the rows when the links differ from those shown.
    void set(QList<FilterLink> links);
    int count() const override { return int(m_links.size()); }

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<FilterLink> m_links;
};

} // namespace quenna
