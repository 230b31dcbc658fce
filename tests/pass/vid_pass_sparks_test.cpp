// The sparks pass: its key, render state and fixed streams, its constants
// by block (the drawn camera's luminance, the bloom scale, the borrowed
// trail constants), and its record's slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/draw/vid_rend_driver.h"
#include "engine/pass/vid_pass_common.h"
#include "engine/pass/vid_pass_params.h"
#include "engine/pass/vid_pass_sparks.h"
#include "engine/postproc/gsr_hdr_state.h"
#include "engine/ps/ps_section.h"
#include "engine/video/vid_draw_data.h"
#include "tests/pass/pass_kind_draw.h"

namespace {

using SPARKS_RECORD = tvxtest::KIND_RECORD<vidPASS_SPARKS_PARAMS>;
using Names = std::vector<std::string>;
using Floats = std::vector<float>;

// Fixture for the sparks pass. A test fills a record, then draws it through Build or Constants,
// and the driver keeps what was written for VS, PS and Binds to look up. The HDR state outlives a
// test, so it is put back on teardown.
struct PassSparks : tvxtest::PassKindDraw {
    PassSparks() : PassKindDraw(*vidGetPassSparks()) {}
    void TearDown() override
    {
        // A default state replaces whatever the test set. Without this, a luminance or bloom scale
        // set here would carry over into later tests in the same process.
        gsrSetHdrState(gsrHDR_STATE());
        PassKindDraw::TearDown();
    }

