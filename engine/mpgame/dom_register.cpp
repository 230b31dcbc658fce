/*
 * Registers the domain descriptions, starts their systems with the actor manager and adds the
 * sleep grid, which listens for removed objects. The base "domain" comes first because the later
 * registrations name it as their parent. A system that cannot be made ends the sequence with
 * false, whereas the later registrations are all tried and their results combined. Shutdown
 * removes the domain system and the grid through the manager.
 */
#include "engine/mpgame/dom_register.h"

#include "engine/actor/dom_capture.h"
#include "engine/actor/dom_domain.h"
#include "engine/actor/dom_kinds.h"
#include "engine/actor/dom_system.h"
#include "engine/actor/ia_manager.h"
#include "engine/mpgame/dom_sleep_grid.h"
#include "engine/mpgame/dom_spawn.h"

namespace {
// Weak: the actor manager may remove the system first (RemoveAll).
dsWEAK_REF<iaIACTOR> gDomainSystem;
}   // namespace

bool gsDomainRegisterAll()
{
    const gsDOMAIN_KIND_FACTORIES plain = gsDomainKindFactories<gsDOMAIN_DESC, gsDOMAIN>();
    gsDOMAIN_SYS* system = gsDomainRegisterWithSystem("domain", "iactor", "domain", plain);
    if (!system)
        return false;
    system->Start();
    gDomainSystem.Set(system);

    gsDOMAIN_SYS* local = gsDomainRegisterWithSystem(
        "dom_act_local", "domain", "act_local", gsDomainKindFactories<gsDOMAIN_DESC, gsDOMAIN, gsDOMAIN_LOCAL_SYS>());
    if (!local)
        return false;
    local->Start();
    gsDOMAIN_SYS* camera = gsDomainRegisterWithSystem(
        "dom_camera", "domain", "dom_camera", gsDomainKindFactories<gsDOMAIN_DESC, gsDOMAIN, gsDOMAIN_CAMERA_SYS>());
    if (!camera)
        return false;
    camera->Start();

    // A failure here does not stop the sequence: the grid is still started and the result turns
    // false at the end.
    const bool action = gsDomainRegisterInAncestorSystem("dom_act", "domain", "action", plain) != nullptr;
    const bool spawn =
        gsDomainRegisterInAncestorSystem("dom_spawn", "domain", "spawn", gsDomainSpawnFactories()) != nullptr;
    const bool kinds = gsDomainKindsRegister();
    const bool capture = domCaptureRegister();

    auto* grid = new gsDOMAIN_SLEEP_GRID();
    if (!iaMANAGER::Get().StartObject(grid, 0)) {
        // The manager did not take the grid, so it is deleted here; once started it is removed
        // through the manager instead.
        delete grid;
        return false;
    }
    grid->SetUpdatePriority(gsDOMAIN_GRID_PRIORITY);
    iaMANAGER::Get().AddListener(iaMSG_REMOVING, grid);
    return action && spawn && kinds && capture;
}

void gsDomainShutdown()
{
    if (iaIACTOR* system = gDomainSystem.Get())
        iaMANAGER::Get().RemoveObject(system, nullptr);
    gDomainSystem.Set(nullptr);
    if (gsDOMAIN_SLEEP_GRID* grid = gsGetDomainSleepGrid()) {
        // Cleared first, so that nothing reaches the grid through the link during its removal.
        gsSetDomainGridLink(nullptr);
        iaMANAGER::Get().RemoveObject(grid, nullptr);
    }
}

gsDOMAIN_SYS* gsGetDomainSystem() { return dynamic_cast<gsDOMAIN_SYS*>(gDomainSystem.Get()); }
