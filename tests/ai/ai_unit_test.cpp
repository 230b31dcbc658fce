// The AI unit core: the classes' registration, the subsystems a class's
// kinds give, the timers, the command guard, shooting by behaviour name and
// the search for a voice team mate.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_cache8.h"
#include "engine/ai/ai_enemy_trk.h"
#include "engine/ai/ai_nav_agent.h"
#include "engine/ai/ai_node_claims.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/ds/ds_ref.h"
#include "engine/obj/obj_scene.h"
#include "engine/ps/ps_loader.h"
#include "engine/sound/snd_class_sounds.h"
#include "engine/sound/snd_sound_desc.h"
#include "engine/sound/snd_sound_list.h"
#include "engine/sound/snd_system.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/ai/ai_behav_support.h"

namespace {

// A sound system whose sounds keep the "speed" parameter they were given.
struct RPC_SOUND final : snd::BUFFER {
    // Accepts only "speed", so sets counts accepted speed writes and an attempt with another name
    // leaves both fields untouched.
    bool SetRPCParameter(const char* name, float value) override
    {
        if (std::string(name) != "speed")
            return false;
        speed = value;
        ++sets;
        return true;
    }
    // Stays at -1 until a write is accepted, which tells an untouched sound from one that was
    // given a real speed.
    float speed = -1.0f;
    int sets = 0;
};
struct RPC_SYSTEM final : snd::SYSTEM {
    // Makes a fresh sound for each request, whatever the id or the play parameters, and takes a
    // reference on it before handing it out. The list keeps ownership, so a test can still read
    // what a sound received after playing it, and the index in the list is the order of the
    // requests.
    snd::BUFFER* GetBuffer(dsSTRID, const snd::PLAY_PARAMS*) override
    {
        sounds.push_back(std::make_unique<RPC_SOUND>());
        sounds.back()->AddBufferRef();
        return sounds.back().get();
    }
    std::vector<std::unique_ptr<RPC_SOUND>> sounds;
};

class AiUnit : public actor_test::IaActorTest {
protected:
    // The base fixture comes up first, then the AI system is installed, and the behaviour factory
    // is set last so that pushes on a unit's stack build test behaviours.
    void SetUp() override
    {
        IaActorTest::SetUp();
        m_system = new aiSYSTEM();
        aiSetSystem(m_system);
        bhvSetGameFactory(&bhv_test::MakeTestBehaviour);
    }
    // Undoes SetUp in reverse. The units are destroyed while the AI system is still installed and
    // alive; only then is the global pointer cleared and the system deleted.
    void TearDown() override
    {
        bhvSetGameFactory(nullptr);
        m_units.clear();
        aiSetSystem(nullptr);
        delete m_system;
        IaActorTest::TearDown();
    }
    // Parses the text as the content of a root group in memory and declares the class fields from
    // it. Empty text is valid and gives a class with its default fields, which many tests here
    // rely on.
    dsREF_PTR<aiBRAIN_DESC> Desc(const char* text)
    {
        dsREF_PTR<aiBRAIN_DESC> desc(new aiBRAIN_DESC());
        desc->DeclareFields(psLOADER::Get()->ParseText(dsSTRING(text), "root", "", "mem"), "test");
        return desc;
    }
    // A unit of a class read from the text, its subsystems made.
    aiUNIT& Unit(const char* text, const m3dV& at = {0.0f, 0.0f, 0.0f})
    {
        m_units.push_back(std::make_unique<aiUNIT>());
        aiUNIT& unit = *m_units.back();
        // The description has to be set before InitSubsystems, because the class's kinds decide
        // which implementation goes into each slot.
        unit.SetDesc(Desc(text).Get());
        unit.SetPosition(at);
        unit.InitSubsystems();
        return unit;
    }

