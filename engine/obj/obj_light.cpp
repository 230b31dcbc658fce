/*
 * Computes a light's falloff, drives its description from controllers and fades, decides what it
 * may light, saves and restores it, and shares out visibility tests among queued requests.
 * objLIGHT owns its controllers and curve and writes their values into its objLIGHT_DESC, which
 * the attenuation, box and relevance tests then read. Setting a controller applies its value at
 * once; Update then moves it on by the frame's time, while UpdatePlacement only re-reads the
 * placement. Separately, objLIGHT_REGISTRY keeps requests sorted by distance under a lock, and
 * Process takes them over, hands out tests in turns between two classes and reports the counts
 * back.
 */
#include "engine/obj/obj_light.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/ds/ds_data.h"
#include "engine/fio/fio_file.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_light_set.h"

float objLIGHT_DESC::GetAttenuation(const m3dV& point) const
{
    if (type == objLIGHT_NO_ATTENUATION)
        return 1.0f;
    const float d2 = (point - GetPosition()).LengthSq();
    if (d2 < 1e-6f)
        return 1.0f;
    const float radius = GetRadius();
    if (radius <= 0.0f)
        return 1.0f;
    // Without a range the light never quite reaches 0 and is at half strength at its radius; with
    // one it falls in a straight line to 0 there. For radius 10 and distance 5 the results are 100
    // / 125 = 0.8 and 1 - 0.5 = 0.5.
    if (!hasRange)
        return radius * radius / (radius * radius + d2);
    const float d = std::sqrt(d2);
    return d >= radius ? 0.0f : 1.0f - d / radius;
}

float objLIGHT::GetIntensityAt(const m3dV& point) const
{
    return desc ? desc->intensity[0] * desc->intensity[1] * desc->GetAttenuation(point) : 0.0f;
}

// Fills the constants of out[0] / (out[1] * x^2 + 1) + out[2], a curve that is 1 at inner and 0 at
// outer. With outer 10 and inner 5, k1 is 0.02 and v is 0.5, so out is {3, 0.02, -1}: 3 / 1.5 - 1
// = 1 at 5 and 3 / 3 - 1 = 0 at 10. Nearer than inner the raw value goes above 1. The off case
// yields a constant 1, an outer that is not positive a constant 0.
void objLightFalloffCurve(float outer, float inner, bool off, float out[3])
{
    if (off) {
        out[0] = 0.0f;
        out[1] = 0.0f;
        out[2] = 1.0f;
        return;
    }
    if (!(outer > 0.0f)) {
        out[0] = out[1] = out[2] = 0.0f;
        return;
    }
    // The curve's shape constant: f(x) = (D + 1) / (k1 x^2 + 1) - D.
    const double shape = 0.5;
    const double r = outer;
    double k0 = shape + 1.0;
    const double k1 = ((shape + 1.0) / shape - 1.0) / (r * r);
    double k2 = -shape;
    // Inner is held at least 0.1 below outer, since the curve is 0 at outer and the division by v
    // below needs a value above 0. For an outer under 0.1 it becomes 0.
    const double x0 = std::max(0.0, std::min(r - 0.1, double(inner)));
    double v = k0 / (k1 * x0 * x0 + 1.0) + k2;
    if (v >= 1.0)
        v = 1.0;
    // x0 lies below outer, so v > 0 but for rounding at huge radii.
    if (v < 1e-6)
        v = 1e-6;
    k0 /= v;
    k2 /= v;
    out[0] = float(k0);
    out[1] = float(k1);
    out[2] = float(k2);
}

// Measures from the light's position to the nearest point of the box, axis by axis; an axis on
// which the position lies within the box adds nothing. A spot is tested as a whole sphere, without
// its cone, so true can also come back for a box beside the cone. Lights without a range, and
// types other than point and spot, touch every box.
bool objLIGHT_DESC::TouchesBox(const m3dBOX& box) const
{
    if (!hasRange || (type != objLIGHT_POINT && type != objLIGHT_SPOT))
        return true;
    const m3dV p = GetPosition();
    const float radius = GetRadius();
    float d2 = 0.0f;
    const float c[3] = {p.x, p.y, p.z};
    const float lo[3] = {box.min.x, box.min.y, box.min.z};
    const float hi[3] = {box.max.x, box.max.y, box.max.z};
    for (int a = 0; a < 3; ++a) {
        const float e = c[a] < lo[a] ? lo[a] - c[a] : c[a] > hi[a] ? c[a] - hi[a] : 0.0f;
        d2 += e * e;
    }
    return d2 <= radius * radius;
}

