// The fog and sky pass: the defines, render states and streams of each
// sub-pass, and its texture binds and constants (the volumes from the
// camera of the view the render driver draws).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/draw/vid_rend_driver.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/pass/vid_pass_fog.h"
#include "tests/pass/pass_rows.h"
#include "tests/pass/pass_screen.h"

namespace {

using FOG_KEY_RECORD = tvxtest::KIND_RECORD<vidPASS_FOG_PARAMS>;

// Sets the components in stored order and without dividing by 255, unlike a vector read from
// parameter text, where the fourth component comes first.
void FogFill(float out[4], float x, float y, float z, float w) { out[0] = x, out[1] = y, out[2] = z, out[3] = w; }

struct PassFogKey : tvxtest::PassScreen {
    PassFogKey() : PassScreen(*vidGetPassFog()) {}
    // What the key of one record asks for, as text, so that a failed comparison prints readable
    // names.
    struct ROWS {
        std::vector<std::string> defines;
        std::vector<std::string> state;
        std::string streams;
    };
    // Starts from a fresh key, state and stream mask on each call, so a test can change one field
    // of a record and call again without leftovers from the call before.
    ROWS Rows(const vidPASS_FOG_PARAMS& record)
    {
        vidSHADER_KEY key;
        vidRENDER_STATE state;
        vidSTREAM_MASK streams;
        Key(&record, key, state, streams);
        return {OwnDefines(key), tvxtest::StateChanges(state), tvxtest::StreamWords(streams)};
    }
};

TEST_F(PassFogKey, EachSubPassHasItsDefineStateAndStreams)
{
    // The two volume masks differ in state: the inside one drops the depth test and culling, the
    // other keeps both. With localColor at 0 they turn off green, blue and alpha, which leaves red
    // as the channel written.
    const struct {
        uint8_t pass;
        const char* define;
        std::vector<std::string> state;
        const char* streams;
    } cases[] = {
        {vidFOG_PASS_SKY, "FOG_PASS_SKY", {"zWrite=0", "cull=0"}, "00000000 00000010"},
        {vidFOG_PASS_DIST_MASK, "FOG_PASS_DISTANT_MASK", {"zWrite=0", "zTest=0", "cull=0"}, "00001000 00000010"},
        {vidFOG_PASS_VOLUME_MASK,
         "FOG_PASS_VOLUME_MASK",
         {"zWrite=0", "writeGreen=0", "writeBlue=0", "writeAlpha=0", "blend=9"},
         "40000000 00000000"},
        {vidFOG_PASS_VOLUME_INSIDE_MASK,
         "FOG_PASS_VOLUME_INSIDE_MASK",
         {"zWrite=0", "zTest=0", "cull=0", "writeGreen=0", "writeBlue=0", "writeAlpha=0", "blend=9"},
         "00001000 00000010"},
        {vidFOG_PASS_APPLY, "FOG_PASS_APPLY", {"zWrite=0", "zTest=0", "cull=0"}, "00000000 00000010"},
        {vidFOG_PASS_DIST_APPLY,
         "FOG_PASS_DISTANT_APPLY",
         {"zWrite=0", "zTest=0", "cull=0", "blend=9", "alphaBlend=7"},
         "00001000 00000010"},
    };
    for (const auto& c : cases) {
        // A new record for each row leaves `pass` as the one field that is set, so the switches
        // and textures add no defines.
        FOG_KEY_RECORD r(pass);
        r->pass = c.pass;
        const ROWS rows = Rows(*r);
        // The sub-pass is printed as an int because a uint8_t would come out as a character.
        EXPECT_EQ(rows.defines, std::vector<std::string>{c.define}) << int(c.pass);
        EXPECT_EQ(rows.state, c.state) << int(c.pass);
        EXPECT_EQ(rows.streams, c.streams) << int(c.pass);
    }
    // The first value past the sub-passes draws as the sky without a
    // sub-pass define (the sky is its sources' default).
    FOG_KEY_RECORD past(pass);
    past->pass = vidFOG_PASS_COUNT;
    const ROWS pastRows = Rows(*past);
    EXPECT_TRUE(pastRows.defines.empty());
    EXPECT_EQ(pastRows.state, (std::vector<std::string>{"zWrite=0", "cull=0"}));
    EXPECT_EQ(pastRows.streams, "00000000 00000010");
    // The sky drawn under the scene tests no depth (the scene covers it),
    // and its record is another record than the tested sky's.
    FOG_KEY_RECORD tested(pass);
    FOG_KEY_RECORD under(pass);
    under->skyUnderScene = 1;
    EXPECT_EQ(Rows(*under).state, (std::vector<std::string>{"zWrite=0", "zTest=0", "cull=0"}));
    EXPECT_EQ(Rows(*under).defines, std::vector<std::string>{"FOG_PASS_SKY"});
    // CompareParams returns 0 for records that differ, so skyUnderScene takes part in the
    // comparison.
    EXPECT_EQ(pass.CompareParams(under.params, tested.params), 0);
    // A volume of the second channel writes green only.
    FOG_KEY_RECORD r(pass);
    r->pass = vidFOG_PASS_VOLUME_MASK;
    // Setting localColor swaps the masked channel: writeRed=0 takes the place of writeGreen=0, and
    // the rest of the state stays as in the table above.
    r->fogVolume.localColor = 1;
    EXPECT_EQ(Rows(*r).state,
              (std::vector<std::string>{"zWrite=0", "writeRed=0", "writeBlue=0", "writeAlpha=0", "blend=9"}));
}

TEST_F(PassFogKey, SwitchesAndTexturesSetTheirDefines)
{
    txmTEXTURE* ssao = Make("SSAO");
    FOG_KEY_RECORD dist(pass);
    dist->pass = vidFOG_PASS_DIST_MASK;
    EXPECT_EQ(Rows(*dist).defines, std::vector<std::string>{"FOG_PASS_DISTANT_MASK"});
    // For the distant mask the mere presence of tex2 adds the define; no switch goes with it.
    dist->tex2.Assign(ssao);
    EXPECT_EQ(Rows(*dist).defines, (std::vector<std::string>{"FOG_PASS_DISTANT_MASK", "FOG_MASK_BAKE_SSAO"}));

    FOG_KEY_RECORD sky(pass);
    // The sky gets tex2 as well, yet its expected list has no define for it: there tex3 is the
    // texture that adds one.
    sky->tex2.Assign(ssao);
    sky->tex3.Assign(Make("SKY"));
    sky->skyOutscatterFromFog = 1;
    sky->fogUseVolFog = 1;
    sky->skyShaderFilter = 1;
    EXPECT_EQ(Rows(*sky).defines,
              (std::vector<std::string>{"FOG_PASS_SKY", "FOG_SKY_TEXTURE", "FOG_PASS_SKY_OUTSCATTER_FROM_FOG",
                                        "FOG_USE_FOG_VOLUMES", "FOG_SKY_SHADER_FILTER"}));
}

// The samplers of each sub-pass: F (0, or 4 with skyShaderFilter) for the
// sky's inputs, the built-ins where a texture is missing or fixed.
TEST_F(PassFogKey, TextureBindsBySubPass)
{
    // The target comes from the recorder's settings and not from the record, so it is set before
    // the first Constants call; the sky binds it to sampler 7.
    recorder->GetSettings()->floatTarget = Make("__DRV_REND_R_F32__");
    FOG_KEY_RECORD r(pass);
    r->tex1.Assign(Make("T1"));
    r->tex2.Assign(Make("T2"));
    Constants(r.params);
    // A bind reads "sampler:texture:flags". tex3 is still empty here, so sampler 5 falls back to
    // __black__, and sampler 7 has flags 4 even while the filter switch is off.
    EXPECT_EQ(Binds(), (std::vector<std::string>{"3:T1:0", "4:T2:0", "5:__black__:0", "7:__DRV_REND_R_F32__:4"}));
    r->skyShaderFilter = 1;
    r->tex3.Assign(Make("T3"));
    Constants(r.params);
    EXPECT_EQ(Binds(), (std::vector<std::string>{"3:T1:4", "4:T2:4", "5:T3:4", "7:__DRV_REND_R_F32__:4"}));
    // Past the sub-passes, from the first value on: the sky with point
    // filtering.
    r->skyShaderFilter = 0;
    // Two values are tried, the first one past the sub-passes and one further on, to show that the
    // fallback covers more than the boundary.
    for (uint8_t past : {uint8_t(vidFOG_PASS_COUNT), uint8_t(9)}) {
        r->pass = past;
        Constants(r.params);
        EXPECT_EQ(Binds(), (std::vector<std::string>{"3:T1:4", "4:T2:4", "5:T3:4", "7:__DRV_REND_R_F32__:4"}))
            << int(past);
        // The registers are listed in the order they are loaded, not sorted, so reordering the
        // loads in the pass would fail here.
        EXPECT_EQ(Loaded(vidDEFINE_PIXEL), (std::vector<uint32_t>{40, 41, 56, 46, 42, 43, 45, 44, 57, 58, 59}))
            << int(past);
    }

    const struct {
        uint8_t pass;
        std::vector<std::string> binds;
    } cases[] = {
        {vidFOG_PASS_DIST_MASK, {"3:T1:7", "4:T2:3", "5:noiseFogFactorTex:7"}},
        {vidFOG_PASS_VOLUME_MASK, {"3:T1:4", "4:T2:7", "5:T3:0", "6:noiseFogFactorTex:4"}},
        {vidFOG_PASS_VOLUME_INSIDE_MASK, {"3:T1:4", "4:T2:7", "5:T3:0", "6:noiseFogFactorTex:4"}},
        {vidFOG_PASS_APPLY, {"3:T1:4", "4:T2:4"}},
        {vidFOG_PASS_DIST_APPLY, {"3:T1:7", "4:T2:3", "5:noiseFogFactorTex:7"}},
    };
    // The record keeps its three textures and a skyShaderFilter of 0 from above. A texture missing
    // from a row is one the sub-pass ignores, such as T3 in the apply pass, and the flags are the
    // sub-pass's own.
    for (const auto& c : cases) {
        r->pass = c.pass;
        Constants(r.params);
        EXPECT_EQ(Binds(), c.binds) << int(c.pass);
    }
}

TEST_F(PassFogKey, SkyConstantsWithTheSunDiscAndFlare)
{
    FOG_KEY_RECORD r(pass);
    FogFill(r->fogParams, 1, 2, 3, 4);
    FogFill(r->fogColor, 0.5f, 0.25f, 0, 1);
    FogFill(r->skyMieFactor, 7, 7, 7, 7);
    // The fourth component of 9 in both sun colours must not reach a register: rows 57 and 58 hold
    // other values there.
    FogFill(r->sunFlare.discColor, 1, 0.5f, 0.25f, 9);
    r->sunFlare.discIntens = 2;
    r->sunFlare.discSize = 0;
    FogFill(r->sunFlare.flareColor, 1, 0.5f, 0.25f, 9);
    r->sunFlare.flareIntens = 2;
    r->sunFlare.flareSize = 50;
    r->skyTextureIntensity = 0.75f;
    Constants(r.params);
    EXPECT_EQ(Loaded(vidDEFINE_PIXEL), (std::vector<uint32_t>{40, 41, 56, 46, 42, 43, 45, 44, 57, 58, 59}));
    EXPECT_EQ(PS(40), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(PS(41), (std::vector<float>{0.5f, 0.25f, 0, 1}));
    EXPECT_EQ(PS(44), (std::vector<float>{7, 7, 7, 7}));
    EXPECT_EQ(PS(57), (std::vector<float>{0, 0, 0, 1}));   // no disc, whatever its colour
    // The flare colour is multiplied by its intensity: (1, 0.5, 0.25) * 2 = (2, 1, 0.5). The
    // fourth value is worked out from flareSize.
    EXPECT_EQ(PS(58), (std::vector<float>{2, 1, 0.5f, 2}));
    EXPECT_EQ(PS(59), (std::vector<float>{0.75f, 0, 0, 0}));
    EXPECT_TRUE(Loaded(vidDEFINE_VERTEX).empty());

    r->pass = vidFOG_PASS_DIST_MASK;
    Constants(r.params);
    // Loaded reports the latest Constants call alone, so none of the sky's other registers show up
    // for the mask.
    EXPECT_EQ(Loaded(vidDEFINE_PIXEL), (std::vector<uint32_t>{40, 41}));
}

// The volumes from the camera of the drawn view: its forward axis
// (normalised) and its position against the volume's centre.
TEST_F(PassFogKey, VolumeConstantsFromTheDrawnView)
{
    vidREND_DRIVER render;
    // A camera left at its defaults fills view 0, so a pass that took the first view instead of
    // the current one would miss the expected rows.
    m3dCAMERA other;
    m3dCAMERA camera;
    camera.SetPosition(1, 2, 3);
    // The direction has length 5 on purpose: normalised it is (0.6, 0, 0.8), so leaving out the
    // normalisation would make row 48 five times too large.
    camera.SetDirection(m3dV{3, 0, 4});
    rendVIEW_LIST& views = render.GetViews();
    ASSERT_EQ(vidREND_DRIVER::AddView(views, other, 0, 0, rendVIEW_VALUES{}), 0);
    ASSERT_EQ(vidREND_DRIVER::AddView(views, camera, 0, 1, rendVIEW_VALUES{}), 1);
    // Makes view 1 the drawn one. This has to come before Constants, which takes the position and
    // forward axis from the current camera.
    render.SetCamera(1, &views.views[1].camera);
    EXPECT_EQ(render.currentCamera, 1);

    FOG_KEY_RECORD r(pass);
    r->pass = vidFOG_PASS_VOLUME_INSIDE_MASK;
    vidFOG_VOLUME& v = r->fogVolume;
    FogFill(v.vx, 0.6f, 0.8f, 0, 1);
    FogFill(v.vy, -0.8f, 0.6f, 0, 1);
    FogFill(v.vz, 0, 0, 1, 1);
    FogFill(v.center, 0.5f, 0.5f, 0.5f, 1);
    FogFill(v.divHalfSize, 0.5f, 0.25f, 1, 1);
    FogFill(v.densityScale, 2, 4, 0.5f, 1);
    v.density = 0.3f;
    v.densityOffset = 0.1f;
    Constants(r.params);

    // Row 48 is the forward axis on the volume's axes: 0.6 * 0.6 = 0.36, 0.6 * -0.8 = -0.48, 0.8.
    // Row 49 does the same with position minus centre, (0.5, 1.5, 2.5): 0.3 + 1.2 = 1.5, -0.4 +
    // 0.9 = 0.5, 2.5. Row 55 inverts densityScale. Row 50 multiplies row 49 by divHalfSize, adds 1
    // to y and multiplies by row 55; for y, (0.5 * 0.25 + 1) * 0.25 = 0.28125. The fourth values
    // of rows 48 to 50 are density and densityOffset.
    const struct {
        int32_t stage;
        uint32_t reg;
        std::vector<float> value;
    } rows[] = {
        {vidDEFINE_PIXEL, 48, {0.36f, -0.48f, 0.8f, 0.3f}},
        {vidDEFINE_PIXEL, 49, {1.5f, 0.5f, 2.5f, 0.1f}},
        {vidDEFINE_PIXEL, 50, {0.375f, 0.28125f, 5, 0.1f}},
        {vidDEFINE_PIXEL, 51, {0.6f, 0.8f, 0, 1}},
        {vidDEFINE_PIXEL, 52, {-0.8f, 0.6f, 0, 1}},
        {vidDEFINE_PIXEL, 53, {0, 0, 1, 1}},
        {vidDEFINE_PIXEL, 54, {0.5f, 0.25f, 1, 1}},
        {vidDEFINE_PIXEL, 55, {0.5f, 0.25f, 2, 0}},
        {vidDEFINE_VERTEX, 20, {0.6f, 0.8f, 0, 1}},
        {vidDEFINE_VERTEX, 21, {-0.8f, 0.6f, 0, 1}},
        {vidDEFINE_VERTEX, 22, {0, 0, 1, 1}},
        {vidDEFINE_VERTEX, 23, {0.5f, 0.25f, 2, 0}},
    };
    for (const auto& row : rows) {
        const std::vector<float> got = Reg(row.stage, row.reg);
        // Stops the test if the register was not loaded, since the loop below indexes four
        // components.
        ASSERT_EQ(got.size(), 4u) << row.reg;
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(got[c], row.value[c], 1e-5f) << (row.stage == vidDEFINE_PIXEL ? "ps c" : "vs c") << row.reg;
    }

    // A volume without a density scale loads zeros, not infinities.
    FogFill(v.densityScale, 0, 0, 0, 0);
    Constants(r.params);
    EXPECT_EQ(PS(55), (std::vector<float>{0, 0, 0, 0}));
    // densityOffset sits in the fourth component and is not scaled, so it survives a zero
    // densityScale.
    EXPECT_EQ(PS(50), (std::vector<float>{0, 0, 0, 0.1f}));
}

}   // namespace
