// The wall moves' searches on walls, a box, an exit panel and a crate in a
// collision world of static objects: the held wall is never a jump's
// target, exit records by move type and gravity, a cylinder hit behind a
// nearer ray hit, the strafe check, type 19, the aim at a small object's
// centre, the player's up-axis rule, turning back, the flip and the side
// probe.
#include "game/cover/dro_ho_wln_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/cover/ho_geom_rec.h"
#include "engine/cover/ho_user.h"
#include "engine/os/dbg_debug.h"
#include "game/cover/dro_cover_registration.h"
#include "game/cover/dro_hideout_sys.h"
#include "game/cover/dro_ho_geom_db.h"
#include "game/cover/dro_ho_wln_hideout.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/cover/cover_mesh_support.h"

namespace {

using cover_test::BoxQuads;
using cover_test::GeometryText;
using cover_test::QUAD;
using cover_test::WallQuad;

bool gGravityOn = false;
m3dV TestGravity(const m3dV&) { return gGravityOn ? m3dV{0.0f, -9.8f, 0.0f} : m3dV{0.0f, 0.0f, 0.0f}; }

std::vector<std::string> gLog;
void KeepLine(void*, const char* channel, const char* line)
{
    if (std::string(channel) == droHO_SEARCH_CHANNEL)
        gLog.emplace_back(line);
}

// The frame of an edge at its middle.
m3dMATR Middle(const hoEDGE* edge)
{
    m3dMATR frame;
    edge->FrameAt(frame, edge->length * 0.5f, nullptr);
    return frame;
}

bool Near(const m3dV& a, const m3dV& b) { return (a - b).Length() < 0.01f; }

// A query of the move type from the place along the direction, up +y.
hoEDGE_QUERY MoveQuery(uint8_t type, const m3dV& from, const m3dV& forward)
{
    hoEDGE_QUERY query;
    query.queryType = type;
    query.position = query.wantedPosition = from;
    query.forward = query.wantedForward = forward;
    query.searchDistance = 10.0f;
    return query;
}

class WallMoves : public ::testing::Test {
protected:
    void SetUp() override
    {
        gGravityOn = false;
        gLog.clear();
        droSetCoverGravitySource(&TestGravity);
        dbgSetChannelLogSink(&KeepLine);
    }
    void TearDown() override
    {
        dbgSetChannelLogSink(nullptr);
        droSetCoverGravitySource(nullptr);
    }
    // A static object; with a geometry type, its records (the wall one
    // returned).
    hoGEOM_REC* Add(const std::vector<QUAD>& quads, const char* type)
    {
        m3dOBJECT* object = m_world.Add(quads, type ? GeometryText(type) : "");
        if (!type)
            return nullptr;
        m_db.AddObject(object);
        return m_db.RecordOf(object, hoKIND_WLN);
    }
    // The valid edge of the record whose middle frame has these y and z axes.
    static hoEDGE* EdgeWith(const hoGEOM_REC* record, const m3dV& y, const m3dV& z)
    {
        for (hoEDGE* edge : record->edges) {
            const m3dMATR frame = Middle(edge);
            if ((edge->flags & hoEDGE_VALID) && Near(hoMatrixRow(frame, 1), y) && Near(hoMatrixRow(frame, 2), z))
                return edge;
        }
        return nullptr;
    }
    bool Logged(const char* text) const
    {
        for (const std::string& line : gLog)
            if (line == text)
                return true;
        return false;
    }

