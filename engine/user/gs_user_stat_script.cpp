// The script object "sslUserStat" of the user statistics (gs_user_stat.h):
// its events, its natives and the script part of "user_stat.ps".
#include <cstdio>

#include "engine/scripts/ssl_member_natives.h"
#include "engine/session/gs_session.h"
#include "engine/ssl/ssl_system.h"
#include "engine/user/gs_user_stat.h"
#include "engine/user/sys_user_trophies.h"

namespace {

using STAT = sslUserStat;

constexpr char kStatObjectName[] = "sslUserStat";
constexpr char kStatScriptName[] = "user_stat.ps";

// The position carries the meaning: entry 0 is the start and entry 1 the end. The same position
// indexes m_sessionEvents and is the argument of RaiseSessionEvent.
constexpr const char* kSessionEvents[] = {"OnSessionStart()", "OnSessionEnd()"};

// Fixes the owner type, so a native spells out just its result type R and its argument types A. F
// stands after the pack and is deduced from the lambda, which takes the STAT first and then one
// parameter for each type in A.
template <class R, class... A, class F>
void CallStat(const sslOBJ_REF& self, int count, dsDATA* arguments, dsDATA* result, F&& f)
{
    sslCallOwner<STAT, R, A...>(self, count, arguments, result, static_cast<F&&>(f));
}

// Gives the natives one shared parameter list, so that their addresses fit the callback field of
// the function table. The last reference is unnamed because no body uses it.
#define TVX_STAT_NATIVE(NAME) void NAME(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)

// Declared to scripts with one parameter; the native needs all three.
TVX_STAT_NATIVE(GetPropertyValueNative)
{
    CallStat<dsDATA, dsSTRID, int, dsVECTOR_PARAM_LIST::REF>(
        self, count, arguments, result,
        [](STAT& stat, dsSTRID function, int drtIdx, const dsVECTOR_PARAM_LIST::REF& list) {
            dsDATA value;
            stat.GetPropertyValue(value, function, drtIdx, list);
            return value;
        });
}

TVX_STAT_NATIVE(GetScoreboardNative)
{
    CallStat<dsDATA, dsSTRID>(self, count, arguments, result, [](STAT& stat, dsSTRID name) {
        return statDataFromScoreboard(stat.GetScoreboard(name));
    });
}

TVX_STAT_NATIVE(GetScoreboardListNative)
{
    // Builds a new vector of name ids on each call, so a script that changes the result does not
    // touch the list of scoreboards.
    CallStat<dsREF_VECTOR::REF>(self, count, arguments, result, [](STAT& stat) {
        dsREF_VECTOR::REF names = dsREF_VECTOR::REF::Create();
        for (const statSCOREBOARD::REF& board : stat.GetScoreboards()) {
            dsDATA name;
            name.AssignStrId(board->GetName());
            names->Append(name);
        }
        return names;
    });
}

TVX_STAT_NATIVE(ResetAllScoreboardsNative)
{
    // A scoreboard whose GetPlatform gives null is skipped; the others still have their view
    // reset.
    CallStat<void>(self, count, arguments, result, [](STAT& stat) {
        for (const statSCOREBOARD::REF& board : stat.GetScoreboards())
            if (sysUSER_SCOREBOARD* platform = board->GetPlatform())
                platform->ResetView();
    });
}

TVX_STAT_NATIVE(SetFinalStatTableNative)
{
    CallStat<void, const dsDATA&>(self, count, arguments, result, [](STAT& stat, const dsDATA& table) {
        stat.SetFinalStatTable(dsDataToRefVector(table));
    });
}

TVX_STAT_NATIVE(RequestOwnStatNative)
{
    CallStat<void>(self, count, arguments, result, [](STAT& stat) { stat.RequestOwnStat(); });
}

TVX_STAT_NATIVE(UpdateNative)
{
    CallStat<void, int>(self, count, arguments, result, [](STAT& stat, int user) { stat.Update(user); });
}

TVX_STAT_NATIVE(SetSessionNative)
{
    // A value that is no session leaves the current session in place; StopSession is the native
    // that clears it, by passing null.
    CallStat<void, const dsDATA&>(self, count, arguments, result, [](STAT& stat, const dsDATA& value) {
        gsSESSION_REF session;
        if (gsDataToSession(value, session))
            stat.SetSession(session.Get());
    });
}

TVX_STAT_NATIVE(StopSessionNative)
{
    CallStat<void>(self, count, arguments, result, [](STAT& stat) { stat.SetSession(nullptr); });
}

TVX_STAT_NATIVE(CanSaveTrophiesNative)
{
    // The answer depends on the presence of the trophy object alone; nothing is read from the
    // statistics object.
    CallStat<bool>(self, count, arguments, result, [](STAT&) { return sysGetUserTrophies() != nullptr; });
}

#undef TVX_STAT_NATIVE

struct STAT_SCRIPT_FUNCTION {
    const char* signature;
    sslCB_FUNC_EX callback;
};

constexpr STAT_SCRIPT_FUNCTION kStatScriptFunctions[] = {
    {"GetPropertyValue(name: string): int", &GetPropertyValueNative},
    {"GetScoreboard(name: string): *", &GetScoreboardNative},
    {"GetScoreboardList(): vector", &GetScoreboardListNative},
    {"ResetAllScoreboards()", &ResetAllScoreboardsNative},
    {"SetFinalStatTable(stat: vector)", &SetFinalStatTableNative},
    {"RequestOwnStat()", &RequestOwnStatNative},
    {"Update(userID: int)", &UpdateNative},
    {"SetSession(s: session)", &SetSessionNative},
    {"StopSession()", &StopSessionNative},
    {"CanSaveTrophies(): bool", &CanSaveTrophiesNative},
};

}   // namespace

