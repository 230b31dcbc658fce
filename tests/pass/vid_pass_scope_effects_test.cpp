// The scope-effects pass: its record, key, render states and constants.
#include "engine/pass/vid_pass_scope_effects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/video/vid_resource_collector.h"
#include "tests/pass/pass_kind_draw.h"

namespace {

using Strings = std::vector<std::string>;
using SCOPE_RECORD = tvxtest::KIND_RECORD<vidPASS_SCOPE_EFFECTS_PARAMS>;

// Runs the scope pass through the shared PassKindDraw helpers: Build gives the defines, state and
// streams for a record, Constants stores the registers and binds that VS, PS and Binds then read
// back.
struct PassScopeEffects : tvxtest::PassKindDraw {
    PassScopeEffects() : tvxtest::PassKindDraw(*vidGetPassScope()) {}
    // Keeps the pass's own defines in the order Build reported them, so the comparisons below
    // check order as well as presence. rfind with position 0 can match at the start alone, which
    // makes it a prefix test.
    static Strings Own(const DRAW& d)
    {
        Strings own;
        for (const std::string& name : d.defines)
            if (name.rfind("SCOPE_", 0) == 0)
                own.push_back(name);
        return own;
    }
};

// Each effect sets its own define and blends in its own way; the steps
// drawn with the pipeline's quads ask for the second texture coordinates;
// a value past the list is opaque with no define.
TEST_F(PassScopeEffects, EachEffectHasItsDefineBlendingAndStreams)
{
    // The blend column is the joined text of the blend and alphaBlend changes, in that order; ""
    // means that neither moved from its default. Stripes, film grain and distort blur have 30 in
    // the second stream word where the others have 10; the extra bit 20 is the second set of
    // texture coordinates.
    const struct {
        uint8_t pass;
        const char* define;
        const char* blend;   // the changes beyond depth, culling and gamma
        const char* streams;
    } cases[] = {
        {vidSCOPE_STRIPES, "SCOPE_STRIPES", "blend=8 alphaBlend=0", "00000001 00000030"},
        {vidSCOPE_FILM_GRAIN, "SCOPE_FILM_GRAIN", "blend=3 alphaBlend=0", "00000001 00000030"},
        {vidSCOPE_DISTORT_MASK, "SCOPE_DISTORT_MASK", "blend=3 alphaBlend=1", "00000001 00000010"},
        {vidSCOPE_DISTORT_BLUR, "SCOPE_DISTORT_BLUR", "blend=3 alphaBlend=0", "00000001 00000030"},
        {vidSCOPE_HALO_DAMAGE_PREPARE, "SCOPE_HALO_DAMAGE_PREPARE", "", "00000001 00000010"},
        {vidSCOPE_HALO_DAMAGE_APPLY, "SCOPE_HALO_DAMAGE_APPLY", "blend=7 alphaBlend=0", "00000001 00000010"},
        {vidSCOPE_SNIPER_SCREEN_EDGES, "SCOPE_SNIPER_SCREEN_EDGES", "alphaBlend=0", "00000001 00000010"},
        {vidSCOPE_SNIPER_SCREEN_COMPOSE, "SCOPE_SNIPER_SCREEN_COMPOSE", "alphaBlend=0", "00000001 00000010"},
        {vidSCOPE_RGB_SEPARATION, "SCOPE_RGB_SEPARATION", "blend=4 alphaBlend=0", "00000001 00000010"},
        {9, nullptr, "alphaBlend=0", "00000001 00000010"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.pass));
        vidPASS_SCOPE_EFFECTS_PARAMS p;
        p.pass = c.pass;
        const DRAW d = Build(&p);
        // The row with a null define has to choose the empty list, since a std::string can't be
        // built from a null pointer.
        EXPECT_EQ(Own(d), c.define ? Strings{c.define} : Strings{});
        // Both prefixes are tested because "alphaBlend=0" doesn't begin with "blend". For stripes
        // the loop joins "blend=8" and "alphaBlend=0" into "blend=8 alphaBlend=0"; the space goes
        // in once something is already there.
        std::string changes;
        for (const std::string& change : d.changes)
            if (change.rfind("blend", 0) == 0 || change.rfind("alphaBlend", 0) == 0)
                changes += (changes.empty() ? "" : " ") + change;
        EXPECT_EQ(changes, c.blend);
        // One check for four flags: as long as none is negative, their sum is 0 only when each of
        // them is 0.
        EXPECT_EQ(d.state.zWrite + d.state.zTest + d.state.cull + d.state.gammaWrite, 0);
        EXPECT_EQ(tvxtest::StreamWords(d.streams), c.streams);
    }
}

