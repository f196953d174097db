#include "app/module_types.h"

#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QTextStream>

namespace quenna {

namespace {

Q_LOGGING_CATEGORY(lcModule, "quenna.module", QtWarningMsg)

// The resource folder the module's files are under (qt_add_qml_module's RESOURCE_PREFIX and URI).
const QString kResourceRoot = QStringLiteral("/qt/qml");
const QString kModuleFolder = kResourceRoot + QStringLiteral("/Quenna/");

// Type name to file, relative to the module's folder, from the lines "Name version file.qml" of
// the qmldir that qt_add_qml_module writes from the module's sources (read once: it is a resource).
QHash<QString, QString> readTypeFiles() {
    QHash<QString, QString> files;
    QFile qmldir(QLatin1Char(':') + kModuleFolder + QStringLiteral("qmldir"));
    if (!qmldir.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCWarning(lcModule) << "the module's qmldir cannot be read:" << qmldir.errorString();
        return files;
    }
    QTextStream lines(&qmldir);
    while (!lines.atEnd()) {
        // The other lines (module, typeinfo, prefer, depends, internal) name no file by version.
        const QStringList fields = lines.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() == 3 && fields[1].contains(QLatin1Char('.')) &&
            fields[2].endsWith(QLatin1String(".qml")))
            files.insert(fields[0], fields[2]);
    }
    return files;
}

} // namespace

QString ModuleTypes::importPath() {
    return QStringLiteral("qrc:") + kResourceRoot;
}

QUrl ModuleTypes::fileOf(const QString& typeName) {
    static const QHash<QString, QString> files = readTypeFiles();
    const auto file = files.constFind(typeName);
    if (file == files.cend()) {
        qCWarning(lcModule) << "the module has no QML type" << typeName;
        return {};
    }
    return QUrl(QStringLiteral("qrc:") + kModuleFolder + *file);
}

} // namespace quenna
