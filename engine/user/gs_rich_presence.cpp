/*
 * Keeps a presence text for each user slot, made from a named mode and the current values of the
 * variables that the mode uses. Modes and properties are loaded once from a data file; after that
 * SetMode picks a slot's mode, and HandleEvent refreshes the values when a watched variable
 * changes. The chosen mode and the presence object live in the user manager's per-user data, while
 * this object holds the shared tables and a subscriber count per property. That count joins the
 * two paths: a variable's change event is subscribed to only while some slot's mode needs it. A
 * separate listener publishes a slot again when its user signs in or out.
 */
#include "engine/user/gs_rich_presence.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"
#include "engine/scripts/ssl_member_natives.h"
#include "engine/ssl/ssl_system.h"
#include "engine/user/gs_user_mng.h"
#include "engine/user/sys_user_presence.h"

namespace {

constexpr char kPresenceFileName[] = "rich_presence.ps";
constexpr char kPresenceObjectName[] = "sslUserPresence";

// The single instance, owned here: CreateFrom allocates it and Destroy deletes it.
gsRICH_PRESENCE* gPresence = nullptr;

// Records are sorted by the identity of their interned ids.
uintptr_t IdentityKey(dsSTRID id) { return reinterpret_cast<uintptr_t>(id.GetStr()); }

// The sorted place of `id` in `records`; `found` when it is there.
template <class RECORD>
int32_t SortedPlace(const dsVECTOR<RECORD>& records, dsSTRID id, bool& found)
{
    // Finds the first record whose key is not below the one sought, which is also where a new
    // record must be inserted to keep the order. With keys 10, 20, 30 and 25 sought, low goes from
    // 0 to 2, high from 3 to 2, and place 2 is returned with found false. The keys are addresses,
    // so the order can differ between runs and says nothing about the order in the file.
    int32_t low = 0;
    int32_t high = records.Count();
    while (low < high) {
        const int32_t middle = (low + high) / 2;
        if (IdentityKey(records[middle].id) < IdentityKey(id))
            low = middle + 1;
        else
            high = middle;
    }
    found = low < records.Count() && records[low].id == id;
    return low;
}

dsSTRID PresenceModeKey()
{
    // The id is made on the first call rather than during static initialisation, and then reused.
    static const dsSTRID key("presence_mode");
    return key;
}

dsSTRID PresenceSysKey()
{
    static const dsSTRID key("presence_sys");
    return key;
}

sysUSER_PRESENCE::REF SlotPresence(int userIdx)
{
    // The reference is empty for a slot that has had no successful SetMode, so callers test it
    // before use.
    return sslUserMng::GetUserDataObject<sysUSER_PRESENCE>(userIdx, PresenceSysKey());
}

int SlotCount()
{
    const sslUserMng* users = sslUserMng::Get();
    // Without a user manager the count is 0, so the loops over slots do nothing and the range
    // checks refuse each index.
    return users ? users->GetUserCount() : 0;
}

// --- the script object's natives ---------------------------------------------

using PRESENCE = gsRICH_PRESENCE;

// The parameter names are fixed here because the bodies below use them. self leads back to the
// presence object that CreateScriptObject attached to the script object.
#define TVX_PRESENCE_NATIVE(NAME) void NAME(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)

TVX_PRESENCE_NATIVE(SetModeNative)
{
    sslCallOwner<PRESENCE, void, int, dsSTRID>(
        self, count, arguments, result,
        [](PRESENCE& presence, int user, dsSTRID mode) { presence.SetMode(user, mode); });
}

TVX_PRESENCE_NATIVE(GetModeNative)
{
    sslCallOwner<PRESENCE, dsSTRING, int>(self, count, arguments, result, [](PRESENCE& presence, int user) {
        return dsSTRING(presence.GetMode(user).GetStr());
    });
}

TVX_PRESENCE_NATIVE(NormalizeLevelNameNative)
{
    sslCallOwner<PRESENCE, dsSTRING, dsSTRING>(
        self, count, arguments, result,
        [](PRESENCE&, const dsSTRING& levelName) { return PRESENCE::NormalizeLevelName(levelName); });
}

#undef TVX_PRESENCE_NATIVE

struct PRESENCE_SCRIPT_FUNCTION {
    const char* signature;
    sslCB_FUNC_EX callback;
};

constexpr PRESENCE_SCRIPT_FUNCTION kPresenceScriptFunctions[] = {
    {"SetMode(userIdx: int, mode: string)", &SetModeNative},
    {"GetMode(userIdx: int): string", &GetModeNative},
    {"NormalizeLevelName(levelName: string): string", &NormalizeLevelNameNative},
};

}   // namespace

bool gsRICH_PRESENCE::Create()
{
    if (gPresence)
        return true;
    psLOADER* loader = psLOADER::Get();
    // Without a loader an empty section is used: the system still exists, but it has no modes, so
    // SetMode has nothing to select.
    return CreateFrom(loader ? loader->LoadPakRecord(kPresenceFileName, nullptr, nullptr) : psSECTION());
}

