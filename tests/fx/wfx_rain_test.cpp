// The rain's class description: its defaults, deletion through either
// base, the registration's copy step and the rain's own update priority.
#include "engine/fx/wfx_rain.h"

#include <gtest/gtest.h>

#include "engine/actor/brand.h"
#include "engine/os/os_heap.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

using WfxRain = entity_test::EntityTest;

TEST(WfxRainDesc, StartsWithTheEntityDefaultsAndNoParametersRead)
{
    const wfxRAIN_DESC desc;
    EXPECT_FALSE(desc.isParamsRead);
    EXPECT_EQ(desc.GetPriority(), entUPDATE_PRIORITY);
    EXPECT_EQ(desc.GetDbgId(), -1);
    EXPECT_FLOAT_EQ(desc.GetScaleEffect(), 1.0f);
    EXPECT_TRUE(desc.GetNameTpl().IsEmpty());
    EXPECT_TRUE(desc.IsParseOk());
}

// Through either base the whole description goes back to the heap (the
// sanitizer build also checks that the block freed is the one allocated).
TEST(WfxRainDesc, DeletingThroughEitherPartFreesTheWholeDescription)
{
    for (const bool throughParams : {true, false}) {
        SCOPED_TRACE(throughParams ? "the rain parameters" : "the entity part");
        const int64_t before = dsHeapGetBytesInUse();
        auto* desc = new wfxRAIN_DESC();
        EXPECT_GE(dsHeapGetBytesInUse() - before, int64_t(sizeof(wfxRAIN_DESC)));
        if (throughParams)
            delete static_cast<wfxRAIN_PARAMS*>(desc);
        else
            delete static_cast<entity*>(desc);
        EXPECT_EQ(dsHeapGetBytesInUse(), before);
    }
}

TEST_F(WfxRain, RegistersTheClassWithItsFactoryAndCopyStep)
{
    ASSERT_TRUE(rainRegister());
    ASSERT_TRUE(rainRegister());   // once only
    BRAND_ENTRY* entry = brand->FindDesc("wfx_rain");
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->parent->name.CStr(), "entity");

    // The copy step takes the entity part, the parameters and the flag.
    const dsREF_PTR<dscDESC> from(entry->createFunc());
    const dsREF_PTR<dscDESC> to(entry->createFunc());
    auto* source = dynamic_cast<wfxRAIN_DESC*>(from.Get());
    ASSERT_NE(source, nullptr);
    source->DeclareFields(Section("dbgID = 7\n"), "rain");
    source->isParamsRead = true;
    entry->copyFunc(to.Get(), from.Get());
    const auto* copy = dynamic_cast<const wfxRAIN_DESC*>(to.Get());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isParamsRead);
    EXPECT_EQ(copy->GetDbgId(), 7);
}

// The rain updates at 43 unless its class says otherwise; a class of its
// own still starts with the parameters unread.
TEST_F(WfxRain, UpdatesAtItsOwnPriorityUnlessTheClassGivesOne)
{
    ASSERT_TRUE(rainRegister());
    Derive("storm", "wfx_rain", "");
    Derive("drizzle", "wfx_rain", "priority = 40\n");
    const auto* storm = dynamic_cast<const wfxRAIN_DESC*>(Desc("storm"));
    const auto* drizzle = dynamic_cast<const wfxRAIN_DESC*>(Desc("drizzle"));
    ASSERT_NE(storm, nullptr);
    ASSERT_NE(drizzle, nullptr);
    EXPECT_EQ(storm->GetPriority(), wfxRAIN_UPDATE_PRIORITY);
    EXPECT_EQ(drizzle->GetPriority(), 40);
    EXPECT_FALSE(storm->isParamsRead);
    entENTITY* rain = StartEntity("storm", "rain_1");
    ASSERT_NE(rain, nullptr);
    EXPECT_EQ(rain->GetDesc(), storm);
    // The class makes rain entities, and the first one started is the
    // level's rain.
    auto* entity = dynamic_cast<wfxRAIN*>(rain);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(wfxGetLevelRain(), entity);
    EXPECT_EQ(entity->GetRainDesc(), storm);
}

