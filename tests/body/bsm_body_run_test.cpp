// A character on a real body through the whole machine: an entity of a
// class written here, its "body_fsm" on the "human" registry with the
// animation part "anim_simple" and the mover part "cs_floor_move_player",
// over a skeleton whose animation set holds "RUN" (a loop at LINEAR_SPEED
// 4), "STOP_RUN" (a stop with LINEAR_DIST 0.25) and "EXPL_LEFT" (a hit
// reaction of 1 s). The mover plays the floor state's requests, moves the
// character by the loop's speed and places its instance; a second machine
// fed the first one's records runs with it; a placement starts it over;
// the weapon holder goes back to the left hand; over a ground the
// character falls, lands and stands; an explosion's hit plays its reaction
// through and the character stands again, and so does an AI unit's wound.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/actor/prop_find.h"
#include "engine/anim/anm_layer_desc.h"
#include "engine/anim/anm_mng_kinds.h"
#include "engine/anim/anm_seq_props.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/body/bsm_anim_part.h"
#include "engine/body/bsm_commands.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_floor.h"
#include "engine/body/bsm_motion_ctrl.h"
#include "engine/body/bsm_part_lists.h"
#include "engine/body/bsm_prop.h"
#include "engine/body/bsm_rag_parts.h"
#include "engine/body/bsm_script.h"
#include "engine/body/bsm_state_registry.h"
#include "engine/col/cdt_filter.h"
#include "engine/damage/dmg_simple_damage.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/fsm/fsm_sync.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/phys/phys_ragdoll_base.h"
#include "engine/physkit/phys_system.h"
#include "engine/physkit/phys_system_hk.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/anim/anm_skeleton_fixture.h"
#include "tests/support/static_mesh_world.h"

namespace {

const char kRunner[] = R"(properties {
 body {
  type = "body_fsm"
  body { anim { main = "anim_simple" }  cs { move = "cs_floor_move_player" } }
  descFsm {
   nameStateFactory = "human"
   states {
    UNDEF { type = "base"; onEvent { run__start = "stand" } }
    stand { type = "floor" }
   }
  }
 }
}
)";

// The runner whose moves from standing start with "START_RUN": the floor
// raises it as an action, which "start" plays through before the floor
// takes the run on.
const char kStarter[] = R"(properties {
 body {
  type = "body_fsm"
  body { anim { main = "anim_simple" }  cs { move = "cs_floor_move_player" } }
  descFsm {
   nameStateFactory = "human"
   states {
    UNDEF { type = "base"; onEvent { run__start = "stand" } }
    stand { type = "floor"; animation { move { ASSAULT_RIFLE { start_move = ["START_RUN"] } } }
            onEvent { action = "start" } }
    start { type = "action"; priority = 1; links = [ { type = "wait"; state = "~ANY~" } ] }
   }
  }
 }
}
)";

// The same character with a collision part whose filters see the
// level's static triangles.
const char kFaller[] = R"(properties {
 body {
  type = "body_fsm"
  body { anim { main = "anim_simple" }  cs { move = "cs_floor_move_player" }  cdt { main = "cdt_sphere" }
         refineFloor = "bsm_test_ground"; refineSphere = "bsm_test_ground"
         refineBodies = "bsm_test_ground"; refineColorize = "bsm_test_ground" }
  descFsm {
   nameStateFactory = "human"
   states { UNDEF { type = "base" } }
  }
 }
}
)";

// A collision part whose owner names filters nothing registers: it refuses
// every move.
const char kUnfiltered[] = R"(properties {
 body {
  type = "body_fsm"
  body { anim { main = "anim_simple" }  cs { move = "cs_floor_move_player" }  cdt { main = "cdt_sphere" }
         refineFloor = "bsm_test_none"; refineSphere = "bsm_test_none"
         refineBodies = "bsm_test_none"; refineColorize = "bsm_test_none" }
  descFsm { nameStateFactory = "human"; states { UNDEF { type = "base" } } }
 }
}
)";

// The runner with a hit reaction of a higher priority: a wound takes it
// from the floor, and it goes back there once its reaction has played.
const char kHitRunner[] = R"(properties {
 body {
  type = "body_fsm"
  body { anim { main = "anim_simple" }  cs { move = "cs_floor_move_player" } }
  descFsm {
   nameStateFactory = "human"
   states {
    UNDEF { type = "base"; onEvent { run__start = "stand" } }
    stand { type = "floor"; onEvent { hit__wounding = "hurt" } }
    hurt { type = "hit"; priority = 1; animation { expl { left = ["EXPL_LEFT"] } }
           links = [ { type = "wait"; state = "~ANY~" } ] }
   }
  }
 }
}
)";

// The runner whose hit state reacts to a wound of the chest.
const char kWoundRunner[] = R"(properties {
 body {
  type = "body_fsm"
  body { anim { main = "anim_simple" }  cs { move = "cs_floor_move_player" } }
  descFsm {
   nameStateFactory = "human"
   states {
    UNDEF { type = "base"; onEvent { run__start = "stand" } }
    stand { type = "floor"; onEvent { hit__wounding = "hurt" } }
    hurt { type = "hit"; priority = 1; animation { COMMON { chest = ["EXPL_LEFT"] } }
           links = [ { type = "wait"; state = "~ANY~" } ] }
   }
  }
 }
}
)";

