#include "engine/nav/nav_manager.h"

namespace {

navAI_HOST* gHost = nullptr;

void SetReason(dsSTRING* error, const dsSTRING& text)
{
    if (error)
        *error = text;
}

dsSTRING NameOf(const char* name) { return dsSTRING(name ? name : ""); }

}   // namespace

navMANAGER::navMANAGER()
{
    for (int32_t i = 0; i < navMAX_SYSTEMS; ++i)
        m_systems[i].id = int16_t(i);
    // The neighbour searches score a node by its distance: 99 (the search
    // radius) at 10 for the ordinary ones, at 30 for compound and unsystemed
    // nodes.
    m3dSplineFromText("0;0|10;99", searchCurve);
    m3dSplineFromText("0;0|10;99", secondSearchCurve);
    m3dSplineFromText("0;0|30;99", searchCurveSpecial);
}

void navMANAGER::Reset(bool withoutVirtual)
{
    for (int32_t i = 0; i < m_systemCount; ++i) {
        m_systems[i].Reinitialise();
        m_systems[i].id = int16_t(i);
    }
    m_systemCount = 0;
    m_transitions.Clear();
    m_waypoints.Clear();
    m_names.Clear();
    m_autolinkQueue.Clear();
    m_linkGroups.Clear();
    m_pendingBlockers.Clear();
    m_blockerRecords.Clear();
    m_appliedBlockers.Clear();
    m_removedBlockers.Clear();
    workCounter = peakWork = 0;
    dynamicLinksChanged = transitionsDirty = initialScanDone = 0;
    updateFlags = 0;
    if (!withoutVirtual) {
        FindOrAddWaypoint(navWP_SOURCE);
        FindOrAddWaypoint(navWP_DEST);
    }
}

int32_t navMANAGER::FindWaypoint(const char* name)
{
    const int16_t* id = m_names.FindValue(NameOf(name));
    return id ? *id : -1;
}

navNODE* navMANAGER::GetWaypointAt(int32_t id)
{
    if (id < 0 || (id & 0x8000) || id >= m_waypoints.Count())
        return nullptr;
    return &m_waypoints[id];
}

int32_t navMANAGER::GetNodeId(const navNODE* node) const
{
    if (!node || m_waypoints.IsEmpty())
        return -1;
    const navNODE* first = m_waypoints.Data();
    if (node < first || node >= first + m_waypoints.Count())
        return -1;
    return int32_t(node - first);
}

int32_t navMANAGER::AddWaypoint(const navNODE& node, dsSTRING* error)
{
    const dsSTRING name = node.GetName();
    if (m_waypoints.Count() >= navMAX_WAYPOINTS) {
        SetReason(error, dsStrFormat("waypoint \"%s\" refused: the table holds %d waypoints (ids 0 to %d)", name.CStr(),
                                     navMAX_WAYPOINTS, navMAX_WAYPOINTS - 1));
        return -1;
    }
    if (m_names.FindValue(name)) {
        SetReason(error, dsStrFormat("waypoint \"%s\" exists already", name.CStr()));
        return -1;
    }
    const int32_t id = m_waypoints.Push(node);
    m_names.Insert(name, int16_t(id));
    return id;
}

int32_t navMANAGER::FindOrAddWaypoint(const char* name, dsSTRING* error)
{
    const dsSTRING key = NameOf(name);
    if (const int16_t* found = m_names.FindValue(key))
        return *found;
    if (m_waypoints.Count() >= navMAX_WAYPOINTS)
        return AddWaypoint(navNODE(key), error);   // the reason
    // A fixed shape at the origin, moved in.
    const int32_t id = m_waypoints.Push(navNODE(key));
    m_names.Insert(key, int16_t(id));
    return id;
}

