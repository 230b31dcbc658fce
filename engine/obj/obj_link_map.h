// objLINK_MAP: which nodes borrow the geometry of a node. A node whose
// holder names a source (m3dOBJ_GEOM::source: a keep-shared clone, a view
// made by ShareVertexRange or ShareFaceRange) borrows from it; the source
// carries m3dOBJ_LENDS. When a lender releases a stream, the stream
// operations ask the map for its borrowers so that none keeps an address of
// the released buffer.
//
// One map for the process (objLINK_MAP::Get), rebuilt lazily for one object
// tree at a time: the tree of the node asked about. It lists each node of
// that tree under the node of the same tree it borrows from; a source
// outside the refreshed tree gets no list (templates outlive the instances
// cloned from them). Rebuilding for another tree drops the first tree's
// records. A node that gains a source or is linked into a tree marks the map
// out of date (NoteChange); a destroyed node leaves it (Forget).
//
// The map takes its own lock: trees of different threads may ask at once.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/ds/ds_hash_map.h"
#include "engine/ds/ds_vector.h"
#include "engine/os/os_lock.h"

class m3dOBJECT;

class objLINK_MAP {
public:
    static objLINK_MAP& Get();

    // out = the borrowers of node (emptied first): nothing for a node
    // without m3dOBJ_LENDS, without refreshing; otherwise the map is
    // refreshed for the node's tree and out gets the node's borrowers in
    // the tree's pre-order, with recursive followed by the borrowers of
    // each of them in turn (CollectRecursive).
    void GetBorrowers(m3dOBJECT* node, dsVECTOR<m3dOBJECT*>& out, bool recursive);
    // Brings the map up to date for the tree of node: when the last
    // rebuild found no link and nothing changed since, the nodes of the
    // subtree of the nearest ancestor already in the map that are not in it
    // yet are entered (a lender among them forces a rebuild); otherwise the
    // map is emptied and rebuilt from the top of the tree.
    void Refresh(m3dOBJECT* node);
    // Appends node's borrowers as last refreshed; their number (0 for a
    // node not in the map).
    int32_t Collect(m3dOBJECT* node, dsVECTOR<m3dOBJECT*>& out);
    // Collect, then the same for every borrower just appended, in order (a
    // node already in out, or node itself, is not appended again; chains
    // are followed 256 deep at most).
    void CollectRecursive(m3dOBJECT* node, dsVECTOR<m3dOBJECT*>& out);

    // A node gained a source or was linked into a tree: the next refresh
    // rebuilds.
    void NoteChange() { m_hasLinks.store(true, std::memory_order_relaxed); }
    // A node is destroyed: a map that holds it is emptied (the next refresh
    // rebuilds it).
    void Forget(m3dOBJECT* node);

    // Whether node is entered in the map; how many rebuilds ran so far.
    bool Contains(m3dOBJECT* node);
    int32_t GetRebuildCount() const { return m_rebuilds.load(std::memory_order_relaxed); }

private:
    void RefreshLocked(m3dOBJECT* node);
    void CollectLocked(m3dOBJECT* root, m3dOBJECT* node, dsVECTOR<m3dOBJECT*>& out, int32_t depth);
    void Rebuild(m3dOBJECT* top);

    osCRITICAL_SECTION m_lock;
    // 1 when the last rebuild found a link or something changed since.
    std::atomic<bool> m_hasLinks{false};
    std::atomic<int32_t> m_rebuilds{0};
    // node -> its borrowers.
    dsHASH_MAP<m3dOBJECT*, dsVECTOR<m3dOBJECT*>> m_map;
};
