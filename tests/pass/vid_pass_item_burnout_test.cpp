// The item burnout pass: its type names, what a section with only the
// required keys reads, its key and state by type, the burn register by
// type, the alpha-kill reference, and the record's compare and round trip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/pass/vid_pass_item_burnout.h"
#include "engine/ps/ps_section.h"
#include "engine/video/vid_resource_collector.h"
#include "tests/pass/pass_kind_draw.h"

namespace {

using BURNOUT_RECORD = tvxtest::KIND_RECORD<vidPASS_ITEM_BURNOUT_PARAMS>;
using Names = std::vector<std::string>;

// Hands the burnout pass to PassKindDraw, which supplies the `pass`, `object`, Build and Constants
// that the tests below use.
struct PassItemBurnout : tvxtest::PassKindDraw {
    PassItemBurnout() : PassKindDraw(*vidGetPassItemBurnout()) {}
};

TEST_F(PassItemBurnout, TypesAndMissingKeys)
{
    // A record that no read has touched holds the pass's defaults, here a tiling of 2 and a bloom
    // of 0.8. The checks after a read tell these apart from the 0 that a missing key gives.
    BURNOUT_RECORD fresh(pass);
    EXPECT_EQ(fresh->type, vidBURNOUT_TYPE_BLEND);   // never read: "blend"
    EXPECT_EQ(fresh->uvTiling, 2.0f);
    EXPECT_EQ(fresh->addParams.bloom, 0.8f);

    // The type name is matched without regard to case, and an unknown name such as "fire" gives
    // the blend type instead of failing the read.
    const struct {
        const char* text;
        uint8_t type;
    } types[] = {{"ADD", vidBURNOUT_TYPE_ADD},
                 {"add", vidBURNOUT_TYPE_ADD},
                 {"Blend", vidBURNOUT_TYPE_BLEND},
                 {"fire", vidBURNOUT_TYPE_BLEND}};
    for (const auto& t : types) {
        SCOPED_TRACE(t.text);
        BURNOUT_RECORD r(pass);
        // An empty burnMask still counts as present, so these two keys are enough for the read to
        // succeed.
        ASSERT_TRUE(r.Read(std::string("type = \"") + t.text + "\"\nburnMask = \"\"\n"));
        EXPECT_EQ(r->type, t.type);
        // Only the required keys: every other value 0, the defaults
        // replaced.
        EXPECT_EQ(r->uvTiling, 0.0f);
        EXPECT_EQ(r->localAnimation, 0);
        EXPECT_EQ(r->blendParams.intensity, 0.0f);
        EXPECT_EQ(r->blendParams.deltaFire, 0.0f);
        EXPECT_EQ(r->blendParams.deltaBurnt, 0.0f);
        EXPECT_EQ(r->addParams.bloom, 0.0f);
        EXPECT_EQ(r->addParams.deltaFire, 0.0f);
    }
    // Without "burnMask": false, the type already read, the rest untouched.
    BURNOUT_RECORD partial(pass);
    EXPECT_FALSE(partial.Read("type = \"add\"\nuvTiling = 5\n"));
    EXPECT_EQ(partial->type, vidBURNOUT_TYPE_ADD);
    // The text does hold uvTiling = 5, but the read stops at the missing mask before it gets
    // there, so the default 2 stays.
    EXPECT_EQ(partial->uvTiling, 2.0f);
    BURNOUT_RECORD none(pass);
    // The type is required as well: a mask alone does not make a readable record.
    EXPECT_FALSE(none.Read("burnMask = \"\"\n"));
}

TEST_F(PassItemBurnout, KeyStateAndRegisterByType)
{
    txmTEXTURE* mask = Make("char_mask");
    const struct {
        const char* what;
        uint8_t type;
        bool local;
        Names defines;
        Names state;
        // The expected c40 starts with the tiling and goes on with the group that the type
        // selects: 6, 0.25 and 0.5 for blend, or 1.5 and 0.125 with a closing 0 for add.
        std::vector<float> c40;
    } cases[] = {
        {"blend",
         vidBURNOUT_TYPE_BLEND,
         false,
         {"BURNOUT_TYPE_BLEND"},
         {"zWrite=0", "blend=7", "alphaBlend=0"},
         {3, 6, 0.25f, 0.5f}},
        // Its blend values reach no register.
        {"add with local animation",
         vidBURNOUT_TYPE_ADD,
         true,
         {"BURNOUT_TYPE_ADD", "LOCAL_ANIMATION"},
         {"zWrite=0", "blend=5", "alphaBlend=4"},
         {3, 1.5f, 0.125f, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BURNOUT_RECORD r(pass);
        r->type = c.type;
        r->localAnimation = c.local;
        r->uvTiling = 3;
        // Both groups are filled whatever the type, so a value from the wrong one would show up in
        // c40.
        r->blendParams = {6, 0.25f, 0.5f};
        r->addParams = {1.5f, 0.125f};
        r->burnMask.Assign(mask);
        object.geom = vidPASS_GEOM_NORM | vidPASS_GEOM_COMPR_TEX;
        const DRAW d = Build(&*r, tvxtest::KindBlock(vidBLOCK_MAIN));
        Names own;
        // The indices below vidPASS_COMMON_FIRST are the pass's own defines. They are gathered in
        // index order, so the expected names must be listed in that order too; the shared ones are
        // checked by name with Has.
        for (int32_t i = 0; i < vidPASS_COMMON_FIRST; ++i)
            if (d.key.Test(i))
                own.push_back(pass.GetDefines().entries[i].name);
        EXPECT_EQ(own, c.defines);
        EXPECT_TRUE(d.Has("_NORM"));
        EXPECT_TRUE(d.Has("_COMPRESSED_TEX_0"));
        EXPECT_EQ(d.changes, c.state);
        EXPECT_EQ(d.flags, 17);
        EXPECT_EQ(tvxtest::StreamWords(d.streams), "00001001 00000210");
        // Never registered, never set, whatever the block or texture.
        for (uint8_t block : {vidBLOCK_MAIN, vidBLOCK_DEPTH})
            for (const char* name : {"COMMON_ALPHA_KILL", "COMMON_RENDERBLOCK_DEPTH"})
                EXPECT_FALSE(Build(&*r, tvxtest::KindBlock(block)).Has(name)) << name;
        // This call comes before the register and bind checks, which look at what it loaded.
        Constants(&*r, Instance());
        tvxtest::ExpectKindRow(PS(40), {c.c40[0], c.c40[1], c.c40[2], c.c40[3]});
        EXPECT_EQ(Binds(), (Names{"3:/0", "4:char_mask/0"}));
    }
}

TEST_F(PassItemBurnout, AlphaKillReference)
{
    txmTEXTURE* killed = Make({"leaves", "MAK", 128});
    // The plain texture carries the same 128 as the killed one, so the second row shows that the
    // value counts only with the MAK usage.
    txmTEXTURE* plain = Make({"crate", "MT", 128});
    const struct {
        const char* what;
        txmTEXTURE* base;
        bool objectData;
        uint8_t increment;
        // The expected reference is the sum of the base's 128, if it is alpha-killed, and the
        // object's increment, capped at 255 and divided by 255. The first row has 128 + 200 = 328,
        // capped to 255, which gives 1.
        float c38;
    } cases[] = {
        {"increment with an alpha-killed base, at most 255", killed, true, 200, 1.0f},
        {"increment over a base without MAK", plain, true, 200, 200 / 255.0f},
        {"alpha-killed base alone", killed, true, 0, 128 / 255.0f},
        {"no object data, no base texture", nullptr, false, 0, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BURNOUT_RECORD r(pass);
        // The object outlives the loop, so the null in the last row also clears the texture that
        // the row before assigned.
        object.mtl.base.tex.Assign(c.base);
        m3dOBJECT* o = Instance();
        o->geom->alphaRefIncrement = c.increment;
        Constants(&*r, c.objectData ? o : nullptr);
        tvxtest::ExpectKindRow(PS(38), {c.c38, 0, 0, 0});
    }
}

TEST_F(PassItemBurnout, RecordComparesWritesAndCollects)
{
    txmTEXTURE* mask = Make("char_mask");
    BURNOUT_RECORD r(pass);
    ASSERT_TRUE(r.Read("type = \"add\"\nburnMask = \"char_mask\"\nuvTiling = 4\nlocalAnimation = true\n"
                       "blendParams { intensity = 3 ; deltaBurnt = 0.5 }\naddParams { bloom = 2 }\n"));
    EXPECT_EQ(r->burnMask.Get(), mask);
    EXPECT_EQ(r->blendParams.intensity, 3.0f);
    EXPECT_EQ(r->blendParams.deltaFire, 0.0f);
    psSECTION written;
    written.Create();
    ASSERT_TRUE(pass.WriteParams(written, &*r));
    BURNOUT_RECORD again(pass);
    ASSERT_TRUE(pass.ReadParams(&*again, written, nullptr, ""));
    // CompareParams returns nonzero for records that are alike and 0 for records that differ, the
    // reverse of strcmp.
    EXPECT_NE(pass.CompareParams(&*r, &*again), 0);
    EXPECT_EQ(again->type, vidBURNOUT_TYPE_ADD);
    // The add group takes part even in a "blend" record.
    r->type = again->type = vidBURNOUT_TYPE_BLEND;
    // As a float this is the next value above 2, so the compare allows no tolerance on the bloom.
    again->addParams.bloom = 2.0000002f;
    EXPECT_EQ(pass.CompareParams(&*r, &*again), 0);

    BURNOUT_RECORD copy(pass);
    pass.CopyParams(&*copy, &*r);
    EXPECT_NE(pass.CompareParams(&*r, &*copy), 0);
    vidRESOURCE_COLLECTOR collector;
    // Collecting from the copy also shows that CopyParams carried the texture over.
    pass.CollectResources(collector, &*copy);
    ASSERT_EQ(collector.Count(), 1);
    EXPECT_EQ(collector.Get(0), mask);
}

}   // namespace