// The runner that a death puts in ragdoll: it lies ("ragdoll_timed" keeps
// the timer from running out while its centre moves), then, the timer
// run out, gets up ("ragdoll_2_anim") and stands on the floor again.
const char kDeadRunner[] = R"(properties {
 body {
  type = "body_fsm"
  body { anim { main = "anim_simple" }  cs { move = "cs_floor_move_player" }  rag { main = "rag_simple" } }
  descFsm {
   nameStateFactory = "human"
   states {
    UNDEF { type = "base"; onEvent { run__start = "stand" } }
    stand { type = "floor"; onEvent { hit__death = "dead" } }
    dead { type = "container"; priority = 1
           states { rag { type = "ragdoll" }  lie { type = "ragdoll_timed"; accCentre = 0.05 }
                    still { type = "timer"; timeActive = 0.5 } }
           links = [ { type = "wait"; state = "getup" } ] }
    getup { type = "ragdoll_2_anim"; links = [ { type = "wait"; state = "stand" } ] }
   }
  }
 }
}
)";

cdtFILTER* NewRunGroundFilter() { return new cdtFILTER(0, ~0u, ~uint64_t(0)); }

// A set whose animations carry templates.
class RUN_SET final : public animPART_HOST_SET {
public:
    using animPART_HOST_SET::animPART_HOST_SET;
    bool IsTemplateBased() const override { return true; }
    const animSEQ_PROPS* GetTemplateProps(const objBODY_KEY& key) const override
    {
        const auto found = props.find(key.index);
        return found == props.end() ? nullptr : &found->second;
    }
    animSEQ_PROPS& Template(const char* name)
    {
        auto [at, made] = props.try_emplace(FindKeyByName(name).index);
        if (made)
            at->second.registry = &animTPL_FLAGS::Get();
        return at->second;
    }
    std::map<int32_t, animSEQ_PROPS> props;
};

// The skeleton of the layer tests with tracks that stand still (no root
// motion), extra sequences and the holder nodes of the left hand (the
// second one only when asked).
struct RUNNER_RIG {
    explicit RUNNER_RIG(bool secondHolder = true)
    {
        for (int32_t i = 0; i < skeleton.tpl->anim->tracks.Count(); ++i) {
            objTRACK& track = skeleton.tpl->anim->tracks[i];
            const float still[4] = {60.0f, 0.0f, float(i), 0.0f};
            track.posSpline->SetKeyRaw(1, still);
            const m3dQUAT r0 = anim_test::FrameRotation(0.0f);
            const float turn[5] = {60.0f, -r0.w, r0.x, r0.y, r0.z};
            track.rotSpline->SetKeyRaw(1, turn);
        }
        for (const char* name : {"RUN", "STOP_RUN", "EXPL_LEFT", "RAGDOLL_UP", "RAGDOLL_UP_2", "RAGDOLL_UP_LEFT",
                                 "RAGDOLL_UP_RIGHT", "START_RUN"}) {
            objANIM_SEQUENCE& seq = skeleton.tpl->anim->sequences.PushDefault();
            seq.name = name;
            seq.startFrame = 0.0f;
            seq.endFrame = 30.0f;
        }
        for (const char* name : {"Left_Hand_Holder", "Left_Hand_Holder2"}) {
            if (!secondHolder && name[16] == '2')
                continue;
            m3dOBJECT* node = m3dOBJECT::Create();
            node->SetName(name);
            node->AllocLocalMatrix().SetTranslation(name[16] == '2' ? 2.0f : 1.0f, 0.0f, 0.0f);
            m3dOBJECT::LinkToParent(node, skeleton.instance->GetRootObject());
        }
        set = new RUN_SET(skeleton.instance);
        anmAttachBodySet(skeleton.instance, set);
        const std::string text = "LayerList = [ { Name = base; Type = MainMultiStitch } ]";
        psPARSER parser;
        psSECTION file;
        parser.Parse(text.data(), text.data() + text.size(), file);
        animLAYER_DESC_LIST layers;
        const psARRAY list = file.GetArray("LayerList");
        for (int i = 0; i < list.Count(); ++i)
            layers.Push(animReadLayerDesc(list.GetSection(i)));
        set->InitFromLayers(layers);
        const animTPL_FLAGS& schema = animTPL_FLAGS::Get();
        animSEQ_PROPS& run = set->Template("RUN");
        run.SetEnum(schema.motion[0], schema.motion[3]);   // LOOP
        run.SetFloat(schema.linearSpeed, 4.0f);
        animSEQ_PROPS& stop = set->Template("STOP_RUN");
        stop.SetEnum(schema.motion[0], schema.motion[4]);   // STOP
        stop.SetFloat(schema.linearDist, 0.25f);
        run.SetEnum(schema.shootingType[0], uint8_t(schema.shootingType[2]));    // DISABLED
        stop.SetEnum(schema.shootingType[0], uint8_t(schema.shootingType[3]));   // FREE
        set->GetRange(set->FindKeyByName("RUN"))->duration = 10.0f;
        set->GetRange(set->FindKeyByName("STOP_RUN"))->duration = 0.5f;
        for (const char* name : {"EXPL_LEFT", "RAGDOLL_UP", "RAGDOLL_UP_2", "RAGDOLL_UP_LEFT", "RAGDOLL_UP_RIGHT"})
            set->GetRange(set->FindKeyByName(name))->duration = 1.0f;
        set->GetRange(set->FindKeyByName("START_RUN"))->duration = 0.5f;
        // The run loops; the start, the stop, the reaction and the get-ups
        // play once.
        for (const char* name : {"START_RUN", "STOP_RUN", "EXPL_LEFT", "RAGDOLL_UP", "RAGDOLL_UP_2", "RAGDOLL_UP_LEFT",
                                 "RAGDOLL_UP_RIGHT"})
            set->GetRange(set->FindKeyByName(name))->flags |= animSEQ_NON_CYCLIC;
    }
    std::string Playing() const
    {
        const objBODY_KEY key = set->GetPartKey(0);
        return key.index < 0 ? "-" : set->SequenceName(key.index);
    }

    anim_test::SKELETON_FIXTURE skeleton;
    RUN_SET* set = nullptr;
};

