/*
 * Draws two full-frame blurs, one from the camera's own movement and one spreading from a world
 * position, each with state kept per slot. For the first, Update stores the frame time, Prepare
 * then compares the camera with a lagging previous one and says whether to blur, and Apply turns
 * that previous camera into shader constants. For the second, Set accepts or drops a request,
 * Update steps its envelope and Draw scales the blur by it. Both draw in two passes through a
 * pooled target, which is given back at the end.
 */
#include "engine/render/gsr_pp_motion.h"

#include <algorithm>
#include <cmath>

#include "engine/m3d/m3d_camera.h"
#include "engine/render/gsr_pp_draw.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_render_targets.h"

namespace {

constexpr int32_t kCopyPass = 12;   // the high-dynamic-range pass's copy step
constexpr int32_t kCopyMode = 0;
constexpr int32_t kMotionPass = 19;
constexpr int32_t kRadialPass = 21;
constexpr uint32_t kModeCinematic = 0x10;
// Lower bound for divisors: the motion scale k, the fade lengths and the clip-space w.
constexpr float kMotionTiny = 0.000001f;

// Rows hold the axes and position: 0 is x, 1 up, 2 forward, 3 the position.
m3dV Row(const m3dMATR& m, int row) { return {m.m[row][0], m.m[row][1], m.m[row][2]}; }

m3dV Blend(const m3dV& a, const m3dV& b, float t) { return a * (1.0f - t) + b * t; }

}   // namespace

// --- motion blur ---------------------------------------------------------------------------

void gsrPP_MOTION_BLUR::Set(int32_t slot, const gsrPP_PARAMS& record, uint32_t& flags)
{
    gsrPP_EFFECT::Set(slot, record, flags);
    // Clearing the history also clears initialised, so the next Prepare seeds the last camera from
    // its own matrix, not from an earlier run.
    m_history[gsrPpSlot(slot)] = HISTORY{};
    m_updatePending = true;
}

void gsrPP_MOTION_BLUR::Update(int32_t slot, float frameTime, uint32_t&)
{
    // The movement cannot be measured here, as the world matrix only arrives with Prepare; the
    // flag makes Prepare measure once per update.
    m_history[gsrPpSlot(slot)].frameTime = frameTime;
    m_updatePending = true;
}

bool gsrPP_MOTION_BLUR::Prepare(int32_t slot, const m3dMATR& world, uint32_t frameMode)
{
    // A repeated call without a new Update or Set reports no cut and decides from the history as
    // it stands.
    m_cut = false;
    HISTORY& h = m_history[gsrPpSlot(slot)];
    if (m_updatePending) {
        const m3dV position = Row(world, 3);
        const m3dV forward = Row(world, 2);
        const m3dV up = Row(world, 1);
        const float t = (position - h.previousPosition).Length();
        // The smaller dot product is the axis that turned more; testing up as well as forward
        // catches a roll, which leaves forward unchanged.
        const float r = 1.0f - std::min(m3dV::Dot(h.previousForward, forward), m3dV::Dot(h.previousUp, up));
        const bool cinematic = (frameMode & kModeCinematic) != 0;
        bool cut = false;
        if (cinematic) {
            // Far from the origin the cut test becomes more sensitive: with a largest coordinate
            // of 3000, o is 2000, so the speed change counts double and the rotation change 1.5
            // times.
            const float o = std::max(std::max(std::max(position.x, position.y), position.z) - 1000.0f, 0.0f);
            const float l = (1.0f + 0.0005f * o) * std::fabs(t - h.speed);
            const float m = (1.0f + 0.00025f * o) * std::fabs(r - h.rotation);
            // A cut is a sudden change against the smoothed movement, not fast movement as such:
            // at a steady 5 units per update l is near 0, while a step from 0.3 to 5 gives at
            // least 4.7 and cuts.
            if (l > 4.0f || m > 0.1f || (l > 1.5f && m > 0.05f)) {
                h.previousPosition = position;
                h.previousForward = forward;
                h.previousUp = up;
                h.speed = t;
                h.rotation = r;
                cut = true;
            }
        }
        // After a cut both differences are 0, so the values just stored stay as they are.
        h.speed += (t - h.speed) * 0.5f;
        h.rotation += (r - h.rotation) * 0.5f;
        if (!h.initialised)
            h.last = world;
        if (!cut) {
            const float a = cinematic ? 0.4f : 0.8f;
            const float b = cinematic ? 0.5f : 0.8f;
            // The previous camera moves towards the last update's camera, not the current one, so
            // it trails the view. From 10 towards 20 it reaches 14 in a cinematic and 18
            // otherwise.
            h.previousPosition = Blend(h.previousPosition, Row(h.last, 3), a);
            h.previousForward = Blend(h.previousForward, Row(h.last, 2), b);
            h.previousUp = Blend(h.previousUp, Row(h.last, 1), b);
        }
        // Must follow the blends, which still need the camera of the update before.
        h.last = world;
        h.initialised = true;
        m_updatePending = false;
        m_cut = cut;
    }
    return !(h.speed < 0.05f && h.rotation < 0.001f);
}

