// A second program on a profile hands over to the first one, over a real local socket.

#include "platform/paths.h"
#include "platform/single_instance.h"
#include "support/temp_profile.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <thread>

using namespace quenna;
using namespace std::chrono_literals;

TEST(SingleInstance, ALaterProgramHandsOverToTheFirst) {
    testing_support::TempProfile profile;
    const QString path = SingleInstance::socketPathFor(profile.paths());
    SingleInstance first(path);
    // Alone on the profile: nobody to hand over to.
    EXPECT_FALSE(first.handOver(200ms));
    ASSERT_TRUE(first.listen());

    QSignalSpy shown(&first, &SingleInstance::activationRequested);
    bool handedOver = false;
    // The second program blocks while it asks, as it does before it has an event loop; the first
    // answers from its own, which this thread runs meanwhile.
    std::thread second([&] { handedOver = SingleInstance(path).handOver(5000ms); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.count() == 1; }, 10000));
    second.join();
    EXPECT_TRUE(handedOver);
    EXPECT_EQ(shown.count(), 1);
}

TEST(SingleInstance, AStaleSocketIsReplacedAndProfilesAreApart) {
    testing_support::TempProfile profile;
    testing_support::TempProfile other;
    const QString path = SingleInstance::socketPathFor(profile.paths());
    EXPECT_NE(path, SingleInstance::socketPathFor(other.paths()));
    {
        // A program that died leaves its socket file behind.
        SingleInstance dead(path);
        ASSERT_TRUE(dead.listen());
    }
    QFile leftover(path);
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly)) << "a file in the socket's place";
    leftover.close();
    SingleInstance next(path);
    EXPECT_FALSE(next.handOver(200ms));
    EXPECT_TRUE(next.listen());
}
