// The strand builder's vertices for a few strands and shapes against
// vertices written down once: a bent strand with a vertical segment, a
// repeated point and a width that changes along it, built as a cross, a
// star, a billboard and a cylinder. A rework of the builder for speed must
// give the same geometry within float precision. A billboard's culling of
// the points outside the view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/draw/vid_rend_driver.h"
#include "engine/fx/sfx_static_streamer.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/pass/vid_pass_registry.h"
#include "engine/pass/vid_pass_sfx.h"
#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_pass.h"
#include "tests/fx/sfx_test_support.h"

namespace {

// Strands are built through the real drawing path, and the recorded vertices are unpacked into
// this plain form for comparison. Desc makes a description with a material, Build lays the points
// over it, and Draw sends the strand to a driver of its own, returning the vertices and keeping
// the indices in m_lastIndices. The results are held against fixed tables, against another shape
// of the same strand, or against a second streamer given the same points. Build draws twice and
// returns the second result, so that frames kept between draws are tested too.
struct STRAND_TEST_VERTEX {
    float x, y, z, u, v;
    uint32_t colour;
};

// What the builder gave for the strand below, written down once (six
// decimals).
// clang-format off
const STRAND_TEST_VERTEX kStrandCross[] = {
    {0.000000f, 0.000000f, -0.250000f, 0.000000f, 0.000000f, 0xFFFFFFFFu},
    {0.000000f, 0.000000f, 0.250000f, 0.000000f, 1.000000f, 0xFFFFFFFFu},
    {0.111803f, -0.223607f, 0.000000f, 0.000000f, 0.000000f, 0xFFFFFFFFu},
    {-0.111803f, 0.223607f, 0.000000f, 0.000000f, 1.000000f, 0xFFFFFFFFu},
    {1.000000f, 0.500000f, -0.329289f, 0.158577f, 0.000000f, 0xFFFFFFFFu},
    {1.000000f, 0.500000f, 0.329289f, 0.158577f, 1.000000f, 0xFFFFFFFFu},
    {1.280110f, 0.326883f, 0.000000f, 0.158577f, 0.000000f, 0xFFFFFFFFu},
    {0.719890f, 0.673117f, 0.000000f, 0.158577f, 1.000000f, 0xFFFFFFFFu},
    {1.000000f, 2.500000f, 0.471124f, 0.442248f, 0.000000f, 0xFFFFFFFFu},
    {1.000000f, 2.500000f, -0.471124f, 0.442248f, 1.000000f, 0xFFFFFFFFu},
    {0.528876f, 2.500000f, 0.000000f, 0.442248f, 0.000000f, 0xFFFFFFFFu},
    {1.471124f, 2.500000f, 0.000000f, 0.442248f, 1.000000f, 0xFFFFFFFFu},
    {0.608001f, 2.500000f, -0.261333f, 0.442248f, 0.000000f, 0xFFFFFFFFu},
    {1.391999f, 2.500000f, 0.261333f, 0.442248f, 1.000000f, 0xFFFFFFFFu},
    {1.208023f, 2.214836f, -0.312035f, 0.442248f, 0.000000f, 0xFFFFFFFFu},
    {0.791977f, 2.785164f, 0.312035f, 0.442248f, 1.000000f, 0xFFFFFFFFu},
    {1.789642f, 3.000000f, -2.065971f, 0.707598f, 0.000000f, 0xFFFFFFFFu},
    {2.210358f, 3.000000f, -0.934029f, 0.707598f, 1.000000f, 0xFFFFFFFFu},
    {2.092951f, 2.404399f, -1.534548f, 0.707598f, 0.000000f, 0xFFFFFFFFu},
    {1.907049f, 3.595601f, -1.465452f, 0.707598f, 1.000000f, 0xFFFFFFFFu},
    {4.181902f, 3.000000f, -1.727607f, 1.000000f, 0.000000f, 0xFFFFFFFFu},
    {3.818098f, 3.000000f, -0.272393f, 1.000000f, 1.000000f, 0xFFFFFFFFu},
    {4.000000f, 2.250000f, -1.000000f, 1.000000f, 0.000000f, 0xFFFFFFFFu},
    {4.000000f, 3.750000f, -1.000000f, 1.000000f, 1.000000f, 0xFFFFFFFFu},
};
// clang-format on

// clang-format off
const STRAND_TEST_VERTEX kStrandStar[] = {
    {0.000000f, 0.000000f, -0.250000f, 0.000000f, 0.000000f, 0xFFFFFFFFu},
    {0.000000f, 0.000000f, 0.250000f, 0.000000f, 1.000000f, 0xFFFFFFFFu},
    {0.111803f, -0.223607f, 0.000000f, 0.250000f, 0.000000f, 0xFFFFFFFFu},
    {-0.111803f, 0.223607f, 0.000000f, 0.250000f, 1.000000f, 0xFFFFFFFFu},
    {0.079057f, -0.158114f, -0.176777f, 0.500000f, 0.000000f, 0xFFFFFFFFu},
    {-0.079057f, 0.158114f, 0.176777f, 0.500000f, 1.000000f, 0xFFFFFFFFu},
    {-0.079057f, 0.158114f, -0.176777f, 0.750000f, 0.000000f, 0xFFFFFFFFu},
    {0.079057f, -0.158114f, 0.176777f, 0.750000f, 1.000000f, 0xFFFFFFFFu},
    {1.000000f, 0.500000f, -0.329289f, 0.158577f, 0.000000f, 0xFFFFFFFFu},
    {1.000000f, 0.500000f, 0.329289f, 0.158577f, 1.000000f, 0xFFFFFFFFu},
    {1.280110f, 0.326883f, 0.000000f, 0.408577f, 0.000000f, 0xFFFFFFFFu},
    {0.719890f, 0.673117f, 0.000000f, 0.408577f, 1.000000f, 0xFFFFFFFFu},
    {1.198067f, 0.377588f, -0.232842f, 0.658577f, 0.000000f, 0xFFFFFFFFu},
    {0.801933f, 0.622412f, 0.232842f, 0.658577f, 1.000000f, 0xFFFFFFFFu},
    {0.801933f, 0.622412f, -0.232842f, 0.908577f, 0.000000f, 0xFFFFFFFFu},
    {1.198067f, 0.377588f, 0.232842f, 0.908577f, 1.000000f, 0xFFFFFFFFu},
    {1.000000f, 2.500000f, 0.471124f, 0.442248f, 0.000000f, 0xFFFFFFFFu},
    {1.000000f, 2.500000f, -0.471124f, 0.442248f, 1.000000f, 0xFFFFFFFFu},
    {0.528876f, 2.500000f, 0.000000f, 0.692248f, 0.000000f, 0xFFFFFFFFu},
    {1.471124f, 2.500000f, 0.000000f, 0.692248f, 1.000000f, 0xFFFFFFFFu},
    {0.666865f, 2.500000f, 0.333135f, 0.942248f, 0.000000f, 0xFFFFFFFFu},
    {1.333135f, 2.500000f, -0.333135f, 0.942248f, 1.000000f, 0xFFFFFFFFu},
    {1.333135f, 2.500000f, 0.333135f, 1.192248f, 0.000000f, 0xFFFFFFFFu},
    {0.666865f, 2.500000f, -0.333135f, 1.192248f, 1.000000f, 0xFFFFFFFFu},
    {0.608001f, 2.500000f, -0.261333f, 0.442248f, 0.000000f, 0xFFFFFFFFu},
    {1.391999f, 2.500000f, 0.261333f, 0.442248f, 1.000000f, 0xFFFFFFFFu},
    {1.208023f, 2.214836f, -0.312035f, 0.692248f, 0.000000f, 0xFFFFFFFFu},
    {0.791977f, 2.785164f, 0.312035f, 0.692248f, 1.000000f, 0xFFFFFFFFu},
    {0.869909f, 2.298358f, -0.405432f, 0.942248f, 0.000000f, 0xFFFFFFFFu},
    {1.130090f, 2.701642f, 0.405432f, 0.942248f, 1.000000f, 0xFFFFFFFFu},
    {0.575720f, 2.701642f, 0.035852f, 1.192248f, 0.000000f, 0xFFFFFFFFu},
    {1.424280f, 2.298358f, -0.035852f, 1.192248f, 1.000000f, 0xFFFFFFFFu},
    {1.789642f, 3.000000f, -2.065971f, 0.707598f, 0.000000f, 0xFFFFFFFFu},
    {2.210358f, 3.000000f, -0.934029f, 0.707598f, 1.000000f, 0xFFFFFFFFu},
    {2.092951f, 2.404399f, -1.534548f, 0.957598f, 0.000000f, 0xFFFFFFFFu},
    {1.907049f, 3.595601f, -1.465452f, 0.957598f, 1.000000f, 0xFFFFFFFFu},
    {1.916981f, 2.578847f, -1.924631f, 1.207598f, 0.000000f, 0xFFFFFFFFu},
    {2.083019f, 3.421153f, -1.075369f, 1.207598f, 1.000000f, 0xFFFFFFFFu},
    {1.785528f, 3.421153f, -1.875773f, 1.457598f, 0.000000f, 0xFFFFFFFFu},
    {2.214472f, 2.578847f, -1.124227f, 1.457598f, 1.000000f, 0xFFFFFFFFu},
    {4.181902f, 3.000000f, -1.727607f, 1.000000f, 0.000000f, 0xFFFFFFFFu},
    {3.818098f, 3.000000f, -0.272393f, 1.000000f, 1.000000f, 0xFFFFFFFFu},
    {4.000000f, 2.250000f, -1.000000f, 1.250000f, 0.000000f, 0xFFFFFFFFu},
    {4.000000f, 3.750000f, -1.000000f, 1.250000f, 1.000000f, 0xFFFFFFFFu},
    {4.128624f, 2.469670f, -1.514496f, 1.500000f, 0.000000f, 0xFFFFFFFFu},
    {3.871376f, 3.530330f, -0.485504f, 1.500000f, 1.000000f, 0xFFFFFFFFu},
    {4.128624f, 3.530330f, -1.514496f, 1.750000f, 0.000000f, 0xFFFFFFFFu},
    {3.871376f, 2.469670f, -0.485504f, 1.750000f, 1.000000f, 0xFFFFFFFFu},
};
// clang-format on

// clang-format off
const STRAND_TEST_VERTEX kStrandBillboard[] = {
    {0.110056f, -0.220113f, 0.044023f, 0.000000f, 0.000000f, 0xFFFFFFFFu},
    {-0.110056f, 0.220113f, -0.044023f, 0.000000f, 1.000000f, 0xFFFFFFFFu},
    {1.279809f, 0.327069f, 0.015252f, 0.158577f, 0.000000f, 0xFFFFFFFFu},
    {0.720191f, 0.672931f, -0.015252f, 0.158577f, 1.000000f, 0xFFFFFFFFu},
    {1.468786f, 2.500000f, -0.046879f, 0.442248f, 0.000000f, 0xFFFFFFFFu},
    {0.531214f, 2.500000f, 0.046879f, 0.442248f, 1.000000f, 0xFFFFFFFFu},
    {1.425330f, 2.300015f, -0.032534f, 0.442248f, 0.000000f, 0xFFFFFFFFu},
    {0.574670f, 2.699985f, 0.032534f, 0.442248f, 1.000000f, 0xFFFFFFFFu},
    {2.105595f, 2.405506f, -1.500000f, 0.707598f, 0.000000f, 0xFFFFFFFFu},
    {1.894405f, 3.594494f, -1.500000f, 0.707598f, 1.000000f, 0xFFFFFFFFu},
    {4.000000f, 2.250000f, -1.000000f, 1.000000f, 0.000000f, 0xFFFFFFFFu},
    {4.000000f, 3.750000f, -1.000000f, 1.000000f, 1.000000f, 0xFFFFFFFFu},
};
// clang-format on

// clang-format off
const STRAND_TEST_VERTEX kStrandCylinder[] = {
    {0.000000f, 0.000000f, -0.250000f, 0.000000f, 0.000000f, 0xFFFFFFFFu},
    {0.096825f, -0.193649f, 0.125000f, 0.000000f, 0.333333f, 0xFFFFFFFFu},
    {-0.096825f, 0.193649f, 0.125000f, 0.000000f, 0.666667f, 0xFFFFFFFFu},
    {0.000000f, 0.000000f, -0.250000f, 0.000000f, 1.000000f, 0xFFFFFFFFu},
    {1.000000f, 0.500000f, -0.329289f, 0.158577f, 0.000000f, 0xFFFFFFFFu},
    {1.242582f, 0.350076f, 0.164644f, 0.158577f, 0.333333f, 0xFFFFFFFFu},
    {0.757418f, 0.649924f, 0.164644f, 0.158577f, 0.666667f, 0xFFFFFFFFu},
    {1.000000f, 0.500000f, -0.329289f, 0.158577f, 1.000000f, 0xFFFFFFFFu},
    {1.000000f, 2.500000f, 0.471124f, 0.442248f, 0.000000f, 0xFFFFFFFFu},
    {0.591995f, 2.500000f, -0.235562f, 0.442248f, 0.333333f, 0xFFFFFFFFu},
    {1.408005f, 2.500000f, -0.235562f, 0.442248f, 0.666667f, 0xFFFFFFFFu},
    {1.000000f, 2.500000f, 0.471124f, 0.442248f, 1.000000f, 0xFFFFFFFFu},
    {0.608001f, 2.500000f, -0.261333f, 0.442248f, 0.000000f, 0xFFFFFFFFu},
    {1.376153f, 2.253041f, -0.139564f, 0.442248f, 0.333333f, 0xFFFFFFFFu},
    {1.015846f, 2.746959f, 0.400896f, 0.442248f, 0.666667f, 0xFFFFFFFFu},
    {0.608001f, 2.500000f, -0.261333f, 0.442248f, 1.000000f, 0xFFFFFFFFu},
    {1.789642f, 3.000000f, -2.065971f, 0.707598f, 0.000000f, 0xFFFFFFFFu},
    {2.185677f, 2.484195f, -1.246934f, 0.707598f, 0.333333f, 0xFFFFFFFFu},
    {2.024681f, 3.515805f, -1.187095f, 0.707598f, 0.666667f, 0xFFFFFFFFu},
    {1.789642f, 3.000000f, -2.065971f, 0.707598f, 1.000000f, 0xFFFFFFFFu},
    {4.181902f, 3.000000f, -1.727607f, 1.000000f, 0.000000f, 0xFFFFFFFFu},
    {3.909049f, 2.350481f, -0.636196f, 1.000000f, 0.333333f, 0xFFFFFFFFu},
    {3.909049f, 3.649519f, -0.636197f, 1.000000f, 0.666667f, 0xFFFFFFFFu},
    {4.181902f, 3.000000f, -1.727607f, 1.000000f, 1.000000f, 0xFFFFFFFFu},
};
// clang-format on

class SfxStrandBuilder : public sfx_test::SfxTest {
protected:
    void SetUp() override
    {
        SfxTest::SetUp();
        // Desc asks the effect pass for its parameters, so the passes have to be there before the
        // first strand is built.
        RegisterAllPasses();
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the draw data first, the base fixture's state
        // after it.
        ClearDrawData();
        SfxTest::TearDown();
    }

