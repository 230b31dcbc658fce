// The OpenGL device in pixels where the video driver's render-state
// interface sets the states: blend modes, depth writes, and the occlusion
// query of the visibility system; and the engine's coloured vertex format
// through the declaration the driver makes of it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/draw/vid_imm_draw.h"
#include "engine/video/d3d9/d3d_driver_interface.h"
#include "engine/video/d3d9/d3d_fvf_descr.h"
#include "engine/video/d3d9/d3d_visibility.h"
#include "engine/video/vid_fvf_descr.h"
#include "tests/d3d9_gl/gl_fixture.h"

namespace {

using tvxtest::ColourNear;

// The driver as the interface sees it: separate alpha blending offered.
struct GlHost : vidINTERFACE_HOST {
    uint32_t GetStateFlags() const override { return 0x400; }
    bool IsStencilRequested() const override { return true; }
    int32_t GetAnisotropyLevel() const override { return 0; }
    void CountDraw(uint32_t) override {}
};

class GlDriverTest : public tvxtest::GlDeviceTest {
protected:
    void SetUp() override
    {
        GlDeviceTest::SetUp();
        m_interface = new d3dDRIVER_INTERFACE(gDevice, &m_host);
        m_interface->ResetCache();
        // Linear targets: the interface starts with the sRGB write forgotten
        // (any value but 0, which the device takes as on).
        m_interface->SetSrgbTarget(false);
        m_interface->ApplySrgb();
    }
    void TearDown() override
    {
        delete m_interface;
        GlDeviceTest::TearDown();
    }
    GlHost m_host;
    d3dDRIVER_INTERFACE* m_interface = nullptr;
};

TEST_F(GlDriverTest, BlendModesBlendAsTheirTableSays)
{
    // Destination (R 0x40, G 0x80, B 0xC0); source (R 0xFF, G 0x20, B 0x80)
    // at alpha 0x80 (one half).
    const uint32_t destination = 0xFF4080C0u, source = 0x80FF2080u;
    struct CASE {
        uint32_t mode;
        const char* what;
        uint32_t expected;   // colour channels; alpha not compared
    };
    const CASE cases[] = {
        {3, "source alpha, one minus source alpha", 0x00A050A0u},
        // Minimum and maximum take the colours themselves, not the factors.
        {10, "the larger of source and destination", 0x00FF80C0u},
        {11, "the smaller", 0x00402080u},
        {12, "destination less source times its alpha", 0x00007080u},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        MakeTarget(8, 8, destination);
        m_interface->ResetCache();
        m_interface->SetBlend(c.mode, 2);
        Quad(0, 0, 8, 8, 0.5f, source);
        EXPECT_TRUE(ColourNear(PixelAt(4, 4) & 0x00FFFFFFu, c.expected));
    }
}

TEST_F(GlDriverTest, ADrawWithoutDepthWritesLeavesAFartherQuadDrawnAfterItVisible)
{
    MakeTarget(8, 8);
    m_interface->SetDepth(false, true, 0);
    Quad(0, 0, 8, 8, 0.25f, 0xFFFF0000u);
    m_interface->SetDepth(true, true, 0);
    Quad(0, 0, 8, 8, 0.75f, 0xFF00FF00u);
    EXPECT_TRUE(ColourNear(PixelAt(4, 4), 0xFF00FF00u));
    // With the near quad's depth written the far one stays behind it.
    MakeTarget(8, 8);
    m_interface->ResetCache();
    m_interface->SetDepth(true, true, 0);
    Quad(0, 0, 8, 8, 0.25f, 0xFFFF0000u);
    Quad(0, 0, 8, 8, 0.75f, 0xFF00FF00u);
    EXPECT_TRUE(ColourNear(PixelAt(4, 4), 0xFFFF0000u));
}

// The vertex of the particles, the streamers and the coloured drawing
// operations (position, a colour word 0xAARRGGBB, a texture set) in the
// declaration the driver makes of its format: each quad comes out in the
// colour of its word, red as red and blue as blue.
TEST_F(GlDriverTest, TheColouredVertexFormatDrawsItsColourWordsInTheirColours)
{
    const uint64_t format = vidFVF_POSITION | vidFvfColour(0) | vidFvfTexture(0);
    vidFVF_DESCR descr;
    descr.Build(format, 0, format, 0);
    ASSERT_EQ(descr.streamStride[0], sizeof(vidIMM_VERTEX));
    D3DVERTEXELEMENT9 elements[vidFVF_ELEMENT_COUNT + 1];
    d3dFvfDeclarationElements(descr, elements);
    d3d9VERTEX_DECLARATION* declaration = nullptr;
    ASSERT_EQ(gDevice->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    const uint32_t colours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFF8020u};
    MakeTarget(16, 4);
    gDevice->SetVertexDeclaration(declaration);
    gDevice->SetVertexShader(gVs);
    gDevice->SetPixelShader(gColourPs);
    ASSERT_EQ(gDevice->BeginScene(), D3D_OK);
    for (int32_t i = 0; i < 4; ++i) {
        // Pixel edges 4i to 4i + 4 across the target, in clip space.
        const float x0 = float(i) * 0.5f - 1.0f, x1 = x0 + 0.5f;
        const auto at = [&](float x, float y) { return vidIMM_VERTEX{x, y, 0.5f, colours[i], 0.0f, 0.0f}; };
        const vidIMM_VERTEX list[6] = {at(x0, 1), at(x1, 1), at(x0, -1), at(x1, 1), at(x1, -1), at(x0, -1)};
        EXPECT_EQ(gDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, list, sizeof(vidIMM_VERTEX)), D3D_OK);
    }
    ASSERT_EQ(gDevice->EndScene(), D3D_OK);
    const tvxtest::IMAGE image = ReadBack();
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_TRUE(ColourNear(image.At(4 * i + 2, 2), colours[i])) << "quad " << i;
    gDevice->SetVertexDeclaration(nullptr);
    declaration->Release();
}

