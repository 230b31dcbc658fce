// The effect actions of class programs: what each compiles to, what it does
// to an entity's effects (running, pending, hidden), the object actions and
// a class whose program calls one wrongly.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/fx/sfx_action.h"
#include "engine/fx/sfx_startup.h"
#include "engine/sml/sml_registry.h"
#include "engine/ssl/ssl_system.h"
#include "tests/fx/sfx_node_fixture.h"
#include "tests/support/error_capture.h"

namespace {

using sfx_test::COUNT_EFFECT;

std::vector<std::string> gLog;
// A null text is stored as an empty string, because building a std::string from a null pointer is
// undefined.
void CaptureLog(int, const char* text, int) { gLog.push_back(text ? text : ""); }

class SfxAction : public sfx_test::SfxNodeTest {
protected:
    // The actions are registered before any class is derived, so that class programs can find them
    // when they are compiled. The base fixture has to be set up first.
    void SetUp() override
    {
        SfxNodeTest::SetUp();
        ASSERT_TRUE(sfxRegisterActions());
        ASSERT_TRUE(sfxRegisterCompActions());
        // The order of the two effects matters: glow becomes index 0 and spark index 1, and the
        // Glow and Spark helpers rely on that.
        Derive("lamp_t", "entity",
               "sfx {\n glow {\n  parentDesc = \"t_counting\"\n }\n spark {\n  parentDesc = \"t_counting\"\n }\n}\n");
        m_entity = StartOnNodes("lamp_t", "lamp_t");
        ASSERT_NE(m_entity, nullptr);
        m_list = sfxGetEntityEffects(m_entity);
        ASSERT_NE(m_list, nullptr);
        ASSERT_EQ(m_list->Count(), 2);
    }

    smlACTION* Action(const char* name)
    {
        smlREGISTRY& registry = smlGetRegistry();
        return registry.GetAction(registry.FindAction(dsSTRID(name)));
    }

    // The words the action compiles the arguments to for the lamp's class;
    // the status in `status`.
    std::vector<int32_t> Compile(const char* action, const std::vector<std::string>& args, int* status = nullptr)
    {
        dsVECTOR<dsSTRING> texts;
        for (const std::string& a : args)
            texts.Push(dsSTRING(a.c_str()));
        // Starts empty, so its size afterwards is the number of words this one call compiled to.
        dsVECTOR<int32_t> code;
        sslRESULT result;
        // The class is passed along because an effect name is resolved against the effects that
        // this class declares.
        Action(action)->Parse(result, Desc("lamp_t"), texts, code);
        if (status)
            *status = result.code;
        return std::vector<int32_t>(code.begin(), code.end());
    }

    // Compiles and runs the call on the lamp.
    void Call(const char* action, const std::vector<std::string>& args)
    {
        // A call that compiles to no words is still run, with a count of 0. This is how the tests
        // reach the case of an unknown effect name.
        std::vector<int32_t> words = Compile(action, args);
        Action(action)->Run(static_cast<iaIACTOR*>(m_entity), int(words.size()), words.data());
    }

    // The cast relies on both effects of the lamp being derived from "t_counting".
    COUNT_EFFECT* Glow() { return static_cast<COUNT_EFFECT*>(m_list->At(0)); }
    COUNT_EFFECT* Spark() { return static_cast<COUNT_EFFECT*>(m_list->At(1)); }

