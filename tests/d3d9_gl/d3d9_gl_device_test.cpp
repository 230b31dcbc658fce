// The OpenGL device in pixels: every render state, sampler state and
// format the driver sets as the layer defines it, read back from llvmpipe;
// copies, locks and queries; shaders that do not compile; two goldens.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9_gl_device.h"
#include "tests/d3d9_gl/gl_fixture.h"

namespace {

using tvxtest::ColourNear;

uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

class GlDevice : public tvxtest::GlDeviceTest {
protected:
    void SetState(D3DRENDERSTATETYPE state, uint32_t value)
    {
        EXPECT_EQ(gDevice->SetRenderState(state, value), D3D_OK);
    }
    void SetSampler(D3DSAMPLERSTATETYPE type, uint32_t value)
    {
        EXPECT_EQ(gDevice->SetSamplerState(0, type, value), D3D_OK);
    }
    void TearDown() override
    {
        gDevice->SetTexture(0, nullptr);
        for (d3d9TEXTURE* texture : m_made)
            texture->Release();
        m_made.clear();
        GlDeviceTest::TearDown();
    }
    // A managed texture whose texels are `unit` repeated (a whole block for
    // the block formats; none for an empty unit), bound to sampler 0 with
    // point filters; released with the test (TearDown).
    d3d9TEXTURE* Texture(D3DFORMAT format, uint32_t width, uint32_t height, const std::vector<uint8_t>& unit,
                         uint32_t levels = 1)
    {
        d3d9TEXTURE* texture = nullptr;
        EXPECT_EQ(gDevice->CreateTexture(width, height, levels, 0, format, D3DPOOL_MANAGED, &texture), D3D_OK)
            << d3d9FormatName(format);
        if (!texture)
            return nullptr;
        m_made.push_back(texture);
        FillLevel(texture, 0, unit);
        gDevice->SetTexture(0, texture);
        return texture;
    }
    // A 2 x 1 texture of a red and a green texel bound to sampler 0, its v
    // address clamped.
    void RedGreenTexels()
    {
        d3d9TEXTURE* texture = Texture(D3DFMT_A8R8G8B8, 2, 1, {});
        D3DLOCKED_RECT locked = {};
        texture->LockRect(0, &locked, nullptr, 0);
        const uint32_t texels[2] = {0xFFFF0000u, 0xFF00FF00u};
        std::memcpy(locked.pBits, texels, 8);
        texture->UnlockRect(0);
        SetSampler(D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }
    void FillLevel(d3d9TEXTURE* texture, uint32_t level, const std::vector<uint8_t>& unit)
    {
        if (unit.empty())
            return;
        D3DSURFACE_DESC desc = {};
        texture->GetLevelDesc(level, &desc);
        D3DLOCKED_RECT locked = {};
        ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
        const uint32_t rowBytes = d3d9RowBytes(desc.Format, desc.Width);
        for (uint32_t row = 0; row < d3d9RowCount(desc.Format, desc.Height); ++row)
            for (uint32_t at = 0; at + unit.size() <= rowBytes; at += uint32_t(unit.size()))
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + row * uint32_t(locked.Pitch) + at, unit.data(),
                            unit.size());
        ASSERT_EQ(texture->UnlockRect(level), D3D_OK);
    }
    // A full-target quad sampling sampler 0 at one (u, v) everywhere.
    void Sample(float u, float v)
    {
        Quad(0, 0, float(m_width), float(m_height), 0.5f, 0xFFFFFFFFu, gTexturePs, u, v, u, v);
    }
    std::vector<d3d9TEXTURE*> m_made;
};

template <class T>
std::vector<uint8_t> BytesOf(std::initializer_list<T> values)
{
    std::vector<uint8_t> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

// The rasteriser rates its adapter: Mesa's software rasterisers (what these
// tests run on without a GPU) the lowest graphics score, a GPU none.
TEST_F(GlDevice, ASoftwareRasteriserRatesItsAdapterLowest)
{
    const std::string name = gSystem->GetBackendName();
    const bool software = name.find("llvmpipe") != std::string::npos || name.find("softpipe") != std::string::npos;
    EXPECT_FLOAT_EQ(gSystem->GetAdapterGraphicsScore(0), software ? 1.0f : 0.0f) << name;
    EXPECT_EQ(gSystem->GetAdapterGraphicsScore(1), 0.0f);
}

TEST_F(GlDevice, RenderStatesDrawAsTheLayerDefinesThem)
{
    const uint32_t blue = 0xFF0000FFu, red = 0xFFFF0000u, green = 0xFF00FF00u;
    struct PROBE {
        int32_t x, y;
        uint32_t expected;
    };
    struct CASE {
        const char* what;
        uint32_t clear;
        std::function<void()> draw;
        std::vector<PROBE> probes;
    };
    const CASE cases[] = {
        {"blending off writes the source", blue, [&] { Quad(0, 0, 16, 16, 0.5f, 0x40FF0000u); }, {{8, 8, 0x40FF0000u}}},
        {"one plus one",
         0xFF000040u,
         [&] {
             SetState(D3DRS_ALPHABLENDENABLE, 1), SetState(D3DRS_SRCBLEND, D3DBLEND_ONE);
             SetState(D3DRS_DESTBLEND, D3DBLEND_ONE);
             Quad(0, 0, 16, 16, 0.5f, 0xFF400000u);
         },
         {{8, 8, 0xFF400040u}}},
        {"source less destination",
         0xFF200000u,
         [&] {
             SetState(D3DRS_ALPHABLENDENABLE, 1), SetState(D3DRS_SRCBLEND, D3DBLEND_ONE);
             SetState(D3DRS_DESTBLEND, D3DBLEND_ONE), SetState(D3DRS_BLENDOP, D3DBLENDOP_SUBTRACT);
             Quad(0, 0, 16, 16, 0.5f, 0xFF800000u);
         },
         {{8, 8, 0x00600000u}}},
        {"alpha blended on its own factors",
         0x80000000u,
         [&] {
             SetState(D3DRS_ALPHABLENDENABLE, 1), SetState(D3DRS_SEPARATEALPHABLENDENABLE, 1);
             SetState(D3DRS_SRCBLENDALPHA, D3DBLEND_ZERO), SetState(D3DRS_DESTBLENDALPHA, D3DBLEND_ONE);
             Quad(0, 0, 16, 16, 0.5f, 0x10FF0000u);
         },
         {{8, 8, 0x80FF0000u}}},
        {"the blend factor",
         blue,
         [&] {
             SetState(D3DRS_ALPHABLENDENABLE, 1), SetState(D3DRS_SRCBLEND, 14),
                 SetState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
             SetState(D3DRS_BLENDFACTOR, 0x80408020u);
             Quad(0, 0, 16, 16, 0.5f, 0xFFFFFFFFu);
         },
         {{8, 8, 0x80408020u}}},
        {"both factors from the source alpha",
         blue,
         [&] {
             SetState(D3DRS_ALPHABLENDENABLE, 1), SetState(D3DRS_SRCBLEND, 12);
             Quad(0, 0, 16, 16, 0.5f, 0x80FF0000u);
         },
         {{8, 8, 0xBF80007Fu}}},
        {"clockwise triangles face the viewer: kept under the default culling",
         blue,
         [&] { Quad(0, 0, 16, 16, 0.5f, red); },
         {{8, 8, red}}},
        {"counter-clockwise ones culled by default", blue, [&] { BackQuad(0, 0, 16, 16, 0.5f, red); }, {{8, 8, blue}}},
        {"clockwise ones culled under D3DCULL_CW",
         blue,
         [&] {
             SetState(D3DRS_CULLMODE, D3DCULL_CW);
             Quad(0, 0, 16, 16, 0.5f, red);
             BackQuad(0, 0, 8, 16, 0.5f, green);
         },
         {{12, 8, blue}, {4, 8, green}}},
        {"nothing culled under D3DCULL_NONE",
         blue,
         [&] {
             SetState(D3DRS_CULLMODE, D3DCULL_NONE);
             BackQuad(0, 0, 16, 16, 0.5f, red);
         },
         {{8, 8, red}}},
        {"depth: a farther quad fails less-equal",
         blue,
         [&] {
             Quad(0, 0, 16, 16, 0.5f, red);
             Quad(0, 0, 16, 16, 0.7f, green);
         },
         {{8, 8, red}}},
        {"depth: greater passes the farther one",
         blue,
         [&] {
             Quad(0, 0, 16, 16, 0.5f, red);
             SetState(D3DRS_ZFUNC, D3DCMP_GREATER);
             Quad(0, 0, 16, 16, 0.7f, green);
         },
         {{8, 8, green}}},
        {"depth off: no test",
         blue,
         [&] {
             Quad(0, 0, 16, 16, 0.5f, red);
             SetState(D3DRS_ZENABLE, 0);
             Quad(0, 0, 16, 16, 0.7f, green);
         },
         {{8, 8, green}}},
        {"a depth bias in depth units pulls an equal quad in front",
         blue,
         [&] {
             Quad(0, 0, 16, 16, 0.5f, red);
             SetState(D3DRS_ZFUNC, D3DCMP_LESS);
             Quad(0, 0, 8, 16, 0.5f, green);
             SetState(D3DRS_DEPTHBIAS, Bits(-0.001f));
             Quad(8, 0, 16, 16, 0.5f, green);
         },
         {{4, 8, red}, {12, 8, green}}},
        {"stencil: replaced where drawn, then equal passes only there",
         blue,
         [&] {
             SetState(D3DRS_STENCILENABLE, 1), SetState(D3DRS_STENCILREF, 1);
             SetState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE), SetState(D3DRS_ZENABLE, 0);
             Quad(0, 0, 8, 16, 0.5f, red);
             SetState(D3DRS_STENCILFUNC, D3DCMP_EQUAL), SetState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
             Quad(0, 0, 16, 16, 0.5f, green);
         },
         {{4, 8, green}, {12, 8, blue}}},
        {"two-sided stencil: counter-clockwise faces take their own operations",
         blue,
         [&] {
             SetState(D3DRS_CULLMODE, D3DCULL_NONE), SetState(D3DRS_ZENABLE, 0);
             SetState(D3DRS_STENCILENABLE, 1), SetState(D3DRS_TWOSIDEDSTENCILMODE, 1), SetState(D3DRS_STENCILREF, 2);
             SetState(D3DRS_CCW_STENCILPASS, D3DSTENCILOP_REPLACE);
             BackQuad(0, 0, 8, 16, 0.5f, red);
             Quad(8, 0, 16, 16, 0.5f, red);
             SetState(D3DRS_STENCILFUNC, D3DCMP_EQUAL), SetState(D3DRS_CCW_STENCILFUNC, D3DCMP_EQUAL);
             SetState(D3DRS_CCW_STENCILPASS, D3DSTENCILOP_KEEP);
             Quad(0, 0, 16, 16, 0.5f, green);
         },
         {{4, 8, green}, {12, 8, red}}},
        {"colour writes of red only",
         blue,
         [&] {
             SetState(D3DRS_COLORWRITEENABLE, 1);
             Quad(0, 0, 16, 16, 0.5f, 0x00FFFFFFu);
         },
         {{8, 8, 0xFFFF00FFu}}},
        {"the scissor rectangle",
         blue,
         [&] {
             SetState(D3DRS_SCISSORTESTENABLE, 1);
             const RECT scissor = {0, 0, 8, 16};
             gDevice->SetScissorRect(&scissor);
             Quad(0, 0, 16, 16, 0.5f, red);
         },
         {{4, 8, red}, {12, 8, blue}}},
        {"wireframe leaves the inside",
         blue,
         [&] {
             SetState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
             Quad(1, 1, 15, 15, 0.5f, red);
         },
         {{4, 4, blue}}},
        {"sRGB writes encode the colour, not its alpha",
         blue,
         [&] {
             SetState(D3DRS_SRGBWRITEENABLE, 1);
             Quad(0, 0, 16, 16, 0.5f, 0x80808080u);
         },
         {{8, 8, 0x80BCBCBCu}}},
        {"the alpha test drops what fails its function",
         blue,
         [&] {
             SetState(D3DRS_ALPHATESTENABLE, 1), SetState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
             SetState(D3DRS_ALPHAREF, 0x80);
             Quad(0, 0, 8, 16, 0.5f, 0x40FF0000u);
             Quad(8, 0, 16, 16, 0.5f, 0xC0FF0000u);
         },
         {{4, 8, blue}, {12, 8, 0xC0FF0000u}}},
        {"the alpha test off keeps everything",
         blue,
         [&] {
             SetState(D3DRS_ALPHAFUNC, D3DCMP_NEVER);
             Quad(0, 0, 16, 16, 0.5f, 0x40FF0000u);
         },
         {{8, 8, 0x40FF0000u}}},
        {"a viewport with its depth range",
         blue,
         [&] {
             const D3DVIEWPORT9 viewport = {8, 0, 8, 16, 0.0f, 0.25f};
             gDevice->SetViewport(&viewport);
             SetState(D3DRS_ZFUNC, D3DCMP_LESS);
             // Depth 1 in a range to 0.25 lands in front of 0.5.
             const D3DVIEWPORT9 whole = {0, 0, 16, 16, 0.0f, 1.0f};
             Quad(0, 0, 16, 16, 1.0f, red);
             gDevice->SetViewport(&whole);
             Quad(0, 0, 16, 16, 0.5f, green);
         },
         {{4, 8, green}, {12, 8, red}}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        MakeTarget(16, 16, c.clear);
        c.draw();
        const tvxtest::IMAGE image = ReadBack();
        for (const PROBE& probe : c.probes)
            EXPECT_TRUE(ColourNear(image.At(probe.x, probe.y), probe.expected)) << "at " << probe.x << ", " << probe.y;
    }
    EXPECT_EQ(tvxtest::GlMessages(), "");
}

// Four columns of alpha 0x00, 0x7F, 0x80 and 0xFF against the reference
// 0x80: each function keeps the columns its comparison passes, with the
// test off or ALWAYS every column, and a reference above 255 counts only
// its low byte.
TEST_F(GlDevice, TheAlphaTestKeepsWhatEachFunctionPasses)
{
    const uint32_t alphas[4] = {0x00, 0x7F, 0x80, 0xFF};
    struct CASE {
        const char* what;
        uint32_t enable, function, reference;
        const char* kept;   // a character per column: 'x' kept, '.' dropped
    };
    const CASE cases[] = {
        {"off", 0, D3DCMP_NEVER, 0x80, "xxxx"},
        {"never", 1, D3DCMP_NEVER, 0x80, "...."},
        {"less", 1, D3DCMP_LESS, 0x80, "xx.."},
        {"equal", 1, D3DCMP_EQUAL, 0x80, "..x."},
        {"less or equal", 1, D3DCMP_LESSEQUAL, 0x80, "xxx."},
        {"greater", 1, D3DCMP_GREATER, 0x80, "...x"},
        {"not equal", 1, D3DCMP_NOTEQUAL, 0x80, "xx.x"},
        {"greater or equal", 1, D3DCMP_GREATEREQUAL, 0x80, "..xx"},
        {"always", 1, D3DCMP_ALWAYS, 0x80, "xxxx"},
        {"no function", 1, 0, 0x80, "xxxx"},
        {"the reference's low byte", 1, D3DCMP_GREATEREQUAL, 0x17F, ".xxx"},
        {"reference 0 with greater", 1, D3DCMP_GREATER, 0, ".xxx"},
        {"reference 255 with less", 1, D3DCMP_LESS, 0xFF, "xxx."},
    };
    const uint32_t blue = 0xFF0000FFu;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        MakeTarget(16, 4, blue);
        SetState(D3DRS_ALPHATESTENABLE, c.enable), SetState(D3DRS_ALPHAFUNC, c.function);
        SetState(D3DRS_ALPHAREF, c.reference);
        for (uint32_t column = 0; column < 4; ++column)
            Quad(float(column * 4), 0, float(column * 4 + 4), 4, 0.5f, (alphas[column] << 24) | 0xFF0000u);
        const tvxtest::IMAGE image = ReadBack();
        for (uint32_t column = 0; column < 4; ++column) {
            const uint32_t expected = c.kept[column] == 'x' ? (alphas[column] << 24) | 0xFF0000u : blue;
            for (int32_t x : {int32_t(column * 4), int32_t(column * 4 + 3)})
                EXPECT_EQ(image.At(x, 2), expected) << "column " << column << " at " << x;
        }
    }
}

// The alpha states change between draws of the same shaders, each draw into
// its own column: every draw tests by the states it was given, not by those
// of the program an earlier draw used.
TEST_F(GlDevice, AlphaTestStatesChangedBetweenDrawsTestTheNextDraw)
{
    MakeTarget(16, 2, 0xFF0000FFu);
    const uint32_t kept = 0x40FF0000u;
    struct STEP {
        std::function<void()> change;
        bool drawn;
    };
    const STEP steps[] = {
        {[&] {
             SetState(D3DRS_ALPHATESTENABLE, 1), SetState(D3DRS_ALPHAFUNC, D3DCMP_GREATER),
                 SetState(D3DRS_ALPHAREF, 0x80);
         },
         false},
        {[&] { SetState(D3DRS_ALPHATESTENABLE, 0); }, true},
        {[&] { SetState(D3DRS_ALPHATESTENABLE, 1); }, false},
        {[&] { SetState(D3DRS_ALPHAFUNC, D3DCMP_LESS); }, true},
        {[&] { SetState(D3DRS_ALPHAREF, 0x20); }, false},
        {[&] { SetState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS); }, true},
        {[&] { SetState(D3DRS_ALPHAFUNC, D3DCMP_NEVER); }, false},
        {[&] { SetState(D3DRS_ALPHATESTENABLE, 0); }, true},
    };
    for (uint32_t i = 0; i < std::size(steps); ++i) {
        steps[i].change();
        Quad(float(i * 2), 0, float(i * 2 + 2), 2, 0.5f, kept);
    }
    const tvxtest::IMAGE image = ReadBack();
    for (uint32_t i = 0; i < std::size(steps); ++i)
        EXPECT_EQ(image.At(int32_t(i * 2), 1), steps[i].drawn ? kept : 0xFF0000FFu) << "draw " << i;
}

