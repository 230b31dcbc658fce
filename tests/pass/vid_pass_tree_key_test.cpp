// The tree pass: render flags by space and base texture, its defines,
// render states and streams by block and platform, and its two halves of
// constants: the level-of-detail fade, the light data, the sprite's box,
// the neutral values of an object without an owning instance, the sway.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/appstate/gs_frame_state.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/pass/vid_pass_common.h"
#include "engine/pass/vid_pass_tree.h"
#include "engine/video/vid_obj_pass_options.h"
#include "engine/video/vid_platform.h"
#include "tests/pass/pass_rows.h"
#include "tests/pass/pass_screen.h"

namespace {

using TREE_KEY_RECORD = tvxtest::KIND_RECORD<vidPASS_TREE_PARAMS>;

// Runs the tree pass against a recorder, with one object that has geometry and an owning instance.
// Rows gives what a draw's key, states and streams come to, and Instance gives the constants of
// the object half. Tests that need the neutral path set the tree's instance to null themselves.
struct PassTreeKey : tvxtest::PassScreen {
    PassTreeKey() : PassScreen(*vidGetPassTree()) {}
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the tree lives wholly inside it.
        PassScreen::SetUp();
        // Gives the built-in flat normal map a name of its own, so that a bind of it can be told
        // from the record's map: the neutral draws expect "flat_nm".
        Manager()->SetBuiltIn(txmBUILT_IN_FLAT_NORMAL_MAP, Make("flat_nm"));
        tree = m3dOBJECT::Create();
        tree->CreateGeometry();
        tree->instance = &owner;
    }
    void TearDown() override
    {
        m3dOBJECT::Destroy(tree);
        // The game time is shared by the whole process. One test sets it to 12.5, and without this
        // later tests would load that value into their sway constants.
        gsFRAME_STATE::SetGameTime(0.0f);
        PassScreen::TearDown();
    }
    struct ROWS {
        vidSHADER_KEY key;
        std::vector<std::string> defines;
        std::vector<std::string> state;
        std::string streams;
    };
    // Goes from the object and record to the key in the order a draw needs: GetRenderFlags first,
    // then BuildShaderKey with those flags. The whole key is kept as well, for tests of the common
    // defines and for the constants calls.
    ROWS Rows(const vidPASS_OBJ& object, const void* record, uint8_t block = vidBLOCK_MAIN,
              const vidPASS_PLATFORM& platform = {})
    {
        ROWS rows;
        vidRENDER_STATE state;
        vidSTREAM_MASK streams;
        vidRENDER_BLOCK b;
        b.block = block;
        // Starts from 0, so the flags passed on are those that GetRenderFlags sets for this object
        // and record.
        uint8_t flags = 0;
        pass.GetRenderFlags(flags, object, record);
        pass.BuildShaderKey(rows.key, state, streams, object, 0, b, platform, record, flags);
        rows.defines = OwnDefines(rows.key);
        // Only the differences from the default state are kept, so an empty list means that the
        // pass left every state alone.
        rows.state = tvxtest::StateChanges(state);
        rows.streams = tvxtest::StreamWords(streams);
        return rows;
    }
    // The instance half alone, for the object (null: none) in the block.
    void Instance(const void* record, const m3dOBJECT* object, uint8_t block = vidBLOCK_MAIN,
                  const vidSHADER_KEY& key = {})
    {
        // Without this a register loaded by an earlier call would still be there, and a check that
        // one is not loaded could not hold.
        recorder->Clear();
        vidRENDER_BLOCK b;
        b.block = block;
        pass.SetInstanceConstants(*recorder, object, key, b, vidPASS_OBJ{}, 0, record);
    }
    // The binds of a sampler, in order, as "texture:flags".
    std::vector<std::string> Bound(uint32_t sampler) const
    {
        std::vector<std::string> rows;
        for (const tvxtest::RECORDING_INTERFACE::BIND& b : recorder->binds)
            if (b.sampler == sampler)
                rows.push_back(b.texture + ":" + std::to_string(b.flags));
        return rows;
    }
    // For tests that care about one define and not about the whole list.
    static bool Has(const std::vector<std::string>& names, const char* name)
    {
        for (const std::string& n : names)
            if (n == name)
                return true;
        return false;
    }

