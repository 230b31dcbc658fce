/*
 * Keeps one nav system consistent while its graph is edited, copied, cleared or measured.
 * Waypoints have global ids outside and local indices inside, so entry points taking ids or names
 * first translate them through the graph, and node sets store only local indices and resolve them
 * through their owner. Adding a node can recompute the bounds and tell the manager's penalty map,
 * and removing one takes it out of the sets too. Whenever the graph object is replaced its owner
 * pointer must be set again, and the sets are destroyed because their indices belong to the old
 * graph.
 */
#include "engine/nav/nav_system.h"

#include <cmath>
#include <cstring>

#include "engine/nav/nav_manager.h"

namespace {

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Callers may pass no error string, so a reason is written only when there is somewhere to put it.
void SetLinkReason(dsSTRING* error, const dsSTRING& text)
{
    if (error)
        *error = text;
}

}   // namespace

// --- node sets -----------------------------------------------------------------------

void navNODE_SET::Assign(const navNODE_SET& other)
{
    if (this == &other)
        return;
    m_name = other.m_name;
    m_locals = other.m_locals;
    m_enabled = other.m_enabled;
    m_penalty = other.m_penalty;
    // Local indices mean something only inside one system, so the copy stays unbound until
    // SetOwner. Meanwhile NodeAt gives null, IdAt gives -1 and ContainsId gives false.
    m_owner = nullptr;
}

int32_t navNODE_SET::LocalAt(int32_t position) const
{
    return position >= 0 && position < m_locals.Count() ? m_locals[position] : -1;
}

navNODE* navNODE_SET::NodeAt(int32_t position) const
{
    const int32_t local = LocalAt(position);
    return m_owner && local >= 0 ? m_owner->NodeAt(local) : nullptr;
}

int32_t navNODE_SET::IdAt(int32_t position) const
{
    const int32_t local = LocalAt(position);
    return m_owner && local >= 0 ? m_owner->GlobalIdAt(local) : -1;
}

bool navNODE_SET::ContainsId(int32_t id) const
{
    // The id must be live in the owner's graph before the local index is looked up here.
    if (!m_owner)
        return false;
    const int32_t local = m_owner->Graph().FindById(id);
    return local >= 0 && Contains(local);
}

void navNODE_SET::Remove(int32_t local)
{
    const int32_t at = m_locals.FindFrom(int16_t(local));
    if (at >= 0) {
        m_locals.Erase(at, 1);
        // Both lists lose the same position, or every later enabled bit would belong to the wrong
        // node. With locals 4, 7, 9 and bits 1, 0, 1, removing 7 leaves 4, 9 and 1, 1. Positions
        // after the removed one move down by one.
        m_enabled.Erase(at, 1);
    }
}

int32_t navNODE_SET::Add(int32_t local)
{
    // A local index appears once at most; adding it again returns its place and leaves its enabled
    // bit as it was.
    const int32_t at = m_locals.FindFrom(int16_t(local));
    if (at >= 0)
        return at;
    m_enabled.Push(uint8_t(1));
    return m_locals.Push(int16_t(local));
}

void navNODE_SET::SetAllEnabled(bool on)
{
    for (uint8_t& bit : m_enabled)
        bit = on ? 1 : 0;
}

int32_t navNODE_SET::EnabledCount() const
{
    int32_t count = 0;
    for (const uint8_t bit : m_enabled)
        count += bit ? 1 : 0;
    return count;
}

// --- construction, copy, deletion ----------------------------------------------------

navSYSTEM::navSYSTEM()
{
    bounds.Reset();
    m_graph.owner = this;
}

navSYSTEM::~navSYSTEM() { DestroyNodeSets(); }

void navSYSTEM::Assign(const navSYSTEM& other)
{
    // Without this check, a self-assignment would clear the graph it is about to copy.
    if (this == &other)
        return;
    m_graph.Clear();
    m_graph = other.m_graph;
    // The graph must point back at this system, not at the one it was copied from.
    m_graph.owner = this;
    name = other.name;
    id = other.id;
    DestroyNodeSets();
    for (const navNODE_SET* set : other.m_nodeSets) {
        // Each set is cloned, since both systems delete their own sets. The owner is set after the
        // set's Assign, which clears it.
        auto* copy = new navNODE_SET(set->GetName(), nullptr);
        copy->Assign(*set);
        copy->SetOwner(this);
        m_nodeSets.Push(copy);
    }
    bounds = other.bounds;
    isSmall = other.isSmall;
    up = other.up;
    isDomainSystem = other.isDomainSystem;
    isStatic = other.isStatic;
    isUnblockable = other.isUnblockable;
    penaltyScale = other.penaltyScale;
    penaltyA = penaltyB = 0;
    notifyPenalties = 0;
    penaltyX = penaltyY = penaltyZ = 0.0f;
}

