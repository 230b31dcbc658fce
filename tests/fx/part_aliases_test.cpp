// The particle texture aliases and the description's shader block: the
// alias table (sorted, case-blind, first definition kept), a description
// resolved through an alias (its frame grid reduced once, the alias's
// rectangle), and the 36 slots of the block.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "engine/fx/part_aliases.h"
#include "engine/fx/part_desc.h"
#include "engine/fx/part_shader_block.h"
#include "engine/ps/ps_section.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "tests/fx/part_flames_fixture.h"
#include "tests/support/ps_parse.h"

namespace {

using part_test::ReadFlames;

// Alias records by name, for partReadTextureAliases.
psSECTION AliasRecord(const char* name)
{
    // Compared as a string, because == on the bare pointers would compare addresses and not the
    // text.
    const std::string n(name);
    if (n == "atlas_fire")
        return tvxtest::ParseSection("atlas_fire {\n"
                                     "  fire_cell { texName = \"fx_atlas\"; posUV = [0.5, 0.25]; sizeU = 0.5;"
                                     " sizeV = 0.25; reduceX = 2; reduceY = 1; reduceMax = 2 }\n"
                                     "  Smoke_Cell { texName = \"fx_atlas\"; posUV = [0, 0.5]; sizeU = 0.5;"
                                     " sizeV = 0.5 }\n"
                                     "  whole { texName = \"fx_whole\"; reduceMax = 2; reduceX = 2 }\n"
                                     "}\n");
    // "smoke_cell" repeats the "Smoke_Cell" of "atlas_fire" in another case and with another
    // texture, which lets the tests tell which definition was kept.
    if (n == "atlas_late")
        return tvxtest::ParseSection("smoke_cell { texName = \"fx_late\" }\nash { texName = \"fx_ash\" }\n");
    // An unknown name, such as "atlas_missing" in the fixture's list, yields an empty section; the
    // records after it must still be read.
    return psSECTION();
}

// The alias table and the texture manager are reached through free functions and outlive a single
// test, so each test sets both up and takes both down again.
class PartAliases : public ::testing::Test {
protected:
    void SetUp() override
    {
        txmSetManager(&m_manager);
        const psSECTION list = tvxtest::ParseSection("aliases = [\"atlas_fire\", \"atlas_missing\", \"atlas_late\"]\n");
        partReadTextureAliases(list, AliasRecord);
    }
    void TearDown() override
    {
        // The table is emptied so that no alias leaks into a later test, and the manager is unset
        // before the member it points to is destroyed.
        partClearTextureAliases();
        txmSetManager(nullptr);
    }
    txmMANAGER m_manager;
};

TEST_F(PartAliases, TheTableIsSortedCaseBlindAndKeepsTheFirstDefinition)
{
    // Five definitions give four entries: ash, fire_cell, Smoke_Cell and whole. The second
    // smoke_cell is dropped.
    ASSERT_EQ(partCountTextureAliases(), 4);
    // The strict comparison checks two things at once: the order, and that no two names are equal
    // when case is ignored.
    for (int32_t i = 1; i < partCountTextureAliases(); ++i)
        EXPECT_LT(
            dsStrCompareNoCase(partGetTextureAliasAt(i - 1)->name.GetStr(), partGetTextureAliasAt(i)->name.GetStr()),
            0);
    partTEX_ALIAS alias;
    ASSERT_TRUE(partGetTextureAlias("SMOKE_CELL", alias));
    // "fx_atlas" and not "fx_late" shows that the earlier record won.
    EXPECT_STREQ(alias.texName.CStr(), "fx_atlas");
    EXPECT_FLOAT_EQ(alias.posV, 0.5f);
    // Smoke_Cell gives no reduceMax, so this is the default, a divisor that changes nothing.
    EXPECT_FLOAT_EQ(alias.reduceMax, 1.0f);
    EXPECT_GE(partFindTextureAlias("ash"), 0);
    // "fire" is only the beginning of "fire_cell"; a lookup needs the whole name.
    EXPECT_EQ(partFindTextureAlias("fire"), -1);
    EXPECT_FALSE(partGetTextureAlias("fire", alias));
    // The alias still held Smoke_Cell's values from the lookup above, so a failed lookup has to
    // reset its output and not just return false.
    EXPECT_TRUE(alias.texName.IsEmpty());
    EXPECT_FALSE(alias.name.IsValid());

    // A list without "aliases" keeps the table; one with it replaces it.
    partReadTextureAliases(tvxtest::ParseSection("other = 1\n"), AliasRecord);
    EXPECT_EQ(partCountTextureAliases(), 4);
    partReadTextureAliases(tvxtest::ParseSection("aliases = [\"atlas_late\"]\n"), AliasRecord);
    // Only smoke_cell and ash remain, since the new list replaces the old table instead of adding
    // to it.
    EXPECT_EQ(partCountTextureAliases(), 2);
}

TEST_F(PartAliases, AnAliasReducesTheFrameGridOnceAndGivesItsRectangle)
{
    const dsREF_PTR<DParticles> desc = ReadFlames("texture { nameTex = \"fire_cell\"\n"
                                                  "  animation { nFrameX = 4; nFrameY = 4; nFrameMax = 16; speedFrame "
                                                  "= 10; frameOffset { value = 4; disp = 2 } } }");
    // The alias is resolved here and not while the description is read, so the grid, the rectangle
    // and the block are checked only afterwards.
    desc->AcquireResources();
    ASSERT_TRUE(desc->texture);
    EXPECT_STREQ(desc->texture->GetName().CStr(), "fx_atlas");
    // fire_cell has reduceX 2, reduceY 1 and reduceMax 2: 4 columns become 2, the 4 rows stay, and
    // 16 frames become 8. Speed and frame offset are halved too, so 10 becomes 5 and 4 +- 2
    // becomes 2 +- 1.
    EXPECT_EQ(desc->nFrameX, 2);
    EXPECT_EQ(desc->nFrameY, 4);
    EXPECT_EQ(desc->nFrameMax, 8);
    EXPECT_FLOAT_EQ(desc->speedFrame, 5.0f);
    EXPECT_FLOAT_EQ(desc->frameOffset.value, 2.0f);
    EXPECT_FLOAT_EQ(desc->frameOffset.disp, 1.0f);
    const float* slots = desc->shaderTables.slots;
    const float rect[4] = {0.5f, 0.25f, 0.5f, 0.25f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(desc->texRect[i], rect[i]);
        EXPECT_FLOAT_EQ(slots[partBLOCK_RECT + i], rect[i]);
    }
    // The block must carry the reduced grid; the 4 columns of the text would not fit the alias's
    // rectangle.
    EXPECT_FLOAT_EQ(slots[partBLOCK_FRAMES_X], 2.0f);
    EXPECT_FLOAT_EQ(slots[partBLOCK_FRAMES_Y], 4.0f);

    // Resolved again after a release: the rectangle is no longer the whole
    // texture, so the grid is not reduced a second time.
    desc->ReleaseResources();
    desc->AcquireResources();
    // Releasing does not restore the grid of the text, so a second reduction would show up here as
    // 1 column and 4 frames.
    EXPECT_EQ(desc->nFrameX, 2);
    EXPECT_EQ(desc->nFrameMax, 8);

    // An alias whose rectangle is the whole texture reduces each time.
    const dsREF_PTR<DParticles> whole =
        ReadFlames("texture { nameTex = \"whole\"; animation { nFrameX = 8; nFrameY = 2 } }");
    whole->AcquireResources();
    // "whole" gives no posUV or size and so keeps the full rectangle, which cannot show that a
    // reduction has already happened: 8 becomes 4, then 2 on the next acquire.
    EXPECT_EQ(whole->nFrameX, 4);
    whole->ReleaseResources();
    whole->AcquireResources();
    EXPECT_EQ(whole->nFrameX, 2);
}

TEST_F(PartAliases, ANameThatIsNoAliasIsATextureWithTheFullRectangle)
{
    const dsREF_PTR<DParticles> desc =
        ReadFlames("texture { nameTex = \"fx_spark\"; animation { nFrameX = 4; nFrameY = 4 } }");
    desc->AcquireResources();
    ASSERT_TRUE(desc->texture);
    EXPECT_STREQ(desc->texture->GetName().CStr(), "fx_spark");
    EXPECT_EQ(desc->nFrameX, 4);
    const float full[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(desc->shaderTables.slots[partBLOCK_RECT + i], full[i]);
}

TEST(PartShaderBlock, TheBlockHasItsSizeAndSlotOrder)
{
    // The block is 36 floats followed by two fields at bytes 144 and 148. Code that addresses
    // slots by number depends on these positions, so a moved constant stops the build.
    static_assert(partBLOCK_FLOATS == 36);
    static_assert(offsetof(partSHADER_BLOCK, depthByte) == 36 * sizeof(float));
    static_assert(offsetof(partSHADER_BLOCK, shaderFlags) == 37 * sizeof(float));
    static_assert(partBLOCK_RECT == 4 && partBLOCK_RATIO == 8 && partBLOCK_EMITTER_INTENSITY == 11);
    static_assert(partBLOCK_DEG_NEAR == 12 && partBLOCK_DEG_FAR == 16 && partBLOCK_COLOR_TIMES == 20);
    static_assert(partBLOCK_COLORS == 24 && partBLOCK_SIZE_TIMES == 28 && partBLOCK_SIZES == 32);

    const dsREF_PTR<DParticles> desc =
        ReadFlames("colorParams { blendType = \"blend_add\"; alpha { value = 300 } }\n"

                   "texture { animation { nFrameX = 3; nFrameY = 5 } }\n"
                   "optimization { degNear { radStart = 5; radEnd = 1; scaleSize = 0.5; scaleAlpha = 0.25 }\n"
                   "  degFar { radStart = 30; radEnd = 70; scaleSize = 2; scaleAlpha = 0.75 } }\n"
                   "particleParams { size { value = 3 }; depth = 1.5; ratioXY = 2 }");
    const partSHADER_BLOCK& block = desc->shaderTables;
    const float* s = block.slots;
    // The ratio is stored with its sign turned: ratioXY 2 gives -2.
    EXPECT_FLOAT_EQ(s[partBLOCK_RATIO], -2.0f);
    EXPECT_FLOAT_EQ(s[partBLOCK_FRAMES_X], 3.0f);
    EXPECT_FLOAT_EQ(s[partBLOCK_FRAMES_Y], 5.0f);
    // The near half holds 1 / (5 - 1) = 0.25, then radEnd 1; the far half holds radStart 30, then
    // 1 / (70 - 30) = 0.025. Each half ends with its size scale and its alpha scale.
    const float degradation[8] = {0.25f, 1.0f, 0.5f, 0.25f, 30.0f, 0.025f, 2.0f, 0.75f};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(s[partBLOCK_DEG_NEAR + i], degradation[i], 1e-6f) << i;
    // No curves: colour times 1 to 4, the size 3 at times 0 to 3; the alpha
    // clamped to 255 at full brightness.
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(s[partBLOCK_COLOR_TIMES + k], float(k + 1));
        EXPECT_FLOAT_EQ(s[partBLOCK_SIZE_TIMES + k], float(k));
        EXPECT_FLOAT_EQ(s[partBLOCK_SIZES + k], 3.0f);
        EXPECT_FLOAT_EQ(s[partBLOCK_INTENSITY + k], 1.0f);
        // Four components of 0 to 63 share one float at weights 4096, 64, 1 and 1/64. That is 24
        // bits, exactly what a float's significand holds, so a wider component would lose the
        // lowest one.
        EXPECT_FLOAT_EQ(s[partBLOCK_COLORS + k], 63.0f * 4096 + 63.0f * 64 + 63.0f + 63.0f / 64);
    }
    // Depth is stored in steps of 1/64: 1.5 x 64 = 96.
    EXPECT_EQ(block.depthByte, 96);
    EXPECT_EQ(block.shaderFlags, partSHADER_BLEND_ADD);

    struct CASE {
        const char* text;
        int32_t depthByte;
        int32_t flags;
    };
    // Depth 0 is raised to 1 and depth 100 held at 255, while 0.79 x 64 = 50.56 is cut to 50. The
    // last text sets no depth, so its 51 comes from the default. A spline sets the flag of its own
    // curve only.
    const CASE cases[] = {
        {"particleParams { depth = 0 }", 1, 0},
        {"particleParams { depth = 100 }\ncolorParams { blendType = \"add\" }", 255, partSHADER_ADD},
        {"particleParams { depth = 0.79; size { spline = [0, 1, 1, 2] } }", 50, partSHADER_SIZE_CURVE},
        {"colorParams { alpha { spline = [0, 0, 1, 255] } }", 51, partSHADER_COLOR_CURVE},
    };
    for (const CASE& c : cases) {
        const dsREF_PTR<DParticles> d = ReadFlames(c.text);
        EXPECT_EQ(d->shaderTables.depthByte, c.depthByte) << c.text;
        EXPECT_EQ(d->shaderTables.shaderFlags, c.flags) << c.text;
    }
}

TEST(PartShaderBlock, ADimColourIsQuantisedAgainstFullBrightness)
{
    const float dim = 0.05f * 255.0f;
    const dsREF_PTR<DParticles> desc =
        ReadFlames("colorParams { color { value = [" + std::to_string(dim) + ", " + std::to_string(dim) + ", " +
                   std::to_string(dim) + ", " + std::to_string(dim) + "] }; alpha { value = 128 } }");
    // 0.05 x 63 = 3.15: 3 in each component, against brightness 1.
    const float packed = 3.0f * 4096 + 3.0f * 64 + 3.0f + 3.0f / 64;
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(desc->shaderTables.slots[partBLOCK_COLORS + k], packed);
        EXPECT_NEAR(desc->shaderTables.slots[partBLOCK_INTENSITY + k], 128.0f / 255.0f, 1e-6f);
    }
    // Colours are written with their fourth component first. Each component
    // is quantised against the brightest, whose brightness moves into the
    // intensity.
    const dsREF_PTR<DParticles> half = ReadFlames("colorParams { color { value = [127.5, 255, 127.5, 0] } }");
    // Half of 63 is 31.5 and is cut to 31. The written order is rotated: the first number lands at
    // weight 1/64, and the next three at 4096, 64 and 1.
    EXPECT_FLOAT_EQ(half->shaderTables.slots[partBLOCK_COLORS], 63.0f * 4096 + 31.0f * 64 + 0.0f + 31.0f / 64);
    EXPECT_NEAR(half->shaderTables.slots[partBLOCK_INTENSITY], 1.0f, 1e-6f);
    const dsREF_PTR<DParticles> quarter = ReadFlames("colorParams { color { value = [0, 0, 63.75, 0] } }");
    EXPECT_FLOAT_EQ(quarter->shaderTables.slots[partBLOCK_COLORS], 63.0f * 64);
    // Brightness 63.75 / 255 = 0.25 moves into the intensity and the component becomes a full 63.
    // The colour of 0.05 above is not stretched this way; its brightness stays 1.
    EXPECT_NEAR(quarter->shaderTables.slots[partBLOCK_INTENSITY], 0.25f, 1e-6f);
}

