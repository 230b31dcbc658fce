// The terrain pass: its defines from the object's layers and the record,
// the render state and streams by block and platform, and its binds and
// constants in the main block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/pass/vid_pass_terrain.h"
#include "engine/video/vid_light_consts.h"
#include "engine/video/vid_obj_pass_options.h"
#include "engine/video/vid_platform.h"
#include "tests/pass/pass_rows.h"
#include "tests/pass/pass_screen.h"

namespace {

using TERRAIN_KEY_RECORD = tvxtest::KIND_RECORD<vidPASS_TERRAIN_PARAMS>;

// Each test fills an object and a record, then takes one of two paths: Rows builds the shader key
// and turns it into comparable text, and Draw feeds that key to SetConstants so that Binds, VS and
// PS can report what reached the recorder.
struct PassTerrainKey : tvxtest::PassScreen {
    PassTerrainKey() : PassScreen(*vidGetPassTerrain()) {}
    void SetUp() override
    {
        // The inherited set-up comes first because Manager and Make belong to the base fixture.
        // The built-in flat normal map gets a name here so that the slot 4 bind of a record
        // without its own normal map can be recognised as "flat_nm".
        PassScreen::SetUp();
        Manager()->SetBuiltIn(txmBUILT_IN_FLAT_NORMAL_MAP, Make("flat_nm"));
    }
    // What BuildShaderKey produced, in printable form: the raw key for Draw and for single bit
    // tests, the pass's own defines, the render state as a list of changes, and the stream mask as
    // two hexadecimal words.
    struct ROWS {
        vidSHADER_KEY key;
        std::vector<std::string> defines;
        std::vector<std::string> state;
        std::string streams;
    };
    ROWS Rows(const vidPASS_OBJ& object, const void* record, uint8_t block = vidBLOCK_MAIN,
              const vidPASS_PLATFORM& platform = {})
    {
        ROWS rows;
        vidRENDER_STATE state;
        vidSTREAM_MASK streams;
        vidRENDER_BLOCK b;
        b.block = block;
        pass.BuildShaderKey(rows.key, state, streams, object, 0, b, platform, record, 7);
        rows.defines = OwnDefines(rows.key);
        rows.state = tvxtest::StateChanges(state);
        rows.streams = tvxtest::StreamWords(streams);
        return rows;
    }
    // The key of the object and record, then its constants in the block.
    void Draw(const vidPASS_OBJ& object, const void* record, uint8_t block = vidBLOCK_MAIN)
    {
        // The key is built for the main block and the default platform whatever block was asked
        // for; the block argument reaches only SetConstants.
        const ROWS rows = Rows(object, record);
        // Several tests draw more than once and expect some registers to be empty, so writes and
        // binds of an earlier draw must not remain.
        recorder->Clear();
        vidRENDER_BLOCK b;
        b.block = block;
        pass.SetConstants(*recorder, nullptr, rows.key, b, object, 0, record);
    }
    // Exact match of one define, for tests where the rest of the list does not matter.
    static bool Has(const std::vector<std::string>& names, const char* name)
    {
        for (const std::string& n : names)
            if (n == name)
                return true;
        return false;
    }
};

// The expected 7 is 1 + 2 + 4, one bit for each of the three blocks, and a world-space object must
// give the same flags as a default one.
TEST_F(PassTerrainKey, EveryObjectDrawsInThreeBlocks)
{
    TERRAIN_KEY_RECORD r(pass);
    vidPASS_OBJ world;
    world.coordSpace = vidOBJ_COORD_WORLD;
    for (const vidPASS_OBJ& object : {vidPASS_OBJ{}, world}) {
        // extra starts at 9 so that the 0 expected below can only come from the pass writing it.
        uint8_t flags = 0, extra = 9;
        pass.GetRenderFlags(flags, object, r.params);
        pass.GetExtraFlags(extra, vidRENDER_BLOCK{}, object, 0, vidPASS_PLATFORM{}, r.params);
        EXPECT_EQ(flags, 7);
        EXPECT_EQ(extra, 0);
    }
}

// "baseonly" keeps the layers' normal maps out of the key and the binds.
TEST_F(PassTerrainKey, BaseOnlyNormalMapsLeaveTheLayersOut)
{
    txmTEXTURE* diffuse = Make("GRASS");
    txmTEXTURE* normals = Make("GRASS_N");
    vidPASS_OBJ object;
    // All layers share the same two textures, so the slot number alone tells in the bind list
    // which layer a bind belongs to.
    for (vidPASS_OBJ_LAYER& layer : object.mtl.layer) {
        layer.texDiff.Assign(diffuse);
        layer.texNM.Assign(normals);
    }
    TERRAIN_KEY_RECORD r(pass);
    r->normal_map_source = vidTERRAIN_NM_BASE_ONLY;
    EXPECT_EQ(Rows(object, r.params).defines,
              (std::vector<std::string>{"BBL_LAYER0_DIFF", "BBL_LAYER1_DIFF", "BBL_LAYER2_DIFF"}));
    Draw(object, r.params);
    // A bind reads slot, texture name, then a number. Layer i has its diffuse texture in slot 6 +
    // 3 * i, hence 6, 9 and 12. A base without a texture falls back to white, and the closing
    // "0::4" is the light buffer colour, which is null here.
    EXPECT_EQ(Binds(), (std::vector<std::string>{"3:__white__:0", "4:flat_nm:0", "6:GRASS:0", "9:GRASS:0", "12:GRASS:0",
                                                 "0::4"}));

    r->normal_map_source = vidTERRAIN_NM_BLEND;
    // Only layer 1 loses its normal map. Its define and its slot 10 disappear, while layer 2 stays
    // in slot 13: slots are fixed per layer and do not close up.
    object.mtl.layer[1].texNM.Assign(nullptr);
    EXPECT_EQ(Rows(object, r.params).defines,
              (std::vector<std::string>{"BBL_LAYER0_DIFF", "BBL_LAYER0_NM", "BBL_LAYER1_DIFF", "BBL_LAYER2_DIFF",
                                        "BBL_LAYER2_NM"}));
    Draw(object, r.params);
    EXPECT_EQ(Binds(), (std::vector<std::string>{"3:__white__:0", "4:flat_nm:0", "6:GRASS:0", "7:GRASS_N:0",
                                                 "9:GRASS:0", "12:GRASS:0", "13:GRASS_N:0", "0::4"}));
}

// Detail and reflection of one layer exclude each other; reflection wins.
// A layer without a diffuse texture gets its defines but no binds.
TEST_F(PassTerrainKey, DetailReflectionAndLayersWithoutDiffuse)
{
    txmTEXTURE* detail = Make("DET");
    txmTEXTURE* reflection = Make("REF");
    txmTEXTURE* normals = Make("NRM");
    txmTEXTURE* ground = Make(tvxtest::PASS_TEXTURE{"GROUND", "MSCG"});
    vidPASS_OBJ object;
    object.mtl.base.tex.Assign(ground);
    object.mtl.base.texDet.Assign(detail);
    object.mtl.base.texRef.Assign(reflection);
    object.mtl.layer[0].texNM.Assign(normals);
    object.mtl.layer[1].texDet.Assign(detail);
    TERRAIN_KEY_RECORD r(pass);
    // The base normal map comes from the record, while those of the layers come from the object's
    // material. This one replaces the flat map in slot 4.
    r->NM.Assign(normals);
    EXPECT_EQ(Rows(object, r.params).defines,
              (std::vector<std::string>{"BBL_BASE_NM", "BBL_BASE_SPEC_COLOR_IN_DIFFUSE_ALPHA", "BBL_BASE_REFLECTION",
                                        "BBL_LAYER0_NM", "BBL_LAYER1_DETAIL"}));
    Draw(object, r.params);
    EXPECT_EQ(Binds(), (std::vector<std::string>{"3:GROUND:0", "4:NRM:0", "5:REF:0", "0::4"}));

    // Detail and reflection share slot 5, so once the reflection is gone the detail texture,
    // assigned all along, takes its define and its place as the third bind.
    object.mtl.base.texRef.Assign(nullptr);
    EXPECT_TRUE(Has(Rows(object, r.params).defines, "BBL_BASE_DETAIL"));
    Draw(object, r.params);
    EXPECT_EQ(Binds()[2], "5:DET:0");
}

TEST_F(PassTerrainKey, TheLightmapSourceAndItsTexture)
{
    txmTEXTURE* lightmap = Make("LM");
    txmTEXTURE* col = Make("LBUF_COL");
    vidINTERFACE_SETTINGS* shared = recorder->GetSettings();
    ASSERT_NE(shared, nullptr);
    // The light buffer colour is read from the recorder's settings rather than from the object or
    // record, and ends up in slot 0.
    shared->lightBufferCol = col;
    vidPASS_OBJ object;
    object.mtl.lm.texDif.Assign(lightmap);
    object.mtl.lm.source = vidLM_SOURCE_TEX;
    TERRAIN_KEY_RECORD r(pass);
    EXPECT_EQ(Rows(object, r.params).defines, std::vector<std::string>{"TERR_LM_SRC_TEX"});
    Draw(object, r.params);
    EXPECT_EQ(Binds(), (std::vector<std::string>{"15:LM:0", "3:__white__:0", "4:flat_nm:0", "0:LBUF_COL:4"}));
    // The lightmap texture stays assigned, so the missing slot 15 bind below shows that the
    // source, not the presence of a texture, decides.
    object.mtl.lm.source = vidLM_SOURCE_VERTEX;
    EXPECT_EQ(Rows(object, r.params).defines, std::vector<std::string>{"TERR_LM_SRC_VERT"});
    Draw(object, r.params);
    EXPECT_EQ(Binds().front(), "3:__white__:0");
    // The settings outlive this test's local variables and hold a plain pointer, so it is cleared
    // again. Only non-fatal checks stand between setting and clearing, so a failed expectation
    // does not skip this line.
    shared->lightBufferCol = nullptr;
}

// Only layer 2 masked by vertex colour alone: its channel row goes to c20,
// c21 and c22 are not loaded.
TEST_F(PassTerrainKey, MaskChannelsLoadFromC20WithoutGaps)
{
    txmTEXTURE* diffuse = Make("GRASS");
    vidPASS_OBJ object;
    for (vidPASS_OBJ_LAYER& layer : object.mtl.layer)
        layer.texDiff.Assign(diffuse);
    object.mtl.layer[2].mask = vidLAYER_MASK_VERTEX;
    // The stored component is not an index into the row: 0 stands for alpha, which is the last
    // float, and 2 for green, which is the second.
    object.mtl.layer[2].vcMaskComp = 2;   // "green"
    TERRAIN_KEY_RECORD r(pass);
    EXPECT_TRUE(Has(Rows(object, r.params).defines, "BBL_LAYER2_MASK_VERTEX"));
    EXPECT_FALSE(Has(Rows(object, r.params).defines, "BBL_LAYER0_MASK_VERTEX"));
    Draw(object, r.params);
    // The register is 20 plus the number of masked layers before this one, not 20 plus the layer
    // number. Layer 2 therefore loads c20 when alone and c21 once layer 0 is masked too.
    EXPECT_EQ(VS(20), (std::vector<float>{0, 1, 0, 0}));
    EXPECT_TRUE(VS(21).empty());
    EXPECT_TRUE(VS(22).empty());

    // Layers 0 and 2: two rows, layer 2's second; "alpha" and a channel
    // past the list both read as alpha.
    object.mtl.layer[0].mask = vidLAYER_MASK_VERTEX;
    object.mtl.layer[0].vcMaskComp = 0;
    object.mtl.layer[2].vcMaskComp = 9;
    Draw(object, r.params);
    EXPECT_EQ(VS(20), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(VS(21), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_TRUE(VS(22).empty());
    // A vertex mask without a diffuse texture is no mask.
    object.mtl.layer[0].texDiff.Assign(nullptr);
    EXPECT_FALSE(Has(Rows(object, r.params).defines, "BBL_LAYER0_MASK_VERTEX"));
}

// A layer's coordinate set 0-3 loads its unit row; none (-1) and a set past
// the rows leave the register as it is.
TEST_F(PassTerrainKey, LayerCoordinateSetsOnlyInsideTheRows)
{
    // An empty row means that no write is expected. The sets cover both ends of the valid range,
    // the values just outside it, and far values on either side of zero.
    const struct {
        int8_t set;
        std::vector<float> row;
    } cases[] = {{0, {1, 0, 0, 0}}, {3, {0, 0, 0, 1}}, {-1, {}}, {4, {}}, {-7, {}}, {100, {}}};
    for (const auto& c : cases) {
        vidPASS_OBJ object;
        object.mtl.layer[1].streams.tex0 = c.set;
        TERRAIN_KEY_RECORD r(pass);
        Draw(object, r.params);
        // Unlike the mask rows, these registers are fixed per layer: layer 1 uses 23 + 1 = c24.
        // Layers 0 and 2 keep their default of no set, so c23 and c25 stay untouched.
        EXPECT_EQ(VS(24), c.row) << int(c.set);
        EXPECT_TRUE(VS(23).empty());
        EXPECT_TRUE(VS(25).empty());
    }
}

// Detail density 0 takes the detail texture's own: scale 1 over densities
// 2 and 2 times 4 gives 2; c47 keeps the stored 0. Densities of 0 tile
// nothing.
TEST_F(PassTerrainKey, DetailTilingsAndTheDensityFallback)
{
    // The trailing 4.0f is the texture's own detail density, the value used when a material stores
    // 0.
    txmTEXTURE* detail = Make(tvxtest::PASS_TEXTURE{"DET", "", 128, 4.0f});
    vidPASS_OBJ object;
    object.scale = 1;
    vidPASS_OBJ_LAYER& layer = object.mtl.layer[0];
    layer.detailDens_RefIntens = 0;
    layer.texDensityU = layer.texDensityV = 2;
    layer.texDet.Assign(detail);
    object.mtl.base.detailDens_RefIntens = 3;
    object.mtl.base.texDet.Assign(detail);
    object.mtl.layer[2].texDensityU = object.mtl.layer[2].texDensityV = 0;
    object.mtl.layer[1].detailDens_RefIntens = 0;   // no detail texture: 0
    TERRAIN_KEY_RECORD r(pass);
    Draw(object, r.params);
    // The components are the base, then layers 0, 1 and 2. Layer 0 shows the fallback result 2,
    // and layer 2 is 0 because its texture densities are 0, although its stored detail value in
    // c47 is 1.
    EXPECT_EQ(PS(46), (std::vector<float>{3, 2, 0, 0}));
    EXPECT_EQ(PS(47), (std::vector<float>{3, 0, 0, 1}));
}

TEST_F(PassTerrainKey, TintsStrengthsAndTheSpecularFit)
{
    vidPASS_OBJ object;
    // Tints are packed as alpha, red, green, blue from the top byte down and load as red, green,
    // blue, alpha: 0x80FF3300 gives 255, 51, 0 and 128, each over 255.
    object.mtl.base.tint = 0x80FF3300u;
    object.mtl.layer[2].tint = 0x00000066u;
    object.mtl.lm.maxIntensity = 2.5f;
    TERRAIN_KEY_RECORD r(pass);
    const float tint[4] = {0.5f, 0.25f, 1, 1};
    std::copy(tint, tint + 4, r->tint);
    r->diffuse.intensity = 1.5f;
    r->specular.intensity = 0.25f;
    r->specular.power = 24;
    Draw(object, r.params);
    // c37 takes the record's tint as it is. The material tints follow from c41 for the base, c42
    // for layer 0 and c44 for layer 2; the untouched layer 0 is white.
    EXPECT_EQ(PS(37), (std::vector<float>{0.5f, 0.25f, 1, 1}));
    EXPECT_EQ(PS(41), (std::vector<float>{1, 51.0f / 255.0f, 0, 128.0f / 255.0f}));
    EXPECT_EQ(PS(42), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(PS(44), (std::vector<float>{0, 0, 102.0f / 255.0f, 0}));
    // One register gathers two sources: diffuse intensity, specular intensity and specular power
    // from the record, then the lightmap's maximum intensity from the object.
    EXPECT_EQ(PS(40), (std::vector<float>{1.5f, 0.25f, 24, 2.5f}));
    const vidSPECULAR_FIT_ROW& fit = SpecularFitRow(24);
    EXPECT_EQ(PS(45), (std::vector<float>{fit.slope, fit.offset, 0, 0}));
    // A row of zeros would let the comparison above pass without showing that the fit was loaded.
    EXPECT_NE(fit.slope, 0.0f);
}

// Outside the main block the pass loads and binds nothing.
TEST_F(PassTerrainKey, OtherBlocksLoadNothing)
{
    TERRAIN_KEY_RECORD r(pass);
    for (uint8_t block : {vidBLOCK_DEPTH, vidBLOCK_SHADOW_MAP, vidBLOCK_DUDV}) {
        // The key is still that of the main block, so it is the block given to SetConstants that
        // must suppress the loads.
        Draw(vidPASS_OBJ{}, r.params, block);
        EXPECT_TRUE(recorder->writes.empty()) << int(block);
        EXPECT_TRUE(recorder->binds.empty()) << int(block);
    }
}

TEST_F(PassTerrainKey, DepthWritesAndPlatformValuesByBlockAndPlatform)
{
    vidPASS_PLATFORM pc;
    pc.z_sample_float = 1;
    // Differs from pc in the platform id alone, so a changed define list can be put down to that
    // id.
    vidPASS_PLATFORM ps3 = pc;
    ps3.id = vidPLATFORM_PS3;
    TERRAIN_KEY_RECORD r(pass);
    const ROWS depth = Rows(vidPASS_OBJ{}, r.params, vidBLOCK_DEPTH, pc);
    // The depth block writes the normal, and the view depth beside it where
    // the depth is read as a float (not on "PS3").
    EXPECT_EQ(depth.defines, (std::vector<std::string>{"TERRAIN_WRITE_W", "TERRAIN_WRITE_NORMAL"}));
    EXPECT_EQ(depth.state, std::vector<std::string>{"platformValue0=80"});
    EXPECT_EQ(Rows(vidPASS_OBJ{}, r.params, vidBLOCK_DEPTH, ps3).defines,
              std::vector<std::string>{"TERRAIN_WRITE_NORMAL"});
    // A default platform does not read depth as a float, so the view depth is dropped here as
    // well: both conditions have to hold.
    EXPECT_EQ(Rows(vidPASS_OBJ{}, r.params, vidBLOCK_DEPTH, vidPASS_PLATFORM{}).defines,
              std::vector<std::string>{"TERRAIN_WRITE_NORMAL"});
    EXPECT_TRUE(Rows(vidPASS_OBJ{}, r.params, vidBLOCK_MAIN, pc).defines.empty());
    const ROWS shadow = Rows(vidPASS_OBJ{}, r.params, vidBLOCK_SHADOW_MAP, pc);
    EXPECT_TRUE(shadow.defines.empty());
    EXPECT_EQ(shadow.state, (std::vector<std::string>{"platformValue0=80", "platformShaderFlag=1"}));
    EXPECT_TRUE(Rows(vidPASS_OBJ{}, r.params, vidBLOCK_MAIN, pc).state.empty());
    // The block bits are common to the passes and do not appear among the pass's own defines,
    // which is why the shadow list is empty although its bit is set. They are tested by number.
    EXPECT_TRUE(shadow.key.Test(170));   // COMMON_RENDERBLOCK_SM
    EXPECT_TRUE(depth.key.Test(169));    // COMMON_RENDERBLOCK_DEPTH
}

TEST_F(PassTerrainKey, StreamsByBlockGeometryAndSkin)
{
    // Geometry offering every optional stream, so that the rows below show what each block leaves
    // out. 0x1F is bits 0 to 4, 0x780 bits 7 to 10 and 0x3800 bits 11 to 13.
    const uint32_t all = 0x1F /* tex0-4 */ | vidPASS_GEOM_NORM | vidPASS_GEOM_NORM_IN_VERT4 | 0x780 /* tang0-3 */ |
                         0x3800 /* col0-2 */ | vidPASS_GEOM_COMPR_VERT | vidPASS_GEOM_COMPR_TEX |
                         vidPASS_GEOM_COMPR_TANG | vidPASS_GEOM_COMPR_NORM;
    // In the first word, 8 marks compressed positions, 0x800 bone indices and 0x1000 the normal.
    // The skinned shadow row gives 0x809 and loses the 8 on "PS3"; its normal is offered but not
    // taken, whereas the depth block takes it and gives 0x1801.
    const struct {
        uint32_t geom;
        uint8_t skin;
        uint8_t block;
        uint8_t platform;
        const char* streams;
    } cases[] = {
        // Texture set 0 and tangent set 0 always in the main block.
        {0, 0, vidBLOCK_MAIN, 0, "00010001 00000010"},
        {all, 0, vidBLOCK_MAIN, 0, "c1efb009 00003ff1"},
        {all, 0, vidBLOCK_DEPTH, 0, "0000b009 00000000"},
        {all, 0, vidBLOCK_SHADOW_MAP, 0, "00000009 00000000"},
        // Skinned: bone indices, no weights; plain positions on "PS3".
        {vidPASS_GEOM_COMPR_VERT | vidPASS_GEOM_NORM, vidOBJ_SKIN_DUAL_QUAT, vidBLOCK_SHADOW_MAP, 0,
         "00000809 00000000"},
        {vidPASS_GEOM_COMPR_VERT | vidPASS_GEOM_NORM, vidOBJ_SKIN_DUAL_QUAT, vidBLOCK_SHADOW_MAP, vidPLATFORM_PS3,
         "00000801 00000000"},
        {vidPASS_GEOM_NORM, vidOBJ_SKIN_COMPOUND, vidBLOCK_DEPTH, 0, "00001801 00000000"},
    };
    TERRAIN_KEY_RECORD r(pass);
    for (const auto& c : cases) {
        vidPASS_OBJ object;
        object.geom = c.geom;
        object.skinType = c.skin;
        vidPASS_PLATFORM platform;
        platform.id = c.platform;
        EXPECT_EQ(Rows(object, r.params, c.block, platform).streams, c.streams) << c.geom << " " << int(c.block);
    }
}

}   // namespace
