// The floor locomotion states: move modes by event, the translated events,
// the idle timers, the records they raise and read, and the animations the
// locomotion asks for by direction, tool and stop distance.
#include "engine/body/bsm_floor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/actor/ia_actor.h"
#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_seq_props.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/body/bsm_body.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_prop.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/online/gs_player_list.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "tests/body/bsm_state_test_support.h"

namespace {

psSECTION Parse(const std::string& text)
{
    psPARSER parser;
    psSECTION root;
    EXPECT_TRUE(parser.Parse(text.data(), text.data() + text.size(), root)) << text;
    return root;
}

// An animation set whose animations carry template parameters: the
// LINEAR_DIST of each.
class TEMPLATE_SET : public objBODY_SET {
public:
    objBODY_KEY Add(const char* name, float linearDist = 0.0f)
    {
        const objBODY_KEY key = AddSequence(name, 0.0f, 10.0f);
        animSEQ_PROPS& props = m_props[key.index];
        props.name = dsSTRING(name);
        props.SetFloat(animTPL_FLAGS::Get().linearDist, linearDist);
        return key;
    }
    bool IsTemplateBased() const override { return true; }
    const animSEQ_PROPS* GetTemplateProps(const objBODY_KEY& key) const override
    {
        const auto found = m_props.find(key.index);
        return found == m_props.end() ? nullptr : &found->second;
    }

private:
    std::map<int32_t, animSEQ_PROPS> m_props;
};

template <class STATE, class DESC>
class FloorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        desc.Load(Parse(R"(timeAiming = 0.5; translateList = ["wpn__fire"])"), "floor_test");
        state.SetDescription(&desc);
        state.SetParent(&machine);
        state.SetContext(&context);
        state.SetBodyData(&data);
        data.states.tool = dsSTRID("ASSAULT_RIFLE");
        state.Enter();
    }
    void TearDown() override { fsmReleaseEventMaps(); }

    void Send(const dsSTRID& id, void* payload = nullptr) { state.HandleEvent(id, payload); }
    bool Raised(const fsmNAME_ID& name) { return context.GetPendingFlags().Test(name.index); }
    bool Raised(const char* name) { return Raised(fsmNAME_ID(name)); }
    // The animation the state asked for last; none without a request.
    objBODY_KEY LastRequest() const { return data.requests.empty() ? objBODY_KEY() : data.requests.back().refs[0]; }

    // The fixture's parts, which the tests reach directly.
public:
    bsm_test::MACHINE_STUB machine;
    DESC desc;
    ctrlCONTEXT context;
    bfsmBODY_DATA data;
    STATE state;
};

using BsmFloor = FloorFixture<bfsmFLOOR, bfsmFLOOR_MAIN_DESC>;
using BsmFloorIdle = FloorFixture<bfsmFLOOR_IDLE, bfsmFLOOR_IDLE_DESC>;

TEST_F(BsmFloor, SetMoveModeSendsOnlyChangesAndOnlyFromTheOwner)
{
    machine.ownsSync = true;
    EXPECT_FALSE(state.SetMoveMode(bfsmFLOOR_STAY)) << "the current mode";
    EXPECT_TRUE(machine.changes.empty());
    EXPECT_TRUE(state.SetMoveMode(bfsmFLOOR_RUN));
    ASSERT_EQ(machine.changes.size(), 1u);
    const auto* change = dynamic_cast<const bfsmFLOOR_CHANGE_REC*>(machine.changes[0].get());
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->mode, bfsmFLOOR_RUN);
    // Activation on the owner tells the mode again.
    state.Enter();
    ASSERT_EQ(machine.changes.size(), 2u);
    EXPECT_EQ(state.GetMoveMode(), bfsmFLOOR_RUN);
    machine.ownsSync = false;
    EXPECT_TRUE(state.SetMoveMode(bfsmFLOOR_WALK));
    EXPECT_EQ(machine.changes.size(), 2u);
    state.Enter();
    EXPECT_EQ(state.GetMoveMode(), bfsmFLOOR_STAY) << "elsewhere activation starts standing";
}

// An order for the mode already on (a walk order every frame) is no change:
// the owner raises no record and a stop asked for by the move order stays.
TEST_F(BsmFloor, OrderForTheCurrentModeChangesNothing)
{
    machine.ownsSync = true;
    bfsmMOVE_REQUEST request;
    request.stop = 1;
    const struct {
        int32_t mode;
        const dsSTRID& event;
    } cases[] = {
        {bfsmFLOOR_WALK, bsmGetMoveFloorWalkEventId()},
        {bfsmFLOOR_RUN, bsmGetMoveFloorRunEventId()},
        {bfsmFLOOR_SPRINT, bsmGetMoveFloorSprintEventId()},
    };
    for (const auto& c : cases) {
        state.SetMoveMode(c.mode);
        Send(bsmGetMoveSetEventId(), &request);
        ASSERT_TRUE(state.IsStopPending());
        const size_t changes = machine.changes.size();
        Send(c.event);
        EXPECT_EQ(state.GetMoveMode(), c.mode) << c.event.GetStr();
        EXPECT_TRUE(state.IsStopPending()) << c.event.GetStr();
        EXPECT_EQ(machine.changes.size(), changes) << c.event.GetStr();
    }
}

