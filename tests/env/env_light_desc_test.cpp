// Light descriptions as read from their sections, the light manager's logic
// types, and the render lights made from descriptions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/env/env_light_desc.h"
#include "engine/env/env_light_manager.h"
#include "engine/env/env_light_render.h"
#include "engine/m3d/m3d_startup.h"
#include "engine/m3d/m3d_value_ctrl.h"
#include "engine/obj/obj_light.h"
#include "engine/obj/obj_light_mng.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_system.h"

namespace {

// A namespace-scope list, because the log hook is a plain function pointer that gets nothing but
// the text. Tests count its entries, so it has to be emptied before a read whose lines are
// checked.
std::vector<std::string> gLogLines;
void KeepLog(const char* text) { gLogLines.emplace_back(text ? text : ""); }

// Base fixture for the tests of descriptions, render lights and the light manager. It starts m3d
// and the loader, then routes log output into gLogLines; TearDown puts the old hook back before it
// destroys the loader. Section and Read work only in between, since they parse through that
// loader.
class LightDescTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m3dInit());
        psLoaderCreate();
        gLogLines.clear();
        // Hooked after the start-up calls, so whatever those log is not counted by a test that
        // expects an empty list.
        m_oldHook = osSetLogOutputHook(&KeepLog);
    }
    void TearDown() override
    {
        osSetLogOutputHook(m_oldHook);
        psLoaderDestroy();
    }
    static psSECTION Section(const std::string& text)
    {
        return psLOADER::Get()->ParseText(dsSTRING(text.c_str()), "light", "", "mem");
    }
    // Reads over a freshly constructed description, so a key missing from the text shows the
    // built-in default. The name "lamp_light" is what the tests look for in logged lines.
    static gsLIGHT_DESC Read(const std::string& text)
    {
        gsLIGHT_DESC desc;
        desc.Read(Section(text), "lamp_light");
        return desc;
    }

    osOUTPUT_HOOK m_oldHook = nullptr;
};

TEST_F(LightDescTest, AnEmptySectionGivesTheDefaults)
{
    const gsLIGHT_DESC d = Read("");
    EXPECT_EQ(d.logicType, "Sun");
    EXPECT_EQ(d.lightType, gsLIGHT_POINT);
    EXPECT_EQ(d.radius, 0.0f);
    EXPECT_FALSE(d.colorSpline);
    EXPECT_FALSE(d.radiusSpline);
    EXPECT_FALSE(d.colorMultSpline);
    EXPECT_FALSE(d.radiusNoise.IsOn());
    EXPECT_FALSE(d.enableSM);
    EXPECT_TRUE(d.animationDisableAtEnd);
    EXPECT_EQ(d.shadow.sizeIndex, 1);
    EXPECT_EQ(d.shadow.bounds[0], -2000000.0f);
    EXPECT_EQ(d.shadow.bounds[5], 2000000.0f);
    // An absent lightType is silent, while one written as an empty string is logged, as the last
    // row of the next test shows.
    EXPECT_TRUE(gLogLines.empty());
}

TEST_F(LightDescTest, LightTypesIgnoreLetterCaseAndOthersArePointLights)
{
    struct CASE {
        const char* text;
        int32_t type;
        bool logged;
    };
    const CASE cases[] = {
        {"SPOT", gsLIGHT_SPOT, false},   {"spot", gsLIGHT_SPOT, false}, {"Directional", gsLIGHT_DIRECTIONAL, false},
        {"pOINT", gsLIGHT_POINT, false}, {"tube", gsLIGHT_POINT, true}, {"", gsLIGHT_POINT, true}};
    for (const CASE& c : cases) {
        // Without this the row for the empty name would still see the line logged for "tube" and
        // count two.
        gLogLines.clear();
        const gsLIGHT_DESC d = Read(std::string("lightType = \"") + c.text + "\"\n");
        EXPECT_EQ(d.lightType, c.type) << c.text;
        ASSERT_EQ(gLogLines.size(), c.logged ? 1u : 0u) << c.text;
        if (c.logged) {
            EXPECT_NE(gLogLines[0].find("lamp_light"), std::string::npos) << gLogLines[0];
        }
    }
}

