// The unit table: the AI unit's script events and native functions on its
// class's script class (ai_unit_script.h), and the unit's operations behind
// the behaviour-stack functions, the enemy's movement and the reticle
// danger, its event raising and its calls through the script. The movement
// operations are in ai_unit_commands*.cpp.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <typeinfo>

#include "engine/ai/ai_unit_script.h"

#include "engine/ai/ai_behav.h"
#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_enemy_trk.h"
#include "engine/ai/ai_exclamations.h"
#include "engine/ai/ai_grp_manager.h"
#include "engine/ai/ai_perception.h"
#include "engine/ai/ai_strike.h"
#include "engine/ai/ai_task_sys.h"
#include "engine/ai/ai_teams.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_wall_jump.h"
#include "engine/ds/ds_data.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

// The unit behind a unit-table call: the script object's native actor. A
// plain unit is recognised by its exact type (far cheaper than the cast,
// which every call would pay); a class derived from it is cast.
aiUNIT* UnitScriptOwner(void* owner)
{
    // The script layer hands the owner over as an untyped pointer, so it is read back as iaIACTOR
    // first and narrowed to the unit afterwards. Casting the void pointer straight to aiUNIT would
    // skip the base-to-derived adjustment that the compiler makes when it knows both types.
    auto* actor = static_cast<iaIACTOR*>(owner);
    // The null test has to come before the typeid below: typeid on a dereferenced null pointer of
    // a polymorphic type throws std::bad_typeid.
    if (!actor)
        return nullptr;
    // Exact type equality holds for aiUNIT itself and fails for a class derived from it, which
    // then takes the slower cast below.
    if (typeid(*actor) == typeid(aiUNIT))
        return static_cast<aiUNIT*>(actor);
    // An actor that is no unit gives null here. The callbacks in this table test for that and then
    // do nothing or answer their failure value.
    return dynamic_cast<aiUNIT*>(actor);
}

// "SetNavSys(name : string)".
void SetNavSys(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)result;
    (void)caller;
    // The argument is converted into this local before the unit is touched, so a missing or
    // unconvertible name leaves the unit's navigation system as it was. SetTeamName and SetAim
    // follow the same pattern.
    dsSTRING name;
    // The order of the tests matters: the unit comes first, then the count, and arguments[0] is
    // read once count shows that it exists.
    if (aiUNIT* unit = UnitScriptOwner(owner); unit && count > 0 && arguments[0].GetString(name, dsCONV_EXPLICIT))
        unit->SetNavSys(name.CStr());
}

// "GetNavSys() : string".
void GetNavSys(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)count;
    (void)arguments;
    (void)caller;
    aiUNIT* unit = UnitScriptOwner(owner);
    // The result pointer may be null, so it is tested before each store. Without a unit the script
    // gets an empty string.
    if (result)
        result->AssignString(unit ? unit->GetNavSys() : dsSTRING());
}

// "GetTeamName() : string".
void GetTeamName(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)count;
    (void)arguments;
    (void)caller;
    aiUNIT* unit = UnitScriptOwner(owner);
    if (result)
        result->AssignString(dsSTRING(unit ? aiGetTeamName(*unit) : ""));
}

// "SetTeamName(name : string)".
void SetTeamName(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)result;
    (void)caller;
    dsSTRING name;
    if (aiUNIT* unit = UnitScriptOwner(owner); unit && count > 0 && arguments[0].GetString(name, dsCONV_EXPLICIT))
        aiSetTeamName(*unit, name.CStr());
}

// "CountMyNeutralsAroundMe(radius : float) : int".
void CountMyNeutralsAroundMe(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)caller;
    // The radius starts at zero because the conversion is skipped when no argument came; the count
    // is then made with radius 0 and not with an uninitialised value.
    float radius = 0.0f;
    aiUNIT* unit = UnitScriptOwner(owner);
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
    aiUNIT* unit = UnitScriptOwner(owner);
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
    if (aiUNIT* unit = UnitScriptOwner(owner); unit && count > 0 && arguments[0].GetString(name, dsCONV_EXPLICIT))
        unit->SetAim(name.CStr());
}

// "EndAim()".
void EndAim(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)count;
    (void)arguments;
    (void)result;
    (void)caller;
    if (aiUNIT* unit = UnitScriptOwner(owner))
        unit->EndAim();
}

// "GetAim() : string".
void GetAim(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)count;
    (void)arguments;
    (void)caller;
    aiUNIT* unit = UnitScriptOwner(owner);
    if (result)
        result->AssignString(unit ? unit->GetAim() : dsSTRING());
}

// "CountStrikes() : int": the slots of the unit's weapon user.
void CountStrikes(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)count;
    (void)arguments;
    (void)caller;
    aiUNIT* unit = UnitScriptOwner(owner);
    if (result)
        result->AssignInt(unit ? unit->GetWeaponUser().GetSlots().Count() : 0);
}

// The text of argument i, or an empty string when the call passed fewer arguments. Callers take
// CStr() of the returned temporary inside the call expression: it lives until the end of that full
// expression, so the pointer is good during the operation but must not be kept after it.
dsSTRING UnitScriptText(int count, dsDATA* arguments, int i)
{
    dsSTRING text;
    if (i < count)
        arguments[i].GetString(text, dsCONV_EXPLICIT);
    return text;
}

// The number in argument i, or 0 when the call passed fewer arguments. Zero cannot be told apart
// from an absent argument, so a function that must know the difference tests count itself, as
// SetPar does.
float UnitScriptFloat(int count, dsDATA* arguments, int i)
{
    float value = 0.0f;
    if (i < count)
        arguments[i].GetFloat(value, dsCONV_EXPLICIT);
    return value;
}

// The flag in argument i, or false when the call passed fewer arguments. A function whose flag
// defaults to true cannot rely on this helper for an absent argument; SetSniperVision therefore
// reads its own.
bool UnitScriptBool(int count, dsDATA* arguments, int i)
{
    bool value = false;
    if (i < count)
        arguments[i].GetBool(value, dsCONV_EXPLICIT);
    return value;
}

// The native owner of an object argument; null for a null object.
iaIACTOR* UnitScriptActor(int count, dsDATA* arguments, int i)
{
    // An index past the passed arguments gives a default reference, so the null test below handles
    // a missing object and a null object in the same way.
    const sslOBJ_REF object = i < count ? arguments[i].ToSslRef() : sslOBJ_REF();
    // The native pointer is untyped and is read back as iaIACTOR, the same convention that
    // UnitScriptOwner uses for the owner.
    return object.IsNull() ? nullptr : static_cast<iaIACTOR*>(object.GetNative());
}