TEST_F(BsmFloor, MoveEventsByMode)
{
    struct CASE {
        int32_t mode;
        const dsSTRID& event;
        int32_t modeAfter;
        bool stopPending;
    } const cases[] = {
        {bfsmFLOOR_STOPPING, bsmGetMoveFloorWalkEventId(), bfsmFLOOR_STOPPING, false},
        {bfsmFLOOR_STOPPING, bsmGetMoveFloorRunEventId(), bfsmFLOOR_STOPPING, false},
        {bfsmFLOOR_STOPPING, bsmGetMoveFloorSprintEventId(), bfsmFLOOR_STOPPING, false},
        {bfsmFLOOR_STOPPING, bsmGetMoveFloorInertiaForcedEventId(), bfsmFLOOR_STOPPING, false},
        {bfsmFLOOR_STAY, bsmGetMoveFloorWalkEventId(), bfsmFLOOR_WALK, false},
        {bfsmFLOOR_WALK, bsmGetMoveFloorRunEventId(), bfsmFLOOR_RUN, false},
        {bfsmFLOOR_RUN, bsmGetMoveFloorSprintEventId(), bfsmFLOOR_SPRINT, false},
        {bfsmFLOOR_RUN, bsmGetMoveFloorInertiaForcedEventId(), bfsmFLOOR_STOPPING, true},
        // Not a local player: "move__stay" stands at once.
        {bfsmFLOOR_SPRINT, bsmGetMoveStayEventId(), bfsmFLOOR_STAY, false},
        {bfsmFLOOR_STOPPING, bsmGetMoveStayEventId(), bfsmFLOOR_STAY, false},
    };
    for (const CASE& c : cases) {
        state.SetMoveMode(c.mode);
        Send(c.event);
        EXPECT_EQ(state.GetMoveMode(), c.modeAfter) << c.event.GetStr() << " in mode " << c.mode;
        EXPECT_EQ(state.IsStopPending(), c.stopPending) << c.event.GetStr() << " in mode " << c.mode;
    }

    bfsmMOVE_REQUEST request;
    request.target = m3dV{1.0f, 0.0f, 2.0f};
    request.stop = 1;
    request.turnAngle = 4.0f;
    state.SetMoveMode(bfsmFLOOR_STOPPING);
    Send(bsmGetMoveSetEventId(), &request);
    EXPECT_FLOAT_EQ(data.states.moveTarget.z, 0.0f) << "ignored while stopping";
    EXPECT_FALSE(state.IsStopPending());
    state.SetMoveMode(bfsmFLOOR_RUN);
    Send(bsmGetMoveSetEventId(), &request);
    EXPECT_FLOAT_EQ(data.states.moveTarget.z, 2.0f);
    EXPECT_FLOAT_EQ(data.states.turnAngle, 4.0f);
    EXPECT_TRUE(state.IsStopPending());
    Send(bsmGetMoveSetEventId(), nullptr);
    EXPECT_TRUE(state.IsStopPending()) << "a request without data changes nothing";

    Send(bsmGetMoveFloorSitDownEventId());
    EXPECT_TRUE(state.IsCrouched());
    Send(bsmGetMoveFloorStandUpEventId());
    EXPECT_FALSE(state.IsCrouched());
}

// A floor state whose held aim a test can set.
class OPEN_FLOOR : public bfsmFLOOR {
public:
    void HoldAim() { m_aimHeld = true; }
};
using BsmOpenFloor = FloorFixture<OPEN_FLOOR, bfsmFLOOR_MAIN_DESC>;

TEST_F(BsmOpenFloor, ASprintEndsTheHeldAimInEveryModeAndARepeatedModeSendsNothing)
{
    for (const int32_t mode : {bfsmFLOOR_STAY, bfsmFLOOR_WALK, bfsmFLOOR_STOPPING, bfsmFLOOR_SPRINT}) {
        state.SetMoveMode(mode);
        state.HoldAim();
        Send(bsmGetMoveFloorSprintEventId());
        EXPECT_FALSE(state.IsAimHeld()) << "mode " << mode;
        EXPECT_EQ(state.GetMoveMode(), mode == bfsmFLOOR_STOPPING ? bfsmFLOOR_STOPPING : bfsmFLOOR_SPRINT);
    }
    machine.ownsSync = true;
    state.SetMoveMode(bfsmFLOOR_WALK);
    machine.changes.clear();
    Send(bsmGetMoveFloorWalkEventId());
    EXPECT_TRUE(machine.changes.empty()) << "walking already";
    Send(bsmGetMoveFloorRunEventId());
    EXPECT_EQ(machine.changes.size(), 1u);
}

TEST_F(BsmFloorIdle, EveryMoveRequestWalks)
{
    m3dV position{3.0f, 0.0f, 4.0f};
    Send(bsmGetMoveFloorSprintEventId(), &position);
    EXPECT_EQ(state.GetMoveMode(), bfsmFLOOR_WALK);
    EXPECT_FLOAT_EQ(data.states.moveTarget.x, 3.0f);
    state.SetMoveMode(bfsmFLOOR_STAY);
    Send(bsmGetMoveFloorRunEventId());
    EXPECT_EQ(state.GetMoveMode(), bfsmFLOOR_WALK);
    EXPECT_FLOAT_EQ(data.states.moveTarget.x, 3.0f) << "no position: the target stays";
    state.SetMoveMode(bfsmFLOOR_STAY);
    Send(bsmGetMoveFloorInertiaForcedEventId());
    EXPECT_EQ(state.GetMoveMode(), bfsmFLOOR_STAY) << "floor_idle has no inertia";
}

TEST_F(BsmFloorIdle, TheBaseKeysEventsAndDutiesComeWithTheFloor)
{
    desc.Load(Parse(R"(properties = ["floor_base_test"]; keepAimed = true)"), "floor_test");
    bfsmFLOOR_IDLE_DESC copy;
    bfsmFLOOR_DESC::Copy(desc, copy);
    EXPECT_TRUE(copy.keepAimed) << "the copy goes through the base's";
    EXPECT_TRUE(copy.properties.Test(fsmNAME_ID("floor_base_test").index));
    EXPECT_TRUE(copy.timeAiming.HasValue()) << "and then the floor's";

    // "floor_idle" has no move order of its own: the base's takes it.
    bfsmMOVE_REQUEST request;
    request.target = m3dV{1.0f, 0.0f, 2.0f};
    request.orientation = m3dV{1.0f, 0.0f, 0.0f};
    Send(bsmGetMoveSetEventId(), &request);
    EXPECT_FLOAT_EQ(data.states.moveTarget.z, 2.0f);
    EXPECT_FLOAT_EQ(data.states.wantedOrientation.x, 1.0f);
    Send(bsmGetMoveFloorStealthOnEventId());
    EXPECT_NE(data.states.flags & bfsmBODY_STEALTH, 0u);

    state.Update(0.1f);
    state.ApplyFrame();
    EXPECT_TRUE(Raised("floor_base_test"));
    EXPECT_TRUE(Raised(gFsmNameLocoStay));
    state.Exit();
    EXPECT_NE(data.states.flags & bfsmBODY_KEEP_AIMED, 0u);
}

