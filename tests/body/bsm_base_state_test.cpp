// The body state type "base": its description's keys over a parent's, the
// body events it answers, what entering and leaving do to the body, the
// per-frame aim and properties, and the placed, stuck and disaim reports.
#include "engine/body/bsm_base_state.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_mover_parts.h"
#include "engine/body/bsm_names.h"
#include "engine/body/bsm_part_lists.h"
#include "engine/body/bsm_part_set.h"
#include "engine/body/bsm_prop.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/physactor/cdt_char.h"
#include "engine/ps/ps_loader.h"
#include "tests/body/bsm_state_test_support.h"

namespace {

// A collision part whose placed and held answers the test sets.
class TEST_CDT : public cdtCHAR {
public:
    using cdtCHAR::cdtCHAR;
    bool IsPlaced() const override { return placed; }
    bool IsHeld() const override { return held; }
    bool IsOnFloor() const override { return onFloor; }
    bool placed = false;
    bool held = false;
    // True by default, while placed and held start false: a test that sets nothing gets neither a
    // placed nor a constrained report.
    bool onFloor = true;
};

// A mover source that answers nothing in particular.
class QUIET_SOURCE final : public bfsmMOVER_SOURCE {
public:
    m3dV GetRootTranslation() const override { return {}; }
    const animSEQ_PROPS* GetSequenceProps() const override { return nullptr; }
    m3dV GetSequenceRootVelocity() const override { return {}; }
    m3dV ToWorld(const m3dV& d) const override { return d; }
    float GetPlayRate() const override { return 1.0f; }
    float GetTime() const override { return 0.0f; }
    float GetSecondMarkTime() const override { return 0.0f; }
    bool AllowsUpAlignment() const override { return false; }
    bool GetPivotPoint(m3dV&) const override { return false; }
    m3dV GetMoveVelocity(const bfsmBODY_DATA&) const override { return {}; }
    float GetLoopSpeed() const override { return 0.0f; }
    float GetMeanScale() const override { return 1.0f; }
    m3dV GetPosition() const override { return {}; }
};

// A movement part that reports itself stuck when told.
class STUCK_PART : public bfsmCS_PART {
public:
    // The part takes over the source, which exists just to satisfy the constructor.
    STUCK_PART() : bfsmCS_PART(std::make_unique<QUIET_SOURCE>()) {}
    bool IsStuck() const override { return stuck; }
    // Replaces the base's reset with a count, so a test can tell that a speed event reset the part
    // exactly once.
    void Reset() override { ++resets; }
    bool stuck = false;
    int resets = 0;
};

// Holds a state together with everything it is wired to. A test calls Load for the description,
// then Start to wire and enter the state, then drives it with events, Poll, Update or ApplyFrame
// and reads the results from `data`, the stub machine and the context.
class BsmBaseState : public ::testing::Test {
protected:
    BsmBaseState() : body(bodyDesc, nullptr), mover(dsSHARED_PTR<bfsmPART_SET>())
    {
        // The raw pointers `cdt` and `movement` are kept for the tests to steer the parts; the
        // shared pointers in `mover` own them. Because `mover` is declared after `body`, it is
        // destroyed first, so the collision part goes before the body it was built on.
        cdt = new TEST_CDT(body);
        mover.collision = dsSHARED_PTR<cdtCHAR>(cdt);
        movement = new STUCK_PART();
        mover.movement = dsSHARED_PTR<bfsmPART>(movement);
    }
    void TearDown() override { fsmReleaseEventMaps(); }

