// Strikes at run time: the clip fill and the reloads it asks for, the
// launch of a strike in the weapon's state machines (timers and
// multi-strike counters), the strike state, the condition, the runtime's
// user, the unit's strike events, a global strike's shared rest and the
// unit's any-available-strike answer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ai/ai_behav.h"
#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_services.h"
#include "engine/ai/ai_strike.h"
#include "engine/ai/ai_strike_locks.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_wpn_usable.h"
#include "engine/ds/ds_data.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/ps/ps_loader.h"
#include "tests/actor/ia_actor_test_support.h"

namespace {

// A weapon whose clip the services read, and which counts its reloads.
struct WEAPON : iaIACTOR {
    // ClipOf copies this out whole, so a test sets up a weapon's ammunition by assigning here
    // before it calls the code under test.
    aiCLIP_STATE clip;
    // Clip indices in the order Reload received them; a weapon with two clips filled once gives
    // {0, 1}, and an empty vector means no reload was asked for.
    std::vector<int> reloads;
};

// Installed as the clipState service. Any object that is not a WEAPON gives false and leaves out
// untouched, so a caller must check the result before it reads the state.
bool ClipOf(const iaIACTOR& object, aiCLIP_STATE& out)
{
    const auto* weapon = dynamic_cast<const WEAPON*>(&object);
    if (!weapon)
        return false;
    out = weapon->clip;
    return true;
}
void Reload(iaIACTOR& object, int clip)
{
    if (auto* weapon = dynamic_cast<WEAPON*>(&object))
        weapon->reloads.push_back(clip);
}

// Records what the strike asks of the weapon's machines.
struct MACHINES : aiSTRIKE_MACHINES {
    // The machine count follows running, while Holds indexes holds with the same i and no bounds
    // check. A test that resizes one vector must resize the other to match.
    int32_t Count() const override { return int32_t(running.size()); }
    bool IsRunning(int32_t i) const override { return running[size_t(i)]; }
    // Machine 0 alone can report the pause flag, so a test that wants a paused strike has to have
    // machine 0 running as well.
    bool HasFlag(int32_t i, dsSTRID flag) const override { return i == 0 && flag == dsSTRID("pause") && paused; }
    // The expression is ignored; the answer is preset per machine, which lets a test make one
    // machine refuse without building a real flag expression.
    bool Holds(int32_t i, const fsmFLAG_EXPRESSION&) const override { return holds[size_t(i)]; }
    bool IsAvailable() const override { return available; }
    void FireEvent(dsSTRID event) override { log.push_back(std::string("event ") + event.GetStr()); }
    void SetIntParam(dsSTRID name, int32_t value) override
    {
        log.push_back(std::string(name.GetStr()) + " " + std::to_string(value));
    }
    void SetFloatParam(dsSTRID name, float value) override
    {
        // The log gets the name without the value, which goes to floats. Expected logs can then be
        // compared as exact strings with no float formatting in them.
        log.push_back(name.GetStr());
        floats.push_back(value);
    }
    void SetTimer(dsSTRID timer, float time, bool straight) override
    {
        // An invalid timer name is logged as empty text, so an unnamed timer leaves "timer " with
        // its trailing space. The expected logs below rely on that space.
        log.push_back(std::string(straight ? "straight " : "timer ") + (timer.IsValid() ? timer.GetStr() : ""));
        times.push_back(time);
    }
    // Two machines, neither running, is the starting state. A strike launched on them therefore
    // counts as finished as soon as the unit's weapon user looks at them.
    std::vector<bool> running{false, false};
    std::vector<bool> holds{true, true};
    bool paused = false;
    bool available = true;
    std::vector<std::string> log;
    std::vector<float> floats;
    std::vector<float> times;
};

// Keeps script events as text instead of passing them on to a script, so a test can compare both
// their order and their first argument.
class RECORDING_UNIT : public aiUNIT {
public:
    void RaiseScriptEvent(const char* name, int count, dsDATA* arguments) override
    {
        std::string text = name;
        dsSTRING value;
        // The space is added whenever a first argument converts to a string, even an empty one: an
        // invalid strike name gives "OnStrikeEnd ", while an event without arguments stays bare,
        // as "OnReload".
        if (count > 0 && arguments[0].GetString(value, dsCONV_EXPLICIT))
            text += " " + std::string(value.CStr());
        events.push_back(text);
    }
    std::vector<std::string> events;
};

class AiStrike : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        aiOBJECT_SERVICES services;
        // The services are global to the process. They go in after the base fixture is up and come
        // out before it goes down, so no other test reads clips through these functions.
        services.clipState = &ClipOf;
        services.reloadClip = &Reload;
        aiSetObjectServices(services);
    }
    void TearDown() override
    {
        aiResetObjectServices();
        IaActorTest::TearDown();
    }
    static aiCLIP_STATE Clip(float ammo, float capacity, int clips = 2)
    {
        // The three flags are, in order: the AI uses the weapon's ammunition, the weapon has a
        // clip, and its ammunition is unlimited. The table in the next test switches them one at a
        // time.
        return aiCLIP_STATE{true, true, false, ammo, capacity, clips};
    }
};

