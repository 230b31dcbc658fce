// The desaturation library: effects by name, applied to one view or both,
// the current name, and stops.
#include "engine/postproc/gsr_desaturation_lib.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/postproc/gsr_postproc.h"

namespace {

std::string Current(const gsrDESATURATION_LIB& library) { return library.GetCurrentName().GetStr(); }

TEST(gsrDesaturationLib, AppliesKnownEffectsToTheirViews)
{
    gsrPOSTPROC store;
    gsrDESATURATION_LIB library(store);
    gsrPP_DESATURATION_PARAMS record;
    // The 3 is a marker: a view's slot that the library never wrote reads back 0, so the two can
    // be told apart below.
    record.extra = 3;
    library.AddEffect(dsSTRID("sepia"), record);
    // Adding under the empty name is ignored, so HasEffect stays false for it.
    library.AddEffect(dsSTRID(), record);
    EXPECT_TRUE(library.HasEffect(dsSTRID("sepia")));
    EXPECT_FALSE(library.HasEffect(dsSTRID()));
    EXPECT_EQ(Current(library), "");

    // An unknown name is refused on a valid view, and a known name on views 2 and -2.
    const struct {
        const char* name;
        int32_t view;
        bool applied;
    } refused[] = {{"grey", 0, false}, {"sepia", 2, false}, {"sepia", -2, false}};
    for (const auto& c : refused)
        EXPECT_EQ(library.Apply(dsSTRID(c.name), c.view), c.applied) << c.name << " " << c.view;
    EXPECT_EQ(Current(library), "");

    // View 1 alone: its record reaches the store's slot 1 only.
    ASSERT_TRUE(library.Apply(dsSTRID("sepia"), 1));
    EXPECT_EQ(Current(library), "sepia");
    gsrPP_DESATURATION_PARAMS read;
    ASSERT_TRUE(store.GetRecord(1, read));
    EXPECT_EQ(read.extra, 3);
    ASSERT_TRUE(store.GetRecord(0, read));
    EXPECT_EQ(read.extra, 0);
    // View 0 has nothing applied, so stopping it leaves the name; -1 also reaches view 1 and
    // clears it.
    library.Stop(0);
    EXPECT_EQ(Current(library), "sepia") << "view 1 keeps it";
    library.Stop(-1);
    EXPECT_EQ(Current(library), "");
}

TEST(gsrPostProc, TheManagerFlagsAndStateOutliveAReset)
{
    gsrPOSTPROC store;
    store.SetManagerFlagsOn(gsrPP_MANAGER_CINEMATIC | 0x8);
    // Turning 0x8 off must leave the cinematic bit set in the same call, so that bit alone is
    // expected after the reset.
    store.SetManagerFlagsOff(0x8);
    store.SetState(dsSTRID("ingame"));
    store.Reset();
    EXPECT_EQ(store.GetManagerFlags(), gsrPP_MANAGER_CINEMATIC);
    EXPECT_EQ(store.GetState(), dsSTRID("ingame"));
}

}   // namespace
