// A character's whole body machine through floor cover: from the floor it
// is sent to a low cover by its cover user (hideout__enter with the
// user's handle list), sits there, jumps to a second cover 2 ahead (a
// short change, which rolls), is carried there by the place holder's link
// frame after frame, takes the second cover and leaves it back to the
// floor; and the player's cover, held and posed side by side, from which
// it rolls along the edge and comes back into the same cover further on.
#include <string>

#include <gtest/gtest.h>

#include "engine/actor/prop_find.h"
#include "engine/anim/anm_body_set.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/body/bsm_commands.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_floor_ho.h"
#include "engine/body/bsm_holders.h"
#include "engine/body/bsm_part_lists.h"
#include "engine/body/bsm_prop.h"
#include "engine/body/bsm_roll.h"
#include "engine/body/bsm_state_registry.h"
#include "engine/cover/ho_user.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

const char kCoverScene[] = R"(properties {
 body {
  type = "body_fsm"
  body { anim { main = "anim_simple" } }
  descFsm {
   nameStateFactory = "human"
   states {
    UNDEF { type = "base"; onEvent { scene__start = "stand" } }
    stand { type = "floor"; onEvent { hideout__enter = "cover" } }
    cover { type = "floor_ho"
            sit_right {
              idle { ASSAULT_RIFLE = ["IDLE"] }
              change_short { ASSAULT_RIFLE = ["JUMP_SHORT_ROLL"] }
              change_aux_animation_roll { ASSAULT_RIFLE = ["AUX_ROLL"] }
              exit { ASSAULT_RIFLE = ["EXIT"] }
            }
            onEvent { floor_hideout__change = "roll"; floor_hideout__exit = "stand" } }
    roll { type = "place_hld"; velLinearMax = 3; waitReached = true; onEvent { scene__in_cover = "cover" } }
   }
  }
 }
}
)";

class BsmFloorHoScene : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(propRegisterSyncable());
        fsmRegisterFsmTypes();
        bsmRegisterCommands();
        bfsmEnterStateRegistries();
    }
    void TearDown() override
    {
        EntityTest::TearDown();
        fsmLibrary().Clear();
        fsmReleaseEventMaps();
    }

    // An entity of a class derived from `text`, started as `name`: its body
    // and the body's machine.
    void MakeScene(const char* className, const char* text, const char* name)
    {
        Derive(className, "entity", text);
        m_entity = StartEntity(className, name);
        ASSERT_NE(m_entity, nullptr);
        m_body = dynamic_cast<propBODY_FSM*>(propFindBodyFsm(m_entity->GetContainer()));
        ASSERT_NE(m_body, nullptr);
        m_machine = dynamic_cast<fsmMACHINE*>(m_body->GetRoot());
        ASSERT_NE(m_machine, nullptr);
    }
    // The machine's state of that name as a T; null when it is none.
    template <class T>
    T* SceneState(const char* name) const
    {
        return dynamic_cast<T*>(m_machine->GetState(m_machine->FindState(dsSTRID(name))));
    }
    // The scene runs: frames of 1/30 s, "scene__start" and one update.
    void StartScene()
    {
        m_machine->SetContext(&m_context);
        gsFRAME_STATE::SetFrameTime(1.0f / 30.0f);
        m_machine->HandleEventId(dsSTRID("scene__start"));
        m_body->Update();
    }
    std::string CurrentState() const { return std::string(m_machine->GetStateName(m_machine->GetCurrent()).GetStr()); }

    entENTITY* m_entity = nullptr;
    propBODY_FSM* m_body = nullptr;
    fsmMACHINE* m_machine = nullptr;
    ctrlCONTEXT m_context;
};

// A cover user holding a low cover at its right side, its edge frame at
// `z` facing +z.
dsREF_PTR<hoUSER> SceneCoverUser(float z)
{
    dsREF_PTR<hoUSER> user(new hoUSER(nullptr));
    user->SetActive(true);
    user->SetReady(true);
    user->SetState(hoUSER_STATE_IN_COVER);
    user->SetSide(true);
    user->high = false;
    m3dMATR frame;
    frame.SetIdentity();
    frame.SetTranslation(0.0f, 0.0f, z);
    user->SetFrame(frame);
    return user;
}

