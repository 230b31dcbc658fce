// The game AI unit's gravity reactions: the zero-gravity shoot pushed once
// per stay and cancelled on leaving, "ignoreZeroGravity", the pump's
// completion only back in normal gravity with the body out of its pumped
// states, the sensing filter and the out-of-action unit, the push, and the
// gravity property's events reaching the unit, and a gravity link its
// weapon list made before the level started.
#include <gtest/gtest.h>

#include <string>

#include "engine/actor/brand.h"
#include "engine/actor/prop_container.h"
#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_event_ids.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_system.h"
#include "engine/ds/ds_data.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/fsm_timer.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/wpn/wpn_list.h"
#include "game/ai/dro_ai_registration.h"
#include "game/ai/dro_ai_unit.h"
#include "game/ai/dro_bhv_zero_shoot.h"
#include "game/ai/dro_kv_ai.h"
#include "game/gravity/grav_events.h"
#include "game/gravlink/wpn_gravlink.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/aibhv/ai_bhv_cover_support.h"
#include "tests/game/gravity_test_support.h"

namespace {

// Drives units derived from kv_brain through their gravity entry points and reads the outcome in
// three places: the script's log variable, the event list of a logging body, and the entries of
// the behaviour stack. The fixture registers the classes and installs an AI system; Unit() then
// builds a unit and points m_body and m_stack at its parts, so the stack helpers speak of the last
// unit made. Nothing advances by itself: a test delivers alerts with UpdatePendingAlert, ticks
// with Think and lets stack changes take hold with Settle. The order of these calls is therefore
// part of what is checked.
constexpr const char* kReactScript = R"(subsystems { isa = "FULL" }
sfilterIgnoreInZeroG = "stand|crouch"
sfilterIgnoreWhenPumped = "walk"
#ssl_begin
var log : string
override OnAlert(*)
  log := log + "OnAlert " + name + ";"
end
override OnGravPumpCompleted
  log := log + "pump done;"
end
override OnGrapPrePush
  log := log + "pushed;"
end
#ssl_end
)";

// A body that logs its events with the bool record of the zero-gravity
// notices ("ai_body__zero_g_start true").
class NOTICE_BODY final : public cover_test::LOG_BODY {
public:
    using LOG_BODY::LOG_BODY;
    // Reads the data as a bool for the two zero-gravity events alone, since other events may carry
    // data of another type. Null data is logged as " false", so a log line can't tell a missing
    // record from a false one.
    bool SendEventArg(dsSTRID event, void* data) override
    {
        std::string line = event.GetStr();
        if (event == aiZeroGravityStartEventId() || event == aiZeroGravityHoldEventId())
            line += data && *static_cast<const bool*>(data) ? " true" : " false";
        events.push_back(line);
        return true;
    }
};

// A behaviour that counts the gravity changes it hears.
class GRAVITY_BHV final : public bhvBASE {
public:
    explicit GRAVITY_BHV(aiUNIT* unit) : bhvBASE(unit) {}
    void OnGravityChanged() override { ++changes; }
    int changes = 0;
};

class DroAiReactions : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        // A failed ASSERT_TRUE below leaves SetUp before the system is made. TearDown still runs
        // then, and deleting the null m_system does nothing.
        EntityTest::SetUp();
        ASSERT_TRUE(aiRegisterUnitClasses());
        ASSERT_TRUE(droRegisterKvBrain());
        ASSERT_TRUE(droRegisterGameBehaviours());
        m_system = new KV_AI();
        aiSetSystem(m_system);
    }
    void TearDown() override
    {
        // The global pointer is cleared before the delete, so it never names a freed system, and
        // the base teardown runs with no system set.
        aiSetSystem(nullptr);
        delete m_system;
        EntityTest::TearDown();
    }
    // A unit of a class derived from kv_brain with its own stack and a
    // body that logs its events.
    droAI_UNIT& Unit(const char* cls, const char* text)
    {
        Derive(cls, droKV_BRAIN_CLASS, text);
        // The class name doubles as the instance name, so each call in a test passes a name of its
        // own.
        auto* unit = dynamic_cast<droAI_UNIT*>(StartEntity(cls, cls));
        EXPECT_NE(unit, nullptr);
        unit->InitSubsystems();
        m_body = new cover_test::LOG_BODY(unit);
        unit->SetBody(m_body);
        m_stack = new bhvSTACK(unit);
        // This follows InitSubsystems, so the test's stack is the one in `best` whatever that call
        // put there.
        unit->GetSubsystems().best.Reset(m_stack);
        return *unit;
    }
    // Only open entries count. That lets a test read 0 straight after LeaveZeroGravity, before
    // Settle has run, even if the cancelled entry is still listed.
    int ZeroShoots() const
    {
        int count = 0;
        for (int32_t i = 0; i < m_stack->EntryCount(); ++i)
            if (m_stack->Entry(i)->IsKind(droBHV_ZERO_SHOOT_KIND) && m_stack->Entry(i)->IsOpen())
                ++count;
        return count;
    }
    // "<no log>" marks a class without a readable log variable and differs from "", which means
    // that the script has logged nothing yet.
    static std::string Log(const aiUNIT& unit)
    {
        dsDATA value;
        dsSTRING text;
        if (!unit.GetSslObj().GetVarByName(dsSTRID("log"), value).IsOk() || !value.GetString(text, dsCONV_EXPLICIT))
            return "<no log>";
        return text.CStr();
    }

    aiSYSTEM* m_system = nullptr;
    cover_test::LOG_BODY* m_body = nullptr;
    bhvSTACK* m_stack = nullptr;
};

