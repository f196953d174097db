// Disabled controls reach screen readers as disabled, and a change of the flag is announced.

#include "platform/accessible_quick_item.h"

#include <QAccessible>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtGui/private/qguiapplication_p.h>
#include <gtest/gtest.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

using namespace quenna;

namespace {

// The items whose disabled state a state-change event announced, in order.
QList<QObject*> g_announced;

// A plain function with a global list, because installUpdateHandler takes a function pointer and a
// lambda with captures would not fit. changedStates() marks the bits that moved, not their new
// values, so enabling an item is recorded just like disabling it.
void recordStateChange(QAccessibleEvent* event) {
    if (event->type() == QAccessible::StateChanged &&
        static_cast<QAccessibleStateChangeEvent*>(event)->changedStates().disabled)
        g_announced.append(event->object());
}

// The items differ in where their disabled flag comes from. "on" can become disabled through the
// column alone, the others carry the flag themselves, and "plainOff" is a bare Item whose role
// comes from the Accessible attached properties instead of a control.
const char* const kView = R"(
import QtQuick
import QtQuick.Controls
Window {
    width: 300; height: 300
    Column {
        objectName: "column"
        Button { objectName: "off"; text: "清空"; enabled: false }
        Button { objectName: "on"; text: "上一页" }
        CheckBox { objectName: "checkedOff"; text: "跟随系统"; checked: true; enabled: false }
        Item {
            objectName: "plainOff"; width: 10; height: 10; enabled: false
            Accessible.role: Accessible.Button; Accessible.name: "刷新"
        }
        Slider { objectName: "volume"; from: 10; to: 100; value: 60 }
    }
}
)";

class AccessibleQuickItemTest : public testing::Test {
protected:
    void SetUp() override {
        // Comes before the view is loaded, because QAccessible keeps the interface it first made
        // for an object; one made earlier would stay in use.
        installAccessibleQuickItems();
        m_engine.loadData(kView);
        ASSERT_EQ(m_engine.rootObjects().size(), 1);
        m_window = qobject_cast<QQuickWindow*>(m_engine.rootObjects().first());
        ASSERT_NE(m_window, nullptr);
        QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
        ASSERT_NE(platform, nullptr);
        // As a screen reader arriving does: the controls then make themselves accessible.
        platform->setActive(true);
        m_previousHandler = QAccessible::installUpdateHandler(recordStateChange);
        // The list is global, so it may still hold what an earlier test recorded.
        g_announced.clear();
    }

    void TearDown() override {
        // The handler is process-wide and would go on recording during later tests.
        QAccessible::installUpdateHandler(m_previousHandler);
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
    }

    QQuickItem* item(const char* name) const { return m_window->findChild<QQuickItem*>(QLatin1String(name)); }

    QAccessible::State state(const char* name) const {
        // QAccessible owns the returned interface, so it is not deleted here. A misspelt name
        // finds no item, fails the expectation with that name and yields a state with no flags
        // set.
        QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(item(name));
        EXPECT_NE(interface, nullptr) << name;
        return interface ? interface->state() : QAccessible::State{};
    }

    QQmlApplicationEngine m_engine;
    QQuickWindow* m_window = nullptr;
    QAccessible::UpdateHandler m_previousHandler = nullptr;
};

TEST_F(AccessibleQuickItemTest, DisabledItemsReadAsDisabledAndKeepTheirOtherStates) {
    const struct {
        const char* name;
        bool disabled;
    } cases[] = {{"off", true}, {"on", false}, {"checkedOff", true}, {"plainOff", true}};
    for (const auto& c : cases)
        EXPECT_EQ(bool(state(c.name).disabled), c.disabled) << c.name;
    // The disabled flag has to be added to the control's own states, not put in their place.
    EXPECT_TRUE(state("checkedOff").checked);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(item("on"))->text(QAccessible::Name),
              QStringLiteral("上一页"));
}

TEST_F(AccessibleQuickItemTest, ChangesOfTheFlagAreAnnounced) {
    ASSERT_FALSE(state("on").disabled); // read once, as a screen reader would have
    // Only the column's own flag changes. The button inherits it, so its effective state moves
    // although nobody touched the button itself.
    item("column")->setEnabled(false);
    EXPECT_TRUE(state("on").disabled);
    EXPECT_TRUE(g_announced.contains(item("on")));

    g_announced.clear();
    item("column")->setEnabled(true);
    // This item needs both steps: its own flag was off, so enabling the column alone left it
    // disabled.
    item("off")->setEnabled(true);
    EXPECT_FALSE(state("on").disabled);
    EXPECT_FALSE(state("off").disabled);
    EXPECT_TRUE(g_announced.contains(item("on")));
    EXPECT_TRUE(g_announced.contains(item("off")));
    // Items whose effective flag did not move stay quiet.
    EXPECT_FALSE(g_announced.contains(item("plainOff")));
}

} // namespace

TEST_F(AccessibleQuickItemTest, SlidersReadTheirRange) {
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(item("volume"));
    ASSERT_NE(interface, nullptr);
    QAccessibleValueInterface* value = interface->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->minimumValue().toDouble(), 10.0);
    EXPECT_EQ(value->maximumValue().toDouble(), 100.0);
    EXPECT_EQ(value->currentValue().toDouble(), 60.0);
}
