#pragma once
// Rules about text that several views share, so that tests can check them without a window.

#include "core/display_text.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quenna {

class ViewRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The tooltip of a title cut short on a card: the whole title, up to a length a tooltip can
    // show (a catalog may send a title of thousands of characters).
    static constexpr qsizetype kToolTipLength = 200;
    Q_INVOKABLE static QString toolTipText(const QString& text) { return boundedText(text, kToolTipLength); }
};

} // namespace quenna
