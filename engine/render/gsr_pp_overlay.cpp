/*
 * Keeps two slots of state per effect and turns that state into shader constants, bound textures
 * and full-screen quads. Set copies a parameter record into the slot picked by gsrPpSlot, Update
 * (where an effect overrides it) moves timers or derives values, and Draw only reads what those
 * two left. Thermal vision and desaturation draw nothing; they write into the store's Outputs for
 * the slot. The Set and Stop overrides run the gsrPP_EFFECT version first, then change their own
 * slot. The flags word passed in belongs to the effect being called, which matters where one
 * effect updates or stops another.
 */
#include "engine/render/gsr_pp_overlay.h"

#include <algorithm>
#include <cmath>

#include "engine/appstate/gs_frame_state.h"
#include "engine/m3d/m3d_noise.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/postproc/gsr_postproc.h"
#include "engine/render/gsr_pp_draw.h"
#include "engine/video/txm_manager.h"

namespace {

constexpr int32_t kOverlayPass = 23;
constexpr int32_t kModeStripes = 0;
constexpr int32_t kModeGrain = 1;
constexpr int32_t kModeScopeInto = 2;
constexpr int32_t kModeScope = 3;
constexpr int32_t kModeSeparation = 8;
constexpr int32_t kFadePass = 0;
constexpr int32_t kFadeModeWhite = 2;
constexpr int32_t kFadeModeColour = 1;
constexpr uint32_t kOverlayTextureFlags = 128;
// Floor for the divisor in gsrPpNoiseWindow, so that an empty window does not divide by zero.
constexpr float kOverlayTiny = 0.000001f;
constexpr float kOverlayPi = 3.14159265358979f;
constexpr float kScopeMargin = 0.015f;

// Stripes and grain divide by the texture's size, so a zero-sized texture has to be refused as
// well as a null one.
bool Sized(const txmTEXTURE* texture) { return texture && texture->GetWidth() > 0 && texture->GetHeight() > 0; }

// Takes the last key's time as the curve's length, which relies on the keys being in time order; a
// curve without keys has length 0.
float CurveEnd(const m3dSPL& curve)
{
    return curve.GetKeyCount() > 0 ? curve.GetKeyTime(curve.GetKeyCount() - 1) : 0.0f;
}

}   // namespace

// The result is not clamped, so callers cut it to 0..1 themselves. With a window of 0.2 to 0.6, a
// sample of 0.4 gives 0.5 and a sample of 0 gives -0.5. A reversed window collapses to the tiny
// width at lo, which after the callers' clamp acts as an on/off switch there.
float gsrPpNoiseWindow(float n, float minT, float maxT)
{
    const float lo = std::max(minT, -1.0f);
    const float hi = std::min(maxT, 1.0f);
    return (n - lo) / std::max(std::max(lo, hi) - lo, kOverlayTiny);
}

// Only the first coordinate moves with time; y and z pick the line through the noise, so callers
// passing different pairs get different signals. An animFreq of 0 gives a constant sample.
float gsrPpNoise(float animFreq, float t, float y, float z)
{
    const m3dNOISE_GRAD* noise = m3dGlobalNoise();
    return noise ? noise->Evaluate(m3dV{animFreq * t + kOverlayPi, y, z}) : 0.0f;
}

float gsrPpOverlayTime() { return gsFRAME_STATE::GetGameTime(); }

txmTEXTURE* gsrPpLoadOverlayTexture(const psSECTION& record, const char* name)
{
    const psSECTION section = record.GetSectionDef(name);
    dsSTRING file;
    if (section.IsNull() || !section.GetString("texture", file) || file.IsEmpty())
        return nullptr;
    txmMANAGER* textures = txmGetManager();
    return textures ? textures->GetTexture(file.CStr(), kOverlayTextureFlags) : nullptr;
}

// --- scope distortion ----------------------------------------------------------------------

void gsrPP_SCOPE_DISTORT::Set(int32_t slot, const gsrPP_PARAMS& record, uint32_t& flags)
{
    gsrPP_EFFECT::Set(slot, record, flags);
    SLOT& s = m_slots[gsrPpSlot(slot)];
    s.record.AssignFrom(record);
    // The strength stays 0 until the next Update derives it from the new record.
    s.strength = 0.0f;
}

