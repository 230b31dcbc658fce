// The unit table on "ai_brain": registered once with its member indices, a
// failing member stopping it, a script class's own function taking a
// native's place, the events raised by their indices (behaviour ends, the
// death report, strikes, battle changes, "OnInit"), and the behaviour-stack,
// enemy and navigation functions as scripts call them.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_game_info.h"
#include "engine/ai/ai_behav.h"
#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_perception.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_strike.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_unit_script.h"
#include "engine/ai/ai_wall_jump.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/attack/dmg_damage_ref.h"
#include "engine/attack/dmg_simple_damage_ref.h"
#include "engine/damage/dmg_damage.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_param_list.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/props/prop_game_info.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_func.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/ai/ai_behav_support.h"

namespace {

// Every handler appends "EVENT ARG;" to the script variable `log`.
constexpr const char* kLoggingScript = R"(subsystems { best = "FULL" }
#ssl_begin
var log : string
var asked : int
override OnBhvEnd(*)
  log := log + "OnBhvEnd " + bhv + ";"
end
override OnBhvEndSuccess(*)
  log := log + "OnBhvEndSuccess " + bhv + ";"
end
override OnBhvEndTerminate(*)
  log := log + "OnBhvEndTerminate " + bhv + ";"
end
override OnComplete
  log := log + "OnComplete;"
end
override OnKilledByPlayer(*)
  log := log + "OnKilledByPlayer " + name + ";"
end
override OnDeathDetailed(*)
  log := log + "OnDeathDetailed " + player_id + ";"
end
override OnStrikeStart(*)
  log := log + "OnStrikeStart " + strike_name + ";"
end
override OnMeleeStrike(*)
  log := log + "OnMeleeStrike " + strike_name + ";"
end
override OnBattleChanged(*)
  log := log + "OnBattleChanged " + isBattle + ";"
end
override OnInit
  log := log + "OnInit;"
end
override OnAlert(*)
  log := log + "OnAlert " + name + ";"
end
override OnEnemyDamaged(*)
  log := log + "OnEnemyDamaged " + killed + ";"
end
#ssl_end
)";

// A unit that records the movement commands it receives, one line each:
// the operation and its arguments as the callbacks passed them.
class MOVING_UNIT : public aiUNIT {
public:
    bool MoveToPoint(const char* wp, const char* bhv, const char* type, bool push) override
    {
        return Record("MoveToPoint " + Args({wp, bhv, type}) + (push ? " push" : " set"));
    }
    bool MoveToHO(const char* ho, const char* bhv, const char* type, bool push) override
    {
        return Record("MoveToHO " + Args({ho, bhv, type}) + (push ? " push" : " set"));
    }
    dsSTRING GetClosestPoint(const char* names, const char* separator) override
    {
        Record("GetClosestPoint " + Args({names, separator}));
        return dsSTRING("wp_b");
    }
    bool TryTeleportBehindPlr(float a, float b, float c, float d, const char* ns) override
    {
        return Record("TryTeleportBehindPlr " + std::to_string(int(a + b + c + d)) + " " + Args({ns}));
    }
    bool UseSmartObject(const char* obj, const char* bhv, const char* invite, bool push, const char* speed) override
    {
        return Record("UseSmartObject " + Args({obj, bhv, invite, speed}) + (push ? " push" : " set"));
    }
    bool UseTurret(const char* obj, const char* bhv, bool check, bool push) override
    {
        return Record("UseTurret " + Args({obj, bhv}) + (check ? " check" : " any") + (push ? " push" : " set"));
    }
    float GetDistToObj(iaIACTOR* object) const override
    {
        Record(std::string("GetDistToObj ") + (object == this ? "self" : object ? "other" : "null"));
        return 7.5f;
    }
    static std::string Args(std::initializer_list<const char*> texts)
    {
        std::string line;
        for (const char* t : texts)
            line += std::string(line.empty() ? "" : " ") + "'" + t + "'";
        return line;
    }
    bool Record(const std::string& line) const
    {
        calls.push_back(line);
        return true;
    }
    mutable std::vector<std::string> calls;
};

class AiUnitScript : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(aiRegisterUnitClasses());
        m_system = new aiSYSTEM();
        aiSetSystem(m_system);
        bhvSetGameFactory(&bhv_test::MakeTestBehaviour);
    }
    void TearDown() override
    {
        bhvSetGameFactory(nullptr);
        aiSetSystem(nullptr);
        delete m_system;
        EntityTest::TearDown();
    }
    // A started unit of a class on "ai_brain" (or the parent) made of the
    // text.
    aiUNIT& Unit(const char* cls, const char* text, const char* parent = "ai_brain")
    {
        Derive(cls, parent, text);
        auto* unit = dynamic_cast<aiUNIT*>(StartEntity(cls, cls));
        EXPECT_NE(unit, nullptr);
        unit->InitSubsystems();
        EXPECT_FALSE(unit->GetSslObj().IsNull());
        return *unit;
    }
    static std::string Log(const aiUNIT& unit)
    {
        dsDATA value;
        dsSTRING text;
        if (!unit.GetSslObj().GetVarByName(dsSTRID("log"), value).IsOk() || !value.GetString(text, dsCONV_EXPLICIT))
            return "<no log>";
        return text.CStr();
    }
    static void ClearLog(const aiUNIT& unit) { unit.GetSslObj().SetVarByName(dsSTRID("log"), dsDATA(dsSTRING(""))); }
    // The script function called on the unit's script object.
    static dsDATA Call(const aiUNIT& unit, const char* name, std::initializer_list<dsDATA> arguments = {})
    {
        dsDATA values[4];
        int count = 0;
        for (const dsDATA& a : arguments)
            values[count++] = a;
        dsDATA result;
        EXPECT_TRUE(unit.GetSslObj().CallFuncByName(dsSTRID(name), values, count, &result).IsOk()) << name;
        return result;
    }
    static std::string Text(const dsDATA& value)
    {
        dsSTRING text;
        return value.GetString(text, dsCONV_EXPLICIT) ? text.CStr() : "<not text>";
    }
    static dsDATA Float(float value)
    {
        dsDATA data;
        data.AssignFloat(value);
        return data;
    }
    static bhvSTACK& Stack(aiUNIT& unit) { return static_cast<bhvSTACK&>(*unit.GetSubsystems().best); }

    aiSYSTEM* m_system = nullptr;
};