// The id, the static, unblockable and domain flags and the penalty state are left as they were;
// only Reinitialise resets those flags.
void navSYSTEM::Delete()
{
    m_graph.Clear();
    m_graph.owner = this;
    name = navDELETED_NAME;
    DestroyNodeSets();
    bounds.Reset();
    isSmall = 1;
    up = {0.0f, 0.0f, 0.0f};
}

void navSYSTEM::Reinitialise()
{
    m_graph.Clear();
    m_graph = navGRAPH();
    // The fresh graph has no link to this system, so the owner is set after the assignment.
    m_graph.owner = this;
    DestroyNodeSets();
    name = dsSTRING();
    bounds.Reset();
    isSmall = 0;
    up = {0.0f, 1.0f, 0.0f};
    isDomainSystem = isStatic = isUnblockable = 0;
    penaltyA = penaltyB = 0;
    notifyPenalties = 0;
    penaltyX = penaltyY = 0.0f;
    penaltyZ = -1.0f;
    penaltyScale = 13.0f;
    penaltyRefA = penaltyRefB = -1;
}

// Nodes, edges, name, id and penaltyRefA/B survive, unlike in Reinitialise. Callers holding a node
// set pointer must look the set up again by name.
void navSYSTEM::ResetState()
{
    DestroyNodeSets();
    UpdateBounds();
    penaltyX = penaltyY = 0.0f;
    penaltyZ = -1.0f;
    penaltyScale = 13.0f;
    penaltyA = penaltyB = 0;
    notifyPenalties = 0;
    m_graph.ClearAllLinkBits();
}

// --- bounds --------------------------------------------------------------------------

void navSYSTEM::UpdateBounds()
{
    bounds.Reset();
    isSmall = 0;
    up = {0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < m_graph.RealCount(); ++i) {
        const navNODE* node = m_graph.NodeAt(i);
        // Skipped nodes add neither to the box nor to the up sum, but they still count in
        // RealCount, which the isSmall test below uses.
        if (!node || (node->flags & navNODE_DELETED))
            continue;
        m3dV c;
        node->GetCenter(c);
        bounds.AddPoint(c - m3dV{1.0f, 1.0f, 1.0f});
        bounds.AddPoint(c + m3dV{1.0f, 1.0f, 1.0f});
        m3dMATR m;
        node->GetShape()->GetMatrix(m);
        // Row 1 of the shape's matrix is its up axis. The axes are summed here and normalised
        // after the loop, which gives the average direction.
        up += m3dV{m.m[1][0], m.m[1][1], m.m[1][2]};
    }
    // With no nodes, or with axes that cancel out, the sum has no usable direction, so world up
    // stands in.
    if (up.LengthSq() < 1e-12f)
        up = {0.0f, 1.0f, 0.0f};
    up.NormalizeOrUp();
    if (bounds.IsValid()) {
        bounds.Inflate(2.0f);
        const m3dV lift = up * 3.0f;
        // Only the side that up points to grows: positive parts of the lift move max, negative
        // parts move min. An up of (0, 1, 0) raises max.y by 3 and leaves min alone; (0, -1, 0)
        // lowers min.y by 3 instead.
        bounds.max += m3dV{Clamp(lift.x, 0.0f, 3.0f), Clamp(lift.y, 0.0f, 3.0f), Clamp(lift.z, 0.0f, 3.0f)};
        bounds.min += m3dV{Clamp(lift.x, -3.0f, 0.0f), Clamp(lift.y, -3.0f, 0.0f), Clamp(lift.z, -3.0f, 0.0f)};
    }
    const float diagonal = bounds.IsValid() ? (bounds.max - bounds.min).Length() : 0.0f;
    // Both limits must be reached for a system not to be small: 11 nodes with a diagonal of 12.3
    // is large, while 10 nodes spread over 100 units, or 50 nodes within 5, are small.
    isSmall = !(m_graph.RealCount() >= 11 && diagonal >= 12.3f) ? 1 : 0;
}

bool navSYSTEM::HasBounds() const { return bounds.IsValid(); }

bool navSYSTEM::ContainsPoint(const m3dV& point) const { return bounds.IsValid() && bounds.Contains(point); }

bool navSYSTEM::TestBox(const m3dBOX& box) const { return bounds.IsValid() && bounds.Intersects(box); }

// --- nodes and edges -----------------------------------------------------------------

navNODE* navSYSTEM::NodeAt(int32_t local) const { return m_graph.IsReal(local) ? m_graph.NodeAt(local) : nullptr; }

int32_t navSYSTEM::GlobalIdAt(int32_t local) const { return m_graph.IdAt(local); }