TEST_F(BsmFloor, ListedEventsAreRaisedAgainWithTheModesSuffix)
{
    struct CASE {
        const char* tool;
        int32_t mode;
        const char* sent;
    } const cases[] = {
        {"GRENADE", bfsmFLOOR_WALK, "wpn__fire_walk"},         {"ASSAULT_RIFLE", bfsmFLOOR_WALK, "wpn__fire_stay"},
        {"GRENADE", bfsmFLOOR_RUN, "wpn__fire_run"},           {"HOLSTER", bfsmFLOOR_STAY, "wpn__fire_stay"},
        {"ASSAULT_RIFLE", bfsmFLOOR_SPRINT, "wpn__fire_stay"},
    };
    for (const CASE& c : cases) {
        data.states.tool = dsSTRID(c.tool);
        state.SetMoveMode(c.mode);
        machine.events.clear();
        Send(dsSTRID("wpn__fire"));
        EXPECT_EQ(machine.events, std::vector<std::string>{c.sent}) << c.tool << " in mode " << c.mode;
    }
    machine.events.clear();
    Send(dsSTRID("wpn__reload"));
    Send(bsmGetMoveFloorWalkEventId());
    EXPECT_TRUE(machine.events.empty()) << "events not in the list";

    // A list read anew holds at the next delivery; a listed event with a
    // handler is raised again after it, with the mode the handler set.
    desc.Load(Parse(R"(translateList = ["move_floor__walk", "move_floor__walk"])"), "floor_test");
    data.states.tool = dsSTRID("GRENADE");
    state.SetMoveMode(bfsmFLOOR_STAY);
    machine.events.clear();
    Send(bsmGetMoveFloorWalkEventId());
    EXPECT_EQ(state.GetMoveMode(), bfsmFLOOR_WALK);
    EXPECT_EQ(machine.events, std::vector<std::string>{"move_floor__walk_walk"}) << "once, after the handler";
    machine.events.clear();
    Send(dsSTRID("wpn__fire"));
    EXPECT_TRUE(machine.events.empty()) << "no longer listed";
}

// A list read where there was none (the states took the class map, as no
// list asked for a map of the description's own) holds at the next delivery
// as well.
TEST_F(BsmFloor, AListReadAfterAnEmptyOneHoldsAtTheNextDelivery)
{
    desc.Load(Parse(R"(translateList = [])"), "floor_test");
    Send(dsSTRID("wpn__reload"));   // the state keeps the class map
    ASSERT_EQ(state.EventMap(), bfsmFLOOR_MAIN_DESC::ClassEventMap());
    desc.Load(Parse(R"(translateList = ["wpn__fire"])"), "floor_test");
    machine.events.clear();
    Send(dsSTRID("wpn__fire"));
    EXPECT_EQ(machine.events, std::vector<std::string>{"wpn__fire_stay"});
}

// A machine that answers the floor's translated event by having every
// state take its map again and sending the floor another event.
class RETAKING_MACHINE : public bsm_test::MACHINE_STUB {
public:
    void HandleEventId(fsmEVENT_ID eventId) override
    {
        MACHINE_STUB::HandleEventId(eventId);
        if (!floor || eventId.Id() != dsSTRID("move_floor__walk_walk"))
            return;
        ++retakes;
        fsmRetakeEventMaps();
        floor->HandleEvent(dsSTRID("wpn__reload"), nullptr);
    }
    fsmSTATE* floor = nullptr;
    int retakes = 0;
};

// The machine's retake comes while the floor's delivery of the listed event
// still runs through the map made from the list: that map stays the one
// the floor gives (nothing frees it under the delivery), and the next
// delivery runs it whole.
TEST_F(BsmFloor, AMachineRetakingTheMapsUnderTheFloorsDeliveryLeavesItsMapInPlace)
{
    RETAKING_MACHINE retaking;
    state.SetParent(&retaking);
    desc.Load(Parse(R"(translateList = ["move_floor__walk"])"), "floor_test");
    data.states.tool = dsSTRID("GRENADE");
    state.SetMoveMode(bfsmFLOOR_STAY);
    Send(dsSTRID("wpn__reload"));   // the state keeps the map made from the list
    const fsmEVENT_MAP* map = state.EventMap();
    ASSERT_EQ(map, desc.GetEventMap());
    retaking.floor = &state;
    Send(bsmGetMoveFloorWalkEventId());
    EXPECT_EQ(retaking.retakes, 1);
    EXPECT_EQ(state.EventMap(), map) << "the map the delivery ran through is still the floor's";
    EXPECT_EQ(desc.GetEventMap(), map);
    retaking.floor = nullptr;
    retaking.events.clear();
    state.SetMoveMode(bfsmFLOOR_STAY);
    Send(bsmGetMoveFloorWalkEventId());
    EXPECT_EQ(state.GetMoveMode(), bfsmFLOOR_WALK);
    EXPECT_EQ(retaking.events, std::vector<std::string>{"move_floor__walk_walk"});
    state.SetParent(&machine);
}

