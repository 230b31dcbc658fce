#include "engine/mpactor/prop_ent_ref_mng.h"

#include "engine/actor/brand.h"
#include "engine/actor/prop_find.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mpactor/mp_sync_startup.h"

dsCLASS_MASK propENT_REF_MNG_DESC::s_classMask;

const dsCLASS_MASK& propENT_REF_MNG_DESC::GetClassMask() const { return s_classMask; }

int32_t propENT_REF_MNG::GetLocalClientId() const { return mpENTITY_MAP::Get().GetLocalClientId(); }

uint64_t propENT_REF_MNG::GetActiveClientMask() const { return mpENTITY_MAP::Get().GetJoinedClientMask(); }

entENTITY* propENT_REF_MNG::FindEntity(int32_t netId) const
{
    const mpSYNC_RECORD* record = mpENTITY_MAP::Get().FindByUid(netId);
    return record ? record->entity : nullptr;
}

bool propRegisterEntRefMng()
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand)
        return true;
    if (brand->FindDesc("prop_ent_ref_mng"))
        return true;
    if (!brand->FindDesc("prop_syncable"))
        propRegisterSyncable();
    return RegisterKindClass<propENT_REF_MNG_DESC, propENT_REF_MNG>("prop_ent_ref_mng", "prop_syncable", brand,
                                                                    propENT_REF_MNG_DESC::s_classMask,
                                                                    &propGetKindMask(propKIND_SYNCABLE)) != nullptr;
}
