#include "engine/mp/prop_syncable.h"

#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_find.h"
#include "engine/mp/mp_sync_startup.h"

const dsCLASS_MASK& propSYNCABLE_DESC::GetClassMask() const { return propGetKindMask(propKIND_SYNCABLE); }

const dsCLASS_MASK& propSYNCABLE_ENTITY_DESC::GetClassMask() const { return propGetKindMask(propKIND_SYNCABLE_ENTITY); }

const dsCLASS_MASK& propSYNCABLE_ENTITY_DESC::GetOwnerMask() const { return iaGetEntityClassMask(); }

bool propRegisterSyncable()
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand)
        return true;
    RegisterKindClass<propSYNCABLE_DESC, propSYNCABLE>("prop_syncable", "prop_base", brand,
                                                       propGetKindMask(propKIND_SYNCABLE), &propDESC::s_classMask);
    RegisterKindClass<propSYNCABLE_ENTITY_DESC, propSYNCABLE_ENTITY>("prop_syncable_entity", "prop_syncable", brand,
                                                                     propGetKindMask(propKIND_SYNCABLE_ENTITY),
                                                                     &propGetKindMask(propKIND_SYNCABLE));
    return true;
}
