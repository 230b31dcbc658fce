// The special-effects pass: its defines by block, render state and render
// flags, streams, constants and binds (the drawn camera's luminance, the
// bloom scale, the particle buffer's depth), and its record's slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/appstate/gs_frame_state.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/obj/m3d_object.h"
#include "engine/pass/vid_pass_params.h"
#include "engine/pass/vid_pass_sfx.h"
#include "engine/postproc/gsr_hdr_state.h"
#include "engine/proptext/obj_prop_text.h"
#include "engine/ps/ps_section.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_resource_collector.h"
#include "tests/pass/pass_kind_draw.h"

namespace {

using SFX_RECORD = tvxtest::KIND_RECORD<vidPASS_SFX_PARAMS>;
using Names = std::vector<std::string>;
using Floats = std::vector<float>;

// An "sfx" section with every required key, the base texture `tex`, and
// `extra`.
std::string SfxText(const std::string& extra = "", const std::string& tex = "")
{
    // The defaults give the line tex = "" exactly; a test below finds and cuts that text, so its
    // spacing must stay as it is. `extra` comes after it.
    return "blendMode = \"blend\"\n"
           "layerSecond { texture = \"\" ; blendMode = \"mul\" ; alphaSource = \"one\" }\n"
           "distort { distortTexture = \"\" }\n"
           "distortBackground { texture = \"\" }\n"
           "tex = \"" +
           tex + "\"\n" + extra;
}

// Runs the effects pass through the shared PassKindDraw helpers. The HDR state and the game time
// live outside the fixture, so TearDown puts both back for the tests that follow, before the base
// class takes down its own part.
struct PassSfx : tvxtest::PassKindDraw {
    PassSfx() : PassKindDraw(*vidGetPassSfx()) {}
    void TearDown() override
    {
        gsrSetHdrState(gsrHDR_STATE());
        gsFRAME_STATE::SetGameTime(0.0f);
        PassKindDraw::TearDown();
    }

