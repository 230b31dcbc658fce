// The auxiliary blend-tree layer, animAUX_LAYER ("AuxMultiStitch"), the
// base of the noise and model-space kinds (anm_noise_layers.h,
// anm_wcs_layers.h): a tree (anm_main_layer.h) blended over what the
// layers below wrote by its weight fader.
//
// A layer starts disabled with its fader off. A play command enables it
// and fades it in (over the command's blend time when it gives one, else
// the set's transition from none into the sequence, else the fader's
// default); the fade-out commands fade it out. Each update of an enabled
// layer runs the tree; when the sequence has ended or stopped and nothing
// else is asked for, the fader fades out from it and the root holds still;
// a fader that is off reports the layer finished (animLAYER_RESULT_FINISHED),
// and the refresh change that answers it disables the layer. Then the
// fader advances.
//
// The bone operation blends the bone's transform towards the tree's by w,
// the larger of the pass's weight and the fader's.
//
// Commands reach the layer itself, then its tree, then its fader. The
// saved state is the disabled byte (values of 2 or more are not taken),
// the tree's (anm_main_layer.h), then the fader's weight and elapsed time.
#pragma once

#include <cstdint>

#include "engine/anim/anm_main_layer.h"

class animAUX_LAYER : public animTREE_LAYER {
public:
    animAUX_LAYER() : animAUX_LAYER(animLAYER_KIND::AUX_MULTI_STITCH) {}

    bool ApplyBone(const animBONE_CONTEXT& bone, m3dXFORM& transform) const override;
    // This kind's bones blend four at a time (animBlendRun); the kinds
    // derived from it apply theirs one by one.
    void ApplyBones(const animBONE_CONTEXT* bones, const m3dXFORM* tree, m3dXFORM* transforms, uint8_t* applied,
                    int32_t count) const override;
    bool ReadsBone() const override { return true; }
    bool IsEnabled() const override { return disabled == 0; }
    int32_t IsAuxiliary() const override { return 1; }
    void UpdateStep(const objBODY_STEP& step, uint32_t& result) override;
    void ApplyChange(const objBODY_SET_CHANGE& change, uint32_t& result) override;
    // The fader's weight first, then as the main kinds.
    void Visit(animLAYER_VISITOR& visitor) const override;
    void WriteState(fioFILE& file) const override;
    bool ReadState(fioFILE& file) override;

    // The bone's weight: the larger of the pass's and the fader's.
    float Weight(const animBONE_CONTEXT& bone) const { return bone.weight > fader.weight ? bone.weight : fader.weight; }
    // transform blended towards the tree's transform by Weight.
    void BlendPlain(const animBONE_CONTEXT& bone, m3dXFORM& transform) const;

    int32_t disabled = 1;

protected:
    explicit animAUX_LAYER(animLAYER_KIND kind) : animTREE_LAYER(kind) {}
};

// Fills the handler list of the auxiliary layers' own commands and the
// fader's; animInit calls it once.
void animRegisterAuxLayerHandlers();