class BsmBodyRun : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(propRegisterSyncable());
        fsmRegisterFsmTypes();
        bsmRegisterCommands();
        bfsmEnterStateRegistries();
        gsFRAME_STATE::SetFrameTime(1.0f / 30.0f);
    }
    void TearDown() override
    {
        EntityTest::TearDown();
        fsmLibrary().Clear();
        fsmReleaseEventMaps();
    }

    // The runner started, its body on the rig's instance.
    propBODY_FSM* StartRunner(RUNNER_RIG& rig, const char* text = kRunner)
    {
        Derive("body_runner", "entity", text);
        return StartAnother(rig, "runner_1");
    }
    // One more of the class StartRunner derived.
    propBODY_FSM* StartAnother(RUNNER_RIG& rig, const char* name)
    {
        entENTITY* entity = StartEntity("body_runner", name);
        auto* fsm = entity ? dynamic_cast<propBODY_FSM*>(propFindBodyFsm(entity->GetContainer())) : nullptr;
        if (!fsm || !fsm->GetBody())
            return nullptr;
        bfsmBODY& body = *fsm->GetBody();
        body.SetInstance(rig.skeleton.instance);
        body.GetMover().Init(body);
        return fsm;
    }
};

TEST_F(BsmBodyRun, ARunToAPointFiveUnitsAheadRunsAndStopsThere)
{
    RUNNER_RIG rig;
    propBODY_FSM* fsm = StartRunner(rig);
    ASSERT_NE(fsm, nullptr);
    auto* machine = dynamic_cast<fsmMACHINE*>(fsm->GetRoot());
    ASSERT_NE(machine, nullptr);
    bfsmBODY_DATA& data = *fsm->GetBodyData();
    EXPECT_EQ(bfsmAttachedAnimPart(rig.set), fsm->GetBody()->GetMover().anim.Get()) << "bound at init";
    data.states.tool = dsSTRID("ASSAULT_RIFLE");
    machine->HandleEventId(dsSTRID("run__start"));
    auto* stand = dynamic_cast<bfsmFLOOR*>(machine->GetState(machine->FindState(dsSTRID("stand"))));
    ASSERT_NE(stand, nullptr);
    machine->HandleEventId(bsmGetMoveFloorRunEventId());
    ASSERT_EQ(stand->GetMoveMode(), bfsmFLOOR_RUN);

    const m3dV goal{0.0f, 0.0f, 5.0f};
    bfsmMOVE_REQUEST request;
    request.target = goal;
    request.stop = 1;
    request.orientation = m3dV{0.0f, 0.0f, 1.0f};
    // The controls' context takes the body's properties: the shooting state
    // of what plays.
    ctrlCONTEXT context;
    machine->SetContext(&context);
    const auto raised = [&context](const char* name) { return context.GetPendingFlags().Test(fsmNAME_ID(name).index); };
    std::vector<std::string> played;
    int disabledWhileRunning = 0, freeWhileStopping = 0, holster = 0;
    for (int frame = 0; frame < 120; ++frame) {
        context.GetPendingFlags().ClearAll();
        machine->HandleEvent(bsmGetMoveSetEventId(), &request);
        fsm->Update();
        const std::string now = rig.Playing();
        if (now != "-" && (played.empty() || played.back() != now))
            played.push_back(now);
        disabledWhileRunning += now == "RUN" && raised("disabled_anim_shooting") && !raised("anim_shooting");
        freeWhileStopping += now == "STOP_RUN" && raised("anim_shooting") && !raised("disabled_anim_shooting");
        holster += raised("HOLSTER");
    }
    EXPECT_GT(disabledWhileRunning, 0);
    EXPECT_GT(freeWhileStopping, 0);
    EXPECT_EQ(holster, 0) << "an assault rifle in hand";
    data.states.tool = dsSTRID("HOLSTER");
    context.GetPendingFlags().ClearAll();
    fsm->Update();
    EXPECT_TRUE(raised("HOLSTER"));
    machine->SetContext(nullptr);
    const std::vector<std::string> expected = {"RUN", "STOP_RUN"};
    EXPECT_EQ(played, expected);
    // The stop has played to its end: the character stands, where it stopped.
    EXPECT_EQ(stand->GetMoveMode(), bfsmFLOOR_STAY);
    m3dV position;
    rig.skeleton.instance->GetPos(position);
    fsm->Update();
    m3dV after;
    rig.skeleton.instance->GetPos(after);
    EXPECT_NEAR((after - position).Length(), 0.0f, 1e-5f);
    EXPECT_LT((position - goal).Length(), 0.3f) << position.x << " " << position.y << " " << position.z;
    EXPECT_NEAR(data.move.position.z, position.z, 1e-4f) << "the motion block follows the instance";
    EXPECT_EQ(fsm->GetBody()->GetMover().fallHeight, 0.0f) << "no collision part: no fall";
}

