#pragma once
// The content source shown on the home screen and its node: the source selector's entries, a
// change of source (its ads, its version check, its categories and index page), and the node
// dialog that pins one of the source's nodes or lets the client choose again.

#include "core/property_notifier.h"
#include "models/api_node.h"
#include "views/components/choice_list_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace quenna {

class AppServices;
class CatalogPageLoader;
class StartupSequence;

class SourceSwitcher : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The source selection belongs to the home screen's state")
    Q_PROPERTY(quenna::ChoiceListModel* nodeChoices READ nodeChoices CONSTANT)
    Q_PROPERTY(QStringList sourceNames READ sourceNames NOTIFY sourceNamesChanged)
    Q_PROPERTY(int selectedSourceIndex READ selectedSourceIndex NOTIFY selectedSourceIndexChanged)
    Q_PROPERTY(QString selectedSourceId READ selectedSourceIdText NOTIFY selectedSourceIdChanged)
    Q_PROPERTY(bool portraitSource READ portraitSource NOTIFY portraitSourceChanged)
    Q_PROPERTY(int nodeInitialChoice READ nodeInitialChoice NOTIFY nodeInitialChoiceChanged)

public:
    // A change refills catalog and runs the version check of startup again; both outlive this
    // object.
    SourceSwitcher(CatalogPageLoader& catalog, StartupSequence& startup, QObject* parent = nullptr);

    // The services it selects with; set once, before anything is selected.
    void setServices(AppServices* services);
    // Follows a source table or selection changed elsewhere (a rescan, settings, another
    // screen). Once only.
    void subscribe();

    ChoiceListModel* nodeChoices() { return &m_nodeChoices; }
    QStringList sourceNames() const;
    int selectedSourceIndex() const;
    QString selectedSourceIdText() const;
    bool portraitSource() const;
    int nodeInitialChoice() const { return m_nodeInitialChoice; }
    const std::optional<QString>& manualNode() const { return m_manualNode; }
    // Takes the node pinned for the selected source as the node dialog's starting point.
    void readManualNode();

    // "自动" first, then "节点 N" with the measured latency; the initial choice is the pinned node's
    // position among them, or automatic.
    static QList<ChoiceListModel::Choice> nodeDialogChoices(const QList<ApiNode>& candidates);
    static int nodeDialogInitialChoice(const QList<ApiNode>& candidates,
                                       const std::optional<QString>& manualNode);

    // Operations the view calls.
    Q_INVOKABLE void changeSourceAt(int index);
    Q_INVOKABLE void changeSource(const QString& sourceId);
    // Fills the node dialog's rows and initial choice; false while loading (no dialog then).
    Q_INVOKABLE bool prepareNodeDialog();
    // The node dialog closed with a value: pins it unless it is the initial choice.
    Q_INVOKABLE void chooseNode(int value);

    // changeSource as a task that ends once the new source's index page is shown or has failed;
    // none, or the source already selected, does nothing.
    QCoro::Task<void> switchSource(std::optional<QString> sourceId);
    // Pins the candidate node at index (any other index: automatic choice) for the selected source,
    // then resolves, follows the ads of the source and loads the index page. A failing pin raises.
    QCoro::Task<void> pinNode(int index);

Q_SIGNALS:
    void sourceNamesChanged();
    void selectedSourceIndexChanged();
    void selectedSourceIdChanged();
    void portraitSourceChanged();
    void nodeInitialChoiceChanged();
    // Another source was selected and its version checked, before its categories and index page
    // load: what was kept for the last one (the library panes, the search text) goes.
    void sourceChanged();

private:
    void announce() { m_notifier.announce(); }

    CatalogPageLoader& m_catalog;
    StartupSequence& m_startup;
    QPointer<AppServices> m_services;
    ChoiceListModel m_nodeChoices;
    PropertyNotifier m_notifier;
    bool m_subscribed = false;
    std::optional<QString> m_manualNode;
    int m_nodeInitialChoice = -1;
};

} // namespace quenna
