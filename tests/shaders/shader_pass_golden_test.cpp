// A golden image of each pass kind: a small scene drawn with the pass's own
// record (read as a material or built as the scene pipeline builds it),
// key, render state and SetConstants on the OpenGL device (llvmpipe,
// headless) at 320 x 180 (shader_pass_draw.h), compared within the golden
// tolerance. Each scene makes every register it depends on visible.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/env/services/env_sky_sun.h"
#include "engine/env/services/grs_system.h"
#include "engine/env/services/gs_ssao_view.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_quant_formats.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_light.h"
#include "engine/pass/vid_pass_base.h"
#include "engine/pass/vid_pass_fog.h"
#include "engine/pass/vid_pass_forcefield.h"
#include "engine/pass/vid_pass_glt.h"
#include "engine/pass/vid_pass_glt_tess.h"
#include "engine/pass/vid_pass_grass.h"
#include "engine/pass/vid_pass_hdr.h"
#include "engine/pass/vid_pass_hologram.h"
#include "engine/pass/vid_pass_item_burnout.h"
#include "engine/pass/vid_pass_item_highlight.h"
#include "engine/pass/vid_pass_lava.h"
#include "engine/pass/vid_pass_lava_flow.h"
#include "engine/pass/vid_pass_lightbuffer.h"
#include "engine/pass/vid_pass_motion_blur.h"
#include "engine/pass/vid_pass_particles.h"
#include "engine/pass/vid_pass_radial_blur.h"
#include "engine/pass/vid_pass_rain.h"
#include "engine/pass/vid_pass_scope_effects.h"
#include "engine/pass/vid_pass_sfx.h"
#include "engine/pass/vid_pass_sm_mask.h"
#include "engine/pass/vid_pass_sparks.h"
#include "engine/pass/vid_pass_ssao.h"
#include "engine/pass/vid_pass_stencil_fill.h"
#include "engine/pass/vid_pass_terrain.h"
#include "engine/pass/vid_pass_trail.h"
#include "engine/pass/vid_pass_tree.h"
#include "engine/pass/vid_pass_ui.h"
#include "engine/pass/vid_pass_water.h"
#include "engine/pass/vid_pass_zfill.h"
#include "engine/video/txm_builtin.h"
#include "engine/video/txm_desc.h"
#include "engine/video/vid_light_consts.h"
#include "engine/video/vid_light_tiles.h"
#include "tests/shaders/shader_pass_draw.h"

namespace {

using tvxtest::KIND_RECORD;
using tvxtest::PASS_MATRIX;
using tvxtest::PASS_VERTEX;
using tvxtest::PASS_VIEW;

struct ObjectDestroyer {
    void operator()(m3dOBJECT* o) const { m3dOBJECT::Destroy(o); }
};

class PassGolden : public tvxtest::ShaderPassDraw {
protected:
    void TearDown() override
    {
        if (m_instance && m_instance->geom)
            m_instance->geom->lightData = nullptr;
        m_instance.reset();
        ShaderPassDraw::TearDown();
    }
    // The light buffer's two matrices for the camera at the eye (Camera(0))
    // over the whole target.
    bool LightBufferMatrices(m3dMATR& first, m3dMATR& second) const
    {
        m3dMATR view, projection, viewProjection;
        view.SetIdentity();
        const PASS_MATRIX camera = Camera(0.0f);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                projection.m[i][j] = viewProjection.m[i][j] = camera.m[j][i];
        return BuildLightBufferMatrices(first, second, view, projection, viewProjection, kWidth, kHeight, true);
    }
    // Both matrices into the registers as the scene pipeline loads them:
    // the first in pixel c0-3 and its rows 0-2 again in vertex c22-24 (the
    // world ray and the camera), the second in vertex c20-21.
    void LoadLightBufferMatrices(const m3dMATR& first, const m3dMATR& second)
    {
        m_interface->SetPSConstants(0, &first.m[0][0], 4);
        m_interface->SetVSConstants(20, &second.m[0][0], 2);
        m_interface->SetVSConstants(22, &first.m[0][0], 3);
    }
    // A shadow-mapped light into the first shadow place with its mask
    // channel selector, as the scene pipeline loads them: pixel c10-13 and
    // c4, and the vertex stage's copies in c32-35 and c48.
    void LoadShadowPlace(const vidLIGHT_RECORD& light, const float* channel)
    {
        m_interface->SetPSConstants(10, light.v, 4);
        m_interface->SetPSConstants(4, channel, 1);
        m_interface->SetVSConstants(32, light.v, 4);
        m_interface->SetVSConstants(48, channel, 1);
    }
    // An object instance with geometry (its colour, opacity and light data
    // are what the lit passes read of it).
    m3dOBJECT* Instance()
    {
        if (!m_instance) {
            m_instance.reset(m3dOBJECT::Create());
            EXPECT_TRUE(m_instance->CreateGeometry());
        }
        return m_instance.get();
    }
    // A screen quad whose normal stream carries each corner's view ray per
    // unit of view depth, for a camera at the origin looking along +z with
    // a vertical field of 60 degrees over the target.
    std::vector<PASS_VERTEX> RayQuad(float x0, float y0, float x1, float y1) const
    {
        const float tanY = std::tan(30.0f * 3.14159265f / 180.0f), tanX = tanY * float(kWidth) / float(kHeight);
        std::vector<PASS_VERTEX> q = ScreenQuad(x0, y0, x1, y1);
        for (PASS_VERTEX& v : q) {
            v.normal[0] = (2.0f * (v.position[0] + 0.5f) / float(kWidth) - 1.0f) * tanX;
            v.normal[1] = (1.0f - 2.0f * (v.position[1] + 0.5f) / float(kHeight)) * tanY;
            v.normal[2] = 1.0f;
        }
        return q;
    }
    // Checks the target against the golden of the name.
    void ExpectGolden(const char* name)
    {
        EXPECT_TRUE(tvxtest::MatchesGolden(name, ReadBack())) << tvxtest::GlMessages() << tvxtest::ShaderCompilerLog();
    }

    // The depth pre-pass's targets where the scene depth is read as a
    // float: the normals (packed in 0-1) and the R32F scene depth, both
    // cleared to 0 ("no geometry").
    struct PREPASS {
        tvxtest::IMAGE normals;
        tvxtest::IMAGE depth;
        float Depth(int32_t x, int32_t y) const
        {
            const uint32_t bits = depth.At(x, y);
            float value = 0.0f;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
    };
    // One draw of the pass in the depth block into both pre-pass targets.
    PREPASS DrawPrepass(const vidPASS_KIND& pass, const void* record, const vidPASS_OBJ& object,
                        const std::vector<PASS_VERTEX>& triangles, const PASS_VIEW& view,
                        const m3dOBJECT* instance = nullptr)
    {
        Target(0x00000000u);
        SecondTarget(0x00000000u, D3DFMT_R32F);
        vidRENDER_BLOCK block;
        block.block = vidBLOCK_DEPTH;
        EXPECT_TRUE(Draw(pass, record, object, triangles, view, instance, block)) << pass.GetName();
        return {ReadBack(), ReadBack(m_second)};
    }
    // The pixel holds the normal packed in 0-1 (to the targets' 8 bits) and
    // the view depth; or, with no normal, nothing was drawn there.
    static void ExpectPrepassPixel(const PREPASS& drawn, int32_t x, int32_t y, const float* normal, float depth)
    {
        const uint32_t packed = drawn.normals.At(x, y);
        if (!normal) {
            EXPECT_EQ(packed & 0xFFFFFFu, 0u) << "normal at " << x << ", " << y;
            EXPECT_EQ(drawn.Depth(x, y), 0.0f) << "scene depth at " << x << ", " << y;
            return;
        }
        for (int i = 0; i < 3; ++i) {
            const float channel = float((packed >> (16 - 8 * i)) & 0xFFu) / 255.0f;
            EXPECT_NEAR(channel, normal[i] * 0.5f + 0.5f, 1.5f / 255.0f)
                << "normal component " << i << " at " << x << ", " << y;
        }
        EXPECT_NEAR(drawn.Depth(x, y), depth, depth * 1e-4f) << "scene depth at " << x << ", " << y;
    }

    std::unique_ptr<m3dOBJECT, ObjectDestroyer> m_instance;
    m3dLIGHT_DATA m_light;
};

// The largest difference of one 8-bit channel between two images of one
// size, over the low `bits` of each pixel (24: colour, 32: with alpha).
int32_t WorstChannelDifference(const tvxtest::IMAGE& a, const tvxtest::IMAGE& b, int bits)
{
    int32_t worst = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        for (int shift = 0; shift < bits; shift += 8)
            worst = std::max(worst,
                             std::abs(int32_t((a.pixels[i] >> shift) & 0xFF) - int32_t((b.pixels[i] >> shift) & 0xFF)));
    return worst;
}

// The pixels of an image with some colour (not black whatever their alpha).
int32_t LitPixels(const tvxtest::IMAGE& image)
{
    int32_t lit = 0;
    for (const uint32_t pixel : image.pixels)
        lit += (pixel & 0xFFFFFFu) != 0 ? 1 : 0;
    return lit;
}

// A 4 x 4 checker of four colours.
std::vector<uint32_t> Checker4()
{
    const uint32_t colours[4] = {0xFFE03020u, 0xFF20C040u, 0xFF3050E0u, 0xFFF0F0F0u};
    std::vector<uint32_t> texels(16);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            texels[y * 4 + x] = colours[(x + 2 * y) % 4];
    return texels;
}

TEST_F(PassGolden, Base)
{
    // A material's base record over a screen quad: the checker through the
    // constant colour (c37), multiplied with the vertex colour.
    Texture("checker", 4, 4, Checker4());
    KIND_RECORD<vidPASS_BASE_PARAMS> r(*vidGetPassBase());
    ASSERT_TRUE(r.Read("rgbSrc = \"tex_mul_vert\"\nalphaSrc = \"tex\"\nblendMode = \"none\"\n"
                       "blendModeAlpha = \"none\"\ntex = \"checker\"\ncolorConst = [255, 255, 230, 204]\n"
                       "zTest = false\n"));
    Target();
    std::vector<PASS_VERTEX> quad = ScreenQuad(40, 20, 280, 160);
    for (PASS_VERTEX& v : quad)
        v.colour0 = 0xFFFFFFC0u;
    const uint64_t format = vidFVF_POSITION | vidFVF_POSITION_4 | vidFvfTexture(0) | vidFvfColour(0);
    ASSERT_TRUE(
        Draw(*static_cast<const vidPASS_KIND*>(vidGetPassBase()), r.params, Object(vidOBJ_COORD_SCREEN, format), quad));
    ExpectGolden("pass_base");
}

TEST_F(PassGolden, Ui)
{
    // A UI batch as the UI layer builds it: gouraud colours over the
    // checker, positions in pixels through the transform rows (vc20-21),
    // the texture over the quad from (60, 30) to (260, 150) by the texgen
    // rows (vc22-23), the colour transform (pc40-41).
    Texture("ui_checker", 4, 4, Checker4());
    KIND_RECORD<vidPASS_UI_PARAMS> r(*vidGetPassUi());
    r->colorMode = vidUI_COLOR_GOURAUD_TEXTURE;
    r->blendMode = vidUI_BLEND_OPAQUE;
    r->tex.Assign(m_manager->GetTexture("ui_checker", 0, true));
    const float transform[2][4] = {{2.0f / kWidth, 0.0f, 0.0f, -1.0f}, {0.0f, -2.0f / kHeight, 0.0f, 1.0f}};
    const float texgen[2][4] = {{1.0f / 200.0f, 0.0f, 0.0f, -60.0f / 200.0f},
                                {0.0f, 1.0f / 120.0f, 0.0f, -30.0f / 120.0f}};
    for (int i = 0; i < 4; ++i) {
        r->transformMatrixRow1[i] = transform[0][i], r->transformMatrixRow2[i] = transform[1][i];
        r->texgenMatrixRow1[i] = texgen[0][i], r->texgenMatrixRow2[i] = texgen[1][i];
    }
    const float mul[4] = {0.8f, 0.8f, 0.8f, 1.0f}, add[4] = {25.5f, 0.0f, 25.5f, 0.0f};
    std::copy(mul, mul + 4, r->cxformMul);
    std::copy(add, add + 4, r->cxformAdd);
    Target();
    const uint32_t colours[4] = {0xFFFFFFFFu, 0xFFFF8080u, 0xFF80FF80u, 0xFF8080FFu};
    auto corner = [&](float x, float y, int c) {
        PASS_VERTEX v;
        v.position[0] = x, v.position[1] = y;
        v.colour0 = colours[c];
        return v;
    };
    const PASS_VERTEX a = corner(60, 30, 0), b = corner(260, 30, 1), c = corner(60, 150, 2), d = corner(260, 150, 3);
    ASSERT_TRUE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassUi()), r.params, Object(), {a, b, c, b, d, c}));
    ExpectGolden("pass_ui");
}

TEST_F(PassGolden, Glt)
{
    // A lit-object material on a turned cube, lit by the object's light
    // data alone (its ambient colour, pc42, and the seven ambient rows,
    // pc47-53): a grey base, more light from above (+y) and a little red
    // from the right (+x); the tint (pc37) over the checker.
    Texture("glt_checker", 4, 4, Checker4());
    KIND_RECORD<vidPASS_GLT_PARAMS> r(*vidGetPassGlt());
    ASSERT_TRUE(r.Read(R"(blendMode = "opaque"
tint = [255, 255, 240, 220]
finalCombiner = "combiner_1"
diffuse { model = "lambert" }
specular { model = "none" }
reflection { source = "none" }
tex {
  NM = "" ; specular = "" ; det = "" ; refCube = "" ; heightDetMask = "" ; brightRefMask = ""
  mpMask = "" ; refCubeAuto = "" ; detailDiffuse = "" ; diffOverride = "glt_checker"
  layerOverride = "" ; dirt0Override = ""
}
)"));
    const float rows[7][4] = {{0.15f, 0.3f, 0.0f, 0.1f}, {0.0f, 0.3f, 0.0f, 0.1f}, {0.0f, 0.3f, 0.0f, 0.1f}};
    for (int i = 0; i < 7; ++i)
        std::copy(rows[i], rows[i] + 4, m_light.ambient[i]);
    const float ambient[4] = {0.35f, 0.35f, 0.35f, 0.0f};
    std::copy(ambient, ambient + 4, m_light.ambientColour);
    Instance()->geom->lightData = &m_light;
    Target();
    PASS_VIEW view;
    view.viewProjection = Camera();
    view.world = Turn(25, 35);
    const uint64_t format = vidFVF_POSITION | vidFVF_NORMAL | vidFvfTexture(0);
    ASSERT_TRUE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassGlt()), r.params, Object(vidOBJ_COORD_LOCAL, format),
                     Cube(), view, Instance()));
    ExpectGolden("pass_glt");
}

TEST_F(PassGolden, Hdr)
{
    // The glue step over a known scene and bloom, which the scene
    // pipeline binds (samplers 3 and 4) with its exposure rows (pc28-30);
    // the record's desaturation (pc46) towards its tint (pc47) and its
    // gamma (pc45).
    std::vector<uint32_t> scene(16), bloom(16, 0xFF000000u);
    const uint32_t row[4] = {0x00404040u, 0x00A0A0A0u, 0x00FFFFFFu, 0x00FFFFFFu};
    const uint32_t alpha[4] = {0x00u, 0x00u, 0x02u, 0x08u};
    const uint32_t tints[4] = {0x00FFFFFFu, 0x00FF6060u, 0x0060FF60u, 0x006060FFu};
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            scene[y * 4 + x] = (alpha[x] << 24) | (row[x] & tints[y]);
    bloom[0] = 0xFF302010u;
    KIND_RECORD<vidPASS_HDR_PARAMS> r(*vidGetPassHdr());
    ASSERT_TRUE(r.Read("pass = \"glue_flares\"\ndesatFactor = 0.25\ndesatTint = [255, 230, 242, 255]\n"
                       "desatTintIntensity = 1\napplyGammaRGB = true\ngamma_rgb = [255, 255, 230, 204]\n"));
    Target();
    m_interface->SetTexture(Texture("hdr_scene", 4, 4, scene), 3, 0, -1);
    m_interface->SetTexture(Texture("hdr_bloom", 4, 4, bloom), 4, 0, -1);
    const float exposure[3][4] = {
        {1.0f, 1.0f, 1.0f / 16.0f, 16.0f}, {0.0f, 0.0f, 64.0f, 256.0f}, {0.0027f, 0.0067f, 0.0006f, -0.01f}};
    m_interface->SetPSConstants(28, exposure[0], 3);
    ASSERT_TRUE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassHdr()), r.params, Object(), FullScreen()));
    ExpectGolden("pass_hdr");
}

// The glue step of a black bloom adds none and reads none: drawn with a
// bright bloom bound it gives the picture of the plain glue step over a
// black bloom, which differs from that step over the bright one.
TEST_F(PassGolden, TheGlueStepOfABlackBloomGivesTheStepOverABlackBloom)
{
    std::vector<uint32_t> scene(16);
    for (uint32_t i = 0; i < 16; ++i)
        scene[i] = ((i % 4 == 3 ? 0x06u : 0u) << 24) | (0x101010u * (i + 1));
    txmTEXTURE* frame = Texture("glue_black_scene", 4, 4, scene);
    txmTEXTURE* black = Texture("glue_black_bloom", 4, 4, std::vector<uint32_t>(16, 0xFF000000u));
    txmTEXTURE* bright = Texture("glue_bright_bloom", 4, 4, std::vector<uint32_t>(16, 0xFF406080u));
    const float exposure[3][4] = {
        {1.0f, 1.0f, 1.0f / 16.0f, 16.0f}, {0.0f, 0.0f, 64.0f, 256.0f}, {0.0027f, 0.0067f, 0.0006f, -0.01f}};
    auto glue = [&](txmTEXTURE* bloom, bool blackBloom) {
        KIND_RECORD<vidPASS_HDR_PARAMS> r(*vidGetPassHdr());
        r->pass = vidHDR_GLUE_FLARES;
        r->blackBloom = blackBloom ? 1 : 0;
        Target();
        m_interface->SetTexture(frame, 3, 0, -1);
        m_interface->SetTexture(bloom, 4, 0, -1);
        m_interface->SetPSConstants(28, exposure[0], 3);
        EXPECT_TRUE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassHdr()), r.params, Object(), FullScreen()))
            << tvxtest::GlMessages();
        return ReadBack();
    };
    const tvxtest::IMAGE overBlack = glue(black, false);
    EXPECT_EQ(glue(bright, true).pixels, overBlack.pixels);
    EXPECT_NE(glue(bright, false).pixels, overBlack.pixels);
}

// Fills the first four floats of a record's vector.
void Set4(float* out, float x, float y, float z, float w) { out[0] = x, out[1] = y, out[2] = z, out[3] = w; }

// A sphere of the radius about the origin in rings of latitude, its
// texture set 0 (longitude, latitude) over 0-1.
std::vector<PASS_VERTEX> Sphere(float radius, int rings = 12, int segments = 24)
{
    auto point = [&](int ring, int segment) {
        const float lat = 3.14159265f * (float(ring) / float(rings) - 0.5f);
        const float lon = 2.0f * 3.14159265f * float(segment) / float(segments);
        PASS_VERTEX v;
        v.position[0] = radius * std::cos(lat) * std::sin(lon);
        v.position[1] = radius * std::sin(lat);
        v.position[2] = radius * std::cos(lat) * std::cos(lon);
        v.tex[0][0] = float(segment) / float(segments) * 4.0f;
        v.tex[0][1] = float(ring) / float(rings) * 2.0f;
        return v;
    };
    std::vector<PASS_VERTEX> vertices;
    for (int ring = 0; ring < rings; ++ring)
        for (int segment = 0; segment < segments; ++segment) {
            const PASS_VERTEX a = point(ring, segment), b = point(ring, segment + 1), c = point(ring + 1, segment),
                              d = point(ring + 1, segment + 1);
            vertices.insert(vertices.end(), {a, b, c, b, d, c});
        }
    return vertices;
}

// A scattering table as the sky stores it: each colour channel's value
// (byte / 255) as the byte of its square root, which the sky squares back.
std::vector<uint32_t> ScatterTable(const std::vector<uint32_t>& values)
{
    std::vector<uint32_t> roots(values);
    for (uint32_t& texel : roots)
        for (int shift = 0; shift < 24; shift += 8) {
            const double root = std::sqrt(double(texel >> shift & 0xFF) / 255.0);
            texel = (texel & ~(0xFFu << shift)) | uint32_t(std::lround(255.0 * root)) << shift;
        }
    return roots;
}