// A stop whose set has no motionless animation to follow it still ends
// once played through: the character takes the next move and runs its
// second leg to the next point, stopping there too.
TEST_F(BsmBodyRun, AStoppedCharacterTakesItsNextMove)
{
    RUNNER_RIG rig;
    propBODY_FSM* fsm = StartRunner(rig);
    ASSERT_NE(fsm, nullptr);
    auto* machine = dynamic_cast<fsmMACHINE*>(fsm->GetRoot());
    ASSERT_NE(machine, nullptr);
    fsm->GetBodyData()->states.tool = dsSTRID("ASSAULT_RIFLE");
    // It looks ahead along its way: the set has only the forward run.
    fsm->GetBodyData()->states.aimTarget = m3dV{0.0f, 0.0f, 100.0f};
    machine->HandleEventId(dsSTRID("run__start"));
    auto* stand = dynamic_cast<bfsmFLOOR*>(machine->GetState(machine->FindState(dsSTRID("stand"))));
    ASSERT_NE(stand, nullptr);
    bfsmMOVE_REQUEST request;
    request.stop = 1;
    request.orientation = m3dV{0.0f, 0.0f, 1.0f};
    for (const float z : {3.0f, 6.0f}) {
        SCOPED_TRACE(z);
        const m3dV goal{0.0f, 0.0f, z};
        request.target = goal;
        std::vector<std::string> played;
        std::vector<int32_t> modes;
        // The leg ends once the character stands again after its stop, as
        // an AI's move ends within its reach of the point.
        for (int frame = 0; frame < 90 && !(modes.size() >= 3 && modes.back() == bfsmFLOOR_STAY); ++frame) {
            // The AI's speed entry sends the mode's event with every move.
            machine->HandleEventId(bsmGetMoveFloorRunEventId());
            machine->HandleEvent(bsmGetMoveSetEventId(), &request);
            fsm->Update();
            const std::string now = rig.Playing();
            if (now != "-" && (played.empty() || played.back() != now))
                played.push_back(now);
            if (modes.empty() || modes.back() != stand->GetMoveMode())
                modes.push_back(stand->GetMoveMode());
        }
        const std::vector<std::string> expected = {"RUN", "STOP_RUN"};
        EXPECT_EQ(played, expected);
        const std::vector<int32_t> order = {bfsmFLOOR_RUN, bfsmFLOOR_STOPPING, bfsmFLOOR_STAY};
        ASSERT_GE(modes.size(), 3u);
        EXPECT_EQ(std::vector<int32_t>(modes.end() - 3, modes.end()), order);
        m3dV position;
        rig.skeleton.instance->GetPos(position);
        EXPECT_LT((position - goal).Length(), 0.3f) << position.x << " " << position.y << " " << position.z;
    }
}

// A run from standing straight ahead plays its start through, then runs
// and stops on its point.
TEST_F(BsmBodyRun, ARunFromStandingStartsRunsAndStops)
{
    RUNNER_RIG rig;
    propBODY_FSM* fsm = StartRunner(rig, kStarter);
    ASSERT_NE(fsm, nullptr);
    auto* machine = dynamic_cast<fsmMACHINE*>(fsm->GetRoot());
    ASSERT_NE(machine, nullptr);
    fsm->GetBodyData()->states.tool = dsSTRID("ASSAULT_RIFLE");
    fsm->GetBodyData()->states.aimTarget = m3dV{0.0f, 0.0f, 100.0f};
    machine->HandleEventId(dsSTRID("run__start"));
    const m3dV goal{0.0f, 0.0f, 5.0f};
    bfsmMOVE_REQUEST request;
    request.target = goal;
    request.stop = 1;
    request.orientation = m3dV{0.0f, 0.0f, 1.0f};
    auto* stand = dynamic_cast<bfsmFLOOR*>(machine->GetState(machine->FindState(dsSTRID("stand"))));
    ASSERT_NE(stand, nullptr);
    std::vector<std::string> played;
    // The move ends once the character stands after its stop.
    for (int frame = 0;
         frame < 150 && !(!played.empty() && played.back() == "STOP_RUN" && stand->GetMoveMode() == bfsmFLOOR_STAY);
         ++frame) {
        machine->HandleEventId(bsmGetMoveFloorRunEventId());
        machine->HandleEvent(bsmGetMoveSetEventId(), &request);
        fsm->Update();
        const std::string now = rig.Playing();
        if (now != "-" && (played.empty() || played.back() != now))
            played.push_back(now);
    }
    const std::vector<std::string> expected = {"START_RUN", "RUN", "STOP_RUN"};
    EXPECT_EQ(played, expected);
    EXPECT_EQ(machine->GetCurrentState(), static_cast<fsmSTATE_BASE*>(stand));
    EXPECT_EQ(stand->GetMoveMode(), bfsmFLOOR_STAY);
    m3dV position;
    rig.skeleton.instance->GetPos(position);
    EXPECT_LT((position - goal).Length(), 0.3f) << position.x << " " << position.y << " " << position.z;
}

// The mover's motion goes through the body's approach controllers: a
// direct approach (no body speed: 3 a second) carries a standing character
// onto its target; disabled, it leaves the character where it stands.
TEST_F(BsmBodyRun, TheMoverRunsTheApproachControllersOnItsMotion)
{
    RUNNER_RIG rig;
    propBODY_FSM* fsm = StartRunner(rig);
    ASSERT_NE(fsm, nullptr);
    bfsmMOVER& mover = fsm->GetBody()->GetMover();
    gsOBJ_PATH spot;
    spot.SetPosition(m3dV{0.0f, 0.0f, 2.0f});
    auto approach = std::make_shared<bodyMOVE_TO_TARGET>(spot, bodyMOVE_TO_TARGET::MOVE | bodyMOVE_TO_TARGET::DIRECT,
                                                         90.0f, 0.0f, rig.skeleton.instance);
    approach->flags |= bodyMOTION_CTRL::DISABLED;
    mover.motionControllers.push_back(approach);
    for (int frame = 0; frame < 5; ++frame)
        fsm->Update();
    m3dV position;
    rig.skeleton.instance->GetPos(position);
    EXPECT_NEAR(position.Length(), 0.0f, 1e-5f) << "disabled";

    approach->flags &= ~uint32_t(bodyMOTION_CTRL::DISABLED);
    fsm->Update();
    rig.skeleton.instance->GetPos(position);
    EXPECT_NEAR(position.z, 3.0f / 30.0f, 1e-4f) << "the first step at 3 a second";
    for (int frame = 0; frame < 30 && !approach->IsArrived(); ++frame)
        fsm->Update();
    fsm->Update();
    rig.skeleton.instance->GetPos(position);
    EXPECT_TRUE(approach->IsArrived());
    EXPECT_NEAR((position - m3dV{0.0f, 0.0f, 2.0f}).Length(), 0.0f, 1e-3f)
        << position.x << " " << position.y << " " << position.z;
    EXPECT_NEAR(fsm->GetBodyData()->move.position.z, position.z, 1e-4f) << "the motion block follows the instance";
}