    // The description read from `text` over `parent` (when given).
    void Load(const char* text, const bfsmBASE_DESC* parent = nullptr)
    {
        // The parent has to be copied before the text is read: the keys in the text then work on
        // the inherited values. In the other order the copy would overwrite them.
        if (parent)
            bfsmBASE_DESC::Copy(*parent, desc);
        desc.Load(loader.ParseText(dsSTRING(text), "state", "", "mem"), "test");
    }
    // The links are set before Enter, because entering already uses them: it applies body
    // parameters and notes whether the character is placed. The body itself is not linked here; a
    // test that needs it calls SetBody before Start.
    void Start()
    {
        state.SetDescription(&desc);
        state.SetParent(&machine);
        state.SetContext(&context);
        state.SetBodyData(&data);
        state.SetMover(&mover);
        state.Enter();
    }
    std::vector<std::string> Sent()
    {
        std::vector<std::string> out;
        // Swapping empties the machine's list, so each call returns just the events raised since
        // the one before.
        out.swap(machine.events);
        return out;
    }
    // Pending flags stay set from frame to frame until they are cleared, so a true answer may come
    // from an earlier ApplyFrame.
    bool Pending(const fsmNAME_ID& name) { return context.GetPendingFlags().Test(name.index); }

public:
    psLOADER loader;
    propBODY_FSM_DESC bodyDesc;
    bfsmBODY body;
    bfsmMOVER mover;
    TEST_CDT* cdt = nullptr;
    STUCK_PART* movement = nullptr;
    bsm_test::MACHINE_STUB machine;
    ctrlCONTEXT context;
    bfsmBODY_DATA data;
    bfsmBASE_DESC desc;
    // Declared last and so destroyed first, while the description, mover, context and data it
    // points to still exist.
    bfsmBASE_STATE state;
};

using LIST = std::vector<std::string>;

TEST_F(BsmBaseState, PropertiesAddToTheParentsAndClearOnlyWhatCameBefore)
{
    // The same text gives the same index wherever an id is constructed, which is why these ids
    // match the names read from the parsed descriptions.
    const fsmNAME_ID first("base_test_first"), second("base_test_second"), third("base_test_third");
    bfsmBASE_DESC parent;
    parent.Load(loader.ParseText(dsSTRING("properties = [\"base_test_third\"]\n"
                                          "propertiesOnFinish = [\"base_test_first\"]\n"
                                          "skipSyncList = [\"move__set\"]\nkeepAimed = true\n"),
                                 "parent", "", "mem"),
                "test");
    // "~clear~" drops what stands before it, both the inherited third name and the first name of
    // this very list. The second name comes after it and stays.
    Load("properties = [\"base_test_first\", \"~clear~\", \"base_test_second\"]\n", &parent);
    EXPECT_FALSE(desc.properties.Test(first.index));
    EXPECT_TRUE(desc.properties.Test(second.index));
    EXPECT_FALSE(desc.properties.Test(third.index));
    // The finish set is never inherited; the other keys are.
    EXPECT_FALSE(desc.propertiesOnFinish.Test(first.index));
    EXPECT_TRUE(desc.keepAimed);
    EXPECT_TRUE(desc.IsSyncSkipped(bsmGetMoveSetEventId()));
    EXPECT_FALSE(desc.IsSyncSkipped(bsmGetMoveStuckEventId()));
    EXPECT_TRUE(desc.IsSyncSkipped(dsSTRID())) << "the null id is always kept off synchronisation";
    // A copy onto itself changes nothing.
    bfsmBASE_DESC::Copy(desc, desc);
    EXPECT_TRUE(desc.properties.Test(second.index));
}

TEST_F(BsmBaseState, TheBodyEventsWriteTheRecord)
{
    Load("");
    Start();
    m3dV push{1.0f, 0.0f, 0.0f};
    // Pushes add up until something consumes them: two of 1 leave 2 in the accumulator.
    state.HandleEvent(bsmGetPhysApplySpeedEventId(), &push);
    state.HandleEvent(bsmGetPhysApplySpeedEventId(), &push);
    EXPECT_FLOAT_EQ(data.move.speedAccumulator.x, 2.0f);
    state.HandleEvent(bsmGetPhysApplyAccelEventId(), &push);
    m3dV set{0.0f, 3.0f, 0.0f};
    // Setting a speed starts afresh. It writes the carried velocity, drops the acceleration pushed
    // just before and resets the movement part.
    state.HandleEvent(bsmGetPhysSetSpeedEventId(), &set);
    EXPECT_FLOAT_EQ(data.move.carriedVelocity.y, 3.0f);
    EXPECT_FLOAT_EQ(data.move.accelAccumulator.x, 0.0f);
    EXPECT_EQ(movement->resets, 1);
    state.HandleEventId(bsmGetPhysApplySpeedEventId());   // no data: nothing

    // An up that cannot be normalised keeps the last one.
    m3dV up{0.0f, 0.0f, 2.0f};
    // The up vector is normalised on its way in, so a length of 2 is stored as 1.
    state.HandleEvent(bsmGetOrientUpEventId(), &up);
    EXPECT_FLOAT_EQ(data.move.targetUp.z, 1.0f);
    m3dV zero{0.0f, 0.0f, 0.0f};
    state.HandleEvent(bsmGetOrientUpEventId(), &zero);
    EXPECT_FLOAT_EQ(data.move.targetUp.z, 1.0f);

    // Gravity: the event's, or the stored one without data; up opposite.
    m3dV high{0.0f, -20.0f, 0.0f};
    state.HandleEvent(bsmGetGravityHighEventId(), &high);
    EXPECT_FLOAT_EQ(data.move.gravity.y, -20.0f);
    EXPECT_FLOAT_EQ(data.move.targetUp.y, 1.0f);
    // With no data the stored gravity applies, so the -20 of the previous event gives way to
    // -9.81.
    state.HandleEventId(bsmGetGravityNormalEventId());
    EXPECT_FLOAT_EQ(data.move.gravity.y, -9.81f);

    // "move__set" without a position changes only the extra values.
    data.states.moveTarget = m3dV{5.0f, 0.0f, 5.0f};
    bfsmMOVE_REQUEST request;
    // This value marks the request as having no target. The old target (5, 0, 5) must survive and
    // the move flag must stay clear, while the orientation is still taken.
    request.target = bfsmNO_POSITION;
    request.orientation = m3dV{1.0f, 0.0f, 0.0f};
    request.stop = 1;
    state.HandleEvent(bsmGetMoveSetEventId(), &request);
    EXPECT_FLOAT_EQ(data.states.moveTarget.x, 5.0f);
    EXPECT_FLOAT_EQ(data.states.wantedOrientation.x, 1.0f);
    EXPECT_FALSE(data.states.flags2 & bfsmBODY2_MOVE_FLAG);
    request.target = m3dV{1.0f, 0.0f, 2.0f};
    // With a real target the position is written and the move flag goes up.
    state.HandleEvent(bsmGetMoveSetEventId(), &request);
    EXPECT_FLOAT_EQ(data.states.moveTarget.z, 2.0f);
    EXPECT_TRUE(data.states.flags2 & bfsmBODY2_MOVE_FLAG);

    // The switches of the body flags.
    const struct {
        const dsSTRID& event;
        uint32_t bit;
        bool set;
    } switches[] = {
        {bsmGetHideoutJumpAttackEventId(), bfsmBODY_JUMP_ATTACK, true},
        {bsmGetHideoutCancelJumpAttackEventId(), bfsmBODY_JUMP_ATTACK, false},
        {bsmGetHideoutDisableFastJumpEventId(), bfsmBODY_FAST_JUMP_OFF, true},
        {bsmGetHideoutEnableFastJumpEventId(), bfsmBODY_FAST_JUMP_OFF, false},
        {bsmGetHideoutDisableActionJumpEventId(), bfsmBODY_ACTION_JUMP_OFF, true},
        {bsmGetHideoutDisableSomersaultEventId(), bfsmBODY_SOMERSAULT_OFF, true},
        {bsmGetHideoutEnableSomersaultEventId(), bfsmBODY_SOMERSAULT_OFF, false},
        {bsmGetWpnRestartShootingEventId(), bfsmBODY_RESTART_SHOOT, true},
        {bsmGetWpnRestartReloadingEventId(), bfsmBODY_RESTART_RELOAD, true},
        {bsmGetMoveFloorStealthOnEventId(), bfsmBODY_STEALTH, true},
        {bsmGetMoveFloorStealthOffEventId(), bfsmBODY_STEALTH, false},
        {bsmGetMoveFloorWoundedOnEventId(), bfsmBODY_WOUNDED, true},
        {bsmGetMoveFloorWoundedOffEventId(), bfsmBODY_WOUNDED, false},
        {bsmGetMoveFloorGrapModeOnEventId(), bfsmBODY_GRAPPLE, true},
        {bsmGetMoveFloorGrapModeOffEventId(), bfsmBODY_GRAPPLE, false},
        {bsmGetBfsmKeepGrpActionClampedOnEventId(), bfsmBODY_GRP_ACTION_CLAMPED, false},   // not in clamp mode
    };
    for (const auto& s : switches) {
        state.HandleEventId(s.event);
        EXPECT_EQ((data.states.flags & s.bit) != 0, s.set) << s.event.GetStr();
    }
    // The pivot-turn bit lives in flags2, so it cannot be a row of the table above, which checks
    // `flags`.
    state.HandleEventId(bsmGetMoveFloorOnPivotTurnEventId());
    EXPECT_TRUE(data.states.flags2 & bfsmBODY2_PIVOT_TURN);
    state.HandleEventId(bsmGetMoveFloorOffPivotTurnEventId());
    EXPECT_FALSE(data.states.flags2 & bfsmBODY2_PIVOT_TURN);
}

TEST_F(BsmBaseState, TheJumpListKeepsItsFirstAndTheQueryHandsTheHandlesOn)
{
    Load("");
    Start();
    hoHANDLE_LIST asked;
    EXPECT_TRUE(state.Ask(asked)) << "an empty list answers too";
    EXPECT_EQ(asked.users.Count(), 0);
    // This second set of references keeps the three users alive after the list drops two of them,
    // so the pointer comparisons stay meaningful.
    std::vector<dsREF_PTR<hoUSER>> users;
    for (int i = 0; i < 3; ++i) {
        users.emplace_back(new hoUSER(nullptr));
        data.states.handles.users.Push(users.back());
    }
    EXPECT_TRUE(state.Ask(asked));
    ASSERT_EQ(asked.users.Count(), 3);
    EXPECT_EQ(asked.users[2].Get(), users[2].Get());
    // Clearing the list cuts it down to its first entry rather than emptying it: three become one,
    // and one stays one.
    state.HandleEventId(bsmGetHideoutJumpClearListEventId());
    ASSERT_EQ(data.states.handles.users.Count(), 1);
    EXPECT_EQ(data.states.handles.users[0].Get(), users[0].Get());
    state.HandleEventId(bsmGetHideoutJumpClearListEventId());
    EXPECT_EQ(data.states.handles.users.Count(), 1) << "one stays one";
    EXPECT_FALSE(state.Query(fsmQueryTypeNumber<hoHANDLE_LIST>(), nullptr)) << "no list: no answer";
}

TEST_F(BsmBaseState, PlacedIsReportedOnceAnActivationAndNotWhenAlreadyPlaced)
{
    Load("");
    Start();
    EXPECT_FALSE(state.Poll());
    cdt->placed = true;
    // Poll answers true just on the change to placed, and the event goes out with that answer. The
    // next Poll finds the same placement already reported and stays silent.
    EXPECT_TRUE(state.Poll());
    EXPECT_EQ(Sent(), LIST{"move_floor__placed"});
    EXPECT_FALSE(state.Poll());
    EXPECT_TRUE(Sent().empty());
    // Entered while placed: never reported.
    state.Exit();
    // The collision part is still placed here, and entering takes note of that, so the new
    // activation has nothing to report.
    state.Enter();
    EXPECT_FALSE(state.Poll());
    EXPECT_TRUE(Sent().empty());
    // Stuck and constrained are raised every time and decide nothing.
    movement->stuck = true;
    cdt->held = true;
    EXPECT_FALSE(state.Poll());
    // The constrained report comes before the stuck one. The extra parentheses keep the comma
    // inside the braces from splitting the macro's arguments.
    EXPECT_EQ(Sent(), (LIST{"move__constrained", "move__stuck"}));
}

TEST_F(BsmBaseState, EnteringAppliesTheBodyParametersAndLeavingGivesTheBodysBack)
{
    // Remembered before entering, as the value that leaving must bring back.
    const float own = body.GetCdtParams().radCdt;
    Load("body { radCdt = 0.25 }\nkeepAimed = true\nisControlGroupActionClampMode = true\n"
         "propertiesOnFinish = [\"base_test_finish\"]\n");
    // The body has to be linked before Start, since entering is what applies the 0.25 radius to
    // it.
    state.SetBody(&body);
    Start();
    EXPECT_FLOAT_EQ(body.GetCdtParams().radCdt, 0.25f);
    EXPECT_TRUE(data.states.flags & bfsmBODY_PARAMS_APPLIED);
    // The clamp event takes effect because the description turns the clamp mode on; without that
    // key the same event leaves the bit clear.
    state.HandleEventId(bsmGetBfsmKeepGrpActionClampedOnEventId());
    EXPECT_TRUE(data.states.flags & bfsmBODY_GRP_ACTION_CLAMPED);
    state.HandleEventId(bsmGetMoveFloorGrapModeOnEventId());
    // Leaving restores the radius, drops the three bits tied to the activation and raises the
    // finish set. The keep-aimed bit outlasts the state because of keepAimed.
    state.Exit();
    EXPECT_FLOAT_EQ(body.GetCdtParams().radCdt, own);
    EXPECT_FALSE(data.states.flags & (bfsmBODY_PARAMS_APPLIED | bfsmBODY_GRP_ACTION_CLAMPED | bfsmBODY_GRAPPLE));
    EXPECT_TRUE(data.states.flags & bfsmBODY_KEEP_AIMED);
    EXPECT_TRUE(Pending(fsmNAME_ID("base_test_finish")));
}

TEST_F(BsmBaseState, EnteringHandsTheStatesPartsToTheBody)
{
    Load("body { cs = \"cs_state_own\"\n rag = \"empty\" }\n");
    state.SetBody(&body);
    // Taken before Start so that the pointer comparison below can show that entering did not swap
    // the ragdoll.
    const bfsmPART* ragdoll = body.GetMover().ragdoll.Get();
    Start();
    EXPECT_EQ(body.GetSettings().parts[bfsmPART_MOVEMENT], dsSTRID("cs_state_own"));
    // The mover holds the very object the body keeps under that name, not a second one. The parts
    // change in the body's own mover, not in the one the fixture links to the state.
    EXPECT_EQ(body.GetMover().movement.Get(), body.GetNamedPart(bfsmPART_MOVEMENT, dsSTRID("cs_state_own")).Get());
    EXPECT_EQ(body.GetMover().ragdoll.Get(), ragdoll) << "\"empty\" names none: the part stays";
}

TEST_F(BsmBaseState, TheFrameAimsTowardTheTargetAndRaisesTheProperties)
{
    Load("properties = [\"aim_2_dir\", \"inherit_speed\", \"base_test_each_frame\"]\n");
    Start();
    data.states.aimTarget = m3dV{0.0f, 0.0f, -4.0f};
    data.move.position = m3dV{0.0f, 0.0f, 0.0f};
    state.Update(0.1f);
    // The direction is the target minus the position at unit length: (0, 0, -4) becomes (0, 0,
    // -1).
    EXPECT_NEAR(data.states.aimDirection.z, -1.0f, 1e-5f);
    EXPECT_TRUE(data.states.flags2 & bfsmBODY2_INHERIT_SPEED);
    // A target where the character stands gives no direction: the aim stays.
    data.states.aimTarget = data.move.position;
    // The difference is now zero and has no direction, so the value from the previous frame is
    // kept instead of a division by zero length.
    state.Update(0.1f);
    EXPECT_NEAR(data.states.aimDirection.z, -1.0f, 1e-5f);
    // Update works on the body record; ApplyFrame is the step that raises the description's
    // properties as pending flags.
    state.ApplyFrame();
    EXPECT_TRUE(Pending(fsmNAME_ID("base_test_each_frame")));
    // Not a player, aim not clamped.
    EXPECT_TRUE(Pending(gBfsmNameFlagIsProcAimNotClamped));
    EXPECT_FALSE(Pending(gFsmNameFalling));
}

// The state keeps its description as the base's when it is set: a
// description set again (another one, or none) is the one the frame reads.
TEST_F(BsmBaseState, AStateReadsTheDescriptionItWasLastGiven)
{
    Load("properties = [\"base_test_first_desc\"]\n");
    Start();
    bfsmBASE_DESC other;
    other.Load(loader.ParseText(dsSTRING("properties = [\"base_test_other_desc\"]\n"), "other", "", "mem"), "test");
    // The state reads through this pointer each frame, so `other` must stay alive while it is set.
    // The test goes back to the fixture's `desc` before `other` leaves scope.
    state.SetDescription(&other);
    state.ApplyFrame();
    EXPECT_TRUE(Pending(fsmNAME_ID("base_test_other_desc")));
    EXPECT_FALSE(Pending(fsmNAME_ID("base_test_first_desc")));
    // Without this the flag raised by the previous ApplyFrame would still be pending and hide
    // whether the next one raises it.
    context.GetPendingFlags().ClearAll();
    // A description of another kind gives the state no base parameters.
    const bfsmBODY_STATE_DESC plain;
    state.SetDescription(&plain);
    // A plain body description leaves the frame with nothing to raise: neither the earlier
    // properties nor the flag for an unclamped aim.
    state.ApplyFrame();
    EXPECT_FALSE(Pending(fsmNAME_ID("base_test_other_desc")));
    EXPECT_FALSE(Pending(gBfsmNameFlagIsProcAimNotClamped));
    state.SetDescription(&desc);
    state.ApplyFrame();
    EXPECT_TRUE(Pending(fsmNAME_ID("base_test_first_desc")));
}

}   // namespace
