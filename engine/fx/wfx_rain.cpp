#include "engine/fx/wfx_rain.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor_class.h"
#include "engine/os/os_stand_in.h"

TVX_STAND_IN("wfxRAIN_PARAMS",
             "the rain parameters of \"rain_params\" (curtains, splashes, templates) and their reader");
void wfxRAIN_PARAMS::ReadParams(const psSECTION&) {}

void wfxRAIN_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    entity::DeclareFields(section, context);
    SetPriority(wfxRAIN_UPDATE_PRIORITY);
}

bool rainRegister()
{
    // Without the entity classes there is nothing to register under.
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || !brand->FindDesc("entity"))
        return true;
    if (!brand->FindDesc("wfx_rain"))
        BrandRegisterKindClass(brand, "wfx_rain", "entity", &BrandCreateDesc<wfxRAIN_DESC>,
                               &BrandCopyDesc<wfxRAIN_DESC>, &iaCreateActorObject<entENTITY>, entity::ClassMask(),
                               &iactor::ClassMask());
    return brand->FindDesc("wfx_rain") != nullptr;
}
