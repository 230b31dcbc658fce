#include "engine/nav/nav_graph.h"

int32_t navGRAPH::AddNode(const navNODE& node)
{
    if (m_nodes.Count() >= navNO_NODE)
        return -1;
    return m_nodes.Push(node);
}

navNODE* navGRAPH::GetNode(int32_t id) { return id >= 0 && id < m_nodes.Count() ? &m_nodes[id] : nullptr; }

int32_t navGRAPH::GetNodeId(const navNODE* node) const
{
    if (!node || m_nodes.IsEmpty())
        return -1;
    const navNODE* first = m_nodes.Data();
    if (node < first || node >= first + m_nodes.Count())
        return -1;
    return static_cast<int32_t>(node - first);
}

navSYSTEM_REC* navGRAPH::AddSystem()
{
    if (m_systemCount >= navMAX_SYSTEMS)
        return nullptr;
    navSYSTEM_REC& rec = m_systems[m_systemCount];
    rec.index = static_cast<int16_t>(m_systemCount);
    ++m_systemCount;
    return &rec;
}

navSYSTEM_REC* navGRAPH::GetSystem(int32_t index)
{
    return index >= 0 && index < navMAX_SYSTEMS && index < m_systemCount ? &m_systems[index] : nullptr;
}

void navGRAPH::OnLinkCreated(int16_t system, int16_t localA, int16_t localB, uint16_t nodeA, uint16_t nodeB)
{
    const navSYSTEM_REC* rec = GetSystem(system);
    if (m_listener && rec && rec->dangerRegistered)
        m_listener->OnNodesAdded(system, localA, localB, nodeA, nodeB);
}

int32_t navGRAPH::AddLink(uint16_t source, uint16_t target)
{
    return m_links.Push(uint32_t(source) | uint32_t(target) << 16);
}

// --- link walks ----------------------------------------------------------------------

navLINK_ITER::navLINK_ITER(navGRAPH* graph, int32_t position) : m_graph(graph), m_cursor(graph)
{
    m_link.graph = graph;
    Start(position);
}

void navLINK_ITER::Start(int32_t position)
{
    m_cursor.Start(position);
    SkipReserved();
}

void navLINK_ITER::Next(int32_t)
{
    m_cursor.Next(0);
    SkipReserved();
}

void navLINK_ITER::SkipReserved()
{
    const int32_t c = m_graph ? m_graph->reservedNode : 0;
    // The graph's list is finite, so the walk ends.
    while (!IsEnd()) {
        m_link.key = m_cursor.Current();
        m_link.source = int16_t(m_link.key & 0xFFFF);
        m_link.target = int16_t(m_link.key >> 16);
        m_link.sourceNode = m_graph ? m_graph->GetNode(uint16_t(m_link.source)) : nullptr;
        m_link.targetNode = m_graph ? m_graph->GetNode(uint16_t(m_link.target)) : nullptr;
        const bool reserved =
            c == 0 ? m_link.target == -1 : (m_link.target == int16_t(c) || m_link.target == int16_t(c + 1));
        if (!reserved)
            return;
        m_cursor.Next(0);
    }
}
