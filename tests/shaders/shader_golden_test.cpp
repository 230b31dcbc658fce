// Pictures through the shaders of shaders/ on the OpenGL device (llvmpipe,
// headless) at 320 x 180 against golden images: a textured quad through
// base, a cube through the lit-object pass with ambient light only, a quad
// through ui and the HDR glue step over a known input. Registers are
// loaded as each pass's ABI header names them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/shaders/shader_fixture.h"

namespace {

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 180;

class ShaderGolden : public tvxtest::ShaderDeviceTest {
protected:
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
        m_textures.push_back(texture);
        D3DLOCKED_RECT locked = {};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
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
    // A screen quad of the fixture's vertices over pixel edges.
    void ScreenQuad(float x0, float y0, float x1, float y1, uint32_t colour)
    {
        const tvxtest::TEST_VERTEX a = Vertex(x0, y0, 0.5f, colour, 0, 0), b = Vertex(x1, y0, 0.5f, colour, 1, 0),
                                   c = Vertex(x0, y1, 0.5f, colour, 0, 1), d = Vertex(x1, y1, 0.5f, colour, 1, 1);
        const tvxtest::TEST_VERTEX list[6] = {a, b, c, b, d, c};
        gDevice->SetVertexDeclaration(gDecl);
        ASSERT_EQ(gDevice->BeginScene(), D3D_OK);
        EXPECT_EQ(gDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, list, sizeof list[0]), D3D_OK);
        ASSERT_EQ(gDevice->EndScene(), D3D_OK);
    }

    std::vector<d3d9TEXTURE*> m_textures;
    d3d9VERTEX_DECLARATION* m_declaration = nullptr;
};

TEST_F(ShaderGolden, ATexturedQuadThroughBase)
{
    MakeTarget(kWidth, kHeight, 0xFF181818u);
    ASSERT_TRUE(
        Bind({tvxtest::ShaderPassBase, {"_VERT_4D", "_TEX0", "_COL0", "COMMON_VP_PROJ_SPACE", "BBL_RGB_MUL_VERTEX"}}))
        << tvxtest::GlMessages();
    BindTexture(3, 4, 4, Checker());
    PixelRegister(37, 1.0f, 0.9f, 0.8f, 1.0f);
    ScreenQuad(40, 20, 280, 160, 0xFFFFFFC0u);
    EXPECT_TRUE(tvxtest::MatchesGolden("shader_base_textured_quad", ReadBack())) << tvxtest::GlMessages();
}

TEST_F(ShaderGolden, AQuadThroughUi)
{
    MakeTarget(kWidth, kHeight, 0xFF181818u);
    ASSERT_TRUE(Bind({tvxtest::ShaderPassUi, {"_VERT_2D", "_COL0", "SOURCE_DIFFUSE_TEXTURE_MIX", "APPLY_CXFORM"}}))
        << tvxtest::GlMessages();
    BindTexture(3, 4, 4, Checker());
    // Positions in pixels: the transform rows take them to clip space, the
    // texgen rows to the texture over the quad from (60, 30) to (260, 150).
    VertexRegister(20, 2.0f / kWidth, 0.0f, 0.0f, -1.0f);
    VertexRegister(21, 0.0f, -2.0f / kHeight, 0.0f, 1.0f);
    VertexRegister(22, 1.0f / 200.0f, 0.0f, 0.0f, -60.0f / 200.0f);
    VertexRegister(23, 0.0f, 1.0f / 120.0f, 0.0f, -30.0f / 120.0f);
    PixelRegister(40, 0.8f, 0.8f, 0.8f, 1.0f);
    PixelRegister(41, 0.1f, 0.0f, 0.1f, 0.0f);
    const uint32_t colours[4] = {0xFFFFFFFFu, 0xFFFF8080u, 0xFF80FF80u, 0xFF8080FFu};
    struct UI_VERTEX {
        float x, y, z, w;
        uint32_t colour;
        float u, v;
    };
    const UI_VERTEX a = {60, 30, 0, 1, colours[0], 0, 0}, b = {260, 30, 0, 1, colours[1], 0, 0},
                    c = {60, 150, 0, 1, colours[2], 0, 0}, d = {260, 150, 0, 1, colours[3], 0, 0};
    const UI_VERTEX list[6] = {a, b, c, b, d, c};
    gDevice->SetVertexDeclaration(gDecl);
    ASSERT_EQ(gDevice->BeginScene(), D3D_OK);
    EXPECT_EQ(gDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, list, sizeof list[0]), D3D_OK);
    ASSERT_EQ(gDevice->EndScene(), D3D_OK);
    EXPECT_TRUE(tvxtest::MatchesGolden("shader_ui_quad", ReadBack())) << tvxtest::GlMessages();
}

