// A task nobody waits for still has its failure logged, whether it fails at once or after a wait.

#include "core/detached_task.h"
#include "core/errors.h"

#include <QCoreApplication>
#include <QPromise>
#include <QStringList>
#include <gtest/gtest.h>
#include <qcorofuture.h>

using namespace quenna;

namespace {

QStringList g_messages;

// Keeps the messages of the helper's own category, so that unrelated warnings cannot interfere.
void collect(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (context.category && qstrcmp(context.category, "quenna.tasks") == 0)
        g_messages.append(message);
}

class DetachedTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_messages.clear();
        m_previous = qInstallMessageHandler(collect);
    }
    void TearDown() override { qInstallMessageHandler(m_previous); }

private:
    QtMessageHandler m_previous = nullptr;
};

QCoro::Task<void> failAfter(QFuture<void> gate, QString text) {
    co_await gate;
    throw StateError(text);
}

} // namespace

TEST_F(DetachedTaskTest, AFailureAfterAWaitIsLoggedWithWhatWasGoingOn) {
    QPromise<void> gate;
    gate.start();
    runDetached(failAfter(gate.future(), QStringLiteral("late")), "doing the late thing");
    EXPECT_TRUE(g_messages.isEmpty()); // still waiting: nothing to report yet
    gate.finish();
    for (int i = 0; i < 100 && g_messages.isEmpty(); ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(g_messages.size(), 1);
    EXPECT_TRUE(g_messages[0].contains(u"doing the late thing failed")) << g_messages[0].toStdString();
    EXPECT_TRUE(g_messages[0].contains(u"Bad state: late")) << g_messages[0].toStdString();
}

TEST_F(DetachedTaskTest, AnImmediateFailureIsLoggedAndASuccessIsQuiet) {
    QPromise<void> open;
    open.start();
    open.finish();
    runDetached(failAfter(open.future(), QStringLiteral("early")), "doing the early thing");
    ASSERT_EQ(g_messages.size(), 1);
    EXPECT_TRUE(g_messages[0].contains(u"doing the early thing failed")) << g_messages[0].toStdString();
    runDetached([]() -> QCoro::Task<void> { co_return; }(), "doing nothing");
    EXPECT_EQ(g_messages.size(), 1);
}