    cover_test::COLLISION_WORLD m_world;
    hoGEOM_DB_GAME m_db;
};

// The player's entry in wall cover (weightless, hoQUERY_WALL) asks the
// game's hideout system for the zero-gravity entry: a wall hideout on the
// weightless wall ahead, which the candidate carries.
TEST_F(WallMoves, AWallCoverEntryFindsTheWeightlessWallThroughTheHideoutSystem)
{
    const hoGEOM_REC* wall = Add({WallQuad(0, 4, 2)}, "zero_g");
    ASSERT_NE(wall, nullptr);
    dro_hideout_sys system;
    system.InstallEntrySearch();
    hoENTRY_QUERY entry;
    entry.flags |= hoQUERY_WALL;
    entry.SetDirection({2, 1, 3}, {0, 0, -1}, {0, 1, 0}, 0);
    entry.hasRay = false;
    std::unique_ptr<hoCANDIDATE> candidate(hoHIDEOUT_SYS::Search(entry));
    ASSERT_NE(candidate, nullptr);
    ASSERT_NE(candidate->place.GetEdge(), nullptr);
    EXPECT_EQ(candidate->place.GetEdge()->Owner(), wall);
    EXPECT_EQ(wall->Kind(), hoKIND_WLN);
    // Under gravity and out of wall cover, the floor entry finds no floor
    // cover there.
    gGravityOn = true;
    entry.flags = 0;
    std::unique_ptr<hoCANDIDATE> floor(hoHIDEOUT_SYS::Search(entry));
    EXPECT_EQ(floor, nullptr);
}

TEST_F(WallMoves, AJumpNeverLandsOnTheHeldWall)
{
    const hoGEOM_REC* wall = Add({WallQuad(0, 4, 2)}, "zero_g");
    ASSERT_NE(wall, nullptr);
    hoEDGE* top = EdgeWith(wall, {0, 1, 0}, {0, 0, 1});
    ASSERT_NE(top, nullptr);
    for (const bool held : {false, true}) {
        hoEDGE_QUERY query = MoveQuery(droMOVE_JUMP, {2, 1, 3}, {0, 0, -1});
        if (held)
            query.current.Set(top, 1.0f);
        hoEDGE_REF found;
        EXPECT_EQ(droSearchWallMove(query, found), !held) << held;
        if (!held) {
            ASSERT_FALSE(found.IsEmpty());
            EXPECT_EQ(found.GetEdge()->Owner(), wall);
        }
    }
}

TEST_F(WallMoves, AnExitRecordIsTakenByTypeSixteenEvenUnderGravityAndRefusedByTypeTwelve)
{
    const hoGEOM_REC* exit = Add({WallQuad(0, 4, 2)}, "zero_g_exit");
    ASSERT_NE(exit, nullptr);
    // The engine's search names an object without records, so that only
    // the casts can find the panel.
    m3dOBJECT* elsewhere = m_world.Add({WallQuad(50, 51, 1, 50)}, "");
    struct CASE {
        uint8_t type;
        bool gravity, found;
        const char* log;
    };
    const CASE cases[] = {
        {droMOVE_EXIT_JUMP, true, true, nullptr},
        {droMOVE_EXIT_JUMP, false, true, nullptr},
        {droMOVE_JUMP, false, false, "Hideout is only for ZeroG exit"},
        {droMOVE_JUMP, true, false, "ShootRay&ShootCyl didn't find hideout"},
    };
    for (const CASE& c : cases) {
        gGravityOn = c.gravity;
        gLog.clear();
        hoEDGE_QUERY query = MoveQuery(c.type, {2, 1, 3}, {0, 0, -1});
        query.searchObject = elsewhere;
        hoEDGE_REF found;
        EXPECT_EQ(droSearchWallMove(query, found), c.found) << int(c.type) << c.gravity;
        if (c.found) {
            EXPECT_EQ(found.GetEdge()->Owner(), exit);
        }
        if (c.log) {
            EXPECT_TRUE(Logged(c.log)) << c.log;
        }
    }
}

TEST_F(WallMoves, ACylinderHitBehindANearerSolidRayHitFails)
{
    // The wall lies beside the line of the jump: only the cylinder (1.5)
    // reaches it.
    const hoGEOM_REC* wall = Add({WallQuad(3, 6, 2)}, "zero_g");
    ASSERT_NE(wall, nullptr);
    hoEDGE_REF found;
    ASSERT_TRUE(droSearchWallMove(MoveQuery(droMOVE_JUMP, {2, 1, 3}, {0, 0, -1}), found));
    EXPECT_EQ(found.GetEdge()->Owner(), wall);
    // A thin solid panel across the line, 1 ahead, which the sphere passes.
    m3dOBJECT* panel = m_world.Add({WallQuad(1.5f, 2.5f, 2, 2)}, "");
    m_world.Collision().sweepPasses = panel;
    EXPECT_FALSE(droSearchWallMove(MoveQuery(droMOVE_JUMP, {2, 1, 3}, {0, 0, -1}), found));
    EXPECT_TRUE(found.IsEmpty());
}

TEST_F(WallMoves, TheStrafeCheckWantsOneUnitAndAClearLine)
{
    const hoGEOM_REC* wall = Add({WallQuad(0, 8, 2)}, "zero_g");
    ASSERT_NE(wall, nullptr);
    hoEDGE* top = EdgeWith(wall, {0, 1, 0}, {0, 0, 1});
    ASSERT_NE(top, nullptr);
    const hoEDGE_REF from(top, 1.0f);
    EXPECT_FALSE(droStrafeCheck(from, hoEDGE_REF(top, 1.5f)));   // 0.5 apart
    EXPECT_TRUE(droStrafeCheck(from, hoEDGE_REF(top, 5.0f)));
    EXPECT_FALSE(droStrafeCheck(from, hoEDGE_REF()));
    // A panel across the line one unit out from the wall.
    m_world.Add({{{4, 1, 0.5f}, {4, 1, 1.5f}, {4, 3, 1.5f}, {4, 3, 0.5f}}}, "");
    EXPECT_FALSE(droStrafeCheck(from, hoEDGE_REF(top, 5.0f)));
}

TEST_F(WallMoves, TypeNineteenNeverFindsAnEdgeAndOtherTypesKeepTheResult)
{
    const hoGEOM_REC* wall = Add({WallQuad(0, 4, 2)}, "zero_g");
    ASSERT_NE(wall, nullptr);
    hoEDGE* top = EdgeWith(wall, {0, 1, 0}, {0, 0, 1});
    hoEDGE_REF found(top, 1.0f);
    EXPECT_FALSE(droSearchWallMove(MoveQuery(droMOVE_NONE, {2, 1, 1}, {0, 0, -1}), found));
    EXPECT_TRUE(found.IsEmpty());
    found.Set(top, 1.0f);
    EXPECT_TRUE(droSearchWallMove(MoveQuery(7, {2, 1, 1}, {0, 0, -1}), found));
    EXPECT_EQ(found.GetEdge(), top);
}

TEST_F(WallMoves, ALoneObjectSmallerThanSevenIsAimedAtItsCentre)
{
    hoGEOM_REC* crate = Add(BoxQuads({5, 0, 0}, {6, 1, 1}), "zero_g");
    hoGEOM_REC* big = Add(BoxQuads({-20, 0, -20}, {-12, 8, -12}), "zero_g");
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(big, nullptr);
    const hoEDGE_QUERY query = MoveQuery(droMOVE_JUMP_NEAR, {0, 0.5f, 0.5f}, {0, 0, -1});
    struct CASE {
        std::vector<hoGEOM_REC*> candidates;
        bool marked;
        m3dV aim;
    };
    const CASE cases[] = {
        {{crate}, false, {1, 0, 0}},         // the centre (5.5, 0.5, 0.5)
        {{crate}, true, {0, 0, -1}},         // marked: the query's aim
        {{big}, false, {0, 0, -1}},          // too big
        {{crate, big}, false, {0, 0, -1}},   // not alone
    };
    for (const CASE& c : cases) {
        crate->flags = c.marked ? hoREC_MARKED : 0;
        droSTANDARD_WALL_SCORER scorer;
        for (hoGEOM_REC* record : c.candidates)
            scorer.candidates.Push(record);
        ASSERT_TRUE(scorer.CanSearch(query));
        EXPECT_TRUE(Near(scorer.Aim(), c.aim)) << scorer.Aim().x << " " << scorer.Aim().z;
    }
}

TEST_F(WallMoves, APlayerQueryTurningTheUpAxisPastFortyFiveScoresAThousandTimesWorse)
{
    const hoGEOM_REC* wall = Add({WallQuad(0, 4, 2)}, "zero_g");
    hoEDGE* top = EdgeWith(wall, {0, 1, 0}, {0, 0, 1});
    ASSERT_NE(top, nullptr);
    hoEDGE_QUERY query = MoveQuery(droMOVE_JUMP_NEAR, {2, 1, 1}, {0, 0, -1});
    const float tilt = 50.0f * 3.14159265f / 180.0f;
    query.up = {std::sin(tilt), std::cos(tilt), 0.0f};
    droSTANDARD_WALL_SCORER scorer;
    scorer.candidates.Push(const_cast<hoGEOM_REC*>(wall));
    ASSERT_TRUE(scorer.CanSearch(query));
    hoSCORE_RESULT npc;
    scorer.Score(npc, top, query, query.position);
    query.flags |= hoQF_PLAYER;
    hoSCORE_RESULT player;
    scorer.Score(player, top, query, query.position);
    ASSERT_TRUE(npc.valid);
    ASSERT_TRUE(player.valid);
    EXPECT_NEAR(player.score, npc.score * 1000.0f, npc.score);
    // The penalty is the edge's own: an upright query scored next is not
    // made worse by it.
    hoEDGE_QUERY upright = query;
    upright.up = {0, 1, 0};
    hoSCORE_RESULT alone;
    droSTANDARD_WALL_SCORER fresh;
    fresh.candidates.Push(const_cast<hoGEOM_REC*>(wall));
    ASSERT_TRUE(fresh.CanSearch(upright));
    fresh.Score(alone, top, upright, upright.position);
    hoSCORE_RESULT after;
    scorer.Score(after, top, upright, upright.position);
    EXPECT_FLOAT_EQ(after.score, alone.score);
    // A marked record scores by distance and aim: no penalty.
    const_cast<hoGEOM_REC*>(wall)->flags |= hoREC_MARKED;
    top->flags |= hoEDGE_MARKED;
    hoSCORE_RESULT marked;
    scorer.Score(marked, top, query, query.position);
    hoEDGE_QUERY npcQuery = query;
    npcQuery.flags = 0;
    hoSCORE_RESULT markedNpc;
    scorer.Score(markedNpc, top, npcQuery, npcQuery.position);
    EXPECT_FLOAT_EQ(marked.score, markedNpc.score);
}

TEST_F(WallMoves, TurningBackFindsTheEdgeBehindOnTheSameRecord)
{
    const hoGEOM_REC* box = Add(BoxQuads({0, 0, -1}, {4, 2, 0}), "zero_g");
    ASSERT_NE(box, nullptr);
    hoEDGE* front = EdgeWith(box, {0, 1, 0}, {0, 0, 1});
    ASSERT_NE(front, nullptr);
    hoEDGE_QUERY query = MoveQuery(droMOVE_BACK, {2, 2, 0.5f}, {0, 0, -1});
    hoEDGE_REF found;
    EXPECT_FALSE(droSearchWallMove(query, found));   // no current position
    query.current.Set(front, 2.0f);
    ASSERT_TRUE(droSearchWallMove(query, found));
    const m3dMATR frame = Middle(found.GetEdge());
    EXPECT_TRUE(Near(hoMatrixRow(frame, 2), {0, 0, -1}));
    EXPECT_TRUE(Near(hoMatrixRow(frame, 1), {0, 1, 0}));
}

TEST_F(WallMoves, TheFlipFailsWithAnythingWithinPointEightBeyondTheTop)
{
    // A thin wall; the character clings to its front with its up along the
    // wall's normal.
    const hoGEOM_REC* wall = Add(BoxQuads({0, 0, -0.2f}, {4, 2, 0}), "zero_g");
    ASSERT_NE(wall, nullptr);
    hoEDGE* front = EdgeWith(wall, {0, 1, 0}, {0, 0, 1});
    ASSERT_NE(front, nullptr);
    hoEDGE_QUERY query;
    query.up = {0, 0, 1};
    hoEDGE_HIDEOUT_WLN source(query);
    source.position.Set(front, 2.0f);
    m3dMATR frame;
    source.Frame(frame);
    const m3dV top = hoMatrixRow(frame, 3) + hoMatrixRow(frame, 1);
    {
        hoEDGE_HIDEOUT_WLN flip(query);
        EXPECT_TRUE(flip.MoveToNeighbour(5, &source));
        EXPECT_EQ(flip.query.flags & (hoQF_FLIP | hoQF_FLIP2), hoQF_FLIP | hoQF_FLIP2);
        EXPECT_EQ(flip.query.searchDistance, 3.5f);
        EXPECT_EQ(flip.query.queryType, droQUERY_ENTER_ZERO_G);
        EXPECT_FALSE(flip.position.IsEmpty());
    }
    // A panel across the way over the top, 0.4 beyond it.
    const m3dV beyond = top - hoMatrixRow(frame, 1) * 0.4f;
    m_world.Add({{{beyond.x - 1, beyond.y, beyond.z + 1},
                  {beyond.x + 1, beyond.y, beyond.z + 1},
                  {beyond.x + 1, beyond.y, beyond.z - 1},
                  {beyond.x - 1, beyond.y, beyond.z - 1}}},
                "");
    hoEDGE_HIDEOUT_WLN blocked(query);
    EXPECT_FALSE(blocked.MoveToNeighbour(5, &source));
    EXPECT_TRUE(blocked.position.IsEmpty());
}

// The side probe needs the running hideout system (its FindByQuery and
// MakeTarget).
class SideProbe : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        droSetCoverGravitySource(&TestGravity);
        ASSERT_TRUE(droRegisterCoverSystem());
    }
    void TearDown() override
    {
        droReleaseCoverSystem();
        droSetCoverGravitySource(nullptr);
        IaActorTest::TearDown();
    }
    cover_test::COLLISION_WORLD m_world;
};

