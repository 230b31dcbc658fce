#include "engine/fx/sfx_registration.h"

#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor_class.h"
#include "engine/os/os_stand_in.h"

bool sfxRegisterEntity()
{
    // Without the entity classes there is nothing to register under.
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || !brand->FindDesc("entity"))
        return true;
    if (!brand->FindDesc("sfx_entity"))
        BrandRegisterKindClass(brand, "sfx_entity", "entity", &BrandCreateDesc<entity>, &BrandCopyDesc<entity>,
                               &iaCreateActorObject<entENTITY>, entity::ClassMask(), &iactor::ClassMask());
    return brand->FindDesc("sfx_entity") != nullptr;
}

TVX_STAND_IN("sfxRegisterEndEffectBases",
             "registers the end-effect base classes (\"ee_base\", \"ee_blood_base\", \"ee_shared\")");
bool sfxRegisterEndEffectBases() { return true; }

bool effectRegister()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand)
        return true;
    if (!brand->FindDesc("iactor"))
        return false;
    if (!brand->FindDesc("effect"))
        iaRegisterActorClass<iactor, iaIACTOR>(brand, "effect", iactor::ClassMask());
    return brand->FindDesc("effect") != nullptr;
}

TVX_STAND_IN("scorchRegister", "registers the scorch marks \"scr_base\" and the actor \"scorch_manager\"");
bool scorchRegister() { return true; }