    // The tree only points at this. As a member it outlasts the tree, which TearDown destroys.
    objINSTANCE owner;
    m3dOBJECT* tree = nullptr;
};

TEST_F(PassTreeKey, RenderFlagsBySpaceAndBaseTexture)
{
    txmTEXTURE* leaves = Make(tvxtest::PASS_TEXTURE{"LEAVES", "MAK"});
    txmTEXTURE* bark = Make("BARK");
    // Two independent parts make up the flags. An "MAK" base texture adds 16, 129 to 145, and any
    // of the other spaces tested adds 6 to the world space's value, 145 to 151.
    const struct {
        uint8_t space;
        txmTEXTURE* base;
        uint8_t flags;
    } cases[] = {
        {vidOBJ_COORD_WORLD, leaves, 145}, {vidOBJ_COORD_WORLD, bark, 129},  {vidOBJ_COORD_WORLD, nullptr, 129},
        {vidOBJ_COORD_LOCAL, leaves, 151}, {vidOBJ_COORD_SCREEN, bark, 135}, {vidOBJ_COORD_PROJ, leaves, 151},
    };
    TREE_KEY_RECORD r(pass);
    for (const auto& c : cases) {
        // The base texture that decides the flags is the object's own, from its material; the
        // record is the same for all rows.
        vidPASS_OBJ object;
        object.coordSpace = c.space;
        object.mtl.base.tex.Assign(c.base);
        // Cleared for each row, so that flags of the row before cannot leak into this one.
        uint8_t flags = 0;
        pass.GetRenderFlags(flags, object, r.params);
        EXPECT_EQ(flags, c.flags) << int(c.space) << " " << (c.base ? c.base->GetName().CStr() : "-");
    }
}

TEST_F(PassTreeKey, RecordSwitchesAndTexturesSetTheirDefines)
{
    txmTEXTURE* map = Make("MAP");
    // Used as the object's base texture below. It alone has "MSCG", which brings in the define for
    // specular colour in the diffuse alpha.
    txmTEXTURE* glossy = Make(tvxtest::PASS_TEXTURE{"GLOSSY", "MSCG"});
    TREE_KEY_RECORD r(pass);
    // The starting point: a new record with a bare object sets none of the pass's own defines, so
    // each one listed below comes from a switch or texture set here.
    EXPECT_TRUE(Rows(vidPASS_OBJ{}, r.params).defines.empty());
    r->sprite = 1;
    r->doubleSideLighting.use = 1;
    // One texture serves all four slots, because the defines depend on a slot being filled and not
    // on which texture fills it.
    r->tex.NM.Assign(map);
    r->tex.specularMap.Assign(map);
    r->tex.heightMap.Assign(map);
    r->tex.translucencyMask.Assign(map);
    vidPASS_OBJ object;
    object.mtl.base.tex.Assign(glossy);
    EXPECT_EQ(Rows(object, r.params).defines,
              (std::vector<std::string>{"TREE_SPRITE", "TREE_NORM_MAP", "TREE_SPEC_MAP",
                                        "TREE_SPECULAR_COLOR_IN_DIFFUSE_ALPHA", "TREE_HEIGHT_MAP",
                                        "TREE_TRANSLUCENCY_MASK", "TREE_DOUBLE_SIDE_LIGHTING"}));

    // Specular lighting strictly above 0.1.
    const struct {
        float intensity;
        bool on;
    } cases[] = {{0.1f, false}, {0.11f, true}, {0.0f, false}, {5.0f, true}};
    for (const auto& c : cases) {
        TREE_KEY_RECORD s(pass);
        s->specular.intensity = c.intensity;
        EXPECT_EQ(Has(Rows(vidPASS_OBJ{}, s.params).defines, "TREE_SPECULAR"), c.on) << c.intensity;
    }
}

