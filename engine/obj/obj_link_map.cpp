#include "engine/obj/obj_link_map.h"

#include "engine/ds/ds_data.h"
#include "engine/obj/m3d_object.h"

namespace {

// Parent chains are followed at most this far, borrower chains this deep.
constexpr int32_t kLinkMapLimit = 1000000;
constexpr int32_t kLinkMapDepth = 256;

bool LinkHasSource(const m3dOBJECT* node) { return node->geom && node->geom->source; }

// The one map; never destroyed, so that nodes released by static
// destructors still find it.
dsIMMORTAL<objLINK_MAP> gLinkMap;

}   // namespace

objLINK_MAP& objLINK_MAP::Get() { return gLinkMap.object; }

void objLINK_MAP::GetBorrowers(m3dOBJECT* node, dsVECTOR<m3dOBJECT*>& out, bool recursive)
{
    out.Clear();
    if (!node || !(node->flags & m3dOBJ_LENDS))
        return;
    m_lock.Enter();
    RefreshLocked(node);
    if (recursive)
        CollectLocked(node, node, out, 0);
    else if (const dsVECTOR<m3dOBJECT*>* list = m_map.FindValue(node))
        out.Append(*list);
    m_lock.Leave();
}

void objLINK_MAP::Refresh(m3dOBJECT* node)
{
    if (!node)
        return;
    m_lock.Enter();
    RefreshLocked(node);
    m_lock.Leave();
}

int32_t objLINK_MAP::Collect(m3dOBJECT* node, dsVECTOR<m3dOBJECT*>& out)
{
    m_lock.Enter();
    const dsVECTOR<m3dOBJECT*>* list = m_map.FindValue(node);
    const int32_t n = list ? list->Count() : 0;
    if (list)
        out.Append(*list);
    m_lock.Leave();
    return n;
}

void objLINK_MAP::CollectRecursive(m3dOBJECT* node, dsVECTOR<m3dOBJECT*>& out)
{
    m_lock.Enter();
    CollectLocked(node, node, out, 0);
    m_lock.Leave();
}

void objLINK_MAP::Forget(m3dOBJECT* node)
{
    m_lock.Enter();
    if (m_map.Find(node))
        m_map.Clear();
    m_lock.Leave();
}

bool objLINK_MAP::Contains(m3dOBJECT* node)
{
    m_lock.Enter();
    const bool found = m_map.Find(node).IsValid();
    m_lock.Leave();
    return found;
}

void objLINK_MAP::RefreshLocked(m3dOBJECT* node)
{
    m3dOBJECT* top = node;
    m3dOBJECT* known = nullptr;
    int32_t depth = 0;
    for (m3dOBJECT* p = node->parent; p && depth < kLinkMapLimit; p = p->parent, ++depth) {
        top = p;
        if (!known && m_map.Find(p))
            known = p;
    }
    if (!m_hasLinks.load(std::memory_order_relaxed) && known) {
        // Nothing changed since a rebuild that found no link: only nodes
        // added below the known ancestor since then are entered. A lender
        // among them may have borrowers the map never saw.
        bool link = false;
        m3dOBJECT::Walk(known, [&](m3dOBJECT* o) {
            bool found = false;
            m_map.Insert(o, dsVECTOR<m3dOBJECT*>(), &found);
            if (found) {
                // Insert replaced the list with an empty one: without a
                // link no list holds anything.
                link = LinkHasSource(o);
            } else {
                link = LinkHasSource(o) || (o->flags & m3dOBJ_LENDS);
            }
            return !link;
        });
        if (!link)
            return;
        m_hasLinks.store(true, std::memory_order_relaxed);
    }
    Rebuild(top);
}

void objLINK_MAP::Rebuild(m3dOBJECT* top)
{
    m_rebuilds.fetch_add(1, std::memory_order_relaxed);
    m_map.Clear();
    dsVECTOR<m3dOBJECT*> nodes;
    m3dOBJECT::CollectTree(top, nodes);
    for (m3dOBJECT* o : nodes)
        m_map.Insert(o, dsVECTOR<m3dOBJECT*>());
    bool links = false;
    for (m3dOBJECT* o : nodes) {
        if (!LinkHasSource(o))
            continue;
        links = true;
        if (dsVECTOR<m3dOBJECT*>* list = m_map.FindValue(o->geom->source))
            list->Push(o);
    }
    m_hasLinks.store(links, std::memory_order_relaxed);
}

void objLINK_MAP::CollectLocked(m3dOBJECT* root, m3dOBJECT* node, dsVECTOR<m3dOBJECT*>& out, int32_t depth)
{
    const dsVECTOR<m3dOBJECT*>* list = m_map.FindValue(node);
    if (!list || depth >= kLinkMapDepth)
        return;
    const int32_t start = out.Count();
    for (m3dOBJECT* borrower : *list) {
        // A chain of sources that comes back is followed once.
        bool seen = borrower == root;
        for (int32_t i = 0; !seen && i < out.Count(); ++i)
            seen = out[i] == borrower;
        if (!seen)
            out.Push(borrower);
    }
    const int32_t end = out.Count();
    for (int32_t i = start; i < end; ++i)
        CollectLocked(root, out[i], out, depth + 1);
}