// A unit function answering a bool, a float or a text: the body's answer
// stored in the result (the failure value without a unit).
#define AI_UNIT_BOOL(name, body)                                                                                       \
    void name(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)                            \
    {                                                                                                                  \
        (void)count;                                                                                                   \
        (void)arguments;                                                                                               \
        (void)caller;                                                                                                  \
        aiUNIT* unit = UnitScriptOwner(owner);                                                                         \
        const bool answer = unit && (body);                                                                            \
        if (result)                                                                                                    \
            result->AssignBool(answer);                                                                                \
    }
// The fallback is what a script sees when the object has no unit behind it. The distance functions
// below use 2000000, so that a test such as "closer than 30" fails, while the path functions use
// -1, which no real length can be. The body is evaluated before the result is tested, so it runs
// even if the answer is not wanted.
#define AI_UNIT_FLOAT(name, fallback, body)                                                                            \
    void name(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)                            \
    {                                                                                                                  \
        (void)count;                                                                                                   \
        (void)arguments;                                                                                               \
        (void)caller;                                                                                                  \
        aiUNIT* unit = UnitScriptOwner(owner);                                                                         \
        const float answer = unit ? (body) : (fallback);                                                               \
        if (result)                                                                                                    \
            result->AssignFloat(answer);                                                                               \
    }
// Here the body is evaluated inside the result test, unlike in the bool and float forms: with a
// null result it does not run at all. That suits a pure question; an operation with an effect of
// its own would be skipped when nobody takes the answer.
#define AI_UNIT_TEXT(name, body)                                                                                       \
    void name(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)                            \
    {                                                                                                                  \
        (void)count;                                                                                                   \
        (void)arguments;                                                                                               \
        (void)caller;                                                                                                  \
        aiUNIT* unit = UnitScriptOwner(owner);                                                                         \
        if (result)                                                                                                    \
            result->AssignString(unit ? (body) : dsSTRING());                                                          \
    }

// The movement functions: a waypoint, hideout or system name, the script's
// behaviour name, the speed type and the push choice, in signature order.
AI_UNIT_BOOL(MoveToPoint,
             unit->MoveToPoint(UnitScriptText(count, arguments, 0).CStr(), UnitScriptText(count, arguments, 1).CStr(),
                               UnitScriptText(count, arguments, 2).CStr(), UnitScriptBool(count, arguments, 3)))
AI_UNIT_BOOL(MoveToHO,
             unit->MoveToHO(UnitScriptText(count, arguments, 0).CStr(), UnitScriptText(count, arguments, 1).CStr(),
                            UnitScriptText(count, arguments, 2).CStr(), UnitScriptBool(count, arguments, 3)))
AI_UNIT_BOOL(MoveToNavSys,
             unit->MoveToNavSys(UnitScriptText(count, arguments, 0).CStr(), UnitScriptText(count, arguments, 1).CStr(),
                                UnitScriptText(count, arguments, 2).CStr(), UnitScriptBool(count, arguments, 3)))
AI_UNIT_BOOL(WlnJumpToHO, unit->WlnJumpToHO(UnitScriptText(count, arguments, 0).CStr()))
AI_UNIT_BOOL(WlnEnterHO, aiWallEnter(*unit))
AI_UNIT_BOOL(HasHOInNavSys, unit->HasHOInNavSys())
AI_UNIT_BOOL(IsObjectReachable, unit->IsObjectReachable(UnitScriptText(count, arguments, 0).CStr()))
AI_UNIT_FLOAT(GetDistToObj, 2000000.0f, unit->GetDistToObj(UnitScriptActor(count, arguments, 0)))
AI_UNIT_FLOAT(GetDistToWP, 2000000.0f, unit->GetDistToWP(UnitScriptText(count, arguments, 0).CStr()))
AI_UNIT_TEXT(GetClosestPoint, unit->GetClosestPoint(UnitScriptText(count, arguments, 0).CStr(),
                                                    UnitScriptText(count, arguments, 1).CStr()))
AI_UNIT_FLOAT(GetPathRemain, -1.0f, unit->GetPathRemain())
AI_UNIT_FLOAT(GetDistPlayerToPathEnd, -1.0f, unit->GetDistPlayerToPathEnd())
AI_UNIT_BOOL(TryTeleportBehindPlr,
             unit->TryTeleportBehindPlr(UnitScriptFloat(count, arguments, 0), UnitScriptFloat(count, arguments, 1),
                                        UnitScriptFloat(count, arguments, 2), UnitScriptFloat(count, arguments, 3),
                                        UnitScriptText(count, arguments, 4).CStr()))
AI_UNIT_BOOL(SetForceSpeed, unit->SetForceSpeed(UnitScriptText(count, arguments, 0).CStr()))
AI_UNIT_BOOL(UseSmartObject,
             unit->UseSmartObject(UnitScriptText(count, arguments, 0).CStr(),
                                  UnitScriptText(count, arguments, 1).CStr(),
                                  UnitScriptText(count, arguments, 2).CStr(), UnitScriptBool(count, arguments, 3),
                                  UnitScriptText(count, arguments, 4).CStr()))
AI_UNIT_BOOL(UseSmartObjectInstant, unit->UseSmartObjectInstant(UnitScriptText(count, arguments, 0).CStr(),
                                                                UnitScriptText(count, arguments, 1).CStr(),
                                                                UnitScriptBool(count, arguments, 2)))
AI_UNIT_BOOL(AttachBodyToSmtObj, unit->AttachBodyToSmtObj(UnitScriptText(count, arguments, 0).CStr(),
                                                          UnitScriptText(count, arguments, 1).CStr()))
AI_UNIT_BOOL(UseTurret,
             unit->UseTurret(UnitScriptText(count, arguments, 0).CStr(), UnitScriptText(count, arguments, 1).CStr(),
                             UnitScriptBool(count, arguments, 2), UnitScriptBool(count, arguments, 3)))
AI_UNIT_TEXT(FindBestTurret,
             unit->FindBestTurret(UnitScriptFloat(count, arguments, 0), UnitScriptBool(count, arguments, 1)))
AI_UNIT_BOOL(UseSmartIdleInstant, unit->UseSmartIdleInstant(UnitScriptText(count, arguments, 0).CStr(),
                                                            UnitScriptText(count, arguments, 1).CStr()))
AI_UNIT_FLOAT(EnemyGetMovementDist, 0.0f, unit->EnemyGetMovementDist())
AI_UNIT_FLOAT(CalcReticleDanger, 0.0f, unit->CalcReticleDanger())

#undef AI_UNIT_BOOL
#undef AI_UNIT_FLOAT
#undef AI_UNIT_TEXT

// A unit function without a result that calls one operation.
#define AI_UNIT_CALL(name, body)                                                                                       \
    void name(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)                            \
    {                                                                                                                  \
        (void)count;                                                                                                   \
        (void)arguments;                                                                                               \
        (void)result;                                                                                                  \
        (void)caller;                                                                                                  \
        if (aiUNIT* unit = UnitScriptOwner(owner))                                                                     \
            body;                                                                                                      \
    }

