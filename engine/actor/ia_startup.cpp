#include "engine/actor/ia_startup.h"

#include "engine/actor/prop_base.h"
#include "engine/actor/prop_container.h"
#include "engine/os/os_stand_in.h"

bool iaInitActorClasses()
{
    // The property registry with its two root classes; a registry made by an
    // earlier start-up in this process is kept.
    if (!propGetBrand()) {
        propBRAND* brand = new propBRAND();
        if (propGetBrand() != brand) {
            delete brand;
            return false;
        }
        brand->SetReloadable(true);
        RegisterKindClass<propDESC, propBASE>("prop_base", "null", brand, propDESC::s_classMask, nullptr);
        RegisterKindClass<propCONTAINER_DESC, propCONTAINER>("prop_container", "prop_base", brand,
                                                             propCONTAINER_DESC::s_classMask, &propDESC::s_classMask);
        propRegisterClasses();
    }
    return true;
}

void iaReleaseActorClasses()
{
    if (BRAND_KIND* brand = propGetBrand())
        delete brand;
}

TVX_STAND_IN("entInitEntities", "registers the entity classes");
bool entInitEntities() { return true; }

TVX_STAND_IN("gsInitDomains", "registers the domains");
bool gsInitDomains() { return true; }

TVX_STAND_IN("gsInitFarm", "creates the actor farm");
bool gsInitFarm() { return true; }
