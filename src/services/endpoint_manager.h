#pragma once
// Where the client finds its catalog servers: reads the API-list directories into a table of
// content sources, keeps that table and the selected source across runs, rescans in the background
// with a back-off, chooses a working node for the selected source (pinned, last working, fastest
// probe) and fails over, and imports the extra directories of a recovery code.

#include "models/streaming_source.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace quenna {

class Clock;
class HttpClient;
class PreferenceStore;

class EndpointManager : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The endpoint manager is made once by the program")
    Q_PROPERTY(bool refreshing READ isRefreshing NOTIFY refreshingChanged)
public:
    // The largest replies read: a directory lists sources, far below this; a probe answer is a few
    // fields, anything longer is not worth reading.
    static constexpr qint64 kMaxDirectoryBytes = 16LL * 1024 * 1024;
    static constexpr qint64 kMaxProbeBytes = 64LL * 1024;

    EndpointManager(PreferenceStore& store, HttpClient& client, Clock& clock, QStringList builtinApiLists,
                    QObject* parent = nullptr);
    ~EndpointManager() override;

    // Loads the cached table and the selection, scans when nothing is cached, starts the rescans.
    QCoro::Task<void> initialize();
    // Reads every effective directory and replaces the table; force skips the freshness and back-off checks.
    QCoro::Task<QList<StreamingSource>> refreshSources(bool force);
    // Recovery directories first, then the built-in ones, normalized, without repeats.
    QStringList effectiveApiLists() const;
    // The table sorted by name (code-unit order, stable).
    QList<StreamingSource> sources() const;
    std::optional<StreamingSource> selectedSource() const;
    std::optional<QString> selectedSourceId() const { return m_selectedSourceId; }
    // The API address in use for the selected source, when one has been chosen.
    std::optional<QString> currentNode() const { return m_currentNode; }
    bool isRefreshing() const { return m_refreshing; }
    // Returns once no scan is running (at once when none is).
    QCoro::Task<void> waitForRefresh();
    QCoro::Task<void> selectSource(QString id);

    // Chooses (and remembers) the node to use for the selected source and returns its address.
    QCoro::Task<QString> resolve();
    // Forgets the node in use and the source's last working node, then resolves again. A node that
    // just failed a request is passed in: another working node of the source is then preferred to it,
    // even to a pin on it (the pin itself stays); it is chosen again only when no other node answers.
    QCoro::Task<QString> failover(QString failedNode = {});
    std::optional<QString> manualNode(const QString& sourceId) const;
    // Pins a node for a source; none or an empty address removes the pin. The caller resolves afterwards.
    void setManualNode(const QString& sourceId, const std::optional<QString>& address);
    QList<ApiNode> selectedNodes() const;

    // Checks a recovery code, verifies its directories, stores them and rescans.
    QCoro::Task<void> importRecoveryCode(QString code);
    // A forced rescan.
    QCoro::Task<QList<StreamingSource>> discoverServices();

    // Asks the node for its source; a working node of sourceId is returned with the time the
    // answer took, anything else (another source, a refusal, no answer) is none. An API version
    // the client does not speak raises ApiVersionMismatchException.
    QCoro::Task<std::optional<ApiNode>> probe(QString sourceId, QString address, QString group = {});
    // Probes the nodes at once (one probe per address, with the later node's group) and returns the
    // quickest that answered; a version mismatch of any of them raises.
    QCoro::Task<std::optional<ApiNode>> pickFastest(QString sourceId, QList<ApiNode> nodes);
    // The rescan timer's step: an unforced scan when the table is stale and no back-off holds.
    QCoro::Task<void> refreshIfDue();

Q_SIGNALS:
    // The source table was loaded or replaced.
    void sourcesChanged();
    // A directory scan started or ended.
    void refreshingChanged();
    // The selected source's id changed (a choice, a restore, a scan that dropped the old source).
    void selectedSourceChanged();
    // The node in use was chosen or forgotten.
    void currentNodeChanged();
    // The pin of a source was set, changed or removed.
    void manualNodeChanged(const QString& sourceId);

private:
    // Remembers the address as the source's last working node, and uses it while the source is
    // still the selected one.
    QString saveWorking(const QString& sourceId, const QString& address);
    void loadCachedSources();
    void saveSources();
    void recordScanFailure();
    void recordScanSuccess();
    QStringList recoveryLists() const;
    const StreamingSource* findSource(const QString& id) const;
    QCoro::Task<QList<StreamingSource>> scan();
    void setRefreshing(bool refreshing);
    void setSelectedSourceId(std::optional<QString> id);
    void setCurrentNode(std::optional<QString> node);
    void finishScan(quint64 generation);

    PreferenceStore& m_store;
    HttpClient& m_client;
    Clock& m_clock;
    QStringList m_builtinApiLists;
    QList<StreamingSource> m_sources; // table order
    std::optional<QString> m_selectedSourceId;
    std::optional<QString> m_currentNode;
    QTimer m_autoRefreshTimer;
    bool m_refreshing = false;
    quint64 m_scanGeneration = 0;
};

} // namespace quenna