TEST_F(AiStrike, TheClipFillDecidesTheReload)
{
    WEAPON rifle;
    rifle.clip = Clip(14.0f, 30.0f);
    EXPECT_EQ(aiClipFill(rifle.clip), 47);   // 46.67 + 0.5, truncated
    // The comparison is strict: a fill of 47 is not above 47, so a clip exactly at the threshold
    // counts as low and gets reloaded.
    EXPECT_FALSE(aiClipAbove(&rifle, 47));
    EXPECT_TRUE(aiClipAbove(&rifle, 46));
    EXPECT_TRUE(aiNeedsReload(&rifle, 47));
    aiReloadIfLow(&rifle, 47);
    EXPECT_EQ(rifle.reloads, (std::vector<int>{0, 1}));   // once for each clip

    struct CASE {
        const char* what;
        aiCLIP_STATE clip;
        int percent;
        bool reloads;
    };
    // With a threshold of 99 a metered clip holding 0 of 30 would be reloaded, so each refusal
    // comes from the flag or the zero capacity. The last row shows the lower edge: a fill of 0 is
    // not above 0, so even a threshold of 0 reloads an empty clip.
    for (const CASE& c : {CASE{"unlimited", {true, true, true, 0.0f, 30.0f, 1}, 99, false},
                          CASE{"no capacity counts as full", {true, true, false, 0.0f, 0.0f, 1}, 99, false},
                          CASE{"no AI usage", {false, true, false, 0.0f, 30.0f, 1}, 99, false},
                          CASE{"no clip", {true, false, false, 0.0f, 30.0f, 1}, 99, false},
                          CASE{"empty", {true, true, false, 0.0f, 30.0f, 1}, 0, true}}) {
        WEAPON weapon;
        weapon.clip = c.clip;
        aiReloadIfLow(&weapon, c.percent);
        EXPECT_EQ(!weapon.reloads.empty(), c.reloads) << c.what;
    }
    EXPECT_FALSE(aiNeedsReload(nullptr, 50));
}

// A strike starting from a clip filled no more than 5 % fills it first.
TEST_F(AiStrike, AStrikeStartingFromAnAlmostEmptyClipReloadsIt)
{
    struct CASE {
        float ammo;
        bool reloads;
    };
    // The rows sit on both sides of the 5 % limit: 1 of 30 is 3.33 + 0.5, truncated to 3, and
    // reloads; 2 of 30 is 6.67 + 0.5, truncated to 7, and does not.
    for (const CASE& c : {CASE{0.0f, true}, CASE{1.0f, true}, CASE{2.0f, false}, CASE{30.0f, false}}) {
        RECORDING_UNIT unit;
        WEAPON rifle;
        rifle.clip = Clip(c.ammo, 30.0f, 1);   // 1 of 30 fills 3 %, 2 fill 7 %
        auto shot = std::make_shared<aiSTRIKE_DESC>();
        shot->name = dsSTRID("shot");
        aiWEAPON_USER& user = unit.GetWeaponUser();
        aiSTRIKE_REQUEST request;
        // AddSlot returns the index by which the request names the strike, so the slot must exist
        // before the request is complete.
        request.slot = user.AddSlot(0, shot, &rifle);
        uint32_t strikeFlags = 0;
        ASSERT_TRUE(user.StartStrike(request, strikeFlags)) << c.ammo;
        EXPECT_EQ(rifle.reloads, c.reloads ? std::vector<int>{0} : std::vector<int>{}) << c.ammo;
    }
}

