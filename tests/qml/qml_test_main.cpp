// Runs the Qt Quick tests of the views with the application's QML module and real services.

#include "qml_test_support.h"

#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQuickTest>

namespace {

class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() {
        quenna::AppContext::installFonts();
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        m_support = std::make_unique<testing_support::QmlTestSupport>();
        qmlRegisterSingletonInstance("QuennaTest", 1, 0, "TestSupport", m_support.get());
    }
    void qmlEngineAvailable(QQmlEngine* engine) { quenna::AppContext::addModuleImportPath(*engine); }
    void cleanupTestCase() { m_support.reset(); }

private:
    std::unique_ptr<testing_support::QmlTestSupport> m_support;
};

} // namespace

QUICK_TEST_MAIN_WITH_SETUP(quenna_views, Setup)

#include "qml_test_main.moc"