// Sway needs the first vertex colours; it biases the main block's depth.
TEST_F(PassTreeKey, AnimationNeedsVertexColourZero)
{
    TREE_KEY_RECORD r(pass);
    r->animation.enable = 1;
    // No vertex colours, so the enabled animation changes neither the defines nor the states.
    vidPASS_OBJ bare;
    const ROWS without = Rows(bare, r.params);
    EXPECT_FALSE(Has(without.defines, "TREE_ANIMATE"));
    EXPECT_TRUE(without.state.empty());
    vidPASS_OBJ coloured;
    coloured.geom = vidPASS_GEOM_COL0;
    const ROWS with = Rows(coloured, r.params);
    EXPECT_TRUE(Has(with.defines, "TREE_ANIMATE"));
    EXPECT_EQ(with.state, std::vector<std::string>{"depthBias=-5e-05"});
    EXPECT_TRUE(Has(Rows(coloured, r.params, vidBLOCK_DEPTH).defines, "TREE_ANIMATE"));
    // The depth block keeps the sway, so that its vertices move with the main block's, but it does
    // not take the depth bias.
    EXPECT_EQ(Rows(coloured, r.params, vidBLOCK_DEPTH).state, std::vector<std::string>{"platformValue0=80"});
}

TEST_F(PassTreeKey, StatesByBlockAlphaKillAndDepthWrites)
{
    // An alpha reference of 300 does not fit a byte; the states below show it held at 255 rather
    // than wrapped round to 44.
    txmTEXTURE* leaves = Make(tvxtest::PASS_TEXTURE{"LEAVES", "MAK", 300});
    vidPASS_OBJ object;
    object.mtl.base.tex.Assign(leaves);
    vidPASS_PLATFORM pc;
    pc.z_sample_float = 1;
    // A copy that differs in the platform alone, so the missing TREE_WRITE_W is due to the
    // platform and not to the float depth setting.
    vidPASS_PLATFORM ps3 = pc;
    ps3.id = vidPLATFORM_PS3;
    TREE_KEY_RECORD r(pass);
    const ROWS main = Rows(object, r.params, vidBLOCK_MAIN, pc);
    EXPECT_EQ(main.state, (std::vector<std::string>{"alphaKill=1", "alphaRef=255"}));
    EXPECT_TRUE(main.key.Test(vidDEF_ALPHA_KILL));
    EXPECT_TRUE(main.defines.empty());
    // The shadow map turns off the colour and alpha writes but keeps the alpha kill, so the holes
    // in the leaves stay holes in the shadow.
    const ROWS shadow = Rows(object, r.params, vidBLOCK_SHADOW_MAP, pc);
    EXPECT_EQ(shadow.state, (std::vector<std::string>{"alphaKill=1", "alphaRef=255", "colorWrite=0", "writeAlpha=0"}));
    EXPECT_TRUE(shadow.key.Test(vidDEF_RENDERBLOCK_SM));
    // Drawn with a bare object, so no alpha kill is mixed into this block's result.
    const ROWS depth = Rows(vidPASS_OBJ{}, r.params, vidBLOCK_DEPTH, pc);
    // The depth block writes the normal, and the view depth beside it where
    // the depth is read as a float (not on "PS3"); the shadow-map block
    // neither.
    EXPECT_EQ(depth.defines, (std::vector<std::string>{"TREE_WRITE_W", "TREE_WRITE_NORMAL"}));
    EXPECT_TRUE(depth.key.Test(vidDEF_RENDERBLOCK_DEPTH));
    EXPECT_EQ(Rows(vidPASS_OBJ{}, r.params, vidBLOCK_DEPTH, ps3).defines,
              std::vector<std::string>{"TREE_WRITE_NORMAL"});
    EXPECT_TRUE(shadow.defines.empty());
}

