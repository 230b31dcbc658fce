// The weightless jumps: the jump types and query kinds of "typeJump", the
// fast-jump rule, the jump cache and its age, the leave refused from a
// geometry never left, the blocking bit, the surfaces "OnWlnJump" gets and
// the events that start each jump; an AI unit's zero-gravity cover entry.
#include "game/cover/dro_wln_ho_jump.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/cover/ho_geom_rec.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_crash.h"
#include "game/cover/dro_cover_registration.h"
#include "game/cover/dro_hideout_sys.h"
#include "game/cover/dro_ho_geom_db.h"
#include "game/cover/dro_ho_wln_search.h"
#include "game/cover/dro_wln_states_data.h"
#include "tests/cover/cover_mesh_support.h"
#include "tests/cover/plr_ho_support.h"

namespace {

using plr_ho_test::PlrHoTest;
using plr_ho_test::Seen;

// Global because the jump callback is a plain function pointer with no place for a context. SetUp
// empties it, and a test that loops over cases must empty it for each.
std::vector<std::string> gSurfaces;
// Joins both names into one string, in the form the cases compare, such as "static ->
// normal_gravity". Both pointers must be non-null, as std::string is built from them.
void RecordSurfaces(const useUSER& /*user*/, const char* from, const char* to)
{
    gSurfaces.push_back(std::string(from) + " -> " + to);
}

class WlnHoJump : public PlrHoTest {
protected:
    void SetUp() override
    {
        PlrHoTest::SetUp();
        gSurfaces.clear();
        droSetWlnJumpCallback(&RecordSurfaces);
    }
    void TearDown() override
    {
        // The callback is process-wide, so it is removed here, before the base fixture takes down
        // the objects a jump works with.
        droSetWlnJumpCallback(nullptr);
        PlrHoTest::TearDown();
    }
    dsREF_PTR<droWLN_HO_JUMP> Jump(const std::string& keys)
    {
        dsREF_PTR<droWLN_HO_JUMP> jump = Action<droWLN_HO_JUMP>("j { type = \"wln_ho_jump\" " + keys + " }");
        // EXPECT and not ASSERT, because a fatal assertion needs a function returning void. A
        // failed build therefore still returns a null pointer to the test.
        EXPECT_NE(jump.Get(), nullptr) << keys;
        return jump;
    }
};

TEST_F(WlnHoJump, TypeJumpGivesTheTypeAndQueryKind)
{
    struct CASE {
        const char* parentKeys;
        const char* keys;
        int32_t type;
        uint8_t kind;
    };
    // The strafe keys set only the query kind and keep the type already there: over a parent with
    // "jump_leave", "jump_strafe_left" gives the leave type with kind 17. Unknown text counts as a
    // jump between hideouts, kind 12.
    const CASE cases[] = {
        {"", "", droJUMP_BETWEEN, 12},   // no key
        {"", "typeJump = \"jump_cur\"", droJUMP_CUR, 13},
        {"", "typeJump = \"jump_enter\"", droJUMP_ENTER, 14},
        {"", "typeJump = \"jump_leave\"", droJUMP_LEAVE, 15},
        {"", "typeJump = \"jump_from_action\"", droJUMP_FROM_ACTION, 12},
        {"", "typeJump = \"jump_without_grappler\"", droJUMP_WITHOUT_GRAPPLER, 12},
        {"", "typeJump = \"anything\"", droJUMP_BETWEEN, 12},
        {"typeJump = \"jump_leave\"", "typeJump = \"jump_strafe_left\"", droJUMP_LEAVE, 17},
        {"typeJump = \"jump_enter\"", "typeJump = \"jump_strafe_right\"", droJUMP_ENTER, 18},
        {"", "typeJump = \"jump_strafe_left\"", droJUMP_BETWEEN, 17},   // a fresh description
    };
    for (const CASE& c : cases) {
        droWLN_HO_JUMP jump;
        // Both calls fill the same object, the parent's keys first, so the second shows what a
        // derived description overrides and what it inherits.
        jump.DeclareFields(Section(std::string("p { ") + c.parentKeys + " }"), "test");
        jump.DeclareFields(Section(std::string("c { ") + c.keys + " }"), "test");
        EXPECT_EQ(jump.typeJump, c.type) << c.parentKeys << " / " << c.keys;
        EXPECT_EQ(jump.queryKind, c.kind) << c.parentKeys << " / " << c.keys;
    }
    // A description that declares no fields shows the defaults, among them the limits the
    // fast-jump cases are built around.
    droWLN_HO_JUMP fresh;
    EXPECT_NEAR(fresh.enterDist, 30.0f, 1e-6f);
    EXPECT_NEAR(fresh.fastJumpDistMin, 4.0f, 1e-6f);
    EXPECT_NEAR(fresh.fastJumpDistMax, 12.0f, 1e-6f);
    EXPECT_NEAR(fresh.fastJumpElapsedMin, 0.5f, 1e-6f);
}

TEST_F(WlnHoJump, AJumpFromAHideoutNotReachedNeedsTheFastJumpDistanceAndTime)
{
    struct CASE {
        float distance;   // from the hero (at the origin) to its hideout
        float held;       // seconds since it was taken
        bool allowed;
    };
    // With limits of 4 to 12 and 0.5 seconds, 3.5 is too near however long it was held, 4.05
    // passes after 0.6 seconds but not after 0.3, and 12.5 is too far.
    const CASE cases[] = {
        {3.5f, 2.0f, false}, {4.05f, 0.6f, true}, {4.05f, 0.3f, false}, {11.9f, 1.0f, true}, {12.5f, 1.0f, false},
    };
    m_search.found = &m_other;
    for (const CASE& c : cases) {
        plr_ho_test::PlaceEdge(m_here, {0.0f, 0.0f, c.distance});
        // Hold takes the moment the hideout was taken, not a duration, so the seconds held are
        // subtracted from the search's current time.
        Hold(&m_here, m_search.now - c.held);
        dsREF_PTR<droWLN_HO_JUMP> jump = Jump("");
        m3dHANDLE_LIST list;
        // The caller owns the returned target, hence the unique_ptr. Null means the jump is
        // refused.
        std::unique_ptr<hoEDGE_HIDEOUT> target(jump->FindTarget(m_user, m_controller.get(), list));
        EXPECT_EQ(target != nullptr, c.allowed) << c.distance << " " << c.held;
    }
}

TEST_F(WlnHoJump, TheSearchTakesTheKindTheDistanceAndTheLeaveMark)
{
    Hold(&m_here);
    m_search.found = &m_there;
    dsREF_PTR<droWLN_HO_JUMP> leave = Jump("typeJump = \"jump_leave\" enterDist = 20");
    m3dHANDLE_LIST list;
    std::unique_ptr<hoEDGE_HIDEOUT> target(leave->FindTarget(m_user, m_controller.get(), list));
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(m_search.lastQuery.queryType, 15);
    // The 20 comes from "enterDist" in the keys, in place of the default of 30.
    EXPECT_NEAR(m_search.lastQuery.searchDistance, 20.0f, 1e-6f);
    EXPECT_NE(m_search.lastQuery.flags & hoQF_ZERO_GRAVITY, 0);
    EXPECT_NE(m_search.lastQuery.flags & hoQF_MARKED, 0);
    EXPECT_EQ(m_search.lastQuery.current.GetEdge(), &m_here);
    // A blocked flight refuses a jump between hideouts.
    m_search.clear = false;
    dsREF_PTR<droWLN_HO_JUMP> between = Jump("");
    target.reset(between->FindTarget(m_user, m_controller.get(), list));
    EXPECT_EQ(target, nullptr);
    // The radius shows that the path was really tested, and with what width.
    EXPECT_NEAR(m_search.lastRadius, 0.4f, 1e-6f);
}

TEST_F(WlnHoJump, AJumpToTheEdgeTheBodyFliesToIsRefused)
{
    Hold(&m_here);
    // The body's flight to a hideout on m_there is its hideout move.
    m3dMATR from;
    from.SetIdentity();
    // The flight is made with m_hold and also stored in it, so the test clears it at the end
    // instead of leaving it to the fixture.
    m_hold->current = std::make_shared<bfsmWLN_FLIGHT>(from, droMakeTarget(m_search.On(&m_there)), m_hold);
    dsREF_PTR<droWLN_HO_JUMP> jump = Jump("");
    m3dHANDLE_LIST list;
    m_search.found = &m_there;
    std::unique_ptr<hoEDGE_HIDEOUT> target(jump->FindTarget(m_user, m_controller.get(), list));
    EXPECT_EQ(target, nullptr);
    // The flight is still under way, yet a jump to another edge is allowed: the refusal depends on
    // the edge found, not on flying as such.
    m_search.found = &m_other;
    target.reset(jump->FindTarget(m_user, m_controller.get(), list));
    EXPECT_NE(target, nullptr);
    m_hold->current.reset();
}

TEST_F(WlnHoJump, AnAiUnitsJumpToANamedHideoutReachesItsBody)
{
    // The search answers with this edge for the name "wall_b" only, so an empty name and "wall_c"
    // both find nothing, and no event may be sent for them.
    m_search.named = &m_there;
    m_search.namedAs = "wall_b";
    Seen().clear();
    EXPECT_FALSE(droAiWallJump(*m_hero, ""));
    EXPECT_FALSE(droAiWallJump(*m_hero, "wall_c"));
    EXPECT_TRUE(Seen().empty());
    ASSERT_TRUE(droAiWallJump(*m_hero, "wall_b"));
    EXPECT_EQ(m_search.lastQuery.queryType, 9);
    EXPECT_NE(m_search.lastQuery.flags & hoQF_ZERO_GRAVITY, 0);
    ASSERT_EQ(Seen().size(), 1u);
    EXPECT_EQ(Seen()[0].name, "wln_ho__jump");
    EXPECT_EQ(Seen()[0].targets, 1);
    EXPECT_EQ(Seen()[0].edge, &m_there);
}

// Gravity is zero at every position. Installed as the gravity source, it makes the whole world
// weightless for the cover system.
m3dV Weightless(const m3dV&) { return m3dV{0.0f, 0.0f, 0.0f}; }
std::vector<std::string> gCoverLines;
// Copies the text, so the kept lines do not depend on how long the caller's buffer lives.
void KeepCoverLine(const char* text) { gCoverLines.push_back(text); }

// An AI unit's zero-gravity cover entry through the game's hideout system:
// the hero floats at the origin facing +z, a zero-gravity wall facing it a
// metre ahead (its top edge at the hero's height).
class AiWallEnter : public WlnHoJump {
protected:
    void SetUp() override
    {
        WlnHoJump::SetUp();
        ASSERT_TRUE(droRegisterCoverSystem());
        // The wall stands at z = 1 and reaches from y = -1 up to 0, which puts its top edge level
        // with the hero at the origin.
        m_wall = m_walls.Add({cover_test::QUAD{{1, -1, 1}, {-1, -1, 1}, {-1, 0, 1}, {1, 0, 1}}},
                             cover_test::GeometryText("zero_g"));
        m_wall->SetName("wall");
        // The game's own geometry database gets the wall, so the entry below runs through the real
        // lookup and not the fixture's m_search.
        droGetHideoutGeometry()->AddObject(m_wall);
        gCoverLines.clear();
        // The old sink is kept because the setting is process-wide and TearDown has to put it
        // back.
        m_previousSink = osSetDebugOutputSink(&KeepCoverLine);
    }
    void TearDown() override
    {
        osSetDebugOutputSink(m_previousSink);
        // Null removes the test's gravity source; otherwise later tests would stay weightless.
        droSetCoverGravitySource(nullptr);
        // The cover system goes before the base fixture and before the m_walls member, so the wall
        // it was given still exists while it is released.
        droReleaseCoverSystem();
        WlnHoJump::TearDown();
    }