TEST_F(DroAiReactions, EnteringZeroGravityPushesOneTotalShootPerStay)
{
    droAI_UNIT& unit = Unit("t_react_float", kReactScript);
    // Set beforehand so that the check below proves that entering zero gravity clears free flight.
    unit.GetMotion().flags |= droMOTION_FREE_FLIGHT;
    unit.EnterZeroGravity();
    EXPECT_TRUE(unit.GetMotion().Has(droGS_ZERO_G));
    EXPECT_EQ(unit.GetMotion().flags & droMOTION_FREE_FLIGHT, 0u);
    EXPECT_EQ(ZeroShoots(), 1);
    // The push shows as an open entry at once; the test settles the stack before it asks which
    // behaviour the unit is in.
    m_stack->Settle();
    EXPECT_EQ(std::string(unit.GetBHV().CStr()), droTOTAL_0G_NAME);
    unit.EnterZeroGravity();
    EXPECT_EQ(ZeroShoots(), 1) << "a second entry pushes none";

    unit.LeaveZeroGravity();
    EXPECT_FALSE(unit.GetMotion().Has(droGS_ZERO_G));
    EXPECT_EQ(ZeroShoots(), 0) << "cancelled in normal gravity";
    m_stack->Settle();
    unit.EnterZeroGravity();
    EXPECT_EQ(ZeroShoots(), 1) << "a new stay pushes again";

    // A unit in a zero-gravity flight pushes none.
    droAI_UNIT& flier = Unit("t_react_flier", kReactScript);
    // Unit() has moved m_stack to the flier, so the shoot still open on the first unit's stack
    // does not count below.
    flier.GetMotion().Set(droGS_IN_FLIGHT, true);
    flier.EnterZeroGravity();
    EXPECT_TRUE(flier.GetMotion().Has(droGS_ZERO_G));
    EXPECT_EQ(ZeroShoots(), 0);
}

TEST_F(DroAiReactions, IgnoreZeroGravityKeepsTheBehaviours)
{
    droAI_UNIT& unit = Unit("t_react_ignore", "bhvModifiers { ignoreZeroGravity = 1 }\n");
    unit.EnterZeroGravity();
    // The key stops the whole reaction: the zero-gravity state itself stays off, besides the stack
    // holding no behaviour of any kind.
    EXPECT_FALSE(unit.GetMotion().Has(droGS_ZERO_G));
    EXPECT_EQ(m_stack->HeldCount(), 0);
}