namespace {

constexpr float kFadeEpsilon = 1e-6f;
// The saved phase: 8 bits over [0, 20].
constexpr float kPhaseRange = 20.0f;
// Object and instance flags the lit-object filters read.
constexpr uint32_t kObjectRefused = 0x148;
constexpr uint32_t kObjectNoLight = 0x8;   // in the second flag word, for lights with record flag 0x1
// Leaves out the bits 0x6888: an object with no other bits in that word is accepted without a box
// test.
constexpr uint32_t kGeometryMask = 0xFFFF9777u;
constexpr uint32_t kObjectNoBoundTest = 0x4;
constexpr uint32_t kInstanceRefused = 0x1;
constexpr uint32_t kInstanceNoLight = 0x4000;
constexpr uint32_t kInstanceSkippable = 0x10;
// Owner instance flags that hide it from its lights.
constexpr uint32_t kOwnerHidden = 0x10001;

void ApplyMatrixValue(m3dMATR& matrix, const float v[16]) { std::memcpy(&matrix.m[0][0], v, sizeof(float) * 16); }

}   // namespace

// The followed object is borrowed, not owned. objLIGHT::ForgetObject has to be called before the
// object goes away, or GetValue would read a dead pointer.
objLIGHT_FOLLOW_CTRL::objLIGHT_FOLLOW_CTRL(int32_t kind, const m3dOBJECT* followed) : m_kind(kind), m_followed(followed)
{
    SetFlags(m3dVALUE_CTRL_RUNNING | m3dVALUE_CTRL_HOLD);
}

// KIND_MATRIX writes 16 floats and ignores the offset; other kinds write 3. ApplyPosition passes
// room for only 4, so a KIND_MATRIX controller belongs in the matrix slot. The offset is given
// along the object's own axes: at (10, 0, 0) with an unrotated matrix, offset (0, 0, 2) gives (10,
// 0, 2). With no object the identity is used, which gives the bare offset.
void objLIGHT_FOLLOW_CTRL::GetValue(float* out) const
{
    m3dMATR world;
    world.SetIdentity();
    if (m_followed)
        world = m_followed->GetWorld();
    if (m_kind == KIND_MATRIX) {
        std::memcpy(out, &world.m[0][0], sizeof(float) * 16);
        return;
    }
    for (int i = 0; i < 3; ++i)
        out[i] = world.m[3][i] + m_offset.x * world.m[0][i] + m_offset.y * world.m[1][i] + m_offset.z * world.m[2][i];
}

objLIGHT::objLIGHT(objLIGHT_DESC* description, bool ownsDesc) : desc(description), m_ownsDesc(ownsDesc) {}

// The light deletes what its controller slots and curve hold, so one controller must not sit in
// two slots or in two lights. The description is deleted only if the constructor was told that the
// light owns it.
objLIGHT::~objLIGHT()
{
    delete m_intensityCtrl;
    delete m_radiusCtrl;
    delete m_positionCtrl;
    delete m_multiplierCtrl;
    delete m_matrixCtrl;
    delete m_colourCtrl;
    delete m_curve;
    if (m_ownsDesc)
        delete desc;
}

// fetch_sub returns the count before the decrement, hence the extra - 1. The acquire-release order
// makes writes by the other holders visible to the thread that deletes.
void objLIGHT::Release()
{
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1 <= 0)
        delete this;
}

