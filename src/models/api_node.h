#pragma once
// One API node of a content source: the address that serves the catalog and, once probed, how fast it
// answered.

#include <QString>

namespace quenna {

struct ApiNode {
    // Lower-case group value of the directory that listed the node; empty for a node probed by address alone.
    QString group;
    // Normalized API address ("https://host/api/provide/").
    QString url;
    // Round trip of a successful probe in milliseconds; -1 when not measured.
    int latencyMs = -1;

    bool operator==(const ApiNode&) const = default;
};

} // namespace quenna
