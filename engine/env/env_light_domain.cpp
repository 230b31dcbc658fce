/*
 * Switches groups of light zones when a viewer enters a trigger volume, and reports cinematic
 * locking to the domain's script. The description collects the zone names while its section is
 * read, and receives its link to the zones when a domain's volume is built; entering a domain then
 * applies the names through that link. The overrides of the domain class do their own part first
 * and then pass the call on to the base class.
 */
#include "engine/env/env_light_domain.h"

#include "engine/actor/dom_system.h"
#include "engine/actor/ia_desc.h"
#include "engine/env/env_light_zones.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/online/gs_player_list.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_object.h"

namespace {

// A description of the class copied from its parent: the domain's part
// from a plain domain description.
void CopyLightDomainDesc(dscDESC* destination, const dscDESC* source)
{
    auto* to = dynamic_cast<gsLIGHT_DOMAIN_DESC*>(destination);
    if (!to || to == source)
        return;
    // The derived type is tested first because it would also pass the cast to gsDOMAIN_DESC. From
    // a plain domain description just the base part is assigned, and the destination keeps its own
    // lists and lock setting.
    if (const auto* from = dynamic_cast<const gsLIGHT_DOMAIN_DESC*>(source))
        *to = *from;
    else if (const auto* base = dynamic_cast<const gsDOMAIN_DESC*>(source))
        static_cast<gsDOMAIN_DESC&>(*to) = *base;
}

}   // namespace

// --- the description --------------------------------------------------------------------------

void gsLIGHT_DOMAIN_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    gsDOMAIN_DESC::DeclareFields(section, context);
    psSECTION groups;
    if (section.ReadSection("EffectedGroups", groups) && !groups.IsNull()) {
        for (int i = 0; i < groups.Count(); ++i) {
            int on = 0;
            // Both the read and the value must succeed: a key whose value cannot be read as a bool
            // lands on the disable list, as does one set to false.
            const bool isTrue = groups.GetBool(groups.GetKeyName(i).GetStr(), on) && on != 0;
            AddGroup(groups.GetKeyName(i).GetStr(), isTrue);
        }
    }
    // Without a readable key the member is left alone, so a value copied from the parent stays in
    // force.
    int lock = 0;
    if (section.GetBool("isCinematicLock", lock))
        m_cinematicLock = lock != 0;
}

// Names are appended without a check for duplicates, so the same zone can stand twice on a list or
// on both. A null name is stored as the empty name.
void gsLIGHT_DOMAIN_DESC::AddGroup(const char* name, bool enable)
{
    (enable ? m_enable : m_disable).Push(dsSTRING(name ? name : ""));
}

gsLIGHT_ZONES* gsLIGHT_DOMAIN_DESC::GetLightZones() const { return dynamic_cast<gsLIGHT_ZONES*>(m_lightZones.Get()); }

void gsLIGHT_DOMAIN_DESC::SetLightZones(gsLIGHT_ZONES* zones) { m_lightZones.Set(zones); }

// --- the domain -------------------------------------------------------------------------------

gsLIGHT_DOMAIN_DESC* gsLIGHT_DOMAIN::LightDesc() const { return dynamic_cast<gsLIGHT_DOMAIN_DESC*>(GetClassDesc()); }

void gsLIGHT_DOMAIN::ApplyEffectedGroups(bool secondView)
{
    const gsLIGHT_DOMAIN_DESC* desc = LightDesc();
    gsLIGHT_ZONES* zones = desc ? desc->GetLightZones() : nullptr;
    if (!zones || zones->IsZoneOnlyLocked())
        return;
    // The order decides for a zone on both lists. If the class has "hall" = true and a node adds
    // "hall" = false, "hall" is switched off here and then on again below.
    for (const dsSTRING& group : desc->GetDisableList())
        zones->EnableZone(group.CStr(), false, secondView);
    for (const dsSTRING& group : desc->GetEnableList())
        zones->EnableZone(group.CStr(), true, secondView);
}

void gsLIGHT_DOMAIN::ObjectEnter(int32_t index)
{
    if (GetLockCount() <= 0) {
        gsDOMAIN_SYS* system = GetSystem();
        iaIACTOR* viewer = system ? system->GetCandidateObject(index) : nullptr;
        // Index 0 selects the first view; any other result, 1 or a negative one, selects the
        // second.
        ApplyEffectedGroups(sysGetLocalPlayerIndex(viewer) != 0);
    }
    // Runs with locks held too: they suppress the zone switching, not the domain's own handling of
    // the entry.
    gsDOMAIN::ObjectEnter(index);
}

void gsLIGHT_DOMAIN::OnVolumeBuilt()
{
    gsLIGHT_DOMAIN_DESC* desc = LightDesc();
    if (desc) {
        const objSCENE* scene = objGetScene();
        objINSTANCE* instance = scene ? scene->FindInstance(gsLIGHT_ZONES_INSTANCE) : nullptr;
        // The link is kept in the description, so domains that share one share the link. A scene
        // without a fitting instance sets it to null, which drops a link from an earlier build.
        desc->SetLightZones(instance ? dynamic_cast<gsLIGHT_ZONES*>(instance->GetEntity()) : nullptr);
    }
    gsDOMAIN::OnVolumeBuilt();
}

// Does nothing when the class has no such member or the domain has no script object, so scripts
// may leave the lock events out.
void gsLIGHT_DOMAIN::CallEvent(int member)
{
    const iactor* desc = GetClassDesc();
    const int index = desc ? desc->GetMemberIndex(iaMEMBER(member)) : -1;
    if (index >= 0 && !GetSslObj().IsNull())
        GetSslObj().HandleEvent(index, 0, nullptr);
}

void gsLIGHT_DOMAIN::ChangeSuspendMask(uint32_t previousMode, uint32_t newMode)
{
    // The record's previous mode holds the bits to clear, its new mode the
    // bits to set (a bit in both changes nothing).
    const gsLIGHT_DOMAIN_DESC* desc = LightDesc();
    // True when the bit is equal in both masks, set or not. Going from 0x2 to 0x12 differs by 0x10
    // and passes; from 0 to 0x12 differs by 0x12 and is passed over.
    const bool ignoredAlone = ((previousMode ^ newMode) & gsLIGHT_DOM_IGNORED_BIT) == 0;
    if (desc && desc->IsCinematicLock() && ignoredAlone) {
        const bool toClear = (previousMode & gsLIGHT_DOM_CINEMATIC_BIT) != 0;
        const bool toSet = (newMode & gsLIGHT_DOM_CINEMATIC_BIT) != 0;
        if (toSet && !toClear) {
            CallEvent(iaMEMBER_ON_LOCKED);
        } else if (toClear && !toSet) {
            // Released before the event, so a script handler that runs zone switching is not
            // stopped by the lock test in ApplyEffectedGroups.
            if (gsLIGHT_ZONES* zones = desc->GetLightZones())
                zones->ResetZoneOnly();
            CallEvent(iaMEMBER_ON_UNLOCKED);
        }
    }
    gsDOMAIN::ChangeSuspendMask(previousMode, newMode);
}

bool gsRegisterLightDomain()
{
    gsDOMAIN_KIND_FACTORIES factories = gsDomainKindFactories<gsLIGHT_DOMAIN_DESC, gsLIGHT_DOMAIN>();
    // Replaces the copy function so that a "dom_light" description can also be filled from its
    // parent's plain domain description.
    factories.copyDesc = &CopyLightDomainDesc;
    return gsDomainRegisterInAncestorSystem("dom_light", "domain", "light", factories) != nullptr;
}