TEST_F(PassTreeKey, StreamsByBlockSkinAndPlatform)
{
    const uint32_t norm = vidPASS_GEOM_NORM;
    // In the first word bit 16 appears in the main block only, and bit 12 is the plain normal,
    // which the shadow map drops. Compound skinning adds bit 11, and dual quaternions add bits 8
    // and 9 to that: 1b01 with the normal, 0b01 without. A compressed normal sets bit 13 beside
    // bit 12.
    const struct {
        uint32_t geom;
        uint8_t skin;
        uint8_t platform;
        const char* main;
        const char* depth;
        const char* shadow;
    } cases[] = {
        {0, 0, 0, "00010001 00000010", "00000001 00000010", "00000001 00000010"},
        // Dual quaternions read weights and indices; on "PS3" only with
        // normals and outside the shadow map.
        {norm, vidOBJ_SKIN_DUAL_QUAT, 0, "00011b01 00000010", "00001b01 00000010", "00000b01 00000010"},
        {norm, vidOBJ_SKIN_DUAL_QUAT, vidPLATFORM_PS3, "00011b01 00000010", "00001b01 00000010", "00000001 00000010"},
        {0, vidOBJ_SKIN_DUAL_QUAT, vidPLATFORM_PS3, "00010001 00000010", "00000001 00000010", "00000001 00000010"},
        {norm, vidOBJ_SKIN_COMPOUND, 0, "00011801 00000010", "00001801 00000010", "00000801 00000010"},
        // The normal in the fourth position component replaces the normal
        // streams; colours and compressed sets in every block.
        {norm | vidPASS_GEOM_COMPR_NORM | vidPASS_GEOM_NORM_IN_VERT4 | vidPASS_GEOM_COL0 | vidPASS_GEOM_COMPR_TEX |
             vidPASS_GEOM_COMPR_TANG | vidPASS_GEOM_COMPR_VERT,
         0, 0, "40218009 00000210", "40008009 00000210", "40000009 00000210"},
        {norm | vidPASS_GEOM_COMPR_NORM, 0, 0, "00013001 00000010", "00003001 00000010", "00000001 00000010"},
    };
    TREE_KEY_RECORD r(pass);
    for (const auto& c : cases) {
        // A new object for each row; the record stays at its defaults, so the streams follow from
        // the geometry, skin and platform alone.
        vidPASS_OBJ object;
        object.geom = c.geom;
        object.skinType = c.skin;
        vidPASS_PLATFORM platform;
        platform.id = c.platform;
        SCOPED_TRACE(::testing::Message() << c.geom << " skin " << int(c.skin) << " platform " << int(c.platform));
        EXPECT_EQ(Rows(object, r.params, vidBLOCK_MAIN, platform).streams, c.main);
        EXPECT_EQ(Rows(object, r.params, vidBLOCK_DEPTH, platform).streams, c.depth);
        EXPECT_EQ(Rows(object, r.params, vidBLOCK_SHADOW_MAP, platform).streams, c.shadow);
    }
}

// The fade weight w gives c43 = {s, w - 0.5 - 0.5 s}, s the sign of w - 0.5.
TEST_F(PassTreeKey, TheLevelOfDetailFade)
{
    // For 0.75 the sign is 1 and y is 0.75 - 0.5 - 0.5 = -0.25. For 0.25 the sign is -1 and y is
    // 0.25 - 0.5 + 0.5 = 0.25. At exactly 0.5 both are 0.
    const struct {
        float weight;
        float x, y;
    } cases[] = {{1.0f, 1, 0}, {0.75f, 1, -0.25f}, {0.5f, 0, 0}, {0.25f, -1, 0.25f}, {0.0f, -1, 0}};
    TREE_KEY_RECORD r(pass);
    for (const auto& c : cases) {
        tree->geom->lodFade = c.weight;
        // The shadow map must fade by the same numbers as the main block, or a tree and its shadow
        // would change level at different moments.
        for (uint8_t block : {vidBLOCK_MAIN, vidBLOCK_SHADOW_MAP}) {
            Instance(r.params, tree, block);
            const std::vector<float> row = PS(43);
            ASSERT_EQ(row.size(), 4u) << c.weight;
            // The sign is exact and is compared so; y comes from a subtraction and is allowed a
            // small error.
            EXPECT_EQ(row[0], c.x) << c.weight;
            EXPECT_NEAR(row[1], c.y, 1e-7f) << c.weight;
        }
    }
}

