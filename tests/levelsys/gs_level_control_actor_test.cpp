// The script object "sslLevelSys": its three natives called as a script
// calls them.
#include <gtest/gtest.h>

#include "engine/actor/ia_manager.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/ds/ds_event.h"
#include "engine/levelsys/gs_level_control_actor.h"
#include "engine/ssl/ssl_system.h"
#include "tests/support/data_runtime.h"

namespace {

class LevelControlActorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvxtest::StartDataRuntime("/tmp/tvx_levelsys"));
        sslGetSystem()->Init();
        apResetState2(0);
        ASSERT_TRUE(m_actor.CreateScriptObject());
        m_object = sslGetSystem()->FindObject("sslLevelSys");
        ASSERT_FALSE(m_object.IsNull());
    }
    void TearDown() override
    {
        apResetState2(0);
        m_object.Release();
    }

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

    static bool IsMPVariable()
    {
        const int32_t var = dsEVENT_MGR::RegisterVar(dsSTRID("IsMP"), false);
        dsDATA value;
        return var >= 0 && dsEVENT_MGR::GetVarCopy(var, value) && !value.IsEmpty() && value.AsBool();
    }

    gsLEVEL_CONTROL_ACTOR m_actor;
    sslOBJ_REF m_object;
};

}   // namespace

TEST_F(LevelControlActorTest, SetMPSetsAndClearsAllThree)
{
    EXPECT_EQ(m_actor.GetUpdatePriority(), 70);
    EXPECT_FALSE(Call("IsMP", {}).AsBool());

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
    const uint32_t state = apGetState();
    const uint32_t state2 = apGetState2();
    dsDATA level = dsDATA::FromString(dsSTRING("levels/town.scn"));
    dsDATA result;
    EXPECT_EQ(m_object.CallFuncByName(dsSTRID("LoadLevel"), &level, 1, &result).code, 0);
    EXPECT_EQ(apGetState(), state);
    EXPECT_EQ(apGetState2(), state2);
    EXPECT_FALSE(Call("IsMP", {}).AsBool());
}

// The object goes with its actor.
TEST(LevelControlActor, TheScriptObjectGoesWithTheActor)
{
    ASSERT_TRUE(tvxtest::StartDataRuntime("/tmp/tvx_levelsys"));
    sslGetSystem()->Init();
    {
        gsLEVEL_CONTROL_ACTOR actor;
        ASSERT_TRUE(actor.CreateScriptObject());
        EXPECT_FALSE(sslGetSystem()->FindObject("sslLevelSys").IsNull());
    }
    EXPECT_TRUE(sslGetSystem()->FindObject("sslLevelSys").IsNull());
}
