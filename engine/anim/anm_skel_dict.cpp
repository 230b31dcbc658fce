/*
 * Gives nodes of the same name the same number across skeletons and animations, using named lists
 * of bone names. animApplyDictionary rewrites an instance's node ids into positions in such a
 * list, and animRemapAnimation builds the table from position to animation track. Both append
 * names they meet for the first time and leave old ones in place, so earlier numbers keep their
 * meaning. A flag limits each conversion to one run, because it uses up the original ids or the
 * node tree.
 */
#include "engine/anim/anm_skel_dict.h"

#include <cassert>
#include <cstring>
#include <utility>

#include "engine/anim/anm_animation.h"
#include "engine/anim/anm_containers.h"
#include "engine/anim/anm_root_motion.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_thread.h"
#include "engine/proptext/obj_prop_text.h"
#include "engine/ps/ap_config.h"

namespace {

constexpr const char* kHeadNode = "HEAD";
constexpr const char* kRootNode = "ROOT";
constexpr const char* kForceAnimBlock = "export_force_animobj";

bool IsHeadBone(const char* name) { return std::strncmp(name, "b_", 2) == 0; }
bool IsHeadNode(const char* name) { return std::strcmp(name, kHeadNode) == 0; }
bool ForcesAnimation(const m3dOBJECT& node) { return dsTestNameAgainstString(node.properties, kForceAnimBlock, false); }

// Visits the tree in pre-order (a node, then its children in sibling
// order), each node with a flag its parent's visit gave: visit(node, flag)
// answers the flag of the node's children. Bounded like every tree walk.
template <class VISIT>
void WalkTreeFlagged(m3dOBJECT* root, VISIT visit)
{
    if (!root)
        return;
    dsVECTOR<std::pair<m3dOBJECT*, bool>> stack;
    dsVECTOR<m3dOBJECT*> children;
    stack.Push({root, false});
    // The flag travels with each stack entry, so one branch can't affect its siblings. The count
    // limit ends the walk even if the tree links back on itself.
    for (int32_t seen = 0; !stack.IsEmpty() && seen < m3dOBJECT::kWalkLimit; ++seen) {
        const std::pair<m3dOBJECT*, bool> at = stack.Last();
        stack.Pop();
        const bool childFlag = visit(at.first, at.second);
        children.Clear();
        m3dOBJECT::PushChildren(at.first, children);
        for (m3dOBJECT* child : children)
            stack.Push({child, childFlag});
    }
}

// A dictionary index as a node carries it; -1 past the 16-bit range.
int16_t DictNodeIndex(int32_t index) { return index <= animDICT_MAX_INDEX ? int16_t(index) : int16_t(-1); }

// GetDictionary searches and inserts without a lock, so its use is tied to threads whose index is
// 0 or below.
void AssertDictionaryThread() { assert(osGetThreadIndex() <= 0); }

}   // namespace

animSKEL_DICT_STORE::animSKEL_DICT_STORE()
{
    if (const apCONFIG* config = apConfigGetGlobal()) {
        bool usePaks = false;
        if (config->GetBool("Preload", "usePaks", usePaks))
            m_usePaks = usePaks;
    }
}

animSKEL_DICT_STORE::~animSKEL_DICT_STORE()
{
    for (ENTRY* entry : m_entries)
        delete entry;
}

animBONE_NAMES& animSKEL_DICT_STORE::GetDictionary(const char* name)
{
    AssertDictionaryThread();
    const char* text = name ? name : "";
    int32_t at = 0;
    // On a miss, at receives the place where the name belongs, and inserting there keeps the list
    // sorted for the next search. Entries are separate heap objects, so a bones reference handed
    // out earlier survives later insertions.
    const int32_t found = animSortedFind(
        m_entries, text, [](const ENTRY* e) { return e->name.CStr(); }, &at);
    if (found >= 0)
        return m_entries[found]->bones;
    auto* entry = new ENTRY;
    entry->name = text;
    m_entries.Insert(at, entry);
    return entry->bones;
}

const char* animSKEL_DICT_STORE::GetDictionaryName(int32_t i) const
{
    return i >= 0 && i < m_entries.Count() ? m_entries[i]->name.CStr() : "";
}

