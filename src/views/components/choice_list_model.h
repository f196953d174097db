#pragma once
// Rows of a radio list dialog: a title and an optional subtitle each, filled by a screen state.

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quenna {

class ChoiceListModel : public QAbstractListModel {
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

    using QAbstractListModel::QAbstractListModel;

    void setChoices(QList<Choice> choices);
    const QList<Choice>& choices() const { return m_choices; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Choice> m_choices;
};

} // namespace quenna
