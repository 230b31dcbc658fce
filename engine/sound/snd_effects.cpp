// Timed effects: their controllers, curves and fades (snd_effects.h).
#include "engine/sound/snd_effects.h"

#include <cmath>

#include "engine/ps/ps_array.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_section_iter.h"
#include "engine/sound/snd_config.h"
#include "engine/sound/snd_system_kit.h"

namespace snd {

namespace {

dsSTRID TimeId()
{
    static const dsSTRID id("time");
    return id;
}

dsSTRID StopTimeId()
{
    static const dsSTRID id("stop_time");
    return id;
}

}   // namespace

// The array holds each pair as output first, then input: {-20, 0, 0, 500} gives the points (input
// 0, output -20) and (input 500, output 0). A single number leaves points empty and serves as the
// constant. The inputs are kept in the order written, and CurveAt relies on them ascending.
bool EFFECT_CONTROLLER::Read(const psSECTION& section)
{
    psARRAY value;
    if (!section.ReadArray("value", value) || value.Count() == 0)
        return false;
    control = section.GetStrIdDef("control", dsSTRID());
    constant = value.GetFloat(0, 0.0f);
    points.clear();
    const int count = value.Count();
    if (count >= 2) {
        // Every output needs its input, so an odd count above one, such as three numbers, is
        // refused.
        if (count % 2 != 0)
            return false;
        for (int i = 0; i < count / 2; ++i)
            points.push_back({value.GetFloat(2 * i + 1, 0.0f), value.GetFloat(2 * i, 0.0f)});
    }
    // NaN or infinity in the data is refused here, before it can reach the interpolation or the
    // fade lengths.
    for (const POINT& p : points)
        if (!std::isfinite(p.input) || !std::isfinite(p.output))
            return false;
    return std::isfinite(constant);
}

// Interpolates linearly between the two points around x and holds the end outputs outside them.
// With the points (0, -20) and (500, 0), x = 125 gives t = 0.25 and so -15.
float EFFECT_CONTROLLER::CurveAt(float x) const
{
    if (points.empty())
        return constant;
    // Written as a negation so that a NaN x also ends here, with the first output.
    if (!(x >= points[0].input))
        return points[0].output;
    for (size_t i = 1; i < points.size(); ++i) {
        // The first point at or beyond x closes the segment; an x exactly on a point gives t = 1
        // and so that point's output.
        if (points[i].input < x)
            continue;
        const POINT& a = points[i - 1];
        const POINT& b = points[i];
        const float span = b.input - a.input;
        // Two first points with the same input make a jump: the span is 0, and t = 1 picks the
        // second output without dividing by zero.
        float t = span > 0.0f ? (x - a.input) / span : 1.0f;
        t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
        return a.output + (b.output - a.output) * t;
    }
    return points.back().output;
}

void EFFECT_CONTROLLER::Evaluate(SYSTEM& system, float x) { Apply(system, CurveAt(x)); }

bool VOLUME_PITCH_EFFECT_CONTROLLER::Read(const psSECTION& section)
{
    if (!EFFECT_CONTROLLER::Read(section))
        return false;
    target = section.GetStrIdDef("name", dsSTRID());
    return !target.IsEmpty();
}

void VOLUME_PITCH_EFFECT_CONTROLLER::Apply(SYSTEM& system, float value)
{
    // The volume curve is in decibels and becomes a linear factor: 0 gives 1, -20 gives 0.1. Pitch
    // is passed on as it is.
    if (volumeMode)
        system.SetCategoryVolume(target, std::pow(10.0f, 0.05f * value));
    else
        system.SetCategoryPitch(target, value);
}

bool DSP_PARAM_EFFECT_CONTROLLER::Read(const psSECTION& section)
{
    if (!EFFECT_CONTROLLER::Read(section))
        return false;
    tag = section.GetStrIdDef("tag", dsSTRID());
    param = section.GetStrIdDef("param", dsSTRID());
    return !tag.IsEmpty() && !param.IsEmpty();
}

// Several controllers may drive parameters of one tag; listing it once makes EnableEffectDsps
// switch it once per call.
void DSP_PARAM_EFFECT_CONTROLLER::Register(TIMED_EFFECT& effect)
{
    for (dsSTRID known : effect.dspTags)
        if (known == tag)
            return;
    effect.dspTags.Push(tag);
}

void DSP_PARAM_EFFECT_CONTROLLER::Apply(SYSTEM& system, float value) { system.SetDspParam(tag, param.GetStr(), value); }

// The pointer leads into the vector's own storage, so take it anew after anything that adds to
// values.
float* TIMED_EFFECT::Value(dsSTRID control)
{
    for (CONTROL_VALUE& v : values)
        if (v.id == control)
            return &v.value;
    return nullptr;
}

// Gives up at the first subsection with a missing or unknown type, which leaves the effect partly
// filled; LoadEffects then discards it.
bool ReadEffect(dsSTRID name, const psSECTION& section, TIMED_EFFECT* effect)
{
    if (name.IsEmpty())
        return false;
    effect->id = name;
    effect->fadeIn = effect->fadeOut = 0;
    for (psSECTION_ITERATOR it(section, PS_KIND_SECTION); !it.IsEnd(); it.Next()) {
        const psSECTION sub = it.GetSection();
        const dsSTRING type = sub.GetStringDef("type", dsSTRING());
        if (type.IsEmpty())
            return false;
        std::unique_ptr<EFFECT_CONTROLLER> controller;
        if (type == "volume")
            controller = std::make_unique<VOLUME_PITCH_EFFECT_CONTROLLER>(true);
        else if (type == "pitch")
            controller = std::make_unique<VOLUME_PITCH_EFFECT_CONTROLLER>(false);
        else if (type == "dsp")
            controller = std::make_unique<DSP_PARAM_EFFECT_CONTROLLER>();
        else
            return false;
        if (!controller->Read(sub))
            continue;
        // Controllers with the same control share one slot, which starts at 0.
        if (!controller->control.IsEmpty() && !effect->Value(controller->control))
            effect->values.Push({controller->control, 0.0f});
        // The input is cut to whole milliseconds, and since both lengths start at 0, a last input
        // below 1 leaves no fade.
        if (!controller->points.empty()) {
            const int32_t last = int32_t(controller->points.back().input);
            if (controller->control == TimeId() && last > effect->fadeIn)
                effect->fadeIn = last;
            if (controller->control == StopTimeId() && last > effect->fadeOut)
                effect->fadeOut = last;
        }
        // Registering must come before the move, which leaves controller empty.
        controller->Register(*effect);
        effect->controllers.push_back(std::move(controller));
    }
    return true;
}

// ---- the system's effects

bool SYSTEM_KIT::LoadEffects(const CONFIG& config)
{
    dsLOCK_GUARD guard(&m_effectsLock);
    m_effects.clear();
    m_effects.reserve(8);
    // A configuration without the list is no failure: it just leaves no effects.
    if (config.effectsList.IsNull())
        return true;
    for (psSECTION_ITERATOR it(config.effectsList, PS_KIND_SECTION); !it.IsEnd(); it.Next()) {
        auto effect = std::make_unique<TIMED_EFFECT>();
        if (ReadEffect(it.GetKeyName(), it.GetSection(), effect.get()))
            m_effects.push_back(std::move(effect));
    }
    return true;
}

// Takes no lock: the callers hold m_effectsLock, and the pointer is good only while they do, since
// LoadEffects destroys the effects. Of two effects with one id the first is found.
TIMED_EFFECT* SYSTEM_KIT::FindEffect(dsSTRID id)
{
    for (auto& effect : m_effects)
        if (effect->id == id)
            return effect.get();
    return nullptr;
}

void SYSTEM_KIT::ApplyControl(TIMED_EFFECT& effect, dsSTRID control, float value)
{
    for (auto& controller : effect.controllers)
        if (controller->control == control)
            controller->Evaluate(*this, value);
}

void SYSTEM_KIT::EnableEffectDsps(TIMED_EFFECT& effect, bool enable)
{
    for (dsSTRID tag : effect.dspTags)
        EnableDsp(tag, enable);
}

// The control values stay as they are; only the flags and the DSPs are reset.
void SYSTEM_KIT::Deactivate(TIMED_EFFECT& effect)
{
    effect.flags &= ~(EFFECT_ACTIVE | EFFECT_FADING_IN | EFFECT_FADING_OUT);
    EnableEffectDsps(effect, false);
}

// Both directions move startTime into the past by the mirrored part, so that UpdateEffects goes on
// from there without knowing of the reversal. For example, with fadeIn 1000 and fadeOut 500, a
// start at stop_time 200 gives a = (1 - 0.4) * 1000 = 600, and the fade-in runs on from 600 ms.
void SYSTEM_KIT::ActivateEffect(dsSTRID id, bool start)
{
    dsLOCK_GUARD guard(&m_effectsLock);
    TIMED_EFFECT* effect = FindEffect(id);
    if (!effect)
        return;
    const uint64_t now = Now();
    if (start) {
        // 1, 2. A start during the fade-out goes on from the level reached.
        double a = 0.0;
        if ((effect->flags & EFFECT_ACTIVE) && (effect->flags & EFFECT_FADING_OUT)) {
            const float* stopTime = effect->Value(StopTimeId());
            if (effect->fadeOut > 0 && stopTime)
                a = (1.0 - double(*stopTime) / effect->fadeOut) * effect->fadeIn;
            effect->flags &= ~EFFECT_FADING_OUT;
        }
        // SetEffectControl can write a stop time beyond the fade, which makes a negative, and a
        // negative value must not be converted to unsigned.
        a = a < 0.0 ? 0.0 : a;
        effect->startTime = now - uint64_t(a);
        if (float* time = effect->Value(TimeId()))
            *time = float(int64_t(a));
        // 3 to 5.
        for (const TIMED_EFFECT::CONTROL_VALUE& v : effect->values)
            if (v.id != StopTimeId())
                ApplyControl(*effect, v.id, v.value);
        // The control values have been applied by now, before the DSPs are switched on.
        EnableEffectDsps(*effect, true);
        effect->flags |= EFFECT_ACTIVE;
        // Without a fade-in the effect is active at once, and UpdateEffects passes it by.
        if (effect->fadeIn > 0)
            effect->flags |= EFFECT_FADING_IN;
        return;
    }
    if (!(effect->flags & EFFECT_ACTIVE))
        return;
    // 1, 2. A stop during the fade-in starts the fade-out where it matches.
    double a = 0.0;
    // With fadeIn 1000 and fadeOut 500, a stop at time 250 gives a = 0.75 * 500 = 375, leaving 125
    // ms of fade-out.
    if (effect->flags & EFFECT_FADING_IN) {
        const float* time = effect->Value(TimeId());
        if (effect->fadeIn > 0 && time)
            a = (1.0 - double(*time) / effect->fadeIn) * effect->fadeOut;
        effect->flags &= ~EFFECT_FADING_IN;
    }
    a = a < 0.0 ? 0.0 : a;
    effect->startTime = now - uint64_t(a);
    // Applied here and not left to the next update, because an effect without a fade-out is
    // deactivated just below and gets no update.
    if (float* stopTime = effect->Value(StopTimeId())) {
        *stopTime = float(int64_t(a));
        ApplyControl(*effect, StopTimeId(), *stopTime);
    }
    // 3.
    if (effect->fadeOut < 1)
        Deactivate(*effect);
    else
        effect->flags |= EFFECT_FADING_OUT;
}

// An unknown effect answers 0, just like an inactive one.
uint32_t SYSTEM_KIT::GetEffectFlags(dsSTRID id)
{
    dsLOCK_GUARD guard(&m_effectsLock);
    const TIMED_EFFECT* effect = FindEffect(id);
    return effect ? effect->flags : 0;
}

// Reaches only controls that some controller of the effect names. While the effect is inactive the
// value is just stored; a start then applies it, except for "time", which the start overwrites,
// and "stop_time", which it leaves out.
void SYSTEM_KIT::SetEffectControl(dsSTRID id, dsSTRID control, float value)
{
    dsLOCK_GUARD guard(&m_effectsLock);
    TIMED_EFFECT* effect = FindEffect(id);
    float* slot = effect ? effect->Value(control) : nullptr;
    if (!slot)
        return;
    *slot = value;
    if (effect->flags & EFFECT_ACTIVE)
        ApplyControl(*effect, control, value);
}

void SYSTEM_KIT::UpdateEffects()
{
    dsLOCK_GUARD guard(&m_effectsLock);
    const uint64_t now = Now();
    for (auto& owned : m_effects) {
        TIMED_EFFECT& effect = *owned;
        if (!(effect.flags & (EFFECT_FADING_IN | EFFECT_FADING_OUT)))
            continue;
        // Subtracting as integers first keeps the milliseconds exact; a large clock value turned
        // into float would lose them.
        const float t = float(now - effect.startTime);
        // ActivateEffect clears one fade flag before it sets the other, so an effect is never in
        // both fades.
        if (effect.flags & EFFECT_FADING_IN) {
            if (float* time = effect.Value(TimeId())) {
                *time = t;
                if (effect.flags & EFFECT_ACTIVE)
                    ApplyControl(effect, TimeId(), t);
            }
            // The fade ends only after a time past the last input was applied, and CurveAt holds
            // the last output there. With fadeIn 500, updates at 480 and 510 apply the curve at
            // 480, then its final output, and then clear the flag.
            if (t > float(effect.fadeIn))
                effect.flags &= ~EFFECT_FADING_IN;
        } else {
            if (float* stopTime = effect.Value(StopTimeId())) {
                *stopTime = t;
                if (effect.flags & EFFECT_ACTIVE)
                    ApplyControl(effect, StopTimeId(), t);
            }
            // The DSPs go off only after the curves have been given their final stop time.
            if (t > float(effect.fadeOut))
                Deactivate(effect);
        }
    }
}

}   // namespace snd
