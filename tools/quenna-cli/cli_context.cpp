/*
 * Builds a run's services on demand and ends the run in order. Asking for the API creates the
 * endpoint manager, which in turn creates the store, so that they share one store, HTTP client and
 * clock. Settling touches only what was created, and waits for the rescan before flushing because
 * the rescan may still write to the store.
 */
#include "cli_context.h"

#include "core/build_config.h"

#include <cstdio>

quenna::PreferenceStore& CliContext::preferences() {
    if (!m_preferences)
        m_preferences = std::make_unique<quenna::PreferenceStore>(m_paths.preferencesFile());
    return *m_preferences;
}

quenna::EndpointManager& CliContext::endpoints() {
    if (!m_endpoints)
        m_endpoints = std::make_unique<quenna::EndpointManager>(
            preferences(), m_http, m_clock,
            apiListsOverride.value_or(quenna::BuildConfig::builtinApiLists()));
    return *m_endpoints;
}

quenna::StreamingApi& CliContext::api() {
    if (!m_api)
        m_api = std::make_unique<quenna::StreamingApi>(endpoints(), m_http, preferences(), m_paths, m_clock,
                                                       m_urlOpener);
    return *m_api;
}

QCoro::Task<void> CliContext::settle() {
    if (m_endpoints)
        co_await m_endpoints->waitForRefresh();
    // What the command and the rescan wrote is on disk before the process reports success.
    if (m_preferences)
        co_await m_preferences->flush();
}

void CliContext::print(const quenna::Json& object) {
    // An indent of -1 keeps the object on one line, and the replace handler substitutes invalid
    // UTF-8 where the default would throw.
    const std::string line = object.dump(-1, ' ', false, quenna::Json::error_handler_t::replace);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