TEST_F(DroAiReactions, APumpInZeroGravityCompletesOnlyBackInNormalGravityWithTheBodyOutOfItsPumpedStates)
{
    droAI_UNIT& unit = Unit("t_react_pumped", kReactScript);
    unit.EnterZeroGravity();
    unit.OnGravlinkPump();
    unit.UpdatePendingAlert(1.0f);
    // Kept as the baseline: while the log still equals it, no completion has been reported.
    const std::string alerted = Log(unit);
    EXPECT_EQ(alerted, "OnAlert GRAVLINK;");
    // The falling bit puts the body in a pumped state, so two things hold the completion back
    // here: zero gravity and the body.
    unit.GetState().stateWord |= aiSTATE_BODY_FALLING;
    unit.Think(0.1f);
    EXPECT_EQ(Log(unit), alerted) << "still in zero gravity";
    unit.LeaveZeroGravity();
    // Leaving zero gravity ends the pump but only marks its completion as pending. A later Think
    // reports it, once the body allows it.
    EXPECT_FALSE(unit.GetMotion().IsPumped());
    EXPECT_TRUE(unit.GetMotion().Has(droGS_PUMP_PENDING));
    unit.Think(0.1f);
    EXPECT_EQ(Log(unit), alerted) << "the body is still pumped";
    // One assignment swaps the falling bit for the uncontrolled one, so no Think sees the body out
    // of both states. Each bit alone must hold the report back.
    unit.GetState().stateWord = (unit.GetState().stateWord & ~aiSTATE_BODY_FALLING) | aiSTATE_UNCONTROLLED;
    unit.Think(0.1f);
    EXPECT_EQ(Log(unit), alerted) << "the other pumped state";
    unit.GetState().stateWord &= ~aiSTATE_UNCONTROLLED;
    // The first Think reports the completion and the second must add nothing; the expected log
    // holds "pump done;" exactly once.
    unit.Think(0.1f);
    unit.Think(0.1f);
    EXPECT_EQ(Log(unit), alerted + "pump done;");
}

TEST_F(DroAiReactions, AnOutOfActionUnitStillAlertsButSwitchesNoFilter)
{
    droAI_UNIT& live = Unit("t_react_live", kReactScript);
    live.OnGravlinkPump();
    // A pump in normal gravity switches on the entries of sfilterIgnoreInZeroG, stand and crouch.
    // The "walk" of sfilterIgnoreWhenPumped is still off here and comes on after the unit has
    // entered and left zero gravity.
    EXPECT_TRUE(live.IsSensingIgnored(dsSTRID("stand")));
    EXPECT_TRUE(live.IsSensingIgnored(dsSTRID("crouch")));
    EXPECT_FALSE(live.IsSensingIgnored(dsSTRID("walk")));
    live.EnterZeroGravity();
    EXPECT_EQ(live.SensingIgnoredCount(), 0) << "zero gravity switches the list off";
    live.LeaveZeroGravity();
    EXPECT_TRUE(live.IsSensingIgnored(dsSTRID("walk"))) << "pumped: the pumped list on again";

    droAI_UNIT& down = Unit("t_react_down", kReactScript);
    // The dead flag is set before the pump, so the pump must still mark the unit and queue its
    // alert while leaving the sensing filter alone.
    down.GetState().conditionFlags |= aiFLAG_DEAD;
    down.OnGravlinkPump();
    EXPECT_TRUE(down.GetMotion().IsPumped());
    EXPECT_EQ(std::string(down.pendingAlert.kind.CStr()), "GRAVLINK");
    EXPECT_EQ(down.SensingIgnoredCount(), 0);
}

TEST_F(DroAiReactions, APushRaisesTheScriptEventThenTheRagdollThrow)
{
    droAI_UNIT& unit = Unit("t_react_push", kReactScript);
    unit.OnGravityPush();
    EXPECT_EQ(Log(unit), "pushed;");
    // Fatal on purpose, because back() on an empty vector is undefined. Only the last event is
    // compared, so earlier ones may precede the throw.
    ASSERT_FALSE(m_body->events.empty());
    EXPECT_EQ(m_body->events.back(), "ragdoll__start_throw");
    EXPECT_EQ(aiRagdollStartThrowEventId(), dsSTRID("ragdoll__start_throw"));
    EXPECT_EQ(aiTimerSetEventId(), dsSTRID(fsmGetTimerSetEventId()));
    EXPECT_EQ(aiHideoutChangeEventId(), dsSTRID("hideout__change"));
}

TEST_F(DroAiReactions, TheGravityPropertysEventsReachTheUnit)
{
    gravity_test::RegisterGravityProperty();
    droAI_UNIT& unit = Unit("t_react_heard", kReactScript);
    propGRAVITY* gravity = gravity_test::AddGravity(&unit, {9.81f});
    ASSERT_NE(gravity, nullptr);
    // Called once the property is attached. From here the test notifies only the property's
    // handler map, and the unit's state shows whether the event got through.
    unit.OnLevelStarted();
    // A null parameter counts as an unflagged change.
    gravity->GetHandlerMap().Notify(gravEventKey(gravEV_GRAVITY_ZERO), nullptr);
    EXPECT_TRUE(unit.GetMotion().Has(droGS_ZERO_G));
    EXPECT_EQ(ZeroShoots(), 1);
    // A flagged change keeps the behaviours.
    gravEVENT_PARAM flagged;
    flagged.push = true;
    gravity->GetHandlerMap().Notify(gravEventKey(gravEV_GRAVITY_NORMAL), &flagged);
    EXPECT_FALSE(unit.GetMotion().Has(droGS_ZERO_G));
    // The zero-gravity state is gone, yet the shoot stays open because the change was flagged.
    EXPECT_EQ(ZeroShoots(), 1);
    gravity->GetHandlerMap().Notify(gravEventKey(gravEV_GRAVITY_ZERO), nullptr);
    gravity->GetHandlerMap().Notify(gravEventKey(gravEV_GRAVITY_NORMAL), nullptr);
    // The unflagged return also cancels the shoot that the flagged change had kept, so none is
    // left from either stay.
    EXPECT_EQ(ZeroShoots(), 0);
}

