// The dodge roll: its key by angle, the roll asked by event, the root
// travel's limits only for rolls asked or a local player's, and the client
// mode's replay.
#include "engine/body/bsm_roll.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/anim/anm_body_set.h"
#include "engine/body/bsm_body.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_part_lists.h"
#include "engine/body/bsm_prop.h"
#include "engine/col/cdt_result.h"
#include "engine/ds/ds_event.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/obj/obj_scene.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_crash.h"
#include "engine/physactor/cdt_char.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/body/bsm_state_test_support.h"

namespace {

// Fixes the sectors at the sampled angles: 50 degrees either way is still "front", 90 picks a side
// by its sign, and 130 and beyond is "back", with -180 on the same side as 140. The angle chooses
// both the key and the returned direction, so a wrong sign would show up in either.
TEST(BsmRollKey, TheAngleChoosesTheKeyAndTurnsTheDirection)
{
    // With the direction +z and up +y, Cross(d, u) is (-1, 0, 0), so the right of a character
    // facing +z is -x. The tests below place their targets by this handedness.
    const m3dV d{0.0f, 0.0f, 1.0f};
    const m3dV u{0.0f, 1.0f, 0.0f};
    struct CASE {
        float a;
        const char* key;
        m3dV t;
    } const cases[] = {
        {0.0f, "front", d},
        {50.0f, "front", d},
        {-50.0f, "front", d},
        {90.0f, "right", m3dV::Cross(d, u)},
        {-90.0f, "left", m3dV::Cross(u, d)},
        {130.0f, "back", d * -1.0f},
        {140.0f, "back", d * -1.0f},
        {-180.0f, "back", d * -1.0f},
    };
    for (const CASE& c : cases) {
        m3dV t;
        EXPECT_STREQ(bfsmRollKey(c.a, d, u, t), c.key) << c.a;
        EXPECT_FLOAT_EQ(t.x, c.t.x) << c.a;
        EXPECT_FLOAT_EQ(t.z, c.t.z) << c.a;
    }
}

// Runs the roll state on bare body data, with a stub machine that records the events raised. No
// body is attached at first, so there is no player behind the roll unless a test sets a body
// itself.
class BsmRoll : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only the front and right sequences exist in the set and in the description. A roll that
        // picked "left" or "back" here would have no animation to play.
        front = set.AddSequence("ROLL_FRONT", 0.0f, 1.0f);
        right = set.AddSequence("ROLL_RIGHT", 0.0f, 1.0f);
        const std::string text = R"(isNeedFire = true
animation { ASSAULT_RIFLE {
    front = ["ROLL_FRONT"]
    right = ["ROLL_RIGHT"]
} })";
        psPARSER parser;
        psSECTION root;
        ASSERT_TRUE(parser.Parse(text.data(), text.data() + text.size(), root));
        desc.Load(root, "roll_test");
        state.SetDescription(&desc);
        state.SetParent(&machine);
        state.SetContext(&context);
        state.SetBodyData(&data);
        state.SetAnimationSet(&set);
        // The tool names the animation group to look in, so it has to match the ASSAULT_RIFLE
        // block of the description above.
        data.states.tool = dsSTRID("ASSAULT_RIFLE");
    }
    void TearDown() override { fsmReleaseEventMaps(); }
    // Counts the travel limits raised since machine.events was last cleared. It does not clear the
    // list itself, so a test that wants only the later ones clears it first.
    size_t Scaled() const
    {
        size_t count = 0;
        for (const std::string& event : machine.events)
            count += event == bsmGetActionScaleRootedTransformEventId().GetStr() ? 1 : 0;
        return count;
    }

    // The fixture's parts, which the tests reach directly.
public:
    bsm_test::MACHINE_STUB machine;
    ctrlCONTEXT context;
    bfsmBODY_DATA data;
    objBODY_SET set;
    objBODY_KEY front, right;
    bfsmROLL_DESC desc;
    bfsmROLL_STATE state;
};

