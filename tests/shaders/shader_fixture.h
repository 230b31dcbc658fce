// Test support of the shader tests on the OpenGL device: the shader
// compiler over shaders/ with the real passes in their slots, and the
// device shaders of a variant.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/os/dbg_debug.h"
#include "engine/video/d3d9/d3d_sdr_compiler.h"
#include "engine/video/vid_pass.h"
#include "tests/d3d9_gl/gl_fixture.h"
#include "tests/shaders/shader_variants.h"

namespace tvxtest {

// What the compiler printed while a test ran.
inline std::string& ShaderCompilerLog()
{
    static std::string log;
    return log;
}

class ShaderDeviceTest : public GlDeviceTest {
protected:
    void SetUp() override
    {
        GlDeviceTest::SetUp();
        InstallShaderPasses();
        m_settings = ShaderSourceSettings();
        m_compiler.SetSettings(&m_settings);
        ShaderCompilerLog().clear();
        dbgSetPrintSink([](const char* text) { ShaderCompilerLog() += text; });
    }
    void TearDown() override
    {
        if (gDevice) {
            gDevice->SetVertexShader(nullptr);
            gDevice->SetPixelShader(nullptr);
        }
        for (d3d9OBJECT* shader : m_shaders)
            shader->Release();
        m_shaders.clear();
        dbgSetPrintSink(nullptr);
        vidClearPasses();
        GlDeviceTest::TearDown();
    }

    // The variant's blob of one kind (empty when it does not compile).
    dsVECTOR<uint8_t> Blob(const SHADER_VARIANT& variant, int32_t kind)
    {
        uint32_t mask[vid_sdrc::SDR_MASK_WORDS] = {};
        dsVECTOR<uint8_t> blob;
        EXPECT_TRUE(VariantMask(variant, mask)) << variant.Name();
        EXPECT_TRUE(m_compiler.Compile(kind, variant.pass()->GetIndex(), mask, blob, "test", nullptr))
            << ShaderCompilerLog();
        return blob;
    }
    // Makes both device shaders of the variant and binds them; false when
    // either is refused. They are released with the test.
    bool Bind(const SHADER_VARIANT& variant)
    {
        const dsVECTOR<uint8_t> vertexBlob = Blob(variant, vid_sdrc::SDR_KIND_VERTEX);
        const dsVECTOR<uint8_t> pixelBlob = Blob(variant, vid_sdrc::SDR_KIND_PIXEL);
        d3d9VERTEX_SHADER* vertex = nullptr;
        d3d9PIXEL_SHADER* pixel = nullptr;
        gDevice->CreateVertexShader(vertexBlob.begin(), size_t(vertexBlob.Count()), &vertex);
        gDevice->CreatePixelShader(pixelBlob.begin(), size_t(pixelBlob.Count()), &pixel);
        if (vertex)
            m_shaders.push_back(vertex);
        if (pixel)
            m_shaders.push_back(pixel);
        if (!vertex || !pixel)
            return false;
        gDevice->SetVertexShader(vertex);
        gDevice->SetPixelShader(pixel);
        return true;
    }

    vid_sdrc::COMPILE_SETTINGS m_settings;
    d3dSDR_COMPILER m_compiler;
    std::vector<d3d9OBJECT*> m_shaders;
};

}   // namespace tvxtest
