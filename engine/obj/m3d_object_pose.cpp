// Animation poses of a node tree: rotations and matrices by node number,
// from the nodes' local matrices or sampled from an animation range.
#include "engine/obj/m3d_anim_range.h"
#include "engine/obj/m3d_anim_sample.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_anim_side.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"

namespace {

// Nodes that give the identity instead of their own transform.
constexpr uint32_t kPoseSkip = m3dOBJ_PARENT_MATRIX | m3dOBJ_SKIN;
// A node with this kind flag ends the id walk.
constexpr uint32_t kPoseStop = 0x10000000;
// Deepest tree the walks follow.
constexpr int32_t kPoseMaxDepth = 1024;

bool IsPoseSkipped(const m3dOBJECT& node) { return (node.flags & kPoseSkip) != 0; }

// Gives the rotation part of the node's local matrix. AnimRotation and RangeRotations fall back on
// it when a node has no track.
m3dQUAT LocalRotation(const m3dOBJECT& node)
{
    m3dQUAT q;
    if (IsPoseSkipped(node))
        q.SetIdentity();
    else
        q.SetFromMatrix(node.GetLocal());
    return q;
}

// Writes into a caller's array of fixed size, indexed by nodeId. Each entry is stored before the
// children are visited, because they multiply by it. When the start node has a parent numbered
// below count, that parent's entry is read but not written here, so the caller must have filled
// it.
void ModelRotations(const m3dOBJECT& node, m3dQUAT* array, int32_t count, int32_t depth)
{
    // Returning here drops the whole subtree, not just this node: with count 20, a node of id 25
    // is left out together with a child of id 3.
    if (node.nodeId < 0 || (node.flags & kPoseStop) || node.nodeId >= count || depth > kPoseMaxDepth)
        return;
    m3dQUAT q = LocalRotation(node);
    const m3dOBJECT* parent = node.parent;
    // Rotations take the parent as the left factor, while the matrix walks put the node's own
    // matrix on the left. Swapping either order would give wrong poses below the first level.
    if (parent && parent->nodeId >= 0 && parent->nodeId < count)
        m3dQUAT::Mul(array[parent->nodeId], q, q);
    array[node.nodeId] = q;
    for (const m3dOBJECT* child = node.firstChild; child; child = node.NextChild(child))
        ModelRotations(*child, array, count, depth + 1);
}

// The entry of a node by its nodeIndex, the array grown to hold it; null
// for a negative index.
template <class T>
T* PoseGrowTo(dsVECTOR<T>& array, int32_t index, const T& fill)
{
    if (index < 0)
        return nullptr;
    // The array only grows. An index of 5 in an array of 2 makes it 6 long, and entries 2 to 4
    // hold the fill until a node with that number is reached. Entries left from an earlier call
    // stay until overwritten.
    if (index >= array.Count())
        array.Resize(index + 1, fill);
    return &array[index];
}

// Null means the node has no parent entry to build on, so its own matrix then stands as its model
// matrix. The pointer leads into the array and must be used before PoseGrowTo, which may move the
// storage.
const m3dMATR* PoseParentMatrix(const m3dOBJECT& node, const dsVECTOR<m3dMATR>& array)
{
    const m3dOBJECT* parent = node.parent;
    if (!parent || parent->nodeIndex < 0 || parent->nodeIndex >= array.Count())
        return nullptr;
    return &array[parent->nodeIndex];
}

m3dMATR PoseIdentity()
{
    m3dMATR m;
    m.SetIdentity();
    return m;
}

void ModelMatrices(const m3dOBJECT& node, dsVECTOR<m3dMATR>& array, int32_t depth)
{
    if (depth > kPoseMaxDepth)
        return;
    m3dMATR m = IsPoseSkipped(node) ? PoseIdentity() : node.GetLocal();
    if (const m3dMATR* parent = PoseParentMatrix(node, array))
        m3dMATR::Mul(m, *parent, m);
    // A node with a negative index stores nothing, yet its children are still visited. They find
    // no parent entry, so its transform does not reach them.
    if (m3dMATR* slot = PoseGrowTo(array, node.nodeIndex, PoseIdentity()))
        *slot = m;
    for (const m3dOBJECT* child = node.firstChild; child; child = node.NextChild(child))
        ModelMatrices(*child, array, depth + 1);
}

// The nodeIndex counterpart of ModelRotations: it grows the array instead of stopping at a count,
// and it does not look at kPoseStop.
void ModelRotationsByIndex(const m3dOBJECT& node, dsVECTOR<m3dQUAT>& array, int32_t depth)
{
    if (depth > kPoseMaxDepth)
        return;
    m3dQUAT q = LocalRotation(node);
    const m3dOBJECT* parent = node.parent;
    if (parent && parent->nodeIndex >= 0 && parent->nodeIndex < array.Count())
        m3dQUAT::Mul(array[parent->nodeIndex], q, q);
    if (m3dQUAT* slot = PoseGrowTo(array, node.nodeIndex, m3dQUAT{1.0f, 0.0f, 0.0f, 0.0f}))
        *slot = q;
    for (const m3dOBJECT* child = node.firstChild; child; child = node.NextChild(child))
        ModelRotationsByIndex(*child, array, depth + 1);
}

// Selects the track's alternative data for nodes whose instance has the flag. A node without an
// instance uses the normal data.
bool PoseUsesAlternative(const m3dOBJECT& node)
{
    return node.instance && (node.instance->GetFlags() & objINST_LOD_ANIM_THIN);
}

// The node's pose at t as a matrix: its sample, else its local matrix;
// the identity for skipped nodes.
m3dMATR AnimMatrix(const m3dOBJECT& node, const m3dANIM_RANGE* range, float t)
{
    m3dMATR m;
    if (IsPoseSkipped(node)) {
        m.SetIdentity();
    } else {
        m3dXFORM sample;
        // A failed sample has already set the transform to its default, so it must be replaced as
        // a whole by the local matrix.
        if (!node.SampleAnimPose(range, t, sample))
            sample.FromMatrix(node.GetLocal(), m3dXFORM_FULL);
        sample.ToMatrix(m);
    }
    return m;
}

m3dQUAT AnimRotation(const m3dOBJECT& node, const m3dANIM_RANGE* range, float t)
{
    m3dQUAT q;
    // Skipped nodes are not sampled at all. One fallback serves both cases, since LocalRotation
    // gives the identity for a skipped node.
    if (IsPoseSkipped(node) || !node.SampleAnimRotation(range, t, q))
        q = LocalRotation(node);
    return q;
}

void AnimMatrices(const m3dOBJECT& node, const m3dANIM_RANGE* range, float t, dsVECTOR<m3dMATR>& array, int32_t depth)
{
    if (depth > kPoseMaxDepth)
        return;
    m3dMATR m = AnimMatrix(node, range, t);
    if (const m3dMATR* parent = PoseParentMatrix(node, array))
        m3dMATR::Mul(m, *parent, m);
    if (m3dMATR* slot = PoseGrowTo(array, node.nodeIndex, PoseIdentity()))
        *slot = m;
    for (const m3dOBJECT* child = node.firstChild; child; child = node.NextChild(child))
        AnimMatrices(*child, range, t, array, depth + 1);
}

// With model set, each rotation is combined with the parent's stored one; without it, entries stay
// relative to the parent and the order of the walk does not matter.
void AnimRotations(const m3dOBJECT& node, const m3dANIM_RANGE* range, float t, bool model, dsVECTOR<m3dQUAT>& array,
                   int32_t depth)
{
    if (depth > kPoseMaxDepth)
        return;
    m3dQUAT q = AnimRotation(node, range, t);
    const m3dOBJECT* parent = node.parent;
    if (model && parent && parent->nodeIndex >= 0 && parent->nodeIndex < array.Count())
        m3dQUAT::Mul(array[parent->nodeIndex], q, q);
    if (m3dQUAT* slot = PoseGrowTo(array, node.nodeIndex, m3dQUAT{1.0f, 0.0f, 0.0f, 0.0f}))
        *slot = q;
    for (const m3dOBJECT* child = node.firstChild; child; child = node.NextChild(child))
        AnimRotations(*child, range, t, model, array, depth + 1);
}

void RangeRotations(const m3dOBJECT& node, const m3dANIM_RANGE& range, float t, m3dQUAT* array, int32_t count,
                    bool accumulate, int32_t depth)
{
    if (depth > kPoseMaxDepth)
        return;
    // A number outside the array only skips the store. Unlike in ModelRotations, the children are
    // still visited.
    if (node.nodeId >= 0 && node.nodeId < count) {
        m3dQUAT q;
        if (IsPoseSkipped(node))
            q.SetIdentity();
        else if (!node.SampleRangeRotation(range, t, !accumulate, q))
            q = LocalRotation(node);
        const m3dOBJECT* parent = node.parent;
        if (accumulate && parent && parent->nodeId >= 0 && parent->nodeId < count)
            m3dQUAT::Mul(array[parent->nodeId], q, q);
        array[node.nodeId] = q;
    }
    for (const m3dOBJECT* child = node.firstChild; child; child = node.NextChild(child))
        RangeRotations(*child, range, t, array, count, accumulate, depth + 1);
}

}   // namespace