    // The strand's vertices in the shape, the camera at (2, 3, 10) looking
    // at the origin.
    std::vector<STRAND_TEST_VERTEX> Build(const char* shape)
    {
        // The third and fourth points are equal, which makes a segment of length zero. Both have u
        // = 0.442248 in the tables: 3.118034 of a total length of 7.050416.
        const m3dV points[] = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.5f, 0.0f},  {1.0f, 2.5f, 0.0f},
                               {1.0f, 2.5f, 0.0f}, {2.0f, 3.0f, -1.5f}, {4.0f, 3.0f, -1.0f}};
        m3dCAMERA camera;
        camera.SetPosition(2.0f, 3.0f, 10.0f);
        // The view volume is not built, so the billboard keeps all six points and its table has 12
        // vertices.
        camera.LookAt(m3dV{0.0f, 0.0f, 0.0f});
        // The width is 0.5 plus the share of the length. At the second point that is 0.5 +
        // 0.158577, and half of it is the 0.329289 seen in the tables.
        return Build(shape, "width = [0, 0.5, 1, 1.5]\n", std::vector<m3dV>(std::begin(points), std::end(points)),
                     camera);
    }

    // A description of the shape drawn through the effect pass.
    sfxSTATIC_STREAMER_DESC* Desc(const char* shape, const char* width, int sides = 3)
    {
        // The counter gives each call a name, and so a description, of its own. Tests change
        // description fields after drawing, and a shared one would carry those changes into the
        // next case.
        const std::string name = std::string("fx_strand_") + shape + "_" + std::to_string(m_made++);
        m_registry->DeriveDesc(
            name.c_str(), "sfx_static_streamer",
            Section("segSubdivs = " + std::to_string(sides) + "\nshape = \"" + shape + "\"\n" + width));
        auto* desc = dynamic_cast<sfxSTATIC_STREAMER_DESC*>(Effect(name.c_str()));
        // A fatal assertion returns without a value and cannot be used in a function that returns
        // one. The failure is recorded here and the null goes back to the caller to check.
        EXPECT_NE(desc, nullptr);
        if (!desc)
            return nullptr;
        vidMTL_PASS_LIST passes;
        // Without this pass the description would have no material that draws, and each strand
        // would come back empty.
        vidAppendPassRef(passes, vidPASS_INDEX_SFX, vidGetPass(vidPASS_INDEX_SFX)->CreateParams());
        desc->TakeMaterial(passes);
        return desc;
    }

    std::vector<STRAND_TEST_VERTEX> Build(const char* shape, const char* width, const std::vector<m3dV>& points,
                                          const m3dCAMERA& camera, int sides = 3)
    {
        sfxSTATIC_STREAMER_DESC* desc = Desc(shape, width, sides);
        if (!desc)
            return {};
        sfx_static_streamer strip(desc, dsSTRID("strand"));
        strip.Resize(int32_t(points.size()));
        for (size_t i = 0; i < points.size(); ++i)
            strip.SetPosition(int32_t(i), points[i]);
        strip.Commit();
        // The second draw of points left unchanged reads the frames kept.
        Draw(strip, camera);
        // The indices left in m_lastIndices are those of this second draw as well.
        return Draw(strip, camera);
    }

    // The strip's vertices in one draw of its own.
    std::vector<STRAND_TEST_VERTEX> Draw(sfx_static_streamer& strip, const m3dCAMERA& camera)
    {
        // A new driver for each draw: its list holds nothing from earlier draws, and the strand's
        // vertices start at index 0.
        vidREND_DRIVER driver;
        strip.BuildAndDraw(sfxSTREAMER_PASS{&driver, &camera, 0, false});
        std::vector<STRAND_TEST_VERTEX> out;
        // Cleared before the early return, so a strand that draws nothing leaves no indices of the
        // one before. The billboard wholly outside the view relies on this.
        m_lastIndices.clear();
        // No draw gives an empty result, which is a valid outcome: a strand of one point or one
        // culled entirely ends here.
        if (driver.GetDynGeom().Draws().size() != 1)
            return out;
        const vidIMM_DRAW_RECORD& draw = driver.GetDynGeom().Draws()[0];
        m_lastIndices = draw.indices;
        for (int32_t i = 0; i < draw.vertexCount; ++i) {
            sfxSTREAMER_VERTEX v;
            // The record holds raw bytes, so a vertex is copied out whole and then passed on field
            // by field. The comparisons do not depend on how sfxSTREAMER_VERTEX is laid out.
            std::memcpy(&v, draw.vertices.data() + size_t(i) * sizeof(v), sizeof(v));
            out.push_back(STRAND_TEST_VERTEX{v.x, v.y, v.z, v.u, v.v, v.colour});
        }
        return out;
    }

    std::vector<uint16_t> m_lastIndices;   // of the last strand built
    int m_made = 0;
};