// The frame time is ignored: the animation depends on the game time alone, so no phase is stored
// in the slot.
void gsrPP_SCOPE_DISTORT::Update(int32_t slot, float, uint32_t&)
{
    SLOT& s = m_slots[gsrPpSlot(slot)];
    const gsrPP_SCOPE_DISTORT_PARAMS& r = s.record;
    s.strength = r.distort;
    // A frequency of 0 means a steady effect at the full distort value, without noise or window.
    if (r.animFreq != 0.0f) {
        const float f = gsrPpNoiseWindow(
            gsrPpNoise(r.animFreq, gsrPpOverlayTime(), kOverlayPi * 0.5f, kOverlayPi * 0.5f), r.minT, r.maxT);
        // With distort 0.8, a window value of 0.25 gives 0.2; values above 1 stop at 0.8, and
        // values at or below 0 switch the distortion off.
        s.strength = f <= 0.0f ? 0.0f : r.distort * std::min(f, 1.0f);
    }
}

void gsrPP_SCOPE_DISTORT::Stop(int32_t slot, uint32_t& flags)
{
    gsrPP_EFFECT::Stop(slot, flags);
    // Resets the record and strength of this slot only; the texture is shared by both slots and
    // stays.
    m_slots[gsrPpSlot(slot)] = SLOT{};
}

float gsrPP_SCOPE_DISTORT::Margin(int32_t w, int32_t h)
{
    if (h <= 0)
        return 0.0f;
    return kScopeMargin * float(w) / float(h) + float(w - h) / float(h) * 0.5f;
}

void gsrPP_SCOPE_DISTORT::Draw(vidDRIVER& driver, const gsrPP_VIEW& view, txmTEXTURE* blurredQuarter) const
{
    if (!m_texture)
        return;
    const SLOT& s = m_slots[gsrPpSlot(view.slot)];
    const float d = Margin(view.width, view.height);
    const float tiling = s.record.tiling;
    // Tiling multiplies both corners of the rectangle, margins included: in a square frame a
    // tiling of 2 covers -0.03 to 2.03 on each axis.
    gsrPpConstant(driver, true, gsrPP_VS_TEXCOORD2, -d * tiling, -kScopeMargin * tiling, (1.0f + d) * tiling,
                  (1.0f + kScopeMargin) * tiling);
    gsrPpConstant(driver, false, gsrPP_PS_PARAMS, s.strength);
    gsrPpTexture(driver, 3, m_texture.Get());
    gsrPpTexture(driver, 4, blurredQuarter);
    gsrPpQuad(driver, view.width, view.height);
    gsrPpDrawBound(driver, "pp_scope_distort_draw", view.slot, kOverlayPass, kModeScope);
}

// Uses the strength from the last Update and binds no blurred image. It takes no lock itself;
// gsrPpRenderScopeDistortInto holds the store's lock around the call.
void gsrPP_SCOPE_DISTORT::DrawInto(vidDRIVER& driver, int32_t slot, int32_t w, int32_t h) const
{
    if (!m_texture)
        return;
    const float d = Margin(w, h);
    gsrPpConstant(driver, true, gsrPP_VS_TEXCOORD2, -d, -kScopeMargin, 1.0f + d, 1.0f + kScopeMargin);
    gsrPpConstant(driver, false, gsrPP_PS_PARAMS, m_slots[gsrPpSlot(slot)].strength);
    gsrPpTexture(driver, 3, m_texture.Get());
    gsrPpQuad(driver, w, h);
    gsrPpDrawBound(driver, "pp_scope_distort_into", slot, kOverlayPass, kModeScopeInto);
}

// The lock is held from the activity test to the end of the draw, so code that takes the same lock
// cannot change the slot in between.
void gsrPpRenderScopeDistortInto(gsrPOSTPROC& store, vidDRIVER& driver, int32_t slot, int32_t w, int32_t h)
{
    dsLOCK_GUARD guard(&store.Lock());
    const auto* scope = dynamic_cast<const gsrPP_SCOPE_DISTORT*>(store.GetEffect(PP_SCOPE_DISTORT));
    if (scope && store.IsActive(PP_SCOPE_DISTORT, slot))
        scope->DrawInto(driver, slot, w, h);
}