TEST_F(AiUnitScript, TheTableRegistersOnceAndKeepsItsIndices)
{
    auto* brain = dynamic_cast<aiBRAIN_DESC*>(Desc("ai_brain"));
    ASSERT_NE(brain, nullptr);
    ASSERT_TRUE(brain->RegisterScriptMethods());
    const sslCLASS_REF cls = brain->GetClass();
    const int members = cls.GetMemberCount();
    EXPECT_TRUE(brain->RegisterScriptMethods());
    EXPECT_EQ(cls.GetMemberCount(), members);
    for (int32_t event = 0; event < aiEVENT_COUNT; ++event) {
        const int index = brain->GetEventIndex(event);
        EXPECT_EQ(cls.GetMemberKind(index), MK_EVENT) << aiUnitEventName(event);
        EXPECT_EQ(cls.Get()->GetMemberName(index), dsSTRID(aiUnitEventName(event)));
    }
    EXPECT_EQ(cls.Get()->GetMemberName(brain->GetFunctionIndex(aiFUNC_GET_BHV)), dsSTRID("GetBHV"));
    EXPECT_EQ(cls.GetMemberKind(brain->GetFunctionIndex(aiFUNC_SET_BHV_ON_EMPTY_STACK)), MK_CB_FUNC);
    // Each row is a member; the folded families follow.
    for (int32_t i = 0; i < aiUnitTableRowCount(); ++i) {
        const std::string signature = aiUnitTableRow(i).signature;
        const std::string name = signature.substr(0, signature.find('('));
        EXPECT_GE(cls.FindMember(dsSTRID(name.c_str())), 0) << signature;
    }
    for (const char* name : {"JoinGroup", "HLB_KeepPos", "DbgStrike", "OnExStarted"})
        EXPECT_GE(cls.FindMember(dsSTRID(name)), 0) << name;
    EXPECT_EQ(aiUnitEventOf("OnStuckWait"), aiEVENT_ON_STUCK_WAIT);
    EXPECT_EQ(aiUnitEventOf("OnDestroy"), -1);
}