TEST_F(LightDescTest, ShadowResolutionNamesAndTheirFallBack)
{
    struct CASE {
        const char* text;
        int32_t index;
        bool logged;
    };
    // "huge" falls back to index 1, the same as "HIGH" and as the default of an empty section, so
    // the expected log line is what sets a fallback apart from a match.
    const CASE cases[] = {{"extra", 0, false},  {"HIGH", 1, false}, {"Mid", 2, false},
                          {"lowmid", 3, false}, {"low", 4, false},  {"huge", 1, true}};
    for (const CASE& c : cases) {
        gLogLines.clear();
        const gsLIGHT_DESC d = Read(std::string("SMParams {\n  smResolution = \"") + c.text + "\"\n}\n");
        EXPECT_EQ(d.shadow.sizeIndex, c.index) << c.text;
        ASSERT_EQ(gLogLines.size(), c.logged ? 1u : 0u) << c.text;
        if (c.logged) {
            EXPECT_NE(gLogLines[0].find("lamp_light"), std::string::npos) << gLogLines[0];
        }
    }
}

TEST_F(LightDescTest, OptimisationKeysNeedTheirSection)
{
    // Both keys stand at the top level, yet without an OptimizationParams section they keep their
    // defaults of 0 and false. Below, the same keys in the same place count because the section is
    // there.
    const gsLIGHT_DESC without = Read("minRadius = 2\nsplitScreenDisabled = true\n");
    EXPECT_EQ(without.minRadius, 0.0f);
    EXPECT_FALSE(without.splitScreenDisabled);
    const gsLIGHT_DESC with = Read("minRadius = 2\nsplitScreenDisabled = true\nsplitScreenNonSM = true\n"
                                   "OptimizationParams {\n  degDistanceStart = 10\n  degDistanceEnd = 20\n}\n");
    EXPECT_EQ(with.minRadius, 2.0f);
    EXPECT_TRUE(with.splitScreenDisabled);
    EXPECT_TRUE(with.splitScreenNonSM);
    EXPECT_EQ(with.degDistanceStart, 10.0f);
    EXPECT_EQ(with.degDistanceEnd, 20.0f);
    EXPECT_EQ(with.exclusiveDistance, -1.0f);
}

TEST_F(LightDescTest, OnlyALightBoxOfSixNumbersIsTaken)
{
    // A short list is dropped whole. Had it been taken as far as it goes, bounds[0] would be 1 and
    // bounds[4] would be 5 here.
    const gsLIGHT_DESC five = Read("lightBBox = [1 2 3 4 5]\n");
    EXPECT_EQ(five.shadow.bounds[0], -2000000.0f);
    EXPECT_EQ(five.shadow.bounds[4], 2000000.0f);
    const gsLIGHT_DESC six = Read("lightBBox = [-1 -2 -3 4 5 6]\n");
    const float expected[6] = {-1, -2, -3, 4, 5, 6};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(six.shadow.bounds[i], expected[i]) << i;
    // Inside the shadow settings it belongs to no one.
    const gsLIGHT_DESC inShadow = Read("SMParams {\n  lightBBox = [-1 -2 -3 4 5 6]\n}\n");
    EXPECT_EQ(inShadow.shadow.bounds[0], -2000000.0f);
}

