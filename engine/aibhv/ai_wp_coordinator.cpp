// The waypoint coordinator over the groups and their reservation table.
#include "engine/aibhv/ai_wp_coordinator.h"

#include "engine/ai/ai_group.h"
#include "engine/ai/ai_grp_manager.h"
#include "engine/ai/ai_state.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_path.h"

namespace {

// The group whose selection runs; one at a time on the main thread.
const aiGROUP* gWpCoordinatorSelecting = nullptr;

}   // namespace

// The test for a group comes first because the marker is null while no selection runs; without it
// an empty handle would read as busy.
bool aiWP_GROUP::IsBusy() const { return m_group && gWpCoordinatorSelecting == m_group; }

bool aiWP_GROUP::Select(aiUNIT& unit, bool wantUseHO, float maxDist, float ratio, navPATH& path, int16_t& waypoint,
                        dsSTRING& name) const
{
    // The outputs are emptied before any test, so a refused call does not leave the caller with an
    // earlier choice.
    path.Clear();
    waypoint = -1;
    name.Clear();
    if (!m_group || IsBusy())
        return false;
    gWpCoordinatorSelecting = m_group;
    int32_t end = -1;
    dsSTRING error;
    const bool found = m_group->BuildPathToWPSet(&unit, wantUseHO, maxDist, ratio, path, end, error);
    // Taken back before the result is looked at, so a failed selection does not leave the group
    // busy.
    gWpCoordinatorSelecting = nullptr;
    // A path without an end waypoint counts as a failure too, and what was built of it is dropped.
    if (!found || end < 0) {
        path.Clear();
        return false;
    }
    waypoint = int16_t(end);
    name = aiWP_COORDINATOR::WaypointName(end);
    return true;
}

void aiWP_GROUP::ClearChoice(aiUNIT& unit) const
{
    if (m_group)
        m_group->ReleaseReservedWP(&unit);
}

void aiWP_GROUP::Claim(aiUNIT& unit, int32_t waypoint) const
{
    if (m_group)
        m_group->ReserveWP(&unit, waypoint);
}

// The question carries no unit, so the answer does not tell who holds the waypoint; a unit asking
// about its own reservation has to compare through WaypointOf.
bool aiWP_GROUP::IsTaken(int32_t waypoint) const { return m_group && waypoint >= 0 && m_group->IsWPReserved(waypoint); }

bool aiWP_COORDINATOR::Accepts(const aiUNIT& unit) { return unit.GetState().group != nullptr; }

// Goes to the group manager and not through a group handle, so it also serves a unit whose group
// pointer is null, where ClearChoice would do nothing.
void aiWP_COORDINATOR::Release(aiUNIT& unit)
{
    if (aiSYSTEM* system = aiGetSystem())
        system->GetGroups().ReleaseReservedWP(&unit);
}

// For a unit without a group the handle is empty: its calls then do nothing or answer false.
aiWP_GROUP aiWP_COORDINATOR::GroupOf(const aiUNIT& unit) { return aiWP_GROUP(unit.GetState().group); }

int32_t aiWP_COORDINATOR::WaypointOf(iaIACTOR* object)
{
    aiSYSTEM* system = aiGetSystem();
    const aiUNIT* unit = aiAsUnit(object);
    return system && unit ? system->GetGroups().GetReservedWP(unit) : -1;
}

dsSTRING aiWP_COORDINATOR::WaypointName(int32_t waypoint)
{
    aiSYSTEM* system = aiGetSystem();
    navMANAGER* manager = system ? system->GetNavManager() : nullptr;
    // A negative number never reaches the manager, so the -1 of a failed choice can be passed in
    // and gives an empty name.
    const navNODE* node = manager && waypoint >= 0 ? manager->GetWaypointAt(waypoint) : nullptr;
    return node ? node->GetName() : dsSTRING();
}