TEST_F(ShaderGolden, ACompactTextureSetDrawsAsItsPlainCoordinates)
{
    // The same quad twice, its coordinates running to 3 and 2 (the checker
    // tiled): once as floats, once as 16-bit normalised values of range 3
    // that the vertex stage scales back by register 13.
    struct QUAD_VERTEX {
        float x, y, z, w;
        uint32_t colour;
        float u, v;
        int16_t su, sv;
    };
    const float range = 3.0f;
    auto vertex = [&](float x, float y, float u, float v) {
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
        if (m_declaration)
            m_declaration->Release();
        m_declaration = nullptr;
        EXPECT_EQ(gDevice->CreateVertexDeclaration(elements, &m_declaration), D3D_OK);
        BindTexture(3, 4, 4, Checker());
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
    for (int32_t x = 1; x < int32_t(kWidth); ++x)
        changes += plain.At(x, kHeight / 4) != plain.At(x - 1, kHeight / 4) ? 1 : 0;
    EXPECT_GE(changes, 12);
}

// A 4 x 4 matrix, rows first; clip = M * position.
struct MATRIX {
    float m[4][4] = {};
};

MATRIX Multiply(const MATRIX& a, const MATRIX& b)
{
    MATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

TEST_F(ShaderGolden, ACubeThroughTheLitObjectPassWithAmbientLight)
{
    MakeTarget(kWidth, kHeight, 0xFF181818u);
    ASSERT_TRUE(Bind({tvxtest::ShaderPassGlt, {"_NORM", "_TEX0", "GLT_DIFFUSE_LAMBERT"}})) << tvxtest::GlMessages();
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
                                          {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                          d3d9DECL_END};
    ASSERT_EQ(gDevice->CreateVertexDeclaration(elements, &m_declaration), D3D_OK);
    BindTexture(3, 4, 4, Checker());
    gDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

    // The world rows: turned 35 degrees about y, then 25 about x.
    const float ay = 35.0f * 3.14159265f / 180.0f, ax = 25.0f * 3.14159265f / 180.0f;
    MATRIX turnY, turnX;
    turnY.m[0][0] = std::cos(ay), turnY.m[0][2] = std::sin(ay), turnY.m[1][1] = 1.0f;
    turnY.m[2][0] = -std::sin(ay), turnY.m[2][2] = std::cos(ay), turnY.m[3][3] = 1.0f;
    turnX.m[0][0] = 1.0f, turnX.m[1][1] = std::cos(ax), turnX.m[1][2] = -std::sin(ax);
    turnX.m[2][1] = std::sin(ax), turnX.m[2][2] = std::cos(ax), turnX.m[3][3] = 1.0f;
    const MATRIX world = Multiply(turnX, turnY);
    gDevice->SetVertexShaderConstantF(15, &world.m[0][0], 3);
    // The camera 4 units back on z looking along +z, a 60-degree vertical
    // field of view, depth 0 to 1 from 1 to 10 units.
    const float f = 1.0f / std::tan(30.0f * 3.14159265f / 180.0f);
    const float aspect = float(kWidth) / float(kHeight);
    MATRIX projection;
    projection.m[0][0] = f / aspect, projection.m[1][1] = f;
    projection.m[2][2] = 10.0f / 9.0f, projection.m[2][3] = -10.0f / 9.0f;
    projection.m[3][2] = 1.0f;
    MATRIX view;
    view.m[0][0] = view.m[1][1] = view.m[2][2] = view.m[3][3] = 1.0f;
    view.m[2][3] = 4.0f;
    const MATRIX camera = Multiply(projection, view);
    gDevice->SetVertexShaderConstantF(0, &camera.m[0][0], 4);

    // Ambient: a grey base, more light from above (+y) and a little red from
    // the right (+x).
    PixelRegister(37, 1.0f, 1.0f, 1.0f, 1.0f);
    PixelRegister(42, 0.35f, 0.35f, 0.35f, 0.0f);
    PixelRegister(47, 0.15f, 0.3f, 0.0f, 0.1f);
    PixelRegister(48, 0.0f, 0.3f, 0.0f, 0.1f);
    PixelRegister(49, 0.0f, 0.3f, 0.0f, 0.1f);
    for (uint32_t reg = 50; reg < 54; ++reg)
        PixelRegister(reg, 0.0f, 0.0f, 0.0f, 0.0f);

    struct CUBE_VERTEX {
        float x, y, z, nx, ny, nz, u, v;
    };
    std::vector<CUBE_VERTEX> vertices;
    for (int axis = 0; axis < 3; ++axis) {
        for (float side : {-1.0f, 1.0f}) {
            float n[3] = {}, s[3] = {}, t[3] = {};
            n[axis] = side;
            s[(axis + 1) % 3] = 1.0f;
            t[(axis + 2) % 3] = 1.0f;
            auto corner = [&](float a, float b) {
                return CUBE_VERTEX{n[0] + a * s[0] + b * t[0],
                                   n[1] + a * s[1] + b * t[1],
                                   n[2] + a * s[2] + b * t[2],
                                   n[0],
                                   n[1],
                                   n[2],
                                   (a + 1.0f) * 0.5f,
                                   (b + 1.0f) * 0.5f};
            };
            const CUBE_VERTEX p = corner(-1, -1), q = corner(1, -1), r = corner(-1, 1), w = corner(1, 1);
            vertices.insert(vertices.end(), {p, q, r, q, w, r});
        }
    }
    gDevice->SetVertexDeclaration(m_declaration);
    ASSERT_EQ(gDevice->BeginScene(), D3D_OK);
    EXPECT_EQ(gDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, uint32_t(vertices.size() / 3), vertices.data(),
                                       sizeof(CUBE_VERTEX)),
              D3D_OK);
    ASSERT_EQ(gDevice->EndScene(), D3D_OK);
    EXPECT_TRUE(tvxtest::MatchesGolden("shader_glt_ambient_cube", ReadBack())) << tvxtest::GlMessages();
}

TEST_F(ShaderGolden, TheHdrGlueStepOverAKnownInput)
{
    MakeTarget(kWidth, kHeight, 0xFF181818u);
    ASSERT_TRUE(Bind({tvxtest::ShaderPassHdr,
                      {"_VERT_4D", "_TEX0", "COMMON_VP_PROJ_SPACE", "HDR_GLUE_FLARES", "HDR_DESATURATE_BB"}}))
        << tvxtest::GlMessages();
    // The scene: a ramp of greys and colours, the bright ones carrying
    // their luminance beyond 1 in alpha; the bloom: a faint warm glow in
    // one corner.
    std::vector<uint32_t> scene(16), bloom(16, 0xFF000000u);
    const uint32_t row[4] = {0x00404040u, 0x00A0A0A0u, 0x00FFFFFFu, 0x00FFFFFFu};
    const uint32_t alpha[4] = {0x00u, 0x00u, 0x02u, 0x08u};
    const uint32_t tints[4] = {0x00FFFFFFu, 0x00FF6060u, 0x0060FF60u, 0x006060FFu};
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            scene[y * 4 + x] = (alpha[x] << 24) | (row[x] & tints[y]);
    bloom[0] = 0xFF302010u;
    // On the samplers the high-dynamic-range module binds them to.
    BindTexture(3, 4, 4, scene);
    BindTexture(4, 4, 4, bloom);
    // Exposure factor 1, white point 4 (1 / 16), no blue shift; a quarter
    // of desaturation towards a cool grey.
    PixelRegister(28, 1.0f, 1.0f, 1.0f / 16.0f, 16.0f);
    PixelRegister(29, 0.0f, 0.0f, 64.0f, 256.0f);
    PixelRegister(30, 0.0027f, 0.0067f, 0.0006f, -0.01f);
    PixelRegister(46, 0.25f, 0.0f, 0.0f, 0.0f);
    PixelRegister(47, 0.9f, 0.95f, 1.0f, 1.0f);
    ScreenQuad(0, 0, kWidth, kHeight, 0xFFFFFFFFu);
    EXPECT_TRUE(tvxtest::MatchesGolden("shader_hdr_glue", ReadBack())) << tvxtest::GlMessages();
}

}   // namespace