// Light data scaled by the diffuse strength, the ambient colour times the
// ambient strength added to the first three rows' w; none gives zeros.
TEST_F(PassTreeKey, LightDataRowsAndTheLightingRegister)
{
    m3dLIGHT_DATA light;
    // Eighths are exact in binary, as are their doubles, so the rows below can be compared for
    // equality.
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 4; ++c)
            light.ambient[r][c] = float(r * 4 + c) * 0.125f;
    const float ambient[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    std::copy(ambient, ambient + 4, light.ambientColour);
    // Points at a local of this test and is set back to null further down, before that local goes
    // away.
    tree->geom->lightData = &light;
    TREE_KEY_RECORD r(pass);
    r->diffuse.intensity = 2;
    r->ambient.intensity = 1;
    r->specular.intensity = 0.3f;
    r->specular.power = 8;
    Instance(r.params, tree);
    // Diffuse strength, specular strength and specular power. The last value is 1 here with light
    // data and 0 below without it.
    EXPECT_EQ(PS(42), (std::vector<float>{2, 0.3f, 8, 1}));
    for (uint32_t row = 0; row < 7; ++row) {
        std::vector<float> expected(4);
        for (int c = 0; c < 4; ++c)
            expected[size_t(c)] = light.ambient[row][c] * 2;
        // Row 0 shows both steps: its w is 0.375 * 2 = 0.75, and the ambient 0.5 * 1 makes it
        // 1.25. The later rows are only scaled.
        if (row < 3)
            expected[3] += 0.5f;
        EXPECT_EQ(VS(23 + row), expected) << row;
    }

    tree->geom->lightData = nullptr;
    Instance(r.params, tree);
    EXPECT_EQ(PS(42), (std::vector<float>{2, 0.3f, 8, 0}));
    // The last of the seven rows is loaded with zeros rather than skipped; a skipped row would
    // leave the light of the object drawn before.
    EXPECT_EQ(VS(29), (std::vector<float>{0, 0, 0, 0}));
    // Only the main block lights.
    Instance(r.params, tree, vidBLOCK_DEPTH);
    EXPECT_TRUE(PS(42).empty());
    EXPECT_TRUE(VS(23).empty());
}

TEST_F(PassTreeKey, ASpriteTakesTheSizesOfTheObjectsBox)
{
    // Gives sizes of 2, 3 and 4, one for each axis, so that swapped axes would be noticed.
    tree->geom->desc->bounds = m3dBOX{{-1, 0, -2}, {1, 3, 2}};
    TREE_KEY_RECORD r(pass);
    Instance(r.params, tree);
    // The register is left alone until the record asks for a sprite.
    EXPECT_TRUE(PS(44).empty());
    r->sprite = 1;
    Instance(r.params, tree);
    // The box's sizes come through the world matrix's normalised rows.
    for (uint32_t reg : {44u, 22u}) {
        const std::vector<float> row = PS(reg);
        ASSERT_EQ(row.size(), 4u) << reg;
        // The rows are normalised with an estimated reciprocal square root, so the error allowed
        // grows with the size: for 4 it is four times the estimate's error.
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(row[size_t(c)], float(2 + c), (2 + c) * m3dRSQRT_ESTIMATE_ERROR) << reg;
        EXPECT_EQ(row[3], 0.0f);
    }
    // Without an owning instance the sprite's scale is neutral.
    tree->instance = nullptr;
    // Also drawn in the shadow map, so the neutral scale is not for the main block only.
    Instance(r.params, tree, vidBLOCK_SHADOW_MAP);
    EXPECT_EQ(PS(44), (std::vector<float>{1, 1, 1, 0}));
}

