// Test support of the OpenGL device's tests: one OpenGL system and device
// for the whole program (a context costs more than every test together),
// test shaders, quads and read-backs.
//
// The test shaders are GLSL as the device takes it (the blob's code:
// profile, entry, text; the device writes the prologue and main). Quads are
// given in pixel edges of the target (0 to its width) and drawn as two
// clockwise triangles from user memory; the device puts pixel centres where
// the layer does, so a quad from edge 2 to edge 5 covers pixels 2, 3 and 4.
#pragma once

#include <cstdlib>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9_gl_system.h"
#include "platform/d3d9/d3d9_shader_blob.h"
#include "tests/support/golden_image.h"

namespace tvxtest {

// clang-format off
inline const char kColourVs[] = R"(layout(location = ATTR_POSITION) in vec4 position;
layout(location = ATTR_COLOR0) in vec4 colour;
layout(location = ATTR_TEXCOORD0) in vec2 uv;
out vec4 vColour;
out vec2 vUv;
vec4 vs_test()
{
    vColour = colour;
    vUv = uv;
    return position;
}
)";
inline const char kColourPs[] = R"(in vec4 vColour;
vec4 ps_colour() { return vColour; }
)";
inline const char kTexturePs[] = R"(layout(binding = 0) uniform sampler2D tex;
in vec2 vUv;
vec4 ps_texture() { return texture(tex, vUv); }
)";
// clang-format on

// The code of a test shader's blob: profile, entry, text.
inline std::vector<uint8_t> TestShaderBlob(uint8_t kind, const char* entry, const char* text,
                                           const std::vector<std::string>& defines = {})
{
    std::string code = kind == d3d9SHADER_VERTEX ? "vs_3_0" : "ps_3_0";
    code += '\0';
    code += entry;
    code += '\0';
    code += text;
    return d3d9BuildShaderBlob(kind, defines, code.data(), code.size());
}

struct TEST_VERTEX {
    float x, y, z, w;
    uint32_t colour;   // 0xAARRGGBB
    float u, v;
};

// The messages of the backend, kept while a test runs.
inline std::string& GlMessages()
{
    static std::string messages;
    return messages;
}