TEST_F(AiStrike, LaunchingSetsTheTimersAndTheMultiStrikeCounters)
{
    struct CASE {
        const char* what;
        aiVALUE_RANGE shooting;
        aiVALUE_RANGE readyNext;
        int32_t multi;
        std::vector<std::string> log;
        // Cases that start no timer can leave these at 0, because the loop over the drawn times
        // then has nothing to compare.
        float low = 0.0f, high = 0.0f;   // the bounds of the times drawn
    };
    // The first number of a range picks its kind: 2 draws between the two bounds, 1 takes the
    // first bound as a constant and ignores the second, and {} sets nothing. A multi-strike count
    // of -1 or 0 writes no counters, while 3 writes the count and both times.
    for (const CASE& c :
         {CASE{"a range", {2, 1.0f, 1.5f}, {}, -1, {"event fire", "timer "}, 1.0f, 1.5f},
          CASE{"a constant 0 starts no timer", {1, 0.0f, 0.0f}, {}, 0, {"event fire"}},
          CASE{"ready next", {}, {1, 0.5f, 0.0f}, -1, {"event fire", "straight pause"}, 0.5f, 0.5f},
          CASE{"three strikes",
               {1, 2.0f, 0.0f},
               {},
               3,
               {"multistrike_count 3", "multistrike_time", "multistrike_pausetime", "event fire", "timer "},
               2.0f,
               2.0f}}) {
        MACHINES machines;
        aiWPN_RUNTIME runtime(nullptr, &machines);
        aiSTRIKE_DESC strike;
        strike.eventCtrl = dsSTRID("fire");
        strike.timeShooting = c.shooting;
        strike.timeReadyNext = c.readyNext;
        strike.multiStrikeCount = c.multi;
        strike.multiStrikePause = 0.25f;
        runtime.LaunchStrike(strike);
        EXPECT_TRUE(runtime.IsStrikeRunning());
        // The order matters as well as the content: the multi-strike parameters come before the
        // fire event, so a machine reacting to the event already finds them set, and the timers
        // follow it.
        EXPECT_EQ(machines.log, c.log) << c.what;
        // A time from a range is random, so the test can only bound it; the small margin absorbs
        // float rounding at the ends.
        for (float t : machines.times) {
            EXPECT_GE(t, c.low - 1e-6f) << c.what;
            EXPECT_LE(t, c.high + 1e-6f) << c.what;
        }
    }
}

TEST_F(AiStrike, ActiveStatesStaySortedAndTheStrikeStateReadsTheMachines)
{
    MACHINES machines;
    aiWPN_RUNTIME runtime(nullptr, &machines);
    aiSTRIKE_DESC a, b, none;
    a.stateIndex = 7;
    b.stateIndex = 3;
    // Launching states 7, 3, 7 and then a strike with no state bound leaves {3, 7}: the list is
    // kept in ascending order, a repeat is not added twice, and an unbound strike adds nothing.
    for (const aiSTRIKE_DESC* strike : {&a, &b, &a, &none})
        runtime.LaunchStrike(*strike);
    ASSERT_EQ(runtime.GetActiveStates().Count(), 2);
    EXPECT_EQ(runtime.GetActiveStates()[0], 3);
    EXPECT_EQ(runtime.GetActiveStates()[1], 7);
    runtime.EndStrike(a);
    runtime.EndStrike(a);   // absent: nothing
    EXPECT_EQ(runtime.GetActiveStates().Count(), 1);
    // State 3 is still in the list, yet no strike counts as running: the running mark is kept
    // apart from the active states, and ending a strike clears it.
    EXPECT_FALSE(runtime.IsStrikeRunning());

    // The state is read from the machines, not from what was launched: 0 when none runs, 1 when
    // some machine runs, 2 when a running machine carries the pause flag.
    EXPECT_EQ(runtime.StrikeState(), 0);
    machines.running = {false, true};
    EXPECT_EQ(runtime.StrikeState(), 1);
    machines.running = {true, false};
    machines.paused = true;
    EXPECT_EQ(runtime.StrikeState(), 2);

    aiWPN_USABLE_DESC desc;
    desc.ReadStrikes(
        psLOADER::Get()->ParseText(dsSTRING("strikes {\n s {\n smlState = \"burst\"\n }\n}"), "root", "", "mem"),
        "test");
    dsVECTOR<dsSTRING> states;
    states.Push(dsSTRING("idle"));
    states.Push(dsSTRING("burst"));
    // Binding turns the state name read from the text into its position in this list, so "burst"
    // becomes 1. The order of the names decides the index.
    desc.BindStates(states);
    EXPECT_EQ(desc.GetStrikes()[0].stateIndex, 1);
}

