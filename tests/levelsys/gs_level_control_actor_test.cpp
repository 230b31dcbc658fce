// The script object "sslLevelSys": its three natives called as a script
// calls them.
#include <gtest/gtest.h>

#include "engine/actor/ia_manager.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/ds/ds_event.h"
#include "engine/levelsys/gs_level_control_actor.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_system.h"
#include "tests/support/data_runtime.h"
#include "tests/support/memory_files.h"

namespace {

// Each test calls Create itself instead of leaving it to SetUp, because a description file has to
// be in m_files before the actor is made.
class LevelControlActorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvxtest::StartDataRuntime("/tmp/tvx_levelsys"));
        sslGetSystem()->Init();
        psLoaderCreate();
        psLOADER::Get()->SetIncludePreprocessor(&m_files);
        apResetState2(0);
    }
    void TearDown() override
    {
        apResetState2(0);
        // The script reference is dropped before the actor that owns the object is deleted. A test
        // that already deleted the actor leaves m_actor null, and deleting null does nothing.
        m_object.Release();
        delete m_actor;
        gsReleaseLevelControlBrand();
        psLoaderDestroy();
    }
    void Create()
    {
        m_actor = gsCreateLevelControlActor();
        ASSERT_NE(m_actor, nullptr);
        m_object = sslGetSystem()->FindObject("sslLevelSys");
        ASSERT_FALSE(m_object.IsNull());
        ASSERT_EQ(m_object.Get(), m_actor->GetScriptObject().Get());
    }

    // Takes at most two flags, the size of the argument array. A failed call is reported with the
    // native's name.
    dsDATA Call(const char* name, std::initializer_list<bool> flags)
    {
        dsDATA arguments[2];
        int count = 0;
        for (bool flag : flags)
            arguments[count++] = dsDATA::FromBool(flag);
        dsDATA result;
        EXPECT_EQ(m_object.CallFuncByName(dsSTRID(name), arguments, count, &result).code, 0) << name;
        return result;
    }

    // Reads the event variable directly, so the test can compare it with what the script native
    // answers. A negative index, a missing value or an empty one counts as false.
    static bool IsMPVariable()
    {
        const int32_t var = dsEVENT_MGR::RegisterVar(dsSTRID("IsMP"), false);
        dsDATA value;
        return var >= 0 && dsEVENT_MGR::GetVarCopy(var, value) && !value.IsEmpty() && value.AsBool();
    }

    tvxtest::MEMORY_FILES m_files;
    gsLEVEL_CONTROL_ACTOR* m_actor = nullptr;
    sslOBJ_REF m_object;
};

}   // namespace

TEST_F(LevelControlActorTest, SetMPSetsAndClearsAllThree)
{
    Create();
    EXPECT_EQ(m_actor->GetUpdatePriority(), 70);
    EXPECT_FALSE(Call("IsMP", {}).AsBool());

    // Both flags change between the two calls: (true, false) raises the script answer, the
    // variable and APP_NOT_HOST, and (false, true) takes all three down again.
    Call("SetMP", {true, false});
    EXPECT_TRUE(Call("IsMP", {}).AsBool());
    EXPECT_TRUE(IsMPVariable());
    EXPECT_TRUE(apTestState2(APP_NOT_HOST));

    Call("SetMP", {false, true});
    EXPECT_FALSE(Call("IsMP", {}).AsBool());
    EXPECT_FALSE(IsMPVariable());
    EXPECT_FALSE(apTestState2(APP_NOT_HOST));
}

TEST_F(LevelControlActorTest, LoadLevelChangesNothing)
{
    Create();
    const uint32_t state = apGetState();
    const uint32_t state2 = apGetState2();
    dsDATA level = dsDATA::FromString(dsSTRING("levels/town.scn"));
    dsDATA result;
    EXPECT_EQ(m_object.CallFuncByName(dsSTRID("LoadLevel"), &level, 1, &result).code, 0);
    EXPECT_EQ(apGetState(), state);
    EXPECT_EQ(apGetState2(), state2);
    EXPECT_FALSE(Call("IsMP", {}).AsBool());
}

// The class description's own script joins the natives' class and may call
// them; the object goes with its actor.
TEST_F(LevelControlActorTest, TheDescriptionsScriptExtendsTheClass)
{
    // NotMP answers true below because SetUp cleared the state, so IsMP starts false.
    m_files.files["level_control.ctl"] = "level_control {\n#ssl_begin\nfunc NotMP : bool\n  return !IsMP()\nend\n"
                                         "#ssl_end\n}\n";
    Create();
    dsDATA result;
    EXPECT_EQ(m_object.CallFuncByName(dsSTRID("NotMP"), nullptr, 0, &result).code, 0);
    EXPECT_TRUE(result.AsBool());
    // With the test's own reference gone, the lookup after the delete shows whether the object
    // went with the actor.
    m_object.Release();
    delete m_actor;
    m_actor = nullptr;
    EXPECT_TRUE(sslGetSystem()->FindObject("sslLevelSys").IsNull());
}
