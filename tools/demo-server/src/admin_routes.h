// Fault switches and the list of received requests, for end-to-end tests, on a port of
// its own (base + 0). Every switch accepts GET or POST with query (or form)
// parameters and answers JSON.
#pragma once

#include "fault_board.h"
#include "http_listener.h"
#include "request_log.h"
#include "topology.h"

#include <map>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace demo {

class AdminRoutes {
public:
    // instance: the token given with --instance, reported with the pid by /__admin/state.
    AdminRoutes(const Topology& topology, FaultBoard& faults, RequestLog& log, std::string instance);

    void addListener(HttpListener* listener);
    void install(httplib::Server& server);

    static std::string usage();

private:
    // A listener id, or a source id standing for all nodes of that source.
    std::vector<HttpListener*> targets(const std::string& target) const;
    void resetAll();

    const Topology& topology_;
    FaultBoard& faults_;
    RequestLog& log_;
    const std::string instance_;
    std::map<std::string, HttpListener*> listeners_;
};

} // namespace demo