// Not a pure query: when farLimits[0] is below 2000000 and the light is within farLimits[1], the
// distance fade is stored in radiusFactor[1], so with several cameras the last call decides it.
// Limits 100 and 200 at distance 150 store (200 - 150) / 100 = 0.5.
bool objLIGHT::IsVisibleFrom(const m3dCAMERA& camera)
{
    if ((flags & objLIGHTF_DISABLED) || !desc)
        return false;
    if (owner && owner->IsHidden())
        return false;
    const m3dV p = desc->GetPosition();
    if (farLimits[0] < 2000000.0f) {
        const float d = (p - camera.GetPosition()).Length();
        if (d > farLimits[1])
            return false;
        float fade = 1.0f;
        if (d > farLimits[0] && farLimits[1] > farLimits[0])
            fade = (farLimits[1] - d) / (farLimits[1] - farLimits[0]);
        desc->radiusFactor[1] = fade;
    }
    const float radius = desc->GetRadius();
    if (radius < minRadius)
        return false;
    return camera.TestSphere(p.x, p.y, p.z, radius) < 0;
}

// Clearing any bits also cancels a fade out in progress; setting bits leaves it running.
void objLIGHT::SetFlags(bool on, uint32_t bits)
{
    if (on)
        flags |= bits;
    else
        flags &= ~(bits | objLIGHTF_FADING_OUT);
}

// --- controllers ------------------------------------------------------------------

void objLIGHT::Replace(m3dVALUE_CTRL*& slot, m3dVALUE_CTRL* controller)
{
    // The slot takes ownership of the new controller. Passing the one it already holds must not
    // delete it, since the pointer stays in use.
    if (slot != controller)
        delete slot;
    slot = controller;
}

void objLIGHT::ApplyPosition()
{
    if (!desc || !m_positionCtrl)
        return;
    float v[4] = {};
    m_positionCtrl->GetValue(v);
    desc->matrix.m[3][0] = v[0];
    desc->matrix.m[3][1] = v[1];
    desc->matrix.m[3][2] = v[2];
}

void objLIGHT::ApplyMatrix()
{
    if (!desc || !m_matrixCtrl)
        return;
    // Starts from the current matrix, so elements that the controller does not write keep their
    // values.
    float v[16];
    std::memcpy(v, &desc->matrix.m[0][0], sizeof(v));
    m_matrixCtrl->GetValue(v);
    ApplyMatrixValue(desc->matrix, v);
}

void objLIGHT::ApplyColour()
{
    if (!desc || !m_colourCtrl)
        return;
    float v[4] = {desc->r, desc->g, desc->b, desc->a};
    m_colourCtrl->GetValue(v);
    desc->r = v[0];
    desc->g = v[1];
    desc->b = v[2];
    desc->a = v[3];
}

// The value is applied here as well, so the light is right before its first Update. A null
// controller removes the old one and leaves the last intensity in place.
void objLIGHT::SetIntensityController(m3dVALUE_CTRL* controller)
{
    Replace(m_intensityCtrl, controller);
    if (desc && controller) {
        float v[4] = {desc->intensity[0]};
        controller->GetValue(v);
        desc->intensity[0] = v[0];
    }
}

void objLIGHT::SetRadiusController(m3dVALUE_CTRL* controller)
{
    Replace(m_radiusCtrl, controller);
    if (desc && controller) {
        float v[4] = {desc->baseRadius};
        controller->GetValue(v);
        desc->baseRadius = v[0];
    }
}

void objLIGHT::SetPositionController(m3dVALUE_CTRL* controller)
{
    Replace(m_positionCtrl, controller);
    ApplyPosition();
}

void objLIGHT::SetMatrixController(m3dVALUE_CTRL* controller)
{
    Replace(m_matrixCtrl, controller);
    ApplyMatrix();
}

void objLIGHT::SetColourController(m3dVALUE_CTRL* controller)
{
    Replace(m_colourCtrl, controller);
    ApplyColour();
}

// Unlike the other setters, a null controller resets the value: intensity[1] goes back to 1.
void objLIGHT::SetMultiplierController(m3dVALUE_CTRL* controller)
{
    Replace(m_multiplierCtrl, controller);
    if (!desc)
        return;
    float v[4] = {1.0f};
    if (controller)
        controller->GetValue(v);
    desc->intensity[1] = v[0];
}

namespace {

// Without loop the controller is one-shot. Together with objLIGHTF_OFF_WHEN_STOPPED, which the
// callers set, this makes the light switch off once the track has run out.
template <class CTRL>
CTRL* MakeTrack(m3dSPL* track, float duration, bool loop)
{
    auto* controller = new CTRL;
    controller->SetSpline(track);
    controller->SetDuration(duration);
    controller->SetFlags(m3dVALUE_CTRL_RUNNING | (loop ? 0u : uint32_t(m3dVALUE_CTRL_ONE_SHOT)));
    return controller;
}

}   // namespace