TEST_F(SfxStrandBuilder, ShapesGiveTheVerticesWrittenDown)
{
    const struct {
        const char* shape;
        const STRAND_TEST_VERTEX* expected;
        size_t count;
    } cases[] = {
        {"cross", kStrandCross, std::size(kStrandCross)},
        {"star", kStrandStar, std::size(kStrandStar)},
        {"bb", kStrandBillboard, std::size(kStrandBillboard)},
        {"cylinder", kStrandCylinder, std::size(kStrandCylinder)},
    };
    // Six decimals written, the square roots within 2^-21: 2e-5 holds both
    // for coordinates of a few units.
    constexpr float kTolerance = 2e-5f;
    for (const auto& c : cases) {
        const std::vector<STRAND_TEST_VERTEX> built = Build(c.shape);
        // Stops the test on a wrong count, since the loop below reads the built vertices by the
        // table's index.
        ASSERT_EQ(built.size(), c.count) << c.shape;
        for (size_t i = 0; i < c.count; ++i) {
            const STRAND_TEST_VERTEX& e = c.expected[i];
            const STRAND_TEST_VERTEX& b = built[i];
            EXPECT_NEAR(b.x, e.x, kTolerance) << c.shape << " vertex " << i;
            EXPECT_NEAR(b.y, e.y, kTolerance) << c.shape << " vertex " << i;
            EXPECT_NEAR(b.z, e.z, kTolerance) << c.shape << " vertex " << i;
            EXPECT_NEAR(b.u, e.u, kTolerance) << c.shape << " vertex " << i;
            EXPECT_NEAR(b.v, e.v, kTolerance) << c.shape << " vertex " << i;
            // Colours are packed integers, so they are compared exactly, without a tolerance.
            EXPECT_EQ(b.colour, e.colour) << c.shape << " vertex " << i;
        }
    }
}

