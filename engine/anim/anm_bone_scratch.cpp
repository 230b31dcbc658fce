// The per-thread bone scratch and the rotations the layers fill it with.
#include "engine/anim/anm_bone_scratch.h"

#include <algorithm>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"

namespace {

// The deepest skeleton the model-space walk follows (a damaged tree may loop).
constexpr int32_t kMaxBoneDepth = 1024;

bool InArrays(int32_t bone) { return bone >= 0 && bone < animBLEND_BONES; }

// Goes parent first: a parent's entry is already in model space when its children multiply onto
// it. An object without an entry is passed over, yet its children are still walked.
void ToModel(const m3dOBJECT& object, m3dQUAT* rotations, int32_t depth)
{
    if (depth > kMaxBoneDepth)
        return;
    if (InArrays(object.nodeIndex)) {
        const int32_t parent = animParentBone(object);
        if (parent >= 0)
            m3dQUAT::Mul(rotations[parent], rotations[object.nodeIndex], rotations[object.nodeIndex]);
    }
    for (const m3dOBJECT* child = object.firstChild; child; child = object.NextChild(child))
        ToModel(*child, rotations, depth + 1);
}

}   // namespace

animBONE_SCRATCH& animBONE_SCRATCH::Get()
{
    thread_local animBONE_SCRATCH scratch;
    return scratch;
}

int32_t animScratchBones(const objINSTANCE& instance) { return std::min(instance.GetObjectCount(), animBLEND_BONES); }

bool animTreeRotations(const animBLEND_NODE& tree, const objINSTANCE& instance, bool atReference, m3dQUAT* out)
{
    animROTATION_CONTEXT context;
    context.bones = instance.GetObjects();
    context.atReference = atReference;
    const int32_t count = animScratchBones(instance);
    // Entries past the covered bones are set before the evaluation, so they are identity even when
    // the function returns false.
    for (int32_t i = count; i < animBLEND_BONES; ++i)
        out[i].SetIdentity();
    return context.bones && tree.EvalRotations(context, out, count);
}

void animSkeletonRotations(const objINSTANCE& instance, m3dQUAT* out)
{
    const int32_t count = animScratchBones(instance);
    // Runs over the whole array rather than to count, so no entry keeps a value from an earlier
    // use of the buffer.
    for (int32_t i = 0; i < animBLEND_BONES; ++i) {
        const m3dOBJECT* bone = i < count ? instance.GetObject(i) : nullptr;
        if (bone && bone->localMatrix)
            out[i].SetFromMatrix(*bone->localMatrix);
        else
            out[i].SetIdentity();
    }
}

// A second call on the same array would apply the parents' rotations twice. Without a root object
// the array stays local.
void animLocalToModel(const objINSTANCE& instance, m3dQUAT* rotations)
{
    if (const m3dOBJECT* root = instance.GetRootObject())
        ToModel(*root, rotations, 0);
}

// Looks at the direct parent only: a bone below an object without an entry gets -1 and keeps its
// local rotation in ToModel.
int32_t animParentBone(const m3dOBJECT& object)
{
    const m3dOBJECT* parent = object.parent;
    return parent && InArrays(parent->nodeIndex) ? parent->nodeIndex : -1;
}
