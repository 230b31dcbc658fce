/*
 * Keeps users in a list that only grows and translates system user events into script events that
 * carry the list index. Init fills the list and picks the primary user before it subscribes the
 * relay object. Later events come through the relay to Relay, which goes from system index to user
 * object to script index, because the two numberings can differ. Every per-user lookup passes
 * through GetUserDataList, where the range check sits, and the user object itself is one more
 * entry of that list under a reserved key.
 */
#include "engine/user/gs_user_mng.h"

#include "engine/ds/ds_event_index.h"
#include "engine/user/cfg_user_vars.h"
#include "engine/user/sys_events.h"
#include "engine/user/sys_user_mng.h"

namespace {

sslUserMng* gUserMng = nullptr;

const dsEVENT_INDEX gUserConfigChangedEvent("gsUserConfigChanged");
const dsEVENT_INDEX gUserAddedEvent("gsUserAdded");
const dsEVENT_INDEX gUserSignedInEvent("gsUserSignedIn");
const dsEVENT_INDEX gUserSignedOutEvent("gsUserSignedOut");
const dsEVENT_INDEX gUserOfflineEvent("gsUserOffline");
const dsEVENT_INDEX gUserOnlineEvent("gsUserOnline");
const dsEVENT_INDEX gUserStorageDeviceLostEvent("gsUserStorageDeviceLost");
const dsEVENT_INDEX gUserPrimaryChangedEvent("gsUserPrimaryChanged");
const dsEVENT_INDEX gUserDeactivatedRawNotifyEvent("gsUserDeactivatedRawNotify");

// Fires the event with one int parameter; nothing without the manager.
void FireUserEvent(const dsEVENT_INDEX& event, const char* name, int value)
{
    if (!dsEVENT_MGR::IsCreated())
        return;
    // A negative index means there is no event to fire, so the call ends quietly.
    const int32_t index = event.Get();
    if (index < 0)
        return;
    dsFIXED_PARAM_LIST<1> params;
    params.Add(dsSTRID(name), dsDATA(value));
    dsEVENT_MGR::FireEvent(index, &params);
}

void FireUserId(const dsEVENT_INDEX& event, int userIdx) { FireUserEvent(event, "userID", userIdx); }

// The script event a sys event becomes for a known user; null for the
// others, which have relays of their own.
const dsEVENT_INDEX* RelayedEvent(sysEVENT_KIND kind)
{
    switch (kind) {
    case sysEVENT_USER_SIGNED_IN: return &gUserSignedInEvent;
    case sysEVENT_USER_SIGNED_OUT: return &gUserSignedOutEvent;
    case sysEVENT_USER_BECOME_OFFLINE: return &gUserOfflineEvent;
    case sysEVENT_USER_BECOME_ONLINE: return &gUserOnlineEvent;
    default: return nullptr;
    }
}

}   // namespace

bool sslUserMng::Create()
{
    if (gUserMng)
        return true;
    // The pointer is set before Init runs, so Get and the static GetUserData already work for code
    // reached while users are being added.
    gUserMng = new sslUserMng;
    gUserMng->Init();
    return true;
}

void sslUserMng::Destroy()
{
    delete gUserMng;
    gUserMng = nullptr;
}

sslUserMng* sslUserMng::Get() { return gUserMng; }

void sslUserMng::Init()
{
    // The script object comes before the users, so that scripts told of the first additions can
    // already find it.
    CreateScriptObject();
    int best = -1;
    // Empty system slots are skipped, so indices can shift: with slot 0 empty and slot 1 filled,
    // the user of slot 1 gets script index 0. The first user added always beats the starting -1.
    if (const sysUSER_MNG* system = sysGetUserManager())
        for (int i = 0; i < system->GetCount(); ++i)
            if (const sysUSER::REF user = system->GetUser(i); !user.IsEmpty())
                best = ChoosePrimary(best, AddUser(user));
    if (best < 0)
        best = AddUser(sysUSER::REF::Create());
    m_primaryUserIdx = best;
    FireUserId(gUserPrimaryChangedEvent, best);
    // The owner must be set before subscribing, because the relay drops events while it has none.
    m_relays.owner = this;
    Subscribe(true);
}

