// The pose-controller layer: the passes, the capture, the control's
// commands, the update and the saved state.
#include "engine/anim/anm_pose_layer.h"

#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_layer_commands.h"
#include "engine/anim/anm_layer_desc.h"
#include "engine/fio/fio_file.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"

namespace {

// A channel's slot, or null outside the buffer.
template <class BUFFER>
auto SlotOf(BUFFER& pose, int32_t channel) -> decltype(&pose[0])
{
    // Callers treat null as "skip this object", so a node id below 0 or at animLAYER_SLOTS and
    // above never touches the buffer.
    return channel >= 0 && channel < animLAYER_SLOTS ? &pose[channel] : nullptr;
}

animFADE_PARAMS FadeParams(const animPOSE_LAYER& layer, const objBODY_KEY& handle, float blendTime)
{
    return {layer.instance ? anmGetBodySet(layer.instance) : nullptr, handle, blendTime};
}

animMSG_MAP<animPOSE_CONTROL>& ControlMap()
{
    // Built on the first call, so the map exists whenever registration or a dispatch reaches it,
    // whatever the order of static initialisation.
    static animMSG_MAP<animPOSE_CONTROL> map;
    return map;
}

animMSG_MAP<animPOSE_BODY>& BodyMap()
{
    static animMSG_MAP<animPOSE_BODY> map;
    return map;
}

using CONTROL_FN = animMSG_HANDLER<animPOSE_CONTROL>::FUNCTION;

// Touches only the state. The weight is left to the fade that each caller starts right after.
void Activate(animPOSE_CONTROL& c) { c.state = 0; }

void FadeInNoHandle(animPOSE_CONTROL& c, const objBODY_SET_CHANGE&, uint32_t&)
{
    Activate(c);
    c.layer->fader.FadeIn(FadeParams(*c.layer, {-1, -1}, -1.0f));
}

void FadeOutIfActive(animPOSE_CONTROL& c, const objBODY_SET_CHANGE&, uint32_t&)
{
    // State 0 is the active one. An inactive layer ignores the command, so this handler starts no
    // fade on it.
    if (c.state == 0)
        c.layer->fader.FadeOut(FadeParams(*c.layer, {-1, -1}, -1.0f));
}

void PoseOnExtPlay(animPOSE_CONTROL& c, const objBODY_SET_CHANGE& m, uint32_t&)
{
    const auto& cmd = static_cast<const animCMD_EXT_PLAY&>(m);
    // Read before the fade-in starts, because it picks the handle: the command's own when the
    // fader was off, {-1, -1} when a fade or a full weight was still in place.
    const bool wasOff = c.layer->fader.IsOff();
    Activate(c);
    c.layer->fader.FadeIn(FadeParams(*c.layer, wasOff ? cmd.handle : objBODY_KEY{-1, -1}, cmd.blendTime));
}

void OnCapture(animPOSE_CONTROL& c, const objBODY_SET_CHANGE&, uint32_t&)
{
    // This is the control's half of a capture. BodyCapture fills the pose buffer for the same
    // command, later in the same ApplyChange call.
    Activate(c);
    c.layer->fader.StartFullFadeOut(-1.0f);
}

// With state 1 IsActive turns false, so RunPass and UpdateStep return at once. The pose buffer
// keeps its contents.
void OnLayerDone(animPOSE_CONTROL& c, const objBODY_SET_CHANGE&, uint32_t&) { c.state = 1; }

void PoseOnTimedFadeOut(animPOSE_CONTROL& c, const objBODY_SET_CHANGE& m, uint32_t&)
{
    if (c.state == 0)
        c.layer->fader.FadeOut(FadeParams(*c.layer, {-1, -1}, static_cast<const animCMD_TIMED_FADE_OUT&>(m).blendTime));
}

void BodyCapture(animPOSE_BODY& b, const objBODY_SET_CHANGE& m, uint32_t&)
{
    const auto& cmd = static_cast<const animCMD_POSE_CAPTURE&>(m);
    const objINSTANCE* instance = b.layer->instance;
    if (!instance)
        return;
    animNODE_WALK walk;
    // The walk reads the layer's own node list, so it has to be set before Start.
    walk.nodes = &b.layer->nodes;
    // Records are stored by node id, not by visiting order. If two objects share a channel, the
    // one visited last stays in the slot.
    for (walk.Start(*instance, animNODE_FILTER::A, false); !walk.Done();
         walk.Next(*instance, animNODE_FILTER::A, false))
        if (m3dXFORM* slot = SlotOf(b.pose, walk.object->nodeId))
            *slot = animXformFromLocal(*walk.object, m3dXFORM_FULL);
    // The command may replace the captured transform of one object with a matrix. This comes after
    // the walk, which would otherwise overwrite the replacement. Without a matrix or a valid index
    // the walked pose stands as captured.
    if (cmd.objectIndex < 0 || cmd.objectIndex >= instance->GetObjectCount() || !cmd.matrix)
        return;
    if (m3dOBJECT* object = instance->GetObject(cmd.objectIndex))
        if (m3dXFORM* slot = SlotOf(b.pose, object->nodeId)) {
            slot->FromMatrix(*cmd.matrix, m3dXFORM_FULL);
            slot->weight = 1.0f;
        }
}

}   // namespace