TEST_F(PassGolden, Fog)
{
    PASS_VIEW view;
    view.viewProjection = Camera(0.0f);
    const vidPASS_KIND& fog = *static_cast<const vidPASS_KIND*>(vidGetPassFog());
    Target(0xFF000000u);

    // The sky: scattering lookups at the sphere's texture coordinates, a cloud
    // texture, the sun disc and flare ahead to the left; the scene depth
    // holds geometry in the third eighth of the screen.
    m_interface->GetSettings()->floatTarget = FloatTexture("fog_scene_depth", 8, 1, {0, 0, 3, 0, 0, 0, 0, 0});
    KIND_RECORD<vidPASS_FOG_PARAMS> sky(fog);
    sky->pass = vidFOG_PASS_SKY;
    sky->tex1.Assign(Texture("fog_rayleigh", 8, 8, ScatterTable(Ramp(8, 8, 0xFF2040A0u, 0xFF80A0FFu)), true));
    sky->tex2.Assign(Texture("fog_mie", 8, 8, ScatterTable(Ramp(8, 8, 0xFF201008u, 0xFFFFD0A0u)), true));
    sky->tex3.Assign(Texture("fog_clouds", 4, 4, Checker(4, 4, 0xFF000000u, 0xFF606060u), true));
    const float sun[3] = {-0.6f, 0.15f, 1.0f};
    const float norm = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
    Set4(sky->skySunDir, -sun[0] / norm, -sun[1] / norm, -sun[2] / norm, 0.0f);
    Set4(sky->skyRayleighFactor, 0.12f, 0.2f, 0.45f, 0.0f);
    Set4(sky->skyRayleighFactor2, 0.3f, 0.3f, 0.35f, 0.0f);
    Set4(sky->skyMieFactor, 0.1f, 0.08f, 0.06f, 0.0f);
    const float g = 0.7f;
    Set4(sky->skyMiePhase, 1.5f * (1 - g * g) / (2 + g * g), 1 + g * g, 2 * g, 0.0f);
    Set4(sky->sunFlare.discColor, 1.0f, 0.9f, 0.6f, 1.0f);
    sky->sunFlare.discIntens = 2.0f;
    sky->sunFlare.discSize = 50.0f;
    Set4(sky->sunFlare.flareColor, 1.0f, 0.6f, 0.3f, 1.0f);
    sky->sunFlare.flareIntens = 0.3f;
    sky->sunFlare.flareSize = 20.0f;
    sky->skyTextureIntensity = 0.3f;
    Set4(sky->fogParams, 0.1f, 0.0f, 0.0f, 0.0f);
    Set4(sky->fogColor, 0.7f, 0.7f, 0.75f, 1.0f);
    sky->skyOutscatterFromFog = 1;
    ASSERT_TRUE(
        Draw(fog, sky.params, Object(vidOBJ_COORD_LOCAL, vidFVF_POSITION | vidFvfTexture(0)), Sphere(5.0f), view));

    // The distant fog into the top right quarter: the scene's depth rises
    // from 1 to 9 across it, the ambient occlusion baked into alpha.
    KIND_RECORD<vidPASS_FOG_PARAMS> distant(fog);
    distant->pass = vidFOG_PASS_DIST_MASK;
    std::vector<float> depths(8);
    for (int i = 0; i < 8; ++i)
        depths[size_t(i)] = 1.0f + float(i);
    distant->tex1.Assign(FloatTexture("fog_depth_ramp", 8, 1, depths));
    distant->tex2.Assign(Texture("fog_ssao", 2, 2, Checker(2, 2, 0x99999999u, 0xFFFFFFFFu)));
    Set4(distant->fogParams, 0.15f, 0.5f, 0.02f, 0.9f);
    const uint64_t rays = vidFVF_POSITION | vidFVF_POSITION_4 | vidFVF_NORMAL | vidFvfTexture(0);
    ASSERT_TRUE(Draw(fog, distant.params, Object(vidOBJ_COORD_SCREEN, rays), RayQuad(160, 0, 320, 90), view));

    // A fog volume seen from outside, its box 1.5 units in half size 6
    // units ahead and a unit down; the scene holds an object inside it on
    // the right, the box's back faces are at depth 7.5.
    KIND_RECORD<vidPASS_FOG_PARAMS> volume(fog);
    volume->pass = vidFOG_PASS_VOLUME_MASK;
    volume->tex1.Assign(FloatTexture("fog_volume_scene", 2, 1, {0.0f, 6.5f}));
    volume->tex2.Assign(FloatTexture("fog_volume_back", 1, 1, {7.5f}));
    volume->tex3.Assign(Texture("fog_integral", 1, 1, {0xFFFFFFFFu}));
    vidFOG_VOLUME& v = volume->fogVolume;
    Set4(v.vx, 1, 0, 0, 1), Set4(v.vy, 0, 1, 0, 1), Set4(v.vz, 0, 0, 1, 1);
    Set4(v.center, 0.0f, -1.0f, 6.0f, 1.0f);
    Set4(v.divHalfSize, 1.0f / 1.5f, 1.0f / 1.5f, 1.0f / 1.5f, 1.0f);
    Set4(v.densityScale, 1.0f, 2.0f, 1.0f, 1.0f);
    v.density = 0.8f;
    v.densityOffset = 0.05f;
    PASS_VIEW box = view;
    box.world = PASS_MATRIX::Identity();
    for (int i = 0; i < 3; ++i)
        box.world.m[i][i] = 1.5f;
    box.world.m[1][3] = -1.0f, box.world.m[2][3] = 6.0f;
    std::vector<PASS_VERTEX> cube = Cube();
    ASSERT_TRUE(Draw(fog, volume.params, Object(vidOBJ_COORD_LOCAL, vidFVF_POSITION), cube, box));

    // The fog applied in the bottom right quarter: a checker scene, a mask
    // of four texels (red distant fog, green the second colour's volumes,
    // alpha the occlusion).
    KIND_RECORD<vidPASS_FOG_PARAMS> apply(fog);
    apply->pass = vidFOG_PASS_APPLY;
    apply->fogUseVolFog = 1;
    apply->tex1.Assign(Texture("fog_scene", 4, 4, Checker4()));
    apply->tex2.Assign(Texture("fog_mask", 2, 2, {0xFF000000u, 0xFFA00000u, 0xC000B000u, 0x80606000u}));
    Set4(apply->fogColor, 0.7f, 0.75f, 0.8f, 1.0f);
    Set4(apply->fogColor2, 0.9f, 0.4f, 0.2f, 1.0f);
    ASSERT_TRUE(Draw(fog, apply.params, Object(), ScreenQuad(160, 90, 320, 180)));
    ExpectGolden("pass_fog");
}

// The distant fog blended over the image ("dist_apply") gives what the
// apply gives through the mask the distant fog writes ("dist_mask", 8 bits
// a channel as the mask target holds them): the colour mixed towards the
// fog colour by the amount and the alpha faded with it, within a step of
// rounding. The scene's depth rises across the screen from none (the
// image kept) to 40.
TEST_F(PassGolden, TheDistantFogOverTheImageIsTheMaskApplied)
{
    const vidPASS_KIND& fog = *static_cast<const vidPASS_KIND*>(vidGetPassFog());
    PASS_VIEW view;
    view.viewProjection = Camera(0.0f);
    KIND_RECORD<vidPASS_FOG_PARAMS> distant(fog);
    std::vector<float> depths(16);
    for (int i = 1; i < 16; ++i)
        depths[size_t(i)] = 40.0f * float(i) / 15.0f;
    distant->tex1.Assign(FloatTexture("fog_over_depth", 16, 1, depths));
    Set4(distant->fogParams, 0.08f, 0.3f, 0.01f, 0.0f);
    Set4(distant->fogColor, 0.7f, 0.75f, 0.8f, 1.0f);
    const uint64_t rays = vidFVF_POSITION | vidFVF_POSITION_4 | vidFVF_NORMAL | vidFvfTexture(0);
    const std::vector<PASS_VERTEX> screen = RayQuad(0, 0, float(kWidth), float(kHeight));

    distant->pass = vidFOG_PASS_DIST_MASK;
    Target(0xFF000000u);
    ASSERT_TRUE(Draw(fog, distant.params, Object(vidOBJ_COORD_SCREEN, rays), screen, view));
    const tvxtest::IMAGE mask = ReadBack();
    constexpr uint32_t kScene = 0xA0C05020u;
    distant->pass = vidFOG_PASS_DIST_APPLY;
    Target(kScene);
    ASSERT_TRUE(Draw(fog, distant.params, Object(vidOBJ_COORD_SCREEN, rays), screen, view));
    const tvxtest::IMAGE over = ReadBack();

    int fogged = 0, wrong = 0;
    for (int32_t y = 0; y < int32_t(kHeight); ++y)
        for (int32_t x = 0; x < int32_t(kWidth); ++x) {
            const double amount = double(mask.At(x, y) >> 16 & 0xFF) / 255.0;
            fogged += amount > 0.05;
            const uint32_t got = over.At(x, y);
            // Alpha, red, green, blue: the scene's, towards the fog colour's.
            const double towards[4] = {0.0, 0.7 * 255.0, 0.75 * 255.0, 0.8 * 255.0};
            for (int c = 0; c < 4; ++c) {
                const double scene = double(kScene >> (24 - 8 * c) & 0xFF);
                const double expected = scene * (1.0 - amount) + towards[c] * amount;
                wrong += std::abs(double(got >> (24 - 8 * c) & 0xFF) - expected) > 2.0;
            }
        }
    EXPECT_GT(fogged, int(kWidth * kHeight / 2)) << "the fog should cover most of the screen";
    EXPECT_EQ(wrong, 0) << tvxtest::GlMessages();
}

// The distant fog's cap (the fog terms' w): above 0 the amount the mask
// holds stops at it (the dither moves it by under a level), at 0 there is
// none and the deep pixels take the whole amount. The scene's depth rises
// across the screen to 40, as above.
TEST_F(PassGolden, TheDistantFogAmountStopsAtItsCapWhereOneIsSet)
{
    const vidPASS_KIND& fog = *static_cast<const vidPASS_KIND*>(vidGetPassFog());
    PASS_VIEW view;
    view.viewProjection = Camera(0.0f);
    KIND_RECORD<vidPASS_FOG_PARAMS> distant(fog);
    std::vector<float> depths(16);
    for (int i = 1; i < 16; ++i)
        depths[size_t(i)] = 40.0f * float(i) / 15.0f;
    distant->tex1.Assign(FloatTexture("fog_capped_depth", 16, 1, depths));
    distant->pass = vidFOG_PASS_DIST_MASK;
    const uint64_t rays = vidFVF_POSITION | vidFVF_POSITION_4 | vidFVF_NORMAL | vidFvfTexture(0);
    const std::vector<PASS_VERTEX> screen = RayQuad(0, 0, float(kWidth), float(kHeight));
    for (const float cap : {0.0f, 0.3f}) {
        SCOPED_TRACE(cap);
        Set4(distant->fogParams, 0.08f, 0.3f, 0.01f, cap);
        Target(0xFF000000u);
        ASSERT_TRUE(Draw(fog, distant.params, Object(vidOBJ_COORD_SCREEN, rays), screen, view));
        const tvxtest::IMAGE mask = ReadBack();
        int most = 0;
        for (int32_t y = 0; y < int32_t(kHeight); ++y)
            for (int32_t x = 0; x < int32_t(kWidth); ++x)
                most = std::max(most, int(mask.At(x, y) >> 16 & 0xFF));
        if (cap > 0.0f) {
            EXPECT_GE(most, 75) << tvxtest::GlMessages();
            EXPECT_LE(most, 78) << tvxtest::GlMessages();
        } else {
            EXPECT_GT(most, 200) << tvxtest::GlMessages();
        }
    }
}

// One light as the shaders read it (vid_light_consts.h): position (w 1)
// or negated direction (w 0), colour and spot offset, axis and spot scale,
// the falloff of its range and the colour's luminance.
vidLIGHT_RECORD Light(const float where[4], const float colour[3], const float axis[3], float coneScale,
                      float coneOffset, float range)
{
    vidLIGHT_RECORD r;
    for (int i = 0; i < 4; ++i)
        r.v[i] = where[i];
    for (int i = 0; i < 3; ++i)
        r.v[4 + i] = colour[i], r.v[8 + i] = axis[i];
    r.v[7] = coneOffset;
    r.v[11] = coneScale;
    objLightFalloffCurve(range, range * 0.3f, where[3] == 0.0f, &r.v[12]);
    r.v[15] = 0.3f * colour[0] + 0.59f * colour[1] + 0.11f * colour[2];
    return r;
}

// What the depth pass leaves of a view from the origin along +z (60
// degrees high) over a floor a unit down, a wall seven units ahead and a
// ball of radius 1 five units ahead sunk a little into the floor: the
// world normals packed in 0-1 and the view depths (0 where nothing is),
// and a shadow mask with a shadowed disc on the floor.
struct SCENE_BUFFERS {
    std::vector<uint32_t> normals;
    std::vector<float> depth;
    std::vector<uint32_t> shadow;
};
SCENE_BUFFERS SceneBuffers(uint32_t width, uint32_t height, bool wall = false)
{
    const float tanY = std::tan(30.0f * 3.14159265f / 180.0f), tanX = tanY * float(width) / float(height);
    SCENE_BUFFERS b;
    b.normals.assign(size_t(width) * height, 0xFF808080u);
    b.depth.assign(b.normals.size(), 0.0f);
    b.shadow.assign(b.normals.size(), 0u);
    auto pack = [](float x, float y, float z) {
        auto c = [](float v) { return uint32_t(std::lround((v * 0.5f + 0.5f) * 255.0f)); };
        return 0xFF000000u | c(x) << 16 | c(y) << 8 | c(z);
    };
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const float rx = (2.0f * (float(x) + 0.5f) / float(width) - 1.0f) * tanX;
            const float ry = (1.0f - 2.0f * (float(y) + 0.5f) / float(height)) * tanY;
            const size_t at = size_t(y) * width + x;
            // The ball: |t r - c| = 1 with r = (rx, ry, 1), c = (0, -0.2, 5).
            const float bb = ry * -0.2f + 5.0f, rr = rx * rx + ry * ry + 1.0f, cc = 0.04f + 25.0f - 1.0f;
            const float disc = bb * bb - rr * cc;
            const float ball = disc >= 0.0f ? (bb - std::sqrt(disc)) / rr : -1.0f;
            const float floor = ry < 0.0f ? -1.0f / ry : -1.0f;
            const float back = wall ? 7.0f : -1.0f;
            float t = -1.0f;
            int what = 0;
            for (int k = 0; k < 3; ++k) {
                const float candidate = k == 0 ? ball : k == 1 ? floor : back;
                if (candidate > 0.0f && (t < 0.0f || candidate < t))
                    t = candidate, what = k + 1;
            }
            if (what == 1)
                b.normals[at] = pack(t * rx, t * ry + 0.2f, t - 5.0f);
            else if (what == 2)
                b.normals[at] = pack(0.0f, 1.0f, 0.0f);
            else if (what == 3)
                b.normals[at] = pack(0.0f, 0.0f, -1.0f);
            if (what)
                b.depth[at] = t;
            const float px = t * rx - 1.2f, pz = t - 3.5f;
            if (what == 2 && px * px + pz * pz < 0.5f)
                b.shadow[at] = 0xFFFF0000u;
        }
    return b;
}

TEST_F(PassGolden, LightBuffer)
{
    const SCENE_BUFFERS scene = SceneBuffers(kWidth, kHeight);
    KIND_RECORD<vidPASS_LIGHTBUFFER_PARAMS> r(*vidGetPassLightBuffer());
    r->texNorm.Assign(Texture("lbuf_normals", kWidth, kHeight, scene.normals));
    r->texDepth.Assign(FloatTexture("lbuf_depth", kWidth, kHeight, scene.depth));
    r->texSMMask.Assign(Texture("lbuf_mask", kWidth, kHeight, scene.shadow));
    r->nLights = 2;
    r->nLightsSM = 1;
    r->useSMBlur = 0;
    Target(0xFF000000u);
    SecondTarget(0xFF000000u);

    // What the scene pipeline loads: the light-buffer matrices of the
    // view, the tile's two lights (an orange point light to the right, a
    // blue spot from above on the ball) and a directional shadow light
    // whose term is the mask's red.
    m3dMATR first, second;
    ASSERT_TRUE(LightBufferMatrices(first, second));
    LoadLightBufferMatrices(first, second);
    const float none[3] = {0.0f, 0.0f, 1.0f};
    const float pointAt[4] = {2.0f, 0.5f, 4.0f, 1.0f}, orange[3] = {1.0f, 0.55f, 0.2f};
    const float spotAt[4] = {-0.8f, 2.5f, 5.0f, 1.0f}, blue[3] = {0.3f, 0.5f, 1.0f}, down[3] = {0.0f, -1.0f, 0.0f};
    const float sunAt[4] = {-0.3f, 0.9f, -0.3f, 0.0f}, white[3] = {0.35f, 0.35f, 0.35f};
    const vidLIGHT_RECORD lights[2] = {Light(pointAt, orange, none, 0.0f, 1.0f, 5.0f),
                                       Light(spotAt, blue, down, 8.0f, -6.5f, 6.0f)};
    m_interface->SetPSConstants(26, lights[0].v, 8);
    const vidLIGHT_RECORD sun = Light(sunAt, white, none, 0.0f, 1.0f, 0.0f);
    const float red[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    LoadShadowPlace(sun, red);
    ASSERT_TRUE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassLightBuffer()), r.params, Object(), FullScreen()));
    const tvxtest::IMAGE colour = ReadBack();
    EXPECT_TRUE(tvxtest::MatchesGolden("pass_lightbuffer", Stacked(colour, ReadBack(m_second))))
        << tvxtest::GlMessages();

    // The colour-only variant into the first target alone draws the same
    // colour.
    r->colourOnly = 1;
    Target(0xFF000000u);
    ASSERT_EQ(gDevice->SetRenderTarget(1, nullptr), D3D_OK);
    ASSERT_TRUE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassLightBuffer()), r.params, Object(), FullScreen()))
        << tvxtest::GlMessages();
    const tvxtest::IMAGE alone = ReadBack();
    ASSERT_EQ(alone.pixels.size(), colour.pixels.size());
    size_t differing = 0;
    for (size_t i = 0; i < colour.pixels.size(); ++i)
        differing += colour.pixels[i] != alone.pixels[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u);
}

// The light buffer draws a tile without shadow-mapped lights with its
// last light in the pass's one shadow-mapped place and a zero channel
// selector, in the variant of one light fewer: that light is then not
// darkened by the mask (here one that shadows part of the floor), and both
// targets are what the variant with all the lights in place draws.
TEST_F(PassGolden, ALightInTheShadowPlaceWithoutAChannelShadesAsAPlainOne)
{
    const SCENE_BUFFERS scene = SceneBuffers(kWidth, kHeight);
    m3dMATR first, second;
    ASSERT_TRUE(LightBufferMatrices(first, second));
    const float none[3] = {0.0f, 0.0f, 1.0f};
    const float pointAt[4] = {2.0f, 0.5f, 4.0f, 1.0f}, orange[3] = {1.0f, 0.55f, 0.2f};
    const float sunAt[4] = {-0.3f, 0.9f, -0.3f, 0.0f}, white[3] = {0.35f, 0.35f, 0.35f};
    const vidLIGHT_RECORD lights[2] = {Light(pointAt, orange, none, 0.0f, 1.0f, 5.0f),
                                       Light(sunAt, white, none, 0.0f, 1.0f, 0.0f)};
    const vidLIGHT_RECORD empty[1] = {};
    const float noChannel[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    txmTEXTURE* normals = Texture("lbuf_fold_normals", kWidth, kHeight, scene.normals);
    txmTEXTURE* depth = FloatTexture("lbuf_fold_depth", kWidth, kHeight, scene.depth);
    txmTEXTURE* mask = Texture("lbuf_fold_mask", kWidth, kHeight, scene.shadow);
    // Both lights in the plain places, or the first there and the second
    // in the shadow-mapped place.
    auto draw = [&](int32_t plain, const vidLIGHT_RECORD& shadowPlace) {
        KIND_RECORD<vidPASS_LIGHTBUFFER_PARAMS> r(*vidGetPassLightBuffer());
        r->texNorm.Assign(normals);
        r->texDepth.Assign(depth);
        r->texSMMask.Assign(mask);
        r->nLights = plain;
        r->nLightsSM = 0;
        r->useSMBlur = 0;
        Target(0xFF000000u);
        SecondTarget(0xFF000000u);
        LoadLightBufferMatrices(first, second);
        m_interface->SetPSConstants(26, lights[0].v, 8);
        LoadShadowPlace(shadowPlace, noChannel);
        EXPECT_TRUE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassLightBuffer()), r.params, Object(), FullScreen()))
            << tvxtest::GlMessages();
        return Stacked(ReadBack(), ReadBack(m_second));
    };
    const tvxtest::IMAGE inPlace = draw(2, empty[0]);
    const tvxtest::IMAGE folded = draw(1, lights[1]);
    ASSERT_EQ(inPlace.pixels.size(), folded.pixels.size());
    EXPECT_LE(WorstChannelDifference(inPlace, folded, 32), 1);
    // The picture holds light: the comparison is not of two black images.
    EXPECT_GT(LitPixels(inPlace), int32_t(inPlace.pixels.size() / 4));
}

// The point-light variant draws what the full one draws where every place
// holds a point light or nothing: two point lights, an empty place after
// them and a point light in the shadow-mapped place, darkened by the mask's
// red; both targets within one step of each other, and the picture lit.
TEST_F(PassGolden, ThePointLightVariantDrawsTheFullVariantsPictureOfPointLights)
{
    const SCENE_BUFFERS scene = SceneBuffers(kWidth, kHeight);
    m3dMATR first, second;
    ASSERT_TRUE(LightBufferMatrices(first, second));
    const float none[3] = {0.0f, 0.0f, 1.0f};
    const float rightAt[4] = {2.0f, 0.5f, 4.0f, 1.0f}, orange[3] = {1.0f, 0.55f, 0.2f};
    const float leftAt[4] = {-1.5f, 1.0f, 3.5f, 1.0f}, blue[3] = {0.3f, 0.5f, 1.0f};
    const float aboveAt[4] = {0.0f, 3.0f, 5.0f, 1.0f}, white[3] = {0.8f, 0.8f, 0.8f};
    const vidLIGHT_RECORD lights[3] = {Light(rightAt, orange, none, 0.0f, 1.0f, 5.0f),
                                       Light(leftAt, blue, none, 0.0f, 1.0f, 4.0f), vidLightPaddingRecord()};
    const vidLIGHT_RECORD shadowed = Light(aboveAt, white, none, 0.0f, 1.0f, 6.0f);
    const float red[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    txmTEXTURE* normals = Texture("lbuf_point_normals", kWidth, kHeight, scene.normals);
    txmTEXTURE* depth = FloatTexture("lbuf_point_depth", kWidth, kHeight, scene.depth);
    txmTEXTURE* mask = Texture("lbuf_point_mask", kWidth, kHeight, scene.shadow);
    auto draw = [&](bool points) {
        KIND_RECORD<vidPASS_LIGHTBUFFER_PARAMS> r(*vidGetPassLightBuffer());
        r->texNorm.Assign(normals);
        r->texDepth.Assign(depth);
        r->texSMMask.Assign(mask);
        r->nLights = 3;
        r->nLightsSM = 0;
        r->useSMBlur = 0;
        r->pointLights = points ? 1 : 0;
        Target(0xFF000000u);
        SecondTarget(0xFF000000u);
        LoadLightBufferMatrices(first, second);
        m_interface->SetPSConstants(26, lights[0].v, 12);
        LoadShadowPlace(shadowed, red);
        EXPECT_TRUE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassLightBuffer()), r.params, Object(), FullScreen()))
            << tvxtest::GlMessages();
        return Stacked(ReadBack(), ReadBack(m_second));
    };
    const tvxtest::IMAGE full = draw(false);
    const tvxtest::IMAGE points = draw(true);
    ASSERT_EQ(full.pixels.size(), points.pixels.size());
    EXPECT_LE(WorstChannelDifference(full, points, 32), 1);
    EXPECT_GT(LitPixels(full), int32_t(full.pixels.size() / 4));
}

