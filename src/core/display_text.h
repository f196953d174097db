#pragma once
// Text from a catalog server made safe to show: control characters (NUL included) are dropped,
// because Qt's text layout draws them as boxes and the accessibility bus cannot carry NUL at all.

#include <QString>
#include <QStringView>

namespace quenna {

// One line: tabs and line breaks become single spaces, other control characters go.
QString singleLineText(QStringView text);
// Running text: line breaks stay, tabs become spaces, other control characters go.
QString runningText(QStringView text);
// At most maxLength characters, the last of them "…" when the text was longer; never cuts a
// character made of two UTF-16 units in half.
QString boundedText(QStringView text, qsizetype maxLength);

} // namespace quenna
