// Section holders of the effect configurations.
#include <gtest/gtest.h>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/fx/sfx_scorch_config.h"
#include "engine/ps/ps_section.h"

namespace {

// A configuration section with a "scorch_marks" and a "decals" sub-section.
psSECTION EffectsSection()
{
    psSECTION s;
    s.Create();
    s.SetValue("scorch_marks.size", dsMakeIntData(3));
    s.SetValue("decals.count", dsMakeIntData(2));
    s.SetValue("plain", dsMakeIntData(1));
    return s;
}

TEST(SfxSectionHolder, IsMissingTestsTheDefaultKeyOrTheGivenOne)
{
    sfxSCORCH_CONFIG config;
    psSECTION with = EffectsSection();
    psSECTION without;
    without.Create();
    without.SetValue("decals.count", dsMakeIntData(2));

    EXPECT_FALSE(config.IsMissing(with, nullptr));
    EXPECT_TRUE(config.IsMissing(without, nullptr));
    EXPECT_FALSE(config.IsMissing(without, "decals"));
    EXPECT_TRUE(config.IsMissing(with, "smoke"));
    // A plain value is no sub-section; a null section has none.
    EXPECT_TRUE(config.IsMissing(with, "plain"));
    EXPECT_TRUE(config.IsMissing(psSECTION(), nullptr));
}

TEST(SfxSectionHolder, AssignSharesTheSectionAndReleasesTheOldOne)
{
    sfxSCORCH_CONFIG config;
    EXPECT_EQ(config.GetRefCount(), 1);
    psSECTION held;
    config.GetSection(held);
    EXPECT_TRUE(held.IsNull());

    psSECTION first = EffectsSection();
    psSECTION second = EffectsSection();
    config.Assign(first);
    config.GetSection(held);
    EXPECT_TRUE(held.IsSame(first));

    // The holder's handle reaches the same body: a key set through it shows
    // through the caller's handle.
    held.SetValue("added", dsMakeIntData(7));
    EXPECT_EQ(first.GetIntDef("added", 0), 7);

    config.Assign(second);
    config.GetSection(held);
    EXPECT_TRUE(held.IsSame(second));
    EXPECT_FALSE(first.IsNull());
    EXPECT_EQ(first.GetIntDef("scorch_marks.size", 0), 3);
}

}   // namespace