// A tile's lights add up whichever place holds which: the first places
// reach the pixel stage by another way than the later ones (flat inputs
// from the vertex stage, registers), so three point lights in turned
// orders, each place in turn holding each light, give one picture within
// a step (the sum's order differs), and a light missing from either way
// or read twice would show.
TEST_F(PassGolden, ATilesLightsAddUpWhicheverPlaceHoldsThem)
{
    const SCENE_BUFFERS scene = SceneBuffers(kWidth, kHeight);
    m3dMATR first, second;
    ASSERT_TRUE(LightBufferMatrices(first, second));
    const float none[3] = {0.0f, 0.0f, 1.0f};
    const float rightAt[4] = {2.0f, 0.5f, 4.0f, 1.0f}, orange[3] = {1.0f, 0.55f, 0.2f};
    const float leftAt[4] = {-1.5f, 1.0f, 3.5f, 1.0f}, blue[3] = {0.3f, 0.5f, 1.0f};
    const float aboveAt[4] = {0.0f, 3.0f, 5.0f, 1.0f}, green[3] = {0.2f, 0.8f, 0.3f};
    const vidLIGHT_RECORD lights[3] = {Light(rightAt, orange, none, 0.0f, 1.0f, 5.0f),
                                       Light(leftAt, blue, none, 0.0f, 1.0f, 4.0f),
                                       Light(aboveAt, green, none, 0.0f, 1.0f, 6.0f)};
    const vidLIGHT_RECORD empty = vidLightPaddingRecord();
    const float noChannel[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    txmTEXTURE* normals = Texture("lbuf_order_normals", kWidth, kHeight, scene.normals);
    txmTEXTURE* depth = FloatTexture("lbuf_order_depth", kWidth, kHeight, scene.depth);
    txmTEXTURE* mask = Texture("lbuf_order_mask", kWidth, kHeight, scene.shadow);
    auto draw = [&](int32_t turn) {
        KIND_RECORD<vidPASS_LIGHTBUFFER_PARAMS> r(*vidGetPassLightBuffer());
        r->texNorm.Assign(normals);
        r->texDepth.Assign(depth);
        r->texSMMask.Assign(mask);
        r->nLights = 3;
        r->nLightsSM = 0;
        r->useSMBlur = 0;
        r->pointLights = 1;
        Target(0xFF000000u);
        SecondTarget(0xFF000000u);
        LoadLightBufferMatrices(first, second);
        for (int32_t place = 0; place < 3; ++place)
            m_interface->SetPSConstants(26 + 4 * uint32_t(place), lights[(place + turn) % 3].v, 4);
        LoadShadowPlace(empty, noChannel);
        EXPECT_TRUE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassLightBuffer()), r.params, Object(), FullScreen()))
            << tvxtest::GlMessages();
        return Stacked(ReadBack(), ReadBack(m_second));
    };
    const tvxtest::IMAGE inOrder = draw(0);
    EXPECT_GT(LitPixels(inOrder), int32_t(inOrder.pixels.size() / 4));
    for (int32_t turn = 1; turn < 3; ++turn) {
        const tvxtest::IMAGE turned = draw(turn);
        ASSERT_EQ(inOrder.pixels.size(), turned.pixels.size());
        EXPECT_LE(WorstChannelDifference(inOrder, turned, 32), 1) << "turned by " << turn;
    }
}

// Into sRGB targets the light buffer stores what the device's encode
// stores whether the device or the shader encodes: both targets drawn
// with the device's sRGB write and with the shader's encode written raw
// agree within one 8-bit level, and both differ from a linear write (the
// encode took place). Two point lights and a shadow-mapped one over the
// scene give dark and bright values alike.
TEST_F(PassGolden, TheLightBufferEncodedInTheShaderStoresWhatTheSrgbWriteStores)
{
    const SCENE_BUFFERS scene = SceneBuffers(kWidth, kHeight);
    m3dMATR first, second;
    ASSERT_TRUE(LightBufferMatrices(first, second));
    const float none[3] = {0.0f, 0.0f, 1.0f};
    const float rightAt[4] = {2.0f, 0.5f, 4.0f, 1.0f}, orange[3] = {1.0f, 0.55f, 0.2f};
    const float leftAt[4] = {-1.5f, 1.0f, 3.5f, 1.0f}, blue[3] = {0.3f, 0.5f, 1.0f};
    const float aboveAt[4] = {0.0f, 3.0f, 5.0f, 1.0f}, white[3] = {0.8f, 0.8f, 0.8f};
    const vidLIGHT_RECORD lights[2] = {Light(rightAt, orange, none, 0.0f, 1.0f, 5.0f),
                                       Light(leftAt, blue, none, 0.0f, 1.0f, 4.0f)};
    const vidLIGHT_RECORD shadowed = Light(aboveAt, white, none, 0.0f, 1.0f, 6.0f);
    const float red[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    txmTEXTURE* normals = Texture("lbuf_srgb_normals", kWidth, kHeight, scene.normals);
    txmTEXTURE* depth = FloatTexture("lbuf_srgb_depth", kWidth, kHeight, scene.depth);
    txmTEXTURE* mask = Texture("lbuf_srgb_mask", kWidth, kHeight, scene.shadow);
    enum WRITE { LINEAR, DEVICE_ENCODES, SHADER_ENCODES };
    auto draw = [&](WRITE write, bool colourOnly) {
        KIND_RECORD<vidPASS_LIGHTBUFFER_PARAMS> r(*vidGetPassLightBuffer());
        r->texNorm.Assign(normals);
        r->texDepth.Assign(depth);
        r->texSMMask.Assign(mask);
        r->nLights = 2;
        r->nLightsSM = 1;
        r->useSMBlur = 1;
        r->colourOnly = colourOnly ? 1 : 0;
        r->encodeSrgb = write == SHADER_ENCODES ? 1 : 0;
        Target(0xFF000000u);
        if (colourOnly)
            EXPECT_EQ(gDevice->SetRenderTarget(1, nullptr), D3D_OK);
        else
            SecondTarget(0xFF000000u);
        m_interface->SetSrgbTarget(write != LINEAR);
        m_interface->ApplySrgb();
        LoadLightBufferMatrices(first, second);
        m_interface->SetPSConstants(26, lights[0].v, 8);
        LoadShadowPlace(shadowed, red);
        EXPECT_TRUE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassLightBuffer()), r.params, Object(), FullScreen()))
            << tvxtest::GlMessages();
        return colourOnly ? ReadBack() : Stacked(ReadBack(), ReadBack(m_second));
    };
    for (const bool colourOnly : {false, true}) {
        SCOPED_TRACE(colourOnly ? "the colour alone" : "colour and direction");
        const tvxtest::IMAGE linear = draw(LINEAR, colourOnly);
        const tvxtest::IMAGE device = draw(DEVICE_ENCODES, colourOnly);
        const tvxtest::IMAGE shader = draw(SHADER_ENCODES, colourOnly);
        ASSERT_EQ(device.pixels.size(), shader.pixels.size());
        EXPECT_LE(WorstChannelDifference(device, shader, 32), 1);
        EXPECT_GT(WorstChannelDifference(device, linear, 24), 32);
        EXPECT_GT(LitPixels(device), int32_t(device.pixels.size() / 4));
    }
}

// The blurred shadow mask is the mean of the 2 x 2 texels from the pixel's
// right and down (the edges clamped): the blurred variant over a mask of
// sharp edges draws what the plain variant draws over that mean, made on
// the CPU. A sun lights the whole scene, its term the mask's red. The
// frame's full-screen targets wrap: the last column and row read no texel
// of the first, whichever address mode the mask has.
TEST_F(PassGolden, TheBlurredMaskIsTheMeanOfTheTwoByTwoTexelsFromThePixel)
{
    const SCENE_BUFFERS scene = SceneBuffers(kWidth, kHeight);
    m3dMATR first, second;
    ASSERT_TRUE(LightBufferMatrices(first, second));
    const float none[3] = {0.0f, 0.0f, 1.0f};
    const float sunAt[4] = {-0.3f, 0.9f, -0.3f, 0.0f}, white[3] = {0.9f, 0.9f, 0.9f};
    const vidLIGHT_RECORD sun = Light(sunAt, white, none, 0.0f, 1.0f, 0.0f);
    const float red[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    // Cells of 1 to 3 texels: every texel's neighbours differ somewhere.
    std::vector<uint32_t> sharp(size_t(kWidth) * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            sharp[size_t(y) * kWidth + x] = ((x / (1 + y % 3) + y / 2) % 2) ? 0xFFFF0000u : 0xFF000000u;
    std::vector<uint32_t> mean(sharp.size());
    auto redAt = [&](int32_t x, int32_t y) {
        x = std::clamp(x, 0, int32_t(kWidth) - 1), y = std::clamp(y, 0, int32_t(kHeight) - 1);
        return int32_t((sharp[size_t(y) * kWidth + size_t(x)] >> 16) & 0xFF);
    };
    for (int32_t y = 0; y < int32_t(kHeight); ++y)
        for (int32_t x = 0; x < int32_t(kWidth); ++x) {
            const int32_t sum = redAt(x, y) + redAt(x + 1, y) + redAt(x, y + 1) + redAt(x + 1, y + 1);
            mean[size_t(y) * kWidth + size_t(x)] = 0xFF000000u | uint32_t((sum + 2) / 4) << 16;
        }
    txmTEXTURE* normals = Texture("lbuf_blur_normals", kWidth, kHeight, scene.normals);
    txmTEXTURE* depth = FloatTexture("lbuf_blur_depth", kWidth, kHeight, scene.depth);
    // The mask filtered, as the pass binds it.
    txmTEXTURE* sharpMask = Texture("lbuf_blur_sharp", kWidth, kHeight, sharp, true);
    txmTEXTURE* meanMask = Texture("lbuf_blur_mean", kWidth, kHeight, mean, true);
    // The target's texel size, as the video driver gives the pass.
    m_pixelRegisters = {
        {9u, {1.0f / float(kWidth), 1.0f / float(kHeight), 0.5f / float(kWidth), 0.5f / float(kHeight)}}};
    auto draw = [&](txmTEXTURE* mask, bool blur) {
        KIND_RECORD<vidPASS_LIGHTBUFFER_PARAMS> r(*vidGetPassLightBuffer());
        r->texNorm.Assign(normals);
        r->texDepth.Assign(depth);
        r->texSMMask.Assign(mask);
        r->nLights = 0;
        r->nLightsSM = 1;
        r->useSMBlur = blur ? 1 : 0;
        r->colourOnly = 1;
        Target(0xFF000000u);
        LoadLightBufferMatrices(first, second);
        LoadShadowPlace(sun, red);
        EXPECT_TRUE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassLightBuffer()), r.params, Object(), FullScreen()))
            << tvxtest::GlMessages();
        return ReadBack();
    };
    const tvxtest::IMAGE expected = draw(meanMask, false);
    const tvxtest::IMAGE unblurred = draw(sharpMask, false);
    txmTEXTURE* wrappingMask = Texture("lbuf_blur_sharp_wrap", kWidth, kHeight, sharp, true);
    wrappingMask->desc.addressU = wrappingMask->desc.addressV = txmADDRESS_WRAP;
    for (txmTEXTURE* mask : {sharpMask, wrappingMask}) {
        SCOPED_TRACE(mask == sharpMask ? "clamped mask" : "wrapping mask");
        const tvxtest::IMAGE blurred = draw(mask, true);
        ASSERT_EQ(blurred.pixels.size(), expected.pixels.size());
        int32_t blurVisible = 0;
        for (size_t i = 0; i < blurred.pixels.size(); ++i)
            blurVisible += blurred.pixels[i] != unblurred.pixels[i] ? 1 : 0;
        EXPECT_LE(WorstChannelDifference(blurred, expected, 24), 2);
        // The blur changes the picture: the comparison is not of unshadowed
        // or unlit images.
        EXPECT_GT(blurVisible, int32_t(blurred.pixels.size() / 8));
    }
    m_pixelRegisters.clear();
}

// A tile of one shadow-mapped light reads its channel of the mask alone:
// for each channel, over a mask whose four channels hold four different
// sharp patterns, the one-channel variant draws what the selector's
// variant draws (both targets, the mask blurred and read plain), and the
// four channels' pictures differ, so a read of the wrong channel shows.
TEST_F(PassGolden, TheOneChannelVariantDrawsTheSelectorsPictureForEachChannel)
{
    const SCENE_BUFFERS scene = SceneBuffers(kWidth, kHeight);
    m3dMATR first, second;
    ASSERT_TRUE(LightBufferMatrices(first, second));
    const float none[3] = {0.0f, 0.0f, 1.0f};
    const float pointAt[4] = {2.0f, 0.5f, 4.0f, 1.0f}, orange[3] = {1.0f, 0.55f, 0.2f};
    const float sunAt[4] = {-0.3f, 0.9f, -0.3f, 0.0f}, white[3] = {0.9f, 0.9f, 0.9f};
    const vidLIGHT_RECORD plain = Light(pointAt, orange, none, 0.0f, 1.0f, 5.0f);
    const vidLIGHT_RECORD sun = Light(sunAt, white, none, 0.0f, 1.0f, 0.0f);
    // Alpha, red, green, blue from the top byte down: checkers of 3, 5 and
    // 7 texels and stripes of 2, each texel's neighbours differing somewhere.
    std::vector<uint32_t> texels(size_t(kWidth) * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint32_t a = ((x / 3 + y / 3) % 2) ? 0xFFu : 0x00u, r = ((x / 5 + y / 5) % 2) ? 0xFFu : 0x00u;
            const uint32_t g = ((x / 7 + y / 7) % 2) ? 0xC0u : 0x20u, b = ((x + y) / 2 % 2) ? 0xFFu : 0x00u;
            texels[size_t(y) * kWidth + x] = a << 24 | r << 16 | g << 8 | b;
        }
    txmTEXTURE* normals = Texture("lbuf_channel_normals", kWidth, kHeight, scene.normals);
    txmTEXTURE* depth = FloatTexture("lbuf_channel_depth", kWidth, kHeight, scene.depth);
    txmTEXTURE* mask = Texture("lbuf_channel_mask", kWidth, kHeight, texels, true);
    m_pixelRegisters = {
        {9u, {1.0f / float(kWidth), 1.0f / float(kHeight), 0.5f / float(kWidth), 0.5f / float(kHeight)}}};
    auto draw = [&](int8_t channel, int32_t selected, bool blur) {
        KIND_RECORD<vidPASS_LIGHTBUFFER_PARAMS> r(*vidGetPassLightBuffer());
        r->texNorm.Assign(normals);
        r->texDepth.Assign(depth);
        r->texSMMask.Assign(mask);
        r->nLights = 1;
        r->nLightsSM = 1;
        r->useSMBlur = blur ? 1 : 0;
        r->shadowChannel = channel;
        Target(0xFF000000u);
        SecondTarget(0xFF000000u);
        LoadLightBufferMatrices(first, second);
        m_interface->SetPSConstants(26, plain.v, 4);
        float selector[4] = {};
        selector[selected] = 1.0f;
        LoadShadowPlace(sun, selector);
        EXPECT_TRUE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassLightBuffer()), r.params, Object(), FullScreen()))
            << tvxtest::GlMessages();
        return Stacked(ReadBack(), ReadBack(m_second));
    };
    for (const bool blur : {true, false}) {
        std::vector<tvxtest::IMAGE> pictures;
        for (int32_t channel = 0; channel < 4; ++channel) {
            SCOPED_TRACE(std::string(blur ? "blurred" : "plain") + " mask, channel " + std::to_string(channel));
            const tvxtest::IMAGE selected = draw(-1, channel, blur);
            const tvxtest::IMAGE alone = draw(int8_t(channel), channel, blur);
            ASSERT_EQ(alone.pixels.size(), selected.pixels.size());
            EXPECT_LE(WorstChannelDifference(selected, alone, 32), 1);
            EXPECT_GT(LitPixels(alone), int32_t(alone.pixels.size() / 4));
            pictures.push_back(alone);
        }
        for (size_t i = 0; i < pictures.size(); ++i)
            for (size_t j = i + 1; j < pictures.size(); ++j)
                EXPECT_GT(WorstChannelDifference(pictures[i], pictures[j], 32), 16) << i << " and " << j;
    }
    m_pixelRegisters.clear();
}

TEST_F(PassGolden, Ssao)
{
    // The mask over a floor, a wall and a ball from the view the scene
    // publishes (the camera's axes, the field of view) with a 4 x 4 noise,
    // then the term applied to a checker frame; the mask above, the frame
    // below.
    const SCENE_BUFFERS scene = SceneBuffers(kWidth, kHeight, true);
    gsSSAO_VIEW published;
    for (int i = 0; i < 4; ++i)
        published.view[i][i] = 1.0f;
    published.tanHalfFovY = std::tan(30.0f * 3.14159265f / 180.0f);
    published.tanHalfFovX = published.tanHalfFovY * float(kWidth) / float(kHeight);
    gsSetSsaoView(published);
    std::vector<uint32_t> noise(16);
    for (uint32_t i = 0; i < 16; ++i) {
        const float a = float(i) * 2.39996f;
        noise[i] = 0xFF000000u | uint32_t(std::lround((std::cos(a) * 0.5f + 0.5f) * 255.0f)) << 16 |
                   uint32_t(std::lround((std::sin(a) * 0.5f + 0.5f) * 255.0f)) << 8 | 0x80u;
    }
    const vidPASS_KIND& ssao = *static_cast<const vidPASS_KIND*>(vidGetPassSsao());
    KIND_RECORD<vidPASS_SSAO_PARAMS> mask(ssao);
    mask->pass = vidSSAO_MASK;
    mask->useNormals = 1;
    mask->viewSx = float(kWidth), mask->viewSy = float(kHeight);
    mask->texDepth.Assign(FloatTexture("ssao_depth", kWidth, kHeight, scene.depth));
    mask->texNormals.Assign(Texture("ssao_normals", kWidth, kHeight, scene.normals));
    mask->texNoise.Assign(Texture("ssao_noise", 4, 4, noise));
    mask->texFramebuf.Assign(Texture("ssao_frame", 1, 1, {0x00808080u}));
    Target(0xFF000000u);
    ASSERT_TRUE(Draw(ssao, mask.params, Object(), FullScreen()));
    const tvxtest::IMAGE drawn = ReadBack();
    // The mask as a texture of its own for the apply step.
    std::vector<uint32_t> maskTexels(drawn.pixels.begin(), drawn.pixels.end());
    KIND_RECORD<vidPASS_SSAO_PARAMS> apply(ssao);
    apply->pass = vidSSAO_APPLY;
    apply->viewSx = float(kWidth), apply->viewSy = float(kHeight);
    apply->texMask.Assign(Texture("ssao_mask", kWidth, kHeight, maskTexels));
    apply->texDepth.Assign(m_manager->GetTexture("ssao_depth", 0, true));
    apply->texFramebuf.Assign(Texture("ssao_checker", 4, 4, Checker4()));
    Target(0xFF000000u);
    ASSERT_TRUE(Draw(ssao, apply.params, Object(), FullScreen()));
    EXPECT_TRUE(tvxtest::MatchesGolden("pass_ssao", Stacked(drawn, ReadBack()))) << tvxtest::GlMessages();
    gsSetSsaoView(gsSSAO_VIEW());
}

// A size x size texture of a disc: colour `inside` with alpha falling off
// to 0 at its rim, transparent outside.
std::vector<uint32_t> Disc(uint32_t size, uint32_t inside)
{
    std::vector<uint32_t> texels(size_t(size) * size);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            const float dx = (float(x) + 0.5f) / float(size) * 2.0f - 1.0f;
            const float dy = (float(y) + 0.5f) / float(size) * 2.0f - 1.0f;
            const float a = std::clamp(1.5f * (1.0f - std::sqrt(dx * dx + dy * dy)), 0.0f, 1.0f);
            texels[size_t(y) * size + x] = uint32_t(std::lround(a * 255.0f)) << 24 | (inside & 0xFFFFFFu);
        }
    return texels;
}
// A size x size normal map of concentric ridges.
std::vector<uint32_t> Ridges(uint32_t size, float rings)
{
    std::vector<uint32_t> texels(size_t(size) * size);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            const float dx = (float(x) + 0.5f) / float(size) * 2.0f - 1.0f;
            const float dy = (float(y) + 0.5f) / float(size) * 2.0f - 1.0f;
            const float r = std::sqrt(dx * dx + dy * dy) + 1e-6f;
            const float slope = 0.6f * std::sin(r * rings * 3.14159265f);
            const float nx = dx / r * slope, ny = dy / r * slope;
            auto c = [](float v) { return uint32_t(std::lround(std::clamp(v * 0.5f + 0.5f, 0.0f, 1.0f) * 255.0f)); };
            texels[size_t(y) * size + x] = 0xFF000000u | c(nx) << 16 | c(ny) << 8 | 0xFFu;
        }
    return texels;
}
// A quad in world space facing the camera at the origin: the square of
// half size h about (x, y) at depth z, normal towards the camera, tangent
// along +x, texture sets 0-1 over it.
std::vector<PASS_VERTEX> FacingQuad(float x, float y, float z, float h)
{
    auto corner = [&](float sx, float sy) {
        PASS_VERTEX v;
        v.position[0] = x + sx * h, v.position[1] = y + sy * h, v.position[2] = z;
        v.normal[0] = 0.0f, v.normal[1] = 0.0f, v.normal[2] = -1.0f;
        v.tex[0][0] = v.tex[1][0] = (sx + 1.0f) * 0.5f;
        v.tex[0][1] = v.tex[1][1] = (1.0f - sy) * 0.5f;
        return v;
    };
    const PASS_VERTEX a = corner(-1, 1), b = corner(1, 1), c = corner(-1, -1), d = corner(1, -1);
    return {a, c, b, b, c, d};
}

