// Skeleton dictionaries: named lists of bone names, shared by the objects
// and the animation files that use them, so that a node finds its track in
// any animation whatever the order of the nodes in the file.
//
// A bone's position in a dictionary is its dictionary index. Applying a
// dictionary to an object gives every animated node of its tree (nodeId 0
// or more) the index of its name; remapping an animation builds, once, its
// map from dictionary index to its own track (animANIMATION's dictionary
// map). Dictionaries only grow: a name met for the first time is appended,
// in an object or in an animation, and a later user of the name gets the
// same index.
//
// Two rules choose the nodes:
//   head rule (character managers): every animated node, except that
//     beneath a node named exactly "HEAD" only the nodes whose names begin
//     with "b_" take part (the others keep their index on an object, and
//     are not collected from an animation); an animation's nodes take part
//     only with the property block "export_force_animobj", and its root
//     track (node "ROOT", else the top node) becomes its root motion;
//   export rule (simple and cinematic managers): on an object, every node
//     without "export_force_animobj", or not animated, becomes unanimated
//     (-1); from an animation every animated node is collected.
// Indices and tracks are 16-bit: a dictionary index past 32767 cannot be
// carried by a node, so such a node becomes unanimated and the map ends
// there.
//
// Main thread only: the store takes no lock (debug builds assert it).
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class animANIMATION;
class objINSTANCE;

// The most entries a dictionary index may address on a node (int16).
inline constexpr int32_t animDICT_MAX_INDEX = 32767;

using animBONE_NAMES = dsVECTOR<dsSTRING>;

class animSKEL_DICT_STORE {
public:
    // usePaks from "Preload"."usePaks" of the configuration when there is
    // one (false otherwise); no dictionaries.
    animSKEL_DICT_STORE();
    ~animSKEL_DICT_STORE();
    animSKEL_DICT_STORE(const animSKEL_DICT_STORE&) = delete;
    animSKEL_DICT_STORE& operator=(const animSKEL_DICT_STORE&) = delete;

    // Whether animation files are loaded from packages (the store only
    // carries the flag for its callers).
    bool UsesPaks() const { return m_usePaks; }
    void SetUsePaks(bool usePaks) { m_usePaks = usePaks; }

    // The bone names of the dictionary of that name (exact, case-sensitive;
    // null counts as empty, a dictionary of its own), made empty at its
    // sorted place when new. The list stays where it is for the store's
    // life.
    animBONE_NAMES& GetDictionary(const char* name);
    int32_t GetDictionaryCount() const { return m_entries.Count(); }
    // The name of dictionary i in name order; "" outside the store.
    const char* GetDictionaryName(int32_t i) const;

private:
    struct ENTRY {
        dsSTRING name;
        animBONE_NAMES bones;
    };
    bool m_usePaks = false;
    dsVECTOR<ENTRY*> m_entries;   // owned, sorted by name (bytes)
};

// The index of the name in the list (the first equal one, case-sensitive;
// null counts as empty); a new name is appended and its position answered.
int32_t animDictIndexOf(animBONE_NAMES& bones, const char* name);

// Renumbers the instance's tree by the dictionary under the chosen rule,
// under the instance's lock, and sets objINST_DICT_APPLIED; nothing for a
// null instance or one that has the flag already.
void animApplyDictionary(const char* dictionary, objINSTANCE* instance, animSKEL_DICT_STORE& store, bool headRule);

// Builds the data's dictionary map once (nothing when it is remapped
// already, or for null), sets animDATA_REMAPPED and releases its node tree;
// the data itself.
animANIMATION* animRemapAnimation(bool headRule, animANIMATION* data, animSKEL_DICT_STORE& store,
                                  const char* dictionary);
