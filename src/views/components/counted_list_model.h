#pragma once
// The common part of the small list models that a view shows whole: a count the view can bind to
// and the replacement of all rows at once, announced only when the rows differ. Subclasses name it
// with its namespace (quenna::CountedListModel): the QML type registrar of Qt 6.4 does not find an
// unqualified base, and QML would not see the count.

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>
#include <utility>

namespace quenna {

class CountedListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;

    virtual int count() const = 0;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count(); }

Q_SIGNALS:
    void countChanged();

protected:
    // Puts next in place of rows when they differ, as one reset of the model.
    template <typename List> void replaceRows(List& rows, List next) {
        if (next == rows)
            return;
        const int before = count();
        beginResetModel();
        rows = std::move(next);
        endResetModel();
        if (count() != before)
            Q_EMIT countChanged();
    }
    bool validRow(const QModelIndex& index) const {
        return checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid);
    }
};

} // namespace quenna