TEST_F(LightDescTest, ReadOverAParentKeepsWhatTheChildLeavesOut)
{
    gsLIGHT_DESC d = Read("logicType = \"Lamp\"\nspotAngle = 30\nfadeInDuration = 2\n"
                          "RadiusCtrl {\n  radius = 6\n}\nSMParams {\n  enableSM = true\n  pssmDist = 40\n}\n");
    // Reading again into the same object is how inheritance works: spotAngle goes from 30 to 45,
    // while radius 6 and the shadow settings survive because the child text has neither section.
    d.Read(Section("spotAngle = 45\n"), "child");
    EXPECT_EQ(d.spotAngle, 45.0f);
    EXPECT_EQ(d.radius, 6.0f);
    EXPECT_TRUE(d.enableSM);
    EXPECT_EQ(d.shadow.shadowDistance, 40.0f);
    // These read their own defaults, not the parent's.
    EXPECT_EQ(d.logicType, "Sun");
    EXPECT_EQ(d.fadeInDuration, 0.0f);
}

TEST_F(LightDescTest, ControllersSettingsAreRead)
{
    // A colour key takes five numbers and a multiplier key two, so ten and four numbers make two
    // keys in either curve.
    const gsLIGHT_DESC d = Read("AnimationParams {\n  animationTime = 2\n  animationCycled = true\n}\n"
                                "RadiusCtrl {\n  noiseMin = 1\n  noiseMax = 3\n  noiseFreq = 4\n}\n"
                                "ColorCtrl {\n  color = [0 1 1 1 1 2 1 0 0 0]\n}\n"
                                "ColorMultCtrl {\n  colorMultiplier = [0 1 2 0.5]\n}\n");
    EXPECT_EQ(d.animationTime, 2.0f);
    EXPECT_TRUE(d.animationCycled);
    EXPECT_TRUE(d.radiusNoise.IsOn());
    EXPECT_EQ(d.radiusNoise.max, 3.0f);
    ASSERT_TRUE(d.colorSpline);
    EXPECT_EQ(d.colorSpline->GetKeyCount(), 2);
    ASSERT_TRUE(d.colorMultSpline);
    EXPECT_EQ(d.colorMultSpline->GetKeyCount(), 2);
    // Compared as a whole value, not bit by bit: with cycling on, the flags must hold the running
    // flag and nothing else, although animationDisableAtEnd is still at its default of true.
    EXPECT_EQ(gsLightAnimationFlags(d), m3dVALUE_CTRL_RUNNING);
    // A linear controller replaces the rest of its section.
    const gsLIGHT_DESC linear = Read("ColorMultCtrl {\n  lnrType = \"scale\"\n  noiseMax = 3\n  noiseFreq = 1\n}\n");
    EXPECT_TRUE(linear.linearCtrl);
    EXPECT_FALSE(linear.multNoise.IsOn());
}

// --- render lights ------------------------------------------------------------------------

class RenderLightTest : public LightDescTest {
protected:
    void SetUp() override
    {
        LightDescTest::SetUp();
        ASSERT_TRUE(objLIGHT_MNG::Create());
    }
    void TearDown() override
    {
        for (objLIGHT* light : m_lights)
            light->Release();
        objLIGHT_MNG::Destroy();
        LightDescTest::TearDown();
    }
    // Parses the text, reads a description from it and makes a render light. A null result is
    // passed on but not recorded, so TearDown does not call Release through a null pointer.
    // Without a manager the light gets the values of an unknown logic type.
    objLIGHT* Make(const std::string& text, const gsLIGHT_MANAGER* manager = nullptr)
    {
        objLIGHT* light = gsCreateRenderLight(manager, "lamp_light", nullptr, gsLIGHT_SOURCES(), Read(text));
        if (light)
            m_lights.push_back(light);
        return light;
    }

    // TearDown releases every entry once, while objLIGHT_MNG still exists, so a test must not
    // release a light it got from Make.
    std::vector<objLIGHT*> m_lights;
};