// The sky drawn on the far plane, kept off the scene by the depth test
// alone, gives the pixels of the dome inside the far plane that reads the
// scene depth and discards where it holds geometry: over a pre-pass of one
// quad inside the dome and one past it (between the dome and the far
// plane, where only the read kept the dome off), every pixel the same.
TEST_F(PassGolden, TheSkyOnTheFarPlaneDrawsWhatTheDomeReadingTheSceneDepthDraws)
{
    const vidPASS_KIND& fog = *static_cast<const vidPASS_KIND*>(vidGetPassFog());
    const vidPASS_KIND& zfill = *static_cast<const vidPASS_KIND*>(vidGetPassZfill());
    KIND_RECORD<vidPASS_ZFILL_PARAMS> depthFill(zfill);
    PASS_VIEW view;
    view.viewProjection = Camera(0.0f);   // depth 0 to 1 from 1 to 10
    std::vector<PASS_VERTEX> scene = FacingQuad(-1.0f, 0.0f, 3.0f, 1.0f);
    const std::vector<PASS_VERTEX> far = FacingQuad(2.5f, 1.0f, 8.0f, 2.0f);
    scene.insert(scene.end(), far.begin(), far.end());
    KIND_RECORD<vidPASS_FOG_PARAMS> sky(fog);
    sky->pass = vidFOG_PASS_SKY;
    sky->tex1.Assign(Texture("far_sky_rayleigh", 8, 8, ScatterTable(Ramp(8, 8, 0xFF2040A0u, 0xFF80A0FFu)), true));
    sky->tex2.Assign(Texture("far_sky_mie", 8, 8, ScatterTable(Ramp(8, 8, 0xFF201008u, 0xFFFFD0A0u)), true));
    Set4(sky->skySunDir, 0.6f, -0.15f, -0.8f, 0.0f);
    Set4(sky->skyRayleighFactor, 0.12f, 0.2f, 0.45f, 0.0f);
    Set4(sky->skyRayleighFactor2, 0.3f, 0.3f, 0.35f, 0.0f);
    Set4(sky->skyMieFactor, 0.1f, 0.08f, 0.06f, 0.0f);
    Set4(sky->skyMiePhase, 0.3f, 1.49f, 1.4f, 0.0f);
    tvxtest::IMAGE drawn[2];
    tvxtest::IMAGE prepass;
    for (const bool onFarPlane : {false, true}) {
        SCOPED_TRACE(onFarPlane ? "on the far plane" : "reading the scene depth");
        const PREPASS depth = DrawPrepass(zfill, depthFill.params,
                                          Object(vidOBJ_COORD_LOCAL, vidFVF_POSITION | vidFVF_NORMAL), scene, view);
        std::vector<float> depths(depth.depth.pixels.size());
        std::memcpy(depths.data(), depth.depth.pixels.data(), depths.size() * sizeof(float));
        m_interface->GetSettings()->floatTarget =
            FloatTexture(onFarPlane ? "far_sky_depth_1" : "far_sky_depth_0", kWidth, kHeight, depths);
        ASSERT_EQ(gDevice->SetRenderTarget(1, nullptr), D3D_OK);
        sky->skyOnFarPlane = onFarPlane ? 1 : 0;
        ASSERT_TRUE(
            Draw(fog, sky.params, Object(vidOBJ_COORD_LOCAL, vidFVF_POSITION | vidFvfTexture(0)), Sphere(5.0f), view));
        drawn[onFarPlane] = ReadBack();
        prepass = depth.normals;
    }
    m_interface->GetSettings()->floatTarget = nullptr;
    // The quads' pixels keep the pre-pass's normals; the rest is sky.
    for (const auto& [x, y] : {std::pair{80, 90}, std::pair{220, 60}})
        EXPECT_EQ(drawn[1].At(x, y), prepass.At(x, y)) << x << ", " << y;
    EXPECT_NE(drawn[1].At(10, 170), prepass.At(10, 170));
    // Two shader forms of the same sums: within one step of a channel.
    size_t differing = 0;
    for (size_t i = 0; i < drawn[0].pixels.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8) {
            const int a = int(drawn[0].pixels[i] >> shift & 0xFF);
            const int b = int(drawn[1].pixels[i] >> shift & 0xFF);
            differing += std::abs(a - b) > 1 ? 1 : 0;
        }
    EXPECT_EQ(differing, 0u);
}

// A dome as the sky's is laid out: `rings` rings from the zenith to the
// horizon of `segments` vertices, texture coordinates (segment / (segments
// - 1), ring / (rings - 1)).
std::vector<PASS_VERTEX> SkyDome(float radius, int rings, int segments)
{
    auto point = [&](int ring, int segment) {
        const float fromZenith = 1.5707964f * float(ring) / float(rings - 1);
        const float azimuth = 6.2831855f * float(segment) / float(segments - 1);
        PASS_VERTEX v;
        v.position[0] = radius * std::cos(azimuth) * std::sin(fromZenith);
        v.position[1] = radius * std::cos(fromZenith);
        v.position[2] = radius * std::sin(azimuth) * std::sin(fromZenith);
        v.tex[0][0] = float(segment) / float(segments - 1);
        v.tex[0][1] = float(ring) / float(rings - 1);
        return v;
    };
    std::vector<PASS_VERTEX> vertices;
    for (int ring = 0; ring + 1 < rings; ++ring)
        for (int segment = 0; segment + 1 < segments; ++segment) {
            const PASS_VERTEX a = point(ring, segment), b = point(ring, segment + 1), c = point(ring + 1, segment),
                              d = point(ring + 1, segment + 1);
            vertices.insert(vertices.end(), {a, c, d, d, b, a});
        }
    return vertices;
}

// The sky reads its tables where they hold the view direction, through
// the dome's texture coordinates: looking straight up, the zenith takes
// the table's first row (red here, every other row blue), not its last;
// and a texel's magnitude scales its light: the same colour bytes at
// magnitude 128 give half the light of 255 at every pixel. The tables
// turn with the dome: looking along the horizon at the azimuth of the red
// columns, the dome turned half round shows the blue ones.
TEST_F(PassGolden, TheSkyReadsItsTablesAtTheViewDirectionTimesTheirMagnitude)
{
    const vidPASS_KIND& fog = *static_cast<const vidPASS_KIND*>(vidGetPassFog());
    PASS_VIEW view;
    view.viewProjection = Camera(0.0f) * Turn(90.0f, 0.0f);
    m_interface->GetSettings()->floatTarget = FloatTexture("table_sky_depth", 1, 1, {0.0f});
    const auto draw = [&](const char* name, const std::vector<uint32_t>& rayleigh) {
        SCOPED_TRACE(name);
        Target(0xFF000000u);
        KIND_RECORD<vidPASS_FOG_PARAMS> sky(fog);
        sky->pass = vidFOG_PASS_SKY;
        sky->tex1.Assign(Texture(name, 8, 8, rayleigh, true));
        sky->tex2.Assign(Texture("table_sky_mie", 8, 8, std::vector<uint32_t>(64, 0u), true));
        Set4(sky->skySunDir, 1.0f, 0.0f, 0.0f, 0.0f);
        Set4(sky->skyRayleighFactor, 1.0f, 1.0f, 1.0f, 0.0f);
        Set4(sky->skyRayleighFactor2, 1.0f, 1.0f, 1.0f, 0.0f);
        Set4(sky->skyMiePhase, 0.3f, 1.49f, 1.4f, 0.0f);
        EXPECT_TRUE(Draw(fog, sky.params, Object(vidOBJ_COORD_LOCAL, vidFVF_POSITION | vidFvfTexture(0)),
                         SkyDome(5.0f, 9, 17), view));
        return ReadBack();
    };

    std::vector<uint32_t> rows(64, 0xFF0000FFu);
    std::fill(rows.begin(), rows.begin() + 8, 0xFFFF0000u);
    const tvxtest::IMAGE up = draw("table_sky_rows", rows);
    const uint32_t zenith = up.At(int32_t(kWidth / 2), int32_t(kHeight / 2));
    EXPECT_GT(zenith >> 16 & 0xFF, 100u) << std::hex << zenith;
    EXPECT_LT(zenith & 0xFF, 20u) << std::hex << zenith;

    // A mid grey's root in every texel.
    const tvxtest::IMAGE full = draw("table_sky_full", std::vector<uint32_t>(64, 0xFFB4B4B4u));
    const tvxtest::IMAGE half = draw("table_sky_half", std::vector<uint32_t>(64, 0x80B4B4B4u));
    for (const auto& [x, y] : {std::pair{160, 90}, std::pair{40, 20}, std::pair{300, 170}, std::pair{250, 60}})
        for (int shift = 0; shift < 24; shift += 8) {
            const int bright = int(full.At(x, y) >> shift & 0xFF), dim = int(half.At(x, y) >> shift & 0xFF);
            EXPECT_GT(bright, 60) << x << ", " << y;
            EXPECT_NEAR(dim, bright * 128 / 255, 2) << x << ", " << y << " channel " << shift / 8;
        }

    // Columns 0-3 (azimuths up to a half turn) red, 4-7 blue; the view
    // along the horizon at a quarter turn (+z).
    std::vector<uint32_t> columns(64, 0xFF0000FFu);
    for (size_t t = 0; t < columns.size(); ++t)
        if (t % 8 < 4)
            columns[t] = 0xFFFF0000u;
    view.viewProjection = Camera(0.0f);
    const tvxtest::IMAGE ahead = draw("table_sky_columns", columns);
    view.world = Turn(0.0f, 180.0f);
    const tvxtest::IMAGE turned = draw("table_sky_columns_turned", columns);
    const uint32_t centre[2] = {ahead.At(int32_t(kWidth / 2), int32_t(kHeight / 2)),
                                turned.At(int32_t(kWidth / 2), int32_t(kHeight / 2))};
    EXPECT_GT(centre[0] >> 16 & 0xFF, 4 * (centre[0] & 0xFF)) << std::hex << centre[0];
    EXPECT_GT(centre[1] & 0xFF, 4 * (centre[1] >> 16 & 0xFF)) << std::hex << centre[1];
    m_interface->GetSettings()->floatTarget = nullptr;
}

TEST_F(PassGolden, Decal)
{
    // Four decals over a grey wall at depth 4, lit by a light buffer warm
    // on the left and cool on the right whose main light comes from the
    // camera: blended with ridged normals and the wall's ambient light
    // data, additive and glowing, multiplied, and blended with parallax.
    Target(0xFF606060u);
    vidINTERFACE_SETTINGS* shared = m_interface->GetSettings();
    shared->lightBufferCol = Texture("decal_lbuf_col", 4, 1, Ramp(4, 1, 0xFFFFC080u, 0xFF80A0FFu), true);
    shared->lightBufferDir = Texture("decal_lbuf_dir", 1, 1, {0xFF808000u});
    Texture("decal_splat", 16, 16, Disc(16, 0xFFE0B060u), true);
    Texture("decal_ridges", 16, 16, Ridges(16, 3.0f), true);
    Texture("decal_flat", 1, 1, {0xFF8080FFu});
    std::vector<uint32_t> heights(16 * 16);
    for (uint32_t i = 0; i < heights.size(); ++i)
        heights[i] = ((i % 16) / 4 + (i / 16) / 4) % 2 ? 0xFFFFFFFFu : 0xFF000000u;
    Texture("decal_heights", 16, 16, heights);
    const float ambientRows[7][4] = {{0.1f, 0.0f, 0.0f, 0.15f}, {0.0f, 0.0f, 0.0f, 0.1f}, {0.0f, 0.0f, 0.0f, 0.1f}};
    for (int i = 0; i < 7; ++i)
        std::copy(ambientRows[i], ambientRows[i] + 4, m_light.ambient[i]);
    m_light.ambientColour[3] = 0.1f;
    const vidPASS_KIND& decal = *static_cast<const vidPASS_KIND*>(vidGetPassDecal());
    PASS_VIEW view;
    view.viewProjection = Camera(0.0f);
    const uint64_t format = vidFVF_POSITION | vidFVF_NORMAL | vidFvfTangent(0) | vidFvfTexture(0) | vidFvfTexture(1);
    const vidPASS_OBJ world = Object(vidOBJ_COORD_WORLD, format);
    // As the decal system fills its batches' records.
    auto texture = [&](const char* name) { return m_manager->GetTexture(name, 0, true); };
    struct DECAL {
        uint8_t blend;
        float x, y;
        const char* normals;
        float glow;
        const char* heights;
    };
    const DECAL decals[] = {
        {vidDECAL_BLEND_BLEND, -1.9f, 0.5f, "decal_ridges", 0.0f, nullptr},
        {vidDECAL_BLEND_ADD, 1.9f, 0.5f, "decal_flat", 0.8f, nullptr},
        {vidDECAL_BLEND_MUL, -1.9f, -1.0f, "decal_flat", 0.0f, nullptr},
        {vidDECAL_BLEND_BLEND, 1.9f, -1.0f, "decal_flat", 0.0f, "decal_heights"},
    };
    for (const DECAL& d : decals) {
        KIND_RECORD<vidPASS_DECAL_PARAMS> r(decal);
        r->blendMode = d.blend;
        r->dif.Assign(texture("decal_splat"));
        r->nm.Assign(texture(d.normals));
        r->detnm.Assign(texture("decal_flat"));
        r->glowIntensity = d.glow;
        if (d.heights) {
            r->hm.Assign(texture(d.heights));
            r->squaredDistToCam = 20.0f;
        }
        if (d.blend == vidDECAL_BLEND_BLEND && !d.heights)
            r->lightData = &m_light;
        const vidSHADER_FEATURES features = d.heights ? vidFEATURE_PARALLAX : 0;
        ASSERT_TRUE(Draw(decal, r.params, world, FacingQuad(d.x, d.y, 4.0f, 0.7f), view, nullptr, {}, features));
    }
    ExpectGolden("pass_decal");
}

TEST_F(PassGolden, Water)
{
    // A lake a unit under the camera over a sloping bed, a ball breaking
    // its surface on the right: the scene's view depths, the light buffer,
    // a sky cube (blue above, dark below), the sun low ahead to the left
    // with its highlight, a wave map of ridges.
    const float tanY = std::tan(30.0f * 3.14159265f / 180.0f), tanX = tanY * float(kWidth) / float(kHeight);
    std::vector<float> depth(size_t(kWidth) * kHeight, 0.0f);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const float rx = (2.0f * (float(x) + 0.5f) / float(kWidth) - 1.0f) * tanX;
            const float ry = (1.0f - 2.0f * (float(y) + 0.5f) / float(kHeight)) * tanY;
            // The bed: y = -1.2 - 0.1 z; the ball at (1.5, -1, 5), radius 0.8.
            float t = ry < -0.1f ? -1.2f / (ry + 0.1f) : 0.0f;
            const float bb = 1.5f * rx - ry + 5.0f, rr = rx * rx + ry * ry + 1.0f, cc = 2.25f + 1.0f + 25.0f - 0.64f;
            const float disc = bb * bb - rr * cc;
            if (disc >= 0.0f) {
                const float ball = (bb - std::sqrt(disc)) / rr;
                if (ball > 0.0f && (t <= 0.0f || ball < t))
                    t = ball;
            }
            depth[size_t(y) * kWidth + x] = t;
        }
    vidINTERFACE_SETTINGS* shared = m_interface->GetSettings();
    shared->floatTarget = FloatTexture("water_depth", kWidth, kHeight, depth);
    shared->lightBufferCol = Texture("water_lbuf_col", 1, 1, {0xFF404848u});
    shared->lightBufferDir = Texture("water_lbuf_dir", 1, 1, {0xFF80FF80u});
    envSKY_SUN sun;
    const float toSun[3] = {-0.5f, 0.12f, 1.0f};
    const float length = std::sqrt(toSun[0] * toSun[0] + toSun[1] * toSun[1] + toSun[2] * toSun[2]);
    for (int i = 0; i < 3; ++i)
        sun.direction[i] = -toSun[i] / length;
    sun.colour[0] = 1.0f, sun.colour[1] = 0.85f, sun.colour[2] = 0.6f;
    envSetSkySun(sun);

    KIND_RECORD<vidPASS_WATER_PARAMS> r(*vidGetPassWater());
    r->normalMap.texWaves.Assign(Texture("water_waves", 16, 16, Ridges(16, 2.0f), true));
    r->normalMap.scale = 0.4f;
    r->reflections.texCube.Assign(
        CubeTexture("water_sky", 4, {0xFF6080C0u, 0xFF6080C0u, 0xFF90B0F0u, 0xFF202018u, 0xFF7090D0u, 0xFF506080u}));
    r->reflections.multiplier = 1.0f;
    r->reflections.fresnel = {0.05f, 0.9f, 4.0f};
    Set4(r->diffuse.waterColorShallow, 0.3f, 0.6f, 0.55f, 1.0f);
    Set4(r->diffuse.waterColorDeep, 0.02f, 0.1f, 0.2f, 1.0f);
    r->diffuse.waterDensity = 0.6f;
    r->diffuse.minOpacity = 0.2f;
    r->sunSpecular.intensity = 2.0f;
    Set4(r->sunSpecular.color, 1.0f, 0.9f, 0.7f, 1.0f);
    r->uvs.uvScale = 3.0f;
    // The clear colour stands for the scene behind the water.
    Target(0xFF705030u);
    PASS_VIEW view;
    view.viewProjection = Camera(0.0f);
    std::vector<PASS_VERTEX> lake;
    auto corner = [](float x, float z) {
        PASS_VERTEX v;
        v.position[0] = x, v.position[1] = -1.0f, v.position[2] = z;
        v.normal[0] = 0.0f, v.normal[1] = 1.0f, v.normal[2] = 0.0f;
        v.tangent[0] = 1.0f, v.tangent[1] = 0.0f, v.tangent[2] = 0.0f, v.tangent[3] = 1.0f;
        v.tex[0][0] = x * 0.1f, v.tex[0][1] = z * 0.1f;
        return v;
    };
    // The left half with the sun's highlight (added), the right half
    // without (premultiplied by its opacity).
    const uint64_t format = vidFVF_POSITION | vidFVF_NORMAL | vidFvfTangent(0) | vidFvfTexture(0);
    for (int half = 0; half < 2; ++half) {
        const float x0 = half ? 0.0f : -12.0f, x1 = half ? 12.0f : 0.0f;
        const PASS_VERTEX a = corner(x0, 1), b = corner(x1, 1), c = corner(x0, 9.5f), d = corner(x1, 9.5f);
        lake = {a, b, c, b, d, c};
        r->sunSpecular.intensity = half ? 0.0f : 2.0f;
        ASSERT_TRUE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassWater()), r.params,
                         Object(vidOBJ_COORD_WORLD, format), lake, view));
    }
    ExpectGolden("pass_water");
    envSetSkySun(envSKY_SUN());
}

// A grid of n x n cells over the ground y = -1 from (x0, z0) to (x1, z1),
// up, its tangent along +x, texture set 0 over the whole, set 1 per cell,
// each vertex's colours from the functions of its x and z.
template <class COLOUR0, class COLOUR1>
std::vector<PASS_VERTEX> Ground(float x0, float z0, float x1, float z1, int n, COLOUR0 colour0, COLOUR1 colour1)
{
    auto point = [&](int i, int j) {
        PASS_VERTEX v;
        const float x = x0 + (x1 - x0) * float(i) / float(n), z = z0 + (z1 - z0) * float(j) / float(n);
        v.position[0] = x, v.position[1] = -1.0f, v.position[2] = z;
        v.normal[0] = 0.0f, v.normal[1] = 1.0f, v.normal[2] = 0.0f;
        v.tex[0][0] = float(i) / float(n) * 2.0f, v.tex[0][1] = float(j) / float(n) * 2.0f;
        v.tex[1][0] = float(i), v.tex[1][1] = float(j);
        v.colour0 = colour0(x, z);
        v.colour1 = colour1(x, z);
        return v;
    };
    std::vector<PASS_VERTEX> vertices;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const PASS_VERTEX a = point(i, j), b = point(i + 1, j), c = point(i, j + 1), d = point(i + 1, j + 1);
            vertices.insert(vertices.end(), {a, b, c, b, d, c});
        }
    return vertices;
}

