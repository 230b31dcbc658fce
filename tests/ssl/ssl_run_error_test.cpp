// Run-time failures of compiled scripts: the status, the function and the
// source line the run-error hook receives, the run time's message, and the
// string limit of "+" as an error of the script that passed it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ds/ds_optable.h"
#include "tests/ssl/ssl_test_support.h"

namespace {

using ssl_test::SslTest;

struct REPORT {
    int code;
    std::string function;
    int line;
};

std::vector<REPORT> g_reports;
std::string g_lastMessage;

void KeepReport(int code, const sslFUNC& function, int line)
{
    g_reports.push_back({code, function.GetName().IsValid() ? function.GetName().GetStr() : "", line});
}
void KeepLastMessage(int, const char* message) { g_lastMessage = message; }

class SslRunErrorTest : public SslTest {
protected:
    void SetUp() override
    {
        SslTest::SetUp();
        g_reports.clear();
        g_lastMessage.clear();
        previousHook = sslSetRunErrorHook(&KeepReport);
        sslSetResultMessageHook(&KeepLastMessage);
        previousLimit = dsSetStringOpLimit(1024);
    }
    void TearDown() override
    {
        dsSetStringOpLimit(previousLimit);
        sslSetResultMessageHook(nullptr);
        sslSetRunErrorHook(previousHook);
        SslTest::TearDown();
    }

    // Compiles `text` into a fresh object and calls its "main".
    sslRESULT RunMain(const std::string& text, dsDATA* result)
    {
        sslCLASS_REF cls = system.CreateClass(sslCLASS_REF());
        EXPECT_TRUE(cls.ParseScript(text.c_str(), nullptr).IsOk()) << text;
        sslOBJ_REF object = system.CreateObject(cls, "", nullptr);
        const sslRESULT ran = object.CallFuncByName(dsSTRID("main"), nullptr, 0, result);
        system.RemoveObject(object);
        return ran;
    }

    sslRUN_ERROR_HOOK previousHook = nullptr;
    int previousLimit = 0;
};

// A run time limit of 1 KiB (the tool runs scripts at the full limit); the
// other run-time failures are the scripts of tests/ssl/scripts.
TEST_F(SslRunErrorTest, StringTooLongNamesTheFunctionAndItsLineOnce)
{
    dsDATA result;
    const sslRESULT ran =
        RunMain("func main\n  var s : string\n  s := \"x\"\n  while true\n    s := s + s\n  end\nend\n", &result);
    EXPECT_FALSE(ran.IsOk());
    EXPECT_EQ(ran.line, 5);
    // Reported once, by the function that failed.
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].code, ran.code);
    EXPECT_EQ(g_reports[0].function, "main");
    EXPECT_EQ(g_reports[0].line, 5);
    EXPECT_NE(g_lastMessage.find("string too long"), std::string::npos) << g_lastMessage;
}

// The string limit stops the script that passes it, with the run time's
// error status; strings up to the limit are made, and other scripts run on.
TEST_F(SslRunErrorTest, StringPlusStopsAtTheLimitAsTheScriptsError)
{
    dsDATA s = dsDATA(dsSTRING(std::string(512, 'a').c_str()));
    dsDATA doubled;
    EXPECT_EQ(s.ApplyBinaryOp(dsOP_ADD, s, doubled), 1);
    EXPECT_EQ(doubled.AsString().Length(), 1024);
    dsDATA tooLong;
    EXPECT_EQ(doubled.ApplyBinaryOp(dsOP_ADD, dsDATA(dsSTRING("b")), tooLong), dsOP_TOO_LONG);
    EXPECT_TRUE(tooLong.IsEmpty());
    // An int is made text first, then the limit applies the same way.
    EXPECT_EQ(doubled.ApplyBinaryOp(dsOP_ADD, dsMakeIntData(7), tooLong), dsOP_TOO_LONG);

    dsDATA result;
    const sslRESULT ran =
        RunMain("func main\n  var s : string\n  s := \"x\"\n  while true\n    s := s + s\n  end\nend\n", &result);
    EXPECT_EQ(ran.code, 7);
    EXPECT_NE(g_lastMessage.find("string too long"), std::string::npos) << g_lastMessage;
    EXPECT_EQ(system.GetStack().Count(), 0);

    const sslRESULT next = RunMain("func main : int\n  return 5\nend\n", &result);
    EXPECT_TRUE(next.IsOk());
    EXPECT_EQ(result.AsInt(), 5);
}

}   // namespace