float gsrPP_MOTION_BLUR::FrameFactor(float frameTime)
{
    if (frameTime == 0.0f)
        return 1.0f;
    // At 1/30 s the factor is 1; at 1/60 s it would be 2 and is held at 1.5; at 0.1 s it would be
    // 0.33 and is raised to 0.5.
    return std::clamp((1.0f / 30.0f) / frameTime, 0.5f, 1.5f);
}

void gsrPP_MOTION_BLUR::Apply(vidDRIVER& driver, const gsrPP_VIEW& view, float fovDeg, txmTEXTURE* halfScene,
                              txmTEXTURE* normals, txmTEXTURE* depthHalf, txmTEXTURE* output) const
{
    const HISTORY& h = GetHistory(view.slot);
    if (!h.initialised || !halfScene || !normals || !output)
        return;
    driver.PushRenderTargets();
    // The normals are read only by this copy, so the output may be the target that holds them.
    txmTEXTURE* quarterNormals = gsrPpAcquire(TXM_RTMGR_QUATERSCREEN_TARGET, "MOTION_BLUR_NOTMALS_QUAT", view.slot);
    if (quarterNormals) {
        gsrPpTexture(driver, 3, normals);
        gsrPpQuad(driver, quarterNormals->GetWidth(), quarterNormals->GetHeight());
        gsrPpDrawInto(driver, "pp_motion_normals", view.slot, quarterNormals, kCopyPass, kCopyMode);
    }
    txmTEXTURE* prepare = gsrPpAcquire(TXM_RTMGR_HALFSCREEN_TARGET, "MOTION_BLUR_PREPARE", view.slot);
    if (prepare) {
        gsrPpTexture(driver, 3, halfScene);
        gsrPpTexture(driver, 4, quarterNormals);
        gsrPpQuad(driver, prepare->GetWidth(), prepare->GetHeight());
        gsrPpDrawInto(driver, "pp_motion_prepare", view.slot, prepare, kMotionPass, 0);
    }
    gsrPpRelease(quarterNormals);
    if (prepare) {
        driver.SetTargets(output, nullptr, 0);
        float m = 0.5f * fovDeg / 65.0f;
        if (h.frameTime != 0.0f)
            m *= FrameFactor(h.frameTime);
        // A field of view of 65 degrees at 1/30 s gives m = 0.5 and k = 0.015. The floor matters
        // because the first row is divided by k below.
        const float k = std::max(0.03f * m, kMotionTiny);
        // The previous camera's world matrix: x = up x forward.
        m3dMATR previous;
        // Supplies the fourth column (0, 0, 0, 1), as the loop below writes only three columns.
        previous.SetIdentity();
        const m3dV x = m3dV::Cross(h.previousUp, h.previousForward);
        const m3dV* axes[4] = {&x, &h.previousUp, &h.previousForward, &h.previousPosition};
        for (int row = 0; row < 4; ++row) {
            previous.m[row][0] = axes[row]->x;
            previous.m[row][1] = axes[row]->y;
            previous.m[row][2] = axes[row]->z;
        }
        m3dMATR previousView;
        if (!previous.Invert(previousView))
            previousView.SetIdentity();
        m3dMATR previousViewProjection;
        m3dMATR::Mul(previousView, view.projection, previousViewProjection);
        // Each group of four floats becomes one column of the matrix, so a shader gets a clip
        // coordinate from one dot product; elements 12 to 15 yield w.
        float transposed[16];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                transposed[4 * r + c] = previousViewProjection.m[c][r];
        gsrPpConstants(driver, true, gsrPP_VS_MATRIX, transposed, 4);
        gsrPpConstant(driver, true, gsrPP_VS_ROWS, transposed[12], transposed[13], transposed[14], transposed[15]);
        gsrPpConstant(driver, true, gsrPP_VS_ROWS + 1, transposed[0] / k, transposed[1] / k, transposed[2] / k,
                      transposed[3] / k);
        gsrPpConstant(driver, true, gsrPP_VS_OFFSET, k, k);
        if (view.camera)
            for (int corner = 0; corner < 4; ++corner) {
                m3dV ray;
                view.camera->GetCornerDir(corner, ray);
                gsrPpConstant(driver, true, gsrPP_VS_ROWS + 2 + uint32_t(corner), ray.x, ray.y, ray.z);
            }
        // The prepared image is read clamped by this draw, then wraps again
        // (the sampler is cleared, so its next binding sets its modes).
        prepare->SetAddressModes(txmADDRESS_CLAMP, txmADDRESS_CLAMP);
        gsrPpTexture(driver, 3, prepare);
        gsrPpTexture(driver, 4, depthHalf);
        gsrPpQuad(driver, output->GetWidth(), output->GetHeight());
        gsrPpDrawInto(driver, "pp_motion_blur", view.slot, output, kMotionPass, 1);
        prepare->SetAddressModes(txmADDRESS_WRAP, txmADDRESS_WRAP);
        gsrPpTexture(driver, 3, nullptr);
    }
    driver.PopRenderTargets();
    gsrPpRelease(prepare);
}