// An ARGB word of four 0-1 channels.
uint32_t Argb(float a, float r, float g, float b)
{
    auto c = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

TEST_F(PassGolden, Terrain)
{
    // A stretch of ground: a sandy base with its normal map, a grass layer
    // masked by the vertex colour's red, a rock layer by its own alpha with
    // a detail texture, a snow layer by the vertex colour's green; lit by
    // the light buffer and a lightmap in the second vertex colour.
    Texture("terrain_sand", 8, 8, Checker(8, 8, 0xFFD8B070u, 0xFF907850u));
    Texture("terrain_sand_nm", 16, 16, Ridges(16, 4.0f), true);
    Texture("terrain_grass", 8, 8, Checker(8, 8, 0xFF2C7020u, 0xFF60B040u, 2));
    std::vector<uint32_t> rock(8 * 8);
    for (uint32_t i = 0; i < rock.size(); ++i)
        rock[i] = ((i % 8) < 3 ? 0xFF000000u : 0x00000000u) | 0x808080u;
    Texture("terrain_rock", 8, 8, rock, true);
    Texture("terrain_rock_detail", 4, 4, Checker(4, 4, 0xFF606060u, 0xFFA0A0A0u));
    Texture("terrain_snow", 2, 2, {0xFFF0F4FFu, 0xFFE0E8F8u, 0xFFE0E8F8u, 0xFFF0F4FFu}, true);
    auto texture = [&](const char* name) { return m_manager->GetTexture(name, 0, true); };
    m_interface->GetSettings()->lightBufferCol = Texture("terrain_lbuf", 4, 1, Ramp(4, 1, 0xFFC0B0A0u, 0xFF909CB0u));

    KIND_RECORD<vidPASS_TERRAIN_PARAMS> r(*vidGetPassTerrain());
    r->NM.Assign(texture("terrain_sand_nm"));
    r->diffuse.intensity = 1.2f;
    r->specular.intensity = 0.5f;
    r->specular.power = 16;
    Set4(r->tint, 1.0f, 0.95f, 0.9f, 0.5f);
    const uint64_t format = vidFVF_POSITION | vidFVF_NORMAL | vidFvfTangent(0) | vidFvfTexture(0) | vidFvfTexture(1) |
                            vidFvfColour(0) | vidFvfColour(1);
    vidPASS_OBJ object = Object(vidOBJ_COORD_WORLD, format);
    auto& m = object.mtl;
    m.base.tex.Assign(texture("terrain_sand"));
    m.base.tint = 0xFFFFFFFFu;
    m.lm.source = vidLM_SOURCE_VERTEX;
    m.lm.maxIntensity = 0.6f;
    const char* layers[3] = {"terrain_grass", "terrain_rock", "terrain_snow"};
    for (int n = 0; n < 3; ++n) {
        m.layer[n].texDiff.Assign(texture(layers[n]));
        m.layer[n].mask = n == 1 ? vidLAYER_MASK_TEX_MUL_VERTEX : vidLAYER_MASK_VERTEX;
        m.layer[n].vcMaskComp = n == 0 ? 1 : 2;   // red, green
        m.layer[n].streams.tex0 = int8_t(n == 1 ? 1 : 0);
        m.layer[n].tint = n == 1 ? 0xFFB0A898u : 0xFFFFFFFFu;
    }
    m.layer[1].texDet.Assign(texture("terrain_rock_detail"));
    m.layer[1].detailDens_RefIntens = 4.0f;
    Target(0xFF203040u);
    PASS_VIEW view;
    // The camera pitched down 25 degrees.
    view.viewProjection = Camera(0.0f) * Turn(-25.0f, 0.0f);
    const std::vector<PASS_VERTEX> ground = Ground(
        -4.0f, 1.0f, 4.0f, 6.0f, 8,
        [](float x, float z) {
            const float grass = std::clamp(1.0f - std::fabs(x + 1.5f) * 0.5f, 0.0f, 1.0f);
            const float snow = std::clamp((z - 4.0f) * 0.6f, 0.0f, 1.0f);
            return Argb(1.0f, grass, snow, 0.0f);
        },
        [](float x, float) { return Argb(1.0f, 0.1f, 0.15f, std::clamp(0.5f + x * 0.1f, 0.0f, 1.0f)); });
    ASSERT_TRUE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassTerrain()), r.params, object, ground, view));
    ExpectGolden("pass_terrain");
}

// A wide checker of the four colours in cells of `cell` pixels over the
// fixture's size, with alpha 0 (the scene's luminance beyond range).
std::vector<uint32_t> Scene(uint32_t width, uint32_t height, uint32_t cell)
{
    const uint32_t colours[4] = {0x00E03020u, 0x0020C040u, 0x003050E0u, 0x00F0F0F0u};
    std::vector<uint32_t> texels(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            texels[size_t(y) * width + x] = colours[(x / cell + 2 * (y / cell)) % 4];
    return texels;
}

TEST_F(PassGolden, Dof)
{
    // The frame blurred across and down by the two blur steps (radius 2),
    // then merged by the depth: sharp up to the focus's end at 4, fully
    // blurred from 12, over a depth rising left to right; the vignette's
    // blur and fade at the edges; the merge above, the blur below.
    const vidPASS_KIND& dof = *static_cast<const vidPASS_KIND*>(vidGetPassDof());
    Texture("dof_frame", kWidth, kHeight, Scene(kWidth, kHeight, 20));
    auto step = [&](uint8_t pass, const char* from) {
        KIND_RECORD<vidPASS_DOF_PARAMS> r(dof);
        r->pass = pass;
        r->radius = 2.0f;
        Target(0xFF000000u);
        m_interface->SetTexture(m_manager->GetTexture(from, 0, true), 3, 4, -1);
        EXPECT_TRUE(Draw(dof, r.params, Object(), FullScreen()));
        return ReadBack();
    };
    const tvxtest::IMAGE across = step(vidDOF_BLUR_H, "dof_frame");
    Texture("dof_across", kWidth, kHeight, across.pixels);
    const tvxtest::IMAGE blurred = step(vidDOF_BLUR_V, "dof_across");
    Texture("dof_blurred", kWidth, kHeight, blurred.pixels);
    std::vector<float> depth(size_t(kWidth) * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            depth[size_t(y) * kWidth + x] = 1.0f + 15.0f * float(x) / float(kWidth);
    FloatTexture("dof_depth", kWidth, kHeight, depth);

    KIND_RECORD<vidPASS_DOF_PARAMS> merge(dof);
    merge->pass = vidDOF_MERGE;
    merge->dist_far = 12.0f, merge->dist_focus = 3.0f, merge->range_focus = 1.0f;
    merge->blendFactor = 1.0f;
    merge->applyVignetteFade = merge->applyVignetteBlur = 1;
    Target(0xFF000000u);
    // What the scene pipeline binds and loads.
    m_interface->SetTexture(m_manager->GetTexture("dof_depth", 0, true), 3, 7, -1);
    m_interface->SetTexture(m_manager->GetTexture("dof_blurred", 0, true), 4, 7, -1);
    m_interface->SetTexture(m_manager->GetTexture("dof_frame", 0, true), 5, 7, -1);
    const float vignette[4] = {0.8f, 0.6f, 0.6f, 1.0f};
    m_interface->SetPSConstants(42, vignette, 1);
    ASSERT_TRUE(Draw(dof, merge.params, Object(), FullScreen()));
    EXPECT_TRUE(tvxtest::MatchesGolden("pass_dof", Stacked(ReadBack(), blurred))) << tvxtest::GlMessages();
}

// The tone-mapping merge reading the blurred image raw and decoding it
// itself draws what it draws through a decoding sampler: every 8-bit value
// of each channel in the blurred image (point sampled, so no filter
// differs), fully blurred, over a plain frame.
TEST_F(PassGolden, TheMergeDecodesARawBlurredImageAsASamplerWould)
{
    const vidPASS_KIND& dof = *static_cast<const vidPASS_KIND*>(vidGetPassDof());
    std::vector<uint32_t> ramp(size_t(kWidth) * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint32_t v = (x + y * kWidth) & 0xFF;
            ramp[size_t(y) * kWidth + x] = 0xFF000000u | (v << 16) | (((v * 7) & 0xFF) << 8) | (255 - v);
        }
    txmTEXTURE* blurred = Texture("dof_raw_blurred", kWidth, kHeight, ramp);
    ASSERT_NE(blurred, nullptr);
    blurred->flags |= txmFLAG_SRGB;
    Texture("dof_raw_frame", kWidth, kHeight, std::vector<uint32_t>(ramp.size(), 0xFF406080u));
    FloatTexture("dof_raw_depth", kWidth, kHeight, std::vector<float>(ramp.size(), 100.0f));
    auto merge = [&](bool decodeBlurred) {
        KIND_RECORD<vidPASS_DOF_PARAMS> r(dof);
        r->pass = vidDOF_MERGE;
        r->dist_far = 12.0f, r->dist_focus = 3.0f, r->range_focus = 1.0f;
        r->blendFactor = 1.0f;
        r->toneMapFrame = 1;
        r->decodeBlurred = decodeBlurred ? 1 : 0;
        Target(0xFF000000u);
        const float exposure[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        m_interface->SetPSConstants(28, exposure, 1);
        m_interface->SetTexture(m_manager->GetTexture("dof_raw_depth", 0, true), 3, 7, -1);
        m_interface->SetTexture(blurred, 4, decodeBlurred ? 7 | vidSAMPLER_RAW : 7, -1);
        m_interface->SetTexture(m_manager->GetTexture("dof_raw_frame", 0, true), 5, 7, -1);
        EXPECT_TRUE(Draw(dof, r.params, Object(), FullScreen())) << tvxtest::GlMessages();
        return ReadBack();
    };
    const tvxtest::IMAGE sampled = merge(false);
    const tvxtest::IMAGE decoded = merge(true);
    ASSERT_EQ(sampled.pixels.size(), decoded.pixels.size());
    EXPECT_LE(WorstChannelDifference(sampled, decoded, 24), 1);
    // The merge shows the blurred image, not the frame: the ramp's values
    // come through.
    EXPECT_NE(sampled.pixels[0] & 0xFFFFFF, sampled.pixels[kWidth / 2] & 0xFFFFFF);
}

TEST_F(PassGolden, MotionBlur)
{
    // The camera turned 4 degrees to the left since the last frame over
    // the floor, wall and ball scene: the frame prepared with its coverage,
    // then blurred along each pixel's way back to where it was; the blur
    // above, the motion shown below.
    const vidPASS_KIND& motion = *static_cast<const vidPASS_KIND*>(vidGetPassMotionBlur());
    const SCENE_BUFFERS scene = SceneBuffers(kWidth, kHeight, true);
    Texture("motion_frame", kWidth, kHeight, Scene(kWidth, kHeight, 16));
    Texture("motion_normals", kWidth, kHeight, scene.normals);
    FloatTexture("motion_depth", kWidth, kHeight, scene.depth);
    KIND_RECORD<vidPASS_MOTION_BLUR_PARAMS> prepare(motion);
    prepare->pass = vidMOTION_BLUR_LOWRES_PREPARE;
    Target(0xFF000000u);
    m_interface->SetTexture(m_manager->GetTexture("motion_frame", 0, true), 3, 7, -1);
    m_interface->SetTexture(m_manager->GetTexture("motion_normals", 0, true), 4, 7, -1);
    ASSERT_TRUE(Draw(motion, prepare.params, Object(), FullScreen()));
    Texture("motion_prepared", kWidth, kHeight, ReadBack().pixels);

    // The pipeline's quad: each corner's view ray in texture set 1; the
    // last frame's rows x, y and w.
    const float tanY = std::tan(30.0f * 3.14159265f / 180.0f), tanX = tanY * float(kWidth) / float(kHeight);
    std::vector<PASS_VERTEX> quad = FullScreen();
    for (PASS_VERTEX& v : quad) {
        v.tex[1][0] = (v.tex[0][0] * 2.0f - 1.0f) * tanX;
        v.tex[1][1] = (1.0f - v.tex[0][1] * 2.0f) * tanY;
        v.tex[1][2] = 1.0f;
    }
    const PASS_MATRIX last = Camera(0.0f) * Turn(0.0f, 4.0f);
    const float rows[3][4] = {{last.m[0][0], last.m[0][1], last.m[0][2], last.m[0][3]},
                              {last.m[1][0], last.m[1][1], last.m[1][2], last.m[1][3]},
                              {last.m[3][0], last.m[3][1], last.m[3][2], last.m[3][3]}};
    const uint64_t format = vidFVF_POSITION | vidFVF_POSITION_4 | vidFvfTexture(0) | vidFvfTexture(1) |
                            vidFvfTexture4(0) | vidFvfTexture4(1);
    tvxtest::IMAGE images[2];
    for (int visualise = 0; visualise < 2; ++visualise) {
        KIND_RECORD<vidPASS_MOTION_BLUR_PARAMS> blur(motion);
        blur->pass = vidMOTION_BLUR_LOWRES_BLUR;
        blur->visualise = uint8_t(visualise);
        Target(0xFF000000u);
        m_interface->SetTexture(m_manager->GetTexture("motion_prepared", 0, true), 3, 7, -1);
        m_interface->SetTexture(m_manager->GetTexture("motion_depth", 0, true), 4, 7, -1);
        m_interface->SetPSConstants(40, rows[0], 3);
        ASSERT_TRUE(Draw(motion, blur.params, Object(vidOBJ_COORD_SCREEN, format), quad));
        images[visualise] = ReadBack();
    }
    EXPECT_TRUE(tvxtest::MatchesGolden("pass_motion_blur", Stacked(images[0], images[1]))) << tvxtest::GlMessages();
}

TEST_F(PassGolden, RadialBlur)
{
    // A zoom blur towards a point right of the centre: prepared from the
    // frame, then laid over it tinted orange (the overlay over the frame
    // above, the prepared image below).
    const vidPASS_KIND& radial = *static_cast<const vidPASS_KIND*>(vidGetPassRadialBlur());
    Texture("radial_frame", kWidth, kHeight, Scene(kWidth, kHeight, 24));
    KIND_RECORD<vidPASS_RADIAL_BLUR_PARAMS> prepare(radial);
    prepare->pass = vidRADIAL_BLUR_PREPARE;
    prepare->center_x = 0.65f, prepare->center_y = 0.4f;
    prepare->scale = 1.5f;
    prepare->tintIntensity = 0.0f;
    prepare->tex_lowres_4x.Assign(m_manager->GetTexture("radial_frame", 0, true));
    Target(0xFF000000u);
    ASSERT_TRUE(Draw(radial, prepare.params, Object(), FullScreen()));
    const tvxtest::IMAGE prepared = ReadBack();
    Texture("radial_prepared", kWidth, kHeight, prepared.pixels);
    KIND_RECORD<vidPASS_RADIAL_BLUR_PARAMS> overlay(radial);
    overlay->pass = vidRADIAL_BLUR_OVERLAY;
    overlay->center_x = 0.65f, overlay->center_y = 0.4f;
    overlay->scale = 2.5f;
    overlay->tex_lowres_4x.Assign(m_manager->GetTexture("radial_prepared", 0, true));
    Set4(overlay->tintColor, 255.0f, 160.0f, 64.0f, 255.0f);
    overlay->tintIntensity = 1.0f;
    // The frame below the overlay.
    const std::vector<uint32_t> frame = Scene(kWidth, kHeight, 24);
    Target(0xFF000000u);
    KIND_RECORD<vidPASS_BASE_PARAMS> copy(*vidGetPassBase());
    ASSERT_TRUE(copy.Read("rgbSrc = \"tex\"\nalphaSrc = \"tex\"\nblendMode = \"none\"\nblendModeAlpha = \"none\"\n"
                          "tex = \"radial_frame\"\ncolorConst = [255, 255, 255, 255]\nzTest = false\n"));
    ASSERT_TRUE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassBase()), copy.params, Object(), FullScreen()));
    ASSERT_TRUE(Draw(radial, overlay.params, Object(), FullScreen()));
    EXPECT_TRUE(tvxtest::MatchesGolden("pass_radial_blur", Stacked(ReadBack(), prepared))) << tvxtest::GlMessages();
}

// Leaves: a size x size texture of green blotches with holes (alpha 0)
// between them.
std::vector<uint32_t> Leaves(uint32_t size)
{
    std::vector<uint32_t> texels(size_t(size) * size);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            const float v = std::sin(float(x) * 1.3f) * std::cos(float(y) * 1.1f) + 0.3f * std::sin(float(x + y));
            const float g = 0.45f + 0.3f * v;
            texels[size_t(y) * size + x] = (v > -0.35f ? 0xFF000000u : 0u) | Argb(0.0f, g * 0.45f, g, g * 0.25f);
        }
    return texels;
}

TEST_F(PassGolden, Tree)
{
    // A canopy of leaves (a ball with holes) on a trunk, swaying in the
    // wind at game time 0, with a normal map, a highlight and light from
    // behind showing through; lit by a light buffer whose main light comes
    // from the upper right.
    const vidPASS_KIND& tree = *static_cast<const vidPASS_KIND*>(vidGetPassTree());
    Texture("tree_leaves", 32, 32, Leaves(32), true);
    Texture("tree_nm", 16, 16, Ridges(16, 5.0f), true);
    Texture("tree_mask", 2, 2, {0xFFFFFFFFu, 0xFF808080u, 0xFF808080u, 0xFFFFFFFFu}, true);
    vidINTERFACE_SETTINGS* shared = m_interface->GetSettings();
    shared->lightBufferCol = Texture("tree_lbuf_col", 1, 1, {0xFFB0B8A0u});
    shared->lightBufferDir = Texture("tree_lbuf_dir", 1, 1, {0xFFD0D060u});
    auto texture = [&](const char* name) { return m_manager->GetTexture(name, 0, true); };
    KIND_RECORD<vidPASS_TREE_PARAMS> r(tree);
    r->tex.base.Assign(texture("tree_leaves"));
    r->tex.NM.Assign(texture("tree_nm"));
    r->tex.translucencyMask.Assign(texture("tree_mask"));
    r->diffuse.intensity = 1.0f;
    r->specular.intensity = 0.4f;
    r->specular.power = 12;
    r->doubleSideLighting.use = 1;
    r->doubleSideLighting.translucencyAmount = 0.8f;
    Set4(r->doubleSideLighting.backLightTint, 0.9f, 1.0f, 0.5f, 1.0f);
    r->doubleSideLighting.viewDependence = 1.0f;
    r->animation.enable = 1;
    r->animation.bending.speed = 1.0f;
    r->animation.bending.amplitude = 0.05f;
    r->animation.bending.centerOffsetY = 1.0f;
    r->animation.noise.speed = 1.0f;
    r->animation.noise.amplitude = 0.03f;
    Set4(r->tint, 1.0f, 0.95f, 0.85f, 1.0f);
    Target(0xFF304050u);
    PASS_VIEW view;
    view.viewProjection = Camera(5.0f);
    view.world = PASS_MATRIX::Identity();
    view.world.m[1][3] = 0.3f;
    std::vector<PASS_VERTEX> canopy = Sphere(1.2f, 10, 20);
    for (PASS_VERTEX& v : canopy) {
        const float l =
            std::sqrt(v.position[0] * v.position[0] + v.position[1] * v.position[1] + v.position[2] * v.position[2]);
        for (int i = 0; i < 3; ++i)
            v.normal[i] = v.position[i] / l;
        v.tangent[0] = v.normal[2], v.tangent[1] = 0.0f, v.tangent[2] = -v.normal[0];
    }
    const uint64_t format = vidFVF_POSITION | vidFVF_NORMAL | vidFvfTangent(0) | vidFvfTexture(0);
    ASSERT_TRUE(Draw(tree, r.params, Object(vidOBJ_COORD_LOCAL, format), canopy, view));
    ExpectGolden("pass_tree");
}