void objLIGHT::CreateIntensityTrack(m3dSPL* track, float duration, bool loop)
{
    if (!track)
        return;
    // The controller is installed before SetPhase, which then rewinds it together with a running
    // colour track, so both start in step.
    SetIntensityController(MakeTrack<m3dVALUE_CTRL_SPLINE>(track, duration, loop));
    flags |= objLIGHTF_OFF_WHEN_STOPPED;
    SetPhase(0.0f);
}

void objLIGHT::CreateColourTrack(m3dSPL* track, float duration, bool loop)
{
    if (!track)
        return;
    SetColourController(MakeTrack<m3dVALUE_CTRL_SPLINE_COLOR>(track, duration, loop));
    flags |= objLIGHTF_OFF_WHEN_STOPPED;
    SetPhase(0.0f);
}

void objLIGHT::CreateMultiplierTrack(m3dSPL* track, float duration, bool loop)
{
    if (!track)
        return;
    SetMultiplierController(MakeTrack<m3dVALUE_CTRL_SPLINE>(track, duration, loop));
    flags |= objLIGHTF_OFF_WHEN_STOPPED;
    // SetPhase does not reach the multiplier's controller; this rewinds running intensity and
    // colour tracks so that they start along with it.
    SetPhase(0.0f);
}

// Takes ownership of the curve. While one is set, Update evaluates it at this fixed parameter and
// neither reads nor advances the multiplier controller.
void objLIGHT::SetIntensityCurve(m3dSPL* curve, float parameter)
{
    if (curve != m_curve)
        delete m_curve;
    m_curve = curve;
    m_curveParam = parameter;
}

void objLIGHT::SetPhase(float t)
{
    if (m_intensityCtrl && m_intensityCtrl->IsRunning())
        m_intensityCtrl->SetTime(t);
    if (m_colourCtrl && m_colourCtrl->IsRunning())
        m_colourCtrl->SetTime(t);
}

// Takes the controller's maximum whether or not it is running, and leaves out the multiplier in
// intensity[1].
float objLIGHT::GetPeakIntensity() const
{
    const float base = desc ? desc->intensity[0] : 0.0f;
    return m_intensityCtrl ? std::max(base, m_intensityCtrl->GetMax()) : base;
}

// --- switching ------------------------------------------------------------------------

void objLIGHT::SwitchOn()
{
    // Stopped controllers are rewound and restarted too, which SetPhase would not do. Otherwise a
    // finished one-shot track would make the next Update switch the light off again.
    for (m3dVALUE_CTRL* c :
         {m_intensityCtrl, m_radiusCtrl, m_positionCtrl, m_multiplierCtrl, m_matrixCtrl, m_colourCtrl}) {
        if (c) {
            c->SetTime(0.0f);
            c->SetRunning(true);
        }
    }
    SetPhase(0.0f);
    flags |= objLIGHTF_ON | objLIGHTF_ON2;
}

// Works only on a light that is already on, so SwitchOn comes first. A savedIntensity below 0
// means that no level is held. If a fade out from 0.8 is interrupted at 0.4, the held 0.8 stays
// the target, and the light climbs to it from 0.
void objLIGHT::FadeIn()
{
    if (!IsOn() || !desc || !(fadeInTime >= kFadeEpsilon))
        return;
    fadeClock = 0.0f;
    if (savedIntensity < 0.0f)
        savedIntensity = desc->intensity[1];
    desc->intensity[1] = 0.0f;
    flags = (flags | objLIGHTF_FADING_IN) & ~objLIGHTF_FADING_OUT;
}

void objLIGHT::FadeOut()
{
    if (!IsOn() || !desc)
        return;
    // A fade time or level below the epsilon skips the fade and switches off at once. The fade
    // starts from savedIntensity, not from the level a fade in had reached.
    if (fadeOutTime >= kFadeEpsilon) {
        fadeClock = 0.0f;
        if (savedIntensity < 0.0f)
            savedIntensity = desc->intensity[1];
        if (savedIntensity >= kFadeEpsilon) {
            flags = (flags | objLIGHTF_FADING_OUT) & ~objLIGHTF_FADING_IN;
            return;
        }
    }
    SwitchOff();
}

