// The forced wall-hideout start waypoint of a unit's paths.
#include "game/ai/dro_wln_waypoints.h"

#include <cmath>
#include <cstring>
#include <string>

#include "engine/ai/ai_unit.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_node.h"
#include "engine/nav/nav_shape.h"
#include "engine/nav/nav_system.h"
#include "engine/nav/nav_wall_link.h"
#include "engine/obj/obj_instance.h"
#include "game/ai/dro_ai_unit.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/dro_gravity_source.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "game/gravity/grav_body.h"

// The verdict is taken once, here: ChooseStart later reads the stored m_forced, so a change of
// gravity after construction is seen by a new filter and not by this one.
droFORCED_WLN_FILTER::droFORCED_WLN_FILTER(aiUNIT& unit, navSYSTEM* system) : m_unit(unit), m_system(system)
{
    propGRAVITY* gravity = droFindGravityProperty(&unit);
    const droGRAVITY_SOURCE* global = droGetDefaultGravitySource();
    bool anyGlobal = false;
    bool allWeightless = true;
    bool noGravityYet = false;
    if (gravity) {
        // Entries whose body is gone are skipped. With no live body the flags keep their starting
        // values, and the unit comes out free and weightless.
        for (const propGRAVITY_BODY& entry : gravity->GetBodies()) {
            gravBODY* body = entry.body.Get();
            if (!body)
                continue;
            const droGRAVITY_SOURCE* source = body->GetCurrentSource();
            if (source && source == global)
                anyGlobal = true;
            // A negative magnitude marks a body that has no gravity yet. It leaves allWeightless
            // alone and hands the decision to the manager below.
            if (body->GetGravityMagnitude() < 0.0f)
                noGravityYet = true;
            else if (!body->IsWeightless())
                allWeightless = false;
        }
    }
    m_free = !gravity || !anyGlobal;
    if (m_free && gravity) {
        bool weightless = allWeightless;
        // One body without gravity is enough to replace the verdict of the others: the strength at
        // the unit's position decides alone, and without a manager the unit does not count as
        // weightless.
        if (noGravityYet) {
            const droGRAVITY* manager = droGetGravity();
            weightless = manager && std::fabs(manager->GetGravityStrengthAt(unit.GetPosition())) < droWEIGHTLESS;
        }
        const objINSTANCE* instance = unit.GetInstance();
        const bool tagged = instance && std::strstr(instance->GetName().CStr(), droFORCE_WLN_TAG) != nullptr;
        m_forced = weightless || tagged;
    }
    m_useEngineDefault = !m_forced;
}

bool droFORCED_WLN_FILTER::FindForcedWaypoint()
{
    // Set before the lookup, m_searched makes a failed search stick as well, and the waypoint is
    // bound and moved at most once per filter.
    if (m_searched)
        return m_forcedWaypoint >= 0;
    m_searched = true;
    // A unit named "guard_1" looks for "guard_1|wln_wp".
    const std::string name = std::string(m_unit.GetName().CStr()) + droWLN_WP_SUFFIX;
    const int32_t id = aiFindWaypointByName(name.c_str());
    navNODE* node = id >= 0 ? navGetNodeById(id) : nullptr;
    if (!node || !node->GetShape())
        return false;
    m_forcedWaypoint = id;
    // Where the unit's body stands: its physical body's placement, else its
    // instance's.
    m3dMATR placement = m_unit.GetState().bodyMatrix;
    // The host's matrix comes first, then the instance's. With neither, the matrix from the unit's
    // state, loaded above, stays in use.
    navAI_HOST* host = navGetAiHost();
    if (!host || !host->GetBodyMatrix(&m_unit, placement))
        if (objINSTANCE* instance = m_unit.GetInstance())
            instance->GetMatrix(placement);
    // The link refreshed (a plain or object-bound one becomes a new cover
    // link), the unit assigned to it and the waypoint placed where it
    // stands; the manager lists it among the moved hideout waypoints.
    navRenewLink(*node);
    node->BindToEntity(&m_unit, placement);
    navTouchPlacements();
    if (navMANAGER* manager = navGetManager())
        manager->AddMovedHideout(id);
    return true;
}

int32_t droFORCED_WLN_FILTER::ChooseStart(int32_t engineChoice)
{
    if (!m_forced)
        return engineChoice;
    if (!FindForcedWaypoint()) {
        m_forcedWaypoint = -1;
        return -1;
    }
    // Without an engine start there is nothing to link to, so the answer is -1 even though the
    // forced waypoint has already been moved.
    navNODE* start = engineChoice >= 0 ? navGetNodeById(engineChoice) : nullptr;
    if (!start)
        return -1;
    start->offset = {0.0f, 0.0f, 0.0f};
    if (m_system) {
        const navNODE* forced = navGetNodeById(m_forcedWaypoint);
        if (forced)
            m_system->Link(forced->GetName().CStr(), start->GetName().CStr(), true, false, "");
    }
    // The id handed back is still the engine's. The forced waypoint takes part through the link
    // made above and is read with GetForcedWaypoint.
    return engineChoice;
}