// The draw loop runs the material half, then the instance half: an object
// without an owning instance draws neutral whatever the record says; a draw
// without an object draws the same. Through SetConstants the material half
// runs last and wins.
TEST_F(PassTreeKey, ObjectsWithoutAnOwningInstanceDrawNeutral)
{
    txmTEXTURE* bark = Make("BARK");
    txmTEXTURE* map = Make("MAP");
    txmTEXTURE* noise = Manager()->GetBuiltIn(txmBUILT_IN_FOG_NOISE);
    ASSERT_NE(noise, nullptr);
    TREE_KEY_RECORD r(pass);
    // Every texture slot is filled and the lighting is changed from neutral, so a value that gets
    // through from the record is seen.
    r->tex.base.Assign(bark);
    r->tex.NM.Assign(map);
    r->tex.specularMap.Assign(map);
    r->tex.translucencyMask.Assign(map);
    r->tex.heightMap.Assign(map);
    r->doubleSideLighting.use = 1;
    r->diffuse.intensity = 3;
    // The key carries the variants these textures and the double-side switch ask for; the material
    // half needs it to know which registers and samplers to load.
    const ROWS rows = Rows(vidPASS_OBJ{}, r.params);
    tree->instance = nullptr;
    // The two ways of having no owner must give the same draw.
    for (const m3dOBJECT* object : {static_cast<const m3dOBJECT*>(tree), static_cast<const m3dOBJECT*>(nullptr)}) {
        SCOPED_TRACE(object ? "no owning instance" : "no object");
        recorder->Clear();
        // The order matters: both halves load the same registers and samplers, and the instance
        // half must come second for its neutral values to stand.
        pass.SetMaterialConstants(*recorder, rows.key, vidBLOCK_MAIN, 0, r.params);
        pass.SetInstanceConstants(*recorder, object, rows.key, vidRENDER_BLOCK{}, vidPASS_OBJ{}, 0, r.params);
        // Only the last bind of each sampler counts here, since the record's own texture may have
        // been bound just before.
        for (uint32_t sampler : {3u, 5u, 6u, 8u})
            EXPECT_EQ(Bound(sampler).back(), "__white__:0") << sampler;
        EXPECT_EQ(Bound(4).back(), "flat_nm:0");
        EXPECT_EQ(Bound(7).back(), "noiseFogFactorTex:4");
        // The record's diffuse strength of 3 is replaced by 1.
        EXPECT_EQ(PS(42), (std::vector<float>{1, 0, 1, 0}));
        EXPECT_EQ(PS(43), (std::vector<float>{1, 0, 0, 0}));
        EXPECT_EQ(PS(37), (std::vector<float>{0, 0, 0, 1}));
        EXPECT_EQ(PS(40), (std::vector<float>{0, 0, 1, 1}));
        EXPECT_EQ(PS(41), (std::vector<float>{0, 1, 0, 0}));
        EXPECT_EQ(VS(20), (std::vector<float>{0, 0, 0, 0}));
        EXPECT_EQ(VS(21), (std::vector<float>{0, 0, 0, 0}));
    }

    recorder->Clear();
    // With the order turned round, the material half binds the record's textures over the neutral
    // ones.
    pass.SetConstants(*recorder, nullptr, rows.key, vidRENDER_BLOCK{}, vidPASS_OBJ{}, 0, r.params);
    EXPECT_EQ(Bound(3).back(), "BARK:0");
    EXPECT_EQ(Bound(8).back(), "MAP:3");
    EXPECT_EQ(Bound(4).back(), "MAP:3");
    EXPECT_EQ(PS(42), (std::vector<float>{1, 0, 1, 0}));   // the instance half's alone

    // An owned object keeps the record's textures and its own lighting.
    tree->instance = &owner;
    recorder->Clear();
    pass.SetMaterialConstants(*recorder, rows.key, vidBLOCK_MAIN, 0, r.params);
    pass.SetInstanceConstants(*recorder, tree, rows.key, vidRENDER_BLOCK{}, vidPASS_OBJ{}, 0, r.params);
    // The whole list is compared and not just its last bind: for an owned object the instance half
    // must not touch this sampler.
    EXPECT_EQ(Bound(3), std::vector<std::string>{"BARK:0"});
    EXPECT_EQ(PS(42), (std::vector<float>{3, 0, 0, 0}));
}

