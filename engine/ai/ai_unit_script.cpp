// The AI unit's script functions and events: the unit's own members of its
// class's script class.
#include "engine/ai/ai_bhv_hlb.h"
#include "engine/ai/ai_bhv_ho.h"
#include "engine/ai/ai_bhv_ho_spec_move.h"
#include "engine/ai/ai_bhv_melee.h"
#include "engine/ai/ai_bhv_shoot.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_exclamations.h"
#include "engine/ai/ai_grp_manager.h"
#include "engine/ai/ai_strike.h"
#include "engine/ai/ai_task_sys.h"
#include "engine/ai/ai_teams.h"
#include "engine/ai/ai_unit.h"
#include "engine/ds/ds_data.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

aiUNIT* UnitOf(void* owner) { return owner ? dynamic_cast<aiUNIT*>(static_cast<iaIACTOR*>(owner)) : nullptr; }

// "SetNavSys(name : string)".
void SetNavSys(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)result;
    (void)caller;
    dsSTRING name;
    if (aiUNIT* unit = UnitOf(owner); unit && count > 0 && arguments[0].GetString(name, dsCONV_EXPLICIT))
        unit->SetNavSys(name.CStr());
}

// "GetNavSys() : string".
void GetNavSys(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)count;
    (void)arguments;
    (void)caller;
    aiUNIT* unit = UnitOf(owner);
    if (result)
        result->AssignString(unit ? unit->GetNavSys() : dsSTRING());
}

// "PushSHOOT(name : string) : bool".
void PushShoot(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)caller;
    dsSTRING name;
    aiUNIT* unit = UnitOf(owner);
    const bool pushed =
        unit && count > 0 && arguments[0].GetString(name, dsCONV_EXPLICIT) && unit->PushShootBehaviour(name.CStr());
    if (result)
        result->AssignBool(pushed);
}

// "GetTeamName() : string".
void GetTeamName(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)count;
    (void)arguments;
    (void)caller;
    aiUNIT* unit = UnitOf(owner);
    if (result)
        result->AssignString(dsSTRING(unit ? aiGetTeamName(*unit) : ""));
}

// "SetTeamName(name : string)".
void SetTeamName(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)result;
    (void)caller;
    dsSTRING name;
    if (aiUNIT* unit = UnitOf(owner); unit && count > 0 && arguments[0].GetString(name, dsCONV_EXPLICIT))
        aiSetTeamName(*unit, name.CStr());
}

// "CountMyNeutralsAroundMe(radius : float) : int".
void CountMyNeutralsAroundMe(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)caller;
    float radius = 0.0f;
    aiUNIT* unit = UnitOf(owner);
    if (count > 0)
        arguments[0].GetFloat(radius, dsCONV_EXPLICIT);
    if (result)
        result->AssignInt(unit ? aiCountMyNeutralsAroundMe(*unit, radius) : 0);
}

// "CountMyNeutralsAroundEnemy(radius : float) : int".
void CountMyNeutralsAroundEnemy(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)caller;
    float radius = 0.0f;
    aiUNIT* unit = UnitOf(owner);
    if (count > 0)
        arguments[0].GetFloat(radius, dsCONV_EXPLICIT);
    if (result)
        result->AssignInt(unit ? aiCountMyNeutralsAroundEnemy(*unit, radius) : 0);
}

// "SetAim(nameTrk : string)".
void SetAim(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)result;
    (void)caller;
    dsSTRING name;
    if (aiUNIT* unit = UnitOf(owner); unit && count > 0 && arguments[0].GetString(name, dsCONV_EXPLICIT))
        unit->SetAim(name.CStr());
}

// "EndAim()".
void EndAim(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)count;
    (void)arguments;
    (void)result;
    (void)caller;
    if (aiUNIT* unit = UnitOf(owner))
        unit->EndAim();
}

// "GetAim() : string".
void GetAim(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)count;
    (void)arguments;
    (void)caller;
    aiUNIT* unit = UnitOf(owner);
    if (result)
        result->AssignString(unit ? unit->GetAim() : dsSTRING());
}

// "CountStrikes() : int": the slots of the unit's weapon user.
void CountStrikes(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)count;
    (void)arguments;
    (void)caller;
    aiUNIT* unit = UnitOf(owner);
    if (result)
        result->AssignInt(unit ? unit->GetWeaponUser().GetSlots().Count() : 0);
}

// "CallBhvFuncOnce(bhvPrefix : string, nameFunc : string)".
void CallBhvFuncOnce(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)result;
    (void)caller;
    dsSTRING prefix, function;
    aiUNIT* unit = UnitOf(owner);
    if (!unit || count < 2 || !arguments[0].GetString(prefix, dsCONV_EXPLICIT) ||
        !arguments[1].GetString(function, dsCONV_EXPLICIT) || unit->IsBlocked("CallBhvFuncOnce()", 0))
        return;
    if (base_stack* stack = unit->GetSubsystems().best.Get())
        stack->CallBhvFuncOnce(prefix.CStr(), function.CStr());
}