// A weapon list whose slots the test fills by hand.
class REACT_TEST_LIST final : public wpnLIST_BASE {
public:
    // Writes the slot directly, so the test decides what the list holds and the unit has to find
    // the weapon there at its start.
    void Hold(const char* slot, wpnWEAPON* weapon)
    {
        WPN_SLOT& entry = m_slots.emplace_back();
        entry.name = dsSTRID(slot);
        entry.weapon.Set(weapon);
    }
};

// The gravity link a unit's weapon list made and handed to it before the
// level started raised its "gvl__init" to nobody; the unit's start takes it
// all the same: its manipulator is ready, the link its grappler. A weapon
// of another class, or a link held for someone else, is not taken.
TEST_F(DroAiReactions, AGravlinkHeldBeforeTheStartIsTakenAtTheStart)
{
    ASSERT_TRUE(propRegisterSyncable());
    ASSERT_TRUE(propRegisterFsm());
    ASSERT_TRUE(wpnRegisterGravlink());
    ASSERT_TRUE(wpnRegisterListClasses());
    wpnGravlinkInitGlobals();
    struct CASE {
        const char* name;
        bool gravlink;
        bool heldForTheUnit;
        bool taken;
    };
    // After the name the columns are gravlink, heldForTheUnit and taken. Only the first row has
    // both conditions, and the other two each drop one of them.
    const CASE cases[] = {
        {"t_react_link", true, true, true},
        {"t_react_other_holder", true, false, false},
        {"t_react_plain_weapon", false, true, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        droAI_UNIT& unit = Unit(c.name, kReactScript);
        auto* list = new REACT_TEST_LIST();
        list->SetDesc(dynamic_cast<propDESC*>(propGetBrand()->FindDesc("wpn_list_base")->prototype.Get()));
        list->Attach(&unit, propCREATE_CONTEXT{});
        unit.GetContainer()->AppendPlain(list);
        entENTITY* grappler = StartEntity("entity", (std::string(c.name) + "_grappler").c_str());
        entENTITY* stranger = StartEntity("entity", (std::string(c.name) + "_stranger").c_str());
        wpnWEAPON* weapon = c.gravlink ? new wpnGRAVLINK() : new wpnWEAPON();
        weapon->SetDesc(
            dynamic_cast<propDESC*>(propGetBrand()->FindDesc(c.gravlink ? "gravlink" : "weapon")->prototype.Get()));
        weapon->Attach(grappler, propCREATE_CONTEXT{});
        grappler->GetContainer()->AppendPlain(weapon);
        list->Hold("back", weapon);
        // The user decides whether the link is held for the unit; the slot names the weapon in all
        // three cases.
        weapon->SetUser(c.heldForTheUnit ? static_cast<iaIACTOR*>(&unit) : stranger);
        // Checked before the start, so the flag read afterwards can only come from OnLevelStarted.
        EXPECT_EQ(unit.GetUnitFlags() & droUNIT_HAS_GRAVLINK, 0u);
        unit.OnLevelStarted();
        EXPECT_EQ((unit.GetUnitFlags() & droUNIT_HAS_GRAVLINK) != 0, c.taken);
        EXPECT_EQ(unit.GetManipTarget(), c.taken ? static_cast<iaIACTOR*>(grappler) : nullptr);
        if (c.taken) {
            // With no enemy the link's throw goes along the unit's facing.
            unit.GetState().forward = m3dV{0.0f, 0.0f, 2.0f};
            gvlPUSH_INFO push;
            // The answer is written into push. The facing {0, 0, 2} has length 2 and the direction
            // comes back with z = 1, so it is normalised.
            weapon->Notify(gvlRequestPushEventId(), &push);
            EXPECT_NEAR(push.direction.z, 1.0f, 1e-5f);
            EXPECT_NEAR(push.direction.x * push.direction.x + push.direction.y * push.direction.y, 0.0f, 1e-6f);
        }
        weapon->ClearUser();
    }
}

}   // namespace

