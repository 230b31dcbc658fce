/*
 * Collects requests to switch render lights by zone or by single light and carries them out in one
 * batch per entity update. Script callbacks resolve their owner to gsLIGHT_ZONES and call its
 * methods; a zone name is looked up in the class description, and the zone's lights go into
 * m_pending, where requests for one light merge into one record. Update then runs Apply, which
 * creates or destroys farm objects and sets light flags by name. m_currentZone outlives the batch,
 * since IsLightAllowed reads it later.
 */
#include "engine/env/env_light_zones.h"

#include <cstring>

#include "engine/actor/brand.h"
#include "engine/actor/ent_farm.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/ds/ds_data.h"
#include "engine/env/env_light_domain.h"
#include "engine/obj/obj_light.h"
#include "engine/obj/obj_light_mng.h"
#include "engine/os/os_crash.h"
#include "engine/physkit/phys_system.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_class.h"
#include "engine/video/vid_draw_desc.h"

namespace {

gsLIGHT_ZONES* gLightZones = nullptr;

// A void pointer cannot be dynamic_cast, so it is first taken back to iaIACTOR, which the owner
// must be. An actor of another class gives null, and the callbacks then do nothing.
gsLIGHT_ZONES* ZonesOf(void* owner) { return dynamic_cast<gsLIGHT_ZONES*>(static_cast<iaIACTOR*>(owner)); }

// The returned pointer is into held, so the caller's string must outlive its use. A missing
// argument gives an empty string, not null.
const char* TextArgument(int count, const dsDATA* arguments, int i, dsSTRING& held)
{
    held = count > i && arguments ? arguments[i].AsString() : dsSTRING();
    return held.CStr();
}

bool BoolArgument(int count, const dsDATA* arguments, int i, bool def)
{
    return count > i && arguments ? arguments[i].AsBool() : def;
}

// A call without enable counts as a request to switch off, while a missing exclusive counts as
// true, as in the bound signature.
void NativeEnableZone(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    dsSTRING zone;
    if (gsLIGHT_ZONES* zones = ZonesOf(owner))
        zones->EnableZone(TextArgument(count, arguments, 0, zone), BoolArgument(count, arguments, 1, false),
                          BoolArgument(count, arguments, 2, true));
}

void NativeEnableZoneOnly(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    dsSTRING zone;
    if (gsLIGHT_ZONES* zones = ZonesOf(owner))
        zones->EnableZoneOnly(TextArgument(count, arguments, 0, zone));
}

void NativeEnableLight(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    dsSTRING light;
    if (gsLIGHT_ZONES* zones = ZonesOf(owner))
        zones->EnableLight(TextArgument(count, arguments, 0, light), BoolArgument(count, arguments, 1, false),
                           BoolArgument(count, arguments, 2, true));
}

void NativeEnableDom(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    dsSTRING domain;
    if (gsLIGHT_ZONES* zones = ZonesOf(owner))
        zones->EnableDom(TextArgument(count, arguments, 0, domain));
}

void NativeResetZoneOnly(void* owner, int, dsDATA*, dsDATA*, sslOBJ_REF)
{
    if (gsLIGHT_ZONES* zones = ZonesOf(owner))
        zones->ResetZoneOnly();
}

// Whether the farm holds an object of the name, automatic or on demand.
bool FarmKnows(const dsSTRING& object)
{
    entFARM* farm = entFarmGet();
    return farm && object.Length() > 0 &&
           (entFarmFindByName(object.CStr()) != nullptr || farm->FindOnDemand(object.CStr()) >= 0);
}

// Translates view bits into light flags: 1 gives objLIGHTF_ON, 2 gives objLIGHTF_ON2, 3 gives
// both. Without view bits or a light manager nothing happens.
void SetLight(objLIGHT_MNG* lights, const dsSTRING& name, bool on, uint32_t viewBits)
{
    uint32_t bits = 0;
    if (viewBits & gsLIGHT_VIEW_FIRST)
        bits |= objLIGHTF_ON;
    if (viewBits & gsLIGHT_VIEW_SECOND)
        bits |= objLIGHTF_ON2;
    if (lights && bits)
        lights->SetLightFlagsByName(name.CStr(), on, bits);
}

// A description of the class copied from its parent: the entity's part
// from a plain entity description.
void CopyZonesDesc(dscDESC* destination, const dscDESC* source)
{
    auto* to = dynamic_cast<gsLIGHT_ZONES_DESC*>(destination);
    if (!to || to == source)
        return;
    // The full copy carries m_zonesBound along with the zones, so a description copied from one
    // that has bound the script functions does not bind them again.
    if (const auto* from = dynamic_cast<const gsLIGHT_ZONES_DESC*>(source))
        *to = *from;
    else if (const auto* base = dynamic_cast<const entity*>(source))
        static_cast<entity&>(*to) = *base;
}

}   // namespace

