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
