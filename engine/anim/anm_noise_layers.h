// The noise kinds of the auxiliary layer (anm_aux_layer.h): they add the
// difference between their tree's pose and its reference pose (the
// sequences' first frames) to what the layers below wrote, by the layer's
// weight w.
//
// animAUX_NOISE_LAYER ("AuxNoiseMultiStitch"), per bone: R = the bone's
// sample at the reference frame of the animation the tree heads to, E the
// tree's transform; delta = E x inverse(R), and the transform T becomes
// blend(T, delta x T, w) (translations added, rotations multiplied). A
// bone that animation does not animate, or a tree without one, is left.
//
// animAUX_HIER_NOISE_LAYER ("AuxHierNoiseMultiStitch"): before the walk
// D = inverse(R) x K per bone from the tree's local rotations at the
// reference (R) and now (K); a bone's rotation r becomes slerp(r, r x D, w),
// translation and scale kept.
//
// animAUX_ADD_NOISE_LAYER ("AuxAdditiveNoiseMultiStitch"): before the walk
// D = K x inverse(R) from the tree's model-space rotations, and S, P = the
// skeleton's model-space rotations now. A bone with parent p: target =
// D x (S[p] x its local rotation), local target = inverse(P[p]) x target,
// the transform blended towards it by w with the translation kept, and
// P = target for its children. A bone without a parent is left.
//
// The arrays live in the calling thread's bone scratch (anm_bone_scratch.h).
#pragma once

#include "engine/anim/anm_aux_layer.h"

class animAUX_NOISE_LAYER final : public animAUX_LAYER {
public:
    animAUX_NOISE_LAYER() : animAUX_LAYER(animLAYER_KIND::AUX_NOISE_MULTI_STITCH) {}
    bool ApplyBone(const animBONE_CONTEXT& bone, m3dXFORM& transform) const override;
};

class animAUX_HIER_NOISE_LAYER final : public animAUX_LAYER {
public:
    animAUX_HIER_NOISE_LAYER() : animAUX_LAYER(animLAYER_KIND::AUX_HIER_NOISE_MULTI_STITCH) {}
    bool PrepareBones(const animPASS_CONTEXT& context, const animPASS_CONTEXT& reference) const override;
    bool ApplyBone(const animBONE_CONTEXT& bone, m3dXFORM& transform) const override;
    // The bones take the tree's rotations worked out before the walk.
    bool UsesTreeBones() const override { return false; }
};

class animAUX_ADD_NOISE_LAYER final : public animAUX_LAYER {
public:
    animAUX_ADD_NOISE_LAYER() : animAUX_LAYER(animLAYER_KIND::AUX_ADDITIVE_NOISE_MULTI_STITCH) {}
    bool PrepareBones(const animPASS_CONTEXT& context, const animPASS_CONTEXT& reference) const override;
    bool ApplyBone(const animBONE_CONTEXT& bone, m3dXFORM& transform) const override;
    // The bones take the tree's rotations worked out before the walk.
    bool UsesTreeBones() const override { return false; }
};
