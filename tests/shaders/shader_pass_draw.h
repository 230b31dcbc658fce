// Test support of the pass goldens: draws of a pass's own record on the
// OpenGL device (llvmpipe, headless), as the video driver issues them.
//
// For a record, an object record and a block the fixture asks the pass for
// its render flags and its key, render state and streams, compiles the
// key's two variants from shaders/ (the key masked by the pass's vertex and
// pixel masks, as the shader cache does), applies the state through the
// driver's render-state interface (d3dDRIVER_INTERFACE), loads what the
// driver itself loads around a draw (the camera's view-projection rows in
// vc0-3, the object's world rows in vc15-17, the target's texel size in vc6
// and pc24) and then calls the pass's SetConstants, which loads the pass's
// registers and binds its textures. No register of a pass is loaded here.
//
// Textures are the texture manager's, each with a device texture of the
// fixture's own (clamped, one level), sampled as the interface binds them
// for the pass's sampling flags; the built-ins "__white__", "__black__",
// "flat_nm", "noiseFogFactorTex" and "__gamma_lookup__" are there.
// Geometry is a list of PASS_VERTEX triangles drawn from user memory with
// every element declared (a shader reads what its streams say).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/draw/vid_mtl_draw_fill.h"
#include "engine/pass/vid_pass_kind.h"
#include "engine/video/d3d9/d3d_driver_interface.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_fvf_descr.h"
#include "engine/video/vid_obj_pass_options.h"
#include "engine/video/vid_pass_obj.h"
#include "tests/pass/pass_record.h"
#include "tests/shaders/shader_fixture.h"

namespace tvxtest {

// Every element a pass's shader may read: position (FLOAT4), normal,
// two colours, four four-component texture sets and a tangent.
struct PASS_VERTEX {
    float position[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float normal[3] = {0.0f, 0.0f, -1.0f};
    uint32_t colour0 = 0xFFFFFFFFu;   // 0xAARRGGBB
    uint32_t colour1 = 0xFFFFFFFFu;
    float tex[4][4] = {};
    float tangent[4] = {1.0f, 0.0f, 0.0f, 1.0f};
};

// A 4 x 4 matrix, rows first; clip = M * position.
struct PASS_MATRIX {
    float m[4][4] = {};
    static PASS_MATRIX Identity()
    {
        PASS_MATRIX r;
        for (int i = 0; i < 4; ++i)
            r.m[i][i] = 1.0f;
        return r;
    }
    PASS_MATRIX operator*(const PASS_MATRIX& b) const
    {
        PASS_MATRIX r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < 4; ++k)
                    r.m[i][j] += m[i][k] * b.m[k][j];
        return r;
    }
};

// The driver's part of an object draw: the camera and the object's world.
struct PASS_VIEW {
    PASS_MATRIX viewProjection = PASS_MATRIX::Identity();
    PASS_MATRIX world = PASS_MATRIX::Identity();
};

class ShaderPassDraw : public ShaderDeviceTest {
protected:
    static constexpr uint32_t kWidth = 320;
    static constexpr uint32_t kHeight = 180;