TEST_F(RenderLightTest, ADescriptionWithoutKeysGivesAnUnlitPointLightSwitchedOff)
{
    objLIGHT* light = Make("");
    ASSERT_NE(light, nullptr);
    const objLIGHT_DESC& d = *light->desc;
    EXPECT_EQ(d.name, "lamp_light");
    EXPECT_EQ(d.type, objLIGHT_POINT);
    EXPECT_EQ(d.baseRadius, 0.0f);
    EXPECT_EQ(d.r, 1.0f);
    EXPECT_EQ(d.g, 1.0f);
    EXPECT_EQ(d.b, 1.0f);
    EXPECT_EQ(d.a, 1.0f);
    EXPECT_EQ(d.intensity[1], 1.0f);
    EXPECT_EQ(light->GetRadiusController(), nullptr);
    EXPECT_EQ(light->GetColourController(), nullptr);
    EXPECT_EQ(light->GetMultiplierController(), nullptr);
    EXPECT_FALSE(light->IsOn());
    EXPECT_TRUE(light->flags & objLIGHTF_OFF_WHEN_STOPPED);
    EXPECT_FALSE(d.flags & objLIGHTD_SHADOW);
    // No manager: the unknown logic type's values.
    EXPECT_EQ(d.priority, 0);
    // The limit is 4 here, not the 1 that a known logic type without maxLights gets.
    EXPECT_EQ(d.shadowLimit, 4);
}

TEST_F(RenderLightTest, AColourCurveOfOneKeyIsConstantAndOfTwoAnimates)
{
    // Keys are time, a, r, g, b.
    objLIGHT* constant = Make("ColorCtrl {\n  color = [0 1 0.5 0.25 0.125]\n}\n");
    EXPECT_EQ(constant->GetColourController(), nullptr);
    EXPECT_NEAR(constant->desc->r, 0.5f, 1e-6f);
    EXPECT_NEAR(constant->desc->g, 0.25f, 1e-6f);
    EXPECT_NEAR(constant->desc->b, 0.125f, 1e-6f);

    // Black at key time 0, white at key time 1, stretched over an animation of 2 seconds. After 1
    // second the curve is at 1 / 2 = 0.5, so red is 0.5.
    objLIGHT* animated = Make("AnimationParams {\n  animationTime = 2\n  animationCycled = true\n}\n"
                              "ColorCtrl {\n  color = [0 1 0 0 0 1 1 1 1 1]\n}\n");
    ASSERT_NE(animated->GetColourController(), nullptr);
    EXPECT_NEAR(animated->desc->r, 0.0f, 1e-6f);
    animated->SwitchOn();
    animated->Update(1.0f);
    // The second update adds no time. It makes the colour current whether an update writes the
    // value before or after it moves the time on.
    animated->Update(0.0f);
    EXPECT_NEAR(animated->desc->r, 0.5f, 1e-5f);
}

TEST_F(RenderLightTest, RadiusControllers)
{
    EXPECT_EQ(Make("RadiusCtrl {\n  radius = 6\n  noiseMax = 1\n  noiseFreq = 0\n}\n")->GetRadiusController(), nullptr);
    // Noise replaces the fixed radius instead of adding to it: 6 lies outside 2 to 4, and 6 plus
    // the noise would be at least 8. The value varies, so its range is checked.
    objLIGHT* noisy = Make("RadiusCtrl {\n  radius = 6\n  noiseMin = 2\n  noiseMax = 4\n  noiseFreq = 3\n}\n");
    ASSERT_NE(noisy->GetRadiusController(), nullptr);
    EXPECT_GE(noisy->desc->baseRadius, 2.0f);
    EXPECT_LE(noisy->desc->baseRadius, 4.0f);
    objLIGHT* fixed = Make("RadiusCtrl {\n  radius = 6\n}\n");
    EXPECT_EQ(fixed->desc->baseRadius, 6.0f);
}

TEST_F(RenderLightTest, MultiplierCurves)
{
    struct CASE {
        const char* curve;
        bool controller;
        float multiplier;
    };
    // The pairs are time and value. One pair is a constant 0.25 with no controller; two pairs make
    // a controller, and the light starts at the first key's 0.25.
    const CASE cases[] = {{"[0 0.25]", false, 0.25f}, {"[0 0.25 1 0.75]", true, 0.25f}};
    for (const CASE& c : cases) {
        objLIGHT* light = Make(std::string("ColorMultCtrl {\n  colorMultiplier = ") + c.curve + "\n}\n");
        EXPECT_EQ(light->GetMultiplierController() != nullptr, c.controller) << c.curve;
        EXPECT_NEAR(light->desc->intensity[1], c.multiplier, 1e-6f) << c.curve;
    }
}

