#pragma once
// Every keyboard shortcut of the program, listed once: the shortcut panel shows this list, the
// views take their key sequences from it, and the tooltips of buttons with a key name that key.

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quenna {

class KeyboardShortcuts : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    struct Entry {
        // What the views ask for ("search", "back", "fullscreen", …).
        QString action;
        // The section of the panel.
        QString group;
        // The keys as printed on them, the first being the one a tooltip names.
        QStringList keys;
        QString description;
        // Key sequences of the window's Shortcut items; empty where a control reads the keys itself.
        QStringList sequences;
    };
    // firstInGroup: the row opens its section, which the panel heads with the group's name.
    enum Roles { GroupRole = Qt::UserRole + 1, FirstInGroupRole, KeysRole, DescriptionRole };

    explicit KeyboardShortcuts(QObject* parent = nullptr);

    static const QList<Entry>& entries();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The key sequences of an action, for a Shortcut item (whose sequences are a variant list).
    Q_INVOKABLE static QVariantList sequences(const QString& action);
    // A tooltip that names the action's key: "全屏 (F11)"; the text alone for an action without one.
    Q_INVOKABLE static QString withKey(const QString& text, const QString& action);
};

} // namespace quenna
