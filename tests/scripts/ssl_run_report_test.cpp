// The game's report of script run-time errors: scripts read from a record
// named by file and line, other script code by function and line, the hooks
// the report leaves to others.
#include "tests/scripts/script_side_test_support.h"

#include "engine/scripts/ssl_run_report.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_func.h"
#include "tests/support/error_capture.h"

using namespace script_side_test;

namespace {

class RunReportTest : public ScriptSideTest {
protected:
    const tvxtest::ERROR_CAPTURE m_capture;
    std::vector<std::string>& m_errors = m_capture.Lines();
};

// A script the actor started from "runfail.ssl" keeps running after a
// failure; each failure is one line naming the file's line, whether the
// function ran from its start or was called later.
TEST_F(RunReportTest, AScriptFromARecordIsNamedByItsFileAndLine)
{
    const int32_t id = actor->StartScript(dsSTRING("runfail"), nullptr);
    ASSERT_GE(id, 0);
    EXPECT_EQ(notes, (std::vector<std::string>{"init"}));
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_EQ(m_errors[0], "runfail.ssl:7: run-time error in function 'OnInit': $runfail.OnInit(): identifier "
                           "'nosuch' is not found\n");

    m_errors.clear();
    const sslOBJ_REF object = actor->GetScriptObject(id);
    dsDATA result;
    EXPECT_FALSE(object.CallFuncByName(dsSTRID("Later"), nullptr, 0, &result).IsOk());
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_EQ(m_errors[0].rfind("runfail.ssl:10: run-time error in function 'Later': ", 0), 0u) << m_errors[0];
    EXPECT_NE(m_errors[0].find("'nosuchEither' is not found"), std::string::npos) << m_errors[0];

    // Once it has ended, its class is no running script's.
    const sslCLASS* own = object.GetClass().Get();
    dsSTRING file;
    int line = 0;
    EXPECT_TRUE(actor->FindScriptLine(own, 4, file, line));
    EXPECT_EQ(std::string(file.CStr()), "runfail.ssl");
    EXPECT_EQ(line, 7);
    actor->TermScriptNow(id);
    EXPECT_FALSE(actor->FindScriptLine(own, 4, file, line));
}

// Script code that no record of a running script holds: the function and
// the line in its text.
TEST_F(RunReportTest, OtherScriptCodeIsNamedByFunctionAndLine)
{
    const sslCLASS_REF cls = system->CreateClass(sslCLASS_REF());
    ASSERT_TRUE(cls.ParseScript("func f\n  var s : string\n  s := missing\nend\n", nullptr).IsOk());
    const sslOBJ_REF object = system->CreateObject(cls, "plain", nullptr);
    dsDATA result;
    EXPECT_FALSE(object.CallFuncByName(dsSTRID("f"), nullptr, 0, &result).IsOk());
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_EQ(m_errors[0].rfind("run-time error in function 'f' (line 3 of its script): ", 0), 0u) << m_errors[0];
    EXPECT_NE(m_errors[0].find("'missing' is not found"), std::string::npos) << m_errors[0];
    system->RemoveObject(object);
}

void OtherRunError(int, const sslFUNC&, int) {}
void OtherMessage(int, const char*) {}

// The shut-down removes the report's hooks and leaves those someone else
// installed meanwhile.
TEST_F(RunReportTest, StoppingRemovesOnlyTheReportsOwnHooks)
{
    ShutDown();
    EXPECT_EQ(sslSetRunErrorHook(nullptr), nullptr);
    EXPECT_EQ(sslSetResultMessageHook(nullptr), nullptr);

    sslStartRunErrorReport();
    sslSetRunErrorHook(&OtherRunError);
    sslSetResultMessageHook(&OtherMessage);
    sslStopRunErrorReport();
    EXPECT_EQ(sslSetRunErrorHook(nullptr), &OtherRunError);
    EXPECT_EQ(sslSetResultMessageHook(nullptr), &OtherMessage);
}

}   // namespace
