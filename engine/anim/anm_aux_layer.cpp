// The auxiliary blend-tree layer: its update, bone blend, commands and
// saved state.
#include "engine/anim/anm_aux_layer.h"

#include "engine/anim/anm_blend_mix.h"
#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_layer_commands.h"
#include "engine/anim/anm_layer_msgmap.h"
#include "engine/fio/fio_file.h"

namespace {

animMSG_MAP<animAUX_LAYER>& AuxMap()
{
    static animMSG_MAP<animAUX_LAYER> map;
    return map;
}

animFADE_PARAMS Fade(const animAUX_LAYER& layer, const objBODY_KEY& handle, float blendTime)
{
    return {layer.GetBodySet(), handle, blendTime};
}

// UpdateStep returns before it advances the fader while disabled is set, so a fade-in that left it
// set would never move.
void Enable(animAUX_LAYER& layer, const objBODY_KEY& handle, float blendTime)
{
    layer.disabled = 0;
    layer.fader.FadeIn(Fade(layer, handle, blendTime));
}

// The casts in these handlers rely on the type id each is registered under; listed under another
// command's type, a handler would read the wrong object.
void AuxOnPlay(animAUX_LAYER& layer, const objBODY_SET_CHANGE& change, uint32_t&)
{
    Enable(layer, static_cast<const animCMD_PLAY&>(change).handle, -1.0f);
}

void AuxOnExtPlay(animAUX_LAYER& layer, const objBODY_SET_CHANGE& change, uint32_t&)
{
    const auto& play = static_cast<const animCMD_EXT_PLAY&>(change);
    Enable(layer, play.handle, play.blendTime);
}

void AuxOnFullPlay(animAUX_LAYER& layer, const objBODY_SET_CHANGE& change, uint32_t&)
{
    Enable(layer, static_cast<const animCMD_FULL_PLAY&>(change).request.target, -1.0f);
}

void OnFadeOut(animAUX_LAYER& layer, const objBODY_SET_CHANGE&, uint32_t&)
{
    // The key {-1, -1} names no sequence. The layer stays enabled here, because the fade still
    // needs its updates to advance.
    layer.fader.FadeOut(Fade(layer, {-1, -1}, -1.0f));
}

void AuxOnTimedFadeOut(animAUX_LAYER& layer, const objBODY_SET_CHANGE& change, uint32_t&)
{
    layer.fader.FadeOut(Fade(layer, {-1, -1}, static_cast<const animCMD_TIMED_FADE_OUT&>(change).blendTime));
}

// The set's answer to a finished layer: a faded-out layer is disabled.
void OnRefresh(animAUX_LAYER& layer, const objBODY_SET_CHANGE&, uint32_t&)
{
    // A play command may have started the fader again since the layer reported itself finished;
    // such a layer stays enabled.
    if (layer.fader.IsOff())
        layer.disabled = 1;
}

}   // namespace

void animAUX_LAYER::BlendPlain(const animBONE_CONTEXT& bone, m3dXFORM& transform) const
{
    m3dXFORM own;
    TreeBone(bone, own);
    transform.Blend(own, Weight(bone), transform);
}

bool animAUX_LAYER::ApplyBone(const animBONE_CONTEXT& bone, m3dXFORM& transform) const
{
    BlendPlain(bone, transform);
    return true;
}

void animAUX_LAYER::ApplyBones(const animBONE_CONTEXT* bones, const m3dXFORM* tree, m3dXFORM* transforms,
                               uint8_t* applied, int32_t count) const
{
    // The pass gives every bone its weight, so all blend by one.
    if (Kind() != animLAYER_KIND::AUX_MULTI_STITCH || !tree || count <= 0) {
        // The derived kinds need their own bone operation, a null tree leaves the run nothing to
        // blend from, and with a count of 0 bones[0] must not be read.
        animTREE_LAYER::ApplyBones(bones, tree, transforms, applied, count);
        return;
    }
    animBlendRun(transforms, tree, count, Weight(bones[0]));
    for (int32_t i = 0; i < count; ++i)
        applied[i] = 1;
}