void m3dOBJECT::BuildModelRotations(m3dQUAT* array, int32_t count) const
{
    if (array)
        ModelRotations(*this, array, count, 0);
}

void m3dOBJECT::BuildModelMatrices(dsVECTOR<m3dMATR>& array) const { ModelMatrices(*this, array, 0); }

void m3dOBJECT::BuildModelRotationsByIndex(dsVECTOR<m3dQUAT>& array) const { ModelRotationsByIndex(*this, array, 0); }

// Finds the node's track in two ways: directly by nodeId in the range's own clip, or, for a shared
// clip, by nodeIndex through the remap table of the instance's template.
const objTRACK* m3dOBJECT::FindRangeChannel(const m3dANIM_RANGE& range) const
{
    if (!range.clip)
        return nullptr;
    if (!(range.flags & m3dRANGE_SHARED_CLIP))
        return range.clip->GetChannel(nodeId);
    const objTEMPLATE* tpl = instance ? instance->GetTemplateRef() : nullptr;
    const objSHARED_CLIP* shared = tpl ? tpl->FindSharedClip(range.clip) : nullptr;
    if (!shared || !shared->clip || nodeIndex < 0 || nodeIndex >= shared->remap.Count())
        return nullptr;
    // With a remap of {0, 2, -1, 5}, node index 3 gives track 5 and index 2 gives none.
    const int32_t channel = shared->remap[nodeIndex];
    return channel >= 0 && channel < shared->clip->tracks.Count() ? &shared->clip->tracks[channel] : nullptr;
}