// A long strand (more points than the builders take at once, not a
// multiple of four, with a repeated point and a vertical run) built as a
// cross and a star lies on the rings of the same strand built as a
// cylinder of four and of eight sides: each point's vertices are its own
// frame's, whichever way the builder takes the frames.
TEST_F(SfxStrandBuilder, LongCrossesAndStarsLieOnTheCylindersRings)
{
    // A helix of radius 3 that rises 0.2 a point, so the direction differs from one segment to the
    // next.
    std::vector<m3dV> points;
    for (int i = 0; i < 45; ++i)
        points.push_back(m3dV{3.0f * std::cos(0.3f * float(i)), 0.2f * float(i), 3.0f * std::sin(0.3f * float(i))});
    // Makes the segment between points 9 and 10 one of length zero, which has no direction of its
    // own.
    points[10] = points[9];
    // Points 21 to 23 stand 1, 2 and 3 units straight above point 20. From point 24 on the strand
    // is back on the helix.
    for (int i = 21; i <= 23; ++i)
        points[size_t(i)] = m3dV{points[20].x, points[20].y + float(i - 20), points[20].z};
    m3dCAMERA camera;
    camera.SetPosition(2.0f, 3.0f, 10.0f);
    camera.LookAt(m3dV{0.0f, 0.0f, 0.0f});
    // Keys at 0, 0.5 and 1 with values 0.2, 1.0 and 0.4: the strand widens to its middle and
    // narrows again, so a vertex built with a neighbour's width would miss the ring.
    const char* const width = "width = [0, 0.2, 0.5, 1.0, 1, 0.4]\n";
    // The two edges of a ribbon are opposite places on the ring: two apart of four for the cross
    // (0 and 2, 1 and 3), four apart of eight for the star (0 and 4, 2 and 6, 1 and 5, 7 and 3).
    const struct {
        const char* shape;
        int sides;
        std::vector<size_t> onRing;   // each vertex of a point: its place on the point's ring
    } cases[] = {
        {"cross", 4, {0, 2, 1, 3}},
        {"star", 8, {0, 4, 2, 6, 1, 5, 7, 3}},
    };
    constexpr float kTolerance = 1e-4f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        const std::vector<STRAND_TEST_VERTEX> built = Build(c.shape, width, points, camera);
        const std::vector<STRAND_TEST_VERTEX> rings = Build("cylinder", width, points, camera, c.sides);
        const size_t perPoint = c.onRing.size();
        // A ring has one vertex more than it has sides: the last repeats the first position with v
        // = 1, which closes the texture.
        const size_t ring = size_t(c.sides) + 1;
        ASSERT_EQ(built.size(), perPoint * points.size());
        ASSERT_EQ(rings.size(), ring * points.size());
        for (size_t i = 0; i < points.size(); ++i)
            for (size_t k = 0; k < perPoint; ++k) {
                const STRAND_TEST_VERTEX& b = built[perPoint * i + k];
                const STRAND_TEST_VERTEX& r = rings[ring * i + c.onRing[k]];
                EXPECT_NEAR(b.x, r.x, kTolerance) << "point " << i << " vertex " << k;
                EXPECT_NEAR(b.y, r.y, kTolerance) << "point " << i << " vertex " << k;
                EXPECT_NEAR(b.z, r.z, kTolerance) << "point " << i << " vertex " << k;
                EXPECT_EQ(b.colour, r.colour) << "point " << i << " vertex " << k;
            }
        // Only the first vertex of each point is compared in u. A star shifts u by 0.25 from one
        // ribbon to the next, while a cylinder's ring has one u throughout.
        for (size_t i = 0; i < points.size(); ++i)
            EXPECT_NEAR(built[perPoint * i].u, rings[ring * i].u, kTolerance) << "point " << i;
    }
}

