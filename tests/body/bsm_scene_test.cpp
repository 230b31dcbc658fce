// A character's body over 300 frames: an entity whose class (written here)
// has a "body_fsm" property with a machine of the "human" registry runs a
// script of events through its states, frame after frame, and after its
// first frames allocates nothing more; so does a body whose instance has an
// animation set, which plays the frame's requests on its layers.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_find.h"
#include "engine/anim/anm_mng_kinds.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/body/bsm_anim_part.h"
#include "engine/body/bsm_base_state.h"
#include "engine/body/bsm_commands.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_floor.h"
#include "engine/body/bsm_prop.h"
#include "engine/body/bsm_state_registry.h"
#include "engine/body/bsm_variant_table.h"
#include "engine/ds/ds_event.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_event_id.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/os/os_heap.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/anim/anm_skeleton_fixture.h"

namespace {

// Standing and walking on the floor, a stay in cover (the type "base" with
// its keys), back to the floor, a multi-sequence, and the floor again.
const char kScene[] = R"(properties {
 body {
  type = "body_fsm"
  body { anim { main = "anim_simple" } }
  descFsm {
   nameStateFactory = "human"
   states {
    UNDEF { type = "base"; onEvent { scene__start = "stand" } }
    stand { type = "floor"; timeAiming = 0.5; properties = ["aim_2_dir"]
            onEvent { scene__cover = "cover"; scene__seq = "seq" } }
    cover { type = "base"; properties = ["scene_in_cover"]; propertiesOnFinish = ["scene_left_cover"]
            keepAimed = true; onEvent { scene__leave = "stand" } }
    seq { type = "multiseq"; listSeq = [ { nameSeq = "a" } ]; onEvent { scene__leave = "stand" } }
   }
  }
 }
}
)";

class BsmScene : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(propRegisterSyncable());
        fsmRegisterFsmTypes();
        bsmRegisterCommands();
        // An earlier test's tear-down emptied the library.
        bfsmEnterStateRegistries();
    }
    void TearDown() override
    {
        EntityTest::TearDown();
        fsmLibrary().Clear();
        fsmReleaseEventMaps();
    }
};

TEST_F(BsmScene, ThreeHundredFramesOfEventsGoThroughTheStatesWithoutAllocating)
{
    Derive("scene_walker", "entity", kScene);
    entENTITY* entity = StartEntity("scene_walker", "walker_1");
    ASSERT_NE(entity, nullptr);
    auto* body = dynamic_cast<propBODY_FSM*>(propFindBodyFsm(entity->GetContainer()));
    ASSERT_NE(body, nullptr);
    auto* machine = dynamic_cast<fsmMACHINE*>(body->GetRoot());
    ASSERT_NE(machine, nullptr);
    auto* stand = dynamic_cast<bfsmFLOOR*>(machine->GetState(machine->FindState(dsSTRID("stand"))));
    ASSERT_NE(stand, nullptr);
    bfsmBODY_DATA* data = body->GetBodyData();
    ASSERT_NE(data, nullptr);

    // Every id and record the script uses exists before the first frame.
    const dsSTRID start("scene__start"), cover("scene__cover"), seq("scene__seq"), leave("scene__leave");
    const fsmNAME_ID inCover("scene_in_cover"), leftCover("scene_left_cover");
    struct STEP {
        int frame;
        dsSTRID event;
    };
    const STEP script[] = {
        {0, start},
        {30, bsmGetMoveFloorRunEventId()},
        {60, bsmGetMoveFloorWalkEventId()},
        {90, bsmGetMoveStayEventId()},
        {100, cover},
        {150, bsmGetMoveFloorStealthOnEventId()},
        {160, leave},
        {200, seq},
        {250, leave},
        {280, bsmGetMoveFloorSprintEventId()},
    };
    // The state each frame ends in: an event's frame ends in its target.
    const auto expected = [](int frame) -> const char* {
        if (frame < 100)
            return "stand";
        if (frame < 160)
            return "cover";
        if (frame < 200)
            return "stand";
        if (frame < 250)
            return "seq";
        return "stand";
    };
    bfsmMOVE_REQUEST request;
    m3dV push{0.0f, 0.0f, 0.5f};
    std::vector<int> coverProperties;
    coverProperties.reserve(300);
    std::vector<int32_t> modes;
    modes.reserve(300);

    // The controller's context, which takes the properties the states raise.
    ctrlCONTEXT context;
    machine->SetContext(&context);
    bool keptAimed = false;
    gsFRAME_STATE::SetFrameTime(1.0f / 30.0f);
    // The script's events take their numbers now, not at their first
    // delivery (a number may take a block of the event registry).
    for (const STEP& step : script)
        (void)fsmEVENT_ID(step.event);
    int64_t allocationsAfterFrame2 = 0;
    int64_t allocatedLater = 0;
    int finishSeen = 0;
    const STEP* next = script;
    for (int frame = 0; frame < 300; ++frame) {
        const int64_t before = dsHeapGetAllocationCount();
        // What the controller does with the frame's properties: takes them.
        context.GetPendingFlags().ClearAll();
        for (; next != std::end(script) && next->frame == frame; ++next)
            machine->HandleEventId(next->event);
        // The cover's leaving marks the aim kept (the floor's update then
        // takes the mark).
        if (frame == 160)
            keptAimed = (data->states.flags & bfsmBODY_KEEP_AIMED) != 0;
        // Every frame the controls ask for a move and a push.
        request.target = m3dV{float(frame) * 0.1f, 0.0f, 5.0f};
        request.orientation = m3dV{0.0f, 0.0f, 1.0f};
        machine->HandleEvent(bsmGetMoveSetEventId(), &request);
        machine->HandleEvent(bsmGetPhysApplySpeedEventId(), &push);
        body->Update();
        ASSERT_STREQ(machine->GetStateName(machine->GetCurrent()).GetStr(), expected(frame)) << "frame " << frame;
        modes.push_back(stand->GetMoveMode());
        if (context.GetPendingFlags().Test(inCover.index))
            coverProperties.push_back(frame);
        if (context.GetPendingFlags().Test(leftCover.index))
            ++finishSeen;
        if (frame > 2)
            allocatedLater += dsHeapGetAllocationCount() - before;
        if (frame == 2)
            allocationsAfterFrame2 = dsHeapGetAllocationCount();
    }
    EXPECT_EQ(allocatedLater, 0) << "allocations after frame 2 (count then " << allocationsAfterFrame2 << ")";

    // The floor took the moves while it was current, the cover kept its
    // property raised every frame of its stay and its finish property once.
    EXPECT_EQ(modes[29], bfsmFLOOR_STAY);
    EXPECT_EQ(modes[45], bfsmFLOOR_RUN);
    EXPECT_EQ(modes[75], bfsmFLOOR_WALK);
    EXPECT_EQ(modes[95], bfsmFLOOR_STAY) << "not a local player: it stands at once";
    EXPECT_EQ(modes[299], bfsmFLOOR_SPRINT);
    ASSERT_EQ(coverProperties.size(), 60u);
    EXPECT_EQ(coverProperties.front(), 100);
    EXPECT_EQ(coverProperties.back(), 159);
    EXPECT_EQ(finishSeen, 1);
    EXPECT_NE(data->states.flags & bfsmBODY_STEALTH, 0u) << "the base's switch in cover";
    EXPECT_TRUE(keptAimed) << "left by the cover";
    EXPECT_NEAR(data->states.moveTarget.x, 29.9f, 1e-3f);
}

