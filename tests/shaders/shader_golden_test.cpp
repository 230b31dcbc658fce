// The vertex stage's common part (shaders/tvx_vertex.fxh) on the OpenGL
// device (llvmpipe, headless) at 320 x 180: a compact texture set draws as
// its plain coordinates. The passes' own pictures are in
// shader_pass_golden_test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/shaders/shader_fixture.h"

namespace {

// Draws one textured quad twice, reading its coordinates from a different part of the same
// vertices each time, and compares the two pictures with each other instead of with a stored
// image. The fixture keeps the textures and the vertex declaration the draws create and releases
// them when the test ends. A draw makes a fresh target and loads its shaders, declaration, texture
// and registers before it issues the triangles, then reads the target back.
constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 180;

class ShaderGolden : public tvxtest::ShaderDeviceTest {
protected:
    // The samplers are emptied before the textures are released, and the base teardown comes last
    // because the calls here still go through gDevice.
    void TearDown() override
    {
        for (uint32_t sampler = 0; sampler < 8; ++sampler)
            gDevice->SetTexture(sampler, nullptr);
        for (d3d9TEXTURE* texture : m_textures)
            texture->Release();
        m_textures.clear();
        if (m_declaration)
            m_declaration->Release();
        m_declaration = nullptr;
        ShaderDeviceTest::TearDown();
    }

    // A texture of width x height 0xAARRGGBB texels bound to the sampler
    // with point filtering and clamped addresses.
    void BindTexture(uint32_t sampler, uint32_t width, uint32_t height, const std::vector<uint32_t>& texels)
    {
        d3d9TEXTURE* texture = nullptr;
        ASSERT_EQ(gDevice->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
        // Recorded before the lock, so that a texture whose lock fails is still released in
        // TearDown.
        m_textures.push_back(texture);
        D3DLOCKED_RECT locked = {};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // Copied row by row because the locked pitch may be larger than width * 4 bytes.
        for (uint32_t y = 0; y < height; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * uint32_t(locked.Pitch), &texels[size_t(y) * width],
                        size_t(width) * 4);
        texture->UnlockRect(0);
        gDevice->SetTexture(sampler, texture);
        gDevice->SetSamplerState(sampler, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        gDevice->SetSamplerState(sampler, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        gDevice->SetSamplerState(sampler, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        gDevice->SetSamplerState(sampler, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }
    // A 4 x 4 checker of four colours.
    static std::vector<uint32_t> Checker()
    {
        const uint32_t colours[4] = {0xFFE03020u, 0xFF20C040u, 0xFF3050E0u, 0xFFF0F0F0u};
        std::vector<uint32_t> texels(16);
        // Rows alternate between colours 0 1 2 3 and 2 3 0 1, so neighbouring texels always
        // differ, also where the tile wraps from its last column to its first.
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
                texels[y * 4 + x] = colours[(x + 2 * y) % 4];
        return texels;
    }
    void PixelRegister(uint32_t reg, float x, float y, float z, float w)
    {
        const float row[4] = {x, y, z, w};
        gDevice->SetPixelShaderConstantF(reg, row, 1);
    }
    void VertexRegister(uint32_t reg, float x, float y, float z, float w)
    {
        const float row[4] = {x, y, z, w};
        gDevice->SetVertexShaderConstantF(reg, row, 1);
    }
    std::vector<d3d9TEXTURE*> m_textures;
    // The declaration of the latest draw only; null when there is none to release.
    d3d9VERTEX_DECLARATION* m_declaration = nullptr;
};

TEST_F(ShaderGolden, ACompactTextureSetDrawsAsItsPlainCoordinates)
{
    // The same quad twice, its coordinates running to 3 and 2 (the checker
    // tiled): once as floats, once as 16-bit normalised values of range 3
    // that the vertex stage scales back by register 13.
    struct QUAD_VERTEX {
        // The vertex elements below name these offsets by number: colour at 16, floats at 20,
        // shorts at 28. Moving a field means changing them too.
        float x, y, z, w;
        uint32_t colour;
        float u, v;
        int16_t su, sv;
    };
    // The largest coordinate in use, so that u / range and v / range stay within what a normalised
    // short can hold.
    const float range = 3.0f;
    auto vertex = [&](float x, float y, float u, float v) {
        // For example u = 3 is stored as 32767 and comes back exactly, while v = 2 is stored as
        // 21845 and comes back as about 2.00003.
        return QUAD_VERTEX{x,
                           y,
                           0.5f,
                           1.0f,
                           0xFFFFFFFFu,
                           u,
                           v,
                           int16_t(std::lround(u / range * 32767.0f)),
                           int16_t(std::lround(v / range * 32767.0f))};
    };
    const QUAD_VERTEX a = vertex(-0.8f, 0.8f, 0, 0), b = vertex(0.8f, 0.8f, 3, 0), c = vertex(-0.8f, -0.8f, 0, 2),
                      d = vertex(0.8f, -0.8f, 3, 2);
    const QUAD_VERTEX list[6] = {a, b, c, b, d, c};
    auto draw = [&](const std::vector<const char*>& defines, uint8_t texType, uint16_t texOffset) {
        MakeTarget(kWidth, kHeight, 0xFF181818u);
        EXPECT_TRUE(Bind({tvxtest::ShaderPassBase, defines})) << tvxtest::GlMessages();
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                              {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                              {0, texOffset, texType, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                              d3d9DECL_END};
        // The previous draw's declaration is released first, as the creation below overwrites the
        // pointer.
        if (m_declaration)
            m_declaration->Release();
        m_declaration = nullptr;
        EXPECT_EQ(gDevice->CreateVertexDeclaration(elements, &m_declaration), D3D_OK);
        BindTexture(3, 4, 4, Checker());
        // Must follow BindTexture, which sets clamping: coordinates past 1 would otherwise repeat
        // the edge texels instead of tiling.
        gDevice->SetSamplerState(3, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        gDevice->SetSamplerState(3, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        PixelRegister(37, 1.0f, 1.0f, 1.0f, 1.0f);
        VertexRegister(13, range, 0.0f, 0.0f, 0.0f);
        gDevice->SetVertexDeclaration(m_declaration);
        EXPECT_EQ(gDevice->BeginScene(), D3D_OK);
        EXPECT_EQ(gDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, list, sizeof list[0]), D3D_OK);
        EXPECT_EQ(gDevice->EndScene(), D3D_OK);
        return ReadBack();
    };
    const tvxtest::IMAGE plain = draw({"_VERT_4D", "_TEX0", "_COL0", "COMMON_VP_PROJ_SPACE"}, D3DDECLTYPE_FLOAT2, 20);
    const tvxtest::IMAGE compact =
        draw({"_VERT_4D", "_TEX0", "_COMPRESSED_TEX_0", "_COL0", "COMMON_VP_PROJ_SPACE"}, D3DDECLTYPE_SHORT2N, 28);
    // Quantised coordinates may move a texel edge by a pixel.
    EXPECT_TRUE(tvxtest::CompareWithGolden(compact, plain).Matches(plain)) << tvxtest::GlMessages();
    // The checker repeats: the quad shows its four colours three times across.
    int32_t changes = 0;
    // Row 45 crosses the quad, which spans pixels 32 to 288. Three tiles of four texels give 11
    // inner edges, and the quad's two sides make 13 changes. An empty target would give 0, so two
    // equally blank pictures cannot pass.
    for (int32_t x = 1; x < int32_t(kWidth); ++x)
        changes += plain.At(x, kHeight / 4) != plain.At(x - 1, kHeight / 4) ? 1 : 0;
    EXPECT_GE(changes, 12);
}

}   // namespace
