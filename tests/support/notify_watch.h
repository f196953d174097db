#pragma once
// Watches the change signals of every property of an object, as a view bound to them would: counts
// them, and keeps the names of the properties whose signal came while their value stayed the same.

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>

namespace testing_support {

class NotifyWatch : public QObject {
    Q_OBJECT

public:
    explicit NotifyWatch(QObject& watched);

    int count() const { return m_count; }
    void clear();
    // Properties announced without a change of value, once each, in the order they were seen.
    QStringList unchangedAnnouncements() const { return m_unchanged; }

private Q_SLOTS:
    void onNotify();

private:
    QObject& m_watched;
    // Notify signal index → the properties it announces, with the value each held when last read.
    QHash<int, QList<int>> m_properties;
    QHash<int, QVariant> m_values;
    QStringList m_unchanged;
    int m_count = 0;
};

} // namespace testing_support
