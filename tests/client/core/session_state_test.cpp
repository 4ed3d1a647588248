#include "client/core/session_state.h"

#include <gtest/gtest.h>

TEST(BusyGuardTest, HoldsAMarkForItsScopeAndNeverTakesAHeldOne)
{
    SessionState session;
    {
        BusyGuard command(session.CommandBusy);
        ASSERT_TRUE(command.Held());
        EXPECT_TRUE(session.CommandBusy);
        {
            // A second command finds the mark set and does not run.
            BusyGuard second(session.CommandBusy);
            EXPECT_FALSE(second.Held());
        }
        // The refused guard leaves the running command's mark alone.
        EXPECT_TRUE(session.CommandBusy);
        BusyGuard download(session.DownloadBusy);
        EXPECT_TRUE(download.Held());
    }
    EXPECT_FALSE(session.CommandBusy);
    EXPECT_FALSE(session.DownloadBusy);
}
