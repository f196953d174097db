// The stored window frame: damaged and extreme frames are brought back onto the screens there are.

#include "app/window_frame_store.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using quenna::WindowFrameStore;

TEST(WindowFrameStore, FramesAreFittedOntoTheAvailableScreens) {
    // The first area in a list acts as the primary screen, the one a frame falls back to when it
    // touches none.
    const QRect primary(0, 0, 1920, 1040); // a panel takes the bottom 40 pixels
    const QRect right(1920, 0, 2560, 1440);
    // The size is settled before the position: raised to at least 1024x600, cut to the area, then
    // moved inside. A frame at 1500, 900 of size 1024x600 goes to 1920 - 1024 = 896 and 1040 - 600
    // = 440. Where the area is smaller than the minimum, the minimum wins. With no areas the
    // position is left alone.
    const struct {
        const char* name;
        QRect stored;
        QList<QRect> areas;
        QRect expected;
    } cases[] = {
        {"on screen, kept", {60, 40, 1400, 700}, {primary}, {60, 40, 1400, 700}},
        {"below the minimum, raised per dimension", {60, 40, 800, 500}, {primary}, {60, 40, 1024, 600}},
        {"off every screen, moved in", {-9000, 7000, 1400, 700}, {primary}, {0, 340, 1400, 700}},
        {"huge, shrunk to the area", {0, 0, 60000, 60000}, {primary}, {0, 0, 1920, 1040}},
        {"negative size, raised", {100, 100, -50, -20}, {primary}, {100, 100, 1024, 600}},
        {"hanging over the edge, pulled back", {1500, 900, 1024, 600}, {primary}, {896, 440, 1024, 600}},
        {"on the second screen, kept there",
         {2000, 100, 2000, 1200},
         {primary, right},
         {2000, 100, 2000, 1200}},
        {"its screen is gone, onto the primary", {2000, 100, 2000, 1200}, {primary}, {0, 0, 1920, 1040}},
        {"a screen below the minimum keeps the minimum",
         {0, 0, 1400, 900},
         {{0, 0, 800, 480}},
         {0, 0, 1024, 600}},
        {"no screens known, only the minimum", {-70000, 5, 10, 10}, {}, {-70000, 5, 1024, 600}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowFrameStore::fitToScreens(c.stored, c.areas), c.expected) << c.name;
}

TEST(WindowFrameStore, LoadKeepsAnyNumbersInRangeAndRefusesTheRest) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("frame.json"));
    const WindowFrameStore store(path);
    // Replaces the whole file. The QFile goes out of scope at the end of the lambda, so the text
    // is on disk before load() reads it. ASSERT_TRUE leaves just this lambda, not the test.
    const auto write = [&](const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    write(R"({"x":1e300,"y":-1e300,"width":60000,"height":-7})");
    const auto extreme = store.load();
    ASSERT_TRUE(extreme);
    // Numbers too large for an int are held at 2^24 either way, which leaves room to add a width
    // without overflow. Sizes come back unfitted.
    EXPECT_EQ(extreme->x(), 1 << 24);
    EXPECT_EQ(extreme->y(), -(1 << 24));
    EXPECT_EQ(extreme->width(), 60000);
    // Fitting then repairs the rest: the width 60000 shrinks to 1920, the height -7 rises to 600,
    // and both positions end at 0.
    EXPECT_EQ(WindowFrameStore::fitToScreens(*extreme, {QRect(0, 0, 1920, 1080)}), QRect(0, 0, 1920, 600));
    // Refused as a whole: a number written as text, a missing field, an array, and text that is
    // not JSON.
    for (const QByteArray& text :
         {QByteArray(R"({"x":"1","y":0,"width":1200,"height":700})"),
          QByteArray(R"({"y":0,"width":1200,"height":700})"), QByteArray("[1,2]"), QByteArray("garbage")}) {
        write(text);
        EXPECT_FALSE(store.load()) << text.constData();
    }
}
