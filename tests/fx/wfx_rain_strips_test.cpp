// Sprite strips: a trail object's strip, the two instance buffers (what a
// buffer holds, which one is written and which drawn, both busy), the
// scroll phase, and what the draw hands the device: the sprite mesh, the
// strip's constants and the records' layout.
#include "engine/fx/wfx_rain_strips.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "engine/obj/m3d_object.h"
#include "engine/video/vid_fvf_descr.h"
#include "tests/fx/wfx_rain_test_support.h"

namespace {

// A ribbon of two faces from x 0 to `length`: its vertices at u 0 (x = 0)
// and u 1 (x = length), two of each, which merge into two points.
m3dOBJECT* Ribbon(float length)
{
    m3dOBJECT* o = rain_test::Rect("trail", 0.0f, length, 0.0f, 0.2f, 1.0f);
    o->ResizeTexCoordSet(0, 4);
    const float u[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int32_t v = 0; v < 4; ++v)
        o->SetTexCoord(0, v, m3dV2{u[v], 0.0f});
    return o;
}

class RainStrips : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_tpl.spacing = 10.0f / 20.5f;   // 20 sprites along 10 m
        m_tpl.scrollTime = 0.5f;
        m_tpl.numShapeSprites = 4;
        m_ribbon = Ribbon(10.0f);
    }
    void TearDown() override { m3dOBJECT::DeleteTree(m_ribbon); }

    wfxSPLASH_TPL m_tpl;
    m3dOBJECT* m_ribbon = nullptr;
};

TEST_F(RainStrips, ARibbonGivesOneStripWithItsEndsAdded)
{
    wfxSTRIP strip;
    ASSERT_TRUE(wfxBuildStrip(*m_ribbon, strip));
    ASSERT_EQ(strip.points.size(), 4u);
    EXPECT_NEAR(strip.length, 10.0f, 1e-4f);
    EXPECT_NEAR(strip.points[1].position.x, 0.0f, 1e-5f);
    EXPECT_NEAR(strip.points[2].position.x, 10.0f, 1e-5f);
    EXPECT_NEAR(strip.points[0].position.x, -10.0f, 1e-4f);   // before the first
    EXPECT_NEAR(strip.points[3].position.x, 20.0f, 1e-4f);    // after the last
    // All vertices at one u: a single point, no strip.
    for (int32_t v = 0; v < 4; ++v)
        m_ribbon->SetTexCoord(0, v, m3dV2{0.5f, 0.0f});
    EXPECT_FALSE(wfxBuildStrip(*m_ribbon, strip));
}

// 20 sprites a placement: 25 placements fill 500 of the 512 records, the
// 26th is dropped. A buffer being drawn is not written; with both busy
// nothing is written, and the draw takes the newest complete buffer again.
TEST_F(RainStrips, TheBuffersHoldTwentyFivePlacementsAndTheNewestCompleteOneIsDrawn)
{
    wfxSTRIP_RENDERER r(m_tpl);
    r.BuildStrips({m_ribbon});
    ASSERT_EQ(r.Strips().size(), 1u);
    ASSERT_EQ(r.SpritesPerStrip(), 20);
    EXPECT_EQ(r.AcquireDrawBuffer(), -1);   // nothing complete yet
    m3dMATR m;
    m.SetTranslation(1.0f, 2.0f, 3.0f);
    r.BeginWrite();
    ASSERT_EQ(r.WriteIndex(), 0);
    for (int32_t p = 0; p < 30; ++p)
        r.Push(m, 200.0f);
    EXPECT_EQ(r.Buffer(0).placements, 25);
    EXPECT_EQ(r.Buffer(0).records[19].sprite, 19);
    EXPECT_EQ(r.Buffer(0).records[0].opacity, 200);
    EXPECT_FLOAT_EQ(r.Buffer(0).records[0].matrix[3], 1.0f);   // the position's x
    r.EndWrite();
    EXPECT_EQ(r.Buffer(0).stamp, 1);

    const int32_t drawn = r.AcquireDrawBuffer();
    ASSERT_EQ(drawn, 0);
    r.BeginWrite();
    EXPECT_EQ(r.WriteIndex(), 1);   // not the one being drawn
    r.Push(m, 255.0f);
    r.EndWrite();
    r.ReleaseDrawBuffer(drawn);
    r.BeginWrite();
    r.Push(m, 255.0f);
    r.EndWrite();
    const int32_t newest = r.Buffer(0).stamp > r.Buffer(1).stamp ? 0 : 1;

    r.SetBusy(0, true);
    r.SetBusy(1, true);
    r.BeginWrite();
    EXPECT_EQ(r.WriteIndex(), -1);
    r.Push(m, 255.0f);   // ignored
    r.EndWrite();
    r.SetBusy(0, false);
    r.SetBusy(1, false);
    EXPECT_EQ(r.AcquireDrawBuffer(), newest);
}

