// A golden image of each pass kind: a small scene drawn with the pass's own
// record (read as a material or built as the scene pipeline builds it),
// key, render state and SetConstants on the OpenGL device (llvmpipe,
// headless) at 320 x 180 (shader_pass_draw.h), compared within the golden
// tolerance. Each scene makes every register it depends on visible.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/obj/m3d_object.h"
#include "engine/pass/vid_pass_base.h"
#include "engine/pass/vid_pass_glt.h"
#include "engine/pass/vid_pass_hdr.h"
#include "engine/pass/vid_pass_ui.h"
#include "tests/shaders/shader_pass_draw.h"

namespace {

using tvxtest::KIND_RECORD;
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
    // Checks the target against the golden of the name.
    void ExpectGolden(const char* name)
    {
        EXPECT_TRUE(tvxtest::MatchesGolden(name, ReadBack())) << tvxtest::GlMessages() << tvxtest::ShaderCompilerLog();
    }

    std::unique_ptr<m3dOBJECT, ObjectDestroyer> m_instance;
    m3dLIGHT_DATA m_light;
};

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

}   // namespace