// The builder keeps each strand's frames from one draw to the next: every
// change of the points or the description between two draws gives what a
// strand of a kind derived from it (which makes its frames as it is drawn)
// gives from the same points, for one width either way and a varying one,
// the camera near and far.
TEST_F(SfxStrandBuilder, AStrandChangedBetweenTwoDrawsDrawsAsOneMadeAtTheDraw)
{
    // Adds nothing to the base. It serves as the reference because its type is not
    // sfx_static_streamer itself.
    class PLAIN_KIND : public sfx_static_streamer {
    public:
        using sfx_static_streamer::sfx_static_streamer;
    };
    const std::vector<m3dV> bent = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.5f, 0.0f},  {1.0f, 2.5f, 0.0f},
                                    {1.0f, 2.5f, 0.0f}, {2.0f, 3.0f, -1.5f}, {4.0f, 3.0f, -1.0f}};
    m3dCAMERA far;
    far.SetPosition(2.0f, 3.0f, 60.0f);
    far.LookAt(m3dV{0.0f, 0.0f, 0.0f});
    // This camera is within 3 units of part of the strand, the distance inside which a cross looks
    // at fading its alpha; the other one is far beyond it.
    m3dCAMERA near;
    near.SetPosition(1.0f, 1.0f, 1.5f);
    near.LookAt(m3dV{0.0f, 0.0f, 0.0f});
    const struct {
        const char* name;
        const m3dCAMERA& camera;
    } cameras[] = {{"far", far}, {"near", near}};
    // A constant width, the same with a negative sign, and one that grows along the strand.
    const char* const widths[] = {"width = [0, 0.4, 1, 0.4]\n", "width = [0, -0.4, 1, -0.4]\n",
                                  "width = [0, 0.5, 1, 1.5]\n"};
    using CHANGE = std::function<void(sfx_static_streamer&, sfxSTATIC_STREAMER_DESC&)>;
    const struct {
        const char* what;
        CHANGE change;
    } cases[] = {
        {"a point moved",
         [](sfx_static_streamer& s, sfxSTATIC_STREAMER_DESC&) {
             // Not committed, so the point moves while the shares of the length stay as they were.
             // The next case makes the same kind of change with a commit.
             s.SetPosition(2, {1.5f, 2.0f, 0.5f});
         }},
        {"a point moved and committed",
         [](sfx_static_streamer& s, sfxSTATIC_STREAMER_DESC&) {
             s.SetPosition(0, {-1.0f, 0.0f, 0.0f});
             s.Commit();
         }},
        {"points added",
         [](sfx_static_streamer& s, sfxSTATIC_STREAMER_DESC&) {
             // The strand has six points, so indices 6 to 8 are the new ones and get their
             // positions before the commit.
             s.Resize(9);
             for (int32_t i = 6; i < 9; ++i)
                 s.SetPosition(i, {4.0f + float(i), 3.0f, float(i % 2)});
             s.Commit();
         }},
        {"points taken away", [](sfx_static_streamer& s, sfxSTATIC_STREAMER_DESC&) { s.Resize(3); }},
        {"down to one point", [](sfx_static_streamer& s, sfxSTATIC_STREAMER_DESC&) { s.Resize(1); }},
        {"a share of the length set", [](sfx_static_streamer& s, sfxSTATIC_STREAMER_DESC&) { s.SetAlong(4, 0.3f); }},
        {"the points changed in place",
         [](sfx_static_streamer& s, sfxSTATIC_STREAMER_DESC&) {
             // Turns each position round the axes. The three components on the right are read
             // before the assignment, so no temporary is needed.
             s.ChangePoints([](dsVECTOR<sfxSTREAMER_POINT>& points) {
                 for (sfxSTREAMER_POINT& p : points)
                     p.position = m3dV{p.position.z, p.position.x, p.position.y};
             });
         }},
        {"a segment shown",
         [](sfx_static_streamer& s, sfxSTATIC_STREAMER_DESC&) {
             // Replaces the six points by two, so frames kept for the longer strand no longer fit
             // in number either.
             s.ShowSegment({0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 5.0f}, 1.0f);
         }},
        {"the texture factor", [](sfx_static_streamer& s, sfxSTATIC_STREAMER_DESC&) { s.SetFactor(3.0f); }},
        {"the shape a star", [](sfx_static_streamer&, sfxSTATIC_STREAMER_DESC& d) { d.shape = sfxSHAPE_STAR; }},
        {"the shape a cylinder",
         [](sfx_static_streamer&, sfxSTATIC_STREAMER_DESC& d) {
             d.shape = sfxSHAPE_CYLINDER;
             d.segSubdivs = 5;
         }},
        {"the shape a billboard", [](sfx_static_streamer&, sfxSTATIC_STREAMER_DESC& d) { d.shape = sfxSHAPE_BB; }},
        {"the description loaded again",
         [this](sfx_static_streamer&, sfxSTATIC_STREAMER_DESC& d) {
             // Loads new curves and a new shape into the description the strip already uses. The
             // strip itself is not told, so the builder has to notice the change from the
             // description.
             d.Load(Section("width = [0, 3, 1, 0.25]\ncolor = [0, 255, 0, 0, 255, 1, 0, 0, 255, 128]\n"
                            "transpEnd = 0.25\nshape = \"star\"\n"));
         }},
        {"the texture scales",
         [](sfx_static_streamer&, sfxSTATIC_STREAMER_DESC& d) {
             // Changes only the texture coordinates; the positions have to come out as before.
             d.scaleTexU = 0.5f;
             d.scaleTexV = 2.0f;
         }},
    };
    constexpr float kTolerance = 1e-5f;
    // Each combination makes its own description and strip, so a change made in one case cannot
    // reach another.
    for (const char* shape : {"cross", "star", "cylinder"})
        for (const char* width : widths)
            for (const auto& view : cameras)
                for (const auto& c : cases) {
                    SCOPED_TRACE(std::string(shape) + ", " + width + view.name + ", " + c.what);
                    sfxSTATIC_STREAMER_DESC* desc = Desc(shape, width, 5);
                    ASSERT_NE(desc, nullptr);
                    sfx_static_streamer strip(desc, dsSTRID("strand"));
                    strip.Resize(int32_t(bent.size()));
                    for (size_t i = 0; i < bent.size(); ++i)
                        strip.SetPosition(int32_t(i), bent[i]);
                    strip.Commit();
                    // The first draw after a change makes the frames as it
                    // goes, the second keeps them.
                    ASSERT_FALSE(Draw(strip, view.camera).empty());
                    // Requiring vertices here shows that there was a drawn strand to go stale.
                    // After the change an empty result is allowed, as with one point.
                    ASSERT_FALSE(Draw(strip, view.camera).empty());
                    c.change(strip, *desc);
                    // Drawn twice again after the change, so the result compared is the one that
                    // reads the frames kept since the change.
                    Draw(strip, view.camera);
                    const std::vector<STRAND_TEST_VERTEX> drawn = Draw(strip, view.camera);
                    // Uses the description already changed, so a change to the shape, the curves
                    // or the scales applies to both strands.
                    PLAIN_KIND general(desc, dsSTRID("general"));
                    // The points are taken with their shares of the length, and the reference is
                    // not committed. Where the case did not commit, both strands therefore have
                    // the same old shares.
                    const dsVECTOR<sfxSTREAMER_POINT> now = strip.Points();
                    general.ChangePoints([&](dsVECTOR<sfxSTREAMER_POINT>& points) { points.Assign(now); });
                    // The factor belongs to the streamer and is neither in its points nor in its
                    // description, so it has to be copied separately.
                    general.SetFactor(strip.GetFactor());
                    const std::vector<STRAND_TEST_VERTEX> expected = Draw(general, view.camera);
                    // For the strand cut down to one point both sides are empty, and the loop
                    // below has nothing to compare.
                    ASSERT_EQ(drawn.size(), expected.size());
                    for (size_t i = 0; i < drawn.size(); ++i) {
                        EXPECT_NEAR(drawn[i].x, expected[i].x, kTolerance) << "vertex " << i;
                        EXPECT_NEAR(drawn[i].y, expected[i].y, kTolerance) << "vertex " << i;
                        EXPECT_NEAR(drawn[i].z, expected[i].z, kTolerance) << "vertex " << i;
                        // Positions may differ by rounding between the two ways of making frames.
                        // Texture coordinates and colours have to be equal to the bit.
                        EXPECT_EQ(drawn[i].u, expected[i].u) << "vertex " << i;
                        EXPECT_EQ(drawn[i].v, expected[i].v) << "vertex " << i;
                        EXPECT_EQ(drawn[i].colour, expected[i].colour) << "vertex " << i;
                    }
                }
}