    // The sampler-4 binds of the last constants.
    Names DepthBinds() const
    {
        // Binds are written as sampler:texture/flags, so the prefix "4:" picks out the depth's
        // sampler. An empty list means that nothing was bound there, while "4:/7" is a bind of a
        // null texture.
        Names rows;
        for (const std::string& b : Binds())
            if (b.rfind("4:", 0) == 0)
                rows.push_back(b);
        return rows;
    }
};

TEST_F(PassSfx, BlendModeDefinesAndStatesByBlock)
{
    // The state lists are compared whole and in order, so a change not listed here fails too. Both
    // additive modes turn the gamma write off, in either block.
    const struct {
        uint8_t blendMode;
        uint8_t block;
        Names own;
        Names state;   // changes from the driver's defaults
    } cases[] = {
        {vidSFX_BLEND_BLEND, vidBLOCK_MAIN, {"SFX_ALPHA_BLEND"}, {"zWrite=0", "blend=3", "alphaBlend=0"}},
        {vidSFX_BLEND_ADD,
         vidBLOCK_MAIN,
         {"SFX_BLEND_ADD_NO_ALPHA"},
         {"zWrite=0", "blend=5", "alphaBlend=5", "gammaWrite=0"}},
        {vidSFX_BLEND_ADD_SMOOTH,
         vidBLOCK_MAIN,
         {"SFX_BLEND_ADD_NO_ALPHA"},
         {"zWrite=0", "blend=6", "alphaBlend=5", "gammaWrite=0"}},
        // The offsets block blends its own way, whatever the mode; only
        // "add_smooth" keeps its define there.
        {vidSFX_BLEND_BLEND, vidBLOCK_DUDV, {}, {"zWrite=0", "blend=3", "alphaBlend=1"}},
        {vidSFX_BLEND_ADD, vidBLOCK_DUDV, {}, {"zWrite=0", "blend=3", "alphaBlend=1", "gammaWrite=0"}},
        {vidSFX_BLEND_ADD_SMOOTH,
         vidBLOCK_DUDV,
         {"SFX_BLEND_ADD_NO_ALPHA"},
         {"zWrite=0", "blend=3", "alphaBlend=1", "gammaWrite=0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "blend " << int(c.blendMode) << " block " << int(c.block));
        SFX_RECORD r(pass);
        r->blendMode = c.blendMode;
        const DRAW d = Build(&*r, tvxtest::KindBlock(c.block));
        EXPECT_EQ(Own(d), c.own);
        EXPECT_EQ(d.changes, c.state);
        EXPECT_EQ(d.flags, 33);
    }
}

TEST_F(PassSfx, TheParticleBufferAndTheOffsetFlags)
{
    // The flags add up from parts: 33 in the scene and 65 in the particle buffer, each with 8 more
    // when there are offsets to draw, which gives 41 and 73. Offsets come from a background
    // texture, or from the effect's own distortion when affectedBySelfDistortion is set; that
    // switch without a distortion texture adds nothing.
    txmTEXTURE* offsets = Make("offsets");
    txmTEXTURE* own = Make("own_nm");
    const struct {
        const char* what;
        bool particle;
        txmTEXTURE* background;
        txmTEXTURE* distort;
        bool self;
        uint8_t flags;
    } cases[] = {
        {"particle", true, nullptr, nullptr, false, 65},
        {"particle with background offsets", true, offsets, nullptr, false, 73},
        {"scene with background offsets", false, offsets, nullptr, false, 41},
        {"own distortion driving the offsets", false, nullptr, own, true, 41},
        {"own distortion alone", false, nullptr, own, false, 33},
        {"self-distortion without a texture", false, nullptr, nullptr, true, 33},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The mode must not matter to the flags, nor to the blending in the particle buffer.
        for (uint8_t mode : {vidSFX_BLEND_BLEND, vidSFX_BLEND_ADD, vidSFX_BLEND_ADD_SMOOTH}) {
            SFX_RECORD r(pass);
            r->blendMode = mode;
            r->particle = c.particle;
            r->distortBackground.texture.Assign(c.background);
            r->distortBackground.affectedBySelfDistortion = c.self;
            r->distort.distortTexture.Assign(c.distort);
            const DRAW d = Build(&*r);
            EXPECT_EQ(d.flags, c.flags);
            if (!c.particle)
                continue;
            // The particle buffer replaces the blending of each mode, and the gamma write stays on
            // even for the additive modes that turn it off in the scene.
            EXPECT_EQ(d.state.blend, 7);
            EXPECT_EQ(d.state.alphaBlend, 6);
            EXPECT_EQ(d.state.gammaWrite, 1);
            EXPECT_TRUE(d.Has("SFX_PARTICLE_BUF"));
        }
    }
}

// Soft Z in every block, its near fade and the remaining features only in
// the main block; the fresnel fade in every block, its edge form only in
// the main block.
TEST_F(PassSfx, FeatureDefinesByBlock)
{
    // blendMode isn't set, so the record has its default, "add". That is why the additive define
    // leads the list for the main block and is absent in the other blocks.
    SFX_RECORD r(pass);
    r->softZ.enabled = 1;
    r->softZ.nearEnabled = 1;
    r->softFreshnel.enabled = 1;
    r->distort.distortTexture.Assign(Make("swirl_nm"));
    r->layerSecond.texture.Assign(Make("layer"));
    r->layerSecond.blendMode = vidSFX_LAYER_ADD;
    r->layerSecond.alphaSource = vidSFX_ALPHA_BASE_LAYER_INVERSE;
    r->animationFrameBlend = 1;
    // The list is compared in order, so this also fixes the order in which the pass adds its
    // defines.
    EXPECT_EQ(Own(Build(&*r)), (Names{"SFX_BLEND_ADD_NO_ALPHA", "SFX_SOFT_Z", "SFX_SOFT_Z_NEAR", "SFX_SOFT_FRESNEL",
                                      "SFX_DISTORT", "SFX_SECOND_LAYER", "SFX_SECOND_LAYER_ADD",
                                      "SFX_SECOND_LAYER_ALPHA_SRC_INV_BASE", "SFX_BLEND_FRAMES"}));
    for (uint8_t block : {vidBLOCK_DEPTH, vidBLOCK_SHADOW_MAP, vidBLOCK_DUDV})
        EXPECT_EQ(Own(Build(&*r, tvxtest::KindBlock(block))), (Names{"SFX_SOFT_Z", "SFX_SOFT_FRESNEL"})) << int(block);

    // The edge form; a multiplied layer sets only its own define, and the
    // alpha source counts for an added layer alone.
    r->softFreshnel.edge = 1;
    // The alpha source stays at the inverse value set above, which shows that a multiplied layer
    // ignores it.
    r->layerSecond.blendMode = vidSFX_LAYER_MUL;
    const DRAW d = Build(&*r);
    EXPECT_TRUE(d.Has("SFX_EDGE_FRESNEL"));
    EXPECT_FALSE(d.Has("SFX_SOFT_FRESNEL"));
    EXPECT_TRUE(d.Has("SFX_SECOND_LAYER"));
    EXPECT_FALSE(d.Has("SFX_SECOND_LAYER_ADD"));
    EXPECT_FALSE(d.Has("SFX_SECOND_LAYER_ALPHA_SRC_INV_BASE"));
    // With the edge form chosen, the soft define is gone as well, and since the edge define
    // belongs to the main block, the offsets block is left with no fresnel define.
    EXPECT_TRUE(Own(Build(&*r, tvxtest::KindBlock(vidBLOCK_DUDV))) == (Names{"SFX_SOFT_Z"}));
}

// Alpha kill from the base texture, the depth test and culling of the
// record, the object's depth biases.
TEST_F(PassSfx, StateFromTheTextureAndTheObject)
{
    SFX_RECORD r(pass);
    r->blendMode = vidSFX_BLEND_BLEND;
    // The 90 given with the texture becomes the alpha reference below: the cut-off comes from the
    // texture and not from the record.
    r->tex.Assign(Make({"killed", "MAK", 90}));
    r->zTest = 0;
    r->noCull = 1;
    // -0.5 and -2 are exact as floats, so they print as the short texts expected below.
    object.z_bias = -0.5f;
    object.z_bias_ss = -2.0f;
    const DRAW d = Build(&*r);
    EXPECT_EQ(d.changes, (Names{"alphaKill=1", "alphaRef=90", "zWrite=0", "zTest=0", "depthBias=-0.5", "slopeBias=-2",
                                "cull=0", "blend=3", "alphaBlend=0"}));
    EXPECT_TRUE(d.Has("COMMON_ALPHA_KILL"));
    // A texture of the other kind must leave alpha kill off, although the record is otherwise the
    // same.
    r->tex.Assign(Make({"blended", "MT"}));
    EXPECT_FALSE(Build(&*r).state.alphaKill);
}

TEST_F(PassSfx, StreamsFromTheGeometryAndTheFresnel)
{
    // Vertex colour with compressed texture coordinates adds 40000000 to the first word and 200 to
    // the second; noVertexColor drops the colour although the geometry has it. The compressed
    // normal flag counts only together with the normal flag itself, and normals kept in the fourth
    // position component ask for 8000 in place of 3000.
    const struct {
        uint32_t geom;
        bool fresnel, noVertexColor;
        const char* words;
    } cases[] = {
        // Texture coordinates 0 always.
        {0, false, false, "00000001 00000010"},
        {vidPASS_GEOM_COL0 | vidPASS_GEOM_COMPR_TEX, false, false, "40000001 00000210"},
        {vidPASS_GEOM_COL0, false, true, "00000001 00000010"},
        // Normals only for the fresnel term.
        {vidPASS_GEOM_NORM | vidPASS_GEOM_COMPR_NORM, false, false, "00000001 00000010"},
        {vidPASS_GEOM_NORM | vidPASS_GEOM_COMPR_NORM, true, false, "00003001 00000010"},
        {vidPASS_GEOM_COMPR_NORM, true, false, "00000001 00000010"},
        {vidPASS_GEOM_NORM | vidPASS_GEOM_NORM_IN_VERT4 | vidPASS_GEOM_COMPR_NORM, true, false, "00008001 00000010"},
        // The position rule: compressed positions too.
        {vidPASS_GEOM_COMPR_VERT, false, false, "00000009 00000010"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        SFX_RECORD r(pass);
        r->softFreshnel.enabled = c.fresnel;
        r->noVertexColor = c.noVertexColor;
        // The object belongs to the fixture and is shared by the rows, so each row sets the whole
        // geometry word anew.
        object.geom = c.geom;
        EXPECT_EQ(tvxtest::StreamWords(Build(&*r).streams), c.words);
    }
}

// c40: the emissive intensity and the soft fades; the depth bound for
// them only, from the particle buffer inside it.
TEST_F(PassSfx, SoftFadesAndTheirDepth)
{
    // A local driver is made the global one for this test. The global pointer must be cleared
    // before the function ends, or it would point at a destroyed object.
    vidDRIVER video;
    vidSetDriver(&video);
    video.SetParticleDepth(Make("particle_depth"));
    driver->GetSettings()->floatTarget = Make("scene_depth");
    // c40 holds the emissive intensity, the reciprocal of each fade range, and the fresnel power.
    // Ranges of 2 and 4 give 0.5 and 0.25. A fade that is off while the other is on gets 2000000;
    // with both off the pair is 0 and 1, and no depth is bound.
    const struct {
        const char* what;
        bool enabled, nearEnabled, particle;
        Floats c40;
        Names depth;
    } cases[] = {
        {"off", false, false, false, {1.5f, 0, 1, 3}, {}},
        {"near only", false, true, false, {1.5f, 2000000, 0.25f, 3}, {"4:scene_depth/7"}},
        {"depth only", true, false, false, {1.5f, 0.5f, 2000000, 3}, {"4:scene_depth/7"}},
        {"both in the particle buffer", true, true, true, {1.5f, 0.5f, 0.25f, 3}, {"4:particle_depth/7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SFX_RECORD r(pass);
        r->emissive.intensity = 1.5f;
        r->softFreshnel.power = 3;
        // In order: the depth fade's switch and range, then the near fade's switch and range.
        r->softZ = {c.enabled, 2.0f, c.nearEnabled, 4.0f};
        r->particle = c.particle;
        Constants(&*r);
        EXPECT_EQ(PS(40), c.c40);
        EXPECT_EQ(DepthBinds(), c.depth);
    }
    // Outside the particle buffer's drawing its depth is null.
    video.SetParticleDepth(nullptr);
    SFX_RECORD r(pass);
    r->softZ.enabled = 1;
    r->particle = 1;
    Constants(&*r);
    // The pass doesn't fall back to the scene's depth, although that is still set: it binds null
    // at sampler 4.
    EXPECT_EQ(DepthBinds(), Names{"4:/7"});
    // The settings outlive this test body, so the texture is taken out of them here.
    driver->GetSettings()->floatTarget = nullptr;
    vidSetDriver(nullptr);
}

// The adaptive factor follows the luminance of the camera being drawn,
// limited to 0.25-4.
TEST_F(PassSfx, AdaptiveIntensityOfTheDrawnCamera)
{
    vidREND_DRIVER render;
    // Must match the index written in cameraLuminance below, as the pass reads the luminance of
    // the current camera.
    render.currentCamera = 3;
    // The factor is luminance / reference with a reference of 0.6: 0.3 gives 0.5, 0.1 gives 0.17
    // and is raised to 0.25, 3.0 gives 5 and is cut to 4, 0.6 gives 1.
    const struct {
        float luminance;
        float factor;
    } cases[] = {{0.3f, 0.5f}, {0.1f, 0.25f}, {3.0f, 4.0f}, {0.6f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.luminance);
        gsrHDR_STATE hdr;
        hdr.cameraLuminance[3] = c.luminance;
        gsrSetHdrState(hdr);
        SFX_RECORD r(pass);
        r->emissive.intensity = 2.0f;
        r->emissive.adaptiveIntensity = {1, 0.6f};
        Constants(&*r);
        EXPECT_NEAR(PS(40)[0], 2.0f * c.factor, 1e-6f);
        // c21 repeats the intensity.
        EXPECT_EQ(VS(21)[0], PS(40)[0]);
        // Switched off, the factor drops out and the intensity stays 2.0 at each of the
        // luminances.
        r->emissive.adaptiveIntensity.enable = 0;
        Constants(&*r);
        EXPECT_EQ(PS(40)[0], 2.0f);
    }
    // A reference of 0 over a luminance of 0 gives the low limit, not NaN.
    EXPECT_EQ(vidSfxLimitIntensityFactor(0.0f / 0.0f), 0.25f);
    // A reference of 0 under a positive luminance gives infinity, which takes the upper limit. NaN
    // compares false with every number, so the order and direction of the comparisons in the limit
    // decide where it ends; rewriting them can change the 0.25 above.
    EXPECT_EQ(vidSfxLimitIntensityFactor(1.0f / 0.0f), 4.0f);
}

// c37 by blend mode with an instance's opacity and colour, unless its hide
// word keeps the colour out; c18 the flip-book's object colour.
TEST_F(PassSfx, TintWithTheInstance)
{
    m3dOBJECT* o = Instance();
    o->geom->opacity = 0.5f;
    o->geom->constantColor = 0x80FF8000u;   // alpha 128, red 255, green 128, blue 0
    // From a tint of 0.2, 0.4, 0.6, 0.8: "add" scales red, green and blue by opacity and colour,
    // so green is 0.4 * 0.5 * 128 / 255, and leaves alpha alone. "blend" puts the opacity into
    // alpha, 0.8 * 0.5 = 0.4. "add_smooth" takes the colour but not the opacity. With the colour
    // kept out the opacity still counts. c18 has the object's colour when frames are blended and
    // an instance is given, and ones in the other rows.
    const struct {
        const char* what;
        uint8_t blendMode;
        bool withInstance, colourKeptOut, frames;
        Floats c37;
        Floats c18;
    } cases[] = {
        {"no instance", vidSFX_BLEND_ADD, false, false, true, {0.2f, 0.4f, 0.6f, 0.8f}, {1, 1, 1, 1}},
        {"add", vidSFX_BLEND_ADD, true, false, false, {0.1f, 0.2f * 128 / 255, 0, 0.8f}, {1, 1, 1, 1}},
        {"blend",
         vidSFX_BLEND_BLEND,
         true,
         false,
         true,
         {0.2f, 0.4f * 128 / 255, 0, 0.4f},
         {1, 128.0f / 255, 0, 128.0f / 255}},
        {"add_smooth", vidSFX_BLEND_ADD_SMOOTH, true, false, false, {0.2f, 0.4f * 128 / 255, 0, 0.8f}, {1, 1, 1, 1}},
        {"colour kept out", vidSFX_BLEND_ADD, true, true, false, {0.1f, 0.2f, 0.3f, 0.8f}, {1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SFX_RECORD r(pass);
        r->blendMode = c.blendMode;
        r->animationFrameBlend = c.frames;
        const float tint[4] = {0.2f, 0.4f, 0.6f, 0.8f};
        std::copy(tint, tint + 4, r->tint);
        // The instance is shared by the rows, so the word is written each time, also to clear it.
        o->hideFlags = c.colourKeptOut ? m3dHIDE_NO_EFFECT_TINT : 0;
        Constants(&*r, c.withInstance ? o : nullptr);
        const Floats c37 = PS(37);
        const Floats c18 = VS(18);
        // Stops the test before the loop indexes a register that was never written, whose list
        // would be shorter than four.
        ASSERT_EQ(c37.size(), 4u);
        ASSERT_EQ(c18.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(c37[i], c.c37[i], 1e-6f) << i;
            EXPECT_NEAR(c18[i], c.c18[i], 1e-6f) << i;
        }
    }
}

// The base texture's alpha flag in c42, the layer's and distortion's
// registers and binds, the bloom share, animation and fog.
TEST_F(PassSfx, TexturesAndTheirRegisters)
{
    // The first component of c42 is 1 for the plain texture and 0 for the "MT" and "MAK" ones, and
    // also for no texture, when the white one is bound instead.
    txmTEXTURE* plain = Make("plain");
    txmTEXTURE* mt = Make({"mt", "MT"});
    txmTEXTURE* mak = Make({"mak", "MAK"});
    const struct {
        txmTEXTURE* tex;
        const char* bind;
        float alpha;
    } bases[] = {{nullptr, "3:__white__/1", 0}, {plain, "3:plain/1", 1}, {mt, "3:mt/1", 0}, {mak, "3:mak/1", 0}};
    for (const auto& b : bases) {
        SCOPED_TRACE(b.bind);
        SFX_RECORD r(pass);
        r->tex.Assign(b.tex);
        r->animPeriod = 0;
        Constants(&*r);
        EXPECT_EQ(PS(42), (Floats{b.alpha, 0, 0, 0}));
        // Without a second layer c22 repeats c42; w 0 for a still effect.
        EXPECT_EQ(VS(22), (Floats{b.alpha, 0, 0, 0}));
        // Without a distortion texture sampler 5 is still bound, to null, and comes before the
        // base texture.
        EXPECT_EQ(Binds(), (Names{"5:/3", b.bind}));
    }

    gsFRAME_STATE::SetGameTime(4.0f);
    gsrHDR_STATE hdr;
    hdr.bloomScale = 2.0f;
    gsrSetHdrState(hdr);
    // Nearly every field gets a value of its own, so a register that took the wrong field would
    // show.
    SFX_RECORD r(pass);
    r->tex.Assign(plain);
    r->layerSecond.texture.Assign(Make("layer"));
    r->layerSecond.textureScaleX = 2;
    r->layerSecond.textureScaleY = 3;
    r->layerSecond.speedScale = 0.5f;
    r->distort.distortTexture.Assign(Make("swirl_nm"));
    r->distort.speedScale = 0.25f;
    r->distort.distortTextureScaleX = 4;
    r->distort.distortTextureScaleY = 5;
    r->distort.distortionScale = 0.75f;
    r->distortBackground.texture.Assign(Make("offsets"));
    r->distortBackground.strength = 6;
    r->distortBackground.textureScaleX = 7;
    r->distortBackground.textureScaleY = 8;
    r->distortBackground.textureSpeedScale = 9;
    r->scrollSpeedScale = 1.5f;
    r->animPeriod = 0.5f;
    r->disableFog = 1;
    r->emissive.bloomIntensity = 0.4f;
    r->softFreshnel.edgeHighlightIntensity = 2.5f;
    Constants(&*r);
    // Each texture has a fixed sampler: distortion 5, base 3, second layer 6, bound in this order.
    EXPECT_EQ(Binds(), (Names{"5:swirl_nm/3", "3:plain/1", "6:layer/3"}));
    EXPECT_EQ(VS(20), (Floats{4, 5, 1.5f, 0.25f}));
    EXPECT_EQ(VS(21), (Floats{1, 2, 0, 1}));
    EXPECT_EQ(VS(22), (Floats{2, 3, 0.5f, 1}));
    // The bloom share is the record's 0.4 as it stands; the HDR stage's scale of 2 isn't applied
    // until explicit bloom is set.
    EXPECT_EQ(PS(41), (Floats{0.75f, 0.4f, 2.5f, 0}));

    // The offsets block takes the background group, unless the effect's
    // own distortion drives the offsets; explicit bloom takes the HDR
    // stage's scale at 1.25.
    r->emissive.explicitBloom = 1;
    // The same record in the offsets block: scales 7 and 8, speed 9 and strength 6 come from the
    // background group, while the scroll speed 1.5 is common to both. The bloom becomes 2 * 0.4 *
    // 1.25 = 1.
    Constants(&*r, nullptr, tvxtest::KindBlock(vidBLOCK_DUDV));
    EXPECT_EQ(Binds()[0], "5:offsets/3");
    EXPECT_EQ(VS(20), (Floats{7, 8, 1.5f, 9}));
    ASSERT_EQ(PS(41).size(), 4u);
    EXPECT_EQ(PS(41)[0], 6.0f);
    EXPECT_NEAR(PS(41)[1], 2.0f * 0.4f * 1.25f, 1e-6f);
    // The background texture is still assigned, so this shows that the effect's own distortion
    // goes before it: the texture and the scale of 0.75 are its own again.
    r->distortBackground.affectedBySelfDistortion = 1;
    Constants(&*r, nullptr, tvxtest::KindBlock(vidBLOCK_DUDV));
    EXPECT_EQ(Binds()[0], "5:swirl_nm/3");
    EXPECT_EQ(PS(41)[0], 0.75f);
}

TEST_F(PassSfx, RecordReadsWithFallbacksAndOverrides)
{
    txmTEXTURE* base = Make("fx_base");
    txmTEXTURE* normal = Make("fx_base_nm");
    // The defaults, for contrast with the read below: a new record tests depth and has a soft
    // range of 1, and a text that omits both keys turns them to 0.
    SFX_RECORD fresh(pass);
    EXPECT_EQ(fresh->blendMode, vidSFX_BLEND_ADD);
    EXPECT_EQ(fresh->zTest, 1);
    EXPECT_EQ(fresh->softZ.range, 1.0f);
    EXPECT_EQ(fresh->layerSecond.alphaSource, vidSFX_ALPHA_ONE);

    // Absent keys read false or 0; "tex" naming nothing takes the base
    // name, the distortion textures the base name with "_nm", the second
    // layer nothing.
    SFX_RECORD r(pass);
    // The last argument is the base name from which the missing textures are named: "fx_base" and
    // "fx_base_nm", both made above so that the result can be compared by pointer. An empty name
    // and "none" count alike as no texture.
    ASSERT_TRUE(pass.ReadParams(&*r,
                                tvxtest::KindParse("blendMode = \"add_smooth\"\n"
                                                   "layerSecond { texture = \"none\" ; blendMode = \"add\" ; "
                                                   "alphaSource = \"other\" }\n"
                                                   "distort { distortTexture = \"none\" }\n"
                                                   "distortBackground { texture = \"\" }\n"
                                                   "softZ { enabled = true }\n"
                                                   "tex = \"none\"\n"),
                                nullptr, "fx_base"));
    EXPECT_EQ(r->blendMode, vidSFX_BLEND_ADD_SMOOTH);
    EXPECT_EQ(r->zTest, 0);
    EXPECT_EQ(r->softZ.range, 0.0f);
    EXPECT_EQ(r->emissive.intensity, 0.0f);
    EXPECT_EQ(r->tex.Get(), base);
    EXPECT_EQ(r->distort.distortTexture.Get(), normal);
    EXPECT_EQ(r->distortBackground.texture.Get(), normal);
    EXPECT_EQ(r->layerSecond.texture.Get(), nullptr);
    EXPECT_EQ(r->layerSecond.blendMode, vidSFX_LAYER_ADD);
    EXPECT_EQ(r->layerSecond.alphaSource, vidSFX_ALPHA_BASE_LAYER_INVERSE);   // an unknown name: the first

    // Each required key missing stops the read there.
    const struct {
        const char* text;
        const char* what;
    } missing[] = {
        {"", "blendMode"},
        {"blendMode = \"add\"\nlayerSecond { blendMode = \"add\" ; alphaSource = \"one\" }\n", "layer texture"},
        {"blendMode = \"add\"\nlayerSecond { texture = \"\" ; alphaSource = \"one\" }\n", "layer blend"},
        {"blendMode = \"add\"\nlayerSecond { texture = \"\" ; blendMode = \"mul\" }\n", "layer alpha"},
        {"blendMode = \"add\"\nlayerSecond { texture = \"\" ; blendMode = \"mul\" ; alphaSource = \"one\" }\n",
         "distortTexture"},
        {"blendMode = \"add\"\nlayerSecond { texture = \"\" ; blendMode = \"mul\" ; alphaSource = \"one\" }\n"
         "distort { distortTexture = \"\" }\n",
         "background texture"},
    };
    for (const auto& m : missing) {
        SFX_RECORD partial(pass);
        EXPECT_FALSE(pass.ReadParams(&*partial, tvxtest::KindParse(m.text), nullptr, "")) << m.what;
    }
    // A missing "tex": what came before it read, nothing after it.
    SFX_RECORD late(pass);
    std::string withoutTex = SfxText("particle = true\nnoVertexColor = true\n");
    // The text cut out is nine characters long, counting its line end. If SfxText wrote the line
    // differently, find would give npos and erase would throw.
    withoutTex.erase(withoutTex.find("tex = \"\"\n"), 9);
    EXPECT_FALSE(pass.ReadParams(&*late, tvxtest::KindParse(withoutTex), nullptr, ""));
    // Both keys stand after the place of "tex" in the text, yet one is read and the other isn't:
    // the pass's own order of reading decides, not the order in the text.
    EXPECT_EQ(late->particle, 1);
    EXPECT_EQ(late->noVertexColor, 0);
}

TEST_F(PassSfx, OverridesFromThePropertyText)
{
    // An entry is a property's full name, then the word "value" and the value on lines of their
    // own, with a blank line between entries. The last entry has a name and no value, and such a
    // flag reads as set.
    const std::string text = "vid.sdr.sfx.emissive.adaptiveIntensity.referenceAvgLum\nvalue\n0.3\n\n"
                             "vid.sdr.sfx.tint\nvalue\n255 51 0 102\n\n"
                             "vid.sdr.sfx.particle\n";
    objPROP_TEXT overrides{dsSTRING(text.c_str())};
    SFX_RECORD r(pass);
    ASSERT_TRUE(
        pass.ReadParams(&*r, tvxtest::KindParse(SfxText("emissive { adaptiveIntensity { referenceAvgLum = 0.9 } }\n")),
                        &overrides, ""));
    // The section says 0.9 and the override 0.3, so the override goes before the key that is
    // present.
    EXPECT_FLOAT_EQ(r->emissive.adaptiveIntensity.referenceAvgLum, 0.3f);
    // The override's tint is in bytes and is divided by 255: 255 gives 1, 51 gives 0.2, 102 gives
    // 0.4.
    EXPECT_NEAR(r->tint[0], 1.0f, 1e-6f);
    EXPECT_NEAR(r->tint[1], 0.2f, 1e-6f);
    EXPECT_NEAR(r->tint[3], 0.4f, 1e-6f);
    EXPECT_EQ(r->particle, 1);
}

TEST_F(PassSfx, WrittenRecordsReadBackAndCompare)
{
    txmTEXTURE* tex = Make("fx");
    txmTEXTURE* layer = Make("fx_layer");
    // The fields are given values so that a key lost in writing, or read under another name, makes
    // the comparison fail.
    SFX_RECORD full(pass);
    full->blendMode = vidSFX_BLEND_BLEND;
    full->alphaKillSmooth = {1, 0.2f};
    // The braces fill each group in the order in which its fields are declared, so moving a field
    // in the struct changes what these lines set without an error from the compiler.
    full->emissive = {3, 0.5f, {1, 0.4f}, 1};
    full->softZ = {1, 2, 1, 3};
    full->softFreshnel = {1, 1, 4, 5};
    full->animPeriod = 0.5f;
    full->layerSecond.texture.Assign(layer);
    full->layerSecond.blendMode = vidSFX_LAYER_ADD;
    full->layerSecond.alphaSource = vidSFX_ALPHA_BASE_LAYER_INVERSE;
    full->distortBackground.strength = 7;
    full->disableFog = 1;
    full->tex.Assign(tex);
    full->noVertexColor = 1;
    psSECTION written;
    written.Create();
    ASSERT_TRUE(pass.WriteParams(written, &*full));
    SFX_RECORD again(pass);
    ASSERT_TRUE(pass.ReadParams(&*again, written, nullptr, ""));
    // Nonzero means equal.
    EXPECT_NE(pass.CompareParams(&*full, &*again), 0);
    EXPECT_EQ(again->disableFog, 1);
    EXPECT_EQ(again->layerSecond.texture.Get(), layer);

    // Tints within the tolerance compare equal, any other field apart not.
    const struct {
        const char* what;
        void (*change)(vidPASS_SFX_PARAMS&);
        bool same;
    } cases[] = {
        {"tint by 0.0000005", [](vidPASS_SFX_PARAMS& p) { p.tint[1] += 0.0000005f; }, true},
        {"tint by 0.00001", [](vidPASS_SFX_PARAMS& p) { p.tint[1] += 0.00001f; }, false},
        {"smoothness", [](vidPASS_SFX_PARAMS& p) { p.alphaKillSmooth.smoothness += 0.0000001f; }, false},
        {"reference", [](vidPASS_SFX_PARAMS& p) { p.emissive.adaptiveIntensity.referenceAvgLum = 0.5f; }, false},
        {"background strength", [](vidPASS_SFX_PARAMS& p) { p.distortBackground.strength = 1; }, false},
        {"second layer", [](vidPASS_SFX_PARAMS& p) { p.layerSecond.texture.Assign(nullptr); }, false},
        {"vertex colour", [](vidPASS_SFX_PARAMS& p) { p.noVertexColor = 0; }, false},
    };
    for (const auto& c : cases) {
        SFX_RECORD copy(pass);
        // Each row starts from a new copy of the full record, so its change is the one difference.
        pass.CopyParams(&*copy, &*full);
        c.change(*copy);
        EXPECT_EQ(pass.CompareParams(&*full, &*copy) != 0, c.same) << c.what;
    }

    // The textures in their order, null ones skipped.
    full->distort.distortTexture.Assign(Make("fx_nm"));
    vidRESOURCE_COLLECTOR collector;
    pass.CollectResources(collector, &*full);
    // Three of the record's four textures are set: the second layer, the distortion and the base,
    // with the base last. The background texture is null and takes no place in the list.
    ASSERT_EQ(collector.Count(), 3);
    EXPECT_EQ(collector.Get(0), layer);
    EXPECT_EQ(collector.Get(2), tex);
}

}   // namespace
