/*
 * Writes the source table as compact JSON and reads it back while restoring its rules: an id, at
 * least one node, and no repeated id or node address. Text that is not a JSON array gives an empty
 * optional, whereas an empty array gives an empty list, so callers can tell the two apart.
 */
#include "models/streaming_source.h"

#include "core/json_text.h"

#include <algorithm>

namespace quenna {

QString StreamingSource::toCacheText(const QList<StreamingSource>& sources) {
    Json array = Json::array();
    for (const StreamingSource& source : sources) {
        Json nodes = Json::array();
        for (const ApiNode& node : source.nodes)
            nodes.push_back(Json{{"group", toStd(node.group)}, {"url", toStd(node.url)}});
        array.push_back(
            Json{{"id", toStd(source.id)}, {"name", toStd(source.name)}, {"nodes", std::move(nodes)}});
    }
    // Invalid UTF-8 is replaced, since the default handler would throw.
    return fromStd(array.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<QList<StreamingSource>> StreamingSource::fromCacheText(const QString& text) {
    const auto json = parseJson(text);
    if (!json || !json->is_array())
        return std::nullopt;
    QList<StreamingSource> result;
    for (const Json& element : *json) {
        // Leaves the whole loop, so later sources are lost even when they are well formed.
        if (!element.is_object())
            break;
        StreamingSource source;
        source.id = textOf(element, "id");
        const Json* nodes = fieldOf(element, "nodes");
        if (nodes && !nodes->is_null() && !nodes->is_array())
            break; // a type error ends the loading, keeping what was read so far
        if (nodes && nodes->is_array()) {
            for (const Json& item : *nodes) {
                // Latency is not stored, so the node starts as unmeasured. An item that is not an
                // object reads as an empty address and is dropped below.
                ApiNode node{textOf(item, "group"), textOf(item, "url"), -1};
                // A hand-edited or damaged cache must not break the one-node-per-address rule.
                const bool repeated =
                    std::any_of(source.nodes.cbegin(), source.nodes.cend(),
                                [&](const ApiNode& known) { return known.url == node.url; });
                if (!node.url.isEmpty() && !repeated)
                    source.nodes.append(std::move(node));
            }
        }
        // Tested after the nodes are filtered, so a source whose nodes all lacked an address is
        // skipped too.
        if (source.id.isEmpty() || source.nodes.isEmpty())
            continue;
        // An absent or null name shows the id; an empty string stays empty.
        source.name = textOf(element, "name", source.id);
        auto existing = std::find_if(result.begin(), result.end(),
                                     [&](const StreamingSource& known) { return known.id == source.id; });
        // The later source replaces the earlier one whole, without merging nodes: ids A, B, A give
        // the second A, then B.
        if (existing != result.end())
            *existing = std::move(source);
        else
            result.append(std::move(source));
    }
    return result;
}

} // namespace quenna
