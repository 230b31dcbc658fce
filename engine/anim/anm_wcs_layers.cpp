// The model-space kinds of the auxiliary layer.
#include "engine/anim/anm_wcs_layers.h"

#include "engine/anim/anm_bone_scratch.h"
#include "engine/obj/m3d_object.h"

namespace {

// The scratch arrays: the pose placed so far, the tree's model-space
// rotations, the change of the layers below.
enum : int32_t { kWcsPlaced = 0, kTree = 1, kBelow = 2 };

// The outer rotation goes on the left: a parent's model rotation times a child's local one gives
// the child's model rotation.
m3dQUAT WcsTimes(const m3dQUAT& a, const m3dQUAT& b)
{
    m3dQUAT r;
    m3dQUAT::Mul(a, b, r);
    return r;
}

m3dQUAT WcsInverseOf(const m3dQUAT& q)
{
    m3dQUAT r = q;
    r.Invert();
    return r;
}

}   // namespace

// Fills the shared scratch that ApplyBone reads, so it must run first. Both arrays are turned from
// local into model space; the placed one starts as the skeleton's present pose.
bool animAUX_WCS_LAYER::PrepareBones(const animPASS_CONTEXT&, const animPASS_CONTEXT&) const
{
    animBONE_SCRATCH& s = animBONE_SCRATCH::Get();
    if (!animTreeRotations(*m_tree.GetRoot(), *instance, false, s.rotations[kTree]))
        return false;
    animLocalToModel(*instance, s.rotations[kTree]);
    animSkeletonRotations(*instance, s.rotations[kWcsPlaced]);
    animLocalToModel(*instance, s.rotations[kWcsPlaced]);
    return true;
}

m3dQUAT animAUX_WCS_LAYER::ModelTarget(int32_t bone) const { return animBONE_SCRATCH::Get().rotations[kTree][bone]; }

// Parents must be applied before their children, because each bone reads its parent's placed
// rotation.
bool animAUX_WCS_LAYER::ApplyBone(const animBONE_CONTEXT& bone, m3dXFORM& transform) const
{
    const int32_t parent = bone.bone ? animParentBone(*bone.bone) : -1;
    const int32_t i = bone.boneIndex;
    animBONE_SCRATCH& s = animBONE_SCRATCH::Get();
    if ((bone.flags & animNODE_NO_ADDITIVE) || (fader.flags & animFADER_PLAIN)) {
        BlendPlain(bone, transform);
    } else {
        // A bone without a parent is left alone, and its placed entry keeps the prepared rotation
        // for its children.
        if (parent < 0) {
            transform.flags = 0;
            return false;
        }
        // Solves parent x local = target. With a shared axis, a parent placed at 30 degrees and a
        // target of 90 give a local 60.
        const m3dQUAT local = WcsTimes(WcsInverseOf(s.rotations[kWcsPlaced][parent]), ModelTarget(i));
        m3dQUAT::Slerp(transform.rot, local, Weight(bone), transform.rot);
        transform.flags |= m3dXFORM_ROT;
    }
    // Children build on the bone as it is placed now.
    s.rotations[kWcsPlaced][i] = parent >= 0 ? WcsTimes(s.rotations[kWcsPlaced][parent], transform.rot) : transform.rot;
    return true;
}

bool animAUX_WCS_ADD_LAYER::PrepareBones(const animPASS_CONTEXT& context, const animPASS_CONTEXT& reference) const
{
    if (!animAUX_WCS_LAYER::PrepareBones(context, reference))
        return false;
    animBONE_SCRATCH& s = animBONE_SCRATCH::Get();
    // G = J x inverse(Q); J is the skeleton now, as placed before the walk.
    if (!reference.tree || !animTreeRotations(*reference.tree, *instance, true, s.rotations[kBelow])) {
        // Identity makes ModelTarget return the tree's own rotation, as in the base layer.
        for (m3dQUAT& g : s.rotations[kBelow])
            g.SetIdentity();
        return true;
    }
    animLocalToModel(*instance, s.rotations[kBelow]);
    // With a shared axis, a skeleton at 50 degrees over a reference of 20 leaves a change of 30,
    // which ModelTarget combines with the tree's rotation.
    for (int32_t i = 0; i < animBLEND_BONES; ++i)
        s.rotations[kBelow][i] = WcsTimes(s.rotations[kWcsPlaced][i], WcsInverseOf(s.rotations[kBelow][i]));
    return true;
}

m3dQUAT animAUX_WCS_ADD_LAYER::ModelTarget(int32_t bone) const
{
    const animBONE_SCRATCH& s = animBONE_SCRATCH::Get();
    return WcsTimes(s.rotations[kTree][bone], s.rotations[kBelow][bone]);
}