    cover_test::STATIC_WORLD m_walls;
    m3dOBJECT* m_wall = nullptr;
    osDEBUG_OUTPUT_SINK m_previousSink = nullptr;
};

TEST_F(AiWallEnter, WeightlessItJumpsToAWallHideoutWithTheGamesMoverUnderGravityNothing)
{
    const hoGEOM_REC* wall = droGetHideoutSys()->FindGeometryByName("wall", hoKIND_WLN);
    ASSERT_NE(wall, nullptr);
    // Under the world's gravity the enter request is the floor's: refused.
    EXPECT_FALSE(droAiWallEnter(*m_hero));
    EXPECT_TRUE(Seen().empty());
    // A refused entry also writes no line, so a line in the debug output stands for a request that
    // was sent.
    EXPECT_TRUE(gCoverLines.empty());

    droSetCoverGravitySource(&Weightless);
    ASSERT_TRUE(droAiWallEnter(*m_hero));
    ASSERT_EQ(Seen().size(), 1u);
    EXPECT_EQ(Seen()[0].name, "wln_ho__jump");
    EXPECT_EQ(Seen()[0].targets, 1);
    ASSERT_NE(Seen()[0].edge, nullptr);
    // The edge must belong to the wall found by name, which proves the target came from the game's
    // system.
    EXPECT_EQ(Seen()[0].edge->Owner(), wall);
    ASSERT_EQ(gCoverLines.size(), 1u);
    // The whole line is compared, including the query type and the line end, so a change of
    // wording has to be made here too.
    EXPECT_EQ(gCoverLines[0], "cover: hero_1 enters wall cover by query type 11: a wall hideout, the game's mover\n");

    // A body already flying to a hideout: refused, nothing sent.
    Seen().clear();
    Hold(&m_here);
    m3dMATR from;
    from.SetIdentity();
    m_hold->current = std::make_shared<bfsmWLN_FLIGHT>(from, droMakeTarget(m_search.On(&m_there)), m_hold);
    EXPECT_FALSE(droAiWallEnter(*m_hero));
    EXPECT_TRUE(Seen().empty());
    m_hold->current.reset();
    // Without a flight and without a held hideout, the next refusal can only come from the
    // distance.
    LetGo();

    // Nothing within reach: refused, nothing sent.
    Seen().clear();
    m3dMATR away;
    // At z = -20 the hero is 21 units from the wall at z = 1.
    away.SetTranslation(0.0f, 0.0f, -20.0f);
    m_hero->GetInstance()->SetMatrix(away);
    EXPECT_FALSE(droAiWallEnter(*m_hero));
    EXPECT_TRUE(Seen().empty());
}

// A use position a locator gives: the leave searches with kind 11, the
// other jumps keep their own kind.
class LOCATOR_JUMP : public droWLN_HO_JUMP {
public:
    bool GetUsePosition(const useUSER& user, ctrlCONTEXT& context, dsSTRID key, m3dMATR& placement,
                        m3dMATR& userPlacement, bool* fromLocator) const override
    {
        // The base still works out the placements and the result; only its answer about the
        // locator is replaced afterwards. The pointer may be null, so it is checked before the
        // write.
        const bool found = droWLN_HO_JUMP::GetUsePosition(user, context, key, placement, userPlacement, fromLocator);
        if (fromLocator)
            *fromLocator = true;
        return found;
    }
};

TEST_F(WlnHoJump, ALeaveFromALocatorsPositionSearchesAsKindEleven)
{
    Hold(&m_here);
    m_search.found = &m_there;
    struct CASE {
        const char* keys;
        uint8_t kind;
    };
    // Only the leave changes, from its own kind 15 to 11; entering stays at 14 and a jump between
    // hideouts at 12.
    const CASE cases[] = {{"typeJump = \"jump_leave\"", 11}, {"typeJump = \"jump_enter\"", 14}, {"", 12}};
    for (const CASE& c : cases) {
        // Made directly instead of through Jump, since the factory would build the plain class and
        // not this one.
        LOCATOR_JUMP jump;
        jump.DeclareFields(Section(std::string("j { ") + c.keys + " }"), "test");
        m3dHANDLE_LIST list;
        std::unique_ptr<hoEDGE_HIDEOUT> target(jump.FindTarget(m_user, m_controller.get(), list));
        ASSERT_NE(target, nullptr) << c.keys;
        EXPECT_EQ(m_search.lastQuery.queryType, c.kind) << c.keys;
    }
}

TEST_F(WlnHoJump, ACachedTargetStaysUntilItIsOlderThanTheCacheTime)
{
    // Without the game's hideout system "timeCacheJump" is 0: a target
    // stays only within the time it was stored at.
    Hold(&m_here, -100.0f);
    dsREF_PTR<droWLN_HO_JUMP> jump = Jump("");
    m_search.found = &m_there;
    ASSERT_TRUE(jump->CanUse(&m_user, m_controller.get()));
    // The cache is kept in the controller under the jump's address, so each jump has its own
    // entry. The later checks look it up again instead of relying on this reference.
    droJUMP_CACHE_ENTRY& cache = m_controller->JumpCache(jump.Get());
    ASSERT_NE(cache.target, nullptr);
    EXPECT_EQ(cache.target->position.GetEdge(), &m_there);
    // Another geometry at the same time: the cached target stays.
    m_search.found = &m_other;
    ASSERT_TRUE(jump->CanUse(&m_user, m_controller.get()));
    EXPECT_EQ(m_controller->JumpCache(jump.Get()).target->position.GetEdge(), &m_there);
    // Later it is dropped before the search, which finds the other.
    m_search.now += 1.0f;
    ASSERT_TRUE(jump->CanUse(&m_user, m_controller.get()));
    EXPECT_EQ(m_controller->JumpCache(jump.Get()).target->position.GetEdge(), &m_other);
    // Nothing found and nothing cached: refused.
    m_search.now += 1.0f;
    m_search.found = nullptr;
    EXPECT_FALSE(jump->CanUse(&m_user, m_controller.get()));
    // Applying after a refusal must do nothing: without a cached target and with an empty search
    // there is nothing to send.
    jump->Apply(&m_user, m_controller.get());
    EXPECT_TRUE(Seen().empty());
}

TEST_F(WlnHoJump, LeavingANeverLeftGeometryAndBlockedJumpsAreRefused)
{
    m_search.found = &m_there;
    dsREF_PTR<droWLN_HO_JUMP> leave = Jump("typeJump = \"jump_leave\"");
    dsREF_PTR<droWLN_HO_JUMP> between = Jump("");
    EXPECT_FALSE(leave->CanUse(&m_user, m_controller.get()));   // no current hideout
    Hold(&m_here, -100.0f);
    EXPECT_TRUE(leave->CanUse(&m_user, m_controller.get()));
    // The mark sits on the record of the geometry held. The check just before succeeded at the
    // same time, so neither the search nor the target explains the refusal.
    m_hereRecord.flags = droGEOM_NO_LEAVE;
    EXPECT_FALSE(leave->CanUse(&m_user, m_controller.get()));
    // Cleared again so that the next refusals come from the controller's flag alone.
    m_hereRecord.flags = 0;
    EXPECT_TRUE(between->CanUse(&m_user, m_controller.get()));
    // This bit stops every kind of jump tried here, unlike the geometry's mark, which is tested on
    // leaving.
    m_controller->flags = plrHO_CTRL_NO_JUMPS;
    EXPECT_FALSE(leave->CanUse(&m_user, m_controller.get()));
    EXPECT_FALSE(between->CanUse(&m_user, m_controller.get()));
    // A jump from an action needs the reached flag.
    m_controller->flags = 0;
    dsREF_PTR<droWLN_HO_JUMP> action = Jump("typeJump = \"jump_from_action\"");
    EXPECT_FALSE(action->CanUse(&m_user, m_controller.get()));
}

TEST_F(WlnHoJump, EachJumpTellsTheSurfacesAndStartsByItsEvents)
{
    m_search.found = &m_there;
    struct CASE {
        const char* keys;
        bool holding;
        const char* surfaces;   // null: no call
        std::vector<std::string> events;
    };
    // Being on no hideout is reported as "normal_gravity", on whichever side of the jump it falls.
    // A jump within the current geometry changes no surface and makes no call. Leaving sends its
    // three events in this order, with the jump itself last.
    const CASE cases[] = {
        {"typeJump = \"jump_enter\"", false, "normal_gravity -> static", {"wln_ho__jump_enter_wln"}},
        {"typeJump = \"jump_leave\"",
         true,
         "static -> normal_gravity",
         {"wln_ho__prepare_jump", "wln_ho__jump_leave_wln", "wln_ho__jump"}},
        {"", true, "static -> static", {"wln_ho__jump"}},
        {"typeJump = \"jump_cur\"", true, nullptr, {"wln_ho__jump"}},
    };
    for (const CASE& c : cases) {
        Seen().clear();
        gSurfaces.clear();
        // Each round starts with no hideout held, so a case with holding set to false is not
        // affected by the one before it.
        LetGo();
        if (c.holding)
            Hold(&m_here, -100.0f);
        dsREF_PTR<droWLN_HO_JUMP> jump = Jump(c.keys);
        // Apply is called without CanUse before it, and the jump is new, so nothing is cached and
        // Apply has to find its target itself.
        jump->Apply(&m_user, m_controller.get());
        if (c.surfaces) {
            ASSERT_EQ(gSurfaces.size(), 1u) << c.keys;
            EXPECT_EQ(gSurfaces[0], c.surfaces) << c.keys;
        } else {
            EXPECT_TRUE(gSurfaces.empty()) << c.keys;
        }
        std::vector<std::string> names;
        for (const plr_ho_test::SEEN_EVENT& seen : Seen())
            names.push_back(seen.name);
        // Comparing the full list checks the order and also that no further event was sent.
        EXPECT_EQ(names, c.events) << c.keys;
        // Fatal, because back() on an empty vector is undefined.
        ASSERT_FALSE(Seen().empty());
        EXPECT_EQ(Seen().back().targets, 1) << c.keys;
        EXPECT_EQ(Seen().back().edge, &m_there) << c.keys;
        // The expected mark follows from the key text: the last event's target carries
        // droTARGET_LEAVE_JUMP for a leave and for no other case.
        const bool leave = std::string(c.keys).find("jump_leave") != std::string::npos;
        EXPECT_EQ((Seen().back().flags & droTARGET_LEAVE_JUMP) != 0, leave) << c.keys;
    }
    // In a jump already, a jump between hideouts goes straight to the state.
    Seen().clear();
    Hold(&m_here, -100.0f);
    Raise("wln_jump");
    Jump("")->Apply(&m_user, m_controller.get());
    ASSERT_EQ(Seen().size(), 1u);
    EXPECT_EQ(Seen()[0].name, fsmGetStraightEventId().GetStr());
    // The event names the state to enter, in place of the "wln_ho__jump" sent when no jump is
    // running, and still carries its one target.
    EXPECT_EQ(Seen()[0].state, "wln_jump");
    EXPECT_EQ(Seen()[0].targets, 1);
}

}   // namespace
