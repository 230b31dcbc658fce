/*
 * Binds collision primitives to an instance's skeleton nodes and answers zone, nearest-node and
 * bounds questions about them. Build finds the primitives by node index and Add appends their
 * entries; Attach then links the entries into a forest, flags their nodes and hands the list to
 * the instance. Nodes are looked up through the instance on each call, so positions and boxes
 * follow its current world matrices.
 */
#include "engine/obj/obj_prim_list.h"

#include "engine/colgeom/cdt_flags.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"

namespace {

// Parent chains are bounded like the tree walks: a ring in bad data ends
// the climb instead of hanging.
constexpr int32_t kMaxAncestorDepth = 100000;

bool NodeDisabled(const m3dOBJECT* node) { return (node->hideFlags & objPRIM_DISABLED_NODE) != 0; }

m3dV WorldPosition(const m3dOBJECT* node)
{
    const m3dMATR& w = node->GetWorld();
    return m3dV{w.m[3][0], w.m[3][1], w.m[3][2]};
}

}   // namespace

// --- objPRIM -------------------------------------------------------------------------

m3dOBJECT* objPRIM::GetNode(const objINSTANCE& instance) const { return instance.GetObject(node); }

bool objPRIM::GetNodePosition(m3dV& out, const objINSTANCE& instance) const
{
    const m3dOBJECT* n = GetNode(instance);
    if (!n)
        return false;
    out = WorldPosition(n);
    return true;
}

void objPRIM::GetBoneDirection(const objINSTANCE& instance, m3dV& out) const
{
    // Written first so that both early exits still leave a unit vector.
    out = m3dV{0.0f, 1.0f, 0.0f};
    const m3dOBJECT* n = GetNode(instance);
    if (!n || !n->parent)
        return;
    // A parent at (1, 0, 0) and a node at (4, 0, 0) give (3, 0, 0), normalised to (1, 0, 0).
    out = WorldPosition(n) - WorldPosition(n->parent);
    out.NormalizeOrUp();
}

// --- objPRIM_LIST ----------------------------------------------------------------------

objPRIM_LIST::~objPRIM_LIST()
{
    // Entries are separate heap objects, so parentEntry and children pointers survive growth of
    // the vector; the primitives are left alone.
    for (objPRIM_ENTRY* e : m_entries)
        delete e;
}

objPRIM_LIST* objPRIM_LIST::Build(const int16_t* nodes, int32_t nodeCount, const objPRIM_TABLE_ENTRY* table,
                                  int32_t tableCount)
{
    objPRIM_LIST* list = new objPRIM_LIST;
    // A null nodes or table skips the loop, so the list stays empty and the result is null.
    for (int32_t i = 0; nodes && table && i < nodeCount; ++i) {
        // Finds the first table row not below the key. For nodes 2, 5, 5, 9 and key 5, hi drops to
        // 2, then 1, then lo rises to 1: the first of the duplicates.
        int32_t lo = 0, hi = tableCount;
        while (lo < hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            if (table[mid].node < nodes[i])
                lo = mid + 1;
            else
                hi = mid;
        }
        // A key above every row ends with lo at tableCount, so the range test must precede the
        // read. Key 7 in the table above stops at 9 and is skipped.
        if (lo < tableCount && table[lo].node == nodes[i] && table[lo].prim)
            list->Add(table[lo].prim);
    }
    if (list->GetCount() == 0) {
        delete list;
        return nullptr;
    }
    return list;
}

int32_t objPRIM_LIST::Add(const objPRIM* prim)
{
    objPRIM_ENTRY* e = new objPRIM_ENTRY;
    e->prim = prim;
    // Read before the push, so the index equals the entry's position; hits and FindPrimByZone rely
    // on that.
    e->index = m_entries.Count();
    m_entries.Push(e);
    return e->index;
}