TEST_F(BsmFloor, TheIdleTimerRaisesStartIdlingOnceEveryTwelveSeconds)
{
    for (int i = 0; i < 24; ++i)
        state.Update(0.5f);
    EXPECT_FALSE(state.Poll());
    EXPECT_FALSE(Raised("start_idling")) << "12 s is not past 12";
    EXPECT_TRUE(Raised(gFsmNameLocoStay));
    EXPECT_TRUE(Raised("no_action"));
    state.Update(0.5f);
    state.Poll();
    EXPECT_TRUE(Raised("start_idling"));
    EXPECT_FLOAT_EQ(state.GetIdleTime(), 0.0f) << "it starts again from 0";
    context.GetPendingFlags().ClearAll();
    state.Update(0.5f);
    state.Poll();
    EXPECT_FALSE(Raised("start_idling"));

    // Moving restarts the timers; the next check says idling stopped.
    context.GetPendingFlags().ClearAll();
    state.SetMoveMode(bfsmFLOOR_RUN);
    data.states.moveTarget = m3dV{0.0f, 0.0f, 5.0f};
    state.Update(0.5f);
    EXPECT_LT(state.GetIdleTime(), 0.6f);
    EXPECT_TRUE(Raised(gFsmNameLocoRun));
    state.Poll();
    EXPECT_TRUE(Raised("stop_idling"));
    context.GetPendingFlags().ClearAll();
    Send(bsmGetMoveStopIdlingEventId());
    EXPECT_FLOAT_EQ(state.GetIdleTime(), 0.0f);
    EXPECT_FLOAT_EQ(state.GetNoActionTime(), 0.0f);
    state.SetMoveMode(bfsmFLOOR_SPRINT);
    state.Update(0.1f);
    EXPECT_TRUE(Raised(gFsmNameLocoSprint));
    EXPECT_TRUE(Raised("disable_wpn"));
}

// "no_action" goes up once the state has stood without action for more
// than half a second.
TEST_F(BsmFloor, NoActionIsRaisedPastHalfASecondWithoutAction)
{
    const struct {
        float seconds;
        bool raised;
    } cases[] = {{0.45f, false}, {0.55f, true}, {1.0f, true}};
    for (const auto& c : cases) {
        Send(bsmGetMoveStopIdlingEventId());
        context.GetPendingFlags().ClearAll();
        state.Update(c.seconds);
        EXPECT_EQ(Raised("no_action"), c.raised) << c.seconds << " s";
    }
}

// Sprinting fills the sprint time up to half a second; any other mode
// lets it run out at the same pace.
TEST_F(BsmFloor, TheSprintTimeFillsToHalfASecondAndRunsOut)
{
    state.SetMoveMode(bfsmFLOOR_SPRINT);
    state.Update(0.3f);
    EXPECT_NEAR(state.GetSprintTime(), 0.3f, 1e-6f);
    state.Update(0.3f);
    EXPECT_NEAR(state.GetSprintTime(), 0.5f, 1e-6f) << "capped";
    state.Update(1.0f);
    EXPECT_NEAR(state.GetSprintTime(), 0.5f, 1e-6f);
    state.SetMoveMode(bfsmFLOOR_RUN);
    state.Update(0.2f);
    EXPECT_NEAR(state.GetSprintTime(), 0.3f, 1e-6f) << "from the cap, not from the time sprinted";
    state.Update(1.0f);
    EXPECT_FLOAT_EQ(state.GetSprintTime(), 0.0f);
}

TEST_F(BsmFloor, TheChangeRecordCarriesModesZeroToFiveAndDropsTheRest)
{
    for (uint32_t bits = 0; bits < 8; ++bits) {
        ds::BIT_STREAM out(4);
        out.Write(bits, 3);
        ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
        bfsmFLOOR_CHANGE_REC record;
        record.mode = bfsmFLOOR_WALK;
        EXPECT_EQ(record.Read(in, state), bits <= 5) << bits;
        EXPECT_EQ(record.mode, bits <= 5 ? int32_t(bits) : bfsmFLOOR_WALK) << "a dropped record keeps its mode";
    }
    for (int32_t mode = 0; mode <= bfsmFLOOR_MODE_MAX; ++mode) {
        bfsmFLOOR_CHANGE_REC sent;
        sent.mode = mode;
        ds::BIT_STREAM out(4);
        sent.Write(out);
        EXPECT_EQ(out.GetBitPos(), 3u);
        ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
        bfsmFLOOR_CHANGE_REC read;
        ASSERT_TRUE(read.Read(in, state));
        EXPECT_EQ(read.mode, mode);
    }
    ds::BIT_STREAM empty(static_cast<const void*>(nullptr), 0);
    bfsmFLOOR_CHANGE_REC truncated;
    EXPECT_FALSE(truncated.Read(empty, state));
    // A received change sets the mode.
    bfsmFLOOR_CHANGE_REC change;
    change.mode = bfsmFLOOR_SPRINT;
    Send(fsmGetChangeApplyEventId(), &change);
    EXPECT_EQ(state.GetMoveMode(), bfsmFLOOR_SPRINT);
}

TEST_F(BsmFloor, TheSyncRecordRoundTripsWithinThePackingAndKeepsBrokenVectorsOut)
{
    struct CASE {
        m3dV target;
        m3dV orientation;
        bool local;
        float length;
    } const cases[] = {
        {m3dV{3.0f, 0.0f, 4.0f}, m3dV{0.0f, 0.0f, 2.0f}, true, 5.0f},
        {m3dV{0.0f, 0.0f, -90.0f}, m3dV{1.0f, 0.0f, 1.0f}, false, 40.0f},
        {m3dV{0.5f, 0.0f, 0.0f}, m3dV{-1.0f, 0.0f, 0.0f}, true, 0.5f},
    };
    for (const CASE& c : cases) {
        bfsmSTATE_BLOCK states;
        states.moveTarget = c.target;
        states.wantedOrientation = c.orientation;
        bfsmFLOOR_SYNC_REC sent;
        sent.Fill(states, m3dV{0.0f, 0.0f, 0.0f}, c.local);
        EXPECT_EQ(sent.hasOrientation, c.local) << "the orientation goes only for a local player";
        EXPECT_NEAR(sent.offset.Length(), c.length, 1e-3f);
        ds::BIT_STREAM out(16);
        sent.Write(out);
        EXPECT_EQ(out.GetBitPos(), c.local ? 57u : 33u);
        ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
        bfsmFLOOR_SYNC_REC read;
        ASSERT_TRUE(read.Read(in, state));
        EXPECT_EQ(read.hasOrientation, c.local);
        const float tolerance = bfsmFLOOR_OFFSET_MAX / 256.0f + c.length / 128.0f + 1e-3f;
        EXPECT_NEAR(read.offset.x, sent.offset.x, tolerance);
        EXPECT_NEAR(read.offset.z, sent.offset.z, tolerance);
        if (c.local) {
            EXPECT_NEAR(read.orientation.x, sent.orientation.x, 1.0f / 128.0f + 1e-6f);
            EXPECT_NEAR(read.orientation.z, sent.orientation.z, 1.0f / 128.0f + 1e-6f);
        }
    }

    // Applied: the target from the instance (here the record's position),
    // the orientation with the bit; zero and broken vectors keep the last.
    data.move.position = m3dV{10.0f, 0.0f, 0.0f};
    bfsmFLOOR_SYNC_REC update;
    update.offset = m3dV{0.0f, 0.0f, 2.0f};
    update.hasOrientation = true;
    update.orientation = m3dV{1.0f, 0.0f, 0.0f};
    Send(fsmGetSyncUpdateEventId(), &update);
    EXPECT_FLOAT_EQ(data.states.moveTarget.x, 10.0f);
    EXPECT_FLOAT_EQ(data.states.moveTarget.z, 2.0f);
    EXPECT_FLOAT_EQ(data.states.wantedOrientation.x, 1.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const m3dV& bad : {m3dV{0.0f, 0.0f, 0.0f}, m3dV{nan, 0.0f, 0.0f}}) {
        bfsmFLOOR_SYNC_REC broken;
        broken.offset = bad;
        broken.hasOrientation = true;
        broken.orientation = bad;
        Send(fsmGetSyncUpdateEventId(), &broken);
        EXPECT_FLOAT_EQ(data.states.moveTarget.z, 2.0f);
        EXPECT_FLOAT_EQ(data.states.wantedOrientation.x, 1.0f);
    }
}