// Acts only on lights with objLIGHTF_OFF_WHEN_STOPPED, so a controller that ends on another light
// just leaves its last value.
void objLIGHT::StopWhenInactive(const m3dVALUE_CTRL* controller)
{
    if (controller && !controller->IsRunning() && (flags & objLIGHTF_OFF_WHEN_STOPPED))
        SwitchOff();
}

// Intensity, radius and colour are read before their controllers advance, so a track's first value
// is shown and its end is noticed one Update later. Matrix and position advance first, so the
// placement matches the end of the step. The matrix goes before the position because it also
// writes the position row.
void objLIGHT::Update(float dt)
{
    if (!IsOn() || !desc)
        return;
    if (m_intensityCtrl) {
        if (m_intensityCtrl->IsRunning()) {
            float v[4] = {desc->intensity[0]};
            m_intensityCtrl->GetValue(v);
            // A positive override replaces the track's value, yet the track keeps advancing and
            // can still switch the light off when it ends.
            desc->intensity[0] = desc->intensityOverride > 0.0f ? desc->intensityOverride : v[0];
        } else {
            StopWhenInactive(m_intensityCtrl);
        }
        m_intensityCtrl->Advance(dt);
    }
    if (m_radiusCtrl) {
        if (m_radiusCtrl->IsRunning()) {
            float v[4] = {desc->baseRadius};
            m_radiusCtrl->GetValue(v);
            desc->baseRadius = v[0];
        } else {
            StopWhenInactive(m_radiusCtrl);
        }
        m_radiusCtrl->Advance(dt);
    }
    if (m_matrixCtrl) {
        m_matrixCtrl->Advance(dt);
        if (m_matrixCtrl->IsRunning())
            ApplyMatrix();
        else
            StopWhenInactive(m_matrixCtrl);
    }
    if (m_positionCtrl) {
        m_positionCtrl->Advance(dt);
        if (m_positionCtrl->IsRunning())
            ApplyPosition();
        else
            StopWhenInactive(m_positionCtrl);
    }
    if (m_colourCtrl) {
        if (m_colourCtrl->IsRunning())
            ApplyColour();
        else
            StopWhenInactive(m_colourCtrl);
        m_colourCtrl->Advance(dt);
    }
    // A fade out returns early, so the curve and multiplier cannot overwrite the falling level.
    // With a saved level of 0.8 and a time of 2, a clock of 0.5 gives 0.6.
    if (flags & objLIGHTF_FADING_OUT) {
        desc->intensity[1] = m3dRemapClamped(savedIntensity, 0.0f, 0.0f, fadeOutTime, fadeClock);
        fadeClock += dt;
        if (fadeClock >= fadeOutTime) {
            // Puts the full level back before switching off, so that the light does not come on
            // dark the next time, and marks the held level as free.
            desc->intensity[1] = savedIntensity;
            savedIntensity = -1.0f;
            SwitchOff();
        }
        return;
    }
    // The curve comes before the multiplier controller. With neither giving a value, intensity[1]
    // is left alone, so a level set elsewhere survives.
    bool made = false;
    float current = desc->intensity[1];
    if (m_curve) {
        float v[16] = {};
        m_curve->Evaluate(m_curveParam, v);
        current = v[0] * desc->intensityScale;
        made = true;
    } else if (m_multiplierCtrl) {
        if (m_multiplierCtrl->IsRunning()) {
            float v[4] = {1.0f};
            m_multiplierCtrl->GetValue(v);
            current = v[0] * desc->intensityScale;
            made = true;
            m_multiplierCtrl->Advance(dt);
        } else {
            StopWhenInactive(m_multiplierCtrl);
        }
    }
    if (made) {
        desc->intensity[1] = current;
        // A fade in works towards the new value.
        if (savedIntensity >= 0.0f)
            savedIntensity = current;
    }
    if (flags & objLIGHTF_FADING_IN) {
        desc->intensity[1] = m3dRemapClamped(0.0f, savedIntensity, 0.0f, fadeInTime, fadeClock);
        fadeClock += dt;
        if (fadeClock >= fadeInTime) {
            desc->intensity[1] = savedIntensity;
            savedIntensity = -1.0f;
            flags &= ~objLIGHTF_FADING_IN;
        }
    }
}

