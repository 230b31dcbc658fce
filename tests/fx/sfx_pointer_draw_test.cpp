// The pointer's drawing: its vertex list drawn as a streamer strand through
// the description's material, one batch, nothing for fewer than two
// vertices, in the right views and passes only.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "engine/draw/vid_rend_driver.h"
#include "engine/fx/sfx_pointer.h"
#include "engine/pass/vid_pass_registry.h"
#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_pass.h"
#include "tests/fx/sfx_test_support.h"

namespace {

// A pointer whose vertices the test places.
class TEST_POINTER : public sfxPOINTER {
public:
    using sfxPOINTER::sfxPOINTER;
    // n vertices 2 apart along x, u = i, v 0.25, alpha 0.5 at the last.
    void Place(int32_t n, int32_t inUse)
    {
        // The lock covers both the resize and the new count, so a thread that takes the same lock
        // sees the list and m_vertexCount change together.
        std::lock_guard<std::recursive_mutex> hold(sfxEffectsLock());
        m_vertices.Resize(n);
        for (int32_t i = 0; i < n; ++i) {
            m_vertices[i].position = m3dV{2.0f * float(i), 1.0f, 0.0f};
            m_vertices[i].u = float(i);
            m_vertices[i].v = 0.25f;
            // The half-opaque vertex is the last placed, not the last in use: with 6 placed and 3
            // in use it is never drawn.
            m_vertices[i].alpha = i == n - 1 ? 0.5f : 1.0f;
        }
        // Kept apart from the list's length, so a test can leave placed vertices unused or claim
        // more than there are.
        m_vertexCount = inUse;
    }
};

// Tests send placed vertices through BuildAndDraw() or sfxDrawStreamers() into m_driver and read
// the result back with Draws() and VertexOf(). gtest builds a new fixture, and so a new driver,
// for each test.
class SfxPointerDraw : public sfx_test::SfxTest {
protected:
    void SetUp() override
    {
        SfxTest::SetUp();
        // Pointer() calls through vidGetPass(vidPASS_INDEX_SFX), so the passes must be registered
        // before a test body runs.
        RegisterAllPasses();
        ASSERT_TRUE(sfxRegisterPointer());
    }
    void TearDown() override
    {
        ClearDrawData();
        SfxTest::TearDown();
    }

    // A pointer of a new description under "sfx_pointer", drawing through
    // the effect pass.
    std::unique_ptr<TEST_POINTER> Pointer(const char* name, const std::string& text)
    {
        m_registry->DeriveDesc(name, "sfx_pointer", Section(text));
        auto* desc = dynamic_cast<sfxPOINTER_DESC*>(Effect(name));
        // The cast gives null for a missing description or one of another kind; the tests assert
        // on the null pointer returned.
        if (!desc)
            return nullptr;
        vidMTL_PASS_LIST passes;
        vidAppendPassRef(passes, vidPASS_INDEX_SFX, vidGetPass(vidPASS_INDEX_SFX)->CreateParams());
        desc->TakeMaterial(passes);
        return std::make_unique<TEST_POINTER>(desc, dsSTRID(name));
    }

    const std::vector<vidIMM_DRAW_RECORD>& Draws() { return m_driver.GetDynGeom().Draws(); }

    static sfxSTREAMER_VERTEX VertexOf(const vidIMM_DRAW_RECORD& draw, int32_t i)
    {
        sfxSTREAMER_VERTEX v;
        // The record holds its vertices as raw bytes. Copying them out avoids reading a vertex
        // through a pointer of the wrong type or alignment. The index is not checked, so i must
        // stay below draw.vertexCount.
        std::memcpy(&v, draw.vertices.data() + size_t(i) * sizeof(v), sizeof(v));
        return v;
    }

