// sources, select, resolve, failover, pin, import-code, discover: the source table and the node
// choice of a profile, for scripts and integration tests.

#include "cli_context.h"
#include "core/errors.h"
#include "services/stored_settings.h"

#include <QCoroTimer>
#include <chrono>
#include <cstdio>

using namespace quenna;
using namespace std::chrono_literals;

namespace {

Json sourceLine(const StreamingSource& source) {
    Json nodes = Json::array();
    for (const ApiNode& node : source.nodes)
        nodes.push_back(
            Json{{"group", toStd(node.group)}, {"url", toStd(node.url)}, {"latencyMs", node.latencyMs}});
    return Json{{"id", toStd(source.id)}, {"name", toStd(source.name)}, {"nodes", std::move(nodes)}};
}

void printSources(const QList<StreamingSource>& sources) {
    for (const StreamingSource& source : sources)
        CliContext::print(sourceLine(source));
}

void printChoice(const EndpointManager& endpoints) {
    const auto optionalText = [](const std::optional<QString>& text) {
        return text ? toJson(*text) : Json(nullptr);
    };
    CliContext::print(Json{{"sourceId", optionalText(endpoints.selectedSourceId())},
                           {"node", optionalText(endpoints.currentNode())}});
}

// A rescan that initialize started in the background is let finish, so that the process never ends
// in the middle of writing the table, and the next run finds its result.
QCoro::Task<void> settle(EndpointManager& endpoints) {
    co_await endpoints.waitForRefresh();
}

// Like the application's start-up, but a failed first scan does not stop commands that scan anyway.
// On a fresh profile no directory has answered yet: that is what import-code and discover are for,
// so it is not worth a word. Anything else is said plainly, as a note the command goes on after.
QCoro::Task<void> initializeQuietly(EndpointManager& endpoints) {
    try {
        co_await endpoints.initialize();
    } catch (const std::exception& error) {
        const QString reason = QString::fromUtf8(error.what());
        if (!reason.contains(QStringLiteral("unavailable or empty")))
            std::fprintf(stderr, "note: the saved services could not be loaded (%s); going on\n",
                         reason.toUtf8().constData());
    }
}

void expectArgs(const QStringList& args, qsizetype count) {
    if (args.size() != count)
        throw UsageError("bad arguments");
}

// resolve and failover: start up, run the operation, print the choice.
CliCommand choiceCommand(std::function<QCoro::Task<QString>(EndpointManager&)> operation) {
    return [operation](CliContext& context, const QStringList& args) -> QCoro::Task<void> {
        expectArgs(args, 0);
        EndpointManager& endpoints = context.endpoints();
        co_await endpoints.initialize();
        co_await operation(endpoints);
        printChoice(endpoints);
        co_await settle(endpoints);
    };
}

} // namespace

void addEndpointCommands(CliCommandTable& table) {
    table[QStringLiteral("sources")] = {
        QStringLiteral(
            "sources [--force]   (initialize, a forced scan first with --force; one line per source)"),
        [](CliContext& context, const QStringList& args) -> QCoro::Task<void> {
            const bool force = args == QStringList{QStringLiteral("--force")};
            if (!force)
                expectArgs(args, 0);
            EndpointManager& endpoints = context.endpoints();
            // Without a cached table initialize already scans; otherwise it restores the selection
            // first, so that the forced scan keeps it instead of choosing anew.
            const bool cached = context.preferences().contains(settings::kSources.key());
            co_await endpoints.initialize();
            if (force && cached) {
                co_await settle(endpoints);
                co_await endpoints.refreshSources(true);
            }
            printSources(endpoints.sources());
            co_await settle(endpoints);
        }};
    table[QStringLiteral("select")] = {QStringLiteral("select ID"),
                                       [](CliContext& context, const QStringList& args) -> QCoro::Task<void> {
                                           expectArgs(args, 1);
                                           EndpointManager& endpoints = context.endpoints();
                                           co_await endpoints.initialize();
                                           co_await endpoints.selectSource(args[0]);
                                           printChoice(endpoints);
                                           co_await settle(endpoints);
                                       }};
    table[QStringLiteral("resolve")] = {
        QStringLiteral("resolve"),
        choiceCommand([](EndpointManager& endpoints) { return endpoints.resolve(); })};
    table[QStringLiteral("failover")] = {
        QStringLiteral("failover"),
        choiceCommand([](EndpointManager& endpoints) { return endpoints.failover(); })};
    table[QStringLiteral("pin")] = {
        QStringLiteral("pin ID URL | pin ID --auto   (then resolve)"),
        [](CliContext& context, const QStringList& args) -> QCoro::Task<void> {
            expectArgs(args, 2);
            EndpointManager& endpoints = context.endpoints();
            co_await endpoints.initialize();
            endpoints.setManualNode(args[0],
                                    args[1] == u"--auto" ? std::nullopt : std::optional<QString>(args[1]));
            co_await endpoints.resolve();
            printChoice(endpoints);
            co_await settle(endpoints);
        }};
    table[QStringLiteral("import-code")] = {
        QStringLiteral("import-code CODE   (then one line per source)"),
        [](CliContext& context, const QStringList& args) -> QCoro::Task<void> {
            expectArgs(args, 1);
            EndpointManager& endpoints = context.endpoints();
            co_await initializeQuietly(endpoints);
            co_await settle(endpoints);
            co_await endpoints.importRecoveryCode(args[0]);
            printSources(endpoints.sources());
        }};
    table[QStringLiteral("discover")] = {
        QStringLiteral("discover   (a forced scan; one line per source)"),
        [](CliContext& context, const QStringList& args) -> QCoro::Task<void> {
            expectArgs(args, 0);
            EndpointManager& endpoints = context.endpoints();
            co_await initializeQuietly(endpoints);
            co_await settle(endpoints);
            printSources(co_await endpoints.discoverServices());
        }};
}
