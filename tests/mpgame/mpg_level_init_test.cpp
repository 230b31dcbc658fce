// The level initialisation entity: its four events raised in pairs by the
// game modes' global functions, an event the class lacks skipped.
#include "engine/mpgame/mpg_level_init.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/actor/ent_entity.h"
#include "engine/ssl/ssl_system.h"
#include "tests/actor/ia_actor_test_support.h"

namespace {

// Appends each handler's letter to "heard".
constexpr const char* kOnlyMp = "#ssl_begin\n"
                                "var heard : string\n"
                                "override event OnMPLevelInit\n  heard := heard + \"m\"\nend\n"
                                "#ssl_end\n";
// Each handler adds its own letter, so the final string shows both which events ran and in what
// order.
constexpr const char* kAll = "#ssl_begin\n"
                             "var heard : string\n"
                             "override event OnLevelInit\n  heard := heard + \"i\"\nend\n"
                             "override event OnMPLevelInit\n  heard := heard + \"m\"\nend\n"
                             "override event OnLevelTerm\n  heard := heard + \"t\"\nend\n"
                             "override event OnMPLevelTerm\n  heard := heard + \"u\"\nend\n"
                             "#ssl_end\n";

// A test calls Run() with a class name, a script for that class and a piece of test code; the
// string it gets back is the trace the handlers left.
class LevelInit : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        ASSERT_TRUE(entRegisterEntityClasses());
        ASSERT_TRUE(mpLevelInitRegister());
        EXPECT_TRUE(mpLevelInitRegister()) << "a second registration changes nothing";
    }

    // What "heard" holds after the script text ran on a started actor of a
    // class derived with `script`.
    std::string Run(const char* cls, const char* script, const char* text)
    {
        // Derive() makes a new script class under this name, which is why each case of the test
        // has its own name even where two share a script. No letters carry over from one case to
        // the next.
        Derive(cls, mpLEVEL_INIT_CLASS, script);
        iaIACTOR* actor = Start(cls, cls);
        EXPECT_NE(actor, nullptr);
        // EXPECT_NE does not stop the function, and gtest's ASSERT macros cannot be used in one
        // that returns a value, so this return keeps the null pointer from being used below.
        if (!actor)
            return "";
        const sslOBJ_REF object = actor->GetSslObj();
        sslSTANDALONE_FUNC code;
        EXPECT_EQ(sslGetSystem()->CompileFunction(text, code, "test").code, 0) << text;
        const sslRESULT ran = object.CallStandalone(code);
        EXPECT_TRUE(ran.IsOk()) << ran.code;
        dsDATA heard;
        object.GetVarByName(dsSTRID("heard"), heard);
        return heard.AsString().CStr();
    }
};

TEST_F(LevelInit, TheGlobalFunctionsRaiseTheirTwoEventsInOrderAndSkipMissingOnes)
{
    struct CASE {
        const char* cls;
        const char* script;
        const char* text;
        const char* heard;
    };
    // "im" and "tu" fix the order inside a pair: the plain level event comes first, then its MP
    // one. With kOnlyMp, FireLevelInit leaves just "m", and FireLevelTerm finds no handler and
    // leaves nothing, yet the call must still succeed.
    const CASE cases[] = {
        {"t_only_mp", kOnlyMp, "FireLevelInit(self)", "m"},
        {"t_only_mp_term", kOnlyMp, "FireLevelTerm(self)", ""},
        {"t_all", kAll, "FireLevelInit(self)", "im"},
        {"t_all_term", kAll, "FireLevelTerm(self)", "tu"},
        {"t_all_both", kAll, "FireLevelInit(self)\nFireLevelTerm(self)", "imtu"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.cls);
        EXPECT_EQ(Run(c.cls, c.script, c.text), c.heard);
    }
}

}   // namespace