// The animation part plays the frame's requests on the set of the body's
// instance: the newest of each layer (an older one of the same layer goes),
// and a layer played last frame and not in this one is released. After the
// first frames none of it allocates.
TEST_F(BsmScene, ABodyWithAnAnimationSetPlaysItsRequestsWithoutAllocating)
{
    Derive("scene_walker", "entity", kScene);
    // The skeleton's sequences "a" and "b", "b" on the layer "WeaponHolding"
    // (which plays whatever layer 0 plays).
    anim_test::SKELETON_FIXTURE skeleton;
    auto* set = new animBANKLESS_MNG(skeleton.instance);
    anmAttachBodySet(skeleton.instance, set);
    psPARSER parser;
    psSECTION file;
    const std::string layerList =
        "LayerList = [ { Name = base; Type = MainMultiStitch }, { Name = WeaponHolding; Type = AuxMultiStitch } ]";
    ASSERT_TRUE(parser.Parse(layerList.data(), layerList.data() + layerList.size(), file));
    animLAYER_DESC_LIST layers;
    const psARRAY list = file.GetArray("LayerList");
    for (int i = 0; i < list.Count(); ++i)
        layers.Push(animReadLayerDesc(list.GetSection(i)));
    set->InitFromLayers(layers);
    const objBODY_KEY a = set->FindKeyByName("a");
    const objBODY_KEY b = set->FindKeyByName("b");
    ASSERT_TRUE(a.IsValid() && b.IsValid());
    for (const objBODY_KEY& key : {a, b})
        set->GetRange(key)->duration = 1.0f;
    set->GetRange(b)->partIndex = 1;
    set->GetRange(b)->layerIndex = 1;

    // The entity takes the skeleton's instance, and removes it when it goes
    // (before the skeleton does).
    struct REMOVED_FIRST {
        ~REMOVED_FIRST()
        {
            if (!entity)
                return;
            iaMANAGER::Get().RemoveObject(entity, nullptr);
            iaMANAGER::Get().Purge();
            skeleton.instance = nullptr;
        }
        anim_test::SKELETON_FIXTURE& skeleton;
        entENTITY* entity = nullptr;
    } owned{skeleton};
    entENTITY* entity = dynamic_cast<entENTITY*>(iaCreateActorByClass("scene_walker"));
    ASSERT_NE(entity, nullptr);
    entity->SetInstance(skeleton.instance);
    entity->SetName(dsSTRING("walker_animated"));
    ASSERT_TRUE(iaMANAGER::Get().StartObject(entity, 0));
    owned.entity = entity;
    auto* body = dynamic_cast<propBODY_FSM*>(propFindBodyFsm(entity->GetContainer()));
    ASSERT_NE(body, nullptr);
    bfsmBODY_DATA* data = body->GetBodyData();
    ASSERT_NE(data, nullptr);
    auto* machine = dynamic_cast<fsmMACHINE*>(body->GetRoot());
    ASSERT_NE(machine, nullptr);
    ctrlCONTEXT context;
    machine->SetContext(&context);
    machine->HandleEventId(dsSTRID("scene__start"));

    gsFRAME_STATE::SetFrameTime(1.0f / 30.0f);
    int64_t allocatedLater = 0;
    for (int frame = 0; frame < 120; ++frame) {
        const int64_t before = dsHeapGetAllocationCount();
        // Layer 0 hears two requests (the newer plays, in the older one's
        // mode), the weapon layer one in the first half of each second.
        bfsmPushAnimRequest(a, -1.0f, *data, 2, 1.0f);
        bfsmPushAnimRequest(a, -1.0f, *data, 0, 1.0f);
        const bool upper = frame % 30 < 15;
        if (upper)
            bfsmPushAnimRequest(b, -1.0f, *data, 0, 1.0f);
        body->Update();
        if (frame > 2)
            allocatedLater += dsHeapGetAllocationCount() - before;
        ASSERT_EQ(set->GetPartKey(0).index, a.index) << "frame " << frame;
        bfsmANIM_SIMPLE* part = bfsmAttachedAnimPart(set);
        ASSERT_NE(part, nullptr) << "the body's part takes the set";
        ASSERT_EQ(part->GetControl().playedLayers, upper ? std::vector<int32_t>{1} : std::vector<int32_t>{})
            << "frame " << frame;
        ASSERT_EQ(set->GetPartKey(1).index, upper ? b.index : -1) << "frame " << frame;
    }
    EXPECT_EQ(allocatedLater, 0) << "allocations after frame 2";
}