TEST_F(GlDriverTest, AnOcclusionQueryAroundATenByTenQuadCountsItsHundredPixels)
{
    MakeTarget(32, 32);
    d3dOCCLUSION_QUERY query(gDevice);
    ASSERT_TRUE(query.HasDeviceQuery());
    query.Begin();
    Quad(3, 7, 13, 17, 0.5f, 0xFFFFFFFFu);
    query.End();
    // llvmpipe answers once the draw is done, which on a loaded machine
    // can take many polls: bounded by time, not by their number.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!query.IsReady() && std::chrono::steady_clock::now() < giveUp)
        query.GetResult();
    ASSERT_TRUE(query.IsReady());
    EXPECT_EQ(query.GetResult(), 100u);
    const tvxtest::IMAGE image = ReadBack();
    EXPECT_EQ(image.At(3, 7), 0xFFFFFFFFu);
    EXPECT_EQ(image.At(12, 16), 0xFFFFFFFFu);
    EXPECT_EQ(image.At(13, 16), 0xFF000000u);
    EXPECT_EQ(image.At(12, 17), 0xFF000000u);
    EXPECT_EQ(image.At(2, 7), 0xFF000000u);
}

TEST_F(GlDriverTest, TheLockingThreadHasTheDeviceAndOthersDoNot)
{
    // The interface makes the device current on the binding thread and
    // lets it go; another thread then has it for its calls.
    m_interface->UnbindThread();
    std::thread other([] {
        d3d9DEVICE* device = gDevice;
        EXPECT_EQ(device->MakeCurrent(true), D3D_OK);
        d3d9SURFACE* surface = nullptr;
        EXPECT_EQ(device->CreateRenderTarget(4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &surface), D3D_OK);
        if (surface)
            surface->Release();
        EXPECT_EQ(device->MakeCurrent(false), D3D_OK);
    });
    other.join();
    m_interface->BindThread();
    MakeTarget(4, 4, 0xFF102030u);
    EXPECT_EQ(PixelAt(1, 1), 0xFF102030u);
    EXPECT_EQ(tvxtest::GlMessages(), "");
}

}   // namespace