    void SetUp() override
    {
        ShaderDeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        m_manager = std::make_unique<txmMANAGER>();
        txmSetManager(m_manager.get());
        m_manager->SetCreationAllowed(false);
        m_manager->SetBuiltIn(txmBUILT_IN_WHITE, Texture("__white__", 1, 1, {0xFFFFFFFFu}));
        m_manager->SetBuiltIn(txmBUILT_IN_BLACK, Texture("__black__", 1, 1, {0xFF000000u}));
        m_manager->SetBuiltIn(txmBUILT_IN_FLAT_NORMAL_MAP, Texture("flat_nm", 1, 1, {0xFF8080FFu}));
        std::vector<uint32_t> noise(16);
        for (uint32_t i = 0; i < 16; ++i)
            noise[i] = 0xFF000000u | ((i * 97u + 31u) % 256u) * 0x010101u;
        m_manager->SetBuiltIn(txmBUILT_IN_FOG_NOISE, Texture("noiseFogFactorTex", 4, 4, noise));
        // The gamma lookup: each channel raised to 1 / 2.2.
        std::vector<uint32_t> gamma(256);
        for (uint32_t i = 0; i < 256; ++i)
            gamma[i] =
                0xFF000000u | uint32_t(std::lround(std::pow(float(i) / 255.0f, 1.0f / 2.2f) * 255.0f)) * 0x010101u;
        m_manager->SetBuiltIn(txmBUILT_IN_GAMMA_LOOKUP, Texture("__gamma_lookup__", 256, 1, gamma, true));
        m_interface = std::make_unique<d3dDRIVER_INTERFACE>(gDevice, &m_host);
        m_interface->ResetCache();
        m_interface->SetSrgbTarget(false);
        m_interface->ApplySrgb();
        m_interface->GetSettings()->depthWriteAllowed = 1;
        m_interface->GetSettings()->depthTestAllowed = 1;
        const D3DVERTEXELEMENT9 elements[] = {
            {0, offsetof(PASS_VERTEX, position), D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
            {0, offsetof(PASS_VERTEX, normal), D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
            {0, offsetof(PASS_VERTEX, colour0), D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
            {0, offsetof(PASS_VERTEX, colour1), D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 1},
            {0, offsetof(PASS_VERTEX, tex), D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 0},
            {0, offsetof(PASS_VERTEX, tex) + 16, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 1},
            {0, offsetof(PASS_VERTEX, tex) + 32, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 2},
            {0, offsetof(PASS_VERTEX, tex) + 48, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 3},
            {0, offsetof(PASS_VERTEX, tangent), D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TANGENT, 0},
            d3d9DECL_END};
        ASSERT_EQ(gDevice->CreateVertexDeclaration(elements, &m_declaration), D3D_OK);
    }
    void TearDown() override
    {
        if (gDevice) {
            for (uint32_t sampler = 0; sampler < 16; ++sampler)
                gDevice->SetTexture(sampler, nullptr);
            gDevice->SetVertexDeclaration(nullptr);
        }
        m_interface.reset();
        if (m_second) {
            gDevice->SetRenderTarget(1, nullptr);
            m_second->Release();
            m_second = nullptr;
        }
        if (m_declaration)
            m_declaration->Release();
        m_declaration = nullptr;
        for (txmTEXTURE* texture : m_textures) {
            if (texture->deviceTexture)
                texture->deviceTexture->Release();
            texture->deviceTexture = nullptr;
        }
        m_textures.clear();
        txmSetManager(nullptr);
        m_manager.reset();
        ShaderDeviceTest::TearDown();
    }

    // A registered texture of width x height texels of the format (0xAARRGGBB
    // words for A8R8G8B8; for R32F floats' bits), clamped, point-filtered
    // unless `linear`.
    txmTEXTURE* Texture(const char* name, uint32_t width, uint32_t height, const std::vector<uint32_t>& texels,
                        bool linear = false, D3DFORMAT format = D3DFMT_A8R8G8B8)
    {
        txmTEXTURE* texture = m_manager->GetTexture(name, txmFLAG_GENERATED, false);
        EXPECT_NE(texture, nullptr) << name;
        if (!texture)
            return nullptr;
        d3d9TEXTURE* device = nullptr;
        EXPECT_EQ(gDevice->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, &device), D3D_OK) << name;
        if (!device)
            return texture;
        D3DLOCKED_RECT locked = {};
        EXPECT_EQ(device->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (uint32_t y = 0; locked.pBits && y < height; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * uint32_t(locked.Pitch), &texels[size_t(y) * width],
                        size_t(width) * 4);
        device->UnlockRect(0);
        if (texture->deviceTexture)
            texture->deviceTexture->Release();
        else
            m_textures.push_back(texture);
        texture->deviceTexture = device;
        texture->mipLevels = 1;
        texture->width = int16_t(width);
        texture->height = int16_t(height);
        texture->desc.addressU = texture->desc.addressV = 1;
        // The texture's own filtering: no mips, point unless linear (a
        // pass's point flags still win).
        texture->filterFlags = linear ? 0x1u : 0x49u;
        return texture;
    }
    // A registered cube texture of edge x edge texels per face, each face
    // one colour in the order +x, -x, +y, -y, +z, -z; linear filtering.
    txmTEXTURE* CubeTexture(const char* name, uint32_t edge, const uint32_t (&faces)[6])
    {
        txmTEXTURE* texture = m_manager->GetTexture(name, txmFLAG_GENERATED | txmFLAG_CUBE, false);
        d3d9CUBE_TEXTURE* device = nullptr;
        EXPECT_EQ(gDevice->CreateCubeTexture(edge, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &device), D3D_OK) << name;
        if (!texture || !device)
            return texture;
        for (uint32_t face = 0; face < 6; ++face) {
            D3DLOCKED_RECT locked = {};
            EXPECT_EQ(device->LockRect(D3DCUBEMAP_FACES(face), 0, &locked, nullptr, 0), D3D_OK);
            for (uint32_t y = 0; locked.pBits && y < edge; ++y)
                for (uint32_t x = 0; x < edge; ++x)
                    reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * uint32_t(locked.Pitch))[x] =
                        faces[face];
            device->UnlockRect(D3DCUBEMAP_FACES(face), 0);
        }
        m_textures.push_back(texture);
        texture->deviceTexture = device;
        texture->mipLevels = 1;
        texture->width = texture->height = int16_t(edge);
        texture->filterFlags = 0x1u;
        return texture;
    }
    // An R32F texture of the floats.
    txmTEXTURE* FloatTexture(const char* name, uint32_t width, uint32_t height, const std::vector<float>& values)
    {
        std::vector<uint32_t> bits(values.size());
        std::memcpy(bits.data(), values.data(), values.size() * 4);
        return Texture(name, width, height, bits, false, D3DFMT_R32F);
    }
    // A width x height checker of two colours in cells of `cell` texels.
    static std::vector<uint32_t> Checker(uint32_t width, uint32_t height, uint32_t a, uint32_t b, uint32_t cell = 1)
    {
        std::vector<uint32_t> texels(size_t(width) * height);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                texels[size_t(y) * width + x] = ((x / cell + y / cell) % 2) ? b : a;
        return texels;
    }
    // A ramp over x from `left` to `right` (per channel), the same on every row.
    static std::vector<uint32_t> Ramp(uint32_t width, uint32_t height, uint32_t left, uint32_t right)
    {
        std::vector<uint32_t> texels(size_t(width) * height);
        for (uint32_t x = 0; x < width; ++x) {
            const float t = width > 1 ? float(x) / float(width - 1) : 0.0f;
            uint32_t c = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const float l = float((left >> shift) & 0xFF), r = float((right >> shift) & 0xFF);
                c |= uint32_t(std::lround(l + (r - l) * t)) << shift;
            }
            for (uint32_t y = 0; y < height; ++y)
                texels[size_t(y) * width + x] = c;
        }
        return texels;
    }

    // The reduced object record of a one-off draw in the coordinate space
    // with the format's streams (vid_fvf_descr.h bits), as the render
    // driver fills it; the default is the scene pipeline's screen quad
    // (positions in pixels, four components, one texture set).
    static vidPASS_OBJ Object(uint8_t space = vidOBJ_COORD_SCREEN,
                              uint64_t format = vidFVF_POSITION | vidFVF_POSITION_4 | vidFvfTexture(0))
    {
        vidPASS_OBJ object;
        FillDefaultDrawRecord(object, space, uint32_t(format), uint32_t(format >> 32));
        return object;
    }

    // Two triangles over the pixel edges [x0, x1) x [y0, y1) of the target
    // in screen space (the half-pixel offset of the scene pipeline's quads),
    // counter-clockwise on screen (the faces the passes' culling keeps),
    // with the texture set 0 from (u0, v0) to (u1, v1).
    static std::vector<PASS_VERTEX> ScreenQuad(float x0, float y0, float x1, float y1, float u0 = 0, float v0 = 0,
                                               float u1 = 1, float v1 = 1)
    {
        auto corner = [](float x, float y, float u, float v) {
            PASS_VERTEX p;
            p.position[0] = x - 0.5f, p.position[1] = y - 0.5f, p.position[2] = 0.0f, p.position[3] = 1.0f;
            p.tex[0][0] = u, p.tex[0][1] = v;
            return p;
        };
        const PASS_VERTEX a = corner(x0, y0, u0, v0), b = corner(x1, y0, u1, v0), c = corner(x0, y1, u0, v1),
                          d = corner(x1, y1, u1, v1);
        return {a, c, b, b, c, d};
    }
    std::vector<PASS_VERTEX> FullScreen() const { return ScreenQuad(0, 0, float(m_width), float(m_height)); }

    // The camera `distance` units back on z looking along +z, a 60-degree
    // vertical field of view over the target, depth 0 to 1 from 1 to 10.
    PASS_MATRIX Camera(float distance = 4.0f) const
    {
        const float f = 1.0f / std::tan(30.0f * 3.14159265f / 180.0f);
        const float aspect = float(m_width) / float(m_height);
        PASS_MATRIX projection;
        projection.m[0][0] = f / aspect, projection.m[1][1] = f;
        projection.m[2][2] = 10.0f / 9.0f, projection.m[2][3] = -10.0f / 9.0f;
        projection.m[3][2] = 1.0f;
        PASS_MATRIX view = PASS_MATRIX::Identity();
        view.m[2][3] = distance;
        return projection * view;
    }

public:
    // Turned `ay` degrees about y, then `ax` about x.
    static PASS_MATRIX Turn(float ax, float ay)
    {
        const float y = ay * 3.14159265f / 180.0f, x = ax * 3.14159265f / 180.0f;
        PASS_MATRIX turnY = PASS_MATRIX::Identity(), turnX = PASS_MATRIX::Identity();
        turnY.m[0][0] = std::cos(y), turnY.m[0][2] = std::sin(y);
        turnY.m[2][0] = -std::sin(y), turnY.m[2][2] = std::cos(y);
        turnX.m[1][1] = std::cos(x), turnX.m[1][2] = -std::sin(x);
        turnX.m[2][1] = std::sin(x), turnX.m[2][2] = std::cos(x);
        return turnX * turnY;
    }

protected:
    // A cube of half size 1 about the origin, its faces counter-clockwise
    // seen from outside through Camera(), each face's texture sets 0 and 1
    // over it and its tangent along the face.
    static std::vector<PASS_VERTEX> Cube(uint32_t colour = 0xFFFFFFFFu)
    {
        std::vector<PASS_VERTEX> vertices;
        for (int axis = 0; axis < 3; ++axis) {
            for (float side : {-1.0f, 1.0f}) {
                float n[3] = {}, s[3] = {}, t[3] = {};
                n[axis] = side;
                s[(axis + 1) % 3] = 1.0f;
                t[(axis + 2) % 3] = 1.0f;
                auto corner = [&](float a, float b) {
                    PASS_VERTEX p;
                    for (int i = 0; i < 3; ++i) {
                        p.position[i] = n[i] + a * s[i] + b * t[i];
                        p.normal[i] = n[i];
                        p.tangent[i] = s[i];
                    }
                    p.colour0 = colour;
                    p.tex[0][0] = p.tex[1][0] = (a + 1.0f) * 0.5f;
                    p.tex[0][1] = p.tex[1][1] = (b + 1.0f) * 0.5f;
                    return p;
                };
                const PASS_VERTEX p = corner(-1, -1), q = corner(1, -1), r = corner(-1, 1), w = corner(1, 1);
                // s x t is the positive axis: the negative face turns the other way.
                if (side > 0.0f)
                    vertices.insert(vertices.end(), {p, r, q, q, r, w});
                else
                    vertices.insert(vertices.end(), {p, q, r, q, w, r});
            }
        }
        return vertices;
    }

    // The target: a colour target of the fixture's size with depth,
    // cleared; the interface's state forgotten.
    void Target(uint32_t clear = 0xFF181818u, D3DFORMAT format = D3DFMT_A8R8G8B8)
    {
        MakeTarget(kWidth, kHeight, clear, format);
        m_interface->ResetCache();
        m_interface->SetSrgbTarget(false);
        m_interface->ApplySrgb();
    }

    // A second colour target of the fixture's size and the format (render
    // target 1) for the passes that write two; both targets cleared to
    // `clear`.
    void SecondTarget(uint32_t clear = 0xFF000000u, D3DFORMAT format = D3DFMT_A8R8G8B8)
    {
        if (m_second && m_secondFormat != format) {
            gDevice->SetRenderTarget(1, nullptr);
            m_second->Release();
            m_second = nullptr;
        }
        if (!m_second) {
            ASSERT_EQ(gDevice->CreateRenderTarget(kWidth, kHeight, format, D3DMULTISAMPLE_NONE, 0, 0, &m_second),
                      D3D_OK);
            m_secondFormat = format;
        }
        ASSERT_EQ(gDevice->SetRenderTarget(1, m_second), D3D_OK);
        ASSERT_EQ(gDevice->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0), D3D_OK);
    }
    // Two images one above the other.
    static IMAGE Stacked(const IMAGE& top, const IMAGE& bottom)
    {
        IMAGE out(top.width, top.height + bottom.height);
        std::copy(top.pixels.begin(), top.pixels.end(), out.pixels.begin());
        std::copy(bottom.pixels.begin(), bottom.pixels.end(), out.pixels.begin() + ptrdiff_t(top.pixels.size()));
        return out;
    }

