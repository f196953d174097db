#pragma once
// Which page numbers a pagination bar offers around the current page.

#include <QList>

namespace quenna {

// The ascending page numbers of a window of up to size chips around current (clamped to
// 1..count), kept inside 1..count; a count below 1 counts as one page.
QList<int> pageWindow(int current, int count, int size);

} // namespace quenna
