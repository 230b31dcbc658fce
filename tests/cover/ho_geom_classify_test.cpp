// The floor cover build on walls and a crate standing on a floor in a
// collision world: low and high cover, no floor in front, the corner rules
// at straight, outer and inner joints, the shortest open edge, and the
// tilt limit of corner candidates.
#include "engine/cover/ho_geom_classify.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/cover/ho_edge.h"
#include "engine/cover/ho_geom_db.h"
#include "engine/cover/ho_geom_rec.h"
#include "tests/cover/cover_mesh_support.h"

namespace {

using cover_test::BoxQuads;
using cover_test::QUAD;
using cover_test::WallQuad;

const char kFloorCover[] = "cdt_hideout_geometry\n\n";

// A wall over [z0, z1] in the plane x = x facing +x (or -x).
QUAD SideQuad(float x, float z0, float z1, float height, bool facingPlusX)
{
    if (facingPlusX)
        return {{x, 0, z1}, {x, 0, z0}, {x, height, z0}, {x, height, z1}};
    return {{x, 0, z0}, {x, 0, z1}, {x, height, z1}, {x, height, z0}};
}

class FloorCover : public ::testing::Test {
protected:
    hoGEOM_REC* Add(const std::vector<QUAD>& quads, const std::string& text = kFloorCover, bool floor = true)
    {
        if (floor && !m_floor) {
            m_world.Add({cover_test::GroundQuad(100.0f)}, "");
            m_floor = true;
        }
        m3dOBJECT* object = m_world.Add(quads, text);
        m_db.AddObject(object);
        return m_db.RecordOf(object, hoKIND_NORMAL);
    }
    // The record's edge whose middle frame has the up and out axes, at the
    // middle point's height.
    static hoEDGE* EdgeWith(const hoGEOM_REC* record, const m3dV& up, const m3dV& out, float height = -1.0f)
    {
        for (hoEDGE* edge : record->edges) {
            m3dMATR frame;
            edge->FrameAt(frame, edge->length * 0.5f, nullptr);
            const m3dV y = hoMatrixRow(frame, 1);
            const m3dV z = hoMatrixRow(frame, 2);
            if ((y - up).Length() < 0.01f && (z - out).Length() < 0.01f &&
                (height < 0.0f || std::fabs(frame.m[3][1] - height) < 0.01f))
                return edge;
        }
        return nullptr;
    }

    cover_test::COLLISION_WORLD m_world;
    hoGEOM_DB m_db;
    bool m_floor = false;
};

TEST_F(FloorCover, ACrateOnTheFloorGivesLowCoverAndTheHeightKeyOverrulesIt)
{
    struct CASE {
        std::string text;
        bool low;
    };
    const CASE cases[] = {
        {kFloorCover, true},
        {"cdt_hideout_geometry\nheight\nhigh\n\n", false},
        {"cdt_hideout_geometry\nheight\nLow\n\n", true},   // not "low": the probes decide
    };
    for (const CASE& c : cases) {
        cover_test::COLLISION_WORLD world;
        world.Add({cover_test::GroundQuad()}, "");
        m3dOBJECT* object = world.Add(BoxQuads({-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}), c.text);
        hoGEOM_DB db;
        db.AddObject(object);
        const hoGEOM_REC* crate = db.RecordOf(object, hoKIND_NORMAL);
        ASSERT_NE(crate, nullptr);
        for (const m3dV& out : {m3dV{0, 0, 1}, m3dV{0, 0, -1}, m3dV{1, 0, 0}, m3dV{-1, 0, 0}}) {
            const hoEDGE* top = EdgeWith(crate, {0, 1, 0}, out, 1.0f);
            ASSERT_NE(top, nullptr) << c.text << out.x << out.z;
            EXPECT_NE(top->flags & hoEDGE_VALID, 0) << c.text;
            EXPECT_EQ((top->flags & hoEDGE_LOW) != 0, c.low) << c.text;
        }
        // The top face's own edges lie over nothing a body stands on.
        EXPECT_EQ(EdgeWith(crate, {0, 0, 1}, {0, 1, 0}), nullptr);
    }
}

// A static object placed by its own matrix (turned a quarter about y and
// moved): its cover lies where its collision is, round the placed crate,
// and nothing stays at the untransformed place.
TEST_F(FloorCover, AStaticObjectsCoverFollowsItsOwnPlacement)
{
    m_world.Add({cover_test::GroundQuad()}, "");
    m3dOBJECT* object = m_world.Add(BoxQuads({-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}), kFloorCover);
    m3dMATR placed;
    placed.SetRotationYDeg(90.0f);
    placed.m[3][0] = 5.0f;
    placed.m[3][2] = 3.0f;
    object->AllocLocalMatrix() = placed;
    object->AllocWorldMatrix() = placed;
    m_db.AddObject(object);
    const hoGEOM_REC* crate = m_db.RecordOf(object, hoKIND_NORMAL);
    ASSERT_NE(crate, nullptr);
    const m3dV centre{5.0f, 1.0f, 3.0f};
    for (const m3dV& out : {m3dV{0, 0, 1}, m3dV{0, 0, -1}, m3dV{1, 0, 0}, m3dV{-1, 0, 0}}) {
        const hoEDGE* top = EdgeWith(crate, {0, 1, 0}, out, 1.0f);
        ASSERT_NE(top, nullptr) << out.x << out.z;
        EXPECT_NE(top->flags & hoEDGE_VALID, 0) << out.x << out.z;
        EXPECT_NE(top->flags & hoEDGE_LOW, 0) << out.x << out.z;
        m3dV middle;
        top->PointAt(middle, top->length * 0.5f);
        EXPECT_NEAR((middle - (centre + out * 0.5f)).Length(), 0.0f, 1e-3f) << out.x << out.z;
    }
    for (const hoEDGE* edge : crate->edges) {
        m3dV a, b;
        edge->Endpoints(a, b);
        EXPECT_GT(std::fmin(a.x, b.x), 4.4f);
    }
}

TEST_F(FloorCover, WithoutAFloorInFrontNoEdgeStays)
{
    const hoGEOM_REC* crate = Add(BoxQuads({-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}), kFloorCover, false);
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->EdgeCount(), 0);
}