sslUserMng::~sslUserMng()
{
    // Clearing the owner first means an event arriving during the teardown is dropped instead of
    // reaching a half-destroyed manager. The script object goes before the users it gives access
    // to.
    m_relays.owner = nullptr;
    RemoveScriptObject();
    m_users.Clear();
    Subscribe(false);
}

void sslUserMng::Subscribe(bool on)
{
    if (!dsEVENT_MGR::IsCreated())
        return;
    for (int kind = 0; kind < sysEVENT_COUNT; ++kind) {
        // Kinds without an event index are skipped in both directions, so each subscription made
        // has its matching removal.
        const int32_t event = sysEventIndex(sysEVENT_KIND(kind));
        if (event < 0)
            continue;
        if (on)
            dsEVENT_MGR::Subscribe(event, &m_relays, 0);
        else
            dsEVENT_MGR::Unsubscribe(event, &m_relays, 0);
    }
}

int sslUserMng::ChoosePrimary(int best, int candidate) const
{
    const int count = m_users.Count();
    if (candidate == best || candidate < 0 || candidate >= count)
        return best;
    // This comes before the default-user test, so the first candidate is taken whoever it is. With
    // system users 0, 1 and 2 and default 2, user 0 is taken first, 1 is refused and 2 then
    // replaces 0.
    if (best < 0 || best >= count)
        return candidate;
    const sysUSER::REF bestUser = GetUser(best);
    const sysUSER::REF candidateUser = GetUser(candidate);
    if (!candidateUser.Get() || !bestUser.Get())
        return best;
    const sysUSER_MNG* system = sysGetUserManager();
    // Users are compared by object, since `wanted` is a system index while best and candidate are
    // script indices. Once a default is named, sign-in and activity no longer count.
    if (int wanted = -1; system && system->GetDefaultUserIndex(wanted))
        return system->GetUser(wanted).Get() == candidateUser.Get() ? candidate : best;
    if (bestUser->IsSignedIn())
        return best;
    if (candidateUser->IsSignedIn())
        return candidate;
    return candidateUser->IsActive() && !bestUser->IsActive() ? candidate : best;
}

void sslUserMng::SetPrimaryUserIdx(int userIdx)
{
    if (userIdx == m_primaryUserIdx)
        return;
    // The index is stored before the event goes out, so a handler asking for the primary user gets
    // the new one.
    m_primaryUserIdx = userIdx;
    FireUserId(gUserPrimaryChangedEvent, userIdx);
}

int sslUserMng::AddUser(const sysUSER::REF& user)
{
    dsVECTOR_PARAM_LIST::REF data = dsVECTOR_PARAM_LIST::REF::Create();
    data->Add(sysUserRefKey(), sysDataFromUser(user));
    // The user is in the list before any event fires, so a handler can look up the index it
    // receives. The addition is announced before the sign-in.
    m_users.Push(data);
    const int userIdx = m_users.Count() - 1;
    FireUserId(gUserAddedEvent, userIdx);
    if (user.Get() && user->IsSignedIn())
        FireUserId(gUserSignedInEvent, userIdx);
    return userIdx;
}

dsVECTOR_PARAM_LIST::REF sslUserMng::GetUserDataList(int userIdx) const
{
    if (userIdx < 0 || userIdx >= m_users.Count())
        return dsVECTOR_PARAM_LIST::REF();
    return m_users[userIdx];
}

sysUSER::REF sslUserMng::GetUser(int userIdx) const
{
    const dsVECTOR_PARAM_LIST::REF data = GetUserDataList(userIdx);
    const dsPARAM* entry = data.Get() ? data->FindEntry(sysUserRefKey()) : nullptr;
    // The reference starts empty and stays so when the index is out of range or the entry is
    // missing, which callers test with Get or IsEmpty.
    sysUSER::REF user;
    if (entry)
        sysDataToUser(entry->value, user);
    return user;
}

