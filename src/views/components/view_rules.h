#pragma once
// Layout thresholds shared by several views, so that the views only lay out and tests can check
// the thresholds without a window.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quenna {

class ViewRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // From 700 logical pixels a panel is a dialog, below it a bottom sheet.
    Q_INVOKABLE static bool panelIsDialog(double windowWidth) { return windowWidth >= 700; }
};

} // namespace quenna