TEST_F(BsmRoll, ARemoteRollPicksByAngleAndNeverLimitsItsTravel)
{
    // The target to the character's right (it faces +z).
    data.states.moveTarget = m3dV{-5.0f, 0.0f, 0.0f};
    // The target at -x lies 90 degrees to the right of +z, hence the right key. Nothing asked for
    // this roll by event and no local player stands behind it, so no travel limit may be raised.
    state.Enter();
    EXPECT_EQ(state.GetSequence(), right);
    EXPECT_EQ(Scaled(), 0u);
    state.Update(0.1f);
    // Update hands the roll's direction on to the aim direction in the body data.
    EXPECT_FLOAT_EQ(data.states.aimDirection.x, state.GetDirection().x);
    // Outside multiplayer it is announced without an event.
    EXPECT_TRUE(state.IsAnnounced());
}

TEST_F(BsmRoll, ARollAskedByEventGoesFrontTowardsItsPointAndLimitsTheTravel)
{
    state.Enter();
    // Drops whatever Enter raised, so the count below belongs to the asked roll alone.
    machine.events.clear();
    m3dV target{5.0f, 0.0f, 0.0f};
    state.HandleEvent(dsSTRID("move_floor__roll"), &target);
    // The point lies at +x, to the left of a character facing +z, yet the key is "front": an asked
    // roll turns its direction to the point instead of choosing a key by angle. The direction is
    // the unit vector, (5, 0, 0) becoming (1, 0, 0).
    EXPECT_EQ(state.GetSequence(), front);
    EXPECT_FLOAT_EQ(state.GetDirection().x, 1.0f);
    EXPECT_EQ(Scaled(), 1u);
    // Without a point nothing happens.
    machine.events.clear();
    state.HandleEvent(dsSTRID("move_floor__roll"), nullptr);
    EXPECT_EQ(Scaled(), 0u);
}

TEST_F(BsmRoll, InClientModeAnEndedRollStartsAgain)
{
    // The client start event comes before Enter, because Enter would otherwise pick a roll of its
    // own at once.
    state.HandleEvent(fsmGetClientStartEventId(), nullptr);
    state.Enter();
    EXPECT_FALSE(state.GetSequence().IsValid()) << "a client waits for its owner's roll";
    m3dV target{0.0f, 0.0f, 5.0f};
    state.HandleEvent(dsSTRID("move_floor__roll"), &target);
    ASSERT_EQ(state.GetSequence(), front);
    // The stub machine plays nothing, so the test plays the sequence on the set itself and
    // advances it past its end. PostUpdate then meets an ended roll and must keep the sequence
    // without reporting done.
    anmPLAY_COMMAND play;
    play.sequence = front;
    set.Play(play);
    set.Advance(2.0f);
    state.PostUpdate();
    EXPECT_EQ(state.GetSequence(), front);
    EXPECT_FALSE(state.IsDone());
    state.HandleEvent(fsmGetClientStopEventId(), nullptr);
}

// The collision front's world of the rolls: the ground y = 0 and, when
// `wall` is above 0, a wall across +z at z = wall.
class WALL_WORLD final : public physWORLD {
public:
    bool RayTest(const m3dV& from, const m3dV& dir, float length, cdtFILTER*, cdtRESULT& result) override
    {
        // Starts beyond the ray's length, so a ray that meets neither plane ends as a miss.
        // Otherwise the nearer plane wins: from (0, 1, 0) along +z with the wall at 3 the distance
        // is 3, and straight down it is 1. A plane behind the start gives a negative distance,
        // which is a miss too.
        float along = length + 1.0f;
        if (dir.y < -1e-6f)
            along = std::min(along, -from.y / dir.y);
        if (wall > 0.0f && dir.z > 1e-6f)
            along = std::min(along, (wall - from.z) / dir.z);
        if (along < 0.0f || along > length)
            return false;
        result.Set(nullptr, 0, along, from + dir * along, 0, cdtHIT | cdtKIND_FACE);
        return true;
    }
    bool SweepSphere(const m3dV&, float, const m3dV&, cdtFILTER*, cdtSWEEP_RESULT&) override { return false; }
    bool ClosestPoint(const m3dV&, float, cdtFILTER*, cdtRESULT&) override { return false; }
    bool SphereOverlap(const m3dV&, float, cdtFILTER*) override { return false; }

    float wall = 0.0f;
};

// A collision part that refuses every move.
class REFUSING_CDT final : public cdtCHAR {
public:
    using cdtCHAR::cdtCHAR;
    bool DirectionAllowed(const m3dV&, const m3dV&) const override { return false; }
};