TEST_F(RainStrips, TheScrollPhaseRunsBackwardsWhenInverted)
{
    wfxSTRIP_RENDERER forward(m_tpl);
    EXPECT_NEAR(forward.ScrollPhase(0.75f), 1.5f, 1e-5f);
    EXPECT_NEAR(forward.ScrollPhase(2.25f), 0.5f, 1e-5f);   // 4.5 wrapped into [0, 4)
    m_tpl.invertDirection = true;
    wfxSTRIP_RENDERER backward(m_tpl);
    EXPECT_NEAR(backward.ScrollPhase(0.75f), -0.5f, 1e-5f);
}

}   // namespace

namespace {

TEST_F(RainStrips, TheDrawHandsOverTheSpriteMeshTheStripsConstantsAndTheRecordsAsTheyLie)
{
    wfxSTRIP_RENDERER r(m_tpl);
    r.BuildStrips({m_ribbon});
    // A sprite mesh of one quad: x, y and u kept, v over the 4 shapes.
    m3dOBJECT* sprite = rain_test::Rect("sprite", -0.1f, 0.1f, 0.0f, 0.2f, 0.0f);
    sprite->ResizeTexCoordSet(0, 4);
    for (int32_t v = 0; v < 4; ++v)
        sprite->SetTexCoord(0, v, m3dV2{float(v % 2), 1.0f});
    r.SetSpriteMesh(*sprite);
    EXPECT_TRUE(r.IsValid());
    ASSERT_EQ(r.SpriteVertices().size(), 4u);
    EXPECT_EQ(r.SpriteIndices().size(), size_t(3 * sprite->faceCount));
    for (size_t v = 0; v < 4; ++v)
        EXPECT_FLOAT_EQ(r.SpriteVertices()[v].v, 0.25f) << v;

    // The strip's head, then two rows a point.
    const std::vector<float>& constants = r.FillStripConstants(0, 0.75f);
    const wfxSTRIP& strip = r.Strips()[0];
    ASSERT_EQ(constants.size(), 4 * (2 * strip.points.size() + 1));
    EXPECT_EQ(constants[0], float(strip.points.size() - 2));
    EXPECT_EQ(constants[1], float(r.SpritesPerStrip()));
    EXPECT_EQ(constants[2], 0.75f);
    for (size_t p = 0; p < strip.points.size(); ++p) {
        EXPECT_EQ(constants[4 + 8 * p], strip.points[p].position.x) << p;
        EXPECT_EQ(constants[4 + 8 * p + 3], strip.points[p].weight) << p;
        EXPECT_EQ(constants[4 + 8 * p + 7], strip.points[p].u) << p;
    }
    EXPECT_TRUE(r.FillStripConstants(1, 0.0f).empty());   // no such strip

    // The format: the mesh's four floats in stream 0, the 52-byte records
    // in stream 15 (three rows of four floats, then the four bytes).
    vidFVF_TABLE table;
    vidSetFormatTable(&table);
    const vidFVF_DESCR* format = wfxStripFormat();
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->streamStride[0], sizeof(wfxSTRIP_VERTEX));
    EXPECT_EQ(format->streamStride[vidFVF_INSTANCE_STREAM], sizeof(wfxSTRIP_RECORD));
    const vidFVF_ELEMENT& bytes = format->elements[vidFVF_FIRST_TEXTURE + 4];
    EXPECT_EQ(bytes.stream, vidFVF_INSTANCE_STREAM);
    EXPECT_EQ(bytes.offset, offsetof(wfxSTRIP_RECORD, frame));
    EXPECT_EQ(format->elements[vidFVF_FIRST_TEXTURE + 3].offset, 32);
    vidSetFormatTable(nullptr);

    // Without a driver nothing is drawn, and the buffer is given back.
    m3dMATR m;
    m.SetIdentity();
    r.BeginWrite();
    r.Push(m, 255.0f);
    r.EndWrite();
    EXPECT_EQ(r.Draw(nullptr, 0.0f), 0);
    EXPECT_EQ(r.Buffer(0).busy, 0);
    EXPECT_EQ(r.AcquireDrawBuffer(), 0);
    m3dOBJECT::DeleteTree(sprite);
}

}   // namespace
