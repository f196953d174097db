#pragma once
// Announces, each by its own NOTIFY signal, the properties of a state object whose values moved
// since the last announcement. For states whose many properties derive from a few fields (a
// loading flag, an error, the shown destination): a change calls announce() rather than working
// out by hand which of the derived values it moved, and a binding is re-evaluated only when its
// own value moved.

#include <QList>
#include <QMetaProperty>
#include <QVariant>
#include <initializer_list>

class QObject;

namespace quenna {

class PropertyNotifier {
public:
    // Watches the named properties of owner (each must have a NOTIFY signal of its own). The
    // first values are read by start(), once the owner is fully made.
    PropertyNotifier(QObject& owner, std::initializer_list<const char*> names);

    void start();
    // Signals every watched property whose value differs from the one last announced. Safe to
    // call from a handler of one of those signals, and when a handler deletes the owner.
    void announce();

private:
    struct Watched {
        QMetaProperty property;
        QVariant value;
    };
    QObject& m_owner;
    QList<Watched> m_watched;
    bool m_started = false;
};

} // namespace quenna
