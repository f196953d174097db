#pragma once
// Readers for server JSON: the text form of any field and the strict number readers.

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace quenna {

using Json = nlohmann::ordered_json;

// Parses a reply body; returns an empty optional when it is not JSON at all.
std::optional<Json> parseJson(const QByteArray& body);
std::optional<Json> parseJson(const QString& text);

// The field as text whatever its JSON type: strings as they are, integers in decimal, reals in
// their shortest form with at least one digit after the point (1.0, 1.5), booleans "true"/"false",
// arrays and objects as compact JSON. Null gives the fallback.
QString textForm(const Json& value, const QString& fallback = {});
// The same for a field of an object; an absent field, or a value that is not an object, gives the fallback.
QString textOf(const Json& object, const char* key, const QString& fallback = {});

// A present field must be a number (reals are truncated toward zero); absent or null gives an empty
// optional; any other type raises TypeError naming the field.
std::optional<qint64> numberOf(const Json& object, const char* key);
qint64 numberOr(const Json& object, const char* key, qint64 fallback);
// Truncating conversion of a JSON number; raises TypeError for anything else.
qint64 toInteger(const Json& value, const char* what);

bool hasField(const Json& object, const char* key);
const Json* fieldOf(const Json& object, const char* key);

// Converts between QString and the UTF-8 strings nlohmann stores.
inline std::string toStd(const QString& text) {
    return text.toStdString();
}
inline QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}
Json toJson(const QString& text);

} // namespace quenna