// The separation's mask define only with a second texture.
TEST_F(PassScopeEffects, TheSeparationMaskNeedsTheSecondTexture)
{
    vidPASS_SCOPE_EFFECTS_PARAMS p;
    p.pass = vidSCOPE_RGB_SEPARATION;
    // The first texture alone must not bring the mask define.
    p.texMask1.Assign(Make("frame"));
    EXPECT_EQ(Own(Build(&p)), Strings{"SCOPE_RGB_SEPARATION"});
    p.texMask2.Assign(Make("mask"));
    EXPECT_EQ(Own(Build(&p)), (Strings{"SCOPE_RGB_SEPARATION", "SCOPE_RGB_SEPARATION_MASK"}));
    // texMask2 is still assigned here, so this shows that the mask define needs the separation
    // effect as well as the texture.
    p.pass = vidSCOPE_DISTORT_BLUR;
    EXPECT_EQ(Own(Build(&p)), Strings{"SCOPE_DISTORT_BLUR"});
}

// Vertex c20 holds each texture's texel size, 0 for a null one; both null
// clear samplers 3 and 4; the sniper edges point filter the first texture.
TEST_F(PassScopeEffects, TexelSizesAndBindsFollowTheTextures)
{
    // A texel size is 1 / width, 1 / height: 512 x 256 gives 0.001953125 and 0.00390625, 64 x 32
    // gives 0.015625 and 0.03125. Each bind reads sampler:texture/flags, with no name for a null
    // texture; the sniper edges row differs in its flags, 7 in place of 3.
    const struct {
        uint8_t pass;
        bool mask1, mask2;
        float texel[4];
        Strings binds;
    } cases[] = {
        {vidSCOPE_FILM_GRAIN, false, false, {0.0f, 0.0f, 0.0f, 0.0f}, {"3:/3", "4:/3"}},
        {vidSCOPE_STRIPES, true, false, {0.001953125f, 0.00390625f, 0.0f, 0.0f}, {"3:mask1/3", "4:/3"}},
        {vidSCOPE_STRIPES, true, true, {0.001953125f, 0.00390625f, 0.015625f, 0.03125f}, {"3:mask1/3", "4:mask2/3"}},
        {vidSCOPE_SNIPER_SCREEN_EDGES, true, false, {0.001953125f, 0.00390625f, 0.0f, 0.0f}, {"3:mask1/7", "4:/3"}},
        {vidSCOPE_SNIPER_SCREEN_COMPOSE, true, false, {0.001953125f, 0.00390625f, 0.0f, 0.0f}, {"3:mask1/3", "4:/3"}},
    };
    // The sides differ within and between the textures, so swapped axes or swapped masks would
    // show in c20.
    txmTEXTURE* mask1 = Make(tvxtest::PASS_TEXTURE{.name = "mask1", .width = 512, .height = 256});
    txmTEXTURE* mask2 = Make(tvxtest::PASS_TEXTURE{.name = "mask2", .width = 64, .height = 32});
    for (const auto& c : cases) {
        // to_string promotes the uint8_t to int, so the trace shows the effect's number and not a
        // character.
        SCOPED_TRACE(std::to_string(c.pass) + " " + std::to_string(c.mask1) + " " + std::to_string(c.mask2));
        vidPASS_SCOPE_EFFECTS_PARAMS p;
        p.pass = c.pass;
        p.effectOpacity = 0.5f;
        p.effectParam2 = -2.0f;
        p.texMask1.Assign(c.mask1 ? mask1 : nullptr);
        p.texMask2.Assign(c.mask2 ? mask2 : nullptr);
        Constants(&p);
        tvxtest::ExpectKindRow(VS(20), {c.texel[0], c.texel[1], c.texel[2], c.texel[3]});
        // The order is opacity, first parameter, second parameter, 0. effectParam1 isn't set
        // above, so the 1.0 is the value a new record starts with.
        tvxtest::ExpectKindRow(PS(40), {0.5f, 1.0f, -2.0f, 0.0f});
        EXPECT_EQ(Binds(), c.binds);
    }
}