dsSTRING TextArg(int count, dsDATA* arguments, int i)
{
    dsSTRING text;
    if (i < count)
        arguments[i].GetString(text, dsCONV_EXPLICIT);
    return text;
}

float FloatArg(int count, dsDATA* arguments, int i)
{
    float value = 0.0f;
    if (i < count)
        arguments[i].GetFloat(value, dsCONV_EXPLICIT);
    return value;
}

// A unit function without a result that calls one operation.
#define AI_UNIT_CALL(name, body)                                                                                       \
    void name(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)                            \
    {                                                                                                                  \
        (void)count;                                                                                                   \
        (void)arguments;                                                                                               \
        (void)result;                                                                                                  \
        (void)caller;                                                                                                  \
        if (aiUNIT* unit = UnitOf(owner))                                                                              \
            body;                                                                                                      \
    }

AI_UNIT_CALL(SetEnemy, unit->SetEnemy(TextArg(count, arguments, 0).CStr()))
AI_UNIT_CALL(EndEnemy, unit->EndEnemy())
AI_UNIT_CALL(EndEnemySoft, unit->EndEnemySoft())
AI_UNIT_CALL(LockEnemy, unit->LockEnemy(FloatArg(count, arguments, 0)))
AI_UNIT_CALL(SpareEnemy, unit->SpareEnemy(FloatArg(count, arguments, 0)))
AI_UNIT_CALL(SetSenses, unit->SetSenses(TextArg(count, arguments, 0).CStr()))
AI_UNIT_CALL(ResetAlerts, (void)unit)
AI_UNIT_CALL(SetApproach, unit->SetApproach(TextArg(count, arguments, 0).CStr()))
AI_UNIT_CALL(EndApproach, unit->EndApproach())
AI_UNIT_CALL(SetViewUpCurve, unit->SetViewUpCurve(TextArg(count, arguments, 0).CStr()))

AI_UNIT_CALL(ShootNow, unit->ShootNow(TextArg(count, arguments, 0).CStr()))
AI_UNIT_CALL(EnableStrike, unit->EnableStrike(TextArg(count, arguments, 0).CStr()))
AI_UNIT_CALL(DisableStrike, unit->DisableStrike(TextArg(count, arguments, 0).CStr()))
AI_UNIT_CALL(LockStrike, unit->LockStrike(TextArg(count, arguments, 0).CStr(), FloatArg(count, arguments, 1)))
AI_UNIT_CALL(CancelCurStrike, unit->CancelCurStrike())
AI_UNIT_CALL(SetDamageCurve, unit->SetDamageCurve(TextArg(count, arguments, 0).CStr()))
AI_UNIT_CALL(SetContourShootingDist,
             unit->SetContourShootingDist(FloatArg(count, arguments, 0), FloatArg(count, arguments, 1),
                                          FloatArg(count, arguments, 2), FloatArg(count, arguments, 3)))

#undef AI_UNIT_CALL

// "Alert()": the alerts' script alert.
void Alert(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)count;
    (void)arguments;
    (void)result;
    (void)caller;
    aiUNIT* unit = UnitOf(owner);
    const dsSHARED_PTR<aiISA> isa = unit ? unit->GetSubsystems().isa : dsSHARED_PTR<aiISA>();
    if (isa)
        isa->OnScript();
}

// "SetSniperVision(enable: bool = true)".
void SetSniperVision(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)result;
    (void)caller;
    bool enable = true;
    if (count > 0)
        arguments[0].GetBool(enable, dsCONV_EXPLICIT);
    if (aiUNIT* unit = UnitOf(owner))
        unit->SetSniperVision(enable);
}

// "GetEnemy() : object".
void GetEnemy(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)count;
    (void)arguments;
    (void)caller;
    aiUNIT* unit = UnitOf(owner);
    const iaIACTOR* enemy = unit ? unit->GetEnemy() : nullptr;
    if (result)
        dsDataFromObjectRef(*result, enemy ? enemy->GetSslObj() : sslOBJ_REF());
}

// "IsEnemyType(typeName : string) : bool".
void IsEnemyType(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)caller;
    aiUNIT* unit = UnitOf(owner);
    if (result)
        result->AssignBool(unit && unit->IsEnemyType(TextArg(count, arguments, 0).CStr()));
}

// "SetPar(key: string, val : float)".
void SetPar(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)result;
    (void)caller;
    float value = 0.0f;
    aiUNIT* unit = UnitOf(owner);
    if (unit && count > 1 && arguments[1].GetFloat(value, dsCONV_EXPLICIT))
        unit->SetPar(TextArg(count, arguments, 0).CStr(), value);
}

