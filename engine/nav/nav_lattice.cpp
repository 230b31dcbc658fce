/*
 * Builds a grid of waypoints one unit apart, links neighbouring ones, then blocks parts of it and
 * searches paths across it. Build creates the system the other methods work on; until then they
 * answer zero or false. A grid index is row * width + column, and WaypointId turns it into the
 * manager's id.
 */
#include "engine/nav/nav_lattice.h"

#include "engine/nav/nav_blocking.h"

navLATTICE::navLATTICE()
{
    m_manager.Reset();
    navSetAiHost(this);
}

// Another object may have become the host since construction, and its registration must survive
// this one.
navLATTICE::~navLATTICE()
{
    if (navGetAiHost() == this)
        navSetAiHost(nullptr);
}

bool navLATTICE::Build(long long w, long long h, dsSTRING& error)
{
    const long long n = w * h;
    // 181 x 181 gives 32761 nodes and fits; 182 x 181 gives 32942 and is refused.
    if (w < 1 || h < 1 || n > navMAX_GRAPH_NODES) {
        error = dsStrFormat("grid of %lld nodes exceeds %d waypoints", n, navMAX_GRAPH_NODES);
        return false;
    }
    m_system = m_manager.AddSystem(navLATTICE_SYSTEM);
    const int32_t count = int32_t(n), width = int32_t(w);
    for (int32_t i = 0; i < count; ++i) {
        navNODE node(dsStrFormat("g%d", i));
        // With width 4, node 6 stands at (2, 0, 1).
        node.SetMatrixAtCenter(m3dV{float(i % width), 0.0f, float(i / width)});
        node.flags = navNODE_ACTIVE;
        // Later lookups compute the id from the index, so any other id ends the build.
        if (m_manager.AddWaypoint(node, &error) != WaypointId(i))
            return false;
    }
    // NavLink grows a system from a node it holds: the first node seeds it,
    // and every later one is reached from an earlier one.
    m_system->AddNode(uint16_t(WaypointId(0)));
    for (int32_t i = 0; i < count; ++i) {
        const dsSTRING from = dsStrFormat("g%d", i);
        // Looking only right and down visits each neighbouring pair once. In a 4 x 3 grid node 3
        // has no right neighbour, node 8 none below and node 11 neither.
        const int32_t right = (i % width) + 1 < width ? i + 1 : -1;
        const int32_t down = i + width < count ? i + width : -1;
        for (int32_t to : {right, down}) {
            if (to >= 0 &&
                !navLinkByName(navLATTICE_SYSTEM, from.CStr(), dsStrFormat("g%d", to).CStr(), true, true, "", &error))
                return false;
        }
    }
    return true;
}

int32_t navLATTICE::NodeCount() const { return m_system ? m_system->NodeCount() : 0; }

// Counts directed edges: a pair joined both ways adds two.
int32_t navLATTICE::EdgeCount() const
{
    if (!m_system)
        return 0;
    int32_t edges = 0;
    const navGRAPH& graph = m_system->Graph();
    for (int32_t i = 0; i < graph.RealCount(); ++i)
        edges += graph.EntryAt(i)->edges.Count();
    return edges;
}

bool navLATTICE::Block(int32_t i)
{
    navNODE* node = m_system && i >= 0 ? m_manager.GetWaypointAt(WaypointId(i)) : nullptr;
    if (!node || i >= NodeCount())
        return false;
    node->flags |= navNODE_BLOCKED;
    return true;
}

void navLATTICE::BlockBox(const m3dOBOX& box, int32_t& nodes, int32_t& edges)
{
    nodes = edges = 0;
    if (!m_system)
        return;
    navGRAPH& graph = m_system->Graph();
    dsVECTOR<navBLOCK_BOX> boxes;
    boxes.PushDefault().box = box;
    dsVECTOR<navBLOCK_POINT> points;
    navMarkNodes(graph, navNODE_BLOCKED_A, boxes, points);
    navMarkEdges(graph, navNODE_BLOCKED_A, navEDGE_BLOCKED, boxes, points);
    // The totals are read back from the whole graph, whichever call set the flags.
    for (int32_t i = 0; i < graph.RealCount(); ++i) {
        const navNODE* node = graph.NodeAt(i);
        nodes += node && (node->flags & navNODE_BLOCKED_A) ? 1 : 0;
        for (const navEDGE& e : graph.EntryAt(i)->edges)
            edges += (e.word & navEDGE_BLOCKED) ? 1 : 0;
    }
}

bool navLATTICE::FindPath(int32_t from, int32_t to, navPATH& path, float& cost)
{
    if (!m_system)
        return false;
    m_query.startNodeId = int16_t(WaypointId(from));
    // The start is given as a global id but the target as a local index, -1 when the graph lacks
    // the id.
    m_query.targetNodeId = int16_t(m_system->Graph().FindById(WaypointId(to)));
    const bool found = m_query.FindPath(*m_system, path);
    cost = m_query.GetPathCost();
    return found;
}
