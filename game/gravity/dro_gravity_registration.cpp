#include "game/gravity/dro_gravity_registration.h"

#include <memory>

#include "engine/actor/brand.h"
#include "engine/actor/ia_manager.h"
#include "game/gravity/dro_gravity_domain.h"
#include "game/gravity/dro_phys_category.h"

namespace {

// The game's copy of a category: the whole record from a game category, the
// base part from a plain one (the registry's root "base").
void CopyCategory(dscDESC* destination, const dscDESC* source)
{
    auto* to = dynamic_cast<droPHYS_CATEGORY*>(destination);
    if (!to || to == source)
        return;
    if (const auto* from = dynamic_cast<const droPHYS_CATEGORY*>(source))
        *to = *from;
    else if (const auto* base = dynamic_cast<const propPHYS_CATEGORY*>(source))
        static_cast<propPHYS_CATEGORY&>(*to) = *base;
}

// The gravity domain's copy: the whole description from a gravity domain's,
// the domain part from a plain domain's (the parent "domain").
void CopyGravityDomainDesc(dscDESC* destination, const dscDESC* source)
{
    auto* to = dynamic_cast<domGRAVITY_DESC*>(destination);
    if (!to || to == source)
        return;
    if (const auto* from = dynamic_cast<const domGRAVITY_DESC*>(source))
        *to = *from;
    else if (const auto* base = dynamic_cast<const gsDOMAIN_DESC*>(source))
        static_cast<gsDOMAIN_DESC&>(*to) = *base;
}

// Weak: the actor manager may remove the systems first (RemoveAll).
dsWEAK_REF<iaIACTOR> gGravityDomainSys;
dsWEAK_REF<iaIACTOR> gVectorChangeSys;
std::unique_ptr<droGRAVITY_SOURCE> gDefaultSource;

}   // namespace

droGRAVITY_SOURCE* droGetDefaultGravitySource() { return gDefaultSource.get(); }

domGRAVITY_SYS* droGetGravityDomainSystem() { return dynamic_cast<domGRAVITY_SYS*>(gGravityDomainSys.Get()); }

bool droRegisterGravityDomain()
{
    gsDOMAIN_KIND_FACTORIES gravity = gsDomainKindFactories<domGRAVITY_DESC, domGRAVITY, domGRAVITY_SYS>();
    gravity.copyDesc = &CopyGravityDomainDesc;
    gsDOMAIN_SYS* system = gsDomainRegisterWithSystem("dom_gravity", "domain", "gravity", gravity);
    if (!system || !system->Start())
        return false;
    gGravityDomainSys.Set(system);

    // A plain action domain: what it does comes from its description's
    // "DOM_ACTION" data and its scripts.
    gsDOMAIN_SYS* vectorChange = gsDomainRegisterWithSystem("dom_act_vectorchange", "dom_act", "act_vectorchange",
                                                            gsDomainKindFactories<gsDOMAIN_DESC, gsDOMAIN>());
    if (!vectorChange || !vectorChange->Start())
        return false;
    gVectorChangeSys.Set(vectorChange);

    gDefaultSource = std::make_unique<droGRAVITY_SOURCE>();
    return true;
}

void droReleaseGravityDomains()
{
    for (dsWEAK_REF<iaIACTOR>* system : {&gGravityDomainSys, &gVectorChangeSys}) {
        if (iaIACTOR* actor = system->Get())
            iaMANAGER::Get().RemoveObject(actor, nullptr);
        system->Set(nullptr);
    }
    gDefaultSource.reset();
}

bool droRegisterPhysicsCategories()
{
    BRAND_FACTORY* brand = propCreatePhysCategoryBrand();
    if (!brand)
        return false;
    // Registered once: a second call would list the class file twice.
    if (brand->FindDesc("dro_base"))
        return true;
    BrandRegisterClass(brand, "dro_base", "base", &BrandCreateDesc<droPHYS_CATEGORY>, &CopyCategory);
    BrandRegisterClass(brand, "default", "base", &BrandCreateDesc<droPHYS_CATEGORY>, &CopyCategory);
    brand->AddListFile(droPHYS_CATEGORY_FILE);
    return true;
}