TEST_F(DroAiReactions, TheBodyAndTheStackHearWhenGravityChanges)
{
    // The factory is global, so the previous one is kept here and put back at the end of the test.
    const bhvGAME_FACTORY before = bhvGetGameFactory();
    bhvSetGameFactory([](int32_t kind, aiUNIT* unit) -> bhvBASE* {
        return kind == bhvPATH_KIND || kind == bhvSMART_KIND || kind == bhvHO_KIND ? new GRAVITY_BHV(unit) : nullptr;
    });
    struct CASE {
        const char* name;
        bool pumped;
        bool smartBody;   // the body has "gravity_change_smart"
        bool flagged;     // the change keeps the behaviours
        bool pathEnds;
        std::vector<std::string> leaving;
    };
    // The path ends only in the row with no flag set. "gravity__normal" is sent in all four rows,
    // while the return event is left out for a smart body and for a flagged change.
    const CASE cases[] = {
        {"plain", false, false, false, true, {"gravity__normal", "ai_body__normal_g_return"}},
        {"pumped", true, false, false, false, {"gravity__normal", "ai_body__normal_g_return"}},
        {"smart", false, true, false, false, {"gravity__normal"}},
        {"flagged", false, false, true, false, {"gravity__normal"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        droAI_UNIT& unit = Unit((std::string("t_notice_") + c.name).c_str(), kReactScript);
        auto* body = new NOTICE_BODY(&unit);
        // Replaces the body that Unit() made, so events are read through the local pointer and not
        // through m_body.
        unit.SetBody(body);
        if (c.smartBody)
            body->flags.push_back("gravity_change_smart");
        bhvPARAMS params;
        params.kind = bhvPATH_KIND;
        ASSERT_TRUE(m_stack->PushByParams(params, true, "walk"));
        params.kind = bhvSMART_KIND;
        ASSERT_TRUE(m_stack->PushByParams(params, true, "bench"));
        m_stack->Settle();
        // Gives the agent a target to lose: the plain case must drop it and the others must keep
        // it.
        unit.navAgent->SetMoveTarget(m3dV{4.0f, 0.0f, 0.0f}, 1.0f, false);

        unit.EnterZeroGravity();
        // The second entry in the same stay is announced as a hold, not as another start. Both
        // carry false because the unit is not in its cover behaviour.
        unit.EnterZeroGravity();
        EXPECT_EQ(body->events,
                  (std::vector<std::string>{"ai_body__zero_g_start false", "ai_body__zero_g_hold false"}));
        if (c.pumped)
            unit.OnGravlinkPump();
        // Cleared after the optional pump, so the list compared below holds only what leaving zero
        // gravity sends.
        body->events.clear();
        auto* walk = dynamic_cast<GRAVITY_BHV*>(m_stack->FindByKind(bhvPATH_KIND));
        ASSERT_NE(walk, nullptr);
        unit.LeaveZeroGravity(c.flagged);
        EXPECT_EQ(body->events, c.leaving);
        EXPECT_EQ(walk->IsOpen(), !c.pathEnds);
        if (c.pathEnds) {
            EXPECT_EQ(walk->Result(), bhvRESULT_TERMINATE) << "terminated, not failed";
            EXPECT_FALSE(unit.navAgent->HasMoveTarget()) << "the unit plans its moves anew";
        } else {
            // A flagged change does not reach the behaviour at all, so its count stays 0; the
            // pumped and smart cases are told once.
            EXPECT_EQ(walk->changes, c.flagged ? 0 : 1);
            EXPECT_TRUE(unit.navAgent->HasMoveTarget());
        }
        // Comes after the last use of walk, since settling and clearing may remove the behaviour
        // it points to.
        m_stack->Settle();
        m_stack->ForcedClear();
    }

    // A unit in its cover behaviour tells the body so as zero gravity starts.
    droAI_UNIT& covered = Unit("t_notice_cover", kReactScript);
    auto* body = new NOTICE_BODY(&covered);
    covered.SetBody(body);
    bhvPARAMS params;
    params.kind = bhvHO_KIND;
    ASSERT_TRUE(m_stack->PushByParams(params, true, "cover"));
    m_stack->Settle();
    covered.EnterZeroGravity();
    EXPECT_EQ(body->events, (std::vector<std::string>{"ai_body__zero_g_start true"}));
    bhvSetGameFactory(before);
}