// A kind derived from the static streamer may change its points itself,
// past ChangePoints: its draws follow every change too.
TEST_F(SfxStrandBuilder, ADerivedKindThatChangesItsPointsItselfDrawsAsAFreshStrand)
{
    // Reaches the base's points directly, without SetPosition, Resize or ChangePoints, so none of
    // those calls can announce the change to the builder.
    class OWN_STRIP : public sfx_static_streamer {
    public:
        using sfx_static_streamer::sfx_static_streamer;
        void Grow(const m3dV& to)
        {
            // The points are changed under the streamer's own lock, since this code goes round the
            // methods that normally change them.
            m_lock.Enter();
            // Moves an existing point as well as adding one, so neither a new count nor a new
            // position alone accounts for the change.
            m_points[1].position = m3dV{0.5f, 2.0f, 0.0f};
            // The new point is given the full share of the length by hand, because no commit
            // follows to work the shares out.
            m_points.Push(sfxSTREAMER_POINT{to, 1.0f});
            m_lock.Leave();
        }
    };
    m3dCAMERA camera;
    camera.SetPosition(2.0f, 3.0f, 10.0f);
    camera.LookAt(m3dV{0.0f, 0.0f, 0.0f});
    sfxSTATIC_STREAMER_DESC* desc = Desc("cross", "width = [0, 0.5, 1, 0.5]\n");
    ASSERT_NE(desc, nullptr);
    OWN_STRIP strip(desc, dsSTRID("own"));
    strip.Resize(3);
    for (int32_t i = 0; i < 3; ++i)
        strip.SetPosition(i, m3dV{float(i), float(i * i), 0.0f});
    strip.Commit();
    // Three points of a cross are 12 vertices. The draw has to come before Grow, so that anything
    // the builder keeps is already out of date when the points change.
    ASSERT_EQ(Draw(strip, camera).size(), 12u);
    strip.Grow(m3dV{3.0f, 5.0f, 1.0f});
    const std::vector<STRAND_TEST_VERTEX> drawn = Draw(strip, camera);
    sfx_static_streamer fresh(desc, dsSTRID("fresh"));
    // The fresh strand gets the same points and shares and has never been drawn, so it cannot hold
    // anything from before the change.
    const dsVECTOR<sfxSTREAMER_POINT> now = strip.Points();
    fresh.ChangePoints([&](dsVECTOR<sfxSTREAMER_POINT>& points) { points.Assign(now); });
    const std::vector<STRAND_TEST_VERTEX> expected = Draw(fresh, camera);
    // Four points of a cross; a result still built from the old points would have 12 vertices.
    ASSERT_EQ(drawn.size(), 16u);
    ASSERT_EQ(expected.size(), 16u);
    for (size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(drawn[i].x, expected[i].x) << "vertex " << i;
        EXPECT_EQ(drawn[i].y, expected[i].y) << "vertex " << i;
        EXPECT_EQ(drawn[i].z, expected[i].z) << "vertex " << i;
    }
}