// A pair's programs: one for draws without the test (or ALWAYS), one for
// each rejecting function the draws used, linked on the first such draw;
// more draws add none, and the pixel shader's release takes them with it.
TEST_F(GlDevice, APairKeepsAProgramForEachAlphaFunctionItWasDrawnWith)
{
    const size_t before = gSystem->ProgramCount();
    const uint32_t skipped = static_cast<d3d9GL_DEVICE*>(gDevice)->SkippedDraws();
    // A text of its own: no other shader shares its stage.
    const auto blob = tvxtest::TestShaderBlob(d3d9SHADER_PIXEL, "ps_alpha_pair",
                                              "in vec4 vColour;\nvec4 ps_alpha_pair() { return vColour; }\n");
    d3d9PIXEL_SHADER* shader = nullptr;
    ASSERT_EQ(gDevice->CreatePixelShader(blob.data(), blob.size(), &shader), D3D_OK) << tvxtest::GlMessages();
    EXPECT_EQ(gSystem->ProgramCount(), before) << "a new shader links nothing before it is drawn";
    MakeTarget(4, 4);
    Quad(0, 0, 4, 4, 0.5f, 0xFFFF0000u, shader);
    EXPECT_EQ(gSystem->ProgramCount(), before + 1);
    SetState(D3DRS_ALPHATESTENABLE, 1), SetState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
    Quad(0, 0, 4, 4, 0.5f, 0xFFFF0000u, shader);
    EXPECT_EQ(gSystem->ProgramCount(), before + 1) << "ALWAYS draws with the program without the test";
    for (int round = 0; round < 3; ++round)
        for (uint32_t function = D3DCMP_NEVER; function <= D3DCMP_ALWAYS; ++function) {
            SetState(D3DRS_ALPHAFUNC, function), SetState(D3DRS_ALPHAREF, uint32_t(round * 40));
            Quad(0, 0, 4, 4, 0.5f, 0xFFFF0000u, shader);
            SetState(D3DRS_ALPHATESTENABLE, 0);
            Quad(0, 0, 4, 4, 0.5f, 0xFFFF0000u, shader);
            SetState(D3DRS_ALPHATESTENABLE, 1);
        }
    EXPECT_EQ(gSystem->ProgramCount(), before + 1 + 7) << "no test, and NEVER to GREATEREQUAL";
    EXPECT_EQ(static_cast<d3d9GL_DEVICE*>(gDevice)->SkippedDraws(), skipped) << tvxtest::GlMessages();
    gDevice->SetPixelShader(nullptr);
    shader->Release();
    EXPECT_EQ(gSystem->ProgramCount(), before);
}

// Blobs whose defines make the same code share one compiled stage and the
// programs made with it: the release of one leaves the other drawing, the
// release of the last takes the stage and its programs; another text is
// another stage.
TEST_F(GlDevice, BlobsOfTheSameCodeShareOneStageUntilTheLastIsReleased)
{
    const char* text = "in vec4 vColour;\nvec4 ps_shared() { return vColour.bgra; }\n";
    const auto first = tvxtest::TestShaderBlob(d3d9SHADER_PIXEL, "ps_shared", text, {"FOG"});
    const auto second = tvxtest::TestShaderBlob(d3d9SHADER_PIXEL, "ps_shared", text, {"SKIN", "TINT"});
    const auto other = tvxtest::TestShaderBlob(d3d9SHADER_PIXEL, "ps_shared",
                                               "in vec4 vColour;\nvec4 ps_shared() { return vColour.ggga; }\n");
    const size_t stages = gSystem->StageCount(), programs = gSystem->ProgramCount();
    d3d9PIXEL_SHADER *a = nullptr, *b = nullptr, *c = nullptr;
    ASSERT_EQ(gDevice->CreatePixelShader(first.data(), first.size(), &a), D3D_OK) << tvxtest::GlMessages();
    ASSERT_EQ(gDevice->CreatePixelShader(second.data(), second.size(), &b), D3D_OK) << tvxtest::GlMessages();
    ASSERT_EQ(gDevice->CreatePixelShader(other.data(), other.size(), &c), D3D_OK) << tvxtest::GlMessages();
    EXPECT_EQ(gSystem->StageCount(), stages + 2);
    EXPECT_EQ(d3d9GlShaderOf(b)->defines, (std::vector<std::string>{"SKIN", "TINT"})) << "each blob names its own";
    MakeTarget(12, 4);
    Quad(0, 0, 4, 4, 0.5f, 0xFFFF0000u, a);
    Quad(4, 0, 8, 4, 0.5f, 0xFFFF0000u, b);
    Quad(8, 0, 12, 4, 0.5f, 0xFFFF0000u, c);
    EXPECT_EQ(gSystem->ProgramCount(), programs + 2) << "one program for the two blobs of one text";
    EXPECT_EQ(PixelAt(2, 2), 0xFF0000FFu);
    EXPECT_EQ(PixelAt(6, 2), 0xFF0000FFu);
    EXPECT_EQ(PixelAt(10, 2), 0xFF000000u);
    a->Release();
    EXPECT_EQ(gSystem->StageCount(), stages + 2);
    MakeTarget(4, 4);
    gDevice->SetPixelShader(nullptr);
    Quad(0, 0, 4, 4, 0.5f, 0xFF00FF00u, b);
    EXPECT_EQ(PixelAt(2, 2), 0xFF00FF00u) << "the stage still draws for the blob left";
    gDevice->SetPixelShader(nullptr);
    b->Release();
    c->Release();
    EXPECT_EQ(gSystem->StageCount(), stages);
    EXPECT_EQ(gSystem->ProgramCount(), programs);
}

// Two stages whose variables across the boundary are the same set pair as
// separable programs in a pipeline; where the pixel stage reads fewer (or
// others), OpenGL matches them by name only within one program, so the pair
// is linked whole: a pipeline would hand the pixel stage another variable's
// value. The vertex stage writes the vertex colour (blue) to vColour and
// the texture coordinates (1, 0) to vUv.
TEST_F(GlDevice, StagesWithTheSameVariablesPairInAPipelineOthersAreLinkedWhole)
{
    struct CASE {
        const char* what;
        const char* text;
        bool pipeline;
        uint32_t expected;
    };
    const CASE cases[] = {
        {"both variables",
         "in vec4 vColour;\nin vec2 vUv;\nvec4 ps_pair() { return vec4(vUv, vColour.b - 1.0, 1.0); }\n", true,
         0xFFFF0000u},
        {"the second only", "in vec2 vUv;\nvec4 ps_pair() { return vec4(vUv, 0.0, 1.0); }\n", false, 0xFFFF0000u},
        {"the first only", "in vec4 vColour;\nvec4 ps_pair() { return vColour; }\n", false, 0xFF0000FFu},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        const auto blob = tvxtest::TestShaderBlob(d3d9SHADER_PIXEL, "ps_pair", c.text);
        d3d9PIXEL_SHADER* shader = nullptr;
        ASSERT_EQ(gDevice->CreatePixelShader(blob.data(), blob.size(), &shader), D3D_OK) << tvxtest::GlMessages();
        MakeTarget(4, 4);
        Quad(0, 0, 4, 4, 0.5f, 0xFF0000FFu, shader, 1, 0, 1, 0);
        EXPECT_EQ(PixelAt(2, 2), c.expected);
        const d3d9GL_SYSTEM::PROGRAM program =
            gSystem->Program(*d3d9GlShaderOf(static_cast<d3d9VERTEX_SHADER*>(gVs)), *d3d9GlShaderOf(shader), 0);
        EXPECT_NE(program.name, 0u);
        EXPECT_EQ(program.pipeline, c.pipeline);
        gDevice->SetPixelShader(nullptr);
        shader->Release();
    }
}