// --- radial blur ---------------------------------------------------------------------------

void gsrPP_RADIAL_BLUR::Set(int32_t slot, const gsrPP_PARAMS& record, uint32_t& flags)
{
    SLOT& s = m_slots[gsrPpSlot(slot)];
    const auto* request = dynamic_cast<const gsrPP_RADIAL_BLUR_PARAMS*>(&record);
    // What counts is the strength at this moment: a blur of strength 2 at envelope 0.25 runs at
    // 0.5, so a request of 0.6 replaces it and one of 0.5 does not. Flags are read before the base
    // Set receives them.
    const float running = (flags & gsrPP_STATE_ACTIVE) ? s.record.Strength() * s.envelope : 0.0f;
    if (request && request->Strength() > running) {
        s.record = *request;
        s.envelope = 0.0f;
        s.elapsed = 0.0f;
    }
    gsrPP_EFFECT::Set(slot, record, flags);
}

void gsrPP_RADIAL_BLUR::Update(int32_t slot, float frameTime, uint32_t& flags)
{
    SLOT& s = m_slots[gsrPpSlot(slot)];
    const float t = s.elapsed;
    const float in = s.record.fadeInTime;
    const float hold = s.record.holdTime;
    const float out = s.record.fadeOutTime;
    float envelope;
    // The envelope comes from the time before this step is added, so a new request with a fade-in
    // starts at 0. A fade too short to divide by is skipped.
    if (in > t && in > kMotionTiny) {
        envelope = t / in;
    } else if (in + hold > t) {
        envelope = 1.0f;
    } else if (in + hold + out > t && out > kMotionTiny) {
        // With a fade-in of 0.2, a hold of 1 and a fade-out of 0.5, a time of 1.45 gives 0.5,
        // stored squared as 0.25.
        envelope = 1.0f - (t - (in + hold)) / out;
    } else {
        // The envelope keeps its last value here; Set ignores it unless the slot is active.
        Stop(slot, flags);
        return;
    }
    s.envelope = envelope * envelope;
    s.elapsed += frameTime;
}

