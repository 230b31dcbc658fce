// The node set of a runtime layer: which objects of an animated instance
// the layer drives, chosen once when the layer is made from its
// description.
//
// Entries are in pre-order, so the entries of one subtree are contiguous:
// an entry's end is the index one past its last descendant entry. An
// object counts as animated when its channel (nodeId) is 0 or more; the
// root name "~ANY~" stands for the instance's root object; names match
// byte for byte.
#pragma once

#include <cstdint>

#include "engine/anim/anm_seq_props.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class m3dOBJECT;
class objINSTANCE;
struct animNAME_SET;

// Flag bit of an entry: left out of additive blending; the model-space
// layers drive it in local space only.
inline constexpr uint8_t animNODE_NO_ADDITIVE = 1;

struct animLAYER_NODE {
    int16_t objectIndex = 0;
    int16_t end = 0;   // one past the entry's last descendant entry
    uint8_t flags = 0;
    m3dOBJECT* object = nullptr;
};

class animLAYER_NODES {
public:
    // The most entries a set holds (the subtree ends are 16-bit); objects
    // past it are left out.
    static constexpr int32_t kMaxEntries = 32767;

    // The subtrees of the root names in order (all animated objects from
    // the root when the list is empty), without the excluded names and
    // their subtrees; an object the affected-object filter refuses gets no
    // entry but its children are visited. With forcedOnly an object without
    // a channel ends the descent below it. Names that select nothing are
    // skipped.
    void AddRoots(const objINSTANCE& instance, const dsVECTOR<dsSTRING>& rootNames, const animNAME_SET& exclSet,
                  const animAffectLists& affect, bool forcedOnly);
    // One entry without descendants (its range is the entry alone) for
    // each included name whose object is in the instance's table with a
    // channel, in the set's order.
    void AddIncluded(const objINSTANCE& instance, const animNAME_SET& inclSet);
    // The instance's object of the first entry, remembered; null when empty.
    m3dOBJECT* SetFirstRoot(const objINSTANCE& instance);
    // Sets (or clears) the bits on the entry and every entry of its
    // subtree range; nothing for an index outside the set.
    void SetFlags(int32_t entry, uint8_t bits, bool set);
    // SetFlags for each entry whose instance object has exactly that name.
    void MarkByName(const objINSTANCE& instance, const char* name, uint8_t bits, bool set);

    int32_t Count() const { return m_entries.Count(); }
    const animLAYER_NODE& operator[](int32_t i) const { return m_entries[i]; }
    m3dOBJECT* FirstRoot() const { return m_firstRoot; }

private:
    void AddSubtree(const objINSTANCE& instance, m3dOBJECT* object, const animNAME_SET& exclSet,
                    const animAffectLists& affect, bool forcedOnly);

    dsVECTOR<animLAYER_NODE> m_entries;
    m3dOBJECT* m_firstRoot = nullptr;
};
