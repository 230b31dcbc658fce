// Orders and list operations of the skin passes, the strongest-influence
// writer, a node's vertex data size and memory estimate, and the centring of
// an object on its bones.
#include "engine/obj/obj_skin_utils.h"

#include <algorithm>
#include <cstring>

#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"

namespace {

constexpr float kInfluenceEpsilon = 1e-6f;

// Whether a comes strictly before b in the bone renumbering order.
bool BoneOrderLess(const m3dOBJECT* a, const m3dOBJECT* b, int32_t boneCount)
{
    // A negative node index also counts as low, so it sorts ahead of index 0. With a bone count of
    // 3, a non-bone of index 5, index 2, a bone of index 4 and index 0 come out as 0, 2, 4, 5.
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
    // The work is done on a copy because sorting reorders it and the caller's list must stay as it
    // was. The copy is taken before list is sorted, so passing the same vector twice simply
    // empties it.
    dsVECTOR<m3dOBJECT*> gone(removed);
    objSortByAddress(list);
    objSortByAddress(gone);
    // The merge has to step in the order objSortByAddress used; std::less is also a total order
    // for pointers from unrelated allocations, which a plain comparison does not promise.
    const std::less<m3dOBJECT*> before;
    dsVECTOR<m3dOBJECT*> kept;
    kept.Reserve(list.Count());
    int32_t dropped = 0;
    int32_t j = 0;
    for (int32_t i = 0; i < list.Count(); ++i) {
        m3dOBJECT* o = list[i];
        if (i > 0 && list[i - 1] == o)
            continue;   // each object once
        // Both lists ascend, so j never has to go back and one pass is enough. With addresses A <
        // B < C < D, list C, A, A, B and removed B, D leave A, C and return 1.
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

// --- node sizes and influences -----------------------------------------------------------

bool m3dOBJECT::SetVertexInfluences(int32_t vertex, const m3dBONE_INFLUENCE* influences, int32_t count)
{
    if (!GetStream(m3dSTREAM_INDICES) || vertex < 0 || vertex >= vertexCount || count < 0 || (count && !influences))
        return false;
    float weights[4] = {0, 0, 0, 0};
    int32_t bones[4] = {0, 0, 0, 0};
    // An insertion into four slots held in descending order; on equal weights the influence given
    // first stays ahead, and zero or negative weights find no slot. Weights 4, 3, 2, 1, 1 drop the
    // last one and become 0.4, 0.3, 0.2, 0.1 after the division below.
    for (int32_t i = 0; i < count; ++i) {
        const float w = influences[i].weight;
        int32_t rank = 0;
        while (rank < 4 && weights[rank] >= w)
            ++rank;
        if (rank >= 4)
            continue;
        for (int32_t k = 3; k > rank; --k) {
            weights[k] = weights[k - 1];
            bones[k] = bones[k - 1];
        }
        weights[rank] = w;
        bones[rank] = w < kInfluenceEpsilon ? 0 : influences[i].bone;
    }
    const float sum = weights[0] + weights[1] + weights[2] + weights[3];
    // No usable weight at all: the vertex goes wholly to bone 0, which also keeps the division
    // away from a sum near zero.
    if (sum < kInfluenceEpsilon) {
        weights[0] = 1.0f;
        weights[1] = weights[2] = weights[3] = 0.0f;
        bones[0] = bones[1] = bones[2] = bones[3] = 0;
    } else {
        for (float& w : weights)
            w /= sum;
    }
    // Byte indices hold bone - base: a bone they cannot hold refuses the
    // vertex rather than wrap to another bone, and an unused slot names the
    // base, the nearest stand-in for bone 0 they can hold.
    if (HasAnyFlag64(m3dFMT_BYTE_BONES)) {
        // A base of 40 can hold bones 40 to 295. All four slots are checked before the first
        // write, so a vertex refused here keeps its old influences.
        const int32_t base = GetBoneBase();
        for (int32_t k = 0; k < 4; ++k) {
            if (bones[k] == 0 && weights[k] < kInfluenceEpsilon)
                bones[k] = base;
            if (bones[k] < base || bones[k] > base + 255)
                return false;
        }
    }
    for (int32_t k = 0; k < 4; ++k) {
        if (!SetBoneIndex(vertex, k, bones[k]))
            return false;
        // A compound skin has no weights.
        if (GetStream(m3dSTREAM_WEIGHTS))
            SetBoneWeight(vertex, k, weights[k]);
    }
    return true;
}

int32_t m3dOBJECT::GetVertexDataSize() const
{
    const m3dGEOM_DESC* d = GetDesc();
    if (!d)
        return 0;
    const int32_t n = vertexCount;
    const uint64_t f = d->format;
    // This base amount is counted without looking at any stream; packed normals take 8 bytes a
    // vertex off it. For 100 vertices with packed normals and one unpacked texture coordinate set
    // the result is 1600 + 800 = 2400.
    int32_t size = (f & m3dFMT_PACKED_NORMALS) ? 16 * n : 24 * n;
    if (d->interleaved)
        size += n * d->interleavedStride;
    for (int32_t k = 0; k < 5; ++k) {
        if (d->texCoords[k])
            size += (f & (m3dFMT_PACKED_TEXCOORD0 << k)) ? 4 * n : 8 * n;
        if (d->vec4Sets[k])
            size += (f & (m3dFMT_PACKED_VEC4_SET0 << k)) ? 4 * n : 16 * n;
    }
    for (int32_t j = 0; j < 3; ++j)
        if (d->intSets[j])
            size += 4 * n;
    return size;
}

// --- centring on bones -------------------------------------------------------------------

void objTEMPLATE::CenterOnBones(m3dOBJECT* object) const
{
    if (!object || !root)
        return;
    // The template's objects by node index (the first of an index wins).
    dsVECTOR<m3dOBJECT*> all;
    m3dOBJECT::CollectTree(root, all);
    int32_t size = 0;
    for (const m3dOBJECT* o : all)
        size = std::max(size, o->nodeIndex + 1);
    dsVECTOR<const m3dOBJECT*> byIndex;
    // The loop below takes a null entry as still free, so the new entries have to start out null.
    // Nodes with a negative index get no entry.
    byIndex.Resize(size);
    for (const m3dOBJECT* o : all)
        if (o->nodeIndex >= 0 && !byIndex[o->nodeIndex])
            byIndex[o->nodeIndex] = o;
    const int32_t first = object->GetBoneBase();
    // The span may reach past the highest index in the tree, so it is cut to the table: base 10,
    // span 8 and 15 entries visit 10 to 14.
    const int32_t last = std::min(first + int32_t(object->GetBoneSpan()), byIndex.Count());
    m3dV sum = {0, 0, 0};
    int32_t counted = 0;
    for (int32_t index = first; index < last; ++index) {
        const m3dOBJECT* bone = byIndex[index];
        if (!bone || !(bone->flags & m3dOBJ_BONE) || !bone->worldMatrix)
            continue;
        const m3dMATR& w = *bone->worldMatrix;
        sum += m3dV{w.m[3][0], w.m[3][1], w.m[3][2]};
        ++counted;
    }
    // Leaving before AllocWorldMatrix keeps the object's matrix untouched when no bone counted,
    // and avoids dividing by zero.
    if (!counted)
        return;
    m3dMATR& world = object->AllocWorldMatrix();
    // Only the translation row is written, as the plain mean of the bone positions, whatever
    // number of vertices each bone moves: x of 0, 2 and 7 gives 3.
    world.m[3][0] = sum.x / float(counted);
    world.m[3][1] = sum.y / float(counted);
    world.m[3][2] = sum.z / float(counted);
}
