// Sprint and resting: "ctrl_sprint" uses up and recovers the sprint time
// over its use processor's flags and requests the breathing states; the
// conditions "sprint" and "move" ask the body whether it can move.
#include "engine/player/plr_sprint.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/actor/brand.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/use_action.h"
#include "engine/fsm/use_processor.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/player/plr_body_link.h"
#include "engine/player/plr_controllers.h"
#include "tests/actor/ent_entity_test_support.h"

namespace plr_sprint_test {

// A body that accepts the moves it is told to and keeps what it was asked.
class FAKE_BODY : public plrBODY_LINK {
public:
    // Keeps the direction before it answers, so a refused move is recorded too, and an empty list
    // proves that the body was not asked.
    bool CanMove(iaIACTOR* /*owner*/, const m3dV& direction) override
    {
        asked.push_back(direction);
        return canMove;
    }
    // Bits gather over the calls, so comparing the whole value with 0x1000 also shows that no
    // other bit was set.
    void SetBodyFlags(iaIACTOR* /*owner*/, uint32_t bits) override { flags |= bits; }

    bool canMove = true;
    uint32_t flags = 0;
    std::vector<m3dV> asked;
};

// Drives the controller one Step at a time. Controller and test share the processor's persistent
// flags: the test sets "sprint_on" there and reads "disable_sprint" and "force_walk" back from the
// same set.
class PlrSprint : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(ctrlRegisterDescriptions());
        ASSERT_TRUE(useRegisterActionBase());
        ASSERT_TRUE(plrRegisterControllers());
        m_player = StartEntity("entity", "player_1");
        ASSERT_NE(m_player, nullptr);
        m_processor.GetUser().owner = m_player;
        // The parent context is the one way the controller gets at the processor, and through its
        // user at the player whose breathing states it requests.
        m_parent.SetValue(gCtrlKeyUseProcessor, &m_processor);
        m_sprint = new plrCTRL_SPRINT();
        m_sprint->SetDesc(m_desc.Get());
        ASSERT_TRUE(m_sprint->Attach(&m_parent));
        // The body link is global and points into this fixture, so TearDown has to take it back
        // before m_body is gone.
        plrSetBodyLink(&m_body);
    }
    void TearDown() override
    {
        plrSetBodyLink(nullptr);
        // The controller is detached and released before the base tears down the entities and the
        // descriptions are unregistered.
        m_sprint->Detach();
        m_sprint = dsREF_PTR<plrCTRL_SPRINT>();
        EntityTest::TearDown();
        ctrlUnregisterDescriptions();
    }
    bool Flag(const char* name)
    {
        return m_processor.GetContext().GetPersistentFlags().Test(fsmNAME_ID(dsSTRID(name)).index);
    }
    void SetFlag(const char* name, bool on)
    {
        const uint16_t index = fsmNAME_ID(dsSTRID(name)).index;
        STRID_FLAGS& flags = m_processor.GetContext().GetPersistentFlags();
        on ? flags.Set(index) : flags.Clear(index);
    }
    // Writes the effective flags, not the persistent ones of SetFlag: this is where the controller
    // looks for "falling" and "crouch_on".
    void SetState(const char* name, bool on)
    {
        const uint16_t index = fsmNAME_ID(dsSTRID(name)).index;
        STRID_FLAGS& flags = m_processor.GetContext().GetEffectiveFlags();
        on ? flags.Set(index) : flags.Clear(index);
    }

    entENTITY* m_player = nullptr;
    usePROCESSOR m_processor;
    ctrlCONTEXT m_parent;
    // The controller works from this same object, so a test can change the times after Attach and
    // the next Step uses them.
    dsREF_PTR<plrCTRL_SPRINT_DESC> m_desc{new plrCTRL_SPRINT_DESC()};
    dsREF_PTR<plrCTRL_SPRINT> m_sprint;
    FAKE_BODY m_body;
};

TEST_F(PlrSprint, TheRegistrationPutsTheSprintPartsUnderTheirBases)
{
    const BRAND_ENTRY* sprint = ctrlGetControllerBrand()->FindDesc("ctrl_sprint");
    ASSERT_NE(sprint, nullptr);
    EXPECT_STREQ(sprint->parent->name.CStr(), "ctrl_base");
    for (const char* name : {"sprint", "move"}) {
        const BRAND_ENTRY* entry = ctrlGetConditionBrand()->FindDesc(name);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_STREQ(entry->parent->name.CStr(), "base") << name;
    }
}

TEST_F(PlrSprint, WithNoSprintTimeTheFirstFrameBlocksSprintingAndStartsBreathing)
{
    SetFlag("sprint_on", true);
    // The description keeps its defaults here, under which one step of 0.02 s is already too much.
    m_sprint->Step(0.02f);
    EXPECT_TRUE(Flag("disable_sprint"));
    EXPECT_TRUE(m_player->TestStateBit("BREATHING_START"));
}