// Variables placed at explicit locations match by location across a
// pipeline but must match by name and place within one program: where only
// one side places a variable, or the two sides place it apart, the pair is
// linked whole, which reports that it does not link and skips its draws (a
// pipeline would hand the pixel stage another variable's value or none);
// where both sides place every variable alike (or declare the same block),
// the pair draws through a pipeline. The vertex stage writes the vertex colour (blue) and the
// texture coordinates (1, 0).
TEST_F(GlDevice, StagesThatPlaceTheirVariablesApartAreLinkedWholeAndReported)
{
    struct CASE {
        const char* what;
        const char* outputs;
        const char* inputs;
        bool draws;
    };
    const CASE cases[] = {
        {"the vertex side only", "out vec4 vColour;\nlayout(location = 3) out vec2 vUv;\n",
         "in vec4 vColour;\nin vec2 vUv;\n", false},
        {"the pixel side only", "out vec4 vColour;\nout vec2 vUv;\n",
         "layout(location = 2) in vec4 vColour;\nin vec2 vUv;\n", false},
        {"apart", "layout(location = 0) out vec4 vColour;\nlayout(location = 1) out vec2 vUv;\n",
         "layout(location = 1) in vec4 vColour;\nlayout(location = 0) in vec2 vUv;\n", false},
        {"at another component", "out vec4 vColour;\nlayout(location = 1, component = 2) out vec2 vUv;\n",
         "in vec4 vColour;\nlayout(location = 1) in vec2 vUv;\n", false},
        {"a block alike", "out VS { vec4 vColour; vec2 vUv; };\n", "in VS { vec4 vColour; vec2 vUv; };\n", true},
        {"alike", "layout(location = 0) out vec4 vColour;\nlayout(location = 1, component = 2) out vec2 vUv;\n",
         "layout(location = 1, component = 2) in vec2 vUv;\nlayout(location = 0) in vec4 vColour;\n", true},
    };
    const std::string attributes = "layout(location = ATTR_POSITION) in vec4 position;\n"
                                   "layout(location = ATTR_COLOR0) in vec4 colour;\n"
                                   "layout(location = ATTR_TEXCOORD0) in vec2 uv;\n";
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        tvxtest::GlMessages().clear();
        const std::string vertexText =
            attributes + c.outputs + "vec4 vs_placed() { vColour = colour; vUv = uv; return position; }\n";
        const std::string pixelText =
            std::string(c.inputs) + "vec4 ps_placed() { return vec4(vUv, vColour.b - 1.0, vColour.a); }\n";
        const auto vertexBlob = tvxtest::TestShaderBlob(d3d9SHADER_VERTEX, "vs_placed", vertexText.c_str());
        const auto pixelBlob = tvxtest::TestShaderBlob(d3d9SHADER_PIXEL, "ps_placed", pixelText.c_str());
        d3d9VERTEX_SHADER* vertex = nullptr;
        d3d9PIXEL_SHADER* pixel = nullptr;
        ASSERT_EQ(gDevice->CreateVertexShader(vertexBlob.data(), vertexBlob.size(), &vertex), D3D_OK)
            << tvxtest::GlMessages();
        ASSERT_EQ(gDevice->CreatePixelShader(pixelBlob.data(), pixelBlob.size(), &pixel), D3D_OK)
            << tvxtest::GlMessages();
        const uint32_t skipped = static_cast<d3d9GL_DEVICE*>(gDevice)->SkippedDraws();
        MakeTarget(4, 4, 0xFF808080u);
        Quad(0, 0, 4, 4, 0.5f, 0xFF0000FFu, pixel, 1, 0, 1, 0, vertex);
        EXPECT_EQ(PixelAt(2, 2), c.draws ? 0xFFFF0000u : 0xFF808080u);
        EXPECT_EQ(static_cast<d3d9GL_DEVICE*>(gDevice)->SkippedDraws(), skipped + (c.draws ? 0 : 1));
        EXPECT_EQ(tvxtest::GlMessages().find("do not link") != std::string::npos, !c.draws) << tvxtest::GlMessages();
        if (c.draws) {
            EXPECT_TRUE(gSystem->Program(*d3d9GlShaderOf(vertex), *d3d9GlShaderOf(pixel), 0).pipeline);
        }
        gDevice->SetVertexShader(nullptr);
        gDevice->SetPixelShader(nullptr);
        vertex->Release();
        pixel->Release();
    }
}

// A pair drawn through a pipeline: each stage reads its own constant
// registers and samplers, set before the pair's first draw and changed
// between draws, and the pixel stage's alpha-tested variant tests against
// the reference. The vertex stage scales vertex sampler 0's texel by vc[0]
// and keeps the vertex alpha; the pixel stage takes red and green from it
// and blue from sampler 0, scaled by pc[0].
TEST_F(GlDevice, APipelineGivesEachStageItsOwnConstantsSamplersAndAlphaTest)
{
    const char* vertexText = R"(layout(location = ATTR_POSITION) in vec4 position;
layout(location = ATTR_COLOR0) in vec4 colour;
layout(location = ATTR_TEXCOORD0) in vec2 uv;
layout(binding = 16) uniform sampler2D vertexTexels;
out vec4 vColour;
out vec2 vUv;
vec4 vs_fetch()
{
    vColour = vec4(textureLod(vertexTexels, vec2(0.5), 0.0).rgb * vc[0].rgb, colour.a);
    vUv = uv;
    return position;
}
)";
    const char* pixelText = R"(layout(binding = 0) uniform sampler2D texels;
in vec4 vColour;
in vec2 vUv;
vec4 ps_both() { return vec4(vColour.rg, texture(texels, vUv).b, 1.0) * pc[0] * vec4(1.0, 1.0, 1.0, vColour.a); }
)";
    const auto vertexBlob = tvxtest::TestShaderBlob(d3d9SHADER_VERTEX, "vs_fetch", vertexText);
    const auto pixelBlob = tvxtest::TestShaderBlob(d3d9SHADER_PIXEL, "ps_both", pixelText);
    d3d9VERTEX_SHADER* vertex = nullptr;
    d3d9PIXEL_SHADER* pixel = nullptr;
    ASSERT_EQ(gDevice->CreateVertexShader(vertexBlob.data(), vertexBlob.size(), &vertex), D3D_OK)
        << tvxtest::GlMessages();
    ASSERT_EQ(gDevice->CreatePixelShader(pixelBlob.data(), pixelBlob.size(), &pixel), D3D_OK) << tvxtest::GlMessages();
    d3d9TEXTURE* vertexTexture = Texture(D3DFMT_A8R8G8B8, 2, 2, BytesOf<uint32_t>({0xFFFF8000u}));
    ASSERT_EQ(gDevice->SetTexture(D3DVERTEXTEXTURESAMPLER0, vertexTexture), D3D_OK);
    Texture(D3DFMT_A8R8G8B8, 2, 2, BytesOf<uint32_t>({0xFF0000FFu}));
    const float vertexScale[4] = {0.5f, 1, 1, 1}, pixelScale[4] = {1, 0.5f, 0.25f, 1}, none[4] = {1, 1, 1, 1};
    ASSERT_EQ(gDevice->SetVertexShaderConstantF(0, vertexScale, 1), D3D_OK);
    ASSERT_EQ(gDevice->SetPixelShaderConstantF(0, pixelScale, 1), D3D_OK);
    MakeTarget(4, 4);
    const auto draw = [&](float x0, float x1, uint32_t colour) {
        Quad(x0, 0, x1, 4, 0.5f, colour, pixel, 0, 0, 1, 1, vertex);
    };
    draw(0, 4, 0xFF000000u);
    EXPECT_TRUE(ColourNear(PixelAt(1, 1), 0xFF804040u));
    ASSERT_EQ(gDevice->SetPixelShaderConstantF(0, none, 1), D3D_OK);
    SetState(D3DRS_ALPHATESTENABLE, 1), SetState(D3DRS_ALPHAFUNC, D3DCMP_GREATER), SetState(D3DRS_ALPHAREF, 0x80);
    draw(0, 2, 0x40000000u);
    draw(2, 4, 0xC0000000u);
    const tvxtest::IMAGE image = ReadBack();
    EXPECT_TRUE(ColourNear(image.At(1, 1), 0xFF804040u)) << "alpha 0x40 fails the test";
    EXPECT_TRUE(ColourNear(image.At(3, 1), 0xC08080FFu)) << "alpha 0xC0 passes it";
    for (uint32_t variant : {0u, uint32_t(D3DCMP_GREATER)})
        EXPECT_TRUE(gSystem->Program(*d3d9GlShaderOf(vertex), *d3d9GlShaderOf(pixel), variant).pipeline) << variant;
    EXPECT_EQ(tvxtest::GlMessages(), "");
    gDevice->SetTexture(D3DVERTEXTEXTURESAMPLER0, nullptr);
    gDevice->SetVertexShader(nullptr);
    gDevice->SetPixelShader(nullptr);
    vertex->Release();
    pixel->Release();
}

// Draws that switch between a pair linked whole and a pair in a pipeline
// each draw with their own program; a pipeline made after the stage of the
// one last drawn with was released (OpenGL may give out its name again) is
// bound anew.
TEST_F(GlDevice, DrawsSwitchingBetweenPipelinesAndLinkedProgramsUseTheirOwn)
{
    const char* redText =
        "in vec4 vColour;\nin vec2 vUv;\nvec4 ps_switch() { return vec4(vUv, vColour.b - 1.0, 1.0); }\n";
    const char* greenText =
        "in vec4 vColour;\nin vec2 vUv;\nvec4 ps_switch() { return vec4(vUv.yx, vColour.b - 1.0, 1.0); }\n";
    const auto red = tvxtest::TestShaderBlob(d3d9SHADER_PIXEL, "ps_switch", redText);
    d3d9PIXEL_SHADER* shader = nullptr;
    ASSERT_EQ(gDevice->CreatePixelShader(red.data(), red.size(), &shader), D3D_OK) << tvxtest::GlMessages();
    MakeTarget(8, 2);
    for (uint32_t column = 0; column < 4; ++column) {
        if (column % 2 == 1)
            Quad(float(column * 2), 0, float(column * 2 + 2), 2, 0.5f, 0xFF0000FFu, shader, 1, 0, 1, 0);
        else
            Quad(float(column * 2), 0, float(column * 2 + 2), 2, 0.5f, 0xFF00FF00u);
    }
    const tvxtest::IMAGE image = ReadBack();
    for (int32_t column = 0; column < 4; ++column)
        EXPECT_EQ(image.At(column * 2 + 1, 1), column % 2 == 1 ? 0xFFFF0000u : 0xFF00FF00u) << "column " << column;
    gDevice->SetPixelShader(nullptr);
    shader->Release();
    const auto green = tvxtest::TestShaderBlob(d3d9SHADER_PIXEL, "ps_switch", greenText);
    ASSERT_EQ(gDevice->CreatePixelShader(green.data(), green.size(), &shader), D3D_OK) << tvxtest::GlMessages();
    Quad(0, 0, 8, 2, 0.5f, 0xFF0000FFu, shader, 1, 0, 1, 0);
    const tvxtest::IMAGE after = ReadBack();
    for (int32_t x : {1, 3, 5, 7})
        EXPECT_EQ(after.At(x, 1), 0xFF00FF00u) << x;
    EXPECT_TRUE(
        gSystem->Program(*d3d9GlShaderOf(static_cast<d3d9VERTEX_SHADER*>(gVs)), *d3d9GlShaderOf(shader), 0).pipeline);
    gDevice->SetPixelShader(nullptr);
    shader->Release();
}

