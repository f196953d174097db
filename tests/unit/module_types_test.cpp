// The module's types found by name: the addresses the views compile lazily, and the root view's.

#include "app/app_context.h"
#include "app/module_types.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <gtest/gtest.h>

using namespace quenna;

namespace {

TEST(ModuleTypes, ATypeIsFoundByItsNameInTheModulesFolder) {
    EXPECT_EQ(ModuleTypes::fileOf(QStringLiteral("SearchScreen")),
              QUrl(QStringLiteral("qrc:/qt/qml/Quenna/screens/search/SearchScreen.qml")));
    EXPECT_EQ(ModuleTypes::fileOf(QStringLiteral("StreamingApp")),
              QUrl(QStringLiteral("qrc:/qt/qml/Quenna/app/StreamingApp.qml")));
}

TEST(ModuleTypes, AnUnknownTypeHasNoAddress) {
    EXPECT_TRUE(ModuleTypes::fileOf(QStringLiteral("NoSuchScreen")).isEmpty());
    EXPECT_TRUE(ModuleTypes::fileOf(QString()).isEmpty());
    // A part of a file name is not a type.
    EXPECT_TRUE(ModuleTypes::fileOf(QStringLiteral("screens/search/SearchScreen.qml")).isEmpty());
}

// Every type the views name to compile it later compiles from its address.
TEST(ModuleTypes, TheTypesNamedForLaterCompileFromTheirAddresses) {
    QQmlEngine engine;
    AppContext::addModuleImportPath(engine);
    for (const char* name : {"StreamingApp", "SearchScreen", "FilteredListScreen", "DetailScreen",
                             "ApiUpgradeScreen", "CategoriesDestination", "SettingsDestination", "NodeDialog",
                             "RequiredUpdateDialog", "AdPosterGridCard", "StreamingPaginationControls"}) {
        const QUrl file = ModuleTypes::fileOf(QString::fromLatin1(name));
        ASSERT_FALSE(file.isEmpty()) << name;
        QQmlComponent component(&engine, file);
        EXPECT_EQ(component.status(), QQmlComponent::Ready) << name << component.errorString().toStdString();
    }
}

} // namespace
