/*
 * Serves a list of choices to a view as a flat model that is replaced whole, never edited row by
 * row.
 */
#include "views/components/choice_list_model.h"

namespace quenna {

void ChoiceListModel::setChoices(QList<Choice> choices) {
    // An equal list causes no reset, which would make the view rebuild its rows.
    if (choices == m_choices)
        return;
    beginResetModel();
    m_choices = std::move(choices);
    endResetModel();
}

int ChoiceListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_choices.size());
}

QVariant ChoiceListModel::data(const QModelIndex& index, int role) const {
    // Rejects out-of-range rows and other models' indexes, keeping at() within bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Choice& choice = m_choices.at(index.row());
    switch (role) {
    case TitleRole:
        return choice.title;
    case SubtitleRole:
        return choice.subtitle;
    default:
        return {};
    }
}

QHash<int, QByteArray> ChoiceListModel::roleNames() const {
    return {{TitleRole, "title"}, {SubtitleRole, "subtitle"}};
}

} // namespace quenna