// Builds the class first and the object last: the events, the natives, then the script text, which
// can therefore refer to both. Without a script system or its global object nothing is created.
void sslUserStat::CreateScriptObject(const psSECTION& file)
{
    sslSystem* system = sslGetSystem();
    if (!system || system->GetGlobalObject().IsNull())
        return;
    // The signature of SetSession names this type, so it is registered before the natives are
    // added, and just when nobody has done so yet.
    if (!system->FindType("session"))
        system->RegisterType(dsSTRID("session"), &gsGetSessionRefType());
    m_class = system->CreateClass(sslCLASS_REF());
    // An event that cannot be added gets -1, which RaiseSessionEvent tests, so one failure does
    // not affect the other event.
    for (int i = 0; i < 2; ++i)
        if (!m_class.AddEvent(kSessionEvents[i], "", &m_sessionEvents[i]).IsOk())
            m_sessionEvents[i] = -1;
    for (const STAT_SCRIPT_FUNCTION& function : kStatScriptFunctions)
        m_class.AddCbFuncEx(function.signature, function.callback, "", nullptr);
    dsSTRING text;
    if (!file.IsNull() && file.GetString("ssl", text) && !text.IsEmpty()) {
        // A parse failure is reported but does not end the setup: the object is still created from
        // the class.
        if (!m_class.ParseScript(text.CStr(), kStatScriptName).IsOk())
            std::fprintf(stderr, "%s: the script part does not compile\n", kStatScriptName);
    }
    // The object is given this as its owner, so RemoveScriptObject has to run before the
    // sslUserStat goes away.
    m_object = system->CreateObject(m_class, kStatObjectName, this);
    m_object.SetAcceptsDelayed(false);
}

void sslUserStat::RemoveScriptObject()
{
    // The system is reached through the object's class, so the removal comes before either
    // reference is released.
    if (!m_object.IsNull())
        if (sslSystem* system = m_object.GetClass().GetSystem())
            system->RemoveObject(m_object);
    m_object.Release();
    m_class.Release();
}

// Takes 0 for the start or 1 for the end. Without an object, or when the event could not be added,
// the call does nothing.
void sslUserStat::RaiseSessionEvent(int which)
{
    if (!m_object.IsNull() && m_sessionEvents[which] >= 0)
        m_object.HandleEvent(m_sessionEvents[which], 0, nullptr);
}