bool gsRICH_PRESENCE::CreateFrom(const psSECTION& file)
{
    if (gPresence)
        return true;
    // The pointer is set before Load runs, so Get already answers during loading. When an instance
    // exists, the given file is ignored.
    gPresence = new gsRICH_PRESENCE;
    gPresence->Load(file);
    return true;
}

void gsRICH_PRESENCE::Destroy()
{
    delete gPresence;
    gPresence = nullptr;
}

gsRICH_PRESENCE* gsRICH_PRESENCE::Get() { return gPresence; }

gsRICH_PRESENCE::~gsRICH_PRESENCE()
{
    for (const int32_t event : m_signInEvents)
        dsEVENT_MGR::Unsubscribe(event, &m_signIn, 0);
    // Follows the rule of SetMode: a property has a subscription exactly while its count is above
    // 0, so only those are undone.
    for (const PROPERTY& property : m_properties)
        if (property.subscribers > 0)
            dsEVENT_MGR::Unsubscribe(property.changeEvent, this, 0);
    // The script object carries a pointer to this object and has to go before the memory does.
    if (!m_object.IsNull())
        if (sslSystem* system = m_object.GetClass().GetSystem())
            system->RemoveObject(m_object);
    m_object.Release();
    m_class.Release();
}

void gsRICH_PRESENCE::Load(const psSECTION& file)
{
    const psARRAY modes = file.GetArray("Modes");
    for (int i = 0; i < modes.Count(); ++i) {
        const psSECTION section = modes.GetSection(i);
        MODE mode;
        mode.id = section.GetStrIdDef("id", dsSTRID());
        mode.text = section.GetStringDef("str", dsSTRING());
        const psARRAY properties = section.GetArray("properties");
        for (int p = 0; p < properties.Count(); ++p)
            mode.properties.Push(properties.GetStrId(p, dsSTRID()));
        bool found = false;
        // Of several modes with the same id the first in the file is kept and the later ones are
        // dropped; properties follow the same rule.
        const int32_t place = SortedPlace(m_modes, mode.id, found);
        if (!found)
            m_modes.Insert(place, mode);
    }
    const psARRAY properties = file.GetArray("Properties");
    for (int i = 0; i < properties.Count(); ++i) {
        const psSECTION section = properties.GetSection(i);
        PROPERTY property;
        property.id = section.GetStrIdDef("id", dsSTRID());
        property.variable = section.GetStrIdDef("state", dsSTRID());
        bool found = false;
        const int32_t place = SortedPlace(m_properties, property.id, found);
        if (found)
            continue;
        property.varIndex = dsEVENT_MGR::RegisterVar(property.variable, true);
        char changeName[dsVAR_CHANGE_NAME_BUFFER];
        // The event name is derived from the variable's name: a "state" of "Level" listens to
        // "OnLevelChanged". The event is only registered here; SetMode subscribes to it when a
        // mode needs it.
        std::snprintf(changeName, sizeof changeName, "On%sChanged", property.variable.GetStr());
        property.changeEvent = dsEVENT_MGR::RegisterEventByText(changeName);
        m_properties.Insert(place, property);
    }
    const dsSTRID defaultMode = file.GetStrIdDef("DefaultMode", dsSTRID());
    // This has to come after both tables are filled, since SetMode looks up the mode and its
    // properties in them. Run earlier, it would find no mode and leave the slots without one.
    if (!defaultMode.IsEmpty())
        for (int user = 0; user < SlotCount(); ++user)
            SetMode(user, defaultMode);
    CreateScriptObject();
    m_signIn.owner = this;
    m_signInEvents[0] = dsEVENT_MGR::RegisterEventByText("gsUserSignedIn");
    m_signInEvents[1] = dsEVENT_MGR::RegisterEventByText("gsUserSignedOut");
    for (const int32_t event : m_signInEvents)
        dsEVENT_MGR::Subscribe(event, &m_signIn, 0);
}

void gsRICH_PRESENCE::CreateScriptObject()
{
    sslSystem* system = sslGetSystem();
    // Leaves both handles null when there is no script system; modes then work from native code
    // only.
    if (!system || system->GetGlobalObject().IsNull())
        return;
    m_class = system->CreateClass(sslCLASS_REF());
    for (const PRESENCE_SCRIPT_FUNCTION& function : kPresenceScriptFunctions)
        m_class.AddCbFuncEx(function.signature, function.callback, "", nullptr);
    m_object = system->CreateObject(m_class, kPresenceObjectName, this);
}

const gsRICH_PRESENCE::MODE* gsRICH_PRESENCE::FindMode(dsSTRID id) const
{
    bool found = false;
    const int32_t place = SortedPlace(m_modes, id, found);
    // The result points into the vector, so an insertion would invalidate it. Load finishes its
    // insertions before it first calls SetMode.
    return found ? &m_modes[place] : nullptr;
}

gsRICH_PRESENCE::PROPERTY* gsRICH_PRESENCE::FindProperty(dsSTRID id)
{
    bool found = false;
    const int32_t place = SortedPlace(m_properties, id, found);
    return found ? &m_properties[place] : nullptr;
}

