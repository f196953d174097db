#pragma once
// Rows of a radio list dialog: a title and an optional subtitle each, filled by a screen state.

#include "views/components/counted_list_model.h"

#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quenna {

class ChoiceListModel : public quenna::CountedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Choice lists are filled by screen states")

public:
    struct Choice {
        QString title;
        QString subtitle;
        bool operator==(const Choice&) const = default;
    };
    enum Roles { TitleRole = Qt::UserRole + 1, SubtitleRole };

    using CountedListModel::CountedListModel;

    void setChoices(QList<Choice> choices);
    int count() const override { return int(m_choices.size()); }

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Choice> m_choices;
};

} // namespace quenna
