// demo-server: the outside world of the Quenna client, on loopback.
//
// Plays API-list directories, catalog nodes of four content sources, the
// embedding/HLS hosts with inserted ad segments, the ad CDN and the click
// tracking endpoint, with an admin port to inject faults. See --help for
// the port layout (also in topology.h).
#include "ad_pack.h"
#include "admin_routes.h"
#include "api_routes.h"
#include "catalog.h"
#include "fault_board.h"
#include "hls_routes.h"
#include "http_listener.h"
#include "media_generator.h"
#include "request_log.h"
#include "topology.h"

#include <csignal>
#include <cstdlib>
#include <httplib.h>
#include <iostream>
#include <memory>
#include <pthread.h>
#include <string>
#include <vector>

namespace {

struct Options {
    int portBase = demo::kDefaultPortBase;
    std::string mediaDir;
    bool printRecoveryCode = false;
    bool quiet = false;
    bool verbose = false;
};

void printHelp() {
    const demo::Topology layout(demo::kDefaultPortBase);
    std::cout << "Usage: demo-server [--port-base N] [--media-dir DIR] [--print-recovery-code]\n"
                 "                   [--quiet] [--verbose]\n"
                 "\n"
                 "Local demo catalog service on 127.0.0.1 (and 127.0.0.2 for ad segments).\n"
                 "\n"
                 "  --port-base N          first port of the layout below (default "
              << demo::kDefaultPortBase
              << ")\n"
                 "  --media-dir DIR        where generated media live (default $XDG_CACHE_HOME/quenna-demo,\n"
                 "                         else ~/.cache/quenna-demo); made with ffmpeg on first start\n"
                 "  --print-recovery-code  print the recovery code for this port base and exit\n"
                 "  --quiet                no per-request log lines\n"
                 "  --verbose              also log segment, poster and ad image requests\n"
                 "\n"
                 "Port layout (offsets from the port base):\n"
                 "  +0            admin API\n"
                 "  +1 .. +3      API-list directories dir.0 \"pool\", dir.1 \"chain,links\",\n"
                 "                dir.2 \"pool,chain,links\"  (GET /api_list/)\n"
                 "  +10+10*s+n    node n of source s (GET /api/provide/?ac=..., POST /watch/report/,\n"
                 "                GET /streaming/trackclick/); s: 0 lumen, 1 tianya, 2 videov (portrait),\n"
                 "                3 xingyu; the last node of each source answers "
              << demo::kSlowNodeDelayMs
              << " ms late\n"
                 "  +90           media host 127.0.0.1: /embed/, /hls/, /vod/, /media/, /posters/,\n"
                 "                /ads/<token>.js, /ads/img/, /promo/, /support/, /releases/\n"
                 "  +91           ad segment host 127.0.0.2: /adv/spot/\n"
                 "\n"
                 "With the default base:\n"
              << layout.describeText() << "\n"
              << demo::AdminRoutes::usage();
}

bool parseArgs(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                std::cerr << "demo-server: " << a << " needs a value\n";
                return false;
            }
            out = argv[++i];
            return true;
        };
        if (a == "--help" || a == "-h") {
            printHelp();
            std::exit(0);
        } else if (a == "--port-base") {
            std::string v;
            if (!value(v))
                return false;
            char* end = nullptr;
            const long n = std::strtol(v.c_str(), &end, 10);
            if (*end != '\0' || n < 1024 || n > 65535 - demo::kHighestOffset) {
                std::cerr << "demo-server: --port-base must be 1024.." << 65535 - demo::kHighestOffset
                          << "\n";
                return false;
            }
            o.portBase = static_cast<int>(n);
        } else if (a == "--media-dir") {
            if (!value(o.mediaDir))
                return false;
        } else if (a == "--print-recovery-code") {
            o.printRecoveryCode = true;
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else {
            std::cerr << "demo-server: unknown argument " << a << " (see --help)\n";
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options opts;
    if (!parseArgs(argc, argv, opts))
        return 2;

    const demo::Topology topology(opts.portBase);
    if (opts.printRecoveryCode) {
        std::cout << topology.recoveryCode() << std::endl;
        return 0;
    }

    demo::MediaGenerator media(opts.mediaDir.empty() ? demo::MediaGenerator::defaultRoot()
                                                     : std::filesystem::path(opts.mediaDir));
    std::string error;
    if (!media.ensure(error)) {
        std::cerr << "demo-server: " << error << std::endl;
        return 1;
    }

    // From here on SIGINT/SIGTERM are only taken by sigwait below; every
    // thread started later inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    demo::HttpListener::setQuiet(opts.quiet);
    demo::HttpListener::setVerbose(opts.verbose);

    const demo::Catalog catalog(topology);
    demo::FaultBoard faults;
    demo::RequestLog requests;
    const demo::AdPack ads(topology, faults, media.adImageDir());
    const demo::ApiRoutes api(topology, catalog, ads, faults);
    const demo::MediaRoutes mediaRoutes(topology, catalog, media, faults);
    demo::AdminRoutes admin(topology, faults, requests);

    std::vector<std::unique_ptr<demo::HttpListener>> listeners;
    auto add = [&](demo::ListenerOptions o, demo::HttpListener::Routes routes) {
        listeners.push_back(
            std::make_unique<demo::HttpListener>(std::move(o), std::move(routes), faults, requests));
        return listeners.back().get();
    };

    for (const auto& dir : topology.directories())
        admin.addListener(add({dir.id, "127.0.0.1", dir.port, 0, 2, true, true},
                              [&api, dir](httplib::Server& s) { api.installDirectory(s, dir); }));
    for (const auto& src : topology.sources())
        for (const auto& node : src.nodes)
            admin.addListener(add({node.id, "127.0.0.1", node.port, node.baseDelayMs, 4, true, true},
                                  [&api, node](httplib::Server& s) { api.installNode(s, node); }));
    admin.addListener(add({"media", demo::kMediaHost, topology.mediaPort(), 0, 8, true, true},
                          [&mediaRoutes, &ads](httplib::Server& s) {
                              mediaRoutes.installMediaHost(s);
                              ads.install(s);
                          }));
    admin.addListener(add({"adseg", demo::kAdSegmentHost, topology.adSegmentPort(), 0, 4, true, true},
                          [&mediaRoutes](httplib::Server& s) { mediaRoutes.installAdSegmentHost(s); }));
    add({"admin", "127.0.0.1", topology.adminPort(), 0, 2, false, false},
        [&admin](httplib::Server& s) { admin.install(s); });

    for (auto& l : listeners) {
        if (!l->start(error)) {
            std::cerr << "demo-server: " << error << std::endl;
            for (auto& other : listeners)
                other->shutdown();
            return 1;
        }
    }

    std::cerr << "demo-server: " << catalog.titleCount() << " titles, media in " << media.root().string()
              << "\n"
              << topology.describeText() << "demo-server: recovery code " << topology.recoveryCode() << "\n"
              << "demo-server: ready" << std::endl;

    int signal = 0;
    sigwait(&stopSignals, &signal);
    std::cerr << "demo-server: signal " << signal << ", shutting down" << std::endl;
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
        (*it)->shutdown();
    std::cerr << "demo-server: stopped" << std::endl;
    return 0;
}
