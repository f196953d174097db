/*
 * Turns directory addresses into a table of sources and picks one answering node for the selected
 * source. A scan fetches every effective directory at once into a shared merge, replaces the table
 * whole and writes it to the preference store; resolve() and failover() then probe nodes over HTTP
 * and remember the winner. The selection, the node in use, the pins, the back-off state and the
 * recovery lists are kept in that same store and read back where needed. Work is done in
 * coroutines that can outlast the manager, so they hold a QPointer to it and test it after a
 * suspension before touching members again.
 */
#include "services/endpoint_manager.h"

#include "core/api_version.h"
#include "core/detached_task.h"
#include "core/errors.h"
#include "core/json_text.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "services/endpoint_readers.h"
#include "services/stored_settings.h"

#include <QCoroSignal>
#include <QLoggingCategory>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <memory>
#include <vector>

namespace quenna {

Q_LOGGING_CATEGORY(lcEndpoints, "quenna.endpoints", QtWarningMsg)

using namespace endpoint_readers;

namespace {

using namespace std::chrono_literals;

// Six hours, 21,600,000 ms: a table scanned 5 hours ago counts as fresh, one scanned 7 hours ago
// is due.
constexpr qint64 kFreshnessMs = 6LL * 60 * 60 * 1000;
// How often the timer asks whether a scan is due, not how often one runs; refreshIfDue() turns the
// tick away while the table is fresh or a back-off holds.
constexpr auto kAutoRefreshInterval = 300s;
constexpr auto kDirectoryTimeout = 6s;
// Probes of one round run side by side, so this also roughly bounds the wait for a whole round,
// however many nodes a source has.
constexpr auto kProbeTimeout = 3s;
// Used by both the scan and the recovery check, so the two read a directory under the same timeout
// and size limit.
HttpRequest directoryRequest(const QString& address) {
    HttpRequest request = HttpRequest::get(QUrl(address), kDirectoryTimeout);
    request.maxBodyBytes = EndpointManager::kMaxDirectoryBytes;
    return request;
}

// Narrows a measured time to the int that ApiNode holds. A value beyond the range sticks at its
// end instead of wrapping: with a 32-bit int, 3,000,000,000 becomes 2,147,483,647.
int clampToInt(qint64 value) {
    return static_cast<int>(
        std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Sources as they grow during one scan, in arrival order.
struct ScanMerge {
    // Shared by all fetches of the scan through a shared_ptr, so a fetch still running after the
    // scan has been dropped writes into live memory.
    QList<StreamingSource> sources;
    // Set by a reply of an API version the client does not speak; scan() consults it only when no
    // directory gave a source. When several replies set it, the last to arrive stays.
    std::optional<qint64> mismatchedVersion;
    std::optional<QString> serverVersion;

    // Folds one directory into the table by source id. If one directory lists s1 without a name at
    // u1, and a later one lists s1 as "X" at u1 and u2, the result is a single s1 named "X" with
    // the nodes u1 and u2.
    void add(const QList<DirectoryEntry>& entries) {
        for (const auto& entry : entries) {
            auto source = std::find_if(sources.begin(), sources.end(),
                                       [&](const StreamingSource& known) { return known.id == entry.id; });
            if (source == sources.end()) {
                sources.append(StreamingSource{entry.id, entry.name, {}});
                // The append may move the list's storage and invalidates the iterator, so it is
                // taken anew before the entry is used below.
                source = sources.end() - 1;
            }
            // The first non-empty name stays; a later directory can fill in a missing name but not
            // rename the source.
            if (source->name.isEmpty() && !entry.name.isEmpty())
                source->name = entry.name;
            // Addresses are compared exactly as given here; pickFastest() compares them again in
            // normalized form before probing. The group of the first entry is kept.
            const bool known = std::any_of(source->nodes.cbegin(), source->nodes.cend(),
                                           [&](const ApiNode& node) { return node.url == entry.url; });
            // A latency of -1 marks a node that has not been measured; probe() returns its own
            // ApiNode with the time filled in and leaves the table alone.
            if (!known)
                source->nodes.append(ApiNode{entry.group, entry.url, -1});
        }
    }
};

// One directory of a scan. Whatever goes wrong only means this directory adds nothing.
QCoro::Task<void> fetchDirectory(HttpClient& client, QString address, std::shared_ptr<ScanMerge> merge) {
    // The errors are caught here because scan() awaits the fetches one by one: an exception passed
    // on would end the scan and lose what the other directories supplied.
    try {
        if (!isWebAddress(address))
            co_return;
        const HttpResponse response = co_await client.send(directoryRequest(address));
        if (response.status < 200 || response.status > 299) {
            qCDebug(lcEndpoints) << "directory" << address << "answered" << response.status;
            co_return;
        }
        // Decoded as the recovery check decodes it, so that a directory that passes there scans too.
        const auto reply = readDirectoryReply(
            decodeDeclaredText(response.body, response.header("Content-Type").value_or(QByteArray()))
                .toUtf8());
        // The versions are noted even when the reply is not accepted, so that a scan without any
        // source can report a version mismatch rather than plain unavailability.
        if (reply.mismatchedVersion)
            merge->mismatchedVersion = reply.mismatchedVersion;
        if (reply.serverVersion)
            merge->serverVersion = reply.serverVersion;
        if (reply.accepted)
            merge->add(reply.entries);
    } catch (const std::exception& error) {
        qCDebug(lcEndpoints) << "directory" << address << "failed:" << error.what();
    }
}

// The probes of one node choice, collected in the order they finish.
struct ProbeRound {
    // Starts in finishing order, which also decides ties: pickFastest() sorts stably, so of two
    // nodes with the same latency the one that finished first wins.
    QList<ApiNode> successes;
    std::optional<ApiVersionMismatchException> mismatch;
};

// Runs one probe and files its outcome in the round instead of returning it. A version mismatch is
// stored rather than thrown, so the remaining probes are still awaited before pickFastest() raises
// it.
QCoro::Task<void> probeInto(EndpointManager& manager, std::shared_ptr<ProbeRound> round, QString sourceId,
                            QString address, QString group) {
    try {
        const auto node = co_await manager.probe(sourceId, address, group);
        if (node)
            round->successes.append(*node);
    } catch (const ApiVersionMismatchException& mismatch) {
        // The first mismatch to arrive is the one reported; later ones are dropped.
        if (!round->mismatch)
            round->mismatch = mismatch;
    } catch (const std::exception& error) {
        qCDebug(lcEndpoints) << "probe of" << address << "failed:" << error.what();
    }
}

} // namespace

EndpointManager::EndpointManager(PreferenceStore& store, HttpClient& client, Clock& clock,
                                 QStringList builtinApiLists, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_client(client)
    , m_clock(clock)
    , m_builtinApiLists(std::move(builtinApiLists))
    , m_autoRefreshTimer(this) {
    // The timer is only prepared here. initialize() starts it, once the cached table and the
    // selection have been dealt with.
    m_autoRefreshTimer.setInterval(kAutoRefreshInterval);
    connect(&m_autoRefreshTimer, &QTimer::timeout, this,
            [this] { runDetached(refreshIfDue(), "refreshing the sources"); });
}

EndpointManager::~EndpointManager() = default;

// ---- source table ----------------------------------------------------------------------------

QStringList EndpointManager::recoveryLists() const {
    return read(m_store, settings::kRecoveryLists);
}

// The order matters for merging and for repeats: an address present in both lists keeps its place
// among the recovery entries. Addresses that normalize to nothing are left out, so the result can
// be empty, which scan() treats as an error.
QStringList EndpointManager::effectiveApiLists() const {
    QStringList result;
    const auto add = [&result](const QStringList& addresses) {
        for (const QString& address : addresses) {
            const QString normalized = normalizeDirectoryAddress(address);
            if (!normalized.isEmpty() && !result.contains(normalized))
                result.append(normalized);
        }
    };
    add(recoveryLists());
    add(m_builtinApiLists);
    return result;
}

QList<StreamingSource> EndpointManager::sources() const {
    QList<StreamingSource> sorted = m_sources;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const StreamingSource& a, const StreamingSource& b) { return a.name < b.name; });
    return sorted;
}

// The pointer leads into m_sources and dies when a scan replaces the table. Callers copy what they
// need from it before they suspend.
const StreamingSource* EndpointManager::findSource(const QString& id) const {
    const auto it = std::find_if(m_sources.cbegin(), m_sources.cend(),
                                 [&](const StreamingSource& source) { return source.id == id; });
    return it == m_sources.cend() ? nullptr : &*it;
}

std::optional<StreamingSource> EndpointManager::selectedSource() const {
    const StreamingSource* source = m_selectedSourceId ? findSource(*m_selectedSourceId) : nullptr;
    return source ? std::optional<StreamingSource>(*source) : std::nullopt;
}

// An absent or unreadable cache leaves the table as it was and emits nothing; initialize() then
// sees an empty table and scans.
void EndpointManager::loadCachedSources() {
    const QString text = read(m_store, settings::kSources);
    if (text.isEmpty())
        return;
    auto cached = StreamingSource::fromCacheText(text);
    if (!cached)
        return;
    m_sources = std::move(*cached);
    Q_EMIT sourcesChanged();
}

// Stores the sorted copy, so after a restart the table order is the name order, whereas right
// after a scan it is the order of arrival.
void EndpointManager::saveSources() {
    write(m_store, settings::kSources, StreamingSource::toCacheText(sources()));
}

void EndpointManager::recordScanFailure() {
    const qint64 failures = read(m_store, settings::kScanFailures) + 1;
    write(m_store, settings::kScanFailures, failures);
    // The wait grows with consecutive failures: 5, 15, 30, then 60 minutes from the fourth on. A
    // second failure at 1,000,000 ms puts the next automatic try at 1,900,000 ms.
    const qint64 backoffSeconds = failures <= 1 ? 300 : failures == 2 ? 900 : failures == 3 ? 1800 : 3600;
    write(m_store, settings::kNextScanRetry, m_clock.nowMs() + backoffSeconds * 1000);
}

// Resets the failure count along with the retry time; otherwise the next single failure would
// start from a longer wait.
void EndpointManager::recordScanSuccess() {
    write(m_store, settings::kLastScan, m_clock.nowMs());
    write(m_store, settings::kScanFailures, 0);
    remove(m_store, settings::kNextScanRetry);
}

QCoro::Task<void> EndpointManager::initialize() {
    QPointer<EndpointManager> self(this);
    loadCachedSources();
    // The cache has to be loaded before this, because the stored id is checked against the table
    // just below. An id the table lacks is replaced by the first source in name order, or by none
    // when the table is empty.
    setSelectedSourceId(read(m_store, settings::kSelectedSource));
    if (!m_selectedSourceId || !findSource(*m_selectedSourceId)) {
        const auto sorted = sources();
        setSelectedSourceId(sorted.isEmpty() ? std::nullopt : std::optional<QString>(sorted.first().id));
    }
    if (m_sources.isEmpty()) {
        // With nothing cached there is nothing to work with, so the scan is awaited and its
        // failure reaches the caller. With a cached table the rescan runs detached and start-up
        // does not wait for it.
        co_await refreshSources(true);
        if (!self)
            co_return;
    } else {
        runDetached(refreshIfDue(), "refreshing the sources");
    }
    // resolve() calls initialize() again while the table is empty; the check keeps such a call
    // from restarting the interval of a running timer.
    if (!m_autoRefreshTimer.isActive())
        m_autoRefreshTimer.start();
    if (!m_selectedSourceId && !m_sources.isEmpty()) {
        setSelectedSourceId(sources().first().id);
        write(m_store, settings::kSelectedSource, *m_selectedSourceId);
    }
}

// Checks the back-off and the freshness even for an empty table, which refreshSources(false) would
// scan regardless, so timer ticks do not cut a back-off short. Exceptions are logged here because
// the callers in this class run it detached.
QCoro::Task<void> EndpointManager::refreshIfDue() {
    QPointer<EndpointManager> self(this);
    try {
        if (m_refreshing)
            co_return;
        const qint64 now = m_clock.nowMs();
        const auto nextRetry = read(m_store, settings::kNextScanRetry);
        if (nextRetry && now < *nextRetry)
            co_return;
        const auto lastScan = read(m_store, settings::kLastScan);
        if (lastScan && now - *lastScan < kFreshnessMs)
            co_return;
        co_await refreshSources(false);
    } catch (const std::exception& error) {
        if (self)
            qCDebug(lcEndpoints) << "automatic rescan failed:" << error.what();
    }
}

QCoro::Task<QList<StreamingSource>> EndpointManager::refreshSources(bool force) {
    if (m_refreshing) {
        // A forced rescan asked for while another scan runs takes that scan's result: answering with
        // the table as it is would hand a caller that needs fresh nodes the stale ones again.
        if (force)
            co_await waitForRefresh();
        co_return sources();
    }
    // An unforced call on an empty table skips both checks and scans, since there is no table to
    // answer with.
    if (!force && !m_sources.isEmpty()) {
        const qint64 now = m_clock.nowMs();
        const auto nextRetry = read(m_store, settings::kNextScanRetry);
        if (nextRetry && now < *nextRetry)
            co_return sources();
        const auto lastScan = read(m_store, settings::kLastScan);
        if (lastScan && now - *lastScan < kFreshnessMs)
            co_return sources();
    }
    co_return co_await scan();
}

// Expects that no other scan is running, which refreshSources() checks before calling. A failed
// scan throws and leaves the old table, selection and node in use untouched.
QCoro::Task<QList<StreamingSource>> EndpointManager::scan() {
    QPointer<EndpointManager> self(this);
    // Identifies this scan, so that a late clean-up cannot clear the mark of a newer one. Say scan
    // 4 ends and a listener of its signals starts scan 5: the clean-up of 4 finds the counter at 5
    // and leaves the mark set.
    const quint64 generation = ++m_scanGeneration;
    setRefreshing(true);
    // Cleared on every way out, a failing preference store included: a mark left set would stop
    // every later scan for the rest of the run.
    struct RunningMark {
        QPointer<EndpointManager> owner;
        quint64 generation;
        ~RunningMark() {
            if (owner)
                owner->finishScan(generation);
        }
    } mark{self, generation};

    const QStringList directories = effectiveApiLists();
    // Thrown before any failure is recorded: a lack of addresses does not lengthen the back-off.
    if (directories.isEmpty())
        throw StateError(QStringLiteral("No APIList URL configured"));

    auto merge = std::make_shared<ScanMerge>();
    // QCoro tasks start running when they are called, so this loop puts all requests under way at
    // once and the loop after it only collects them. The wait is about that of the slowest
    // directory, not the sum.
    std::vector<QCoro::Task<void>> fetches;
    fetches.reserve(static_cast<std::size_t>(directories.size()));
    for (const QString& directory : directories)
        fetches.push_back(fetchDirectory(m_client, directory, merge));
    for (auto& fetch : fetches)
        co_await std::move(fetch);
    if (!self)
        co_return QList<StreamingSource>();

    // A single directory with sources is enough for success, even if the others failed or reported
    // another version.
    if (merge->sources.isEmpty()) {
        recordScanFailure();
        if (merge->mismatchedVersion)
            throw ApiVersionMismatchException(clampApiVersion(*merge->mismatchedVersion),
                                              merge->serverVersion);
        throw StateError(QStringLiteral("All APIList nodes are unavailable or empty"));
    }

    // The table is replaced, not merged with the old one: a source that no directory listed this
    // time is gone. The list is non-empty here, so taking its first source below has something to
    // take.
    m_sources = std::move(merge->sources);
    saveSources();
    if (!m_selectedSourceId || !findSource(*m_selectedSourceId)) {
        setSelectedSourceId(sources().first().id);
        write(m_store, settings::kSelectedSource, *m_selectedSourceId);
    }
    // The node in use came from the old table; clearing it makes the next resolve() choose again,
    // starting with the pin and the last working node.
    setCurrentNode(std::nullopt);
    recordScanSuccess();
    // Called ahead of the signal so that listeners see refreshing already false. The call by the
    // mark's destructor afterwards changes nothing.
    finishScan(generation);
    Q_EMIT sourcesChanged();
    co_return sources();
}

// The signal goes out only on a real change; besides informing the interface, it is what resumes
// the coroutines in waitForRefresh().
void EndpointManager::setRefreshing(bool refreshing) {
    if (m_refreshing == refreshing)
        return;
    m_refreshing = refreshing;
    Q_EMIT refreshingChanged();
}

void EndpointManager::setSelectedSourceId(std::optional<QString> id) {
    if (m_selectedSourceId == id)
        return;
    m_selectedSourceId = std::move(id);
    Q_EMIT selectedSourceChanged();
}

void EndpointManager::setCurrentNode(std::optional<QString> node) {
    if (m_currentNode == node)
        return;
    m_currentNode = std::move(node);
    Q_EMIT currentNodeChanged();
}

void EndpointManager::finishScan(quint64 generation) {
    // Only the scan that set the mark clears it.
    if (generation == m_scanGeneration)
        setRefreshing(false);
}

QCoro::Task<void> EndpointManager::waitForRefresh() {
    QPointer<EndpointManager> self(this);
    // The signal also announces a start, so the flag is read again after each wake-up, and the
    // pointer first, since the manager may have gone meanwhile.
    while (self && self->m_refreshing)
        co_await qCoro(this, &EndpointManager::refreshingChanged);
}

QCoro::Task<void> EndpointManager::selectSource(QString id) {
    // An unknown id is refused before anything changes. Past this point the choice is stored even
    // if resolve() then throws for lack of a working node.
    if (!findSource(id))
        throw StateError(QStringLiteral("Unknown source: ") + id);
    setSelectedSourceId(id);
    setCurrentNode(std::nullopt);
    write(m_store, settings::kSelectedSource, id);
    co_await resolve();
}

// ---- node choice -----------------------------------------------------------------------------

QCoro::Task<std::optional<ApiNode>> EndpointManager::probe(QString sourceId, QString address, QString group) {
    const QString url = normalizeApiAddress(address);
    // An address that cannot be asked counts as a node that does not work, the same as one that
    // fails to answer.
    if (url.isEmpty() || !isWebAddress(url))
        co_return std::nullopt;
    QPointer<EndpointManager> self(this);
    QUrl target(url);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("ac"), QStringLiteral("ping"));
    // Replaces whatever query the address carried, while the returned node keeps the address
    // without the ping query.
    target.setQuery(query);

