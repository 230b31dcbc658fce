// A script calling its own class's natives without arguments: assigned to a
// local (in a loop and once), as a statement whose answer is dropped, inside
// an expression and as the returned value, each giving what the native
// answers and calling it once (one with a parameter left out taking its
// default); a native whose answer cannot take the
// declared type fails the call with the conversion message.
#include <gtest/gtest.h>

#include <string>

#include "engine/ssl/ssl_compiler.h"
#include "tests/ssl/ssl_test_support.h"

namespace {

using ssl_test::SslTest;

int gNameCalls = 0;

void SelfNativeName(int, dsDATA*, sslOBJ_REF self, dsDATA* result, sslOBJ_REF caller)
{
    ++gNameCalls;
    // The calling object is the one the function was called on.
    if (result)
        result->AssignString(dsSTRING(caller == self ? "me" : "other"));
}

void SelfNativeCount(int, dsDATA*, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    if (result)
        result->AssignInt(gNameCalls);
}

void SelfNativeGreet(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    dsSTRING who;
    if (result && count > 0 && arguments[0].GetString(who, dsCONV_EXPLICIT)) {
        dsSTRING greeting("hello ");
        greeting += who;
        result->AssignString(greeting);
    }
}

void SelfNativeBroken(int, dsDATA*, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    if (result)
        result->AssignString(dsSTRING("not a number"));
}

class SslSelfNative : public SslTest {
protected:
    void SetUp() override
    {
        SslTest::SetUp();
        gNameCalls = 0;
        ssl_test::gMessages.clear();
        sslSetResultMessageHook(&ssl_test::KeepMessage);
        m_cls = system.CreateClass(sslCLASS_REF());
        ASSERT_TRUE(m_cls.AddCbFuncEx("Name() : string", &SelfNativeName, "", nullptr).IsOk());
        ASSERT_TRUE(m_cls.AddCbFuncEx("Count() : int", &SelfNativeCount, "", nullptr).IsOk());
        ASSERT_TRUE(m_cls.AddCbFuncEx("Broken() : int", &SelfNativeBroken, "", nullptr).IsOk());
        ASSERT_TRUE(m_cls.AddCbFuncEx("Greet(who : string = \"you\") : string", &SelfNativeGreet, "", nullptr).IsOk());
    }
    void TearDown() override
    {
        sslSetResultMessageHook(nullptr);
        m_object.Release();
        m_cls.Release();
        SslTest::TearDown();
    }
    sslRESULT Run(const char* text, dsDATA& result)
    {
        const sslRESULT compiled = m_cls.ParseScript(text, nullptr);
        if (!compiled.IsOk())
            return compiled;
        m_object = system.CreateObject(m_cls, "selfNative", nullptr);
        return m_object.CallFuncByName(dsSTRID("main"), nullptr, 0, &result);
    }
    static std::string Text(const dsDATA& value)
    {
        dsSTRING text;
        return value.GetString(text, dsCONV_EXPLICIT) ? text.CStr() : "<not text>";
    }

    sslCLASS_REF m_cls;
    sslOBJ_REF m_object;
};

TEST_F(SslSelfNative, EachFormOfTheCallGivesTheNativesAnswerOnce)
{
    dsDATA result;
    ASSERT_TRUE(Run("var log : string\n"
                    "func main : string\n"
                    "  var s : string\n"
                    "  var k : int\n"
                    "  var i : int\n"
                    "  for i := 1 to 3\n"
                    "    s := Name()\n"
                    "  end\n"
                    "  Name()\n"
                    "  k := Count()\n"
                    "  log := s + \" \" + k + \" \" + Name() + \" \" + Greet()\n"
                    "  return Name()\n"
                    "end\n",
                    result)
                    .IsOk());
    EXPECT_EQ(Text(result), "me");
    EXPECT_EQ(gNameCalls, 6);
    dsDATA log;
    ASSERT_TRUE(m_object.GetVarByName(dsSTRID("log"), log).IsOk());
    // A parameter left out takes its default.
    EXPECT_EQ(Text(log), "me 4 me hello you");
}

TEST_F(SslSelfNative, AnAnswerThatDoesNotFitTheResultTypeFailsTheCall)
{
    dsDATA result;
    const sslRESULT r = Run("func main : int\n"
                            "  var k : int\n"
                            "  k := Broken()\n"
                            "  return k\n"
                            "end\n",
                            result);
    EXPECT_NE(r.code, 0);
    bool told = false;
    for (const std::string& message : ssl_test::gMessages)
        told = told || message.find("can't convert '$selfNative.Broken' return value") != std::string::npos;
    EXPECT_TRUE(told);
}

}   // namespace
