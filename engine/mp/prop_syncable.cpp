/*
 * Supplies the class masks and parameter reading of the two syncable property kinds, and registers
 * both kinds with the property brand at start-up.
 */
#include "engine/mp/prop_syncable.h"

#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_find.h"
#include "engine/mp/mp_sync_startup.h"
#include "engine/os/os_stand_in.h"
#include "engine/ps/ps_section.h"

const dsCLASS_MASK& propSYNCABLE_DESC::GetClassMask() const { return propGetKindMask(propKIND_SYNCABLE); }

void propSYNCABLE_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propDESC::ReadParams(section, context);
    int managed = 0;
    // A null section or an absent "MPIsManaged" leaves m_managed as it was, so an earlier value or
    // the default survives.
    if (!section.IsNull() && section.GetBool("MPIsManaged", managed))
        m_managed = managed != 0;
}

const dsCLASS_MASK& propSYNCABLE_ENTITY_DESC::GetClassMask() const { return propGetKindMask(propKIND_SYNCABLE_ENTITY); }

const dsCLASS_MASK& propSYNCABLE_ENTITY_DESC::GetOwnerMask() const { return iaGetEntityClassMask(); }

TVX_STAND_IN("propSYNCABLE",
             "the network-synchronised properties: \"prop_syncable\" and \"prop_syncable_entity\" with their class "
             "masks and the authority notifier; no network interface, sync record, termination queries or script "
             "events");
bool propRegisterSyncable()
{
    BRAND_KIND* brand = propGetBrand();
    // Without a brand nothing is registered, yet the result is still true, so it does not tell a
    // caller whether the kinds exist.
    if (!brand)
        return true;
    RegisterKindClass<propSYNCABLE_DESC, propSYNCABLE>("prop_syncable", "prop_base", brand,
                                                       propGetKindMask(propKIND_SYNCABLE), &propDESC::s_classMask);
    // Must come before the entity kind, which names "prop_syncable" as its parent and uses this
    // kind's mask as its parent mask.
    RegisterKindClass<propSYNCABLE_ENTITY_DESC, propSYNCABLE_ENTITY>("prop_syncable_entity", "prop_syncable", brand,
                                                                     propGetKindMask(propKIND_SYNCABLE_ENTITY),
                                                                     &propGetKindMask(propKIND_SYNCABLE));
    return true;
}
