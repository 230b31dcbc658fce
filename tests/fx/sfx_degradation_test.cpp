// Distance degradation records: the fresh values, the reader's defaults,
// limits and the separation of the two radii by the record's name.
#include <gtest/gtest.h>

#include "engine/fx/sfx_degradation.h"
#include "engine/ps/ps_section.h"
#include "tests/support/ps_parse.h"

namespace {

// Each row pairs a section text and the record name to look up with the values the reader must
// leave behind. The name alone picks the separation rule: "degFar" pushes radEnd out past
// radStart, "degNear" pushes radStart past radEnd, and other names keep the radii as read.
struct READ_CASE {
    const char* what;
    const char* name;
    const char* text;
    float radStart, radEnd, scaleSize, scaleIntensity, scaleAlpha;
    bool isDefault;
};

TEST(SfxDegradation, ReadsLimitsAndSeparatesTheRadii)
{
    // Limits come before separation: in "negative radii", -3 and -2 both become 0, then the near
    // rule lifts radStart to 0.01. Without the named sub-section even a far record keeps its fresh
    // 1 and 0.
    const READ_CASE cases[] = {
        {"far ending before its start", "degFar", "degFar { radStart = 30; radEnd = 10 }", 30, 30.01f, 1, 1, 1, false},
        {"near starting before its end", "degNear", "degNear { radStart = 0; radEnd = 5 }", 5.01f, 5, 1, 1, 1, false},
        {"alpha above 1", "degFar", "degFar { radStart = 1; radEnd = 4; scaleAlpha = 1.5 }", 1, 4, 1, 1, 1, false},
        {"alpha below 0", "degFar", "degFar { radStart = 1; radEnd = 4; scaleAlpha = -0.5 }", 1, 4, 1, 1, 0, false},
        {"negative radii", "degNear", "degNear { radStart = -3; radEnd = -2 }", 0.01f, 0, 1, 1, 1, false},
        {"only a size", "degOther", "degOther { scaleSize = 2 }", 1, 0, 2, 1, 1, false},
        {"another name is not separated", "degOther", "degOther { radStart = 3; radEnd = 3 }", 3, 3, 1, 1, 1, false},
        {"no sub-section", "degFar", "degNear { radStart = 7 }", 1, 0, 1, 1, 1, true},
        // Nothing read, but the far record still runs outward.
        {"a key that is no number", "degFar", "degFar { radStart = \"far\" }", 1, 1.01f, 1, 1, 1, true},
    };
    for (const READ_CASE& c : cases) {
        SCOPED_TRACE(c.what);
        sfxDEGRADATION record;
        // The reader leaves values without a key alone, so each row needs fresh ones first:
        // radStart 1, radEnd 0 and scales of 1.
        sfxInitDegradation(record);
        const psSECTION section = tvxtest::ParseSection(c.text);
        sfxReadDegradation(section, c.name, record);
        EXPECT_NEAR(record.radStart, c.radStart, 1e-5f);
        EXPECT_NEAR(record.radEnd, c.radEnd, 1e-5f);
        EXPECT_FLOAT_EQ(record.scaleSize, c.scaleSize);
        EXPECT_FLOAT_EQ(record.scaleIntensity, c.scaleIntensity);
        EXPECT_FLOAT_EQ(record.scaleAlpha, c.scaleAlpha);
        // This flag follows the values read, not the sub-section found: a lone non-numeric key
        // leaves it true.
        EXPECT_EQ(record.isDefault, c.isDefault);
    }
}

TEST(SfxDegradation, KeysAbsentKeepTheRecordsOwnValues)
{
    // 20 and 40 already run outward, so the far rule has nothing to move.
    sfxDEGRADATION inherited;
    inherited.radStart = 20.0f;
    inherited.radEnd = 40.0f;
    inherited.scaleIntensity = 0.3f;
    sfxReadDegradation(tvxtest::ParseSection("degFar { scaleAlpha = 0.25 }"), "degFar", inherited);
    EXPECT_FLOAT_EQ(inherited.radStart, 20.0f);
    EXPECT_FLOAT_EQ(inherited.radEnd, 40.0f);
    EXPECT_FLOAT_EQ(inherited.scaleIntensity, 0.3f);
    EXPECT_FLOAT_EQ(inherited.scaleAlpha, 0.25f);
    // One key read is enough to clear the flag.
    EXPECT_FALSE(inherited.isDefault);

    // A null section reads nothing.
    sfxDEGRADATION fresh;
    sfxReadDegradation(psSECTION(), "degFar", fresh);
    EXPECT_TRUE(fresh.isDefault);
    EXPECT_FLOAT_EQ(fresh.radStart, 1.0f);
}

}   // namespace