// The root travel a roll asked by event towards +z limits itself to: the
// maximum of the record raised with "action__scale_rooted_transform"; -1
// when none is raised.
float RollTravelLimit(BsmRoll& rig)
{
    // No record leaves -1, which differs from a record whose maximum is 0, the result for a roll
    // held in place. If several records are raised, the last one counts.
    float maximum = -1.0f;
    rig.machine.inspect = [&maximum](dsSTRID eventId, void* data) {
        // The data pointer is untyped, so the event id has to be checked before the cast to
        // bfsmROOT_SCALE.
        if (eventId == bsmGetActionScaleRootedTransformEventId() && data)
            maximum = static_cast<const bfsmROOT_SCALE*>(data)->maximum;
    };
    // Enters the state but does not leave it, so that the caller can still look at the sequence;
    // the caller calls Exit.
    rig.state.Enter();
    m3dV target{0.0f, 0.0f, 5.0f};
    rig.state.HandleEvent(dsSTRID("move_floor__roll"), &target);
    // The callback holds a reference to the local maximum, so it must be gone before this function
    // returns.
    rig.machine.inspect = nullptr;
    return maximum;
}

TEST_F(BsmRoll, AWallAheadShortensTheTravelToItsDistanceLessHalfAndAtLeastOne)
{
    objSCENE scene;
    objSetScene(&scene);
    WALL_WORLD world;
    objSetPhysWorld(&world);
    // The character stands at z = 0, so a wall at 3 gives 3 - 0.5 = 2.5. A wall at 1.2 would give
    // 0.7, which is raised to the minimum of 1. Without a wall the limit is far beyond any roll's
    // length.
    const struct {
        float wall;   // 0: none
        float maximum;
    } cases[] = {{3.0f, 2.5f}, {1.2f, 1.0f}, {0.0f, 2000000.0f}};
    for (const auto& c : cases) {
        world.wall = c.wall;
        EXPECT_FLOAT_EQ(RollTravelLimit(*this), c.maximum) << "a wall " << c.wall << " ahead";
        EXPECT_EQ(state.GetSequence(), front);
        // Leaves the state so that the next case begins with a fresh Enter.
        state.Exit();
    }
    // The scene and the world are locals behind global pointers, which must be cleared before the
    // two are destroyed.
    objSetPhysWorld(nullptr);
    objSetScene(nullptr);
}

TEST_F(BsmRoll, ARollTheCollisionPartRefusesPlaysInPlace)
{
    objSCENE scene;
    objSetScene(&scene);
    WALL_WORLD world;
    // This wall alone would allow 2.5, as in the test before, so a limit of 0 can come only from
    // the refusal.
    world.wall = 3.0f;
    objSetPhysWorld(&world);
    propBODY_FSM_DESC bodyDesc;
    bfsmBODY body(bodyDesc, nullptr);
    body.GetMover().collision = dsSHARED_PTR<cdtCHAR>(new REFUSING_CDT(body));
    // The body carries its own states, separate from the fixture's data, so the tool has to be set
    // there as well.
    body.state.states.tool = dsSTRID("ASSAULT_RIFLE");
    state.SetBody(&body);
    EXPECT_FLOAT_EQ(RollTravelLimit(*this), 0.0f) << "no root travel";
    EXPECT_EQ(state.GetSequence(), front) << "the roll still plays";
    state.Exit();
    // The state belongs to the fixture and outlives this local body, so it must let go of the body
    // here.
    state.SetBody(nullptr);
    objSetPhysWorld(nullptr);
    objSetScene(nullptr);
}

}   // namespace