bool navSYSTEM::CopyNodeAt(int32_t local, navNODE& out) const
{
    const navNODE* node = NodeAt(local);
    if (!node)
        return false;
    out = *node;
    return true;
}

// An id already present gives -1, not its index; use FindOrAddLocal when the existing entry will
// do.
int32_t navSYSTEM::AddNode(uint16_t globalId)
{
    if (m_graph.FindById(globalId) >= 0)
        return -1;
    const int32_t local = m_graph.AddNode(globalId);
    if (local >= 0 && isDomainSystem)
        UpdateBounds();
    return local;
}

int32_t navSYSTEM::FindOrAddLocal(int32_t& newLocal, uint16_t globalId)
{
    bool added = false;
    const int32_t local = m_graph.FindOrAddById(globalId, &added);
    newLocal = added ? local : -1;
    // Only domain systems keep their box current as nodes arrive; for others it stays as it was
    // until UpdateBounds is called.
    if (added && isDomainSystem)
        UpdateBounds();
    return local;
}

void navSYSTEM::RemoveNode(int32_t globalId)
{
    const int32_t local = m_graph.FindById(globalId);
    // The sets drop the local index before the graph removes the node, so none keeps an entry for
    // it. The box is not recomputed here.
    for (navNODE_SET* set : m_nodeSets)
        set->Remove(local);
    m_graph.RemoveNode(local);
}

navEDGE* navSYSTEM::AddEdgeById(uint16_t idA, uint16_t idB)
{
    int32_t newA = -1, newB = -1;
    const int32_t a = FindOrAddLocal(newA, idA);
    const int32_t b = FindOrAddLocal(newB, idB);
    // State 0x80 marks the edge as made by autolinking, which keeps it out of saved data; edges
    // from Link get state 0.
    return m_graph.AddEdge(a, b, 0x80);
}

void navSYSTEM::AddTwoWayEdges(uint16_t idA, uint16_t idB, navEDGE** edgeAB, navEDGE** edgeBA)
{
    int32_t newA = -1, newB = -1;
    const int32_t a = FindOrAddLocal(newA, idA);
    const int32_t b = FindOrAddLocal(newB, idB);
    navEDGE* ab = m_graph.AddEdge(a, b, 0x82);
    navEDGE* ba = m_graph.AddEdge(b, a, 0x82);
    if (edgeAB)
        *edgeAB = ab;
    if (edgeBA)
        *edgeBA = ba;
    ReportNewNodes(newA, newB, idA, idB);
}

// The out parameters come in the reverse order of AddTwoWayEdges: B to A first. Both nodes must
// already exist, and the way back is tried only once A to B has landed; otherwise the results
// given are null.
void navSYSTEM::AddTwoWayEdgesLocal(int32_t localA, int32_t localB, navEDGE** edgeBA, navEDGE** edgeAB)
{
    navEDGE* ab = m_graph.IsReal(localA) && m_graph.IsReal(localB) ? m_graph.AddEdge(localA, localB, 0x82) : nullptr;
    navEDGE* ba = ab ? m_graph.AddEdge(localB, localA, 0x82) : nullptr;
    if (edgeAB)
        *edgeAB = ab;
    if (edgeBA)
        *edgeBA = ba;
}

const navEDGE_DATA* navSYSTEM::EdgeDataBetween(int32_t idA, int32_t idB) const
{
    const int32_t a = m_graph.FindById(idA), b = m_graph.FindById(idB);
    if (a < 0 || b < 0)
        return nullptr;
    const navEDGE* e = m_graph.FindEdge(a, b);
    // Null also comes back for an open edge that carries no data, so it does not prove that the
    // nodes are unlinked.
    return e && (e->word & navEDGE_OPEN) ? e->data : nullptr;
}

void navSYSTEM::ReportNewNodes(int32_t localA, int32_t localB, uint16_t idA, uint16_t idB) const
{
    if (!notifyPenalties)
        return;
    navMANAGER* manager = navGetManager();
    navPENALTY_MAP* map = manager ? manager->GetPenaltyMap() : nullptr;
    // A local index of -1 tells the map that this end was not newly added.
    if (map)
        map->ReportLink(id, int16_t(localA), int16_t(localB), idA, idB);
}

// --- node sets -----------------------------------------------------------------------

navNODE_SET* navSYSTEM::FindNodeSet(const char* setName) const
{
    if (!setName)
        return nullptr;
    for (navNODE_SET* set : m_nodeSets)
        if (set->GetName() == setName)
            return set;
    return nullptr;
}

