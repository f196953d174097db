// The playback engine is loaded when the first player is made: a process that has the application
// library but has not made a player maps no libmpv; the first player maps it, and later ones reuse it.

#include "platform/mpv_player.h"
#include "support/mapped_files.h"

#include <gtest/gtest.h>

using namespace quenna;

namespace {

bool libmpvMapped() {
    return testing_support::isMapped("libmpv.so");
}

} // namespace

TEST(PlayerLoading, TheEngineIsMappedOnlyOnceAPlayerIsMade) {
    EXPECT_FALSE(libmpvMapped());
    {
        MpvPlayer first(MpvPlayer::Output::Headless);
        EXPECT_TRUE(libmpvMapped());
    }
    MpvPlayer second(MpvPlayer::Output::Headless);
    EXPECT_FALSE(second.isDisposed());
    EXPECT_TRUE(libmpvMapped());
}