void gsRICH_PRESENCE::SetMode(int userIdx, dsSTRID modeId)
{
    const MODE* mode = FindMode(modeId);
    sslUserMng* users = sslUserMng::Get();
    if (!mode || !users || userIdx < 0 || userIdx >= users->GetUserCount())
        return;
    sysUSER_PRESENCE::REF presence = SlotPresence(userIdx);
    // The presence object is made on a slot's first valid mode and stored in the user data, where
    // later calls, HandleEvent and the sign-in listener find it.
    if (presence.IsEmpty()) {
        presence = sysUSER_PRESENCE::Create(users->GetUser(userIdx));
        users->SetData(userIdx, PresenceSysKey(), sysDataFromUserPresence(presence));
    }
    const dsDATA current = sslUserMng::GetUserData(userIdx, PresenceModeKey());
    if (!current.IsEmpty()) {
        const dsSTRID old = current.AsStrId();
        // Setting the mode a slot already has ends here, without counting its properties again and
        // without publishing.
        if (old == modeId)
            return;
        if (const MODE* oldMode = FindMode(old)) {
            // The old mode gives up its properties before the new one claims its own. A property
            // in both modes goes from 1 to 0 and back to 1 when this slot is its only user; with a
            // second slot on it the count goes 2, 1, 2 and the subscription stays untouched. Ids
            // without a property record are skipped on both sides, which keeps the counts paired.
            for (const dsSTRID& id : oldMode->properties) {
                PROPERTY* property = FindProperty(id);
                if (property && --property->subscribers == 0)
                    dsEVENT_MGR::Unsubscribe(property->changeEvent, this, 0);
            }
        }
    }
    dsDATA modeValue;
    modeValue.AssignStrId(modeId);
    users->SetData(userIdx, PresenceModeKey(), modeValue);
    presence->SetMode(modeId, mode->text, mode->properties);
    for (const dsSTRID& id : mode->properties) {
        PROPERTY* property = FindProperty(id);
        if (!property)
            continue;
        if (++property->subscribers == 1)
            dsEVENT_MGR::Subscribe(property->changeEvent, this, 0);
        // The current value is copied in at once, because the change event only reports later
        // changes.
        presence->SetProperty(id, dsEVENT_MGR::GetVar(property->varIndex));
    }
    // Published once, after the text and all values are in place, so no half-filled presence goes
    // out.
    presence->Publish();
}

dsSTRID gsRICH_PRESENCE::GetMode(int userIdx) const
{
    if (userIdx < 0 || userIdx >= SlotCount())
        return dsSTRID();
    const dsDATA mode = sslUserMng::GetUserData(userIdx, PresenceModeKey());
    return mode.IsEmpty() ? dsSTRID() : mode.AsStrId();
}

dsSTRING gsRICH_PRESENCE::NormalizeLevelName(const dsSTRING& levelName)
{
    const char* text = levelName.CStr() ? levelName.CStr() : "";
    // Only the backslash separates: "maps\dlc\town" gives "town", "maps/town" comes back whole,
    // and a name ending in a backslash gives an empty text.
    const char* last = std::strrchr(text, '\\');
    return last ? dsSTRING(last + 1) : levelName;
}

int gsRICH_PRESENCE::GetSubscriptionCount() const
{
    int count = 0;
    // Counts properties, not slots: two slots showing the same property add 1. The sign-in
    // subscriptions are not included.
    for (const PROPERTY& property : m_properties)
        count += property.subscribers > 0 ? 1 : 0;
    return count;
}

void gsRICH_PRESENCE::HandleEvent(const dsEVENT* event)
{
    // A variable's change belongs to no particular user, so each slot is checked for a mode that
    // shows it.
    for (int user = 0; user < SlotCount(); ++user) {
        sysUSER_PRESENCE::REF presence = SlotPresence(user);
        const MODE* mode = FindMode(GetMode(user));
        if (presence.IsEmpty() || !mode)
            continue;
        bool set = false;
        for (const dsSTRID& id : mode->properties) {
            const PROPERTY* property = FindProperty(id);
            // The search goes on after a match, since several properties may watch the same
            // variable. All of them are updated before the slot is published once.
            if (!property || property->changeEvent != event->eventIndex)
                continue;
            presence->SetProperty(id, dsEVENT_MGR::GetVar(property->varIndex));
            set = true;
        }
        if (set)
            presence->Publish();
    }
}

void gsRICH_PRESENCE::SIGN_IN_LISTENER::HandleEvent(const dsEVENT* event)
{
    static const dsSTRID userKey("userID");
    const dsDATA* user = event->FindParam(userKey);
    if (!owner || !user)
        return;
    const int userIdx = user->AsInt();
    if (userIdx < 0 || userIdx >= SlotCount())
        return;
    // Sends again what the slot already holds; mode and values are not recomputed. A slot without
    // a presence object has nothing to send.
    sysUSER_PRESENCE::REF presence = SlotPresence(userIdx);
    if (!presence.IsEmpty())
        presence->Publish();
}
