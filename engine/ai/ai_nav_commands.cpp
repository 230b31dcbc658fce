// The AI system's navigation-system commands, which level scripts call
// through the global AI script functions.
#include "engine/ai/ai_system.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"

namespace {

// The blocking kinds the two unblock commands take.
constexpr int32_t kPlacedKinds[2] = {4, 8};
constexpr int32_t kPhysicalKinds[2] = {6, 12};

objINSTANCE* FindInstance(const char* name)
{
    objSCENE* scene = objGetScene();
    return scene && name && *name ? scene->FindInstance(name) : nullptr;
}

}   // namespace

// --- links ---------------------------------------------------------------------------------

namespace {

// Links or unlinks wpA and wpB in the named system.
void Link(aiSYSTEM& ai, const char* sys, const char* wpA, const char* wpB, bool both, bool link, const char* smt)
{
    const int32_t index = ai.GetNavTable().Find(sys);
    if (!ai.GetNavTable().FindSystem(sys))
        return;
    aiWAYPOINT_TABLE& waypoints = ai.GetWaypoints();
    const uint16_t a = waypoints.Find(wpA);
    const uint16_t b = waypoints.Find(wpB);
    if ((a | b) & aiWP_NOT_FOUND)
        return;
    const auto system = static_cast<int16_t>(index);
    if (link) {
        waypoints.Link(a, b, system, smt);
        if (both)
            waypoints.Link(b, a, system, smt);
    } else {
        waypoints.Unlink(a, b, system);
        if (both)
            waypoints.Unlink(b, a, system);
    }
}

}   // namespace

void aiSYSTEM::NavLink(const char* sys, const char* wpA, const char* wpB, const char* smtObjName)
{
    Link(*this, sys, wpA, wpB, true, true, smtObjName);
}

void aiSYSTEM::NavLinkSingle(const char* sys, const char* wpA, const char* wpB, const char* smtObjName)
{
    Link(*this, sys, wpA, wpB, false, true, smtObjName);
}

void aiSYSTEM::NavUnLink(const char* sys, const char* wpA, const char* wpB)
{
    Link(*this, sys, wpA, wpB, true, false, nullptr);
}

void aiSYSTEM::NavUnLinkSingle(const char* sys, const char* wpA, const char* wpB)
{
    Link(*this, sys, wpA, wpB, false, false, nullptr);
}

// --- blockers ------------------------------------------------------------------------------

bool aiSYSTEM::NavBlockObj(const char* instName, const char* objName)
{
    objINSTANCE* instance = FindInstance(instName);
    if (!instance)
        return false;
    m_blockersBusy = true;
    m_blockers.Add(instance, objName);
    m_blockersBusy = false;
    return true;
}

bool aiSYSTEM::NavUnBlockObj(const char* instName, const char* objName)
{
    objINSTANCE* instance = FindInstance(instName);
    if (!instance)
        return false;
    m_blockersBusy = true;
    m_blockers.Remove(instance, objName, kPlacedKinds[0], kPlacedKinds[1]);
    m_blockersBusy = false;
    return true;
}

bool aiSYSTEM::NavUnBlockPhysObj(const char* instName, const char* objName)
{
    objINSTANCE* instance = FindInstance(instName);
    if (!instance)
        return false;
    m_blockersBusy = true;
    m_blockers.Remove(instance, objName, kPhysicalKinds[0], kPhysicalKinds[1]);
    m_blockersBusy = false;
    return true;
}

// --- waypoints -----------------------------------------------------------------------------

bool aiSYSTEM::NavDisableWP(const char* wpName)
{
    aiWAYPOINT* waypoint = m_waypoints.Get(m_waypoints.Find(wpName));
    if (!waypoint)
        return false;
    waypoint->flags |= aiWP_DISABLED;
    return true;
}

bool aiSYSTEM::NavEnableWP(const char* wpName)
{
    aiWAYPOINT* waypoint = m_waypoints.Get(m_waypoints.Find(wpName));
    if (!waypoint)
        return false;
    waypoint->flags &= ~aiWP_DISABLED;
    return true;
}

bool aiSYSTEM::NavForceAutolinkWP(const char* wpName)
{
    const uint16_t index = m_waypoints.Find(wpName);
    aiWAYPOINT* waypoint = m_waypoints.Get(index);
    if (!waypoint)
        return false;
    waypoint->flags &= ~aiWP_DISABLED;
    const dsVECTOR<int16_t> systems = waypoint->systems;
    for (int16_t system : systems) {
        m_waypoints.RemoveFromSystem(index, system);
        // It stays in its systems, without links, for the automatic linking.
        m_waypoints.Get(index)->systems.Push(system);
    }
    return true;
}

bool aiSYSTEM::NavRelinkWPToNS(const char* wpName, const char* sysName)
{
    const uint16_t index = m_waypoints.Find(wpName);
    aiWAYPOINT* waypoint = m_waypoints.Get(index);
    if (!waypoint || !m_navTable.FindSystem(sysName))
        return false;
    const auto target = static_cast<int16_t>(m_navTable.Find(sysName));
    const dsVECTOR<int16_t> systems = waypoint->systems;
    for (int16_t system : systems)
        if (system != target)
            m_waypoints.RemoveFromSystem(index, system);
    waypoint = m_waypoints.Get(index);
    if (waypoint->systems.FindFrom(target) < 0)
        waypoint->systems.Push(target);
    return true;
}

bool aiSYSTEM::NavRemoveWPFromNS(const char* wpName, const char* sysName)
{
    const uint16_t index = m_waypoints.Find(wpName);
    aiWAYPOINT* waypoint = m_waypoints.Get(index);
    if (!waypoint || !m_navTable.FindSystem(sysName))
        return false;
    const auto system = static_cast<int16_t>(m_navTable.Find(sysName));
    if (waypoint->systems.FindFrom(system) < 0)
        return false;
    m_waypoints.RemoveFromSystem(index, system);
    return true;
}

// --- systems -------------------------------------------------------------------------------

bool aiSYSTEM::NavSysMarkStatic(const char* nsName, bool isStatic)
{
    aiNAV_ENTRY* entry = m_navTable.FindSystem(nsName);
    if (!entry)
        return false;
    entry->isStatic = isStatic;
    return true;
}

bool aiSYSTEM::NavSysPenalizeByDomain(const char* sys, const char* dom, int32_t level)
{
    aiNAV_ENTRY* entry = m_navTable.FindSystem(sys);
    if (!entry || !dom)
        return false;
    for (aiNAV_DOMAIN& domain : entry->domains) {
        if (domain.name == dom) {
            domain.penalty =
                level < aiNAV_PENALTY_MIN ? aiNAV_PENALTY_MIN : (level > aiNAV_PENALTY_MAX ? aiNAV_PENALTY_MAX : level);
            return true;
        }
    }
    return false;
}

bool aiSYSTEM::NavSysRemove(const char* nsName)
{
    aiNAV_ENTRY* entry = m_navTable.FindSystem(nsName);
    if (!entry)
        return false;
    const int32_t index = m_navTable.Find(nsName);
    entry->system = nullptr;
    m_waypoints.DropSystem(static_cast<int16_t>(index));
    for (const aiTARGET_REGISTRY::ENTRY& target : m_targets.GetEntries()) {
        auto* unit = dynamic_cast<aiUNIT*>(target.object.Get());
        aiGOAL* goal = unit ? unit->GetSubsystems().goal.Get() : nullptr;
        if (goal && goal->NavSys() == index)
            goal->SetAutoNavSys();
    }
    return true;
}
