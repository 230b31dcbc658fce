// The store platform's callbacks: the overlay byte picks the event, the
// shutdown callback requests quit once per run, and the object's records
// leave the store platform with it.
#include "tests/app/shell_test_support.h"

using namespace shelltest;

namespace {

TEST_F(ShellTest, OverlayCallbackFiresShowedOrHiddenByItsFirstByte)
{
    struct CASE {
        std::vector<uint8_t> data;
        int showed;
        int hidden;
    };
    const CASE cases[] = {
        {{1}, 1, 0}, {{0}, 0, 1}, {{0xFF, 0}, 1, 0}, {{0, 1}, 0, 1}, {{}, 0, 0},   // no byte to read: ignored
    };
    for (const CASE& c : cases) {
        EVENT_COUNT showed("sysUIShowed");
        EVENT_COUNT hidden("sysUIHidden");
        pltStorePostCallback(gsSTORE_CALLBACK_OVERLAY, c.data.data(), static_cast<int>(c.data.size()));
        pltStoreRunCallbacks();
        EXPECT_EQ(showed.count, c.showed) << c.data.size();
        EXPECT_EQ(hidden.count, c.hidden) << c.data.size();
    }
    EXPECT_FALSE(apTestState(APP_QUIT));
}

// The only test that sends the shutdown callback: its one-shot flag lasts
// for the process.
TEST_F(ShellTest, ShutdownCallbackTwiceRequestsQuitOnce)
{
    pltStorePostCallback(gsSTORE_CALLBACK_SHUTDOWN, nullptr, 0);
    app->LoopTurn();
    EXPECT_TRUE(apTestState(APP_QUIT));

    apClearState(APP_QUIT);
    pltStorePostCallback(gsSTORE_CALLBACK_SHUTDOWN, nullptr, 0);
    EXPECT_TRUE(app->LoopTurn());   // the first turn ran earlier; this one runs a frame
    EXPECT_FALSE(apTestState(APP_QUIT));
}

TEST_F(ShellTest, DeletedCallbackObjectReceivesNothing)
{
    EVENT_COUNT showed("sysUIShowed");
    delete gsGetStoreCallbacks();
    gsSetStoreCallbacks(nullptr);
    const uint8_t opened = 1;
    pltStorePostCallback(gsSTORE_CALLBACK_OVERLAY, &opened, 1);
    pltStoreRunCallbacks();
    EXPECT_EQ(showed.count, 0);

    // A new object registers again.
    gsSetStoreCallbacks(new gsSTORE_CALLBACKS);
    pltStorePostCallback(gsSTORE_CALLBACK_OVERLAY, &opened, 1);
    pltStoreRunCallbacks();
    EXPECT_EQ(showed.count, 1);
}

}   // namespace