TEST_F(GlDevice, SamplerStatesSampleAsTheLayerDefinesThem)
{
    struct CASE {
        const char* what;
        std::function<void()> draw;
        uint32_t expected;
    };
    const CASE cases[] = {
        {"wrap", [&] { RedGreenTexels(), Sample(-0.3f, 0.5f); }, 0xFF00FF00u},
        {"clamp", [&] { RedGreenTexels(), SetSampler(D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP), Sample(-0.3f, 0.5f); },
         0xFFFF0000u},
        {"mirror", [&] { RedGreenTexels(), SetSampler(D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR), Sample(1.7f, 0.5f); },
         0xFFFF0000u},
        {"mirror once",
         [&] { RedGreenTexels(), SetSampler(D3DSAMP_ADDRESSU, D3DTADDRESS_MIRRORONCE), Sample(-0.3f, 0.5f); },
         0xFFFF0000u},
        {"border",
         [&] {
             RedGreenTexels(), SetSampler(D3DSAMP_ADDRESSU, D3DTADDRESS_BORDER);
             SetSampler(D3DSAMP_BORDERCOLOR, 0xFF0000FFu), Sample(-0.3f, 0.5f);
         },
         0xFF0000FFu},
        {"point filters take the nearest texel", [&] { RedGreenTexels(), Sample(0.375f, 0.5f); }, 0xFFFF0000u},
        {"linear filters weigh the two",
         [&] {
             RedGreenTexels(), SetSampler(D3DSAMP_MAGFILTER, D3DTEXF_LINEAR),
                 SetSampler(D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
             Sample(0.375f, 0.5f);
         },
         0xFFBF4000u},
        {"sRGB reads decode",
         [&] {
             Texture(D3DFMT_A8R8G8B8, 2, 2, BytesOf<uint32_t>({0x80BCBCBCu}));
             SetSampler(D3DSAMP_SRGBTEXTURE, 1), Sample(0.5f, 0.5f);
         },
         0x80808080u},
        {"without them the bytes are read as they are",
         [&] { Texture(D3DFMT_A8R8G8B8, 2, 2, BytesOf<uint32_t>({0x80BCBCBCu})), Sample(0.5f, 0.5f); }, 0x80BCBCBCu},
        {"the most detailed level sampled (sampler state)",
         [&] {
             d3d9TEXTURE* mips = Texture(D3DFMT_A8R8G8B8, 2, 2, BytesOf<uint32_t>({0xFFFF0000u}), 2);
             FillLevel(mips, 1, BytesOf<uint32_t>({0xFF00FF00u}));
             SetSampler(D3DSAMP_MIPFILTER, D3DTEXF_POINT), SetSampler(D3DSAMP_MAXMIPLEVEL, 1);
             Sample(0.5f, 0.5f);
         },
         0xFF00FF00u},
        {"the most detailed level sampled (the texture's)",
         [&] {
             d3d9TEXTURE* mips = Texture(D3DFMT_A8R8G8B8, 2, 2, BytesOf<uint32_t>({0xFFFF0000u}), 2);
             FillLevel(mips, 1, BytesOf<uint32_t>({0xFF00FF00u}));
             SetSampler(D3DSAMP_MIPFILTER, D3DTEXF_POINT), mips->SetLOD(1);
             Sample(0.5f, 0.5f);
         },
         0xFF00FF00u},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        MakeTarget(16, 16);
        c.draw();
        EXPECT_TRUE(ColourNear(PixelAt(8, 8), c.expected));
    }
    EXPECT_EQ(tvxtest::GlMessages(), "");
}

// The device sends a sampler's parameters, a unit's texture and the
// framebuffer's attachments only where they differ from what OpenGL holds:
// each change between two draws of one scene reaches the second, including
// a texture or target deleted and another made in its place (whose name
// may be the same).
TEST_F(GlDevice, EachSamplerTextureAndTargetChangeBetweenTwoDrawsReachesTheSecond)
{
    struct CASE {
        const char* what;
        std::function<void()> first, change;
        float u;
        uint32_t before, after;
    };
    const std::vector<uint8_t> green = BytesOf<uint32_t>({0xFF00FF00u});
    const CASE cases[] = {
        {"address", [&] { RedGreenTexels(), SetSampler(D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP); },
         [&] { SetSampler(D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP); }, -0.3f, 0xFFFF0000u, 0xFF00FF00u},
        {"border colour",
         [&] {
             RedGreenTexels(), SetSampler(D3DSAMP_ADDRESSU, D3DTADDRESS_BORDER);
             SetSampler(D3DSAMP_BORDERCOLOR, 0xFF0000FFu);
         },
         [&] { SetSampler(D3DSAMP_BORDERCOLOR, 0xFFFFFFFFu); }, -0.3f, 0xFF0000FFu, 0xFFFFFFFFu},
        {"filters", [&] { RedGreenTexels(); },
         [&] { SetSampler(D3DSAMP_MAGFILTER, D3DTEXF_LINEAR), SetSampler(D3DSAMP_MINFILTER, D3DTEXF_LINEAR); }, 0.375f,
         0xFFFF0000u, 0xFFBF4000u},
        {"sRGB decode", [&] { Texture(D3DFMT_A8R8G8B8, 2, 2, BytesOf<uint32_t>({0x80BCBCBCu})); },
         [&] { SetSampler(D3DSAMP_SRGBTEXTURE, 1); }, 0.5f, 0x80BCBCBCu, 0x80808080u},
        {"most detailed level",
         [&] {
             d3d9TEXTURE* mips = Texture(D3DFMT_A8R8G8B8, 2, 2, BytesOf<uint32_t>({0xFFFF0000u}), 2);
             FillLevel(mips, 1, BytesOf<uint32_t>({0xFF00FF00u}));
             SetSampler(D3DSAMP_MIPFILTER, D3DTEXF_POINT);
         },
         [&] { SetSampler(D3DSAMP_MAXMIPLEVEL, 1); }, 0.5f, 0xFFFF0000u, 0xFF00FF00u},
        {"another texture", [&] { Texture(D3DFMT_A8R8G8B8, 2, 2, BytesOf<uint32_t>({0xFFFF0000u})); },
         [&] { Texture(D3DFMT_A8R8G8B8, 2, 2, green); }, 0.5f, 0xFFFF0000u, 0xFF00FF00u},
        {"a texture made where one was deleted",
         [&] { Texture(D3DFMT_A8R8G8B8, 2, 2, BytesOf<uint32_t>({0xFFFF0000u})); },
         [&] {
             gDevice->SetTexture(0, nullptr);
             m_made.back()->Release();
             m_made.pop_back();
             Texture(D3DFMT_A8R8G8B8, 2, 2, green);
         },
         0.5f, 0xFFFF0000u, 0xFF00FF00u},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        MakeTarget(16, 16);
        c.first();
        Quad(0, 0, 8, 16, 0.5f, 0xFFFFFFFFu, gTexturePs, c.u, 0.5f, c.u, 0.5f);
        c.change();
        Quad(8, 0, 16, 16, 0.5f, 0xFFFFFFFFu, gTexturePs, c.u, 0.5f, c.u, 0.5f);
        EXPECT_TRUE(ColourNear(PixelAt(4, 8), c.before));
        EXPECT_TRUE(ColourNear(PixelAt(12, 8), c.after));
    }

    // Targets: a second target bound between two draws takes the second
    // draw, the first keeps its own; a target made after one was deleted
    // (the name again, likely) takes the draw too.
    TearDown();
    MakeTarget(16, 16);
    d3d9SURFACE* first = m_target;
    first->AddRef();
    Quad(0, 0, 16, 16, 0.5f, 0xFFFF0000u);
    d3d9SURFACE* second = nullptr;
    ASSERT_EQ(gDevice->CreateRenderTarget(16, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &second), D3D_OK);
    ASSERT_EQ(gDevice->SetRenderTarget(0, second), D3D_OK);
    Quad(0, 0, 16, 16, 0.5f, 0xFF00FF00u);
    EXPECT_TRUE(ColourNear(ReadBack(first).At(8, 8), 0xFFFF0000u));
    EXPECT_TRUE(ColourNear(ReadBack(second).At(8, 8), 0xFF00FF00u));
    ASSERT_EQ(gDevice->SetRenderTarget(0, first), D3D_OK);
    second->Release();
    ASSERT_EQ(gDevice->CreateRenderTarget(16, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &second), D3D_OK);
    ASSERT_EQ(gDevice->SetRenderTarget(0, second), D3D_OK);
    Quad(0, 0, 16, 16, 0.5f, 0xFF0000FFu);
    EXPECT_TRUE(ColourNear(ReadBack(second).At(8, 8), 0xFF0000FFu));
    EXPECT_TRUE(ColourNear(ReadBack(first).At(8, 8), 0xFFFF0000u));
    second->Release();
    first->Release();
    EXPECT_EQ(tvxtest::GlMessages(), "");
}

TEST_F(GlDevice, FormatsSampleAsTheLayerDefinesThem)
{
    struct CASE {
        D3DFORMAT format;
        std::vector<uint8_t> unit;   // one texel, or one 4x4 block
        uint32_t expected;
    };
    // clang-format off
    const CASE cases[] = {
        {D3DFMT_A8R8G8B8, {0x10, 0x20, 0x30, 0x40}, 0x40302010u},
        {D3DFMT_X8R8G8B8, {0x10, 0x20, 0x30, 0x40}, 0xFF302010u},
        {D3DFMT_A8B8G8R8, {0x10, 0x20, 0x30, 0x40}, 0x40102030u},
        {D3DFMT_R5G6B5, BytesOf<uint16_t>({0xF81F}), 0xFFFF00FFu},
        {D3DFMT_A1R5G5B5, BytesOf<uint16_t>({0x801F}), 0xFF0000FFu},
        {D3DFMT_X1R5G5B5, BytesOf<uint16_t>({0x001F}), 0xFF0000FFu},
        {D3DFMT_A4R4G4B4, BytesOf<uint16_t>({0x8F00}), 0x88FF0000u},
        {D3DFMT_L8, {0x60}, 0xFF606060u},
        {D3DFMT_A8, {0x60}, 0x60000000u},
        {D3DFMT_A8L8, {0x60, 0xA0}, 0xA0606060u},
        {D3DFMT_L16, BytesOf<uint16_t>({0x8080}), 0xFF808080u},
        {D3DFMT_G16R16, BytesOf<uint16_t>({0x8080, 0xFFFF}), 0xFF80FFFFu},
        {D3DFMT_A16B16G16R16, BytesOf<uint16_t>({0xFFFF, 0x0000, 0x8080, 0xFFFF}), 0xFFFF0080u},
        {D3DFMT_A2R10G10B10, BytesOf<uint32_t>({0xFFF00000u}), 0xFFFF0000u},
        {D3DFMT_A2B10G10R10, BytesOf<uint32_t>({0xFFF00000u}), 0xFF0000FFu},
        {D3DFMT_V8U8, {0x7F, 0x00}, 0xFFFF00FFu},
        {D3DFMT_R16F, BytesOf<uint16_t>({0x3800}), 0xFF80FFFFu},
        {D3DFMT_G16R16F, BytesOf<uint16_t>({0x3800, 0x0000}), 0xFF8000FFu},
        {D3DFMT_A16B16G16R16F, BytesOf<uint16_t>({0x3C00, 0x0000, 0x3800, 0x3C00}), 0xFFFF0080u},
        {D3DFMT_R32F, BytesOf<float>({0.25f}), 0xFF40FFFFu},
        {D3DFMT_G32R32F, BytesOf<float>({0.25f, 0.75f}), 0xFF40BFFFu},
        {D3DFMT_A32B32G32R32F, BytesOf<float>({0.0f, 1.0f, 0.5f, 1.0f}), 0xFF00FF80u},
        // Colour blocks of red (index 0 everywhere); alpha blocks of 0x88 and 0x40.
        {D3DFMT_DXT1, {0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0}, 0xFFFF0000u},
        {D3DFMT_DXT3, {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0}, 0x88FF0000u},
        {D3DFMT_DXT5, {0x40, 0x40, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0}, 0x40FF0000u},
        {D3DFMT_ATI1, {0x80, 0x80, 0, 0, 0, 0, 0, 0}, 0xFF808080u},
        {D3DFMT_ATI2, {0x20, 0x20, 0, 0, 0, 0, 0, 0, 0xE0, 0xE0, 0, 0, 0, 0, 0, 0}, 0xFFE020FFu},
    };
    // clang-format on
    for (const CASE& c : cases) {
        SCOPED_TRACE(d3d9FormatName(c.format));
        TearDown();
        MakeTarget(16, 16);
        d3d9TEXTURE* texture = Texture(c.format, 4, 4, c.unit);
        ASSERT_NE(texture, nullptr);
        Sample(0.5f, 0.5f);
        EXPECT_TRUE(ColourNear(PixelAt(8, 8), c.expected));
    }
    EXPECT_EQ(tvxtest::GlMessages(), "");
}

TEST_F(GlDevice, ADxt1TextureSamplesAsItsDecodedTexels)
{
    // Red and blue end points (red first: four colours), the row's four
    // texels taking the four indices.
    MakeTarget(16, 16);
    d3d9TEXTURE* texture = Texture(D3DFMT_DXT1, 4, 4, {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4});
    ASSERT_NE(texture, nullptr);
    const uint32_t decoded[4] = {0xFFFF0000u, 0xFF0000FFu, 0xFFAA0055u, 0xFF5500AAu};
    for (int texel = 0; texel < 4; ++texel) {
        Sample((float(texel) + 0.5f) / 4.0f, 0.5f);
        EXPECT_TRUE(ColourNear(PixelAt(8, 8), decoded[texel])) << "texel " << texel;
    }
}

TEST_F(GlDevice, TargetsAndDepthFormatsHoldWhatWasDrawn)
{
    // A 565 target reads back in its byte order; a float target its floats;
    // the NULL format a depth-only target whose depth the next draw tests.
    MakeTarget(8, 8);
    d3d9SURFACE* target = nullptr;
    ASSERT_EQ(gDevice->CreateRenderTarget(8, 8, D3DFMT_R5G6B5, D3DMULTISAMPLE_NONE, 0, 0, &target), D3D_OK);
    gDevice->SetRenderTarget(0, target);
    Quad(0, 0, 8, 8, 0.5f, 0xFFFF00FFu);
    uint32_t pitch = 0;
    std::vector<uint8_t> bytes = ReadBytes(target, pitch);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 0xF81F);
    target->Release();

    ASSERT_EQ(gDevice->CreateRenderTarget(8, 8, D3DFMT_A32B32G32R32F, D3DMULTISAMPLE_NONE, 0, 0, &target), D3D_OK);
    gDevice->SetRenderTarget(0, target);
    Quad(0, 0, 8, 8, 0.5f, 0x80FF0040u);
    bytes = ReadBytes(target, pitch);
    float texel[4] = {};
    ASSERT_GE(bytes.size(), 16u);
    std::memcpy(texel, bytes.data(), 16);
    EXPECT_NEAR(texel[0], 1.0f, 1e-3f);
    EXPECT_NEAR(texel[1], 0.0f, 1e-3f);
    EXPECT_NEAR(texel[2], 64.0f / 255.0f, 1e-3f);
    EXPECT_NEAR(texel[3], 128.0f / 255.0f, 1e-3f);
    target->Release();

    d3d9SURFACE* none = nullptr;
    ASSERT_EQ(gDevice->CreateRenderTarget(8, 8, D3DFMT_NULL, D3DMULTISAMPLE_NONE, 0, 0, &none), D3D_OK);
    gDevice->SetRenderTarget(0, none);
    gDevice->SetDepthStencilSurface(m_depth);
    Quad(0, 0, 4, 8, 0.25f, 0xFFFF0000u);
    gDevice->SetRenderTarget(0, m_target);
    Quad(0, 0, 8, 8, 0.5f, 0xFF00FF00u);
    const tvxtest::IMAGE image = ReadBack();
    EXPECT_EQ(image.At(2, 4), 0xFF000000u);   // behind the depth-only draw
    EXPECT_EQ(image.At(6, 4), 0xFF00FF00u);
    none->Release();

    // An INTZ depth texture samples its depth in every channel.
    d3d9TEXTURE* depthTexture = nullptr;
    ASSERT_EQ(gDevice->CreateTexture(8, 8, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_INTZ, D3DPOOL_DEFAULT, &depthTexture),
              D3D_OK);
    d3d9SURFACE* depthSurface = nullptr;
    depthTexture->GetSurfaceLevel(0, &depthSurface);
    gDevice->SetDepthStencilSurface(depthSurface);
    gDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.25f, 0);
    gDevice->SetDepthStencilSurface(m_depth);
    gDevice->SetTexture(0, depthTexture);
    Sample(0.5f, 0.5f);
    EXPECT_TRUE(ColourNear(PixelAt(4, 4), 0x40404040u));
    gDevice->SetTexture(0, nullptr);
    depthSurface->Release();
    depthTexture->Release();
}

// A clear over rectangles takes exactly their pixels, the ones a quad over
// the same rectangle drew (held to the viewport), and leaves the rest.
TEST_F(GlDevice, AClearOverRectanglesTakesTheirPixelsOnly)
{
    struct CASE {
        const char* what;
        RECT rect;
        RECT drawn;   // what the rectangle keeps of the target
    };
    const CASE cases[] = {
        {"inside", {2, 1, 5, 3}, {2, 1, 5, 3}},
        {"at the corner", {5, 4, 8, 6}, {5, 4, 8, 6}},
        {"past the target", {6, -2, 12, 2}, {6, 0, 8, 2}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        MakeTarget(8, 6, 0xFF102030u);
        Quad(float(c.drawn.left), float(c.drawn.top), float(c.drawn.right), float(c.drawn.bottom), 0.5f, 0xFFFF0000u);
        ASSERT_EQ(gDevice->Clear(1, &c.rect, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0), D3D_OK);
        const tvxtest::IMAGE cleared = ReadBack();
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 8; ++x)
                EXPECT_EQ(cleared.At(x, y), 0xFF102030u) << x << "," << y;
        ASSERT_EQ(gDevice->Clear(1, &c.rect, D3DCLEAR_TARGET, 0xFF40C020u, 1.0f, 0), D3D_OK);
        const tvxtest::IMAGE image = ReadBack();
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                const bool inside = x >= c.drawn.left && x < c.drawn.right && y >= c.drawn.top && y < c.drawn.bottom;
                EXPECT_EQ(image.At(x, y), inside ? 0xFF40C020u : 0xFF102030u) << x << "," << y;
            }
    }
    EXPECT_EQ(tvxtest::GlMessages(), "");
}

