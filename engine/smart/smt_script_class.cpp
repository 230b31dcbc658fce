/*
 * Gives the script classes of smart objects their natives, stored members and events, and holds
 * the callbacks behind those natives. Tables pair a signature with its callback, and the three
 * declare functions feed them to a class. When a script calls a native, the callback receives the
 * owning object as an untyped pointer, narrows it to a single or a group where it needs one, and
 * reads its arguments by position. A failed narrowing makes the call do nothing or leaves a
 * default answer.
 */
#include "engine/smart/smt_script_class.h"

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/mpactor/prop_ownership_mng.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/smart/smt_mp_sync.h"
#include "engine/smart/smt_obj_group.h"
#include "engine/smart/smt_obj_single.h"
#include "engine/smart/so_smart_prop.h"

namespace {

// The owner must have been stored as an smtOBJ pointer, because a static_cast from void can
// neither check nor adjust it. SingleOf and GroupOf start from here since dynamic_cast needs a
// typed pointer; they give null for a null owner or an object of another kind.
smtOBJ* ObjectOf(void* owner) { return static_cast<smtOBJ*>(owner); }
smtOBJ_SINGLE* SingleOf(void* owner) { return dynamic_cast<smtOBJ_SINGLE*>(ObjectOf(owner)); }
smtOBJ_GROUP* GroupOf(void* owner) { return dynamic_cast<smtOBJ_GROUP*>(ObjectOf(owner)); }

void StoreObject(dsDATA* result, const smtOBJ* object)
{
    // A null object is written as a null script reference instead of leaving result as it was, so
    // a lookup that finds no sub-object answers null.
    if (result)
        dsDataFromObjectRef(*result, object ? object->GetScriptObject() : sslOBJ_REF());
}

// --- every root ---

void Abort(void* owner, int /*count*/, dsDATA* /*arguments*/, dsDATA* /*result*/, sslOBJ_REF /*caller*/)
{
    if (smtOBJ* object = ObjectOf(owner))
        object->AbortUser(nullptr, false, false);
}

void IsOccupied(void* owner, int /*count*/, dsDATA* /*arguments*/, dsDATA* result, sslOBJ_REF /*caller*/)
{
    const smtOBJ* object = ObjectOf(owner);
    if (result && object)
        result->AssignBool(object->IsOccupied(dsSTRID(), nullptr));
}

void GetClientId(void* owner, int /*count*/, dsDATA* /*arguments*/, dsDATA* result, sslOBJ_REF /*caller*/)
{
    const smtOBJ* object = ObjectOf(owner);
    if (result && object)
        result->AssignInt(object->GetClientId());
}

// Needs the owning entity's network identity: without it nothing is sent.
void MPSendEvent(void* owner, int count, dsDATA* arguments, dsDATA* /*result*/, sslOBJ_REF /*caller*/)
{
    const smtOBJ* object = ObjectOf(owner);
    if (!object || count < 3 || !mpFindSyncableEntity(object->GetEntity()))
        return;
    // A client id whose type is not exactly int, such as a string, becomes -1 and is not
    // converted.
    const int32_t clientId = arguments[0].GetType() == &dsGetIntType() ? arguments[0].AsInt() : -1;
    const dsSTRING name = arguments[1].AsString();
    dsVECTOR_PARAM_LIST params;
    // The parameters may arrive as a list held by value or as a reference to one. Either is copied
    // into params; anything else sends the event with an empty list.
    if (arguments[2].GetType() == &dsGetParamListType()) {
        params = *static_cast<const dsVECTOR_PARAM_LIST*>(arguments[2].GetConstData());
    } else if (const dsVECTOR_PARAM_LIST::REF ref = dsDataToParams(arguments[2]); ref.Get()) {
        params = *ref.Get();
    }
    smtNetSendEvent(*object, clientId, name.IsEmpty() ? dsSTRID() : dsSTRID(name.CStr()), params);
}

// --- a single's root ---

// The ownership manager of the object's property and the named action's
// unit (-1 for an action the object does not know); null without them.
propOWNERSHIP_MNG* ActionUnit(void* owner, const dsDATA& name, int32_t& unit)
{
    smtOBJ_SINGLE* single = SingleOf(owner);
    propSMT* property = single ? single->GetProperty() : nullptr;
    if (!property)
        return nullptr;
    // Only the name is filled in, because FindAction ignores the group. The early return above
    // leaves unit unwritten, which is why callers set it to -1 beforehand.
    const smtACTION* action = single->FindAction(smtACTION_ID{dsSTRID(), dsSTRID(name.AsString().CStr())});
    unit = action ? action->ownershipUnit : -1;
    return property;
}

void RequestOwnership(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF /*caller*/)
{
    if (!result)
        return;
    // There are three outcomes: 0 remains when the argument or the property is missing,
    // smtAUTH_DENIED answers a name the object does not know, and otherwise the manager's reply is
    // returned. The test for a negative unit keeps -1 from reaching RequestUnit.
    result->AssignInt(0);
    int32_t unit = -1;
    propOWNERSHIP_MNG* units = count >= 1 ? ActionUnit(owner, arguments[0], unit) : nullptr;
    if (units)
        result->AssignInt(unit < 0 ? int(smtAUTH_DENIED) : int(units->RequestUnit(unit)));
}

void ReleaseOwnership(void* owner, int count, dsDATA* arguments, dsDATA* /*result*/, sslOBJ_REF /*caller*/)
{
    int32_t unit = -1;
    propOWNERSHIP_MNG* units = count >= 1 ? ActionUnit(owner, arguments[0], unit) : nullptr;
    if (units && unit >= 0)
        units->ReleaseUnit(unit);
}

void GetOwnership(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF /*caller*/)
{
    if (!result)
        return;
    // The answers follow the same three cases as RequestOwnership, but the unit's state is read
    // and nothing is requested.
    result->AssignInt(0);
    int32_t unit = -1;
    propOWNERSHIP_MNG* units = count >= 1 ? ActionUnit(owner, arguments[0], unit) : nullptr;
    if (units)
        result->AssignInt(unit < 0 ? int(smtAUTH_DENIED) : int(units->GetUnitState(unit)));
}

void GetLogicSyncState(void* owner, int /*count*/, dsDATA* /*arguments*/, dsDATA* result, sslOBJ_REF /*caller*/)
{
    if (smtOBJ_SINGLE* single = SingleOf(owner); single && result)
        result->AssignInt(single->GetSyncUnit().GetSyncState());
}

void SetLogicSyncState(void* owner, int count, dsDATA* arguments, dsDATA* /*result*/, sslOBJ_REF /*caller*/)
{
    // The arguments are read by position, in the order of the signature in kSingleNatives, so the
    // two must change together. A call with 2, true and 5.0 hands over state 2, network sync on
    // and a timeout of 5.0.
    if (smtOBJ_SINGLE* single = SingleOf(owner); single && count >= 3)
        single->GetSyncUnit().SetSyncState(arguments[0].AsInt(), arguments[1].AsBool(), arguments[2].AsFloat());
}

void ResetLogicSyncState(void* owner, int count, dsDATA* arguments, dsDATA* /*result*/, sslOBJ_REF /*caller*/)
{
    if (smtOBJ_SINGLE* single = SingleOf(owner); single && count >= 1)
        single->GetSyncUnit().ResetSyncState(arguments[0].AsBool());
}

void EnableLogicSync(void* owner, int count, dsDATA* arguments, dsDATA* /*result*/, sslOBJ_REF /*caller*/)
{
    if (smtOBJ_SINGLE* single = SingleOf(owner); single && count >= 1)
        single->GetSyncUnit().SetEnabled(arguments[0].AsBool());
}

// --- a group's root ---

void SubSmt(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF /*caller*/)
{
    smtOBJ_GROUP* group = GroupOf(owner);
    // The count must be exactly one. With another count, or an owner that is no group, result is
    // not touched.
    if (group && count == 1)
        StoreObject(result, group->FindSub(dsSTRID(arguments[0].AsString().CStr())));
}

void GetSubSmtCount(void* owner, int /*count*/, dsDATA* /*arguments*/, dsDATA* result, sslOBJ_REF /*caller*/)
{
    if (smtOBJ_GROUP* group = GroupOf(owner); group && result)
        result->AssignInt(group->GetSubCount());
}

void GetSubSmt(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF /*caller*/)
{
    smtOBJ_GROUP* group = GroupOf(owner);
    if (group && count == 1)
        StoreObject(result, group->GetSub(arguments[0].AsInt()));
}

void ForceLogicSync(void* owner, int count, dsDATA* arguments, dsDATA* /*result*/, sslOBJ_REF /*caller*/)
{
    if (smtOBJ_GROUP* group = GroupOf(owner); group && count >= 2)
        group->GetBarrier().SetAllSyncStates(arguments[0].AsInt(), arguments[1].AsBool());
}

// The signature declares the name and types to the script system, while the callback reads the
// same parameters as untyped dsDATA. The compiler does not check one against the other, so a
// changed parameter list needs an edit on both sides.
struct NATIVE {
    const char* signature;
    sslCB_FUNC_MEMBER callback;
};

constexpr NATIVE kRootNatives[] = {
    {"Abort()", &Abort},
    {"IsOccupied(void) : bool", &IsOccupied},
    {"GetClientId(void) : int", &GetClientId},
    {"MPSendEvent(clientId : int, name : string, args : params)", &MPSendEvent},
};
constexpr const char* kRootEvents[] = {
    "OnInit(void)",
    "OnDenyEnterSmt(objUser : object, name : string)",
};

constexpr NATIVE kSingleNatives[] = {
    {"RequestOwnership (nameAction : string) : int", &RequestOwnership},
    {"ReleaseOwnership (nameAction : string)", &ReleaseOwnership},
    {"GetOwnership (nameAction : string) : int", &GetOwnership},
    {"GetLogicSyncState () : int", &GetLogicSyncState},
    {"SetLogicSyncState (stateSync : int, isNetSync : bool := false, timeoutSync : float := -1.0)", &SetLogicSyncState},
    {"ResetLogicSyncState (isNetSync : bool := false)", &ResetLogicSyncState},
    {"EnableLogicSync (isOn : bool)", &EnableLogicSync},
};
constexpr const char* kSingleEvents[] = {
    "OnOwnershipGranted(nameAction : string)",
    "OnOwnershipDenied(nameAction : string)",
    "OnOwnershipRequest(nameAction : string)",
    "OnOwnershipReleased(nameAction : string)",
    "OnLogicSyncStart(stateSync : int)",
    "OnLogicSyncStop(stateSync : int)",
    "OnLogicSyncTimeout(stateSync : int)",
    "OnUserActionFrame(name : string, id : int)",
    "OnUserAnimEvent(nameEvent : string)",
    "OnEnter(name : string)",
    "OnExit(name : string)",
    "OnAttachRequestSmt(objUser : object, name : string)",
    "OnEnterSmt(name : string)",
    "OnExitSmt(objUser : object)",
    "OnEndSmt(objUser : object)",
    "OnAbortSmt(objUser : object)",
};

constexpr NATIVE kGroupNatives[] = {
    {"SubSmt(name : string) : object", &SubSmt},
    {"GetSubSmtCount() : int", &GetSubSmtCount},
    {"GetSubSmt(idx : int) : object", &GetSubSmt},
    {"ForceLogicSync (stateSync : int, isNetSync : bool := false)", &ForceLogicSync},
};
// The two logic-sync events also stand in kSingleEvents. The tables serve different root classes,
// so an edit to one does not reach the other.
constexpr const char* kGroupEvents[] = {
    "OnLogicSyncStart(stateSync : int)",
    "OnLogicSyncStop(stateSync : int)",
    "OnUpdate(void)",
};

// N is deduced from the table, so a new row gets declared without a count to keep up to date.
template <size_t N>
void AddNatives(const sslCLASS_REF& cls, const NATIVE (&natives)[N])
{
    for (const NATIVE& native : natives)
        cls.AddCbFunc(native.signature, native.callback, nullptr, nullptr);
}

template <size_t N>
void AddEvents(const sslCLASS_REF& cls, const char* const (&events)[N])
{
    for (const char* signature : events)
        cls.AddEventIfMissing(signature, 0, nullptr, nullptr);
}

}   // namespace

void smtDeclareRootClass(const sslCLASS_REF& cls)
{
    AddNatives(cls, kRootNatives);
    cls.ParseScript("var dbgName : string\nvar owner : object\n", "smart obj ssl");
    AddEvents(cls, kRootEvents);
}

// Adds only what a single has beyond the common root. Abort, IsOccupied and the other shared
// natives come from smtDeclareRootClass, so a single's root class needs both calls.
void smtDeclareSingleRootClass(const sslCLASS_REF& cls)
{
    cls.ParseScript("var user : object\nvar group : object\n", "smart obj ssl");
    AddNatives(cls, kSingleNatives);
    AddEvents(cls, kSingleEvents);
}

// This too only adds to the common root; a group gets no stored members of its own.
void smtDeclareGroupRootClass(const sslCLASS_REF& cls)
{
    AddNatives(cls, kGroupNatives);
    AddEvents(cls, kGroupEvents);
}