void objLIGHT::UpdatePlacement()
{
    if (!IsOn())
        return;
    // No time passes here, so this can be repeated within a frame. The position follows the matrix
    // so that a position controller has the last word on where the light is.
    ApplyMatrix();
    ApplyPosition();
}

// Controllers that only move the light do not count, nor do the curve and the fades.
bool objLIGHT::IsAnimated() const
{
    for (const m3dVALUE_CTRL* c : {m_multiplierCtrl, m_intensityCtrl, m_radiusCtrl, m_colourCtrl})
        if (c && c->IsRunning())
            return true;
    return false;
}

// Removes the whole controller, not just its pointer; the description keeps the last placement.
// Controllers of other types and empty slots fail the cast and are passed over.
void objLIGHT::ForgetObject(const m3dOBJECT* object)
{
    if (!object)
        return;
    for (m3dVALUE_CTRL** slot : {&m_positionCtrl, &m_matrixCtrl}) {
        auto* follow = dynamic_cast<objLIGHT_FOLLOW_CTRL*>(*slot);
        if (follow && follow->GetFollowed() == object) {
            delete *slot;
            *slot = nullptr;
        }
    }
}

// --- relevance and filters ------------------------------------------------------------

bool objLIGHT::IsRelevantFor(const m3dMATR& matrix)
{
    // Only the position row of the matrix is used. As a side effect the distance factor is stored
    // in the description, even when a later test then rejects the light.
    if (!desc || (flags & objLIGHTF_DISABLED))
        return false;
    if (owner && ((owner->GetFlags() & kOwnerHidden) || (owner->GetFlags2() & 0x1)))
        return false;
    const m3dV point{matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]};
    float factor = 1.0f;
    const float fadeStart = farLimits[0];
    const float maxDistance = farLimits[1];
    // A maximum of 0 or less means no distance limit, and a fade start of 0 or less means no fade.
    // With limits 50 and 100, distance 75 gives a factor of 0.5; at multiplier 1 and intensity 0.6
    // that leaves 0.3, so a minIntensity of 0.4 rejects the light.
    if (maxDistance > 0.0f) {
        const float d = (point - desc->GetPosition()).Length();
        if (d > maxDistance)
            return false;
        if (fadeStart > 0.0f && d > fadeStart && maxDistance > fadeStart)
            factor = (maxDistance - d) / (maxDistance - fadeStart);
    }
    desc->distanceFactor = factor;
    if (minIntensity > factor * desc->multiplier * desc->intensity[0])
        return false;
    return desc->Reaches(point);
}

bool objLIGHT::AcceptsObject(m3dOBJECT& object) const
{
    if (!desc || (object.flags & kObjectRefused))
        return false;
    if ((desc->flags & objLIGHTD_SHADOW) && (object.hideFlags & kObjectNoLight))
        return false;
    // The box can only rule an object out: one that is exempt from the test, or whose GetBox
    // fails, is accepted.
    if ((object.flags64[0] & kGeometryMask) && !(object.flags & kObjectNoBoundTest)) {
        m3dBOX box;
        if (object.GetBox(box, nullptr, nullptr) && !desc->TouchesBox(box))
            return false;
    }
    return true;
}

bool objLIGHT::AcceptsInstance(objINSTANCE& instance, bool skipFlag10) const
{
    const uint32_t f = instance.GetFlags();
    if (!desc || (f & kInstanceRefused) || instance.IsHidden() || (f & kInstanceNoLight))
        return false;
    if (!desc->TouchesBox(instance.GetBox()))
        return false;
    if (skipFlag10 && (f & kInstanceSkippable))
        return false;
    // An owner, such as a lamp around its own light, is not lit by it unless
    // objLIGHTF_LIGHTS_OWNER is set.
    if (&instance == owner && !(flags & objLIGHTF_LIGHTS_OWNER))
        return false;
    return true;
}

