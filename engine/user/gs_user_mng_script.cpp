// The script object "sslUserMng" of the user manager (gs_user_mng.h).
#include "engine/ds/ds_native.h"
#include "engine/ssl/ssl_system.h"
#include "engine/user/gs_user_mng.h"

namespace {

// Scripts find the manager under this name, so changing it breaks every script that uses it.
constexpr char kObjectName[] = "sslUserMng";

// Runs `f` on the object's manager with the arguments read as A... and
// stores its R result; nothing for an object without its manager.
template <class R, class... A, class F>
void CallManager(const sslOBJ_REF& self, int count, dsDATA* arguments, dsDATA* result, F f)
{
    // The native pointer is the manager that CreateScriptObject passed as `this`, so the cast must
    // name the same type.
    sslUserMng* users = static_cast<sslUserMng*>(self.GetNative());
    if (!users)
        return;
    // The argument types come from A, in order, and must agree with the signature text registered
    // for the function. Run reads them from the script values, and the inner function only puts
    // the manager in front.
    ds_data_call::CALL<R, A...>::Run(
        [users, f](auto&&... values) -> decltype(auto) {
            // The cast forwards each value with its own reference kind, so a callback taking a
            // const dsDATA& receives the value itself, without a conversion.
            return f(*users, static_cast<decltype(values)&&>(values)...);
        },
        arguments, count, result);
}

void GetNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    CallManager<dsDATA, int>(self, count, arguments, result, [](sslUserMng& users, int userIdx) {
        dsVECTOR_PARAM_LIST::REF list = users.GetUserDataList(userIdx);
        // The substitute list belongs to no user, so whatever a script writes into it is not seen
        // by later calls. For a known user the script gets the manager's own list and its changes
        // stay.
        if (!list.Get())
            list = dsVECTOR_PARAM_LIST::REF::Create();
        dsDATA value;
        // The value wraps the reference rather than the contents, which is what lets script and
        // manager share one list.
        value.AssignTyped(&dsGetRefParamListType(), &list);
        return value;
    });
}

// A question to the user; false outside the users.
template <bool (sysUSER::*QUESTION)() const>
void AskNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    // The method to ask is a template argument, so the lambda needs no capture for it and each
    // question becomes an ordinary function whose address fits the table below. The user is tested
    // before the call because an index outside the list gives an empty reference.
    CallManager<bool, int>(self, count, arguments, result, [](sslUserMng& users, int userIdx) {
        const sysUSER::REF user = users.GetUser(userIdx);
        return user.Get() && (user.Get()->*QUESTION)();
    });
}

// A text of the user; empty outside the users.
template <dsSTRING (sysUSER::*TEXT)() const>
void TextNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    // Works as AskNative does, with the text method fixed at compile time; the string is returned
    // by value, so it does not depend on the user reference, which ends with the lambda.
    CallManager<dsSTRING, int>(self, count, arguments, result, [](sslUserMng& users, int userIdx) {
        const sysUSER::REF user = users.GetUser(userIdx);
        return user.Get() ? (user.Get()->*TEXT)() : dsSTRING();
    });
}

void PrimaryUserIdxNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    CallManager<int>(self, count, arguments, result, [](sslUserMng& users) { return users.GetPrimaryUserIdx(); });
}

void SetPrimaryUserIdxNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    // With void as the result type, the script call has no value to receive. The index goes to the
    // manager as it is, without a range check.
    CallManager<void, int>(self, count, arguments, result,
                           [](sslUserMng& users, int userIdx) { users.SetPrimaryUserIdx(userIdx); });
}

void CountNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    CallManager<int>(self, count, arguments, result, [](sslUserMng& users) { return users.GetUserCount(); });
}

void SecondaryUserIdxNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    CallManager<int>(self, count, arguments, result, [](sslUserMng& users) { return users.GetSecondaryUserIdx(); });
}

void SetSecondaryUserIdxNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    CallManager<void, int>(self, count, arguments, result,
                           [](sslUserMng& users, int userIdx) { users.SetSecondaryUserIdx(userIdx); });
}

void SetDataNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    // The key is read as a dsSTRID although the signature calls it a string, and the data stays a
    // plain dsDATA, so a script can store a value of any type.
    CallManager<bool, int, dsSTRID, const dsDATA&>(
        self, count, arguments, result, [](sslUserMng& users, int userIdx, dsSTRID key, const dsDATA& value) {
            return users.SetData(userIdx, key, value);
        });
}

void HasDataNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    // Unlike setting and removing, this also answers for the reserved user key, since looking
    // changes nothing.
    CallManager<bool, int, dsSTRID>(self, count, arguments, result, [](sslUserMng& users, int userIdx, dsSTRID key) {
        return users.HasData(userIdx, key);
    });
}

void RemoveDataNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    CallManager<bool, int, dsSTRID>(self, count, arguments, result, [](sslUserMng& users, int userIdx, dsSTRID key) {
        return users.RemoveData(userIdx, key);
    });
}

// Pairs the text scripts are checked against with the function that runs. Nothing here compares
// the two, so a changed parameter must be changed in both.
struct SCRIPT_FUNCTION {
    const char* signature;
    sslCB_FUNC_EX callback;
};

// A new script function needs a callback above and a row here; CreateScriptObject registers the
// rows in this order.
constexpr SCRIPT_FUNCTION kScriptFunctions[] = {
    {"Get(userIdx: int): params", &GetNative},
    {"IsActive(userIdx: int): bool", &AskNative<&sysUSER::IsActive>},
    {"IsSignedIn(userIdx: int): bool", &AskNative<&sysUSER::IsSignedIn>},
    {"IsOnline(userIdx: int): bool", &AskNative<&sysUSER::IsOnline>},
    {"IsMultiplayerAllowed(userIdx: int): bool", &AskNative<&sysUSER::IsMultiplayerAllowed>},
    {"IsViewScoreboardAllowed(userIdx: int): bool", &AskNative<&sysUSER::IsViewScoreboardAllowed>},
    {"IsCommunicationsAllowed(userIdx: int): bool", &AskNative<&sysUSER::IsCommunicationsAllowed>},
    {"IsGuest(userIdx: int): bool", &AskNative<&sysUSER::IsGuest>},
    {"GetName(userIdx: int): string", &TextNative<&sysUSER::GetName>},
    {"GetIdentifyString(userIdx: int): string", &TextNative<&sysUSER::GetIdentifyString>},
    {"GetUIString(userIdx: int): string", &TextNative<&sysUSER::GetUIString>},
    {"PrimaryUserIdx(): int", &PrimaryUserIdxNative},
    {"SetPrimaryUserIdx(userIdx: int)", &SetPrimaryUserIdxNative},
    {"Count(): int", &CountNative},
    {"SecondaryUserIdx(): int", &SecondaryUserIdxNative},
    {"SetSecondaryUserIdx(userIdx: int)", &SetSecondaryUserIdxNative},
    {"SetData(userIdx: int, prop: string, data:*) : bool", &SetDataNative},
    {"HasData(userIdx: int, prop: string): bool", &HasDataNative},
    {"RemoveData(userIdx: int, prop: string): bool", &RemoveDataNative},
};

}   // namespace

void sslUserMng::CreateScriptObject()
{
    sslSystem* system = sslGetSystem();
    // Without a script system or its global object both references stay null, and
    // RemoveScriptObject copes with that.
    if (!system || system->GetGlobalObject().IsNull())
        return;
    m_class = system->CreateClass(sslCLASS_REF());
    // The functions are added before the object is made, so the object never exists with an
    // incomplete class.
    for (const SCRIPT_FUNCTION& function : kScriptFunctions)
        m_class.AddCbFuncEx(function.signature, function.callback, "", nullptr);
    // The object holds a bare pointer to the manager, so it must be removed before the manager is
    // gone; the destructor does that.
    m_object = system->CreateObject(m_class, kObjectName, this);
}

void sslUserMng::RemoveScriptObject()
{
    // The system is reached through the object's class instead of sslGetSystem, so the object is
    // removed from the system it belongs to, and the step is skipped when that system is no longer
    // there.
    if (!m_object.IsNull())
        if (sslSystem* system = m_object.GetClass().GetSystem())
            system->RemoveObject(m_object);
    // Both references are dropped even when there was nothing to remove, the object before the
    // class it was made from.
    m_object.Release();
    m_class.Release();
}