// Colour keys take the four slots first, and alpha keys fill what is left unless they lie too
// close to a key already there. The result is sorted, and each empty slot is the previous time
// plus 1.
TEST(PartShaderBlock, ColourAndAlphaKeysMergeIntoFourTimes)
{
    struct CASE {
        const char* what;
        std::vector<float> colour;
        std::vector<float> alpha;
        float expected[4];
    };
    // In the first case alpha 0 and 1 coincide with colour keys, so only 0.5 is added and the last
    // slot is 1 + 1 = 2. Without any keys the count starts from 0, giving 1 to 4.
    const CASE cases[] = {
        {"colour 0, 1 and alpha 0, 0.5, 1", {0, 1}, {0, 0.5f, 1}, {0, 0.5f, 1, 2}},
        {"alpha times within 0.05 are not taken", {0, 1}, {0.03f, 0.98f}, {0, 1, 2, 3}},
        {"the farthest alpha time first", {0.5f}, {0.47f, 0.0f, 1.0f}, {0, 0.5f, 1, 2}},
        {"five colour keys: the first four", {0, 0.2f, 0.4f, 0.6f, 0.8f}, {0.1f}, {0, 0.2f, 0.4f, 0.6f}},
        {"only alpha", {}, {0, 0.25f}, {0, 0.25f, 1.25f, 2.25f}},
        {"none", {}, {}, {1, 2, 3, 4}},
    };
    for (const CASE& c : cases) {
        float out[4];
        // An empty vector's data() may be null, so the function must go by the counts and not read
        // through the pointers.
        partMergeKeyTimes(c.colour.data(), int32_t(c.colour.size()), c.alpha.data(), int32_t(c.alpha.size()), out);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(out[k], c.expected[k], 1e-6f) << c.what << " slot " << k;
    }
    // Through a description: the alpha at the merged key 0.5 and the colour
    // held after its last key.
    const dsREF_PTR<DParticles> desc =
        ReadFlames("colorParams { color { spline = [0, 255, 255, 0, 0, 1, 255, 0, 0, 255] }\n"
                   "  alpha { spline = [0, 0, 0.5, 255, 1, 51] } }");
    // A colour key is a time and four components, an alpha key a time and one value. The merged
    // times are 0, 0.5, 1 and the filler 2.
    const float* s = desc->shaderTables.slots;
    EXPECT_FLOAT_EQ(s[partBLOCK_COLOR_TIMES + 1], 0.5f);
    EXPECT_NEAR(s[partBLOCK_INTENSITY + 0], 0.0f, 1e-6f);
    EXPECT_NEAR(s[partBLOCK_INTENSITY + 1], 1.0f, 1e-5f);
    // Alpha 51 / 255 = 0.2. The first written component is 255 in both colour keys, so the
    // brightness stays 1 and the intensity shows alpha alone.
    EXPECT_NEAR(s[partBLOCK_INTENSITY + 2], 0.2f, 1e-5f);
    EXPECT_FLOAT_EQ(s[partBLOCK_COLORS + 3], s[partBLOCK_COLORS + 2]);
    EXPECT_FLOAT_EQ(s[partBLOCK_INTENSITY + 3], s[partBLOCK_INTENSITY + 2]);
    EXPECT_FLOAT_EQ(s[partBLOCK_COLORS + 0], 63.0f * 4096 + 63.0f / 64);
    EXPECT_FLOAT_EQ(s[partBLOCK_COLORS + 2], 63.0f + 63.0f / 64);
}

// Size times fill differently from merged colour times: an empty slot is the last key's time plus
// the slot's index, so 0.4 gives 2.4 and 3.4, not 1.4 and 2.4. The spline also replaces the
// constant value 1.
TEST(PartShaderBlock, ASizeCurveFillsItsKeysAndHoldsTheLast)
{
    const dsREF_PTR<DParticles> desc = ReadFlames("particleParams { size { value = 1; spline = [0, 0.5, 0.4, 2] } }");
    const float* s = desc->shaderTables.slots;
    const float times[4] = {0, 0.4f, 2.4f, 3.4f};
    const float sizes[4] = {0.5f, 2, 2, 2};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(s[partBLOCK_SIZE_TIMES + k], times[k], 1e-6f) << k;
        EXPECT_FLOAT_EQ(s[partBLOCK_SIZES + k], sizes[k]) << k;
    }
}

}   // namespace