// The machine of a body this machine drives keeps what it was told over a
// stay in another state; a client's machine follows its owner, so its
// floor starts standing again.
TEST_F(BsmScene, TheOwnersFloorKeepsItsRunModeOverASequenceAndAClientsStandsAgain)
{
    Derive("scene_walker", "entity", kScene);
    const bool ownEvents = !dsEVENT_MGR::IsCreated();
    if (ownEvents) {
        ASSERT_TRUE(dsEVENT_MGR::Create());
    }
    const int32_t isHost = dsEVENT_MGR::RegisterVarByText("IsHost", false);
    const struct {
        const char* name;
        bool client;
        int32_t mode;
    } cases[] = {
        {"single player", false, bfsmFLOOR_RUN},
        {"client", true, bfsmFLOOR_STAY},
    };
    gsFRAME_STATE::SetFrameTime(1.0f / 30.0f);
    for (const auto& c : cases) {
        if (c.client)
            dsEVENT_MGR::SetVar(isHost, dsDATA(false));
        entENTITY* entity = StartEntity("scene_walker", c.client ? "walker_client" : "walker_owner");
        ASSERT_NE(entity, nullptr);
        auto* body = dynamic_cast<propBODY_FSM*>(propFindBodyFsm(entity->GetContainer()));
        ASSERT_NE(body, nullptr);
        auto* machine = dynamic_cast<fsmMACHINE*>(body->GetRoot());
        ASSERT_NE(machine, nullptr);
        EXPECT_EQ(machine->IsRootFlagSet(), !c.client) << c.name;
        auto* stand = dynamic_cast<bfsmFLOOR*>(machine->GetState(machine->FindState(dsSTRID("stand"))));
        ASSERT_NE(stand, nullptr);
        ctrlCONTEXT context;
        machine->SetContext(&context);
        const dsSTRID steps[] = {dsSTRID("scene__start"), bsmGetMoveFloorRunEventId(), dsSTRID("scene__seq"),
                                 dsSTRID("scene__leave")};
        for (const dsSTRID& step : steps) {
            machine->HandleEventId(step);
            for (int frame = 0; frame < 5; ++frame)
                body->Update();
        }
        EXPECT_STREQ(machine->GetStateName(machine->GetCurrent()).GetStr(), "stand") << c.name;
        EXPECT_EQ(stand->GetMoveMode(), c.mode) << c.name;
    }
    dsEVENT_MGR::ClearVarSlot(isHost);
    if (ownEvents)
        dsEVENT_MGR::Destroy();
}

}   // namespace