// "GetSpawnDomName() : string", "GetNameSpawnedFrom() : string" and
// "GetSpawnDomArea() : string".
template <dsSTRING (aiUNIT::*ANSWER)() const>
void SpawnAnswer(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)count;
    (void)arguments;
    (void)caller;
    const aiUNIT* unit = UnitOf(owner);
    if (result)
        result->AssignString(unit ? (unit->*ANSWER)() : dsSTRING());
}

struct FUNCTION {
    const char* signature;
    sslCB_FUNC_MEMBER callback;
};

const FUNCTION kFunctions[] = {
    {"SetNavSys(name : string)", &SetNavSys},
    {"GetNavSys() : string", &GetNavSys},
    {"PushSHOOT(name : string) : bool", &PushShoot},
    {"GetTeamName() : string", &GetTeamName},
    {"SetTeamName(name : string)", &SetTeamName},
    {"CountMyNeutralsAroundMe(radius : float) : int", &CountMyNeutralsAroundMe},
    {"CountMyNeutralsAroundEnemy(radius : float) : int", &CountMyNeutralsAroundEnemy},
    {"SetAim(nameTrk : string)", &SetAim},
    {"EndAim()", &EndAim},
    {"GetAim() : string", &GetAim},
    {"CountStrikes() : int", &CountStrikes},
    {"CallBhvFuncOnce(bhvPrefix : string, nameFunc : string)", &CallBhvFuncOnce},
    {"SetEnemy(nameTrk : string)", &SetEnemy},
    {"EndEnemy()", &EndEnemy},
    {"EndEnemySoft()", &EndEnemySoft},
    {"GetEnemy() : object", &GetEnemy},
    {"IsEnemyType(typeName : string) : bool", &IsEnemyType},
    {"LockEnemy(time : float)", &LockEnemy},
    {"SpareEnemy(time : float)", &SpareEnemy},
    {"SetViewUpCurve(curve : string)", &SetViewUpCurve},
    {"SetSniperVision(enable: bool = true)", &SetSniperVision},
    {"SetSenses(id: string)", &SetSenses},
    {"Alert()", &Alert},
    {"ResetAlerts()", &ResetAlerts},
    {"SetApproach(name : string)", &SetApproach},
    {"ShootNow(type : string)", &ShootNow},
    {"EnableStrike(type : string)", &EnableStrike},
    {"DisableStrike(type : string)", &DisableStrike},
    {"LockStrike(type : string, time : float)", &LockStrike},
    {"CancelCurStrike()", &CancelCurStrike},
    {"SetDamageCurve(curve : string)", &SetDamageCurve},
    {"SetContourShootingDist(dist12_3 : float, dist3_6 : float, dist6_9 : float, dist9_12 : float)",
     &SetContourShootingDist},
    {"EndApproach()", &EndApproach},
    {"SetPar(key: string, val : float)", &SetPar},
    {"GetSpawnDomName() : string", &SpawnAnswer<&aiUNIT::GetSpawnDomName>},
    {"GetNameSpawnedFrom() : string", &SpawnAnswer<&aiUNIT::GetNameSpawnedFrom>},
    {"GetSpawnDomArea() : string", &SpawnAnswer<&aiUNIT::GetSpawnDomArea>},
};

// In aiEVENT_ order.
const char* const kEvents[aiEVENT_COUNT] = {
    "OnDestroy()",
    "OnAlert(name : string = \"\")",
    "OnEnter(name : string = \"\")",
    "OnLeave(name : string = \"\")",
    "OnEnemySeen()",
    "OnEnemyDamaged(amount : float, killed : int)",
    "OnBattleChanged(isBattle : bool)",
};

}   // namespace

bool aiBRAIN_DESC::RegisterScriptMethods()
{
    if (!entity::RegisterScriptMethods())
        return false;
    if (m_unitBound)
        return true;
    m_unitBound = 1;
    BuildClass(false, true);
    const sslCLASS_REF cls = GetClass();
    for (const FUNCTION& function : kFunctions)
        if (!cls.AddCbFunc(function.signature, function.callback, "", nullptr).IsOk())
            return false;
    if (!aiRegisterUnitGroupFunctions(cls) || !aiRegisterUnitTaskFunctions(cls) || !bhvRegisterHoScriptFunctions(cls) ||
        !bhvRegisterShootScriptFunctions(cls) || !bhvRegisterHlbScriptFunctions(cls) ||
        !bhvRegisterMeleeScriptFunctions(cls) || !aiRegisterUnitExclamationEvents(cls) ||
        !aiRegisterUnitStrikeScript(cls))
        return false;
    for (int32_t i = 0; i < aiEVENT_COUNT; ++i) {
        int index = -1;
        if (!cls.AddEvent(kEvents[i], "", &index).IsOk())
            return false;
        m_eventIndices[i] = index;
    }
    return true;
}