// The locomotion, with the state's animations from a set of templates.
class BsmFloorMoves : public BsmFloor {
protected:
    void Bind()
    {
        state.BindAnimations(set);
        data.states.wantedOrientation = m3dV{0.0f, 0.0f, 1.0f};
    }
    // Moves towards the target (the character faces +z; +x is its right).
    void MoveTo(const m3dV& target, int32_t mode)
    {
        data.states.moveTarget = target;
        state.SetMoveMode(mode);
    }
    // A move from standing and the animation it is to ask for.
    struct MOVE_CASE {
        const char* tool;
        m3dV target;
        int32_t mode;
        int32_t aimMode;
        objBODY_KEY expected;
    };
    // Stands (which resets the direction class and lets the aim go), then
    // takes one frame of the case's move with its tool and aim state.
    void MoveFromStanding(const MOVE_CASE& c)
    {
        data.states.aimMode = 0;
        state.SetMoveMode(bfsmFLOOR_STAY);
        for (int i = 0; i < 3; ++i)
            state.Update(0.5f);
        data.requests.clear();
        data.states.tool = dsSTRID(c.tool);
        data.states.aimMode = c.aimMode;
        MoveTo(c.target, c.mode);
        state.Update(0.3f);
    }

public:
    TEMPLATE_SET set;
};

TEST_F(BsmFloorMoves, RunToAPointAndStopWithinTheStopsDistance)
{
    const objBODY_KEY run = set.Add("RUN");
    const objBODY_KEY stop = set.Add("STOP_RUN", 2.0f);
    Bind();
    MoveTo(m3dV{0.0f, 0.0f, 5.0f}, bfsmFLOOR_RUN);
    state.Update(0.1f);
    EXPECT_EQ(LastRequest(), run);
    EXPECT_EQ(state.GetDirClass(), bfsmDIR_FRONT);

    bfsmMOVE_REQUEST request;
    request.target = m3dV{0.0f, 0.0f, 5.0f};
    request.stop = 1;
    Send(bsmGetMoveSetEventId(), &request);
    std::vector<objBODY_KEY> played;
    int32_t stoppedAt = -1;
    // The test moves the character as the mover would, 1 unit a frame.
    for (int frame = 0; frame < 8 && state.GetMoveMode() != bfsmFLOOR_STAY; ++frame) {
        const size_t before = data.requests.size();
        state.Update(0.1f);
        if (data.requests.size() > before)
            played.push_back(LastRequest());
        if (state.GetMoveMode() == bfsmFLOOR_STOPPING && stoppedAt < 0)
            stoppedAt = frame;
        if (state.GetMoveMode() == bfsmFLOOR_RUN)
            data.move.position.z += 1.0f;
    }
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0], stop);
    EXPECT_EQ(stoppedAt, 3) << "not while the target is farther than 2";
    EXPECT_FLOAT_EQ(data.move.position.z, 3.0f);
    EXPECT_EQ(state.GetMoveMode(), bfsmFLOOR_STAY) << "the stop ended: standing";
    EXPECT_FALSE(state.IsStopPending());
}

// Everything the host's state raises and sends, written to bits and read
// back into a client's state of the same kind.
TEST_F(BsmFloorMoves, AClientFedTheHostsRecordsFollowsItsModeAndTarget)
{
    set.Add("RUN");
    set.Add("STOP_RUN", 2.0f);
    Bind();
    bsm_test::MACHINE_STUB clientMachine;
    bfsmBODY_DATA clientData;
    bfsmFLOOR client;
    client.SetDescription(&desc);
    client.SetParent(&clientMachine);
    client.SetBodyData(&clientData);
    client.Enter();
    client.HandleEvent(fsmGetClientStartEventId(), nullptr);
    EXPECT_TRUE(client.IsClientMode());

    auto relay = [](fsmSYNC_RECORD& sent, fsmSTATE& receiver, std::unique_ptr<fsmSYNC_RECORD> empty) {
        ds::BIT_STREAM out(32);
        sent.Write(out);
        ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
        EXPECT_TRUE(empty->Read(in, receiver));
        return empty;
    };
    machine.ownsSync = true;
    MoveTo(m3dV{0.0f, 0.0f, 6.0f}, bfsmFLOOR_RUN);
    bfsmMOVE_REQUEST request;
    request.target = m3dV{0.0f, 0.0f, 6.0f};
    request.stop = 1;
    Send(bsmGetMoveSetEventId(), &request);
    for (int frame = 0; frame < 8; ++frame) {
        state.Update(0.1f);
        if (state.GetMoveMode() == bfsmFLOOR_RUN)
            data.move.position.z += 1.0f;
        for (auto& change : machine.changes) {
            auto received = relay(*change, client, client.CreateChangeRecord());
            client.HandleEvent(fsmGetChangeApplyEventId(), received.get());
        }
        machine.changes.clear();
        fsmUPDATE_COLLECTION collection;
        ASSERT_TRUE(state.OnCollectUpdate(&collection));
        auto received = relay(*collection.record, client, client.CreateUpdateRecord());
        clientData.move.position = data.move.position;
        client.HandleEvent(fsmGetSyncUpdateEventId(), received.get());
        EXPECT_EQ(client.GetMoveMode(), state.GetMoveMode()) << "frame " << frame;
        EXPECT_NEAR(clientData.states.moveTarget.z, data.states.moveTarget.z, 6.0f / 128.0f + 40.0f / 256.0f)
            << "frame " << frame;
    }
    EXPECT_EQ(client.GetMoveMode(), bfsmFLOOR_STAY);
    EXPECT_TRUE(clientMachine.changes.empty()) << "the client raises no changes of its own";
}