AI_UNIT_CALL(SetEnemy, unit->SetEnemy(UnitScriptText(count, arguments, 0).CStr()))
AI_UNIT_CALL(EndEnemy, unit->EndEnemy())
AI_UNIT_CALL(EndEnemySoft, unit->EndEnemySoft())
AI_UNIT_CALL(LockEnemy, unit->LockEnemy(UnitScriptFloat(count, arguments, 0)))
AI_UNIT_CALL(SpareEnemy, unit->SpareEnemy(UnitScriptFloat(count, arguments, 0)))
AI_UNIT_CALL(SetSenses, unit->SetSenses(UnitScriptText(count, arguments, 0).CStr()))
AI_UNIT_CALL(ResetAlerts, (void)unit)
AI_UNIT_CALL(SetApproach, unit->SetApproach(UnitScriptText(count, arguments, 0).CStr()))
AI_UNIT_CALL(EndApproach, unit->EndApproach())
AI_UNIT_CALL(SetViewUpCurve, unit->SetViewUpCurve(UnitScriptText(count, arguments, 0).CStr()))

AI_UNIT_CALL(ShootNow, unit->ShootNow(UnitScriptText(count, arguments, 0).CStr()))
AI_UNIT_CALL(EnableStrike, unit->EnableStrike(UnitScriptText(count, arguments, 0).CStr()))
AI_UNIT_CALL(DisableStrike, unit->DisableStrike(UnitScriptText(count, arguments, 0).CStr()))
AI_UNIT_CALL(LockStrike,
             unit->LockStrike(UnitScriptText(count, arguments, 0).CStr(), UnitScriptFloat(count, arguments, 1)))
AI_UNIT_CALL(CancelCurStrike, unit->CancelCurStrike())
AI_UNIT_CALL(SetDamageCurve, unit->SetDamageCurve(UnitScriptText(count, arguments, 0).CStr()))
AI_UNIT_CALL(SetContourShootingDist,
             unit->SetContourShootingDist(UnitScriptFloat(count, arguments, 0), UnitScriptFloat(count, arguments, 1),
                                          UnitScriptFloat(count, arguments, 2), UnitScriptFloat(count, arguments, 3)))

// "Alert()": the alerts' script alert.
void Alert(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)count;
    (void)arguments;
    (void)result;
    (void)caller;
    aiUNIT* unit = UnitScriptOwner(owner);
    // Taking a copy of the shared pointer keeps the alerts object alive for the whole of OnScript,
    // even if the unit drops its own reference during the call. Without a unit the pointer is
    // empty and the call does nothing.
    const dsSHARED_PTR<aiISA> isa = unit ? unit->GetSubsystems().isa : dsSHARED_PTR<aiISA>();
    if (isa)
        isa->OnScript();
}

// "SetSniperVision(enable: bool = true)".
void SetSniperVision(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)result;
    (void)caller;
    // The flag starts as true to match the default in the registered signature, so a call that
    // brings no argument turns the sniper vision on.
    bool enable = true;
    if (count > 0)
        arguments[0].GetBool(enable, dsCONV_EXPLICIT);
    if (aiUNIT* unit = UnitScriptOwner(owner))
        unit->SetSniperVision(enable);
}

// "GetEnemy() : object".
void GetEnemy(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)count;
    (void)arguments;
    (void)caller;
    aiUNIT* unit = UnitScriptOwner(owner);
    const iaIACTOR* enemy = unit ? unit->GetEnemy() : nullptr;
    // The script receives the enemy's own script object. Having no unit and having no enemy both
    // come back as a null object, so a script has one case to test.
    if (result)
        dsDataFromObjectRef(*result, enemy ? enemy->GetSslObj() : sslOBJ_REF());
}

// "IsEnemyType(typeName : string) : bool".
void IsEnemyType(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)caller;
    aiUNIT* unit = UnitScriptOwner(owner);
    // The question is put to the unit inside the result test, since it is asked for its answer
    // alone.
    if (result)
        result->AssignBool(unit && unit->IsEnemyType(UnitScriptText(count, arguments, 0).CStr()));
}

// "SetPar(key: string, val : float)".
void SetPar(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)result;
    (void)caller;
    float value = 0.0f;
    aiUNIT* unit = UnitScriptOwner(owner);
    // Both arguments must be present and the value must convert to a number, or the parameter
    // keeps its old value. The key is not tested in the same way: one that cannot be read as text
    // reaches the unit through UnitScriptText.
    if (unit && count > 1 && arguments[1].GetFloat(value, dsCONV_EXPLICIT))
        unit->SetPar(UnitScriptText(count, arguments, 0).CStr(), value);
}

// "GetSpawnDomName() : string", "GetNameSpawnedFrom() : string" and
// "GetSpawnDomArea() : string".
template <dsSTRING (aiUNIT::*ANSWER)() const>
void SpawnAnswer(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)count;
    (void)arguments;
    (void)caller;
    // The unit's method is a template argument, so each row of the table gets a separate plain
    // function whose address fits the callback type. A lambda holding the method pointer in a
    // capture could not be converted to one.
    const aiUNIT* unit = UnitScriptOwner(owner);
    if (result)
        result->AssignString(unit ? (unit->*ANSWER)() : dsSTRING());
}

// A unit function without arguments answering a text or a bool.
template <dsSTRING (aiUNIT::*ANSWER)() const>
void UnitScriptTextAnswer(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)count;
    (void)arguments;
    (void)caller;
    // This works as SpawnAnswer does. The method must be const and take no arguments, because the
    // template parameter fixes that exact type; a method of another shape needs its own callback.
    const aiUNIT* unit = UnitScriptOwner(owner);
    if (result)
        result->AssignString(unit ? (unit->*ANSWER)() : dsSTRING());
}

// A unit function of one text answering a bool.
template <bool (aiUNIT::*ANSWER)(const char*)>
void UnitScriptTextToBool(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)caller;
    aiUNIT* unit = UnitScriptOwner(owner);
    // The method runs before the result is looked at. PushSHOOT and the two functions that end
    // behaviours by name are called through here for their effect, which must happen even when
    // there is no result to fill. A missing text arrives as an empty string.
    const bool answer = unit && (unit->*ANSWER)(UnitScriptText(count, arguments, 0).CStr());
    if (result)
        result->AssignBool(answer);
}

