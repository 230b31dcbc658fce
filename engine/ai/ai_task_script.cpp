// The task system's script functions: the unit's "t..." members and the
// AI system's global task flags.
#include <iterator>

#include "engine/ai/ai_global_desc.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_task_sys.h"
#include "engine/ai/ai_unit.h"
#include "engine/ds/ds_data.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"

namespace {

// Answers null for a null owner, for an actor that is not a unit and for a unit without a task
// system; the callbacks below then do nothing or answer false.
aiTASK_SYSTEM* TasksOf(void* owner)
{
    // A dynamic_cast cannot start from a void pointer, so the owner is first taken as an iaIACTOR;
    // the pointer handed in must have been made from exactly that type.
    auto* unit = owner ? dynamic_cast<aiUNIT*>(static_cast<iaIACTOR*>(owner)) : nullptr;
    return unit ? aiGetTaskSystem(*unit) : nullptr;
}

void TaskAnswer(dsDATA* result, bool value)
{
    if (result)
        result->AssignBool(value);
}

// MODE 1 covers both forms of "tDo", since AddDo looks at the first argument to tell an object
// from a function name; MODE 2 takes the first argument as an object's name. AddDo may write a
// behaviour name into the arguments.
template <bool WAIT, int MODE>
void Do(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)caller;
    aiTASK_SYSTEM* tasks = TasksOf(owner);
    TaskAnswer(result, tasks && tasks->AddDo(WAIT, MODE, count, arguments));
}

// "tWait(par1 : *)": a text waits for the flag, a number for the time.
void Wait(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)caller;
    aiTASK_SYSTEM* tasks = TasksOf(owner);
    bool added = false;
    // The emptiness test has to come first, because the next line follows the pointer that GetType
    // returns.
    if (tasks && count > 0 && !arguments[0].IsEmpty()) {
        const int type = arguments[0].GetType()->GetTypeId();
        dsSTRING text;
        float time = 0.0f;
        // The type decides before any conversion is tried: the text "5" waits for a flag named
        // "5", the number 5 for a time of 5.
        if ((type == dsTYPE_ID_STRING || type == dsTYPE_ID_STRID) && arguments[0].GetString(text, dsCONV_EXPLICIT))
            added = tasks->AddWaitFlag(text.CStr());
        else if (arguments[0].GetFloat(time, dsCONV_EXPLICIT))
            added = tasks->AddWaitTime(time);
    }
    TaskAnswer(result, added);
}

void WaitBhv(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)caller;
    aiTASK_SYSTEM* tasks = TasksOf(owner);
    dsSTRING name;
    // The operands run from left to right, so the name is filled before AddWaitBhv reads it.
    TaskAnswer(result,
               tasks && count > 0 && arguments[0].GetString(name, dsCONV_EXPLICIT) && tasks->AddWaitBhv(name.CStr()));
}

void ClearTasks(void* owner, int, dsDATA*, dsDATA*, sslOBJ_REF)
{
    // The calling script may itself be running inside one of these tasks, so Clear only moves them
    // to the disposal list. The lock count and the retry settings stay as they are.
    if (aiTASK_SYSTEM* tasks = TasksOf(owner))
        tasks->Clear();
}

int IntArgument(int count, dsDATA* arguments, int fallback)
{
    int value = fallback;
    // A failed conversion answers the fallback itself, so nothing depends on what GetInt left in
    // the value.
    if (count <= 0 || !arguments[0].GetInt(value, dsCONV_EXPLICIT))
        return fallback;
    return value;
}

void Lock(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    // The fallback 1 repeats the "count : int = 1" default of the signature table; change both
    // together.
    if (aiTASK_SYSTEM* tasks = TasksOf(owner))
        tasks->Lock(IntArgument(count, arguments, 1));
}

void Unlock(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    if (aiTASK_SYSTEM* tasks = TasksOf(owner))
        tasks->Unlock(IntArgument(count, arguments, 1));
}

void SetAFCount(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    aiTASK_SYSTEM* tasks = TasksOf(owner);
    int value = 0;
    // Reaches only tasks queued from now on, since AddDo copies the count into each new task.
    if (tasks && count > 0 && arguments[0].GetInt(value, dsCONV_EXPLICIT))
        tasks->SetAFCount(value);
}

void SetAFDelay(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    aiTASK_SYSTEM* tasks = TasksOf(owner);
    float value = 0.0f;
    // A value that does not convert leaves the old delay in place instead of setting it to 0.
    if (tasks && count > 0 && arguments[0].GetFloat(value, dsCONV_EXPLICIT))
        tasks->SetAFDelay(value);
}

