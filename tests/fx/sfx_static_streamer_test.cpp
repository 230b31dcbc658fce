// Streamer descriptions and the static streamer's drawing: the keys and
// what children inherit of them, the material kinds that draw, the fade,
// the scroll, the shapes' geometry in the render driver's scratch buffers
// and the passes a streamer draws in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/appstate/gs_frame_state.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/fx/sfx_static_streamer.h"
#include "engine/os/os_heap.h"
#include "engine/pass/vid_pass_base.h"
#include "engine/pass/vid_pass_registry.h"
#include "engine/pass/vid_pass_sfx.h"
#include "engine/picture/pct_file.h"
#include "engine/picture/pct_picture.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_pass.h"
#include "tests/fx/sfx_test_support.h"
#include "tests/support/error_capture.h"

namespace {

// Each test derives a description from a short text section, gives it a material, lays a strand of
// points over it and reads back the draw records that the render driver kept. The driver is shared
// by the draws of one test and its record list grows until ClearDraws, so a test that counts draws
// clears the list first or starts with it empty. The helper Strip makes the usual streamer:
// material taken, points set, then committed. Passes have to be registered before that, as the
// material comes from a pass list.
class SfxStaticStreamer : public sfx_test::SfxTest {
protected:
    void SetUp() override
    {
        SfxTest::SetUp();
        // Strip and the material test call CreateParams directly on what vidGetPass returns, so
        // the passes have to be registered before a test body runs.
        RegisterAllPasses();
    }
    // The records the draws interned in the pass pools go with the test.
    void TearDown() override
    {
        ClearDrawData();
        SfxTest::TearDown();
    }

    // Derives the description under the parent's name and then looks it up by its own. The parent
    // has to be derived earlier in the test. The cast gives null when the effect found is of
    // another kind, which the first tests assert on.
    sfxSTATIC_STREAMER_DESC* Streamer(const char* name, const char* parent, const std::string& text)
    {
        m_registry->DeriveDesc(name, parent, Section(text));
        return dynamic_cast<sfxSTATIC_STREAMER_DESC*>(Effect(name));
    }

    // A streamer of the description with the points along x, committed,
    // drawing through the effect pass.
    std::unique_ptr<sfx_static_streamer> Strip(sfxSTATIC_STREAMER_DESC* desc, int32_t points, float step = 1.0f)
    {
        vidMTL_PASS_LIST passes;
        // The effect pass in the list is what gives the description a material kind that draws.
        // With an empty list the kind is sfxMATERIAL_NONE and BuildAndDraw returns 0.
        vidAppendPassRef(passes, vidPASS_INDEX_SFX, vidGetPass(vidPASS_INDEX_SFX)->CreateParams());
        desc->TakeMaterial(passes);
        auto strip = std::make_unique<sfx_static_streamer>(desc, dsSTRID("strip"));
        strip->Resize(points);
        // With zero points the loop sets nothing; the tracer test starts from such a strip and
        // gets its two points from ShowSegment.
        for (int32_t i = 0; i < points; ++i)
            strip->SetPosition(i, m3dV{float(i) * step, 0.0f, 0.0f});
        // Committed after the last position, so that the shares along the strand are those of the
        // finished one: eleven points at equal steps lie at 0, 0.1, 0.2 and so on up to 1.
        strip->Commit();
        return strip;
    }

    // A reference to the driver's own list, so it follows later draws and clears. A record needed
    // after ClearDraws has to be copied out first.
    const std::vector<vidIMM_DRAW_RECORD>& Draws() { return m_driver.GetDynGeom().Draws(); }

