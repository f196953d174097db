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

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <httplib.h>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <pthread.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Bases tried for --port-base 0: below Linux's ephemeral range (32768 and up), where outgoing
// connections take their local ports.
constexpr int kFirstChosenBase = 20000;
// The step of 100 keeps neighbouring layouts apart, as the highest offset in the help text is +91.
// The last base is 20000 + 100 * 119 = 31900, so its layout ends at 31991, still below 32768.
constexpr int kChosenBases = 120; // 20000, 20100, ..., 31900

// Filled by parseArgs and read by main. An empty mediaDir means MediaGenerator::defaultRoot(); an
// empty instance is echoed as it is.
struct Options {
    int portBase = demo::kDefaultPortBase; // 0: the server chooses
    std::string mediaDir;
    std::string instance;
    bool printRecoveryCode = false;
    bool quiet = false;
    bool verbose = false;
};

// The port table comes from a Topology on the default base, so a --port-base given earlier on the
// same command line does not change it.
void printHelp() {
    const demo::Topology layout(demo::kDefaultPortBase);
    std::cout << "Usage: demo-server [--port-base N] [--media-dir DIR] [--instance TOKEN]\n"
                 "                   [--print-recovery-code] [--quiet] [--verbose]\n"
                 "\n"
                 "Local demo catalog service on 127.0.0.1 (and 127.0.0.2 for ad segments).\n"
                 "\n"
                 "  --port-base N          first port of the layout below (default "
              << demo::kDefaultPortBase
              << ");\n"
                 "                         0: the server picks a base whose every port it can bind\n"
                 "  --instance TOKEN       a name for this run, echoed in the ready line and in\n"
                 "                         /__admin/state, so that a caller knows its own server\n"
                 "  --media-dir DIR        where generated media live (default $XDG_CACHE_HOME/quenna-demo,\n"
                 "                         else ~/.cache/quenna-demo); made with ffmpeg on first start\n"
                 "  --print-recovery-code  print the recovery code for this port base and exit\n"
                 "  --quiet                no per-request log lines\n"
                 "  --verbose              also log segment, poster and ad image requests\n"
                 "\n"
                 "Once every listener is bound, one JSON line goes to standard output (the only\n"
                 "thing the server prints there):\n"
                 "  {\"ready\":true,\"portBase\":N,\"pid\":P,\"instance\":\"TOKEN\"}\n"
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

// Returns false after a message on standard error, which main turns into exit status 2. Arguments
// are handled from left to right: a repeated option keeps its last value, and --help exits at once
// without looking at what follows it.
bool parseArgs(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read the value as an option. It captures i by reference for that reason.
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
            // Trailing text such as "9000x" leaves end on the x and is refused; a number too big
            // for long comes back as LONG_MAX and fails the range test. The upper limit leaves
            // room for kHighestOffset, so the last port of the layout still fits in 65535.
            if (*end != '\0' || (n != 0 && (n < 1024 || n > 65535 - demo::kHighestOffset))) {
                std::cerr << "demo-server: --port-base must be 0 or 1024.." << 65535 - demo::kHighestOffset
                          << "\n";
                return false;
            }
            o.portBase = static_cast<int>(n);
        } else if (a == "--instance") {
            if (!value(o.instance))
                return false;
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

// Everything that serves one port layout. The routes know their ports (addresses in replies name
// them), so a layout on another base is a new Service.
struct Service {
    Service(int base, const demo::MediaGenerator& media, const std::string& instance)
        : topology(base)
        , catalog(topology)
        , ads(topology, faults, media.adImageDir())
        , api(topology, catalog, ads, faults)
        , mediaRoutes(topology, catalog, media, faults)
        , admin(topology, faults, requests, instance) {
        for (const auto& dir : topology.directories())
            admin.addListener(add({dir.id, "127.0.0.1", dir.port, 0, 2, true, true},
                                  [this, dir](httplib::Server& s) { api.installDirectory(s, dir); }));
        for (const auto& src : topology.sources())
            for (const auto& node : src.nodes)
                admin.addListener(add({node.id, "127.0.0.1", node.port, node.baseDelayMs, 4, true, true},
                                      [this, node](httplib::Server& s) { api.installNode(s, node); }));
        // A worker stays with its connection while the client keeps it alive (up to the one-second
        // keep-alive). A client's burst of posters holds six of them, and the player's segment
        // connections then waited a whole second for a free one with 8 workers, which a media
        // server that does not give each connection a thread never makes anyone do.
        admin.addListener(add({"media", demo::kMediaHost, topology.mediaPort(), 0, 16, true, true},
                              [this](httplib::Server& s) {
                                  mediaRoutes.installMediaHost(s);
                                  ads.install(s);
                              }));
        admin.addListener(add({"adseg", demo::kAdSegmentHost, topology.adSegmentPort(), 0, 4, true, true},
                              [this](httplib::Server& s) { mediaRoutes.installAdSegmentHost(s); }));
        add({"admin", "127.0.0.1", topology.adminPort(), 0, 2, false, false},
            [this](httplib::Server& s) { admin.install(s); });
    }
    ~Service() { shutdown(); }
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Binds and starts every listener; at the first port that is taken, stops the others again.
    bool start(std::string& error) {
        // Starts in the order of adding, which puts the admin port last: once it answers, the
        // other listeners have been started. On failure error comes from the listener that failed,
        // and shutdown() also reaches those that were not started yet.
        for (auto& l : listeners) {
            if (!l->start(error)) {
                shutdown();
                return false;
            }
        }
        return true;
    }

    // Goes backwards, so the admin listener is told to stop before the listeners it controls.
    void shutdown() {
        for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
            (*it)->shutdown();
    }

    // The vector owns the listener; the returned pointer is only borrowed. It stays valid when the
    // vector grows, because the growth moves the unique_ptrs and not the listeners they point to.
    demo::HttpListener* add(demo::ListenerOptions o, demo::HttpListener::Routes routes) {
        listeners.push_back(
            std::make_unique<demo::HttpListener>(std::move(o), std::move(routes), faults, requests));
        return listeners.back().get();
    }

    // The order of these members matters: each is constructed after the ones whose references it
    // takes, so faults has to stand before ads, although the initializer list does not mention it.
    // listeners comes last and is thus destroyed first, while the objects its callbacks use are
    // still there.
    const demo::Topology topology;
    const demo::Catalog catalog;
    demo::FaultBoard faults;
    demo::RequestLog requests;
    const demo::AdPack ads;
    const demo::ApiRoutes api;
    const demo::MediaRoutes mediaRoutes;
    demo::AdminRoutes admin;
    std::vector<std::unique_ptr<demo::HttpListener>> listeners;
};

} // namespace

// Exit status 2 means unusable arguments, 1 means that the media could not be made or no base
// could be bound, and 0 a normal stop or a printed recovery code.
int main(int argc, char** argv) {
    Options opts;
    if (!parseArgs(argc, argv, opts))
        return 2;

    if (opts.printRecoveryCode) {
        // The code is computed from the port base, so there is none to print while the base is
        // still to be chosen. This branch ends before the media step and needs no ffmpeg.
        if (opts.portBase == 0) {
            std::cerr << "demo-server: --print-recovery-code needs the port base the server runs on\n";
            return 2;
        }
        std::cout << demo::Topology(opts.portBase).recoveryCode() << std::endl;
        return 0;
    }

    // One generator serves every Service tried below. It is declared before them because their
    // routes hold on to it, and it is filled before the signals are blocked, so Ctrl-C still ends
    // a long first generation.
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
    // Without this, writing to a connection that the client has closed could kill the process; now
    // the write fails with EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);

    // Both switches are static and apply to all listeners, so they are set before the first one
    // starts.
    demo::HttpListener::setQuiet(opts.quiet);
    demo::HttpListener::setVerbose(opts.verbose);

    // A given base is used as it is; with 0 the server tries bases until one binds whole. The
    // sockets it bound are the ones it serves on: nothing is released and bound again.
    std::vector<int> bases{opts.portBase};
    // A given base leaves one entry in the list, so its failure is final. The shuffle keeps two
    // servers started together from walking through the same bases in step.
    if (opts.portBase == 0) {
        bases.clear();
        for (int i = 0; i < kChosenBases; ++i)
            bases.push_back(kFirstChosenBase + 100 * i);
        std::shuffle(bases.begin(), bases.end(), std::mt19937(std::random_device{}()));
    }
    std::unique_ptr<Service> service;
    for (const int base : bases) {
        // A failed attempt is destroyed at the end of its turn, after start() has already stopped
        // what it had bound. The next base needs new routes too, since they have the old ports
        // built in.
        auto attempt = std::make_unique<Service>(base, media, opts.instance);
        if (attempt->start(error)) {
            service = std::move(attempt);
            break;
        }
    }
    // error holds the message for the last base tried, as each failed attempt may overwrite it.
    if (!service) {
        std::cerr << "demo-server: " << error
                  << (bases.size() > 1 ? " (and every other base tried was taken too)" : "") << std::endl;
        return 1;
    }

    // Meant for people and therefore on standard error, which leaves standard output to the JSON
    // line.
    std::cerr << "demo-server: " << service->catalog.titleCount() << " titles, media in "
              << media.root().string() << "\n"
              << service->topology.describeText() << "demo-server: recovery code "
              << service->topology.recoveryCode() << "\n"
              << "demo-server: ready" << std::endl;
    // The line a caller waits for: every port is bound by now, and the pid and instance let it
    // tell this server from another one answering on the same ports.
    const nlohmann::ordered_json ready{{"ready", true},
                                       {"portBase", service->topology.portBase()},
                                       {"pid", static_cast<long>(::getpid())},
                                       {"instance", opts.instance}};
    // endl flushes, which matters when standard output is a pipe: the line would otherwise sit in
    // the buffer while the caller waits. The port base is read from the topology because
    // opts.portBase is still 0 when the server chose.
    std::cout << ready.dump() << std::endl;

    int signal = 0;
    // sigwait needs the signals blocked in every thread. One that arrived during startup has
    // stayed pending and is taken here at once.
    sigwait(&stopSignals, &signal);
    std::cerr << "demo-server: signal " << signal << ", shutting down" << std::endl;
    service->shutdown();
    std::cerr << "demo-server: stopped" << std::endl;
    return 0;
}