// Natively these functions do nothing. Their rows give the names a place on the script class, and
// the aiFUNC_ value in the row makes the description keep their index, which CallScriptFunc needs
// in order to call them. The cast to void only silences the unused variable.
AI_UNIT_CALL(OnCreate, (void)unit)
AI_UNIT_CALL(OnDestroy, (void)unit)
// Hooks a unit script class may define: native code calls the first three
// through the script object, the last two are the script's own.
AI_UNIT_CALL(OnExStarted, (void)unit)
AI_UNIT_CALL(OnExPlayed, (void)unit)
AI_UNIT_CALL(OnExCancelled, (void)unit)
AI_UNIT_CALL(OnFrameBegin, (void)unit)
AI_UNIT_CALL(OnDbgOut, (void)unit)
// "OnTimer(timerID : int)".
void OnTimer(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)result;
    (void)caller;
    int32_t id = 0;
    // An id that is missing or does not convert drops the call, so the unit is not told of timer 0
    // by mistake.
    if (aiUNIT* unit = UnitScriptOwner(owner); unit && count > 0 && arguments[0].GetInt(id, dsCONV_EXPLICIT))
        unit->OnTimer(id);
}
AI_UNIT_CALL(Exclaim, unit->Exclaim())
// Registered so that scripts may call it on any unit: the spread is the
// weapon's.
AI_UNIT_CALL(SetSpreadAngle, (void)unit)
AI_UNIT_CALL(ThrowWeaponsAndItems, unit->ThrowWeaponsAndItems())

// "FindExPartner(maxDist : float = 30) : object".
void FindExPartner(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)caller;
    const aiUNIT* unit = UnitScriptOwner(owner);
    // The search is left to FindVoiceTeamMate, with the first argument as its distance. A null
    // partner becomes a null object for the script below.
    const aiUNIT* partner = unit ? unit->FindVoiceTeamMate(UnitScriptFloat(count, arguments, 0)) : nullptr;
    if (result)
        dsDataFromObjectRef(*result, partner ? partner->GetSslObj() : sslOBJ_REF());
}
// The stack functions are thin: the tests that decide whether a unit may change its behaviours now
// are in the aiUNIT methods further down, so native callers of those methods meet the same rules
// as scripts do.
AI_UNIT_CALL(SetBHV, unit->SetBHV(UnitScriptText(count, arguments, 0).CStr()))
AI_UNIT_CALL(PushBHV, unit->PushBHV(UnitScriptText(count, arguments, 0).CStr()))
AI_UNIT_CALL(CallBhvFuncOnce, unit->CallBhvFuncOnce(UnitScriptText(count, arguments, 0).CStr(),
                                                    UnitScriptText(count, arguments, 1).CStr()))
AI_UNIT_CALL(ForceWar, aiForceWar(*unit))
AI_UNIT_CALL(ForcePeace, aiForcePeace(*unit))
AI_UNIT_CALL(AutoBattle, aiAutoBattle(*unit))
AI_UNIT_CALL(ForgetStuck, unit->ForgetStuck())
AI_UNIT_CALL(EndForceSpeed, unit->EndForceSpeed())
AI_UNIT_CALL(EnemyResetMovementDist, unit->EnemyResetMovementDist())

#undef AI_UNIT_CALL

// "SetBHVOnEmptyStack() : bool".
void SetBHVOnEmptyStack(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)count;
    (void)arguments;
    (void)caller;
    aiUNIT* unit = UnitScriptOwner(owner);
    // The unit's operation sits inside the result test, so it runs when there is a result to fill.
    // CallScriptFunc passes a result pointer even if its own caller gave none.
    if (result)
        result->AssignBool(unit && unit->SetBHVOnEmptyStack());
}

// One row of the unit table: its signature text, its callback (null for an
// event) and the index word the description keeps for it (an aiEVENT_ or
// aiFUNC_ value; -1: none).
struct UNIT_SCRIPT_ROW {
    // The full declaration, with parameter names, types and defaults, as AddCbFunc or AddEvent
    // receives it. For an event, the name in front of the bracket must also be spelled as in
    // kUnitEventNames, or raising it by name would miss it.
    const char* signature;
    // Null is what makes the row an event: registration tests this field to choose between
    // AddEvent and AddCbFunc, and aiUnitTableRow reports it.
    sslCB_FUNC_MEMBER callback;
    // The value indexes one of two arrays, m_eventIndices for an event and m_functionIndices for a
    // function, so an event and a function may share a number without a clash. An event row must
    // have a real aiEVENT_ value, because registration uses it without testing for -1.
    int32_t key;
};

