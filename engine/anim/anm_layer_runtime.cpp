// The walk over a layer's node set.
#include "engine/anim/anm_layer_runtime.h"

#include "engine/anim/anm_layer_node.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"

namespace {

bool Rejects(const objINSTANCE& instance, const m3dOBJECT& object, animNODE_FILTER filter)
{
    if (object.flags & animOBJ_NO_LAYERS)
        return true;
    if ((instance.GetFlags() & objINST_LOD_MATRIX_OFF) && (object.hideFlags & m3dHIDE_FROZEN))
        return true;
    return filter == animNODE_FILTER::B && !(object.hideFlags & animOBJ_SECOND_PASS);
}

int16_t AfterIndex(int32_t index, int32_t count) { return index < 0 || index + 1 >= count ? -1 : int16_t(index + 1); }

// An entry's subtree end; one not past the entry (a damaged set) moves on
// by one, so the walk always ends.
int16_t EndIndex(int32_t index, int32_t end, int32_t count)
{
    // With 5 entries and index 1, an end of 3 gives 3, an end of 5 gives -1 (finished), and an end
    // of 1 falls back to the next entry, 2.
    return end > index && end < count ? int16_t(end) : (end > index ? -1 : AfterIndex(index, count));
}

}   // namespace

void animNODE_WALK::Start(const objINSTANCE& instance, animNODE_FILTER filter, bool passOver)
{
    index = nodes->Count() > 0 ? 0 : -1;
    skipSubtree = false;
    Seek(instance, filter, passOver);
}

// Leaves index on the first entry the walk takes, starting with the current one, or at -1. The
// object fields are filled before the tests, so after the walk has finished they may describe a
// refused entry: ask Done() first.
void animNODE_WALK::Seek(const objINSTANCE& instance, animNODE_FILTER filter, bool passOver)
{
    const int32_t count = nodes->Count();
    while (index >= 0) {
        const animLAYER_NODE& entry = (*nodes)[index];
        object = instance.GetObject(entry.objectIndex);
        entryObject = entry.object;
        entryFlags = entry.flags;
        if (!object || Rejects(instance, *object, filter)) {
            index = EndIndex(index, entry.end, count);
            continue;
        }
        if (passOver && (object->hideFlags & animOBJ_SECOND_PASS)) {
            // One step only, unlike the jump to the subtree's end above, so the descendants still
            // get their turn.
            index = AfterIndex(index, count);
            continue;
        }
        return;
    }
}

void animNODE_WALK::Next(const objINSTANCE& instance, animNODE_FILTER filter, bool passOver)
{
    const int32_t count = nodes->Count();
    // The visitor sets this while it is on an entry. It is cleared here, so it skips one subtree
    // and not the following ones.
    if (skipSubtree) {
        skipSubtree = false;
        index = EndIndex(index, (*nodes)[index].end, count);
    } else {
        index = AfterIndex(index, count);
    }
    Seek(instance, filter, passOver);
}