// A cross fades the alpha of its points within 3 units of the camera and
// less than half a unit in front of it, and only those: a strand near the
// camera, one around it whose points all lie farther, one far away.
TEST_F(SfxStrandBuilder, ACrossFadesOnlyThePointsJustInFrontOfTheCamera)
{
    m3dCAMERA camera;
    camera.SetPosition(0.0f, 0.0f, 0.0f);
    camera.LookAt(m3dV{0.0f, 0.0f, -1.0f});
    // The streamers' forward: the camera's z axis turned round.
    m3dV eye;
    m3dV up;
    m3dV right;
    m3dV back;
    // The axes are taken from the camera itself, so the points below are placed in its own
    // directions and do not depend on how LookAt picks up and right.
    camera.GetAxes(&eye, &up, &right, &back);
    const m3dV forward = back * -1.0f;
    std::vector<m3dV> passing;
    std::vector<m3dV> around;
    std::vector<m3dV> far;
    // Thirteen points from -6 to 6, so the value i is the point of index i + 6.
    for (int i = -6; i <= 6; ++i) {
        // A line across the view at depth 0.3. For i = 2 the distance is about 2.02, within 3
        // units; for i = 3 it is about 3.01, just outside. That leaves i = -2 to 2, which are the
        // indices 4 to 8.
        passing.push_back(right * float(i) + forward * 0.3f);
        // An arc of radius 5 round the camera: some points have a depth below half a unit, but
        // none is within 3 units, so depth alone must not fade them.
        around.push_back(right * (5.0f * std::cos(0.5f * float(i))) + forward * (5.0f * std::sin(0.5f * float(i))));
        far.push_back(right * float(i) + forward * 50.0f);
    }
    const struct {
        const char* what;
        const std::vector<m3dV>& points;
        // Both ends are included. From 1 to 0 is an empty range, so no point is expected to fade.
        int fadedFrom, fadedTo;   // the points faded, by index
    } cases[] = {
        {"passing just in front", passing, 4, 8},
        {"around the camera", around, 1, 0},
        {"far away", far, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<STRAND_TEST_VERTEX> built = Build("cross", "width = [0, 0.2, 1, 0.2]\n", c.points, camera);
        ASSERT_EQ(built.size(), 4 * c.points.size());
        for (size_t k = 0; k < built.size(); ++k) {
            const int point = int(k / 4);
            // The alpha is the top byte of the packed colour. Half of 255 is 127.5, and the
            // tolerance of 1 accepts rounding to either side.
            const uint32_t alpha = built[k].colour >> 24;
            // Depth 0.3 between the near plane's 0.1 and 0.5: half the alpha.
            if (point >= c.fadedFrom && point <= c.fadedTo)
                EXPECT_NEAR(double(alpha), 127.5, 1.0) << "vertex " << k;
            else
                EXPECT_EQ(alpha, 0xFFu) << "vertex " << k;
            // The fade touches the alpha only; the other three bytes stay full for faded points
            // too.
            EXPECT_EQ(built[k].colour & 0xFFFFFFu, 0xFFFFFFu) << "vertex " << k;
        }
    }
}

// A billboard leaves out the points whose segments on both sides lie
// wholly outside one plane of the view by more than half the width, and
// breaks the strip there; other shapes and a camera whose view volume was
// never built keep every point.
TEST_F(SfxStrandBuilder, ABillboardLeavesOutPointsWhoseSegmentsLieOutsideTheView)
{
    m3dCAMERA camera;
    camera.SetPosition(0.0f, 0.0f, 10.0f);
    camera.LookAt(m3dV{0.0f, 0.0f, 0.0f});
    // Culling needs this call: the camera at the end of the test goes without it and keeps its
    // points. It comes after the position and the direction are set, since the volume depends on
    // both.
    camera.BuildFrustum();
    const m3dV in = {0.0f, 0.0f, 0.0f};
    // The camera is 10 units from the origin, so points 1,000 and more to the side are far outside
    // its view.
    const m3dV out1 = {1000.0f, 0.0f, 0.0f};
    const m3dV out2 = {2000.0f, 0.0f, 0.0f};
    const m3dV out3 = {3000.0f, 0.0f, 0.0f};
    const char* const thin = "width = [0, 1, 1, 1]\n";
    // Half of this width is 2,500, more than the distance by which points at 1,000 and 2,000 lie
    // outside, so the strip may still reach into the view.
    const char* const wide = "width = [0, 5000, 1, 5000]\n";
    // A point stays when a segment on either side of it may be seen. In "leaving the view" the
    // point at 1,000 stays for its segment from the origin and the one at 2,000 goes: one quad, 2
    // triangles. In "out and back" only the middle point goes, leaving one quad on each side of
    // the gap, 4 triangles; a quad across the gap would make it 6.
    const struct {
        const char* what;
        const char* shape;
        const char* width;
        std::vector<m3dV> points;
        std::vector<float> keptX;   // the points kept, by x
        size_t triangles;
    } cases[] = {
        {"in view", "bb", thin, {in, {1.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}}, {0.0f, 1.0f, 2.0f}, 4},
        {"leaving the view", "bb", thin, {in, out1, out2, out3}, {0.0f, 1000.0f}, 2},
        {"out and back", "bb", thin, {in, out1, out2, out1, in}, {0.0f, 1000.0f, 1000.0f, 0.0f}, 4},
        {"wholly outside", "bb", thin, {out1, out2, out3}, {}, 0},
        {"outside by less than half the width", "bb", wide, {out1, out2}, {1000.0f, 2000.0f}, 2},
        {"a cross keeps them all", "cross", thin, {in, out1, out2, out3}, {0.0f, 1000.0f, 2000.0f, 3000.0f}, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<STRAND_TEST_VERTEX> built = Build(c.shape, c.width, c.points, camera);
        const size_t perPoint = std::string(c.shape) == "bb" ? 2 : 4;
        ASSERT_EQ(built.size(), perPoint * c.keptX.size());
        // The strands run along x and the width spreads across them, so a vertex has the x of its
        // point, which tells which points were kept.
        for (size_t k = 0; k < c.keptX.size(); ++k)
            EXPECT_NEAR(built[perPoint * k].x, c.keptX[k], 1.0f) << k;
        // These are the indices of the strand just built. For the culled strands the count shows
        // that the strip is broken at the gap; the vertices alone would not.
        EXPECT_EQ(m_lastIndices.size(), 3 * c.triangles);
        // No quad joins the points on either side of a gap.
        for (uint16_t index : m_lastIndices)
            EXPECT_LT(index, built.size());
    }
    // Before its view volume is built the camera culls nothing.
    m3dCAMERA unbuilt;
    unbuilt.SetPosition(0.0f, 0.0f, 10.0f);
    // The same three points gave nothing with the view volume built; here each of them has its 2
    // vertices.
    EXPECT_EQ(Build("bb", thin, {out1, out2, out3}, unbuilt).size(), 6u);
}

}   // namespace
