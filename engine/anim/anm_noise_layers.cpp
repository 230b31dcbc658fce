// The noise kinds of the auxiliary layer.
#include "engine/anim/anm_noise_layers.h"

#include "engine/anim/anm_bone_scratch.h"
#include "engine/obj/m3d_object.h"

namespace {

// The scratch arrays of the two kinds that prepare.
enum : int32_t { kDelta = 0, kNow = 1, kSkeleton = 2, kNoisePlaced = 3 };

// Inverts a copy, because Invert works in place and the caller's value has to stay as it was.
m3dQUAT NoiseInverseOf(const m3dQUAT& q)
{
    m3dQUAT r = q;
    r.Invert();
    return r;
}

m3dQUAT NoiseTimes(const m3dQUAT& a, const m3dQUAT& b)
{
    m3dQUAT r;
    m3dQUAT::Mul(a, b, r);
    return r;
}

}   // namespace

bool animAUX_NOISE_LAYER::ApplyBone(const animBONE_CONTEXT& bone, m3dXFORM& transform) const
{
    const m3dANIM_RANGE* animation = m_tree.GetRoot()->GetAnimation();
    m3dXFORM reference;
    // Each early exit comes before the first write to transform, so a false return leaves it as
    // the lower layers wrote it.
    if (!animation || !bone.bone || !bone.bone->SampleRangePose(*animation, -1.0f, false, reference))
        return false;
    m3dXFORM now;
    TreeBone(bone, now);
    m3dXFORM delta;
    now.CombineInverse(reference, delta);
    m3dXFORM added;
    delta.Combine(transform, added);
    transform.Blend(added, Weight(bone), transform);
    return true;
}

// Fetches the reference pose into kDelta and the current one into kNow, then overwrites kDelta
// bone by bone with the difference that ApplyBone reads.
bool animAUX_HIER_NOISE_LAYER::PrepareBones(const animPASS_CONTEXT&, const animPASS_CONTEXT&) const
{
    animBONE_SCRATCH& s = animBONE_SCRATCH::Get();
    const animBLEND_NODE& tree = *m_tree.GetRoot();
    if (!animTreeRotations(tree, *instance, true, s.rotations[kDelta]) ||
        !animTreeRotations(tree, *instance, false, s.rotations[kNow]))
        return false;
    for (int32_t i = 0; i < animBLEND_BONES; ++i)
        s.rotations[kDelta][i] = NoiseTimes(NoiseInverseOf(s.rotations[kDelta][i]), s.rotations[kNow][i]);
    return true;
}

bool animAUX_HIER_NOISE_LAYER::ApplyBone(const animBONE_CONTEXT& bone, m3dXFORM& transform) const
{
    const m3dQUAT& delta = animBONE_SCRATCH::Get().rotations[kDelta][bone.boneIndex];
    // With rotations about one axis, a reference of 10 degrees and a current 14 give a delta of 4;
    // at weight 0.5 the bone turns 2 degrees further.
    m3dQUAT::Slerp(transform.rot, NoiseTimes(transform.rot, delta), Weight(bone), transform.rot);
    transform.flags |= m3dXFORM_ROT;
    return true;
}

bool animAUX_ADD_NOISE_LAYER::PrepareBones(const animPASS_CONTEXT&, const animPASS_CONTEXT&) const
{
    animBONE_SCRATCH& s = animBONE_SCRATCH::Get();
    const animBLEND_NODE& tree = *m_tree.GetRoot();
    if (!animTreeRotations(tree, *instance, true, s.rotations[kDelta]) ||
        !animTreeRotations(tree, *instance, false, s.rotations[kNow]))
        return false;
    // Both poses go to model space before the difference is taken, since ApplyBone multiplies the
    // delta onto a model-space rotation.
    animLocalToModel(*instance, s.rotations[kDelta]);
    animLocalToModel(*instance, s.rotations[kNow]);
    for (int32_t i = 0; i < animBLEND_BONES; ++i)
        s.rotations[kDelta][i] = NoiseTimes(s.rotations[kNow][i], NoiseInverseOf(s.rotations[kDelta][i]));
    animSkeletonRotations(*instance, s.rotations[kSkeleton]);
    animLocalToModel(*instance, s.rotations[kSkeleton]);
    // Seeding with the skeleton gives the children of a bone this layer does not rewrite, such as
    // the root, a usable parent rotation.
    for (int32_t i = 0; i < animBLEND_BONES; ++i)
        s.rotations[kNoisePlaced][i] = s.rotations[kSkeleton][i];
    return true;
}

// Needs PrepareBones on the same thread first, and parents before children, because it reads what
// the parent's call stored in kNoisePlaced.
bool animAUX_ADD_NOISE_LAYER::ApplyBone(const animBONE_CONTEXT& bone, m3dXFORM& transform) const
{
    const int32_t parent = bone.bone ? animParentBone(*bone.bone) : -1;
    if (parent < 0)
        return false;
    animBONE_SCRATCH& s = animBONE_SCRATCH::Get();
    const int32_t i = bone.boneIndex;
    // Uses the skeleton's parent rotation rather than the placed one, so the parent's delta is not
    // counted twice.
    const m3dQUAT target =
        NoiseTimes(s.rotations[kDelta][i], NoiseTimes(s.rotations[kSkeleton][parent], transform.rot));
    m3dXFORM local;
    local.rot = NoiseTimes(NoiseInverseOf(s.rotations[kNoisePlaced][parent]), target);
    local.flags = m3dXFORM_ROT;
    transform.Blend(local, Weight(bone), transform);
    // Stores the full target, not the weighted blend, as the base for the children.
    s.rotations[kNoisePlaced][i] = target;
    return true;
}
