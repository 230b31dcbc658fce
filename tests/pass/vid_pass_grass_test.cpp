// The grass pass: its defines by record and block, render states and flags,
// streams, the patch rows and type of the test grass service, and its
// record's slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/env/services/grs_system.h"
#include "engine/pass/vid_pass_common.h"
#include "engine/pass/vid_pass_grass.h"
#include "engine/ps/ps_section.h"
#include "engine/video/vid_obj_pass_options.h"
#include "tests/pass/pass_kind_draw.h"

namespace {

using GRASS_RECORD = tvxtest::KIND_RECORD<vidPASS_GRASS_PARAMS>;
using GrassNames = std::vector<std::string>;

// Fixture for the grass pass. The patches registered with the grass service are static state, so
// they are cleared here and cannot reach the next test.
struct PassGrass : tvxtest::PassKindDraw {
    PassGrass() : PassKindDraw(*vidGetPassGrass()) {}
    void TearDown() override
    {
        // Cleared before the base class takes down the rest of the setup.
        grsSYSTEM::ClearPatches();
        PassKindDraw::TearDown();
    }
    // The object's base texture: alpha-killed at reference 77, or plain.
    void Base(bool killed) { object.mtl.base.tex.Assign(killed ? Make({"killed", "MAK", 77}) : Make("blades")); }
};

TEST_F(PassGrass, TheIdentityOfTheSlot)
{
    EXPECT_STREQ(pass.GetName(), "grass");
    EXPECT_TRUE(pass.UsesCommonCache());
    // Five bytes for five switches: one byte each, without padding.
    EXPECT_EQ(pass.GetParamsSize(), 5u);
}

// A volume takes neither gravity nor wind; gravity takes the place of wind.
TEST_F(PassGrass, VolumeGravityAndWindDefines)
{
    const struct {
        bool gravity, wind, volume;
        // Precedence is volume, then gravity, then wind: with all three set, just the volume
        // define appears, and with gravity and wind just the gravity one.
        GrassNames own;
    } cases[] = {
        {false, false, false, {}},
        {true, true, true, {"GRASS_IS_VOLUME"}},
        {true, true, false, {"GRASS_IS_AFFECTED_BY_GRAVITY"}},
        {false, true, false, {"GRASS_IS_AFFECTED_BY_WIND"}},
        {false, true, true, {"GRASS_IS_VOLUME"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gravity << c.wind << c.volume);
        GRASS_RECORD r(pass);
        r->isAffectedByGravity = c.gravity;
        r->isAffectedByWind = c.wind;
        r->isVolume = c.volume;
        // A fresh record has ambient occlusion on, which would add its own define to the main
        // block built here and upset the expected lists.
        r->isApplySSAO = 0;
        EXPECT_EQ(Own(Build(&*r)), c.own);
    }
}

// The ambient-occlusion define only in the main block, the normal (beside
// the view depth) only in the depth block; render flags and the states of
// each block, alpha-killed or not.
TEST_F(PassGrass, BlocksStatesAndFlags)
{
    // The alpha kill shows in three places: the two alpha states, a different platformValue0 for
    // the same block, and the flags, where 23 is 7 plus the bit of value 16. The depth bias
    // belongs to the main block, the colour-write states to the shadow map.
    const struct {
        uint8_t block;
        bool killed;
        bool ssao;
        GrassNames state;
        uint8_t flags;
    } cases[] = {
        {vidBLOCK_MAIN, false, true, {"depthBias=-1e-05", "platformValue0=64"}, 7},
        {vidBLOCK_MAIN, true, true, {"alphaKill=1", "alphaRef=77", "depthBias=-1e-05", "platformValue0=30"}, 23},
        {vidBLOCK_DEPTH, false, false, {"platformValue0=100"}, 7},
        {vidBLOCK_DEPTH, true, false, {"alphaKill=1", "alphaRef=77", "platformValue0=64"}, 23},
        {vidBLOCK_SHADOW_MAP,
         false,
         false,
         {"colorWrite=0", "writeAlpha=0", "platformValue0=100", "platformShaderFlag=1"},
         7},
        {vidBLOCK_SHADOW_MAP,
         true,
         false,
         {"alphaKill=1", "alphaRef=77", "colorWrite=0", "writeAlpha=0", "platformValue0=64"},
         23},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "block " << int(c.block) << " killed " << c.killed);
        Base(c.killed);
        // Left as created, with ambient occlusion on, so a block without that define has dropped
        // it by itself and not because the record asked for none.
        GRASS_RECORD r(pass);
        const DRAW d = Build(&*r, tvxtest::KindBlock(c.block));
        EXPECT_EQ(d.changes, c.state);
        EXPECT_EQ(d.flags, c.flags);
        EXPECT_EQ(d.Has("GRASS_APPLY_SSAO"), c.ssao);
        EXPECT_EQ(d.Has("GRASS_WRITE_NORMAL"), c.block == vidBLOCK_DEPTH);
        EXPECT_EQ(d.Has("COMMON_ALPHA_KILL"), c.killed);
        // The literal is the float nearest to -0.00001, the same value that the state list prints
        // as -1e-05.
        EXPECT_EQ(d.state.depthBias, c.block == vidBLOCK_MAIN ? -9.9999997e-06f : 0.0f);
    }
    // Double-sided grass is not culled.
    GRASS_RECORD r(pass);
    // The object still has the alpha-killed texture of the last row; this build uses the main
    // block.
    r->isDoubleSided = 1;
    EXPECT_EQ(Build(&*r).state.cull, 0);
}

// No object-space, skinning or billboard define, whatever the object says.
TEST_F(PassGrass, KeysNeverCarryObjectOrBillboardDefines)
{
    // Checked at two levels: the pass's table has no name at these positions, and further down no
    // built key sets their bits.
    const vidPASS_DEFINES& defines = pass.GetDefines();
    for (int32_t i : {164, 165, 166, 167, 168, 173, 174})
        EXPECT_EQ(defines.entries[i].name, nullptr) << i;
    // The defines shared by both shaders must be marked for the vertex and the pixel stage.
    for (int32_t i : {vidDEF_MSAA, vidDEF_RENDERBLOCK_DEPTH, vidDEF_RENDERBLOCK_SM, vidDEF_ALPHA_KILL})
        EXPECT_EQ(defines.entries[i].stages, vidDEFINE_VERTEX | vidDEFINE_PIXEL) << i;
    // World space, a compound skin and a billboard axis together would ask for the defines that
    // this pass leaves out.
    object.coordSpace = vidOBJ_COORD_WORLD;
    object.skinType = vidOBJ_SKIN_COMPOUND;
    object.billboard = vidOBJ_BILLBOARD_AXIS_Y;
    GRASS_RECORD r(pass);
    for (uint8_t block : {vidBLOCK_MAIN, vidBLOCK_DEPTH, vidBLOCK_SHADOW_MAP}) {
        const DRAW d = Build(&*r, tvxtest::KindBlock(block));
        for (int32_t i : {164, 165, 166, 167, 168, 173, 174})
            EXPECT_FALSE(d.key.Test(i)) << int(block) << " " << i;
    }
    // The block defines still reach the key, so the loop above did not pass merely because the
    // keys were empty.
    EXPECT_TRUE(Build(&*r, tvxtest::KindBlock(vidBLOCK_DEPTH)).Has("COMMON_RENDERBLOCK_DEPTH"));
    EXPECT_TRUE(Build(&*r, tvxtest::KindBlock(vidBLOCK_SHADOW_MAP)).Has("COMMON_RENDERBLOCK_SM"));
}

TEST_F(PassGrass, StreamsByBlockAndGeometry)
{
    const uint32_t compressed = vidPASS_GEOM_COMPR_VERT | vidPASS_GEOM_COMPR_TEX;
    const uint32_t normals = vidPASS_GEOM_NORM | vidPASS_GEOM_COMPR_NORM;
    const struct {
        uint8_t block;
        bool killed;
        uint32_t geom;
        // The first word holds streams 0 to 31 and the second 32 to 63, so 06218460 is 37, 38, 42,
        // 47, 48, 53, 57 and 58. Stream 36 comes with the main block or an alpha kill, and 41
        // joins it for compressed texture coordinates. Normals give 12 and 13, or 15 when they sit
        // in the fourth vertex component, but none in the shadow map.
        const char* streams;
    } cases[] = {
        // 37, 38, 42, 47, 48, 53, 57, 58 always; 39, 49, 54, 59 in the main block.
        {vidBLOCK_MAIN, false, 0, "00000001 0e6384f0"},
        {vidBLOCK_MAIN, false, compressed | normals, "00003009 0e6386f0"},
        {vidBLOCK_DEPTH, false, compressed | normals, "00003009 06218460"},
        {vidBLOCK_DEPTH, true, compressed, "00000009 06218670"},
        {vidBLOCK_SHADOW_MAP, false, normals | vidPASS_GEOM_NORM_IN_VERT4, "00000001 06218460"},
        {vidBLOCK_DEPTH, false, normals | vidPASS_GEOM_NORM_IN_VERT4, "00008001 06218460"},
    };
    // Set for all rows: no expected mask has a skinning stream, so the skin must be ignored.
    object.skinType = vidOBJ_SKIN_DUAL_QUAT;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "block " << int(c.block) << " geom " << c.geom);
        object.geom = c.geom;
        // Without the kill the base texture is removed altogether, and the main block still asks
        // for its texture coordinates.
        if (c.killed)
            Base(true);
        else
            object.mtl.base.tex.Assign(nullptr);
        GRASS_RECORD r(pass);
        vidSTREAM_MASK streams;
        // Asked of the pass directly, with a new mask for each row so that no bits stay from the
        // one before.
        pass.GetStreamMask(streams, tvxtest::KindBlock(c.block), object, vidPASS_PLATFORM{}, &*r);
        EXPECT_EQ(tvxtest::StreamWords(streams), c.streams);
    }
}