bool gsLightZonesSplitScreen() { return vidGetCameraCount() > 1; }

// The last bar splits the name: "house|floor|lamp" gives "house|floor", and "lamp" gives "lamp".
// Null gives an empty name.
dsSTRING gsLightObjectName(const char* lightName)
{
    const char* name = lightName ? lightName : "";
    const char* bar = std::strrchr(name, '|');
    return bar ? dsSTRING(name, int32_t(bar - name)) : dsSTRING(name);
}

// --- the switches -----------------------------------------------------------------------------

void gsLIGHT_SWITCHES::Add(const char* lightName, bool enable, uint8_t viewChoice)
{
    const char* name = lightName ? lightName : "";
    int32_t low = 0;
    int32_t high = m_switches.Count();
    // Finds the first record whose name is not less than the requested one: either the light's own
    // record or the place where inserting a new one keeps the list sorted, as this search needs.
    while (low < high) {
        const int32_t mid = low + (high - low) / 2;
        if (std::strcmp(m_switches[mid].lightName.CStr(), name) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    if (low == m_switches.Count() || std::strcmp(m_switches[low].lightName.CStr(), name) != 0) {
        gsLIGHT_SWITCH made;
        made.lightName = dsSTRING(name);
        m_switches.Insert(low, made);
    }
    gsLIGHT_SWITCH& record = m_switches[low];
    // Views add up until Apply clears the list, and the latest request decides for all of them. In
    // split-screen play, switching on view 1 gives views 1, state 1; then switching off view 2
    // gives views 3, state 0, so the light goes off in both.
    record.views |= gsLightZonesSplitScreen() ? uint8_t(viewChoice & gsLIGHT_VIEW_BOTH) : uint8_t(gsLIGHT_VIEW_BOTH);
    if (enable)
        record.state |= record.views;
    else
        record.state &= uint8_t(~record.views);
    // Looked up at the time of the request; Apply relies on the stored answer and does not ask
    // again.
    record.objectExists = FarmKnows(gsLightObjectName(name));
}

void gsLIGHT_SWITCHES::Apply()
{
    if (m_switches.Count() == 0)
        return;
    const physMEQ_LOCK guard;
    objLIGHT_MNG* lights = objLIGHT_MNG::Get();
    for (const gsLIGHT_SWITCH& record : m_switches) {
        const dsSTRING object = record.objectExists ? gsLightObjectName(record.lightName.CStr()) : dsSTRING();
        if (record.views == gsLIGHT_VIEW_BOTH && record.state == 0) {
            SetLight(lights, record.lightName, false, gsLIGHT_VIEW_BOTH);
            if (record.objectExists)
                entFarmDestroyOnDemand(object.CStr());
            continue;
        }
        // SetLight reaches lights by name, so the object is created before the flags are set.
        if (record.objectExists)
            entFarmCreateOnDemand(object.CStr());
        if (record.views == gsLIGHT_VIEW_BOTH && record.state != gsLIGHT_VIEW_BOTH) {
            SetLight(lights, record.lightName, (record.state & gsLIGHT_VIEW_FIRST) != 0, gsLIGHT_VIEW_FIRST);
            SetLight(lights, record.lightName, (record.state & gsLIGHT_VIEW_SECOND) != 0, gsLIGHT_VIEW_SECOND);
        } else {
            // Views 1 with state 1 switches the first view on and leaves the second as it is;
            // views 1 with state 0 switches the first off; views 3 with state 3 switches both on.
            SetLight(lights, record.lightName, (record.views & record.state) != 0, record.views);
        }
    }
    m_switches.Clear();
}

// --- the class --------------------------------------------------------------------------------

gsLIGHT_ZONES_DESC::gsLIGHT_ZONES_DESC() { SetPriority(gsLIGHT_ZONES_PRIORITY); }

const dsVECTOR<dsSTRING>* gsLIGHT_ZONES_DESC::FindZone(const char* name) const
{
    return const_cast<dsHASH_MAP<dsSTRING, dsVECTOR<dsSTRING>>&>(m_zones).FindValue(dsSTRING(name ? name : ""));
}

void gsLIGHT_ZONES_DESC::SetZone(const char* name, const dsVECTOR<dsSTRING>& lights)
{
    m_zones.Insert(dsSTRING(name ? name : ""), lights);
}

bool gsLIGHT_ZONES_DESC::ParseFields(const psSECTION& section, const char* context)
{
    if (!entity::ParseFields(section, context))
        return false;
    SetPriority(gsLIGHT_ZONES_PRIORITY);
    for (int i = 0; i < section.Count(); ++i) {
        dsVECTOR<dsSTRING> lights;
        psARRAY names;
        if (section.ReadArray(section.GetKeyName(i).GetStr(), names) && !names.IsNull())
            for (int k = 0; k < names.Count(); ++k)
                lights.Push(names.GetString(k, dsSTRING()));
        SetZone(section.GetKeyName(i).GetStr(), lights);
    }
    if (m_zonesBound)
        return true;
    m_zonesBound = 1;
    BuildClass(false, false);
    const sslCLASS_REF cls = GetClass();
    struct FUNCTION {
        const char* signature;
        sslCB_FUNC_MEMBER callback;
    };
    // The parameter order must match the indices the callbacks read: name 0, enable 1, exclusive
    // 2.
    static constexpr FUNCTION kFunctions[] = {
        {"EnableZone(zoneName  : string, enable : bool, exclusive : bool = true)", &NativeEnableZone},
        {"EnableZoneOnly(zoneName  : string)", &NativeEnableZoneOnly},
        {"EnableLight(lightName : string, enable : bool, exclusive : bool = true)", &NativeEnableLight},
        {"EnableDom(domName : string)", &NativeEnableDom},
        {"ResetZoneOnly()", &NativeResetZoneOnly}};
    for (const FUNCTION& f : kFunctions) {
        int index = -1;
        if (!cls.AddCbFunc(f.signature, f.callback, context, &index).IsOk())
            return false;
    }
    return true;
}

// --- the entity -------------------------------------------------------------------------------

gsLIGHT_ZONES::gsLIGHT_ZONES() { gLightZones = this; }

// The check keeps a newer entity in place when an older one is destroyed after it was made.
gsLIGHT_ZONES::~gsLIGHT_ZONES()
{
    if (gLightZones == this)
        gLightZones = nullptr;
}

const gsLIGHT_ZONES_DESC* gsLIGHT_ZONES::ZonesDesc() const
{
    return dynamic_cast<const gsLIGHT_ZONES_DESC*>(GetClassDesc());
}

void gsLIGHT_ZONES::Update()
{
    entENTITY::Update();
    m_pending.Apply();
}

// The lock goes when the bit changes from set to clear: 0x10 to 0 releases it, while 0 to 0x10 and
// 0x30 to 0x10 do not.
void gsLIGHT_ZONES::ChangeSuspendMask(uint32_t previousMode, uint32_t newMode)
{
    entENTITY::ChangeSuspendMask(previousMode, newMode);
    // The bits to clear are those of the previous mode the new one lacks.
    if ((previousMode & gsLIGHT_ZONES_LOCK_BIT) && !(newMode & gsLIGHT_ZONES_LOCK_BIT))
        m_zoneOnlyLock = false;
}

void gsLIGHT_ZONES::EnableZone(const char* zoneName, bool enable, bool exclusive)
{
    if (m_zoneOnlyLock)
        return;
    const gsLIGHT_ZONES_DESC* desc = ZonesDesc();
    const dsVECTOR<dsSTRING>* lights = desc ? desc->FindZone(zoneName) : nullptr;
    // An unknown zone returns before any state changes, so m_currentZone and m_pending stay as
    // they were.
    if (!lights)
        return;
    // Switching off clears the current zone whichever zone is named; from then on IsLightAllowed
    // refuses owned shadow-casting lights until a zone is enabled.
    m_currentZone = enable ? dsSTRING(zoneName) : dsSTRING();
    const uint8_t choice = exclusive ? gsLIGHT_VIEW_SECOND : gsLIGHT_VIEW_FIRST;
    if (osDebugOutputOn()) {
        const int views = gsLightZonesSplitScreen() ? int(choice) : int(gsLIGHT_VIEW_BOTH);
        osDebugPrint(dsStrFormat("light zones: %s %s (views %d)\n", zoneName, enable ? "on" : "off", views).CStr());
    }
    for (const dsSTRING& light : *lights)
        m_pending.Add(light.CStr(), enable, choice);
}

// The lock is lifted first, or both EnableZone calls would return at once. Off comes before on
// because the last request for a light wins: with one view drawn, a light in both zones goes from
// state 0 to state 3 and ends up on.
void gsLIGHT_ZONES::EnableZoneOnly(const char* zoneName)
{
    m_zoneOnlyLock = false;
    EnableZone(gsLIGHT_ZONE_ALL, false, true);
    EnableZone(zoneName, true, true);
    m_zoneOnlyLock = true;
}

// Bypasses the zone-only lock and leaves m_currentZone alone, so IsLightAllowed can still refuse a
// light switched on here.
void gsLIGHT_ZONES::EnableLight(const char* lightName, bool enable, bool /*exclusive*/)
{
    m_pending.Add(lightName, enable, gsLIGHT_VIEW_BOTH);
}

void gsLIGHT_ZONES::EnableDom(const char* domName)
{
    const char* name = domName ? domName : "";
    iaMANAGER& manager = iaMANAGER::Get();
    iaPOSITION position;
    for (manager.First(position); position.object; manager.Next(position)) {
        auto* actor = dynamic_cast<iaIACTOR*>(position.object);
        if (!actor || std::strcmp(actor->GetName().CStr(), name) != 0)
            continue;
        if (auto* domain = dynamic_cast<gsLIGHT_DOMAIN*>(actor))
            domain->ApplyEffectedGroups(false);
        // The first actor of the name ends the search, even when it is not a light domain.
        return;
    }
}

bool gsLIGHT_ZONES::IsLightAllowed(const objLIGHT& light) const
{
    if (!light.owner || !light.desc || !(light.desc->flags & objLIGHTD_SHADOW))
        return true;
    if (m_currentZone.Length() == 0)
        return false;
    const gsLIGHT_ZONES_DESC* desc = ZonesDesc();
    const dsVECTOR<dsSTRING>* lights = desc ? desc->FindZone(m_currentZone.CStr()) : nullptr;
    if (!lights)
        return false;
    for (const dsSTRING& name : *lights)
        if (name == light.desc->name)
            return true;
    // For a light outside the current zone the flag alone decides; gsCreateRenderLight sets it
    // from splitScreenDisabled.
    return !(light.flags & objLIGHTF_NOT_IN_SPLIT);
}

gsLIGHT_ZONES* gsGetLightZones() { return gLightZones; }

bool IsLightAllowedByZone(const objLIGHT& light) { return !gLightZones || gLightZones->IsLightAllowed(light); }

// Needs "entity" registered beforehand. A repeated call keeps the existing class, and the closing
// lookup decides the result.
bool gsRegisterLightZones()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || !brand->FindDesc("entity"))
        return false;
    if (!brand->FindDesc(gsLIGHT_ZONES_CLASS))
        BrandRegisterKindClass(brand, gsLIGHT_ZONES_CLASS, "entity", &BrandCreateDesc<gsLIGHT_ZONES_DESC>,
                               &CopyZonesDesc, &iaCreateActorObject<gsLIGHT_ZONES>, entity::ClassMask(),
                               &iactor::ClassMask());
    return brand->FindDesc(gsLIGHT_ZONES_CLASS) != nullptr;
}