// The unit table by name: its 25 events and 123 functions, each registered
// as its kind; the behaviours' own functions are functions of the class too.
TEST_F(AiUnitScript, TheUnitTableHoldsItsEventsAndFunctionsByName)
{
    auto* brain = dynamic_cast<aiBRAIN_DESC*>(Desc("ai_brain"));
    ASSERT_NE(brain, nullptr);
    ASSERT_TRUE(brain->RegisterScriptMethods());
    const sslCLASS_REF cls = brain->GetClass();
    const char* const events[] = {
        "OnBhvEnd",      "OnBhvEndFailed", "OnBhvEndSuccess",  "OnBhvEndTerminate", "OnAlert",
        "OnEnemySeen",   "OnReload",       "OnInit",           "OnWounded",         "OnSmtDeath",
        "OnTowerMan",    "OnComplete",     "OnKilledByPlayer", "OnDeathDetailed",   "OnBattleChanged",
        "OnEnter",       "OnLeave",        "OnReach",          "OnEnterHO",         "OnLeaveHO",
        "OnStrikeStart", "OnMeleeStrike",  "OnStrikeEnd",      "OnEnemyDamaged",    "OnStuckWait",
    };
    const char* const functions[] = {
        "OnCreate",
        "OnDestroy",
        "OnFrameBegin",
        "OnDbgOut",
        "DropWeapon",
        "SetEnemy",
        "EndEnemy",
        "EndEnemySoft",
        "GetEnemy",
        "IsEnemyType",
        "SetAim",
        "EndAim",
        "GetAim",
        "SetSenses",
        "Alert",
        "ResetAlerts",
        "SetSniperVision",
        "SetApproach",
        "EndApproach",
        "ForceWar",
        "ForcePeace",
        "AutoBattle",
        "ShootNow",
        "EnableStrike",
        "DisableStrike",
        "LockStrike",
        "CancelCurStrike",
        "DbgStrike",
        "SetWpn",
        "SetSpreadAngle",
        "SetDamageCurve",
        "AIGetCurWeaponClassName",
        "SetContourShootingDist",
        "HasAnyAvailableStrike",
        "IsLive",
        "SetPar",
        "GetFloat",
        "SetFloat",
        "GetBool",
        "GetInt",
        "GetString",
        "GetNameSpawnedFrom",
        "GetSpawnDomName",
        "GetSpawnDomArea",
        "SetViewUpCurve",
        "CalcReticleDanger",
        "SetTimer",
        "KillTimer",
        "OnTimer",
        "EnemyResetMovementDist",
        "EnemyGetMovementDist",
        "ThrowWeaponsAndItems",
        "LockEnemy",
        "SpareEnemy",
        "Exclaim",
        "OnExStarted",
        "OnExPlayed",
        "OnExCancelled",
        "FindExPartner",
        "SetNavSys",
        "GetNavSys",
        "MoveToPoint",
        "MoveToHO",
        "MoveToNavSys",
        "HasHOInNavSys",
        "ForgetStuck",
        "IsObjectReachable",
        "GetDistToObj",
        "GetDistToWP",
        "GetClosestPoint",
        "GetPathRemain",
        "GetDistPlayerToPathEnd",
        "TryTeleportBehindPlr",
        "SetForceSpeed",
        "EndForceSpeed",
        "UseSmartObject",
        "UseSmartObjectInstant",
        "AttachBodyToSmtObj",
        "UseTurret",
        "FindBestTurret",
        "UseSmartIdleInstant",
        "SetBHV",
        "PushBHV",
        "PushSHOOT",
        "GetBHV",
        "GetMajorBHVType",
        "SetBHVOnEmptyStack",
        "CallBhvFuncOnce",
        "CancelBHVByNameAndStackAbove",
        "FailBHVByNameAndStackAbove",
        "JoinGroup",
        "LeaveGroup",
        "HaveGroup",
        "GetGroup",
        "SetInterest",
        "EndInterest",
        "GetTeamName",
        "SetTeamName",
        "CountMyNeutralsAroundMe",
        "CountMyNeutralsAroundEnemy",
        "tDo",
        "tDoWait",
        "tNDo",
        "tNDoWait",
        "tClear",
        "tWaitBHV",
        "tWait",
        "tLock",
        "tUnlock",
        "tSetAFCount",
        "tSetAFDelay",
        "tEnableForceAF",
        "TestParam2AI",
        "TestParamFromAI",
        "QOT_Reset",
        "QOT_Put",
        "QOT_GetFront",
        "QOT_ClearFront",
        "QOT_Size",
        "QOT_IsEmpty",
        "AvoidGrenade",
        "AvoidBonfire",
        "AvoidTimedBomb",
    };
    const char* const behaviours[] = {
        "HO_Cover",         "SHOOT_Cover",           "HLB_SelectWP", "MEL_KeepPos", "SMART_AnimExitEvent",
        "PATH_IsImportant", "HOSPEC_ForceBlindShoot"};
    EXPECT_EQ(std::size(events), 25u);
    EXPECT_EQ(std::size(functions), 123u);
    const auto kindOf = [&](const char* name) {
        const int index = cls.FindMember(dsSTRID(name));
        return index < 0 ? -1 : int(cls.GetMemberKind(index));
    };
    for (const char* name : events)
        EXPECT_EQ(kindOf(name), int(MK_EVENT)) << name;
    for (const char* name : functions)
        EXPECT_EQ(kindOf(name), int(MK_CB_FUNC)) << name;
    for (const char* name : behaviours)
        EXPECT_EQ(kindOf(name), int(MK_CB_FUNC)) << name;
    // The behaviours' functions come before the table's first event.
    EXPECT_LT(cls.FindMember(dsSTRID("HO_Cover")), brain->GetEventIndex(aiEVENT_ON_BHV_END));
}

// The start parses every registry, the behaviour types' among them, before
// the level's unit classes bind their tables: a class derived from another
// unit class still reaches every behaviour family's functions, from its
// script and by name.
TEST_F(AiUnitScript, ADerivedUnitClassReachesTheBehaviourFamiliesFunctions)
{
    RegisterDescriptorTypes();
    bhvRegistry().ParseAll();
    Derive("t_guard", "ai_brain", "subsystems { best = \"FULL\" }\n");
    aiUNIT& soldier = Unit("t_soldier", R"(subsystems { best = "FULL" }
#ssl_begin
func Aimed : bool
  return SHOOT_AimedShoot(1.0)
end
func Kept : bool
  return HLB_KeepPos(false)
end
#ssl_end
)",
                           "t_guard");
    // No shoot or fight behaviour runs: both answer false.
    EXPECT_FALSE(Call(soldier, "Aimed").AsBool());
    EXPECT_FALSE(Call(soldier, "Kept").AsBool());
    const sslCLASS_REF cls = soldier.GetSslObj().GetClass();
    for (const char* name : {"PATH_IsImportant", "HOSPEC_ForceBlindShoot", "SHOOT_AimedShoot", "HO_Cover",
                             "SMART_AnimExitEvent", "HLB_KeepPos", "MEL_KeepPos"}) {
        const int index = cls.FindMember(dsSTRID(name));
        ASSERT_GE(index, 0) << name;
        EXPECT_EQ(cls.GetMemberKind(index), MK_CB_FUNC) << name;
    }
}

// A description whose unit class already holds a member of the name (by
// default "OnComplete") when the unit table starts (its second class build
// is the table's): that row fails.
class CLASHING_DESC : public aiBRAIN_DESC {
public:
    explicit CLASHING_DESC(const char* clash = "OnComplete()") : m_clash(clash) {}
    bool BuildClass(bool argument, bool force) override
    {
        const bool built = aiBRAIN_DESC::BuildClass(argument, force);
        if (++builds == 2)
            GetClass().AddEvent(m_clash, "", nullptr);
        return built;
    }
    int builds = 0;

private:
    const char* m_clash;
};

