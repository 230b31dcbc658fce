// The game's hideout system: start-up once at priority 90, kind names, the
// choice of wall or engine edge hideouts, the joint classes of a move
// between wall edges, the enter request, the names of
// "EnableHO", "EnableZeroGLeave" on floor names, the links and level end,
// and the description's defaults and "hideouts" list; on a small level:
// the cover script functions, the network form of places and the links of
// open ends.
#include "game/cover/dro_hideout_sys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/ai/ai_ho_agent.h"
#include "engine/body/bsm_state_registry.h"
#include "engine/cover/ho_edge_search.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/cover/ho_occupancy.h"
#include "engine/cover/ho_ref.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_state.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/ssl/ssl_system.h"
#include "game/cover/dro_cover_registration.h"
#include "game/cover/dro_ho_geom_db.h"
#include "game/cover/dro_ho_wln_hideout.h"
#include "game/cover/dro_ho_wln_search.h"
#include "game/cover/dro_plr_ctrl_ho.h"
#include "game/cover/dro_wln_states.h"
#include "game/cover/dro_wln_sync.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/cover/cover_mesh_support.h"

namespace {

using cover_test::GeometryText;
using cover_test::WallQuad;

// SetUp registers the whole cover system for each test and TearDown releases it, so a test starts
// with an empty database and no links. Walls made through AddObject get their records at once,
// without a level start; tests that call StartLevel let the database build its records from the
// world instead. A fatal failure in SetUp skips the test body, but TearDown still runs.
class HideoutSys : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        ASSERT_TRUE(droRegisterCoverSystem());
        m_sys = droGetHideoutSys();
        ASSERT_NE(m_sys, nullptr);
    }
    void TearDown() override
    {
        // The cover system goes while the base fixture is still up, the reverse of the order in
        // SetUp. Two tests have already released it in their body, so this call must also work
        // when there is nothing left to release.
        droReleaseCoverSystem();
        IaActorTest::TearDown();
    }
    // A static wall object named, of the geometry type.
    m3dOBJECT* AddObject(const char* name, const char* type)
    {
        // Every wall made here fills the same quad, so tests can tell these walls apart by name
        // and record but not by place. The type chooses the records: "zero_g" gives a wall record,
        // "normal_g" a floor record and "" one of both.
        m3dOBJECT* object = m_world.Add({WallQuad(0, 1, 1)}, GeometryText(type));
        object->SetName(name);
        droGetHideoutGeometry()->AddObject(object);
        return object;
    }

    // The wall record of the named object.
    hoGEOM_REC* FindWall(const char* name) { return m_sys->FindGeometryByName(name, hoKIND_WLN); }

    // The world is a member, so it is destroyed after TearDown has run: the objects outlive the
    // database records made from them.
    cover_test::COLLISION_WORLD m_world;
    // Borrowed from droGetHideoutSys. Nothing resets this copy when a test body calls
    // droReleaseCoverSystem, so from then on such a test must ask the global getters instead.
    dro_hideout_sys* m_sys = nullptr;
};

TEST_F(HideoutSys, StartUpMakesOneInstanceAtPriorityNinetyWithTheDatabase)
{
    EXPECT_EQ(m_sys->GetUpdatePriority(), droHIDEOUT_SYS_PRIORITY);
    EXPECT_NE(droGetHideoutGeometry(), nullptr);
    EXPECT_EQ(hoGetGeomDb(), droGetHideoutGeometry());
    EXPECT_EQ(hoGetHideoutGeometry(), droGetHideoutGeometry());
    // Registering a second time succeeds and changes nothing: the next line finds the same
    // instance as SetUp did.
    EXPECT_TRUE(droRegisterCoverSystem());
    EXPECT_EQ(droGetHideoutSys(), m_sys);
    EXPECT_NE(m_sys->GetGameDesc(), nullptr);
    // FindMember gives -1 for a missing member, so this shows that registration put the script
    // function on the global script object.
    EXPECT_NE(sslGetSystem()->GetGlobalObject().GetClass().FindMember(dsSTRID("EnableHO")), -1);
    // The AI units' hideout agents ask it, until it goes.
    EXPECT_EQ(aiHO_AGENT::GetHideoutSystem(), m_sys);
    // Released here rather than in TearDown so that the effect can be seen: every global way to
    // the system or its database must give null, the agents' pointer included, or later callers
    // would reach a dead object.
    droReleaseCoverSystem();
    EXPECT_EQ(aiHO_AGENT::GetHideoutSystem(), nullptr);
    EXPECT_EQ(droGetHideoutSys(), nullptr);
    EXPECT_EQ(droGetHideoutGeometry(), nullptr);
    EXPECT_EQ(hoGetGeomDb(), nullptr);
}

TEST_F(HideoutSys, KindNamesAndTheEdgeHideoutsOfTheQueries)
{
    struct NAME {
        uint8_t kind;
        const char* name;
    };
    // 0 to 2 are the named kinds; 3 is the first value beyond them and 255 the largest a uint8_t
    // holds, so the fallback is tried at both ends of its range.
    const NAME names[] = {{0, "invalid"}, {1, "floor"}, {2, "wln"}, {3, "unknown"}, {255, "unknown"}};
    for (const NAME& n : names)
        EXPECT_STREQ(m_sys->KindName(n.kind), n.name) << int(n.kind);

    struct CASE {
        uint16_t flags;
        uint8_t type;
        uint8_t kind;
    };
    // Zero gravity alone is enough for a wall hideout, here with type 2. Without it the type
    // decides: 7 still gives the engine's edge hideout, while 8 and 11 give the wall's. The player
    // flag by itself does not change the choice.
    const CASE cases[] = {
        {hoQF_ZERO_GRAVITY, 2, hoKIND_WLN}, {0, 7, hoKIND_NORMAL}, {0, 8, hoKIND_WLN}, {0, 11, hoKIND_WLN},
        {hoQF_PLAYER, 0, hoKIND_NORMAL},
    };
    for (const CASE& c : cases) {
        hoEDGE_QUERY query;
        query.flags = c.flags;
        query.queryType = c.type;
        hoEDGE_HIDEOUT* hideout = m_sys->CloneHideout(query);
        ASSERT_NE(hideout, nullptr);
        EXPECT_EQ(hideout->Kind(), c.kind) << c.flags << " " << int(c.type);
        // The reported kind and the real class have to agree, since code that sees hoKIND_WLN may
        // cast to the wall class.
        EXPECT_EQ(dynamic_cast<hoEDGE_HIDEOUT_WLN*>(hideout) != nullptr, c.kind == hoKIND_WLN);
        EXPECT_EQ(hideout->query.queryType, c.type);
        // CloneHideout hands over a new object, which the caller must delete.
        delete hideout;
    }
}

// An edge whose cover frame at distance 0 (ho_edge.h) stands at the origin
// with the identity's axes turned by yaw about y, then by tilt about z.
void PlaceTurned(hoEDGE& edge, float yaw, float tilt)
{
    // Example with yaw 90 and tilt 0: x becomes (0, 0, -1), y stays (0, 1, 0), and their cross
    // product, the outward axis, turns from +z to +x. In general that axis is (sin p cos t, sin p
    // sin t, cos p), so its angle to +z is the yaw whatever the tilt is. This lets the cases below
    // set the two angles independently.
    const float p = yaw * 3.14159265f / 180.0f, t = tilt * 3.14159265f / 180.0f;
    const m3dV x{std::cos(p) * std::cos(t), std::cos(p) * std::sin(t), -std::sin(p)};
    const m3dV y{-std::sin(t), std::cos(t), 0.0f};
    // The local frame is the cover frame turned half round z, kept from the
    // far end: x and y reversed, the origin one length along x.
    const m3dV rows[4] = {x * -1.0f, y * -1.0f, m3dV::Cross(x, y), x};
    m3dMATR frame;
    // The loop below writes three columns of each row; the identity supplies the fourth.
    frame.SetIdentity();
    for (int32_t r = 0; r < 4; ++r) {
        frame.m[r][0] = rows[r].x;
        frame.m[r][1] = rows[r].y;
        frame.m[r][2] = rows[r].z;
    }
    edge.SetLocalFrame(frame);
    // This must match the last row above, which puts the origin one length along x. With another
    // length the cover frame at distance 0 would no longer stand at the origin.
    edge.length = 1.0f;
}

