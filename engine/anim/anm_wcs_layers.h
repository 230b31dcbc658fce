// The model-space kinds of the auxiliary layer (anm_aux_layer.h): their
// tree gives model-space rotations, which win over what the bone's parent
// makes of the bone.
//
// animAUX_WCS_LAYER ("AuxWCSMultiStitch"): before the walk P = the
// skeleton's model-space rotations now (the pose of the layers below) and
// D = the tree's model-space rotations. Per bone with parent p: the local
// target inverse(P[p]) x D, the rotation slerped towards it by w, the
// translation kept; a bone without a parent is left. A bone driven in
// local space only (its entry flag animNODE_NO_ADDITIVE), or every bone
// while the fader has animFADER_PLAIN, blends as animAUX_LAYER does. Each
// bone's P becomes P[p] x its new rotation, so its children build on it.
//
// animAUX_WCS_ADD_LAYER ("AuxWCSAdditiveMultiStitch"): the model target is
// D x G, G = J x inverse(Q) the change of the layers below from their
// reference pose (J: the skeleton now, Q: the reference pass's tree at its
// sequences' first frames, in model space; without one G is none).
//
// The arrays live in the calling thread's bone scratch (anm_bone_scratch.h).
#pragma once

#include "engine/anim/anm_aux_layer.h"

class animAUX_WCS_LAYER : public animAUX_LAYER {
public:
    animAUX_WCS_LAYER() : animAUX_WCS_LAYER(animLAYER_KIND::AUX_WCS_MULTI_STITCH) {}
    bool PrepareBones(const animPASS_CONTEXT& context, const animPASS_CONTEXT& reference) const override;
    bool ApplyBone(const animBONE_CONTEXT& bone, m3dXFORM& transform) const override;
    // Most bones take the model-space rotations worked out before the
    // walk; the plain ones ask the tree themselves.
    bool UsesTreeBones() const override { return false; }

protected:
    explicit animAUX_WCS_LAYER(animLAYER_KIND kind) : animAUX_LAYER(kind) {}
    // The model-space rotation the tree asks for the bone.
    virtual m3dQUAT ModelTarget(int32_t bone) const;
};

class animAUX_WCS_ADD_LAYER final : public animAUX_WCS_LAYER {
public:
    animAUX_WCS_ADD_LAYER() : animAUX_WCS_LAYER(animLAYER_KIND::AUX_WCS_ADDITIVE_MULTI_STITCH) {}
    bool PrepareBones(const animPASS_CONTEXT& context, const animPASS_CONTEXT& reference) const override;

protected:
    m3dQUAT ModelTarget(int32_t bone) const override;
};