// A move that asks no stop: the loop carries the character at its speed
// (4 a second, 1/30 s frames) and its last step ends on the goal instead of
// stepping across it and back every frame.
TEST_F(BsmBodyRun, ARunAskingNoStopGoesAtTheLoopSpeedAndEndsOnItsGoal)
{
    RUNNER_RIG rig;
    propBODY_FSM* fsm = StartRunner(rig);
    ASSERT_NE(fsm, nullptr);
    auto* machine = dynamic_cast<fsmMACHINE*>(fsm->GetRoot());
    ASSERT_NE(machine, nullptr);
    fsm->GetBodyData()->states.tool = dsSTRID("ASSAULT_RIFLE");
    machine->HandleEventId(dsSTRID("run__start"));
    machine->HandleEventId(bsmGetMoveFloorRunEventId());
    const m3dV goal{0.0f, 0.0f, 5.0f};
    bfsmMOVE_REQUEST request;
    request.target = goal;
    request.stop = 0;
    request.orientation = m3dV{0.0f, 0.0f, 1.0f};
    m3dV last;
    rig.skeleton.instance->GetPos(last);
    std::vector<float> steps;
    for (int frame = 0; frame < 80; ++frame) {
        machine->HandleEvent(bsmGetMoveSetEventId(), &request);
        fsm->Update();
        m3dV now;
        rig.skeleton.instance->GetPos(now);
        steps.push_back((now - last).Length());
        last = now;
    }
    ASSERT_EQ(rig.Playing(), "RUN");
    // Under way each frame's step is the loop speed times the frame.
    int full = 0;
    for (float step : steps)
        full += std::fabs(step - 4.0f / 30.0f) < 1e-4f;
    EXPECT_GE(full, 36) << "5 units at 4/30 a frame";
    EXPECT_NEAR((last - goal).Length(), 0.0f, 1e-4f) << last.x << " " << last.y << " " << last.z;
    EXPECT_NEAR(steps.back(), 0.0f, 1e-5f) << "standing on the goal, not stepping across it";
}

TEST_F(BsmBodyRun, ResetHandPlacementPutsTheLeftHandBackOnTheWeaponsHolder)
{
    RUNNER_RIG rig;
    propBODY_FSM* fsm = StartRunner(rig);
    ASSERT_NE(fsm, nullptr);
    auto* part = dynamic_cast<bfsmANIM_PART*>(fsm->GetBody()->GetMover().anim.Get());
    ASSERT_NE(part, nullptr);
    struct CASE {
        const char* weapon;
        float holderX;
    } const cases[] = {{"SHOTGUN", 2.0f}, {"SNIPER_RIFLE", 2.0f}, {"PISTOL", 1.0f}, {"", 1.0f}};
    for (const CASE& c : cases) {
        part->leftTarget.SetIdentity();
        fsm->GetBodyData()->states.weaponName = c.weapon[0] ? dsSTRID(c.weapon) : dsSTRID();
        fsm->ResetHandPlacement();
        EXPECT_NEAR(part->leftTarget.m[3][0], c.holderX, 1e-5f) << c.weapon;
    }
}

TEST_F(BsmBodyRun, AWideWeaponOnASkeletonWithoutTheSecondHolderTakesTheFirst)
{
    RUNNER_RIG rig(false);
    propBODY_FSM* fsm = StartRunner(rig);
    ASSERT_NE(fsm, nullptr);
    auto* part = dynamic_cast<bfsmANIM_PART*>(fsm->GetBody()->GetMover().anim.Get());
    ASSERT_NE(part, nullptr);
    for (const char* weapon : {"SHOTGUN", "ASSAULT_RIFLE", "PISTOL"}) {
        part->leftTarget.SetIdentity();
        fsm->GetBodyData()->states.weaponName = dsSTRID(weapon);
        fsm->ResetHandPlacement();
        EXPECT_NEAR(part->leftTarget.m[3][0], 1.0f, 1e-5f) << weapon;
    }
}

TEST_F(BsmBodyRun, APlacementMovesTheCharacterAndTheMoverStartsThere)
{
    RUNNER_RIG rig;
    propBODY_FSM* fsm = StartRunner(rig);
    ASSERT_NE(fsm, nullptr);
    bfsmPOS_DIR place;
    place.position = m3dV{3.0f, 0.0f, -2.0f};
    place.direction = m3dV{1.0f, 0.0f, 0.0f};
    place.up = m3dV{0.0f, 1.0f, 0.0f};
    fsm->Notify(bsmGetBfsmSetPosDirEventId(), &place);
    m3dV position;
    rig.skeleton.instance->GetPos(position);
    EXPECT_NEAR((position - place.position).Length(), 0.0f, 1e-5f);
    const bfsmMOVE_BLOCK& block = fsm->GetBodyData()->move;
    EXPECT_NEAR((block.position - place.position).Length(), 0.0f, 1e-5f);
    EXPECT_NEAR(block.forward.x, 1.0f, 1e-5f);
    // Standing with nothing to do, the character stays.
    for (int frame = 0; frame < 10; ++frame)
        fsm->Update();
    rig.skeleton.instance->GetPos(position);
    EXPECT_NEAR((position - place.position).Length(), 0.0f, 1e-4f);
}