// A move between wall edges in zero gravity: onto the same wall's other
// side 4; with the outward axis turned beyond 70 degrees about the
// hideout's up 3 (positive, right-handed) or 2, the outward turn deciding
// first; else with the up axis tilted beyond 70 degrees about the hideout's
// outward axis 0 (positive) or 1; else 6. Without zero gravity the engine's
// classes by the turn of the edges' directions, for the twin too.
TEST_F(HideoutSys, TheJointClassesOfAMoveBetweenWallEdges)
{
    struct CASE {
        const char* what;
        bool zeroGravity, twin;
        float yaw, tilt;
        int32_t joint;
    };
    // The pairs 69 and 71 lie on either side of the 70 degree limit; exactly 70 is not pinned
    // down. The rows turned and tilted together exceed both limits and show that the outward turn
    // is asked first. The twin rows use a 90 degree turn, so an answer of 4 can come only from the
    // twin test, and the same twin under gravity gets 8 like a plain turned edge.
    const CASE cases[] = {
        {"level", true, false, 0.0f, 0.0f, 6},
        {"outward turned 69", true, false, 69.0f, 0.0f, 6},
        {"outward turned 71", true, false, 71.0f, 0.0f, 3},
        {"outward turned -71", true, false, -71.0f, 0.0f, 2},
        {"outward turned 90", true, false, 90.0f, 0.0f, 3},
        {"outward turned -90", true, false, -90.0f, 0.0f, 2},
        {"up tilted 69", true, false, 0.0f, 69.0f, 6},
        {"up tilted 71", true, false, 0.0f, 71.0f, 0},
        {"up tilted -71", true, false, 0.0f, -71.0f, 1},
        {"outward turned 90, up tilted 80", true, false, 90.0f, 80.0f, 3},
        {"outward turned -90, up tilted 80", true, false, -90.0f, 80.0f, 2},
        {"the twin, turned", true, true, 90.0f, 0.0f, 4},
        {"level, with gravity", false, false, 0.0f, 0.0f, 6},
        {"turned 90, with gravity", false, false, 90.0f, 0.0f, 8},
        {"turned -90, with gravity", false, false, -90.0f, 0.0f, 7},
        {"the twin, turned, with gravity", false, true, 90.0f, 0.0f, 8},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        hoEDGE_WLN mine(0, 1, 0);
        hoEDGE_WLN other(2, 3, 1);
        // The hideout's own edge stays level, so the yaw and tilt given to the other edge are the
        // whole difference between the two.
        PlaceTurned(mine, 0.0f, 0.0f);
        PlaceTurned(other, c.yaw, c.tilt);
        if (c.twin)
            mine.twin = &other;
        hoEDGE_QUERY query;
        query.flags = c.zeroGravity ? hoQF_ZERO_GRAVITY : 0;
        // Declared after the two edges, so it is destroyed before them: its position refers to one
        // of them.
        hoEDGE_HIDEOUT_WLN hideout(query);
        hideout.position.Set(&mine, 0.5f);
        EXPECT_EQ(m_sys->Classify(hideout, other, query), c.joint);
    }
}

TEST_F(HideoutSys, TheEnterRequestAndItsTurnForTypeTen)
{
    m3dMATR at;
    at.SetTranslation(1, 2, 3);
    hoEDGE_QUERY query;
    m_sys->MakeQuery(nullptr, at, query);   // no gravity manager: normal gravity
    EXPECT_EQ(query.queryType, droQUERY_ENTER);
    EXPECT_EQ(query.flags & hoQF_ZERO_GRAVITY, 0);
    EXPECT_FLOAT_EQ(query.searchDistance, 5.0f);
    // The position comes from the matrix's translation, of which y is 2.
    EXPECT_FLOAT_EQ(query.position.y, 2.0f);

    // Type 10 reverses both direction vectors and type 9 leaves them alone. The two vectors lie
    // along different axes, so a result copied from one into the other would be noticed.
    for (uint8_t type : {uint8_t(9), uint8_t(10)}) {
        hoEDGE_QUERY turned;
        turned.queryType = type;
        turned.direction = {1, 0, 0};
        turned.directionCopy = {0, 1, 0};
        m_sys->AdjustEnterRequest(turned);
        const float sign = type == 10 ? -1.0f : 1.0f;
        EXPECT_FLOAT_EQ(turned.direction.x, sign);
        EXPECT_FLOAT_EQ(turned.directionCopy.y, sign);
    }

    m3dMATR node;
    node.SetIdentity();
    m3dMATR out;
    // The turn needs both an index of 0 and the wall kind; the two calls after this one change one
    // of these each. The same output matrix is used throughout, so a call that failed to write it
    // would leave the -1 of this first call and fail its check.
    m_sys->WaypointMatrix(node, 0, hoKIND_WLN, out);
    EXPECT_NEAR(out.m[0][0], -1.0f, 1e-5f);   // half a turn about z
    m_sys->WaypointMatrix(node, -1, hoKIND_WLN, out);
    EXPECT_NEAR(out.m[0][0], 1.0f, 1e-5f);
    m_sys->WaypointMatrix(node, 0, hoKIND_NORMAL, out);
    EXPECT_NEAR(out.m[0][0], 1.0f, 1e-5f);
}

TEST_F(HideoutSys, EnableHONamesWhatItsTwoPartsGive)
{
    struct CASE {
        const char* inst;
        const char* obj;
        const char* name;
    };
    // The slash appears only when both parts are present; with one part the name is that part
    // alone, and two empty parts give an empty name.
    const CASE cases[] = {{"A", "", "A"}, {"", "B", "B"}, {"A", "B", "A/B"}, {"", "", ""}};
    for (const CASE& c : cases)
        EXPECT_STREQ(droHideoutName(c.inst, c.obj).CStr(), c.name);

    AddObject("A", "");   // a floor and a wall record
    AddObject("B", "zero_g");
    // The count is the number of records switched, not of objects: "A" has a floor and a wall
    // record and gives 2, "B" has just a wall record and gives 1.
    EXPECT_EQ(m_sys->EnableHideoutsOfKinds("A", false), 2);
    EXPECT_EQ(m_sys->EnableHideoutsOfKinds("B", false), 1);
    EXPECT_EQ(m_sys->EnableHideoutsOfKinds("A/B", false), 0);   // no entity A
    EXPECT_EQ(m_sys->EnableHideoutsOfKinds("", false), 0);
    for (const hoGEOM_REC* record : droGetHideoutGeometry()->WallTable())
        EXPECT_EQ(record->enabled, 0);
    m_sys->EnableHideouts("B", true);
    // Records stand in the table in the order their objects were added, so index 1 is the wall
    // record of "B".
    EXPECT_EQ(droGetHideoutGeometry()->WallTable().At(1)->enabled, 1);
}

TEST_F(HideoutSys, EnableZeroGLeaveActsOnWallRecordsOnly)
{
    AddObject("floor", "normal_g");
    AddObject("wall", "zero_g");
    // A floor name is refused with false, and its record's flag stays clear.
    EXPECT_FALSE(m_sys->EnableZeroGLeave("floor", false));
    EXPECT_EQ(droGetHideoutGeometry()->NormalTable().At(0)->flags & hoREC_NO_ZERO_G_LEAVE, 0);
    const hoGEOM_REC* wall = droGetHideoutGeometry()->WallTable().At(0);
    // The flag is the opposite of the argument: forbidding the leave (false) sets
    // hoREC_NO_ZERO_G_LEAVE, and allowing it (true) clears the flag again.
    EXPECT_TRUE(m_sys->EnableZeroGLeave("wall", false));
    EXPECT_EQ(wall->flags & hoREC_NO_ZERO_G_LEAVE, hoREC_NO_ZERO_G_LEAVE);
    EXPECT_TRUE(m_sys->EnableZeroGLeave("wall", true));
    EXPECT_EQ(wall->flags & hoREC_NO_ZERO_G_LEAVE, 0);
}

