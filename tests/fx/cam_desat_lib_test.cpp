// The desaturation library: presets read from "effect_desat_lib", sent by
// name to one camera slot or both, the active name while both run.
#include <gtest/gtest.h>

#include <memory>

#include "engine/fx/cam_desat_lib.h"
#include "engine/postproc/gsr_postproc.h"
#include "engine/ps/ps_loader.h"

namespace {

constexpr const char* kDesatLibrary = "effect_desat_lib {\n"
                                      "  grey { factor { constant = 0.5 } }\n"
                                      "  dusk {\n"
                                      "    tint { spline = [0, 0, 255, 0, 0, 2, 255, 0, 0, 255, 9]\n duration = 3 }\n"
                                      "    tintIntensity { spline = [0, 0, 1, 0.5, 7] }\n"
                                      "  }\n"
                                      "  white { tint { } }\n"
                                      "  half { tint { constant = [255, 0, 0] } }\n"
                                      "}\n";

class CamDesatLib : public testing::Test {
protected:
    void SetUp() override
    {
        gsrGetPostProc().Reset();
        // A kind whose records become active once the store updates.
        gsrGetPostProc().InstallEffect(PP_DESATURATION, std::make_unique<gsrPP_EFFECT>());
        DesatLibRead(m_loader.ParseText(dsSTRING(kDesatLibrary), "x", "", "mem"));
    }
    void TearDown() override
    {
        StopDesaturation(-1);
        gsrGetPostProc().Update(0, 0.0f);
        gsrGetPostProc().RemoveEffects();
        gsrGetPostProc().Reset();
        DesatLibRead(psSECTION());
    }
    static const gsrPP_DESATURATION_PARAMS& Preset(const char* name)
    {
        for (const gsrPP_DESATURATION_PARAMS& preset : DesatLibPresets())
            if (preset.name == dsSTRID(name))
                return preset;
        static const gsrPP_DESATURATION_PARAMS none;
        ADD_FAILURE() << name;
        return none;
    }
    psLOADER m_loader;
};

TEST_F(CamDesatLib, PresetsKeepFileOrderAndTheirCurves)
{
    ASSERT_EQ(DesatLibPresets().Count(), 4);
    EXPECT_EQ(DesatLibPresets()[1].name, dsSTRID("dusk"));
    EXPECT_EQ(DesatLibPresets()[0].Kind(), PP_DESATURATION);

    // Ten whole numbers of a tint spline: two keys at 0 and 2 x duration,
    // the fourth component second in each key, colours over 255.
    const gsrPP_DESATURATION_PARAMS& dusk = Preset("dusk");
    ASSERT_TRUE(dusk.tint);
    ASSERT_EQ(dusk.tint->GetKeyCount(), 2);
    EXPECT_FLOAT_EQ(dusk.tint->GetKeyTime(1), 6.0f);
    float key[4] = {};
    dusk.tint->GetKeyValue(0, key);
    EXPECT_NEAR(key[0], 1.0f, 1e-6f);
    EXPECT_NEAR(key[1], 0.0f, 1e-6f);
    EXPECT_NEAR(key[3], 0.0f, 1e-6f);
    dusk.tint->GetKeyValue(1, key);
    EXPECT_NEAR(key[2], 1.0f, 1e-6f);
    EXPECT_NEAR(key[3], 1.0f, 1e-6f);
    // Pairs of an odd count: the trailing number is dropped.
    ASSERT_TRUE(dusk.tintIntensity);
    EXPECT_EQ(dusk.tintIntensity->GetKeyCount(), 2);
    EXPECT_FALSE(dusk.factor);

    // A tint without "constant", or one that is not four numbers: one white
    // key with the fourth component 0.
    for (const char* name : {"white", "half"}) {
        const gsrPP_DESATURATION_PARAMS& preset = Preset(name);
        ASSERT_TRUE(preset.tint) << name;
        ASSERT_EQ(preset.tint->GetKeyCount(), 1) << name;
        preset.tint->GetKeyValue(0, key);
        EXPECT_NEAR(key[0], 1.0f, 1e-6f) << name;
        EXPECT_NEAR(key[1], 1.0f, 1e-6f) << name;
        EXPECT_NEAR(key[3], 0.0f, 1e-6f) << name;
    }
    EXPECT_NEAR(Preset("grey").factor->Evaluate(0.0f), 0.5f, 1e-6f);
}

TEST_F(CamDesatLib, APresetGoesToTheSlotsAskedForAndNamesTheActiveOne)
{
    struct CASE {
        int32_t camIdx;
        bool slot0, slot1;
        const char* active;
    };
    for (const CASE& c : {CASE{1, false, true, ""}, CASE{0, true, false, ""}, CASE{2, false, false, ""},
                          CASE{-1, true, true, "dusk"}}) {
        gsrGetPostProc().Reset();
        CameraDesaturation("dusk", c.camIdx);
        gsrPOSTPROC& store = gsrGetPostProc();
        EXPECT_EQ((store.GetFlags(PP_DESATURATION, 0) & gsrPP_STATE_PENDING) != 0, c.slot0) << c.camIdx;
        EXPECT_EQ((store.GetFlags(PP_DESATURATION, 1) & gsrPP_STATE_PENDING) != 0, c.slot1) << c.camIdx;
        store.Update(0, 0.0f);
        EXPECT_STREQ(GetActiveDesaturationName().CStr(), c.active) << c.camIdx;
    }
    gsrPP_DESATURATION_PARAMS sent;
    ASSERT_TRUE(gsrGetPostProc().GetRecord(1, sent));
    EXPECT_EQ(sent.name, dsSTRID("dusk"));

    // An unknown name sends nothing and keeps the active name.
    CameraDesaturation("Dusk", -1);
    EXPECT_EQ(gsrGetPostProc().GetFlags(PP_DESATURATION, 0) & gsrPP_STATE_PENDING, 0u);
    EXPECT_STREQ(GetActiveDesaturationName().CStr(), "dusk");

    // A stop on one slot: the name is no longer active.
    StopDesaturation(0);
    EXPECT_NE(gsrGetPostProc().GetFlags(PP_DESATURATION, 0) & gsrPP_STATE_STOPPING, 0u);
    EXPECT_EQ(gsrGetPostProc().GetFlags(PP_DESATURATION, 1) & gsrPP_STATE_STOPPING, 0u);
    gsrGetPostProc().Update(0, 0.0f);
    EXPECT_STREQ(GetActiveDesaturationName().CStr(), "");
}

TEST_F(CamDesatLib, ARecordWithoutTheSectionLeavesTheLibraryEmpty)
{
    DesatLibRead(m_loader.ParseText(dsSTRING("other { grey { } }\n"), "x", "", "mem"));
    EXPECT_EQ(DesatLibPresets().Count(), 0);
    CameraDesaturation("grey", -1);
    EXPECT_EQ(gsrGetPostProc().GetFlags(PP_DESATURATION, 0), 0u);
}

}   // namespace