TEST_F(BsmFloorMoves, WithoutAStopTheMoveEndsAtTheTarget)
{
    set.Add("RUN");
    Bind();
    MoveTo(m3dV{0.0f, 0.0f, 0.005f}, bfsmFLOOR_RUN);
    bfsmMOVE_REQUEST request;
    request.target = data.states.moveTarget;
    request.stop = 1;
    Send(bsmGetMoveSetEventId(), &request);
    state.Update(0.1f);
    EXPECT_EQ(state.GetMoveMode(), bfsmFLOOR_STAY);
}

TEST_F(BsmFloorMoves, DirectionToolAimAndSprintChooseTheAnimation)
{
    const objBODY_KEY right = set.Add("STRAFE_RUN_RIGHT");
    const objBODY_KEY sprint = set.Add("RUN_SPRINT");
    const objBODY_KEY holsterSprint = set.Add("HOLSTER_SPRINT");
    const objBODY_KEY backAimed = set.Add("BACK_WALK_AIM");
    const objBODY_KEY walk = set.Add("WALK");
    Bind();
    const MOVE_CASE cases[] = {
        {"ASSAULT_RIFLE", m3dV{5.0f, 0.0f, 0.0f}, bfsmFLOOR_RUN, 0, right},
        // Sprinting, a character that is no local player is measured ahead.
        {"ASSAULT_RIFLE", m3dV{5.0f, 0.0f, 0.0f}, bfsmFLOOR_SPRINT, 0, sprint},
        {"ASSAULT_RIFLE", m3dV{0.0f, 0.0f, 5.0f}, bfsmFLOOR_SPRINT, 0, sprint},
        {"HOLSTER", m3dV{0.0f, 0.0f, 5.0f}, bfsmFLOOR_SPRINT, 0, holsterSprint},
        {"ASSAULT_RIFLE", m3dV{0.0f, 0.0f, -5.0f}, bfsmFLOOR_WALK, 1, backAimed},
        // Walking plainly, it walks the way it goes.
        {"ASSAULT_RIFLE", m3dV{0.0f, 0.0f, -5.0f}, bfsmFLOOR_WALK, 0, walk},
        // A name the set lacks is skipped: nothing is asked for.
        {"ASSAULT_RIFLE", m3dV{-5.0f, 0.0f, 0.0f}, bfsmFLOOR_RUN, 0, objBODY_KEY()},
        {"ASSAULT_RIFLE", m3dV{0.0f, 0.0f, 5.0f}, bfsmFLOOR_WALK, 1, objBODY_KEY()},
    };
    for (const MOVE_CASE& c : cases) {
        MoveFromStanding(c);
        EXPECT_EQ(LastRequest(), c.expected)
            << c.tool << " in mode " << c.mode << " to " << c.target.x << ", " << c.target.z;
    }
}

// A move from standing starts with its start, raised as an action at the
// next check: sideways and backwards the named starts, straight ahead the
// tool's "start_move" of the walk table (walking) or the move table.
TEST_F(BsmFloorMoves, AMoveFromStandingStartsWithTheStartOfItsDirection)
{
    desc.Load(Parse(R"(animation {
 move { ASSAULT_RIFLE { start_move = ["START_RUN"] } }
 walk { ASSAULT_RIFLE { start_move = ["START_WALK"] } }
})"),
              "floor_test");
    const objBODY_KEY run = set.Add("START_RUN");
    const objBODY_KEY walk = set.Add("START_WALK");
    const objBODY_KEY left = set.Add("START_RUN_LEFT");
    const objBODY_KEY right = set.Add("START_WALK_2_RIGHT");
    Bind();
    std::vector<objBODY_KEY> started;
    machine.inspect = [&started](dsSTRID id, void* payload) {
        if (id == bsmGetActionEventId())
            started.push_back(static_cast<const bfsmPLAY_SEQUENCE*>(payload)->sequence);
    };
    const MOVE_CASE cases[] = {
        {"ASSAULT_RIFLE", m3dV{0.0f, 0.0f, 5.0f}, bfsmFLOOR_RUN, 0, run},
        {"ASSAULT_RIFLE", m3dV{0.0f, 0.0f, 5.0f}, bfsmFLOOR_SPRINT, 0, run},
        {"ASSAULT_RIFLE", m3dV{0.0f, 0.0f, 5.0f}, bfsmFLOOR_WALK, 0, walk},
        {"ASSAULT_RIFLE", m3dV{-5.0f, 0.0f, 0.0f}, bfsmFLOOR_RUN, 0, left},
        {"ASSAULT_RIFLE", m3dV{5.0f, 0.0f, 0.0f}, bfsmFLOOR_WALK, 1, right},
        // A plain walk goes the way it heads: straight.
        {"ASSAULT_RIFLE", m3dV{5.0f, 0.0f, 0.0f}, bfsmFLOOR_WALK, 0, walk},
        // A tool the tables do not list has no straight start.
        {"SNIPER_RIFLE", m3dV{0.0f, 0.0f, 5.0f}, bfsmFLOOR_RUN, 0, objBODY_KEY()},
        // Nor is there a start the set lacks.
        {"ASSAULT_RIFLE", m3dV{5.0f, 0.0f, 0.0f}, bfsmFLOOR_RUN, 0, objBODY_KEY()},
    };
    for (const MOVE_CASE& c : cases) {
        machine.events.clear();
        started.clear();
        MoveFromStanding(c);
        const std::string label = std::string(c.tool) + " in mode " + std::to_string(c.mode) + " to " +
                                  std::to_string(c.target.x) + ", " + std::to_string(c.target.z);
        if (!c.expected.IsValid()) {
            EXPECT_FALSE(state.Poll()) << label;
            EXPECT_TRUE(machine.events.empty()) << label;
            continue;
        }
        ASSERT_TRUE(state.Poll()) << label;
        const std::vector<std::string> sent = {"move__move_start", "action"};
        EXPECT_EQ(machine.events, sent) << label;
        ASSERT_EQ(started.size(), 1u) << label;
        EXPECT_EQ(started[0], c.expected) << label;
        // Moving on, it starts no more.
        machine.events.clear();
        state.Update(0.1f);
        EXPECT_FALSE(state.Poll()) << label;
    }
}

