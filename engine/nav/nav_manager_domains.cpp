/*
 * Keeps one weak reference to the navigation domain system: registration fills it, release empties
 * it, and every lookup goes through it, so lookups answer null outside that span.
 */
#include "engine/nav/nav_manager_domains.h"

#include "engine/actor/dom_domain.h"
#include "engine/actor/dom_system.h"
#include "engine/actor/ia_manager.h"
#include "engine/ds/ds_ref.h"

namespace {
// Weak: the actor manager may destroy the system first (RemoveAll).
dsWEAK_REF<iaIACTOR> gSystem;
}   // namespace

bool navRegisterDomains()
{
    if (gSystem.Get())
        return true;
    const gsDOMAIN_KIND_FACTORIES factories = gsDomainKindFactories<gsDOMAIN_DESC, gsDOMAIN>();
    gsDOMAIN_SYS* system = gsDomainRegisterWithSystem(navDOMAIN_CLASS, "domain", "navigation", factories);
    // Stored before the null check, so after a failed registration the reference is empty and a
    // later call tries again.
    gSystem.Set(system);
    if (!system)
        return false;
    system->Start();
    return true;
}

void navReleaseDomains()
{
    if (iaIACTOR* system = gSystem.Get())
        iaMANAGER::Get().RemoveObject(system, nullptr);
    gSystem.Set(nullptr);
}

// The reference is held as the base actor type, hence the cast; an empty reference passes through
// it as null.
gsDOMAIN_SYS* navGetDomainSystem() { return dynamic_cast<gsDOMAIN_SYS*>(gSystem.Get()); }

gsDOMAIN* navFindDomain(const char* name)
{
    gsDOMAIN_SYS* system = navGetDomainSystem();
    return system && name ? system->FindDomain(name) : nullptr;
}
