// The simple behaviour layer: "sec_simple", the default parameters, the
// queue of hook events for the tag, the shoot request's result bits, the
// move request, the HLB marks and the aim modes.
#include <gtest/gtest.h>

#include "engine/aibhv/ai_bhv_simple.h"
#include "engine/aibhv/ai_bhv_simple_steps.h"
#include "engine/ps/ps_loader.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/aibhv/ai_bhv_cover_support.h"

namespace {

using cover_test::COVER_UNIT;
using cover_test::HOOK_STACK;

// Drives one simple behaviour at a time against a test unit whose body, weapon and hook stack
// record what reaches them. A test puts bits into the behaviour's flags or the unit's state words,
// calls a step function, then reads the result bits or the recorded events. State carries over
// from step to step inside a test, so the order of the blocks matters: many expectations depend on
// what an earlier call left behind. The last test instead builds a stack of four behaviours
// through a game factory and checks how finishing the top one reaches those below.
psSECTION Parse(const char* text) { return psLOADER::Get()->ParseText(dsSTRING(text), "root", "", "mem"); }

// Supplies the tag "HO" that the hook test matches against. It also stands for the kinds that are
// not HLB in the factory further down.
class TAGGED : public bhvSIMPLE {
public:
    using bhvSIMPLE::bhvSIMPLE;
    const char* Tag() const override { return "HO"; }
};

using AiBhvSimple = actor_test::IaActorTest;

TEST_F(AiBhvSimple, SecSimpleSetsTheCommonValuesAndAMissingSectionKeepsThem)
{
    bhvSIMPLE_PARAMS params;
    params.commonFloat = 2.5f;
    params.commonInt = 7;
    // The section holds a type but no sec_simple, so the values set beforehand must come through
    // unchanged.
    params.ReadFromDesc(Parse("d {\n type = \"HO\"\n}\n").GetSectionDef("d"), nullptr);
    EXPECT_EQ(params.commonFloat, 2.5f);
    EXPECT_EQ(params.commonInt, 7);
    // A section with one key changes that one only.
    params.ReadFromDesc(Parse("d {\n sec_simple {\n commonint = 3\n }\n}\n").GetSectionDef("d"), nullptr);
    EXPECT_EQ(params.commonFloat, 2.5f);
    EXPECT_EQ(params.commonInt, 3);
    params.ReadFromDesc(Parse("d {\n sec_simple {\n commonfloat = 0.25\n }\n}\n").GetSectionDef("d"), nullptr);
    EXPECT_EQ(params.commonFloat, 0.25f);
    EXPECT_EQ(params.commonInt, 3);
}

TEST_F(AiBhvSimple, DefaultParamsAreOneObjectResetOnEveryCall)
{
    bhvSIMPLE simple(nullptr);
    // Both references name the same object, so the second call also wipes what was written through
    // the first. A caller that needs its values after another GetDefaultParams call has to copy
    // them.
    auto& first = static_cast<bhvSIMPLE_PARAMS&>(simple.GetDefaultParams());
    first.commonInt = 42;
    first.background = 1;
    first.linkedIds.Push(5);
    auto& second = static_cast<bhvSIMPLE_PARAMS&>(simple.GetDefaultParams());
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(second.commonInt, 0);
    EXPECT_EQ(second.background, 0);
    EXPECT_TRUE(second.linkedIds.IsEmpty());
    EXPECT_EQ(second.kind, -1);
}

TEST_F(AiBhvSimple, OnlyHooksForTheTagAreQueuedAndFiredOnceInOrder)
{
    COVER_UNIT unit;
    HOOK_STACK stack(&unit);
    TAGGED tagged(&unit);
    // The queue is delivered through this stack, so it is set before UpdateLate; the recorded
    // calls are read from it.
    tagged.SetStack(&stack);
    // The first argument decides, not the hook's name: "On_HO_Other" is turned away for a foreign
    // tag and for a null one, and neither call adds to the count checked below.
    EXPECT_FALSE(tagged.AcceptsHook("SHOOT", dsSTRID("On_HO_Other")));
    EXPECT_FALSE(tagged.AcceptsHook(nullptr, dsSTRID("On_HO_Other")));
    EXPECT_TRUE(tagged.AcceptsHook("HO", dsSTRID("On_HO_First")));
    EXPECT_TRUE(tagged.AcceptsHook("HO", dsSTRID("On_HO_Second")));
    EXPECT_EQ(tagged.QueuedHookCount(), 2);
    tagged.UpdateLate();
    EXPECT_EQ(stack.calls, (std::vector<std::string>{"On_HO_First", "On_HO_Second"}));
    EXPECT_EQ(tagged.QueuedHookCount(), 0);
    // The first call emptied the queue, so a second one must add nothing to the two recorded
    // calls.
    tagged.UpdateLate();
    EXPECT_EQ(stack.calls.size(), 2u);
}

TEST_F(AiBhvSimple, TheShootRequestSetsOneResultBit)
{
    COVER_UNIT unit;
    bhvSIMPLE simple(&unit);
    // All result bits are set first, so finding exactly one afterwards proves that a request
    // clears the old results as well as setting its own.
    simple.flags |= bhvSHOOT_RESULT_MASK;
    SubmitShootRequest(simple);   // no request bit: the gate is closed
    EXPECT_EQ(simple.flags & bhvSHOOT_RESULT_MASK, uint32_t(bhvSHOOT_GATE_SHUT));
    EXPECT_EQ(unit.weapon->taken, 0);

    simple.flags |= bhvSHOOT_ALLOWED;
    SubmitShootRequest(simple);
    EXPECT_EQ(simple.flags & bhvSHOOT_RESULT_MASK, uint32_t(bhvSHOOT_TAKEN));
    EXPECT_TRUE(unit.weapon->last.isNew);
    EXPECT_FALSE(unit.weapon->last.valid);

    // The gate is still open here and the weapon itself declines, which gives REFUSED in place of
    // the earlier TAKEN rather than GATE_SHUT.
    unit.weapon->takes = false;
    SubmitShootRequest(simple);
    EXPECT_EQ(simple.flags & bhvSHOOT_RESULT_MASK, uint32_t(bhvSHOOT_REFUSED));

    // The side bits ask for the hideout word's bits; 0x400 closes the gate.
    struct CASE {
        uint32_t request;
        uint32_t hideout;
        bool open;
    };
    const CASE cases[] = {
        {bhvSHOOT_SIDE_OUT, 0, false},
        {bhvSHOOT_SIDE_OUT, aiHO_SIDE_OUT, true},
        {bhvSHOOT_SIDE_LOW, aiHO_SIDE_OUT, false},
        {bhvSHOOT_SIDE_LOW, aiHO_SIDE_LOW, true},
        {0, aiHO_NO_FIRE, false},
        {0, 0, true},
    };
    unit.weapon->takes = true;
    for (const CASE& c : cases) {
        // Plain assignment drops the previous row's side bits; with |= a SIDE_OUT request would
        // leak into the SIDE_LOW rows.
        simple.flags = bhvSHOOT_ALLOWED | c.request;
        unit.GetState().hideoutWord = c.hideout;
        EXPECT_EQ(simple.ShotGate(), c.open) << c.request << " " << c.hideout;
    }
    // This is the combination of the last table row, which was open, so the weapon's mayStart is
    // the only thing left that can shut the gate.
    unit.GetState().hideoutWord = 0;
    simple.flags = bhvSHOOT_ALLOWED;
    unit.weapon->mayStart = false;
    EXPECT_FALSE(simple.ShotGate());
}

TEST_F(AiBhvSimple, TheLowSideEmptiesTheDirectFireWithoutTheOutBit)
{
    COVER_UNIT unit;
    bhvSIMPLE simple(&unit);
    aiSHOOT_REQUEST request;
    simple.FillShootRequest(request);
    EXPECT_TRUE(request.directFire);
    simple.flags |= bhvSHOOT_SIDE_LOW;
    simple.FillShootRequest(request);
    EXPECT_FALSE(request.directFire);
    EXPECT_FALSE(request.valid);
    // A fresh request brings directFire back to its default, so the result does not rest on the
    // emptied one. The behaviour still has bhvSHOOT_SIDE_LOW set; only the hideout word differs.
    // The same pair shuts ShotGate in the table above, yet here it keeps direct fire: the gate and
    // the fill test different bits.
    request = aiSHOOT_REQUEST();
    unit.GetState().hideoutWord = aiHO_SIDE_OUT;
    simple.FillShootRequest(request);
    EXPECT_TRUE(request.directFire);
}

// A walk whose move has start, move and end events.
aiMOVE_RECORD WalkWithEvents()
{
    aiMOVE_RECORD move;
    move.name = dsSTRID("walk");
    move.hasEvents = true;
    move.moveEvent = dsSTRID("move__go");
    move.startEvent = dsSTRID("move__start");
    move.endEvent = dsSTRID("move__end");
    return move;
}

TEST_F(AiBhvSimple, AMoveRequestSendsItsEventsOnceAndDroppingEndsIt)
{
    COVER_UNIT unit;
    bhvSIMPLE simple(&unit);
    const aiMOVE_RECORD move = WalkWithEvents();
    // SendMove takes the flag by reference and may clear it, so it has to be a variable, and its
    // value carries into the next call.
    bool run = true;
    SendMove(simple, move, {1.0f, 0.0f, 0.0f}, run, 2.0f);
    EXPECT_TRUE(run);
    EXPECT_EQ(unit.body->moveValue, 1.0f) << "the run flag asks the body's stop";
    EXPECT_EQ(simple.moveFlags, uint32_t(bhvMOVE_ACTIVE));
    SendMove(simple, move, {2.0f, 0.0f, 0.0f}, run, 2.0f);   // the same move: no start again
    EXPECT_EQ(unit.body->events, (std::vector<std::string>{"move__start", "move__go", "move__go"}));
    unit.body->events.clear();
    StandStill(simple);
    // The held move is ended before the stand event goes out, and the request is no longer valid
    // afterwards.
    EXPECT_EQ(unit.body->events, (std::vector<std::string>{"move__end", "move__stand"}));
    EXPECT_EQ(simple.moveFlags, uint32_t(bhvMOVE_STANDING));
    EXPECT_FALSE(simple.moveRequest.IsValid());

    // A record without events clears the run flag.
    aiMOVE_RECORD plain;
    plain.name = dsSTRID("walk");
    SendMove(simple, plain, {1.0f, 0.0f, 0.0f}, run, 2.0f);
    EXPECT_FALSE(run);
    EXPECT_EQ(unit.body->moveValue, 0.0f) << "no stop; the speed is no stop byte";
    // A move far along its way without the flag asks no stop, whatever its
    // speed or distance.
    run = false;
    SendMove(simple, move, {9.0f, 0.0f, 0.0f}, run, 0.6f);
    EXPECT_EQ(unit.body->moveValue, 0.0f);
}

// A class's own move record, sent every frame, is started when the request
// does not hold it: at first, once the class changed it (and cleared
// ownMoveHeld), after the request was dropped and after another move.
TEST_F(AiBhvSimple, AClassesOwnMoveIsStartedWhenTheRequestDoesNotHoldIt)
{
    COVER_UNIT unit;
    bhvSIMPLE simple(&unit);
    aiMOVE_RECORD own = WalkWithEvents();
    aiMOVE_RECORD other = own;
    other.startEvent = dsSTRID("other__start");
    other.endEvent = dsSTRID("other__end");
    bool run = false;
    // Captures by reference, so later edits to the record are seen by the next send without
    // rebuilding the lambda.
    const auto send = [&] { bhv_steps::SendOwnMoveTo(simple, unit.body, own, {1.0f, 0.0f, 0.0f}, run); };
    // Hands over the log and empties it, so each expectation covers only the events since the
    // previous check.
    const auto sent = [&] {
        std::vector<std::string> events = unit.body->events;
        unit.body->events.clear();
        return events;
    };
    send();
    send();
    EXPECT_EQ(sent(), (std::vector<std::string>{"move__start", "move__go", "move__go"}));
    EXPECT_TRUE(simple.ownMoveHeld);
    own.startEvent = dsSTRID("run__start");
    own.endEvent = dsSTRID("run__end");
    simple.ownMoveHeld = false;
    send();
    // The end event is the old "move__end" although the record already says "run__end": the
    // request ends the move as it was started, not as the record reads now.
    EXPECT_EQ(sent(), (std::vector<std::string>{"move__end", "run__start", "move__go"}));
    DropMoveRequest(simple);
    send();
    EXPECT_EQ(sent(), (std::vector<std::string>{"run__end", "run__start", "move__go"}));
    // Unlike after the edit above, nothing here clears ownMoveHeld by hand; the other move taking
    // over the request is enough. The other move ends "run", and the next send ends the other and
    // starts "run" again.
    SendMove(simple, other, {1.0f, 0.0f, 0.0f}, run, 0.0f);
    send();
    EXPECT_EQ(sent(), (std::vector<std::string>{"run__end", "other__start", "move__go", "other__end", "run__start",
                                                "move__go"}));
}

TEST_F(AiBhvSimple, TheAimModesFollowThePhaseAndTheStateWord)
{
    COVER_UNIT unit;
    bhvSIMPLE simple(&unit);
    aiSTATE& state = unit.GetState();
    simple.shootingPhase = 3;
    // Phase 3 suppresses even mode 3, which aims in phase 0 as long as no state bit forbids it.
    EXPECT_EQ(EvaluateAimMode(3, simple), 0);
    simple.shootingPhase = 0;
    EXPECT_EQ(EvaluateAimMode(1, simple), 0);
    state.hideoutWord = aiHO_SIDE_OUT;
    // Mode 1 depends on the hideout word: 0 without the side bit, 3 with it. The bit stays set for
    // the rest of the test, while each state word below replaces the one before.
    EXPECT_EQ(EvaluateAimMode(1, simple), 3);
    EXPECT_EQ(EvaluateAimMode(2, simple), 2);
    state.stateWord = aiSTATE_FORCE_AIM;
    EXPECT_EQ(EvaluateAimMode(0, simple), 3);
    state.stateWord = aiSTATE_FORCE_NO_AIM;
    EXPECT_EQ(EvaluateAimMode(3, simple), 0);
    state.stateWord = aiSTATE_SEND_NO_AIM;
    EXPECT_EQ(EvaluateAimMode(3, simple), 4);
    // The overrides together, in their order: no aim, then forced aim on
    // the mode left at 0, then "none once" over both.
    state.stateWord = aiSTATE_FORCE_NO_AIM | aiSTATE_FORCE_AIM;
    // Mode 2 is first dropped to 0 by "no aim", and forced aim then lifts that 0 to 3. In the
    // opposite order the result would be 0.
    EXPECT_EQ(EvaluateAimMode(2, simple), 3);
    state.stateWord = aiSTATE_FORCE_NO_AIM | aiSTATE_FORCE_AIM | aiSTATE_SEND_NO_AIM;
    EXPECT_EQ(EvaluateAimMode(2, simple), 4);
    state.stateWord = aiSTATE_FORCE_AIM;
    EXPECT_EQ(EvaluateAimMode(2, simple), 2) << "forced aim leaves a mode that aims";

    // Mode 4 sends "none" once.
    state.stateWord = 0;
    ApplyAimMode(simple, 4);
    ApplyAimMode(simple, 4);
    ApplyAimMode(simple, 2);
    // Three calls give two events, since the repeated mode 4 adds nothing; changing to mode 2 then
    // sends its own event.
    EXPECT_EQ(unit.body->events, (std::vector<std::string>{"aiming__none", "aiming__blind"}));
}

// Both products are bhvSIMPLE or derived from it, which the static_cast on the top entry below
// relies on.
bhvBASE* MakeSimpleOrHlb(int32_t kind, aiUNIT* unit)
{
    if (kind == bhvHLB_KIND)
        return new bhvSIMPLE(unit);
    return new TAGGED(unit);
}

TEST_F(AiBhvSimple, FinishingMarksTheHlbBehavioursBelow)
{
    bhvSetGameFactory(&MakeSimpleOrHlb);
    COVER_UNIT unit;
    {
        // The inner block destroys the stack while the unit its behaviours point to still exists
        // and before the factory is taken out.
        bhvSTACK stack(&unit);
        // Pushed from the bottom up, so entries 0 and 2 are HLB, while 1 and 3 are not. Finishing
        // entry 3 must mark 0 and 2, passing over entry 1 without stopping there.
        const int32_t kinds[] = {bhvHLB_KIND, bhvSTAY_KIND, bhvHLB_KIND, bhvSTAY_KIND};
        for (int32_t kind : kinds) {
            bhvPARAMS params;
            params.kind = kind;
            ASSERT_TRUE(stack.PushByParams(params, true, "b"));
        }
        stack.Settle();   // the view the stack walks
        ASSERT_EQ(stack.EntryCount(), 4);
        auto* top = static_cast<bhvSIMPLE*>(stack.Entry(3));
        FinishAndMarkHlb(*top, bhvHLB_MARK_B);
        EXPECT_FALSE(top->IsOpen());
        EXPECT_TRUE(stack.Entry(0)->flags & bhvHLB_MARK_B);
        EXPECT_TRUE(stack.Entry(2)->flags & bhvHLB_MARK_B);
        EXPECT_FALSE(stack.Entry(1)->flags & bhvHLB_MARK_B);
    }
    // The factory is global, so it is taken out again to keep later tests from creating behaviours
    // through it.
    bhvSetGameFactory(nullptr);
}

}   // namespace
