// Orders and list operations of the skin compound and LOD-chain passes, and
// the bytes the compound post-pass has freed.
//
// objSortObjectsForBones puts an object list in the order the bone
// renumbering takes: objects whose node index is below the bone count by
// index, then the other bones, then the rest (objSmallSort). Pointer lists
// sort by address with the second sort (objSortUnlessOrdered: nothing when
// already in order), which objRemoveObjects uses to filter a list.
//
// The template side (objTEMPLATE::HasCompoundSkin, StripCompoundSources,
// GetCompoundSourceSize, CenterOnBones) is declared in obj_template.h, the
// node side (m3dOBJECT::SetVertexInfluences, GetVertexDataSize,
// GetDataSize) in m3d_object.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "engine/ds/ds_vector.h"
#include "engine/obj/obj_small_sort.h"
#include "engine/obj/obj_template.h"

class m3dOBJECT;

// Template flag set by the compound pass when it has run (the first option
// of chunk 790, so a template saved afterwards keeps it).
inline constexpr uint32_t objTPL_SKIN_COMPOUNDS_BUILT = objTPL_OPTION_A;

// Sorts objects in place for bone renumbering: both node indices below
// boneCount by index; exactly one below: that one first; both at or above:
// a bone (kind flag m3dOBJ_BONE) before a non-bone, else equal (left in the
// order the sort produces). Null entries are not allowed.
void objSortObjectsForBones(m3dOBJECT** objects, int32_t count, int32_t boneCount);
void objSortObjectsForBones(dsVECTOR<m3dOBJECT*>& objects, int32_t boneCount);

// The second sort on a pointer list: ascending by address (unsigned),
// nothing when already in order, else a heap sort.
template <class T>
void objSortByAddress(T** items, int32_t count)
{
    if (count > 1)
        objSortUnlessOrdered(items, size_t(count), std::less<T*>());
}
template <class T>
void objSortByAddress(dsVECTOR<T*>& list)
{
    objSortByAddress(list.Data(), list.Count());
}

// Removes from list every object that removed holds: list becomes its
// objects not in removed, each once, ascending by address; the result is
// the number of distinct objects dropped. removed is left as it is.
int32_t objRemoveObjects(dsVECTOR<m3dOBJECT*>& list, const dsVECTOR<m3dOBJECT*>& removed);

// The process-wide total of geometry bytes StripCompoundSources has freed
// (a 32-bit counter that wraps).
uint32_t objGetCompoundBytesReleased();
void objResetCompoundBytesReleased();