void EnableForceAF(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    aiTASK_SYSTEM* tasks = TasksOf(owner);
    bool value = false;
    if (tasks && count > 0 && arguments[0].GetBool(value, dsCONV_EXPLICIT))
        tasks->EnableForceAF(value);
}

// Room for a function and eleven parameters, or for an object, a function and ten. AddDo drops
// trailing nulls, so defaults the script left out do not reach the called function.
#define TVX_TASK_PARAMS_12                                                                                             \
    "par1 : *, par2 : * = null, par3 : * = null, par4 : * = null, par5 : * = null, par6 : * = null, "                  \
    "par7 : * = null, par8 : * = null, par9 : * = null, par10 : * = null, par11 : * = null, par12 : * = null"
#define TVX_TASK_PARAMS_NAMED                                                                                          \
    "obj : string, fn : string, par1 : * = null, par2 : * = null, par3 : * = null, par4 : * = null, "                  \
    "par5 : * = null, par6 : * = null, par7 : * = null, par8 : * = null, par9 : * = null, par10 : * = null"

struct TASK_FUNCTION {
    const char* signature;
    sslCB_FUNC_MEMBER callback;
};

// The optional parameters and defaults stand in the signatures alone; the callbacks still check
// the count and convert each argument themselves.
const TASK_FUNCTION kTaskFunctions[] = {
    {"tDo(" TVX_TASK_PARAMS_12 ") : bool", &Do<false, 1>},
    {"tDoWait(" TVX_TASK_PARAMS_12 ") : bool", &Do<true, 1>},
    {"tNDo(" TVX_TASK_PARAMS_NAMED ") : bool", &Do<false, 2>},
    {"tNDoWait(" TVX_TASK_PARAMS_NAMED ") : bool", &Do<true, 2>},
    {"tWait(par1 : *) : bool", &Wait},
    {"tClear()", &ClearTasks},
    {"tWaitBHV(bhvName : string) : bool", &WaitBhv},
    {"tLock(count : int = 1)", &Lock},
    {"tUnlock(count : int = 1)", &Unlock},
    {"tSetAFCount(count : int)", &SetAFCount},
    {"tSetAFDelay(delayTime : float)", &SetAFDelay},
    {"tEnableForceAF(enable : bool)", &EnableForceAF},
};

#undef TVX_TASK_PARAMS_12
#undef TVX_TASK_PARAMS_NAMED

// The global flag functions: the flag as text, the answer of the AI system
// (false without one). Only setting a flag interns its text.
template <bool (aiSYSTEM::*FLAG)(dsSTRID), bool LOOKUP_ONLY>
void FlagChange(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    aiSYSTEM* system = aiGetSystem();
    dsSTRING flag;
    // The text id is built last, after the system and the text have passed, so a refused call
    // creates none.
    TaskAnswer(result, system && count > 0 && arguments[0].GetString(flag, dsCONV_EXPLICIT) && !flag.IsEmpty() &&
                           (system->*FLAG)(dsSTRID(flag.CStr(), LOOKUP_ONLY)));
}

void IsFlag(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    const aiSYSTEM* system = aiGetSystem();
    dsSTRING flag;
    // Looked up only: asking never interns a text.
    TaskAnswer(result, system && count > 0 && arguments[0].GetString(flag, dsCONV_EXPLICIT) && !flag.IsEmpty() &&
                           system->IsFlag(dsSTRID(flag.CStr(), true)));
}

// "tSetFlag" answers true only if the flag was not yet set, "tClearFlag" only if it was.
const aiGLOBAL_ROW kTaskGlobals[] = {
    {"tSetFlag(flag : string) : bool", &FlagChange<&aiSYSTEM::SetFlag, false>},
    {"tClearFlag(flag : string) : bool", &FlagChange<&aiSYSTEM::ClearFlag, true>},
    {"tIsFlag(flag : string) : bool", &IsFlag},
};

}   // namespace

bool aiRegisterUnitTaskFunctions(const sslCLASS_REF& cls)
{
    // Stops at the first function the class refuses; the ones added before it are not taken back.
    for (const TASK_FUNCTION& function : kTaskFunctions)
        if (!cls.AddCbFunc(function.signature, function.callback, "", nullptr).IsOk())
            return false;
    return true;
}

const aiGLOBAL_ROW* aiTaskGlobalRows(int32_t& count)
{
    // The count comes from the array itself, so a new row needs no second edit.
    count = static_cast<int32_t>(std::size(kTaskGlobals));
    return kTaskGlobals;
}