    aiSYSTEM* m_system = nullptr;
    // Holds pointers rather than units, so references returned by Unit stay valid when a later
    // call makes the vector grow. The units live until TearDown.
    std::vector<std::unique_ptr<aiUNIT>> m_units;
};

// Asks for the "NULL" kind in all twelve slots, so whatever a unit built from it still does comes
// from the fallbacks and not from a chosen implementation.
constexpr const char* kAllNull =
    "subsystems { body = \"NULL\"\n aim = \"NULL\"\n approach = \"NULL\"\n best = \"NULL\"\n enemy = \"NULL\"\n"
    " goal = \"NULL\"\n perc = \"NULL\"\n vision = \"NULL\"\n selectEn = \"NULL\"\n isa = \"NULL\"\n snd = \"NULL\"\n"
    " task = \"NULL\" }";

TEST_F(AiUnit, TheFourClassesRegisterWithTheirPriorities)
{
    // The base entities come first, since the classes registered next have "iactor" and "entity"
    // as their parents.
    ASSERT_TRUE(entInitEntities());
    ASSERT_TRUE(aiRegisterUnitClasses());
    BRAND_KIND* brand = iaGetActorBrand();
    struct CASE {
        const char* name;
        const char* parent;
        int32_t priority;
    };
    for (const CASE& c : {CASE{"A8", "iactor", 44}, CASE{"CACHE8", "iactor", 40}, CASE{"ai_brain", "entity", 46},
                          CASE{"ai_squad", "entity", 70}}) {
        BRAND_ENTRY* entry = brand->FindDesc(c.name);
        ASSERT_NE(entry, nullptr) << c.name;
        // The parent link and the prototype are read only after the entry's tree has been parsed.
        brand->ParseDescTree(entry);
        ASSERT_NE(entry->parent, nullptr) << c.name;
        EXPECT_STREQ(entry->parent->name.CStr(), c.parent) << c.name;
        const auto* desc = dynamic_cast<const iactor*>(entry->prototype.Get());
        ASSERT_NE(desc, nullptr) << c.name;
        EXPECT_EQ(desc->GetPriority(), c.priority) << c.name;
    }
    // The unit's script functions and events join its class's script class.
    auto* brain = dynamic_cast<aiBRAIN_DESC*>(brand->FindDesc("ai_brain")->prototype.Get());
    ASSERT_TRUE(brain->RegisterScriptMethods());
    for (const char* member :
         {"SetNavSys", "GetNavSys", "PushSHOOT", "OnDestroy", "OnAlert", "OnEnter", "OnLeave", "HLB_KeepPos",
          "HLB_CancelPath", "HLB_SelectWP", "HLB_MoveToPoint", "HLB_StartEvade", "ForceWar", "AutoBattle"})
        EXPECT_GE(brain->GetClass().FindMember(dsSTRID(member)), 0) << member;
    EXPECT_GE(brain->GetEventIndex(aiEVENT_ON_ALERT), 0);
    std::unique_ptr<iaIACTOR> unit(iaCreateActorByClass("ai_brain"));
    EXPECT_TRUE(aiIsBrain(unit.get()));
    EXPECT_NE(dynamic_cast<aiUNIT*>(unit.get())->GetBrainDesc(), nullptr);
    std::unique_ptr<iaIACTOR> squad(iaCreateActorByClass("ai_squad"));
    EXPECT_FALSE(aiIsBrain(squad.get()));
    // A second registration keeps the classes.
    EXPECT_TRUE(aiRegisterUnitClasses());
}

// A started unit holds navigation nodes, and its agent searches for them,
// under its actor handle; before it starts it holds none.
TEST_F(AiUnit, AStartedUnitClaimsNodesUnderItsActorHandle)
{
    objSCENE scene;
    objSetScene(&scene);
    // Held by a plain pointer because StartObject hands the unit to the manager. RemoveObject and
    // Purge at the end give it up, and the pointer must not be used after them.
    auto* unit = new aiUNIT();
    // Before the start there is no actor handle, and -1 stands for "claims nothing". Once started,
    // the claim id and the agent's owner id must both equal the handle, or a unit's own claims
    // would look like another's.
    EXPECT_EQ(aiNodeClaimId(*unit), -1);
    unit->SetInstance(scene.CreateInstance(nullptr, nullptr));
    ASSERT_TRUE(iaMANAGER::Get().StartObject(unit, 0));
    EXPECT_GE(unit->GetHandle(), 0);
    EXPECT_EQ(aiNodeClaimId(*unit), unit->GetHandle());
    EXPECT_EQ(unit->navAgent->GetOwnerId(), unit->GetHandle());
    iaMANAGER::Get().RemoveObject(unit, nullptr);
    iaMANAGER::Get().Purge();
    objSetScene(nullptr);
}

TEST_F(AiUnit, AllNullSubsystemsStillGiveABodyAnEnemyTrackerAndTimers)
{
    aiUNIT& unit = Unit(kAllNull);
    const aiSUBSYSTEMS& h = unit.GetSubsystems();
    ASSERT_NE(unit.GetBody(), nullptr);
    EXPECT_EQ(unit.GetBody()->GetKind(), aiKIND_NULL);
    ASSERT_TRUE(h.enemy);
    EXPECT_EQ(h.enemy->GetTarget(), nullptr);
    EXPECT_TRUE(h.enemy->IsNone());
    // Nine slots that must hold a null object rather than a null pointer, so callers need no
    // check. The body, the enemy tracker and the behaviour stack are tested on their own because
    // they differ from this pattern.
    const aiUNIT_SUBSYSTEM* const all[] = {h.aim.Get(),    h.approach.Get(), h.goal.Get(), h.isa.Get(), h.perc.Get(),
                                           h.vision.Get(), h.selectEn.Get(), h.snd.Get(),  h.task.Get()};
    for (const aiUNIT_SUBSYSTEM* s : all) {
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->GetKind(), aiKIND_NULL);
    }
    m3dV point;
    EXPECT_FALSE(h.aim->ComputePoint(point));
    EXPECT_FALSE(h.aim->IsActive());
    EXPECT_FALSE(h.snd->Accepts("hello"));
    EXPECT_FALSE(h.isa->IsEnabled(aiALERT_SEE));
    EXPECT_EQ(h.goal->NavSys(), -1);
    ASSERT_TRUE(h.best);
    EXPECT_STREQ(h.best->ClassName(), "base_stack");
    EXPECT_FALSE(unit.PushSHOOT("shoot"));   // the null stack refuses