void objPRIM_LIST::LinkParents(const objINSTANCE& instance)
{
    const m3dOBJECT* top = instance.GetRootObject();
    for (objPRIM_ENTRY* e : m_entries) {
        const m3dOBJECT* node = e->prim ? e->prim->GetNode(instance) : nullptr;
        if (!node)
            continue;
        objPRIM_ENTRY* found = nullptr;
        int32_t depth = 0;
        // The climb is the outer loop, so a nearer ancestor wins over an earlier entry; list order
        // only decides between entries bound to the same node.
        for (const m3dOBJECT* a = node->parent; a && a != top && !found && depth < kMaxAncestorDepth;
             a = a->parent, ++depth)
            for (objPRIM_ENTRY* other : m_entries)
                if (other->prim && other->prim->GetNode(instance) == a) {
                    found = other;
                    break;
                }
        e->parentEntry = found;
        if (found)
            found->children.Push(e);
    }
}

void objPRIM_LIST::MarkNodes(const int16_t* nodes, int32_t nodeCount, objINSTANCE& instance)
{
    for (int32_t i = 0; nodes && i < nodeCount; ++i)
        if (m3dOBJECT* n = instance.GetObject(nodes[i]))
            m3dOBJECT::SetFlagsUp(m3dOBJ_ANIMATED, n);
}

void objPRIM_LIST::Attach(objINSTANCE& instance)
{
    LinkParents(instance);
    for (const objPRIM_ENTRY* e : m_entries)
        if (m3dOBJECT* n = e->prim ? e->prim->GetNode(instance) : nullptr)
            m3dOBJECT::SetFlagsUp(m3dOBJ_ANIMATED, n);
    instance.SetFlagsOn(objINST_PRIM_LIST);
    instance.SetGroups(cdtGROUP_PRIMITIVES);
    instance.CollisionOn();
    // Done last, when links and flags are ready; the instance owns the list from here, so it must
    // be a heap object such as Build returns.
    instance.SetPrimList(this);
}

bool objPRIM_LIST::ComputeBounds(const objINSTANCE& instance, m3dBOX& out) const
{
    if (m_entries.Count() == 0)
        return false;
    // Empties the box first, so that whatever out held before does not widen the result.
    out.Reset();
    for (const objPRIM_ENTRY* e : m_entries) {
        const m3dOBJECT* n = e->prim ? e->prim->GetNode(instance) : nullptr;
        if (!n || NodeDisabled(n))
            continue;
        m3dBOX world;
        e->prim->box.FromTransformedBox(n->GetWorld(), world);
        out.AddBox(world);
    }
    return true;
}

const objPRIM* objPRIM_LIST::NearestPrim(const objINSTANCE& instance, const m3dV& point) const
{
    if (m_entries.Count() == 0)
        return nullptr;
    // Entry 0 is the fallback, so best is never null even if no entry has a node.
    const objPRIM_ENTRY* best = m_entries[0];
    float bestDistSq = objPRIM_NEAREST_START;
    for (const objPRIM_ENTRY* e : m_entries) {
        m3dV p;
        if (!e->prim || !e->prim->GetNodePosition(p, instance))
            continue;
        const float d = (p - point).LengthSq();
        // The strict test keeps the earlier of equal distances: squared distances 9, 4, 4 choose
        // the second entry.
        if (d < bestDistSq) {
            bestDistSq = d;
            best = e;
        }
    }
    return best->prim;
}

void objPRIM_LIST::CollectByZone(const dsSTRID& zone, dsVECTOR<const objPRIM_ENTRY*>& out) const
{
    for (const objPRIM_ENTRY* e : m_entries)
        if (e->prim && e->prim->zoneName == zone)
            out.Push(e);
}

const objPRIM* objPRIM_LIST::FindPrimByZone(const dsSTRID& zone, int32_t& position) const
{
    for (const objPRIM_ENTRY* e : m_entries)
        if (e->prim && e->prim->zoneName == zone) {
            position = e->index;
            return e->prim;
        }
    // One past the last entry, a position for which GetPrim and GetEntry return null.
    position = m_entries.Count();
    return nullptr;
}

const objPRIM* objPRIM_LIST::GetPrim(int32_t index) const
{
    // Hit resolution passes a result's index straight in, so this range test turns an index
    // outside the list into null.
    return index >= 0 && index < m_entries.Count() ? m_entries[index]->prim : nullptr;
}

const objPRIM_ENTRY* objPRIM_LIST::GetEntry(int32_t index) const
{
    return index >= 0 && index < m_entries.Count() ? m_entries[index] : nullptr;
}
