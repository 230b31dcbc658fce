// The rain's class description: its defaults, deletion through either
// base, the registration's copy step and the rain's own update priority.
#include "engine/fx/wfx_rain.h"

#include <gtest/gtest.h>

#include "engine/actor/brand.h"
#include "engine/os/os_heap.h"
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
}

TEST(WfxRainWithoutActors, RegistersNothingAndSucceeds) { EXPECT_TRUE(rainRegister()); }

}   // namespace
