// The global AI table on the AI manager's class (ai_global_desc.h): the AI
// system's operations that level scripts call (the navigation-system
// commands, the cover corner angles and the player's attacker limits, the
// team relations and friendliness, the enemies added by script, the death
// smart objects, the menu mode, the live count of a domain and the strikes
// switched off for every unit). Without an AI system a function does
// nothing and answers false.
#include <iterator>

#include "engine/actor/dom_domain.h"
#include "engine/ai/ai_danger_list.h"
#include "engine/ai/ai_global_desc.h"
#include "engine/ai/ai_group.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_task_sys.h"
#include "engine/ai/ai_teams.h"
#include "engine/ai/ai_unit_script.h"
#include "engine/ds/ds_data.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/smart/so_smart_prop.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"

namespace {

// Reads argument i as text. An argument the script left out gives an empty string, which is also
// the default the signatures declare for optional strings.
dsSTRING Text(int count, dsDATA* arguments, int i)
{
    dsSTRING text;
    // The count is tested first because the array holds only the arguments that were passed. The
    // explicit conversion mode is the same in all four readers.
    if (i < count)
        arguments[i].GetString(text, dsCONV_EXPLICIT);
    return text;
}

// As Text, with 0 for a missing argument; the value is set beforehand, so it is defined even when
// nothing is read.
int Int(int count, dsDATA* arguments, int i)
{
    int value = 0;
    if (i < count)
        arguments[i].GetInt(value, dsCONV_EXPLICIT);
    return value;
}

float Float(int count, dsDATA* arguments, int i)
{
    float value = 0.0f;
    if (i < count)
        arguments[i].GetFloat(value, dsCONV_EXPLICIT);
    return value;
}

// A missing flag reads as false.
bool Bool(int count, dsDATA* arguments, int i)
{
    bool value = false;
    if (i < count)
        arguments[i].GetBool(value, dsCONV_EXPLICIT);
    return value;
}

// The callback of a function: the body with the AI system; a function
// declared with ": bool" answers the body's result.
#define AI_GLOBAL(name, answers)                                                                                       \
    void name(int count, dsDATA* a, sslOBJ_REF self, dsDATA* result, sslOBJ_REF caller)                                \
    {                                                                                                                  \
        (void)self;                                                                                                    \
        (void)caller;                                                                                                  \
        aiSYSTEM* ai = aiGetSystem();                                                                                  \
        const bool answer = ai && name##Body(*ai, count, a);                                                           \
        if (answers && result)                                                                                         \
            result->AssignBool(answer);                                                                                \
    }

// The bodies take the system by reference because the AI_GLOBAL wrapper calls them only after its
// null test. The strings are temporaries that live until the end of the full expression, so the
// CStr pointers hold for the length of the call but must not be kept beyond it.
bool NavLinkBody(aiSYSTEM& ai, int n, dsDATA* a)
{
    return ai.NavLink(Text(n, a, 0).CStr(), Text(n, a, 1).CStr(), Text(n, a, 2).CStr(), Text(n, a, 3).CStr());
}
bool NavLinkSingleBody(aiSYSTEM& ai, int n, dsDATA* a)
{
    return ai.NavLinkSingle(Text(n, a, 0).CStr(), Text(n, a, 1).CStr(), Text(n, a, 2).CStr(), Text(n, a, 3).CStr());
}
bool NavUnLinkBody(aiSYSTEM& ai, int n, dsDATA* a)
{
    return ai.NavUnLink(Text(n, a, 0).CStr(), Text(n, a, 1).CStr(), Text(n, a, 2).CStr());
}
bool NavUnLinkSingleBody(aiSYSTEM& ai, int n, dsDATA* a)
{
    return ai.NavUnLinkSingle(Text(n, a, 0).CStr(), Text(n, a, 1).CStr(), Text(n, a, 2).CStr());
}
bool NavBlockObjBody(aiSYSTEM& ai, int n, dsDATA* a)
{
    // The second name is optional in the script signature and arrives here as an empty string when
    // left out.
    return ai.NavBlockObj(Text(n, a, 0).CStr(), Text(n, a, 1).CStr());
}
bool NavUnBlockObjBody(aiSYSTEM& ai, int n, dsDATA* a)
{
    return ai.NavUnBlockObj(Text(n, a, 0).CStr(), Text(n, a, 1).CStr());
}
bool NavUnBlockPhysObjBody(aiSYSTEM& ai, int n, dsDATA* a)
{
    return ai.NavUnBlockPhysObj(Text(n, a, 0).CStr(), Text(n, a, 1).CStr());
}
bool NavDisableWPBody(aiSYSTEM& ai, int n, dsDATA* a) { return ai.NavDisableWP(Text(n, a, 0).CStr()); }
bool NavEnableWPBody(aiSYSTEM& ai, int n, dsDATA* a) { return ai.NavEnableWP(Text(n, a, 0).CStr()); }
bool NavForceAutolinkWPBody(aiSYSTEM& ai, int n, dsDATA* a) { return ai.NavForceAutolinkWP(Text(n, a, 0).CStr()); }
bool NavRelinkWPToNSBody(aiSYSTEM& ai, int n, dsDATA* a)
{
    return ai.NavRelinkWPToNS(Text(n, a, 0).CStr(), Text(n, a, 1).CStr());
}
bool NavRemoveWPFromNSBody(aiSYSTEM& ai, int n, dsDATA* a)
{
    return ai.NavRemoveWPFromNS(Text(n, a, 0).CStr(), Text(n, a, 1).CStr());
}
bool NavSysMarkStaticBody(aiSYSTEM& ai, int n, dsDATA* a)
{
    // The flag goes through Bool, so a call with the name alone marks with false.
    return ai.NavSysMarkStatic(Text(n, a, 0).CStr(), Bool(n, a, 1));
}
bool NavSysPenalizeByDomainBody(aiSYSTEM& ai, int n, dsDATA* a)
{
    return ai.NavSysPenalizeByDomain(Text(n, a, 0).CStr(), Text(n, a, 1).CStr(), Int(n, a, 2));
}
bool NavSysRemoveBody(aiSYSTEM& ai, int n, dsDATA* a) { return ai.NavSysRemove(Text(n, a, 0).CStr()); }
bool SetHOMaxAngleCornerBody(aiSYSTEM& ai, int n, dsDATA* a)
{
    // The setters have no answer to give. Their false is a filler for the common body signature,
    // and the wrapper does not write it since they are declared with answers = false.
    ai.SetHOMaxAngleCorner(Float(n, a, 0));
    return false;
}
bool SetHOMaxAngleMiddleBody(aiSYSTEM& ai, int n, dsDATA* a)
{
    ai.SetHOMaxAngleMiddle(Float(n, a, 0));
    return false;
}
bool SetPlayerAttackersBody(aiSYSTEM& ai, int n, dsDATA* a)
{
    // Argument 0 is the melee limit and argument 1 the ranged one, as in the signature; one left
    // out is passed as 0.
    ai.SetPlayerAttackers(Int(n, a, 0), Int(n, a, 1));
    return false;
}

bool SetTeamsEnemiesBody(aiSYSTEM&, int n, dsDATA* a)
{
    // The relation is set through a free function and the system parameter is unused, yet the
    // wrapper still demands a system: without one nothing is set and the script gets false. The
    // order of the teams is kept, from first and to second.
    return aiSetTeamsRelation(Text(n, a, 0).CStr(), Text(n, a, 1).CStr(), gsTEAM_ENEMY);
}
bool SetTeamsNeutralsBody(aiSYSTEM&, int n, dsDATA* a)
{
    return aiSetTeamsRelation(Text(n, a, 0).CStr(), Text(n, a, 1).CStr(), gsTEAM_NEUTRAL);
}

// "IsFriendly(obj1 : object, obj2 : object) : bool": needs no AI system.
iaIACTOR* GlobalsActorArg(int count, dsDATA* arguments, int i)
{
    // An argument that was not passed becomes a null reference, so callers need no count test of
    // their own.
    const sslOBJ_REF object = i < count ? arguments[i].ToSslRef() : sslOBJ_REF();
    void* native = object.IsNull() ? nullptr : object.GetNative();
    // The native pointer is untyped, so this cast is unchecked: it holds only for script objects
    // whose native pointer was stored as an iaIACTOR. A caller that needs a narrower type must
    // test it afterwards, as CountLiveInDomain does with dynamic_cast.
    return static_cast<iaIACTOR*>(native);
}

// Written out by hand rather than through AI_GLOBAL, whose wrapper would answer false whenever no
// AI system is present.
void IsFriendly(int count, dsDATA* a, sslOBJ_REF self, dsDATA* result, sslOBJ_REF caller)
{
    (void)self;
    (void)caller;
    // The answer is the only effect wanted, so without a place for it the question is not asked.
    if (result)
        result->AssignBool(aiIsFriendly(GlobalsActorArg(count, a, 0), GlobalsActorArg(count, a, 1)));
}

// "AddEnemy(obj : object) : bool" (always false), "RemoveEnemy(obj :
// object)", "EnableMenuMode()".
bool AddEnemyBody(aiSYSTEM& ai, int n, dsDATA* a) { return ai.AddEnemy(GlobalsActorArg(n, a, 0)); }
bool RemoveEnemyBody(aiSYSTEM& ai, int n, dsDATA* a)
{
    ai.RemoveEnemy(GlobalsActorArg(n, a, 0));
    return false;
}
bool EnableMenuModeBody(aiSYSTEM& ai, int, dsDATA*)
{
    // Takes no arguments, so the count and the array stay unnamed.
    ai.ForceActive();
    return false;
}

// "EnableStrike(nameStrike : string)", "DisableStrike(nameStrike :
// string)": the strike of the name for every unit (ai_strike_locks.h).
bool EnableStrikeBody(aiSYSTEM& ai, int n, dsDATA* a)
{
    // The locks belong to the AI system and not to a unit, which is how one call reaches every
    // unit.
    ai.GetStrikeLocks().EnableStrike(Text(n, a, 0).CStr());
    return false;
}
bool DisableStrikeBody(aiSYSTEM& ai, int n, dsDATA* a)
{
    ai.GetStrikeLocks().DisableStrike(Text(n, a, 0).CStr());
    return false;
}

// "RegisterDeathSmtObject(smtObj : object)", "UnregisterDeathSmtObject":
// only an object that resolves to a valid smart object is listed.
bool RegisterDeathSmtObjectBody(aiSYSTEM& ai, int n, dsDATA* a)
{
    // Argument 0 is read twice: here as a script reference for the smart object test, and below as
    // an actor for the list.
    const sslOBJ_REF object = n > 0 ? a[0].ToSslRef() : sslOBJ_REF();
    dsSHARED_PTR<smtOBJ> smart;
    // Used only as a test; the shared pointer it fills is released on return, and the list
    // receives the actor.
    if (smtFromScriptObject(object, smart))
        ai.RegisterDeathSmtObject(GlobalsActorArg(n, a, 0));
    return false;
}
bool UnregisterDeathSmtObjectBody(aiSYSTEM& ai, int n, dsDATA* a)
{
    // No smart object test here, so an object that has stopped resolving to one is still passed on
    // for removal.
    ai.UnregisterDeathSmtObject(GlobalsActorArg(n, a, 0));
    return false;
}

// "CountLiveInDomain(dom : object, team : string = \"\") : int": the agents
// that are not dead and stand in the domain (of the team, when one is
// named); 0 when dom is not a domain.
void CountLiveInDomain(int count, dsDATA* a, sslOBJ_REF self, dsDATA* result, sslOBJ_REF caller)
{
    (void)self;
    (void)caller;
    // A null actor stays null through dynamic_cast, so a missing argument and an object of another
    // type both end in the answer 0.
    const auto* domain = dynamic_cast<const gsDOMAIN*>(GlobalsActorArg(count, a, 0));
    const dsSTRING team = Text(count, a, 1);
    // The id is only compared when a team was named, so the default id stands for "no team filter"
    // and is never matched against agents.
    const dsSTRID teamId = team.IsEmpty() ? dsSTRID() : dsSTRID(team.CStr());
    const aiSYSTEM* ai = aiGetSystem();
    int live = 0;
    if (domain && ai) {
        const aiTARGET_REGISTRY& targets = ai->GetTargets();
        // Counts on every call by walking all agents. Of five agents, with one dead, one in
        // another team and one outside the volume, a call naming the team answers 2.
        for (int32_t i = 0; i < targets.AgentCount(); ++i) {
            const aiTARGET* agent = targets.Agent(i);
            // Invalid and dead agents are dropped first, before their team or origin is read.
            if (!agent || !agent->IsValid() || agent->IsDead())
                continue;
            if (!team.IsEmpty() && agent->GetTeam() != teamId)
                continue;
            if (domain->GetVolume().ContainsPoint(agent->GetOrigin(), nullptr))
                ++live;
        }
    }
    // Written even when the domain or the system is missing, so the script receives 0 rather than
    // an unset value.
    if (result)
        result->AssignInt(live);
}

// "FindGroupByName(grpName : string) : object": the group's script object.
void FindGroupByName(int count, dsDATA* a, sslOBJ_REF self, dsDATA* result, sslOBJ_REF caller)
{
    (void)self;
    (void)caller;
    aiSYSTEM* system = aiGetSystem();
    // The name is a temporary that lasts until the search has returned, and the group found does
    // not depend on it.
    const aiGROUP* group = system ? system->GetGroups().FindGroupByName(Text(count, a, 0).CStr()) : nullptr;
    // Without a system or a matching group the script gets a null object reference, which it can
    // test.
    if (result)
        dsDataFromObjectRef(*result, group ? group->GetScriptObject() : sslOBJ_REF());
}

// Each line defines the callback X from the function XBody above. The second argument must agree
// with the signature in the tables below: true where it ends in ": bool", false where it declares
// no result, in which case the result is left untouched. The order of these lines has no effect;
// the order of the table rows does.
AI_GLOBAL(NavLink, false)
AI_GLOBAL(AddEnemy, true)
AI_GLOBAL(RemoveEnemy, false)
AI_GLOBAL(EnableMenuMode, false)
AI_GLOBAL(EnableStrike, false)
AI_GLOBAL(DisableStrike, false)
AI_GLOBAL(RegisterDeathSmtObject, false)
AI_GLOBAL(UnregisterDeathSmtObject, false)
AI_GLOBAL(NavLinkSingle, false)
AI_GLOBAL(NavUnLink, false)
AI_GLOBAL(NavUnLinkSingle, false)
AI_GLOBAL(NavBlockObj, true)
AI_GLOBAL(NavUnBlockObj, true)
AI_GLOBAL(NavUnBlockPhysObj, true)
AI_GLOBAL(NavDisableWP, true)
AI_GLOBAL(NavEnableWP, true)
AI_GLOBAL(NavForceAutolinkWP, true)
AI_GLOBAL(NavRelinkWPToNS, true)
AI_GLOBAL(NavRemoveWPFromNS, true)
AI_GLOBAL(NavSysMarkStatic, true)
AI_GLOBAL(NavSysPenalizeByDomain, true)
AI_GLOBAL(NavSysRemove, true)
AI_GLOBAL(SetHOMaxAngleCorner, false)
AI_GLOBAL(SetHOMaxAngleMiddle, false)
AI_GLOBAL(SetPlayerAttackers, false)
AI_GLOBAL(SetTeamsEnemies, true)
AI_GLOBAL(SetTeamsNeutrals, true)

#undef AI_GLOBAL

// The table in registration order: the rows before the danger notices,
// the notices (ai_danger_script.cpp), the rows after them, the task flags
// (ai_task_script.cpp).
const aiGLOBAL_ROW kGlobalsBeforeDangers[] = {
    {"NavLink(sys : string, wpA : string, wpB : string, smtObjName : string = \"\")", &NavLink},
    {"NavLinkSingle(sys : string, wpA : string, wpB : string, smtObjName : string = \"\")", &NavLinkSingle},
    {"NavUnLink(sys : string, wpA : string, wpB : string)", &NavUnLink},
    {"NavUnLinkSingle(sys : string, wpA : string, wpB : string)", &NavUnLinkSingle},
    {"NavBlockObj(instName : string, objName : string = \"\") : bool", &NavBlockObj},
    {"NavUnBlockObj(instName : string, objName : string = \"\") : bool", &NavUnBlockObj},
    {"NavUnBlockPhysObj(instName : string, objName : string = \"\") : bool", &NavUnBlockPhysObj},
    {"NavDisableWP(wpName : string) : bool", &NavDisableWP},
    {"NavEnableWP(wpName : string) : bool", &NavEnableWP},
    {"NavForceAutolinkWP(wpName : string) : bool", &NavForceAutolinkWP},
    {"NavRelinkWPToNS(wpName : string, sysName : string) : bool", &NavRelinkWPToNS},
    {"NavRemoveWPFromNS(wpName : string, sysName : string) : bool", &NavRemoveWPFromNS},
    {"NavSysMarkStatic(nsName : string, isStatic : bool) : bool", &NavSysMarkStatic},
    {"NavSysPenalizeByDomain(sys : string, dom : string, level : int) : bool", &NavSysPenalizeByDomain},
    {"NavSysRemove(nsName : string) : bool", &NavSysRemove},
    {"SetTeamsEnemies(teamFrom : string, teamTo : string) : bool", &SetTeamsEnemies},
    {"SetTeamsNeutrals(teamFrom : string, teamTo : string) : bool", &SetTeamsNeutrals},
    {"IsFriendly(obj1 : object, obj2 : object) : bool", &IsFriendly},
    {"SetHOMaxAngleCorner(maxAngleCorner : float)", &SetHOMaxAngleCorner},
    {"SetHOMaxAngleMiddle(maxAngleMiddle : float)", &SetHOMaxAngleMiddle},
    {"SetPlayerAttackers(maxMelee : int, maxRanged : int)", &SetPlayerAttackers},
};

// The position of a row decides its index in the whole table, so inserting one shifts the indices
// of all rows after it.
const aiGLOBAL_ROW kGlobalsAfterDangers[] = {
    {"RegisterDeathSmtObject(smtObj : object)", &RegisterDeathSmtObject},
    {"UnregisterDeathSmtObject(smtObj : object)", &UnregisterDeathSmtObject},
    {"FindGroupByName(grpName : string) : object", &FindGroupByName},
    {"CountLiveInDomain(dom : object, team : string = \"\") : int", &CountLiveInDomain},
    {"EnableStrike(nameStrike : string)", &EnableStrike},
    {"DisableStrike(nameStrike : string)", &DisableStrike},
    {"AddEnemy(obj: object): bool", &AddEnemy},
    {"RemoveEnemy(obj: object)", &RemoveEnemy},
    {"EnableMenuMode()", &EnableMenuMode},
};

// A view of one run of rows. It owns nothing; the two local arrays are static and outlive every
// view.
struct GLOBAL_SEGMENT {
    const aiGLOBAL_ROW* rows;
    int32_t count;
};

// The four parts of the table, in order.
void GlobalSegments(GLOBAL_SEGMENT (&out)[4])
{
    out[0] = {kGlobalsBeforeDangers, static_cast<int32_t>(std::size(kGlobalsBeforeDangers))};
    // The callee returns its rows and writes their number through the reference, so both fields of
    // the segment are filled by this one call.
    out[1].rows = aiDangerGlobalRows(out[1].count);
    out[2] = {kGlobalsAfterDangers, static_cast<int32_t>(std::size(kGlobalsAfterDangers))};
    out[3].rows = aiTaskGlobalRows(out[3].count);
}

// Maps an index over the whole table to a row by subtracting the length of each segment passed.
// The first segment has 21 rows, so index 20 is SetPlayerAttackers and index 21 becomes 0 in the
// danger rows. An index past the end falls out of the loop and gives null.
const aiGLOBAL_ROW* GlobalRow(int32_t i)
{
    GLOBAL_SEGMENT segments[4];
    GlobalSegments(segments);
    for (const GLOBAL_SEGMENT& segment : segments) {
        // A negative index also lands here, in the first segment, and is turned into null before
        // it can address a row.
        if (i < segment.count)
            return i >= 0 ? &segment.rows[i] : nullptr;
        i -= segment.count;
    }
    return nullptr;
}

}   // namespace

