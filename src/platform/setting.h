#pragma once
// One stored setting, declared once: its key, the C++ type of its value and what it reads as when
// nothing usable is stored. A setting of type std::optional<T> is one whose absence means something
// of its own (nothing chosen yet); writing std::nullopt removes it.
//
// read() goes through the store's lenient readers: a value of another kind (a damaged or foreign
// write) reads as the default, like an absent one.

#include "platform/preference_store.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <type_traits>

namespace quenna {

namespace setting_detail {

template <typename T> struct Stored { using type = T; };
template <typename T> struct Stored<std::optional<T>> { using type = T; };

} // namespace setting_detail

template <typename T> class Setting {
public:
    using Value = T;
    // The kind the store keeps it as.
    using Stored = typename setting_detail::Stored<T>::type;
    static_assert(std::is_same_v<Stored, QString> || std::is_same_v<Stored, qint64> ||
                      std::is_same_v<Stored, double> || std::is_same_v<Stored, bool> ||
                      std::is_same_v<Stored, QStringList>,
                  "a setting is stored as one of the store's kinds");

    Setting(QString key, T fallback) : m_key(std::move(key)), m_fallback(std::move(fallback)) {}

    // A default that depends on the machine, asked for at each read that finds nothing usable.
    static Setting decidedBy(QString key, T (*fallback)()) {
        Setting setting(std::move(key), T{});
        setting.m_decide = fallback;
        return setting;
    }

    const QString& key() const { return m_key; }
    T fallback() const { return m_decide ? m_decide() : m_fallback; }

private:
    QString m_key;
    T m_fallback;
    T (*m_decide)() = nullptr;
};

template <typename T> T read(const PreferenceStore& store, const Setting<T>& setting) {
    using Stored = typename Setting<T>::Stored;
    std::optional<Stored> stored;
    if constexpr (std::is_same_v<Stored, QString>)
        stored = store.readString(setting.key());
    else if constexpr (std::is_same_v<Stored, qint64>)
        stored = store.readInt(setting.key());
    else if constexpr (std::is_same_v<Stored, double>)
        stored = store.readDouble(setting.key());
    else if constexpr (std::is_same_v<Stored, bool>)
        stored = store.readBool(setting.key());
    else
        stored = store.readStringList(setting.key());
    if (!stored)
        return setting.fallback();
    return T(std::move(*stored));
}

template <typename T> void remove(PreferenceStore& store, const Setting<T>& setting) {
    store.remove(setting.key());
}

template <typename T>
void write(PreferenceStore& store, const Setting<T>& setting, const typename Setting<T>::Stored& value) {
    store.set(setting.key(), PreferenceStore::Value(std::in_place_type<typename Setting<T>::Stored>, value));
}

// Writing nothing to a setting whose absence means something removes it.
template <typename T>
requires(!std::is_same_v<T, typename Setting<T>::Stored>) void write(PreferenceStore& store,
                                                                     const Setting<T>& setting,
                                                                     const T& value) {
    if (value)
        store.set(setting.key(),
                  PreferenceStore::Value(std::in_place_type<typename Setting<T>::Stored>, *value));
    else
        store.remove(setting.key());
}

} // namespace quenna