TEST_F(AiStrike, OnlyAnAiUnitBecomesTheUserAndTheConditionNeedsOne)
{
    MACHINES machines;
    aiWPN_RUNTIME runtime(nullptr, &machines);
    aiSTRIKE_DESC strike;
    // Clearing returns false when there was no user to clear. The same call returns true further
    // down, once a unit has been attached.
    EXPECT_FALSE(runtime.SetUser(nullptr));   // no user ever
    EXPECT_FALSE(runtime.StrikeConditionHolds(strike));
    {
        RECORDING_UNIT unit;
        WEAPON other;
        EXPECT_TRUE(runtime.SetUser(&unit));
        EXPECT_FALSE(runtime.SetUser(&other));   // no AI unit: kept
        EXPECT_EQ(runtime.GetUser(), &unit);
        EXPECT_EQ(unit.GetWeaponUser().CountRuntimes(), 1);
        // A strike without a condition needs just a user and available machines; the flag
        // expression is not consulted until hasCondition is set.
        EXPECT_TRUE(runtime.StrikeConditionHolds(strike));
        strike.hasCondition = true;
        // Every machine has to hold the condition, so one refusal among two is enough to fail the
        // strike.
        machines.holds = {true, false};
        EXPECT_FALSE(runtime.StrikeConditionHolds(strike));
        machines.holds = {true, true};
        EXPECT_TRUE(runtime.StrikeConditionHolds(strike));
        machines.available = false;
        EXPECT_FALSE(runtime.StrikeConditionHolds(strike));
        EXPECT_TRUE(runtime.SetUser(nullptr));
        EXPECT_EQ(unit.GetWeaponUser().CountRuntimes(), 0);
        // Attached again on purpose, so that the unit is destroyed at the end of this scope while
        // the runtime still has it as its user.
        EXPECT_TRUE(runtime.SetUser(&unit));
    }
    EXPECT_TRUE(runtime.SetUser(nullptr));   // the user is gone
}

TEST_F(AiStrike, AMeleeStrikeRaisesOnMeleeStrikeFirstAndAReloadTellsTheUnit)
{
    RECORDING_UNIT unit;
    dsREF_PTR<aiBRAIN_DESC> desc(new aiBRAIN_DESC());
    desc->DeclareFields(psLOADER::Get()->ParseText(dsSTRING("subsystems {\n body = \"NULL\"\n}"), "root", "", "mem"),
                        "test");
    unit.SetDesc(desc.Get());
    // The last argument marks a melee strike, which raises OnMeleeStrike ahead of the usual
    // OnStrikeStart; the shot below raises OnStrikeStart alone.
    aiStrikeStarted(unit, dsSTRID("punch"), true);
    aiStrikeStarted(unit, dsSTRID("shot"), false);
    aiStrikeEnded(unit, dsSTRID());
    WEAPON rifle;
    rifle.clip = Clip(0.0f, 30.0f, 1);
    MACHINES machines;
    aiWPN_RUNTIME runtime(nullptr, &machines);
    // One call does both jobs: it fills the weapon's clip through the reload service and raises
    // OnReload on the unit.
    aiReloadWeapon(unit, &rifle, &runtime);
    EXPECT_EQ(unit.events, (std::vector<std::string>{"OnMeleeStrike punch", "OnStrikeStart punch", "OnStrikeStart shot",
                                                     "OnStrikeEnd ", "OnReload"}));
    EXPECT_EQ(rifle.reloads, std::vector<int>{0});

    unit.DoSuspend(true);   // blocked: nothing
    aiStrikeStarted(unit, dsSTRID("shot"), false);
    // The count stays at the five events checked above, so the start reported while suspended was
    // dropped.
    EXPECT_EQ(unit.events.size(), 5u);
}