// A clear writes its value as given whether sRGB writes are on or off: a
// clear of the whole target (with sRGB writes on where its last draw had
// them, the colour then going in decoded) gives every channel value back
// exactly, as does a clear of part of it or of the depth alone, whatever
// the sRGB write state of the clear; a draw after them still encodes.
TEST_F(GlDevice, AClearWritesItsValueAsGivenWithSrgbWritesOnOrOff)
{
    MakeTarget(8, 6, 0xFF000000u);
    for (const uint32_t srgb : {0u, 1u}) {
        SCOPED_TRACE(srgb);
        // A draw first, so that OpenGL holds the state when the clears come.
        SetState(D3DRS_SRGBWRITEENABLE, srgb);
        Quad(0, 0, 8, 6, 0.5f, 0xFF808080u);
        for (uint32_t k = 0; k < 256; ++k) {
            const uint32_t colour = (k << 24) | (k << 16) | ((255 - k) << 8) | ((k * 37 + 11) & 0xFF);
            ASSERT_EQ(gDevice->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0), D3D_OK);
            const tvxtest::IMAGE image = ReadBack();
            ASSERT_EQ(image.At(0, 0), colour) << k;
            ASSERT_EQ(image.At(7, 5), colour) << k;
        }
        const RECT part = {2, 1, 5, 4};
        ASSERT_EQ(gDevice->Clear(1, &part, D3DCLEAR_TARGET, 0xFF40C020u, 1.0f, 0), D3D_OK);
        ASSERT_EQ(gDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
        const tvxtest::IMAGE image = ReadBack();
        EXPECT_EQ(image.At(3, 2), 0xFF40C020u);
        EXPECT_EQ(image.At(6, 2), 0xFFFF00E6u);   // the last whole clear
        Quad(0, 0, 8, 6, 0.5f, 0x80808080u);
        EXPECT_EQ(ReadBack().At(4, 3), srgb ? 0x80BCBCBCu : 0x80808080u);
        // The state changed since the last draw: the clear's value alike.
        SetState(D3DRS_SRGBWRITEENABLE, 1 - srgb);
        ASSERT_EQ(gDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0x0B3B7FC0u, 1.0f, 0), D3D_OK);
        EXPECT_EQ(ReadBack().At(4, 3), 0x0B3B7FC0u);
    }
    EXPECT_EQ(tvxtest::GlMessages(), "");
}

// A target clear that keeps the first colour target clears the targets
// after it and the depth, and leaves the first as it was; the keep bit
// without anything to clear is refused.
TEST_F(GlDevice, AClearKeepingTheFirstTargetClearsOnlyTheOthersAndTheDepth)
{
    MakeTarget(8, 8, 0xFF102030u);
    d3d9SURFACE* second = nullptr;
    ASSERT_EQ(gDevice->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &second), D3D_OK);
    ASSERT_EQ(second->FillColour(0xFF0000FFu), D3D_OK);
    ASSERT_EQ(gDevice->SetRenderTarget(1, second), D3D_OK);
    ASSERT_EQ(
        gDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | d3d9CLEAR_KEEP_TARGET0, 0xFF40C020u, 0.25f, 0),
        D3D_OK);
    EXPECT_EQ(gDevice->Clear(0, nullptr, d3d9CLEAR_KEEP_TARGET0, 0xFFFFFFFFu, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(ReadBack(second).At(5, 3), 0xFF40C020u);
    ASSERT_EQ(gDevice->SetRenderTarget(1, nullptr), D3D_OK);
    EXPECT_EQ(ReadBack().At(5, 3), 0xFF102030u);
    // The depth was cleared: a draw behind it leaves the target alone, one
    // in front of it draws.
    Quad(0, 0, 4, 8, 0.5f, 0xFFFF0000u);
    Quad(4, 0, 8, 8, 0.125f, 0xFF00FF00u);
    const tvxtest::IMAGE image = ReadBack();
    EXPECT_EQ(image.At(2, 4), 0xFF102030u);
    EXPECT_EQ(image.At(6, 4), 0xFF00FF00u);
    EXPECT_EQ(tvxtest::GlMessages(), "");
    second->Release();
}

// Each keep bit leaves its own colour target of the bound three as it was,
// over the whole clear or over a rectangle of it, whichever target it names
// and with others beside it; the rest are cleared there.
TEST_F(GlDevice, EachKeepBitLeavesItsColourTargetAsItWas)
{
    MakeTarget(8, 8, 0xFF102030u);
    d3d9SURFACE* others[2] = {};
    for (uint32_t i = 0; i < 2; ++i) {
        ASSERT_EQ(gDevice->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &others[i]), D3D_OK);
        ASSERT_EQ(gDevice->SetRenderTarget(i + 1, others[i]), D3D_OK);
    }
    d3d9SURFACE* const targets[3] = {m_target, others[0], others[1]};
    const RECT part = {0, 0, 4, 4};
    for (const uint32_t keep : {d3d9CLEAR_KEEP_TARGET0, d3d9CLEAR_KEEP_TARGET1, d3d9CLEAR_KEEP_TARGET2,
                                d3d9CLEAR_KEEP_TARGET0 | d3d9CLEAR_KEEP_TARGET2})
        for (const bool whole : {true, false}) {
            SCOPED_TRACE(testing::Message() << keep << (whole ? " whole" : " part"));
            ASSERT_EQ(gDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0), D3D_OK);
            ASSERT_EQ(
                gDevice->Clear(whole ? 0 : 1, whole ? nullptr : &part, D3DCLEAR_TARGET | keep, 0xFF40C020u, 1.0f, 0),
                D3D_OK);
            for (uint32_t i = 0; i < 3; ++i) {
                const tvxtest::IMAGE image = ReadBack(targets[i]);
                const bool kept = (keep & (d3d9CLEAR_KEEP_TARGET0 << i)) != 0;
                EXPECT_EQ(image.At(1, 1), kept ? 0xFF102030u : 0xFF40C020u) << i;
                EXPECT_EQ(image.At(6, 6), kept || !whole ? 0xFF102030u : 0xFF40C020u) << i;
            }
        }
    for (uint32_t i = 0; i < 2; ++i) {
        ASSERT_EQ(gDevice->SetRenderTarget(i + 1, nullptr), D3D_OK);
        others[i]->Release();
    }
    EXPECT_EQ(tvxtest::GlMessages(), "");
}

// Each colour target takes its own write mask: with three bound, a draw
// writing the same colour to all three leaves the one whose mask is 0 as
// it was and writes only red into the one whose mask says red alone; a
// clear writes every target whatever the masks.
TEST_F(GlDevice, EachColourTargetTakesItsOwnWriteMask)
{
    const char* text = R"(in vec4 vColour;
layout(location = 1) out vec4 second;
layout(location = 2) out vec4 third;
vec4 ps_three()
{
    second = vColour;
    third = vColour;
    return vColour;
}
)";
    const auto blob = tvxtest::TestShaderBlob(d3d9SHADER_PIXEL, "ps_three", text);
    d3d9PIXEL_SHADER* three = nullptr;
    ASSERT_EQ(gDevice->CreatePixelShader(blob.data(), blob.size(), &three), D3D_OK) << tvxtest::GlMessages();
    MakeTarget(8, 8, 0xFF102030u);
    d3d9SURFACE* others[2] = {};
    for (uint32_t i = 0; i < 2; ++i) {
        ASSERT_EQ(gDevice->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &others[i]), D3D_OK);
        ASSERT_EQ(gDevice->SetRenderTarget(i + 1, others[i]), D3D_OK);
    }
    ASSERT_EQ(gDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0), D3D_OK);
    SetState(D3DRS_COLORWRITEENABLE1, 0);
    SetState(D3DRS_COLORWRITEENABLE2, 1);
    Quad(0, 0, 8, 8, 0.5f, 0xFFC08040u, three);
    EXPECT_EQ(PixelAt(4, 4), 0xFFC08040u);
    EXPECT_EQ(ReadBack(others[0]).At(4, 4), 0xFF102030u);
    EXPECT_EQ(ReadBack(others[1]).At(4, 4), 0xFFC02030u);
    ASSERT_EQ(gDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF405060u, 1.0f, 0), D3D_OK);
    for (d3d9SURFACE* other : others)
        EXPECT_EQ(ReadBack(other).At(4, 4), 0xFF405060u);
    SetState(D3DRS_COLORWRITEENABLE1, 0xF);
    SetState(D3DRS_COLORWRITEENABLE2, 0xF);
    for (uint32_t i = 0; i < 2; ++i) {
        ASSERT_EQ(gDevice->SetRenderTarget(i + 1, nullptr), D3D_OK);
        others[i]->Release();
    }
    three->Release();
    EXPECT_EQ(tvxtest::GlMessages(), "");
}

// A target gets its storage when it is first used: a colour fill before
// anything drew into it is what a draw samples from it, and a target nothing
// wrote samples as zeros.
TEST_F(GlDevice, ATargetSamplesWhatWasWrittenBeforeItsFirstUse)
{
    struct CASE {
        const char* what;
        bool fill;
        uint32_t expected;
    };
    const CASE cases[] = {{"filled", true, 0xFF20C040u}, {"never written", false, 0x00000000u}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        d3d9TEXTURE* source = nullptr;
        ASSERT_EQ(gDevice->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &source),
                  D3D_OK);
        if (c.fill) {
            d3d9SURFACE* level = nullptr;
            ASSERT_EQ(source->GetSurfaceLevel(0, &level), D3D_OK);
            EXPECT_EQ(level->FillColour(0xFF20C040u), D3D_OK);
            level->Release();
        }
        MakeTarget(4, 4, 0xFF0000FFu);
        gDevice->SetTexture(0, source);
        Quad(0, 0, 4, 4, 0.5f, 0xFFFFFFFFu, gTexturePs);
        EXPECT_EQ(PixelAt(2, 2), c.expected);
        gDevice->SetTexture(0, nullptr);
        source->Release();
    }
}

// A texture sent again whole after a draw sampled it goes into a new
// texture in its place where the system renames uploads (llvmpipe would
// wait for the draws queued before): the draws before read the old texels,
// the draws after the new, with renaming and without, and what is sent of
// a part of a texture (some rows, one of its levels) or before any draw
// sampled it goes into the texture itself. Both quads go to one target,
// which the renaming leaves attached.
TEST_F(GlDevice, ATextureSentAgainAfterADrawSampledItIsReadNewOnlyByTheDrawsAfter)
{
    // X8R8G8B8 texels whose unused byte is 0: what samples alpha 1 is the
    // texture's swizzle, which a texture put in its place must have too.
    const std::vector<uint8_t> red = BytesOf<uint32_t>({0x00FF0000u}), green = BytesOf<uint32_t>({0x0000FF00u});
    struct CASE {
        const char* what;
        uint32_t levels;
        bool sampledFirst;
        // The rows of level 0 sent again (all: 0 to 4).
        uint32_t top, bottom;
        bool renamed;
        // The second quad's texel at v 0.25 (row 1) and 0.75 (row 3).
        uint32_t upper, lower;
    };
    const CASE cases[] = {
        {"whole, after a draw", 1, true, 0, 4, true, 0xFF00FF00u, 0xFF00FF00u},
        {"whole, before any draw", 1, false, 0, 4, false, 0xFF00FF00u, 0xFF00FF00u},
        {"two rows of four", 1, true, 0, 2, false, 0xFF00FF00u, 0xFFFF0000u},
        {"level 0 of two", 2, true, 0, 4, false, 0xFF00FF00u, 0xFF00FF00u},
    };
    const auto run = [&](const CASE& c, bool rename) {
        gSystem->SetUploadRenaming(rename);
        MakeTarget(16, 16);
        d3d9TEXTURE* texture = Texture(D3DFMT_X8R8G8B8, 4, 4, red, c.levels);
        const uint32_t before = d3d9GlTextureOf(texture)->Store().Name();
        if (c.sampledFirst)
            Quad(0, 0, 8, 16, 0.5f, 0xFFFFFFFFu, gTexturePs);
        D3DLOCKED_RECT locked = {};
        const RECT rows = {0, int32_t(c.top), 4, int32_t(c.bottom)};
        EXPECT_EQ(texture->LockRect(0, &locked, &rows, 0), D3D_OK);
        for (uint32_t row = 0; row < c.bottom - c.top; ++row)
            for (uint32_t x = 0; x < 4; ++x)
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + row * uint32_t(locked.Pitch) + x * 4, green.data(),
                            4);
        EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
        if (!c.sampledFirst)
            Quad(0, 0, 8, 16, 0.5f, 0xFFFFFFFFu, gTexturePs);
        Quad(8, 0, 16, 8, 0.5f, 0xFFFFFFFFu, gTexturePs, 0.5f, 0.25f, 0.5f, 0.25f);
        Quad(8, 8, 16, 16, 0.5f, 0xFFFFFFFFu, gTexturePs, 0.5f, 0.75f, 0.5f, 0.75f);
        EXPECT_EQ(d3d9GlTextureOf(texture)->Store().Name() != before, c.renamed && rename);
        const tvxtest::IMAGE image = ReadBack();
        gSystem->SetUploadRenaming(true);
        return image;
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool rename : {false, true}) {
            SCOPED_TRACE(rename ? "renamed" : "sent into the texture");
            const tvxtest::IMAGE image = run(c, rename);
            EXPECT_TRUE(ColourNear(image.At(4, 8), c.sampledFirst ? 0xFFFF0000u : c.upper));
            EXPECT_TRUE(ColourNear(image.At(12, 4), c.upper));
            EXPECT_TRUE(ColourNear(image.At(12, 12), c.lower));
            TearDown();
        }
    }
    EXPECT_EQ(tvxtest::GlMessages(), "");
}

