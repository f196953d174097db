// prefs get/set/list: inspect and prepare a profile's preference store from scripts.

#include "cli_context.h"
#include "core/errors.h"

using namespace quenna;

namespace {

// Connects three script verbs to the profile's preference store and reports entries as JSON
// objects. The handler picks a verb by its name and exact argument count, and for a write it first
// turns the text into a typed value with parseValue. Results from all three verbs go through
// entryLine and then valueToJson, so they share one shape. A bad command line ends in UsageError
// and text that doesn't fit its kind in FormatError, both thrown before the store is changed.
Json valueToJson(const PreferenceStore::Value& value) {
    return std::visit(
        [](const auto& v) -> Json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, QString>)
                return toJson(v);
            else if constexpr (std::is_same_v<T, QStringList>) {
                Json array = Json::array();
                for (const QString& item : v)
                    array.push_back(toStd(item));
                return array;
            } else
                return Json(v);
        },
        value);
}

Json entryLine(const QString& key, const std::optional<PreferenceStore::Value>& value) {
    Json line = Json::object();
    line["key"] = toStd(key);
    // An empty optional is not an error here: kind and value both become null, while the key is
    // still reported.
    line["kind"] =
        value ? Json(toStd(PreferenceStore::kindName(PreferenceStore::kindOf(*value)))) : Json(nullptr);
    line["value"] = value ? valueToJson(*value) : Json(nullptr);
    return line;
}

PreferenceStore::Value parseValue(PreferenceStore::Kind kind, const QString& text) {
    bool ok = true;
    switch (kind) {
    case PreferenceStore::Kind::String:
        return text;
    case PreferenceStore::Kind::Int: {
        // The whole text must be a base 10 integer that fits 64 bits, so "42" passes while "",
        // "1.5" and "9223372036854775808" clear ok and throw.
        const qint64 v = text.toLongLong(&ok);
        if (!ok)
            throw FormatError(QStringLiteral("Not an integer: %1").arg(text));
        return v;
    }
    case PreferenceStore::Kind::Double: {
        const double v = text.toDouble(&ok);
        if (!ok)
            throw FormatError(QStringLiteral("Not a number: %1").arg(text));
        return v;
    }
    case PreferenceStore::Kind::Bool:
        // The match is exact and case-sensitive, so "True" and "1" are rejected.
        if (text == u"true")
            return true;
        if (text == u"false")
            return false;
        throw FormatError(QStringLiteral("Not a boolean (true or false): %1").arg(text));
    case PreferenceStore::Kind::StringList: {
        // JSON lets one argument carry items that contain spaces or commas: ["a","b c"] gives two
        // items and [] an empty list. One non-string item, as in ["a",1], rejects the whole array.
        const auto json = parseJson(text);
        if (!json || !json->is_array())
            throw FormatError(QStringLiteral("Not a JSON array of strings: %1").arg(text));
        QStringList list;
        for (const Json& item : *json) {
            if (!item.is_string())
                throw FormatError(QStringLiteral("Not a JSON array of strings: %1").arg(text));
            list.append(textForm(item));
        }
        return list;
    }
    }
    // Each case above returns or throws, so only a kind outside them gets here, and its text is
    // kept as a string.
    return text;
}

} // namespace

void addPrefsCommands(CliCommandTable& table) {
    table[QStringLiteral("prefs")] = {
        QStringLiteral("prefs get KEY | prefs set KEY string|int|double|bool|list VALUE | prefs list"),
        [](CliContext& context, const QStringList& args) -> QCoro::Task<void> {
            // value(0) yields an empty string when there are no arguments, so a bare "prefs" falls
            // through to the usage error instead of indexing out of range.
            const QString verb = args.value(0);
            if (verb == u"get" && args.size() == 2) {
                CliContext::print(entryLine(args[1], context.preferences().get(args[1])));
            } else if (verb == u"set" && args.size() == 4) {
                const auto kind = PreferenceStore::kindFromName(args[2]);
                if (!kind)
                    throw UsageError("unknown kind");
                // parseValue runs before set is called, so a throw leaves the stored value as it
                // was.
                context.preferences().set(args[1], parseValue(*kind, args[3]));
                co_await context.preferences().flush();
                // Reads the entry back after the flush has finished, so the output shows what the
                // store holds, not an echo of the argument.
                CliContext::print(entryLine(args[1], context.preferences().get(args[1])));
            } else if (verb == u"list" && args.size() == 1) {
                for (const auto& entry : context.preferences().entries())
                    CliContext::print(entryLine(entry.key, entry.value));
            } else {
                throw UsageError("bad arguments");
            }
            co_return;
        }};
}
