// The weight fader: fades, the advance, the weight report, the saved
// state and the source blend.
#include "engine/anim/anm_weight_fader.h"

#include <algorithm>
#include <atomic>

#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_layer_commands.h"
#include "engine/anim/anm_layer_node.h"
#include "engine/fio/fio_file.h"
#include "engine/obj/m3d_anim_sample.h"

namespace {

// The flag guards no other data, so relaxed order is enough. A fade reads it once, when it starts;
// flipping it leaves running fades with the time they have.
std::atomic<bool> gNoBlend{false};

}   // namespace

void animSetNoBlend(bool on) { gNoBlend.store(on, std::memory_order_relaxed); }

// An asked-for time, 0 included, skips the transition table. The no-blend switch is applied last,
// so it also overrides an explicit time.
float animWEIGHT_FADER::ChooseTime(const animFADE_PARAMS& params, bool out) const
{
    float time = params.blendTime;
    if (time < 0.0f) {
        objBODY_TRANSITION transition;
        // The transition between no sequence (the table's last state) and
        // the handle's sequence.
        const objBODY_KEY none{-1, -1};
        if (params.manager && params.handle.index >= 0 &&
            params.manager->GetTransition(out ? params.handle : none, out ? none : params.handle, transition))
            time = transition.cell.time;
        else
            time = defaultBlendTime;
    }
    return gNoBlend.load(std::memory_order_relaxed) ? 0.0f : time;
}

void animWEIGHT_FADER::FadeIn(const animFADE_PARAMS& params)
{
    if (state == ON || state == FADING_IN)
        return;
    blendTime = ChooseTime(params, false);
    if (state == OFF)
        weight = 0.0f;
    // A fade in that interrupts a fade out keeps its weight: with target 1, weight 0.25 and
    // blendTime 0.2, 0.15 s remain and elapsed starts at 0.05, which Advance turns back into 0.25.
    // A weight already above the target gives a negative remainder and is on at once, as is a
    // target of 0.
    const float remaining = target > 0.0f ? blendTime * (1.0f - weight / target) : 0.0f;
    elapsed = blendTime - remaining;
    if (remaining < kEpsilon) {
        weight = target;
        elapsed = 0.0f;
        state = ON;
        return;
    }
    state = FADING_IN;
}

void animWEIGHT_FADER::FadeOut(const animFADE_PARAMS& params)
{
    if (state == OFF || state == FADING_OUT)
        return;
    blendTime = ChooseTime(params, true);
    if (state == ON)
        weight = target;
    if (blendTime < kEpsilon) {
        weight = 0.0f;
        elapsed = 0.0f;
        state = OFF;
        return;
    }
    // Continue from the current weight on the line from the target to 0.
    elapsed = target > 0.0f ? blendTime * (1.0f - std::min(weight / target, 1.0f)) : 0.0f;
    state = FADING_OUT;
}

// A time of 0 still leaves the fader fading out at weight 1; the next CheckDone or Advance ends
// it.
void animWEIGHT_FADER::StartFullFadeOut(float time)
{
    blendTime = time < 0.0f ? defaultBlendTime : time;
    if (gNoBlend.load(std::memory_order_relaxed))
        blendTime = 0.0f;
    weight = 1.0f;
    elapsed = 0.0f;
    state = FADING_OUT;
}

void animWEIGHT_FADER::Finish()
{
    elapsed = 0.0f;
    if (state == FADING_IN) {
        weight = target;
        state = ON;
    } else {
        weight = 0.0f;
        state = OFF;
    }
}

void animWEIGHT_FADER::CheckDone()
{
    if ((state == FADING_IN || state == FADING_OUT) && elapsed > blendTime - kEpsilon)
        Finish();
}

void animWEIGHT_FADER::Advance(const objBODY_STEP& step)
{
    if (state != FADING_IN && state != FADING_OUT)
        return;
    elapsed += step.dt;
    if (elapsed > blendTime - kEpsilon) {
        Finish();
        return;
    }
    // A blend time of 0 has ended in the test above, so this does not divide by 0.
    const float t = elapsed / blendTime;
    weight = state == FADING_IN ? target * t : target * (1.0f - t);
}

void animWEIGHT_FADER::ReportWeight(animWEIGHT_VISITOR& visitor) const
{
    if (state != OFF)
        visitor.AddWeight(weight);
    visitor.active = state == ON || state == FADING_IN ? 1 : 0;
}

void animWEIGHT_FADER::WriteState(fioFILE& file) const
{
    file.WriteSwapped(&weight, 4, 4);
    file.WriteSwapped(&elapsed, 4, 4);
}

// The members change only once both floats are read, so a short read leaves the fader as it was.
// The state and the blend time are not part of the saved data.
bool animWEIGHT_FADER::ReadState(fioFILE& file)
{
    float values[2];
    if (file.Read(values, 8, 4) != 8)
        return false;
    weight = values[0];
    elapsed = values[1];
    return true;
}

bool animWEIGHT_FADER::BlendSource(const animPASS_CONTEXT& context, m3dXFORM& record) const
{
    if (!context.source)
        return false;
    m3dXFORM from;   // empty: the source fills what it has
    context.source->GetTransform(context, from);
    // The larger weight wins: 0.3 in the context and 0.8 in the fader blend with 0.8.
    record.Blend(from, std::max(context.weight, weight), record);
    return true;
}

// A weight left standing here does not reach a later fade, since FadeIn clears it when it starts
// from off.
void animWEIGHT_FADER::OnLayerDone()
{
    state = OFF;
    elapsed = 0.0f;
    if (blendTime > kEpsilon)
        weight = 0.0f;
}

animMSG_MAP<animWEIGHT_FADER>& animFaderMap()
{
    // Built on first use, so handlers can be registered whatever the order of start-up.
    static animMSG_MAP<animWEIGHT_FADER> map;
    return map;
}

void animRegisterFaderHandlers()
{
    animFaderMap().Register(animMsgTypeId<animCMD_LAYER_DONE>(),
                            [](animWEIGHT_FADER& fader, const objBODY_SET_CHANGE&, uint32_t&) { fader.OnLayerDone(); });
}
