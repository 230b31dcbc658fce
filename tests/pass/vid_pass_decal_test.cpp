// The decal pass: its key, render state, streams and render flags, its
// constants and binds in each block, and its record's slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <string>
#include <vector>

#include "engine/obj/m3d_object.h"
#include "engine/pass/vid_pass_decal.h"
#include "engine/pass/vid_pass_params.h"
#include "engine/ps/ps_section.h"
#include "engine/video/vid_platform.h"
#include "engine/video/vid_resource_collector.h"
#include "tests/pass/pass_kind_draw.h"

namespace {

using DECAL_RECORD = tvxtest::KIND_RECORD<vidPASS_DECAL_PARAMS>;
using Names = std::vector<std::string>;
using Floats = std::vector<float>;

// A "decal" section: the "tex" sub-section with the six keys (`tex`
// overrides them) and `extra`.
std::string DecalText(const std::string& extra, const std::string& tex = "")
{
    // The keys dif and nm are written empty only if `tex` does not already give them; base, detnm,
    // hm and cube are always written empty, so `tex` should not repeat these. The search for dif
    // matches the text anywhere, values included. `tex` must end its lines itself, since the next
    // key follows directly.
    return "tex {\n" + tex + (tex.find("dif") == std::string::npos ? "dif = \"\"\n" : "") +
           "base = \"\"\ndetnm = \"\"\nhm = \"\"\ncube = \"\"\n" +
           (tex.find("nm =") == std::string::npos ? "nm = \"\"\n" : "") + "}\n" + extra;
}

struct PassDecal : tvxtest::PassKindDraw {
    PassDecal() : PassKindDraw(*vidGetPassDecal()) {}
};

TEST_F(PassDecal, GlowAndBlendModes)
{
    // Additive decals glow only above a small intensity: 0.001 keeps blend 4, while 0.002 adds
    // PTE_DECAL_IS_GLOWING and moves to blend 5. Glow 10 on vidDECAL_BLEND_BLEND sets no glow
    // define. The flags differ by bits: 17 is 1+16 for opaque, 49 adds 32 for the other modes, and
    // 113 adds 64 for the glowing additive case and for vidDECAL_BLEND_BLEND.
    const struct {
        uint8_t blendMode;
        float glow;
        Names own;
        Names state;
        uint8_t flags;
    } cases[] = {
        {vidDECAL_BLEND_ADD,
         0.001f,
         {"DECAL_BLEND_ADD", "DECAL_ALPHA_BLEND"},
         {"alphaKill=1", "alphaRef=16", "zWrite=0", "depthBias=-8e-05", "slopeBias=-1", "blend=4", "alphaBlend=0"},
         49},
        {vidDECAL_BLEND_ADD,
         0.002f,
         {"PTE_DECAL_IS_GLOWING", "DECAL_BLEND_ADD", "DECAL_ALPHA_BLEND"},
         {"alphaKill=1", "alphaRef=16", "zWrite=0", "depthBias=-8e-05", "slopeBias=-1", "blend=5", "alphaBlend=0"},
         113},
        {vidDECAL_BLEND_BLEND,
         10.0f,
         {"DECAL_ALPHA_BLEND"},
         {"alphaKill=1", "alphaRef=16", "zWrite=0", "depthBias=-8e-05", "slopeBias=-1", "blend=3", "alphaBlend=0"},
         113},
        {vidDECAL_BLEND_MUL,
         0.0f,
         {"DECAL_BLEND_MUL", "DECAL_ALPHA_BLEND"},
         {"alphaKill=1", "zWrite=0", "depthBias=-8e-05", "slopeBias=-1", "blend=8", "alphaBlend=0"},
         49},
        // "opaque" writes depth and alpha 0.
        {vidDECAL_BLEND_OPAQUE,
         0.0f,
         {},
         {"alphaKill=1", "alphaRef=128", "depthBias=-8e-05", "slopeBias=-1", "alphaBlend=1"},
         17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "blend " << int(c.blendMode) << " glow " << c.glow);
        DECAL_RECORD r(pass);
        r->blendMode = c.blendMode;
        r->glowIntensity = c.glow;
        const DRAW d = Build(&*r);
        Names own;
        for (int32_t i = 0; i < vidPASS_COMMON_FIRST; ++i)
            if (d.key.Test(i))
                own.push_back(pass.GetDefines().entries[i].name);
        EXPECT_EQ(own, c.own);
        EXPECT_EQ(tvxtest::StateChanges(d.state), c.state);
        // The state text shows a rounded -8e-05, so the exact float is checked by its bits.
        EXPECT_EQ(std::bit_cast<uint32_t>(d.state.depthBias), 0xB8A7C5ACu);
        EXPECT_EQ(d.flags, c.flags);
        EXPECT_EQ(tvxtest::StreamWords(d.streams), "c0213001 00420cf0");
    }
}

TEST_F(PassDecal, WritesOfEachBlock)
{
    // In the depth block colour is written only on PC with z_sample_float: PC without it and PS3
    // with it both write none. The shadow map block writes none even on PC with the field set. The
    // bias follows the block alone: 0xB8A7C5AC is about -8e-5 for main and shadow map, 0xB68637BD
    // about -4e-6 for depth.
    const struct {
        uint8_t block, id, zSampleFloat;
        uint8_t colour;
        uint32_t bias;
    } cases[] = {
        {vidBLOCK_MAIN, vidPLATFORM_PS3, 0, 1, 0xB8A7C5ACu},      {vidBLOCK_DEPTH, vidPLATFORM_PC, 1, 1, 0xB68637BDu},
        {vidBLOCK_DEPTH, vidPLATFORM_PC, 0, 0, 0xB68637BDu},      {vidBLOCK_DEPTH, vidPLATFORM_PS3, 1, 0, 0xB68637BDu},
        {vidBLOCK_SHADOW_MAP, vidPLATFORM_PC, 1, 0, 0xB8A7C5ACu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "block " << int(c.block) << " id " << int(c.id) << " float "
                                        << int(c.zSampleFloat));
        DECAL_RECORD r(pass);
        vidPASS_PLATFORM platform;
        platform.id = c.id;
        platform.z_sample_float = c.zSampleFloat;
        const DRAW d = Build(&*r, tvxtest::KindBlock(c.block), platform);
        EXPECT_EQ(d.state.colorWrite, c.colour);
        EXPECT_EQ(d.state.writeAlpha, c.colour);
        EXPECT_EQ(std::bit_cast<uint32_t>(d.state.depthBias), c.bias);
    }
}

// Parallax below a squared distance of 100 with the setting on or on
// platform 1; then hm is bound and c40.y carries dif's larger side (0
// without dif).
TEST_F(PassDecal, ParallaxNeedsNearnessAndTheSetting)
{
    Make({"dif", "", 128, 0.0f, 1.0f, txmCHANNEL_LAYOUT_PLAIN, 64, 256});
    Make("hm");
    // Distance 100 fails even with the setting and the platform both in favour, as the limit is
    // strict; 99 passes with either one. An empty c40 means that the constant was not written,
    // which differs from the last case, where it is written with a zero size.
    const struct {
        float dist;
        vidSHADER_FEATURES features;
        uint8_t id;
        bool withDif;
        bool parallax;
        Floats c40;
    } cases[] = {
        {100.0f, vidFEATURE_PARALLAX, vidPLATFORM_XBOX360, true, false, {}},
        {99.0f, vidFEATURE_PARALLAX, vidPLATFORM_PC, true, true, {0, 256, 0, 0}},
        {99.0f, 0, vidPLATFORM_XBOX360, true, true, {0, 256, 0, 0}},
        {99.0f, 0, vidPLATFORM_PC, true, false, {}},
        {0.0f, vidFEATURE_PARALLAX, vidPLATFORM_PC, false, true, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "dist " << c.dist << " features " << int(c.features) << " id " << int(c.id)
                                        << " dif " << c.withDif);
        DECAL_RECORD r(pass);
        r->hm.Assign(vidPassFindTexture("hm"));
        if (c.withDif)
            r->dif.Assign(vidPassFindTexture("dif"));
        r->squaredDistToCam = c.dist;
        vidPASS_PLATFORM platform;
        platform.id = c.id;
        const DRAW d = Build(&*r, {}, platform, c.features);
        EXPECT_EQ(d.Has("PTE_DECAL_PARALLAX_BASIC"), c.parallax);
        // Constants starts from a clear record each time: the fourth case expects no c40 right
        // after the third has written one.
        Constants(&*r, nullptr, {}, platform, c.features);
        // Sampler 4 is where hm goes. It must be bound exactly when the define is set, or the
        // shader and its inputs would disagree.
        bool hmBound = false;
        for (const auto& b : driver->binds)
            hmBound |= b.sampler == 4;
        EXPECT_EQ(hmBound, c.parallax);
        EXPECT_EQ(PS(40), c.c40);
    }
}

TEST_F(PassDecal, BindsAndLightDataOfEachBlock)
{
    for (const char* name : {"dif", "base", "nm", "detnm", "cube", "LBUF_COL", "LBUF_DIR"})
        Make(name);
    // The two light buffers come from the driver's settings and not from the record, which is why
    // they are still bound in the shadow map block, where no texture of the record is.
    driver->GetSettings()->lightBufferCol = vidPassFindTexture("LBUF_COL");
    driver->GetSettings()->lightBufferDir = vidPassFindTexture("LBUF_DIR");
    m3dLIGHT_DATA light;
    // Row i holds i+1 in x, so a swapped or skipped row shows: row 6 must arrive in c53 as 7.
    for (int i = 0; i < 7; ++i)
        light.ambient[i][0] = float(i + 1);
    light.ambientColour[3] = 0.25f;

    DECAL_RECORD r(pass);
    r->dif.Assign(vidPassFindTexture("dif"));
    r->base.Assign(vidPassFindTexture("base"));
    r->nm.Assign(vidPassFindTexture("nm"));
    r->detnm.Assign(vidPassFindTexture("detnm"));
    r->cube.Assign(vidPassFindTexture("cube"));
    r->blendMode = vidDECAL_BLEND_ADD;
    r->glowIntensity = 3.0f;
    // The record keeps a bare pointer, so light must stay alive for each draw made with it.
    r->lightData = &light;
    const DRAW d = Build(&*r);
    EXPECT_TRUE(d.Has("PTE_DECAL_USE_LIGHTSET"));
    EXPECT_TRUE(d.Has("PTE_DECAL_REFLECTION"));

    Constants(&*r);
    EXPECT_EQ(Binds(),
              (Names{"3:dif/0", "6:nm/3", "5:base/3", "7:detnm/3", "8:cube/0", "0:LBUF_COL/4", "9:LBUF_DIR/4"}));
    EXPECT_EQ(PS(41), (Floats{3.0f, 0.25f, 0, 0}));
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(PS(47 + i), (Floats{float(i + 1), 0, 0, 0})) << i;
    EXPECT_TRUE(PS(40).empty());

    // The depth block keeps dif and base and drops nm, detnm and cube; no constants are written at
    // all.
    Constants(&*r, nullptr, tvxtest::KindBlock(vidBLOCK_DEPTH));
    EXPECT_EQ(Binds(), (Names{"3:dif/0", "5:base/3", "0:LBUF_COL/4", "9:LBUF_DIR/4"}));
    EXPECT_TRUE(driver->writes.empty());
    Constants(&*r, nullptr, tvxtest::KindBlock(vidBLOCK_SHADOW_MAP));
    EXPECT_EQ(Binds(), (Names{"0:LBUF_COL/4", "9:LBUF_DIR/4"}));

    // Without light data: no lighting rows, c41.y 0.
    r->lightData = nullptr;
    const DRAW unlit = Build(&*r);
    EXPECT_FALSE(unlit.Has("PTE_DECAL_USE_LIGHTSET"));
    Constants(&*r);
    EXPECT_EQ(PS(41), (Floats{3.0f, 0, 0, 0}));
    EXPECT_TRUE(PS(47).empty());
}

TEST_F(PassDecal, RecordReadsComparesAndCollects)
{
    // The name passed to ReadParams is wall, so wall_nm is what the read finds when no_such names
    // nothing.
    txmTEXTURE* fallback = Make("wall_nm");
    txmTEXTURE* dif = Make("dif");
    txmTEXTURE* akill = Make({"base_mak", "MAK"});
    // A fresh record: no textures, no light data, the three values 0.
    DECAL_RECORD fresh(pass);
    EXPECT_EQ(fresh->dif.Get(), nullptr);
    EXPECT_EQ(fresh->lightData, nullptr);
    EXPECT_EQ(fresh->squaredDistToCam, 0.0f);
    EXPECT_EQ(fresh->blendMode, vidDECAL_BLEND_BLEND);
    EXPECT_EQ(fresh->glowIntensity, 0.0f);
    DECAL_RECORD r(pass);
    ASSERT_TRUE(pass.ReadParams(&*r,
                                tvxtest::KindParse(DecalText("squaredDistToCam = 4\nblendMode = \"MUL\"\n"
                                                             "glowIntensity = 0.5\n",
                                                             "dif = \"dif\"\nnm = \"no_such\"\n")),
                                nullptr, "wall"));
    // "nm" naming nothing: the base name with "_nm".
    EXPECT_EQ(r->nm.Get(), fallback);
    EXPECT_EQ(r->dif.Get(), dif);
    EXPECT_EQ(r->blendMode, vidDECAL_BLEND_MUL);
    EXPECT_EQ(r->squaredDistToCam, 4.0f);
    EXPECT_EQ(r->glowIntensity, 0.5f);
    // An unknown blend name reads as "blend"; a missing key stops the read.
    DECAL_RECORD other(pass);
    // The read succeeds although squaredDistToCam and glowIntensity are absent; of the keys after
    // tex, blendMode is the required one. The two calls below fail, first without blendMode and
    // then without the tex section.
    EXPECT_TRUE(pass.ReadParams(&*other, tvxtest::KindParse(DecalText("blendMode = \"screen\"\n")), nullptr, ""));
    EXPECT_EQ(other->blendMode, vidDECAL_BLEND_BLEND);
    EXPECT_FALSE(pass.ReadParams(&*other, tvxtest::KindParse(DecalText("")), nullptr, ""));
    EXPECT_FALSE(pass.ReadParams(&*other, tvxtest::KindParse("blendMode = \"add\"\n"), nullptr, ""));

    // Written and read back: equal; records differing only in light data
    // are equal; a NaN equals nothing.
    psSECTION written;
    written.Create();
    ASSERT_TRUE(pass.WriteParams(written, &*r));
    DECAL_RECORD again(pass);
    // Read with an empty base name: nm must come back from the name that was written, without the
    // help of the fallback.
    ASSERT_TRUE(pass.ReadParams(&*again, written, nullptr, ""));
    // CompareParams answers non-zero for equal records, the reverse of strcmp.
    EXPECT_NE(pass.CompareParams(&*r, &*again), 0);
    m3dLIGHT_DATA light;
    again->lightData = &light;
    EXPECT_NE(pass.CompareParams(&*r, &*again), 0);
    again->glowIntensity = std::numeric_limits<float>::quiet_NaN();
    // Both records now hold the same NaN and still differ, so the floats are compared by value; a
    // byte compare would call them equal.
    r->glowIntensity = again->glowIntensity;
    EXPECT_EQ(pass.CompareParams(&*r, &*again), 0);

    r->base.Assign(akill);
    EXPECT_TRUE(Build(&*r).Has("PTE_DECAL_AKILL_BASE"));
    vidRESOURCE_COLLECTOR collector;
    pass.CollectResources(collector, &*r);
    // Only the three assigned textures are collected, dif, base and nm in that order; null ones
    // are skipped.
    ASSERT_EQ(collector.Count(), 3);
    EXPECT_EQ(collector.Get(0), dif);
    EXPECT_EQ(collector.Get(1), akill);
    EXPECT_EQ(collector.Get(2), fallback);
}

}   // namespace