navNODE_SET* navSYSTEM::FindOrCreateNodeSet(const char* setName)
{
    if (!setName || !*setName)
        return nullptr;
    // An existing set is returned as it is; nodes added to the system since it was built are not
    // gathered into it.
    if (navNODE_SET* set = FindNodeSet(setName))
        return set;
    auto* set = new navNODE_SET(dsSTRING(setName), this);
    const size_t length = std::strlen(setName);
    for (int32_t i = 0; i < m_graph.RealCount(); ++i) {
        const navNODE* node = m_graph.IsRemoved(i) ? nullptr : m_graph.NodeAt(i);
        // This is a plain prefix match: "yard" takes "yard_1" and also "yardage".
        if (node && std::strncmp(node->GetName().CStr(), setName, length) == 0)
            set->Add(i);
    }
    if (set->IsEmpty()) {
        delete set;
        return nullptr;
    }
    m_nodeSets.Push(set);
    return set;
}

// Every pointer handed out by FindNodeSet or FindOrCreateNodeSet is dead after this. The list is
// cleared so that a second call deletes nothing twice.
void navSYSTEM::DestroyNodeSets()
{
    for (navNODE_SET* set : m_nodeSets)
        delete set;
    m_nodeSets.Clear();
}

// --- linking -------------------------------------------------------------------------

bool navSYSTEM::Link(const char* wpA, const char* wpB, bool doLink, bool twoWay, const char* smtObjName,
                     dsSTRING* error)
{
    navMANAGER* manager = navGetManager();
    if (!manager) {
        SetLinkReason(error, "no navigation manager");
        return false;
    }
    const int32_t idA = manager->FindWaypoint(wpA);
    const int32_t idB = manager->FindWaypoint(wpB);
    if (idA < 0 || idB < 0) {
        // When both names are unknown, the message gives the first one.
        SetLinkReason(error, dsStrFormat("no waypoint \"%s\"", idA < 0 ? (wpA ? wpA : "") : (wpB ? wpB : "")));
        return false;
    }
    const navNODE* nodeA = manager->GetWaypointAt(idA);
    const navNODE* nodeB = manager->GetWaypointAt(idB);
    if (!nodeA || !nodeB || !nodeA->IsUsable(navDEFAULT_NODE_MASK) || !nodeB->IsUsable(navDEFAULT_NODE_MASK)) {
        SetLinkReason(error, "waypoint not usable");
        return false;
    }
    int32_t a = m_graph.FindById(idA);
    int32_t b = m_graph.FindById(idB);
    if (a < 0 && b < 0 && !doLink) {
        SetLinkReason(error, "waypoints not in the nav system");
        return false;
    }
    // Unlinking never adds nodes: both must already be in the system, and they stay there once the
    // edge is gone.
    if (!doLink) {
        if (a < 0 || b < 0) {
            SetLinkReason(error, "waypoint not in the nav system");
            return false;
        }
        m_graph.RemoveEdge(a, b);
        if (twoWay)
            m_graph.RemoveEdge(b, a);
        return true;
    }
    // A link can only grow the system from a node it already has, so one call adds at most one
    // node. If A is in and B is not, B is added; if neither is in, the link is refused.
    if (a < 0 && b < 0) {
        // Both absent: the system gains nothing from this link.
        SetLinkReason(error, "waypoints not in the nav system");
        return false;
    }
    int32_t newA = -1, newB = -1;
    if (a < 0)
        a = FindOrAddLocal(newA, uint16_t(idA));
    if (b < 0)
        b = FindOrAddLocal(newB, uint16_t(idB));
    if (a < 0 || b < 0) {
        SetLinkReason(error, "the nav system is full");
        return false;
    }
    ReportNewNodes(newA, newB, uint16_t(idA), uint16_t(idB));
    navEDGE* ab = m_graph.AddEdge(a, b, 0);
    if (twoWay)
        m_graph.AddEdge(b, a, 0);
    const bool unsystemedA = (nodeA->flags & navNODE_UNSYSTEMED) != 0;
    const bool unsystemedB = (nodeB->flags & navNODE_UNSYSTEMED) != 0;
    // Only one-way links touching an unsystemed waypoint are flagged and noted with the manager,
    // once for each such end.
    if (!twoWay && (unsystemedA || unsystemedB) && ab) {
        navEDGE_DATA data;
        data.flags = navEDGE_UNSYSTEMED;
        // The edge holds a heap copy, as the local record dies with this block; the old data is
        // freed first so that it does not leak.
        delete ab->data;
        ab->data = navCopyEdgeData(&data);
        if (unsystemedA)
            manager->NoteUnsystemedLink(uint16_t(idA));
        if (unsystemedB)
            manager->NoteUnsystemedLink(uint16_t(idB));
    }
    if (smtObjName && *smtObjName && ab) {
        navEDGE_DATA data;
        data.smtObjName = smtObjName;
        delete ab->data;
        ab->data = navCopyEdgeData(&data);
    }
    return true;
}
