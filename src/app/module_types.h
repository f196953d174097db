#pragma once
// Where the types of the QML module are: the address of a type's file, found by the type's name in
// the module's own table of types (its qmldir). What is compiled only when first needed is named
// this way: Qt 6.4 compiles a component in the background or on first use only from an address,
// not from a module and a type name. (Written as Components of their types instead, the screens a
// tap opens, the pages and dialogs shown later and the grid's ad card would be compiled with the
// files that hold them, at start-up: each group adds 3 to 8 ms to a first frame of about 205 ms.)

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace quenna {

class ModuleTypes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The folder of resources the engine imports modules from.
    static QString importPath();
    // The address of the file of the module's type typeName, or an empty address (and a warning)
    // when the module has no such type.
    static QUrl fileOf(const QString& typeName);
    Q_INVOKABLE static QUrl url(const QString& typeName) { return fileOf(typeName); }
};

} // namespace quenna
