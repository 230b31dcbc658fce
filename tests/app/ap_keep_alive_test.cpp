// The loading keep-alive: the hook, main-thread-only calls, and the service
// run at most thirty times a second on a fake clock.
#include "engine/os/ap_keep_alive.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/ap_keep_alive_service.h"
#include "engine/app/gs_frame.h"
#include "engine/level/gs_level_loading.h"
#include "engine/os/os_thread.h"
#include "engine/ps/ps_loader.h"
#include "engine/sound/snd_system.h"
#include "engine/ui/ui_loading_screen.h"
#include "platform/plt_window.h"
#include "tests/app/shell_test_support.h"
#include "tests/support/memory_files.h"

namespace {

std::vector<float> gKeepAliveCalls;
void Record(float progress) { gKeepAliveCalls.push_back(progress); }

TEST(KeepAlive, DoesNothingUntilAHookIsInstalled)
{
    apKEEP_ALIVE_HOOK old = apSetKeepAliveHook(nullptr);
    gKeepAliveCalls.clear();
    apKeepAliveDuringLoad(0.5f);   // no hook: nothing happens
    EXPECT_EQ(apSetKeepAliveHook(Record), nullptr);
    apKeepAliveDuringLoad(-1.0f);
    apKeepAliveDuringLoad(0.25f);
    EXPECT_EQ(gKeepAliveCalls, (std::vector<float>{-1.0f, 0.25f}));
    EXPECT_EQ(apSetKeepAliveHook(old), Record);
}

TEST(KeepAlive, CallsFromOtherThreadsReturnAtOnce)
{
    const uint64_t previousMain = osGetMainThreadId();
    osSetMainThreadId(osGetCurrentThreadId());
    apKEEP_ALIVE_HOOK old = apSetKeepAliveHook(Record);
    gKeepAliveCalls.clear();
    std::thread loader([] { apKeepAliveDuringLoad(0.75f); });
    loader.join();
    EXPECT_TRUE(gKeepAliveCalls.empty());
    apKeepAliveDuringLoad(0.5f);
    EXPECT_EQ(gKeepAliveCalls, (std::vector<float>{0.5f}));
    apSetKeepAliveHook(old);
    osSetMainThreadId(previousMain);
}

// The fake clock: 3,000 ticks a second, so a service period is 100 ticks.
uint64_t gTicks = 0;
uint64_t FakeTicks() { return gTicks; }
int64_t FakeFrequency() { return 3000; }
const apKEEP_ALIVE_CLOCK kFakeClock = {&FakeTicks, &FakeFrequency};

int gFrameCallbacks = 0;
void CountFrameCallback() { ++gFrameCallbacks; }

struct SOUND final : snd::SYSTEM {
    bool Update(float elapsed) override
    {
        updates.push_back(elapsed);
        return true;
    }
    std::vector<float> updates;
};

class KeepAliveService : public ::testing::Test {
protected:
    void SetUp() override
    {
        shelltest::StartProcessServices();
        previousMain = osGetMainThreadId();
        osSetMainThreadId(osGetCurrentThreadId());
        gTicks = 1000;
        gFrameCallbacks = 0;
        apSetKeepAliveClock(&kFakeClock);
        previousHook = apSetKeepAliveHook(nullptr);
        apInstallKeepAlive();
        gsFRAME::AddFrameCallback(&CountFrameCallback);
        snd::SetSystem(&sound);
    }
    void TearDown() override
    {
        snd::SetSystem(nullptr);
        gsFRAME::RemoveFrameCallback(&CountFrameCallback);
        gsSetLevelLoading(false);
        uiSetLoadingScreenActive(false);
        apSetKeepAliveHook(previousHook);
        apSetKeepAliveClock(nullptr);
        osSetMainThreadId(previousMain);
    }