// A 40 x 40 ground at y = 0 among the scene's static objects, answered by
// a world that sweeps spheres in small steps.
struct RUN_GROUND {
    explicit RUN_GROUND(objSCENE& scene) : m_scene(scene)
    {
        m_ground = m3dOBJECT::Create();
        m_ground->CreateGeometry();
        m_ground->ResizePositions(4);
        m_ground->ResizeFaces(2);
        const m3dV corners[4] = {{-20, 0, -20}, {-20, 0, 20}, {20, 0, 20}, {20, 0, -20}};
        for (int32_t k = 0; k < 4; ++k)
            m_ground->SetVertex(k, corners[k]);
        const int32_t faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (int32_t f = 0; f < 2; ++f)
            for (int32_t k = 0; k < 3; ++k)
                m_ground->SetFaceVertexIndex(f, k, faces[f][k]);
        m_scene.staticObjects.Push(m_ground);
        objSetPhysWorld(&m_world);
    }
    ~RUN_GROUND()
    {
        objSetPhysWorld(nullptr);
        m_scene.staticObjects.Clear();
        m3dOBJECT::Destroy(m_ground);
    }
    RUN_GROUND(const RUN_GROUND&) = delete;
    RUN_GROUND& operator=(const RUN_GROUND&) = delete;

    objSCENE& m_scene;
    m3dOBJECT* m_ground = nullptr;
    phystest::STEPPED_SWEEP_WORLD m_world;
};

TEST_F(BsmBodyRun, ACharacterAboveTheGroundFallsLandsAndStandsWhileFallingIsOff)
{
    cdtGetFilterRegistry().Register("bsm_test_ground", &NewRunGroundFilter);
    RUN_GROUND ground(*m_scene);
    RUNNER_RIG rig;
    propBODY_FSM* fsm = StartRunner(rig, kFaller);
    ASSERT_NE(fsm, nullptr);
    bfsmMOVER& mover = fsm->GetBody()->GetMover();
    ASSERT_NE(mover.collision.Get(), nullptr);
    bfsmPOS_DIR place;
    place.position = m3dV{0.0f, 3.0f, 0.0f};
    place.direction = m3dV{0.0f, 0.0f, 1.0f};
    place.up = m3dV{0.0f, 1.0f, 0.0f};
    fsm->Notify(bsmGetBfsmSetPosDirEventId(), &place);

    // Falling turned off: the character hangs where it was put.
    fsm->TurnOffFalling(0.5f);
    for (int frame = 0; frame < 10; ++frame)
        fsm->Update();
    m3dV position;
    rig.skeleton.instance->GetPos(position);
    EXPECT_NEAR(position.y, 3.0f, 1e-4f);
    EXPECT_NEAR(mover.fallHeight, 3.0f, 0.05f) << "the ground 3 below";
    EXPECT_GT(mover.fallHeight, 1.8f);

    float lowest = position.y;
    bool landed = false;
    for (int frame = 0; frame < 90 && !landed; ++frame) {
        fsm->Update();
        rig.skeleton.instance->GetPos(position);
        EXPECT_LE(position.y, lowest + 1e-4f) << "frame " << frame;
        lowest = std::min(lowest, position.y);
        landed = mover.IsOnGround();
    }
    ASSERT_TRUE(landed);
    EXPECT_NEAR(position.y, 0.0f, 0.05f);
    EXPECT_EQ(mover.fallHeight, 0.0f);
    for (int frame = 0; frame < 10; ++frame)
        fsm->Update();
    rig.skeleton.instance->GetPos(position);
    EXPECT_NEAR(position.y, 0.0f, 0.05f) << "it stands on the ground";
}

TEST_F(BsmBodyRun, ACollisionPartThatRefusesItsMovesNeitherHoldsNorDropsTheCharacter)
{
    RUN_GROUND ground(*m_scene);
    RUNNER_RIG rig;
    propBODY_FSM* fsm = StartRunner(rig, kUnfiltered);
    ASSERT_NE(fsm, nullptr);
    bfsmMOVER& mover = fsm->GetBody()->GetMover();
    ASSERT_NE(mover.collision.Get(), nullptr);
    bfsmPOS_DIR place;
    place.position = m3dV{0.0f, 3.0f, 0.0f};
    place.direction = m3dV{0.0f, 0.0f, 1.0f};
    place.up = m3dV{0.0f, 1.0f, 0.0f};
    fsm->Notify(bsmGetBfsmSetPosDirEventId(), &place);
    for (int frame = 0; frame < 10; ++frame)
        fsm->Update();
    m3dV position;
    rig.skeleton.instance->GetPos(position);
    EXPECT_NEAR(position.y, 3.0f, 1e-4f);
    EXPECT_EQ(mover.fallHeight, 0.0f);
    EXPECT_FALSE(mover.IsOnGround());
}

// A record written to bits and read back into a receiver's empty one.
std::unique_ptr<fsmSYNC_RECORD> RunRelay(const fsmSYNC_RECORD& sent, fsmSTATE& receiver,
                                         std::unique_ptr<fsmSYNC_RECORD> empty)
{
    ds::BIT_STREAM out(32);
    sent.Write(out);
    ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
    EXPECT_TRUE(empty->Read(in, receiver));
    return empty;
}

