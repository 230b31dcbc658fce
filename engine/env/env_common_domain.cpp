/*
 * Common domains turn the level's presets on and off as viewers come and go. The level-start
 * message makes each domain collect its own type and preset pairs and stores one weak handle to
 * the preset system, shared by all of them. Entering and leaving then walk those pairs through
 * that handle, unless the domain is locked. Mode changes reach the script methods "Lock" and
 * "Unlock" from the same message handler.
 */
#include "engine/env/env_common_domain.h"

#include <cstring>

#include "engine/actor/dom_system.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/env/env_preset_sys.h"
#include "engine/obj/obj_scene.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

// The preset system as the domains last saw it at a level start.
dsWEAK_REF<iaIACTOR> gDomainsPresetSystem;

// A source that is only a plain domain description fills just the base part, and the destination's
// cinematic flag stays. A destination of another kind, or one copied onto itself, is left alone.
void CopyCommonDomainDesc(dscDESC* destination, const dscDESC* source)
{
    auto* to = dynamic_cast<gsCOMMON_DOMAIN_DESC*>(destination);
    if (!to || to == source)
        return;
    if (const auto* from = dynamic_cast<const gsCOMMON_DOMAIN_DESC*>(source))
        *to = *from;
    else if (const auto* base = dynamic_cast<const gsDOMAIN_DESC*>(source))
        static_cast<gsDOMAIN_DESC&>(*to) = *base;
}

}   // namespace

// --- the description --------------------------------------------------------------------------

void gsCOMMON_DOMAIN_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    gsDOMAIN_DESC::DeclareFields(section, context);
    // The flag is written only when the section yields a value, so without the key it keeps what
    // it held before.
    int lock = 0;
    if (section.GetBool("isCinematicLock", lock))
        m_cinematicLock = lock != 0;
}

// --- the domain -------------------------------------------------------------------------------

bool gsCOMMON_DOMAIN::IsCinematicLock() const
{
    const auto* desc = dynamic_cast<const gsCOMMON_DOMAIN_DESC*>(GetClassDesc());
    return desc && desc->IsCinematicLock();
}

int gsCOMMON_DOMAIN::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    if (id == iaMSG_LEVEL_STARTED) {
        if (gsPRESET_SYS* system = gsGetPresetSystem()) {
            const objSCENE* scene = objGetScene();
            BuildPresetList(scene ? scene->params : psSECTION());
            gDomainsPresetSystem.Set(system);
        }
    } else if (id == iaMSG_MODE_CHANGE && data && IsCinematicLock()) {
        // The record's previous mode holds the bits to clear, its new mode
        // the bits to set; a bit in both changes nothing.
        const auto* change = reinterpret_cast<const iaMODE_CHANGE_DATA*>(data);
        // Both tests compare the whole difference, not one bit of it. From 0x01 to 0x11 the added
        // bits are 0x10, which locks; from 0x01 to 0x13 they are 0x12, which does not. From 0x10
        // to 0x02 the added bits are 0x02 and the removed 0x10, which unlocks.
        const uint32_t added = change->newMode & ~change->previousMode;
        const uint32_t removed = change->previousMode & ~change->newMode;
        if (added == gsCOMMON_DOM_CINEMATIC_BIT)
            CallScriptMethod("Lock");
        else if (removed == gsCOMMON_DOM_CINEMATIC_BIT)
            CallScriptMethod("Unlock");
    }
    return gsDOMAIN::DefaultMessage(id, data, sender);
}

void gsCOMMON_DOMAIN::CallScriptMethod(const char* name)
{
    dsDATA result;
    GetSslObj().CallFuncByName(dsSTRID(name), nullptr, 0, &result);
}

void gsCOMMON_DOMAIN::BuildPresetList(const psSECTION& sceneParams)
{
    // Clearing first keeps a second level start from adding to the previous level's pairs.
    m_presets.Clear();
    const dsSTRING name = GetName();
    const psARRAY list = sceneParams.GetArray("presets.DOM.list");
    for (int i = 0; i < list.Count(); ++i) {
        const psSECTION element = list.GetSection(i);
        if (element.IsNull() || !(element.GetStringDef("name", dsSTRING()) == name))
            continue;
        for (int k = 0; k < element.Count(); ++k) {
            const char* key = element.GetKeyName(k).GetStr();
            if (!key || std::strcmp(key, "name") == 0)
                continue;
            gsCOMMON_PRESET& pair = m_presets.PushDefault();
            pair.typeName = dsSTRING(key);
            pair.presetName = element.GetValueAt(k).AsString();
        }
    }
}

void gsCOMMON_DOMAIN::SwitchPresets(bool on)
{
    // The handle is held as the base actor type, so it needs the cast; an empty handle casts to
    // null and ends the call here.
    auto* system = dynamic_cast<gsPRESET_SYS*>(gDomainsPresetSystem.Get());
    if (!system)
        return;
    for (const gsCOMMON_PRESET& pair : m_presets) {
        if (on)
            system->ActivatePreset(pair.typeName.CStr(), pair.presetName.CStr());
        else
            system->DeactivatePreset(pair.typeName.CStr(), pair.presetName.CStr());
    }
}

void gsCOMMON_DOMAIN::ObjectEnter(int32_t index)
{
    // The presets switch before the base handling, so the domain's own enter events run with them
    // already activated.
    if (GetLockCount() <= 0)
        SwitchPresets(true);
    gsDOMAIN::ObjectEnter(index);
}

void gsCOMMON_DOMAIN::ObjectLeave(int32_t index)
{
    if (GetLockCount() <= 0)
        SwitchPresets(false);
    gsDOMAIN::ObjectLeave(index);
}

bool gsRegisterCommonDomain()
{
    gsDOMAIN_KIND_FACTORIES factories = gsDomainKindFactories<gsCOMMON_DOMAIN_DESC, gsCOMMON_DOMAIN>();
    // With this copy function in place, copying a description carries the cinematic flag along
    // with the base domain's fields.
    factories.copyDesc = &CopyCommonDomainDesc;
    return gsDomainRegisterInAncestorSystem("dom_common", "domain", "common", factories) != nullptr;
}