TEST_F(RenderLightTest, SpotInnerAngleFactorIsHeldToItsRange)
{
    struct CASE {
        float factor;
        float stored;
    };
    // Factors are clamped to 0 through 0.999999, so 1.5 stops just short of 1 and -1 becomes 0.
    const CASE cases[] = {{1.5f, 0.999999f}, {-1.0f, 0.0f}, {0.5f, 0.5f}};
    for (const CASE& c : cases) {
        objLIGHT* light =
            Make("lightType = \"spot\"\nspotAngle = 30\nspotInnerAngleFactor = " + std::to_string(c.factor) + "\n");
        EXPECT_EQ(light->desc->type, objLIGHT_SPOT);
        EXPECT_EQ(light->desc->coneAngle, 30.0f);
        EXPECT_NEAR(light->desc->coneFactor, c.stored, 1e-7f) << c.factor;
    }
}

TEST_F(RenderLightTest, FlagsFadesAndLimitsAreCopied)
{
    // The OptimizationParams section is needed for more than its two distances: without it
    // minRadius and the two split-screen keys would be left at their defaults.
    objLIGHT* light = Make("litOwner = true\nfadeInDuration = 0.5\nfadeOutDuration = 1.5\nminRadius = 0.25\n"
                           "splitScreenDisabled = true\nsplitScreenNonSM = true\n"
                           "OptimizationParams {\n  degDistanceStart = 30\n  degDistanceEnd = 40\n}\n"
                           "SMParams {\n  enableSM = true\n  attenuationStartRadius = 2\n  excludeGrass = true\n}\n");
    EXPECT_TRUE(light->desc->flags & objLIGHTD_SHADOW);
    EXPECT_TRUE(light->flags & objLIGHTF_LIGHTS_OWNER);
    EXPECT_TRUE(light->flags & objLIGHTF_NOT_IN_SPLIT);
    EXPECT_TRUE(light->flags & objLIGHTF_NO_SHADOW_IN_SPLIT);
    EXPECT_EQ(light->fadeInTime, 0.5f);
    EXPECT_EQ(light->fadeOutTime, 1.5f);
    EXPECT_EQ(light->minRadius, 0.25f);
    EXPECT_EQ(light->farLimits[0], 30.0f);
    EXPECT_EQ(light->farLimits[1], 40.0f);
    EXPECT_EQ(light->desc->startRadius, 2.0f);
    EXPECT_EQ(light->desc->shadow.excludeGrass, 1);
    // Without degradation distances the light keeps its own limits.
    EXPECT_EQ(Make("")->farLimits[1], 4000000.0f);
}

// The three ends of an animation of 2 s: cycled, stopped at the end, held.
TEST_F(RenderLightTest, AnimationEnds)
{
    struct CASE {
        const char* params;
        float time;
        bool running;
    };
    // Each row goes from 1.9 s by 0.2 s, past the end at 2 s. Cycled, 2.1 wraps to 0.1 and keeps
    // running. Uncycled, the time stays 2.1, and animationDisableAtEnd decides whether the
    // controller stops.
    const CASE cases[] = {{"animationCycled = true", 0.1f, true},
                          {"animationCycled = false\n  animationDisableAtEnd = true", 2.1f, false},
                          {"animationCycled = false\n  animationDisableAtEnd = false", 2.1f, true}};
    for (const CASE& c : cases) {
        objLIGHT* light = Make(std::string("AnimationParams {\n  animationTime = 2\n  ") + c.params +
                               "\n}\nColorCtrl {\n  color = [0 1 0 0 0 1 1 1 1 1]\n}\n");
        m3dVALUE_CTRL* controller = light->GetColourController();
        ASSERT_NE(controller, nullptr) << c.params;
        controller->SetTime(1.9f);
        controller->Advance(0.2f);
        EXPECT_NEAR(controller->GetTime(), c.time, 1e-5f) << c.params;
        EXPECT_EQ(controller->IsRunning(), c.running) << c.params;
        // True for the two rows that do not cycle. Past the end the curve must hold its last key,
        // white, whether or not the controller still runs.
        if (c.time > 2.0f) {
            float colour[4] = {};
            controller->GetValue(colour);
            EXPECT_NEAR(colour[0], 1.0f, 1e-6f) << c.params;
        }
    }
}