TEST_F(BsmBodyRun, AClientFedTheHostsRecordsRunsWithIt)
{
    RUNNER_RIG hostRig;
    RUNNER_RIG clientRig;
    propBODY_FSM* host = StartRunner(hostRig);
    propBODY_FSM* client = StartAnother(clientRig, "runner_2");
    ASSERT_TRUE(host && client);
    auto* hostMachine = dynamic_cast<fsmMACHINE*>(host->GetRoot());
    auto* clientMachine = dynamic_cast<fsmMACHINE*>(client->GetRoot());
    ASSERT_TRUE(hostMachine && clientMachine);
    for (propBODY_FSM* body : {host, client}) {
        body->GetBodyData()->states.tool = dsSTRID("ASSAULT_RIFLE");
        dynamic_cast<fsmMACHINE*>(body->GetRoot())->HandleEventId(dsSTRID("run__start"));
    }
    const auto stand = [](fsmMACHINE* machine) {
        return dynamic_cast<bfsmFLOOR*>(machine->GetState(machine->FindState(dsSTRID("stand"))));
    };
    bfsmFLOOR* hostStand = stand(hostMachine);
    bfsmFLOOR* clientStand = stand(clientMachine);
    ASSERT_TRUE(hostStand && clientStand);
    clientMachine->HandleEventId(fsmGetClientStartEventId());
    ASSERT_TRUE(clientStand->IsClientMode());
    hostMachine->HandleEventId(bsmGetMoveFloorRunEventId());

    const m3dV goal{0.0f, 0.0f, 5.0f};
    bfsmMOVE_REQUEST request;
    request.target = goal;
    request.stop = 1;
    request.orientation = m3dV{0.0f, 0.0f, 1.0f};
    int32_t sentMode = bfsmFLOOR_STAY;
    bool clientRan = false;
    float farthest = 0.0f;
    int runFrames = 0;
    for (int frame = 0; frame < 120; ++frame) {
        hostMachine->HandleEvent(bsmGetMoveSetEventId(), &request);
        host->Update();
        // What the network carries: the mode when it changes, the move every frame.
        if (hostStand->GetMoveMode() != sentMode) {
            sentMode = hostStand->GetMoveMode();
            bfsmFLOOR_CHANGE_REC change;
            change.mode = sentMode;
            auto received = RunRelay(change, *clientStand, clientStand->CreateChangeRecord());
            clientMachine->HandleEvent(fsmGetChangeApplyEventId(), received.get());
        }
        fsmUPDATE_COLLECTION collection;
        ASSERT_TRUE(hostStand->OnCollectUpdate(&collection));
        auto received = RunRelay(*collection.record, *clientStand, clientStand->CreateUpdateRecord());
        clientMachine->HandleEvent(fsmGetSyncUpdateEventId(), received.get());
        client->Update();
        clientRan = clientRan || clientRig.Playing() == "RUN";
        EXPECT_EQ(clientStand->GetMoveMode(), hostStand->GetMoveMode()) << "frame " << frame;
        if (hostStand->GetMoveMode() == bfsmFLOOR_RUN) {
            m3dV hostAt;
            m3dV clientAt;
            hostRig.skeleton.instance->GetPos(hostAt);
            clientRig.skeleton.instance->GetPos(clientAt);
            farthest = std::max(farthest, (clientAt - hostAt).Length());
            ++runFrames;
        }
    }
    EXPECT_TRUE(clientRan);
    EXPECT_GT(runFrames, 30) << "about 1.2 s of running";
    // While the host runs the client keeps within a frame's run and the
    // offset's packing of it.
    EXPECT_LT(farthest, 4.0f / 30.0f + 40.0f / 256.0f);
    // Both have played the stop through and stand.
    EXPECT_EQ(clientStand->GetMoveMode(), bfsmFLOOR_STAY);
    m3dV hostAt;
    hostRig.skeleton.instance->GetPos(hostAt);
    EXPECT_LT((hostAt - goal).Length(), 0.3f);
}

// A standing character hit from the left by an explosion plays the
// reaction of its hit state and, once it has played, stands on the floor
// again.
TEST_F(BsmBodyRun, AnExplosionFromTheLeftPlaysItsReactionAndTheCharacterStandsAgain)
{
    RUNNER_RIG rig;
    propBODY_FSM* fsm = StartRunner(rig, kHitRunner);
    ASSERT_NE(fsm, nullptr);
    auto* machine = dynamic_cast<fsmMACHINE*>(fsm->GetRoot());
    ASSERT_NE(machine, nullptr);
    fsm->GetBodyData()->states.tool = dsSTRID("ASSAULT_RIFLE");
    const auto current = [machine] { return std::string(machine->GetStateName(machine->GetCurrent()).GetStr()); };
    machine->HandleEventId(dsSTRID("run__start"));
    fsm->Update();
    ASSERT_EQ(current(), "stand");

    bfsmHIT_RECORD hit;
    hit.AddStrength(dsSTRID("expl"));
    hit.AddStrength(dsSTRID("left"));
    machine->HandleEvent(bsmGetHitWoundingEventId(), &hit);
    EXPECT_EQ(current(), "hurt");
    EXPECT_TRUE(hit.handled);

    std::vector<std::string> states;
    bool reacted = false;
    for (int frame = 0; frame < 90; ++frame) {   // 3 s: the reaction lasts 1 s
        fsm->Update();
        reacted = reacted || rig.Playing() == "EXPL_LEFT";
        if (states.empty() || states.back() != current())
            states.push_back(current());
    }
    EXPECT_TRUE(reacted);
    EXPECT_EQ(states, (std::vector<std::string>{"hurt", "stand"}));
}

// An AI unit's wound (what engine/attack's "ai_fireable" hands the body's
// hook) reaches the body's states as the body's hit record of the damage:
// the hit state takes the character from the floor and plays its reaction
// for the chest, the part a hit without a bone names.
TEST_F(BsmBodyRun, AnAiUnitsWoundPlaysTheHitStatesReaction)
{
    RUNNER_RIG rig;
    propBODY_FSM* fsm = StartRunner(rig, kWoundRunner);
    ASSERT_NE(fsm, nullptr);
    auto* machine = dynamic_cast<fsmMACHINE*>(fsm->GetRoot());
    ASSERT_NE(machine, nullptr);
    fsm->GetBodyData()->states.tool = dsSTRID("pistol");
    const auto current = [machine] { return std::string(machine->GetStateName(machine->GetCurrent()).GetStr()); };
    machine->HandleEventId(dsSTRID("run__start"));
    fsm->Update();
    ASSERT_EQ(current(), "stand");

    dmgSIMPLE_DAMAGE damage;
    damage.amount = 10.0f;
    bsmWoundBody(*fsm->GetOwner(), damage);
    EXPECT_EQ(current(), "hurt");
    bool reacted = false;
    for (int frame = 0; frame < 10; ++frame) {
        fsm->Update();
        reacted = reacted || rig.Playing() == "EXPL_LEFT";
    }
    EXPECT_TRUE(reacted);
}

