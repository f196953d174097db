// Every test program runs its tests inside a Qt application, so coroutines have an event loop.

#include <QGuiApplication>
#include <clocale>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QGuiApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int result = RUN_ALL_TESTS();
    // Qt delivers a signal emitted on another thread (a renderer's, a sound device's) through a
    // helper object that deletes itself later; let the last of them go before the leak checker
    // looks at what is left.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