// Events first, in aiUNIT_EVENT order. "dmgSIMPLE_DAMAGE" is the damage
// library's script type of the compact damage; registered before it is
// known, the parameter takes any value.
const UNIT_SCRIPT_ROW kUnitScriptRows[] = {
    {"OnBhvEnd(bhv : string)", nullptr, aiEVENT_ON_BHV_END},
    {"OnBhvEndFailed(bhv : string)", nullptr, aiEVENT_ON_BHV_END_FAILED},
    {"OnBhvEndSuccess(bhv : string)", nullptr, aiEVENT_ON_BHV_END_SUCCESS},
    {"OnBhvEndTerminate(bhv : string)", nullptr, aiEVENT_ON_BHV_END_TERMINATE},
    {"OnAlert(name : string = \"\")", nullptr, aiEVENT_ON_ALERT},
    {"OnEnemySeen()", nullptr, aiEVENT_ON_ENEMY_SEEN},
    {"OnReload()", nullptr, aiEVENT_ON_RELOAD},
    {"OnInit()", nullptr, aiEVENT_ON_INIT},
    {"OnWounded()", nullptr, aiEVENT_ON_WOUNDED},
    {"OnSmtDeath()", nullptr, aiEVENT_ON_SMT_DEATH},
    {"OnTowerMan()", nullptr, aiEVENT_ON_TOWER_MAN},
    {"OnComplete()", nullptr, aiEVENT_ON_COMPLETE},
    {"OnKilledByPlayer(name : string = \"\", objShooter: object = null)", nullptr, aiEVENT_ON_KILLED_BY_PLAYER},
    {"OnDeathDetailed(dmg : dmgSIMPLE_DAMAGE, objShooter: object = null, player_id: int = -1)", nullptr,
     aiEVENT_ON_DEATH_DETAILED},
    {"OnBattleChanged(isBattle : bool)", nullptr, aiEVENT_ON_BATTLE_CHANGED},
    {"OnEnter(name : string = \"\")", nullptr, aiEVENT_ON_ENTER},
    {"OnLeave(name : string = \"\")", nullptr, aiEVENT_ON_LEAVE},
    {"OnReach(wp_name : string)", nullptr, aiEVENT_ON_REACH},
    {"OnEnterHO()", nullptr, aiEVENT_ON_ENTER_HO},
    {"OnLeaveHO()", nullptr, aiEVENT_ON_LEAVE_HO},
    {"OnStrikeStart(strike_name : string)", nullptr, aiEVENT_ON_STRIKE_START},
    {"OnMeleeStrike(strike_name : string)", nullptr, aiEVENT_ON_MELEE_STRIKE},
    {"OnStrikeEnd(strike_name : string)", nullptr, aiEVENT_ON_STRIKE_END},
    {"OnEnemyDamaged(amount : float, killed : int)", nullptr, aiEVENT_ON_ENEMY_DAMAGED},
    {"OnStuckWait()", nullptr, aiEVENT_ON_STUCK_WAIT},

    {"OnCreate()", &OnCreate, aiFUNC_ON_CREATE},
    {"OnDestroy()", &OnDestroy, aiFUNC_ON_DESTROY},
    {"OnFrameBegin()", &OnFrameBegin, -1},
    {"OnDbgOut()", &OnDbgOut, -1},
    {"SetEnemy(nameTrk : string)", &SetEnemy, -1},
    {"EndEnemy()", &EndEnemy, -1},
    {"EndEnemySoft()", &EndEnemySoft, -1},
    {"GetEnemy() : object", &GetEnemy, -1},
    {"IsEnemyType(typeName : string) : bool", &IsEnemyType, -1},
    {"SetAim(nameTrk : string)", &SetAim, -1},
    {"EndAim()", &EndAim, -1},
    {"GetAim(): string", &GetAim, -1},
    {"SetSenses(id: string)", &SetSenses, -1},
    {"Alert()", &Alert, -1},
    {"ResetAlerts()", &ResetAlerts, -1},
    {"SetSniperVision(enable: bool = true)", &SetSniperVision, -1},
    {"SetApproach(name : string)", &SetApproach, -1},
    {"EndApproach()", &EndApproach, -1},
    {"ForceWar()", &ForceWar, -1},
    {"ForcePeace()", &ForcePeace, -1},
    {"AutoBattle()", &AutoBattle, -1},
    {"ShootNow(type : string)", &ShootNow, -1},
    {"EnableStrike(type : string)", &EnableStrike, -1},
    {"DisableStrike(type : string)", &DisableStrike, -1},
    {"LockStrike(type : string, time : float)", &LockStrike, -1},
    {"CancelCurStrike()", &CancelCurStrike, -1},
    {"SetSpreadAngle(x : float)", &SetSpreadAngle, -1},
    {"SetDamageCurve(curve : string)", &SetDamageCurve, -1},
    {"SetContourShootingDist(dist12_3 : float, dist3_6 : float, dist6_9 : float, dist9_12 : float)",
     &SetContourShootingDist, -1},
    {"SetPar(key: string, val : float)", &SetPar, -1},
    {"GetNameSpawnedFrom() : string", &SpawnAnswer<&aiUNIT::GetNameSpawnedFrom>, -1},
    {"GetSpawnDomName() : string", &SpawnAnswer<&aiUNIT::GetSpawnDomName>, -1},
    {"GetSpawnDomArea() : string", &SpawnAnswer<&aiUNIT::GetSpawnDomArea>, -1},
    {"SetViewUpCurve(curve : string)", &SetViewUpCurve, -1},
    {"LockEnemy(time : float)", &LockEnemy, -1},
    {"SpareEnemy(time : float)", &SpareEnemy, -1},
    {"Exclaim(name : string)", &Exclaim, -1},
    {"OnExStarted(name : string, duration : float)", &OnExStarted, aiFUNC_ON_EX_STARTED},
    {"OnExPlayed(name : string)", &OnExPlayed, aiFUNC_ON_EX_PLAYED},
    {"OnExCancelled(name : string)", &OnExCancelled, aiFUNC_ON_EX_CANCELLED},
    {"FindExPartner(maxDist : float = 30) : object", &FindExPartner, -1},
    {"EnemyResetMovementDist()", &EnemyResetMovementDist, -1},
    {"EnemyGetMovementDist() : float", &EnemyGetMovementDist, -1},
    {"ThrowWeaponsAndItems()", &ThrowWeaponsAndItems, -1},
    {"CalcReticleDanger() : float", &CalcReticleDanger, -1},
    {"SetNavSys(name : string)", &SetNavSys, -1},
    {"GetNavSys() : string", &GetNavSys, -1},
    {"MoveToPoint(wpName : string, bhvName : string = \"\", type : string = \"AUTO\", doPushBHV : bool = false) : bool",
     &MoveToPoint, -1},
    {"MoveToHO(hoName : string, bhvName : string = \"\", type : string = \"AUTO\", doPushBHV : bool = false) : bool",
     &MoveToHO, -1},
    {"MoveToNavSys(nsName : string, bhvName : string = \"\", type : string = \"AUTO\", doPushBHV : bool = false) : "
     "bool",
     &MoveToNavSys, -1},
    {"WlnJumpToHO(hoName : string) : bool", &WlnJumpToHO, -1},
    {"WlnEnterHO() : bool", &WlnEnterHO, -1},
    {"HasHOInNavSys() : bool", &HasHOInNavSys, -1},
    {"ForgetStuck()", &ForgetStuck, -1},
    {"IsObjectReachable(objName: string) : bool", &IsObjectReachable, -1},
    {"GetDistToObj(obj: object) : float", &GetDistToObj, -1},
    {"GetDistToWP(nameWP: string) : float", &GetDistToWP, -1},
    {"GetClosestPoint(namesWPList: string, separator: string = \",\") : string", &GetClosestPoint, -1},
    {"GetPathRemain() : float", &GetPathRemain, -1},
    {"GetDistPlayerToPathEnd() : float", &GetDistPlayerToPathEnd, -1},
    {"TryTeleportBehindPlr(minDistFeature : float, fovAngle : float, distOffset : float, maxDistOffset : float, "
     "nsName : string = \"\") : bool",
     &TryTeleportBehindPlr, -1},
    {"SetForceSpeed(speedName : string) : bool", &SetForceSpeed, -1},
    {"EndForceSpeed()", &EndForceSpeed, -1},
    {"UseSmartObject(smtObjName : string, bhvName : string = \"\", invite : string = \"\", doPushBHV : bool = false, "
     "typeSpeed : string = \"AUTO\") : bool",
     &UseSmartObject, -1},
    {"UseSmartObjectInstant(smtObjName : string, bhvName : string = \"\", doPushBHV : bool = false) : bool",
     &UseSmartObjectInstant, -1},
    {"AttachBodyToSmtObj(smtObjName : string, entryPointName : string = \"\") : bool", &AttachBodyToSmtObj, -1},
    {"UseTurret(smtObjName : string, bhvName : string = \"\", checkAngles : bool = true, doPushBHV : bool = false) : "
     "bool",
     &UseTurret, -1},
    {"FindBestTurret(radius : float, isCheckAnges : bool) : string", &FindBestTurret, -1},
    {"UseSmartIdleInstant(smtObjName : string, bhvName : string = \"\") : bool", &UseSmartIdleInstant, -1},
    {"SetBHV(name : string)", &SetBHV, -1},
    {"PushBHV(name : string)", &PushBHV, -1},
    {"PushSHOOT(bhvName : string = \"\") : bool", &UnitScriptTextToBool<&aiUNIT::PushSHOOT>, -1},
    {"GetBHV() : string", &UnitScriptTextAnswer<&aiUNIT::GetBHV>, aiFUNC_GET_BHV},
    {"GetMajorBHVType() : string", &UnitScriptTextAnswer<&aiUNIT::GetMajorBHVType>, -1},
    {"SetBHVOnEmptyStack() : bool", &SetBHVOnEmptyStack, aiFUNC_SET_BHV_ON_EMPTY_STACK},
    {"CallBhvFuncOnce(bhvPrefix: string, nameFunc: string)", &CallBhvFuncOnce, -1},
    {"CancelBHVByNameAndStackAbove(bhvName : string) : bool",
     &UnitScriptTextToBool<&aiUNIT::CancelBHVByNameAndStackAbove>, -1},
    {"FailBHVByNameAndStackAbove(bhvName : string) : bool", &UnitScriptTextToBool<&aiUNIT::FailBHVByNameAndStackAbove>,
     -1},
    {"GetTeamName() : string", &GetTeamName, -1},
    {"SetTeamName(name : string)", &SetTeamName, -1},
    {"CountMyNeutralsAroundMe(radius : float) : int", &CountMyNeutralsAroundMe, -1},
    {"CountMyNeutralsAroundEnemy(radius : float) : int", &CountMyNeutralsAroundEnemy, -1},
    {"OnTimer(timerID : int)", &OnTimer, aiFUNC_ON_TIMER},
    {"CountStrikes() : int", &CountStrikes, -1},
};