void animAUX_LAYER::UpdateStep(const objBODY_STEP& step, uint32_t& result)
{
    Sync();
    if (disabled)
        return;
    uint32_t flags = 0;
    m_tree.Update(step.dt, flags);
    const animSEQ_CURSOR* current = GetCurrentSeqState();
    const objBODY_KEY& asked = m_tree.request.record.sequence;
    // Asking for the current sequence counts as nothing new, so its end starts the fade-out;
    // asking for a different one holds the fade back. A cursor that is only paused counts as over
    // just when no sequence is asked for.
    const bool nothingElse = asked.index == -1 || (current && asked == current->handle);
    // Ended, or held still with nothing asked for.
    const bool over = !current || !current->IsBound() || (current->flags & animCURSOR_STOPPED) ||
                      ((current->flags & animCURSOR_PAUSED) && asked.index == -1);
    if (over && nothingElse) {
        fader.FadeOut(Fade(*this, current ? current->handle : objBODY_KEY{-1, -1}, -1.0f));
        if (m_tree.root)
            m_tree.root->SetPaused(true, false);
    }
    // Tested before the fader advances: a fade that ends in this step is reported finished by the
    // next update. The fading flag is also taken before the advance, so the step that ends the
    // fade still marks the pose dirty.
    if (fader.IsOff())
        result |= animLAYER_RESULT_FINISHED;
    const bool fading = fader.state == animWEIGHT_FADER::FADING_IN || fader.state == animWEIGHT_FADER::FADING_OUT;
    fader.Advance(step);
    if ((flags & 0x1) || fading || (m_tree.GetRoot() && !m_tree.GetRoot()->IsLeaf()))
        result |= objBODY_RESULT_DIRTY;
}

void animAUX_LAYER::ApplyChange(const objBODY_SET_CHANGE& change, uint32_t& result)
{
    // One change can act in all three maps. OnRefresh therefore sees the fader as it was before
    // the fader's own handlers run.
    AuxMap().Dispatch(*this, change, result);
    DispatchTree(change, result);
    animFaderMap().Dispatch(fader, change, result);
}

void animAUX_LAYER::Visit(animLAYER_VISITOR& visitor) const
{
    fader.ReportWeight(visitor);
    animTREE_LAYER::Visit(visitor);
}

void animAUX_LAYER::WriteState(fioFILE& file) const
{
    file.WriteU8(disabled & 0xFF);
    WriteTree(file);
    fader.WriteState(file);
}

bool animAUX_LAYER::ReadState(fioFILE& file)
{
    int32_t byte = 0;
    if (!file.ReadU8(byte))
        return false;
    // A byte such as 7 leaves disabled as it was, and reading goes on, so the tree and the fader
    // are still read from their places. A failure further on does not undo what was already read.
    if (byte < 2)
        disabled = byte;
    return ReadTree(file) && fader.ReadState(file);
}

void animRegisterAuxLayerHandlers()
{
    using FUNCTION = animMSG_HANDLER<animAUX_LAYER>::FUNCTION;
    const struct {
        int16_t type;
        FUNCTION function;
    } handlers[] = {
        {animMsgTypeId<animCMD_PLAY>(), AuxOnPlay},
        {animMsgTypeId<animCMD_EXT_PLAY>(), AuxOnExtPlay},
        {animMsgTypeId<animCMD_FULL_PLAY>(), AuxOnFullPlay},
        {animMsgTypeId<animCMD_LAYER_FADE_OUT>(), OnFadeOut},
        {animMsgTypeId<animCMD_TIMED_FADE_OUT>(), AuxOnTimedFadeOut},
        {animMsgTypeId<objBODY_REFRESH_CHANGE>(), OnRefresh},
    };
    // ApplyChange finds these handlers in the same map, so this must run before the first command
    // is sent to a layer.
    for (const auto& h : handlers)
        AuxMap().Register(h.type, h.function);
    animRegisterFaderHandlers();
}