int32_t aiGlobalTableRowCount()
{
    // Summed from the same segments GlobalRow walks, so every index from 0 to the count minus 1
    // has a row.
    GLOBAL_SEGMENT segments[4];
    GlobalSegments(segments);
    int32_t count = 0;
    for (const GLOBAL_SEGMENT& segment : segments)
        count += segment.count;
    return count;
}

aiSCRIPT_ROW aiGlobalTableRow(int32_t i)
{
    const aiGLOBAL_ROW* row = GlobalRow(i);
    // An index out of range gives an empty signature instead of a null pointer.
    return {row ? row->signature : "", false};
}

bool aiRegisterGlobalTable(const sslCLASS_REF& cls, int32_t* indices)
{
    // This bound is what allows GlobalRow(i) to be dereferenced below without a null test.
    const int32_t count = aiGlobalTableRowCount();
    for (int32_t i = 0; i < count; ++i) {
        int index = -1;
        // Rows are added in table order and the first failure ends the work; the rows added before
        // it stay on the class.
        if (!cls.AddCbFuncEx(GlobalRow(i)->signature, GlobalRow(i)->function, "", &index).IsOk())
            return false;
        // The caller may pass null when it does not want the indices. The second test keeps writes
        // within aiGLOBAL_FUNCTION_COUNT entries even if the segments together hold more rows, so
        // an array passed here needs at least that many.
        if (indices && i < aiGLOBAL_FUNCTION_COUNT)
            indices[i] = index;
    }
    return true;
}