TEST_F(AiStrike, ADebugStrikeBecomesCurrentAndLaunchesOnItsWeaponsRuntime)
{
    RECORDING_UNIT unit;
    dsREF_PTR<aiBRAIN_DESC> desc(new aiBRAIN_DESC());
    desc->DeclareFields(psLOADER::Get()->ParseText(dsSTRING("subsystems {\n body = \"NULL\"\n}"), "root", "", "mem"),
                        "test");
    unit.SetDesc(desc.Get());
    WEAPON pistol;
    WEAPON knife;
    auto shot = std::make_shared<aiSTRIKE_DESC>();
    shot->name = dsSTRID("shot");
    shot->eventCtrl = dsSTRID("fire");
    auto stab = std::make_shared<aiSTRIKE_DESC>();
    stab->name = dsSTRID("stab");
    stab->eventCtrl = dsSTRID("stab");
    // The flag is negated: false makes the stab a melee strike, which is why OnMeleeStrike is
    // expected for it below.
    stab->isNotMelee = false;
    unit.GetWeaponUser().AddSlot(0, shot, &pistol);
    unit.GetWeaponUser().AddSlot(1, stab, &knife);
    MACHINES pistolMachines;
    MACHINES knifeMachines;
    // The third argument ties a runtime to its weapon. Both runtimes serve the same unit, so this
    // link is what sends the stab to the knife's machines and leaves the pistol's log empty.
    aiWPN_RUNTIME pistolRuntime(nullptr, &pistolMachines, &pistol);
    aiWPN_RUNTIME knifeRuntime(nullptr, &knifeMachines, &knife);
    ASSERT_TRUE(pistolRuntime.SetUser(&unit));
    ASSERT_TRUE(knifeRuntime.SetUser(&unit));

    EXPECT_FALSE(aiDebugStrike(unit, dsSTRID("kick")));   // no such slot
    EXPECT_TRUE(aiDebugStrike(unit, dsSTRID("stab")));
    EXPECT_EQ(unit.GetWeaponUser().CurrentStrikeName(), dsSTRID("stab"));
    EXPECT_TRUE(knifeRuntime.IsStrikeRunning());
    EXPECT_FALSE(pistolRuntime.IsStrikeRunning());
    EXPECT_EQ(knifeMachines.log, std::vector<std::string>{"event stab"});
    EXPECT_TRUE(pistolMachines.log.empty());
    EXPECT_EQ(unit.events, (std::vector<std::string>{"OnMeleeStrike stab", "OnStrikeStart stab"}));

    // The weapon user's strike machine runs it on: launched already, the
    // weapon is not told again; its machines stopped, the strike ends.
    aiWEAPON_USER& user = unit.GetWeaponUser();
    // Neither knife machine is running, so a few updates suffice to take the strike from launched
    // to ended.
    for (int frame = 0; frame < 3; ++frame)
        user.Update(0.1f);
    EXPECT_EQ(knifeMachines.log, std::vector<std::string>{"event stab"});
    EXPECT_FALSE(user.CurrentStrikeName().IsValid());
    EXPECT_FALSE(knifeRuntime.IsStrikeRunning());
    EXPECT_EQ(unit.events, (std::vector<std::string>{"OnMeleeStrike stab", "OnStrikeStart stab", "OnStrikeEnd stab"}));
}

