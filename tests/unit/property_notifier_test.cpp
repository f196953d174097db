// Each property that moved is told by its own signal, only then, also when a handler announces
// again or deletes the object.

#include "core/property_notifier.h"

#include <QObject>
#include <QPointer>
#include <QSignalSpy>
#include <gtest/gtest.h>

using quenna::PropertyNotifier;

namespace {

// A state whose two properties derive from one field, as the screens' states do.
class Counter : public QObject {
    Q_OBJECT
    Q_PROPERTY(int value READ value NOTIFY valueChanged)
    Q_PROPERTY(bool even READ even NOTIFY evenChanged)

public:
    Counter() { m_notifier.start(); }
    int value() const { return m_value; }
    bool even() const { return m_value % 2 == 0; }
    void set(int value) {
        m_value = value;
        m_notifier.announce();
    }

Q_SIGNALS:
    void valueChanged();
    void evenChanged();

private:
    int m_value = 0;
    PropertyNotifier m_notifier{*this, {"value", "even"}};
};

} // namespace

TEST(PropertyNotifier, SignalsOnlyWhatMoved) {
    Counter counter;
    QSignalSpy values(&counter, &Counter::valueChanged);
    QSignalSpy evens(&counter, &Counter::evenChanged);
    struct Step {
        int set;
        int values;
        int evens;
    };
    // 0 → 2 keeps it even; 2 → 3 moves both; 3 → 3 moves nothing.
    for (const Step step : {Step{2, 1, 0}, Step{3, 2, 1}, Step{3, 2, 1}, Step{4, 3, 2}}) {
        counter.set(step.set);
        EXPECT_EQ(values.count(), step.values) << step.set;
        EXPECT_EQ(evens.count(), step.evens) << step.set;
    }
}

TEST(PropertyNotifier, AHandlerMayAnnounceAgainOrDeleteTheObject) {
    auto* counter = new Counter;
    QSignalSpy evens(counter, &Counter::evenChanged);
    // A handler of the first signal moves the value again: each move is told once, in order.
    QMetaObject::Connection again = QObject::connect(counter, &Counter::valueChanged, counter, [&] {
        QObject::disconnect(again);
        counter->set(5);
    });
    counter->set(1);
    EXPECT_EQ(counter->value(), 5);
    EXPECT_EQ(evens.count(), 1);

    QObject::connect(counter, &Counter::valueChanged, counter, [&] { delete counter; });
    QPointer<Counter> alive(counter);
    counter->set(6); // the even signal is not sent to a deleted object
    EXPECT_TRUE(alive.isNull());
}

#include "property_notifier_test.moc"