// The members that other files register on the unit's class, after the rows
// above, in this order: one line per family.
using UNIT_SCRIPT_REGISTRAR = bool (*)(const sslCLASS_REF& cls);
// Each registrar gets the same class reference and answers false on failure, which ends the
// registration. A new family of functions kept in another file joins the unit's class by adding
// its registrar here.
const UNIT_SCRIPT_REGISTRAR kUnitScriptRegistrars[] = {
    &aiRegisterUnitGroupFunctions,   // JoinGroup, LeaveGroup, HaveGroup, GetGroup, ...
    &aiRegisterUnitTaskFunctions,    // tDo, tDoWait, ...
    &aiRegisterUnitQueryScript,      // GetFloat ..., SetTimer, KillTimer, interest, QOT_, TestParam
    &aiRegisterUnitStrikeScript,     // DbgStrike, SetWpn, DropWeapon, AIGetCurWeaponClassName
};

// The position of a name is its event number, so this list must keep the order of the aiEVENT_
// values: OnBhvEnd is at 0, OnAlert at 4 and OnStuckWait at 24. A name too many does not compile,
// but one too few leaves a null pointer at the end, which the strcmp in aiUnitEventOf would read.
// A new event needs its enum value, its table row and its name here.
const char* const kUnitEventNames[aiEVENT_COUNT] = {
    "OnBhvEnd",      "OnBhvEndFailed", "OnBhvEndSuccess",  "OnBhvEndTerminate", "OnAlert",
    "OnEnemySeen",   "OnReload",       "OnInit",           "OnWounded",         "OnSmtDeath",
    "OnTowerMan",    "OnComplete",     "OnKilledByPlayer", "OnDeathDetailed",   "OnBattleChanged",
    "OnEnter",       "OnLeave",        "OnReach",          "OnEnterHO",         "OnLeaveHO",
    "OnStrikeStart", "OnMeleeStrike",  "OnStrikeEnd",      "OnEnemyDamaged",    "OnStuckWait",
};

}   // namespace

// Gives back the table's own pointer and not a copy. The text lasts as long as the program, and
// aiUnitEventOf can recognise it by its address alone.
const char* aiUnitEventName(int32_t event)
{
    // Both ends are tested, so -1, which aiUnitEventOf gives for an unknown name, and
    // aiEVENT_COUNT itself give null instead of reading outside the table.
    return event >= 0 && event < aiEVENT_COUNT ? kUnitEventNames[event] : nullptr;
}

// The reverse of aiUnitEventName: from a name to its event number, in two passes over the table.
// The first compares pointers, the second compares characters.
int32_t aiUnitEventOf(const char* name)
{
    // A null name is answered here because the second pass would hand it to strcmp, which requires
    // real strings.
    if (!name)
        return -1;
    // RaiseEvent passes the table's own text: its address finds it first.
    for (int32_t i = 0; i < aiEVENT_COUNT; ++i)
        if (kUnitEventNames[i] == name)
            return i;
    // A name held in another buffer has a different address although its letters are the same, so
    // it is found here. The comparison is exact, including upper and lower case.
    for (int32_t i = 0; i < aiEVENT_COUNT; ++i)
        if (std::strcmp(kUnitEventNames[i], name) == 0)
            return i;
    // The caller is expected to cope with -1: RaiseScriptEvent passes it on to the description and
    // falls back to raising the event by its text.
    return -1;
}

// The number is taken from the array itself, so it follows when rows are added or removed. It
// covers the rows of this table, events and functions together, and not what the registrars add.
int32_t aiUnitTableRowCount() { return static_cast<int32_t>(std::size(kUnitScriptRows)); }

// Read access to the table by position, for code outside this file: the signature text and whether
// the row is an event. The signature points to a literal and needs no release.
aiSCRIPT_ROW aiUnitTableRow(int32_t i)
{
    // A position outside the table gives an empty signature marked as no event, so the caller gets
    // a valid pointer in either case.
    if (i < 0 || i >= aiUnitTableRowCount())
        return {"", false};
    return {kUnitScriptRows[i].signature, kUnitScriptRows[i].callback == nullptr};
}