    vidREND_DRIVER m_driver;
};

// The curve is written as pairs of time and value: width 1 at time 0 and at time 1, so the strand
// is one unit wide along its whole length.
const char* const kWide = "width = [0, 1, 1, 1]\n";

TEST_F(SfxStaticStreamer, KeysReadAndInheritWithTheirOwnCaseRules)
{
    sfxSTATIC_STREAMER_DESC* parent =
        Streamer("fx_beam", "sfx_static_streamer",
                 "nameTex = \"beam\"\nisDistortion = true\nblend = \"MULT\"\nshape = \"star\"\nsegSubdivs = 5\n"
                 "texScale = 2\ncolorIntensity = 3\nspeedTexU = 1.5\nscaleTexV = 4\ntranspStart = 0.2\n"
                 "width = [0, 1, 1, 2]\n");
    ASSERT_NE(parent, nullptr);
    EXPECT_TRUE(parent->isDistortion);
    EXPECT_EQ(parent->blend, 5);   // "mult", matched in any case
    EXPECT_EQ(parent->shape, sfxSHAPE_STAR);
    EXPECT_EQ(parent->segSubdivs, 5);
    EXPECT_EQ(std::string(parent->nameTex.CStr()), "beam");
    EXPECT_FLOAT_EQ(parent->speedTexU, 1.5f);
    // Needed for the sharing check on the child below: two null pointers would compare equal too.
    ASSERT_NE(parent->width.Get(), nullptr);

    // A child keeps what it does not set, except "isDistortion"; a shape
    // written with a capital is no shape, a blend name in capitals is one.
    sfxSTATIC_STREAMER_DESC* child =
        Streamer("fx_beam_child", "fx_beam", "shape = \"Cylinder\"\nblend = \"BLEND\"\ntranspEnd = 0.3\n");
    ASSERT_NE(child, nullptr);
    EXPECT_FALSE(child->isDistortion);
    // The unmatched name leaves the inherited star in place; it does not fall back to the default,
    // which is sfxSHAPE_CROSS.
    EXPECT_EQ(child->shape, sfxSHAPE_STAR);
    // The parent holds 5 here, so 2 can only come from the child's own key.
    EXPECT_EQ(child->blend, 2);
    EXPECT_EQ(child->segSubdivs, 5);
    EXPECT_FLOAT_EQ(child->texScale, 2.0f);
    EXPECT_FLOAT_EQ(child->colorIntensity, 3.0f);
    EXPECT_FLOAT_EQ(child->scaleTexV, 4.0f);
    EXPECT_FLOAT_EQ(child->transpStart, 0.2f);
    EXPECT_FLOAT_EQ(child->transpEnd, 0.3f);
    EXPECT_EQ(child->width.Get(), parent->width.Get());   // shared, not copied

    // The defaults of a fresh description.
    const auto* plain = dynamic_cast<const sfxSTATIC_STREAMER_DESC*>(Effect("sfx_static_streamer"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->blend, sfxBLEND_ADD);
    EXPECT_EQ(plain->shape, sfxSHAPE_CROSS);
    // No pass list and no resources were taken for this description, so it has no material kind
    // yet.
    EXPECT_EQ(plain->materialKind, sfxMATERIAL_NONE);
    EXPECT_EQ(std::string(plain->material.CStr()), "default");
    EXPECT_FLOAT_EQ(plain->scaleTexU, 1.0f);
}

TEST_F(SfxStaticStreamer, CurvesWithKeysOutOfTimeOrderKeepTheInheritedOneWithALine)
{
    // The parent sets a width but no colour, so the cases can tell both outcomes apart: a curve
    // that is kept and one that stays null.
    sfxSTATIC_STREAMER_DESC* parent = Streamer("fx_ok", "sfx_static_streamer", "width = [0, 1, 1, 2]\n");
    ASSERT_NE(parent, nullptr);
    tvxtest::ERROR_CAPTURE errors;
    // A width key is a time and one value, a colour key a time and four components. In both texts
    // the first key is at time 1 and the second at time 0, so time runs backward.
    const struct {
        const char* key;
        const char* text;
    } cases[] = {
        {"width", "width = [1, 5, 0, 6]\n"},
        {"color", "color = [1, 255, 0, 0, 255, 0, 0, 255, 0, 255]\n"},
    };
    for (const auto& c : cases) {
        // The captured lines are one list for the whole test, so it is emptied for each case to
        // make the count below that case's own.
        tvxtest::ERROR_CAPTURE::Lines().clear();
        sfxSTATIC_STREAMER_DESC* child = Streamer((std::string("fx_bad_") + c.key).c_str(), "fx_ok", c.text);
        ASSERT_NE(child, nullptr) << c.key;
        EXPECT_EQ(child->width.Get(), parent->width.Get()) << c.key;
        EXPECT_EQ(child->color.Get(), nullptr) << c.key;
        // Exactly one line for a rejected curve. This stops the test on a mismatch because the
        // next statement reads the first entry.
        ASSERT_EQ(tvxtest::ERROR_CAPTURE::Lines().size(), 1u) << c.key;
        const std::string line = tvxtest::ERROR_CAPTURE::Lines()[0];
        EXPECT_NE(line.find("sfx: "), std::string::npos) << line;
        EXPECT_NE(line.find(c.key), std::string::npos) << line;
    }
}

TEST_F(SfxStaticStreamer, OnlyThePlainAndTheEffectPassDraw)
{
    sfxSTATIC_STREAMER_DESC* desc = Streamer("fx_kinds", "sfx_static_streamer", kWide);
    const struct {
        int32_t pass;
        uint8_t kind;
    } cases[] = {
        {vidPASS_INDEX_SFX, sfxMATERIAL_EFFECT},
        {vidPASS_INDEX_BASE, sfxMATERIAL_PLAIN},
        {vidPASS_INDEX_TRAIL, sfxMATERIAL_NONE},
        {-1, sfxMATERIAL_NONE},   // no pass at all
    };
    for (const auto& c : cases) {
        vidMTL_PASS_LIST passes;
        if (c.pass >= 0)
            vidAppendPassRef(passes, c.pass, vidGetPass(c.pass)->CreateParams());
        // The same description takes a new list in each round, so the kind has to be set anew each
        // time: the trail pass after the plain one must give sfxMATERIAL_NONE and not leave
        // sfxMATERIAL_PLAIN behind.
        desc->TakeMaterial(passes);
        EXPECT_EQ(desc->materialKind, c.kind) << c.pass;
        sfx_static_streamer strip(desc, dsSTRID("strip"));
        // Two points are the fewest that draw, so a count of 0 below comes from the material and
        // not from a strand that is too short.
        strip.Resize(2);
        strip.SetPosition(1, m3dV{1.0f, 0.0f, 0.0f});
        strip.Commit();
        m_driver.GetDynGeom().ClearDraws();
        const sfxSTREAMER_PASS pass{&m_driver, nullptr, 0, false};
        EXPECT_EQ(strip.BuildAndDraw(pass), c.kind == sfxMATERIAL_NONE ? 0 : 1) << c.pass;
        EXPECT_EQ(Draws().size(), c.kind == sfxMATERIAL_NONE ? 0u : 1u) << c.pass;
    }
    // A fresh description without a texture name holds no material.
    sfxSTATIC_STREAMER_DESC* fresh = Streamer("fx_fresh", "sfx_static_streamer", kWide);
    fresh->AcquireResources();
    sfx_static_streamer strip(fresh, dsSTRID("strip"));
    // Long enough to draw, so the 0 expected next is due to the missing material alone.
    strip.Resize(2);
    EXPECT_EQ(strip.BuildAndDraw(sfxSTREAMER_PASS{&m_driver, nullptr, 0, false}), 0);
}

// The texture a streamer names is loaded when its description takes its
// resources (the level's texture step has passed by then); one without a
// picture it can read (a texture that only names materials) leaves the
// streamer drawing in white.
TEST_F(SfxStaticStreamer, AcquiringLoadsTheNamedTextureOrDrawsInWhite)
{
    namespace fs = std::filesystem;
    // The process id in the folder name keeps test processes that run at the same time apart. A
    // folder left by an earlier process with the same id is removed before use.
    const fs::path root = fs::temp_directory_path() / ("tvx_sfx_tex_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    pctPICTURE* picture = pctPICTURE::CreateWithFormat(0, 4, 4, 1);
    ASSERT_NE(picture, nullptr);
    // Fills the pixels before saving, so the file's content does not depend on what the memory
    // held.
    std::memset(picture->images[0], 0, size_t(pctPICTURE::ImageSize(picture)));
    ASSERT_TRUE(pctSavePicture((root / "beam_tex.pct").c_str(), picture));
    pctPICTURE::Delete(picture);
    // The temporary stream is destroyed at the end of this statement, which closes the file; its
    // text is on disk before the manager looks for it.
    std::ofstream(root / "broken_tex.pct") << "not a picture";
    txmMANAGER manager;
    manager.SetFolders(root.c_str());
    vidDRIVER driver;
    // The driver and the manager are locals of this test installed as the global ones, so both
    // globals have to be set back to null before the body ends.
    vidSetDriver(&driver);
    txmSetManager(&manager);
    tvxtest::ERROR_CAPTURE errors;
    const std::vector<std::string>& lines = tvxtest::ERROR_CAPTURE::Lines();

    sfxSTATIC_STREAMER_DESC* found =
        Streamer("fx_found", "sfx_static_streamer", "nameTex = \"beam_tex\"\n" + std::string(kWide));
    found->AcquireResources();
    ASSERT_TRUE(found->texture);
    EXPECT_TRUE(found->texture->flags & txmFLAG_LOADED);

    // Two ways to have no picture: no file of that name at all, and a file whose content is not a
    // picture. Both leave the texture null.
    for (const char* name : {"no_picture", "broken_tex"}) {
        sfxSTATIC_STREAMER_DESC* bare =
            Streamer(name, "sfx_static_streamer", "nameTex = \"" + std::string(name) + "\"\n" + kWide);
        bare->AcquireResources();
        EXPECT_FALSE(bare->texture) << name;
    }
    // Neither missing nor unreadable pictures are reported. Checked before the manager is taken
    // away, since the next description adds a line of its own.
    EXPECT_TRUE(lines.empty());
    // Without a texture manager nothing can be named.
    txmSetManager(nullptr);
    // This is the texture name that loaded above, so the absent manager is the only difference.
    // The result is no material and one error line.
    sfxSTATIC_STREAMER_DESC* unnamed =
        Streamer("fx_unnamed", "sfx_static_streamer", "nameTex = \"beam_tex\"\n" + std::string(kWide));
    unnamed->AcquireResources();
    EXPECT_EQ(unnamed->materialKind, sfxMATERIAL_NONE);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("names no texture \"beam_tex\""), std::string::npos) << lines[0];

    // The texture came from the manager, which ends with this body, so the description gives it up
    // while the manager still exists.
    found->ReleaseResources();
    txmSetManager(nullptr);
    vidSetDriver(nullptr);
    fs::remove_all(root);
}

TEST_F(SfxStaticStreamer, ColourFadesOverTheTransparentEnds)
{
    // No colour key is given, so the unfaded colour is 255 in each component and the expected
    // values are 255 times the fade factor.
    sfxSTATIC_STREAMER_DESC* desc = Streamer("fx_fade", "sfx_static_streamer", "transpStart = 0.2\ntranspEnd = 0.2\n");
    // Eleven points: u steps by 0.1.
    auto strip = Strip(desc, 11);
    // Point 1 lies at 0.1 of the length, halfway into the 0.2 fade: 0.1 / 0.2 = 0.5. Point 9
    // mirrors it with (1 - 0.9) / 0.2. Points 2 and 8 are the inner edges, where the factor has
    // just reached 1.
    const struct {
        int32_t point;
        float factor;
    } cases[] = {{0, 0.0f}, {1, 0.5f}, {2, 1.0f}, {5, 1.0f}, {8, 1.0f}, {9, 0.5f}, {10, 0.0f}};
    for (const auto& c : cases) {
        float colour[4];
        strip->GetColor(c.point, colour);
        // The fade scales red, green and blue as well as alpha.
        for (float component : colour)
            EXPECT_NEAR(component, 255.0f * c.factor, 1e-3f) << c.point;
    }
    EXPECT_NEAR(sfxStreamerFade(0.1f, 0.2f, 0.2f), 0.5f, 1e-5f);
    // With both fade lengths zero the factor is 1, not the result of a division by zero.
    EXPECT_FLOAT_EQ(sfxStreamerFade(0.5f, 0.0f, 0.0f), 1.0f);
}

TEST_F(SfxStaticStreamer, ScrollAdvancesOncePerFrameAndStaysInTheUnitRange)
{
    sfxSTATIC_STREAMER_DESC* desc =
        Streamer("fx_scroll", "sfx_static_streamer", std::string("speedTexU = 1.5\nspeedTexV = -0.25\n") + kWide);
    auto strip = Strip(desc, 2);
    const sfxSTREAMER_PASS pass{&m_driver, nullptr, 0, false};
    const float step = 0.1f;
    float expected = 0.0f;
    for (int frame = 1; frame <= 20; ++frame) {
        // The frame counter is what separates one frame from the next for the scroll: two draws
        // under the same number advance it once, though both pass the full time step.
        gsFRAME_STATE::SetFrameCounter(frame);
        // Two passes of one frame scroll once.
        strip->Draw(const_cast<sfxSTREAMER_PASS*>(&pass), nullptr, step);
        strip->Draw(const_cast<sfxSTREAMER_PASS*>(&pass), nullptr, step);
        // Adds 0.15 a frame and drops the whole part: the seventh frame reaches 1.05 and goes on
        // from 0.05.
        expected += 1.5f * step;
        expected -= float(int(expected));
        // Rounding may put one value just below 1 and the other just above 0. An offset of 0.99995
        // then counts as 0.00005, the shorter way round.
        const float off = std::fabs(strip->GetScrollU() - expected);
        EXPECT_LT(std::min(off, 1.0f - off), 1e-4f) << frame;   // on the circle: 0 and 1 meet
        EXPECT_GE(strip->GetScrollU(), 0.0f);
        EXPECT_LT(strip->GetScrollU(), 1.0f);
        EXPECT_GE(strip->GetScrollV(), 0.0f);
        // V scrolls backward by 0.025 a frame, and its range includes 1, unlike that of U.
        EXPECT_LE(strip->GetScrollV(), 1.0f);
    }
    // 20 frames of 0.1 s at 1.5 a second: 3 whole turns.
    const float turn = strip->GetScrollU();
    EXPECT_LT(std::min(turn, 1.0f - turn), 1e-3f);
    // The counter is global, so it is put back to 0 for the tests that follow.
    gsFRAME_STATE::SetFrameCounter(0);
}

TEST_F(SfxStaticStreamer, ShapesBuildTheirCountsAndAOnePointStrandNothing)
{
    // Four points make three segments. A cross has 4 vertices a point and two quads a segment: 16
    // vertices, 3 * 4 = 12 triangles. A star doubles both. "parts" makes one quad for each point.
    // A cylinder of 3 sides has rings of 4 vertices, and 3 segments * 3 sides * 2 = 18 triangles.
    // "triangle" has one vertex a point and n - 2 triangles.
    const struct {
        const char* shape;
        int32_t vertices;
        int32_t indices;
    } cases[] = {
        // Four points.
        {"cross", 16, 3 * 12},
        {"star", 32, 3 * 24},
        {"bb", 8, 3 * 6},
        {"parts", 16, 3 * 8},
        {"cylinder", 4 * 4, 3 * 2 * 3 * 3},
        {"triangle", 4, 3 * 2},
    };
    for (const auto& c : cases) {
        sfxSTATIC_STREAMER_DESC* desc = Streamer((std::string("fx_shape_") + c.shape).c_str(), "sfx_static_streamer",
                                                 std::string("segSubdivs = 3\nshape = \"") + c.shape + "\"\n" + kWide);
        auto strip = Strip(desc, 4);
        m3dCAMERA camera;
        // Level with the middle of the strand, which runs from x = 0 to 3. The view volume is not
        // built, so the billboard leaves out no point and its count is the full one.
        camera.SetPosition(1.5f, 0.0f, 10.0f);
        m_driver.GetDynGeom().ClearDraws();
        EXPECT_EQ(strip->BuildAndDraw(sfxSTREAMER_PASS{&m_driver, &camera, 0, false}), 1) << c.shape;
        ASSERT_EQ(Draws().size(), 1u) << c.shape;
        const vidIMM_DRAW_RECORD& draw = Draws()[0];
        EXPECT_EQ(draw.vertexCount, c.vertices) << c.shape;
        EXPECT_EQ(draw.indexCount, c.indices) << c.shape;
        EXPECT_EQ(draw.tag, vidMakeTag("SFXS")) << c.shape;
        // An index at or past the vertex count would name a vertex outside this draw.
        for (uint16_t index : draw.indices)
            EXPECT_LT(index, c.vertices) << c.shape;

        // One point has no segment. This holds for "parts" as well, although that shape makes a
        // quad for each point.
        auto single = Strip(desc, 1);
        m_driver.GetDynGeom().ClearDraws();
        EXPECT_EQ(single->BuildAndDraw(sfxSTREAMER_PASS{&m_driver, &camera, 0, false}), 0) << c.shape;
        EXPECT_TRUE(Draws().empty()) << c.shape;
    }
}

TEST_F(SfxStaticStreamer, CrossVerticesLieHalfTheWidthAroundThePoints)
{
    sfxSTATIC_STREAMER_DESC* desc = Streamer("fx_cross", "sfx_static_streamer", "width = [0, 2, 1, 2]\n");
    auto strip = Strip(desc, 3, 10.0f);
    // A cross does not turn to face the viewer, so it is built here without a camera.
    ASSERT_EQ(strip->BuildAndDraw(sfxSTREAMER_PASS{&m_driver, nullptr, 0, false}), 1);
    const vidIMM_DRAW_RECORD& draw = Draws()[0];
    ASSERT_EQ(draw.vertices.size(), size_t(draw.vertexCount) * sizeof(sfxSTREAMER_VERTEX));
    for (int32_t i = 0; i < draw.vertexCount; ++i) {
        sfxSTREAMER_VERTEX v;
        std::memcpy(&v, draw.vertices.data() + size_t(i) * sizeof(v), sizeof(v));
        // Four vertices belong to each point. Vertex 5 is on point 1: 10 along x, u = 0.5, and v =
        // 1 as the odd one of its pair.
        const float along = 10.0f * float(i / 4);
        EXPECT_NEAR(v.x, along, 1e-4f) << i;
        // The strand runs along x, so its width spreads only in y and z, and the distance from the
        // axis is the half width.
        EXPECT_NEAR(std::sqrt(v.y * v.y + v.z * v.z), 1.0f, 1e-4f) << i;   // half of width 2
        EXPECT_NEAR(v.u, 0.5f * float(i / 4), 1e-5f) << i;
        EXPECT_NEAR(v.v, float(i % 2), 1e-5f) << i;
        EXPECT_EQ(v.colour, 0xFFFFFFFFu) << i;
    }
}

TEST_F(SfxStaticStreamer, PassesAndViewsDecideWhetherItDraws)
{
    sfxSTATIC_STREAMER_DESC* plain = Streamer("fx_plain", "sfx_static_streamer", kWide);
    sfxSTATIC_STREAMER_DESC* distorting =
        Streamer("fx_distort", "sfx_static_streamer", std::string("isDistortion = true\n") + kWide);
    auto normal = Strip(plain, 2);
    auto distortion = Strip(distorting, 2);
    // Hidden in view 1 only. The distorting strip is left visible there, so the table can show
    // that hiding belongs to the single streamer.
    normal->HideInView(1);
    // A distorting streamer draws only in a distortion pass and a normal one only in the others.
    // The fifth row has the right pass for the normal strip, so it is the hidden view that stops
    // it.
    const struct {
        sfx_static_streamer* strip;
        int32_t view;
        bool distortionPass;
        bool draws;
    } cases[] = {
        {distortion.get(), 0, true, true}, {distortion.get(), 0, false, false}, {normal.get(), 0, false, true},
        {normal.get(), 0, true, false},    {normal.get(), 1, false, false},     {distortion.get(), 1, true, true},
    };
    for (const auto& c : cases) {
        m_driver.GetDynGeom().ClearDraws();
        sfxSTREAMER_PASS pass{&m_driver, nullptr, c.view, c.distortionPass};
        c.strip->DrawIfNeeded(&pass, nullptr, 0.0f);
        EXPECT_EQ(Draws().size(), c.draws ? 1u : 0u) << c.view << c.distortionPass;
    }
    EXPECT_FALSE(normal->IsHiddenInView(2));
    normal->HideAll();
    EXPECT_TRUE(normal->IsHiddenInView(2));
}

TEST_F(SfxStaticStreamer, EachBatchLocksTheScratchBuffersOnceAndNothingIsAllocatedPerFrame)
{
    sfxSTATIC_STREAMER_DESC* desc = Streamer("fx_batch", "sfx_static_streamer", kWide);
    auto strip = Strip(desc, 20);
    const sfxSTREAMER_PASS pass{&m_driver, nullptr, 0, false};
    // The driver counts locks over its whole life, so the test compares differences.
    const int32_t before = m_driver.GetScratchLocks();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(strip->BuildAndDraw(pass), 1);
    EXPECT_EQ(m_driver.GetScratchLocks() - before, 3);

    // After the first frame a frame allocates only what the recording
    // driver keeps of each draw: the same as a plain draw of that size.
    ASSERT_EQ(Draws().size(), 3u);
    // A copy, because clearing the list below would take the record away while its vertices and
    // indices are still being drawn from.
    const vidIMM_DRAW_RECORD kept = Draws()[0];
    m_driver.GetDynGeom().ClearDraws();
    int64_t at = dsHeapGetAllocationCount();
    m_driver.DrawTriangles(kept.vertices.data(), kept.vertexCount, kept.indices.data(), kept.indexCount / 3,
                           vidFORMAT_COLOURED, vidFORMAT_COLOURED_VARIANT, vidMakeTag("SFXS"));
    const int64_t plainDraw = dsHeapGetAllocationCount() - at;
    // Cleared before both measured draws, so the plain one and the streamer's start from an
    // equally empty list.
    m_driver.GetDynGeom().ClearDraws();
    at = dsHeapGetAllocationCount();
    EXPECT_EQ(strip->BuildAndDraw(pass), 1);
    // Equal counts mean that building the strand into the scratch buffers adds no allocation to
    // what recording the draw costs.
    EXPECT_EQ(dsHeapGetAllocationCount() - at, plainDraw);

    // A strand too long for the empty buffers is skipped.
    auto huge = Strip(desc, 2000);   // 8,000 vertices of a cross: over 6,250
    EXPECT_EQ(huge->BuildAndDraw(pass), 0);
}

}   // namespace

namespace {

TEST_F(SfxStaticStreamer, AFrameDrawsConsecutiveStreamersOfOneDescriptionInOneBatch)
{
    // The two descriptions have the same keys but are separate objects. Batches go by the
    // description itself, so the ray still breaks the run of beams.
    sfxSTATIC_STREAMER_DESC* beam = Streamer("fx_batch_beam", "sfx_static_streamer", kWide);
    sfxSTATIC_STREAMER_DESC* ray = Streamer("fx_batch_ray", "sfx_static_streamer", kWide);
    // Created in this order: three beams of 3 points, a ray, a beam.
    std::vector<std::unique_ptr<sfx_static_streamer>> strips;
    for (sfxSTATIC_STREAMER_DESC* desc : {beam, beam, beam, ray, beam}) {
        strips.push_back(Strip(desc, 3));
        // Only started streamers are drawn by sfxDrawStreamers; the order of starting here is the
        // order of drawing checked below.
        strips.back()->Start();
    }
    const sfxSTREAMER_PASS pass{&m_driver, nullptr, 0, false};
    const int32_t before = m_driver.GetScratchLocks();
    sfxDrawStreamers(pass, 0.0f);
    // The three beams share a batch; the ray and the last beam draw alone.
    ASSERT_EQ(Draws().size(), 3u);
    EXPECT_EQ(m_driver.GetScratchLocks() - before, 3);
    // Three points of a cross are 12 vertices, so the shared batch of three strands holds 36.
    const int32_t vertices[] = {3 * 12, 12, 12};
    for (size_t d = 0; d < 3; ++d) {
        const vidIMM_DRAW_RECORD& draw = Draws()[d];
        EXPECT_EQ(draw.vertexCount, vertices[d]) << d;
        // A strand of two segments has 8 triangles, or 24 indices. For the shared batch that is 36
        // / 12 * 24 = 72.
        EXPECT_EQ(draw.indexCount, vertices[d] / 12 * 3 * 8) << d;
        for (uint16_t index : draw.indices)
            EXPECT_LT(index, vertices[d]) << d;
    }
    // The second strand of the shared batch: its vertices follow the first's
    // and its indices name them.
    const vidIMM_DRAW_RECORD& shared = Draws()[0];
    // The first strand uses indices 0 to 23 and vertices 0 to 11, so index 24 opens the second
    // strand and has to be shifted by 12.
    EXPECT_EQ(shared.indices[3 * 8], 12u);
    for (const auto& strip : strips)
        EXPECT_EQ(strip->drawnViews, 1u);

    // So many strands of one description that they fill the buffers: each
    // batch holds as many whole strands as fit (6,250 vertices: 78 of 80).
    sfxSTATIC_STREAMER_DESC* many = Streamer("fx_batch_many", "sfx_static_streamer", kWide);
    // The earlier strips still exist, so they are stopped to leave only the crowd in the next
    // frame.
    for (auto& strip : strips)
        strip->Stop();
    std::vector<std::unique_ptr<sfx_static_streamer>> crowd;
    // Each strand has 20 * 4 = 80 vertices. 78 of them take 6,240; a 79th would need 6,320 and
    // does not fit, so the other 22 go into a second batch.
    for (int i = 0; i < 100; ++i) {
        crowd.push_back(Strip(many, 20));
        crowd.back()->Start();
    }
    m_driver.GetDynGeom().ClearDraws();
    sfxDrawStreamers(pass, 0.0f);
    ASSERT_EQ(Draws().size(), 2u);
    EXPECT_EQ(Draws()[0].vertexCount, 78 * 80);
    EXPECT_EQ(Draws()[1].vertexCount, 22 * 80);
}

TEST_F(SfxStaticStreamer, AShownSegmentDrawsWhileItRunsAndStopsAfterItsTime)
{
    sfxSTATIC_STREAMER_DESC* desc = Streamer("fx_tracer", "sfx_static_streamer", kWide);
    auto tracer = Strip(desc, 0);
    auto idle = Strip(desc, 2);   // never started: not drawn
    const sfxSTREAMER_PASS pass{&m_driver, nullptr, 0, false};
    sfxDrawStreamers(pass, 0.0f);
    EXPECT_TRUE(Draws().empty());

    tracer->ShowSegment(m3dV{0.0f, 1.0f, 0.0f}, m3dV{5.0f, 1.0f, 0.0f}, 0.2f);
    EXPECT_TRUE(tracer->IsRunning());
    EXPECT_EQ(tracer->PointCount(), 2);
    // The test does not commit the segment itself; ShowSegment leaves the end point with its full
    // share of the length.
    EXPECT_FLOAT_EQ(tracer->GetPoint(1).along, 1.0f);
    sfxDrawStreamers(pass, 0.0f);
    EXPECT_EQ(Draws().size(), 1u);
    // Updates of 0.15 s: still shown after the first, gone after the second.
    tracer->Update(nullptr, 0.15f);
    EXPECT_TRUE(tracer->IsRunning());
    // The time shown is counted by Update: 0.15 + 0.15 passes the 0.2 given. The draws in between
    // pass a time of 0.
    tracer->Update(nullptr, 0.15f);
    EXPECT_FALSE(tracer->IsRunning());
    m_driver.GetDynGeom().ClearDraws();
    sfxDrawStreamers(pass, 0.0f);
    EXPECT_TRUE(Draws().empty());
}

}   // namespace
