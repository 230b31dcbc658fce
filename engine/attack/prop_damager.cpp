#include "engine/attack/prop_damager.h"

#include "engine/actor/brand.h"
#include "engine/actor/prop_find.h"

dsCLASS_MASK propDAMAGER_DESC::s_classMask;

const dsCLASS_MASK& propDAMAGER_DESC::GetClassMask() const { return s_classMask; }

bool atkRegisterDamagerProperty()
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand || brand->FindDesc("prop_damager"))
        return true;
    RegisterKindClass<propDAMAGER_DESC, propDAMAGER>("prop_damager", "prop_base", brand, propDAMAGER_DESC::s_classMask,
                                                     &propDESC::s_classMask);
    return true;
}

propDAMAGER* atkFindDamager(propBASE* root)
{
    if (!root || propDAMAGER_DESC::s_classMask.IsEmpty())
        return nullptr;
    return dynamic_cast<propDAMAGER*>(propFindByMask(root, propDAMAGER_DESC::s_classMask));
}