// Sampled targets are drawn through one texture and sampled through a
// second over the same memory, which llvmpipe does not know as the first:
// what each pass reads must still be everything the passes before drew,
// and a later write (a draw, a fill, a copy) must not reach a read queued
// before it. Each case runs with the second texture and without, and reads
// back the same pixels. The targets span two of the rasteriser's tiles and
// each pass reads its source mirrored, so a read that ran ahead of the
// other tile's writes shows.
TEST_F(GlDevice, TargetsSampledThroughASecondTextureReadWhatWasDrawnBeforeAndNotAfter)
{
    const char kStepPs[] = R"(layout(binding = 0) uniform sampler2D tex;
in vec4 vColour;
in vec2 vUv;
vec4 ps_step() { return texture(tex, vUv) * 0.5 + vColour * 0.5; }
)";
    const auto stepBlob = tvxtest::TestShaderBlob(d3d9SHADER_PIXEL, "ps_step", kStepPs);
    d3d9PIXEL_SHADER* step = nullptr;
    ASSERT_EQ(gDevice->CreatePixelShader(stepBlob.data(), stepBlob.size(), &step), D3D_OK) << tvxtest::GlMessages();
    const uint32_t width = 128, height = 64;
    using TEXTURES = std::vector<d3d9TEXTURE*>;
    // Each level asked for is a new surface: held until the case ends.
    std::vector<d3d9SURFACE*> surfaces;
    const auto surfaceOf = [&](d3d9TEXTURE* texture) {
        d3d9SURFACE* surface = nullptr;
        texture->GetSurfaceLevel(0, &surface);
        surfaces.push_back(surface);
        return surface;
    };
    // Two colours side by side, one a tile.
    const auto pattern = [&](d3d9TEXTURE* into, uint32_t left, uint32_t right) {
        gDevice->SetRenderTarget(0, surfaceOf(into));
        Quad(0, 0, 64, 64, 0.5f, left);
        Quad(64, 0, 128, 64, 0.5f, right);
    };
    // Half of the source, mirrored, and half of `colour`.
    const auto pass = [&](d3d9TEXTURE* into, d3d9TEXTURE* from, uint32_t colour) {
        gDevice->SetRenderTarget(0, surfaceOf(into));
        gDevice->SetTexture(0, from);
        Quad(0, 0, 128, 64, 0.5f, colour, step, 1, 0, 0, 1);
        gDevice->SetTexture(0, nullptr);
    };
    const auto read = [&](d3d9TEXTURE* texture) { return ReadBack(surfaceOf(texture)); };
    struct CASE {
        const char* what;
        std::function<std::vector<tvxtest::IMAGE>(const TEXTURES&)> run;
    };
    const CASE cases[] = {
        {"drawn, then sampled",
         [&](const TEXTURES& t) {
             pattern(t[0], 0xFFFF0000u, 0xFF00FF00u);
             pass(t[1], t[0], 0xFF0000FFu);
             return std::vector{read(t[1])};
         }},
        {"a chain of four, read back after",
         [&](const TEXTURES& t) {
             pattern(t[0], 0xFFFF0000u, 0xFF00FF00u);
             pass(t[1], t[0], 0xFF0000FFu);
             pass(t[2], t[1], 0xFF808080u);
             pass(t[3], t[2], 0xFFFFFFFFu);
             return std::vector{read(t[3]), read(t[2]), read(t[1]), read(t[0])};
         }},
        {"re-drawn after being sampled",
         [&](const TEXTURES& t) {
             pattern(t[0], 0xFFFF0000u, 0xFF00FF00u);
             pass(t[1], t[0], 0xFF0000FFu);
             pattern(t[0], 0xFFFFFF00u, 0xFF00FFFFu);
             pass(t[2], t[0], 0xFF000000u);
             return std::vector{read(t[1]), read(t[2]), read(t[0])};
         }},
        // The rasteriser waits for the draws queued into a texture before
        // it writes it; a texture it never drew into, only sampled through
        // the second, is written at once.
        {"filled after being sampled",
         [&](const TEXTURES& t) {
             EXPECT_EQ(surfaceOf(t[0])->FillColour(0xFFC08040u), D3D_OK);
             pass(t[1], t[0], 0xFF0000FFu);
             EXPECT_EQ(surfaceOf(t[0])->FillColour(0xFF204060u), D3D_OK);
             pass(t[2], t[0], 0xFF000000u);
             return std::vector{read(t[1]), read(t[2])};
         }},
        {"copied into after being sampled",
         [&](const TEXTURES& t) {
             EXPECT_EQ(surfaceOf(t[3])->FillColour(0xFF102030u), D3D_OK);
             EXPECT_EQ(surfaceOf(t[0])->FillColour(0xFFC08040u), D3D_OK);
             pass(t[1], t[0], 0xFF0000FFu);
             EXPECT_EQ(gDevice->StretchRect(surfaceOf(t[3]), nullptr, surfaceOf(t[0]), nullptr, D3DTEXF_NONE), D3D_OK);
             pass(t[2], t[0], 0xFF000000u);
             return std::vector{read(t[1]), read(t[2])};
         }},
        {"a depth texture drawn, then sampled",
         [&](const TEXTURES& t) {
             d3d9TEXTURE* depth = nullptr;
             EXPECT_EQ(
                 gDevice->CreateTexture(width, height, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_INTZ, D3DPOOL_DEFAULT, &depth),
                 D3D_OK);
             gDevice->SetRenderTarget(0, surfaceOf(t[1]));
             gDevice->SetDepthStencilSurface(surfaceOf(depth));
             gDevice->SetRenderState(D3DRS_ZENABLE, 1);
             gDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
             Quad(0, 0, 64, 64, 0.25f, 0xFFFF0000u);
             Quad(64, 0, 128, 64, 0.75f, 0xFF00FF00u);
             gDevice->SetDepthStencilSurface(nullptr);
             gDevice->SetRenderState(D3DRS_ZENABLE, 0);
             pass(t[2], depth, 0xFF0000FFu);
             const d3d9GL_STORE& store = d3d9GlTextureOf(depth)->Store();
             EXPECT_EQ(store.SampleName() != store.Name(), gSystem->AliasesTargets());
             depth->Release();
             // The depth in every channel: 0.75 read on the left, 0.25 on the right.
             const tvxtest::IMAGE image = read(t[2]);
             EXPECT_TRUE(ColourNear(image.At(10, 10), 0xDF6060DFu));
             EXPECT_TRUE(ColourNear(image.At(100, 10), 0xA02020A0u));
             return std::vector{image};
         }},
        // The draws into the right tile outlast the left tile's, so a read
        // of the right from the left in the same batch would come early.
        {"sampled while drawn into",
         [&](const TEXTURES& t) {
             pattern(t[0], 0xFFFF0000u, 0xFF00FF00u);
             for (uint32_t i = 0; i < 64; ++i)
                 Quad(64, 0, 128, 64, 0.5f, 0xFF000000u | (i * 0x040404u));
             Quad(64, 0, 128, 64, 0.5f, 0xFF00FF00u);
             gDevice->SetTexture(0, t[0]);
             Quad(0, 0, 64, 64, 0.5f, 0xFF0000FFu, step, 1, 0, 0.5f, 1);
             gDevice->SetTexture(0, nullptr);
             return std::vector{read(t[0])};
         }},
    };
    const auto run = [&](const CASE& c, bool alias) {
        gSystem->SetTargetAliases(alias);
        TEXTURES textures(4);
        for (d3d9TEXTURE*& texture : textures)
            EXPECT_EQ(gDevice->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                             &texture),
                      D3D_OK);
        gDevice->SetDepthStencilSurface(nullptr);
        gDevice->SetRenderState(D3DRS_ZENABLE, 0);
        m_width = width, m_height = height;
        std::vector<tvxtest::IMAGE> images = c.run(textures);
        const d3d9GL_STORE& store = d3d9GlTextureOf(textures[0])->Store();
        EXPECT_EQ(store.SampleName() != store.Name(), alias) << "whether the second texture was made";
        gDevice->SetRenderTarget(0, m_target);
        for (d3d9SURFACE* surface : surfaces)
            surface->Release();
        surfaces.clear();
        for (d3d9TEXTURE* texture : textures)
            texture->Release();
        gSystem->SetTargetAliases(true);
        return images;
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        MakeTarget(16, 16);
        const std::vector<tvxtest::IMAGE> plain = run(c, false);
        MakeTarget(16, 16);
        const std::vector<tvxtest::IMAGE> aliased = run(c, true);
        ASSERT_EQ(aliased.size(), plain.size());
        for (size_t i = 0; i < plain.size(); ++i)
            EXPECT_TRUE(aliased[i].pixels == plain[i].pixels) << "image " << i;
    }
    // The first case's pixels, worked out: the blue half over the mirrored
    // red and green.
    MakeTarget(16, 16);
    const tvxtest::IMAGE first = run(cases[0], true).front();
    EXPECT_TRUE(ColourNear(first.At(10, 10), 0xFF008080u));
    EXPECT_TRUE(ColourNear(first.At(100, 10), 0xFF800080u));
    EXPECT_EQ(tvxtest::GlMessages(), "");
    step->Release();
}

// A thread that holds no context borrows it for each call: a read-back or
// a copy that is a target's first use makes its storage within the call,
// reads what a new target holds (zeros) or writes what was copied, and
// leaves the target drawable. `other` is a surface filled blue: the
// read-back's system-memory copy, else a render target.
TEST_F(GlDevice, ACopyOrReadBackThatFirstUsesATargetWorksOnAThreadWithoutTheContext)
{
    MakeTarget(4, 4, 0xFF102030u);
    using SURFACES = std::function<HRESULT(d3d9SURFACE * fresh, d3d9SURFACE * other)>;
    struct CASE {
        const char* what;
        bool systemMemory;
        SURFACES call;
        std::function<uint32_t(d3d9SURFACE* fresh, d3d9SURFACE* other)> read;   // after the call
        uint32_t expected;
    };
    const auto lockedPixel = [](d3d9SURFACE* surface) {
        D3DLOCKED_RECT locked = {};
        uint32_t pixel = 0xDEADBEEFu;
        if (surface->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
            pixel = static_cast<const uint32_t*>(locked.pBits)[5];
            surface->UnlockRect();
        }
        return pixel;
    };
    const auto readFresh = [this](d3d9SURFACE* fresh, d3d9SURFACE*) { return ReadBack(fresh).At(1, 1); };
    const auto readOther = [this](d3d9SURFACE*, d3d9SURFACE* other) { return ReadBack(other).At(1, 1); };
    const RECT whole = {0, 0, 4, 4}, corner = {0, 0, 2, 2};
    const CASE cases[] = {
        {"read back", true,
         [](d3d9SURFACE* fresh, d3d9SURFACE* other) { return gDevice->GetRenderTargetData(fresh, other); },
         [&](d3d9SURFACE*, d3d9SURFACE* other) { return lockedPixel(other); }, 0x00000000u},
        {"copied from", false,
         [](d3d9SURFACE* fresh, d3d9SURFACE* other) {
             return gDevice->StretchRect(fresh, nullptr, other, nullptr, D3DTEXF_NONE);
         },
         readOther, 0x00000000u},
        {"copied into", false,
         [this](d3d9SURFACE* fresh, d3d9SURFACE*) {
             return gDevice->StretchRect(m_target, nullptr, fresh, nullptr, D3DTEXF_NONE);
         },
         readFresh, 0xFF102030u},
        {"stretched into", false,
         [&, this](d3d9SURFACE* fresh, d3d9SURFACE*) {
             return gDevice->StretchRect(m_target, &whole, fresh, &corner, D3DTEXF_POINT);
         },
         readFresh, 0xFF102030u},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        d3d9SURFACE *fresh = nullptr, *other = nullptr;
        ASSERT_EQ(gDevice->CreateRenderTarget(4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &fresh), D3D_OK);
        if (c.systemMemory)
            ASSERT_EQ(gDevice->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &other), D3D_OK);
        else
            ASSERT_EQ(gDevice->CreateRenderTarget(4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &other), D3D_OK);
        ASSERT_EQ(other->FillColour(0xFF0000FFu), D3D_OK);
        ASSERT_EQ(gDevice->MakeCurrent(false), D3D_OK);
        EXPECT_EQ(c.call(fresh, other), D3D_OK);
        ASSERT_EQ(gDevice->MakeCurrent(true), D3D_OK);
        EXPECT_EQ(c.read(fresh, other), c.expected);
        ASSERT_EQ(gDevice->SetRenderTarget(0, fresh), D3D_OK);
        ASSERT_EQ(gDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF40C020u, 1.0f, 0), D3D_OK);
        EXPECT_EQ(ReadBack(fresh).At(1, 1), 0xFF40C020u) << "the target still takes what the device draws";
        EXPECT_EQ(tvxtest::GlMessages(), "");
        ASSERT_EQ(gDevice->SetRenderTarget(0, m_target), D3D_OK);
        fresh->Release();
        other->Release();
    }
}