TEST_F(BsmFloorMoves, AHolsteredStopFromInertiaPlaysTheHolsterStopWhateverTheDirection)
{
    set.Add("STRAFE_RUN_LEFT_HOLSTER");
    const objBODY_KEY holsterStop = set.Add("HOLSTER_STOP_SPRINT");
    Bind();
    data.states.tool = dsSTRID("HOLSTER");
    MoveTo(m3dV{-5.0f, 0.0f, 0.0f}, bfsmFLOOR_RUN);
    state.Update(0.1f);
    EXPECT_EQ(state.GetDirClass(), bfsmDIR_LEFT);
    Send(bsmGetMoveFloorInertiaForcedEventId());
    state.Update(0.1f);
    EXPECT_EQ(LastRequest(), holsterStop);
    EXPECT_EQ(state.GetMoveMode(), bfsmFLOOR_STOPPING);
    EXPECT_FALSE(state.IsStopPending());
}

}   // namespace

namespace {

TEST_F(BsmFloorMoves, LeavingWithTheRocketLauncherStopsItsSprint)
{
    const objBODY_KEY sprint = set.Add("RUN_SPRINT_LAUNCHER");
    Bind();
    state.SetAnimationSet(&set);
    for (const char* tool : {"ASSAULT_RIFLE", "ROCKETLAUNCHER"}) {
        SCOPED_TRACE(tool);
        data.states.tool = dsSTRID(tool);
        anmPLAY_COMMAND play;
        play.sequence = sprint;
        set.Play(play);
        ASSERT_TRUE(set.IsActive(sprint));
        state.Exit();
        EXPECT_EQ(set.IsActive(sprint), data.states.tool != dsSTRID("ROCKETLAUNCHER"));
        state.Enter();
    }
}

TEST_F(BsmFloorMoves, ARunningGrenadeThrowPlaysItsRunningForm)
{
    const objBODY_KEY thrown = set.Add("GRENADE_THROW");
    const objBODY_KEY running = set.Add("GRENADE_THROW_RUN");
    desc.Load(Parse(R"(animation { stay { GRENADE { no_aim = ["GRENADE_THROW"] } } })"), "floor_test");
    Bind();
    data.states.tool = dsSTRID("GRENADE");
    // The standing choice plays the throw; running, its running form.
    state.SetMoveMode(bfsmFLOOR_STAY);
    state.Update(0.1f);
    EXPECT_EQ(LastRequest(), thrown);
    data.states.moveTarget = m3dV{0.0f, 0.0f, 5.0f};
    state.SetMoveMode(bfsmFLOOR_RUN);
    state.Update(0.1f);
    EXPECT_EQ(LastRequest(), running);
}

}   // namespace

namespace {

// A "floor" state on a body whose owner the process-wide player list may
// name as the first local player.
class BsmFloorPlayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        gsGetPlayerList().Clear();
        m_desc.Load(Parse("timeAiming = 2.0"), "floor_player_test");
        m_state.SetDescription(&m_desc);
        m_state.SetParent(&m_machine);
        m_state.SetContext(&m_context);
        m_state.SetBody(&m_body);
        m_body.state.states.tool = dsSTRID("ASSAULT_RIFLE");
        m_state.Enter();
    }
    void TearDown() override
    {
        gsGetPlayerList().Clear();
        fsmReleaseEventMaps();
    }
    void SetLocal(bool local)
    {
        gsGetPlayerList().Clear();
        if (local) {
            ASSERT_EQ(gsGetPlayerList().AddEntity(&m_owner, sslOBJ_REF(), true), 0);
        }
        ASSERT_EQ(m_state.IsLocalPlayer(), local);
    }
    bfsmSTATE_BLOCK& States() { return m_body.state.states; }
    void Send(const dsSTRID& id, void* payload = nullptr) { m_state.HandleEvent(id, payload); }

    bsm_test::MACHINE_STUB m_machine;
    bfsmFLOOR_MAIN_DESC m_desc;
    ctrlCONTEXT m_context;
    iaIACTOR m_owner;
    propBODY_FSM_DESC m_bodyDesc;
    bfsmBODY m_body{m_bodyDesc, &m_owner};
    bfsmFLOOR m_state;
};

