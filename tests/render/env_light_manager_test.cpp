// The light manager in the game: the scene's light records as the manager's
// descriptions, and its level hooks taking and releasing a level's lights.
#include "engine/env/env_light_manager.h"

#include <gtest/gtest.h>

#include "engine/draw/vid_light_pack.h"
#include "engine/level/gs_level_hooks.h"
#include "engine/level/lvl_scene_record.h"
#include "engine/obj/obj_light_mng.h"
#include "engine/obj/obj_scene.h"
#include "engine/ps/ps_loader.h"

namespace {

// Appends a default record to the scene and fills it with the same values for each light, so the
// tests' lights differ only in name, type and script. The returned reference lets a caller attach
// a script in the same statement, before another record is added.
objLIGHT_RECORD& AddLight(objSCENE& scene, const char* name, int32_t type)
{
    objLIGHT_RECORD& r = scene.lights.PushDefault();
    r.name = name;
    r.type = type;
    r.matrix.SetIdentity();
    r.matrix.SetTranslation(1.0f, 2.0f, 3.0f);
    r.colour[0] = 0.5f;
    r.colour[1] = 0.25f;
    r.colour[2] = 1.0f;
    // range[0] is expected back as startRadius. range[1] is the base of GetRadius, which
    // multiplies it by both scales.
    r.range[0] = 2.0f;
    r.range[1] = 10.0f;
    r.scale[0] = 2.0f;
    r.scale[1] = 0.5f;
    // A spot takes these two as its cone: 40 becomes coneAngle and 0.5 coneFactor.
    r.radius = 40.0f;
    r.ratio = 0.5f;
    return r;
}

TEST(EnvLightManager, ALightsShadowSettingsComeFromItsScriptOrAreTheDefaults)
{
    objSCENE scene;
    psLOADER loader;
    AddLight(scene, "plain", objLIGHT_REC_POINT);
    // A script without an SMParams table, a different case from "plain", which has no script at
    // all.
    AddLight(scene, "no_settings", objLIGHT_REC_POINT).script =
        loader.ParseText(dsSTRING("colorTemp = 5;"), "light", "", "mem");
    // Several keys arrive under other names: pssmDist as shadowDistance, pssmFarPlane as
    // splitDistance, filterRadiusScale as blurScale, resolutionReduceSpeed as sizeFalloff and
    // distVisFactor as lodScale.
    AddLight(scene, "set", objLIGHT_REC_NO_POSITION).script = loader.ParseText(
        dsSTRING("SMParams = { nearPlaneSM = 0.5; smResolution = \"LowMid\"; pssmDist = 150; pssmFarPlane = 400;"
                 " numSplits = 3; filterRadiusScale = 2; resolutionReduceSpeed = 0.5; distVisFactor = 0.25;"
                 " lightBBox = [1, 2, 3, 4, 5, 6]; }"),
        "light", "", "mem");
    AddLight(scene, "odd", objLIGHT_REC_POINT).script = loader.ParseText(
        dsSTRING("SMParams = { smResolution = \"huge\"; lightBBox = [1, 2, 3]; numSplits = \"many\"; }"), "light", "",
        "mem");
    lvlSCENE_RECORD record;
    gsBuildSceneLightRecord(scene, record);
    // Records keep the order the lights were added in, so the checks below can go by index; a
    // wrong count must stop the test before they do.
    ASSERT_EQ(record.lights.Count(), 4);
    const objLIGHT_SHADOW defaults;
    for (int32_t i : {0, 1}) {
        const objLIGHT_SHADOW& shadow = record.lights[i].shadow;
        // The defaults are written out as numbers here, so a change to the defaults of
        // objLIGHT_SHADOW fails the test instead of passing unseen.
        EXPECT_FLOAT_EQ(shadow.nearDistance, -1.0f) << i;
        EXPECT_EQ(shadow.sizeIndex, 1) << i;
        EXPECT_FLOAT_EQ(shadow.shadowDistance, 75.0f) << i;
        EXPECT_EQ(shadow.splitCount, -1) << i;
        EXPECT_FLOAT_EQ(shadow.bounds[0], -2000000.0f) << i;
        EXPECT_FLOAT_EQ(shadow.bounds[5], 2000000.0f) << i;
    }
    const objLIGHT_SHADOW& set = record.lights[2].shadow;
    EXPECT_FLOAT_EQ(set.nearDistance, 0.5f);
    // "LowMid" is index 3, which can't be mistaken for the default of 1.
    EXPECT_EQ(set.sizeIndex, 3);
    EXPECT_FLOAT_EQ(set.shadowDistance, 150.0f);
    EXPECT_FLOAT_EQ(set.splitDistance, 400.0f);
    EXPECT_EQ(set.splitCount, 3);
    EXPECT_FLOAT_EQ(set.blurScale, 2.0f);
    EXPECT_FLOAT_EQ(set.sizeFalloff, 0.5f);
    EXPECT_FLOAT_EQ(set.lodScale, 0.25f);
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(set.bounds[i], float(i + 1));
    // An unknown resolution name is "high"; a box of another size and an
    // unreadable count keep their defaults.
    const objLIGHT_SHADOW& odd = record.lights[3].shadow;
    EXPECT_EQ(odd.sizeIndex, 1);
    // The script's box has three numbers where six are needed, so none of them is taken: bounds[0]
    // stays at its default and does not become 1.
    EXPECT_FLOAT_EQ(odd.bounds[0], defaults.bounds[0]);
    EXPECT_EQ(odd.splitCount, -1);
}

TEST(EnvLightManager, SceneLightRecordsBecomeDescriptions)
{
    objSCENE scene;
    AddLight(scene, "point", objLIGHT_REC_POINT);
    AddLight(scene, "spot", objLIGHT_REC_SPOT);
    AddLight(scene, "sun", objLIGHT_REC_NO_POSITION);
    lvlSCENE_RECORD record;
    gsBuildSceneLightRecord(scene, record);
    ASSERT_EQ(record.lights.Count(), 3);
    EXPECT_EQ(record.bounds, scene.GetBounds());
    const objLIGHT_DESC& point = record.lights[0];
    EXPECT_STREQ(point.name.CStr(), "point");
    EXPECT_EQ(point.type, objLIGHT_POINT);
    // hasRange follows the type, not the numbers: AddLight gives the same range to all three
    // lights, yet the one without a position ends with 0.
    EXPECT_EQ(point.hasRange, 1);
    EXPECT_FLOAT_EQ(point.GetPosition().z, 3.0f);
    EXPECT_FLOAT_EQ(point.g, 0.25f);
    EXPECT_FLOAT_EQ(point.GetRadius(), 10.0f);   // 10 x 2 x 0.5
    EXPECT_FLOAT_EQ(point.startRadius, 2.0f);
    // The record's radius of 40 must not leak into a point light, so its angle is compared with
    // that of a fresh description.
    EXPECT_FLOAT_EQ(point.coneAngle, objLIGHT_DESC().coneAngle);   // only spots take the cone
    const objLIGHT_DESC& spot = record.lights[1];
    EXPECT_EQ(spot.type, objLIGHT_SPOT);
    EXPECT_FLOAT_EQ(spot.coneAngle, 40.0f);
    EXPECT_FLOAT_EQ(spot.coneFactor, 0.5f);
    EXPECT_EQ(record.lights[2].type, vidShaderLightType(objLIGHT_REC_NO_POSITION));
    EXPECT_EQ(record.lights[2].hasRange, 0);
}

TEST(EnvLightManager, LevelHooksHandTheSceneLightsToTheManagerAndTakeThemBack)
{
    // The manager is a global, so one left by an earlier test would make the checks on its
    // creation meaningless.
    ASSERT_EQ(objLIGHT_MNG::Get(), nullptr);
    ASSERT_TRUE(gsInitLightManager());
    ASSERT_NE(objLIGHT_MNG::Get(), nullptr);
    objSCENE scene;
    AddLight(scene, "a", objLIGHT_REC_POINT);
    AddLight(scene, "b", objLIGHT_REC_SPOT);
    // The hook is given no scene and finds it through this global, which must be set before the
    // hook runs.
    objSetScene(&scene);
    gsRunLevelHooks(gsLEVEL_HOOK_MANAGERS_TAKE_SCENE);
    EXPECT_EQ(objLIGHT_MNG::Get()->GetSceneLightCount(), 2);
    // A level started again takes the lights afresh, not twice.
    gsRunLevelHooks(gsLEVEL_HOOK_MANAGERS_TAKE_SCENE);
    // Adding the lights to those already held would give 4 here.
    EXPECT_EQ(objLIGHT_MNG::Get()->GetSceneLightCount(), 2);
    gsRunLevelHooks(gsLEVEL_HOOK_LIGHTS_RESET);
    EXPECT_EQ(objLIGHT_MNG::Get()->GetSceneLightCount(), 0);
    // The scene is a local, so the global pointer is cleared before it goes out of scope.
    objSetScene(nullptr);
    gsShutdownLightManager();
    EXPECT_EQ(objLIGHT_MNG::Get(), nullptr);
    // Without the manager the hooks are gone: running them does nothing.
    gsRunLevelHooks(gsLEVEL_HOOK_MANAGERS_TAKE_SCENE);
    EXPECT_EQ(objLIGHT_MNG::Get(), nullptr);
}

}   // namespace
