/*
 * Switches the home screen between streaming sources and pins one of a source's nodes. The view's
 * calls start coroutines that change the endpoint manager first, then refresh the ads and reload
 * the catalog, with the catalog's loading flag set meanwhile. Source names and the selection are
 * read from the endpoint manager on demand; only the pinned node and the dialog's initial choice
 * are kept here. Because the object may be destroyed while a coroutine is suspended, the steps
 * check a guarded pointer before touching members again.
 */
#include "screens/home/source_switcher.h"

#include "app/app_services.h"
#include "core/detached_task.h"
#include "core/errors.h"
#include "screens/home/catalog_page_loader.h"
#include "screens/home/startup_sequence.h"
#include "services/ad_service.h"
#include "services/endpoint_manager.h"

#include <QLoggingCategory>
#include <algorithm>

namespace quenna {

namespace {
Q_LOGGING_CATEGORY(lcSources, "quenna.home", QtWarningMsg)

constexpr int kNodeCandidates = 3;
} // namespace

SourceSwitcher::SourceSwitcher(CatalogPageLoader& catalog, StartupSequence& startup, QObject* parent)
    : QObject(parent)
    , m_catalog(catalog)
    , m_startup(startup)
    , m_nodeChoices(this)
    , m_notifier(*this, {"sourceNames", "selectedSourceIndex", "selectedSourceId", "portraitSource",
                         "nodeInitialChoice"}) {
    m_notifier.start();
}

void SourceSwitcher::setServices(AppServices* services) {
    m_services = services;
}

// Calling this before the services are set leaves the flag unset, so a later call can still
// connect. Once connected, further calls do nothing, which keeps each change from being followed
// twice.
void SourceSwitcher::subscribe() {
    if (m_subscribed || !m_services)
        return;
    m_subscribed = true;
    const auto follow = [this] {
        m_catalog.followSource();
        announce();
    };
    connect(&m_services->endpoints(), &EndpointManager::sourcesChanged, this, follow);
    connect(&m_services->endpoints(), &EndpointManager::selectedSourceChanged, this, follow);
}

QStringList SourceSwitcher::sourceNames() const {
    QStringList names;
    if (!m_services)
        return names;
    for (const StreamingSource& source : m_services->endpoints().sources())
        names.append(source.name);
    return names;
}

// Gives -1 without services, without a selection, or when the selected id is not in the current
// list.
int SourceSwitcher::selectedSourceIndex() const {
    if (!m_services)
        return -1;
    const std::optional<QString> selected = m_services->endpoints().selectedSourceId();
    if (!selected)
        return -1;
    const QList<StreamingSource> sources = m_services->endpoints().sources();
    const auto found = std::find_if(sources.begin(), sources.end(),
                                    [&](const StreamingSource& source) { return source.id == *selected; });
    return found == sources.end() ? -1 : int(found - sources.begin());
}

QString SourceSwitcher::selectedSourceIdText() const {
    return m_services ? m_services->endpoints().selectedSourceId().value_or(QString()) : QString();
}

bool SourceSwitcher::portraitSource() const {
    return CatalogPageLoader::isPortraitSource(selectedSourceIdText());
}

void SourceSwitcher::readManualNode() {
    const std::optional<QString> selected =
        m_services ? m_services->endpoints().selectedSourceId() : std::nullopt;
    m_manualNode = selected ? m_services->endpoints().manualNode(*selected) : std::nullopt;
}

// Row 0 is the automatic choice, so candidate i stands in row i + 1. A negative latency means no
// figure to show: latencies 42 and -1 give "节点 1" with "42 ms" and "节点 2" with an empty detail.
QList<ChoiceListModel::Choice> SourceSwitcher::nodeDialogChoices(const QList<ApiNode>& candidates) {
    QList<ChoiceListModel::Choice> choices{{QStringLiteral("自动"), QStringLiteral("自动选择可用节点")}};
    for (qsizetype i = 0; i < candidates.size() && i < kNodeCandidates; ++i) {
        const int latency = candidates[i].latencyMs;
        choices.append({QStringLiteral("节点 ") + QString::number(i + 1),
                        latency >= 0 ? QString::number(latency) + QStringLiteral(" ms") : QString()});
    }
    return choices;
}

// The result counts candidates, not dialog rows: a pin on the second candidate gives 1, though its
// row is 2. No pin gives -1, matching the automatic row under the same shift.
int SourceSwitcher::nodeDialogInitialChoice(const QList<ApiNode>& candidates,
                                            const std::optional<QString>& manualNode) {
    if (!manualNode)
        return -1;
    for (qsizetype i = 0; i < candidates.size() && i < kNodeCandidates; ++i) {
        if (candidates[i].url == *manualNode)
            return int(i);
    }
    return -1;
}

// ---- operations the view calls ----

void SourceSwitcher::changeSourceAt(int index) {
    if (!m_services)
        return;
    const QList<StreamingSource> sources = m_services->endpoints().sources();
    if (index >= 0 && index < sources.size())
        changeSource(sources[index].id);
}

// An empty id becomes nullopt, which switchSource() ignores.
void SourceSwitcher::changeSource(const QString& sourceId) {
    if (m_services)
        runDetached(switchSource(sourceId.isEmpty() ? std::nullopt : std::optional<QString>(sourceId)),
                    "changing the source");
}

bool SourceSwitcher::prepareNodeDialog() {
    if (!m_services || m_catalog.loading())
        return false;
    // pinNode() cuts the node list to the same length, so that an index from the dialog is read
    // against the same range.
    const QList<ApiNode> candidates = m_services->endpoints().selectedNodes().mid(0, kNodeCandidates);
    m_nodeChoices.setChoices(nodeDialogChoices(candidates));
    m_nodeInitialChoice = nodeDialogInitialChoice(candidates, m_manualNode);
    announce();
    return true;
}

// Confirming the choice the dialog opened with does nothing, which spares a resolve and a reload.
// Other values go to pinNode() as candidate indices.
void SourceSwitcher::chooseNode(int value) {
    if (!m_services || value == m_nodeInitialChoice)
        return;
    // A failing pin ends the loading state without a message.
    [](QPointer<SourceSwitcher> self, int index) -> QCoro::Task<void> {
        // The pointer and index are parameters rather than captures: parameters are copied into
        // the coroutine's frame, while captures would be gone with the temporary lambda at the
        // first suspension.
        try {
            co_await self->pinNode(index);
        } catch (const std::exception& error) {
            qCInfo(lcSources) << "pinning a node failed:" << error.what();
        }
    }(this, value);
}

// ---- the steps ----

QCoro::Task<void> SourceSwitcher::switchSource(std::optional<QString> sourceId) {
    // Choosing the source already selected ends here, before the page is cleared, so the shown
    // content stays.
    if (!sourceId || !m_services || sourceId == m_services->endpoints().selectedSourceId())
        co_return;
    QPointer<SourceSwitcher> self(this);
    AppServices* services = m_services;
    m_catalog.beginLoading();
    m_catalog.clearPage();
    try {
        co_await services->endpoints().selectSource(*sourceId);
        if (!self)
            co_return;
        // The catalog can follow only once the selection has gone through; the ads, version check,
        // categories and index after it then work for the new source.
        m_catalog.followSource();
        announce();
        m_catalog.clearAds();
        co_await services->ads().sourceChanged();
        if (!self)
            co_return;
        co_await m_startup.checkVersions();
        if (!self)
            co_return;
        m_catalog.selectPageAds(false);
        // Slots connected directly run inside this emit and could destroy the switcher, so the
        // pointer is checked again although nothing was awaited.
        Q_EMIT sourceChanged();
        if (!self)
            co_return;
        co_await m_catalog.reloadCategories();
        if (!self)
            co_return;
        // Pins are kept per source. Without this read, the next node dialog would compare the new
        // source's candidates with the old source's pin.
        m_manualNode = services->endpoints().manualNode(*sourceId);
        co_await m_catalog.loadIndex(false);
        if (!self)
            co_return;
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        m_catalog.setError(errorText(error));
    }
    // Success and failure both arrive here, so a failed switch also ends the loading state, after
    // its error text has been set.
    announce();
    m_catalog.setLoading(false);
}

// Pins the candidate at the index for the selected source, or passes nullopt when the index is
// outside the list: with three candidates, 1 takes the second one's address, while -1 and 3 give
// nullopt. Errors are passed to the caller.
QCoro::Task<void> SourceSwitcher::pinNode(int index) {
    if (!m_services)
        co_return;
    const std::optional<QString> source = m_services->endpoints().selectedSourceId();
    if (!source)
        co_return;
    QPointer<SourceSwitcher> self(this);
    AppServices* services = m_services;
    const QList<ApiNode> candidates = services->endpoints().selectedNodes().mid(0, kNodeCandidates);
    const std::optional<QString> chosen = index >= 0 && index < candidates.size()
                                              ? std::optional<QString>(candidates[index].url)
                                              : std::nullopt;
    m_catalog.setLoading(true);
    try {
        // The pin is set before resolve() so that resolving can take it into account, and it is
        // not taken back if a later step throws.
        services->endpoints().setManualNode(*source, chosen);
        m_manualNode = chosen;
        co_await services->endpoints().resolve();
        if (!self)
            co_return;
        co_await services->ads().sourceChanged();
        if (!self)
            co_return;
        co_await m_catalog.loadIndex(false);
    } catch (...) {
        // Loading has to end before the rethrow, since the handler in chooseNode() only logs the
        // error.
        if (self)
            m_catalog.setLoading(false);
        throw;
    }
    if (self)
        m_catalog.setLoading(false);
}

} // namespace quenna
