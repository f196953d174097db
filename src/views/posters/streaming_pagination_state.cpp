/*
 * Derives the content of a pagination bar from the page, the counts, the busy flag and the width.
 * The derived values are computed on each read and not stored, so they follow the inputs. A setter
 * stores its value first and then calls the notifier, which needs the new state to find what
 * moved.
 */
#include "views/posters/streaming_pagination_state.h"

#include <algorithm>
#include <cmath>

namespace quenna {

StreamingPaginationState::StreamingPaginationState(QObject* parent)
    : QObject(parent)
    , m_notifier(*this, {"currentPage", "pageCount", "totalCount", "busy", "availableWidth", "shown", "page",
                         "chips", "previousEnabled", "nextEnabled", "summary"}) {
    m_notifier.start();
}

void StreamingPaginationState::setCurrentPage(int page) {
    if (page == m_currentPage)
        return;
    m_currentPage = page;
    m_notifier.announce();
}

void StreamingPaginationState::setPageCount(int count) {
    if (count == m_pageCount)
        return;
    m_pageCount = count;
    m_notifier.announce();
}

void StreamingPaginationState::setTotalCount(int total) {
    if (total == m_totalCount)
        return;
    m_totalCount = total;
    m_notifier.announce();
}

void StreamingPaginationState::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    m_notifier.announce();
}

void StreamingPaginationState::setAvailableWidth(double width) {
    // NaN never equals itself, so the second test is what recognises a repeated NaN as no change.
    if (width == m_width || (std::isnan(width) && std::isnan(m_width)))
        return;
    // Going from 700 to 900 keeps 7 chips, so nothing is announced; 900 to 1000 moves to 10.
    const bool windowChanges = windowSize(width) != windowSize(m_width);
    m_width = width;
    if (windowChanges)
        m_notifier.announce();
}

int StreamingPaginationState::page() const {
    // The inner maximum keeps the upper bound at 1 for an empty list, since std::clamp needs
    // ordered bounds.
    return std::clamp(m_currentPage, 1, std::max(m_pageCount, 1));
}

QString StreamingPaginationState::summary() const {
    QString line = QString::number(page()) + QStringLiteral(" / ") + QString::number(m_pageCount);
    if (m_totalCount >= 0)
        line += QStringLiteral(" · 共") + QString::number(m_totalCount) + QStringLiteral("条");
    return line;
}

QList<PageChip> StreamingPaginationState::pageChips() const {
    QList<PageChip> chips;
    // pageWindow() clamps the current page just as page() does, so exactly one chip is selected.
    for (int number : pages())
        chips.append({number, number == page(), !m_busy && number != page()});
    return chips;
}

QVariantList StreamingPaginationState::chips() const {
    QVariantList list;
    for (const PageChip& chip : pageChips())
        list.append(QVariant::fromValue(chip));
    return list;
}

int StreamingPaginationState::windowSize(double width) {
    // Tested first, as minus infinity would otherwise count as below 420.
    if (std::isnan(width) || std::isinf(width))
        return 10;
    if (width < 420)
        return 3;
    if (width < 680)
        return 5;
    if (width < 980)
        return 7;
    return 10;
}

} // namespace quenna