// The answer holds only at the moment of the call, since the lock is released on return;
// gsrPpRenderScopeDistortInto therefore tests again. The texture is not considered: an active
// effect without one still answers true.
bool gsrPpScopeDistortActive(gsrPOSTPROC& store, int32_t slot)
{
    dsLOCK_GUARD guard(&store.Lock());
    return store.GetEffect(PP_SCOPE_DISTORT) && store.IsActive(PP_SCOPE_DISTORT, slot);
}

// --- stripes ---------------------------------------------------------------------------------

void gsrPP_STRIPES::Set(int32_t slot, const gsrPP_PARAMS& record, uint32_t& flags)
{
    gsrPP_EFFECT::Set(slot, record, flags);
    // A record of another type leaves the slot's opacity as it was.
    if (const auto* stripes = dynamic_cast<const gsrPP_STRIPES_PARAMS*>(&record))
        m_opacity[gsrPpSlot(slot)] = stripes->opacity;
}

void gsrPP_STRIPES::Stop(int32_t slot, uint32_t& flags)
{
    gsrPP_EFFECT::Stop(slot, flags);
    m_opacity[gsrPpSlot(slot)] = 0.0f;
}

void gsrPP_STRIPES::Draw(vidDRIVER& driver, const gsrPP_VIEW& view, txmTEXTURE* quarter) const
{
    if (!Sized(m_texture.Get()))
        return;
    const float tw = float(m_texture->GetWidth());
    const float th = float(m_texture->GetHeight());
    // This vertex constant outlives the draw, so it is put back to 0 at the end; otherwise later
    // quads that use it would be shifted too.
    gsrPpConstant(driver, true, gsrPP_VS_OFFSET, -0.5f, -0.5f);
    // One texel per pixel across, but half that down, so each texel row covers two pixel rows. A
    // 64 x 64 texture on a 1280 x 640 view repeats 20 times across and 5 times down.
    gsrPpConstant(driver, true, gsrPP_VS_TEXCOORD2, 0.0f, 0.0f, float(view.width) / tw, float(view.height) / th * 0.5f);
    gsrPpConstant(driver, false, gsrPP_PS_PARAMS, m_opacity[gsrPpSlot(view.slot)]);
    gsrPpTexture(driver, 3, m_texture.Get());
    gsrPpTexture(driver, 4, quarter);
    gsrPpQuad(driver, view.width, view.height);
    gsrPpDrawBound(driver, "pp_stripes_draw", view.slot, kOverlayPass, kModeStripes);
    gsrPpConstant(driver, true, gsrPP_VS_OFFSET, 0.0f, 0.0f);
}

// --- film grain ------------------------------------------------------------------------------

void gsrPP_FILM_GRAIN::Set(int32_t slot, const gsrPP_PARAMS& record, uint32_t& flags)
{
    gsrPP_EFFECT::Set(slot, record, flags);
    m_slots[gsrPpSlot(slot)].AssignFrom(record);
}

void gsrPP_FILM_GRAIN::Stop(int32_t slot, uint32_t& flags)
{
    gsrPP_EFFECT::Stop(slot, flags);
    m_slots[gsrPpSlot(slot)] = gsrPP_FILM_GRAIN_PARAMS{};
}

// The two different scales make the axes jump independently. At t = 0.001 the scaled times are
// 12.345 and 54.321, whose whole parts 12 and 54 leave 12 and 6 after division by 16, giving
// offsets 0.75 and 0.375.
void gsrPP_FILM_GRAIN::Offsets(float t, float& ox, float& oy)
{
    // The remainder of the whole part by 16, in doubles so that no time
    // overflows an integer.
    auto step = [t](double scale) {
        double r = std::fmod(std::floor(double(t) * scale), 16.0);
        // fmod keeps the sign of its first operand, so a negative time would give a negative
        // offset; -3 becomes 13 here.
        if (r < 0.0)
            r += 16.0;
        return float(r / 16.0);
    };
    ox = step(12345.0);
    oy = step(54321.0);
}