// --- layer ---------------------------------------------------------------------------------

animPOSE_LAYER::animPOSE_LAYER() : animLAYER_RUNTIME(animLAYER_KIND::POSE_CONTROLLER)
{
    // Handlers receive only the control or the body, and reach the fader, the nodes and the
    // instance through these back pointers. They must be set before the first command is
    // dispatched.
    control.layer = this;
    body.layer = this;
    // SlotOf checks channels against animLAYER_SLOTS and not against the vector's count, so the
    // buffer must keep this size.
    body.pose.Resize(animLAYER_SLOTS);
}

void animPOSE_LAYER::BlendCaptured(const m3dOBJECT& object, m3dXFORM& record) const
{
    // The record is both input and output of the blend. A channel without a slot leaves it as the
    // source blend made it.
    if (const m3dXFORM* slot = SlotOf(body.pose, object.nodeId))
        record.Blend(*slot, fader.weight, record);
}

void animPOSE_LAYER::RunPass(int32_t passKind, animPASS_CONTEXT& context)
{
    if (!IsActive() || !instance)
        return;
    const animNODE_FILTER filter = animPassFilter(passKind);
    const bool passOver = animPassOver(passKind);
    animNODE_WALK walk;
    walk.nodes = &nodes;
    for (walk.Start(*instance, filter, passOver); !walk.Done(); walk.Next(*instance, filter, passOver)) {
        m3dOBJECT& object = *walk.object;
        context.object = walk.object;
        context.entryObject = walk.entryObject;
        context.entryFlags = walk.entryFlags;
        // Each object starts from its present local position and rotation, so the blends below
        // work on what is already in the object.
        m3dXFORM record = animXformFromLocal(object, m3dXFORM_POS | m3dXFORM_ROT);
        // Without a source the source blend changes nothing and the
        // captured pose is still blended in.
        BlendSource(context, record);
        BlendCaptured(object, record);
        animXformToLocal(object, record);
        // Done after the blended record is written, so that only the position is replaced. Row 3
        // of the matrix holds the translation, and the blended rotation in rows 0 to 2 stays.
        if ((object.hideFlags & animOBJ_KEEP_ENTRY_POS) && walk.entryObject) {
            const m3dMATR& entry = walk.entryObject->AllocLocalMatrix();
            m3dMATR& local = object.AllocLocalMatrix();
            for (int i = 0; i < 3; ++i)
                local.m[3][i] = entry.m[3][i];
        }
        // The flag is read by the next walk.Next, which then passes over the objects below this
        // one.
        if (animNodeFinish(object, record))
            walk.skipSubtree = true;
    }
}

void animPOSE_LAYER::UpdateStep(const objBODY_STEP& step, uint32_t& result)
{
    if (!IsActive())
        return;
    // Tested before the fader advances, so the report describes the state left by the previous
    // step. It is repeated on each update until the layer-done command sets the state to 1.
    if (fader.IsOff())
        result |= animLAYER_RESULT_FINISHED;
    fader.Advance(step);
}

void animPOSE_LAYER::ApplyChange(const objBODY_SET_CHANGE& change, uint32_t& result)
{
    // One command may have a handler in each of the three maps. For a capture the control starts
    // the fade first and the body then fills the buffer, both before this call returns.
    ControlMap().Dispatch(control, change, result);
    BodyMap().Dispatch(body, change, result);
    animFaderMap().Dispatch(fader, change, result);
}

void animPOSE_LAYER::WriteState(fioFILE& file) const
{
    // The order, state byte then fader, must match ReadState. The captured pose is not part of the
    // saved state.
    file.WriteU8(control.state & 0xFF);
    fader.WriteState(file);
}

bool animPOSE_LAYER::ReadState(fioFILE& file)
{
    int32_t state = 0;
    if (!file.ReadU8(state))
        return false;
    // Another byte value leaves the present state alone, and reading still goes on, so the fader's
    // data is taken from the right place in the file.
    if (state == 0 || state == 1)
        control.state = state;
    return fader.ReadState(file);
}

void animRegisterPoseLayerHandlers()
{
    const struct {
        int16_t type;
        CONTROL_FN function;
    } control[] = {
        // The layer check command changes nothing on this layer.
        {animMsgTypeId<animCMD_EXT_PLAY>(), PoseOnExtPlay},
        {animMsgTypeId<animCMD_STOP>(), FadeOutIfActive},
        {animMsgTypeId<animCMD_POSE_CAPTURE>(), OnCapture},
        {animMsgTypeId<animCMD_LAYER_FADE_OUT>(), FadeOutIfActive},
        {animMsgTypeId<animCMD_LAYER_DONE>(), OnLayerDone},
        {animMsgTypeId<animCMD_PLAY>(), FadeInNoHandle},
        {animMsgTypeId<animCMD_CINE_PLAY>(), FadeInNoHandle},
        {animMsgTypeId<animCMD_TIMED_FADE_OUT>(), PoseOnTimedFadeOut},
    };
    for (const auto& h : control)
        ControlMap().Register(h.type, h.function);
    // The capture command is registered twice, here for the body and above for the control, since
    // each does its own half.
    BodyMap().Register(animMsgTypeId<animCMD_POSE_CAPTURE>(), BodyCapture);
    animRegisterFaderHandlers();
}
