// The camera effects' "FogSkySetPreset": bound once on the scripts' global
// object, selecting the fog system's preset by name for one camera or both.
#include <gtest/gtest.h>

#include "engine/env/fog_system.h"
#include "engine/env/sky/gsr_sky.h"
#include "engine/fx/cam_fog_preset.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"
#include "tests/actor/ia_actor_test_support.h"

namespace {

// Each test gets a fog system with two presets, "clear" at index 0 and "haze" at index 1, and the
// function bound on the global script object.
class CamFogPreset : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        ASSERT_TRUE(fogRegisterDomainType());
        m_system = fogFindSystem();
        ASSERT_NE(m_system, nullptr);
        psLOADER loader;
        // The rebuild from nothing comes first so that the two presets added below get the indexes
        // 0 and 1 that the test compares with.
        m_system->RebuildPresets(nullptr);
        m_system->AddPreset(loader.ParseText(dsSTRING("fog = { density = 0.5 }\n"), "a", "", "mem"), "clear");
        m_system->AddPreset(loader.ParseText(dsSTRING("fog = { density = 0.75 }\n"), "b", "", "mem"), "haze");
        ASSERT_TRUE(camBindFogFunctions());
    }
    void TearDown() override
    {
        // The fog system goes while the base fixture is still up, the reverse of the order in
        // SetUp.
        fogRemoveSystem();
        IaActorTest::TearDown();
    }
    void Call(const char* name, int camera, bool withCamera)
    {
        // Both arguments are built each time, but without a camera only the first is passed on,
        // which leaves the function to its default.
        dsDATA arguments[2] = {dsDATA(dsSTRING(name)), dsDATA(camera)};
        dsDATA ignored;
        EXPECT_TRUE(sslGetSystem()
                        ->GetGlobalObject()
                        .CallFuncByName(dsSTRID("FogSkySetPreset"), arguments, withCamera ? 2 : 1, &ignored)
                        .IsOk());
    }
    fogSYSTEM* m_system = nullptr;
};

}   // namespace

TEST_F(CamFogPreset, TheFunctionSelectsThePresetForOneCameraOrBoth)
{
    EXPECT_TRUE(camBindFogFunctions());   // a second bind keeps the one function
    Call("haze", 1, true);
    EXPECT_EQ(m_system->GetCamera(1).selected, 1);
    // Only a difference from haze is checked, so the test does not depend on what camera 0 had
    // selected at the start.
    EXPECT_NE(m_system->GetCamera(0).selected, 1);
    Call("clear", 0, false);   // the default: both cameras
    EXPECT_EQ(m_system->GetCamera(0).selected, 0);
    EXPECT_EQ(m_system->GetCamera(1).selected, 0);
    // An unknown name still counts as a successful call and must leave the selection alone:
    // density stays at 0.5 from clear.
    Call("nothing", -1, true);
    EXPECT_EQ(m_system->GetCamera(0).selected, 0);
    EXPECT_FLOAT_EQ(m_system->GetCamera(1).current.density, 0.5f);
}