    // Time left of exactly zero counts as expired: 0.5 minus 0.5 is 0 without rounding, and the
    // timer is collected.
    EXPECT_EQ(unit.AddTimer(0.5f, false), 0);
    unit.AdvanceTimers(0.5f);
    dsVECTOR<aiFIRED_TIMER> fired;
    unit.CollectFiredTimers(fired);
    ASSERT_EQ(fired.Count(), 1);
    EXPECT_EQ(fired[0].id, 0);
}

TEST_F(AiUnit, TheKindsChooseTheImplementationsAndCreateSubsystemsFillsOnlyEmptySlots)
{
    // Names only two kinds. The slots left out fall back to a default, which is the full kind for
    // the body, goal and snd slots checked below.
    aiUNIT& unit = Unit("subsystems { aim = \"IDLE\"\n isa = \"FULL\" }");
    aiSUBSYSTEMS& h = unit.GetSubsystems();
    EXPECT_EQ(unit.GetBody()->GetKind(), aiKIND_FULL);
    EXPECT_TRUE(unit.GetBody()->HasCoverPart());
    EXPECT_EQ(h.aim->GetKind(), aiKIND_IDLE);
    EXPECT_EQ(h.isa->GetKind(), aiKIND_FULL);
    EXPECT_EQ(h.isa->GetEnabledKinds(), 0x10Fu);
    EXPECT_EQ(h.snd->GetKind(), aiKIND_FULL);
    EXPECT_EQ(h.goal->GetKind(), aiKIND_FULL);
    EXPECT_STREQ(h.best->ClassName(), "bhvSTACK");

    // The addresses before the second creation. Both arrays list the slots in the same order, so
    // the index printed on a failure names the slot that was replaced.
    const void* before[] = {h.aim.Get(),      h.approach.Get(), h.best.Get(), h.enemy.Get(),
                            h.goal.Get(),     h.isa.Get(),      h.perc.Get(), h.vision.Get(),
                            h.selectEn.Get(), h.snd.Get(),      h.task.Get(), unit.GetBody()};
    unit.CreateSubsystems();
    unit.CreateBody();
    const void* after[] = {h.aim.Get(),      h.approach.Get(), h.best.Get(), h.enemy.Get(),
                           h.goal.Get(),     h.isa.Get(),      h.perc.Get(), h.vision.Get(),
                           h.selectEn.Get(), h.snd.Get(),      h.task.Get(), unit.GetBody()};
    for (size_t i = 0; i < std::size(before); ++i)
        EXPECT_EQ(before[i], after[i]) << i;

    // The idle aim looks 5000 ahead along the forward direction.
    unit.GetState().forward = {0.0f, 0.0f, 2.0f};
    // The forward vector has length 2, yet the point is expected at 5000 and not at 10000, so the
    // direction is normalised before it is scaled. A zero vector has no direction, and the call
    // then returns false.
    m3dV point;
    ASSERT_TRUE(h.aim->ComputePoint(point));
    EXPECT_NEAR(point.z, 5000.0f, 0.01f);
    EXPECT_TRUE(unit.GetState().flags & aiFLAG2_IDLE_AIM);
    unit.GetState().forward = {0.0f, 0.0f, 0.0f};
    EXPECT_FALSE(h.aim->ComputePoint(point));

    // A class without hideouts, jumps or rolls gets no cover part.
    aiUNIT& plain = Unit("abilities { useHO = false\n useJumpOverHO = false\n useRollBetweenHO = false }");
    EXPECT_FALSE(plain.GetBody()->HasCoverPart());
}

