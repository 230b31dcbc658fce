// The water pass: render flags, blends and defines by sun highlight and
// block, the streams, and its binds and constants (the game time, the
// drawn view's camera and the sky's sun).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/appstate/gs_frame_state.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/env/services/env_sky_sun.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/pass/vid_pass_common.h"
#include "engine/pass/vid_pass_water.h"
#include "tests/pass/pass_rows.h"
#include "tests/pass/pass_screen.h"

namespace {

using WATER_KEY_RECORD = tvxtest::KIND_RECORD<vidPASS_WATER_PARAMS>;

// Runs the water pass against a recording interface in two ways: Rows builds a shader key and
// render state from a record, while the base's Constants loads registers and binds that are then
// read through PS, VS and Binds. The game time and the sky's sun are process-wide inputs to that
// second path, so a test that sets them relies on TearDown to put them back.
struct PassWaterKey : tvxtest::PassScreen {
    PassWaterKey() : PassScreen(*vidGetPassWater()) {}
    // Both resets are needed because the values outlive the fixture: without them a later test
    // would start with the 10 seconds and the sun set by BindsAndConstants.
    void TearDown() override
    {
        envSetSkySun(envSKY_SUN{});
        gsFRAME_STATE::SetGameTime(0.0f);
        PassScreen::TearDown();
    }
    // What a key build gives, as text, so that a failed comparison prints names instead of bits.
    // `common` holds at most COMMON_RENDERBLOCK_DUDV, the one shared define Rows looks for.
    struct ROWS {
        std::vector<std::string> defines;
        std::vector<std::string> common;
        std::vector<std::string> state;
        std::string streams;
    };
    // Key, state and streams are made anew on each call, so two calls in one test can't affect
    // each other. Block and render flags are separate arguments because the pass reacts to them
    // separately.
    ROWS Rows(const vidPASS_WATER_PARAMS& record, uint8_t block = vidBLOCK_MAIN, uint8_t renderFlags = 0,
              uint32_t geom = 0)
    {
        vidSHADER_KEY key;
        vidRENDER_STATE state;
        vidSTREAM_MASK streams;
        vidPASS_OBJ object;
        object.geom = geom;
        vidRENDER_BLOCK b;
        b.block = block;
        pass.BuildShaderKey(key, state, streams, object, 0, b, vidPASS_PLATFORM{}, &record, renderFlags);
        std::vector<std::string> common;
        if (key.Test(vidDEF_RENDERBLOCK_DUDV))
            common.emplace_back("COMMON_RENDERBLOCK_DUDV");
        return {OwnDefines(key), common, tvxtest::StateChanges(state), tvxtest::StreamWords(streams)};
    }
    // Exact match on a whole name, for tests that care about one define and leave the others and
    // their order open.
    bool Has(const std::vector<std::string>& names, const char* name) const
    {
        for (const std::string& n : names)
            if (n == name)
                return true;
        return false;
    }
};

// No highlight: blended as refraction and drawn into the offsets too.
TEST_F(PassWaterKey, TheSunHighlightChoosesFlagsBlendAndDefine)
{
    // The flags 41 and 33 differ by the single bit 8, set where there is no highlight. Negative
    // zero equals zero and so counts as none; a NaN is unequal to zero and counts as a highlight.
    // A check for "greater than zero" in the pass would put the NaN row on the wrong side.
    const struct {
        float intensity;
        uint8_t flags;
        std::vector<std::string> state;
        bool define;
    } cases[] = {
        {0.0f, 41, {"zWrite=0", "blend=7", "alphaBlend=0"}, false},
        {0.5f, 33, {"zWrite=0", "blend=5", "alphaBlend=4"}, true},
        {-0.0f, 41, {"zWrite=0", "blend=7", "alphaBlend=0"}, false},
        {__builtin_nanf(""), 33, {"zWrite=0", "blend=5", "alphaBlend=4"}, true},
    };
    for (const auto& c : cases) {
        WATER_KEY_RECORD r(pass);
        r->sunSpecular.intensity = c.intensity;
        // Starts at 0 so that the comparison covers the whole value, whether the pass assigns the
        // flags or adds bits to them.
        uint8_t flags = 0;
        pass.GetRenderFlags(flags, vidPASS_OBJ{}, r.params);
        EXPECT_EQ(flags, c.flags) << c.intensity;
        const ROWS rows = Rows(*r);
        EXPECT_EQ(rows.state, c.state) << c.intensity;
        EXPECT_EQ(Has(rows.defines, "WATER_SUN_SPECULAR"), c.define) << c.intensity;
    }
}

TEST_F(PassWaterKey, TheOffsetBlockAndItsCommonDefine)
{
    WATER_KEY_RECORD r(pass);
    // The block alone sets the pass's own define; the common one stays off until the render flag
    // is passed as well.
    const ROWS plain = Rows(*r, vidBLOCK_DUDV, 0);
    EXPECT_TRUE(Has(plain.defines, "WATER_RENDERBLOCK_DUDV"));
    EXPECT_TRUE(plain.common.empty());
    EXPECT_EQ(plain.state, (std::vector<std::string>{"zWrite=0", "blend=3", "alphaBlend=1"}));
    const ROWS flagged = Rows(*r, vidBLOCK_DUDV, vidRENDER_FLAG_DUDV);
    EXPECT_EQ(flagged.common, std::vector<std::string>{"COMMON_RENDERBLOCK_DUDV"});
    // The depth block keeps the driver's blends.
    EXPECT_EQ(Rows(*r, vidBLOCK_DEPTH).state, std::vector<std::string>{"zWrite=0"});
    // The reverse case: the flag without the block doesn't bring in the pass's own define.
    EXPECT_FALSE(Has(Rows(*r, vidBLOCK_MAIN, vidRENDER_FLAG_DUDV).defines, "WATER_RENDERBLOCK_DUDV"));
}

TEST_F(PassWaterKey, RecordSwitchesSetTheirDefines)
{
    txmTEXTURE* tint = Make("TINT");
    WATER_KEY_RECORD r(pass);
    // A fresh record: fog, soft edges, the mesh's coordinates for the tint.
    EXPECT_EQ(Rows(*r).defines,
              (std::vector<std::string>{"WATER_GLOBAL_COLOR_USE_TEX0", "WATER_USE_FOG", "WATER_SOFT_CLIPPING"}));
    // Each switch is moved from its fresh value, then the full list is compared, so the order of
    // the defines counts too. Fog and soft clipping drop out, and with a tint and a size set
    // WATER_USE_GLOBAL_COLOR replaces WATER_GLOBAL_COLOR_USE_TEX0.
    r->useFog = 0;
    r->diffuse.softClipping = 0;
    r->diffuse.globalColor.texTint.Assign(tint);
    r->diffuse.globalColor.texSize = 8;
    r->useVertexColor = 1;
    r->uvs.generateByXZ = 1;
    r->uvs.animationType = vidWATER_ANIMATION_RIVER;
    r->reflections.isHDR = 1;
    r->showFresnel = 1;
    r->showDiffuse = 1;
    EXPECT_EQ(Rows(*r).defines,
              (std::vector<std::string>{"WATER_USE_VERTEXCOLOR", "WATER_USE_GLOBAL_COLOR", "WATER_GENERATE_UV_BY_XZ",
                                        "WATER_HDR_REFLECTIONS", "WATER_ANIMATION_RIVER", "WATER_SHOW_FRESNEL",
                                        "WATER_SHOW_DIFFUSE"}));
}

TEST_F(PassWaterKey, StreamsFromTheGeometryFlags)
{
    // Every row keeps the bits of the first, 00010001 and 00000010, and adds its own. The vertex
    // colour bit, 40000000, needs both the geometry flag and the record's switch. The three flags
    // of the fourth row add 3008 to the first word; those of the last add 208000 to the first and
    // 200 to the second.
    const struct {
        uint32_t geom;
        bool vertexColour;
        const char* streams;
    } cases[] = {
        {0, false, "00010001 00000010"},
        {vidPASS_GEOM_COL0, false, "00010001 00000010"},
        {vidPASS_GEOM_COL0, true, "40010001 00000010"},
        {vidPASS_GEOM_COMPR_VERT | vidPASS_GEOM_NORM | vidPASS_GEOM_COMPR_NORM, false, "00013009 00000010"},
        {vidPASS_GEOM_NORM_IN_VERT4 | vidPASS_GEOM_COMPR_TANG | vidPASS_GEOM_COMPR_TEX, false, "00218001 00000210"},
    };
    for (const auto& c : cases) {
        WATER_KEY_RECORD r(pass);
        r->useVertexColor = c.vertexColour;
        EXPECT_EQ(Rows(*r, vidBLOCK_MAIN, 0, c.geom).streams, c.streams) << c.geom;
    }
}

TEST_F(PassWaterKey, BindsAndConstants)
{
    txmTEXTURE* waves = Make("WAVES");
    txmTEXTURE* cube = Make("CUBE");
    cube->desc.hdrScale = 4;
    txmTEXTURE* depth = Make("DEPTH");
    txmTEXTURE* col = Make("LBUF_COL");
    txmTEXTURE* dir = Make("LBUF_DIR");
    vidINTERFACE_SETTINGS* shared = recorder->GetSettings();
    // Stops here on null, since the next lines write through the pointer.
    ASSERT_NE(shared, nullptr);
    shared->floatTarget = depth;
    shared->lightBufferCol = col;
    shared->lightBufferDir = dir;
    envSKY_SUN sun;
    // Already of unit length (0.36 + 0.64 = 1), so the expected row is the same whether or not the
    // direction gets normalised.
    sun.direction[0] = 0.6f, sun.direction[1] = 0.8f, sun.direction[2] = 0;
    sun.colour[0] = 1, sun.colour[1] = 0.9f, sun.colour[2] = 0.8f;
    envSetSkySun(sun);
    gsFRAME_STATE::SetGameTime(10.0f);

    WATER_KEY_RECORD r(pass);
    r->normalMap.texWaves.Assign(waves);
    r->reflections.texCube.Assign(cube);
    const float colour[4] = {1, 0.5f, 0, 0.5f};
    std::copy(colour, colour + 4, r->sunSpecular.color);
    r->sunSpecular.intensity = 3;
    r->vertexAnimation.speed = 0.5f;
    r->uvs.animationSpeed = 2;
    r->diffuse.waterDensity = -1;
    r->diffuse.minOpacity = 1.4f;
    Constants(r.params);
    // The calls are recorded by now, so the checks below still see these textures. Clearing the
    // shared settings keeps them from pointing at this test's textures later, and the second
    // Constants call runs without them.
    shared->floatTarget = shared->lightBufferCol = shared->lightBufferDir = nullptr;

    // Slot 6 is bound with an empty name, not skipped: the record has no tint here.
    EXPECT_EQ(Binds(),
              (std::vector<std::string>{"3:WAVES:0", "4:CUBE:0", "5:DEPTH:3", "6::0", "7:LBUF_COL:4", "8:LBUF_DIR:4"}));
    // Registers 40 to 46 go out as one block of seven; a constant added to the range changes this
    // pair.
    EXPECT_EQ(recorder->blocks, (std::vector<std::pair<uint32_t, uint32_t>>{{40, 7}}));
    // The colour is divided by its fourth component, 1 / 0.5 = 2 and 0.5 / 0.5 = 1, and the
    // intensity 3 takes the freed place.
    EXPECT_EQ(PS(40), (std::vector<float>{2, 1, 0, 3}));
    EXPECT_EQ(PS(44), (std::vector<float>{0.3f, 0.6f, 8, 4}));
    EXPECT_EQ(PS(45), (std::vector<float>{0.6f, 0.8f, 0, 0}));
    EXPECT_EQ(PS(46), (std::vector<float>{1, 0.9f, 0.8f, 0}));
    // Game time multiplied by a speed: 10 * 0.5 = 5 for the vertex animation, and 10 * 2 = 20 for
    // the texture coordinates in the next register.
    EXPECT_EQ(VS(20)[3], 5.0f);
    EXPECT_EQ(VS(21)[3], 20.0f);
    // Without a drawn view the view rows are the identity.
    EXPECT_EQ(VS(23), (std::vector<float>{1, 0, 0, 0}));
    EXPECT_EQ(VS(26), (std::vector<float>{0, 0, 0, 1}));

    // A colour without weight is loaded as it is; an opacity below 0
    // clamps to a full 1.
    r->sunSpecular.color[3] = 0;
    // The expected values fit one minus the opacity, held to 0..1: 1.4 gave 0 above, and -0.2
    // gives 1 here.
    r->diffuse.minOpacity = -0.2f;
    r->reflections.texCube.Assign(nullptr);
    Constants(r.params);
    EXPECT_EQ(PS(40), (std::vector<float>{1, 0.5f, 0, 3}));
    // Was 4, the cube's hdrScale; without a cube it falls to 0.
    EXPECT_EQ(PS(44)[3], 0.0f);
    EXPECT_EQ(PS(46)[3], 1.0f);
}

TEST_F(PassWaterKey, TheViewRowsOfTheDrawnCamera)
{
    vidREND_DRIVER render;
    m3dCAMERA camera;
    // Off the origin, so that the view matrix differs from the identity rows loaded when no view
    // is drawn.
    camera.SetPosition(1, 2, 3);
    rendVIEW_LIST& views = render.GetViews();
    ASSERT_EQ(vidREND_DRIVER::AddView(views, camera, 0, 0, rendVIEW_VALUES{}), 0);
    // Takes the address of the list's own entry, so the view has to be added first.
    render.SetCamera(0, &views.views[0].camera);
    const m3dMATR& view = views.views[0].camera.GetView();

    WATER_KEY_RECORD r(pass);
    Constants(r.params);
    // Rows are loaded as they stand, not transposed: matrix row 0 goes to register 23 and row 3 to
    // register 26.
    for (uint32_t row = 0; row < 4; ++row)
        EXPECT_EQ(VS(23 + row), (std::vector<float>{view.m[row][0], view.m[row][1], view.m[row][2], view.m[row][3]}))
            << row;
    EXPECT_EQ(VS(26)[0], view.m[3][0]);
}

}   // namespace