    // Taken just before the request, so the measured latency covers the connection, the transfer
    // of the answer and its reading.
    const qint64 startedUs = m_clock.nowUs();
    HttpResponse response;
    try {
        HttpRequest request = HttpRequest::get(target, kProbeTimeout);
        request.maxBodyBytes = kMaxProbeBytes;
        response = co_await m_client.send(std::move(request));
    } catch (const std::exception& error) {
        qCDebug(lcEndpoints) << "probe" << url << "failed:" << error.what();
        co_return std::nullopt;
    }
    if (!self || response.status != 200)
        co_return std::nullopt;
    const ProbeVerdict verdict = readProbeReply(response.body, sourceId);
    if (verdict.kind == ProbeVerdict::Kind::VersionMismatch)
        throw ApiVersionMismatchException(clampApiVersion(verdict.serverApiVersion), verdict.serverVersion);
    if (verdict.kind != ProbeVerdict::Kind::Usable)
        co_return std::nullopt;
    // Microseconds are divided down to whole milliseconds, so 12,999 becomes 12. A clock that
    // stepped back would give a negative time, which counts as 0.
    const qint64 elapsedMs = std::max<qint64>(0, (m_clock.nowUs() - startedUs) / 1000);
    co_return ApiNode{group, url, clampToInt(elapsedMs)};
}

QCoro::Task<std::optional<ApiNode>> EndpointManager::pickFastest(QString sourceId, QList<ApiNode> nodes) {
    // One probe per address: a later node with the same address takes the earlier one's place.
    QList<QPair<QString, ApiNode>> byAddress;
    // Addresses are normalized before comparing, so two spellings that normalize alike cost one
    // request and cannot compete with each other. A linear search keeps the order of first
    // appearance.
    for (const ApiNode& node : nodes) {
        const QString address = normalizeApiAddress(node.url);
        if (address.isEmpty())
            continue;
        const auto it = std::find_if(byAddress.begin(), byAddress.end(),
                                     [&](const auto& entry) { return entry.first == address; });
        if (it != byAddress.end())
            it->second = node;
        else
            byAddress.append({address, node});
    }

    QPointer<EndpointManager> self(this);
    auto round = std::make_shared<ProbeRound>();
    std::vector<QCoro::Task<void>> probes;
    probes.reserve(static_cast<std::size_t>(byAddress.size()));
    // As with the directory fetches, each probe starts on being called; the second loop waits for
    // all of them, so the round lasts as long as its slowest probe even when a quick node has
    // already answered.
    for (const auto& [address, node] : byAddress)
        probes.push_back(probeInto(*this, round, sourceId, address, node.group));
    for (auto& task : probes)
        co_await std::move(task);
    if (!self)
        co_return std::nullopt;

    if (round->mismatch)
        throw *round->mismatch;
    if (round->successes.isEmpty())
        co_return std::nullopt;
    std::stable_sort(round->successes.begin(), round->successes.end(),
                     [](const ApiNode& a, const ApiNode& b) { return a.latencyMs < b.latencyMs; });
    co_return round->successes.first();
}

// The address is stored under its own source even if the user has moved on, so it helps when that
// source is chosen again.
QString EndpointManager::saveWorking(const QString& sourceId, const QString& address) {
    const QString normalized = normalizeApiAddress(address);
    // A choice that finishes after the user moved to another source must not hand that source's
    // requests to a node of the old one.
    if (m_selectedSourceId == sourceId)
        setCurrentNode(normalized);
    write(m_store, settings::kLastWorkingNode.at(sourceId), normalized);
    return normalized;
}

// Tries the cheapest evidence first: the pin, then the last working node, then a probe of all
// nodes, and finally a forced rescan followed by one more round. Failures of the rescan and
// version mismatches pass straight to the caller.
QCoro::Task<QString> EndpointManager::resolve() {
    QPointer<EndpointManager> self(this);
    const auto gone = [] { return StateError(QStringLiteral("Endpoint manager was disposed")); };
    if (m_sources.isEmpty()) {
        co_await initialize();
        if (!self)
            throw gone();
    }
    if (!m_selectedSourceId)
        throw StateError(QStringLiteral("No source selected"));
    // Copied because the selection can change during the awaits below; the whole choice stays with
    // the source it began with.
    const QString sourceId = *m_selectedSourceId;
    const StreamingSource* source = findSource(sourceId);
    if (!source || source->nodes.isEmpty())
        throw StateError(QStringLiteral("Selected source has no API nodes"));
    // A copy, since a scan finishing during a probe would replace the list that source points
    // into.
    const QList<ApiNode> nodes = source->nodes;

    const std::array<std::optional<QString>, 2> preferred = {
        manualNode(sourceId), read(m_store, settings::kLastWorkingNode.at(sourceId))};
    // One after the other, not at once: the pin wins whenever it answers, even if the last working
    // node is quicker.
    for (const auto& address : preferred) {
        if (!address || address->isEmpty())
            continue;
        const auto node = co_await probe(sourceId, *address);
        if (!self)
            throw gone();
        if (node)
            co_return saveWorking(sourceId, node->url);
    }

    auto found = co_await pickFastest(sourceId, nodes);
    if (!self)
        throw gone();
    if (!found) {
        // No node answered, so the table itself may be outdated. The source is looked up afresh
        // afterwards; if the rescan dropped it, found stays empty and the error below is raised.
        co_await refreshSources(true);
        if (!self)
            throw gone();
        if (const StreamingSource* refreshed = findSource(sourceId)) {
            found = co_await pickFastest(sourceId, refreshed->nodes);
            if (!self)
                throw gone();
        }
    }
    if (!found)
        throw StateError(QStringLiteral("All nodes for source ") + sourceId +
                         QStringLiteral(" are unavailable"));
    co_return saveWorking(sourceId, found->url);
}

QCoro::Task<QString> EndpointManager::failover(QString failedNode) {
    // Both memories of the node are cleared before choosing; a last working entry left in the
    // store would be tried by resolve() ahead of the quicker nodes.
    setCurrentNode(std::nullopt);
    if (m_selectedSourceId)
        remove(m_store, settings::kLastWorkingNode.at(*m_selectedSourceId));
    const QString failed = normalizeApiAddress(failedNode);
    const StreamingSource* source = m_selectedSourceId ? findSource(*m_selectedSourceId) : nullptr;
    if (!failed.isEmpty() && source) {
        // A node can answer its probe and still fail every request; choosing among all nodes again
        // could hand the retry straight back to it.
        QPointer<EndpointManager> self(this);
        const QString sourceId = source->id;
        // With nodes A, B and C and A failing, B and C are probed; if they answer in 40 and 90 ms,
        // B is saved as the last working node. Comparing normalized addresses drops A however the
        // table spells it.
        QList<ApiNode> others;
        for (const ApiNode& node : source->nodes)
            if (normalizeApiAddress(node.url) != failed)
                others.append(node);
        const auto pinned = manualNode(sourceId);
        // The pin keeps its precedence unless it is the failed node itself. It is probed
        // separately because it need not be among the listed nodes.
        if (pinned && !pinned->isEmpty() && normalizeApiAddress(*pinned) != failed) {
            const auto node = co_await probe(sourceId, *pinned);
            if (!self)
                throw StateError(QStringLiteral("Endpoint manager was disposed"));
            if (node)
                co_return saveWorking(sourceId, node->url);
        }
        if (!others.isEmpty()) {
            const auto found = co_await pickFastest(sourceId, others);
            if (!self)
                throw StateError(QStringLiteral("Endpoint manager was disposed"));
            if (found)
                co_return saveWorking(sourceId, found->url);
        }
    }
    // Reached when no failed address was given, no source is selected or none of the others
    // answered. resolve() considers all nodes again, the failed one included, and can rescan.
    co_return co_await resolve();
}

std::optional<QString> EndpointManager::manualNode(const QString& sourceId) const {
    return read(m_store, settings::kManualNode.at(sourceId));
}

void EndpointManager::setManualNode(const QString& sourceId, const std::optional<QString>& address) {
    const QString normalized = address ? normalizeApiAddress(*address) : QString();
    // Compared before the store is written, with no pin and an empty address counting as equal, so
    // removing a pin that is not there emits nothing.
    const bool changed = manualNode(sourceId).value_or(QString()) != normalized;
    if (!normalized.isEmpty())
        write(m_store, settings::kManualNode.at(sourceId), normalized);
    else
        remove(m_store, settings::kManualNode.at(sourceId));
    // Done even when the pin stays the same, so the next resolve() goes through the pin again
    // rather than staying on the old node.
    if (m_selectedSourceId == sourceId)
        setCurrentNode(std::nullopt);
    if (changed)
        Q_EMIT manualNodeChanged(sourceId);
}

QList<ApiNode> EndpointManager::selectedNodes() const {
    const auto source = selectedSource();
    return source ? source->nodes : QList<ApiNode>();
}

// ---- recovery codes --------------------------------------------------------------------------

QCoro::Task<void> EndpointManager::importRecoveryCode(QString code) {
    // Decoded before any request goes out. The list stays in the order of the code, which is the
    // order in which the directories are asked.
    const QStringList directories = decodeRecoveryCode(code);
    QPointer<EndpointManager> self(this);
    bool anyAnswers = false;
    // One after another: the first directory that answers as a directory is proof enough.
    for (const QString& directory : directories) {
        try {
            const HttpResponse response = co_await m_client.send(directoryRequest(directory));
            if (!self)
                co_return;
            // Stricter than the scan, which takes any status from 200 to 299: here only 200
            // counts. A directory that answers but fails the check is passed over and the next one
            // is tried.
            if (response.status == 200 &&
                passesDirectoryCheck(decodeDeclaredText(
                    response.body, response.header("Content-Type").value_or(QByteArray())))) {
                anyAnswers = true;
                break;
            }
        } catch (const std::exception& error) {
            qCDebug(lcEndpoints) << "recovery directory" << directory << "failed:" << error.what();
        }
        if (!self)
            co_return;
    }
    if (!anyAnswers)
        throw StateError(QStringLiteral("恢复码中的 APIList 均不可用"));
    // The whole list is stored, including directories that failed or were not asked, and it
    // replaces an earlier import. It is written before the rescan because scan() takes its
    // recovery addresses from the store.
    write(m_store, settings::kRecoveryLists, directories);
    co_await refreshSources(true);
}

QCoro::Task<QList<StreamingSource>> EndpointManager::discoverServices() {
    co_return co_await refreshSources(true);
}

} // namespace quenna

#include "moc_endpoint_manager.cpp"