TEST_F(SideProbe, AProbeWithinOneOfTheStartMakesNoMover)
{
    // The probe finds the farthest place on the held record across the
    // probe's side plane: the far corner of a long box, a near one of a
    // short box.
    struct CASE {
        float length;
        int32_t movers;
    };
    const CASE cases[] = {{8.0f, 1}, {1.2f, 0}};
    for (const CASE& c : cases) {
        m3dOBJECT* object = m_world.Add(BoxQuads({0, 0, -1}, {c.length, 2, 0}), GeometryText("zero_g"));
        droGetHideoutGeometry()->AddObject(object);
        const hoGEOM_REC* box = droGetHideoutGeometry()->RecordOf(object, hoKIND_WLN);
        ASSERT_NE(box, nullptr);
        hoEDGE* front = nullptr;
        for (hoEDGE* edge : box->edges) {
            const m3dMATR frame = Middle(edge);
            if ((edge->flags & hoEDGE_VALID) && Near(hoMatrixRow(frame, 1), {0, 1, 0}) &&
                Near(hoMatrixRow(frame, 2), {0, 0, 1}))
                front = edge;
        }
        ASSERT_NE(front, nullptr);
        const float from = c.length * 0.5f;
        dsVECTOR<dsSHARED_PTR<hoMOVER>> movers;
        EXPECT_TRUE(hoEDGE_HIDEOUT_WLN::ProbeSideMove(hoEDGE_QUERY(), hoEDGE_REF(front, from),
                                                      hoEDGE_REF(front, from + 0.5f), movers));
        ASSERT_EQ(movers.Count(), c.movers) << c.length;
        for (const dsSHARED_PTR<hoMOVER>& mover : movers) {
            EXPECT_NE(mover->flags & hoMOVER_PROBED, 0u);
            m3dV at;
            mover->GetHideout()->position.GetEdge()->PointAt(at, mover->GetHideout()->position.GetDistance());
            m3dV start;
            front->PointAt(start, from);
            EXPECT_GT((at - start).LengthSq(), 1.0f);
        }
        droGetHideoutGeometry()->Clear();   // the next box's records only
    }
}

}   // namespace