namespace {

// A player's roll in a multiplayer game is heard as "MPRollEvent" with the
// player's slot, once a stay; outside multiplayer never.
int gRollHeard = 0;
// Stays -1 until an event arrives with a "player_id" parameter.
int32_t gRollPlayer = -1;

// Subscribed as a plain function, which is why it reports through globals. An event without the
// parameter is still counted but leaves the last player as it was.
void HearRoll(const dsEVENT* event)
{
    ++gRollHeard;
    if (const dsDATA* player = event ? event->FindParam(dsSTRID("player_id")) : nullptr)
        gRollPlayer = player->AsInt();
}

// Sets up what an announced roll needs around it: entity classes, the event manager, an empty
// player list and a listener for the roll event.
class BsmRollAnnounced : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(entRegisterEntityClasses());
        // Creates the event manager only if none exists yet, and remembers that, so TearDown
        // destroys only a manager made here.
        m_ownEvents = !dsEVENT_MGR::IsCreated();
        if (m_ownEvents) {
            ASSERT_TRUE(dsEVENT_MGR::Create());
        }
        gsGetPlayerList().Clear();
        gRollHeard = 0;
        gRollPlayer = -1;
        ASSERT_TRUE(dsEVENT_MGR::SubscribeFunction(dsEVENT_MGR::RegisterEventByText("MPRollEvent"), &HearRoll, 0));
    }
    void TearDown() override
    {
        // The listener and the variable live in the event manager, so both are removed before it
        // may be destroyed. Clearing "IsMP" also keeps a multiplayer setting from reaching later
        // tests.
        dsEVENT_MGR::Unsubscribe(dsEVENT_MGR::RegisterEventByText("MPRollEvent"), &HearRoll, 0);
        dsEVENT_MGR::ClearVarSlot(dsEVENT_MGR::RegisterVarByText("IsMP", false));
        gsGetPlayerList().Clear();
        if (m_ownEvents)
            dsEVENT_MGR::Destroy();
        fsmReleaseEventMaps();
        EntityTest::TearDown();
    }

    bool m_ownEvents = false;
};

TEST_F(BsmRollAnnounced, OnlyAMultiplayerGameHearsTheRollAndOnceAStay)
{
    entENTITY* player = StartEntity("entity", "roller");
    ASSERT_NE(player, nullptr);
    const int32_t slot = gsGetPlayerList().AddEntity(player, sslOBJ_REF(), true);
    ASSERT_GE(slot, 0);
    objBODY_SET set;
    set.AddSequence("ROLL_FRONT", 0.0f, 1.0f);
    const std::string text = "isNeedFire = true\nanimation { ASSAULT_RIFLE { front = [\"ROLL_FRONT\"] } }";
    psPARSER parser;
    psSECTION root;
    ASSERT_TRUE(parser.Parse(text.data(), text.data() + text.size(), root));
    bfsmROLL_DESC desc;
    desc.Load(root, "roll_announced_test");
    propBODY_FSM_DESC bodyDesc;
    bfsmBODY body(bodyDesc, player);
    body.state.states.tool = dsSTRID("ASSAULT_RIFLE");
    bsm_test::MACHINE_STUB machine;
    ctrlCONTEXT context;
    bfsmROLL_STATE state;
    state.SetDescription(&desc);
    state.SetParent(&machine);
    state.SetContext(&context);
    state.SetAnimationSet(&set);
    state.SetBody(&body);
    const int32_t isMp = dsEVENT_MGR::RegisterVarByText("IsMP", false);
    for (const bool multiplayer : {false, true}) {
        SCOPED_TRACE(multiplayer ? "multiplayer" : "single player");
        dsEVENT_MGR::SetVar(isMp, dsDATA(multiplayer));
        gRollHeard = 0;
        // Two stays of three updates each: hearing 2 rather than 6 shows that the announcement is
        // made once a stay, and hearing 2 rather than 1 that a new Enter allows it again.
        for (int stay = 0; stay < 2; ++stay) {
            state.Enter();
            for (int frame = 0; frame < 3; ++frame)
                state.Update(0.1f);
            state.Exit();
        }
        // The count is read after this call, so that events still waiting in the queue are
        // included.
        dsEVENT_MGR::ProcessEvents();
        EXPECT_EQ(gRollHeard, multiplayer ? 2 : 0);
    }
    // The single player pass raises nothing, so the slot can only have come from the multiplayer
    // pass.
    EXPECT_EQ(gRollPlayer, slot);
    state.SetBody(nullptr);
}

}   // namespace