TEST_F(BsmFloorHoScene, FromTheFloorIntoCoverRollingToASecondAndBackToTheFloor)
{
    ASSERT_NO_FATAL_FAILURE(MakeScene("scene_coverer", kCoverScene, "coverer_1"));
    entENTITY* entity = m_entity;
    propBODY_FSM* body = m_body;
    fsmMACHINE* machine = m_machine;
    auto* cover = SceneState<bfsmFLOOR_HO_STATE>("cover");
    auto* roll = SceneState<bfsmPLACE_HLD_STATE>("roll");
    ASSERT_TRUE(cover && roll);
    bfsmBODY_DATA* data = body->GetBodyData();
    ASSERT_NE(data, nullptr);
    data->states.tool = dsSTRID("ASSAULT_RIFLE");
    objBODY_SET set;
    for (const char* name : {"IDLE", "JUMP_SHORT_ROLL", "AUX_ROLL", "EXIT"})
        set.AddSequence(name, 0.0f, 1.0f);
    cover->SetAnimationSet(&set);
    const auto current = [this] { return CurrentState(); };

    StartScene();
    ASSERT_EQ(current(), "stand");

    // Sent to the first cover: it sits at its right end.
    hoHANDLE_LIST first;
    first.users.Push(SceneCoverUser(0.0f));
    // Its object is a crate of the scene (whose bodies the entry wakes).
    objINSTANCE* crate = NewInstance("scene_crate");
    first.users[0]->objectName = dsSTRING("scene_crate");
    EXPECT_EQ(bfsmFirstCover(&first)->GetCoverObject(), crate);
    machine->HandleEvent(bsmGetHideoutEnterEventId(), &first);
    ASSERT_EQ(current(), "cover");
    body->Update();
    ASSERT_NE(cover->GetCover(), nullptr);
    EXPECT_TRUE(cover->IsLow());
    EXPECT_EQ(cover->GetSide(), bfsmFLOOR_HO_STATE::SIDE_RIGHT);
    EXPECT_STREQ(cover->GetPlayedGroup().GetStr(), "idle");
    EXPECT_STREQ(cover->SituationName().GetStr(), "sit_right");

    // The change to the second cover 2 ahead: the roll state takes the
    // character there.
    hoHANDLE_LIST second;
    second.users.Push(SceneCoverUser(2.0f));
    machine->HandleEvent(bsmGetHideoutChangeEventId(), &second);
    ASSERT_EQ(current(), "roll");
    ASSERT_NE(roll->GetInteraction(), nullptr);
    EXPECT_FALSE(roll->IsFinished());
    objINSTANCE* instance = entity->GetInstance();
    m3dV position;
    int frames = 0;
    for (; frames < 60 && !roll->IsFinished(); ++frames)
        body->Update();
    instance->GetPos(position);
    EXPECT_NEAR(position.z, 2.0f, 1e-3f);
    // 3 a second, slower within the last 1 (the proportional distance).
    EXPECT_GT(frames, 20);
    EXPECT_LT(frames, 60);

    // Settled: back in cover, now the second one.
    machine->HandleEventId(dsSTRID("scene__in_cover"));
    ASSERT_EQ(current(), "cover");
    body->Update();
    ASSERT_NE(cover->GetCover(), nullptr);
    m3dV point, direction, axis;
    ASSERT_TRUE(cover->GetCover()->QueryFrame(point, direction, axis));
    EXPECT_NEAR(point.z, 2.0f, 1e-5f);
    EXPECT_TRUE(cover->IsLow());

    // Looking ahead, leaving plays the exit and goes back to the floor (the exit event,
    // without data, arrives with the next update).
    data->states.aimTarget = m3dV{0.0f, 0.0f, 10.0f};
    machine->HandleEventId(bsmGetHideoutLeaveEventId());
    EXPECT_EQ(cover->GetCover(), nullptr);
    for (int i = 0; i < 3 && current() != "stand"; ++i)
        body->Update();
    EXPECT_EQ(current(), "stand");
}

// The player's cover: a holder and the cover state side by side. Sent into
// a low cover its user is entering, the holder carries the character
// there frame by frame and turns it to face the cover; there the user is
// in cover and the cover state sits. Leaving stops the cover (the user
// leaves it) and goes back to the floor.
const char kHeldCoverScene[] = R"(properties {
 body {
  type = "body_fsm"
  body { anim { main = "anim_simple" } }
  descFsm {
   nameStateFactory = "human"
   states {
    UNDEF { type = "base"; onEvent { scene__start = "stand" } }
    stand { type = "floor"; onEvent { hideout__enter = "cover" } }
    cover {
     type = "container"
     onEvent { hideout__leave = "stand" }
     states {
      hold { type = "place_hld" }
      pose { type = "floor_ho"; sit_left { idle { COMMON = ["IDLE"] } } }
     }
    }
   }
  }
 }
}
)";