// --- the manager's description ------------------------------------------------------------

aiGLOBAL_DESC::aiGLOBAL_DESC()
{
    SetPriority(aiSYSTEM_PRIORITY);
    // -1 marks a function that has no index yet; registration overwrites it.
    for (int32_t& index : m_functionIndices)
        index = -1;
}

void aiGLOBAL_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    iactor::DeclareFields(section, context);
    // Set again after the base has handled the section, so the priority ends at aiSYSTEM_PRIORITY
    // whatever the base call did to it.
    SetPriority(aiSYSTEM_PRIORITY);
}

dsCLASS_MASK& aiGLOBAL_DESC::ClassMask()
{
    // One mask for the whole run, made on the first call. Callers receive a reference to this same
    // object, so registrations that name it as class or parent all refer to one mask.
    static dsCLASS_MASK mask;
    return mask;
}

bool aiGLOBAL_DESC::RegisterScriptMethods()
{
    // The base methods come first; if they fail, the global table is not touched.
    if (!iactor::RegisterScriptMethods())
        return false;
    // The table is bound once per description, so a repeated call adds no second set of functions.
    if (m_globalBound)
        return true;
    m_globalBound = 1;
    // A class of its own: the actor's class is shared by every actor kind.
    BuildClass(false, true);
    // Must follow BuildClass, since the functions go onto the class that GetClass returns at this
    // point.
    return aiRegisterGlobalTable(GetClass(), m_functionIndices);
}
