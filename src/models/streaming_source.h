#pragma once
// A content source offered by the catalog servers, with the API nodes that serve it, and the
// reader and writer of the cached source table.

#include "models/api_node.h"

#include <QList>
#include <QString>
#include <optional>

namespace quenna {

struct StreamingSource {
    QString id; // never empty
    QString name;
    QList<ApiNode> nodes; // never empty, no two with the same url

    bool operator==(const StreamingSource&) const = default;

    // The cached table: a JSON array of {"id","name","nodes":[{"group","url"}]}; latencies are not kept.
    static QString toCacheText(const QList<StreamingSource>& sources);
    // Reads a cached table. Empty when the text is not a JSON array (the caller keeps what it has);
    // otherwise the sources read before the first element that cannot be read. Sources without an id
    // or without a node with an address are skipped; a repeated id replaces the earlier source in place.
    static std::optional<QList<StreamingSource>> fromCacheText(const QString& text);
};

} // namespace quenna
