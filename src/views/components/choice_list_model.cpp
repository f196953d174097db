/*
 * Holds the title and subtitle rows of a choice list and replaces them as a whole. Setting an
 * equal list leaves the view untouched, because replaceRows() compares with Choice's own equality.
 */
#include "views/components/choice_list_model.h"

namespace quenna {

void ChoiceListModel::setChoices(QList<Choice> choices) {
    replaceRows(m_choices, std::move(choices));
}

QVariant ChoiceListModel::data(const QModelIndex& index, int role) const {
    // An index that is out of range or from another model yields an empty value.
    if (!validRow(index))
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
