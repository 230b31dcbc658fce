// The shader sources of shaders/: their ABI headers against the generator,
// every variant the passes' tables name compiled by the shader compiler
// and the OpenGL device, and small pictures through them against goldens.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/pass/vid_pass_abi.h"
#include "tests/shaders/shader_fixture.h"
#include "tests/shaders/shader_variants.h"
#include "tests/support/source_path.h"

namespace {

// Binary mode keeps line ends as they are on disk, so a header saved with CRLF does not equal text
// generated with LF. A file that cannot be opened gives an empty string, not an error.
std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ShaderSources, EachAbiHeaderIsTheGeneratorsText)
{
    for (const tvxtest::SHADER_PASS& pass : tvxtest::ShaderPasses()) {
        const vidPASS_KIND* kind = pass();
        // An assertion, not an expectation: the name and ABI are read through this pointer below,
        // so a null one ends the whole test, later passes included.
        ASSERT_NE(kind, nullptr);
        // A pass whose name is "base" is compared with shaders/base_abi.fxh.
        const std::string file = std::string(kind->GetName()) + "_abi.fxh";
        EXPECT_EQ(ReadText(tvxtest::SourcePath("shaders") / file), vidPassAbiHeader(kind->GetName(), kind->GetAbi()))
            << file << " differs from `passtool abi " << kind->GetName() << "`";
    }
}

TEST(ShaderSources, EveryVariantNamesDefinesOfItsPass)
{
    for (const tvxtest::SHADER_VARIANT& variant : tvxtest::ShaderVariants()) {
        // Zeroed afresh for each variant. Only the result of VariantMask is checked here; the bits
        // it sets are dropped.
        uint32_t mask[vid_sdrc::SDR_MASK_WORDS] = {};
        EXPECT_TRUE(tvxtest::VariantMask(variant, mask)) << variant.Name();
    }
}

using ShaderVariants = tvxtest::ShaderDeviceTest;

TEST_F(ShaderVariants, EachCompilesAndLinksOnTheDevice)
{
    for (const tvxtest::SHADER_VARIANT& variant : tvxtest::ShaderVariants()) {
        SCOPED_TRACE(variant.Name());
        MakeTarget(8, 8);
        const dsVECTOR<uint8_t> vertexBlob = Blob(variant, vid_sdrc::SDR_KIND_VERTEX);
        const dsVECTOR<uint8_t> pixelBlob = Blob(variant, vid_sdrc::SDR_KIND_PIXEL);
        // Both start null because the creations below are only expectations: after a failure the
        // loop carries on, and these pointers decide whether to draw and what to release.
        d3d9VERTEX_SHADER* vertex = nullptr;
        d3d9PIXEL_SHADER* pixel = nullptr;
        EXPECT_EQ(gDevice->CreateVertexShader(vertexBlob.begin(), size_t(vertexBlob.Count()), &vertex), D3D_OK)
            << tvxtest::GlMessages();
        EXPECT_EQ(gDevice->CreatePixelShader(pixelBlob.begin(), size_t(pixelBlob.Count()), &pixel), D3D_OK)
            << tvxtest::GlMessages();
        // A draw links the pair; a pair that does not link is reported.
        if (vertex && pixel) {
            gDevice->SetVertexDeclaration(gDecl);
            gDevice->SetVertexShader(vertex);
            gDevice->SetPixelShader(pixel);
            const tvxtest::TEST_VERTEX triangle[3] = {Vertex(0, 0, 0.5f, ~0u, 0, 0), Vertex(4, 0, 0.5f, ~0u, 1, 0),
                                                      Vertex(0, 4, 0.5f, ~0u, 0, 1)};
            ASSERT_EQ(gDevice->BeginScene(), D3D_OK);
            // One primitive of a triangle list takes the three vertices; the last argument is the
            // stride from one vertex to the next.
            EXPECT_EQ(gDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof triangle[0]), D3D_OK);
            ASSERT_EQ(gDevice->EndScene(), D3D_OK);
            // Unbound before the releases below, so that the device does not keep this pair bound
            // into the next variant.
            gDevice->SetVertexShader(nullptr);
            gDevice->SetPixelShader(nullptr);
        }
        // Checked even when each call returned D3D_OK, so a message alone fails the variant.
        EXPECT_EQ(tvxtest::GlMessages(), "");
        if (vertex)
            vertex->Release();
        if (pixel)
            pixel->Release();
    }
}

// A variant that does not compile is refused by the device, which names
// the pass (the entry function), the variant's defines and the GL log; its
// sibling without the define compiles.
TEST_F(ShaderVariants, AVariantThatDoesNotCompileNamesThePassItsDefinesAndTheLog)
{
    m_settings.sourceDirectory = (tvxtest::SourcePath("tests/data/shaders_broken").string() + "/").c_str();
    const dsVECTOR<uint8_t> broken =
        Blob({tvxtest::ShaderPassBase, {"_TEX0", "BBL_RGB_MUL_VERTEX"}}, vid_sdrc::SDR_KIND_PIXEL);
    d3d9PIXEL_SHADER* pixel = nullptr;
    EXPECT_EQ(gDevice->CreatePixelShader(broken.begin(), size_t(broken.Count()), &pixel), D3DERR_INVALIDCALL);
    // A refused creation must leave the pointer null; the same variable takes the sibling's shader
    // below.
    EXPECT_EQ(pixel, nullptr);
    const std::string& messages = tvxtest::GlMessages();
    // The message lists BBL_RGB_MUL_VERTEX before _TEX0, though the variant gives them the other
    // way round, so this text pins the message's order, not the caller's.
    EXPECT_NE(messages.find("the pixel shader base (defines BBL_RGB_MUL_VERTEX _TEX0) does not compile"),
              std::string::npos)
        << messages;
    // This identifier is absent from the pass name and the defines, so finding it shows that the
    // compile log itself was passed on.
    EXPECT_NE(messages.find("undeclaredColour"), std::string::npos) << messages;

    // Drops the refusal's messages, which would otherwise fail the final check for an empty log.
    tvxtest::GlMessages().clear();
    const dsVECTOR<uint8_t> plain = Blob({tvxtest::ShaderPassBase, {"_TEX0"}}, vid_sdrc::SDR_KIND_PIXEL);
    ASSERT_EQ(gDevice->CreatePixelShader(plain.begin(), size_t(plain.Count()), &pixel), D3D_OK);
    pixel->Release();
    EXPECT_EQ(tvxtest::GlMessages(), "");
}

}   // namespace