void gsrPP_FILM_GRAIN::Draw(vidDRIVER& driver, const gsrPP_VIEW& view, txmTEXTURE* quarter) const
{
    if (!Sized(m_texture.Get()))
        return;
    const gsrPP_FILM_GRAIN_PARAMS& r = m_slots[gsrPpSlot(view.slot)];
    float ox = 0.0f, oy = 0.0f;
    Offsets(gsrPpOverlayTime(), ox, oy);
    const float u1 = ox + float(view.width) / float(m_texture->GetWidth());
    const float v1 = oy + float(view.height) / float(m_texture->GetHeight());
    // The record's scale applies to the offset as well as the span. A 1280-pixel view, a 256-pixel
    // texture, an offset of 0.75 and a scale of 2 give 1.5 to 11.5.
    gsrPpConstant(driver, true, gsrPP_VS_TEXCOORD2, ox * r.scaleX, oy * r.scaleY, u1 * r.scaleX, v1 * r.scaleY);
    gsrPpConstant(driver, false, gsrPP_PS_PARAMS, r.opacity);
    gsrPpTexture(driver, 3, m_texture.Get());
    gsrPpTexture(driver, 4, quarter);
    gsrPpQuad(driver, view.width, view.height);
    gsrPpDrawBound(driver, "pp_film_grain_draw", view.slot, kOverlayPass, kModeGrain);
}

// --- colour separation -------------------------------------------------------------------------

void gsrPP_RGB_SEPARATION::Set(int32_t slot, const gsrPP_PARAMS& record, uint32_t& flags)
{
    gsrPP_EFFECT::Set(slot, record, flags);
    m_slots[gsrPpSlot(slot)].AssignFrom(record);
}

void gsrPP_RGB_SEPARATION::Stop(int32_t slot, uint32_t& flags)
{
    gsrPP_EFFECT::Stop(slot, flags);
    m_slots[gsrPpSlot(slot)] = gsrPP_RGB_SEPARATION_PARAMS{};
}

// Has no Update: the noise is sampled while drawing. The larger of the two samples drives the
// amount, so it falls to 0 only when both are at or below the window's lower end; the shader also
// gets both samples unclamped.
void gsrPP_RGB_SEPARATION::Draw(vidDRIVER& driver, const gsrPP_VIEW& view, txmTEXTURE* half) const
{
    const gsrPP_RGB_SEPARATION_PARAMS& r = m_slots[gsrPpSlot(view.slot)];
    const float t = gsrPpOverlayTime();
    const float sa = gsrPpNoise(r.animFreq, t, kOverlayPi * 0.5f, kOverlayPi * 0.5f);
    const float sb = gsrPpNoise(r.animFreq, t, kOverlayPi, kOverlayPi);
    const float f = gsrPpNoiseWindow(std::max(sa, sb), r.minT, r.maxT);
    const float amount = f <= 0.0f ? 0.0f : std::min(f, 1.0f);
    gsrPpConstant(driver, false, gsrPP_PS_PARAMS, amount, sa, sb);
    gsrPpTexture(driver, 3, half);
    gsrPpQuad(driver, view.width, view.height);
    gsrPpDrawBound(driver, "pp_rgb_separation_draw", view.slot, kOverlayPass, kModeSeparation);
}

// --- thermal vision ---------------------------------------------------------------------------

void gsrPP_THERMO_VISION::Set(int32_t slot, const gsrPP_PARAMS& record, uint32_t& flags)
{
    gsrPP_EFFECT::Set(slot, record, flags);
    if (const auto* thermo = dynamic_cast<const gsrPP_THERMO_VISION_PARAMS*>(&record))
        m_factor[gsrPpSlot(slot)] = thermo->factor;
}

// Set only stores the factor; it reaches the outputs here.
void gsrPP_THERMO_VISION::Update(int32_t slot, float, uint32_t&)
{
    m_store.Outputs(slot).thermoVision = m_factor[gsrPpSlot(slot)];
}

void gsrPP_THERMO_VISION::Stop(int32_t slot, uint32_t& flags)
{
    gsrPP_EFFECT::Stop(slot, flags);
    m_store.Outputs(slot).thermoVision = 0.0f;
}

// --- fade ------------------------------------------------------------------------------------------

void gsrPP_FADE::Set(int32_t slot, const gsrPP_PARAMS& record, uint32_t& flags)
{
    gsrPP_EFFECT::Set(slot, record, flags);
    SLOT& s = m_slots[gsrPpSlot(slot)];
    // When the record cannot be taken over, the running fade keeps its timer, its pause flag and
    // its hold on the pause.
    if (!s.record.AssignFrom(record))
        return;
    s.elapsed = 0.0f;
    if (s.record.isPause) {
        // A pausing fade keeps running while the game is paused, or it
        // would never end and release the pause.
        flags |= gsrPP_STATE_IN_PAUSE;
        s.holdsPause = true;
        gsFRAME_STATE::SetPendingMode(gsMODE_PAUSE);
    } else {
        flags &= ~gsrPP_STATE_IN_PAUSE;
        // A fade that does not pause may replace one that did in the same slot, so the old hold
        // has to be given up here.
        ReleasePause(slot);
    }
}