TEST_F(AiUnitScript, AFailingMemberStopsTheTableThere)
{
    dsREF_PTR<CLASHING_DESC> desc(new CLASHING_DESC());
    EXPECT_FALSE(desc->RegisterScriptMethods());
    ASSERT_EQ(desc->builds, 2);
    const sslCLASS_REF cls = desc->GetClass();
    EXPECT_GE(cls.FindMember(dsSTRID("OnTowerMan")), 0);
    EXPECT_GE(desc->GetEventIndex(aiEVENT_ON_TOWER_MAN), 0);
    for (const char* later : {"OnKilledByPlayer", "OnStuckWait", "GetBHV", "JoinGroup"})
        EXPECT_LT(cls.FindMember(dsSTRID(later)), 0) << later;
    EXPECT_EQ(desc->GetEventIndex(aiEVENT_ON_STUCK_WAIT), -1);
    // The flag stays set: a second call adds nothing.
    EXPECT_TRUE(desc->RegisterScriptMethods());
    EXPECT_LT(cls.FindMember(dsSTRID("GetBHV")), 0);
}

TEST_F(AiUnitScript, FunctionsBeforeAFailingOneStayCallable)
{
    dsREF_PTR<CLASHING_DESC> desc(new CLASHING_DESC("GetBHV()"));
    EXPECT_FALSE(desc->RegisterScriptMethods());
    const sslCLASS_REF cls = desc->GetClass();
    for (const char* later : {"GetMajorBHVType", "CancelBHVByNameAndStackAbove", "JoinGroup"})
        EXPECT_LT(cls.FindMember(dsSTRID(later)), 0) << later;
    // The behaviours' own functions come before the table.
    EXPECT_GE(cls.FindMember(dsSTRID("HLB_KeepPos")), 0);
    EXPECT_EQ(desc->GetFunctionIndex(aiFUNC_SET_BHV_ON_EMPTY_STACK), -1);
    // An object of the class over a bare unit: the earlier functions run.
    aiUNIT bare;
    const sslOBJ_REF object = sslGetSystem()->CreateObject(cls, "t_clash", static_cast<iaIACTOR*>(&bare));
    ASSERT_FALSE(object.IsNull());
    dsDATA name(dsSTRING("wp_a"));
    dsDATA result;
    ASSERT_TRUE(object.CallFuncByName(dsSTRID("GetDistToWP"), &name, 1, &result).IsOk());
    EXPECT_FLOAT_EQ(result.AsFloat(), 2000000.0f);
    ASSERT_TRUE(object.CallFuncByName(dsSTRID("GetNavSys"), nullptr, 0, &result).IsOk());
    EXPECT_EQ(Text(result), "");
}

TEST_F(AiUnitScript, AScriptClassAnswersForTheEmptyStack)
{
    aiUNIT& own = Unit("t_own", R"(subsystems { best = "FULL" }
#ssl_begin
var asked : int
override func SetBHVOnEmptyStack
  asked := asked + 1
  return false
end
#ssl_end
)");
    aiUNIT& plain = Unit("t_plain", kLoggingScript);
    dsDATA asked;
    ASSERT_TRUE(own.GetSslObj().GetVarByName(dsSTRID("asked"), asked).IsOk());
    const int before = asked.AsInt();
    Stack(own).SetDefault();
    ASSERT_TRUE(own.GetSslObj().GetVarByName(dsSTRID("asked"), asked).IsOk());
    EXPECT_EQ(asked.AsInt(), before + 1);
    EXPECT_TRUE(own.CallScriptFunc(aiFUNC_SET_BHV_ON_EMPTY_STACK, nullptr, 0, nullptr));
    // The native answer is false, and STAY fills the stack either way.
    EXPECT_FALSE(plain.CallScriptBool(aiFUNC_SET_BHV_ON_EMPTY_STACK));
    Stack(plain).SetDefault();
    Stack(plain).Settle();
    ASSERT_NE(Stack(plain).Top(), nullptr);
    EXPECT_EQ(Stack(plain).Top()->kind, bhvSTAY_KIND);
    // Without a script object nothing is called.
    aiUNIT bare;
    EXPECT_FALSE(bare.CallScriptFunc(aiFUNC_GET_BHV, nullptr, 0, nullptr));
    bare.RaiseEvent(aiEVENT_ON_REACH, 0, nullptr);
}

