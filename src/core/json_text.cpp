/*
 * Parses JSON text and reads single fields out of it, leniently as text or strictly as integers.
 * The field readers go through fieldOf, which gives a null pointer both for an absent key and for
 * a value that is not an object, so they can be called on an element of any type. Text reading
 * accepts every JSON type, while number reading raises TypeError for a present field that is
 * neither a number nor null.
 */
#include "core/json_text.h"

#include "core/errors.h"

#include <cmath>
#include <limits>

namespace quenna {

std::optional<Json> parseJson(const QByteArray& body) {
    // The last argument turns parse exceptions off: malformed text comes back as a discarded value
    // instead. The body "null" is valid JSON and yields a filled optional holding a null value.
    Json value = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

std::optional<Json> parseJson(const QString& text) {
    return parseJson(text.toUtf8());
}

QString textForm(const Json& value, const QString& fallback) {
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return fallback;
    // An empty string is returned as it is; the fallback replaces only null and discarded values.
    case Json::value_t::string:
        return fromStd(value.get_ref<const std::string&>());
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::number_integer:
        return QString::number(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return QString::number(value.get<std::uint64_t>());
    case Json::value_t::number_float:
    case Json::value_t::array:
    case Json::value_t::object:
    case Json::value_t::binary:
        // nlohmann prints reals in their shortest round-trip form and keeps a ".0" on whole values.
        return fromStd(value.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
    return fallback;
}

const Json* fieldOf(const Json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    // The pointer leads into object itself, so it holds only while object lives and is not
    // changed.
    return it == object.end() ? nullptr : &*it;
}

bool hasField(const Json& object, const char* key) {
    return fieldOf(object, key) != nullptr;
}

QString textOf(const Json& object, const char* key, const QString& fallback) {
    const Json* field = fieldOf(object, key);
    return field ? textForm(*field, fallback) : fallback;
}

qint64 toInteger(const Json& value, const char* what) {
    // Unsigned first: nlohmann counts an unsigned number as an integer too, and reading one
    // above 2^63 as signed would turn it negative.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        // Saturates: 9223372036854775808 gives 9223372036854775807.
        return v > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())
                   ? std::numeric_limits<qint64>::max()
                   : static_cast<qint64>(v);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double v = std::trunc(value.get<double>());
        if (std::isnan(v))
            return 0;
        // Converting a double outside the qint64 range is undefined, so reals from 9.2e18 up,
        // infinity included, saturate a little before the true limit of about 9.223e18.
        if (v >= 9.2e18)
            return std::numeric_limits<qint64>::max();
        if (v <= -9.2e18)
            return std::numeric_limits<qint64>::min();
        return static_cast<qint64>(v);
    }
    throw TypeError(QStringLiteral("type '%1' is not a subtype of type 'num' (field \"%2\")")
                        .arg(QString::fromUtf8(value.type_name()), QString::fromUtf8(what)));
}

std::optional<qint64> numberOf(const Json& object, const char* key) {
    const Json* field = fieldOf(object, key);
    if (!field || field->is_null())
        return std::nullopt;
    // The key is passed on so that the TypeError can name the field.
    return toInteger(*field, key);
}

qint64 numberOr(const Json& object, const char* key, qint64 fallback) {
    return numberOf(object, key).value_or(fallback);
}

Json toJson(const QString& text) {
    return Json(toStd(text));
}

} // namespace quenna