// --- saved state -------------------------------------------------------------------

void objLIGHT::Write(fioFILE& file) const
{
    // The record is 2 + 16 + 1 bytes and must stay in step with Read. A light without a
    // description still writes all of them, so whatever follows in the file keeps its place.
    const uint8_t bits[2] = {uint8_t((flags & objLIGHTF_ON) ? 1 : 0), uint8_t((flags & objLIGHTF_ON2) ? 1 : 0)};
    file.Write(bits, 2);
    const m3dV p = desc ? desc->GetPosition() : m3dV{};
    const float values[4] = {p.x, p.y, p.z, desc ? desc->intensity[0] : 0.0f};
    file.WriteSwapped(values, 16, 4);
    // One phase is kept for both tracks, the intensity's if there is one. It is stored in steps of
    // about 0.08: time 5 becomes 64 and comes back as 5.02, while times above 20 come back as 20.
    const m3dVALUE_CTRL* phased = m_intensityCtrl ? m_intensityCtrl : m_colourCtrl;
    const float phase = phased ? std::clamp(phased->GetTime(), 0.0f, kPhaseRange) : 0.0f;
    const uint8_t q = uint8_t(std::lround(phase / kPhaseRange * 255.0f));
    file.Write(&q, 1);
}

bool objLIGHT::Read(fioFILE& file)
{
    uint8_t bits[2];
    float values[4];
    uint8_t q;
    // Everything is read before anything is changed, so a short file leaves the light as it was.
    if (file.Read(bits, 2) != 2 || file.Read(values, 16, 4) != 16 || file.Read(&q, 1) != 1)
        return false;
    flags = (flags & ~(objLIGHTF_ON | objLIGHTF_ON2)) | (bits[0] ? objLIGHTF_ON : 0) | (bits[1] ? objLIGHTF_ON2 : 0);
    if (desc) {
        desc->matrix.m[3][0] = values[0];
        desc->matrix.m[3][1] = values[1];
        desc->matrix.m[3][2] = values[2];
        desc->intensity[0] = values[3];
    }
    // The phase goes first because ApplyColour samples the controller at its current time.
    // SetPhase reaches running controllers only. A matrix controller, if set, then overrides the
    // position just read.
    SetPhase(float(q) * kPhaseRange / 255.0f);
    ApplyColour();
    ApplyMatrix();
    return true;
}

// --- the visibility system ----------------------------------------------------------

objLIGHT_REGISTRY& objLIGHT_REGISTRY::Get()
{
    // Never destroyed: lighting samples released by static destructors
    // still take their requests out of it.
    static dsIMMORTAL<objLIGHT_REGISTRY> registry;
    return registry.object;
}

// Affects requests queued from now on; those already waiting keep their distance and their place.
void objLIGHT_REGISTRY::SetReferencePosition(const m3dV& position)
{
    dsLOCK_GUARD guard(&m_lock);
    m_reference = position;
}

void objLIGHT_REGISTRY::Queue(objLIGHT_REQUEST* request)
{
    if (!request || !request->list)
        return;
    // The registry holds its own reference until Process, Clear or Forget lets it go. It is taken
    // before the insert, since Process on another thread could release the request as soon as it
    // is in the list.
    request->AddRef();
    const m3dV at = request->list->GetPosition();
    dsLOCK_GUARD guard(&m_lock);
    request->distanceSq = (at - m_reference).LengthSq();
    // After the requests as near or nearer: equal distances keep their order.
    int32_t low = 0, high = m_pending.Count();
    // With 1, 4, 4, 9 waiting, a new 4 goes to index 3, after its equals.
    while (low < high) {
        const int32_t mid = low + (high - low) / 2;
        if (m_pending[mid]->distanceSq <= request->distanceSq)
            low = mid + 1;
        else
            high = mid;
    }
    m_pending.Insert(low, request);
}

int32_t objLIGHT_REGISTRY::GetPendingCount()
{
    dsLOCK_GUARD guard(&m_lock);
    return m_pending.Count();
}