void gsrPP_FADE::Update(int32_t slot, float frameTime, uint32_t& flags)
{
    SLOT& s = m_slots[gsrPpSlot(slot)];
    // The test comes before the timer moves and is strict. With a duration of 1 and frames of 0.5,
    // three updates bring the timer to 1.5 and the fourth stops the fade. A kept fade runs until
    // something else stops it.
    if (!s.record.isKeep && s.elapsed > s.record.duration) {
        Stop(slot, flags);
        return;
    }
    s.elapsed += frameTime;
}

void gsrPP_FADE::Stop(int32_t slot, uint32_t& flags)
{
    gsrPP_EFFECT::Stop(slot, flags);
    flags &= ~gsrPP_STATE_IN_PAUSE;
    m_slots[gsrPpSlot(slot)].elapsed = 0.0f;
    ReleasePause(slot);
}

void gsrPP_FADE::ReleasePause(int32_t slot)
{
    SLOT& s = m_slots[gsrPpSlot(slot)];
    // A fade that never took the pause must not clear a pending pause set by others.
    if (!s.holdsPause)
        return;
    s.holdsPause = false;
    // The slot's own hold is dropped first, then the other slot is asked: if both hold the pause,
    // the first release leaves it pending and the second clears it. The index relies on gsrPpSlot
    // giving 0 or 1.
    if (!m_slots[1 - gsrPpSlot(slot)].holdsPause)
        gsFRAME_STATE::ClearPendingMode(gsMODE_PAUSE);
}

void gsrPP_FADE::Draw(vidDRIVER& driver, const gsrPP_VIEW& view) const
{
    const SLOT& s = m_slots[gsrPpSlot(view.slot)];
    const gsrPP_FADE_PARAMS& r = s.record;
    if (!r.opacity)
        return;
    const float alpha = r.opacity->Evaluate(s.elapsed);
    // Exact comparison: only a colour of precisely 1, 1, 1 selects the white mode.
    const bool white = r.color[0] == 1.0f && r.color[1] == 1.0f && r.color[2] == 1.0f;
    gsrPpConstant(driver, false, gsrPP_PS_PARAMS, r.color[0], r.color[1], r.color[2], alpha);
    txmMANAGER* textures = txmGetManager();
    gsrPpTexture(driver, 0, textures ? textures->GetBuiltIn(txmBUILT_IN_WHITE) : nullptr);
    gsrPpQuad(driver, view.width, view.height);
    gsrPpDrawBound(driver, "pp_fade_draw", view.slot, kFadePass, white ? kFadeModeWhite : kFadeModeColour);
}

// --- desaturation ------------------------------------------------------------------------------

gsrPP_DESATURATION::gsrPP_DESATURATION(gsrPOSTPROC& store, gsrPP_KIND kind) : m_store(store), m_kind(kind)
{
    for (SLOT& s : m_slots)
        s.record = gsrPP_DESATURATION_PARAMS(kind);
}

void gsrPP_DESATURATION::Set(int32_t slot, const gsrPP_PARAMS& record, uint32_t& flags)
{
    gsrPP_EFFECT::Set(slot, record, flags);
    SLOT& s = m_slots[gsrPpSlot(slot)];
    s.record.AssignFrom(record);
    s.elapsed = 0.0f;
}

// Reads the curves at the slot's current time without moving it. A missing or empty curve leaves
// the VALUES default, so no factor curve means a factor of 0. The duration is the latest end of
// the curves present: ends at 2, 3 and 1 give 3.
gsrPP_DESATURATION::VALUES gsrPP_DESATURATION::Evaluate(int32_t slot) const
{
    const SLOT& s = m_slots[gsrPpSlot(slot)];
    const gsrPP_DESATURATION_PARAMS& r = s.record;
    VALUES v;
    if (r.factor && r.factor->GetKeyCount() > 0) {
        v.factor = r.factor->Evaluate(s.elapsed);
        v.duration = std::max(v.duration, CurveEnd(*r.factor));
    }
    if (r.tint && r.tint->GetKeyCount() > 0) {
        r.tint->Evaluate(s.elapsed, v.colour);
        v.duration = std::max(v.duration, CurveEnd(*r.tint));
    }
    if (r.tintIntensity && r.tintIntensity->GetKeyCount() > 0) {
        v.intensity = r.tintIntensity->Evaluate(s.elapsed);
        v.duration = std::max(v.duration, CurveEnd(*r.tintIntensity));
    }
    return v;
}

