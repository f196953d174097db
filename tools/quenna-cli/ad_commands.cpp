// ads refresh, ads pick: the ad pack store of a profile, for scripts and integration tests.

#include "cli_context.h"
#include "core/errors.h"
#include "services/ad_service.h"

#include <QCoroTimer>
#include <chrono>
#include <cstdio>

using namespace quenna;
using namespace std::chrono_literals;

namespace {

// Lets background work that a command started (a rescan, a refresh) end before the process does,
// so that nothing is cut off in the middle of writing.
QCoro::Task<void> settle(EndpointManager& endpoints, const AdService& ads) {
    while (endpoints.isRefreshing() || ads.isRefreshing())
        co_await QCoro::sleepFor(20ms);
}

QCoro::Task<void> initializeEndpoints(EndpointManager& endpoints) {
    try {
        co_await endpoints.initialize();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "initialize: %s\n", error.what());
    }
}

} // namespace

void addAdCommands(CliCommandTable& table) {
    table[QStringLiteral("ads")] = {
        QStringLiteral("ads refresh | ads pick preroll|poster|banner|text N [--exclude MARK,...]   "
                       "(one line per ad)"),
        [](CliContext& context, const QStringList& args) -> QCoro::Task<void> {
            const QString verb = args.value(0);
            std::optional<AdGroup> group;
            int limit = 0;
            QStringList exclude;
            if (verb == u"pick") {
                group = adGroupFromName(args.value(1));
                bool ok = false;
                limit = args.value(2).toInt(&ok);
                if (!group || !ok || !(args.size() == 3 || (args.size() == 5 && args[3] == u"--exclude")))
                    throw UsageError("bad arguments");
                if (args.size() == 5)
                    exclude = args[4].split(u',', Qt::SkipEmptyParts);
            } else if (verb != u"refresh" || args.size() != 1) {
                throw UsageError("bad arguments");
            }

            EndpointManager& endpoints = context.endpoints();
            co_await initializeEndpoints(endpoints);
            AdService& ads = context.api().ads();
            if (group) {
                // The cached ads of the selected source; no download.
                co_await ads.loadRememberedToken();
                for (const AdItem& item : ads.pick(*group, limit, exclude))
                    CliContext::print(item.toJson());
            } else {
                co_await ads.initialize();
                co_await settle(endpoints, ads);
                for (const AdItem& item : ads.items())
                    CliContext::print(item.toJson());
            }
            co_await settle(endpoints, ads);
        }};
}
