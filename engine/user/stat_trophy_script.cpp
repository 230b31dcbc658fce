// The script faces of the trophy system (stat_trophy_sys.h): the members of
// the per-user trophy script class and the value type "refTROPHY_SYS".
#include "engine/ds/ds_ref_vector.h"
#include "engine/scripts/ssl_member_natives.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/user/stat_trophy.h"
#include "engine/user/stat_trophy_sys.h"

namespace {

using SYS = statTROPHY_SYS;

dsDATA ParamListData(const dsVECTOR_PARAM_LIST::REF& list)
{
    dsDATA value;
    value.AssignTyped(&dsGetRefParamListType(), &list);
    return value;
}

// --- what the natives and the methods share ---------------------------------

dsREF_VECTOR::REF GetChildrenInfo(SYS& system, dsSTRID id)
{
    // An unknown id gives an empty vector, not a null one. A child that GetChild does not return
    // is left out, so a place in the vector can differ from the child's index.
    dsREF_VECTOR::REF infos = dsREF_VECTOR::REF::Create();
    if (const statTROPHY* trophy = system.FindTrophy(id))
        for (int i = 0; i < trophy->GetChildrenCount(); ++i)
            if (const statTROPHY* child = trophy->GetChild(i))
                infos->Append(ParamListData(child->GetUIInfo()));
    return infos;
}

int GetUnlockedChildrenCount(SYS& system, dsSTRID id)
{
    int count = 0;
    if (const statTROPHY* trophy = system.FindTrophy(id))
        for (int i = 0; i < trophy->GetChildrenCount(); ++i)
            if (const statTROPHY* child = trophy->GetChild(i); child && child->IsUnlocked())
                ++count;
    return count;
}

int GetUserIdx(SYS& system) { return system.GetUserIdx(); }

void Enable(SYS& system, dsSTRID id)
{
    if (statTROPHY* trophy = system.FindTrophy(id))
        trophy->Enable();
}

void Disable(SYS& system, dsSTRID id)
{
    if (statTROPHY* trophy = system.FindTrophy(id))
        trophy->Disable();
}

bool IsUnlocked(SYS& system, dsSTRID id)
{
    const statTROPHY* trophy = system.FindTrophy(id);
    return trophy && trophy->IsUnlocked();
}

// An unknown id gives a default dsDATA, so the caller gets a result in either case.
dsDATA GetByName(SYS& system, dsSTRID id)
{
    const statTROPHY* trophy = system.FindTrophy(id);
    return trophy ? trophy->GetValue() : dsDATA();
}

// The index is a place in the list sorted by id, not in the order of the file. GetTrophy returns
// null outside 0 to count - 1, and that becomes a default dsDATA here.
dsDATA GetByIdx(SYS& system, int index)
{
    const statTROPHY* trophy = system.GetTrophy(index);
    return trophy ? trophy->GetValue() : dsDATA();
}

// Unlike GetByName, an unknown id still gives a parameter list, an empty one, so the type of the
// result does not depend on the id. GetParams does the same.
dsDATA GetUIInfo(SYS& system, dsSTRID id)
{
    const statTROPHY* trophy = system.FindTrophy(id);
    return ParamListData(trophy ? trophy->GetUIInfo() : dsVECTOR_PARAM_LIST::REF::Create());
}

dsDATA GetParams(SYS& system, dsSTRID id)
{
    const statTROPHY* trophy = system.FindTrophy(id);
    return ParamListData(trophy ? trophy->GetParams() : dsVECTOR_PARAM_LIST::REF::Create());
}

int Count(SYS& system) { return system.GetTrophyCount(); }
int GetRewards(SYS& system) { return system.GetRewardPoints(); }
// The same 100 for every system; the parameter is there because the method handlers call each
// function with the system first.
int GetXpK(SYS&) { return 100; }

int GetFeatsCompleted(SYS& system)
{
    int count = 0;
    // No null test is needed: the index stays inside the list, and CreateItem inserts a trophy
    // only after it has been made and loaded.
    for (int i = 0; i < system.GetTrophyCount(); ++i)
        if (system.GetTrophy(i)->IsUnlocked())
            ++count;
    return count;
}

bool IsLoaded(SYS& system) { return system.IsLoaded(); }
// Progress is saved by the saves manager only.
bool Save(SYS&) { return false; }
void DbgClear(SYS& system, dsSTRID id) { system.DBG_Clear(id); }
void DbgUnlock(SYS& system, dsSTRID id) { system.DBG_Unlock(id); }
void DbgSetValue(SYS& system, dsSTRID id, int value) { system.DBG_SetValue(id, value); }
// An unknown id gives -1 here, while the three DBG calls above do nothing for one.
int DbgGetUnlockValue(SYS& system, dsSTRID id) { return system.DBG_GetUnlockValue(id); }

// --- the trophy script class ----------------------------------------------------

template <class R, class... A, class F>
void CallTrophySys(const sslOBJ_REF& self, int count, dsDATA* arguments, dsDATA* result, F&& f)
{
    // R and A are spelled out by each native and F is deduced from the function passed. SYS has to
    // be the type that CreateScript hands over as "this" when it creates the script object, since
    // the natives reach their system through self.
    sslCallOwner<SYS, R, A...>(self, count, arguments, result, static_cast<F&&>(f));
}

// Spells out the parameter list that sslCB_FUNC_EX asks for, so the natives can stand in kMembers.
// The last parameter has no name because none of them uses it.
#define TVX_TROPHY_NATIVE(NAME) void NAME(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)

TVX_TROPHY_NATIVE(GetChildrenInfoNative)
{
    CallTrophySys<dsREF_VECTOR::REF, dsSTRID>(self, count, arguments, result, &GetChildrenInfo);
}
TVX_TROPHY_NATIVE(GetUnlockedChildrenCountNative)
{
    CallTrophySys<int, dsSTRID>(self, count, arguments, result, &GetUnlockedChildrenCount);
}
TVX_TROPHY_NATIVE(GetUserIdxNative) { CallTrophySys<int>(self, count, arguments, result, &GetUserIdx); }
TVX_TROPHY_NATIVE(EnableNative) { CallTrophySys<void, dsSTRID>(self, count, arguments, result, &Enable); }
TVX_TROPHY_NATIVE(DisableNative) { CallTrophySys<void, dsSTRID>(self, count, arguments, result, &Disable); }
TVX_TROPHY_NATIVE(IsUnlockedNative) { CallTrophySys<bool, dsSTRID>(self, count, arguments, result, &IsUnlocked); }

#undef TVX_TROPHY_NATIVE

// One member of the script class: the text that declares it to the script system, and the function
// behind it. RegisterScriptMembers picks AddCbFuncEx or AddEvent by whether native is null.
struct MEMBER {
    const char* signature;
    sslCB_FUNC_EX native;   // null: a script event
};

// The members in their order; the script events are raised by place.
constexpr MEMBER kMembers[] = {
    {"OnPostLoadInit()", nullptr},
    {"OnLoadFinished()", nullptr},
    {"GetChildrenInfo(trophy: string): vector", &GetChildrenInfoNative},
    {"GetUnlockedChildrenCount(trophy: string): int", &GetUnlockedChildrenCountNative},
    {"GetUserIdx(): int", &GetUserIdxNative},
    {"Enable(trophy: string)", &EnableNative},
    {"Disable(trophy: string)", &DisableNative},
    {"IsUnlocked(trophy: string): bool", &IsUnlockedNative},
};
// Eight at present, and gMemberIndex below writes out eight times -1 to match. A ninth row without
// a ninth -1 would start at 0, which RaiseScriptEvent takes for a registered index.
constexpr int kMemberCount = int(sizeof kMembers / sizeof kMembers[0]);

// The member index each registration returned (the same for every class,
// which registers them first and in this order).
int gMemberIndex[kMemberCount] = {-1, -1, -1, -1, -1, -1, -1, -1};

// --- "refTROPHY_SYS" ---------------------------------------------------------------

template <class R, class... A>
using METHOD = ds_data_call::FreeHandler<false, SYS, R, A...>;

// One handler object for each method of the value type, pairing a function above with its result
// and argument types. The types in METHOD must match the function's own, after the leading SYS&.
// Count serves both count and getFeatsCount.
struct METHODS {
    METHOD<dsDATA, dsSTRID> getByName{&GetByName};
    METHOD<dsDATA, int> getByIdx{&GetByIdx};
    METHOD<dsREF_VECTOR::REF, dsSTRID> getChildrenInfo{&GetChildrenInfo};
    METHOD<int, dsSTRID> getUnlockedChildrenCount{&GetUnlockedChildrenCount};
    METHOD<dsDATA, dsSTRID> getUIInfo{&GetUIInfo};
    METHOD<dsDATA, dsSTRID> getParams{&GetParams};
    METHOD<int> getUserIdx{&GetUserIdx};
    METHOD<int> count{&Count};
    METHOD<bool, dsSTRID> isUnlocked{&IsUnlocked};
    METHOD<void, dsSTRID> enable{&Enable};
    METHOD<void, dsSTRID> disable{&Disable};
    METHOD<int> getRewards{&GetRewards};
    METHOD<int> getXpK{&GetXpK};
    METHOD<int> getFeatsCount{&Count};
    METHOD<int> getFeatsCompleted{&GetFeatsCompleted};
    METHOD<bool> isLoaded{&IsLoaded};
    METHOD<bool> save{&Save};
    METHOD<void, dsSTRID> dbgClear{&DbgClear};
    METHOD<void, dsSTRID> dbgUnlock{&DbgUnlock};
    METHOD<void, dsSTRID, int> dbgSetValue{&DbgSetValue};
    METHOD<int, dsSTRID> dbgGetUnlockValue{&DbgGetUnlockValue};
};

int RegisterType()
{
    using TYPE = ds_data::dsDATA_TYPE_IMPL<SYS::REF>;
    const int index = TYPE::Register();
    // Static because the table is given the addresses of these handlers, which must stay valid
    // after this function returns.
    static const METHODS methods;
    auto& table = ds_data::RefMethods<SYS>();
    table.Add(dsSTRID("GetByName"), &methods.getByName);
    table.Add(dsSTRID("GetByIdx"), &methods.getByIdx);
    table.Add(dsSTRID("GetChildrenInfo"), &methods.getChildrenInfo);
    table.Add(dsSTRID("GetUnlockedChildrenCount"), &methods.getUnlockedChildrenCount);
    table.Add(dsSTRID("GetUIInfo"), &methods.getUIInfo);
    table.Add(dsSTRID("GetParams"), &methods.getParams);
    table.Add(dsSTRID("GetUserIdx"), &methods.getUserIdx);
    table.Add(dsSTRID("Count"), &methods.count);
    table.Add(dsSTRID("IsUnlocked"), &methods.isUnlocked);
    table.Add(dsSTRID("Enable"), &methods.enable);
    table.Add(dsSTRID("Disable"), &methods.disable);
    table.Add(dsSTRID("GetRewards"), &methods.getRewards);
    table.Add(dsSTRID("GetXpK"), &methods.getXpK);
    table.Add(dsSTRID("GetFeatsCount"), &methods.getFeatsCount);
    table.Add(dsSTRID("GetFeatsCompleted"), &methods.getFeatsCompleted);
    table.Add(dsSTRID("IsLoaded"), &methods.isLoaded);
    table.Add(dsSTRID("Save"), &methods.save);
    table.Add(dsSTRID("DBG_Clear"), &methods.dbgClear);
    table.Add(dsSTRID("DBG_Unlock"), &methods.dbgUnlock);
    table.Add(dsSTRID("DBG_SetValue"), &methods.dbgSetValue);
    table.Add(dsSTRID("DBG_GetUnlockValue"), &methods.dbgGetUnlockValue);
    return index;
}

}   // namespace

