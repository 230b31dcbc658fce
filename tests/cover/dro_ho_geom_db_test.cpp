// The wall-hideout geometry: which objects feed which kind, the wall build
// (validation, exit and splinter objects, corner classification), edge
// markers, and the cache with its refusals.
#include "game/cover/dro_ho_geom_db.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/cover/ho_edge.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/fio/fio_file_mem.h"
#include "tests/cover/cover_mesh_support.h"

namespace {

using cover_test::BoxQuads;
using cover_test::GeometryText;
using cover_test::QUAD;
using cover_test::WallQuad;

std::vector<uint8_t> Saved(hoGEOM_DB& db)
{
    fioFILE_MEM file;
    EXPECT_TRUE(file.OpenWrite(0, fioFLAG_WRITE));
    db.SaveCache(file);
    EXPECT_TRUE(file.Close());
    return std::vector<uint8_t>(file.GetBuffer(), file.GetBuffer() + file.GetSize());
}

bool Loads(hoGEOM_DB& db, std::vector<uint8_t> bytes)
{
    fioFILE_MEM file;
    EXPECT_TRUE(file.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ));
    return db.Read(file);
}

int32_t CountEdges(const hoGEOM_REC& record, uint16_t flag)
{
    int32_t count = 0;
    for (const hoEDGE* edge : record.edges)
        count += (edge->flags & flag) != 0;
    return count;
}

class WallGeometry : public ::testing::Test {
protected:
    hoGEOM_REC* Wall(const std::vector<QUAD>& quads, const std::string& properties)
    {
        m_db.AddObject(m_world.Add(quads, properties));
        return m_db.WallTable().Count() ? m_db.WallTable().At(m_db.WallTable().Count() - 1) : nullptr;
    }

    cover_test::STATIC_WORLD m_world;
    hoGEOM_DB_GAME m_db;
};

TEST_F(WallGeometry, TheGeometryTypeDecidesWhichKindsAnObjectFeeds)
{
    struct CASE {
        const char* properties;
        int32_t normal, wln;
    };
    const std::string none = GeometryText("");
    const std::string normal = GeometryText("normal_g");
    const std::string zero = GeometryText("zero_g");
    const std::string exit = GeometryText("zero_g_exit");
    const std::string other = GeometryText("zero_gravity");
    const CASE cases[] = {
        {"", 0, 0},   // no block at all
        {"cdt_other\ngeomType\nzero_g\n\n", 0, 0},
        {normal.c_str(), 1, 0},
        {zero.c_str(), 0, 1},
        {exit.c_str(), 0, 1},
        {none.c_str(), 1, 1},
        {other.c_str(), 1, 1},
    };
    for (const CASE& c : cases) {
        cover_test::STATIC_WORLD world;
        hoGEOM_DB_GAME db;
        db.AddObject(world.Add(BoxQuads({0, 0, 0}, {1, 1, 1}), c.properties));
        EXPECT_EQ(db.NormalTable().Count(), c.normal) << c.properties;
        EXPECT_EQ(db.WallTable().Count(), c.wln) << c.properties;
        if (c.wln) {
            EXPECT_EQ(db.WallTable().At(0)->edges[0]->nameId, dsSTRID("wln"));
        }
    }
}

TEST_F(WallGeometry, ABoxGivesTwelveCreasesOfTwinsWithOuterCornersAtEveryEnd)
{
    hoGEOM_REC* record = Wall(BoxQuads({0, 0, 0}, {1, 1, 1}), GeometryText("zero_g"));
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->EdgeCount(), 24);   // the diagonals are flat inner lines and go
    for (const hoEDGE* edge : record->edges) {
        EXPECT_EQ(edge->flags & hoEDGE_VALID, hoEDGE_VALID);
        ASSERT_NE(edge->twin, nullptr);
        EXPECT_EQ(edge->twin->twin, edge);
        for (int32_t end = 0; end < 2; ++end)
            EXPECT_EQ(edge->endFlags[end], hoEND_OPEN | hoEND_OUTER) << "end " << end;
        EXPECT_FLOAT_EQ(edge->usableStart, 0.0f);
        EXPECT_FLOAT_EQ(edge->usableEnd, edge->length);
    }
    EXPECT_EQ(record->flags & hoREC_EXIT, 0);
}