class GlDeviceTest : public testing::Test {
public:
    static void SetUpTestSuite()
    {
        d3d9SetGlMessageHook([](const char* line) { GlMessages() += std::string(line) + "\n"; });
        // Mesa hands out the names of deleted objects again, as other
        // drivers do, so that a name the device remembers from a deleted
        // object meets the next object given it.
        setenv("force_gl_names_reuse", "true", 0);
        std::string error;
        gSystem = d3d9GL_SYSTEM::Create(error);
        ASSERT_NE(gSystem, nullptr) << "no OpenGL 4.5 core context: " << error;
        ASSERT_EQ(gSystem->CreateWindowedDevice(&gDevice, 16, 16), D3D_OK);
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                              {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                              {0, 20, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                              d3d9DECL_END};
        ASSERT_EQ(gDevice->CreateVertexDeclaration(elements, &gDecl), D3D_OK);
        const auto vs = TestShaderBlob(d3d9SHADER_VERTEX, "vs_test", kColourVs);
        const auto colour = TestShaderBlob(d3d9SHADER_PIXEL, "ps_colour", kColourPs);
        const auto texture = TestShaderBlob(d3d9SHADER_PIXEL, "ps_texture", kTexturePs);
        ASSERT_EQ(gDevice->CreateVertexShader(vs.data(), vs.size(), &gVs), D3D_OK) << GlMessages();
        ASSERT_EQ(gDevice->CreatePixelShader(colour.data(), colour.size(), &gColourPs), D3D_OK) << GlMessages();
        ASSERT_EQ(gDevice->CreatePixelShader(texture.data(), texture.size(), &gTexturePs), D3D_OK) << GlMessages();
    }
    static void TearDownTestSuite()
    {
        for (d3d9OBJECT* object : std::initializer_list<d3d9OBJECT*>{gDecl, gVs, gColourPs, gTexturePs, gDevice})
            if (object)
                object->Release();
        gDecl = nullptr, gVs = nullptr, gColourPs = nullptr, gTexturePs = nullptr, gDevice = nullptr;
        if (gSystem)
            gSystem->Release();
        gSystem = nullptr;
        d3d9SetGlMessageHook(nullptr);
    }

protected:
    void SetUp() override
    {
        ASSERT_NE(gDevice, nullptr);
        GlMessages().clear();
    }
    void TearDown() override
    {
        ReleaseTargets();
        // Every state back to its default for the next test.
        D3DPRESENT_PARAMETERS params = {};
        params.BackBufferWidth = 16, params.BackBufferHeight = 16, params.BackBufferFormat = D3DFMT_A8R8G8B8;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD, params.Windowed = 1;
        EXPECT_EQ(gDevice->Reset(&params), D3D_OK);
    }

    // A colour target of the size with a D24S8 depth surface, both bound,
    // cleared to `clear`, depth 1 and stencil 0; the viewport covers it.
    void MakeTarget(uint32_t width, uint32_t height, uint32_t clear = 0xFF000000u, D3DFORMAT format = D3DFMT_A8R8G8B8)
    {
        ReleaseTargets();
        ASSERT_EQ(gDevice->CreateRenderTarget(width, height, format, D3DMULTISAMPLE_NONE, 0, 0, &m_target), D3D_OK);
        ASSERT_EQ(gDevice->CreateDepthStencilSurface(width, height, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, 1, &m_depth),
                  D3D_OK);
        ASSERT_EQ(gDevice->SetRenderTarget(0, m_target), D3D_OK);
        ASSERT_EQ(gDevice->SetDepthStencilSurface(m_depth), D3D_OK);
        ASSERT_EQ(gDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, clear, 1.0f, 0),
                  D3D_OK);
        m_width = width, m_height = height;
    }
    // The fixture's references (the device keeps its own while they are
    // bound; the Reset after the test drops those).
    void ReleaseTargets()
    {
        for (d3d9SURFACE** surface : {&m_target, &m_depth})
            if (*surface) {
                (*surface)->Release();
                *surface = nullptr;
            }
    }