// Goes through all of kMembers even after a failure, so one refused member does not keep the later
// ones out; the result is true only if each was added. CreateScript calls this on a fresh class
// before it parses the text, so the script can refer to these members.
bool statTROPHY_SYS::RegisterScriptMembers(const sslCLASS_REF& cls)
{
    bool ok = true;
    for (int i = 0; i < kMemberCount; ++i) {
        const MEMBER& member = kMembers[i];
        int index = -1;
        const sslRESULT added = member.native ? cls.AddCbFuncEx(member.signature, member.native, "", &index)
                                              : cls.AddEvent(member.signature, "", &index);
        // Whatever a failed call may have left in index is dropped, so that -1 is the one mark for
        // "not registered" that RaiseScriptEvent has to know.
        if (!added.IsOk())
            index = -1;
        gMemberIndex[i] = index;
        ok = ok && index >= 0;
    }
    return ok;
}

// Takes a row of kMembers, not a script member index: 0 is OnPostLoadInit and 1 is OnLoadFinished,
// as the callers in the load code pass them. Moving those rows means changing the callers too.
// gMemberIndex turns the row into the index that the class gave out.
void statTROPHY_SYS::RaiseScriptEvent(int member) const
{
    // A system without a script is a normal case, as when the file has no "ssl" text or the text
    // did not compile; the event is then dropped quietly.
    if (!m_script.IsNull() && member >= 0 && member < kMemberCount && gMemberIndex[member] >= 0)
        m_script.HandleEvent(gMemberIndex[member], 0, nullptr);
}

const dsDATA_TYPE& statGetRefTrophySysType()
{
    // The static runs RegisterType once, on the first call, however often the type is asked for.
    // The cast to void only keeps the unused variable from raising a warning.
    static const int index = RegisterType();
    (void)index;
    return ds_data::dsDATA_TYPE_IMPL<statTROPHY_SYS::REF>::Instance();
}

dsDATA statDataFromTrophySys(const statTROPHY_SYS::REF& system)
{
    // Called for its side effect: the type has to be registered before a value of it is made, and
    // this may be the first use.
    statGetRefTrophySysType();
    return ds_data::dsDATA_TYPE_IMPL<statTROPHY_SYS::REF>::MakeValue(system);
}