TEST_F(WallGeometry, ExitAndSplinterObjectsSkipTheTestsTheyAreExemptFrom)
{
    // A wall with a strip 0.05 wide beside it: the strip's top and bottom
    // edges are too short (its sides lie within 0.1 of the wall's right side,
    // on the same plane, and go with it).
    const std::vector<QUAD> panel = {WallQuad(0, 1, 1), WallQuad(1, 1.05f, 1)};
    struct CASE {
        const char* what;
        std::string properties;
        int32_t edges;
        uint8_t recordFlags;
        bool corners;
    };
    const CASE cases[] = {
        {"wall", GeometryText("zero_g"), 3, 0, true},
        {"exit", GeometryText("zero_g_exit"), 5, hoREC_EXIT, false},
        {"splinter", GeometryText("zero_g", "isSplinter\nyes\n"), 3, hoREC_SPLINTER, false},
        {"splinter spelt otherwise", GeometryText("zero_g", "isSplinter\nYes\n"), 3, 0, true},
    };
    for (const CASE& c : cases) {
        cover_test::STATIC_WORLD world;
        hoGEOM_DB_GAME db;
        db.AddObject(world.Add(panel, c.properties));
        ASSERT_EQ(db.WallTable().Count(), 1) << c.what;
        const hoGEOM_REC* record = db.WallTable().At(0);
        EXPECT_EQ(record->EdgeCount(), c.edges) << c.what;
        EXPECT_EQ(CountEdges(*record, hoEDGE_VALID), c.edges) << c.what;
        EXPECT_EQ(record->flags, c.recordFlags) << c.what;
        int32_t flagged = 0;
        for (const hoEDGE* edge : record->edges)
            flagged += (edge->endFlags[0] | edge->endFlags[1]) != 0;
        EXPECT_EQ(flagged > 0, c.corners) << c.what;
    }
}

TEST_F(WallGeometry, CornersAreConnectedOuterOrInnerByTheTurnOfTheWall)
{
    // Two walls side by side: the top edges continue straight (180).
    hoGEOM_REC* straight = Wall({WallQuad(0, 1, 1), WallQuad(1, 2, 1)}, GeometryText("zero_g"));
    ASSERT_NE(straight, nullptr);
    // An inner corner: a wall facing +z and one facing -x meet at x = 1.
    const QUAD side = {{1, 0, 0}, {1, 0, 1}, {1, 1, 1}, {1, 1, 0}};
    hoGEOM_REC* inner = Wall({WallQuad(0, 1, 1), side}, GeometryText("zero_g"));
    ASSERT_NE(inner, nullptr);

    // The top edge of a wall: its frame's up (over the edge) is +y.
    auto topEdge = [](const hoGEOM_REC* record, float x) -> const hoEDGE* {
        for (const hoEDGE* edge : record->edges) {
            m3dMATR frame;
            edge->FrameAt(frame, edge->length * 0.5f, nullptr);
            if (frame.m[1][1] > 0.99f && std::fabs(frame.m[3][0] - x) < 0.01f)
                return edge;
        }
        return nullptr;
    };
    const hoEDGE* left = topEdge(straight, 0.5f);
    ASSERT_NE(left, nullptr);
    // Wound from +x to -x: end 0 at x = 1 touches the right wall's top edge.
    EXPECT_EQ(left->endFlags[0], hoEND_CONNECTED);
    EXPECT_EQ(left->endFlags[1], hoEND_OPEN);
    EXPECT_EQ(left->neighbours[0][0], topEdge(straight, 1.5f));
    EXPECT_NEAR(left->usableStart, 0.0f, 1e-4f);
    EXPECT_NEAR(left->usableEnd, left->length, 1e-4f);

    const hoEDGE* front = topEdge(inner, 0.5f);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->endFlags[0], hoEND_CONNECTED);
    // Shortened at the corner (end 0, distance = length) by the corner
    // offset 0.4 x tan(45 degrees); the open end keeps its bound.
    EXPECT_NEAR(front->usableStart, 0.0f, 1e-4f);
    EXPECT_NEAR(front->usableEnd, front->length - 0.4f, 1e-3f);
    // The side wall's top edge meets the corner at its end 1 (distance 0).
    const hoEDGE* sideTop = front->neighbours[0][0];
    EXPECT_EQ(sideTop->endFlags[1], hoEND_CONNECTED);
    EXPECT_NEAR(sideTop->usableStart, 0.4f, 1e-3f);
    EXPECT_NEAR(sideTop->usableEnd, sideTop->length, 1e-4f);
    // The shared upright: each side's outward normal points against the
    // other's up, so both fail the twin test and go.
    EXPECT_EQ(inner->EdgeCount(), 6);
}