// With ROOT and HEAD listed, a new name b_jaw is appended as 2 and gets 2 again on later calls.
int32_t animDictIndexOf(animBONE_NAMES& bones, const char* name)
{
    const char* text = name ? name : "";
    for (int32_t i = 0; i < bones.Count(); ++i)
        if (std::strcmp(bones[i].CStr(), text) == 0)
            return i;
    bones.Push(dsSTRING(text));
    return bones.Count() - 1;
}

void animApplyDictionary(const char* dictionary, objINSTANCE* instance, animSKEL_DICT_STORE& store, bool headRule)
{
    if (!instance || (instance->GetFlags() & objINST_DICT_APPLIED))
        return;
    animBONE_NAMES& bones = store.GetDictionary(dictionary);
    instance->Lock();
    if (headRule) {
        // Beneath "HEAD" (flag set) only the "b_" nodes are renumbered.
        WalkTreeFlagged(instance->root, [&bones](m3dOBJECT* node, bool underHead) {
            const char* name = node->GetName();
            // HEAD itself is visited with the flag still off, so it is renumbered; nodes passed
            // over keep their id.
            if (node->nodeId >= 0 && (!underHead || IsHeadBone(name)))
                node->nodeId = DictNodeIndex(animDictIndexOf(bones, name));
            return underHead || IsHeadNode(name);
        });
    } else {
        WalkTreeFlagged(instance->root, [&bones](m3dOBJECT* node, bool) {
            // Without the head rule, a node lacking the force block loses its id and enters no
            // name in the dictionary.
            node->nodeId = node->nodeId < 0 || !ForcesAnimation(*node)
                               ? int16_t(-1)
                               : DictNodeIndex(animDictIndexOf(bones, node->GetName()));
            return false;
        });
    }
    instance->SetFlagsOn(objINST_DICT_APPLIED);
    instance->Unlock();
}

animANIMATION* animRemapAnimation(bool headRule, animANIMATION* data, animSKEL_DICT_STORE& store,
                                  const char* dictionary)
{
    if (!data || data->IsRemapped())
        return data;
    m3dOBJECT* tree = data->GetNodeTree();
    objTEMPLATE_ANIM& clip = data->GetClip();
    if (headRule && tree) {
        m3dOBJECT* root = m3dOBJECT::FindByName(tree, kRootNode);
        if (!root)
            root = tree;
        if (root->nodeId >= 0 && data->GetTemplate() && data->GetTemplate()->SetRootPart(root->nodeId))
            animTakeRootTrack(clip, root->nodeId);
    }
    // The pairs {name, track} in pre-order.
    struct PAIR {
        // Borrowed from the node, so the tree is released only after the map is filled.
        const char* name;
        int16_t track;
    };
    dsVECTOR<PAIR> pairs;
    WalkTreeFlagged(tree, [headRule, &pairs](m3dOBJECT* node, bool underHead) {
        const char* name = node->GetName();
        const bool taken =
            node->nodeId >= 0 && (!headRule || (ForcesAnimation(*node) && (!underHead || IsHeadBone(name))));
        if (taken)
            pairs.Push(PAIR{name, node->nodeId});
        return headRule && (underHead || IsHeadNode(name));
    });
    animBONE_NAMES& bones = store.GetDictionary(dictionary);
    dsVECTOR<int16_t>& map = data->GetDictionaryMap();
    // The larger count is only a starting size. With 3 known names and 2 pairs, one of them new,
    // the map starts at 3 entries and the new name at position 3 grows it to 4. Entries left at -1
    // have no track.
    const int32_t size = bones.Count() > pairs.Count() ? bones.Count() : pairs.Count();
    map.Clear();
    map.Resize(size < animDICT_MAX_INDEX + 1 ? size : animDICT_MAX_INDEX + 1, int16_t(-1));
    for (const PAIR& pair : pairs) {
        const int32_t d = animDictIndexOf(bones, pair.name);
        // Names past the range stay in the dictionary but get no map entry, matching the -1 that
        // DictNodeIndex gives such nodes.
        if (d > animDICT_MAX_INDEX)
            continue;
        if (d >= map.Count())
            map.Resize(d + 1, int16_t(-1));
        // If two taken nodes share a name, the later one in the walk wins.
        map[d] = pair.track;
    }
    data->SetFlagsOn(animDATA_REMAPPED);
    data->ReleaseNodeTree();
    return data;
}
