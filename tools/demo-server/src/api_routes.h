// API-list directories and catalog nodes.
//
// Directory:  GET /api_list/                       -> {"code":1,"api_version":1,"group":...,"sources":[...]}
// Node:       GET /api/provide/?ac=ping|index|category|list|search|detail|config
//             POST /watch/report/                  (form: play, content, url, title)
//             GET /streaming/trackclick/?id=...    (ad click tracking)
#pragma once

#include "ad_pack.h"
#include "catalog.h"
#include "fault_board.h"
#include "topology.h"

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
}

namespace demo {

class ApiRoutes {
public:
    ApiRoutes(const Topology& topology, const Catalog& catalog, const AdPack& ads, const FaultBoard& faults);

    void installDirectory(httplib::Server& server, const DirectoryInfo& dir) const;
    void installNode(httplib::Server& server, const NodeInfo& node) const;

    // The runtime configuration a node of this source hands out.
    nlohmann::ordered_json runtimeConfig(const std::string& sourceId) const;

private:
    nlohmann::ordered_json envelope(const NodeInfo& node) const;
    nlohmann::ordered_json handleCatalog(const NodeInfo& node, const std::string& action,
                                         const std::multimap<std::string, std::string>& params) const;

    const Topology& topology_;
    const Catalog& catalog_;
    const AdPack& ads_;
    const FaultBoard& faults_;
};

} // namespace demo
