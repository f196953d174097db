#pragma once
// The rules of the pagination bar under every paged list: which page chips to show for the width
// the bar has, which controls are enabled, and the summary line. The owning screen keeps the page
// number and does the loading; this object holds nothing of its own between builds.

#include "core/property_notifier.h"
#include "views/posters/page_window.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quenna {

// One page chip of the bar.
struct PageChip {
    Q_GADGET
    QML_VALUE_TYPE(pageChip)
    Q_PROPERTY(int number MEMBER number)
    Q_PROPERTY(bool selected MEMBER selected)
    Q_PROPERTY(bool enabled MEMBER enabled)

public:
    int number = 0;
    bool selected = false;
    bool enabled = false;
    bool operator==(const PageChip&) const = default;
};

class StreamingPaginationState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int currentPage READ currentPage WRITE setCurrentPage NOTIFY currentPageChanged)
    Q_PROPERTY(int pageCount READ pageCount WRITE setPageCount NOTIFY pageCountChanged)
    Q_PROPERTY(int totalCount READ totalCount WRITE setTotalCount NOTIFY totalCountChanged)
    Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY busyChanged)
    // The width the bar may use; not a number or infinite means unbounded.
    Q_PROPERTY(double availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY availableWidthChanged)

    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(int page READ page NOTIFY pageChanged)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY chipsChanged)
    Q_PROPERTY(bool previousEnabled READ previousEnabled NOTIFY previousEnabledChanged)
    Q_PROPERTY(bool nextEnabled READ nextEnabled NOTIFY nextEnabledChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY summaryChanged)

public:
    explicit StreamingPaginationState(QObject* parent = nullptr);

    int currentPage() const { return m_currentPage; }
    void setCurrentPage(int page);
    int pageCount() const { return m_pageCount; }
    void setPageCount(int count);
    int totalCount() const { return m_totalCount; }
    void setTotalCount(int total);
    bool busy() const { return m_busy; }
    void setBusy(bool busy);
    double availableWidth() const { return m_width; }
    void setAvailableWidth(double width);

    // The bar takes no space at all for one page or none.
    bool shown() const { return m_pageCount > 1; }
    // The current page clamped to 1..pageCount.
    int page() const;
    QList<int> pages() const { return pageWindow(m_currentPage, m_pageCount, windowSize(m_width)); }
    bool previousEnabled() const { return !m_busy && page() >= 2; }
    bool nextEnabled() const { return !m_busy && page() < m_pageCount; }
    // "3 / 12 · 共280条", or "3 / 12" when the total is unknown (negative).
    QString summary() const;
    // One chip per page of the window: the current one selected, each enabled when the bar is
    // not busy and it is not the current page.
    QList<PageChip> pageChips() const;
    QVariantList chips() const;

    // 3 below 420, 5 below 680, 7 below 980, otherwise (or unbounded) 10.
    static int windowSize(double width);

Q_SIGNALS:
    void currentPageChanged();
    void pageCountChanged();
    void totalCountChanged();
    void busyChanged();
    void availableWidthChanged();
    void shownChanged();
    void pageChanged();
    void chipsChanged();
    void previousEnabledChanged();
    void nextEnabledChanged();
    void summaryChanged();

private:
    int m_currentPage = 1;
    int m_pageCount = 0;
    int m_totalCount = -1;
    bool m_busy = false;
    double m_width = 0;
    // Announces each property whose value moved, by its own signal.
    PropertyNotifier m_notifier;
};

} // namespace quenna