int sslUserMng::FindUser(const sysUSER* user) const
{
    // Without this test a null would match the first entry whose user object is empty, and Relay
    // would take an unknown system user for a known one.
    if (!user)
        return -1;
    for (int i = 0; i < m_users.Count(); ++i)
        if (GetUser(i).Get() == user)
            return i;
    return -1;
}

bool sslUserMng::SetData(int userIdx, dsSTRID key, const dsDATA& value)
{
    const dsVECTOR_PARAM_LIST::REF data = GetUserDataList(userIdx);
    // GetUser and FindUser depend on the entry under this key, so replacing it would cut the index
    // off from its user.
    if (!data.Get() || key == sysUserRefKey())
        return false;
    data->SetValue(key, value);
    return true;
}

bool sslUserMng::HasData(int userIdx, dsSTRID key) const
{
    const dsVECTOR_PARAM_LIST::REF data = GetUserDataList(userIdx);
    return data.Get() && data->FindEntry(key);
}

bool sslUserMng::RemoveData(int userIdx, dsSTRID key)
{
    const dsVECTOR_PARAM_LIST::REF data = GetUserDataList(userIdx);
    if (!data.Get() || key == sysUserRefKey())
        return false;
    data->Erase(key);
    return true;
}

dsDATA sslUserMng::GetUserData(int userIdx, dsSTRID key)
{
    // Being static, this has to cope with a manager that does not exist yet or was destroyed; an
    // empty list reference then leads to the same empty value as a missing key.
    const dsVECTOR_PARAM_LIST::REF data = gUserMng ? gUserMng->GetUserDataList(userIdx) : dsVECTOR_PARAM_LIST::REF();
    const dsDATA* value = data.Get() ? data->Find(key) : nullptr;
    return value ? *value : dsDATA();
}

apCONFIG* sslUserMng::GetUserConfig(int userIdx)
{
    // -1 would be the global configuration there.
    return userIdx < 0 ? cfgGetDefaultUserConfig() : cfgGetUserConfig(userIdx);
}

void sslUserMng::FireUserConfigChanged(int userIdx) { FireUserId(gUserConfigChangedEvent, userIdx); }

void sslUserMng::RELAYS::HandleEvent(const dsEVENT* event)
{
    if (owner && event)
        owner->Relay(*event);
}

void sslUserMng::Relay(const dsEVENT& event)
{
    // The event carries only its index, so the kind is found by comparing with each known one;
    // running through to sysEVENT_COUNT means no match.
    int kind = 0;
    while (kind < sysEVENT_COUNT && sysEventIndex(sysEVENT_KIND(kind)) != event.eventIndex)
        ++kind;
    const dsDATA* indexParam = event.FindParam(dsSTRID("index"));
    int sysIndex = -1;
    if (kind == sysEVENT_COUNT || !indexParam || !indexParam->GetInt(sysIndex, 1))
        return;
    const sysUSER_MNG* system = sysGetUserManager();
    const sysUSER::REF user = system ? system->GetUser(sysIndex) : sysUSER::REF();
    // An unknown system index gives a null user and so -1 here; each case below decides what that
    // means for it.
    const int userIdx = FindUser(user.Get());
    switch (sysEVENT_KIND(kind)) {
    case sysEVENT_USER_ADDED:
        // A user taken from the system user manager already is not added
        // twice.
        if (!user.IsEmpty() && userIdx < 0)
            AddUser(user);
        break;
    case sysEVENT_USER_DEACTIVATED:
        // This goes past FireUserId because the parameter is named "userIdx" here, not "userID".
        if (userIdx >= 0)
            FireUserEvent(gUserDeactivatedRawNotifyEvent, "userIdx", userIdx);
        break;
    case sysEVENT_USER_STORAGE_DEVICE_LOST: FireUserId(gUserStorageDeviceLostEvent, userIdx); break;
    default:
        if (const dsEVENT_INDEX* relayed = RelayedEvent(sysEVENT_KIND(kind)); relayed && userIdx >= 0)
            FireUserId(*relayed, userIdx);
        break;
    }
}
