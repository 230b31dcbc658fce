// The unit table's state queries, timers, interest, queue, test parameter
// and avoidance functions ("GetFloat" ... "AvoidTimedBomb"): each calls the
// unit operation of the same name (ai_unit_queries.cpp, ai_unit_queue.cpp,
// ai_bhv_avoid_commands.cpp).
#include "engine/ai/ai_unit.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace unit_queries_script {

// The cast goes through iaIACTOR first because dynamic_cast cannot start from a void pointer, so
// the owner must have been passed as an iaIACTOR. An actor that is not an aiUNIT gives null, which
// the callbacks below turn into a default answer or no action.
aiUNIT* UnitOf(void* owner) { return owner ? dynamic_cast<aiUNIT*>(static_cast<iaIACTOR*>(owner)) : nullptr; }

// The argument at i as text, a float, a bool or an int; empty or zero when
// it is missing or does not convert.
dsSTRING Text(int count, dsDATA* arguments, int i)
{
    dsSTRING text;
    // The index is tested before the argument is read, so a call with too few arguments never
    // reads past the array. The reset means the answer does not depend on what a failed conversion
    // leaves in the text.
    if (i < count && !arguments[i].GetString(text, dsCONV_EXPLICIT))
        text = dsSTRING();
    return text;
}
float Float(int count, dsDATA* arguments, int i)
{
    float value = 0.0f;
    if (i >= count || !arguments[i].GetFloat(value, dsCONV_EXPLICIT))
        value = 0.0f;
    return value;
}
// Unlike its neighbours this one answers the caller's fallback, not a fixed zero: SetTimer passes
// false, SetInterest passes true.
bool Bool(int count, dsDATA* arguments, int i, bool fallback)
{
    bool value = fallback;
    if (i >= count || !arguments[i].GetBool(value, dsCONV_EXPLICIT))
        value = fallback;
    return value;
}
int32_t Int(int count, dsDATA* arguments, int i)
{
    int value = 0;
    if (i >= count || !arguments[i].GetInt(value, dsCONV_EXPLICIT))
        value = 0;
    return value;
}
// The list is a by-value parameter, so the address handed to AssignTyped is good only until this
// function returns. The type descriptor must match the pointed-to REF.
void AssignParams(dsDATA* result, dsVECTOR_PARAM_LIST::REF list)
{
    if (result)
        result->AssignTyped(&dsGetRefParamListType(), &list);
}

void GetFloat(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF)
{
    aiUNIT* unit = UnitOf(owner);
    // The temporary text lives until the end of the full expression, so the pointer from CStr()
    // holds for the unit's call and no longer.
    if (result)
        result->AssignFloat(unit ? unit->GetFloat(Text(count, arguments, 0).CStr()) : 0.0f);
}
void SetFloat(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    aiUNIT* unit = UnitOf(owner);
    if (unit)
        unit->SetFloat(Text(count, arguments, 0).CStr(), Float(count, arguments, 1));
}
void GetBool(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF)
{
    aiUNIT* unit = UnitOf(owner);
    // Without a unit every name answers false, so IS_WAR and IS_PEACE are then both false,
    // although on a unit exactly one of them is true.
    if (result)
        result->AssignBool(unit && unit->GetBool(Text(count, arguments, 0).CStr()));
}
void GetInt(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF)
{
    aiUNIT* unit = UnitOf(owner);
    if (result)
        result->AssignInt(unit ? unit->GetInt(Text(count, arguments, 0).CStr()) : 0);
}
void GetString(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF)
{
    aiUNIT* unit = UnitOf(owner);
    if (result)
        result->AssignString(unit ? unit->GetString(Text(count, arguments, 0).CStr()) : dsSTRING());
}
void IsLive(void* owner, int, dsDATA*, dsDATA* result, sslOBJ_REF)
{
    aiUNIT* unit = UnitOf(owner);
    if (result)
        result->AssignBool(unit && unit->IsLive());
}
void SetTimer(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF)
{
    aiUNIT* unit = UnitOf(owner);
    // The timer is set before the result is looked at, so it runs even when the caller takes no
    // id. A missing duration arrives as 0 and a negative one is raised to 0 by the unit; NaN gives
    // -1, the same answer as no unit.
    const int32_t id = unit ? unit->SetTimer(Float(count, arguments, 0), Bool(count, arguments, 1, false)) : -1;
    if (result)
        result->AssignInt(id);
}
void KillTimer(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    aiUNIT* unit = UnitOf(owner);
    if (unit)
        unit->KillTimer(Int(count, arguments, 0));
}
void SetInterest(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    aiUNIT* unit = UnitOf(owner);
    if (unit)
        unit->SetInterest(Text(count, arguments, 0).CStr(), Text(count, arguments, 1).CStr(),
                          Bool(count, arguments, 2, true));
}
void EndInterest(void* owner, int, dsDATA*, dsDATA*, sslOBJ_REF)
{
    aiUNIT* unit = UnitOf(owner);
    if (unit)
        unit->EndInterest();
}
void QOT_Reset(void* owner, int, dsDATA*, dsDATA*, sslOBJ_REF)
{
    aiUNIT* unit = UnitOf(owner);
    if (unit)
        unit->QueueReset();
}
void QOT_Put(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    aiUNIT* unit = UnitOf(owner);
    // The argument is read directly here, without a helper's index test, so the count has to be
    // checked first. A call without an argument queues nothing.
    if (unit && count > 0)
        unit->QueuePut(dsDataToParams(arguments[0]));
}
void QOT_GetFront(void* owner, int, dsDATA*, dsDATA* result, sslOBJ_REF)
{
    aiUNIT* unit = UnitOf(owner);
    // Reading does not remove: after lists A and B are put, two calls both answer A, and B comes
    // up only after QOT_ClearFront. An empty queue or no unit gives a new empty list, so the
    // script gets a list in each case.
    AssignParams(result, unit ? unit->QueueFront() : dsVECTOR_PARAM_LIST::REF::Create());
}
void QOT_ClearFront(void* owner, int, dsDATA*, dsDATA*, sslOBJ_REF)
{
    aiUNIT* unit = UnitOf(owner);
    if (unit)
        unit->QueueClearFront();
}
void QOT_Size(void* owner, int, dsDATA*, dsDATA* result, sslOBJ_REF)
{
    aiUNIT* unit = UnitOf(owner);
    if (result)
        result->AssignInt(unit ? unit->QueueSize() : 0);
}
void QOT_IsEmpty(void* owner, int, dsDATA*, dsDATA* result, sslOBJ_REF)
{
    aiUNIT* unit = UnitOf(owner);
    // No unit counts as empty, in step with the 0 that QOT_Size answers.
    if (result)
        result->AssignBool(!unit || unit->QueueSize() == 0);
}
// The owner is ignored because the store is shared by the whole program, not held by a unit. Once
// its slots are full, further lists are dropped.
void TestParam2AI(void*, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    if (count > 0)
        aiTestParamToAi(dsDataToParams(arguments[0]));
}
// Answers the first stored list only, and leaves it there: after two TestParam2AI calls it still
// gives the first one.
void TestParamFromAI(void*, int, dsDATA*, dsDATA* result, sslOBJ_REF) { AssignParams(result, aiTestParamFromAi()); }

