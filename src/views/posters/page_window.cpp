/*
 * Centres a run of page numbers on the current page and shifts it back inside the ends.
 */
#include "views/posters/page_window.h"

#include <algorithm>

namespace quenna {

QList<int> pageWindow(int current, int count, int size) {
    const int n = std::max(count, 1);
    const int c = std::clamp(current, 1, n);
    const int w = std::min(size, n);
    const int start = std::max(c - w / 2, 1);
    // Page 11 of 12 with size 5 starts at 9, would end at 13, and slides back to 8..12.
    const int first = start + w - 1 <= n ? start : std::max(n - w + 1, 1);
    QList<int> pages;
    for (int number = first; number < first + w; ++number)
        pages.append(number);
    return pages;
}

} // namespace quenna
