/*
 * Connects each distinct notify signal of the watched object to one slot, which rereads the
 * properties behind that signal and compares them with the values last seen.
 */
#include "support/notify_watch.h"

#include <QMetaMethod>
#include <QMetaProperty>

namespace testing_support {

NotifyWatch::NotifyWatch(QObject& watched) : m_watched(watched) {
    const QMetaObject* meta = watched.metaObject();
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("onNotify()"));
    // Starting at propertyOffset() leaves out inherited properties such as objectName.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!property.hasNotifySignal())
            continue;
        const int signal = property.notifySignalIndex();
        // One connection per signal, or a signal shared by two properties would be counted twice
        // per emission.
        if (!m_properties.contains(signal))
            connect(&watched, property.notifySignal(), this, slot);
        m_properties[signal] << i;
        m_values.insert(i, property.read(&watched));
    }
}

// Keeps m_values, so later signals are still compared with the last value read.
void NotifyWatch::clear() {
    m_count = 0;
    m_unchanged.clear();
}

void NotifyWatch::onNotify() {
    ++m_count;
    bool moved = false;
    QStringList names;
    for (const int index : m_properties.value(senderSignalIndex())) {
        const QMetaProperty property = m_watched.metaObject()->property(index);
        const QVariant value = property.read(&m_watched);
        // If A and B share a signal and only A changes, neither is recorded; if neither changes,
        // both are.
        moved = moved || value != m_values.value(index);
        m_values.insert(index, value);
        names << QString::fromLatin1(property.name());
    }
    // A signal shared by several properties is due when any of them moved.
    if (!moved)
        for (const QString& name : names)
            if (!m_unchanged.contains(name))
                m_unchanged << name;
}

} // namespace testing_support