    entENTITY* m_entity = nullptr;
    sfxENTITY_EFFECTS* m_list = nullptr;
};

// Status 3 stands for a wrong number of arguments. An unknown effect name is no error: status 0
// with no words, so the program still compiles and the call does nothing.
TEST_F(SfxAction, ParametersCompileToTheirWords)
{
    struct CASE {
        const char* action;
        std::vector<std::string> args;
        int status;
        size_t words;
    };
    const CASE cases[] = {
        {"StartSfx", {"spark"}, 0, 1},
        {"StartSfx", {"spark", "2.5"}, 0, 2},
        {"StopSfx", {"spark", "1"}, 0, 2},
        {"StartSfx", {"Spark"}, 0, 0},   // letter case differs
        {"HideSfx", {"none"}, 0, 0},
        {"StartSfx", {"a", "b", "c"}, 3, 0},
        {"RestartSfx", {}, 3, 0},
        {"ShowObj", {}, 3, 0},
        {"ShowObj", {"a", "b"}, 3, 0},
        {"HideObj", {"lid"}, 0, 1},
        {"StartCompSfx", {"x", "1", "2"}, 3, 0},
        {"StartCompSfx", {"never_interned_t"}, 0, 2},
    };
    for (const CASE& c : cases) {
        int status = -1;
        const std::vector<int32_t> words = Compile(c.action, c.args, &status);
        EXPECT_EQ(status, c.status) << c.action << " " << c.args.size();
        EXPECT_EQ(words.size(), c.words) << c.action << " " << c.args.size();
    }
    // The first word is the effect's index in the class: spark is declared second, hence 1.
    EXPECT_EQ(Compile("StartSfx", {"spark", "2.5"})[0], 1);
    {
        // The capture begins only here because the wrong counts in the table above report errors
        // too, and exactly two lines are expected.
        tvxtest::ERROR_CAPTURE errors;
        Compile("StartSfx", {"a", "b", "c"});
        Compile("HideObj", {});
        ASSERT_EQ(errors.Lines().size(), 2u);
        EXPECT_EQ(errors.Lines()[0], "sfx: lamp_t.cls: Invalid sfx action param count 3\n");
        EXPECT_EQ(errors.Lines()[1], "sfx: lamp_t.cls: Invalid hide-show action param count 0\n");
    }

    // A compound class nothing interned gives the null name and scale 1.
    const std::vector<int32_t> comp = Compile("StartCompSfx", {"never_interned_t"});
    EXPECT_TRUE(sfxActionName(comp[0]).IsEmpty());
    float scale = 0.0f;
    // The second word holds the bits of a float, not a whole number, so they are copied into a
    // float instead of being converted.
    std::memcpy(&scale, &comp[1], 4);
    EXPECT_FLOAT_EQ(scale, 1.0f);
    // A second registration of a name is refused.
    EXPECT_EQ(smlAddAction("StartSfx", new sfxACTION_START()).code, 5);
}

TEST_F(SfxAction, StartRestartAndStopFollowTheRunningBit)
{
    Call("StartSfx", {"glow"});
    EXPECT_TRUE(Glow()->IsRunning());
    EXPECT_EQ(Glow()->starts, 1);
    Call("StartSfx", {"glow"});   // already running: untouched
    EXPECT_EQ(Glow()->starts, 1);
    EXPECT_EQ(Glow()->stops, 0);
    // A restart counts as one stop and one start: stops go from 0 to 1 and starts from 1 to 2.
    Call("RestartSfx", {"glow"});   // stopped and started again
    EXPECT_EQ(Glow()->stops, 1);
    EXPECT_EQ(Glow()->starts, 2);
    Call("StopSfx", {"glow", "1"});
    EXPECT_FALSE(Glow()->IsRunning());
    EXPECT_EQ(Glow()->stops, 2);
    EXPECT_EQ(Spark()->starts, 0);   // only the named effect

    // Delays: 2.5 s pending, 0 or a negative delay at once.
    Call("StartSfx", {"spark", "2.5"});
    EXPECT_FALSE(Spark()->IsRunning());
    EXPECT_FLOAT_EQ(Spark()->startDelay, 2.5f);
    // After 2.0 of the 2.5 seconds the effect still waits; the next 0.6 makes 2.6 and passes the
    // delay.
    sfxUpdateOne(Spark(), m_entity, 2.0f);
    EXPECT_FALSE(Spark()->IsRunning());
    sfxUpdateOne(Spark(), m_entity, 0.6f);
    EXPECT_TRUE(Spark()->IsRunning());
    for (const char* delay : {"0", "-1"}) {
        // Spark must be stopped first. StartSfx leaves a running effect alone, so the check would
        // otherwise pass without testing the delay.
        Call("StopSfx", {"spark"});
        Call("StartSfx", {"spark", delay});
        EXPECT_TRUE(Spark()->IsRunning()) << delay;
    }
    // A name the class does not declare does nothing.
    Call("StopSfx", {"Spark"});
    // With a capital S the name compiled to no words, so the stop had no effect to act on.
    EXPECT_TRUE(Spark()->IsRunning());
}

TEST_F(SfxAction, OnAHiddenEntityOnlyStopAndHideAct)
{
    // Spark is started while the entity is still visible, because StartSfx is ignored once it is
    // hidden; the later StopSfx needs a running effect.
    Call("StartSfx", {"spark"});
    m_entity->SetEntityFlags(entFLAG_HIDDEN);
    Call("StartSfx", {"glow"});
    Call("RestartSfx", {"glow"});
    EXPECT_EQ(Glow()->starts, 0);
    Call("HideSfx", {"glow"});
    Call("HideSfx", {"glow"});   // twice: hidden once
    // The second HideSfx finds the hidden flag already set and does not call the effect's hide
    // again.
    EXPECT_EQ(Glow()->hides, 1);
    EXPECT_EQ(Glow()->lastView, -1);
    EXPECT_TRUE(Glow()->flags & sfxFLAG_HIDDEN);
    Call("ShowSfx", {"glow"});   // not on a hidden entity
    EXPECT_EQ(Glow()->shows, 0);
    Call("StopSfx", {"spark"});
    EXPECT_FALSE(Spark()->IsRunning());

    // Showing the entity does not show the effect: glow keeps its own hidden flag until ShowSfx
    // clears it.
    m_entity->ClearEntityFlags(entFLAG_HIDDEN);
    Call("ShowSfx", {"spark"});   // not hidden: nothing
    EXPECT_EQ(Spark()->shows, 0);
    Call("ShowSfx", {"glow"});
    EXPECT_EQ(Glow()->shows, 1);
    EXPECT_FALSE(Glow()->flags & sfxFLAG_HIDDEN);
}

TEST_F(SfxAction, ObjectActionsHideAndShowTheNamedObject)
{
    objINSTANCE* instance = m_entity->GetInstance();
    ASSERT_NE(instance, nullptr);
    // The flag is checked on the object found by name within the entity's own instance, so the
    // test sees exactly what the action changed.
    m3dOBJECT* root = m3dOBJECT::FindByName(instance->GetRootObject(), "bulb");
    ASSERT_NE(root, nullptr);
    const char* name = "bulb";
    Call("HideObj", {name});
    EXPECT_TRUE(root->stateFlags & entOBJ_HIDDEN_RENDER);
    Call("ShowObj", {name});
    EXPECT_FALSE(root->stateFlags & entOBJ_HIDDEN_RENDER);
}

TEST_F(SfxAction, TheClassProgramStartsItsEffectEachFrame)
{
    Derive("ruled_lamp_t", "entity",
           "sfx {\n glow {\n  parentDesc = \"t_counting\"\n }\n}\n"
           "sml_program {\n on = \"if not State(OFF_T) StartSfx(glow) end\"\n}\n");
    entENTITY* ruled = StartEntity("ruled_lamp_t", "ruled_lamp_t");
    ASSERT_NE(ruled, nullptr);
    StartLevel();
    RunFrame();
    sfxENTITY_EFFECTS* effects = sfxGetEntityEffects(ruled);
    ASSERT_NE(effects, nullptr);
    EXPECT_TRUE(effects->At(0)->IsRunning());
    // The program calls StartSfx again in the second frame. The effect is already running, so the
    // count of starts stays at 1.
    RunFrame();
    EXPECT_EQ(static_cast<COUNT_EFFECT*>(effects->At(0))->starts, 1);
}

TEST_F(SfxAction, AWrongCountFailsTheClassProgramNamingTheClass)
{
    gLog.clear();
    // Both the log callback and the error capture are installed before the class is derived, so
    // messages are caught whether the program is compiled by Derive or by Desc.
    sslSetLogCallback(CaptureLog);
    tvxtest::ERROR_CAPTURE errors;
    Derive("bad_lamp_t", "entity",
           "sfx {\n glow {\n  parentDesc = \"t_counting\"\n }\n}\n"
           "sml_program {\n on = \"if not State(OFF_T) StartSfx(glow, 1, 2) end\"\n}\n");
    iactor* desc = Desc("bad_lamp_t");
    // Removed before the first ASSERT, which could leave the function early and keep the callback
    // installed for other tests.
    sslSetLogCallback(nullptr);
    ASSERT_NE(desc, nullptr);
    // Only the program is lost: the class description itself is still returned.
    EXPECT_EQ(desc->GetProgram(), nullptr);
    // The mistake is reported twice, by different routes: the action reports its count of 3 (glow,
    // 1, 2) as an error, and the script log gets one line that names the class file.
    ASSERT_EQ(errors.Lines().size(), 1u);
    EXPECT_EQ(errors.Lines()[0], "sfx: bad_lamp_t.cls: Invalid sfx action param count 3\n");
    ASSERT_EQ(gLog.size(), 1u);
    EXPECT_NE(gLog[0].find("bad_lamp_t.cls"), std::string::npos) << gLog[0];
}

}   // namespace
