// The OpenGL device's joined draws: draws that change only their vertex
// registers and where they read go to OpenGL as one call, and give the
// pixels, query counts and read-backs of the same draws sent one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9_gl_device.h"
#include "tests/d3d9_gl/gl_fixture.h"

namespace {

// Each mesh a quad of its own colour; the vertex registers move it (c0) and
// tint it (c1), the pixel register c0 and sampler 0 tint every pixel.
const char kMovedVs[] = R"(layout(location = ATTR_POSITION) in vec4 position;
layout(location = ATTR_COLOR0) in vec4 colour;
out vec4 vColour;
vec4 vs_moved()
{
    vColour = colour * vc[1];
    return vec4(position.xy + vc[0].xy, position.zw);
}
)";
const char kTintedPs[] = R"(layout(binding = 0) uniform sampler2D tex;
in vec4 vColour;
vec4 ps_tinted() { return vColour * pc[0] * texture(tex, vec2(0.5)); }
)";

constexpr uint32_t kMeshes = 4;
constexpr uint32_t kWidth = 64, kHeight = 8;

// What happens between two draws of a sequence.
enum class BETWEEN {
    NOTHING,
    PIXEL_REGISTER,
    TEXTURE,
    RENDER_STATE,
    TARGET,
    CLEAR,
    QUERY,
    READ_BACK,
    BUFFER_WRITE,
    TEXTURE_WRITE,
    TEXTURE_FILL,
    TARGET_FILL,
    LOD,
};

// What a sequence left: both targets' pixels, the read-back made between
// draws, the query's count.
struct OUTCOME {
    tvxtest::IMAGE first{0, 0}, second{0, 0}, between{0, 0};
    uint32_t samples = 0;
};