TEST_F(HideoutSys, LinksTakeTheDefaultConesAndLevelEndDropsThem)
{
    AddObject("one", "zero_g");
    AddObject("two", "zero_g");
    // The third argument asks for the way back as well, so this one call makes two links; the
    // count of 2 below comes from here. A cone of 0 takes the default of 10.
    EXPECT_TRUE(m_sys->LinkJump("one", "two", true, 0.0f));
    EXPECT_FALSE(m_sys->LinkJump("one", "none", true, 0.0f));
    EXPECT_TRUE(m_sys->LinkExit("one", "two", 25.0f));
    ASSERT_EQ(m_sys->JumpLinks().Count(), 2);
    EXPECT_FLOAT_EQ(m_sys->JumpLinks()[0].cone, 10.0f);
    // The two links mirror each other: the first leads to the record where the second starts.
    EXPECT_EQ(m_sys->JumpLinks()[0].to, m_sys->JumpLinks()[1].from);
    ASSERT_EQ(m_sys->ExitLinks().Count(), 1);
    EXPECT_FLOAT_EQ(m_sys->ExitLinks()[0].cone, 25.0f);
    EXPECT_TRUE(m_sys->LinkJump("one", "two", false, 30.0f));   // the same link: a new cone
    EXPECT_EQ(m_sys->JumpLinks().Count(), 2);

    // The list is a global one, not part of the fixture, so an entry that survived the level end
    // would carry over into the next test. The fixture's address serves just as a key here.
    hoOCCUPANCY_LIST::Get().Add(this, hoEDGE_REF{}, nullptr, 0.0f);
    // The level end reaches the system as a broadcast message, not as a direct call, so this also
    // shows that the system listens for it.
    iaMANAGER::Get().Broadcast(iaMSG_LEVEL_ENDED, 0);
    EXPECT_EQ(m_sys->JumpLinks().Count(), 0);
    EXPECT_EQ(m_sys->ExitLinks().Count(), 0);
    EXPECT_EQ(hoOCCUPANCY_LIST::Get().Count(), 0);
    EXPECT_EQ(droGetHideoutGeometry()->WallTable().Count(), 0);   // the level's records went
    // With the records gone the names no longer resolve, so linking reports false and does not
    // keep a link to a dead record.
    EXPECT_FALSE(m_sys->LinkJump("one", "two", true, 0.0f));
}

TEST_F(HideoutSys, LinksHoldUsesOfTheirRecordsWhileTheFlagIsSet)
{
    AddObject("one", "zero_g");
    AddObject("two", "zero_g");
    const hoGEOM_REC* one = droGetHideoutGeometry()->WallTable().At(0);
    // Set before the links are made, since it is in making a link that the uses of its two records
    // are taken.
    droGetHideoutGeometry()->SetReferenceFlag(true);
    EXPECT_TRUE(m_sys->LinkJump("one", "two", true, 0.0f));
    // 3 is the record's own use, plus one as the start of the link to "two", plus one as the
    // target of the link back. DropLinks must return exactly the last two.
    EXPECT_EQ(one->refCount.load(), 3);   // its own, and one end of each link
    m_sys->DropLinks();
    EXPECT_EQ(one->refCount.load(), 1);
    // This link is left in place on purpose, so that the release on the next line still has uses
    // to give back.
    EXPECT_TRUE(m_sys->LinkExit("one", "two", 0.0f));
    droReleaseCoverSystem();   // the links go before the database
    EXPECT_EQ(droGetHideoutSys(), nullptr);
}

TEST_F(HideoutSys, LinksKeepOnePerPairAndANonPositiveConeTakesTheDefault)
{
    AddObject("one", "zero_g");
    AddObject("two", "zero_g");
    // The 25 stands between defaulted values, so the last row also shows that a default replaces
    // an explicit cone set earlier. Even -0.001 counts as not given.
    const struct {
        float cone;
        float expected;
    } cases[] = {{-5.0f, 10.0f}, {0.0f, 10.0f}, {25.0f, 25.0f}, {-0.001f, 10.0f}};
    // The same pair is linked in every round, so the counts must stay at 2 jump links and 1 exit
    // link: linking again changes the cone and does not add an entry.
    for (const auto& c : cases) {
        EXPECT_TRUE(m_sys->LinkJump("one", "two", true, c.cone));
        ASSERT_EQ(m_sys->JumpLinks().Count(), 2) << c.cone;
        for (const droWLN_LINK& link : m_sys->JumpLinks()) {
            EXPECT_FLOAT_EQ(link.cone, c.expected) << c.cone;
            // Both names are records, so the links carry no target position; that is filled when a
            // link is made to a placement.
            EXPECT_TRUE(link.target.IsEmpty());
        }
        EXPECT_TRUE(m_sys->LinkExit("one", "two", c.cone));
        ASSERT_EQ(m_sys->ExitLinks().Count(), 1);
        EXPECT_FLOAT_EQ(m_sys->ExitLinks()[0].cone, c.expected) << c.cone;
    }
}

TEST_F(HideoutSys, LinkLookupTakesTheBestAimedLinkWithinItsConeAndTheEarlierOnATie)
{
    AddObject("one", "zero_g");
    AddObject("two", "zero_g");
    AddObject("three", "zero_g");
    hoGEOM_REC* one = FindWall("one");
    // Made one way, so "two" and "three" have no link of their own; the lookup from "two" below
    // relies on this.
    EXPECT_TRUE(m_sys->LinkJump("one", "two", false, 30.0f));
    EXPECT_TRUE(m_sys->LinkJump("one", "three", false, 30.0f));
    ASSERT_EQ(m_sys->JumpLinks().Count(), 2);
    // Every static object stands at the origin: both targets are aimed at
    // equally, so the earlier link of the sorted list wins.
    const m3dV from{0.0f, 0.0f, -5.0f};
    // The way from (0, 0, -5) to the targets at the origin is +z, so this direction is 0 degrees
    // off. The later ones are (1, 0, 1) at 45 and (1, 0, 0) at 90, both outside the cone of 30,
    // and (0.5, 0, 1) at about 26.6, inside it. The directions need not have unit length.
    const droWLN_LINK* found = dro_hideout_sys::FindLink(m_sys->JumpLinks(), one, from, {0.0f, 0.0f, 1.0f});
    ASSERT_NE(found, nullptr);
    // The result is the address of an entry in the list, not a copy, so it holds only as long as
    // the list is not changed.
    EXPECT_EQ(found, &m_sys->JumpLinks()[0]);
    // Outside the cone (45 and 90 degrees off) and from another record: none.
    EXPECT_EQ(dro_hideout_sys::FindLink(m_sys->JumpLinks(), one, from, {1.0f, 0.0f, 1.0f}), nullptr);
    EXPECT_EQ(dro_hideout_sys::FindLink(m_sys->JumpLinks(), one, from, {1.0f, 0.0f, 0.0f}), nullptr);
    EXPECT_EQ(dro_hideout_sys::FindLink(m_sys->JumpLinks(), FindWall("two"), from, {0.0f, 0.0f, 1.0f}), nullptr);
    // Just inside the cone still applies.
    EXPECT_NE(dro_hideout_sys::FindLink(m_sys->JumpLinks(), one, from, {0.5f, 0.0f, 1.0f}), nullptr);
}

TEST_F(HideoutSys, ALinkToAPlacementTargetsTheWallEdgeFoundThere)
{
    // The marker stands at the origin facing +z (every static object has
    // the identity): "near", a wall facing it 1 ahead with its top edge at
    // the marker's height, is found there; "far" is 50 further.
    const auto facingBack = [](float z) { return cover_test::QUAD{{1, -1, z}, {-1, -1, z}, {-1, 0, z}, {1, 0, z}}; };
    m3dOBJECT* nearWall = m_world.Add({facingBack(1.0f)}, GeometryText("zero_g"));
    nearWall->SetName("near");
    droGetHideoutGeometry()->AddObject(nearWall);
    m3dOBJECT* farWall = m_world.Add({facingBack(51.0f)}, GeometryText("zero_g"));
    farWall->SetName("far");
    droGetHideoutGeometry()->AddObject(farWall);
    // The marker goes into the world but not into the hideout database: it is found by its name as
    // an object and has no record.
    m_world.Add({}, "")->SetName("mark");   // no faces: a placement
    hoGEOM_REC* nearRecord = FindWall("near");
    hoGEOM_REC* farRecord = FindWall("far");
    ASSERT_TRUE(nearRecord && farRecord);

    // The jump is linked to the marker, but the link ends at the wall record found from there,
    // with the found edge kept as its target.
    EXPECT_TRUE(m_sys->LinkJump("far", "mark", true, 0.0f));
    ASSERT_EQ(m_sys->JumpLinks().Count(), 2);
    // The links are told apart by their start record, not by index, so the test does not depend on
    // how the list is sorted.
    for (const droWLN_LINK& link : m_sys->JumpLinks()) {
        if (link.from == farRecord) {
            EXPECT_EQ(link.to, nearRecord);
            ASSERT_FALSE(link.target.IsEmpty());
            EXPECT_EQ(link.target.GetEdge()->Owner(), nearRecord);
        } else {
            // The reverse link has no target position.
            EXPECT_EQ(link.from, nearRecord);
            EXPECT_EQ(link.to, farRecord);
            EXPECT_TRUE(link.target.IsEmpty());
        }
    }
    EXPECT_TRUE(m_sys->LinkExit("far", "mark", 0.0f));
    ASSERT_EQ(m_sys->ExitLinks().Count(), 1);
    EXPECT_EQ(m_sys->ExitLinks()[0].to, nearRecord);
    EXPECT_FALSE(m_sys->ExitLinks()[0].target.IsEmpty());
    // A placement is no start; a name that designates nothing links nothing.
    EXPECT_FALSE(m_sys->LinkJump("mark", "far", false, 0.0f));
    EXPECT_FALSE(m_sys->LinkExit("far", "nothing", 0.0f));
    // Still the one link made above: the refused call left nothing behind.
    EXPECT_EQ(m_sys->ExitLinks().Count(), 1);
}