    // Pixel registers loaded over what a pass's SetConstants loads, for what
    // the video driver (absent here) would give it, such as the target's
    // texel size.
    std::vector<std::pair<uint32_t, std::array<float, 4>>> m_pixelRegisters;

    // One draw of the record: the pass's flags, key, state and constants,
    // the key's variants from shaders/; false when the pass leaves the draw
    // out (its extra flags) or a shader is missing (reported).
    bool Draw(const vidPASS_KIND& pass, const void* record, const vidPASS_OBJ& object,
              const std::vector<PASS_VERTEX>& triangles, const PASS_VIEW& view = {},
              const m3dOBJECT* instance = nullptr, vidRENDER_BLOCK block = {}, vidSHADER_FEATURES features = 0)
    {
        uint8_t flags = 0;
        pass.GetRenderFlags(flags, object, record);
        uint8_t extra = 0;
        pass.GetExtraFlags(extra, block, object, features, m_platform, record);
        if (extra & vidEXTRA_FLAG_SKIP)
            return false;
        vidSHADER_KEY key;
        vidRENDER_STATE state;
        vidSTREAM_MASK streams;
        pass.BuildShaderKey(key, state, streams, object, features, block, m_platform, record, flags);
        m_lastKey = key;
        m_lastState = state;
        d3d9VERTEX_SHADER* vertex = nullptr;
        d3d9PIXEL_SHADER* pixel = nullptr;
        const vidPASS_DEFINES& defines = pass.GetDefines();
        uint32_t masks[2][vid_sdrc::SDR_MASK_WORDS];
        for (int32_t w = 0; w < vid_sdrc::SDR_MASK_WORDS; ++w) {
            masks[0][w] = key.words[w] & defines.vertexMask[w];
            masks[1][w] = key.words[w] & defines.pixelMask[w];
        }
        for (int32_t kind : {vid_sdrc::SDR_KIND_VERTEX, vid_sdrc::SDR_KIND_PIXEL}) {
            dsVECTOR<uint8_t> blob;
            if (!m_compiler.Compile(kind, pass.GetIndex(), masks[kind], blob, "golden", nullptr)) {
                if (!m_failuresExpected)
                    ADD_FAILURE() << pass.GetName() << ": " << ShaderCompilerLog();
                return false;
            }
            if (kind == vid_sdrc::SDR_KIND_VERTEX &&
                gDevice->CreateVertexShader(blob.begin(), size_t(blob.Count()), &vertex) == D3D_OK)
                m_shaders.push_back(vertex);
            if (kind == vid_sdrc::SDR_KIND_PIXEL &&
                gDevice->CreatePixelShader(blob.begin(), size_t(blob.Count()), &pixel) == D3D_OK)
                m_shaders.push_back(pixel);
        }
        if (!vertex || !pixel) {
            if (!m_failuresExpected)
                ADD_FAILURE() << pass.GetName() << ": " << GlMessages();
            return false;
        }
        m_interface->ApplyMaterialState(state);
        m_interface->SetVertexShader(vertex);
        m_interface->SetPixelShader(pixel);
        // What the driver loads: the camera, the object's world rows, the
        // target's texel size.
        m_interface->SetVSConstants(0, &view.viewProjection.m[0][0], 4);
        m_interface->SetTransform(&view.world.m[0][0]);
        const float texel[4] = {1.0f / float(m_width), 1.0f / float(m_height), 0.5f / float(m_width),
                                0.5f / float(m_height)};
        m_interface->SetVSConstants(6, texel, 1);
        m_interface->SetPSConstants(24, texel, 1);
        pass.SetConstants(*m_interface, instance, key, block, object, features, record);
        for (const auto& [reg, value] : m_pixelRegisters)
            m_interface->SetPSConstants(reg, value.data(), 1);
        m_interface->FlushConstants();
        gDevice->SetVertexDeclaration(m_declaration);
        EXPECT_EQ(gDevice->BeginScene(), D3D_OK);
        EXPECT_EQ(gDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, uint32_t(triangles.size() / 3), triangles.data(),
                                           sizeof(PASS_VERTEX)),
                  D3D_OK);
        EXPECT_EQ(gDevice->EndScene(), D3D_OK);
        return true;
    }

    struct HOST : vidINTERFACE_HOST {
        uint32_t GetStateFlags() const override { return 0x400; }
        bool IsStencilRequested() const override { return true; }
        int32_t GetAnisotropyLevel() const override { return 0; }
        void CountDraw(uint32_t) override {}
    };

    HOST m_host;
    std::unique_ptr<txmMANAGER> m_manager;
    std::unique_ptr<d3dDRIVER_INTERFACE> m_interface;
    d3d9VERTEX_DECLARATION* m_declaration = nullptr;
    d3d9SURFACE* m_second = nullptr;
    D3DFORMAT m_secondFormat = D3DFMT_A8R8G8B8;
    std::vector<txmTEXTURE*> m_textures;
    // The demo data's "pc_nv_3_0" platform, as the game runs on this device.
    vidPASS_PLATFORM m_platform = {0, 1, 1, 0, 0, 1, 0};
    vidSHADER_KEY m_lastKey;
    vidRENDER_STATE m_lastState;
    // Draw leaves a shader that cannot be had to the test (no failure).
    bool m_failuresExpected = false;
};

}   // namespace tvxtest