    vidREND_DRIVER m_driver;
};

TEST_F(SfxPointerDraw, TheVerticesInUseDrawAsOneStrandAndFewerThanTwoNothing)
{
    // Colour keys: time, then alpha, red, green, blue.
    auto pointer = Pointer("fx_ptr", "width = [0, 2, 1, 2]\ncolor = [0, 255, 200, 100, 50, 1, 255, 200, 100, 50]\n");
    ASSERT_NE(pointer, nullptr);
    const sfxSTREAMER_PASS pass{&m_driver, nullptr, 0, false};
    const struct {
        int32_t placed;
        int32_t inUse;
        // The points drawn are the smaller of placed and inUse: {6, 3} draws 3, {2, 7} draws 2,
        // and {4, 1} draws nothing although four are placed.
        int32_t batches;
    } cases[] = {{5, 5, 1}, {6, 3, 1}, {2, 2, 1}, {1, 1, 0}, {4, 1, 0}, {0, 0, 0}, {2, 7, 1}};
    for (const auto& c : cases) {
        pointer->Place(c.placed, c.inUse);
        m_driver.GetDynGeom().ClearDraws();
        // The lock count runs on from case to case, so only its growth is compared: one lock for a
        // batch, none when nothing is drawn.
        const int32_t locks = m_driver.GetScratchLocks();
        EXPECT_EQ(pointer->BuildAndDraw(pass), c.batches) << c.placed << " " << c.inUse;
        ASSERT_EQ(Draws().size(), size_t(c.batches)) << c.placed << " " << c.inUse;
        EXPECT_EQ(m_driver.GetScratchLocks() - locks, c.batches);
        // Without a batch there is no record, and Draws()[0] below would read past the end.
        if (c.batches == 0)
            continue;
        // A cross: two vertex pairs a point, two quads a segment per ribbon.
        const int32_t n = std::min(c.placed, c.inUse);
        const vidIMM_DRAW_RECORD& draw = Draws()[0];
        // For n = 3 this means 12 vertices and 24 indices, 12 for each of the two segments.
        EXPECT_EQ(draw.vertexCount, 4 * n);
        EXPECT_EQ(draw.indexCount, 3 * 4 * (n - 1));
        EXPECT_EQ(draw.tag, vidMakeTag("SFXS"));
        for (uint16_t index : draw.indices)
            EXPECT_LT(index, 4 * n);
        for (int32_t i = 0; i < draw.vertexCount; ++i) {
            const sfxSTREAMER_VERTEX v = VertexOf(draw, i);
            // Each run of four vertices belongs to one point: vertices 8 to 11 are point 2, at x =
            // 4 and u = 2.
            const int32_t point = i / 4;
            EXPECT_NEAR(v.x, 2.0f * float(point), 1e-4f) << i;
            // Only the distance from the line y = 1, z = 0 is checked, so the test does not depend
            // on which way the ribbons of the cross face.
            EXPECT_NEAR(std::hypot(v.y - 1.0f, v.z), 1.0f, 1e-4f) << i;   // half of width 2
            EXPECT_NEAR(v.u, float(point), 1e-6f) << i;
            // Even vertices keep the placed 0.25 and odd ones get 1.25, one full texture width
            // across the ribbon.
            EXPECT_NEAR(v.v, 0.25f + float(i % 2), 1e-6f) << i;
            // The colour curve's colour, the alpha of the last placed
            // vertex halving all four where it is in use.
            const float opacity = point == c.placed - 1 ? 0.5f : 1.0f;
            // Alpha sits in the top byte, then red, green and blue, each cut to a whole number. At
            // opacity 0.5 the bytes are 127, 100, 50 and 25.
            const uint32_t want = uint32_t(255.0f * opacity) << 24 | uint32_t(200.0f * opacity) << 16 |
                                  uint32_t(100.0f * opacity) << 8 | uint32_t(50.0f * opacity);
            EXPECT_EQ(v.colour, want) << i;
        }
    }
}

TEST_F(SfxPointerDraw, FadesTheEndsOverTheTransparentFractions)
{
    auto pointer = Pointer("fx_ptr_fade", "width = [0, 1, 1, 1]\ntranspStart = 0.5\ntranspEnd = 0.5\n");
    ASSERT_NE(pointer, nullptr);
    pointer->Place(5, 5);
    ASSERT_EQ(pointer->BuildAndDraw(sfxSTREAMER_PASS{&m_driver, nullptr, 0, false}), 1);
    const vidIMM_DRAW_RECORD& draw = Draws()[0];
    // Places 0, 0.25, 0.5, 0.75, 1: fades 0, 0.5, 1, 0.5, 0 (the last also
    // at half opacity).
    const float fades[] = {0.0f, 0.5f, 1.0f, 0.5f, 0.0f};
    for (int32_t point = 0; point < 5; ++point) {
        const uint32_t alpha = VertexOf(draw, 4 * point).colour >> 24;
        // Half of 255 is 127.5, which a byte cannot hold, hence the tolerance of 1. The last
        // point's own half opacity does not show here, since its fade is already 0.
        EXPECT_NEAR(float(alpha), 255.0f * fades[point], 1.0f) << point;
    }
}

TEST_F(SfxPointerDraw, DrawsOnlyWhileRunningInItsViewsAndItsKindOfPass)
{
    auto plain = Pointer("fx_ptr_plain", "width = [0, 1, 1, 1]\n");
    auto distorting = Pointer("fx_ptr_distort", "isDistortion = true\nwidth = [0, 1, 1, 1]\n");
    auto noMaterial = Pointer("fx_ptr_none", "width = [0, 1, 1, 1]\n");
    ASSERT_TRUE(plain && distorting && noMaterial);
    // Taking an empty list replaces the pass that Pointer() gave this description. The pointer
    // still gets started below, so it shows that running without a material draws nothing.
    const_cast<sfxPOINTER_DESC*>(noMaterial->PointerDesc())->TakeMaterial(vidMTL_PASS_LIST());
    for (TEST_POINTER* p : {plain.get(), distorting.get(), noMaterial.get()})
        p->Place(3, 3);

    // Not started: sfxDrawStreamers passes them over.
    sfxDrawStreamers(sfxSTREAMER_PASS{&m_driver, nullptr, 0, false}, 0.0f);
    EXPECT_TRUE(Draws().empty());
    plain->Start();
    distorting->Start();
    noMaterial->Start();
    // Hides only the plain pointer; the distorting one must still draw in view 1, as the last case
    // expects.
    plain->HideInView(1);
    const struct {
        bool distortionPass;
        int32_t view;
        size_t draws;
        TEST_POINTER* which;
    } cases[] = {
        {false, 0, 1, plain.get()},
        {false, 1, 0, nullptr},
        {true, 0, 1, distorting.get()},
        {true, 1, 1, distorting.get()},
    };
    for (const auto& c : cases) {
        m_driver.GetDynGeom().ClearDraws();
        // All three pointers are running, so a count of 1 also proves that the other two were
        // passed over.
        sfxDrawStreamers(sfxSTREAMER_PASS{&m_driver, nullptr, c.view, c.distortionPass}, 0.0f);
        EXPECT_EQ(Draws().size(), c.draws) << c.view << c.distortionPass;
    }
    EXPECT_TRUE(plain->IsHiddenInView(1));
    EXPECT_FALSE(plain->IsHiddenInView(0));
    plain->Stop();
    m_driver.GetDynGeom().ClearDraws();
    sfxDrawStreamers(sfxSTREAMER_PASS{&m_driver, nullptr, 0, false}, 0.0f);
    EXPECT_TRUE(Draws().empty());
}

}   // namespace