TEST_F(PassGrass, BindsOfEachBlock)
{
    txmTEXTURE* col = Make("LBUF_COL");
    txmTEXTURE* dir = Make("LBUF_DIR");
    vidINTERFACE_SETTINGS* shared = driver->GetSettings();
    ASSERT_NE(shared, nullptr);
    // The light buffers reach the pass through the driver's shared settings, not through the
    // object or the record.
    shared->lightBufferCol = col;
    shared->lightBufferDir = dir;
    const struct {
        uint8_t block;
        bool killed;
        // Outside the main block the base texture is needed just for the alpha kill, so a plain
        // one is not bound there and the light buffers are not bound at all.
        GrassNames binds;
    } cases[] = {
        {vidBLOCK_MAIN, false, {"3:blades/3", "0:LBUF_COL/4", "5:LBUF_DIR/4"}},
        {vidBLOCK_DEPTH, false, {}},
        {vidBLOCK_SHADOW_MAP, false, {}},
        {vidBLOCK_SHADOW_MAP, true, {"3:killed/3"}},
        {vidBLOCK_DEPTH, true, {"3:killed/3"}},
    };
    GRASS_RECORD r(pass);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "block " << int(c.block) << " killed " << c.killed);
        Base(c.killed);
        Constants(&*r, nullptr, tvxtest::KindBlock(c.block));
        EXPECT_EQ(Binds(), c.binds);
    }
    // Without a base texture the main block binds the white texture.
    object.mtl.base.tex.Assign(nullptr);
    Constants(&*r);
    // Just the first bind is compared, as the light buffers are still set and follow it.
    EXPECT_EQ(Binds().front(), "3:__white__/3");
    // The settings belong to the driver, so the pointers to this test's textures are taken out
    // again.
    shared->lightBufferCol = shared->lightBufferDir = nullptr;
}