void gsrPP_DESATURATION::Advance(int32_t slot, const VALUES& values, float frameTime, uint32_t& flags)
{
    SLOT& s = m_slots[gsrPpSlot(slot)];
    // Both conditions are needed: a factor that touches 0 midway does not end the effect, and one
    // that is still non-zero after the last key keeps it running.
    if (values.factor == 0.0f && s.elapsed > values.duration)
        Stop(slot, flags);
    else
        s.elapsed += frameTime;
}

// Publishes the values for the time before this frame's step. When only one of the pair is active
// its values are used alone; when both are, the lead blends them and advances both timers.
void gsrPP_DESATURATION::Update(int32_t slot, float frameTime, uint32_t& flags)
{
    const bool lead = m_kind == PP_DESATURATION;
    uint32_t* partnerFlags = m_partner ? m_store.FlagWord(m_partner->m_kind, slot) : nullptr;
    const bool partnerActive = partnerFlags && (*partnerFlags & gsrPP_STATE_ACTIVE);
    if (partnerActive && !lead)
        return;   // the lead's update serves both
    float factor = 0.0f;
    float intensity = 1.0f;
    float colour[4] = {};
    const bool active = (flags & gsrPP_STATE_ACTIVE) != 0;
    VALUES x;
    if (active) {
        x = Evaluate(slot);
        factor = x.factor;
        intensity = x.intensity;
        std::copy(x.colour, x.colour + 4, colour);
        // The values were copied out beforehand because Advance may stop this object, which resets
        // its record; the blend and the outputs below still use the copy.
        Advance(slot, x, frameTime, flags);
    }
    if (partnerActive) {
        const VALUES y = m_partner->Evaluate(slot);
        if (active) {
            // Weighted by the factors; two factors of 0 weigh alike.
            const float sum = x.factor + y.factor;
            // Factors of 0.6 and 0.2 give this object a weight of 0.75, so intensities of 1 and 0
            // blend to 0.75. The published factor is the larger one, 0.6, not the sum.
            const float w = sum != 0.0f ? x.factor / sum : 0.5f;
            for (int i = 0; i < 4; ++i)
                colour[i] = x.colour[i] * w + y.colour[i] * (1.0f - w);
            intensity = y.intensity + (x.intensity - y.intensity) * w;
            factor = std::max(x.factor, y.factor);
        } else {
            factor = y.factor;
            intensity = y.intensity;
            std::copy(y.colour, y.colour + 4, colour);
        }
        // The partner needs its own flag word here, so that a stop clears the partner's state and
        // not this object's.
        m_partner->Advance(slot, y, frameTime, *partnerFlags);
    }
    gsrPP_OUTPUTS& out = m_store.Outputs(slot);
    out.desaturation = factor;
    std::copy(colour, colour + 4, out.tint);
    out.tintIntensity = intensity;
}

void gsrPP_DESATURATION::Stop(int32_t slot, uint32_t& flags)
{
    gsrPP_EFFECT::Stop(slot, flags);
    SLOT& s = m_slots[gsrPpSlot(slot)];
    s.record = gsrPP_DESATURATION_PARAMS(m_kind);
    s.elapsed = 0.0f;
    const uint32_t* partnerFlags = m_partner ? m_store.FlagWord(m_partner->m_kind, slot) : nullptr;
    // The outputs are shared by the pair, so they are cleared only when the partner is not active;
    // otherwise they stay until the partner's values are next published.
    if (!partnerFlags || !(*partnerFlags & gsrPP_STATE_ACTIVE)) {
        gsrPP_OUTPUTS& out = m_store.Outputs(slot);
        out.desaturation = 0.0f;
        std::fill(out.tint, out.tint + 4, 0.0f);
        out.tintIntensity = 0.0f;
    }
}