TEST_F(WallGeometry, HostileTrianglesGiveNoEdgesAndBreakNothing)
{
    // One good wall quad (vertices 0-3), then triangles that must be passed
    // over: a NaN corner, an infinite one, a flat one, two equal corners, a
    // corner no vertex has; and a far-away quad whose cells are clamped.
    const float nan = std::nanf("");
    const float far = 1e7f;   // beyond the grid's cells on every axis
    const float huge = 1e30f;
    const m3dV vertices[] = {{0, 0, 0},       {1, 0, 0},           {1, 1, 0},           {0, 1, 0},
                             {nan, 0, 0},     {INFINITY, 0, 0},    {2, 0, 0},           {3, 0, 0},
                             {far, far, far}, {far + 2, far, far}, {far, far + 2, far}, {huge, huge, huge},
                             {huge, -huge, 0}};
    const int32_t faces[][3] = {{0, 1, 2}, {0, 2, 3},  {0, 1, 4},  {0, 1, 5},  {1, 6, 7},
                                {1, 1, 2}, {0, 1, 99}, {8, 9, 10}, {11, 12, 0}};
    m3dOBJECT* object = cover_test::QuadObject({}, GeometryText("zero_g"), 0);
    object->CreateGeometry();
    object->ResizePositions(int32_t(std::size(vertices)));
    for (int32_t i = 0; i < int32_t(std::size(vertices)); ++i)
        object->SetVertex(i, vertices[i]);
    object->ResizeFaces(int32_t(std::size(faces)));
    for (int32_t f = 0; f < int32_t(std::size(faces)); ++f)
        for (int32_t k = 0; k < 3; ++k)
            object->SetFaceVertexIndex(f, k, faces[f][k]);
    const int32_t live = hoEdgeLiveCount();
    {
        hoGEOM_REC_WLN record;
        record.Attach(nullptr, object, false);
        record.ExtractEdges();
        // The quad's four sides, the far triangle's three (the huge one's
        // normal overflows: it is passed over too).
        EXPECT_EQ(record.EdgeCount(), 7);
        for (const hoEDGE* edge : record.edges)
            EXPECT_TRUE(std::isfinite(edge->length));
        record.Build();
        for (const hoEDGE* edge : record.edges) {
            EXPECT_TRUE(std::isfinite(edge->usableStart));
            EXPECT_TRUE(std::isfinite(edge->usableEnd));
        }
    }
    EXPECT_EQ(hoEdgeLiveCount(), live);
    m3dOBJECT::Destroy(object);
}