// The script's own timers and the exclamation hooks reach a unit script
// class's functions of those names through the table; a class without them
// gets the natives, which do nothing.
TEST_F(AiUnitScript, AScriptClassReceivesItsTimersAndExclamationHooks)
{
    aiUNIT& own = Unit("t_hooks", R"(subsystems { best = "FULL" }
#ssl_begin
var log : string
override func OnTimer
  log := log + "OnTimer " + timerID + ";"
end
override func OnExStarted
  log := log + "OnExStarted " + name + " " + duration + ";"
end
override func OnExPlayed
  log := log + "OnExPlayed " + name + ";"
end
override func OnExCancelled
  log := log + "OnExCancelled " + name + ";"
end
#ssl_end
)");
    ClearLog(own);
    const int32_t id = own.SetTimer(0.0f, false);
    dsVECTOR<aiFIRED_TIMER> fired;
    own.AdvanceTimers(0.1f);
    own.CollectFiredTimers(fired);
    own.DispatchTimers(fired);
    EXPECT_EQ(Log(own), "OnTimer " + std::to_string(id) + ";");
    ClearLog(own);
    dsDATA started[2] = {dsDATA(dsSTRING("alarm")), Float(2.0f)};
    EXPECT_TRUE(own.CallScriptFunc(aiFUNC_ON_EX_STARTED, started, 2, nullptr));
    dsDATA name(dsSTRING("alarm"));
    EXPECT_TRUE(own.CallScriptFunc(aiFUNC_ON_EX_PLAYED, &name, 1, nullptr));
    EXPECT_TRUE(own.CallScriptFunc(aiFUNC_ON_EX_CANCELLED, &name, 1, nullptr));
    EXPECT_EQ(Log(own), "OnExStarted alarm 2.000000;OnExPlayed alarm;OnExCancelled alarm;");

    aiUNIT& plain = Unit("t_plain_hooks", kLoggingScript);
    ClearLog(plain);
    EXPECT_TRUE(plain.CallScriptFunc(aiFUNC_ON_EX_PLAYED, &name, 1, nullptr));
    plain.SetTimer(0.0f, false);
    fired.Clear();
    plain.AdvanceTimers(0.1f);
    plain.CollectFiredTimers(fired);
    plain.DispatchTimers(fired);
    EXPECT_EQ(Log(plain), "");
}

TEST_F(AiUnitScript, TheStartRaisesOnInitUnlessTheShellMarksAQuietStart)
{
    aiUNIT& unit = Unit("t_init", kLoggingScript);
    ClearLog(unit);
    Stack(unit).Reset();
    EXPECT_EQ(Log(unit), "OnInit;");
    ClearLog(unit);
    apSetState(APP_QUIET_UNIT_START);
    Stack(unit).Reset();
    EXPECT_EQ(Log(unit), "");
    apClearState(APP_QUIET_UNIT_START);
}

TEST_F(AiUnitScript, EndReportsAndTheDeathRaiseInOrderOnce)
{
    aiUNIT& unit = Unit("t_events", kLoggingScript);
    ClearLog(unit);
    unit.RaiseEventWithName(aiEVENT_ON_BHV_END, bhvNO_SCRIPT);
    unit.RaiseEventWithName(aiEVENT_ON_BHV_END, "");
    unit.RaiseEventWithName(aiEVENT_ON_BHV_END, "walk");
    unit.RaiseEvent(aiEVENT_ON_REACH, 0, nullptr);   // no handler: nothing, no error
    EXPECT_EQ(Log(unit), "OnBhvEnd walk;");

    ClearLog(unit);
    EXPECT_TRUE(aiReportEnd(unit, "bullet", nullptr));
    EXPECT_EQ(Log(unit), "OnComplete;");

    aiUNIT& shot = Unit("t_shot", kLoggingScript);
    ClearLog(shot);
    shot.GetState().conditionFlags |= aiFLAG_KILLED_BY_PLAYER;
    const sslOBJ_REF shooter = unit.GetSslObj();
    EXPECT_TRUE(aiReportEnd(shot, "bullet", &shooter, 1));
    EXPECT_EQ(Log(shot), "OnKilledByPlayer bullet;OnComplete;OnDeathDetailed 1;");
    EXPECT_FALSE(aiReportEnd(shot, "bullet", &shooter, 1));
    EXPECT_EQ(Log(shot), "OnKilledByPlayer bullet;OnComplete;OnDeathDetailed 1;");

    ClearLog(unit);
    aiStrikeStarted(unit, dsSTRID("slash"), true);
    aiStrikeStarted(unit, dsSTRID("burst"), false);
    EXPECT_EQ(Log(unit), "OnMeleeStrike slash;OnStrikeStart slash;OnStrikeStart burst;");

    ClearLog(unit);
    Call(unit, "ForceWar");
    Call(unit, "ForceWar");
    Call(unit, "AutoBattle");
    EXPECT_TRUE(unit.GetState().switchFlags & aiSWITCH_IN_BATTLE);
    Call(unit, "ForcePeace");
    EXPECT_EQ(Log(unit), "OnBattleChanged true;OnBattleChanged false;");
}

// The death report hands the script the killing damage under the damage
// library's script type.
constexpr const char* kDeathScript = R"(subsystems { best = "FULL" }
#ssl_begin
var log : string
override OnDeathDetailed(*)
  log := "OnDeathDetailed " + dmg.Type() + " " + dmg.amount + " " + player_id
end
#ssl_end
)";

TEST_F(AiUnitScript, TheDeathReportHandsTheScriptTheKillingDamage)
{
    atkRegisterDamageScriptTypes();
    aiUNIT& shot = Unit("t_detailed", kDeathScript);
    auto* brain = dynamic_cast<const aiBRAIN_DESC*>(shot.GetDesc());
    ASSERT_NE(brain, nullptr);
    const sslMEMBER* event = brain->GetClass().Get()->GetMember(brain->GetEventIndex(aiEVENT_ON_DEATH_DETAILED));
    ASSERT_TRUE(event && event->handler && event->handler->desc);
    EXPECT_EQ(event->handler->desc->GetParam(0).type, &dmgGetRefSimpleDamageType());

    shot.GetState().conditionFlags |= aiFLAG_KILLED_BY_PLAYER;
    dmgSIMPLE_DAMAGE damage;
    damage.amount = 35.0f;
    const dsDATA value = dmgMakeSimpleDamageValue(damage);
    EXPECT_TRUE(aiReportEnd(shot, "bullet", nullptr, 2, &value));
    EXPECT_EQ(Log(shot), "OnDeathDetailed default 35.000000 2");
}

