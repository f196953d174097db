// Arbitrary bytes through the JSON reader and the text-form and number readers.

#include "core/errors.h"
#include "core/json_text.h"

#include <cstddef>
#include <cstdint>

// Parses each input as JSON and passes what parses to the text and number readers; numberOf may
// refuse a member with TypeError, while any other exception escapes and ends the run as a finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto json =
        quenna::parseJson(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (!json)
        return 0;
    (void)quenna::textForm(*json, QStringLiteral("-"));
    if (json->is_object()) {
        for (const auto& [key, value] : json->items()) {
            (void)quenna::textOf(*json, key.c_str());
            try {
                (void)quenna::numberOf(*json, key.c_str());
            } catch (const quenna::TypeError&) {
            }
        }
    }
    return 0;
}
