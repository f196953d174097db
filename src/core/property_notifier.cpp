#include "core/property_notifier.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

namespace quenna {

PropertyNotifier::PropertyNotifier(QObject& owner, std::initializer_list<const char*> names)
    : m_owner(owner) {
    const QMetaObject* meta = owner.metaObject();
    for (const char* name : names) {
        const int index = meta->indexOfProperty(name);
        Q_ASSERT_X(index >= 0, "PropertyNotifier", name);
        Q_ASSERT_X(meta->property(index).hasNotifySignal(), "PropertyNotifier", name);
        m_watched.append({meta->property(index), {}});
    }
}

void PropertyNotifier::start() {
    for (Watched& watched : m_watched)
        watched.value = watched.property.read(&m_owner);
    m_started = true;
}

void PropertyNotifier::announce() {
    if (!m_started)
        return;
    const QPointer<QObject> alive(&m_owner);
    // The owner (and this notifier with it) may be gone after any signal.
    for (qsizetype i = 0; alive && i < m_watched.size(); ++i) {
        QVariant now = m_watched[i].property.read(&m_owner);
        if (now == m_watched[i].value)
            continue;
        // Stored before the signal, so that an announcement from a handler sees it as told.
        m_watched[i].value = std::move(now);
        m_watched[i].property.notifySignal().invoke(&m_owner, Qt::DirectConnection);
    }
}

} // namespace quenna