// The avoidance commands: the reactions text, then the delay.
template <bool (aiUNIT::*AVOID)(const char*, float)>
void Avoid(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF)
{
    aiUNIT* unit = UnitOf(owner);
    // The member pointer is a template argument, so each command becomes its own plain function
    // that fits the callback table. Without a unit the arguments are not even converted; with one,
    // the avoidance is tried whether or not a result is wanted.
    const bool done = unit && (unit->*AVOID)(Text(count, arguments, 0).CStr(), Float(count, arguments, 1));
    if (result)
        result->AssignBool(done);
}

struct QUERY_ROW {
    const char* signature;
    sslCB_FUNC_MEMBER callback;
};

// Each signature's parameter order must match the argument indexes its callback reads, and a
// default written here should agree with the callback's fallback, as with isCycle and
// disableIdling.
const QUERY_ROW kQueryRows[] = {
    {"GetFloat(desc : string) : float", &GetFloat},
    {"SetFloat(desc : string, value : float)", &SetFloat},
    {"GetBool(desc : string) : bool", &GetBool},
    {"GetInt(desc : string) : int", &GetInt},
    {"GetString(desc : string) : string", &GetString},
    {"IsLive() : bool", &IsLive},
    {"SetTimer(duration : float, isCycle : bool = false) : int", &SetTimer},
    {"KillTimer(timerID : int)", &KillTimer},
    {"SetInterest(interestPoint : string, interestMode : string, disableIdling : bool = true)", &SetInterest},
    {"EndInterest()", &EndInterest},
    {"QOT_Reset()", &QOT_Reset},
    {"QOT_Put(p : params)", &QOT_Put},
    {"QOT_GetFront() : params", &QOT_GetFront},
    {"QOT_ClearFront()", &QOT_ClearFront},
    {"QOT_Size() : int", &QOT_Size},
    {"QOT_IsEmpty() : bool", &QOT_IsEmpty},
    {"TestParam2AI(p : params)", &TestParam2AI},
    {"TestParamFromAI() : params", &TestParamFromAI},
    {"AvoidGrenade(reactions : string = \"FallDown,RollAway,RollAwayAndWait\", delayToStart : float = 0.0) : bool",
     &Avoid<&aiUNIT::AvoidGrenade>},
    {"AvoidBonfire(reactions : string = \"Wait,RollAway\", delayToStart : float = 0.0) : bool",
     &Avoid<&aiUNIT::AvoidBonfire>},
    {"AvoidTimedBomb(reactions : string = \"RollAway\", delayToStart : float = 0.0) : bool",
     &Avoid<&aiUNIT::AvoidTimedBomb>},
};

}   // namespace unit_queries_script

// A null class counts as success with nothing added. Otherwise rows are added in table order and
// the first failure ends the loop, leaving the earlier rows registered.
bool aiRegisterUnitQueryScript(const sslCLASS_REF& unitClass)
{
    if (unitClass.IsNull())
        return true;
    for (const unit_queries_script::QUERY_ROW& row : unit_queries_script::kQueryRows)
        if (!unitClass.AddCbFunc(row.signature, row.callback, "", nullptr).IsOk())
            return false;
    return true;
}
