#pragma once
// The filter links of the title shown on a detail page, one chip per row: its kind, icon and
// value.

#include "screens/detail/filter_link.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace quenna {

class FilterLinksModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The filter links come from the detail screen's title actions")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Roles { KindRole = Qt::UserRole + 1, IconRole, ValueRole };

    using QAbstractListModel::QAbstractListModel;

    // Replaces the rows when the links differ from those shown.
    void set(QList<FilterLink> links);
    const QList<FilterLink>& links() const { return m_links; }
    int count() const { return int(m_links.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<FilterLink> m_links;
};

} // namespace quenna
