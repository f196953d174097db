#pragma once
// Counts the change signals of every property of an object that has one: whether anything a view
// reads was announced, without naming each property.

#include <QMetaObject>
#include <QMetaProperty>
#include <QSignalSpy>
#include <memory>
#include <vector>

namespace testing_support {

class NotifySpy {
public:
    explicit NotifySpy(const QObject& target) {
        const QMetaObject* meta = target.metaObject();
        for (int i = 0; i < meta->propertyCount(); ++i)
            if (meta->property(i).hasNotifySignal())
                m_spies.push_back(std::make_unique<QSignalSpy>(&target, meta->property(i).notifySignal()));
    }
    qsizetype count() const {
        qsizetype total = 0;
        for (const auto& spy : m_spies)
            total += spy->count();
        return total;
    }

private:
    std::vector<std::unique_ptr<QSignalSpy>> m_spies;
};

} // namespace testing_support