TEST_F(PassTreeKey, TheMaterialHalfSwayTintAndBackLight)
{
    txmTEXTURE* col = Make("LBUF_COL");
    txmTEXTURE* dir = Make("LBUF_DIR");
    // The settings belong to the recorder and not to one draw, so the two light buffers set here
    // are taken out again at the end of the test.
    vidINTERFACE_SETTINGS* shared = recorder->GetSettings();
    ASSERT_NE(shared, nullptr);
    shared->lightBufferCol = col;
    shared->lightBufferDir = dir;
    // Comes back as the last component of the first sway register.
    gsFRAME_STATE::SetGameTime(12.5f);
    TREE_KEY_RECORD r(pass);
    vidTREE_ANIMATION& a = r->animation;
    a.bending.speed = 1.5f, a.bending.amplitude = 0.1f, a.bending.centerOffsetY = 2;
    a.noise.speed = 3, a.noise.amplitude = 0.2f;
    const float tint[4] = {1, 0.5f, 0.25f, 1};
    std::copy(tint, tint + 4, r->tint);
    const float back[4] = {1, 0.8f, 0.4f, 1};
    std::copy(back, back + 4, r->doubleSideLighting.backLightTint);
    r->doubleSideLighting.translucencyAmount = 0.5f;
    r->doubleSideLighting.viewDependence = 0.25f;
    r->ambient.occlusionAmount = 0.7f;

    // Starts with no variant set. The defines are added one at a time below and stay set, so the
    // later calls test them together.
    vidSHADER_KEY key;
    recorder->Clear();
    pass.SetMaterialConstants(*recorder, key, vidBLOCK_MAIN, 0, r.params);
    EXPECT_EQ(VS(20), (std::vector<float>{0.4f, 0.1f, 0.3f, 12.5f}));
    // Speed and amplitude of the bending, then of the noise. The next register holds the bending
    // centre negated: 2 becomes -2 in y.
    EXPECT_EQ(VS(30), (std::vector<float>{1.5f, 0.1f, 3, 0.2f}));
    EXPECT_EQ(VS(31), (std::vector<float>{0, -2, 0, 0}));
    EXPECT_EQ(PS(37), (std::vector<float>{1, 0.5f, 0.25f, 1}));
    EXPECT_EQ(VS(21), (std::vector<float>{0.7f, 0, 0, 0}));
    EXPECT_TRUE(PS(40).empty());   // without the double-side variant
    // An empty base slot is still bound, as a bind with no name, so the texture of the draw before
    // does not stay on the sampler.
    EXPECT_EQ(Binds(), (std::vector<std::string>{"3::0", "7:noiseFogFactorTex:4", "0:LBUF_COL:4", "9:LBUF_DIR:4"}));

    key.Set(vidTREE_DOUBLE_SIDE_LIGHTING_DEF);
    recorder->Clear();
    pass.SetMaterialConstants(*recorder, key, vidBLOCK_MAIN, 0, r.params);
    // The back light's tint is scaled by the translucency of 0.5: 1, 0.8 and 0.4 become 0.5, 0.4
    // and 0.2. The view dependence goes alone into the next register.
    EXPECT_EQ(PS(40), (std::vector<float>{0.5f, 0.4f, 0.2f, 0.5f}));
    EXPECT_EQ(PS(41), (std::vector<float>{0.25f, 0, 0, 0}));

    // A height-map variant without the map leaves its sampler as it is.
    key.Set(vidTREE_HEIGHT_MAP);
    recorder->Clear();
    pass.SetMaterialConstants(*recorder, key, vidBLOCK_MAIN, 0, r.params);
    EXPECT_TRUE(Bound(8).empty());

    // Outside the main block: the textures and sway only.
    recorder->Clear();
    pass.SetMaterialConstants(*recorder, key, vidBLOCK_DEPTH, 0, r.params);
    // The sway has to be loaded here too, as the depth block moves the vertices as well; the tint
    // and the light buffers are for the main block.
    EXPECT_EQ(Loaded(vidDEFINE_VERTEX), (std::vector<uint32_t>{20, 30, 31}));
    EXPECT_TRUE(Loaded(vidDEFINE_PIXEL).empty());
    EXPECT_EQ(Binds(), (std::vector<std::string>{"3::0", "7:noiseFogFactorTex:4"}));
    shared->lightBufferCol = shared->lightBufferDir = nullptr;
}

}   // namespace