// References are dropped after the lock is released, so a request's destruction never runs under
// it. Process walks m_working without the lock, so this must not run at the same time as Process.
void objLIGHT_REGISTRY::Clear()
{
    dsVECTOR<objLIGHT_REQUEST*> dropped;
    {
        dsLOCK_GUARD guard(&m_lock);
        dropped.Assign(m_pending);
        for (objLIGHT_REQUEST* r : m_working)
            dropped.Push(r);
        m_pending.Clear();
        m_working.Clear();
    }
    for (objLIGHT_REQUEST* r : dropped)
        r->Release();
}

void objLIGHT_REGISTRY::Forget(const objLIGHT_SET* list)
{
    dsVECTOR<objLIGHT_REQUEST*> dropped;
    {
        dsLOCK_GUARD guard(&m_lock);
        // Runs backwards so that an erase does not shift entries still to be visited. Requests
        // that Process has already taken over are not searched.
        for (int32_t i = m_pending.Count() - 1; i >= 0; --i) {
            if (m_pending[i]->list == list) {
                dropped.Push(m_pending[i]);
                m_pending.Erase(i);
            }
        }
    }
    for (objLIGHT_REQUEST* r : dropped)
        r->Release();
}

// The lock is held only for the swap, so other threads can queue while the tests run. The working
// list and the class turn are used without it, so only one thread may be in here at a time.
int32_t objLIGHT_REGISTRY::Process()
{
    {
        dsLOCK_GUARD guard(&m_lock);
        std::swap(m_working, m_pending);
        // The old working list was let go at the end of the last call.
        m_pending.Clear();
    }
    constexpr uint32_t kUrgent = 0x40000000u;
    dsVECTOR<int32_t> made;
    made.Resize(m_working.Count(), 0);
    int32_t total = 0;
    for (int32_t i = 0; i < m_working.Count(); ++i) {
        objLIGHT_REQUEST* r = m_working[i];
        // Such requests get one test each up front, whatever their class or credit. These tests
        // count towards the total but are not capped by it, so enough of them leave no room for
        // the turns below.
        if (r->owner && (r->owner->flags & kUrgent)) {
            const int32_t n = r->list->TestNext(1, r->ignoredInstance);
            made[i] += n;
            total += n;
        }
    }
    // Two classes take turns; each keeps the turn while it has eligible
    // requests and its tests stay within its threshold.
    static constexpr int32_t kThreshold[2] = {50, 5};
    // Counts passes in a row without a test. Four give each class two passes, so a request at
    // credit -1 is raised to 0 in its class's first pass and tested in the second.
    int32_t idle = 0;
    while (idle < 4 && total < MAX_TESTS_PER_CALL) {
        bool eligible = false;
        int32_t passTests = 0;
        for (int32_t i = 0; i < m_working.Count() && total < MAX_TESTS_PER_CALL; ++i) {
            objLIGHT_REQUEST* r = m_working[i];
            if (r->requestClass != m_class || r->credit < 0)
                continue;
            eligible = true;
            const int32_t n =
                r->list->TestNext(std::min(TESTS_PER_REQUEST, MAX_TESTS_PER_CALL - total), r->ignoredInstance);
            // Credit is spent even when no test was made, so a list with nothing left to test
            // drops out instead of holding the turn.
            --r->credit;
            made[i] += n;
            total += n;
            passTests += n;
            m_classTests += n;
        }
        idle = passTests > 0 ? 0 : idle + 1;
        bool passTurn;
        if (!eligible) {
            // Credit comes back one step at a time, and only in a pass where the class has no
            // eligible request.
            for (objLIGHT_REQUEST* r : m_working)
                if (r->requestClass == m_class && r->credit < 0)
                    ++r->credit;
            passTurn = true;
        } else {
            // Checked after a whole pass, so a class can overshoot: class 1 keeps the turn at 5
            // tests and gives it up at 6. The count and the turn carry over to the next call.
            passTurn = m_classTests > kThreshold[m_class & 1];
        }
        if (passTurn) {
            m_class ^= 1;
            m_classTests = 0;
        }
    }
    // Each request hears its count, 0 included, while the registry still holds its reference; the
    // Release below may be the last one.
    for (int32_t i = 0; i < m_working.Count(); ++i)
        m_working[i]->Served(made[i]);
    for (objLIGHT_REQUEST* r : m_working)
        r->Release();
    m_working.Clear();
    return total;
}