TEST_F(AiUnit, TimerIdsOrderAndPeriods)
{
    aiUNIT& unit = Unit("");
    EXPECT_EQ(unit.AddTimer(1.0f, false), 0);
    EXPECT_EQ(unit.AddTimer(1.0f, false), 1);
    EXPECT_EQ(unit.AddTimer(0.0f, true), 2);
    EXPECT_EQ(unit.AddTimer(5.0f, true), 3);
    // Refused: they would fire at every collection for ever.
    for (float bad : {-1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        EXPECT_EQ(unit.AddTimer(bad, true), -1) << bad;
    EXPECT_EQ(unit.GetTimers().Count(), 4);

    // After this second both one-second timers are at 0, the period-0 timer is due as well and the
    // five-second one has 4 left, so three fire.
    unit.AdvanceTimers(1.0f);
    dsVECTOR<aiFIRED_TIMER> fired;
    unit.CollectFiredTimers(fired);
    // From the last added to the first.
    ASSERT_EQ(fired.Count(), 3);
    EXPECT_EQ(fired[0].id, 2);
    EXPECT_EQ(fired[1].id, 1);
    EXPECT_EQ(fired[2].id, 0);
    // The period-0 timer fires at every collection; the 5 s one keeps counting.
    for (int i = 0; i < 3; ++i) {
        fired.Clear();
        unit.CollectFiredTimers(fired);
        ASSERT_EQ(fired.Count(), 1);
        EXPECT_EQ(fired[0].id, 2);
    }
    // Removing an id that is already gone is reported as false and changes nothing.
    EXPECT_TRUE(unit.RemoveTimer(2));
    EXPECT_FALSE(unit.RemoveTimer(2));
    // Collecting does not advance time, so 1 + 4 seconds have passed in total and the five-second
    // timer is now due.
    unit.AdvanceTimers(4.0f);
    fired.Clear();
    unit.CollectFiredTimers(fired);
    ASSERT_EQ(fired.Count(), 1);
    EXPECT_EQ(fired[0].id, 3);
    // One-shot timers 0 and 1 left the list when they fired and timer 2 was removed by hand, so
    // only the repeating timer 3 remains.
    ASSERT_EQ(unit.GetTimers().Count(), 1);
    EXPECT_FLOAT_EQ(unit.GetTimers()[0].timeLeft, 5.0f);   // a repeating timer starts again
    // The three refused timers used up no id, and the freed ids 0 to 2 are not given out again, so
    // an old id cannot come to mean a new timer.
    EXPECT_EQ(unit.AddTimer(1.0f, false), 4);              // ids keep increasing
}

TEST_F(AiUnit, TimersBelongToTheRunningBehaviour)
{
    aiUNIT& unit = Unit("");
    // The cast relies on the default class, whose behaviour stack is a bhvSTACK; with the "NULL"
    // kind the slot holds another class.
    auto& stack = static_cast<bhvSTACK&>(*unit.GetSubsystems().best);
    bhv_test::Push(stack, "first");
    // Settling makes the pushed behaviour the current one. AddTimer records the current behaviour
    // as owner, so each push must be settled before the timers meant for it are added.
    stack.Settle();
    const int32_t first = unit.GetSubsystems().best->CurrentId();
    unit.AddTimer(1.0f, false);
    bhv_test::Push(stack, "second");
    stack.Settle();
    unit.AddTimer(1.0f, false);
    unit.AddTimer(2.0f, false);
    // Takes away both timers of "second" and leaves the one added while "first" was running.
    unit.RemoveTimersOf(unit.GetSubsystems().best->CurrentId());
    ASSERT_EQ(unit.GetTimers().Count(), 1);
    EXPECT_EQ(unit.GetTimers()[0].owner, first);
}

// A behaviour that handles the calls of one prefix and counts them.
class PREFIXED : public bhvBASE {
public:
    PREFIXED(aiUNIT* unit, const char* prefix) : bhvBASE(unit), m_prefix(prefix) {}
    // Returning false passes the call on to the next behaviour down; returning true ends the
    // search. Only the prefix decides, compared as text.
    bool CallFuncOnce(const char* prefix, const char* function) override
    {
        (void)function;
        if (std::string(prefix) != m_prefix)
            return false;
        ++calls;
        return true;
    }
    int calls = 0;

private:
    std::string m_prefix;
};

TEST_F(AiUnit, BehaviourCallsGoFromTheTopToTheFirstThatHandlesThem)
{
    aiUNIT& unit = Unit("");
    auto& stack = static_cast<bhvSTACK&>(*unit.GetSubsystems().best);
    // Replaces the fixture's factory for this test, so both pushes below make PREFIXED objects and
    // the casts from the stack hold. TearDown clears it.
    bhvSetGameFactory([](int32_t, aiUNIT* owner) -> bhvBASE* { return new PREFIXED(owner, "patrol"); });
    bhvPARAMS params;
    params.kind = bhvSTAY_KIND;
    stack.PushByParams(params, true, "lower");
    stack.PushByParams(params, true, "upper");
    stack.Settle();
    auto* up = static_cast<PREFIXED*>(stack.Top());
    auto* low = static_cast<PREFIXED*>(stack.Below(up));
    EXPECT_TRUE(stack.CallBhvFuncOnce("patrol", "Stop"));
    EXPECT_EQ(up->calls, 1);
    EXPECT_EQ(low->calls, 0);
    up->flags |= bhvFINISHED;   // a finished one is passed over
    EXPECT_TRUE(stack.CallBhvFuncOnce("patrol", "Stop"));
    EXPECT_EQ(low->calls, 1);
    // No behaviour in the stack answers to "guard", so the search runs out and reports false.
    EXPECT_FALSE(stack.CallBhvFuncOnce("guard", "Stop"));
}

TEST_F(AiUnit, TheGuard)
{
    struct CASE {
        uint32_t condition;
        uint32_t requirements;
        bool blocked;
    };
    // A dead unit is blocked even by a command without requirements. Being allowed while dead
    // takes both sides: the condition bit on the unit and the matching requirement from the
    // command.
    const CASE cases[] = {
        {0, 0, false},
        {aiFLAG_DEAD, 0, true},
        {aiFLAG_DEAD, aiNEED_ALLOW_DEAD, true},                          // condition bit 12 missing
        {aiFLAG_DEAD | aiFLAG_ALLOWED_DEAD, aiNEED_ALLOW_DEAD, false},   // allowed while dead
        {aiFLAG_DEAD | aiFLAG_ALLOWED_DEAD, 0, true},
        {aiFLAG_DEAD | aiFLAG_DEAD_ALT, 0, false},   // bit 1 lets the call through
        {aiFLAG_DEAD_ALT, 0, false},
    };
    aiUNIT& unit = Unit("");
    for (const CASE& c : cases) {
        unit.GetState().conditionFlags = c.condition;
        EXPECT_EQ(unit.IsBlocked("test", c.requirements), c.blocked) << c.condition << " " << c.requirements;
    }
    unit.GetState().conditionFlags = 0;

    // A stack running a behaviour takes the next command (only one that is
    // unwinding refuses them: ai_unit_commands_test.cpp).
    EXPECT_TRUE(unit.PushSHOOT("shoot_burst"));
    auto& stack = static_cast<bhvSTACK&>(*unit.GetSubsystems().best);
    stack.Settle();
    EXPECT_EQ(stack.Top()->kind, bhvSHOOT_KIND);
    EXPECT_STREQ(stack.Top()->GetName(), "shoot_burst");
    EXPECT_FALSE(unit.IsBlocked("test", aiNEED_IDLE_STACK));
    EXPECT_TRUE(unit.PushSHOOT("shoot_again"));
    stack.Settle();
    EXPECT_STREQ(stack.Top()->GetName(), "shoot_again");
    EXPECT_FALSE(unit.IsBlocked("test", 0));

    // A unit without a navigation system is blocked when its class uses one.
    EXPECT_TRUE(unit.IsBlocked("test", aiNEED_NAV_SYSTEM));
    EXPECT_FALSE(Unit("abilities { useNS = false }").IsBlocked("test", aiNEED_NAV_SYSTEM));
    EXPECT_TRUE(Unit("abilities { useHO = false }").IsBlocked("test", aiNEED_HIDEOUTS));
    EXPECT_TRUE(Unit("abilities { useSmartObjects = false }").IsBlocked("test", aiNEED_SMART_OBJECTS));
    EXPECT_FALSE(unit.IsBlocked("test", aiNEED_HIDEOUTS | aiNEED_SMART_OBJECTS));

    // The same call with no requirements passed a moment ago, so the suspension alone blocks it
    // here.
    unit.DoSuspend(true);
    EXPECT_TRUE(unit.IsBlocked("test", 0));
}

TEST_F(AiUnit, TheVoiceTeamMateIsTheNearestAndTheLaterOnATie)
{
    const char* team = "voiceTeam = \"alpha\"";
    aiUNIT& self = Unit(team);
    aiUNIT& first = Unit(team, {3.0f, 0.0f, 0.0f});
    aiUNIT& later = Unit(team, {0.0f, 0.0f, 3.0f});
    aiUNIT& far = Unit(team, {9.0f, 0.0f, 0.0f});
    // This unit and the dead one stand at distance 1, nearer than the expected winner at 3, so
    // only their team and their death can rule them out.
    aiUNIT& other = Unit("voiceTeam = \"beta\"", {1.0f, 0.0f, 0.0f});
    aiUNIT& dead = Unit(team, {1.0f, 0.0f, 0.0f});
    dead.GetState().conditionFlags |= aiFLAG_DEAD;
    // The order of acquiring decides the tie: first and later are both 3 away, and the one
    // acquired later wins. The searching unit is in the list too, at distance 0, and must not find
    // itself.
    for (aiUNIT* unit : {&self, &first, &later, &far, &other, &dead})
        m_system->GetTargets().Acquire(unit);

    EXPECT_EQ(self.FindVoiceTeamMate(5.0f), &later);
    EXPECT_EQ(self.FindVoiceTeamMate(2.0f), nullptr);
    EXPECT_EQ(self.FindVoiceTeamMate(3.0f), &later);   // the distance itself counts
    // A mate that is speaking is skipped, so the tie falls back to the other unit at distance 3.
    m_system->SetSpeaking(&later, true);
    EXPECT_EQ(self.FindVoiceTeamMate(5.0f), &first);
    EXPECT_EQ(Unit("").FindVoiceTeamMate(100.0f), nullptr);   // no voice team
}

TEST_F(AiUnit, AVoiceWhosePitchFollowsSpeedSetsTheRpcSoundsSpeed)
{
    RPC_SYSTEM system;
    snd::SetSystem(&system);
    // The curve runs from 1 at speed 0 to 3 at speed 10. Velocity (3, 0, 4) has length 5, halfway
    // along, so the result is 1 + 0.5 * 2 = 2.
    aiUNIT& unit = Unit("sounds {\n sounds_list {\n steps {\n pitchVelCurve = \"0;1|10;3\"\n }\n }\n}");
    auto* voice = dynamic_cast<aiVOICE*>(unit.GetSubsystems().snd.Get());
    ASSERT_NE(voice, nullptr);
    ASSERT_NE(voice->GetFlags() & aiVOICE::PITCH_FOLLOWS_SPEED, 0u);
    unit.GetState().velocity = {3.0f, 0.0f, 4.0f};   // speed 5: the curve gives 2
    voice->Update(0.1f);                             // no "rpc" sound: nothing to set
    // Another sound first, then "rpc": only "rpc" takes the speed.
    for (const char* id : {"step", "rpc"}) {
        auto* desc = new sndSOUND_DESC(dsSTRID(id));
        sndPLAY_PARAMS params;
        ASSERT_NE(unit.GetSoundList().PlayDesc(&unit, nullptr, desc, &params, dsSTRID(), nullptr), nullptr) << id;
        // Gives up the test's own reference, taken by new, once the sound has been started.
        desc->Release();
    }
    ASSERT_EQ(system.sounds.size(), 2u);
    voice->Update(0.1f);
    // The fake sound would have accepted "speed", so a count of 0 shows that the voice never
    // offered it to "step".
    EXPECT_EQ(system.sounds[0]->sets, 0);
    EXPECT_EQ(system.sounds[1]->sets, 1);
    EXPECT_NEAR(system.sounds[1]->speed, 2.0f, 1e-5f);
    // The sounds belong to the local system, which ends with this test, while the unit lives until
    // TearDown. The unit must let go of them first, or it would keep pointers to destroyed sounds.
    iaIACTOR::ClearSounds(&unit);
    snd::SetSystem(nullptr);
}

TEST_F(AiUnit, AVoiceWithoutACountIsMute)
{
    struct CASE {
        const char* text;
        bool hasVoice;
        const char* voice;
    };
    for (const CASE& c : {CASE{"voiceType = \"guard\"", false, ""},
                          CASE{"voiceType = \"guard\"\nvoiceCount = 1", true, "guard"}, CASE{"", false, ""}}) {
        aiUNIT& unit = Unit(c.text);
        auto* voice = dynamic_cast<aiVOICE*>(unit.GetSubsystems().snd.Get());
        // Even a mute unit has a voice subsystem; being mute shows in the flag, the empty voice
        // name and the refusal of calls.
        ASSERT_NE(voice, nullptr) << c.text;
        EXPECT_EQ((voice->GetFlags() & aiVOICE::HAS_VOICE) != 0, c.hasVoice) << c.text;
        EXPECT_STREQ(voice->GetVoice().GetStr(), c.voice) << c.text;
        EXPECT_EQ(voice->Accepts("alert"), c.hasVoice) << c.text;
    }
    aiUNIT& unit = Unit("voiceType = \"guard\"\nvoiceCount = 1");
    // Constructing the id interns the string, which must happen before Resolve, since that only
    // finds names already known. The name is built as "pre_" + "guard" + "_" + "alert" + "_post";
    // one that was never interned gives an invalid id.
    const dsSTRID known("pre_guard_alert_post");
    EXPECT_EQ(unit.GetSubsystems().snd->Resolve("alert", "pre_", "_post"), known);
    EXPECT_FALSE(unit.GetSubsystems().snd->Resolve("never_interned_9f3", "", "").IsValid());
    // The same voice accepts "alert" while the unit lives, as the loop above shows, so death alone
    // silences it.
    unit.GetState().conditionFlags |= aiFLAG_DEAD;
    EXPECT_FALSE(unit.GetSubsystems().snd->Accepts("alert"));
}

}   // namespace