// The depth block binds without stamping the texture as used this frame.
TEST_F(PassGrass, TheDepthBlockLeavesTheFrameStamp)
{
    // The texture has to be alpha-killed: the depth block binds no plain one, and the stamp would
    // then stay untouched for the wrong reason.
    Base(true);
    txmTEXTURE* killed = object.mtl.base.tex.Get();
    // A negative stamp is easily told from the frame counter that a stamping bind writes.
    killed->lastUsedFrame = -5;
    GRASS_RECORD r(pass);
    Constants(&*r, nullptr, tvxtest::KindBlock(vidBLOCK_DEPTH));
    EXPECT_EQ(killed->lastUsedFrame, -5);
    Constants(&*r, nullptr, tvxtest::KindBlock(vidBLOCK_SHADOW_MAP));
    EXPECT_EQ(killed->lastUsedFrame, int32_t(Manager()->GetFrameCounter()));
}

TEST_F(PassGrass, PatchRowsAndInstanceCountFromTheGrassService)
{
    // Room for 240 rows of four floats, each float equal to its index. Row k thus holds 4k to 4k +
    // 3, and a shifted or cut upload shows in the values.
    std::vector<float> rows(4 * 240);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = float(i);
    m3dOBJECT* patch = Instance();
    GRASS_RECORD r(pass);
    const struct {
        int32_t count;
        int32_t instances;
        // The rows start at register 20 and stop at 255, which leaves room for 236, so a patch of
        // 240 loses its last four. The instance count is not limited with them: 700 arrives whole.
        uint32_t loaded;   // patch rows loaded from c20
    } cases[] = {{16, 3, 16}, {0, 2, 0}, {236, 1, 236}, {240, 700, 236}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        ASSERT_TRUE(grsSYSTEM::SetPatch(patch, rows.data(), c.count, c.instances));
        Constants(&*r, patch);
        // A patch without rows loads neither rows nor the count.
        if (c.loaded)
            tvxtest::ExpectKindRow(VS(19), {float(c.instances), 0, 0, 0});
        else
            EXPECT_TRUE(VS(19).empty());
        if (c.loaded) {
            // The rows are one write starting at register 20, made before the count goes to
            // register 19.
            ASSERT_EQ(driver->writes.front().first, 20u);
            EXPECT_EQ(driver->writes.front().values.size(), 4 * size_t(c.loaded));
            // With 16 rows the last one is register 35 and its fourth value is 63.
            EXPECT_EQ(VS(20 + c.loaded - 1)[3], float(4 * c.loaded - 1));
        }
        // The register after the last row must stay unwritten: 36 for 16 rows, and 20 itself for
        // the empty patch.
        EXPECT_TRUE(VS(20 + c.loaded).empty());
    }
    // An instance that is no patch, or a draw without an instance, loads
    // nothing.
    grsSYSTEM::ClearPatches();
    Constants(&*r, patch);
    EXPECT_TRUE(driver->writes.empty());
    // The patch is registered again so that the missing instance is the one reason left for
    // loading nothing.
    ASSERT_TRUE(grsSYSTEM::SetPatch(patch, rows.data(), 16, 3));
    Constants(&*r, nullptr);
    EXPECT_TRUE(driver->writes.empty());
}