TEST_F(PassGolden, TreeLevelFadeKeepsItsShareOfPixels)
{
    // An opaque quad of the tree pass over black, drawn for an instance's
    // object at a level-of-detail fade weight, with the game's own dither
    // noise (a 4 x 4 pattern of 16 levels whose top level reads 1.0): the
    // weight is the share of the quad's pixels kept, all of them at 1 (as
    // for an object without an instance), none at 0.
    const vidPASS_KIND& tree = *static_cast<const vidPASS_KIND*>(vidGetPassTree());
    std::vector<uint32_t> noise;
    for (int32_t y = 0; y < txmFOG_NOISE_SIDE; ++y)
        for (int32_t x = 0; x < txmFOG_NOISE_SIDE; ++x) {
            const pctCOLOR c = txmFogNoiseTexel(x, y);
            noise.push_back(uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
        }
    // Repeated over the screen, as the game's built-in texture is.
    txmTEXTURE* dither = Texture("fade_noise", txmFOG_NOISE_SIDE, txmFOG_NOISE_SIDE, noise);
    ASSERT_NE(dither, nullptr);
    dither->desc.addressU = dither->desc.addressV = 0;
    m_manager->SetBuiltIn(txmBUILT_IN_FOG_NOISE, dither);
    vidINTERFACE_SETTINGS* shared = m_interface->GetSettings();
    shared->lightBufferCol = Texture("fade_lbuf_col", 1, 1, {0xFFFFFFFFu});
    shared->lightBufferDir = Texture("fade_lbuf_dir", 1, 1, {0xFF8080FFu});
    KIND_RECORD<vidPASS_TREE_PARAMS> r(tree);
    r->tex.base.Assign(Texture("fade_white", 1, 1, {0xFFFFFFFFu}));
    r->diffuse.intensity = 1.0f;
    PASS_VIEW view;
    view.viewProjection = Camera(5.0f);
    view.world = PASS_MATRIX::Identity();
    const uint64_t format = vidFVF_POSITION | vidFVF_NORMAL | vidFvfTexture(0);
    const auto draw = [&](const m3dOBJECT* object) {
        Target(0xFF000000u);
        EXPECT_TRUE(
            Draw(tree, r.params, Object(vidOBJ_COORD_WORLD, format), FacingQuad(0.0f, 0.0f, 4.0f, 1.5f), view, object));
        return ReadBack();
    };
    // Without an instance the quad is whole: its rows have no gaps.
    const tvxtest::IMAGE whole = draw(nullptr);
    const int32_t area = LitPixels(whole);
    ASSERT_GT(area, 16 * 200);
    int32_t gaps = 0;
    for (int32_t y = 0; y < whole.height; ++y) {
        int32_t first = -1, last = -1, lit = 0;
        for (int32_t x = 0; x < whole.width; ++x)
            if ((whole.pixels[size_t(y) * size_t(whole.width) + size_t(x)] & 0xFFFFFFu) != 0) {
                first = first < 0 ? x : first;
                last = x;
                ++lit;
            }
        gaps += first < 0 ? 0 : (last - first + 1) - lit;
    }
    EXPECT_EQ(gaps, 0);
    objINSTANCE owner;
    Instance()->instance = &owner;
    for (const float weight : {1.0f, 0.75f, 0.5f, 0.25f, 0.0f}) {
        Instance()->geom->lodFade = weight;
        EXPECT_NEAR(double(LitPixels(draw(Instance()))) / area, weight, 0.03) << "fade weight " << weight;
    }
    Instance()->instance = nullptr;
}

// A grass instance's stream values as the device hands them to the vertex
// stage (normalised shorts, bytes in the device's order), carried per
// vertex: texture set 1 the position in the box [low, high] and the seed,
// set 2 (scale, azimuth, tilt, state) bytes / 255, set 3 the colour.
void GrassInstanceAttributes(PASS_VERTEX& p, const float (&at)[3], const float (&low)[3], const float (&high)[3],
                             float seed, uint8_t scale, uint8_t azimuth, uint8_t tilt, uint8_t state)
{
    for (int a = 0; a < 3; ++a) {
        const float q = std::round((at[a] - low[a]) / (high[a] - low[a]) * 65535.0f - 32768.0f);
        p.tex[1][a] = std::max(q / 32767.0f, -1.0f);
    }
    p.tex[1][3] = seed;
    p.tex[2][0] = float(scale) / 255.0f, p.tex[2][1] = float(azimuth) / 255.0f;
    p.tex[2][2] = float(tilt) / 255.0f, p.tex[2][3] = float(state) / 255.0f;
    p.tex[3][0] = 0.9f, p.tex[3][1] = 1.0f, p.tex[3][2] = 0.8f, p.tex[3][3] = 1.0f;
}

TEST_F(PassGolden, Grass)
{
    // Forty instances of a one-blade mesh four units ahead on the ground,
    // turned and leant each its own way and swayed by the wind; the fifth
    // is cut (its state's visible bit clear) and draws nothing. The batch's
    // rows: the fade range, the quantisation box, the wind rows.
    const vidPASS_KIND& grass = *static_cast<const vidPASS_KIND*>(vidGetPassGrass());
    std::vector<uint32_t> shades(4 * 8);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            shades[y * 4 + x] = Argb(1.0f, 0.2f + 0.02f * float(y), 0.5f + 0.05f * float(y), 0.15f);
    Texture("grass_blades", 4, 8, shades);
    m_interface->GetSettings()->lightBufferCol = Texture("grass_lbuf", 4, 1, Ramp(4, 1, 0xFFFFE0C0u, 0xFFC0D0FFu));
    m_interface->GetSettings()->lightBufferDir = Texture("grass_lbuf_dir", 1, 1, {0xFF80FF80u});
    const float low[3] = {-3.0f, -2.0f, 2.0f}, high[3] = {3.0f, 0.0f, 6.0f};
    // clang-format off
    const std::vector<float> rows = {20.0f,   10.0f,   0.0f,    0.0f,
                                     low[0],  low[1],  low[2],  0.0f,
                                     high[0], high[1], high[2], 0.0f,
                                     0.0f,    0.0f,    0.0f,    1.0f,
                                     0.1f,    0.1f,    0.01f,   0.0f,
                                     5.0f,    1.0f / 15.0f, 0.0f, 0.0f,
                                     0.0f,    0.0f,    1.0f,    0.0f};
    // clang-format on
    std::vector<PASS_VERTEX> blades;
    for (int b = 0; b < 40; ++b) {
        const float at[3] = {-2.0f + 4.0f * float(b % 10) / 9.0f + 0.1f * float(b / 10), -1.0f,
                             3.4f + 0.4f * float(b / 10)};
        auto vertex = [&](float px, float py, float u, float v) {
            PASS_VERTEX p;
            p.position[0] = px, p.position[1] = py, p.position[2] = 0.0f;
            p.normal[0] = 0.0f, p.normal[1] = 0.0f, p.normal[2] = -1.0f;
            p.tex[0][0] = u, p.tex[0][1] = v;
            GrassInstanceAttributes(p, at, low, high, float(b % 7) / 7.0f, uint8_t(20 + 2 * (b % 5)),
                                    uint8_t((b * 37) % 255), uint8_t(b % 4 * 3), b == 4 ? 0x40 : 0xC0);
            return p;
        };
        const PASS_VERTEX a = vertex(-0.06f, 0.0f, 0.0f, 1.0f), c = vertex(0.06f, 0.0f, 1.0f, 1.0f),
                          t = vertex(0.0f, 1.0f, 0.5f, 0.0f);
        blades.insert(blades.end(), {a, c, t});
    }
    ASSERT_TRUE(grsSYSTEM::SetPatch(Instance(), rows.data(), int32_t(rows.size() / 4), 40));
    KIND_RECORD<vidPASS_GRASS_PARAMS> r(grass);
    r->isAffectedByWind = 1;
    const uint64_t format = vidFVF_POSITION | vidFVF_NORMAL | vidFvfTexture(0) | vidFvfTexture(1) | vidFvfColour(0);
    vidPASS_OBJ object = Object(vidOBJ_COORD_WORLD, format);
    object.mtl.base.tex.Assign(m_manager->GetTexture("grass_blades", 0, true));
    Target(0xFF203040u);
    PASS_VIEW view;
    view.viewProjection = Camera(0.0f) * Turn(-10.0f, 0.0f);
    ASSERT_TRUE(Draw(grass, r.params, object, blades, view, Instance()));
    grsSYSTEM::ClearPatches();
    ExpectGolden("pass_grass");
}

TEST_F(PassGolden, GltTess)
{
    // A plane displaced by a height map of ridges (its vertex texture),
    // the base texture tinted, lit from above, a highlight.
    const vidPASS_KIND& tess = *static_cast<const vidPASS_KIND*>(vidGetPassGltTess());
    std::vector<uint32_t> heights(16 * 16);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            const float h = 0.5f + 0.5f * std::sin(float(x) * 0.8f) * std::cos(float(y) * 0.6f);
            heights[y * 16 + x] = Argb(1.0f, h, h, h);
        }
    Texture("tess_heights", 16, 16, heights, true);
    Texture("tess_base", 4, 4, Checker4(), true);
    auto texture = [&](const char* name) { return m_manager->GetTexture(name, 0, true); };
    KIND_RECORD<vidPASS_GLT_TESS_PARAMS> r(tess);
    r->tex.hdetm.Assign(texture("tess_heights"));
    r->heightScale = 0.5f;
    r->diffuseIntensity = 1.0f;
    r->specularIntensity = 0.5f;
    r->specularPower = 16.0f;
    Set4(r->tint, 1.0f, 0.9f, 0.8f, 1.0f);
    const uint64_t format = vidFVF_POSITION | vidFVF_NORMAL | vidFvfTangent(0) | vidFvfTexture(0);
    vidPASS_OBJ object = Object(vidOBJ_COORD_WORLD, format);
    object.mtl.base.tex.Assign(texture("tess_base"));
    Target(0xFF202020u);
    PASS_VIEW view;
    view.viewProjection = Camera(0.0f) * Turn(-30.0f, 0.0f);
    const std::vector<PASS_VERTEX> plane = Ground(
        -3.0f, 1.5f, 3.0f, 6.5f, 24, [](float, float) { return 0xFFFFFFFFu; },
        [](float, float) { return 0xFFFFFFFFu; });
    ASSERT_TRUE(Draw(tess, r.params, object, plane, view));
    ExpectGolden("pass_glt_tess");
}

TEST_F(PassGolden, SfxAndForcefield)
{
    // An additive glow with a scrolling second layer and soft edges
    // against the scene's depth (an object on the right half at depth 4.2),
    // then a force field ball drawn with what the effect left: its texture
    // blended with a bright fresnel edge.
    // The glow's texture is marked translucent ("MT"): its alpha counts.
    Texture("sfx_glow", 16, 16, Disc(16, 0xFFFFC060u), true)->desc.usage |= txmUSAGE_TRANSLUCENT;
    Texture("sfx_layer", 4, 4, Checker(4, 4, 0xFFFFFFFFu, 0xFF4060FFu), true);
    Texture("sfx_shield", 8, 8, Checker(8, 8, 0x8060C0FFu, 0x4080FFFFu), true);
    m_interface->GetSettings()->floatTarget = FloatTexture("sfx_depth", 2, 1, {0.0f, 4.2f});
    auto texture = [&](const char* name) { return m_manager->GetTexture(name, 0, true); };
    const vidPASS_KIND& sfx = *static_cast<const vidPASS_KIND*>(vidGetPassSfx());
    KIND_RECORD<vidPASS_SFX_PARAMS> glow(sfx);
    glow->blendMode = vidSFX_BLEND_ADD;
    glow->tex.Assign(texture("sfx_glow"));
    glow->emissive.intensity = 1.5f;
    Set4(glow->tint, 1.0f, 0.9f, 0.8f, 1.0f);
    glow->softZ.enabled = 1;
    glow->softZ.range = 0.5f;
    glow->layerSecond.texture.Assign(texture("sfx_layer"));
    glow->layerSecond.textureScaleX = 3.0f, glow->layerSecond.textureScaleY = 2.0f;
    Target(0xFF101018u);
    PASS_VIEW view;
    view.viewProjection = Camera(0.0f);
    const uint64_t format = vidFVF_POSITION | vidFVF_NORMAL | vidFvfTexture(0) | vidFvfColour(0);
    ASSERT_TRUE(Draw(sfx, glow.params, Object(vidOBJ_COORD_WORLD, format), FacingQuad(-0.4f, 0.0f, 4.0f, 1.6f), view));
    ExpectGolden("pass_sfx");
    // The force field after it, on the registers and samplers it left but
    // its texture, which the effect drawing it binds.
    Target(0xFF101018u);
    m_interface->SetTexture(texture("sfx_shield"), 3, 1, -1);
    KIND_RECORD<vidPASS_FORCEFIELD_PARAMS> field(*vidGetPassForcefield());
    field->blendMode = vidFFIELD_BLEND_BLEND;
    field->tex.Assign(texture("sfx_shield"));
    field->softFreshnel.enabled = 1;
    field->softFreshnel.edge = 1;
    field->softFreshnel.power = 3.0f;
    view.world = PASS_MATRIX::Identity();
    view.world.m[0][3] = 1.6f, view.world.m[2][3] = 5.0f;
    std::vector<PASS_VERTEX> ball = Sphere(1.0f, 12, 24);
    for (PASS_VERTEX& v : ball)
        for (int i = 0; i < 3; ++i)
            v.normal[i] = v.position[i];
    ASSERT_TRUE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassForcefield()), field.params,
                     Object(vidOBJ_COORD_LOCAL, format), ball, view));
    ExpectGolden("pass_forcefield");
}

TEST_F(PassGolden, Sparks)
{
    // Twelve sparks from the caller's table: six billboards turning with
    // their age, six streaks along their travel, additive.
    Texture("sparks_dot", 8, 8, Disc(8, 0xFFFFE0A0u), true);
    const vidPASS_KIND& sparks = *static_cast<const vidPASS_KIND*>(vidGetPassSparks());
    std::vector<float> table;
    for (int i = 0; i < 6; ++i) {
        const float a = float(i) * 1.05f;
        table.insert(table.end(), {std::cos(a) * 1.2f, std::sin(a) * 0.8f, 5.0f, 0.15f + 0.03f * float(i), std::cos(a),
                                   std::sin(a), 0.0f, float(i) / 6.0f});
    }
    std::vector<PASS_VERTEX> quads;
    for (int i = 0; i < 6; ++i)
        for (const PASS_VERTEX& v : ScreenQuad(0, 0, 1, 1))
            quads.push_back(v);
    for (int pass = 0; pass < 2; ++pass) {
        KIND_RECORD<vidPASS_SPARKS_PARAMS> r(sparks);
        r->blendMode = vidSPARKS_BLEND_ADD;
        r->tex.Assign(m_manager->GetTexture("sparks_dot", 0, true));
        r->emissive.intensity = 1.2f;
        r->useBillboards = uint8_t(pass == 0);
        r->rotationSpeed = 2.0f;
        r->numShapeSprites = 1;
        r->nVertPerInstance = 6;
        std::vector<float> moved = table;
        for (size_t k = 0; k < moved.size(); k += 8)
            moved[k + 1] += pass ? -1.0f : 1.0f;
        r->trailConstants = moved.data();
        r->numTrailsConstants = int32_t(moved.size() / 4);
        if (pass == 0)
            Target(0xFF000000u);
        PASS_VIEW view;
        view.viewProjection = Camera(0.0f);
        ASSERT_TRUE(
            Draw(sparks, r.params, Object(vidOBJ_COORD_WORLD, vidFVF_POSITION | vidFvfTexture(0)), quads, view));
    }
    ExpectGolden("pass_sparks");
}

TEST_F(PassGolden, Trail)
{
    // A trail curving across the view, wide and near, thin and far: its
    // centre line's points with their side direction, blended with soft
    // sides (the sfx shader).
    Texture("trail_streak", 8, 4, Ramp(8, 4, 0xFFFF4020u, 0x40FFE080u), true);
    KIND_RECORD<vidPASS_TRAIL_PARAMS> r(*vidGetPassTrail());
    r->blendMode = vidTRAIL_BLEND_BLEND;
    r->shaderType = vidTRAIL_SHADER_SFX;
    r->tex.Assign(m_manager->GetTexture("trail_streak", 0, true));
    r->degNear = {0.5f, 0.1f, 1.0f};
    r->degFar = {0.2f, 0.05f, 1.0f};
    r->degradationRadius_2 = 60.0f;
    r->emissive.intensity = 1.0f;
    std::vector<PASS_VERTEX> strip;
    const int n = 16;
    auto point = [&](int i, float side) {
        const float t = float(i) / float(n);
        PASS_VERTEX v;
        v.position[0] = -3.0f + 6.0f * t, v.position[1] = 0.8f * std::sin(t * 5.0f), v.position[2] = 3.0f + 4.0f * t;
        v.normal[0] = 0.0f, v.normal[1] = 1.0f, v.normal[2] = 0.0f;
        v.tex[0][0] = t, v.tex[0][1] = side;
        return v;
    };
    for (int i = 0; i < n; ++i) {
        const PASS_VERTEX a = point(i, 0), b = point(i + 1, 0), c = point(i, 1), d = point(i + 1, 1);
        strip.insert(strip.end(), {a, b, c, b, d, c});
    }
    Target(0xFF202830u);
    PASS_VIEW view;
    view.viewProjection = Camera(0.0f);
    const uint64_t format = vidFVF_POSITION | vidFVF_NORMAL | vidFvfTexture(0) | vidFvfColour(0);
    ASSERT_TRUE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassTrail()), r.params, Object(vidOBJ_COORD_WORLD, format),
                     strip, view));
    ExpectGolden("pass_trail");
}

TEST_F(PassGolden, Distort)
{
    // The distortion offsets of a ripple quad in the distortion-offset
    // block (its ridged normal map), fading with its distance.
    std::vector<uint32_t> ripples = Ridges(16, 3.0f);
    for (size_t i = 0; i < ripples.size(); ++i)
        ripples[i] = (ripples[i] & 0x00FFFFFFu) | (i % 16 < 12 ? 0xFF000000u : 0x40000000u);
    Texture("distort_ripples", 16, 16, ripples, true);
    KIND_RECORD<vidPASS_DISTORT_PARAMS> r(*vidGetPassDistort());
    r->texNM.Assign(m_manager->GetTexture("distort_ripples", 0, true));
    r->scale = 0.8f;
    r->fadeDist = 9.0f;
    Target(0xFF808080u);
    PASS_VIEW view;
    view.viewProjection = Camera(0.0f);
    vidRENDER_BLOCK block;
    block.block = vidBLOCK_DUDV;
    const uint64_t format = vidFVF_POSITION | vidFvfTexture(0);
    ASSERT_TRUE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassDistort()), r.params,
                     Object(vidOBJ_COORD_WORLD, format), FacingQuad(0.0f, 0.0f, 4.0f, 1.8f), view, nullptr, block));
    ExpectGolden("pass_distort");
}

// A ball of the radius about the origin with its normals and tangents.
std::vector<PASS_VERTEX> Ball(float radius)
{
    std::vector<PASS_VERTEX> ball = Sphere(radius, 16, 32);
    for (PASS_VERTEX& v : ball) {
        for (int i = 0; i < 3; ++i)
            v.normal[i] = v.position[i] / radius;
        v.tangent[0] = v.normal[2], v.tangent[1] = 0.0f, v.tangent[2] = -v.normal[0], v.tangent[3] = 1.0f;
    }
    return ball;
}
// The view of a ball five units ahead, turned a little.
PASS_VIEW BallView(float x = 0.0f)
{
    PASS_VIEW view;
    view.world = tvxtest::ShaderPassDraw::Turn(20.0f, 30.0f);
    view.world.m[0][3] = x, view.world.m[2][3] = 5.0f;
    return view;
}

constexpr uint64_t kObjectFormat = vidFVF_POSITION | vidFVF_NORMAL | vidFvfTangent(0) | vidFvfTexture(0);

TEST_F(PassGolden, Lava)
{
    // A lava pool over the ground: the noise bending a rock surface and
    // flickering its glow, brighter at its edge against the ground behind.
    std::vector<uint32_t> noise(16 * 16);
    for (uint32_t i = 0; i < noise.size(); ++i) {
        const float v = 0.5f + 0.5f * std::sin(float(i % 16) * 0.9f + std::cos(float(i / 16) * 0.7f) * 2.0f);
        noise[i] = Argb(1.0f, v, v, v);
    }
    Texture("lava_noise", 16, 16, noise, true);
    Texture("lava_rock", 8, 8, Checker(8, 8, 0xFF402018u, 0xFF101010u), true);
    KIND_RECORD<vidPASS_LAVA_PARAMS> r(*vidGetPassLava());
    r->noise.tex.Assign(m_manager->GetTexture("lava_noise", 0, true));
    r->noise.tile = 1.5f, r->noise.scale = 0.15f;
    r->surface.tex.Assign(m_manager->GetTexture("lava_rock", 0, true));
    r->surface.intensity = 1.0f, r->surface.tile = 3.0f;
    r->emissive = 0.8f;
    r->edge_glow_params.depth = 1.5f;
    std::vector<float> depth(8, 0.0f);
    for (int i = 0; i < 8; ++i)
        depth[size_t(i)] = 3.0f + 0.5f * float(i);
    m_interface->GetSettings()->floatTarget = FloatTexture("lava_depth", 8, 1, depth);
    Target(0xFF100808u);
    PASS_VIEW view;
    view.viewProjection = Camera(0.0f) * Turn(-25.0f, 0.0f);
    const std::vector<PASS_VERTEX> pool = Ground(
        -2.5f, 2.0f, 2.5f, 6.0f, 8, [](float, float) { return 0xFFFFFFFFu; }, [](float, float) { return 0xFFFFFFFFu; });
    ASSERT_TRUE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassLava()), r.params,
                     Object(vidOBJ_COORD_WORLD, kObjectFormat | vidFvfColour(0)), pool, view));
    ExpectGolden("pass_lava");
}

TEST_F(PassGolden, LavaFlow)
{
    // A lava flow on a ball: the glowing base through its colour gradient,
    // bent by its distortion map, under a dark crust of its own alpha.
    Texture("flow_base", 8, 8, Ramp(8, 8, 0xFF200000u, 0xFFFFFFFFu), true);
    Texture("flow_gradient", 8, 1, Ramp(8, 1, 0xFF400000u, 0xFFFFE080u), true);
    Texture("flow_distortion", 16, 16, Ridges(16, 2.0f), true);
    std::vector<uint32_t> crust = Checker(8, 8, 0xFF302820u, 0x00000000u, 2);
    Texture("flow_crust", 8, 8, crust, true);
    auto texture = [&](const char* name) { return m_manager->GetTexture(name, 0, true); };
    KIND_RECORD<vidPASS_LAVA_FLOW_PARAMS> r(*vidGetPassLavaFlow());
    r->layer_base.tex.Assign(texture("flow_base"));
    r->layer_base.texColGrad.Assign(texture("flow_gradient"));
    r->layer_base.distortion.texture.Assign(texture("flow_distortion"));
    r->layer_base.distortion.strength = 0.3f;
    r->layer_base.tileX = 2.0f;
    r->layer_base.shading.intensity = 1.0f;
    r->layer_base.shading.specularPower = 8.0f;
    r->layer_base.shading.specularIntensity = 0.3f;
    r->layer_dark.enabled = 1;
    r->layer_dark.tex.Assign(texture("flow_crust"));
    r->layer_dark.tileX = 3.0f, r->layer_dark.tileY = 2.0f;
    Target(0xFF101010u);
    PASS_VIEW view = BallView();
    view.viewProjection = Camera(0.0f);
    ASSERT_TRUE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassLavaFlow()), r.params,
                     Object(vidOBJ_COORD_LOCAL, kObjectFormat), Ball(1.4f), view));
    ExpectGolden("pass_lava_flow");
}