TEST_F(BsmFloorHoScene, AHeldCoverUserCarriesTheCharacterIntoCoverAndLeavingEndsIt)
{
    ASSERT_NO_FATAL_FAILURE(MakeScene("held_coverer", kHeldCoverScene, "coverer_2"));
    entENTITY* entity = m_entity;
    propBODY_FSM* body = m_body;
    fsmMACHINE* machine = m_machine;
    const auto current = [this] { return CurrentState(); };
    StartScene();
    ASSERT_EQ(current(), "stand");

    // The cover 1 ahead of the character, facing it; it stands 0.3 in
    // front of the edge, which its user is entering.
    dsREF_PTR<hoUSER> user = SceneCoverUser(1.0f);
    user->SetState(hoUSER_STATE_ENTERING);
    user->SetReady(false);
    user->SetSide(false);
    user->standDistance = 0.3f;
    m3dMATR frame;
    frame.SetLookDir(m3dV{0.0f, 0.5f, 1.0f}, m3dV{0.0f, 0.0f, -1.0f}, m3dV{0.0f, 1.0f, 0.0f});
    user->SetFrame(frame);
    objINSTANCE* instance = entity->GetInstance();
    m3dMATR start;
    start.SetLookDir(m3dV{0.4f, 0.0f, 0.0f}, m3dV{1.0f, 0.0f, 0.0f}, m3dV{0.0f, 1.0f, 0.0f});
    instance->SetMatrix(start);

    hoHANDLE_LIST list;
    list.users.Push(user);
    machine->HandleEvent(bsmGetHideoutEnterEventId(), &list);
    ASSERT_EQ(current(), "cover");
    int frames = 0;
    for (; frames < 60 && user->GetState() != hoUSER_STATE_IN_COVER; ++frames)
        body->Update();
    EXPECT_LT(frames, 60);
    EXPECT_TRUE(user->IsReady());
    m3dMATR placed;
    instance->GetMatrix(placed);
    EXPECT_NEAR(placed.m[3][0], 0.0f, 1e-3f);
    EXPECT_NEAR(placed.m[3][1], 0.0f, 1e-3f);
    EXPECT_NEAR(placed.m[3][2], 0.7f, 1e-3f);
    EXPECT_NEAR(placed.m[2][2], 1.0f, 1e-3f);   // facing the cover

    machine->HandleEventId(bsmGetHideoutLeaveEventId());
    EXPECT_EQ(current(), "stand");
    EXPECT_EQ(user->GetState(), hoUSER_STATE_NONE);
    EXPECT_FALSE(user->IsHeld());
    // Out of cover the character stays where it was.
    body->Update();
    instance->GetMatrix(placed);
    EXPECT_NEAR(placed.m[3][2], 0.7f, 1e-3f);
}

// The player's cover as the demo's walker has it: the pose first, then the
// holder, which takes the cover user the state before it left with the
// body; the roll along the cover a state of its own above the cover.
const char kRollingCoverScene[] = R"(properties {
 body {
  type = "body_fsm"
  body { anim { main = "anim_simple" } }
  descFsm {
   nameStateFactory = "human"
   states {
    UNDEF { type = "base"; onEvent { scene__start = "stand" } }
    stand { type = "floor"; onEvent { hideout__enter = "cover" } }
    cover {
     type = "container"
     onEvent { hideout__leave = "stand"; floor_hideout__roll = "roll" }
     states {
      pose { type = "floor_ho"; sit_left { idle { COMMON = ["IDLE"] } } }
      hold { type = "place_hld"; useSharedItrc = true }
     }
    }
    roll {
     type = "roll"
     priority = 1
     links = [ { type = "wait"; state = "~ANY~" } ]
     animation { COMMON { front = ["ROLL"]; left = ["ROLL"]; right = ["ROLL"]; back = ["ROLL"] } }
    }
   }
  }
 }
}
)";