TEST_F(HideoutSys, ANamedWallHideoutIsFoundByTheWallSearchOfTheQuery)
{
    // A wall facing -z 1 ahead of the origin, its top edge at the origin's
    // height; the marker "mark" at the origin, facing it.
    m3dOBJECT* wall =
        m_world.Add({cover_test::QUAD{{1, -1, 1}, {-1, -1, 1}, {-1, 0, 1}, {1, 0, 1}}}, GeometryText("zero_g"));
    wall->SetName("wall");
    droGetHideoutGeometry()->AddObject(wall);
    m_world.Add({}, "")->SetName("mark");
    hoGEOM_REC* record = FindWall("wall");
    ASSERT_NE(record, nullptr);
    hoPARAMS query;
    // The flag makes this a query for wall hideouts. The cast is needed because the result of | on
    // a uint16_t is an int.
    query.flags = static_cast<uint16_t>(query.flags | hoQF_ZERO_GRAVITY);
    m3dMATR at;
    at.SetIdentity();
    query.SetFrame(at, at, 9);
    droPLR_HO_SEARCH search;
    struct CASE {
        const char* name;
        bool found;
    };
    // "wall" names a record directly, while "mark" names a placement from which the search has to
    // find the edge. Both must end on the same record; an unknown name gives an empty reference.
    const CASE cases[] = {{"wall", true}, {"mark", true}, {"nothing", false}};
    for (const CASE& c : cases) {
        const hoEDGE_REF place = search.FindNamed(c.name, query);
        EXPECT_EQ(!place.IsEmpty(), c.found) << c.name;
        if (!place.IsEmpty()) {
            EXPECT_EQ(place.GetEdge()->Owner(), record) << c.name;
        }
    }
}

TEST_F(HideoutSys, TheJumpLinkCollectorProposesTheLinkedRecordOnly)
{
    AddObject("one", "zero_g");
    AddObject("two", "zero_g");
    hoGEOM_REC* one = FindWall("one");
    // The test takes edge 0 as the current place further down, so the record must have at least
    // one edge.
    ASSERT_GT(one->EdgeCount(), 0);
    EXPECT_TRUE(m_sys->LinkJump("one", "two", true, 0.0f));
    hoEDGE_QUERY query;
    // The same aim as in the link lookup: from 5 behind the origin straight at it, 0 degrees off
    // and so within the default cone of 10.
    query.position = {0.0f, 0.0f, -5.0f};
    query.wantedForward = {0.0f, 0.0f, 1.0f};
    droJUMP_LINK_COLLECTOR collector;
    dsVECTOR<hoGEOM_REC*> candidates;
    collector.Search(query, candidates, query.position);   // no current position: nothing
    EXPECT_TRUE(candidates.IsEmpty());
    // The current edge tells the collector which record the jump starts from. One link leaves
    // "one", so exactly its target is proposed, although "one" itself stands at the same place.
    query.current.Set(one->edges[0], 0.0f);
    collector.Search(query, candidates, query.position);
    ASSERT_EQ(candidates.Count(), 1);
    EXPECT_EQ(candidates[0], FindWall("two"));
    query.current.Reset();
}

TEST_F(HideoutSys, AWallMoverArrivesAtOnceWithinPointTwoAFloorMoverAfterASecond)
{
    AddObject("wall", "zero_g");
    m_world.Add({cover_test::GroundQuad()}, "");   // floor cover wants a floor in front
    AddObject("floor", "normal_g");
    hoGEOM_REC* wall = m_sys->FindGeometryByName("wall", hoKIND_WLN);
    hoGEOM_REC* floor = m_sys->FindGeometryByName("floor", hoKIND_NORMAL);
    ASSERT_TRUE(wall && floor && wall->EdgeCount() > 0 && floor->EdgeCount() > 0);
    struct CASE {
        bool onWall;
        float remaining, carried;
        bool arrived;
    };
    // On a wall the distance alone decides: 0.2 arrives after one short step, 0.21 not even after
    // 5 seconds. On the floor 0.05 arrives once more than a second has passed, 0.06 does not
    // arrive even after 2, and 0.005 arrives at once with no time at all.
    const CASE cases[] = {
        {true, 0.2f, 0.016f, true},  {true, 0.21f, 5.0f, false},  {false, 0.05f, 0.5f, false},
        {false, 0.05f, 1.01f, true}, {false, 0.06f, 2.0f, false}, {false, 0.005f, 0.0f, true},
    };
    for (const CASE& c : cases) {
        hoEDGE_QUERY query;
        // Type 11 makes a mover to a wall place and type 4 one to a floor place; the check of
        // IsWallHideout confirms the choice.
        query.queryType = c.onWall ? 11 : 4;
        hoMOVER* mover = m_sys->MakeTargetAt(query, hoEDGE_REF((c.onWall ? wall : floor)->edges[0], 0.0f));
        ASSERT_NE(dynamic_cast<droHO_MOVER*>(mover), nullptr);
        EXPECT_EQ(mover->IsWallHideout(), c.onWall);
        EXPECT_EQ(mover->HasArrived(c.remaining, c.carried), c.arrived) << c.onWall << " " << c.remaining;
        // MakeTargetAt returns a new mover that belongs to the caller.
        delete mover;
    }
}

TEST_F(HideoutSys, LevelStartBuildsTheStaticWallsAndLevelEndDropsThem)
{
    m_world.Add({WallQuad(0, 1, 1)}, GeometryText("zero_g"));
    m_world.Add({WallQuad(0, 1, 1)}, GeometryText("normal_g"));
    // An object with no geometry text at all gets no record, so it must not show up in the counts
    // of 1 and 1 below. This differs from a geometry text with an empty type, which gives a record
    // of both kinds.
    m_world.Add({WallQuad(0, 1, 1)}, "");
    hoGEOM_DB_GAME* db = droGetHideoutGeometry();
    StartLevel();
    EXPECT_TRUE(db->IsBuilt());
    EXPECT_TRUE(db->IsReferenceFlagSet());
    EXPECT_EQ(db->WallTable().Count(), 1);
    EXPECT_EQ(db->NormalTable().Count(), 1);
    // Level end empties the database but does not destroy it: the same pointer is used again for
    // the checks that follow.
    iaMANAGER::Get().Broadcast(iaMSG_LEVEL_ENDED, 0);
    EXPECT_FALSE(db->IsReferenceFlagSet());
    EXPECT_FALSE(db->IsBuilt());
    EXPECT_EQ(db->WallTable().Count() + db->NormalTable().Count(), 0);
}