TEST_F(AiUnitScript, TheStackFunctionsAsScriptsCallThem)
{
    aiUNIT& unit = Unit("t_stack", kLoggingScript);
    bhvSTACK& stack = Stack(unit);
    stack.Reset();
    ASSERT_NE(stack.Top(), nullptr);
    // The default STAY carries no script name.
    EXPECT_STREQ(stack.Top()->GetName(), bhvNO_SCRIPT);
    EXPECT_EQ(Text(Call(unit, "GetBHV")), "");
    const std::string bottom = stack.Top()->Tag();

    // An unnamed background SHOOT over it: the major one still names the type.
    EXPECT_TRUE(Call(unit, "PushSHOOT").AsBool());
    stack.Settle();
    ASSERT_NE(stack.Top(), nullptr);
    EXPECT_EQ(stack.Top()->kind, bhvSHOOT_KIND);
    EXPECT_FALSE(stack.Top()->IsMajor());
    EXPECT_EQ(Text(Call(unit, "GetMajorBHVType")), bottom);
    EXPECT_FALSE(Call(unit, "CancelBHVByNameAndStackAbove", {dsDATA(dsSTRING("nobody"))}).AsBool());
    EXPECT_FALSE(Call(unit, "FailBHVByNameAndStackAbove", {dsDATA(dsSTRING("nobody"))}).AsBool());
    ClearLog(unit);
    stack.Top()->Finish();
    stack.Settle();
    EXPECT_EQ(Log(unit), "");   // a background behaviour reports no end

    // A dead unit takes no SetBHV.
    bhvBASE* before = stack.Top();
    unit.GetState().conditionFlags |= aiFLAG_DEAD;
    Call(unit, "SetBHV", {dsDATA(dsSTRING("stay"))});
    stack.Settle();
    EXPECT_EQ(stack.Top(), before);
    unit.GetState().conditionFlags &= ~aiFLAG_DEAD;
}

TEST_F(AiUnitScript, EnemyAndNavigationQueriesOfAnEmptyWorld)
{
    aiUNIT& unit = Unit("t_query", kLoggingScript);
    EXPECT_FALSE(Call(unit, "IsEnemyType", {dsDATA(dsSTRING("player"))}).AsBool());
    EXPECT_EQ(Text(Call(unit, "GetNavSys")), "");
    ClearLog(unit);
    Call(unit, "SetNavSys", {dsDATA(dsSTRING("nowhere"))});
    EXPECT_EQ(Text(Call(unit, "GetNavSys")), "");
    EXPECT_EQ(Log(unit), "");
    EXPECT_EQ(Text(Call(unit, "GetAim")), "");
}

// The state queries, timers and queue as scripts call them: a live unit,
// timer ids from 0, a queue that hands back what was put and then nothing.
TEST_F(AiUnitScript, StateQueriesTimersAndTheQueueAsScriptsCallThem)
{
    aiUNIT& unit = Unit("t_state", kLoggingScript);
    EXPECT_TRUE(Call(unit, "IsLive").AsBool());
    EXPECT_FALSE(Call(unit, "GetBool", {dsDATA(dsSTRING("IS_WAR"))}).AsBool() &&
                 Call(unit, "GetBool", {dsDATA(dsSTRING("IS_PEACE"))}).AsBool());
    Call(unit, "SetFloat", {dsDATA(dsSTRING("HEALTH")), Float(5.0f)});   // no effect, no failure
    const int first = Call(unit, "SetTimer", {Float(0.5f), dsDATA(true)}).AsInt();
    const int second = Call(unit, "SetTimer", {Float(1.0f)}).AsInt();
    EXPECT_EQ(second, first + 1);
    Call(unit, "KillTimer", {dsDATA(first)});

    EXPECT_TRUE(Call(unit, "QOT_IsEmpty").AsBool());
    dsVECTOR_PARAM_LIST::REF list = dsVECTOR_PARAM_LIST::REF::Create();
    dsDATA put;
    put.AssignTyped(&dsGetRefParamListType(), &list);
    Call(unit, "QOT_Put", {put});
    EXPECT_EQ(Call(unit, "QOT_Size").AsInt(), 1);
    EXPECT_EQ(dsDataToParams(Call(unit, "QOT_GetFront")).Get(), list.Get());
    Call(unit, "QOT_ClearFront");
    EXPECT_TRUE(Call(unit, "QOT_IsEmpty").AsBool());
    EXPECT_NE(dsDataToParams(Call(unit, "QOT_GetFront")).Get(), nullptr);   // an empty list, never none
}

