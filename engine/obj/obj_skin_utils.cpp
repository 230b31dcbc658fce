// Orders and list operations of the skin passes, the strongest-influence
// writer, a node's vertex data size and memory estimate, and the centring of
// an object on its bones.
#include "engine/obj/obj_skin_utils.h"

#include <cstring>

#include "engine/obj/m3d_object.h"

namespace {

// Whether a comes strictly before b in the bone renumbering order.
bool BoneOrderLess(const m3dOBJECT* a, const m3dOBJECT* b, int32_t boneCount)
{
    const bool aLow = a->nodeIndex < boneCount;
    const bool bLow = b->nodeIndex < boneCount;
    if (aLow && bLow)
        return a->nodeIndex < b->nodeIndex;
    if (aLow != bLow)
        return aLow;
    const bool aBone = (a->flags & m3dOBJ_BONE) != 0;
    const bool bBone = (b->flags & m3dOBJ_BONE) != 0;
    return aBone && !bBone;
}

}   // namespace

void objSortObjectsForBones(m3dOBJECT** objects, int32_t count, int32_t boneCount)
{
    if (!objects || count <= 1)
        return;
    objSmallSort(objects, size_t(count),
                 [boneCount](const m3dOBJECT* a, const m3dOBJECT* b) { return BoneOrderLess(a, b, boneCount); });
}

void objSortObjectsForBones(dsVECTOR<m3dOBJECT*>& objects, int32_t boneCount)
{
    objSortObjectsForBones(objects.Data(), objects.Count(), boneCount);
}

int32_t objRemoveObjects(dsVECTOR<m3dOBJECT*>& list, const dsVECTOR<m3dOBJECT*>& removed)
{
    dsVECTOR<m3dOBJECT*> gone(removed);
    objSortByAddress(list);
    objSortByAddress(gone);
    const std::less<m3dOBJECT*> before;
    dsVECTOR<m3dOBJECT*> kept;
    kept.Reserve(list.Count());
    int32_t dropped = 0;
    int32_t j = 0;
    for (int32_t i = 0; i < list.Count(); ++i) {
        m3dOBJECT* o = list[i];
        if (i > 0 && list[i - 1] == o)
            continue;   // each object once
        while (j < gone.Count() && before(gone[j], o))
            ++j;
        if (j < gone.Count() && gone[j] == o)
            ++dropped;
        else
            kept.Push(o);
    }
    list = kept;
    return dropped;
}