TEST_F(AiStrike, AGlobalStrikeThatEndsRestsItForEveryUnit)
{
    aiSYSTEM system;
    // The system is a local registered globally, so it has to be unregistered at the end of the
    // test, before it is destroyed.
    aiSetSystem(&system);
    dsREF_PTR<aiBRAIN_DESC> desc(new aiBRAIN_DESC());
    desc->DeclareFields(psLOADER::Get()->ParseText(dsSTRING("subsystems {\n body = \"NULL\"\n}"), "root", "", "mem"),
                        "test");
    RECORDING_UNIT thrower;
    RECORDING_UNIT other;
    thrower.SetDesc(desc.Get());
    other.SetDesc(desc.Get());
    WEAPON grenades;
    WEAPON others;
    auto toss = std::make_shared<aiSTRIKE_DESC>();
    toss->name = dsSTRID("toss");
    toss->typeSparse = aiSPARSE_GLOBAL;
    toss->globalSparseId = 0;
    // A constant rest of 2 seconds, shared through entry 0 of the global table by whichever units
    // use this strike.
    toss->timeSparse = aiVALUE_RANGE{1, 2.0f, 0.0f};
    thrower.GetWeaponUser().AddSlot(0, toss, &grenades);
    other.GetWeaponUser().AddSlot(0, toss, &others);
    // This unit gets no runtime, so it is enabled directly; the check before the toss then shows
    // it ready, and later refusals come from the shared lock.
    other.GetWeaponUser().SetUserEnable(true);
    MACHINES machines;
    aiWPN_RUNTIME runtime(nullptr, &machines, &grenades);
    ASSERT_TRUE(runtime.SetUser(&thrower));
    EXPECT_TRUE(other.GetWeaponUser().IsReadyAgainst(dsSTRID("toss")));

    ASSERT_TRUE(aiDebugStrike(thrower, dsSTRID("toss")));
    // The strike holds the table from its start, however long it runs.
    EXPECT_FALSE(other.GetWeaponUser().IsReadyAgainst(dsSTRID("toss")));
    // Ten seconds is well past the rest of 2, so the refusal that follows shows that a running
    // strike's hold does not time out.
    system.GetStrikeLocks().Update(10.0f);
    EXPECT_FALSE(other.GetWeaponUser().IsReadyAgainst(dsSTRID("toss")));
    for (int frame = 0; frame < 3; ++frame)
        thrower.GetWeaponUser().Update(0.1f);
    ASSERT_FALSE(thrower.GetWeaponUser().CurrentStrikeName().IsValid());
    // The rest starts when the strike ends, not when it begins: the full 2 seconds remain although
    // more than 10 have passed since the start.
    EXPECT_FLOAT_EQ(system.GetStrikeLocks().SparseTimeOf(&thrower, 0), 2.0f);
    EXPECT_FALSE(other.GetWeaponUser().IsReadyAgainst(dsSTRID("toss")));
    // 2.5 seconds outlast the rest of 2, which frees the strike for the other unit.
    system.GetStrikeLocks().Update(2.5f);
    EXPECT_TRUE(other.GetWeaponUser().IsReadyAgainst(dsSTRID("toss")));

    // A strike cancelled gives its hold back and leaves no rest.
    ASSERT_TRUE(aiDebugStrike(thrower, dsSTRID("toss")));
    EXPECT_FALSE(other.GetWeaponUser().IsReadyAgainst(dsSTRID("toss")));
    thrower.GetWeaponUser().CancelCurrent();
    EXPECT_TRUE(other.GetWeaponUser().IsReadyAgainst(dsSTRID("toss")));
    // Cancelling differs from ending: no rest entry is left in the table, so the other unit is
    // ready without any time passing.
    EXPECT_EQ(system.GetStrikeLocks().CountSparse(), 0);
    aiSetSystem(nullptr);
}

// A stack whose top is whatever the test puts there.
class TOP_STACK : public base_stack {
public:
    explicit TOP_STACK(aiUNIT* owner) : base_stack(owner) {}
    bhvBASE* Top() const override { return top; }
    // Not owned: the behaviour set here must outlive its use through the stack.
    bhvBASE* top = nullptr;
};
class SHOOTING_BHV : public bhvBASE {
public:
    explicit SHOOTING_BHV(aiUNIT* owner) : bhvBASE(owner) {}
    bool ShootRequestAccepted() override { return accepted; }
    bool accepted = false;
};

TEST_F(AiStrike, AnyAvailableStrikeIsTheShootingTopBehavioursAnswer)
{
    aiUNIT unit;
    EXPECT_FALSE(aiHasAnyAvailableStrike(unit));   // no stack
    // Handed over to the unit's subsystems by the Reset below; the raw pointer is kept just to
    // change the top between checks.
    auto* stack = new TOP_STACK(&unit);
    unit.GetSubsystems().best.Reset(stack);
    EXPECT_FALSE(aiHasAnyAvailableStrike(unit));   // an empty stack
    bhvBASE plain(&unit);
    SHOOTING_BHV shooting(&unit);
    stack->top = &plain;   // a behaviour that does not shoot
    EXPECT_FALSE(aiHasAnyAvailableStrike(unit));
    stack->top = &shooting;
    // Being a shooting behaviour is not enough: the answer stays false until the behaviour accepts
    // the shoot request.
    EXPECT_FALSE(aiHasAnyAvailableStrike(unit));
    shooting.accepted = true;
    EXPECT_TRUE(aiHasAnyAvailableStrike(unit));
    // Dropped while both behaviours are still alive. Left in place, the stack would last until the
    // unit is destroyed, which happens after the locals its top points to are gone.
    unit.GetSubsystems().best.Reset(nullptr);
}

}   // namespace