TEST_F(AiUnitScript, AWallJumpAndTheWallEntryGoThroughTheirInstalledSendersOnly)
{
    aiUNIT& unit = Unit("t_jumper", kLoggingScript);
    const auto text = [](const char* t) { return dsDATA(dsSTRING(t)); };
    static std::string sent;
    static entENTITY* jumper = nullptr;
    sent.clear();
    EXPECT_FALSE(Call(unit, "WlnJumpToHO", {text("wall_b")}).AsBool());   // no sender
    aiSetWallJumpSender([](entENTITY& who, const char* name) {
        sent = name;
        jumper = &who;
        return sent == "wall_b";
    });
    EXPECT_TRUE(Call(unit, "WlnJumpToHO", {text("wall_b")}).AsBool());
    EXPECT_EQ(jumper, &unit);
    EXPECT_FALSE(Call(unit, "WlnJumpToHO", {text("wall_c")}).AsBool());
    EXPECT_FALSE(Call(unit, "WlnJumpToHO", {text("")}).AsBool());
    EXPECT_EQ(sent, "wall_c");   // an empty name never reaches it
    aiSetWallJumpSender(nullptr);
    // The zero-gravity cover entry likewise: refused without its sender,
    // else the sender's answer for the unit.
    static entENTITY* enterer = nullptr;
    static bool enters = false;
    EXPECT_FALSE(Call(unit, "WlnEnterHO", {}).AsBool());
    aiSetWallEnterSender([](entENTITY& who) {
        enterer = &who;
        return enters;
    });
    EXPECT_FALSE(Call(unit, "WlnEnterHO", {}).AsBool());
    EXPECT_EQ(enterer, &unit);
    enters = true;
    EXPECT_TRUE(Call(unit, "WlnEnterHO", {}).AsBool());
    aiSetWallEnterSender(nullptr);
}

TEST_F(AiUnitScript, MovementFunctionsPassTheirArgumentsAndDefaults)
{
    static dsCLASS_MASK moverMask;
    ASSERT_NE(BrandRegisterKindClass(brand, "t_mover_kind", "ai_brain", &BrandCreateDesc<aiBRAIN_DESC>,
                                     &BrandCopyDesc<aiBRAIN_DESC>, &iaCreateActorObject<MOVING_UNIT>, moverMask,
                                     &aiBRAIN_DESC::ClassMask()),
              nullptr);
    auto* unit = dynamic_cast<MOVING_UNIT*>(&Unit("t_mover", kLoggingScript, "t_mover_kind"));
    ASSERT_NE(unit, nullptr);
    const auto text = [](const char* t) { return dsDATA(dsSTRING(t)); };
    ClearLog(*unit);
    struct CASE {
        const char* function;
        std::vector<dsDATA> arguments;
        const char* call;
    };
    const CASE cases[] = {
        {"MoveToPoint", {text("wp_c")}, "MoveToPoint 'wp_c' '' 'AUTO' set"},
        {"MoveToPoint",
         {text("wp_c"), text("walk"), text("RUN"), dsDATA(true)},
         "MoveToPoint 'wp_c' 'walk' 'RUN' push"},
        {"MoveToHO", {text("ho_1"), text("cover")}, "MoveToHO 'ho_1' 'cover' 'AUTO' set"},
        {"GetClosestPoint", {text("wp_a,wp_b")}, "GetClosestPoint 'wp_a,wp_b' ','"},
        {"TryTeleportBehindPlr", {Float(1.0f), Float(2.0f), Float(3.0f), Float(4.0f)}, "TryTeleportBehindPlr 10 ''"},
        {"UseSmartObject", {text("bench")}, "UseSmartObject 'bench' '' '' 'AUTO' set"},
        {"UseTurret", {text("mg"), text("shoot")}, "UseTurret 'mg' 'shoot' check set"},
    };
    for (const CASE& c : cases) {
        unit->calls.clear();
        dsDATA values[5];
        int count = 0;
        for (const dsDATA& a : c.arguments)
            values[count++] = a;
        dsDATA result;
        ASSERT_TRUE(unit->GetSslObj().CallFuncByName(dsSTRID(c.function), values, count, &result).IsOk()) << c.function;
        ASSERT_EQ(unit->calls.size(), 1u) << c.function;
        EXPECT_EQ(unit->calls[0], c.call);
    }
    EXPECT_EQ(Text(Call(*unit, "GetClosestPoint", {text("wp_a,wp_b"), text(";")})), "wp_b");
    // An object argument reaches the operation as its native owner.
    dsDATA self;
    dsDataFromObjectRef(self, unit->GetSslObj());
    unit->calls.clear();
    EXPECT_FLOAT_EQ(Call(*unit, "GetDistToObj", {self}).AsFloat(), 7.5f);
    dsDATA none;
    dsDataFromObjectRef(none, sslOBJ_REF());
    EXPECT_FLOAT_EQ(Call(*unit, "GetDistToObj", {none}).AsFloat(), 7.5f);
    EXPECT_EQ(unit->calls, (std::vector<std::string>{"GetDistToObj self", "GetDistToObj null"}));
    EXPECT_EQ(Log(*unit), "");

    // The plain unit refuses what it cannot do yet: no move is reported.
    aiUNIT& plain = Unit("t_plain_mover", kLoggingScript);
    ClearLog(plain);
    EXPECT_FALSE(Call(plain, "MoveToPoint", {text("wp_c")}).AsBool());
    EXPECT_FLOAT_EQ(Call(plain, "GetDistToWP", {text("wp_c")}).AsFloat(), 2000000.0f);
    EXPECT_FLOAT_EQ(Call(plain, "GetPathRemain").AsFloat(), -1.0f);
    EXPECT_EQ(Text(Call(plain, "FindBestTurret", {Float(0.0f), dsDATA(true)})), "");
    EXPECT_EQ(Log(plain), "");
}