// A local player's heavy weapons (and the sniper rifle) hold the aim for
// at most 0.8 s while running or when no aim state holds, and not at all
// while sprinting; the aim is held from "timeAiming" (2 s) otherwise.
TEST_F(BsmFloorPlayer, HeavyWeaponsHoldTheAimForAtMostAShortWhile)
{
    struct CASE {
        const char* tool;
        int32_t mode;
        bool local;
        bool aiming;   // aims this frame, else kept aimed ("aiming__keep_aimed") before it
        float hold;    // the hold and the kept hold after the frame
    } const cases[] = {
        {"MACHINEGUN", bfsmFLOOR_RUN, true, true, 0.8f},
        {"LAVA_THROWER_BIG", bfsmFLOOR_RUN, true, true, 0.8f},
        {"SNIPER_RIFLE", bfsmFLOOR_RUN, true, true, 0.8f},
        {"SNIPER_RIFLE", bfsmFLOOR_RUN, true, false, 0.8f},
        // Walking with an aim state the cap does not hold ...
        {"MACHINEGUN", bfsmFLOOR_WALK, true, true, 2.0f},
        // ... but it does where no aim state holds yet.
        {"MACHINEGUN", bfsmFLOOR_WALK, true, false, 0.8f},
        {"MACHINEGUN", bfsmFLOOR_SPRINT, true, true, 0.0f},
        {"MACHINEGUN", bfsmFLOOR_RUN, false, true, 2.0f},
        {"ASSAULT_RIFLE", bfsmFLOOR_RUN, true, true, 2.0f},
        {"ASSAULT_RIFLE", bfsmFLOOR_WALK, true, false, 1.9f},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " in mode " + std::to_string(c.mode) + (c.local ? ", local" : "") +
                     (c.aiming ? ", aiming" : ", kept aimed"));
        // A state of its own: no aim state from the case before.
        bfsmFLOOR fresh;
        fresh.SetDescription(&m_desc);
        fresh.SetParent(&m_machine);
        fresh.SetContext(&m_context);
        fresh.SetBody(&m_body);
        SetLocal(c.local);
        States().tool = dsSTRID(c.tool);
        States().aimMode = c.aiming ? 1 : 0;
        fresh.Enter();
        fresh.SetMoveMode(c.mode);
        if (!c.aiming)
            fresh.HandleEvent(bsmGetAimingKeepAimedEventId(), nullptr);
        fresh.Update(0.1f);
        EXPECT_NEAR(fresh.GetAimHoldTime(), c.hold, 1e-5f);
        EXPECT_NEAR(fresh.GetKeptAimHoldTime(), c.hold, 1e-5f);
        fresh.Exit();
    }
}

// The short random hold (aim state 3) draws a local player's hold time
// from 0.15 to 0.25 s each frame; another character's hold runs out as
// drawn.
TEST_F(BsmFloorPlayer, TheShortHoldDrawsAFifthOfASecondOrSoForALocalPlayer)
{
    for (const bool local : {true, false}) {
        SCOPED_TRACE(local ? "local player" : "another character");
        SetLocal(local);
        // Kept aimed from standing: the next frame holds the short aim.
        Send(bsmGetAimingKeepAimedEventId());
        m_state.Update(0.01f);
        ASSERT_EQ(m_state.GetAimHold(), 3);
        float low = 100.0f, high = 0.0f;
        for (int round = 0; round < 200; ++round) {
            Send(bsmGetAimingKeepAimedEventId());
            m_state.Update(0.01f);
            ASSERT_EQ(m_state.GetAimHold(), 3) << "round " << round;
            low = std::min(low, m_state.GetAimHoldTime());
            high = std::max(high, m_state.GetAimHoldTime());
        }
        if (local) {
            EXPECT_GE(low, 0.15f);
            EXPECT_LE(high, 0.25f);
            EXPECT_LT(low, 0.16f) << "the draw reaches down to 0.15";
            EXPECT_GT(high, 0.24f) << "and up to 0.25";
        } else {
            EXPECT_NEAR(low, 1.99f, 1e-5f) << "the hold drawn from \"timeAiming\", less the frame";
            EXPECT_NEAR(high, 1.99f, 1e-5f);
        }
    }
}

// "move__stay" stops a local player's sprint with the inertia stop once
// the sprint time is full (half a second), and a run while the sprint
// time runs out; otherwise, and for anyone else, the state stands at once.
TEST_F(BsmFloorPlayer, AStopIsDueAfterAFullSprintOrWhileItsTimeRunsOut)
{
    struct CASE {
        const char* what;
        float sprinted;   // seconds of sprinting, in frames of a tenth
        float ran;        // then seconds of running
        bool local;
        bool forcedStop;
        int32_t mode;
    } const cases[] = {
        {"a short sprint", 0.4f, 0.0f, true, false, bfsmFLOOR_STAY},
        {"a full sprint", 0.6f, 0.0f, true, false, bfsmFLOOR_STOPPING},
        {"a run after a sprint", 0.6f, 0.2f, true, false, bfsmFLOOR_STOPPING},
        {"a run whose sprint time ran out", 0.6f, 0.6f, true, false, bfsmFLOOR_STAY},
        {"a run without a sprint", 0.0f, 0.4f, true, false, bfsmFLOOR_STAY},
        {"another character's full sprint", 0.6f, 0.0f, false, false, bfsmFLOOR_STAY},
        {"a full sprint with the forced stop", 0.6f, 0.0f, true, true, bfsmFLOOR_STAY},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        SetLocal(c.local);
        m_state.SetMoveMode(bfsmFLOOR_STAY);
        m_state.Update(1.0f);   // the sprint time runs out
        ASSERT_FLOAT_EQ(m_state.GetSprintTime(), 0.0f);
        States().flags &= ~bfsmBODY_FORCED_STOP;
        States().moveTarget = m3dV{0.0f, 0.0f, 50.0f};
        m_state.SetMoveMode(bfsmFLOOR_SPRINT);
        for (float t = 0.05f; t < c.sprinted; t += 0.1f)
            m_state.Update(0.1f);
        if (c.ran > 0.0f)
            m_state.SetMoveMode(bfsmFLOOR_RUN);
        for (float t = 0.05f; t < c.ran; t += 0.1f)
            m_state.Update(0.1f);
        if (c.forcedStop)
            States().flags |= bfsmBODY_FORCED_STOP;
        Send(bsmGetMoveStayEventId());
        EXPECT_EQ(m_state.GetMoveMode(), c.mode);
        EXPECT_EQ(m_state.IsStopPending(), c.mode == bfsmFLOOR_STOPPING);
    }
}

}   // namespace