class GlJoinedDraws : public tvxtest::GlDeviceTest {
protected:
    void SetUp() override
    {
        GlDeviceTest::SetUp();
        const auto vs = tvxtest::TestShaderBlob(d3d9SHADER_VERTEX, "vs_moved", kMovedVs);
        const auto ps = tvxtest::TestShaderBlob(d3d9SHADER_PIXEL, "ps_tinted", kTintedPs);
        ASSERT_EQ(gDevice->CreateVertexShader(vs.data(), vs.size(), &m_vs), D3D_OK) << tvxtest::GlMessages();
        ASSERT_EQ(gDevice->CreatePixelShader(ps.data(), ps.size(), &m_ps), D3D_OK) << tvxtest::GlMessages();
        // Positions in stream 0 and colours in stream 1, each mesh's two runs
        // side by side in one buffer as the engine's chunks lie: the meshes'
        // runs are not the same number of vertices apart in both streams.
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                              {1, 0, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                              d3d9DECL_END};
        ASSERT_EQ(gDevice->CreateVertexDeclaration(elements, &m_decl), D3D_OK);
        ASSERT_EQ(gDevice->CreateVertexBuffer(kMeshes * kMeshBytes, 0, 0, D3DPOOL_MANAGED, &m_vertices), D3D_OK);
        ASSERT_EQ(gDevice->CreateIndexBuffer(kMeshes * 12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &m_indices), D3D_OK);
        ASSERT_EQ(gDevice->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_white), D3D_OK);
        ASSERT_EQ(gDevice->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_grey), D3D_OK);
        ASSERT_EQ(gDevice->CreateTexture(2, 2, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_mipped), D3D_OK);
        ASSERT_EQ(gDevice->CreateRenderTarget(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &m_second),
                  D3D_OK);
        ASSERT_EQ(gDevice->CreateQuery(D3DQUERYTYPE_OCCLUSION, &m_query), D3D_OK);
    }
    void TearDown() override
    {
        Join(true);
        for (d3d9OBJECT* object : std::initializer_list<d3d9OBJECT*>{m_vs, m_ps, m_decl, m_vertices, m_indices, m_white,
                                                                     m_grey, m_mipped, m_second, m_query})
            if (object)
                object->Release();
        GlDeviceTest::TearDown();
    }
    static void Join(bool join) { static_cast<d3d9GL_DEVICE*>(gDevice)->SetJoinDraws(join); }
    // Every texel of the level (at most 2 x 2) the colour.
    static void Fill(d3d9TEXTURE* texture, uint32_t argb, uint32_t level = 0)
    {
        D3DSURFACE_DESC desc = {};
        ASSERT_EQ(texture->GetLevelDesc(level, &desc), D3D_OK);
        D3DLOCKED_RECT locked = {};
        ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
        for (uint32_t row = 0; row < std::min<uint32_t>(desc.Height, 2); ++row)
            for (uint32_t x = 0; x < std::min<uint32_t>(desc.Width, 2); ++x)
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + row * uint32_t(locked.Pitch) + 4 * x, &argb, 4);
        texture->UnlockRect(level);
    }
    static void FillColour(d3d9TEXTURE* texture, uint32_t argb)
    {
        d3d9SURFACE* surface = nullptr;
        ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
        EXPECT_EQ(surface->FillColour(argb), D3D_OK);
        surface->Release();
    }
    // Every mesh a quad over pixels 0-7 of the target's height, mesh k of
    // colours[k]; the indices of each mesh count from its own first vertex.
    void WriteMeshes(const uint32_t (&colours)[kMeshes])
    {
        void* at = nullptr;
        ASSERT_EQ(m_vertices->Lock(0, 0, &at, 0), D3D_OK);
        for (uint32_t k = 0; k < kMeshes; ++k) {
            uint8_t* mesh = static_cast<uint8_t*>(at) + k * kMeshBytes;
            const float x0 = -1.0f, x1 = -1.0f + 16.0f / kWidth, y0 = 1.0f, y1 = -1.0f;
            const float corners[4][4] = {{x0, y0, 0.5f, 1}, {x1, y0, 0.5f, 1}, {x0, y1, 0.5f, 1}, {x1, y1, 0.5f, 1}};
            std::memcpy(mesh, corners, sizeof corners);
            for (uint32_t v = 0; v < 4; ++v)
                std::memcpy(mesh + sizeof corners + 4 * v, &colours[k], 4);
        }
        m_vertices->Unlock();
        ASSERT_EQ(m_indices->Lock(0, 0, &at, 0), D3D_OK);
        for (uint32_t k = 0; k < kMeshes; ++k) {
            const uint16_t quad[6] = {0, 1, 2, 1, 3, 2};
            std::memcpy(static_cast<uint8_t*>(at) + k * 12, quad, 12);
        }
        m_indices->Unlock();
    }
    // Draw i: mesh i mod 4, moved right by 3 i pixels (mod 56) so that each
    // covers part of the one before, tinted by a colour of its own.
    void DrawMesh(uint32_t i)
    {
        const uint32_t k = i % kMeshes;
        const float moved[4] = {2.0f * float((3 * i) % 56) / kWidth, 0, 0, 0};
        const float tint[4] = {1.0f - 0.03f * float(i), 1.0f, 0.5f + 0.02f * float(i), 1.0f};
        gDevice->SetVertexShaderConstantF(0, moved, 1);
        gDevice->SetVertexShaderConstantF(1, tint, 1);
        gDevice->SetStreamSource(0, m_vertices, k * kMeshBytes, 16);
        gDevice->SetStreamSource(1, m_vertices, k * kMeshBytes + 64, 4);
        EXPECT_EQ(gDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 6 * k, 2), D3D_OK);
    }
    // Draws `draws` meshes with `between` made ahead of draw `at`; what the
    // targets hold after, and how many draws OpenGL was given.
    OUTCOME Run(uint32_t draws, uint32_t at, BETWEEN between, uint64_t& glDraws)
    {
        OUTCOME outcome;
        MakeTarget(kWidth, kHeight, 0xFF000000u);
        gDevice->SetRenderTarget(0, m_second);
        gDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        gDevice->SetRenderTarget(0, m_target);
        const uint32_t colours[kMeshes] = {0xFFFF4020u, 0xFF20FF40u, 0xFF4020FFu, 0xFFFFFF80u};
        WriteMeshes(colours);
        Fill(m_white, 0xFFFFFFFFu);
        Fill(m_grey, 0xFF808080u);
        Fill(m_mipped, 0xFFFFFFFFu, 0);
        Fill(m_mipped, 0xFF608040u, 1);
        m_mipped->SetLOD(0);
        const float one[4] = {1, 1, 1, 1}, half[4] = {0.5f, 1, 0.75f, 1};
        gDevice->SetPixelShaderConstantF(0, one, 1);
        // The texture with two levels where its level of detail changes.
        gDevice->SetTexture(0, between == BETWEEN::LOD ? m_mipped : m_white);
        gDevice->SetRenderState(D3DRS_ZENABLE, 0);
        gDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        gDevice->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
        gDevice->SetVertexDeclaration(m_decl);
        gDevice->SetVertexShader(m_vs);
        gDevice->SetPixelShader(m_ps);
        gDevice->SetIndices(m_indices);
        const uint64_t before = gSystem->Counts().draws;
        EXPECT_EQ(gDevice->BeginScene(), D3D_OK);
        for (uint32_t i = 0; i < draws; ++i) {
            if (i == at)
                switch (between) {
                case BETWEEN::NOTHING: break;
                case BETWEEN::PIXEL_REGISTER: gDevice->SetPixelShaderConstantF(0, half, 1); break;
                case BETWEEN::TEXTURE: gDevice->SetTexture(0, m_grey); break;
                case BETWEEN::RENDER_STATE:
                    gDevice->SetRenderState(D3DRS_COLORWRITEENABLE, 0x2);   // green alone
                    break;
                case BETWEEN::TARGET: gDevice->SetRenderTarget(0, m_second); break;
                case BETWEEN::CLEAR: {
                    const RECT band = {0, 2, int32_t(kWidth), 5};
                    gDevice->Clear(1, &band, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
                    break;
                }
                case BETWEEN::QUERY: m_query->Issue(D3DISSUE_BEGIN); break;
                case BETWEEN::READ_BACK: outcome.between = ReadBack(); break;
                case BETWEEN::BUFFER_WRITE: {
                    const uint32_t others[kMeshes] = {0xFF00FFFFu, 0xFFFF00FFu, 0xFF808000u, 0xFF0080FFu};
                    WriteMeshes(others);
                    break;
                }
                case BETWEEN::TEXTURE_WRITE: Fill(m_white, 0xFF40C080u); break;
                case BETWEEN::TEXTURE_FILL: FillColour(m_white, 0xFF40C080u); break;
                case BETWEEN::TARGET_FILL: EXPECT_EQ(m_target->FillColour(0xFF203040u), D3D_OK); break;
                case BETWEEN::LOD: m_mipped->SetLOD(1); break;
                }
            DrawMesh(i);
        }
        if (between == BETWEEN::QUERY) {
            m_query->Issue(D3DISSUE_END);
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            HRESULT hr = S_FALSE;
            while (hr == S_FALSE && std::chrono::steady_clock::now() < giveUp)
                hr = m_query->GetData(&outcome.samples, 4, D3DGETDATA_FLUSH);
            EXPECT_EQ(hr, S_OK);
        }
        EXPECT_EQ(gDevice->EndScene(), D3D_OK);
        outcome.first = ReadBack();
        outcome.second = ReadBack(m_second);
        glDraws = gSystem->Counts().draws - before;
        return outcome;
    }

    static constexpr uint32_t kMeshBytes = 4 * 16 + 4 * 4;
    d3d9VERTEX_SHADER* m_vs = nullptr;
    d3d9PIXEL_SHADER* m_ps = nullptr;
    d3d9VERTEX_DECLARATION* m_decl = nullptr;
    d3d9VERTEX_BUFFER* m_vertices = nullptr;
    d3d9INDEX_BUFFER* m_indices = nullptr;
    d3d9TEXTURE *m_white = nullptr, *m_grey = nullptr, *m_mipped = nullptr;
    d3d9SURFACE* m_second = nullptr;
    d3d9QUERY* m_query = nullptr;
};