    // Two clockwise triangles over the pixel edges [x0, x1) x [y0, y1),
    // drawn with the shaders given (the fixture's where none is).
    void Quad(float x0, float y0, float x1, float y1, float z, uint32_t colour, d3d9PIXEL_SHADER* pixel = nullptr,
              float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1, d3d9VERTEX_SHADER* vertex = nullptr)
    {
        const TEST_VERTEX a = Vertex(x0, y0, z, colour, u0, v0), b = Vertex(x1, y0, z, colour, u1, v0),
                          c = Vertex(x0, y1, z, colour, u0, v1), d = Vertex(x1, y1, z, colour, u1, v1);
        const TEST_VERTEX list[6] = {a, b, c, b, d, c};
        Draw(list, 2, pixel, vertex);
    }
    // The same quad wound counter-clockwise.
    void BackQuad(float x0, float y0, float x1, float y1, float z, uint32_t colour)
    {
        const TEST_VERTEX a = Vertex(x0, y0, z, colour, 0, 0), b = Vertex(x1, y0, z, colour, 1, 0),
                          c = Vertex(x0, y1, z, colour, 0, 1), d = Vertex(x1, y1, z, colour, 1, 1);
        const TEST_VERTEX list[6] = {a, c, b, b, c, d};
        Draw(list, 2, nullptr);
    }
    void Draw(const TEST_VERTEX* vertices, uint32_t triangles, d3d9PIXEL_SHADER* pixel,
              d3d9VERTEX_SHADER* vertex = nullptr)
    {
        gDevice->SetVertexDeclaration(gDecl);
        gDevice->SetVertexShader(vertex ? vertex : gVs);
        gDevice->SetPixelShader(pixel ? pixel : gColourPs);
        ASSERT_EQ(gDevice->BeginScene(), D3D_OK);
        EXPECT_EQ(gDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, triangles, vertices, sizeof(TEST_VERTEX)), D3D_OK);
        ASSERT_EQ(gDevice->EndScene(), D3D_OK);
    }
    TEST_VERTEX Vertex(float x, float y, float z, uint32_t colour, float u, float v) const
    {
        // Pixel edges to clip space: the device puts pixel centres half a
        // pixel inside -1, so the edge e sits at e - 0.5 of the layer.
        return {2.0f * (x - 0.5f) / float(m_width) - 1.0f,
                1.0f - 2.0f * (y - 0.5f) / float(m_height),
                z,
                1.0f,
                colour,
                u,
                v};
    }

    // The surface's pixels as 0xAARRGGBB through GetRenderTargetData (the
    // A8R8G8B8 and X8R8G8B8 formats).
    IMAGE ReadBack(d3d9SURFACE* surface = nullptr)
    {
        surface = surface ? surface : m_target;
        D3DSURFACE_DESC desc = {};
        surface->GetDesc(&desc);
        IMAGE image(int32_t(desc.Width), int32_t(desc.Height));
        d3d9SURFACE* copy = nullptr;
        EXPECT_EQ(gDevice->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy),
                  D3D_OK);
        if (!copy)
            return image;
        EXPECT_EQ(gDevice->GetRenderTargetData(surface, copy), D3D_OK);
        D3DLOCKED_RECT locked = {};
        EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (uint32_t y = 0; locked.pBits && y < desc.Height; ++y)
            std::memcpy(&image.pixels[size_t(y) * desc.Width], static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch,
                        size_t(desc.Width) * 4);
        copy->UnlockRect();
        copy->Release();
        return image;
    }
    // The rows of any format's target as bytes.
    std::vector<uint8_t> ReadBytes(d3d9SURFACE* surface, uint32_t& pitch)
    {
        D3DSURFACE_DESC desc = {};
        surface->GetDesc(&desc);
        d3d9SURFACE* copy = nullptr;
        EXPECT_EQ(gDevice->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy),
                  D3D_OK);
        std::vector<uint8_t> bytes;
        if (!copy)
            return bytes;
        EXPECT_EQ(gDevice->GetRenderTargetData(surface, copy), D3D_OK);
        D3DLOCKED_RECT locked = {};
        if (copy->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
            pitch = uint32_t(locked.Pitch);
            const uint8_t* at = static_cast<const uint8_t*>(locked.pBits);
            bytes.assign(at, at + size_t(locked.Pitch) * d3d9RowCount(desc.Format, desc.Height));
            copy->UnlockRect();
        }
        copy->Release();
        return bytes;
    }
    uint32_t PixelAt(int32_t x, int32_t y) { return ReadBack().At(x, y); }

    static inline d3d9GL_SYSTEM* gSystem = nullptr;
    static inline d3d9DEVICE* gDevice = nullptr;
    static inline d3d9VERTEX_DECLARATION* gDecl = nullptr;
    static inline d3d9VERTEX_SHADER* gVs = nullptr;
    static inline d3d9PIXEL_SHADER* gColourPs = nullptr;
    static inline d3d9PIXEL_SHADER* gTexturePs = nullptr;
    d3d9SURFACE* m_target = nullptr;
    d3d9SURFACE* m_depth = nullptr;
    uint32_t m_width = 16, m_height = 16;
};

// Whether each channel of two 0xAARRGGBB colours is within `tolerance`.
inline testing::AssertionResult ColourNear(uint32_t got, uint32_t expected, int tolerance = 2)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = int((got >> shift) & 0xFF), b = int((expected >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance) {
            char text[64];
            std::snprintf(text, sizeof text, "0x%08X, expected 0x%08X", got, expected);
            return testing::AssertionFailure() << text;
        }
    }
    return testing::AssertionSuccess();
}

}   // namespace tvxtest