// "rain_params": defaults for what the record leaves out, the templates of
// "custom" before those of "sparks", the fixes of "numShapeSprites" and
// "fillHeightStep", and a second read appending (a name then held twice,
// the first found).
TEST(WfxRainParams, ReadsTheRecordWithItsDefaultsAndFixes)
{
    psLOADER loader;
    const psSECTION record = loader.ParseText(dsSTRING(R"(
rain { size = [2, 8, 3]; texNMRM = "rain_curtain"; normal { speed = 2.5; outerRadius = 12; distortScale = 0 } }
splashes { period = 1.2; tpl = "drops" }
sparks { sparks_a { tpl = "sp"; tplShape = "shape"; tplTrail = "trail"; scrollTime = 0.5; spacing = 0.2;
                    numShapeSprites = 0 } }
custom { leaves { tpl = "leaf"; fillHeightStep = 0.5; rotY { value = 90; disp = 10 } }
         moss { tpl = "second"; fillHeightStep = 2; needShootRay = true } }
)"),
                                              "rain_params", "", "mem");
    ASSERT_FALSE(record.IsNull()) << loader.GetError().CStr();
    wfxRAIN_PARAMS params;
    params.ReadParams(record);
    EXPECT_FLOAT_EQ(params.size.x, 2.0f);
    EXPECT_FLOAT_EQ(params.size.z, 3.0f);
    EXPECT_STREQ(params.texNMRM.CStr(), "rain_curtain");
    EXPECT_FLOAT_EQ(params.speed, 2.5f);
    EXPECT_FLOAT_EQ(params.innerRadius, 6.0f);
    EXPECT_FLOAT_EQ(params.outerRadius, 12.0f);
    EXPECT_FLOAT_EQ(params.distortScale, 0.0f);
    EXPECT_FLOAT_EQ(params.mapping.y, 4.0f);
    EXPECT_FLOAT_EQ(params.splashPeriod, 1.2f);
    EXPECT_FLOAT_EQ(params.splashGrid.x, 0.5f);
    EXPECT_STREQ(params.splashTpl.CStr(), "drops");
    ASSERT_EQ(params.templates.Count(), 3);
    EXPECT_STREQ(params.templates[0].tpl.CStr(), "leaf");
    EXPECT_FLOAT_EQ(params.templates[0].fillHeightStep, 0.0f);
    EXPECT_FLOAT_EQ(params.templates[0].rotY.value, 90.0f);
    EXPECT_FLOAT_EQ(params.templates[0].rotY.disp, 10.0f);
    EXPECT_FLOAT_EQ(params.templates[0].outerRadius, 10.0f);
    EXPECT_FALSE(params.templates[0].IsStripTemplate());
    EXPECT_FLOAT_EQ(params.templates[1].fillHeightStep, 2.0f);
    EXPECT_TRUE(params.templates[1].needShootRay);
    EXPECT_STREQ(params.templates[2].name.CStr(), "sparks_a");
    EXPECT_EQ(params.templates[2].numShapeSprites, 1);
    EXPECT_TRUE(params.templates[2].IsStripTemplate());
    ASSERT_NE(params.FindTemplate("moss"), nullptr);
    EXPECT_STREQ(params.FindTemplate("moss")->tpl.CStr(), "second");
    EXPECT_EQ(params.FindTemplate("fern"), nullptr);

    params.templates[0].tpl = "changed";
    params.ReadParams(record);
    ASSERT_EQ(params.templates.Count(), 6);
    EXPECT_STREQ(params.templates[3].tpl.CStr(), "leaf");
    EXPECT_EQ(params.FindTemplate("leaves"), &params.templates[0]);
    // Only a "rain" section: the rest stays at the defaults.
    wfxRAIN_PARAMS plain;
    plain.ReadParams(loader.ParseText(dsSTRING("rain { texNMRM = \"x\" }\n"), "rain_params", "", "mem"));
    EXPECT_STREQ(plain.texNMRM.CStr(), "x");
    EXPECT_FLOAT_EQ(plain.splashPeriod, 0.8f);
    EXPECT_EQ(plain.templates.Count(), 0);
}

TEST(WfxRainWithoutActors, RegistersNothingAndSucceeds) { EXPECT_TRUE(rainRegister()); }

}   // namespace
