#pragma once
// What every quenna-cli command works with: the profile's paths and store, the shared platform
// objects, the global options, and the one-JSON-object-per-line output.

#include "core/json_text.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/paths.h"
#include "platform/preference_store.h"
#include "platform/url_opener.h"
#include "services/endpoint_manager.h"
#include "services/streaming_api.h"

#include <QCoroTask>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class CliContext {
public:
    explicit CliContext(quenna::Paths paths) : m_paths(std::move(paths)) {}

    quenna::Paths& paths() { return m_paths; }
    quenna::Clock& clock() { return m_clock; }
    quenna::HttpClient& http() { return m_http; }
    // Opened on first use, so that commands which need no store never create one.
    quenna::PreferenceStore& preferences();
    // Created on first use from the profile's store and the --api-lists override or the built-in list.
    quenna::EndpointManager& endpoints();
    quenna::StreamingApi& api();
    // Waits for work the services still run in the background (a directory rescan) and for the
    // store's writes to be durable; raises a write that failed.
    QCoro::Task<void> settle();

    // --api-lists URL,...: replaces the built-in directory list for this run.
    std::optional<QStringList> apiListsOverride;

    // Writes one compact JSON object as a line on standard output.
    static void print(const quenna::Json& object);

private:
    quenna::Paths m_paths;
    quenna::Clock m_clock;
    quenna::HttpClient m_http;
    quenna::UrlOpener m_urlOpener;
    std::unique_ptr<quenna::PreferenceStore> m_preferences;
    std::unique_ptr<quenna::EndpointManager> m_endpoints;
    std::unique_ptr<quenna::StreamingApi> m_api;
};

using CliCommand = std::function<QCoro::Task<void>(CliContext&, const QStringList& args)>;

struct CliCommandInfo {
    QString usage;
    CliCommand run;
};

using CliCommandTable = std::map<QString, CliCommandInfo>;

// A wrong use of a command; reported with the command's usage line.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Each area of the client adds its commands to the table.
void addPrefsCommands(CliCommandTable& table);
void addEndpointCommands(CliCommandTable& table);
void addCatalogCommands(CliCommandTable& table);
void addPlaybackCommands(CliCommandTable& table);
void addPlayerCommands(CliCommandTable& table);
void addLibraryCommands(CliCommandTable& table);
void addAdCommands(CliCommandTable& table);
