/*
 * Routes log and error output into one recorder and checks the text that arrives. The fixture
 * swaps the hooks and the diagnostic sink before each test and puts the earlier ones back
 * afterwards, so no test sees another's hooks or texts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/os/os_crash.h"
#include "engine/os/os_log_output.h"

namespace {

std::vector<std::string> gTexts;
int gNullTexts = 0;

void Record(const char* text)
{
    // A std::string cannot be built from a null pointer, so null texts are only counted.
    if (text)
        gTexts.push_back(text);
    else
        ++gNullTexts;
}

class LogOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gTexts.clear();
        gNullTexts = 0;
        previousLog = osSetLogOutputHook(nullptr);
        previousError = osSetErrorOutputHook(nullptr);
        previousSink = osSetDebugOutputSink(&Record);
    }
    void TearDown() override
    {
        osSetLogOutputHook(previousLog);
        osSetErrorOutputHook(previousError);
        osSetDebugOutputSink(previousSink);
    }
    osOUTPUT_HOOK previousLog = nullptr;
    osOUTPUT_HOOK previousError = nullptr;
    osDEBUG_OUTPUT_SINK previousSink = nullptr;
};

TEST_F(LogOutputTest, LogLinesReachTheHookFormattedAndCutTo1023Characters)
{
    // The sink is Record here as well, so an empty list also shows that log text does not fall
    // back to it.
    osLogOutput("dropped %d", 1);   // no hook: the text goes nowhere
    EXPECT_TRUE(gTexts.empty());

    EXPECT_EQ(osSetLogOutputHook(&Record), nullptr);
    EXPECT_EQ(osGetLogOutputHook(), &Record);
    osLogOutput("~%s~%d", "Error", 42);
    osLogOutput("%s", std::string(2000, 'x').c_str());
    osLogOutput(nullptr);
    ASSERT_EQ(gTexts.size(), 2u);
    EXPECT_EQ(gTexts[0], "~Error~42");
    EXPECT_EQ(gTexts[1], std::string(1023, 'x'));
    EXPECT_EQ(gNullTexts, 1);
}

TEST_F(LogOutputTest, ErrorTextsGoToTheHookOrElseTheDiagnosticOutput)
{
    osErrorOutput("no hook %s", "here");
    ASSERT_EQ(gTexts.size(), 1u);   // the diagnostic sink
    EXPECT_EQ(gTexts[0], "no hook here");

    osSetErrorOutputHook(&Record);
    osErrorOutput("%s", std::string(5000, 'e').c_str());
    // One more text, not two: with a hook set, the sink gets no copy.
    ASSERT_EQ(gTexts.size(), 2u);
    EXPECT_EQ(gTexts[1], std::string(4095, 'e'));
}

}   // namespace
