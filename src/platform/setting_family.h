#pragma once
// A family of stored settings that share a key prefix, one per source or per episode: the prefix,
// the kind and the default are declared once, and at() names one member by the parts after the
// prefix ("streaming.progress." + source + '.' + video + '.' + episode).

#include "platform/setting.h"

#include <QString>
#include <QStringView>

namespace quenna {

template <typename T> class SettingFamily {
public:
    SettingFamily(QString prefix, T fallback)
        : m_prefix(std::move(prefix)), m_fallback(std::move(fallback)) {}

    const QString& prefix() const { return m_prefix; }

    template <typename... Parts> Setting<T> at(const QString& first, const Parts&... rest) const {
        QString key = m_prefix + first;
        ((key += u'.', key += rest), ...);
        return Setting<T>(std::move(key), m_fallback);
    }

private:
    QString m_prefix;
    T m_fallback;
};

} // namespace quenna