void navMANAGER::OnWaypointRenamed(navNODE* node, const dsSTRING& oldName)
{
    const int32_t id = GetNodeId(node);
    if (id < 0)
        return;
    const dsSTRING name = node->GetName();
    if (name == oldName)
        return;
    const int16_t* old = m_names.FindValue(oldName);
    if (old && *old == id)
        m_names.Remove(oldName);
    m_names.Insert(name, int16_t(id));
}

void navMANAGER::RegisterName(navNODE* node)
{
    const int32_t id = GetNodeId(node);
    if (id >= 0)
        m_names.Insert(node->GetName(), int16_t(id));
}

void navMANAGER::RemoveWaypoint(int32_t id)
{
    navNODE* node = GetWaypointAt(id);
    if (!node)
        return;
    node->flags |= navNODE_DELETED;
    node->ConvertShape(navShapeToFixed);
    for (int32_t i = 0; i < m_systemCount; ++i)
        m_systems[i].RemoveNode(id);
}

void navMANAGER::NoteUnsystemedLink(uint16_t id)
{
    dynamicLinksChanged = 1;
    navNODE* node = GetWaypointAt(id);
    if (node && (node->flags & navNODE_TRANSITION))
        node->flags &= ~navNODE_TRANSITION_DONE;
    else
        transitionsDirty = 1;
}

int32_t navMANAGER::FindSystem(const char* name) const
{
    const dsSTRING text = NameOf(name);
    for (int32_t i = 0; i < m_systemCount; ++i)
        if (m_systems[i].name == text)
            return i;
    return -1;
}

navSYSTEM* navMANAGER::GetSystemAt(int32_t index)
{
    return index >= 0 && index < navMAX_SYSTEMS && index < m_systemCount ? &m_systems[index] : nullptr;
}

navSYSTEM* navMANAGER::AddSystem(const char* name)
{
    if (m_systemCount >= navMAX_SYSTEMS)
        return nullptr;
    navSYSTEM& system = m_systems[m_systemCount];
    system.id = int16_t(m_systemCount);
    system.name = NameOf(name);
    system.Graph().owner = &system;
    ++m_systemCount;
    return &system;
}

// --- the current manager -------------------------------------------------------------

void navSetAiHost(navAI_HOST* host) { gHost = host; }
navAI_HOST* navGetAiHost() { return gHost; }
navMANAGER* navGetManager() { return gHost ? gHost->GetNavManager() : nullptr; }

navNODE* navGetNodeById(int32_t id)
{
    navMANAGER* manager = navGetManager();
    return manager ? manager->GetNodeById(id) : nullptr;
}

navSYSTEM* navGetSystemById(int32_t id)
{
    navMANAGER* manager = navGetManager();
    return manager ? manager->GetSystemAt(id) : nullptr;
}

navPENALTY_MAP* navGetPenaltyMap()
{
    navMANAGER* manager = navGetManager();
    return manager ? manager->GetPenaltyMap() : nullptr;
}

int32_t aiFindWaypointByName(const char* name)
{
    navMANAGER* manager = navGetManager();
    return manager ? manager->FindWaypoint(name) : -1;
}

int32_t aiFindOrCreateWaypoint(const char* name)
{
    navMANAGER* manager = navGetManager();
    return manager ? manager->FindOrAddWaypoint(name) : -1;
}

void aiRemoveWaypoint(int32_t id)
{
    if (navMANAGER* manager = navGetManager())
        manager->RemoveWaypoint(id);
}

navSYSTEM* aiFindNavSystemByName(const char* name)
{
    navMANAGER* manager = navGetManager();
    return manager ? manager->GetSystem(name) : nullptr;
}

bool navLinkByName(const char* system, const char* wpA, const char* wpB, bool doLink, bool twoWay,
                   const char* smtObjName, dsSTRING* error)
{
    navSYSTEM* target = aiFindNavSystemByName(system);
    if (!target) {
        SetReason(error, dsStrFormat("no nav system \"%s\"", system ? system : ""));
        return false;
    }
    return target->Link(wpA, wpB, doLink, twoWay, smtObjName, error);
}