TEST_F(HideoutSys, TheExitConeDefaultsToTheJumpConeReadBeforeIt)
{
    // The exit cone is left out on purpose. Its default is the jump cone read just before it, here
    // 20, so the jump cone has to be read first.
    Derive("t_ho_sys", "dro_hideout_sys", "wlnJumpOtherNavSysConusAngle = 20\nwlnStrafeCylRadius = 0.75\n");
    const auto* desc = dynamic_cast<droHIDEOUT_SYS_DESC*>(Desc("t_ho_sys"));
    ASSERT_NE(desc, nullptr);
    EXPECT_FLOAT_EQ(desc->wlnJumpOtherNavSysConusAngle, 20.0f);
    EXPECT_FLOAT_EQ(desc->wlnJumpExitNavSysConusAngle, 20.0f);
    EXPECT_FLOAT_EQ(desc->wlnStrafeCylRadius, 0.75f);
    EXPECT_FLOAT_EQ(desc->wlnStrafeCylLength, 10.0f);
    EXPECT_FLOAT_EQ(desc->wlnJumpOtherNavSysDistanceWeight, 0.5f);
    EXPECT_FLOAT_EQ(desc->coeffEnterHideoutWide, 1.0f);

    // With neither cone given, the jump cone's own default of 10 passes on to the exit cone.
    const auto* plain = dynamic_cast<droHIDEOUT_SYS_DESC*>(Desc("dro_hideout_sys"));
    ASSERT_NE(plain, nullptr);
    EXPECT_FLOAT_EQ(plain->wlnJumpExitNavSysConusAngle, 10.0f);
}

TEST_F(HideoutSys, AChildsHideoutsEntryKeepsTheParentsOtherKeys)
{
    Derive("t_ho_parent", "dro_hideout_sys", "hideouts {\nsoldier {\ncdtRadius = 0.35\ncdtHeight = 0.9\n}\n}\n");
    // The child repeats "soldier" with a new height alone and adds "heavy". Entries are merged by
    // name: the radius 0.35 comes from the parent, the height is 1.1, and the list holds two
    // entries, not three.
    Derive("t_ho_child", "t_ho_parent",
           "hideouts {\nsoldier {\ncdtHeight = 1.1\n}\nheavy {\ncdtRadius = 0.5\n}\n}\nangleEnterHideout = 30\n");
    const auto* parent = dynamic_cast<hoHIDEOUT_SYS_DESC*>(Desc("t_ho_parent"));
    const auto* child = dynamic_cast<hoHIDEOUT_SYS_DESC*>(Desc("t_ho_child"));
    ASSERT_NE(parent, nullptr);
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(parent->hideouts.Count(), 1);
    ASSERT_EQ(child->hideouts.Count(), 2);
    const hoPARAMS* soldier = child->FindParams(dsSTRID("soldier"));
    ASSERT_NE(soldier, nullptr);
    EXPECT_FLOAT_EQ(soldier->cornerRadiusLow, 0.35f);   // the parent's
    EXPECT_FLOAT_EQ(soldier->coverHeight, 1.1f);
    EXPECT_FLOAT_EQ(soldier->angleLimit, 90.0f);
    // The merge works on the child's own copy, so the parent's entry keeps its 0.9.
    EXPECT_FLOAT_EQ(parent->FindParams(dsSTRID("soldier"))->coverHeight, 0.9f);
    EXPECT_FLOAT_EQ(child->FindParams(dsSTRID("heavy"))->cornerRadiusLow, 0.5f);
    EXPECT_EQ(child->FindParams(dsSTRID("nobody")), nullptr);
    EXPECT_FLOAT_EQ(child->angleEnterHideout, 30.0f);
}

TEST_F(HideoutSys, TheBodyFillsACoverQueryFromTheSystemsEntryOfItsKind)
{
    auto* desc = dynamic_cast<hoHIDEOUT_SYS_DESC*>(m_sys->GetClassDesc());
    ASSERT_NE(desc, nullptr);
    hoPARAMS floor;
    floor.kindName = dsSTRID("floor");
    floor.coverHeight = 0.9f;
    floor.cornerRadiusLow = 0.35f;
    floor.edgeOffsetLeft = 0.3f;
    floor.centerBodyOffset = 0.25f;
    floor.meleeUseLeftPoint = false;
    hoPARAMS soldier;
    soldier.kindName = dsSTRID("soldier");
    soldier.coverHeight = 1.2f;
    soldier.edgeOffsetRightHigh = 0.2f;
    // The entries are pushed onto the system's own description, not onto a copy, and Truncate
    // takes them off again at the end. Between the two there must be no ASSERT, since a fatal
    // failure would return early and leave the entries in place.
    const int32_t held = desc->hideouts.Count();
    desc->hideouts.Push(floor);
    desc->hideouts.Push(soldier);

    struct CASE {
        const char* what;
        const char* kind;   // the query's kind name; null: none
        uint16_t flags;
        float height, radiusLow, offsetLeft, offsetRightHigh, centre;
    };
    // What an entry does not set comes from hoPARAMS: 0.4 for the right high offset of "floor",
    // 0.2 for the centre offset of "soldier". Without an entry the body's defaults apply instead,
    // 0.49 and 0. A missing name in zero gravity does not fall back to "floor". A named entry
    // there keeps its low corner radius and centre offset, while height and edge offsets become
    // the wall body's 0 and 0.086.
    const CASE cases[] = {
        {"no name: the floor entry", nullptr, 0, 0.9f, 0.35f, 0.3f, 0.4f, 0.25f},
        {"a named entry", "soldier", hoQF_PLAYER, 1.2f, 0.3f, 0.48f, 0.2f, 0.2f},
        {"a name without an entry: the body defaults", "nobody", 0, 0.7f, 0.3f, 0.48f, 0.49f, 0.0f},
        {"zero gravity, no \"wln\" entry: the wall body", nullptr, hoQF_ZERO_GRAVITY, 0.0f, 0.0f, 0.086f, 0.086f, 0.0f},
        {"a named entry in zero gravity: its offsets made the wall's", "soldier", hoQF_ZERO_GRAVITY, 0.0f, 0.3f, 0.086f,
         0.086f, 0.2f},
    };
    for (const CASE& c : cases) {
        hoEDGE_QUERY query;
        // Flags, distance and position are filled in before the call so that the checks at the end
        // of the loop can show they survive it.
        query.flags = c.flags;
        query.searchDistance = 3.5f;
        query.position = m3dV{1.0f, 2.0f, 3.0f};
        if (c.kind)
            query.kindName = dsSTRID(c.kind);
        hoFillBodyCoverParams(query, false);
        EXPECT_FLOAT_EQ(query.coverHeight, c.height) << c.what;
        EXPECT_FLOAT_EQ(query.cornerRadiusLow, c.radiusLow) << c.what;
        EXPECT_FLOAT_EQ(query.edgeOffsetLeft, c.offsetLeft) << c.what;
        EXPECT_FLOAT_EQ(query.edgeOffsetRightHigh, c.offsetRightHigh) << c.what;
        EXPECT_FLOAT_EQ(query.centerBodyOffset, c.centre) << c.what;
        // What the asker set stays.
        EXPECT_EQ(query.flags, c.flags) << c.what;
        EXPECT_FLOAT_EQ(query.searchDistance, 3.5f) << c.what;
        EXPECT_FLOAT_EQ(query.position.y, 2.0f) << c.what;
    }
    // An empty query takes the "floor" entry, so its false for the left melee point arrives, while
    // the right point keeps the default of true.
    hoEDGE_QUERY fromFloor;
    hoFillBodyCoverParams(fromFloor, false);
    EXPECT_FALSE(fromFloor.meleeUseLeftPoint);
    EXPECT_TRUE(fromFloor.meleeUseRightPoint);
    EXPECT_EQ(fromFloor.flags, 0);
    // A local player's body marks its query as the player's, keeping the
    // flags it had.
    hoEDGE_QUERY player;
    player.flags = hoQF_ZERO_GRAVITY;
    hoFillBodyCoverParams(player, true);
    EXPECT_EQ(player.flags, hoQF_ZERO_GRAVITY | hoQF_PLAYER);
    // 0.086 is the wall body's offset: the zero gravity flag still decides the body after the
    // player flag has been added.
    EXPECT_FLOAT_EQ(player.edgeOffsetLeft, 0.086f);
    desc->hideouts.Truncate(held);
}