// Fills the unit's script class once and records where the entries landed. The base class's
// members go in first, then the descriptor types and their functions, then the rows of the table,
// then the other families. The indices stored on the way are what RaiseScriptEvent and
// CallScriptFunc use later; both depend on this having run.
bool aiBRAIN_DESC::RegisterScriptMethods()
{
    if (!entity::RegisterScriptMethods())
        return false;
    // A repeated call ends here with success; adding the same signatures to the class again is
    // avoided.
    if (m_unitBound)
        return true;
    // The mark is set before the work starts, so that a call arriving while the class is being
    // filled returns at once and does not begin a second round.
    m_unitBound = 1;
    BuildClass(false, true);
    // The class reference is fetched after BuildClass, and the additions that follow go through
    // this one reference.
    sslCLASS_REF cls = GetClass();
    // The behaviour descriptor types' own functions first, then the table.
    RegisterDescriptorTypes();
    RegisterAllScriptFunctions(cls);
    for (const UNIT_SCRIPT_ROW& row : kUnitScriptRows) {
        // AddCbFunc and AddEvent write the position of the new member here. It is known at
        // registration alone, which is why it has to be stored for the rows that native code wants
        // to reach later.
        int index = -1;
        const sslRESULT status = row.callback ? cls.AddCbFunc(row.signature, row.callback, "", &index)
                                              : cls.AddEvent(row.signature, "", &index);
        // The first row that is refused stops the registration, so the rows after it and the
        // registrars are not reached.
        if (!status.IsOk())
            return false;
        // An event index is stored without looking at the key, a function index if the key is not
        // -1. For example, OnAlert goes to m_eventIndices[aiEVENT_ON_ALERT] and OnTimer to
        // m_functionIndices[aiFUNC_ON_TIMER], while SetEnemy, with -1, is registered but its index
        // is not kept: scripts call it by name.
        if (!row.callback)
            m_eventIndices[row.key] = index;
        else if (row.key >= 0)
            m_functionIndices[row.key] = index;
    }
    // These run after the table, so the table's members are already on the class when the first
    // registrar sees it.
    for (UNIT_SCRIPT_REGISTRAR registrar : kUnitScriptRegistrars)
        if (!registrar(cls))
            return false;
    return true;
}

// --- the unit's side -----------------------------------------------------------------------

void aiUNIT::RaiseEvent(int32_t event, int count, dsDATA* arguments)
{
    // The number is turned into the table's text, which RaiseScriptEvent turns back into the
    // number. For event 4 that is the pointer to "OnAlert", and the fifth address comparison finds
    // it without comparing any letters. A number out of range raises nothing.
    if (const char* name = aiUnitEventName(event))
        RaiseScriptEvent(name, count, arguments);
}

// Raises an event whose one argument is a name, such as those of the OnBhvEnd family. It packs the
// name into a script value and passes it to RaiseEvent.
void aiUNIT::RaiseEventWithName(int32_t event, const char* name)
{
    // The name bhvNO_SCRIPT marks a behaviour that has no name of its own for scripts, so it is
    // held back just like a null or empty one; the script gets no event at all, not an event with
    // an empty text.
    if (!name || !*name || std::strcmp(name, bhvNO_SCRIPT) == 0)
        return;
    // The value lives on the stack and is passed by address, so it is valid until RaiseEvent
    // returns and no longer.
    dsDATA argument;
    argument.AssignString(dsSTRING(name));
    RaiseEvent(event, 1, &argument);
}

// Delivers an event to the unit's script object by the fastest way available: by index when the
// description has one for the name, otherwise by the name itself. The events of the table and
// events that a script class has declared for itself can therefore both be raised here.
void aiUNIT::RaiseScriptEvent(const char* name, int count, dsDATA* arguments)
{
    const sslOBJ_REF& script = GetSslObj();
    // A unit without a script object has nobody to tell, so the event is dropped without an error.
    if (script.IsNull() || !name)
        return;
    const aiBRAIN_DESC* desc = GetBrainDesc();
    // With no description the index is -1, which is the same answer as for a name outside the
    // table, and both lead to the call by name below.
    const int32_t index = desc ? desc->GetEventIndex(aiUnitEventOf(name)) : -1;
    // The stored index spares the script object a search by name, which pays off for events raised
    // often. The arguments are the same in both branches.
    if (index >= 0)
        script.HandleEvent(index, count, arguments);
    else
        script.HandleEventByName(dsSTRID(name), count, arguments);
}

// Puts a named event before the behaviour stack and not before the script. The answer is what the
// stack's HandleNamedEvent says; a null text or a unit without a stack answers false.
bool aiUNIT::OfferEventToBehaviours(const char* text)
{
    return text && m_subsystems.best && m_subsystems.best->HandleNamedEvent(text);
}

// Calls a function of the script class by its aiFUNC_ value, through the index stored at
// registration. Functions with -1 in their table row cannot be reached this way.
bool aiUNIT::CallScriptFunc(int32_t function, dsDATA* arguments, int count, dsDATA* result)
{
    const sslOBJ_REF& script = GetSslObj();
    const aiBRAIN_DESC* desc = GetBrainDesc();
    const int32_t index = desc ? desc->GetFunctionIndex(function) : -1;
    // One test covers both reasons for not calling: there is no script object, or the function has
    // no index, whether because the description is missing or because nothing was stored for it.
    if (script.IsNull() || index < 0)
        return false;
    // This takes the answer when the caller wants none, so the call below is given a place to
    // write in either case.
    dsDATA ignored;
    // True says that the call went through, not what the function answered; the answer is in the
    // result.
    return script.CallFuncByIdx(index, arguments, count, result ? result : &ignored).IsOk();
}

// Asks a script function without arguments for a yes or no. It can be used for a function such as
// SetBHVOnEmptyStack, whose index the description keeps.
bool aiUNIT::CallScriptBool(int32_t function)
{
    dsDATA answer;
    bool value = false;
    // The tests run from left to right, and the value counts only after the call succeeded and its
    // answer converted to a bool. A failed call, an answer of another type and a plain false all
    // come back as false, so a caller cannot tell them apart.
    return CallScriptFunc(function, nullptr, 0, &answer) && answer.GetBool(value, dsCONV_EXPLICIT) && value;
}

// Asks the behaviour stack to set the named behaviour, unless the unit is blocked. Nothing is
// returned, so neither a script nor a native caller learns from this call whether the change took
// place.
void aiUNIT::SetBHV(const char* name)
{
    // The text describes the request to IsBlocked and is used for nothing else. snprintf cuts it
    // at 159 characters and the terminator; with 8 characters taken by "SetBHV()", a name of up to
    // 151 fits. The stack below gets the full name in any case.
    char text[160];
    // A null name is replaced by an empty one here because it is tested a line later, and a null
    // pointer for %s is undefined behaviour.
    std::snprintf(text, sizeof text, "SetBHV(%s)", name ? name : "");
    // IsBlocked is asked before the stack pointer is tested, so a unit without a stack is still
    // checked. With a null name the check is not made at all.
    if (!name || IsBlocked(text, aiNEED_IDLE_STACK) || !m_subsystems.best)
        return;
    m_subsystems.best->SetBHV(name);
}

// Follows the same steps and the same block test as SetBHV, and differs in the last one: the stack
// is asked to push the behaviour instead of setting it.
void aiUNIT::PushBHV(const char* name)
{
    char text[160];
    std::snprintf(text, sizeof text, "PushBHV(%s)", name ? name : "");
    if (!name || IsBlocked(text, aiNEED_IDLE_STACK) || !m_subsystems.best)
        return;
    m_subsystems.best->PushBHV(name);
}