TEST_F(WallGeometry, AnEdgeFoldingBackOnItselfKeepsAFiniteUsableRange)
{
    // Two walls back to back: at their shared top corner each top edge's
    // neighbour runs back along it.
    const QUAD front = WallQuad(0, 1, 1);
    const QUAD back = {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    hoGEOM_REC* record = Wall({front, back}, GeometryText("zero_g"));
    ASSERT_NE(record, nullptr);
    for (const hoEDGE* edge : record->edges) {
        EXPECT_TRUE(std::isfinite(edge->usableStart));
        EXPECT_TRUE(std::isfinite(edge->usableEnd));
    }
    // And it goes through the cache, which refuses what is not finite.
    hoGEOM_DB_GAME other;
    EXPECT_TRUE(Loads(other, Saved(m_db)));
}

// Edges of a record of their own with hand-made frames: the end 1 of `edge`
// at the origin, neighbours whose outward axes turn by the given angles.
struct CORNER_FIXTURE {
    explicit CORNER_FIXTURE(const std::vector<float>& turns)
    {
        edge = new hoEDGE_WLN(0, 1, 0);
        edge->owner = &record;
        edge->length = 1.0f;
        edge->usableEnd = 1.0f;
        m3dMATR frame;
        frame.SetIdentity();
        frame.SetTranslation(-1.0f, 0.0f, 0.0f);   // end 1 at the origin
        edge->SetLocalFrame(frame);
        record.edges.Push(edge);
        for (float turn : turns) {
            hoEDGE_WLN* next = new hoEDGE_WLN(1, 2, 1);
            next->owner = &record;
            next->length = 1.0f;
            m3dMATR turned;
            turned.SetRotationYDeg(turn);
            next->SetLocalFrame(turned);
            record.edges.Push(next);
            edge->neighbours[1].Push(next);
        }
    }
    hoGEOM_REC_WLN record;
    hoEDGE_WLN* edge = nullptr;
};

TEST(WallCorners, TheSmallestTurnWinsAndTheEarlierStaysOnATie)
{
    struct CASE {
        std::vector<float> turns;
        int32_t chosen;   // index of the neighbour moved to the front
    };
    const CASE cases[] = {
        {{0.0f}, 0},         {{30.0f, 0.0f}, 1},
        {{0.0f, 30.0f}, 0},  {{20.0f, -20.0f}, -1},   // one turns each way: the smaller v
        {{10.0f, 10.0f}, 0},                          // a tie: the earlier
    };
    for (const CASE& c : cases) {
        CORNER_FIXTURE fixture(c.turns);
        std::vector<float> v;
        for (hoEDGE* n : fixture.edge->neighbours[1]) {
            m3dMATR mine;
            m3dMATR theirs;
            fixture.edge->FrameAt(mine, 0.0f, nullptr);
            n->FrameAt(theirs, 0.0f, nullptr);
            v.push_back(
                m3dV::SignedAngleAroundAxisDeg(hoMatrixRow(theirs, 2), hoMatrixRow(mine, 2), hoMatrixRow(mine, 1)) +
                180.0f);
        }
        int32_t expected = c.chosen;
        if (expected < 0)
            expected = v[0] < v[1] ? 0 : 1;
        hoEDGE* want = fixture.edge->neighbours[1][expected];
        hoGEOM_REC_WLN::ClassifyEnd(*fixture.edge, 1);
        EXPECT_EQ(fixture.edge->neighbours[1][0], want) << c.turns.size() << " " << c.turns[0];
    }
}

TEST(WallCorners, AnEndWithoutANeighbourWithinEightyDegreesOfTiltIsOpen)
{
    CORNER_FIXTURE fixture({});
    hoGEOM_REC_WLN::ClassifyEnd(*fixture.edge, 1);
    EXPECT_EQ(fixture.edge->endFlags[1], hoEND_OPEN);

    CORNER_FIXTURE tilted({0.0f});
    m3dMATR frame;
    frame.SetRotationXDeg(85.0f);
    tilted.edge->neighbours[1][0]->SetLocalFrame(frame);
    hoGEOM_REC_WLN::ClassifyEnd(*tilted.edge, 1);
    EXPECT_EQ(tilted.edge->endFlags[1], hoEND_OPEN);
}

// --- the cache --------------------------------------------------------------------------------

class WallCache : public WallGeometry {
protected:
    void SetUp() override
    {
        Wall(BoxQuads({0, 0, 0}, {1, 1, 1}), GeometryText("zero_g", "protection\n0.5\n"));
        Wall({WallQuad(0, 1, 1), WallQuad(1, 2, 1)}, GeometryText(""));
        m_bytes = Saved(m_db);
    }
    std::vector<uint8_t> m_bytes;
};

TEST_F(WallCache, WrittenReadAndWrittenAgainGivesTheSameBytes)
{
    ASSERT_GT(m_bytes.size(), 100u);
    hoGEOM_DB_GAME other;
    ASSERT_TRUE(Loads(other, m_bytes));
    EXPECT_TRUE(other.IsLoaded());
    ASSERT_EQ(other.WallTable().Count(), 2);
    ASSERT_EQ(other.NormalTable().Count(), 1);
    EXPECT_FLOAT_EQ(other.WallTable().At(0)->protection, 0.5f);
    const hoEDGE* edge = other.WallTable().At(0)->edges[0];
    EXPECT_EQ(edge->nameId, dsSTRID("wln"));
    EXPECT_NE(edge->twin, nullptr);
    EXPECT_EQ(Saved(other), m_bytes);
}

TEST_F(WallCache, ACacheOfAnotherVersionOrKindIsRefusedAndTheGeometryBuiltAnew)
{
    hoGEOM_DB base;   // the engine's own: version 24, normal set first
    const std::vector<uint8_t> engineBytes = Saved(base);
    const std::vector<uint8_t> wrongKind = [this] {
        std::vector<uint8_t> bytes = m_bytes;
        bytes[4] = 1;
        return bytes;
    }();
    for (const std::vector<uint8_t>* bytes : {&engineBytes, &wrongKind}) {
        hoGEOM_DB_GAME other;
        EXPECT_FALSE(Loads(other, *bytes));
        EXPECT_EQ(other.WallTable().Count(), 0);
        fioFILE_MEM file;
        std::vector<uint8_t> copy = *bytes;
        ASSERT_TRUE(file.OpenBuffer(copy.data(), int32_t(copy.size()), fioFLAG_READ));
        EXPECT_TRUE(hoLoadHideoutGeometry(&file));
        EXPECT_FALSE(other.IsLoaded());
        EXPECT_TRUE(other.IsBuilt());
        EXPECT_EQ(other.WallTable().Count(), 2);
    }
}

TEST_F(WallCache, EveryTruncationIsRefused)
{
    for (size_t size = 0; size < m_bytes.size(); ++size) {
        hoGEOM_DB_GAME other;
        const int32_t live = hoEdgeLiveCount();
        EXPECT_FALSE(Loads(other, std::vector<uint8_t>(m_bytes.begin(), m_bytes.begin() + long(size)))) << size;
        EXPECT_EQ(other.WallTable().Count() + other.NormalTable().Count(), 0) << size;
        EXPECT_EQ(hoEdgeLiveCount(), live) << size;
    }
}

TEST_F(WallCache, HostileCountsIndicesAndFloatsAreRefused)
{
    // The first set: version 4, kind 1, count 4, then the first record:
    // index 2, flags 1, protection 4, enabled 1, edge count 4, its edges.
    auto patched = [this](size_t at, const void* value, size_t bytes) {
        std::vector<uint8_t> copy = m_bytes;
        std::memcpy(copy.data() + at, value, bytes);
        return copy;
    };
    const int32_t hugeCount = 0x7FFFFFFF;
    const int32_t negative = -1;
    const int16_t noObject = 77;
    const int16_t minusOne = -1;
    const float nan = std::nanf("");
    const float infinity = INFINITY;
    struct CASE {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const CASE cases[] = {
        {"record count beyond the bytes", patched(5, &hugeCount, 4)},
        {"negative record count", patched(5, &negative, 4)},
        {"an index no object has", patched(9, &noObject, 2)},
        {"index -1", patched(9, &minusOne, 2)},
        {"NaN protection", patched(12, &nan, 4)},
        {"infinite protection", patched(12, &infinity, 4)},
        {"edge count beyond the bytes", patched(17, &hugeCount, 4)},
        {"NaN edge length", patched(21 + 12, &nan, 4)},
    };
    for (const CASE& c : cases) {
        hoGEOM_DB_GAME other;
        EXPECT_FALSE(Loads(other, c.bytes)) << c.what;
        EXPECT_EQ(other.WallTable().Count(), 0) << c.what;
    }
    // The first edge's links (its twin first) follow every record of the set.
    size_t links = 9;
    for (const hoGEOM_REC* record : m_db.WallTable())
        links += 12 + 78 * size_t(record->EdgeCount());
    const int32_t noEdge = 9999;
    const int32_t validTwin = 1;
    const int32_t itself = 0;
    hoGEOM_DB_GAME other;
    EXPECT_FALSE(Loads(other, patched(links, &noEdge, 4)));
    EXPECT_FALSE(Loads(other, patched(links, &itself, 4)));          // the first edge its own twin
    EXPECT_FALSE(Loads(other, patched(links + 4, &hugeCount, 4)));   // neighbours at end 0
    EXPECT_TRUE(Loads(other, patched(links, &validTwin, 4)));        // the layout is as counted
}

}   // namespace