// A low crate standing on a floor 0.7 below the origin, its top 0.3 above
// it and its front face 0.3 ahead (+z), a wall of the zero-gravity kind, (away at x = 5), and a
// marker object "pin" (no faces) at the origin, the level started.
class CoverLevel : public HideoutSys {
protected:
    void SetUp() override
    {
        HideoutSys::SetUp();
        m_world.Add({cover_test::GroundQuad(20.0f, -0.7f)}, "");
        m3dOBJECT* crate = m_world.Add(cover_test::BoxQuads({-0.5f, -0.7f, 0.3f}, {0.5f, 0.3f, 1.3f}),
                                       GeometryText("normal_g", "height\nlow\n"));
        crate->SetName("crate");
        m_world.Add({}, "")->SetName("pin");
        m3dOBJECT* wall = m_world.Add({WallQuad(5, 6, 1, -5)}, GeometryText("zero_g"));
        wall->SetName("one");
        droGetHideoutGeometry()->AddObject(wall);
        StartLevel();
        m_crate = m_sys->FindGeometryByName("crate", hoKIND_NORMAL);
        m_wall = FindWall("one");
        ASSERT_NE(m_crate, nullptr);
        ASSERT_NE(m_wall, nullptr);
        ASSERT_GT(m_crate->EdgeCount(), 0);
        ASSERT_GT(m_wall->EdgeCount(), 0);
    }
    // The edge the pin finds (the crate's top front edge).
    hoEDGE* Found()
    {
        hoREF ref;
        EXPECT_TRUE(ref.Resolve("pin", hoKIND_NORMAL));
        EXPECT_TRUE(ref.IsPoint());
        return ref.GetEdgePoint(4).GetEdge();
    }
    std::vector<uint8_t> Written(const hoEDGE_HIDEOUT* place)
    {
        ds::BIT_STREAM stream;
        stream.ResetForWrite(64);
        m_sys->WritePlace(stream, place);
        const uint8_t* bytes = static_cast<const uint8_t*>(stream.GetData());
        // Bits are rounded up to whole bytes, so 9 bits would give 2 bytes. The bytes are copied
        // because the stream is gone when the function returns.
        return std::vector<uint8_t>(bytes, bytes + (stream.GetBitPos() + 7) / 8);
    }
    std::unique_ptr<hoEDGE_HIDEOUT> Read(const std::vector<uint8_t>& bytes)
    {
        ds::BIT_STREAM stream;
        stream.SetReadBuffer(bytes.data(), uint32_t(bytes.size()));
        // ReadPlace returns a new hideout or null; the unique_ptr takes it over in both cases.
        return std::unique_ptr<hoEDGE_HIDEOUT>(m_sys->ReadPlace(stream, nullptr));
    }

    hoGEOM_REC* m_crate = nullptr;
    hoGEOM_REC* m_wall = nullptr;
};

TEST_F(CoverLevel, SetOnlyPosPinsThenRestoresTheDefaultRangeNotAScriptedOne)
{
    hoEDGE* edge = Found();
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(edge->Owner(), m_crate);
    // Read before the range is changed, these are the defaults that the restore has to bring back.
    const float start = edge->usableStart;
    const float end = edge->usableEnd;
    edge->usableStart = start + 0.01f;   // a range a script left
    edge->usableEnd = end - 0.01f;
    hoSetOnlyPos("pin", true);
    EXPECT_FLOAT_EQ(edge->usableStart, edge->usableEnd);
    // The crate's front runs from x = -0.5 to 0.5 and the pin stands at x = 0, so the range
    // shrinks to the single point 0.5 along the edge.
    EXPECT_NEAR(edge->usableStart, 0.5f, 1e-3f);
    // The range comes back as start and end, not as the values moved by 0.01 above: unpinning
    // restores the edge's default range and not the one found when it was pinned.
    hoSetOnlyPos("pin", false);
    EXPECT_FLOAT_EQ(edge->usableStart, start);
    EXPECT_FLOAT_EQ(edge->usableEnd, end);
    hoSetOnlyPos("nothing", true);   // names nothing: no effect
    EXPECT_FLOAT_EQ(edge->usableStart, start);
    EXPECT_NE(sslGetSystem()->GetGlobalObject().GetClass().FindMember(dsSTRID("HOSetOnlyPos")), -1);
}

TEST_F(CoverLevel, MakeLowMarksEveryEdgeOfTheNamedGeometryOrThePointsEdge)
{
    hoMakeLow("crate", false);
    for (const hoEDGE* edge : m_crate->edges)
        EXPECT_FALSE(edge->flags & hoEDGE_LOW);
    hoMakeLow("crate", true);
    for (const hoEDGE* edge : m_crate->edges)
        EXPECT_TRUE(edge->flags & hoEDGE_LOW);
    // Taken while every edge is marked low, then compared after the change: exactly one edge may
    // lose its mark, and it must be the one the pin finds.
    hoEDGE* edge = Found();
    ASSERT_NE(edge, nullptr);
    hoMakeLow("pin", false);
    int32_t high = 0;
    for (const hoEDGE* each : m_crate->edges)
        high += (each->flags & hoEDGE_LOW) ? 0 : 1;
    EXPECT_EQ(high, 1);
    EXPECT_FALSE(edge->flags & hoEDGE_LOW);
}

TEST_F(CoverLevel, TheScriptSplinterGroupAndEnableHO)
{
    hoAddSplinter("crate");   // without a start: the list as it is
    // The same name is entered twice and counts twice, while the unknown name adds nothing, which
    // gives the 2 below.
    hoAddSplinter("crate");
    hoAddSplinter("nothing");
    EXPECT_EQ(hoScriptSplinterGroup().Count(), 2);
    hoSplintersGroupEnd();
    EXPECT_TRUE(hoScriptSplinterGroup().IsEmpty());
    hoAddSplinter("crate");
    // The group holds a leftover entry at this point, so this shows that starting a group empties
    // the list first, just as ending one does.
    hoSplintersGroupStart();
    EXPECT_TRUE(hoScriptSplinterGroup().IsEmpty());

    EXPECT_EQ(m_sys->EnableHideoutsOfKinds("nothing", false), 0);
    EXPECT_EQ(m_sys->EnableHideoutsOfKinds("crate", false), 1);
    EXPECT_EQ(m_crate->enabled, 0);
    // The reference to the pin itself still resolves here; it is the search from its point that no
    // longer finds an edge.
    EXPECT_EQ(Found(), nullptr);   // a disabled geometry is not searched
    EXPECT_EQ(m_sys->EnableHideoutsOfKinds("crate", true), 1);
    EXPECT_NE(Found(), nullptr);
}

// Two splinters side by side of different name groups, linked by a script
// group: switching one off opens its partner's side towards it, on again
// links the two again (EnableHO classifies the switched splinter's group,
// the script's, over its candidates; a relink by name would lose the link).
TEST_F(HideoutSys, AScriptedSplinterGroupKeepsItsLinkThroughEnableHO)
{
    const std::string splinter = GeometryText("normal_g", "isSplinter\nyes\n");
    m_world.Add({cover_test::GroundQuad()}, "");
    m3dOBJECT* left = m_world.Add({WallQuad(0, 1, 1)}, splinter);
    m3dOBJECT* right = m_world.Add({WallQuad(1, 2, 1)}, splinter);
    // The names are set before StartLevel because splinters are linked there by their name groups.
    // These two belong to different groups, so the level start leaves them unlinked although the
    // walls meet at x = 1.
    left->SetName("a|1");
    right->SetName("b|1");
    StartLevel();
    hoGEOM_REC* a = m_sys->FindGeometryByName("a|1", hoKIND_NORMAL);
    hoGEOM_REC* b = m_sys->FindGeometryByName("b|1", hoKIND_NORMAL);
    ASSERT_TRUE(a && b);
    // The top edge of each (up +y, out +z).
    const auto top = [](const hoGEOM_REC* record) -> hoEDGE* {
        for (hoEDGE* edge : record->edges) {
            m3dMATR frame;
            edge->FrameAt(frame, edge->length * 0.5f, nullptr);
            if (frame.m[1][1] > 0.99f && frame.m[2][2] > 0.99f)
                return edge;
        }
        return nullptr;
    };
    hoEDGE* ta = top(a);
    hoEDGE* tb = top(b);
    ASSERT_TRUE(ta && tb);
    EXPECT_EQ(ta->NeighbourAt(true), nullptr);   // no common name group

    hoSplintersGroupStart();
    hoAddSplinter("a|1");
    hoAddSplinter("b|1");
    // The links are made when the group is closed; both sides must then name each other.
    hoSplintersGroupEnd();
    ASSERT_EQ(ta->NeighbourAt(true), tb);
    ASSERT_EQ(tb->NeighbourAt(false), ta);

    EXPECT_EQ(m_sys->EnableHideoutsOfKinds("b|1", false), 1);
    EXPECT_EQ(ta->NeighbourAt(true), nullptr);
    // EndAt turns the side into the index of the end, as the edge may run either way. With its
    // partner off the end is no longer connected, and its flags hold 0x61 until the relink at the
    // bottom.
    EXPECT_EQ(ta->endFlags[ta->EndAt(true)], 0x61);
    // Both splinters are off for a moment, and "a|1" comes back while its partner is still off.
    // The link can return only with the last call, so it must be found from the stored script
    // group and not from the state before.
    EXPECT_EQ(m_sys->EnableHideoutsOfKinds("a|1", false), 1);
    EXPECT_EQ(m_sys->EnableHideoutsOfKinds("a|1", true), 1);
    EXPECT_EQ(m_sys->EnableHideoutsOfKinds("b|1", true), 1);
    EXPECT_EQ(ta->NeighbourAt(true), tb);
    EXPECT_EQ(tb->NeighbourAt(false), ta);
    EXPECT_EQ(ta->endFlags[ta->EndAt(true)], hoEND_CONNECTED);
}

