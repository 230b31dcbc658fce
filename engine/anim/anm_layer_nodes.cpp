// The node set of a runtime layer: roots, included objects, the first
// root and the marks by name.
#include "engine/anim/anm_layer_nodes.h"

#include <cstring>

#include "engine/anim/anm_layer_desc.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"

namespace {

bool SameName(const m3dOBJECT* object, const char* name) { return std::strcmp(object->GetName(), name) == 0; }

// The first object below root (root itself not) with that name, in
// pre-order.
m3dOBJECT* FindDescendant(m3dOBJECT* root, const char* name)
{
    if (!root)
        return nullptr;
    for (m3dOBJECT* c = root->firstChild; c; c = root->NextChild(c)) {
        if (SameName(c, name))
            return c;
        if (m3dOBJECT* found = FindDescendant(c, name))
            return found;
    }
    return nullptr;
}

}   // namespace

// Pre-order recursion: an object's entry is pushed before its children are visited and closed
// after them, which keeps each subtree contiguous. In an empty set, an animated object with two
// animated leaves gets entry 0 and end 3, and the leaves get entries 1 and 2 with ends 2 and 3.
void animLAYER_NODES::AddSubtree(const objINSTANCE& instance, m3dOBJECT* object, const animNAME_SET& exclSet,
                                 const animAffectLists& affect, bool forcedOnly)
{
    // An object missing from the instance's table ends the descent, so nothing below it is entered
    // either.
    if (!instance.GetObject(object->nodeIndex))
        return;
    if (exclSet.Contains(object->GetName()))
        return;
    int32_t own = -1;
    if (object->nodeId < 0) {
        if (forcedOnly)
            return;
    } else if (animAffectTest(affect, object->byte, object->properties, forcedOnly) &&
               m_entries.Count() < kMaxEntries) {
        // The recursion below pushes more entries, and a reference held across it could go stale,
        // so the index is kept and the end is written through it.
        own = m_entries.Count();
        animLAYER_NODE& e = m_entries.PushDefault();
        e.objectIndex = object->nodeIndex;
        e.object = object;
    }
    for (m3dOBJECT* c = object->firstChild; c; c = object->NextChild(c))
        AddSubtree(instance, c, exclSet, affect, forcedOnly);
    // The count now is one past the last descendant entry, or own + 1 for a leaf. The limit of
    // 32767 entries keeps it within 16 bits.
    if (own >= 0)
        m_entries[own].end = int16_t(m_entries.Count());
}

void animLAYER_NODES::AddRoots(const objINSTANCE& instance, const dsVECTOR<dsSTRING>& rootNames,
                               const animNAME_SET& exclSet, const animAffectLists& affect, bool forcedOnly)
{
    m3dOBJECT* root = instance.GetRootObject();
    if (!root)
        return;
    if (rootNames.Count() > 0) {
        for (const dsSTRING& name : rootNames) {
            // FindDescendant never returns the root itself, so the root is picked only through
            // "~ANY~". Nothing checks for overlap: a name inside an earlier name's subtree enters
            // its objects a second time.
            m3dOBJECT* picked = std::strcmp(name.CStr(), "~ANY~") == 0 ? root : FindDescendant(root, name.CStr());
            if (picked)
                AddSubtree(instance, picked, exclSet, affect, forcedOnly);
        }
        return;
    }
    // Every animated object from the root down, each with its subtree.
    dsVECTOR<m3dOBJECT*> stack;
    stack.Push(root);
    while (!stack.IsEmpty()) {
        m3dOBJECT* o = stack.Last();
        stack.Pop();
        // AddSubtree covers everything below an animated object, so the search stops there; going
        // on would enter the descendants twice. Only objects without a channel are opened up into
        // their children.
        if (o->nodeId >= 0) {
            AddSubtree(instance, o, exclSet, affect, forcedOnly);
            continue;
        }
        // Children pushed last first, so the first child is taken next.
        for (m3dOBJECT* c = o->firstChild ? o->firstChild->prevSibling : nullptr; c;
             c = c == o->firstChild ? nullptr : c->prevSibling)
            stack.Push(c);
    }
}

void animLAYER_NODES::AddIncluded(const objINSTANCE& instance, const animNAME_SET& inclSet)
{
    for (const dsSTRING& name : inclSet.names) {
        m3dOBJECT* found = FindDescendant(instance.GetRootObject(), name.CStr());
        if (!found || m_entries.Count() >= kMaxEntries)
            continue;
        const m3dOBJECT* own = instance.GetObject(found->nodeIndex);
        if (!own || own->nodeId < 0)
            continue;
        animLAYER_NODE& e = m_entries.PushDefault();
        e.objectIndex = found->nodeIndex;
        // Its range is itself: marks reach it, and a walk that skips it
        // moves on to the next entry.
        e.end = int16_t(m_entries.Count());
        e.object = found;
    }
}

m3dOBJECT* animLAYER_NODES::SetFirstRoot(const objINSTANCE& instance)
{
    // Entry 0 decides, so this belongs after the calls that fill the set.
    if (m_entries.Count() > 0)
        m_firstRoot = instance.GetObject(m_entries[0].objectIndex);
    return m_entries.Count() > 0 ? m_firstRoot : nullptr;
}

void animLAYER_NODES::SetFlags(int32_t entry, uint8_t bits, bool set)
{
    if (entry < 0 || entry >= m_entries.Count())
        return;
    // With entry 2 and end 5 the bits change on entries 2, 3 and 4; other flag bits keep their
    // values.
    for (int32_t j = entry; j < m_entries[entry].end && j < m_entries.Count(); ++j)
        m_entries[j].flags = set ? uint8_t(m_entries[j].flags | bits) : uint8_t(m_entries[j].flags & ~bits);
}

void animLAYER_NODES::MarkByName(const objINSTANCE& instance, const char* name, uint8_t bits, bool set)
{
    // The loop goes on after a match, since several entries can share a name or an object.
    for (int32_t i = 0; i < m_entries.Count(); ++i) {
        const m3dOBJECT* own = instance.GetObject(m_entries[i].objectIndex);
        if (own && SameName(own, name))
            SetFlags(i, bits, set);
    }
}