TEST_F(AiUnitScript, AutoNavigationFollowsTheClassAbilities)
{
    struct CASE {
        const char* cls;
        const char* abilities;
        bool hasSystem;   // the unit holds system 3 before the call
        bool autoAfter;
    };
    const CASE cases[] = {
        {"t_ns_off", "useNS = false", false, false},
        {"t_ns_off_held", "useNS = false", true, false},
        {"t_ns_stay", "abilRelocalize = false", true, false},
        {"t_ns_stay_free", "abilRelocalize = false", false, true},
        {"t_ns_free", "", true, true},
    };
    for (const CASE& c : cases) {
        const std::string text =
            std::string("subsystems { best = \"FULL\" }\nAI { abilities { ") + c.abilities + " } }\n";
        aiUNIT& unit = Unit(c.cls, text.c_str());
        aiGOAL& goal = *unit.GetSubsystems().goal;
        goal.SetNavSys(c.hasSystem ? 3 : -1);
        Call(unit, "SetNavSys", {dsDATA(dsSTRING("AUTO"))});
        EXPECT_EQ(goal.IsAutoNavSys(), c.autoAfter) << c.cls;
        EXPECT_EQ(goal.NavSys(), c.autoAfter ? -1 : (c.hasSystem ? 3 : -1)) << c.cls;
    }
}

TEST_F(AiUnitScript, AnAlertOutsideTheListRaisesNothing)
{
    // Full alerts, which take every kind of the list.
    std::string text = kLoggingScript;
    text.replace(0, text.find('\n'), "subsystems { best = \"FULL\"; isa = \"FULL\" }");
    aiUNIT& unit = Unit("t_alert", text.c_str());
    ClearLog(unit);
    EXPECT_FALSE(unit.OnAlert("GRAVLINK"));
    EXPECT_FALSE(unit.OnAlert(""));
    EXPECT_EQ(Log(unit), "");
    EXPECT_TRUE(unit.OnAlert("HEAR"));
    EXPECT_EQ(Log(unit), "OnAlert HEAR;");
}

TEST_F(AiUnitScript, TheReticleDangerByTheMissAndTheTwoTests)
{
    struct CASE {
        float miss;
        bool aimedAt, seen;
        float danger;
    };
    for (const CASE& c : {CASE{1.0f, true, true, 100.0f}, CASE{1.5f, true, true, 100.0f},
                          CASE{2.75f, true, true, 70.0f}, CASE{4.0f, true, true, 40.0f}, CASE{4.5f, true, false, 40.0f},
                          CASE{5.0f, true, true, 0.0f}, CASE{1.0f, false, false, 0.0f}, CASE{3.0f, false, true, 24.0f}})
        EXPECT_NEAR(aiReticleDanger(c.miss, c.aimedAt, c.seen), c.danger, 1e-4f) << c.miss;
    // Without an enemy there is no danger, and the enemy has not moved.
    aiUNIT& unit = Unit("t_reticle", kLoggingScript);
    unit.GetState().reticleMiss = 1.0f;
    EXPECT_FLOAT_EQ(Call(unit, "CalcReticleDanger").AsFloat(), 0.0f);
    Call(unit, "EnemyResetMovementDist");
    EXPECT_FLOAT_EQ(Call(unit, "EnemyGetMovementDist").AsFloat(), 0.0f);
}

TEST_F(AiUnitScript, TheEnemyDamageReportIsSilentBelowTheThresholdUnlessSomethingWasKilled)
{
    ASSERT_TRUE(propRegisterSyncable());
    ASSERT_TRUE(propRegisterGameInfo());
    gsTEAMS::Get().Clear();
    for (const char* team : {"RED", "BLUE"})
        gsTEAMS::Get().AddTeam(dsSTRID(team));
    gsTEAMS::Get().SetRelation(dsSTRID("RED"), dsSTRID("BLUE"), gsTEAM_ENEMY);
    Derive("t_raider", "entity", "properties {\n info { type = \"game_info\"; teamID = \"RED\" }\n}\n");
    std::string text = kLoggingScript;
    text.insert(text.find('\n') + 1,
                "minEnemyDamaged = 100\nproperties {\n info { type = \"game_info\"; teamID = \"BLUE\" }\n}\n");
    aiUNIT& unit = Unit("t_damager", text.c_str());
    auto* perception = dynamic_cast<aiPERCEPTION*>(unit.GetSubsystems().perc.Get());
    ASSERT_NE(perception, nullptr);
    entENTITY* raider = StartEntity("t_raider", "raider");
    ASSERT_NE(raider, nullptr);
    ClearLog(unit);
    perception->DamageDealt(raider, 60.0f, false);
    perception->Update(0.0f);
    EXPECT_EQ(Log(unit), "");
    perception->DamageDealt(raider, 1.0f, true);   // below the threshold, but a kill
    perception->Update(0.0f);
    EXPECT_EQ(Log(unit), "OnEnemyDamaged 1;");
    ClearLog(unit);
    perception->DamageDealt(raider, 100.0f, false);
    perception->Update(0.0f);
    EXPECT_EQ(Log(unit), "OnEnemyDamaged 0;");
    // What it counts are the hits the health properties report it dealt.
    ClearLog(unit);
    unit.OnHitReport(raider, dmgDAMAGE(nullptr, 1.0f), true);
    perception->Update(0.0f);
    EXPECT_EQ(Log(unit), "OnEnemyDamaged 1;");
    unit.GetSubsystems().Clear();
    gsTEAMS::Get().Clear();
}

}   // namespace