TEST_F(CoverLevel, APlaceRoundTripsForEachKind)
{
    for (hoGEOM_REC* record : {m_crate, m_wall}) {
        SCOPED_TRACE(int(record->Kind()));
        // The last edge rather than the first, so that for a geometry of several edges an index
        // lost on the way, which would read as 0, is noticed.
        hoEDGE* edge = record->edges[record->EdgeCount() - 1];
        hoPARAMS params;
        std::unique_ptr<hoEDGE_HIDEOUT> place(m_sys->CloneHideout(params));
        place->position.Set(edge, 0.25f);
        // The placement is worked out before writing, so that the flags compared at the end are
        // those of a placed hideout.
        place->UpdatePlacement();
        const std::unique_ptr<hoEDGE_HIDEOUT> read = Read(Written(place.get()));
        ASSERT_NE(read, nullptr);
        // The same pointer, not an equal edge: the ids in the stream are resolved to the live
        // record and its edge.
        EXPECT_EQ(read->position.GetEdge(), edge);
        EXPECT_FLOAT_EQ(read->position.GetDistance(), 0.25f);
        EXPECT_EQ(read->flags, place->flags);
    }
    EXPECT_EQ(Read(Written(nullptr)), nullptr);   // no place
}

TEST_F(CoverLevel, UnknownKindsTruncationsAndPlacesNamingNothingReadAsNone)
{
    hoPARAMS params;
    std::unique_ptr<hoEDGE_HIDEOUT> place(m_sys->CloneHideout(params));
    place->position.Set(m_crate->edges[0], 0.5f);
    const std::vector<uint8_t> good = Written(place.get());
    // Every cut from 0 bytes to one byte short of the whole record must be refused as a whole; a
    // half-read place must not come out.
    for (size_t n = 0; n < good.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Read(std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(n))), nullptr);
    }
    // Hand-made records: kind, then a hideout's fields.
    struct CASE {
        const char* what;
        uint32_t placeKind, geometryKind;
        int32_t owner;
        uint32_t part, edge;
        float distance;
    };
    // Cast to 16 bits first because the field is 16 bits wide: a negative index would otherwise be
    // widened with its sign and exceed it.
    const uint32_t part = uint32_t(uint16_t(m_crate->objectIndex));
    // Each row changes one field of the same record: place kind 3, geometry kind 1, owner -1, the
    // crate's part, edge 0 and distance 0.5. So the field named in the row is the cause of the
    // refusal. The edge equal to EdgeCount is the first index past the end.
    const CASE cases[] = {
        {"a place of another kind", 5, 1, -1, part, 0, 0.5f},
        {"a navigation link", 2, 1, -1, part, 0, 0.5f},
        {"an unknown geometry kind", 3, 7, -1, part, 0, 0.5f},
        {"an owner that does not exist", 3, 1, 12345, part, 0, 0.5f},
        {"a part that is gone", 3, 1, -1, 0xFFFF, 0, 0.5f},
        {"a part naming nothing", 3, 1, -1, 777, 0, 0.5f},
        {"an edge beyond the geometry's", 3, 1, -1, part, uint32_t(m_crate->EdgeCount()), 0.5f},
        {"an edge id far beyond", 3, 1, -1, part, 0xFFFFFFFFu, 0.5f},
        {"a distance that is not a number", 3, 1, -1, part, 0, std::nanf("")},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        ds::BIT_STREAM stream;
        stream.ResetForWrite(64);
        // The order and widths from here to the last Write repeat the form that ReadPlace expects.
        // If that form changes, these lines must change with it, or the rows would be refused for
        // the wrong reason.
        stream.Write(c.placeKind, 3);
        stream.Write(0xFFFF, 16);
        stream.Write(c.geometryKind, 8);
        mpWriteEntityId(stream, c.owner);
        stream.Write(c.part, 16);
        stream.Write(c.edge, 32);
        uint32_t bits = 0;
        // The bits of the float are copied unchanged, which keeps a value that is not a number
        // intact.
        std::memcpy(&bits, &c.distance, sizeof bits);
        stream.Write(bits, 32);
        stream.Write(0, 8);
        const uint8_t* bytes = static_cast<const uint8_t*>(stream.GetData());
        EXPECT_EQ(Read(std::vector<uint8_t>(bytes, bytes + (stream.GetBitPos() + 7) / 8)), nullptr);
    }
}

// Two low crates in a row on a floor, their fronts facing -z: A over
// x in [0, 1], B (2 long unless asked) ending the gap before A's -x end;
// what the open ends link at level start.
class OpenEnds : public HideoutSys {
protected:
    // The order matters: the links of open ends are made at level start, so the ground, both
    // crates and the post have to stand in the world before StartLevel.
    void Build(float gap, bool post, float length = 2.0f)
    {
        m_world.Add({cover_test::GroundQuad(20.0f, -0.7f)}, "");
        m_world.Add(cover_test::BoxQuads({0.0f, -0.7f, 0.3f}, {1.0f, 0.3f, 1.3f}), Crate())->SetName("a");
        m_world.Add(cover_test::BoxQuads({-gap - length, -0.7f, 0.3f}, {-gap, 0.3f, 1.3f}), Crate())->SetName("b");
        if (post)   // across the first march from A's end, 0.6 over the top
            m_world.Add(cover_test::BoxQuads({-2.2f, -0.7f, -0.4f}, {-2.1f, 1.0f, -0.2f}), "")->SetName("post");
        StartLevel();
    }
    static std::string Crate() { return GeometryText("normal_g", "height\nlow\n"); }
    // The top front edge of the named crate (z out along -z, at the top).
    hoEDGE* FrontTop(const char* name)
    {
        hoGEOM_REC* record = m_sys->FindGeometryByName(name, hoKIND_NORMAL);
        EXPECT_NE(record, nullptr);
        // The conditional makes a temporary list, a copy of the edge pointers or an empty one. A
        // missing record thus gives no loop rounds and a null result instead of a crash.
        for (hoEDGE* edge : record ? record->edges : dsVECTOR<hoEDGE*>{}) {
            m3dMATR frame;
            edge->FrameAt(frame, edge->length * 0.5f, nullptr);
            // The outward axis must point along -z and the origin must lie near the top at 0.3,
            // which leaves out the back, the sides and the bottom edges.
            if (frame.m[2][2] < -0.9f && frame.m[3][1] > 0.2f)
                return edge;
        }
        return nullptr;
    }
    // The link of A's end side with the gap (the landing lies gap + 0.48
    // beyond A's end).
    void ExpectLink(float gap, bool linked)
    {
        Build(gap, false);
        hoEDGE* a = FrontTop("a");
        hoEDGE* b = FrontTop("b");
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(a->endFlags[a->EndAt(true)] & hoEND_OPEN);
        // Index 1 is the link of the side asked with true, here A's end towards B, and index 0
        // that of the other side. B must therefore name A at index 0.
        EXPECT_EQ(a->jumpLinks[1], linked ? b : nullptr);
        EXPECT_EQ(b->jumpLinks[0], linked ? a : nullptr);   // made mutual
        EXPECT_EQ(hoFindJumpTarget(a, true, true), linked ? b : nullptr);
        EXPECT_EQ(hoFindJumpTarget(a, false, true), nullptr);   // nothing beyond its other end
    }
};