// The floats read as 0 when missing; without "texMask2" the read answers
// false with texMask1 replaced.
TEST_F(PassScopeEffects, TheReadStopsAtAMissingTextureKey)
{
    Make("grain");
    Make("frame");
    SCOPE_RECORD r(pass);
    // "Film_Grain" finds its effect although its letter case is mixed: the names are matched
    // without regard to case.
    ASSERT_TRUE(r.Read("pass = \"Film_Grain\"\ntexMask1 = \"grain\"\ntexMask2 = \"frame\"\n"));
    EXPECT_EQ(r->pass, vidSCOPE_FILM_GRAIN);
    EXPECT_EQ(r->effectOpacity, 0.0f);
    // The read stores 0 for a missing float; it doesn't leave the 1.0 that a new record has in
    // effectParam1.
    EXPECT_EQ(r->effectParam1, 0.0f);
    EXPECT_EQ(r->texMask2.Get()->GetName(), "frame");

    // The fields before the missing key keep what was read: the effect, the float and texMask1 are
    // set, and texMask2 stays null. A caller that gets false therefore holds a partly filled
    // record.
    SCOPE_RECORD stops(pass);
    EXPECT_FALSE(stops.Read("pass = \"rgb_separation\"\neffectParam1 = 0.25\ntexMask1 = \"frame\"\n"));
    EXPECT_EQ(stops->pass, vidSCOPE_RGB_SEPARATION);
    EXPECT_EQ(stops->effectParam1, 0.25f);
    EXPECT_EQ(stops->texMask1.Get()->GetName(), "frame");
    EXPECT_EQ(stops->texMask2.Get(), nullptr);
    // This text has no "pass", and the read ends there: effectParam1 keeps 0.25 from the read
    // before and doesn't become 0.75.
    EXPECT_FALSE(stops.Read("effectParam1 = 0.75\n"));
    EXPECT_EQ(stops->effectParam1, 0.25f);
}

// What is written reads back; every field compares exactly, textures by
// identity; the textures collect in field order.
TEST_F(PassScopeEffects, RecordsWriteBackCompareAndCollect)
{
    vidPASS_SCOPE_EFFECTS_PARAMS p;
    p.pass = vidSCOPE_HALO_DAMAGE_APPLY;
    p.effectOpacity = 0.75f;
    p.effectParam1 = 3.0f;
    p.texMask1.Assign(Make("halo"));
    p.texMask2.Assign(Make("frame"));
    psSECTION written;
    written.Create();
    ASSERT_TRUE(pass.WriteParams(written, &p));
    SCOPE_RECORD back(pass);
    ASSERT_TRUE(pass.ReadParams(back.params, written, nullptr, ""));
    // CompareParams answers nonzero for equal records and 0 for different ones, the reverse of
    // strcmp.
    EXPECT_NE(pass.CompareParams(back.params, &p), 0);
    // 1.0000001f rounds to the next float above 1.0, the smallest step up there, so a comparison
    // with any tolerance would miss it.
    back->effectParam2 = 1.0000001f;
    EXPECT_EQ(pass.CompareParams(back.params, &p), 0);
    // Put back first, so that the texture is the one difference left for the next check.
    back->effectParam2 = 1.0f;
    back->texMask1 = p.texMask2;
    EXPECT_EQ(pass.CompareParams(back.params, &p), 0);

    vidRESOURCE_COLLECTOR collector;
    pass.CollectResources(collector, &p);
    ASSERT_EQ(collector.Count(), 2);
    EXPECT_EQ(collector.Get(0)->GetName(), "halo");
    EXPECT_EQ(collector.Get(1)->GetName(), "frame");
}

}   // namespace