    SOUND sound;
    uint64_t previousMain = 0;
    apKEEP_ALIVE_HOOK previousHook = nullptr;
};

TEST_F(KeepAliveService, RunsTheServicesAtMostThirtyTimesASecond)
{
    const int before = apGetKeepAliveServiceCount();
    apKeepAliveDuringLoad(-1.0f);   // the first call starts the period
    gTicks += 99;
    apKeepAliveDuringLoad(-1.0f);   // within 1/30 s: no service
    EXPECT_EQ(apGetKeepAliveServiceCount(), before);
    gTicks += 1;
    apKeepAliveDuringLoad(-1.0f);
    apKeepAliveDuringLoad(-1.0f);   // same moment: no second run
    EXPECT_EQ(apGetKeepAliveServiceCount(), before + 1);
    gTicks += 250;
    apKeepAliveDuringLoad(-1.0f);
    EXPECT_EQ(apGetKeepAliveServiceCount(), before + 2);
}

TEST_F(KeepAliveService, FrameCallbacksAndSoundRunOnlyWhileALevelLoads)
{
    apKeepAliveDuringLoad(-1.0f);
    gTicks += 100;
    apKeepAliveDuringLoad(-1.0f);
    EXPECT_EQ(gFrameCallbacks, 0);
    EXPECT_TRUE(sound.updates.empty());

    gsSetLevelLoading(true);
    gTicks += 150;
    apKeepAliveDuringLoad(-1.0f);
    EXPECT_EQ(gFrameCallbacks, 1);
    ASSERT_EQ(sound.updates.size(), 1u);
    EXPECT_FLOAT_EQ(sound.updates[0], 0.05f);   // 150 ticks since the last run
}

// A frame step that holds a pause runs nothing of the service: a waiting
// window message stays queued and no service runs,
// on this thread only and until the outermost pause ends.
TEST_F(KeepAliveService, APauseRunsNothingUntilItEnds)
{
    constexpr uint32_t kProbe = 0x7A11;   // a message no window handles
    uiSetLoadingScreenActive(true);
    apKeepAliveDuringLoad(-1.0f);   // starts the period
    const int before = apGetKeepAliveServiceCount();
    gTicks += 500;
    pltPostMessage(nullptr, kProbe, 0, 0);
    {
        const apKEEP_ALIVE_PAUSE outer;
        {
            const apKEEP_ALIVE_PAUSE inner;
            EXPECT_TRUE(apKeepAlivePaused());
        }
        EXPECT_TRUE(apKeepAlivePaused());
        bool otherThreadPaused = true;
        std::thread other([&otherThreadPaused] { otherThreadPaused = apKeepAlivePaused(); });
        other.join();
        EXPECT_FALSE(otherThreadPaused);
        apKeepAliveDuringLoad(0.5f);
        EXPECT_FALSE(apLoadStopRequested());
        EXPECT_EQ(apGetKeepAliveServiceCount(), before);
    }
    EXPECT_FALSE(apKeepAlivePaused());
    // The message is still waiting: put it back in its place for the
    // keep-alive to take.
    pltMSG waiting;
    ASSERT_TRUE(pltPeekMessage(waiting));
    EXPECT_EQ(waiting.message, kProbe);
    pltPostMessage(nullptr, kProbe, 0, 0);
    apKeepAliveDuringLoad(0.5f);
    EXPECT_EQ(apGetKeepAliveServiceCount(), before + 1);
    EXPECT_FALSE(pltPeekMessage(waiting));
}

// SIGTERM reaches the program as the window layer's quit event, which the
// window procedure turns into APP_QUIT: a long include expansion pumps the
// messages and stops, instead of running on to its end.
class KeepAliveShell : public shelltest::ShellTest {};

TEST_F(KeepAliveShell, TerminationEndsALongIncludeExpansion)
{
    // The window layer's handler takes the signal (the default would end
    // the test program).
    struct sigaction current = {};
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &current), 0);
    ASSERT_NE(current.sa_handler, SIG_DFL);
    ASSERT_NE(current.sa_handler, SIG_IGN);

    const apKEEP_ALIVE_HOOK previousHook = apSetKeepAliveHook(nullptr);
    const apLOAD_STOP_QUERY previousQuery = apSetLoadStopQuery(nullptr);
    apInstallKeepAlive();
    tvxtest::MEMORY_FILES files;
    files.files["part"] = "";
    psLOADER* loader = psLOADER::Get();
    INCLUDE_PREPROCESSOR* previousPreprocessor = loader->SetIncludePreprocessor(&files);
    std::string text = "a = 1\n";
    for (int i = 0; i < psINCLUDE_STOP_CHECK * 4; ++i)
        text += "#include \"part\"\n";

    EXPECT_FALSE(loader->ParseText(text.c_str(), "x", "", "top").IsNull());
    ASSERT_EQ(raise(SIGTERM), 0);
    EXPECT_TRUE(loader->ParseText(text.c_str(), "x", "", "top").IsNull());
    EXPECT_EQ(std::string(loader->GetError().CStr()), "Includes stopped at file part: the program is shutting down\n");
    EXPECT_TRUE(apTestState(APP_QUIT));

    loader->SetIncludePreprocessor(previousPreprocessor);
    apSetLoadStopQuery(previousQuery);
    apSetKeepAliveHook(previousHook);
}

}   // namespace