// 0.42 + 0.48 = 0.90 beyond the end, too near for a link.
TEST_F(OpenEnds, ALandingPointNineBeyondTheEndIsDropped) { ExpectLink(0.42f, false); }

// 0.53 + 0.48 = 1.01 beyond the end, just far enough.
TEST_F(OpenEnds, ALandingOneBeyondTheEndLinks) { ExpectLink(0.53f, true); }

TEST_F(OpenEnds, ARayHitOnAMarchEndsTheLinkSearch)
{
    // The gap is the one that links in the test before, so the post is the sole difference between
    // the two.
    Build(0.53f, true);
    hoEDGE* a = FrontTop("a");
    ASSERT_NE(a, nullptr);
    // Still open: the missing link comes from the ray hit and not from an end that was closed by
    // the post.
    ASSERT_TRUE(a->endFlags[a->EndAt(true)] & hoEND_OPEN);
    EXPECT_EQ(a->jumpLinks[1], nullptr);
    EXPECT_EQ(hoFindJumpTarget(a, true, true), nullptr);
}

TEST_F(OpenEnds, TheWallJumpTargetMarchesOneSegmentTowardsTheFacedEnd)
{
    // B is 3 long here and reaches from x = -4 to -1, so the gap is wider and the landing further
    // out than in the tests above.
    Build(1.0f, false, 3.0f);
    hoEDGE* a = FrontTop("a");
    hoEDGE* b = FrontTop("b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    hoEDGE_QUERY query;
    query.current.Set(a, 0.5f);
    query.direction = {-1.0f, 0.0f, 0.0f};   // towards A's end side (-x)
    const hoEDGE_REF target = droFindJumpTarget(query);
    EXPECT_EQ(target.GetEdge(), b);
    // The target is the start of B's usable range, not some point further along the edge.
    EXPECT_NEAR(target.GetDistance(), b->usableStart, 1e-4f);
    query.direction = {1.0f, 0.0f, 0.0f};
    EXPECT_TRUE(droFindJumpTarget(query).IsEmpty());
    // With no current edge there is nothing to march from, and the result is an empty reference
    // even though the query keeps its direction.
    query.current.Reset();
    EXPECT_TRUE(droFindJumpTarget(query).IsEmpty());
}

// The weightless states' records on the network: points in the place form
// of the hideout system, the counts a peer may send.
class WlnSync : public CoverLevel {
protected:
    // The shared pointer takes over the new mover that MakeTargetAt returns.
    dsSHARED_PTR<hoMOVER> Point(hoEDGE* edge, float distance)
    {
        hoEDGE_QUERY query;
        query.queryType = 4;
        return dsSHARED_PTR<hoMOVER>(m_sys->MakeTargetAt(query, hoEDGE_REF(edge, distance)));
    }
    std::vector<uint8_t> Bytes(const fsmSYNC_RECORD& record)
    {
        ds::BIT_STREAM stream;
        stream.ResetForWrite(512);
        record.Write(stream);
        const uint8_t* bytes = static_cast<const uint8_t*>(stream.GetData());
        return std::vector<uint8_t>(bytes, bytes + (stream.GetBitPos() + 7) / 8);
    }
    // The size is passed apart from the bytes, so a test can offer a shortened record without
    // copying it.
    bool Read(fsmSYNC_RECORD& record, const std::vector<uint8_t>& bytes, size_t size)
    {
        ds::BIT_STREAM stream;
        stream.SetReadBuffer(bytes.data(), uint32_t(size));
        return record.Read(stream, m_owner);
    }

    // A bare state that stands in as the owner each record's Read asks for.
    fsmSTATE_BASE m_owner;
};

TEST_F(WlnSync, AJumpRoundTripsItsPointsAndFlagsAndDropsWhatDoesNotResolve)
{
    bfsmWLN_JUMP_SYNC sent(*m_sys);
    sent.source = Point(m_crate->edges[0], 0.25f);
    sent.targets.Push(Point(m_wall->edges[0], 0.5f));
    // It stands between two real targets, so the checks below show that dropping it closes the
    // gap: the crate's point at 0.75 moves from index 2 to index 1.
    sent.targets.Push(dsSHARED_PTR<hoMOVER>());   // no place: dropped on arrival
    sent.targets.Push(Point(m_crate->edges[0], 0.75f));
    sent.isAttack = sent.isAppend = sent.isGrappler = true;
    const std::vector<uint8_t> bytes = Bytes(sent);
    bfsmWLN_JUMP_SYNC got(*m_sys);
    ASSERT_TRUE(Read(got, bytes, bytes.size()));
    ASSERT_TRUE(got.source);
    EXPECT_EQ(got.source.Get()->GetHideout()->position.GetEdge(), m_crate->edges[0]);
    ASSERT_EQ(got.targets.Count(), 2);
    EXPECT_EQ(got.targets[0].Get()->GetHideout()->position.GetEdge(), m_wall->edges[0]);
    EXPECT_FLOAT_EQ(got.targets[1].Get()->GetHideout()->position.GetDistance(), 0.75f);
    // isFromBody and isStartEntry were left unset and must arrive as false beside the three that
    // are true, which shows that the flags do not change places in the stream.
    EXPECT_FALSE(got.isFromBody);
    EXPECT_TRUE(got.isAttack && got.isAppend && got.isGrappler);
    EXPECT_FALSE(got.isStartEntry);
    // Every shorter record is refused.
    for (size_t size = 0; size < bytes.size(); ++size) {
        bfsmWLN_JUMP_SYNC cut(*m_sys);
        EXPECT_FALSE(Read(cut, bytes, size)) << size;
    }
}

TEST_F(WlnSync, ACountAboveSixtyFourOrBeyondTheBitsLeftIsRefused)
{
    struct CASE {
        uint32_t count;
        uint32_t padding;   // bytes of none places after the count
        bool read;
    };
    // A place of none takes 3 bits, so the padding gives padding * 8 / 3 places. 65 has room for
    // 170 and fails by the limit of 64 alone. 40 is below the limit but would need 120 bits, while
    // 5 places and the last byte leave 24 at most. 2 with one byte of padding has exactly the 2
    // places it needs.
    const CASE cases[] = {
        {0, 0, true}, {2, 1, true}, {65, 64, false}, {0xFFFFFFFFu, 16, false}, {40, 2, false},
    };
    for (const CASE& c : cases) {
        ds::BIT_STREAM stream;
        stream.ResetForWrite(128);
        stream.Write(c.count, 32);
        for (uint32_t i = 0; i < c.padding * 8 / 3; ++i)
            stream.Write(1, 3);   // a place of no kind: none
        stream.Write(0, 8);       // the flags and slack
        const uint8_t* data = static_cast<const uint8_t*>(stream.GetData());
        const std::vector<uint8_t> bytes(data, data + (stream.GetBitPos() + 7) / 8);
        bfsmWLN_SYNC record(*m_sys);
        EXPECT_EQ(Read(record, bytes, bytes.size()), c.read) << c.count;
        // This holds for the accepted counts as well: the two places of the second row are none
        // and are dropped on arrival.
        EXPECT_TRUE(record.targets.IsEmpty()) << c.count;
    }
}

TEST_F(WlnSync, TheHoldingSideIsTwoBitsAndThreeIsRefused)
{
    // Two bits can carry 3, although the sides end at 2, so the reader has to check the range
    // itself and refuse the record.
    for (uint32_t side : {0u, 1u, 2u, 3u}) {
        bfsmWLN_HO_SYNC sent;
        sent.side = side;
        const std::vector<uint8_t> bytes = Bytes(sent);
        bfsmWLN_HO_SYNC got;
        EXPECT_EQ(Read(got, bytes, bytes.size()), side <= 2) << side;
        if (side <= 2) {
            EXPECT_EQ(got.side, side);
        }
    }
}

TEST_F(HideoutSys, TheCoverRegistrationEntersTheSevenWeightlessTypesInTheHumanRegistry)
{
    fsmSTATE_FACTORY& human = bfsmHumanStateRegistry();
    // The names come from the table of states itself, so a row added there is checked here without
    // a change. The registration being tested took place in the fixture's SetUp.
    for (const bfsmWLN_STATE_ROW& row : bfsmWlnStateRows())
        EXPECT_TRUE(human.HasKind(dsSTRID(row.name))) << row.name;
}

}   // namespace
