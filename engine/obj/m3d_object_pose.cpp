// Animation poses of a node tree: rotations and matrices by node number,
// from the nodes' local matrices or sampled from an animation range.
#include "engine/obj/m3d_anim_range.h"
#include "engine/obj/m3d_anim_sample.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"

namespace {

// Nodes that give the identity instead of their own transform.
constexpr uint32_t kPoseSkip = m3dOBJ_PARENT_MATRIX | m3dOBJ_SKIN;
// A node with this kind flag ends the id walk.
constexpr uint32_t kPoseStop = 0x10000000;
// Deepest tree the walks follow.
constexpr int32_t kPoseMaxDepth = 1024;

bool IsPoseSkipped(const m3dOBJECT& node) { return (node.flags & kPoseSkip) != 0; }

m3dQUAT LocalRotation(const m3dOBJECT& node)
{
    m3dQUAT q;
    if (IsPoseSkipped(node))
        q.SetIdentity();
    else
        q.SetFromMatrix(node.GetLocal());
    return q;
}

void ModelRotations(const m3dOBJECT& node, m3dQUAT* array, int32_t count, int32_t depth)
{
    if (node.nodeId < 0 || (node.flags & kPoseStop) || node.nodeId >= count || depth > kPoseMaxDepth)
        return;
    m3dQUAT q = LocalRotation(node);
    const m3dOBJECT* parent = node.parent;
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
    if (index >= array.Count())
        array.Resize(index + 1, fill);
    return &array[index];
}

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
    if (m3dMATR* slot = PoseGrowTo(array, node.nodeIndex, PoseIdentity()))
        *slot = m;
    for (const m3dOBJECT* child = node.firstChild; child; child = node.NextChild(child))
        ModelMatrices(*child, array, depth + 1);
}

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

bool PoseUsesAlternative(const m3dOBJECT& node)
{
    return node.instance && (node.instance->GetFlags() & objINST_LOD_ANIM_THIN);
}

void AnimMatrices(const m3dOBJECT& node, const m3dANIM_RANGE& range, float t, bool alternative,
                  dsVECTOR<m3dMATR>& array, int32_t depth)
{
    if (depth > kPoseMaxDepth)
        return;
    m3dMATR m;
    if (IsPoseSkipped(node)) {
        m.SetIdentity();
    } else {
        m3dXFORM sample;
        if (!node.SampleRangePose(range, t, alternative, sample))
            sample.FromMatrix(node.GetLocal(), m3dXFORM_FULL);
        sample.ToMatrix(m);
    }
    if (const m3dMATR* parent = PoseParentMatrix(node, array))
        m3dMATR::Mul(m, *parent, m);
    if (m3dMATR* slot = PoseGrowTo(array, node.nodeIndex, PoseIdentity()))
        *slot = m;
    for (const m3dOBJECT* child = node.firstChild; child; child = node.NextChild(child))
        AnimMatrices(*child, range, t, alternative, array, depth + 1);
}

}   // namespace

void m3dOBJECT::BuildModelRotations(m3dQUAT* array, int32_t count) const
{
    if (array)
        ModelRotations(*this, array, count, 0);
}

void m3dOBJECT::BuildModelMatrices(dsVECTOR<m3dMATR>& array) const { ModelMatrices(*this, array, 0); }

void m3dOBJECT::BuildModelRotationsByIndex(dsVECTOR<m3dQUAT>& array) const { ModelRotationsByIndex(*this, array, 0); }

const objTRACK* m3dOBJECT::FindRangeChannel(const m3dANIM_RANGE& range) const
{
    return range.clip ? range.clip->GetChannel(nodeId) : nullptr;
}

bool m3dOBJECT::SampleRangePose(const m3dANIM_RANGE& range, float t, bool alternative, m3dXFORM& out) const
{
    const objTRACK* channel = FindRangeChannel(range);
    if (!channel) {
        out = m3dXFORM::Default();
        return false;
    }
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

void m3dOBJECT::BuildAnimMatrices(const m3dANIM_RANGE& range, float t, dsVECTOR<m3dMATR>& array) const
{
    AnimMatrices(*this, range, t, PoseUsesAlternative(*this), array, 0);
}