// --- the light manager ---------------------------------------------------------------------

class LightManagerTest : public RenderLightTest {
protected:
    void SetUp() override
    {
        RenderLightTest::SetUp();
        iaMANAGER::Get().Init();
        sslGetSystem()->Init();
        ASSERT_TRUE(iaRegisterActorClasses());
        ASSERT_TRUE(gsRegisterLightManagerClass());
    }
    void TearDown() override
    {
        // Actors and queued work are cleared and one frame passes before the actor classes and the
        // brand list go, so the classes outlive the actors made from them.
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().ClearQueues();
        iaMANAGER::Get().NextFrame();
        iaReleaseActorClasses();
        BRAND_LIST::Destroy();
        sslGetSystem()->Term();
        RenderLightTest::TearDown();
    }
};

TEST_F(LightManagerTest, LogicTypesGivePriorityAndLimit)
{
    BRAND_KIND* brand = iaGetActorBrand();
    ASSERT_NE(brand->DeriveDesc("t_lights", gsLIGHT_MANAGER_CLASS,
                                Section("LogicTypes {\n  Lamp {\n    priority = 3\n    maxLights = 4\n  }\n"
                                        "  Torch {\n    priority = 2\n  }\n"
                                        "  Bare = 5\n}\n")),
              nullptr);
    // The actor is owned by this pointer and dies at the end of the test body, before TearDown
    // releases the classes; manager is just a typed view of it.
    std::unique_ptr<iaIACTOR> actor(iaCreateActorByClass("t_lights"));
    auto* manager = dynamic_cast<gsLIGHT_MANAGER*>(actor.get());
    ASSERT_NE(manager, nullptr);
    const auto* desc = dynamic_cast<const gsLIGHT_MANAGER_DESC*>(manager->GetClassDesc());
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->GetLogicTypes().Count(), 3);
    struct CASE {
        const char* name;
        int32_t priority;
        int32_t maxLights;
    };
    // A value that is no section gives the defaults.
    const CASE cases[] = {{"Lamp", 3, 4}, {"Torch", 2, 1}, {"Bare", 0, 1}};
    // Torch has no maxLights and gets 1; Bare is a number, so it gets priority 0 and limit 1 but
    // is still found and counted.
    for (const CASE& c : cases) {
        const gsLIGHT_LOGIC_TYPE* type = manager->FindLogicType(c.name);
        ASSERT_NE(type, nullptr) << c.name;
        EXPECT_EQ(type->priority, c.priority) << c.name;
        EXPECT_EQ(type->maxLights, c.maxLights) << c.name;
    }
    // Logic type names are matched by exact case, unlike the light type names in a description.
    EXPECT_EQ(manager->FindLogicType("lamp"), nullptr);
    objLIGHT* light = Make("logicType = \"Lamp\"\n", manager);
    EXPECT_EQ(light->desc->priority, 3);
    EXPECT_EQ(light->desc->shadowLimit, 4);
    // An empty text leaves the logic type "Sun", which this manager does not list, so the light
    // gets the unknown type's 0 and 4, the same as with no manager.
    objLIGHT* sun = Make("", manager);
    EXPECT_EQ(sun->desc->priority, 0);
    EXPECT_EQ(sun->desc->shadowLimit, 4);
}

}   // namespace