// Each sequence drawn one draw at a time and then with draws joining: the
// same pixels in both targets, the same read-back and query count; OpenGL
// given one call for the draws on each side of what stands between them,
// and one for each full set of vertex registers.
TEST_F(GlJoinedDraws, JoinedDrawsGiveThePixelsOfTheDrawsOneByOne)
{
    const struct {
        const char* what;
        uint32_t draws, at;
        BETWEEN between;
        uint64_t glDraws;
    } cases[] = {
        {"only the vertex registers and streams change", 4, 0, BETWEEN::NOTHING, 1},
        {"a pixel register changes", 4, 2, BETWEEN::PIXEL_REGISTER, 2},
        {"a texture changes", 4, 2, BETWEEN::TEXTURE, 2},
        {"a render state changes", 4, 2, BETWEEN::RENDER_STATE, 2},
        {"the target changes", 4, 2, BETWEEN::TARGET, 2},
        {"a clear", 4, 2, BETWEEN::CLEAR, 2},
        {"a query begins", 4, 1, BETWEEN::QUERY, 2},
        {"a read-back", 4, 3, BETWEEN::READ_BACK, 2},
        {"the vertex buffer is written", 4, 2, BETWEEN::BUFFER_WRITE, 2},
        {"a bound texture is written", 4, 2, BETWEEN::TEXTURE_WRITE, 2},
        {"a bound texture is filled", 4, 2, BETWEEN::TEXTURE_FILL, 2},
        {"the target is filled", 4, 2, BETWEEN::TARGET_FILL, 2},
        {"the bound texture's level of detail changes", 4, 2, BETWEEN::LOD, 2},
        {"more draws than the register sets", d3d9GL_REGISTER_SETS + 4, 0, BETWEEN::NOTHING, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint64_t aloneDraws = 0, joinedDraws = 0;
        Join(false);
        const OUTCOME alone = Run(c.draws, c.at, c.between, aloneDraws);
        Join(true);
        const OUTCOME joined = Run(c.draws, c.at, c.between, joinedDraws);
        EXPECT_EQ(aloneDraws, c.draws);
        // One register set (TVX_GL_ONE_REGISTER_SET): every draw alone.
        EXPECT_EQ(joinedDraws, gSystem->Context().RegisterSets() > 1 ? c.glDraws : c.draws);
        EXPECT_EQ(joined.first.pixels, alone.first.pixels);
        EXPECT_EQ(joined.second.pixels, alone.second.pixels);
        EXPECT_EQ(joined.between.pixels, alone.between.pixels);
        EXPECT_EQ(joined.samples, alone.samples);
    }
}

// The held draw reads a buffer the caller lets go of before anything else
// reaches OpenGL: it is drawn before the buffer is deleted.
TEST_F(GlJoinedDraws, AHeldDrawIsDrawnBeforeTheBufferItReadsIsDeleted)
{
    uint64_t glDraws = 0;
    Run(1, 1, BETWEEN::NOTHING, glDraws);
    gDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    EXPECT_EQ(gDevice->BeginScene(), D3D_OK);
    DrawMesh(1);
    gDevice->SetStreamSource(0, nullptr, 0, 0);
    gDevice->SetStreamSource(1, nullptr, 0, 0);
    m_vertices->Release();
    m_vertices = nullptr;
    EXPECT_EQ(gDevice->EndScene(), D3D_OK);
    // Mesh 1 (green) moved 3 pixels right.
    const tvxtest::IMAGE image = ReadBack();
    EXPECT_EQ(image.At(1, 4), 0xFF000000u);
    EXPECT_TRUE(tvxtest::ColourNear(image.At(10, 4), 0xFF1FFF21u));
}

}   // namespace
