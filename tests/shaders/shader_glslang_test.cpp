// Every variant of the shader table, preprocessed by the shader compiler
// and given the OpenGL device's prologue and main, through the reference
// GLSL front end (glslangValidator of glslang-tools) as GLSL 4.50.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/os/dbg_debug.h"
#include "engine/video/d3d9/d3d_sdr_compiler.h"
#include "engine/video/vid_pass.h"
#include "platform/d3d9/d3d9_gl_shader.h"
#include "platform/d3d9/d3d9_types.h"
#include "tests/shaders/shader_variants.h"
#include "tests/support/run_program.h"

namespace {

TEST(ShaderGlslang, EveryVariantIsValidGlsl450)
{
#ifndef TVX_GLSLANG_VALIDATOR
    GTEST_SKIP() << "no glslangValidator (./dev installs glslang-tools)";
#else
    tvxtest::InstallShaderPasses();
    const vid_sdrc::COMPILE_SETTINGS settings = tvxtest::ShaderSourceSettings();
    d3dSDR_COMPILER compiler;
    compiler.SetSettings(&settings);
    static std::string log;
    log.clear();
    dbgSetPrintSink([](const char* text) { log += text; });
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "glslang";
    std::filesystem::create_directories(folder);
    std::vector<std::string> files;
    size_t index = 0;
    for (const tvxtest::SHADER_VARIANT& variant : tvxtest::ShaderVariants()) {
        uint32_t mask[vid_sdrc::SDR_MASK_WORDS] = {};
        ASSERT_TRUE(tvxtest::VariantMask(variant, mask)) << variant.Name();
        for (int32_t kind : {vid_sdrc::SDR_KIND_VERTEX, vid_sdrc::SDR_KIND_PIXEL}) {
            SCOPED_TRACE(variant.Name() + (kind == vid_sdrc::SDR_KIND_VERTEX ? " (vertex)" : " (pixel)"));
            dsVECTOR<uint8_t> blob;
            ASSERT_TRUE(compiler.Compile(kind, variant.pass()->GetIndex(), mask, blob, "test", nullptr)) << log;
            d3d9SHADER_BLOB_INFO info;
            ASSERT_TRUE(d3d9ReadShaderBlob(blob.begin(), size_t(blob.Count()), info));
            std::string entry, source;
            ASSERT_TRUE(d3d9GlShaderSource(info, entry, source));
            // The file's name says the pass and the variant's place in the
            // table (and the validator's stage); the text says its defines.
            const std::string name = std::to_string(index) + "_" + variant.pass()->GetName();
            const bool vertex = kind == vid_sdrc::SDR_KIND_VERTEX;
            const std::filesystem::path file = folder / (name + (vertex ? ".vert" : ".frag"));
            std::ofstream(file, std::ios::binary) << source;
            files.push_back(file.string());
            if (vertex) {
                // One register set (a driver without draw parameters): no
                // extension, set 0 for every draw.
                ASSERT_TRUE(d3d9GlShaderSource(info, entry, source, 0, 1));
                EXPECT_EQ(source.find("#extension"), std::string::npos);
                const std::filesystem::path one = folder / (name + "_one_register_set.vert");
                std::ofstream(one, std::ios::binary) << source;
                files.push_back(one.string());
                continue;
            }
            // Without the alpha test the main the device adds never
            // discards (the rasteriser tests depth before shading only
            // then); with it the test's main must compile beside every
            // shader's own names.
            const size_t main = source.rfind("\nvoid main()");
            ASSERT_NE(main, std::string::npos);
            EXPECT_EQ(source.find("discard", main), std::string::npos);
            ASSERT_TRUE(d3d9GlShaderSource(info, entry, source, d3d9GlAlphaVariant(1, D3DCMP_GREATEREQUAL)));
            const std::filesystem::path tested = folder / (name + "_alpha_tested.frag");
            std::ofstream(tested, std::ios::binary) << source;
            files.push_back(tested.string());
        }
        ++index;
    }
    const std::filesystem::path output = folder / "glslang.log";
    EXPECT_EQ(tvxtest::RunProgram(TVX_GLSLANG_VALIDATOR, files, output), 0) << tvxtest::ReadTextFile(output);
    dbgSetPrintSink(nullptr);
    vidClearPasses();
#endif
}

}   // namespace