TEST_F(PassGolden, Rain)
{
    // Three rain streaks reflecting a sky cube, lit by the light buffer.
    std::vector<uint32_t> drop = Disc(8, 0x8080FFu);
    for (uint32_t& texel : drop)
        texel = (texel & 0xFF000000u) | 0x8080FFu;
    Texture("rain_drop", 8, 8, drop, true);
    KIND_RECORD<vidPASS_RAIN_PARAMS> r(*vidGetPassRain());
    r->texNM.Assign(m_manager->GetTexture("rain_drop", 0, true));
    r->refCube.Assign(
        CubeTexture("rain_sky", 2, {0xFF8090B0u, 0xFF8090B0u, 0xFFC0D8FFu, 0xFF303028u, 0xFFA0B0D0u, 0xFF607080u}));
    r->color.intensity = 1.2f;
    Set4(r->color.tint, 0.9f, 0.95f, 1.0f, 0.8f);
    r->applyLighting = 1;
    m_interface->GetSettings()->lightBufferCol = Texture("rain_lbuf", 1, 1, {0xFFC0C0C0u});
    m_interface->GetSettings()->lightBufferDir = Texture("rain_lbuf_dir", 1, 1, {0xFF80FF80u});
    Target(0xFF202428u);
    PASS_VIEW view;
    view.viewProjection = Camera(0.0f);
    std::vector<PASS_VERTEX> streaks;
    for (int i = 0; i < 3; ++i) {
        std::vector<PASS_VERTEX> quad = FacingQuad(-1.5f + 1.5f * float(i), 0.2f * float(i), 4.0f, 0.6f);
        for (PASS_VERTEX& v : quad)
            v.position[1] = v.position[1] * 2.0f;
        streaks.insert(streaks.end(), quad.begin(), quad.end());
    }
    ASSERT_TRUE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassRain()), r.params,
                     Object(vidOBJ_COORD_WORLD, kObjectFormat | vidFvfColour(0)), streaks, view));
    ExpectGolden("pass_rain");
}

TEST_F(PassGolden, Hologram)
{
    // A holographic ball: its base tinted cyan with a fresnel rim, a
    // scan-line layer added in screen space and a grid multiplied over it.
    Texture("holo_base", 4, 4, Checker(4, 4, 0xFF80C0FFu, 0xFF4080C0u), true);
    std::vector<uint32_t> lines(1 * 8);
    for (uint32_t i = 0; i < 8; ++i)
        lines[i] = i % 2 ? 0xFF2060A0u : 0x00000000u;
    Texture("holo_lines", 1, 8, lines);
    Texture("holo_grid", 4, 4, Checker(4, 4, 0xFFFFFFFFu, 0x80406080u));
    auto texture = [&](const char* name) { return m_manager->GetTexture(name, 0, true); };
    // Tiled textures, as the layers scroll over them.
    for (const char* name : {"holo_base", "holo_lines", "holo_grid"})
        texture(name)->desc.addressU = texture(name)->desc.addressV = 0;
    KIND_RECORD<vidPASS_HOLOGRAM_PARAMS> r(*vidGetPassHologram());
    r->useHDR = 0;
    r->blendMode = vidHOLOGRAM_BLEND_BLEND;
    r->fresnel_power = 2.0f, r->fresnel_intensity = 0.8f;
    r->layerBase.specular_intensity = 0.3f;
    r->layer1.emissive = 0.0f, r->layer2.emissive = 0.0f;
    r->layerBase.tex_diffuse.Assign(texture("holo_base"));
    Set4(r->layerBase.tint, 0.5f, 1.0f, 1.0f, 1.0f);
    r->layerBase.emissive = 0.2f;
    r->layer1.texture.Assign(texture("holo_lines"));
    r->layer1.uv_source = vidHOLOGRAM_UV_SCREEN;
    r->layer1.uv_scale_y = 20.0f;
    r->layer1.blendMode = vidHOLOGRAM_LAYER_ADD;
    r->layer2.texture.Assign(texture("holo_grid"));
    r->layer2.uv_scale_x = 4.0f, r->layer2.uv_scale_y = 4.0f;
    Target(0xFF080810u);
    PASS_VIEW view = BallView();
    view.viewProjection = Camera(0.0f);
    ASSERT_TRUE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassHologram()), r.params,
                     Object(vidOBJ_COORD_LOCAL, kObjectFormat), Ball(1.3f), view, Instance()));
    ExpectGolden("pass_hologram");
}

TEST_F(PassGolden, ItemHighlight)
{
    // A pick-up's highlight added over it: a gold glow brightest at its
    // rim, its sweep band crossing the ball.
    KIND_RECORD<vidPASS_ITEM_HIGHLIGHT_PARAMS> r(*vidGetPassItemHighlight());
    Set4(r->highlightColor, 1.0f, 0.8f, 0.3f, 1.0f);
    r->NM.Assign(Texture("highlight_nm", 16, 16, Ridges(16, 2.0f), true));
    r->highlightIntensity = 0.08f;
    // The highlight began 1.2 seconds before the game time 0: its pulse is
    // half up; the driver draws it in the object's variant 1.
    Instance()->geom->objectParams[2] = -1.2f;
    vidRENDER_BLOCK block;
    block.variant = 1;
    Target(0xFF202020u);
    PASS_VIEW view = BallView();
    view.viewProjection = Camera(0.0f);
    ASSERT_TRUE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassItemHighlight()), r.params,
                     Object(vidOBJ_COORD_LOCAL, kObjectFormat), Ball(1.3f), view, Instance(), block));
    ExpectGolden("pass_item_highlight");
}

TEST_F(PassGolden, ItemBurnout)
{
    // An item burning away: its burn mask's front at the instance's
    // alpha-kill increment, a fire band ahead of it, charred behind.
    std::vector<uint32_t> mask(16 * 16);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            const float v = std::clamp(float(x) / 15.0f * 0.8f + 0.1f * std::sin(float(y) * 1.7f) + 0.1f, 0.0f, 1.0f);
            mask[y * 16 + x] = Argb(1.0f, v, v, v);
        }
    Texture("burn_mask", 16, 16, mask, true);
    Texture("burn_item", 4, 4, Checker4(), true);
    KIND_RECORD<vidPASS_ITEM_BURNOUT_PARAMS> r(*vidGetPassItemBurnout());
    r->burnMask.Assign(m_manager->GetTexture("burn_mask", 0, true));
    r->uvTiling = 1.0f;
    r->blendParams.intensity = 1.2f;
    vidPASS_OBJ object = Object(vidOBJ_COORD_WORLD, kObjectFormat);
    object.mtl.base.tex.Assign(m_manager->GetTexture("burn_item", 0, true));
    Instance()->geom->alphaRefIncrement = 110;
    Target(0xFF203040u);
    PASS_VIEW view;
    view.viewProjection = Camera(0.0f);
    ASSERT_TRUE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassItemBurnout()), r.params, object,
                     FacingQuad(0.0f, 0.0f, 4.0f, 1.8f), view, Instance()));
    ExpectGolden("pass_item_burnout");
}

TEST_F(PassGolden, StencilFill)
{
    // The stencil fill marks a disc's quad in the stencil buffer (its
    // caller's stencil state: always, replace with 1); a full-screen base
    // draw passing where the stencil is 1 then shows the mark.
    KIND_RECORD<vidPASS_STENCIL_FILL_PARAMS> fill(*vidGetPassStencilFill());
    Target(0xFF000000u);
    m_interface->SetStencil(true, 0, 1, 0xFF, 0xFF);
    gDevice->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    gDevice->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    PASS_VIEW view;
    view.viewProjection = Camera(0.0f);
    ASSERT_TRUE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassStencilFill()), fill.params,
                     Object(vidOBJ_COORD_WORLD, kObjectFormat), FacingQuad(-0.8f, 0.3f, 4.0f, 1.2f), view));
    gDevice->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    gDevice->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    Texture("stencil_checker", 4, 4, Checker4());
    KIND_RECORD<vidPASS_BASE_PARAMS> show(*vidGetPassBase());
    ASSERT_TRUE(show.Read("rgbSrc = \"tex\"\nalphaSrc = \"tex\"\nblendMode = \"none\"\nblendModeAlpha = \"none\"\n"
                          "tex = \"stencil_checker\"\ncolorConst = [255, 255, 255, 255]\nzTest = false\n"));
    ASSERT_TRUE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassBase()), show.params, Object(), FullScreen()));
    gDevice->SetRenderState(D3DRS_STENCILENABLE, 0);
    ExpectGolden("pass_stencil_fill");
}

// A hard-edged shape: a bright triangle and a disc over a dark ground,
// drawn without smoothing (every pixel one colour or the other).
std::vector<uint32_t> Aliased(uint32_t width, uint32_t height)
{
    std::vector<uint32_t> texels(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const float fx = float(x) / float(width), fy = float(y) / float(height);
            const bool triangle = fy > 0.15f && fx > 0.1f + 0.3f * (1.0f - fy) && fx < 0.6f - 0.1f * fy;
            const float dx = fx - 0.78f, dy = (fy - 0.5f) * float(height) / float(width);
            const bool disc = dx * dx + dy * dy < 0.015f;
            texels[size_t(y) * width + x] = triangle ? 0xFFF0E0A0u : disc ? 0xFF60A0F0u : 0xFF202028u;
        }
    return texels;
}

TEST_F(PassGolden, EdgeAa)
{
    // The plain edge filter and FXAA over a hard-edged frame (above and
    // below).
    const vidPASS_KIND& edge = *static_cast<const vidPASS_KIND*>(vidGetPassEdgeAa());
    Texture("edge_frame", kWidth, kHeight, Aliased(kWidth, kHeight));
    tvxtest::IMAGE images[2];
    for (int i = 0; i < 2; ++i) {
        KIND_RECORD<vidPASS_EDGE_AA_PARAMS> r(edge);
        r->algorithm = i ? vidEDGE_AA_FXAA : vidEDGE_AA_FILTER;
        r->texFramebuf.Assign(m_manager->GetTexture("edge_frame", 0, true));
        r->edgeTreshold = 0.1f;
        r->scale = 1.0f;
        Target(0xFF000000u);
        ASSERT_TRUE(Draw(edge, r.params, Object(), FullScreen()));
        images[i] = ReadBack();
    }
    EXPECT_TRUE(tvxtest::MatchesGolden("pass_edge_aa", Stacked(images[0], images[1]))) << tvxtest::GlMessages();
}

// The glue step that smooths the scene's edges as it reads it gives the
// picture of the edge-smoothing pass drawn first and the glue step over
// its output, within the one step the stored smoothed frame rounds to,
// for both methods; and it does smooth (the plain glue step differs).
TEST_F(PassGolden, TheGlueStepSmoothingEdgesGivesTheSmoothingPassThenTheGlueStep)
{
    // A hard-edged frame without overflow (alpha 0): a smoothed overflow
    // stored in 8 bits steps by a hundred times the exposure over 255, which
    // would measure that rounding of the two-pass form, not the smoothing.
    std::vector<uint32_t> frame = Aliased(kWidth, kHeight);
    for (uint32_t& t : frame)
        t &= 0xFFFFFFu;
    txmTEXTURE* scene = Texture("glue_edge_frame", kWidth, kHeight, frame);
    txmTEXTURE* black = Texture("glue_edge_bloom", 1, 1, {0xFF000000u});
    const float exposure[3][4] = {
        {1.0f, 0.5f, 1.0f / 4.0f, 4.0f}, {0.0f, 0.0f, 16.0f, 16.0f}, {0.0027f, 0.0067f, 0.0006f, -0.01f}};
    const float texel[4] = {1.0f / float(kWidth), 1.0f / float(kHeight), 0.0f, 0.0f};
    constexpr uint32_t kPoint = 7;
    auto glue = [&](txmTEXTURE* source, uint8_t edges) {
        KIND_RECORD<vidPASS_HDR_PARAMS> r(*vidGetPassHdr());
        r->pass = vidHDR_GLUE_FLARES;
        r->smoothEdges = edges;
        r->edgeThreshold = 0.1f;
        r->edgeScale = 1.0f;
        Target(0xFF000000u);
        m_interface->SetTexture(source, 3, kPoint, -1);
        m_interface->SetTexture(black, 4, kPoint, -1);
        m_interface->SetPSConstants(28, exposure[0], 3);
        m_interface->SetPSConstants(40, texel, 1);
        EXPECT_TRUE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassHdr()), r.params, Object(), FullScreen()))
            << tvxtest::GlMessages();
        return ReadBack();
    };
    const tvxtest::IMAGE plain = glue(scene, vidHDR_EDGES_NONE);
    struct CASE {
        uint8_t algorithm;
        uint8_t edges;
        const char* name;
    };
    const CASE cases[] = {{vidEDGE_AA_FILTER, vidHDR_EDGES_FILTER, "smoothed_filter"},
                          {vidEDGE_AA_FXAA, vidHDR_EDGES_FXAA, "smoothed_fxaa"}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        KIND_RECORD<vidPASS_EDGE_AA_PARAMS> r(*static_cast<const vidPASS_KIND*>(vidGetPassEdgeAa()));
        r->algorithm = c.algorithm;
        r->texFramebuf.Assign(scene);
        r->edgeTreshold = 0.1f;
        r->scale = 1.0f;
        Target(0xFF000000u);
        ASSERT_TRUE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassEdgeAa()), r.params, Object(), FullScreen()));
        const tvxtest::IMAGE smoothed = ReadBack();
        const tvxtest::IMAGE twoPasses = glue(Texture(c.name, kWidth, kHeight, smoothed.pixels), vidHDR_EDGES_NONE);
        const tvxtest::IMAGE onePass = glue(scene, c.edges);
        ASSERT_EQ(onePass.pixels.size(), twoPasses.pixels.size());
        size_t changed = 0;
        for (size_t i = 0; i < onePass.pixels.size(); ++i)
            changed += onePass.pixels[i] != plain.pixels[i] ? 1 : 0;
        EXPECT_LE(WorstChannelDifference(onePass, twoPasses, 24), 1);
        EXPECT_GT(changed, size_t(50));
    }
}

TEST_F(PassGolden, DistortPostproc)
{
    // The frame displaced by a distortion buffer of ripples in the middle,
    // the particle edges softened on the right.
    const vidPASS_KIND& distort = *static_cast<const vidPASS_KIND*>(vidGetPassDistortPost());
    std::vector<uint32_t> offsets(64 * 36, 0x80808000u);
    for (uint32_t y = 0; y < 36; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            const float dx = float(x) - 32.0f, dy = float(y) - 18.0f, r = std::sqrt(dx * dx + dy * dy);
            if (r < 14.0f) {
                const float s = std::sin(r * 0.9f) * 0.4f * (1.0f - r / 14.0f);
                offsets[y * 64 + x] = Argb(1.0f, 0.5f + s * dx / (r + 1e-3f), 0.5f + s * dy / (r + 1e-3f), 0.5f);
            }
        }
    KIND_RECORD<vidPASS_DISTORT_POSTPROC_PARAMS> r(distort);
    r->texDistort.Assign(Texture("distort_offsets", 64, 36, offsets, true));
    r->texFramebuf.Assign(Texture("distort_frame", kWidth, kHeight, Scene(kWidth, kHeight, 16)));
    r->texPartEdges.Assign(Texture("distort_edges", 2, 1, {0xFF000000u, 0xFFFFFFFFu}));
    r->blurPartEdges = 1;
    Target(0xFF000000u);
    ASSERT_TRUE(Draw(distort, r.params, Object(), FullScreen()));
    ExpectGolden("pass_distort_postproc");
}

TEST_F(PassGolden, ScopeEffects)
{
    // Over a frame: stripes of the screen colour multiplied in, then the
    // colour fringes of the frame added; below, the sniper screen's window
    // drawn into a target of its own.
    const vidPASS_KIND& scope = *static_cast<const vidPASS_KIND*>(vidGetPassScope());
    Target(0xFF000000u);
    Texture("scope_frame", 4, 4, Checker4());
    KIND_RECORD<vidPASS_BASE_PARAMS> frame(*vidGetPassBase());
    ASSERT_TRUE(frame.Read("rgbSrc = \"tex\"\nalphaSrc = \"tex\"\nblendMode = \"none\"\nblendModeAlpha = \"none\"\n"
                           "tex = \"scope_frame\"\ncolorConst = [255, 255, 255, 255]\nzTest = false\n"));
    ASSERT_TRUE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassBase()), frame.params, Object(), FullScreen()));
    KIND_RECORD<vidPASS_SCOPE_EFFECTS_PARAMS> stripes(scope);
    stripes->pass = vidSCOPE_STRIPES;
    stripes->effectOpacity = 0.6f, stripes->effectParam1 = 12.0f, stripes->effectParam2 = 0.25f;
    ASSERT_TRUE(Draw(scope, stripes.params, Object(), FullScreen()));
    KIND_RECORD<vidPASS_SCOPE_EFFECTS_PARAMS> fringes(scope);
    fringes->pass = vidSCOPE_RGB_SEPARATION;
    fringes->effectOpacity = 1.0f, fringes->effectParam1 = 6.0f;
    fringes->texMask1.Assign(Texture("scope_image", kWidth, kHeight, Aliased(kWidth, kHeight)));
    ASSERT_TRUE(Draw(scope, fringes.params, Object(), FullScreen()));
    const tvxtest::IMAGE overlays = ReadBack();
    KIND_RECORD<vidPASS_SCOPE_EFFECTS_PARAMS> window(scope);
    window->pass = vidSCOPE_SNIPER_SCREEN_EDGES;
    window->effectOpacity = 1.0f, window->effectParam1 = 0.8f, window->effectParam2 = 0.1f;
    Target(0xFF000000u);
    ASSERT_TRUE(Draw(scope, window.params, Object(), FullScreen()));
    EXPECT_TRUE(tvxtest::MatchesGolden("pass_scope_effects", Stacked(overlays, ReadBack()))) << tvxtest::GlMessages();
}

TEST_F(PassGolden, Zfill)
{
    // The depth pass of a turned cube in the depth block, its world
    // normals packed as the colour (the light buffer's input).
    KIND_RECORD<vidPASS_ZFILL_PARAMS> r(*vidGetPassZfill());
    Target(0xFF808080u);
    PASS_VIEW view;
    view.viewProjection = Camera();
    view.world = Turn(25, 35);
    vidRENDER_BLOCK block;
    block.block = vidBLOCK_DEPTH;
    ASSERT_TRUE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassZfill()), r.params,
                     Object(vidOBJ_COORD_LOCAL, vidFVF_POSITION | vidFVF_NORMAL), Cube(), view, nullptr, block));
    ExpectGolden("pass_zfill");
}

// The normal the pre-pass scenes give their surfaces: a unit vector with
// three distinct components, none of them 0 (a swapped or dropped one
// shows).
constexpr float kTiltedNormal[3] = {0.48f, 0.6f, -0.64f};

// The texture marked for the alpha kill at the reference 128 (its texels
// of alpha 0 dropped); null stays null.
txmTEXTURE* AlphaKilled(txmTEXTURE* texture)
{
    if (texture) {
        texture->desc.usage |= txmUSAGE_ALPHA_KILL;
        texture->desc.alphaKillRef = 128;
    }
    return texture;
}

std::vector<PASS_VERTEX> WithNormal(std::vector<PASS_VERTEX> vertices, const float* normal)
{
    for (PASS_VERTEX& v : vertices)
        std::copy(normal, normal + 3, v.normal);
    return vertices;
}

// The lit passes draw in the depth pre-pass as the depth-fill pass does:
// the surface normal to the normals, the view depth to the scene depth,
// where a pixel without either is one the light buffer, the fog and the
// depth downsample take for no geometry.
TEST_F(PassGolden, TerrainInTheDepthPrepassWritesItsNormalAndItsViewDepth)
{
    // A stretch of ground four units ahead, facing the camera.
    const vidPASS_KIND& terrain = *static_cast<const vidPASS_KIND*>(vidGetPassTerrain());
    KIND_RECORD<vidPASS_TERRAIN_PARAMS> r(terrain);
    PASS_VIEW view;
    view.viewProjection = Camera(0.0f);
    const PREPASS drawn = DrawPrepass(terrain, r.params, Object(vidOBJ_COORD_LOCAL, vidFVF_POSITION | vidFVF_NORMAL),
                                      WithNormal(FacingQuad(0.0f, 0.0f, 4.0f, 1.5f), kTiltedNormal), view);
    ExpectPrepassPixel(drawn, 160, 90, kTiltedNormal, 4.0f);
    ExpectPrepassPixel(drawn, 131, 60, kTiltedNormal, 4.0f);
    ExpectPrepassPixel(drawn, 10, 10, nullptr, 0.0f);
}