bool m3dOBJECT::SampleRangePose(const m3dANIM_RANGE& range, float t, bool alternative, m3dXFORM& out) const
{
    const objTRACK* channel = FindRangeChannel(range);
    if (!channel) {
        out = m3dXFORM::Default();
        return false;
    }
    // A negative time stands for the range's first frame: with startFrame 40, a t of -1 samples at
    // 40, while 0 is passed on as 0. SampleAnimPose makes no such replacement.
    channel->Sample(alternative, t < 0.0f ? range.startFrame : t, out);
    return true;
}

bool m3dOBJECT::SampleRangeRotation(const m3dANIM_RANGE& range, float t, bool alternative, m3dQUAT& out) const
{
    const objTRACK* channel = FindRangeChannel(range);
    if (!channel) {
        out.SetIdentity();
        return false;
    }
    channel->SampleRotation(t < 0.0f ? range.startFrame : t, alternative, out);
    return true;
}

const objTRACK* m3dOBJECT::GetAnimChannel(const m3dANIM_RANGE* range) const
{
    // The instance's animation side decides when there is one; otherwise the static default picks
    // the track.
    if (const objANIM_SIDE* side = instance ? instance->GetAnimSide() : nullptr)
        return side->GetNodeChannel(*this, range);
    return objANIM_SIDE::DefaultNodeChannel(*this, range);
}

bool m3dOBJECT::SampleAnimPose(const m3dANIM_RANGE* range, float t, m3dXFORM& out) const
{
    const objTRACK* channel = GetAnimChannel(range);
    if (!channel) {
        out = m3dXFORM::Default();
        return false;
    }
    channel->Sample(PoseUsesAlternative(*this), t, out);
    return true;
}

bool m3dOBJECT::SampleAnimRotation(const m3dANIM_RANGE* range, float t, m3dQUAT& out) const
{
    const objTRACK* channel = GetAnimChannel(range);
    if (!channel) {
        out.SetIdentity();
        return false;
    }
    channel->SampleRotation(t, PoseUsesAlternative(*this), out);
    return true;
}

void m3dOBJECT::BuildAnimMatrices(const m3dANIM_RANGE* range, float t, dsVECTOR<m3dMATR>& array) const
{
    AnimMatrices(*this, range, t, array, 0);
}

void m3dOBJECT::BuildRangeRotations(const m3dANIM_RANGE& range, float t, m3dQUAT* array, int32_t count,
                                    bool accumulate) const
{
    if (array)
        RangeRotations(*this, range, t, array, count, accumulate, 0);
}

void m3dOBJECT::BuildAnimModelRotations(const m3dANIM_RANGE* range, float t, dsVECTOR<m3dQUAT>& array) const
{
    AnimRotations(*this, range, t, true, array, 0);
}

void m3dOBJECT::BuildAnimLocalRotations(const m3dANIM_RANGE* range, float t, dsVECTOR<m3dQUAT>& array) const
{
    AnimRotations(*this, range, t, false, array, 0);
}

void m3dOBJECT::GetAnimatedChainMatrix(const m3dANIM_RANGE* range, float t, m3dMATR& out) const
{
    const m3dOBJECT* chain[kPoseMaxDepth + 1];
    int32_t count = 0;
    // The bound fills the array to its last element at most. In a deeper chain the topmost
    // ancestors are left out.
    for (const m3dOBJECT* o = this; o && count <= kPoseMaxDepth; o = o->parent)
        chain[count++] = o;
    out.SetIdentity();
    // From the top down: each node's matrix times its parent's.
    while (count > 0) {
        // For a chain of hand, arm, root the result grows as root, then arm x root, then hand x
        // (arm x root), so no array of poses is needed.
        const m3dMATR m = AnimMatrix(*chain[--count], range, t);
        m3dMATR::Mul(m, out, out);
    }
}