TEST_F(PlrSprint, ExhaustionForcesWalkingThenRestingUnblocksSprinting)
{
    // At a coefficient of 1, resting gives time back second for second.
    m_desc->restingCoeff = 1.0f;
    m_desc->maxSprintTime = 5.0f;
    m_desc->restingWalkTime = 2.0f;
    SetFlag("sprint_on", true);
    // Eleven steps of 0.5 s make 5.5 s, past the limit of 5; the sprint time is not cut off at the
    // limit, so resting starts from 5.5.
    for (int i = 0; i < 11; ++i)
        m_sprint->Step(0.5f);
    EXPECT_FLOAT_EQ(m_sprint->GetSprintTime(), 5.5f);
    EXPECT_TRUE(Flag("disable_sprint"));
    EXPECT_TRUE(Flag("force_walk"));
    EXPECT_TRUE(m_player->TestStateBit("BREATHING_START"));

    // Resting half a second a step: walking is forced while more than 3
    // remains, sprinting blocked until nothing does.
    SetFlag("sprint_on", false);
    struct STEP {
        float time;
        bool forceWalk, disabled;
    };
    // The bound of 3 equals maxSprintTime 5 less restingWalkTime 2. At 3.5 walking is still
    // forced, at exactly 3.0 it no longer is; sprinting stays blocked at 0.5 and is free only at
    // 0.
    const STEP steps[] = {{5.0f, true, true},  {4.5f, true, true},  {4.0f, true, true},  {3.5f, true, true},
                          {3.0f, false, true}, {2.5f, false, true}, {2.0f, false, true}, {1.5f, false, true},
                          {1.0f, false, true}, {0.5f, false, true}, {0.0f, false, false}};
    for (const STEP& step : steps) {
        m_sprint->Step(0.5f);
        SCOPED_TRACE(step.time);
        EXPECT_FLOAT_EQ(m_sprint->GetSprintTime(), step.time);
        EXPECT_EQ(Flag("force_walk"), step.forceWalk);
        EXPECT_EQ(Flag("disable_sprint"), step.disabled);
        // The stop of the breathing is requested in the same step that unblocks sprinting, not
        // when the forced walk ends.
        EXPECT_EQ(m_player->TestStateBit("BREATHING_STOP"), !step.disabled);
    }
}

TEST_F(PlrSprint, FallingHoldsTheRecoveryAndCrouchingEndsTheForcedWalk)
{
    m_desc->restingCoeff = 1.0f;
    m_desc->maxSprintTime = 1.0f;
    // By the rule of the test above the forced walk would end at 1 - 2 = -1, which resting does
    // not reach, so the crouch below is what ends it.
    m_desc->restingWalkTime = 2.0f;
    SetFlag("sprint_on", true);
    m_sprint->Step(1.5f);
    SetFlag("sprint_on", false);
    ASSERT_TRUE(Flag("force_walk"));

    SetState("falling", true);
    m_sprint->Step(0.5f);
    EXPECT_FLOAT_EQ(m_sprint->GetSprintTime(), 1.5f) << "no rest while falling";
    SetState("falling", false);
    m_sprint->Step(0.5f);
    EXPECT_FLOAT_EQ(m_sprint->GetSprintTime(), 1.0f);

    SetState("crouch_on", true);
    m_sprint->Step(0.25f);
    // 0.75 s remain after this step (1.0 - 0.25), so sprinting is still blocked: crouching lifts
    // only the forced walk.
    EXPECT_TRUE(Flag("disable_sprint"));
    EXPECT_FALSE(Flag("force_walk"));
}

TEST_F(PlrSprint, TheConditionsAskTheBodyAlongTheirDirection)
{
    ctrlCONTEXT context;
    useUSER user;
    user.owner = m_player;
    context.SetValue(gCtrlKeyUser, &user);
    m3dCAMERA camera;
    // A unit vector that looks downwards. Without its y it is (0, 0, 0.8), and scaled back to
    // length 1 it gives the z of 1 expected below.
    camera.SetDirection(m3dV{0.0f, -0.6f, 0.8f});
    context.SetValue(gCtrlKeyCamera, &camera);

    // "sprint": the camera's forward, flattened; a refusal marks the body.
    plrCOND_SPRINT sprint;
    EXPECT_TRUE(sprint.Evaluate(context));
    ASSERT_EQ(m_body.asked.size(), 1u);
    EXPECT_NEAR(m_body.asked[0].y, 0.0f, 1e-5f);
    EXPECT_NEAR(m_body.asked[0].z, 1.0f, 1e-5f);
    m_body.canMove = false;
    EXPECT_FALSE(sprint.Evaluate(context));
    EXPECT_EQ(m_body.flags, 0x1000u);

    // "move": no input fails with checkInput, else takes the second vector.
    m_body.canMove = true;
    m_body.asked.clear();
    plrCOND_MOVE move;
    // The user has no direction yet and checkInput is at its default, so the condition fails
    // before it reaches the body.
    EXPECT_FALSE(move.Evaluate(context));
    EXPECT_TRUE(m_body.asked.empty());
    move.checkInput = false;
    user.vector2 = {1.0f, 0.0f, 0.0f};
    EXPECT_TRUE(move.Evaluate(context));
    ASSERT_EQ(m_body.asked.size(), 1u);
    EXPECT_FLOAT_EQ(m_body.asked[0].x, 1.0f);
    // vector2 is still set, but the direction goes before it. Dropping y leaves (0, 0, -3), which
    // is scaled to a z of -1.
    user.direction = {0.0f, 2.0f, -3.0f};
    EXPECT_TRUE(move.Evaluate(context));
    EXPECT_NEAR(m_body.asked[1].z, -1.0f, 1e-5f);
}

}   // namespace plr_sprint_test