namespace {

std::vector<std::string> gRollLines;

// Copies the text, since the line is examined only after the call has returned.
void KeepRollLine(const char* text) { gRollLines.emplace_back(text); }

// A local player's roll, not asked by event, goes by its move request: the
// key by the wanted orientation from +z, along the target velocity turned
// by the floor's twist (a roll along floor cover: no orientation, "front",
// along the cover). It says so on the diagnostic output.
TEST_F(BsmRollAnnounced, ALocalPlayersRollGoesByItsMoveRequestAndSaysSo)
{
    entENTITY* player = StartEntity("entity", "roller");
    ASSERT_NE(player, nullptr);
    ASSERT_GE(gsGetPlayerList().AddEntity(player, sslOBJ_REF(), true), 0);
    objBODY_SET set;
    const objBODY_KEY front = set.AddSequence("ROLL_FRONT", 0.0f, 1.0f);
    const objBODY_KEY left = set.AddSequence("ROLL_LEFT", 0.0f, 1.0f);
    // This body is given no tool, and the sequences are found under the COMMON group.
    const std::string text = "animation { COMMON { front = [\"ROLL_FRONT\"]; left = [\"ROLL_LEFT\"] } }";
    psPARSER parser;
    psSECTION root;
    ASSERT_TRUE(parser.Parse(text.data(), text.data() + text.size(), root));
    bfsmROLL_DESC desc;
    desc.Load(root, "roll_local_test");
    propBODY_FSM_DESC bodyDesc;
    bfsmBODY body(bodyDesc, player);
    bsm_test::MACHINE_STUB machine;
    ctrlCONTEXT context;
    bfsmROLL_STATE state;
    state.SetDescription(&desc);
    state.SetParent(&machine);
    state.SetContext(&context);
    state.SetAnimationSet(&set);
    state.SetBody(&body);
    // An orientation of straight up has no horizontal part, so there is no angle and the key is
    // "front". +x is to the left of +z, hence "left", while the direction stays that of the
    // velocity. A twist of 90 degrees turns the velocity from +z to +x.
    const struct {
        const char* what;
        m3dV orientation;
        m3dV velocity;
        float twist;
        objBODY_KEY sequence;
        m3dV direction;
    } cases[] = {
        {"along floor cover", {0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, 0.0f, front, {-1.0f, 0.0f, 0.0f}},
        {"the stick to the left", {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 0.0f, left, {0.0f, 0.0f, 1.0f}},
        {"turned by the twist", {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}, 90.0f, front, {1.0f, 0.0f, 0.0f}},
    };
    const osDEBUG_OUTPUT_SINK previous = osSetDebugOutputSink(&KeepRollLine);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The move target is at +z in each case, but the first and third rolls are expected along
        // -x and +x, so it cannot be what steers them.
        body.state.states.moveTarget = m3dV{0.0f, 0.0f, 5.0f};
        body.state.states.wantedOrientation = c.orientation;
        body.state.states.targetVelocity = c.velocity;
        body.state.states.twistCopy = c.twist;
        // Cleared just before Enter, so the single line expected below is the one that Enter
        // writes.
        gRollLines.clear();
        state.Enter();
        EXPECT_EQ(state.GetSequence(), c.sequence);
        EXPECT_NEAR(state.GetDirection().x, c.direction.x, 1e-3f);
        EXPECT_NEAR(state.GetDirection().z, c.direction.z, 1e-3f);
        ASSERT_EQ(gRollLines.size(), 1u);
        // The widths 15 and 31 in the format leave one character of each buffer for the
        // terminating zero.
        char key[16] = {}, sequence[32] = {};
        m3dV from, along;
        // Eight conversions are two words and six numbers. The entity's name "roller" is literal
        // text in the format, so a line about another entity would stop the scan early.
        ASSERT_EQ(std::sscanf(gRollLines[0].c_str(),
                              "body: roller rolls %15s with %31s from (%f, %f, %f) along (%f, %f, %f)", key, sequence,
                              &from.x, &from.y, &from.z, &along.x, &along.y, &along.z),
                  8)
            << gRollLines[0];
        EXPECT_STREQ(key, c.sequence == front ? "front" : "left");
        EXPECT_STREQ(sequence, c.sequence == front ? "ROLL_FRONT" : "ROLL_LEFT");
        // These numbers were read back from printed text, so the tolerance is wider than for the
        // direction itself.
        EXPECT_NEAR(along.x, c.direction.x, 0.005f);
        EXPECT_NEAR(along.z, c.direction.z, 0.005f);
        state.Exit();
    }
    osSetDebugOutputSink(previous);
    state.SetBody(nullptr);
}

}   // namespace