TEST_F(GlDevice, CopiesAndLocksReadWhatTheDeviceDrew)
{
    MakeTarget(8, 8, 0xFF102030u);
    Quad(0, 0, 4, 8, 0.5f, 0xFFFF0000u);
    // StretchRect to half size, filtered to the nearest texel.
    d3d9SURFACE* half = nullptr;
    ASSERT_EQ(gDevice->CreateRenderTarget(4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 1, &half), D3D_OK);
    ASSERT_EQ(gDevice->StretchRect(m_target, nullptr, half, nullptr, D3DTEXF_POINT), D3D_OK);
    // A lockable render target reads back through its lock.
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(half->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    const uint32_t* row = static_cast<const uint32_t*>(locked.pBits);
    EXPECT_EQ(row[0], 0xFFFF0000u);
    EXPECT_EQ(row[3], 0xFF102030u);
    half->UnlockRect();
    // A copy of the same size into a rectangle, which leaves the rest of
    // the target as it was; a whole copy; a fill.
    d3d9SURFACE* same = nullptr;
    ASSERT_EQ(gDevice->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &same), D3D_OK);
    ASSERT_EQ(same->FillColour(0xFF0000FFu), D3D_OK);
    const RECT from = {2, 0, 6, 4}, to = {4, 4, 8, 8};
    ASSERT_EQ(gDevice->StretchRect(m_target, &from, same, &to, D3DTEXF_NONE), D3D_OK);
    const tvxtest::IMAGE part = ReadBack(same);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const uint32_t expected = x < 4 || y < 4 ? 0xFF0000FFu : x < 6 ? 0xFFFF0000u : 0xFF102030u;
            EXPECT_EQ(part.At(x, y), expected) << x << ", " << y;
        }
    ASSERT_EQ(gDevice->StretchRect(m_target, nullptr, same, nullptr, D3DTEXF_LINEAR), D3D_OK);
    const tvxtest::IMAGE whole = ReadBack(same);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(whole.At(x, y), x < 4 ? 0xFFFF0000u : 0xFF102030u) << x << ", " << y;
    ASSERT_EQ(same->FillColour(0xFF00FF00u), D3D_OK);
    EXPECT_EQ(ReadBack(same).At(5, 5), 0xFF00FF00u);
    half->Release();
    same->Release();
}

TEST_F(GlDevice, SubmittedWorkCountsEachCommandThatSetsTheDeviceWorking)
{
    MakeTarget(8, 8, 0xFF102030u);
    d3d9SURFACE* lockable = nullptr;
    ASSERT_EQ(gDevice->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 1, &lockable), D3D_OK);
    d3d9SURFACE* memory = nullptr;
    ASSERT_EQ(gDevice->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &memory), D3D_OK);
    D3DLOCKED_RECT locked = {};
    const struct {
        const char* what;
        std::function<void()> run;
        uint64_t work;
    } cases[] = {
        {"state changes", [&] { SetState(D3DRS_ZENABLE, 0), SetState(D3DRS_CULLMODE, D3DCULL_NONE); }, 0},
        {"a failed copy",
         [&] { EXPECT_NE(gDevice->StretchRect(m_target, nullptr, m_target, nullptr, D3DTEXF_NONE), D3D_OK); }, 0},
        {"a clear", [&] { EXPECT_EQ(gDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK); }, 1},
        {"a draw", [&] { Quad(0, 0, 8, 8, 0.5f, 0xFFFF0000u); }, 1},
        {"a copy", [&] { EXPECT_EQ(gDevice->StretchRect(m_target, nullptr, lockable, nullptr, D3DTEXF_NONE), D3D_OK); },
         1},
        {"a lock reading back a target",
         [&] {
             ASSERT_EQ(lockable->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
             lockable->UnlockRect();
         },
         1},
        {"a read-back into memory", [&] { EXPECT_EQ(gDevice->GetRenderTargetData(m_target, memory), D3D_OK); }, 1},
    };
    for (const auto& c : cases) {
        const uint64_t before = gDevice->SubmittedWork();
        c.run();
        EXPECT_EQ(gDevice->SubmittedWork() - before, c.work) << c.what;
    }
    lockable->Release();
    memory->Release();
}

TEST_F(GlDevice, IndexedInstancedDrawsReadTheirStreams)
{
    // Stream 0: a quad's four corners, indexed from a base vertex; stream 1:
    // one colour per instance, and per instance an offset in texture
    // coordinates the shader adds to x.
    const char* vs = R"(layout(location = ATTR_POSITION) in vec4 position;
layout(location = ATTR_COLOR0) in vec4 colour;
layout(location = ATTR_TEXCOORD1) in vec2 offset;
out vec4 vColour;
vec4 vs_instanced()
{
    vColour = colour;
    return position + vec4(offset, 0.0, 0.0);
}
)";
    const auto blob = tvxtest::TestShaderBlob(d3d9SHADER_VERTEX, "vs_instanced", vs);
    d3d9VERTEX_SHADER* shader = nullptr;
    ASSERT_EQ(gDevice->CreateVertexShader(blob.data(), blob.size(), &shader), D3D_OK) << tvxtest::GlMessages();
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                          {1, 0, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                          {1, 4, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 1},
                                          d3d9DECL_END};
    d3d9VERTEX_DECLARATION* decl = nullptr;
    ASSERT_EQ(gDevice->CreateVertexDeclaration(elements, &decl), D3D_OK);
    MakeTarget(8, 8);
    // Two junk vertices ahead of the quad: the base vertex skips them.
    const float corners[6][4] = {{9, 9, 9, 1},    {9, 9, 9, 1},      {-1, 1, 0.5f, 1},
                                 {0, 1, 0.5f, 1}, {-1, -1, 0.5f, 1}, {0, -1, 0.5f, 1}};
    struct INSTANCE {
        uint32_t colour;
        float offset[2];
    };
    const INSTANCE instances[2] = {{0xFFFF0000u, {0, 0}}, {0xFF00FF00u, {1, 0}}};
    const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
    d3d9VERTEX_BUFFER *vertices = nullptr, *perInstance = nullptr;
    d3d9INDEX_BUFFER* indexBuffer = nullptr;
    ASSERT_EQ(gDevice->CreateVertexBuffer(sizeof corners, 0, 0, D3DPOOL_MANAGED, &vertices), D3D_OK);
    ASSERT_EQ(gDevice->CreateVertexBuffer(sizeof instances, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &perInstance),
              D3D_OK);
    ASSERT_EQ(gDevice->CreateIndexBuffer(sizeof indices, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indexBuffer), D3D_OK);
    void* at = nullptr;
    vertices->Lock(0, 0, &at, 0), std::memcpy(at, corners, sizeof corners), vertices->Unlock();
    perInstance->Lock(0, 0, &at, D3DLOCK_DISCARD), std::memcpy(at, instances, sizeof instances), perInstance->Unlock();
    indexBuffer->Lock(0, 0, &at, 0), std::memcpy(at, indices, sizeof indices), indexBuffer->Unlock();
    gDevice->SetVertexDeclaration(decl);
    gDevice->SetVertexShader(shader);
    gDevice->SetPixelShader(gColourPs);
    gDevice->SetStreamSource(0, vertices, 0, 16);
    gDevice->SetStreamSource(1, perInstance, 0, sizeof(INSTANCE));
    gDevice->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | 2);
    gDevice->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1);
    gDevice->SetIndices(indexBuffer);
    gDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ASSERT_EQ(gDevice->BeginScene(), D3D_OK);
    EXPECT_EQ(gDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 2, 0, 4, 0, 2), D3D_OK);
    ASSERT_EQ(gDevice->EndScene(), D3D_OK);
    const tvxtest::IMAGE image = ReadBack();
    EXPECT_EQ(image.At(1, 4), 0xFFFF0000u);
    EXPECT_EQ(image.At(6, 4), 0xFF00FF00u);
    for (d3d9OBJECT* object : std::initializer_list<d3d9OBJECT*>{vertices, perInstance, indexBuffer, decl, shader})
        object->Release();
}

// The device sends a stream's binding, the declaration's formats and the
// index buffer only when they changed: each step below changes one of them
// between two draws (or deletes the buffer a binding named and makes
// another, which may take its name), and each draw must read what it was
// given. Every draw fills its own 4 x 4 cell of the target.
TEST_F(GlDevice, DrawsReadTheStreamsAndIndicesGivenAfterEachChange)
{
    MakeTarget(32, 4);
    gDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    constexpr uint32_t kStride = sizeof(tvxtest::TEST_VERTEX);
    auto cell = [&](int32_t i, uint32_t colour, tvxtest::TEST_VERTEX* out) {
        const float x0 = float(4 * i), x1 = x0 + 4;
        const tvxtest::TEST_VERTEX a = Vertex(x0, 0, 0.5f, colour, 0, 0), b = Vertex(x1, 0, 0.5f, colour, 1, 0),
                                   c = Vertex(x0, 4, 0.5f, colour, 0, 1), d = Vertex(x1, 4, 0.5f, colour, 1, 1);
        const tvxtest::TEST_VERTEX list[6] = {a, b, c, b, d, c};
        std::copy(list, list + 6, out);
    };
    // A ring as the dynamic geometry uses it: dynamic, write-only, written
    // in place.
    auto ring = [&]() {
        d3d9VERTEX_BUFFER* buffer = nullptr;
        EXPECT_EQ(gDevice->CreateVertexBuffer(24 * kStride, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                                              &buffer),
                  D3D_OK);
        return buffer;
    };
    auto write = [&](d3d9VERTEX_BUFFER* buffer, uint32_t first, uint32_t flags, int32_t i, uint32_t colour) {
        void* at = nullptr;
        ASSERT_EQ(buffer->Lock(first * kStride, 6 * kStride, &at, flags), D3D_OK);
        cell(i, colour, static_cast<tvxtest::TEST_VERTEX*>(at));
        ASSERT_EQ(buffer->Unlock(), D3D_OK);
    };
    auto draw = [&](d3d9VERTEX_BUFFER* buffer, uint32_t first) {
        gDevice->SetVertexDeclaration(gDecl);
        gDevice->SetVertexShader(gVs);
        gDevice->SetPixelShader(gColourPs);
        gDevice->SetStreamSource(0, buffer, first * kStride, kStride);
        ASSERT_EQ(gDevice->BeginScene(), D3D_OK);
        EXPECT_EQ(gDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
        ASSERT_EQ(gDevice->EndScene(), D3D_OK);
    };
    d3d9VERTEX_BUFFER* first = ring();
    ASSERT_NE(first, nullptr);
    write(first, 0, D3DLOCK_DISCARD, 0, 0xFFFF0000u);
    draw(first, 0);
    // The same buffer at another offset.
    write(first, 6, D3DLOCK_NOOVERWRITE, 1, 0xFF00FF00u);
    draw(first, 6);
    // A draw of the caller's vertices binds stream 0 itself ...
    tvxtest::TEST_VERTEX mine[6];
    cell(2, 0xFF0000FFu, mine);
    Draw(mine, 2, nullptr);
    // ... so the buffer at that same offset is bound again (rewritten
    // after a discard).
    write(first, 6, D3DLOCK_DISCARD, 3, 0xFFFFFFFFu);
    draw(first, 6);
    // A new buffer, perhaps of the deleted one's name, at the same offset.
    first->Release();
    d3d9VERTEX_BUFFER* second = ring();
    ASSERT_NE(second, nullptr);
    write(second, 6, D3DLOCK_DISCARD, 4, 0xFFFFFF00u);
    draw(second, 6);
    // Another declaration over the same stream: the colour from a second
    // stream.
    const D3DVERTEXELEMENT9 split[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                       {1, 0, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                       d3d9DECL_END};
    d3d9VERTEX_DECLARATION* splitDecl = nullptr;
    ASSERT_EQ(gDevice->CreateVertexDeclaration(split, &splitDecl), D3D_OK);
    d3d9VERTEX_BUFFER* colours = nullptr;
    ASSERT_EQ(gDevice->CreateVertexBuffer(6 * 4, 0, 0, D3DPOOL_MANAGED, &colours), D3D_OK);
    void* at = nullptr;
    ASSERT_EQ(colours->Lock(0, 0, &at, 0), D3D_OK);
    std::fill_n(static_cast<uint32_t*>(at), 6, 0xFF00FFFFu);
    ASSERT_EQ(colours->Unlock(), D3D_OK);
    write(second, 12, D3DLOCK_NOOVERWRITE, 5, 0xFFFF0000u);
    gDevice->SetStreamSource(1, colours, 0, 4);
    gDevice->SetVertexDeclaration(splitDecl);
    gDevice->SetStreamSource(0, second, 12 * kStride, kStride);
    ASSERT_EQ(gDevice->BeginScene(), D3D_OK);
    EXPECT_EQ(gDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    ASSERT_EQ(gDevice->EndScene(), D3D_OK);
    gDevice->SetStreamSource(1, nullptr, 0, 0);
    // Index buffers: one, then another (both kept), each picking its own
    // cell's vertices out of the ring.
    write(second, 18, D3DLOCK_NOOVERWRITE, 6, 0xFF808080u);
    write(second, 0, D3DLOCK_NOOVERWRITE, 7, 0xFF800000u);
    std::vector<d3d9INDEX_BUFFER*> indexBuffers;
    auto indexed = [&](uint16_t base) {
        d3d9INDEX_BUFFER* indices = nullptr;
        EXPECT_EQ(gDevice->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices), D3D_OK);
        void* where = nullptr;
        EXPECT_EQ(indices->Lock(0, 0, &where, 0), D3D_OK);
        for (uint16_t i = 0; i < 6; ++i)
            static_cast<uint16_t*>(where)[i] = uint16_t(base + i);
        EXPECT_EQ(indices->Unlock(), D3D_OK);
        gDevice->SetVertexDeclaration(gDecl);
        gDevice->SetStreamSource(0, second, 0, kStride);
        gDevice->SetIndices(indices);
        EXPECT_EQ(gDevice->BeginScene(), D3D_OK);
        EXPECT_EQ(gDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 24, 0, 2), D3D_OK);
        EXPECT_EQ(gDevice->EndScene(), D3D_OK);
        gDevice->SetIndices(nullptr);
        indexBuffers.push_back(indices);
    };
    indexed(18);
    indexed(0);
    const tvxtest::IMAGE image = ReadBack();
    const uint32_t expected[8] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu,
                                  0xFFFFFF00u, 0xFF00FFFFu, 0xFF808080u, 0xFF800000u};
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_TRUE(ColourNear(image.At(4 * i + 2, 2), expected[i], 1))
            << "cell " << i << ": " << std::hex << image.At(4 * i + 2, 2);
    gDevice->SetStreamSource(0, nullptr, 0, 0);
    for (d3d9OBJECT* object : std::initializer_list<d3d9OBJECT*>{second, colours, splitDecl})
        object->Release();
    for (d3d9INDEX_BUFFER* indices : indexBuffers)
        indices->Release();
}