    // The vertex registers written, in order, each once per write.
    std::vector<uint32_t> VertexLoaded() const
    {
        // A write covers a run of registers at four floats each, so 20 floats from c40 give 40 to
        // 44. The stage check sits in the loop condition, so a pixel write adds nothing.
        std::vector<uint32_t> regs;
        for (const auto& w : driver->writes)
            for (uint32_t r = 0; w.stage == vidDEFINE_VERTEX && r < w.values.size() / 4; ++r)
                regs.push_back(w.first + r);
        return regs;
    }
};

TEST_F(PassSparks, StatesAndDefinesOfTheModes)
{
    Make({"mt", "MT"});
    // The third value comes back as the alpha reference: 64 stays 64, 300 is held at 255. "mt"
    // gives none, and its case expects no alpha kill.
    Make({"mak", "MAK", 64});
    Make({"mak_big", "MAK", 300});   // a setting past the device's 255
    const struct {
        uint8_t blendMode;
        bool particle;
        const char* tex;
        // Any nonzero speed brings in the rotation define, whichever its sign: the cases use -1
        // and 0.5.
        float rotation;
        Names own;
        Names state;   // changes from the driver's defaults
    } cases[] = {
        {vidSPARKS_BLEND_BLEND, false, "", 0, {"SPARKS_ALPHA_BLEND"}, {"zWrite=0", "alphaBlend=0"}},
        {vidSPARKS_BLEND_BLEND,
         true,
         "mt",
         -1,
         {"SPARKS_ALPHA_BLEND", "SPARKS_PARTICLE_BUF", "SPARKS_VIEWSPACE_ROTATION"},
         {"zWrite=0", "blend=3", "alphaBlend=0"}},
        // "add" keeps gamma writes only in the particle buffer.
        {vidSPARKS_BLEND_ADD,
         false,
         "mak",
         0,
         {"SPARKS_BLEND_ADD_NO_ALPHA"},
         {"alphaKill=1", "alphaRef=64", "zWrite=0", "blend=5", "alphaBlend=5", "gammaWrite=0"}},
        {vidSPARKS_BLEND_ADD,
         false,
         "mak_big",
         0,
         {"SPARKS_BLEND_ADD_NO_ALPHA"},
         {"alphaKill=1", "alphaRef=255", "zWrite=0", "blend=5", "alphaBlend=5", "gammaWrite=0"}},
        {vidSPARKS_BLEND_ADD,
         true,
         "",
         0.5f,
         {"SPARKS_BLEND_ADD_NO_ALPHA", "SPARKS_PARTICLE_BUF", "SPARKS_VIEWSPACE_ROTATION"},
         {"zWrite=0", "blend=5", "alphaBlend=5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "blend " << int(c.blendMode) << " particle " << c.particle);
        // A new record for each case, so no setting carries over from the case before.
        SPARKS_RECORD r(pass);
        r->blendMode = c.blendMode;
        r->particle = c.particle;
        r->rotationSpeed = c.rotation;
        r->tex.Assign(vidPassFindTexture(c.tex));
        const DRAW d = Build(&*r);
        EXPECT_EQ(Own(d), c.own);
        EXPECT_EQ(d.changes, c.state);
        EXPECT_EQ(d.flags, 1);
    }
    // Billboards, culling; the fixed streams whatever the object, instanced.
    SPARKS_RECORD r(pass);
    r->useBillboards = 1;
    r->noCull = 1;
    // Geometry bits and a skin type are set only to show that they don't alter the stream words
    // expected below.
    object.geom = vidPASS_GEOM_COL0 | vidPASS_GEOM_COMPR_VERT;
    object.skinType = 1;
    const DRAW d = Build(&*r);
    EXPECT_TRUE(d.Has("SPARKS_BILLBOARDS"));
    EXPECT_EQ(d.state.cull, 0);
    EXPECT_EQ(tvxtest::StreamWords(d.streams), "00000013 0723c0f0");
    EXPECT_TRUE(d.key.Test(vidDEF_INSTANCING));
}

TEST_F(PassSparks, ConstantsOfTheMainBlock)
{
    vidREND_DRIVER render;
    render.currentCamera = 2;
    // The luminance goes into slot 2 to match currentCamera. The halved intensity in the first
    // case depends on that slot being read.
    gsrHDR_STATE hdr;
    hdr.cameraLuminance[2] = 0.15f;
    hdr.bloomScale = 2;
    gsrSetHdrState(hdr);
    SPARKS_RECORD r(pass);
    r->nVertPerInstance = 6;
    r->animParam = 0.25f;
    r->rotationSpeed = -1;
    r->numShapeSprites = 4;
    r->softZNearRange = 3;
    // Intensity 2, bloom 0.5, explicit bloom off. The intensity lands in c40.x, as 1 when halved
    // and 2 otherwise; the loop below switches the bloom flag for each case.
    r->emissive = {2, 0.5f, 0};
    const struct {
        uint8_t blendMode;
        bool explicitBloom;
        Floats c21;
        // Compared with a tolerance because the luminance weighting is float arithmetic; the
        // vertex registers are compared exactly.
        Floats c40;
    } cases[] = {
        // L 0.15 at weight 3.33: a "blend" record's intensity halved.
        {vidSPARKS_BLEND_BLEND, false, {0, 1, 0, 0}, {1, 0.5f, 3, 0}},
        {vidSPARKS_BLEND_ADD, false, {1, 0, 0, 0}, {2, 0.5f, 3, 0}},
        {vidSPARKS_BLEND_ADD, true, {1, 0, 0, 0}, {2, 1.25f, 3, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "blend " << int(c.blendMode) << " explicit " << c.explicitBloom);
        r->blendMode = c.blendMode;
        r->emissive.explicitBloom = c.explicitBloom;
        Constants(&*r);
        EXPECT_EQ(VS(19), (Floats{6, 0, 0, 0}));
        EXPECT_EQ(VS(20), (Floats{0.25f, -1, 0.25f, 0}));
        EXPECT_EQ(VS(21), c.c21);
        const Floats c40 = PS(40);
        ASSERT_EQ(c40.size(), 4u);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(c40[i], c.c40[i], 1e-6f) << i;
        // The record has no texture assigned, so sampler 3 gets the white one.
        EXPECT_EQ(Binds(), (Names{"3:__white__/3"}));
        EXPECT_TRUE(driver->ranges.empty());
    }
}

TEST_F(PassSparks, TrailConstantsInEveryBlock)
{
    // Room for 300 registers, each float equal to its own index. Register 40 + i must then hold 4i
    // to 4i + 3, which shows up any shift or reordering.
    std::vector<float> table(4 * 300);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = float(i);
    const struct {
        const char* what;
        bool withTable;
        int32_t count;
        // At most 216 registers fit from c40, which makes c255 the last one. A negative count must
        // load nothing rather than turn into a huge unsigned length.
        uint32_t loaded;   // registers from c40
    } cases[] = {
        {"a batch", true, 5, 5},   {"the most that fit", true, 216, 216}, {"more than fit: cut", true, 300, 216},
        {"no table", false, 5, 0}, {"a negative count", true, -3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SPARKS_RECORD r(pass);
        r->trailConstants = c.withTable ? table.data() : nullptr;
        r->numTrailsConstants = c.count;
        // The shadow-map block: c19 and the trail constants only.
        Constants(&*r, nullptr, tvxtest::KindBlock(vidBLOCK_SHADOW_MAP));
        // c19 is written even when there are no trail constants, so it heads the list in all the
        // cases.
        std::vector<uint32_t> expected{19};
        for (uint32_t i = 0; i < c.loaded; ++i)
            expected.push_back(40 + i);
        EXPECT_EQ(VertexLoaded(), expected);
        EXPECT_TRUE(PS(40).empty());
        EXPECT_TRUE(driver->binds.empty());
        // With nothing to load, no range is opened at all, not even an empty one.
        if (c.loaded == 0) {
            EXPECT_TRUE(driver->ranges.empty());
            continue;
        }
        // One range from c40, the table's values in order.
        ASSERT_EQ(driver->ranges.size(), 1u);
        EXPECT_EQ(driver->ranges[0].start, 40u);
        EXPECT_EQ(driver->ranges[0].counts, std::vector<uint32_t>{c.loaded});
        // The last float of the last register: 19 in c44 for a count of 5, 863 in c255 for the cut
        // table.
        EXPECT_EQ(VS(40 + c.loaded - 1)[3], float(4 * c.loaded - 1));
    }
}

TEST_F(PassSparks, RecordReadsWritesAndCompares)
{
    txmTEXTURE* base = Make("spark");
    // A new record starts with 1 in both fields, whereas reading a section without their keys
    // overwrites them with 0.
    SPARKS_RECORD fresh(pass);
    EXPECT_EQ(fresh->numShapeSprites, 1);
    EXPECT_EQ(fresh->softZNearRange, 1.0f);

    // Absent keys read 0 ("numShapeSprites" too); "tex" naming nothing
    // takes the base name; the table is left alone.
    const float table[4] = {1, 2, 3, 4};
    SPARKS_RECORD r(pass);
    r->trailConstants = table;
    ASSERT_TRUE(pass.ReadParams(&*r,
                                tvxtest::KindParse("blendMode = \"add\"\nnumTrailsConstants = 12\n"
                                                   "instancing { nVertPerInstance = 4 }\ntex = \"none\"\n"),
                                nullptr, "spark"));
    EXPECT_EQ(r->numShapeSprites, 0);
    EXPECT_EQ(r->softZNearRange, 0.0f);
    EXPECT_EQ(r->emissive.intensity, 0.0f);
    EXPECT_EQ(r->numTrailsConstants, 12);
    EXPECT_EQ(r->nVertPerInstance, 4);
    EXPECT_EQ(r->tex.Get(), base);
    EXPECT_EQ(r->trailConstants, table);
    // Neither text is complete: the first has no blend mode, the second no texture, and the base
    // name is empty too. ReadParams reports this by returning false.
    for (const char* text : {"tex = \"\"\n", "blendMode = \"add\"\n"}) {
        SPARKS_RECORD partial(pass);
        EXPECT_FALSE(pass.ReadParams(&*partial, tvxtest::KindParse(text), nullptr, "")) << text;
    }

    // Written (without the table) and read back: equal.
    r->rotationSpeed = 2;
    psSECTION written;
    written.Create();
    ASSERT_TRUE(pass.WriteParams(written, &*r));
    SPARKS_RECORD again(pass);
    ASSERT_TRUE(pass.ReadParams(&*again, written, nullptr, ""));
    EXPECT_EQ(again->trailConstants, nullptr);
    // CompareParams returns nonzero for equal records, the reverse of strcmp.
    EXPECT_NE(pass.CompareParams(&*r, &*again), 0);
    // A copy keeps the pointer; the table is not compared, the count is.
    SPARKS_RECORD copy(pass);
    pass.CopyParams(&*copy, &*r);
    EXPECT_EQ(copy->trailConstants, table);
    copy->numTrailsConstants = 13;
    EXPECT_EQ(pass.CompareParams(&*r, &*copy), 0);
}

// Records differing only in their tables intern as one pooled record.
TEST_F(PassSparks, TablesDoNotSeparatePooledRecords)
{
    // The pass table is shared by the whole process, so the slot's old entry is kept and put back
    // at the end. The checks in between are EXPECTs, which carry on after a failure, so the
    // cleanup still runs.
    vidPASS* previous = vidGetPass(vidPASS_INDEX_SPARKS);
    vidSetPass(vidPASS_INDEX_SPARKS, vidGetPassSparks());
    // Starts from an empty pool, so a match can only come from the two records added here.
    ClearDrawData();
    const float first[4] = {1, 1, 1, 1};
    const float second[4] = {2, 2, 2, 2};
    SPARKS_RECORD a(pass);
    a->trailConstants = first;
    a->numTrailsConstants = 1;
    SPARKS_RECORD b(pass);
    pass.CopyParams(&*b, &*a);
    b->trailConstants = second;
    EXPECT_NE(pass.CompareParams(&*a, &*b), 0);
    // The second lookup must return the entry made by the first, although the two records point at
    // different tables.
    EXPECT_EQ(FindOrAddPassData(&*a, vidPASS_INDEX_SPARKS), FindOrAddPassData(&*b, vidPASS_INDEX_SPARKS));
    // The pool is emptied while the sparks pass still holds the slot its records were added under.
    ClearDrawData();
    vidSetPass(vidPASS_INDEX_SPARKS, previous);
}

}   // namespace
