// The pose-controller layer: holds one captured pose and blends the
// objects it drives from it back to what the other layers produce.
//
// A pose capture copies the current local transform of every driven
// object into the pose buffer (one slot per animation channel, 0-149),
// sets the weight to 1 and fades it out over the default blend time; each
// pass blends every driven object towards its captured transform by the
// current weight. When the weight has faded out the update reports the
// layer finished (result bit 2) and the layer-done command that follows
// makes it inactive. The layer plays no sequences.
//
// Commands reach the layer's control, body and fader through their
// message maps (anm_layer_msgmap.h), filled by animInit.
//
// Runs on the thread that updates its instance.
#pragma once

#include <cstdint>

#include "engine/anim/anm_layer_node.h"
#include "engine/anim/anm_layer_runtime.h"

class animPOSE_LAYER;
struct animPOSE_BODY;

// The layer's control: active (0) or inactive (1).
struct animPOSE_CONTROL {
    int32_t state = 1;
    animPOSE_LAYER* layer = nullptr;
};

// The layer's body: the captured pose.
struct animPOSE_BODY {
    animPOSE_LAYER* layer = nullptr;
    dsVECTOR<m3dXFORM> pose;   // animLAYER_SLOTS records, by channel
};

class animPOSE_LAYER final : public animLAYER_RUNTIME {
public:
    animPOSE_LAYER();

    // The three evaluation passes (animPASS_..., any other kind walks as
    // animPASS_ALL). Nothing while inactive.
    void RunPass(int32_t passKind, animPASS_CONTEXT& context);
    // Writes the first root into the context (the source stays).
    void RootReport(animPASS_CONTEXT& context) const { context.firstRoot = nodes.FirstRoot(); }
    // The fader's source blend.
    bool BlendSource(const animPASS_CONTEXT& context, m3dXFORM& record) const
    {
        return fader.BlendSource(context, record);
    }
    // Record blended towards the pose slot of object's channel by the
    // current weight (unchanged outside 0-149).
    void BlendCaptured(const m3dOBJECT& object, m3dXFORM& record) const;
    void ReportWeight(animWEIGHT_VISITOR& visitor) const { fader.ReportWeight(visitor); }
    // The layer node of this layer; null when memory runs out.
    animLAYER_BLEND_NODE* CreateLayerNode(int32_t argument) { return animCreateLayerNode(argument, nodes, *this); }

    bool IsActive() const { return control.state == 0; }

    // The base part interface: the active test, the update, the commands
    // and the saved state (state byte, weight, elapsed time).
    bool HasState() const override { return IsActive(); }
    void UpdateStep(const objBODY_STEP& step, uint32_t& result) override;
    void ApplyChange(const objBODY_SET_CHANGE& change, uint32_t& result) override;
    // The set's pose passes: all, skeleton (the second pass) and pose (all
    // but the second pass); the report is the first root.
    void PosePassAll(objINSTANCE*, animPASS_CONTEXT& context, const animPASS_CONTEXT&) override
    {
        RunPass(animPASS_ALL, context);
    }
    void PosePassSkeleton(objINSTANCE*, animPASS_CONTEXT& context, const animPASS_CONTEXT&) override
    {
        RunPass(animPASS_SECOND, context);
    }
    void PosePassOnly(objINSTANCE*, animPASS_CONTEXT& context, const animPASS_CONTEXT&) override
    {
        RunPass(animPASS_FIRST, context);
    }
    void ReportPass(animPASS_CONTEXT& context) const override { RootReport(context); }
    void WriteState(fioFILE& file) const override;
    bool ReadState(fioFILE& file) override;

    animPOSE_CONTROL control;
    animPOSE_BODY body;
};

// Fills the message maps of the pose layer's control and body and of the
// weight fader; animInit calls it once.
void animRegisterPoseLayerHandlers();