TEST_F(GlDevice, AShaderThatDoesNotCompileIsReportedWithItsDefinesAndItsDrawIsSkipped)
{
    const auto blob = tvxtest::TestShaderBlob(d3d9SHADER_PIXEL, "ps_broken", "vec4 ps_broken() { return nonsense; }\n",
                                              {"FOG", "SKIN"});
    d3d9PIXEL_SHADER* shader = nullptr;
    EXPECT_EQ(gDevice->CreatePixelShader(blob.data(), blob.size(), &shader), D3DERR_INVALIDCALL);
    EXPECT_EQ(shader, nullptr);
    const std::string& messages = tvxtest::GlMessages();
    EXPECT_NE(messages.find("pixel shader ps_broken (defines FOG SKIN) does not compile"), std::string::npos)
        << messages;
    EXPECT_NE(messages.find("nonsense"), std::string::npos) << messages;   // OpenGL's log
    // A pair that does not link (the pixel stage reads its input as another
    // type than the vertex stage writes it) is reported once, and every draw
    // with it is skipped.
    const auto clash = tvxtest::TestShaderBlob(d3d9SHADER_PIXEL, "ps_clash",
                                               "in vec3 vColour;\nvec4 ps_clash() { return vec4(vColour, 1.0); }\n");
    tvxtest::GlMessages().clear();
    d3d9PIXEL_SHADER* clashing = nullptr;
    ASSERT_EQ(gDevice->CreatePixelShader(clash.data(), clash.size(), &clashing), D3D_OK) << tvxtest::GlMessages();
    MakeTarget(8, 8, 0xFF0000FFu);
    const uint32_t skipped = static_cast<d3d9GL_DEVICE*>(gDevice)->SkippedDraws();
    Quad(0, 0, 8, 8, 0.5f, 0xFFFF0000u, clashing);
    Quad(0, 0, 8, 8, 0.5f, 0xFFFF0000u, clashing);
    EXPECT_EQ(PixelAt(4, 4), 0xFF0000FFu);
    EXPECT_EQ(static_cast<d3d9GL_DEVICE*>(gDevice)->SkippedDraws() - skipped, 2u);
    const std::string& linkMessages = tvxtest::GlMessages();
    EXPECT_NE(linkMessages.find("vs_test (defines none) and ps_clash (defines none) do not link"), std::string::npos)
        << linkMessages;
    EXPECT_EQ(linkMessages.find("do not link"), linkMessages.rfind("do not link")) << "reported once";
    clashing->Release();
}

TEST_F(GlDevice, EventAndTimestampQueriesAnswer)
{
    d3d9QUERY *event = nullptr, *first = nullptr, *second = nullptr, *frequency = nullptr;
    ASSERT_EQ(gDevice->CreateQuery(D3DQUERYTYPE_EVENT, &event), D3D_OK);
    ASSERT_EQ(gDevice->CreateQuery(D3DQUERYTYPE_TIMESTAMP, &first), D3D_OK);
    ASSERT_EQ(gDevice->CreateQuery(D3DQUERYTYPE_TIMESTAMP, &second), D3D_OK);
    ASSERT_EQ(gDevice->CreateQuery(D3DQUERYTYPE_TIMESTAMPFREQ, &frequency), D3D_OK);
    MakeTarget(8, 8);
    first->Issue(D3DISSUE_END);
    Quad(0, 0, 8, 8, 0.5f, 0xFFFFFFFFu);
    second->Issue(D3DISSUE_END);
    event->Issue(D3DISSUE_END);
    // llvmpipe answers once the draw is done, which on a loaded machine can
    // take many polls: each wait is bounded by time, not by their number.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const auto poll = [&](d3d9QUERY* query, void* data, uint32_t size) {
        HRESULT hr = S_FALSE;
        while (hr == S_FALSE && std::chrono::steady_clock::now() < giveUp)
            hr = query->GetData(data, size, D3DGETDATA_FLUSH);
        return hr;
    };
    EXPECT_EQ(poll(event, nullptr, 0), S_OK);
    uint64_t a = 0, b = 0, ticks = 0;
    EXPECT_EQ(poll(first, &a, 8), S_OK);
    EXPECT_EQ(poll(second, &b, 8), S_OK);
    EXPECT_GE(b, a);
    EXPECT_GT(a, 0u);
    EXPECT_EQ(frequency->GetData(&ticks, 8, 0), S_OK);
    EXPECT_EQ(ticks, 1000000000u);
    for (d3d9QUERY* query : {event, first, second, frequency})
        query->Release();
}

// With the wait bit, each "not yet" answer of an event query let OpenGL
// block for the bit's whole bound before it came (a frame's drawing is then
// waited for in a few calls, where polls answering at once spin through
// thousands); without the bit no poll waits. Each form draws more until at
// least one poll came before the drawing ended, so neither passes unseen.
TEST_F(GlDevice, AnEventWaitedForWithTheWaitBitSleepsInTheDevice)
{
    d3d9QUERY* event = nullptr;
    ASSERT_EQ(gDevice->CreateQuery(D3DQUERYTYPE_EVENT, &event), D3D_OK);
    MakeTarget(2048, 2048);
    const d3d9GL_SYSTEM::COUNTS& counts = gSystem->Counts();
    for (const uint32_t waitBit : {d3d9GETDATA_WAIT, 0u}) {
        uint64_t notYet = 0;
        for (int quads = 24; quads <= 24 << 5 && notYet == 0; quads *= 2) {
            for (int i = 0; i < quads; ++i)
                Quad(0, 0, 2048, 2048, 0.5f, 0xFF000000u | uint32_t(i * 10));
            event->Issue(D3DISSUE_END);
            const uint64_t waitsBefore = counts.fenceWaits;
            const uint64_t boundBefore = counts.fenceWaitNs;
            // The clock only ends a device that never passes the event.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            HRESULT hr = S_FALSE;
            uint64_t calls = 0;
            while (hr == S_FALSE && std::chrono::steady_clock::now() < giveUp) {
                hr = event->GetData(nullptr, 0, D3DGETDATA_FLUSH | waitBit);
                ++calls;
            }
            ASSERT_EQ(hr, S_OK);
            notYet = counts.fenceWaits - waitsBefore;
            EXPECT_EQ(notYet, calls - 1);
            EXPECT_EQ(counts.fenceWaitNs - boundBefore, waitBit ? notYet * d3d9GETDATA_WAIT_NS : 0u)
                << notYet << " answers of not yet";
        }
        EXPECT_GT(notYet, 0u) << "every poll came after the drawing ended; wait bit " << waitBit;
        // Once passed, the answer comes at once.
        EXPECT_EQ(event->GetData(nullptr, 0, waitBit), S_OK);
    }
    event->Release();
}

// With the wait bit an occlusion or timestamp query's first read answers:
// it blocks until the drawing before the query's end is done (enough of it
// that a read without the bit comes first, or the check proves nothing).
TEST_F(GlDevice, AnOcclusionOrTimestampQueryReadWithTheWaitBitAnswersAtOnce)
{
    d3d9QUERY *occlusion = nullptr, *stamp = nullptr;
    ASSERT_EQ(gDevice->CreateQuery(D3DQUERYTYPE_OCCLUSION, &occlusion), D3D_OK);
    ASSERT_EQ(gDevice->CreateQuery(D3DQUERYTYPE_TIMESTAMP, &stamp), D3D_OK);
    MakeTarget(2048, 2048);
    gDevice->SetRenderState(D3DRS_ZENABLE, 0);   // every quad counts all its pixels
    bool sawNotYet = false;
    for (int quads = 24; quads <= 24 << 5 && !sawNotYet; quads *= 2) {
        occlusion->Issue(D3DISSUE_BEGIN);
        for (int i = 0; i < quads; ++i)
            Quad(0, 0, 2048, 2048, 0.5f, 0xFF000000u | uint32_t(i * 10));
        Quad(0, 0, 10, 10, 0.5f, 0xFFFFFFFFu);
        occlusion->Issue(D3DISSUE_END);
        stamp->Issue(D3DISSUE_END);
        uint32_t pixels = 0;
        uint64_t ticks = 0;
        sawNotYet = occlusion->GetData(&pixels, 4, D3DGETDATA_FLUSH) == S_FALSE;
        ASSERT_EQ(occlusion->GetData(&pixels, 4, D3DGETDATA_FLUSH | d3d9GETDATA_WAIT), S_OK);
        EXPECT_EQ(pixels, uint32_t(quads) * 2048u * 2048u + 100u);
        ASSERT_EQ(stamp->GetData(&ticks, 8, d3d9GETDATA_WAIT), S_OK);
        EXPECT_GT(ticks, 0u);
    }
    EXPECT_TRUE(sawNotYet) << "every read came after the drawing ended";
    occlusion->Release();
    stamp->Release();
}

// On a rasteriser that draws a batch only once it ends, the first poll
// (no wait, no flush) of a query ended in the open batch answers "not yet"
// without asking OpenGL, which would end the batch; a poll again there
// asks, and so does the first poll once the batch ended (a target change);
// the answer then is the query's. Without the holding every poll asks.
TEST_F(GlDevice, AQueryPolledInItsOpenBatchIsHeldOnceWithoutAskingOpenGl)
{
    d3d9QUERY* occlusion = nullptr;
    ASSERT_EQ(gDevice->CreateQuery(D3DQUERYTYPE_OCCLUSION, &occlusion), D3D_OK);
    const bool holding = gSystem->HoldsBatches();
    const d3d9GL_SYSTEM::COUNTS& counts = gSystem->Counts();
    for (const bool hold : {true, false}) {
        SCOPED_TRACE(hold ? "holding" : "not holding");
        gSystem->SetBatchHolding(hold);
        MakeTarget(64, 64);
        gDevice->SetRenderState(D3DRS_ZENABLE, 0);
        occlusion->Issue(D3DISSUE_BEGIN);
        Quad(3, 7, 13, 17, 0.5f, 0xFFFFFFFFu);
        occlusion->Issue(D3DISSUE_END);
        const uint64_t batch = gSystem->Batch(), held = counts.queriesHeld, polls = counts.queryPolls;
        uint32_t pixels = 0;
        const HRESULT first = occlusion->GetData(&pixels, 4, 0);
        EXPECT_EQ(counts.queryPolls, polls + 1);
        EXPECT_EQ(counts.queriesHeld, held + (hold ? 1u : 0u));
        if (hold) {
            EXPECT_EQ(first, S_FALSE);
        }
        EXPECT_EQ(gSystem->Batch(), batch);
        occlusion->GetData(&pixels, 4, 0);
        EXPECT_EQ(counts.queriesHeld, held + (hold ? 1u : 0u)) << "a poll again asks";
        ASSERT_EQ(occlusion->GetData(&pixels, 4, d3d9GETDATA_WAIT), S_OK);
        EXPECT_EQ(pixels, 100u);

        // Ended before a target change: the first poll asks.
        occlusion->Issue(D3DISSUE_BEGIN);
        Quad(0, 0, 4, 4, 0.5f, 0xFFFFFFFFu);
        occlusion->Issue(D3DISSUE_END);
        MakeTarget(32, 32);
        Quad(0, 0, 2, 2, 0.5f, 0xFFFFFFFFu);
        EXPECT_GT(gSystem->Batch(), batch);
        const uint64_t heldBefore = counts.queriesHeld;
        occlusion->GetData(&pixels, 4, 0);
        EXPECT_EQ(counts.queriesHeld, heldBefore);
        ASSERT_EQ(occlusion->GetData(&pixels, 4, d3d9GETDATA_WAIT), S_OK);
        EXPECT_EQ(pixels, 16u);
    }
    gSystem->SetBatchHolding(holding);
    occlusion->Release();
}

TEST_F(GlDevice, AVertexColouredTriangleMatchesItsGolden)
{
    MakeTarget(64, 64, 0xFF202020u);
    const tvxtest::TEST_VERTEX triangle[3] = {Vertex(32, 4, 0.5f, 0xFFFF0000u, 0, 0),
                                              Vertex(60, 58, 0.5f, 0xFF00FF00u, 0, 0),
                                              Vertex(4, 50, 0.5f, 0xFF0000FFu, 0, 0)};
    Draw(triangle, 1, nullptr);
    EXPECT_TRUE(tvxtest::MatchesGolden("gl_vertex_coloured_triangle", ReadBack()));
}

TEST_F(GlDevice, ALinearlyFilteredTexturedQuadMatchesItsGolden)
{
    MakeTarget(64, 64, 0xFF202020u);
    // A 4 x 4 checker of four colours, stretched over most of the target.
    d3d9TEXTURE* texture = Texture(D3DFMT_A8R8G8B8, 4, 4, {});
    ASSERT_NE(texture, nullptr);
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const uint32_t colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * uint32_t(locked.Pitch))[x] =
                colours[(x + 2 * y) % 4];
    texture->UnlockRect(0);
    SetSampler(D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    SetSampler(D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    SetSampler(D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    SetSampler(D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    Quad(4, 4, 60, 60, 0.5f, 0xFFFFFFFFu, gTexturePs);
    EXPECT_TRUE(tvxtest::MatchesGolden("gl_linear_textured_quad", ReadBack()));
}

}   // namespace