// Pushes a shooting behaviour described by parameters built here, so it does not depend on a
// behaviour found by its name. The answer is that of the stack, and false when the unit is blocked
// or has no stack.
bool aiUNIT::PushSHOOT(const char* name)
{
    char text[160];
    std::snprintf(text, sizeof text, "PushSHOOT(\"%s\")", name ? name : "");
    // A null name is no reason to refuse, unlike in SetBHV and PushBHV: the name is optional here,
    // as the default in the script signature shows, and goes to the stack as an empty text.
    if (IsBlocked(text, aiNEED_IDLE_STACK) || !m_subsystems.best)
        return false;
    // Only the kind and the background mark are set; the other fields keep the values that
    // bhvPARAMS starts with.
    bhvPARAMS params;
    params.kind = bhvSHOOT_KIND;
    params.background = 1;
    return m_subsystems.best->PushByParams(params, false, name ? name : "");
}

// The script name of the behaviour on top of the stack. The answer is empty if there is no stack,
// if the stack is empty, or if the top behaviour has no name for scripts.
dsSTRING aiUNIT::GetBHV() const
{
    const bhvBASE* top = m_subsystems.best ? m_subsystems.best->Top() : nullptr;
    const char* name = top ? top->GetName() : nullptr;
    // The first letters are compared before strcmp is called, which settles most names without a
    // function call. It also keeps the internal bhvNO_SCRIPT name from reaching a script.
    if (!name || (name[0] == bhvNO_SCRIPT[0] && std::strcmp(name, bhvNO_SCRIPT) == 0))
        return dsSTRING();
    // m_topBhvName remembers the last name given out. A new string is built from the characters
    // when the name differs from it, so asking again while the same behaviour is on top costs a
    // comparison. The member is written from a const method, so it must stay mutable.
    if (std::strcmp(m_topBhvName.CStr(), name) != 0)
        m_topBhvName = dsSTRING(name);
    return m_topBhvName;
}

// The type tag of the uppermost major behaviour, found by walking down from the top of the stack.
// With two behaviours that are not major lying on a major one, the loop steps down twice and the
// third one's tag is returned.
dsSTRING aiUNIT::GetMajorBHVType() const
{
    const base_stack* stack = m_subsystems.best.Get();
    const bhvBASE* behaviour = stack ? stack->Top() : nullptr;
    while (behaviour && !behaviour->IsMajor()) {
        // At the bottom there is nothing below, and the loop stops with the current behaviour
        // still held. A stack without any major behaviour therefore answers with the tag of its
        // lowest one, not with an empty text.
        const bhvBASE* below = stack->Below(behaviour);
        if (!below)
            break;
        behaviour = below;
    }
    // An empty stack leaves no behaviour and a behaviour may have no tag; both become an empty
    // string, since dsSTRING is not handed a null pointer.
    const char* tag = behaviour ? behaviour->Tag() : nullptr;
    return dsSTRING(tag ? tag : "");
}

// Passes a prefix and a function name to the stack, which picks the behaviour and makes the call.
void aiUNIT::CallBhvFuncOnce(const char* prefix, const char* function)
{
    // IsBlocked is asked with no further need, where SetBHV and PushBHV ask for aiNEED_IDLE_STACK,
    // so the call does not require that condition of the stack.
    if (!prefix || !function || IsBlocked("CallBhvFuncOnce()", 0))
        return;
    if (base_stack* stack = m_subsystems.best.Get())
        stack->CallBhvFuncOnce(prefix, function);
}

// Ends the named behaviour and those above it as cancelled. False is also the answer for a null
// name or a unit without a stack. Unlike SetBHV, this does not ask IsBlocked.
bool aiUNIT::CancelBHVByNameAndStackAbove(const char* name)
{
    return name && m_subsystems.best && m_subsystems.best->CancelByNameAndAbove(name);
}

// The counterpart of CancelBHVByNameAndStackAbove with the same conditions; the difference is that
// the stack ends the behaviours as failed.
bool aiUNIT::FailBHVByNameAndStackAbove(const char* name)
{
    return name && m_subsystems.best && m_subsystems.best->FailByNameAndAbove(name);
}

// Stores the enemy's position as the starting point for EnemyGetMovementDist. A script calls this
// first and asks for the distance later; each new call starts the measurement again.
void aiUNIT::EnemyResetMovementDist()
{
    if (m_subsystems.enemy)
        m_subsystems.enemy->StorePosition();
}

// The distance is the tracker's, counted from the position stored by EnemyResetMovementDist.
// Without a tracker it is 0, the same as for an enemy that has not moved.
float aiUNIT::EnemyGetMovementDist() const { return m_subsystems.enemy ? m_subsystems.enemy->DistanceMoved() : 0.0f; }

// Rates how much the enemy's aim threatens this unit. It gathers the facts from the enemy tracker
// and the unit's state and leaves the arithmetic to aiReticleDanger, which needs no unit and can
// be used with plain numbers.
float aiUNIT::CalcReticleDanger() const
{
    const aiENEMY_TRK* enemy = m_subsystems.enemy.Get();
    // The tracker can exist without an enemy in it, so both are tested. No enemy means no danger.
    if (!enemy || !enemy->GetEnemy())
        return 0.0f;
    // Only a player aims through a reticle; one that the unit sees now
    // aims it knowingly.
    const bool player = enemy->IsPlayer();
    // Seen now means that the enemy has been seen for some time and that the time since it was
    // last seen is practically zero; the small limit stands in for an exact comparison of floats.
    // With 2 seconds seen and 0 unseen this is true, with 0.5 unseen it is false. For an enemy
    // that is no player it stays false, so the result is then 0.
    const bool seen = player && enemy->TimeSeen() > 0.0f && enemy->TimeUnseen() < 0.000001f;
    // The miss is read from the unit's state and not worked out here, so the danger is as fresh as
    // that stored value.
    return aiReticleDanger(m_state.reticleMiss, player, seen);
}

// Adds two parts: a fixed one for being aimed at closely, and one for an aimer in sight that grows
// as the miss shrinks. The highest sum is 40 + 60 = 100.
float aiReticleDanger(float miss, bool aimedAt, bool seen)
{
    // The limit is strict, so a miss of exactly 5 gives no base. Between 4 and 5 the base of 40
    // stands alone, because the second part has already fallen to 0 there.
    const float base = aimedAt && miss < 5.0f ? 40.0f : 0.0f;
    // The second part is 60 up to a miss of 1.5 and falls evenly to 0 at 4. An aimer in sight with
    // a miss of 1 gives 40 + 60 = 100, with 2.75, halfway, 40 + 30 = 70, and with 4.5 just 40. Out
    // of sight, a miss of 1 gives 40.
    return seen ? base + m3dRemapClamped(60.0f, 0.0f, 1.5f, 4.0f, miss) : base;
}