// A normal packed into four bytes (x, y, z, w, as the geometry packs it),
// declared as a colour, reaches the pre-pass as it was packed: the
// device's colour order (b, g, r, a) swaps no component.
TEST_F(PassGolden, APackedNormalReachesTheDepthPrepassAsItWasPacked)
{
    const vidPASS_KIND& zfill = *static_cast<const vidPASS_KIND*>(vidGetPassZfill());
    KIND_RECORD<vidPASS_ZFILL_PARAMS> r(zfill);
    // The geometry bits of the drawn geometry: with the compressed normal.
    constexpr uint64_t kFormat = vidFVF_POSITION | vidFVF_NORMAL | vidFVF_NORMAL_PACKED;
    vidPASS_OBJ object = Object(vidOBJ_COORD_LOCAL, kFormat);
    GeometryFormatFlagsOf(object, uint32_t(kFormat), uint32_t(kFormat >> 32));
    ASSERT_NE(object.geom & vidPASS_GEOM_COMPR_NORM, 0u);
    uint8_t bytes[4];
    m3dPackNormal4B({kTiltedNormal[0], kTiltedNormal[1], kTiltedNormal[2]}, bytes);
    std::vector<PASS_VERTEX> quad = FacingQuad(0.0f, 0.0f, 4.0f, 1.5f);
    for (PASS_VERTEX& v : quad)
        std::memcpy(&v.colour1, bytes, sizeof bytes);
    const D3DVERTEXELEMENT9 elements[] = {
        {0, offsetof(PASS_VERTEX, position), D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
        {0, offsetof(PASS_VERTEX, colour1), D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_NORMAL, 0},
        d3d9DECL_END};
    d3d9VERTEX_DECLARATION* packed = nullptr;
    ASSERT_EQ(gDevice->CreateVertexDeclaration(elements, &packed), D3D_OK);
    std::swap(packed, m_declaration);
    PASS_VIEW view;
    view.viewProjection = Camera(0.0f);
    const PREPASS drawn = DrawPrepass(zfill, r.params, object, quad, view);
    std::swap(packed, m_declaration);
    packed->Release();
    ExpectPrepassPixel(drawn, 160, 90, kTiltedNormal, 4.0f);
    ExpectPrepassPixel(drawn, 10, 10, nullptr, 0.0f);
}

TEST_F(PassGolden, TreeInTheDepthPrepassWritesItsNormalAndItsViewDepthWhereItsLeavesAreKept)
{
    // A quad of leaves four units ahead whose left half is a hole of the
    // alpha-killed base texture: the hole stays empty in both targets.
    const vidPASS_KIND& tree = *static_cast<const vidPASS_KIND*>(vidGetPassTree());
    txmTEXTURE* leaves = AlphaKilled(Texture("prepass_leaves", 2, 1, {0x00FFFFFFu, 0xFFFFFFFFu}));
    ASSERT_NE(leaves, nullptr);
    KIND_RECORD<vidPASS_TREE_PARAMS> r(tree);
    r->tex.base.Assign(leaves);
    vidPASS_OBJ object = Object(vidOBJ_COORD_LOCAL, vidFVF_POSITION | vidFVF_NORMAL | vidFvfTexture(0));
    object.mtl.base.tex.Assign(leaves);
    PASS_VIEW view;
    view.viewProjection = Camera(0.0f);
    const PREPASS drawn =
        DrawPrepass(tree, r.params, object, WithNormal(FacingQuad(0.0f, 0.0f, 4.0f, 1.5f), kTiltedNormal), view);
    ExpectPrepassPixel(drawn, 189, 90, kTiltedNormal, 4.0f);
    ExpectPrepassPixel(drawn, 189, 120, kTiltedNormal, 4.0f);
    ExpectPrepassPixel(drawn, 131, 90, nullptr, 0.0f);
    ExpectPrepassPixel(drawn, 10, 10, nullptr, 0.0f);
}

TEST_F(PassGolden, GrassInTheDepthPrepassWritesItsNormalAndItsViewDepthWhereItsBladesAreKept)
{
    // One wide blade four units ahead from y = -1 to 1 whose lower half is
    // alpha-killed (the texture's bottom row): the upper half
    // holds the blade's normal (its own leant halfway towards up) and its
    // view depth, the lower half nothing.
    const vidPASS_KIND& grass = *static_cast<const vidPASS_KIND*>(vidGetPassGrass());
    txmTEXTURE* blades = AlphaKilled(Texture(
        "prepass_blades", 4, 2,
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu}));
    ASSERT_NE(blades, nullptr);
    // One instance at (0, -1, 4), unturned, upright, at scale 2 (byte 51)
    // of a blade half as large; no wind, no fall.
    const float low[3] = {-1.0f, -2.0f, 3.0f}, high[3] = {1.0f, 0.0f, 5.0f}, at[3] = {0.0f, -1.0f, 4.0f};
    // clang-format off
    const std::vector<float> rows = {20.0f,   10.0f,   0.0f,    0.0f,
                                     low[0],  low[1],  low[2],  0.0f,
                                     high[0], high[1], high[2], 0.0f,
                                     0.0f,    0.0f,    0.0f,    0.0f,
                                     1.0f,    0.0f,    0.0f,    0.0f,
                                     0.0f,    1.0f,    0.0f,    0.0f,
                                     0.0f,    0.0f,    1.0f,    0.0f};
    // clang-format on
    ASSERT_TRUE(grsSYSTEM::SetPatch(Instance(), rows.data(), int32_t(rows.size() / 4), 1));
    const float own[3] = {1.0f, 0.0f, 0.0f};
    auto vertex = [&](float x, float y) {
        PASS_VERTEX p;
        p.position[0] = x * 0.5f, p.position[1] = y * 0.5f, p.position[2] = 0.0f;
        std::copy(own, own + 3, p.normal);
        p.tex[0][0] = (x + 1.0f) * 0.5f, p.tex[0][1] = 1.0f - y * 0.5f;
        GrassInstanceAttributes(p, at, low, high, 0.0f, 51, 0, 0, 0x80);
        return p;
    };
    const PASS_VERTEX a = vertex(-1.0f, 0.0f), c = vertex(1.0f, 0.0f), t = vertex(-1.0f, 2.0f), u = vertex(1.0f, 2.0f);
    KIND_RECORD<vidPASS_GRASS_PARAMS> r(grass);
    vidPASS_OBJ object =
        Object(vidOBJ_COORD_WORLD, vidFVF_POSITION | vidFVF_NORMAL | vidFvfTexture(0) | vidFvfTexture(1));
    object.mtl.base.tex.Assign(blades);
    PASS_VIEW view;
    view.viewProjection = Camera(0.0f);
    const PREPASS drawn = DrawPrepass(grass, r.params, object, {a, c, t, c, u, t}, view, Instance());
    grsSYSTEM::ClearPatches();
    const float leant[3] = {1.0f / std::sqrt(5.0f), 2.0f / std::sqrt(5.0f), 0.0f};
    ExpectPrepassPixel(drawn, 160, 70, leant, 4.0f);
    ExpectPrepassPixel(drawn, 180, 80, leant, 4.0f);
    ExpectPrepassPixel(drawn, 160, 110, nullptr, 0.0f);
    ExpectPrepassPixel(drawn, 10, 10, nullptr, 0.0f);
}

TEST_F(PassGolden, Fill)
{
    // The gamma step over a linear ramp (the built-in gamma lookup) above a
    // constant fill ("fill" writes its colour constant).
    const vidPASS_KIND& fill = *static_cast<const vidPASS_KIND*>(vidGetPassFill());
    KIND_RECORD<vidPASS_FILL_PARAMS> gamma(fill);
    gamma->pass = vidFILL_GAMMA;
    gamma->writeColor = 1;
    gamma->tex[vidFILL_TEX_COLOR].Assign(Texture("fill_ramp", 16, 1, Ramp(16, 1, 0xFF000000u, 0xFFFFFFFFu)));
    gamma->tex[vidFILL_TEX_GAMMA].Assign(m_manager->GetBuiltIn(txmBUILT_IN_GAMMA_LOOKUP));
    Target(0xFF000000u);
    ASSERT_TRUE(Draw(fill, gamma.params, Object(), ScreenQuad(0, 0, float(kWidth), 90)));
    KIND_RECORD<vidPASS_FILL_PARAMS> constant(fill);
    constant->pass = vidFILL_FILL;
    constant->writeColor = 1;
    Set4(constant->colorConst, 0.2f, 0.5f, 0.8f, 1.0f);
    ASSERT_TRUE(Draw(fill, constant.params, Object(), ScreenQuad(0, 90, float(kWidth), float(kHeight))));
    ExpectGolden("pass_fill");
}

namespace {

// A 64 x 36 particle buffer: three premultiplied glows, their colour folded.
std::vector<uint32_t> GoldenParticleBuffer()
{
    std::vector<uint32_t> buffer(64 * 36, 0u);
    for (uint32_t y = 0; y < 36; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            for (int k = 0; k < 3; ++k) {
                const float dx = float(x) - (14.0f + 18.0f * float(k)), dy = float(y) - 18.0f;
                const float a = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy) / 9.0f, 0.0f, 1.0f);
                if (a > 0.0f)
                    buffer[y * 64 + x] = Argb(a, a * (k == 0 ? 0.5f : 0.2f), a * 0.4f, a * (k == 2 ? 0.5f : 0.1f));
            }
    return buffer;
}

}   // namespace

TEST_F(PassGolden, Particles)
{
    // The particle buffer (premultiplied glows, its colour folded) merged
    // over the back buffer, its edges softened.
    const vidPASS_KIND& particles = *static_cast<const vidPASS_KIND*>(vidGetPassParticles());
    const std::vector<uint32_t> buffer = GoldenParticleBuffer();
    KIND_RECORD<vidPASS_PARTICLES_PARAMS> r(particles);
    r->pass = vidPARTICLES_PASS_MERGE;
    r->blurEdges = 1;
    r->texPartBuffer.Assign(Texture("particle_buffer", 64, 36, buffer, true));
    r->texPartEdges.Assign(Texture("particle_edges", 2, 2, {0u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0u}));
    r->texBackBuffer.Assign(Texture("particle_back", kWidth, kHeight, Scene(kWidth, kHeight, 40)));
    Target(0xFF000000u);
    ASSERT_TRUE(Draw(particles, r.params, Object(), FullScreen()));
    ExpectGolden("pass_particles");
}

// The merge blended over the target itself gives the picture of the merge
// that reads the same image as its back buffer and writes another target:
// colour and alpha alike (the target's alpha stays), edges softened or not.
TEST_F(PassGolden, ParticlesMergedInPlaceMatchTheMergeOverTheBackBuffer)
{
    const vidPASS_KIND& particles = *static_cast<const vidPASS_KIND*>(vidGetPassParticles());
    const uint32_t image = 0x80406080u;
    txmTEXTURE* back =
        Texture("particle_back_even", kWidth, kHeight, std::vector<uint32_t>(size_t(kWidth) * size_t(kHeight), image));
    txmTEXTURE* buffer = Texture("particle_buffer", 64, 36, GoldenParticleBuffer(), true);
    txmTEXTURE* edges = Texture("particle_edges", 2, 2, {0u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0u});
    for (const uint8_t blur : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(blur ? "edges softened" : "edges as they are");
        tvxtest::IMAGE drawn[2];
        for (const uint8_t inPlace : {uint8_t(0), uint8_t(1)}) {
            KIND_RECORD<vidPASS_PARTICLES_PARAMS> r(particles);
            r->pass = vidPARTICLES_PASS_MERGE;
            r->blurEdges = blur;
            r->inPlace = inPlace;
            r->texPartBuffer.Assign(buffer);
            r->texPartEdges.Assign(edges);
            r->texBackBuffer.Assign(back);
            Target(inPlace ? image : 0xFF000000u);
            ASSERT_TRUE(Draw(particles, r.params, Object(), FullScreen()));
            drawn[inPlace] = ReadBack();
        }
        int32_t lit = 0, differing = 0;
        for (size_t i = 0; i < drawn[0].pixels.size(); ++i) {
            lit += drawn[0].pixels[i] != image ? 1 : 0;
            differing += tvxtest::GoldenPixelMatches(drawn[1].pixels[i], drawn[0].pixels[i]) ? 0 : 1;
        }
        EXPECT_GT(lit, 0);
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(PassGolden, SmMask)
{
    // One light view's shadow term over the screen: the scene depth is the
    // view depth d (0.6 on the left, 0.4 on the right) and the pixel
    // transform takes (u d, v d, d) to world space as it is, the light
    // transform the world to the map as it is; the map holds its depth in
    // red (no comparing sampler), a blocker (depth 0.3) in a disc. The
    // scene pipeline binds the map, the depth and the rotations.
    const vidPASS_KIND& mask = *static_cast<const vidPASS_KIND*>(vidGetPassSmMask());
    std::vector<float> map(64 * 64, 1.0f);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            const float dx = float(x) - 26.0f, dy = float(y) - 32.0f;
            if (dx * dx + dy * dy < 180.0f)
                map[y * 64 + x] = 0.3f;
        }
    m_interface->SetTexture(FloatTexture("sm_map", 64, 64, map), 0, 4, -1);
    m_interface->SetTexture(FloatTexture("sm_depth", 2, 1, {0.6f, 0.4f}), 3, 4, -1);
    std::vector<uint32_t> rotations(16);
    for (uint32_t i = 0; i < 16; ++i) {
        const float a = float(i) * 0.7f;
        const float c = std::cos(a) * 0.5f + 0.5f, s = std::sin(a) * 0.5f + 0.5f;
        rotations[i] = Argb(c, c, s, 1.0f - s);
    }
    m_interface->SetTexture(Texture("sm_rotations", 4, 4, rotations), 4, 4, -1);
    float block[17][4] = {};
    for (int i = 0; i < 4; ++i)
        block[4 + i][i] = block[8 + i][i] = 1.0f;
    block[12][0] = 2.0f * 0.01f, block[12][1] = -0.01f, block[12][2] = 0.0f, block[12][3] = 0.01f;
    KIND_RECORD<vidPASS_SM_MASK_PARAMS> r(mask);
    r->lightType = vidSM_MASK_LIGHT_DIR;
    r->constantBlock = block;
    Target(0x00000000u);
    ASSERT_TRUE(Draw(mask, r.params, Object(), FullScreen()));
    ExpectGolden("pass_sm_mask");
}

// The scene depth is read point-sampled, and every pixel must read its own
// texel: the mask's terms hand the pixel stage the texel's centre, a
// screen polygon through its texture coordinates (as the whole-screen quad
// moved by half a pixel has them) and a volume's faces in world space
// through the texture set the vertex stage adds to their screen position
// (the half texel by which the device's pixel centres lie off the clip
// grid, where the position alone lies on the texel's corner). A checker of
// depths before and behind the map's blocker, so that a pixel that read a
// neighbour's texel comes out with the other shade.
TEST_F(PassGolden, SmMaskReadsEachPixelsOwnSceneDepthTexel)
{
    const vidPASS_KIND& mask = *static_cast<const vidPASS_KIND*>(vidGetPassSmMask());
    std::vector<float> depth(size_t(kWidth) * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            depth[y * kWidth + x] = ((x + y) % 2) ? 0.7f : 0.3f;
    float block[17][4] = {};
    for (int i = 0; i < 4; ++i)
        block[4 + i][i] = block[8 + i][i] = 1.0f;
    KIND_RECORD<vidPASS_SM_MASK_PARAMS> r(mask);
    r->lightType = vidSM_MASK_LIGHT_DIR;
    r->simpleFilter = 1;
    r->constantBlock = block;
    Target(0x00000000u);   // the target's size for the whole-screen quad
    // Faces over the whole clip square and beyond (through an identity
    // camera), their texture set the half texel.
    auto worldFaces = [] {
        auto corner = [](float x, float y) {
            PASS_VERTEX p;
            p.position[0] = x, p.position[1] = y, p.position[2] = 0.5f, p.position[3] = 1.0f;
            p.tex[0][0] = 0.5f / float(kWidth), p.tex[0][1] = 0.5f / float(kHeight);
            return p;
        };
        const PASS_VERTEX a = corner(-1.1f, 1.1f), b = corner(1.1f, 1.1f), c = corner(-1.1f, -1.1f),
                          d = corner(1.1f, -1.1f);
        return std::vector<PASS_VERTEX>{a, c, b, b, c, d};
    };
    const struct {
        const char* what;
        uint8_t space;
        std::vector<PASS_VERTEX> triangles;
    } cases[] = {{"a screen polygon", vidOBJ_COORD_SCREEN, FullScreen()},
                 {"a volume's faces in world space", vidOBJ_COORD_WORLD, worldFaces()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Target(0x00000000u);
        m_interface->SetTexture(FloatTexture("sm_own_map", 4, 4, std::vector<float>(16, 0.5f)), 0, 4, -1);
        // Point filtering with anisotropy off, as the scene pipeline binds it.
        m_interface->SetTexture(FloatTexture("sm_own_depth", kWidth, kHeight, depth), 3, 5, -1);
        m_interface->SetTexture(Texture("sm_own_rotations", 4, 4, std::vector<uint32_t>(16, 0xFF808080u)), 4, 4, -1);
        ASSERT_TRUE(Draw(mask, r.params, Object(c.space), c.triangles));
        const tvxtest::IMAGE got = ReadBack();
        int32_t wrong = 0;
        for (int32_t y = 0; y < int32_t(kHeight); ++y)
            for (int32_t x = 0; x < int32_t(kWidth); ++x)
                wrong += ((got.At(x, y) & 0xFF) > 0x80) != ((x + y) % 2 != 0);
        EXPECT_EQ(wrong, 0) << "pixels that read another pixel's depth";
    }
}

// A point light's six faces in one draw: every pixel reads the face of
// its offset's largest axis from that face's tile of the map, at the u and
// v the face's camera gives (gsr_shadow_cube.h); a face not marked as
// drawn leaves its pixels alone. The scene depth is 1 everywhere, and the pixel transform takes
// the screen to offsets (8 u - 4, 8 v - 4, 1) from the light, so that the picture holds the faces +z in the middle
// and +-x, +-y round it; each tile has a blocker over a different share
// of its face. Checked pixel by pixel against the same reading done
// here, away from the pattern's and the faces' borders.
TEST_F(PassGolden, SmMaskCubeFacesReadEachPixelsFaceFromItsTile)
{
    constexpr uint32_t kEdge = 32;
    constexpr int32_t kAbsentFace = 3;
    const float q = 20.0f / 19.5f, c = -0.5f * q;
    // Face f's tile is blocked (0.3) where either its u < (f + 1) / 7 or its
    // v > 0.25, not both.
    auto blocked = [](int32_t face, float u, float v) { return (u * 7.0f < float(face + 1)) != (v > 0.25f); };
    std::vector<float> map(size_t(3 * kEdge) * (2 * kEdge), 1.0f);
    for (int32_t face = 0; face < 6; ++face)
        for (uint32_t y = 0; y < kEdge; ++y)
            for (uint32_t x = 0; x < kEdge; ++x)
                if (blocked(face, (float(x) + 0.5f) / kEdge, (float(y) + 0.5f) / kEdge))
                    map[(size_t(face / 3) * kEdge + y) * (3 * kEdge) + size_t(face % 3) * kEdge + x] = 0.3f;
    const vidPASS_KIND& mask = *static_cast<const vidPASS_KIND*>(vidGetPassSmMask());
    m_interface->SetTexture(FloatTexture("sm_cube_map", 3 * kEdge, 2 * kEdge, map), 0, 4, -1);
    m_interface->SetTexture(FloatTexture("sm_cube_depth", 1, 1, {1.0f}), 3, 4, -1);
    m_interface->SetTexture(Texture("sm_cube_rotations", 4, 4, std::vector<uint32_t>(16, 0xFF808080u)), 4, 4, -1);
    // The faces' depth terms and the drawn faces' bits.
    float block[17][4] = {};
    block[8][0] = q, block[8][1] = c, block[8][2] = float(63 & ~(1 << kAbsentFace));
    block[4][0] = 8.0f, block[4][3] = -4.0f;
    block[5][1] = 8.0f, block[5][3] = -4.0f;
    block[6][3] = 1.0f;
    block[7][3] = 1.0f;
    block[12][3] = 0.0f;
    KIND_RECORD<vidPASS_SM_MASK_PARAMS> r(mask);
    r->lightType = vidSM_MASK_LIGHT_POINT;
    r->simpleFilter = 1;
    r->cubeFaces = 1;
    r->constantBlock = block;
    // Drawn over earlier terms of its light (the split blend's switch), the
    // term leaves the absent face's pixels alone; as its light's first
    // term it writes them unshadowed, the mask's clear.
    for (const uint8_t overEarlier : {1, 0}) {
        SCOPED_TRACE(overEarlier ? "over earlier terms" : "the light's first term");
        r->bBlendSplits = overEarlier;
        Target(0x80808080u);
        ASSERT_TRUE(Draw(mask, r.params, Object(), FullScreen()));
        const tvxtest::IMAGE got = ReadBack();
        int32_t checked = 0, shadowed[6] = {}, lit[6] = {}, wrong = 0;
        for (int32_t y = 0; y < int32_t(kHeight); ++y)
            for (int32_t x = 0; x < int32_t(kWidth); ++x) {
                const float d[3] = {8.0f * (float(x) + 0.5f) / kWidth - 4.0f, 8.0f * (float(y) + 0.5f) / kHeight - 4.0f,
                                    1.0f};
                const float a[3] = {std::fabs(d[0]), std::fabs(d[1]), std::fabs(d[2])};
                const int32_t k = (a[0] >= a[1] && a[0] >= a[2]) ? 0 : (a[1] >= a[2] ? 1 : 2);
                const float second = std::max(a[(k + 1) % 3], a[(k + 2) % 3]);
                const int32_t face = 2 * k + (d[k] < 0.0f ? 1 : 0);
                // Face f looks along axis k = f / 2, sign s: u runs along s z,
                // -s z and -s x on the x, y and z faces, v against y, x and y.
                const float s = d[k] < 0.0f ? -1.0f : 1.0f;
                const float across[3] = {s * d[2], -s * d[2], -s * d[0]};
                const float down[3] = {d[1], d[0], d[1]};
                const float u = 0.5f + 0.5f * across[k] / a[k];
                const float v = 0.5f - 0.5f * down[k] / a[k];
                // Near a border the pixel's exact position decides.
                if (a[k] - second < 0.1f || std::fabs(u * 7.0f - float(face + 1)) < 0.3f ||
                    std::fabs(v - 0.25f) < 0.05f)
                    continue;
                ++checked;
                const uint32_t red = (got.At(x, y) >> 16) & 0xFF;
                uint32_t expected = overEarlier ? 0x80 : 0x00;
                if (face != kAbsentFace)
                    expected = blocked(face, u, v) ? 0xFF : 0x00;
                if (expected == 0xFF)
                    ++shadowed[face];
                else if (expected == 0)
                    ++lit[face];
                if (red != expected && ++wrong <= 5)
                    ADD_FAILURE() << "pixel " << x << ", " << y << " face " << face << ": " << red << " for "
                                  << expected;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(checked, int32_t(kWidth * kHeight / 2));
        for (const int32_t face : {0, 1, 2, 4})
            EXPECT_TRUE(shadowed[face] > 0 && lit[face] > 0) << "face " << face << " shows both";
    }
}

}   // namespace