TEST_F(FloorCover, CornersAtStraightOuterAndInnerJoints)
{
    // Two collinear quads of one wall: their top edges link at the shared
    // end with no corner offset.
    const hoGEOM_REC* straight = Add({WallQuad(0, 2, 1), WallQuad(2, 4, 1)});
    ASSERT_NE(straight, nullptr);
    std::vector<hoEDGE*> tops;
    for (hoEDGE* edge : straight->edges) {
        m3dMATR frame;
        edge->FrameAt(frame, edge->length * 0.5f, nullptr);
        if (frame.m[1][1] > 0.99f && frame.m[2][2] > 0.99f)
            tops.push_back(edge);
    }
    ASSERT_EQ(tops.size(), 2u);
    hoEDGE* left = tops[0]->Direction().x < 0 ? tops[0] : tops[1];
    m3dV a0, a1;
    left->Endpoints(a0, a1);
    if (a0.x + a1.x > 4.0f)   // the quad over [2, 4]: the other is the left one
        left = left == tops[0] ? tops[1] : tops[0];
    hoEDGE* right = left == tops[0] ? tops[1] : tops[0];
    EXPECT_EQ(left->NeighbourAt(true), right);
    EXPECT_EQ(right->NeighbourAt(false), left);
    EXPECT_EQ(left->endFlags[left->EndAt(true)] & (hoEND_CONNECTED | hoEND_OPEN), hoEND_CONNECTED);
    EXPECT_EQ(right->endFlags[right->EndAt(false)] & (hoEND_CONNECTED | hoEND_OPEN), hoEND_CONNECTED);
    EXPECT_NEAR(left->usableEnd, left->length, 1e-4f);

    // An outer corner: the front wall turns away round x = 12.
    const hoGEOM_REC* outer = Add({WallQuad(10, 12, 1), SideQuad(12, -2, 0, 1, true)});
    ASSERT_NE(outer, nullptr);
    const hoEDGE* front = EdgeWith(outer, {0, 1, 0}, {0, 0, 1}, 1.0f);
    ASSERT_NE(front, nullptr);
    const uint16_t outerEnd = front->endFlags[front->EndAt(true)];
    EXPECT_EQ(outerEnd & (hoEND_OUTER | hoEND_CONNECTED), hoEND_OUTER);

    // An inner corner: the front wall meets a wall facing back at x = 22.
    const hoGEOM_REC* inner = Add({WallQuad(20, 22, 1), SideQuad(22, 0, 2, 1, false)});
    ASSERT_NE(inner, nullptr);
    const hoEDGE* facing = EdgeWith(inner, {0, 1, 0}, {0, 0, 1}, 1.0f);
    ASSERT_NE(facing, nullptr);
    const uint16_t innerEnd = facing->endFlags[facing->EndAt(true)];
    EXPECT_EQ(innerEnd & (hoEND_OUTER | hoEND_CONNECTED), hoEND_CONNECTED);
    // The range stops short of the corner by the body's corner offset.
    EXPECT_LT(facing->usableEnd, facing->length);
}

TEST_F(FloorCover, AnOpenEdgeShorterThanPointSevenIsNoCover)
{
    for (const float width : {0.69f, 0.7f}) {
        const hoGEOM_REC* wall = Add({WallQuad(0, width, 1, 30.0f + width * 10.0f)});
        ASSERT_NE(wall, nullptr);
        EXPECT_EQ(EdgeWith(wall, {0, 1, 0}, {0, 0, 1}, 1.0f) != nullptr, width >= 0.7f) << width;
    }
}

// An edge of length 1 along x whose frame is turned about its own axis.
void Tilted(hoEDGE& edge, float degrees)
{
    const float r = degrees * 3.14159265f / 180.0f;
    m3dMATR frame;
    frame.SetIdentity();
    frame.m[1][1] = std::cos(r);
    frame.m[1][2] = std::sin(r);
    frame.m[2][1] = -std::sin(r);
    frame.m[2][2] = std::cos(r);
    edge.SetLocalFrame(frame);
    edge.length = 1.0f;
}

TEST(ChooseCorner, ACandidateTiltedUpToThirtyDegreesCountsBeyondItNot)
{
    for (const float tilt : {29.9f, 30.1f}) {
        hoEDGE edge(0, 1, 0);
        hoEDGE candidate(2, 3, 0);
        Tilted(edge, 0.0f);
        Tilted(candidate, tilt);
        edge.neighbours[edge.EndAt(true)].Push(&candidate);
        hoChooseCorner(edge, true);
        const uint16_t flags = edge.endFlags[edge.EndAt(true)];
        // Straight on (m = 180): linked; without the candidate: open.
        EXPECT_EQ(flags, tilt < 30.0f ? hoEND_CONNECTED : hoEND_OPEN) << tilt;
    }
}

}   // namespace