// An empty section reads every switch false, ambient occlusion included,
// unlike a fresh record; the five switches go back and forth.
TEST_F(PassGrass, RecordReadWriteCompare)
{
    GRASS_RECORD fresh(pass);
    EXPECT_EQ(fresh->isApplySSAO, 1);
    GRASS_RECORD empty(pass);
    ASSERT_TRUE(empty.Read(""));
    EXPECT_EQ(empty->isApplySSAO, 0);
    // A result of 0 means different; the ambient-occlusion switch is what separates the two
    // records.
    EXPECT_EQ(pass.CompareParams(empty.params, fresh.params), 0);

    GRASS_RECORD r(pass);
    // The gravity key is left out on purpose and must read as false beside four that are true.
    ASSERT_TRUE(r.Read("isAffectedByWind = true\nisVolume = true\nisDoubleSided = true\nisApplySSAO = true\n"));
    EXPECT_EQ(r->isAffectedByGravity, 0);
    EXPECT_EQ(r->isAffectedByWind, 1);
    EXPECT_EQ(r->isVolume, 1);
    EXPECT_EQ(r->isDoubleSided, 1);
    psSECTION written;
    // The section has to be created before the pass can write its keys into it.
    written.Create();
    ASSERT_TRUE(pass.WriteParams(written, r.params));
    GRASS_RECORD back(pass);
    ASSERT_TRUE(pass.ReadParams(back.params, written, nullptr, ""));
    EXPECT_NE(pass.CompareParams(back.params, r.params), 0);
    GRASS_RECORD copy(pass);
    pass.CopyParams(copy.params, r.params);
    EXPECT_NE(pass.CompareParams(copy.params, r.params), 0);
    // One changed switch is enough to make the comparison fail, and changing the copy leaves r as
    // it was.
    copy->isAffectedByGravity = 1;
    EXPECT_EQ(pass.CompareParams(copy.params, r.params), 0);
}

}   // namespace
