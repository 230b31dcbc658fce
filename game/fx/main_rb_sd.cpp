/*
 * Gives "main_rb" behaviour a second class name: the descriptor and property add nothing but a
 * class mask, and registration secures the parent class first, then adds this one unless the brand
 * already has it.
 */
#include "game/fx/main_rb_sd.h"

#include "engine/actor/brand.h"

dsCLASS_MASK droMAIN_RB_SD_DESC::s_classMask;

const dsCLASS_MASK& droMAIN_RB_SD_DESC::GetClassMask() const { return s_classMask; }

droMAIN_RB_SD::~droMAIN_RB_SD() = default;

bool droRegisterRbPropsSd()
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand)
        return true;
    if (!brand->FindDesc("main_rb") && !atkRegisterRbProperty())
        return false;
    if (!brand->FindDesc(droMAIN_RB_SD_CLASS))
        propRegisterFireableClass<droMAIN_RB_SD_DESC, droMAIN_RB_SD>(
            droMAIN_RB_SD_CLASS, "main_rb", brand, droMAIN_RB_SD_DESC::s_classMask, &propRB_DESC::s_classMask);
    return brand->FindDesc(droMAIN_RB_SD_CLASS) != nullptr;
}
