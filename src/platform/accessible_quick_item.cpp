#include "platform/accessible_quick_item.h"

#include <QAccessible>
#include <QQuickItem>
#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qquickitem_p.h>

namespace quenna {

namespace {

class AccessibleQuickItem : public QAccessibleQuickItem {
public:
    explicit AccessibleQuickItem(QQuickItem* item) : QAccessibleQuickItem(item) {
        // Qt sends nothing when an item (or an ancestor) is disabled or enabled again.
        QObject::connect(item, &QQuickItem::enabledChanged, item, [item] {
            if (!QAccessible::isActive())
                return;
            QAccessible::State changed;
            changed.disabled = true;
            QAccessibleStateChangeEvent event(item, changed);
            QAccessible::updateAccessibility(&event);
        });
    }

    // Qt Quick 6.4 reads a range from "minimumValue" and "maximumValue", names that the controls
    // of Qt Quick Controls 2 do not have (theirs are "from" and "to"): every slider read 0 to 0.
    QVariant minimumValue() const override { return rangeEnd("from", QAccessibleQuickItem::minimumValue()); }
    QVariant maximumValue() const override { return rangeEnd("to", QAccessibleQuickItem::maximumValue()); }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleQuickItem::state();
        // isEnabled() is the effective flag: false inside a disabled ancestor too.
        if (!item()->isEnabled())
            state.disabled = true;
        return state;
    }

private:
    QVariant rangeEnd(const char* name, const QVariant& otherwise) const {
        const QVariant own = item()->property(name);
        return own.isValid() ? own : otherwise;
    }
};

// Answers where Qt Quick's own factory would make its generic item interface, for the same items;
// more specific classes (pages, the window) keep theirs, as they are asked for first.
QAccessibleInterface* accessibleQuickItemFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("QQuickItem"))
        return nullptr;
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item || !QQuickItemPrivate::get(item)->isAccessible)
        return nullptr;
    return new AccessibleQuickItem(item);
}

} // namespace

void installAccessibleQuickItems() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(accessibleQuickItemFactory);
}

} // namespace quenna
