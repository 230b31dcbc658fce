/*
 * Registers the shared effect entity and the end-effect classes, and starts and stops the scorch
 * marks, each by a short call into the registry or manager concerned.
 */
#include "engine/fx/sfx_registration.h"

#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor_class.h"
#include "engine/fx/ee_base.h"
#include "engine/fx/fx_scorch_manager.h"
#include "engine/fx/scr_registry.h"

bool sfxRegisterEntity()
{
    // Without the entity classes there is nothing to register under.
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || !brand->FindDesc("entity"))
        return true;
    // Registering once is enough; a repeated call finds the class and just reports success.
    if (!brand->FindDesc("sfx_entity"))
        BrandRegisterKindClass(brand, "sfx_entity", "entity", &BrandCreateDesc<entity>, &BrandCopyDesc<entity>,
                               &iaCreateActorObject<entENTITY>, entity::ClassMask(), &iactor::ClassMask());
    return brand->FindDesc("sfx_entity") != nullptr;
}

bool sfxRegisterEndEffectBases() { return eeRegisterClasses(nullptr); }

// The manager is started only once the registry exists.
bool scorchRegister() { return scrCreateRegistry() != nullptr && fxStartScorchManager(); }

// Undoes scorchRegister in reverse order, so the manager is stopped while its registry still
// exists.
void scorchRelease()
{
    fxStopScorchManager();
    scrDeleteRegistry();
}