// A ragdoll of one bone lying where the test puts its root.
class LYING_RAGDOLL final : public physRAGDOLL_BASE {
public:
    explicit LYING_RAGDOLL(objINSTANCE* owner) : physRAGDOLL_BASE(owner) { root.SetIdentity(); }
    physMP_RAGDOLL_OBJECT* GetMultiplayerObject() override { return nullptr; }
    void SetJointFriction(float) override {}
    void SetBonesFriction(float) override {}
    int32_t GetBoneCount() const override { return 1; }
    void GetBoneTransform(int32_t, m3dMATR& out) override { out = root; }
    bool IsInWorld() const override { return true; }

    m3dMATR root;
};

// A dead character goes ragdoll; once the ragdoll has lain still for the
// timer's time it gets up by how the ragdoll lies, on the ground below it,
// the root kept where the ragdoll left it, and stands on the floor again.
TEST_F(BsmBodyRun, ADeadCharacterLiesInRagdollThenGetsUpByItsPoseAndStands)
{
    physSYSTEM_HK system;
    physMEQ_LOCK direct;           // the ragdoll commands apply at once
    RUN_GROUND ground(*m_scene);   // after the physics system, whose world it replaces
    struct CASE {
        float rollDeg;   // the ragdoll's root turned about the world's x axis
        const char* getUp;
    } const cases[] = {
        {30.0f, "RAGDOLL_UP_2"},
        {100.0f, "RAGDOLL_UP_LEFT"},
        {-100.0f, "RAGDOLL_UP_RIGHT"},
        {170.0f, "RAGDOLL_UP"},
    };
    Derive("body_runner", "entity", kDeadRunner);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.rollDeg);
        RUNNER_RIG rig;
        LYING_RAGDOLL ragdoll(rig.skeleton.instance);
        physSetRagdoll(rig.skeleton.instance, &ragdoll);
        propBODY_FSM* fsm = StartAnother(rig, (std::string("dead_") + std::to_string(int(c.rollDeg))).c_str());
        ASSERT_NE(fsm, nullptr);
        auto* machine = dynamic_cast<fsmMACHINE*>(fsm->GetRoot());
        ASSERT_NE(machine, nullptr);
        const auto current = [machine] { return std::string(machine->GetStateName(machine->GetCurrent()).GetStr()); };
        machine->HandleEventId(dsSTRID("run__start"));
        fsm->Update();
        ASSERT_EQ(current(), "stand");

        bfsmHIT_RECORD death;
        machine->HandleEvent(bsmGetHitDeathEventId(), &death);
        EXPECT_EQ(current(), "dead");
        machine->HandleEventId(bsmGetRagdollStartThrowEventId());
        // The ragdoll has the bones: its root lies 0.2 above the ground, 3
        // along x from where the character stood, turned about x; the
        // character's root bone follows it.
        m3dOBJECT* root = rig.skeleton.instance->GetRootObject();
        ASSERT_NE(root, nullptr);
        m3dMATR lying;
        lying.SetRotationXDeg(c.rollDeg);
        lying.m[3][0] = 3.0f;
        lying.m[3][1] = 0.2f;
        lying.m[3][2] = 1.0f;
        ragdoll.root = lying;
        std::vector<std::string> states;
        std::string gotUpWith;
        int deadFrames = 0, getUpFrames = 0;
        for (int frame = 0; frame < 150; ++frame) {
            if (current() == "dead") {
                root->AllocLocalMatrix() = lying;
                ++deadFrames;
            }
            fsm->Update();
            if (states.empty() || states.back() != current())
                states.push_back(current());
            getUpFrames += current() == "getup";
            if (current() == "getup" && gotUpWith.empty() && rig.Playing() != "-")
                gotUpWith = rig.Playing();
        }
        EXPECT_EQ(states, (std::vector<std::string>{"dead", "getup", "stand"}));
        EXPECT_EQ(gotUpWith, c.getUp);
        EXPECT_NEAR(deadFrames, 15, 2) << "the timer's 0.5 s";
        EXPECT_NEAR(getUpFrames, 30, 2) << "the get-up's 1 s played through";
        // Placed upright on the ground below the root, the root kept in
        // the world where the ragdoll left it.
        m3dMATR placed;
        rig.skeleton.instance->GetMatrix(placed);
        EXPECT_NEAR(placed.m[3][0], 3.0f, 1e-4f);
        EXPECT_NEAR(placed.m[3][1], 0.0f, 1e-4f);
        EXPECT_NEAR(placed.m[3][2], 1.0f, 1e-4f);
        EXPECT_NEAR(placed.m[1][1], 1.0f, 1e-5f) << "upright";
        root->UpdateWorldMatrix(nullptr, rig.skeleton.instance);
        const m3dMATR& world = root->GetWorld();
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(world.m[r][k], lying.m[r][k], 1e-4f) << r << k;
        const auto* part = dynamic_cast<const bfsmRAG_PART*>(fsm->GetBody()->GetMover().ragdoll.Get());
        ASSERT_NE(part, nullptr);
        EXPECT_FALSE(part->HasTakenOver()) << "the animation has the character again";
        physSetRagdoll(rig.skeleton.instance, nullptr);
    }
}

}   // namespace