void gsrPP_RADIAL_BLUR::Centre(const m3dMATR& viewProjection, float nearDist, const float position[3], float& u,
                               float& v)
{
    // The position is a row vector with w = 1, multiplied from the left. The resulting u and v are
    // not clamped, so a point off screen gives a centre outside 0-1.
    const float p[4] = {position[0], position[1], position[2], 1.0f};
    float clip[4] = {};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            clip[c] += p[r] * viewProjection.m[r][c];
    const float w = clip[3];
    if (w > nearDist && w > kMotionTiny) {
        u = (clip[0] / w + 1.0f) * 0.5f;
        v = (1.0f - clip[1] / w) * 0.5f;
    } else if (w < -nearDist && w < -kMotionTiny) {
        // Behind the camera the division by a negative w mirrors the point, so the signs are
        // swapped back: clip x 2 with w -4 gives u = 0.75, the same side as with w 4.
        u = (1.0f - clip[0] / w) * 0.5f;
        v = (clip[1] / w + 1.0f) * 0.5f;
    } else {
        // Too close to the camera plane the division is unstable, so the blur spreads from the
        // middle of the screen.
        u = v = 0.5f;
    }
}

void gsrPP_RADIAL_BLUR::Draw(vidDRIVER& driver, const gsrPP_VIEW& view, txmTEXTURE* quarter) const
{
    const SLOT& s = m_slots[gsrPpSlot(view.slot)];
    const gsrPP_RADIAL_BLUR_PARAMS& r = s.record;
    if (r.blur == 0.0f || !quarter)
        return;
    float u = 0.5f, v = 0.5f;
    Centre(view.viewProjection, view.camera ? view.camera->GetNear() : 0.0f, r.position, u, v);
    const float h = r.blur * s.envelope;
    // Only pure white at intensity 1 switches the tint off; the fourth component is not tested.
    const bool tintOff = r.tint[0] == 255.0f && r.tint[1] == 255.0f && r.tint[2] == 255.0f && r.tintIntensity == 1.0f;
    const float tint = tintOff ? 0.0f : 1.0f;
    txmTEXTURE* prepare = gsrPpAcquire(TXM_RTMGR_QUATERSCREEN_TARGET, "RADIAL_BLUR_PREPARE", view.slot);
    if (!prepare)
        return;
    // These two constants serve both passes; the one at gsrPP_PS_PARAMS is written again for the
    // second, whose amount may reach 3 instead of 2.
    gsrPpConstant(driver, false, gsrPP_PS_PARAMS + 1, r.tint[0] / 255.0f, r.tint[1] / 255.0f, r.tint[2] / 255.0f,
                  r.tint[3] / 255.0f);
    gsrPpConstant(driver, false, gsrPP_PS_PARAMS + 2, r.tintIntensity);
    driver.PushRenderTargets();
    gsrPpConstant(driver, false, gsrPP_PS_PARAMS, u, v, std::min(h, 2.0f), tint);
    gsrPpTexture(driver, 3, quarter);
    gsrPpQuad(driver, prepare->GetWidth(), prepare->GetHeight());
    gsrPpDrawInto(driver, "pp_radial_prepare", view.slot, prepare, kRadialPass, 0);
    // Brings back the caller's target before the second pass, which draws onto whatever is bound.
    driver.PopRenderTargets();
    gsrPpConstant(driver, false, gsrPP_PS_PARAMS, u, v, std::min(h, 3.0f), tint);
    gsrPpTexture(driver, 3, prepare);
    gsrPpQuad(driver, view.width, view.height);
    gsrPpDrawBound(driver, "pp_radial_blur_draw", view.slot, kRadialPass, 1);
    gsrPpRelease(prepare);
}
