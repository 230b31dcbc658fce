// A material whose shader source is missing or broken: its line reaches
// stderr (once per variant, without a debug sink as the game runs), its
// draw is left out, and the rest of the frame still draws. The sources are
// a copy of shaders/ with the decal pixel source taken away, the terrain
// pixel source including a file that is not there and the water pixel
// source not GLSL.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/os/dbg_debug.h"
#include "engine/pass/vid_pass_base.h"
#include "engine/pass/vid_pass_decal.h"
#include "engine/pass/vid_pass_terrain.h"
#include "engine/pass/vid_pass_water.h"
#include "tests/shaders/shader_pass_draw.h"

namespace {

using tvxtest::KIND_RECORD;

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class ShaderFailure : public tvxtest::ShaderPassDraw {
protected:
    void SetUp() override
    {
        ShaderPassDraw::SetUp();
        if (HasFatalFailure())
            return;
        m_sources = std::filesystem::path(testing::TempDir()) / ("shader_failure_" + std::to_string(getpid()));
        std::filesystem::remove_all(m_sources);
        std::filesystem::copy(tvxtest::SourcePath("shaders"), m_sources);
        std::filesystem::remove(m_sources / "decal.psh");
        std::ofstream(m_sources / "terrain.psh") << "#include \"terrain_not_there.fxh\"\n";
        std::ofstream(m_sources / "water.psh") << "this is not a shader {\n";
        m_settings.sourceDirectory = (m_sources.string() + "/").c_str();
        m_failuresExpected = true;
        // As the game runs: no debug sink.
        dbgSetPrintSink(nullptr);
    }
    void TearDown() override
    {
        ShaderPassDraw::TearDown();
        std::filesystem::remove_all(m_sources);
    }

    std::filesystem::path m_sources;
};

TEST_F(ShaderFailure, EachBrokenMaterialIsNamedOnStderrAndTheRestOfTheFrameDraws)
{
    Target(0xFF000000u);
    const uint64_t lit = vidFVF_POSITION | vidFVF_NORMAL | vidFvfTangent(0) | vidFvfTexture(0) | vidFvfColour(0);
    KIND_RECORD<vidPASS_TERRAIN_PARAMS> terrain(*vidGetPassTerrain());
    KIND_RECORD<vidPASS_DECAL_PARAMS> decal(*vidGetPassDecal());
    KIND_RECORD<vidPASS_WATER_PARAMS> water(*vidGetPassWater());
    const auto quad = ScreenQuad(0, 0, float(kWidth), float(kHeight));
    testing::internal::CaptureStderr();
    // Each twice, as two frames would.
    for (int frame = 0; frame < 2; ++frame) {
        EXPECT_FALSE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassTerrain()), terrain.params,
                          Object(vidOBJ_COORD_SCREEN, lit), quad));
        EXPECT_FALSE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassDecal()), decal.params,
                          Object(vidOBJ_COORD_SCREEN, lit), quad));
        EXPECT_FALSE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassWater()), water.params,
                          Object(vidOBJ_COORD_SCREEN, lit), quad));
    }
    // The rest of the frame: a constant-colour quad.
    KIND_RECORD<vidPASS_BASE_PARAMS> base(*vidGetPassBase());
    Texture("failure_white", 1, 1, {0xFFFFFFFFu});
    ASSERT_TRUE(base.Read("rgbSrc = \"tex\"\nalphaSrc = \"tex\"\nblendMode = \"none\"\nblendModeAlpha = "
                          "\"none\"\ntex = \"failure_white\"\ncolorConst = [255, 40, 200, 90]\nzTest = false\n"));
    m_failuresExpected = false;
    ASSERT_TRUE(Draw(*static_cast<const vidPASS_KIND*>(vidGetPassBase()), base.params,
                     Object(vidOBJ_COORD_SCREEN, vidFVF_POSITION | vidFVF_POSITION_4 | vidFvfTexture(0)),
                     ScreenQuad(80, 40, 240, 140)));
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(Count(err, "shader terrain.psh(1): cannot open include file \"terrain_not_there.fxh\" (defines "), 1)
        << err;
    EXPECT_EQ(Count(err, "shader decal.psh: cannot read the source from \"" + m_sources.string() + "/\" (defines "), 1)
        << err;
    // The device's own words on the program it does not compile.
    EXPECT_NE(tvxtest::GlMessages().find("does not compile"), std::string::npos) << tvxtest::GlMessages();
    const tvxtest::IMAGE shot = ReadBack();
    EXPECT_EQ(shot.At(160, 90) & 0xFFFFFFu, 0x28C85Au);
    EXPECT_EQ(shot.At(10, 10) & 0xFFFFFFu, 0u);
}

}   // namespace