TEST_F(BsmFloorHoScene, RolledAlongTheCoverItComesBackIntoItWhereTheRollEnded)
{
    ASSERT_NO_FATAL_FAILURE(MakeScene("rolling_coverer", kRollingCoverScene, "coverer_3"));
    entENTITY* entity = m_entity;
    propBODY_FSM* body = m_body;
    fsmMACHINE* machine = m_machine;
    auto* roll = SceneState<bfsmROLL_STATE>("roll");
    ASSERT_NE(roll, nullptr);
    objBODY_SET set;
    const objBODY_KEY rolling = set.AddSequence("ROLL", 0.0f, 0.5f);
    roll->SetAnimationSet(&set);
    const auto current = [this] { return CurrentState(); };
    StartScene();

    // A low edge 4 long along -x from x 0 at z 1, facing the character,
    // usable from 0.5 to 3.5; it enters at 1 (x -1) and stands 0.3 out.
    dsREF_PTR<hoUSER> user = SceneCoverUser(1.0f);
    user->SetState(hoUSER_STATE_ENTERING);
    user->SetReady(false);
    user->SetSide(false);
    user->standDistance = 0.3f;
    m3dMATR frame;
    frame.SetLookDir(m3dV{0.0f, 0.5f, 1.0f}, m3dV{0.0f, 0.0f, -1.0f}, m3dV{0.0f, 1.0f, 0.0f});
    user->SetFrame(frame);
    user->edgeLength = 4.0f;
    user->usableLeft = 0.5f;
    user->usableRight = 3.5f;
    user->SetEdgePosition(1.0f);
    objINSTANCE* instance = entity->GetInstance();
    m3dMATR placed;
    placed.SetLookDir(m3dV{-1.0f, 0.0f, 0.7f}, m3dV{0.0f, 0.0f, 1.0f}, m3dV{0.0f, 1.0f, 0.0f});
    instance->SetMatrix(placed);
    hoHANDLE_LIST list;
    list.users.Push(user);
    machine->HandleEvent(bsmGetHideoutEnterEventId(), &list);
    for (int frames = 0; frames < 10 && user->GetState() != hoUSER_STATE_IN_COVER; ++frames)
        body->Update();
    ASSERT_EQ(user->GetState(), hoUSER_STATE_IN_COVER);

    // The roll to the right along the edge: out of the cover's states, the
    // user still in cover.
    bfsmMOVE_REQUEST goal;
    goal.target = m3dV{-2.0f, 0.5f, 1.0f};
    goal.orientation = m3dV{0.0f, 1.0f, 0.0f};
    goal.velocity = m3dV{-1.0f, 0.0f, 0.0f};
    machine->HandleEvent(bsmGetMoveSetEventId(), &goal);
    machine->HandleEventId(dsSTRID("floor_hideout__roll"));
    ASSERT_EQ(current(), "roll");
    EXPECT_EQ(roll->GetSequence(), rolling);
    EXPECT_EQ(user->GetState(), hoUSER_STATE_IN_COVER);
    // Its root motion takes the character 1.5 along (to x -2.5); the
    // sequence plays out.
    placed.SetLookDir(m3dV{-2.5f, 0.0f, 0.7f}, m3dV{-1.0f, 0.0f, 0.0f}, m3dV{0.0f, 1.0f, 0.0f});
    instance->SetMatrix(placed);
    anmPLAY_COMMAND play;
    play.sequence = rolling;
    set.Play(play);
    set.Advance(1.0f);
    for (int frames = 0; frames < 5 && current() == "roll"; ++frames)
        body->Update();
    ASSERT_EQ(current(), "cover");

    // Back in the same cover, at the edge point across from where the roll
    // ended, turned to face the cover again.
    for (int frames = 0; frames < 30; ++frames)
        body->Update();
    EXPECT_NEAR(user->GetEdgePosition(), 2.5f, 1e-3f);
    instance->GetMatrix(placed);
    EXPECT_NEAR(placed.m[3][0], -2.5f, 1e-3f);
    EXPECT_NEAR(placed.m[3][2], 0.7f, 1e-3f);
    EXPECT_NEAR(placed.m[2][2], 1.0f, 1e-3f);
    // The pose holds it too: leaving ends it.
    machine->HandleEventId(bsmGetHideoutLeaveEventId());
    EXPECT_EQ(current(), "stand");
    EXPECT_EQ(user->GetState(), hoUSER_STATE_NONE);
}

}   // namespace
