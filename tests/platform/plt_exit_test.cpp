/*
 * Checks how pltExit ends the process, with death tests that watch a child's exit code and stderr,
 * and with a hook that jumps out so the test itself lives on. The fixture removes the exit hook
 * before a test and restores it afterwards.
 */
#include "platform/plt_window.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>

namespace {

class Exit : public testing::Test {
protected:
    void SetUp() override
    {
        // Runs the child by starting the test program afresh instead of only forking.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        previous = pltSetExitHook(nullptr);
    }
    void TearDown() override { pltSetExitHook(previous); }
    pltEXIT_HOOK previous = nullptr;
};

// Text left in a fully buffered stream reaches the file only when pltExit
// flushes before it ends the process.
void ExitWithBufferedText(int code)
{
    // Static, because the stream still uses it while the process ends.
    static char buffer[256];
    setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
    fprintf(stderr, "buffered line");
    pltExit(code);
}

TEST_F(Exit, EndsTheProcessWithTheCodeAfterFlushing)
{
    EXPECT_EXIT(ExitWithBufferedText(0), testing::ExitedWithCode(0), "buffered line");
    EXPECT_EXIT(ExitWithBufferedText(3), testing::ExitedWithCode(3), "buffered line");
}

void SayAndReturn(int code) { fprintf(stderr, "hook saw %d\n", code); }

TEST_F(Exit, EndsTheProcessWhenTheHookReturns)
{
    pltSetExitHook(SayAndReturn);
    EXPECT_EXIT(pltExit(7), testing::ExitedWithCode(7), "hook saw 7");
}

jmp_buf gBack;
int gCode;

void JumpBack(int code)
{
    gCode = code;
    longjmp(gBack, 1);
}

TEST_F(Exit, HookCanLeaveWithoutEndingTheProcess)
{
    EXPECT_EQ(pltSetExitHook(JumpBack), nullptr);
    gCode = -1;
    // The jump returns here with 1, which skips a second pltExit.
    if (setjmp(gBack) == 0)
        pltExit(5);
    EXPECT_EQ(gCode, 5);
    EXPECT_EQ(pltSetExitHook(nullptr), JumpBack);
}

}   // namespace
