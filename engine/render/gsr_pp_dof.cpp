#include "engine/render/gsr_pp_dof.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/draw/vid_rend_driver.h"
#include "engine/pass/vid_pass_dof.h"
#include "engine/postproc/gsr_postproc.h"
#include "engine/render/gsr_pp_draw.h"
#include "engine/render/gsr_screen_pass.h"
#include "engine/render/gsr_services.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_render_targets.h"

namespace {

constexpr float kDofTiny = 0.000001f;

// Samplers of the composite.
constexpr uint32_t kDofDepthSampler = 3;
constexpr uint32_t kDofBlurredSampler = 4;
constexpr uint32_t kDofFrameSampler = 5;
constexpr uint32_t kDofMotionSampler = 6;
constexpr uint32_t kDofSourceSampler = 3;
// The composite's vignette pairs: fade size and amount, blur size and amount.
constexpr uint32_t kDofVignetteRegister = 42;

float Lerp(float a, float b, float c) { return a + (b - a) * c; }

// Draws the depth-of-field pass with `record` over the bound target and
// reports the step. The program is that of the record's shader variant (its
// selector and flags, and whether a blur's radius takes the texel pairs;
// the distances, amounts and radius left at their defaults otherwise, so
// that values changing from frame to frame add no pooled record each
// frame); the constants are the record's own.
// With `rects` only their pixels are drawn.
void DrawDof(vidDRIVER& driver, const char* step, int32_t slot, const vidPASS_DOF_PARAMS& record,
             const std::vector<gsrSCREEN_RECT>* rects = nullptr)
{
    vidPASS_DOF_PARAMS variant;
    variant.pass = record.pass;
    variant.mergeByBlend = record.mergeByBlend;
    variant.mergeMotionBlur = record.mergeMotionBlur;
    variant.applyVignetteFade = record.applyVignetteFade;
    variant.applyVignetteBlur = record.applyVignetteBlur;
    variant.toneMapFrame = record.toneMapFrame;
    variant.decodeBlurred = record.decodeBlurred;
    variant.encodeOutput = record.encodeOutput;
    if (record.pass != vidDOF_MERGE && !vidDofBlurTakesTexelPairs(record.radius))
        variant.radius = 0.0f;
    if (rects)
        gsrDrawScreenRecord(driver, vidPASS_INDEX_DOF, &variant, &record, *rects);
    else
        gsrDrawScreenRecord(driver, vidPASS_INDEX_DOF, &variant, &record);
    gsrTraceTarget(step, slot, driver.GetCurrentTargets().color0);
}

}   // namespace

// --- depth of field ------------------------------------------------------------------

void gsrPP_DOF::Set(int32_t slot, const gsrPP_PARAMS& record, uint32_t& flags)
{
    gsrPP_EFFECT::Set(slot, record, flags);
    m_slots[gsrPpSlot(slot)].AssignFrom(record);
}

void gsrPP_DOF::Update(int32_t slot, float, uint32_t&)
{
    const gsrPP_DOF_PARAMS& r = m_slots[gsrPpSlot(slot)];
    gsrPP_OUTPUTS& out = m_store.Outputs(slot);
    out.dofNear = r.distNear;
    out.dofFocusStart = std::max(r.distNear, r.distFocus - r.rangeFocus);
}

gsrPP_DOF::DISTANCES gsrPP_DOF::OrderedDistances(const gsrPP_DOF_PARAMS& record, bool active)
{
    DISTANCES d{record.distNear, record.distFocus, record.distFar, record.rangeFocus,
                active ? record.blendFactor : 0.0f};
    if (d.nearDist >= d.focus)
        d.focus = d.nearDist + kDofTiny;
    if (d.farDist <= d.focus)
        d.farDist = d.focus + kDofTiny;
    return d;
}

bool gsrPP_DOF::LeavesFrameUnchanged(int32_t slot, float amount, float viewFar) const
{
    const DISTANCES d = OrderedDistances(GetRecord(slot), true);
    if (!(d.blend > 0.0f))
        return true;
    if (amount > 0.0f || !(viewFar > 0.0f))
        return false;
    // The merge's start of the blur, as the pass computes it; a stored
    // depth can round a little past the far plane, hence the margin.
    const float focusEnd = d.focus + d.range;
    const float start = d.farDist > focusEnd ? focusEnd : d.farDist;
    return start >= d.farDist && start >= viewFar * 1.001f;
}

int32_t gsrPP_DOF::BlurReach(float r1, float r2)
{
    // Three taps the radius apart each way.
    const float radius = std::max({r1, r2, 0.0f});
    return radius < 64.0f ? 3 * int32_t(std::ceil(radius)) + 1 : 193;
}

void gsrPP_DOF::BlurQuarter(vidDRIVER& driver, int32_t slot, txmTEXTURE* source, float r1, float r2,
                            txmTEXTURE* destination)
{
    BLUR_STEPS steps(driver, slot, source, r1, r2, destination);
    while (steps.DrawNext()) {
    }
}

gsrPP_DOF::BLUR_STEPS::BLUR_STEPS(vidDRIVER& driver, int32_t slot, txmTEXTURE* source, float r1, float r2,
                                  txmTEXTURE* destination, const REGION* region)
    : m_driver(driver), m_slot(slot), m_source(source), m_destination(destination)
{
    if (!source || !destination)
        return;
    if (region && region->width > 0 && region->height > 0)
        m_image = {region->width, region->height, region->copies};
    int32_t count = 0;
    auto round = [&](float radius) {
        if (vidDofBlurTakesTexelPairs(radius)) {
            m_steps[count++] = {radius, vidDOF_BLUR};
        } else {
            m_steps[count++] = {radius, vidDOF_BLUR_H};
            m_steps[count++] = {radius, vidDOF_BLUR_V};
        }
    };
    round(r1);
    if (r2 > 0.0f)
        round(r2);
    // An odd number of draws into the source ends in the temporary, which
    // must then be the caller's.
    const bool swap = source == destination && count % 2 == 1;
    if (count > 1 || swap) {
        if (region && region->temporary) {
            m_temporary = region->temporary;
        } else if (swap) {
            return;
        } else {
            m_temporary = gsrPpAcquire(TXM_RTMGR_QUATERSCREEN_TARGET, "DOF_BLUR_TMP", slot);
            m_owned = m_temporary != nullptr;
        }
    }
    if (swap)
        std::swap(m_destination, m_temporary);
    m_count = count;
    // Each draw reads what the one before wrote (the first the source).
    for (int32_t i = 0; i < count; ++i) {
        txmTEXTURE* target = Target(i);
        if (!target || target == (i == 0 ? source : Target(i - 1))) {
            m_count = 0;
            return;
        }
    }
}

gsrPP_DOF::BLUR_STEPS::~BLUR_STEPS()
{
    if (m_owned)
        gsrPpRelease(m_temporary);
}

bool gsrPP_DOF::BLUR_STEPS::DrawNext()
{
    if (m_next >= m_count)
        return false;
    const int32_t index = m_next++;
    txmTEXTURE* source = index == 0 ? m_source : Target(index - 1);
    txmTEXTURE* target = Target(index);
    vidPASS_DOF_PARAMS record;
    record.radius = m_steps[index].radius;
    record.pass = m_steps[index].pass;
    // An image at the top left of its targets: its pixels and the copies
    // of its edges that its wrapping reads find (gsrWrappedImageRects), each
    // copy drawn as the pixel of the image it repeats.
    const bool region = m_image.width > 0 && m_image.height > 0;
    const int32_t w = target->GetWidth(), h = target->GetHeight();
    std::vector<gsrSCREEN_RECT> image;
    if (region) {
        image = gsrWrappedImageRects(m_image.width, m_image.height, w, h, m_image.copies);
        // The image's right and bottom edges: half a texel from the centres
        // on either side.
        record.sourceEnd[0] = float(m_image.width) / float(w);
        record.sourceEnd[1] = float(m_image.height) / float(h);
        record.sourceShare = float(m_image.width) / float(w);
    }
    m_driver.PushRenderTargets();
    gsrPpQuad(m_driver, w, h);
    gsrPpTexture(m_driver, kDofSourceSampler, source);
    m_driver.SetTargets(target, nullptr, 0);
    const char* step = record.pass == vidDOF_BLUR     ? "pp_dof_blur"
                       : record.pass == vidDOF_BLUR_H ? "pp_dof_blur_first"
                                                      : "pp_dof_blur_second";
    DrawDof(m_driver, step, m_slot, record, region ? &image : nullptr);
    m_driver.PopRenderTargets();
    return true;
}

void gsrPP_DOF::Composite(vidDRIVER& driver, const gsrPP_VIEW& view, bool active, txmTEXTURE* motionBlur,
                          txmTEXTURE* toneMapped, txmTEXTURE* blurred, float amount, const PAIR* fade, const PAIR* blur,
                          bool toneMapFrame, const REGION* region) const
{
    const DISTANCES d = OrderedDistances(GetRecord(view.slot), active);
    const PAIR fadePair = fade ? *fade : PAIR{1.5f, 0.2f};
    const PAIR blurPair = blur ? *blur : PAIR{2.0f, 1.0f};
    // The merge record: the ordered distances, the blend, the full-screen
    // blur min(2x, 1) and the flags of what is given.
    vidPASS_DOF_PARAMS record;
    record.pass = vidDOF_MERGE;
    record.radius = 0.0f;
    record.dist_near = d.nearDist;
    record.dist_focus = d.focus;
    record.dist_far = d.farDist;
    record.range_focus = d.range;
    record.blendFactor = d.blend;
    record.fullscreenBlur = std::min(2.0f * amount, 1.0f);
    record.mergeByBlend = toneMapped ? 0 : 1;
    record.mergeMotionBlur = motionBlur ? 1 : 0;
    record.applyVignetteFade = fade ? 1 : 0;
    record.applyVignetteBlur = blur ? 1 : 0;
    record.toneMapFrame = toneMapFrame && toneMapped ? 1 : 0;
    // Only the tone-mapping merge writes encoded and so reads decoded; the
    // others read the blurred image's stored values as they are.
    record.decodeBlurred = record.toneMapFrame && blurred && (blurred->flags & txmFLAG_SRGB) ? 1 : 0;
    // On a target with sRGB writes the merge encodes its output itself, so
    // that the interface after it finds the target in the same state (an
    // sRGB blurred image is read raw already, decodeBlurred); not with the
    // motion blur, whose image the draw's output decides how to read.
    vidDRIVER_INTERFACE* device = driver.GetInterface();
    record.encodeOutput = record.toneMapFrame && !motionBlur && device && device->GetSrgbTarget() ? 1 : 0;
    if (region && blurred && region->width > 0 && region->height > 0 && blurred->GetWidth() > 0 &&
        blurred->GetHeight() > 0) {
        record.blurredScale[0] = float(region->width) / float(blurred->GetWidth());
        record.blurredScale[1] = float(region->height) / float(blurred->GetHeight());
    }
    const float vignette[4] = {fadePair.size, fadePair.amount, blurPair.size, blurPair.amount};
    gsrPpConstants(driver, false, kDofVignetteRegister, vignette, 1);
    // The scene depth and the tone-mapped frame are read texel for texel
    // where the composite draws at their size; the quarter image stays
    // filtered (it is stretched over the view).
    txmMANAGER* textures = txmGetManager();
    txmTEXTURE* depth = textures ? textures->GetRenderTargets().GetFloatTarget() : nullptr;
    auto sampling = [&](const txmTEXTURE* source) {
        return source && source->GetWidth() == view.width && source->GetHeight() == view.height ? gsrPP_POINT_SAMPLING
                                                                                                : 0u;
    };
    gsrPpTexture(driver, kDofDepthSampler, depth, sampling(depth));
    gsrPpTexture(driver, kDofBlurredSampler, blurred, record.decodeBlurred ? vidSAMPLER_RAW : 0u);
    gsrPpTexture(driver, kDofFrameSampler, toneMapped,
                 sampling(toneMapped) | (record.encodeOutput ? vidSAMPLER_DECODE : 0u));
    gsrPpTexture(driver, kDofMotionSampler, motionBlur);
    gsrPpQuad(driver, view.width, view.height);
    DrawDof(driver, "pp_dof_composite", view.slot, record);
}

// --- blur --------------------------------------------------------------------------------

void gsrPP_BLUR::Set(int32_t slot, const gsrPP_PARAMS& record, uint32_t& flags)
{
    gsrPP_EFFECT::Set(slot, record, flags);
    SLOT& s = m_slots[gsrPpSlot(slot)];
    const auto* blur = dynamic_cast<const gsrPP_BLUR_PARAMS*>(&record);
    if (!blur)
        return;
    s.elapsed = 0.0f;
    if (blur->startValue != -1.0f)
        s.current = blur->startValue;
    s.start = s.current;
    s.record = *blur;
    if (blur->ignorePause)
        flags |= gsrPP_STATE_IN_PAUSE;
    else
        flags &= ~gsrPP_STATE_IN_PAUSE;
}

void gsrPP_BLUR::Update(int32_t slot, float frameTime, uint32_t& flags)
{
    SLOT& s = m_slots[gsrPpSlot(slot)];
    const gsrPP_BLUR_PARAMS& r = s.record;
    bool finished = false;
    if (r.curve) {
        if (s.elapsed >= r.curveDuration) {
            s.current = 0.0f;
            finished = true;
        } else {
            s.current = r.curve->Evaluate(s.elapsed);
        }
    } else if (s.elapsed >= r.transitionTime) {
        if (r.targetValue != 0.0f) {
            s.current = r.targetValue;
        } else {
            s.current = 0.0f;
            finished = true;
        }
    } else {
        const float f = r.transitionTime > 0.0f ? std::clamp(s.elapsed / r.transitionTime, 0.0f, 1.0f) : 1.0f;
        s.current = s.start + (r.targetValue - s.start) * f;
    }
    s.elapsed += frameTime;
    if (finished)
        flags = (flags & ~gsrPP_STATE_PENDING) | gsrPP_STATE_STOPPING;
}

void gsrPP_BLUR::Stop(int32_t slot, uint32_t& flags)
{
    gsrPP_EFFECT::Stop(slot, flags);
    m_slots[gsrPpSlot(slot)] = SLOT{};
}

// --- vignette ----------------------------------------------------------------------------

void gsrPP_VIGNETTE::Set(int32_t slot, const gsrPP_PARAMS& record, uint32_t& flags)
{
    gsrPP_EFFECT::Set(slot, record, flags);
    SLOT& s = m_slots[gsrPpSlot(slot)];
    s.from = s.to;
    s.to.AssignFrom(record);
    s.elapsed = 0.0f;
}

void gsrPP_VIGNETTE::Update(int32_t slot, float frameTime, uint32_t& flags)
{
    SLOT& s = m_slots[gsrPpSlot(slot)];
    const float t = s.to.transTime;
    float c = 0.0f;
    if (s.elapsed < t) {
        c = t > kDofTiny ? s.elapsed / t : 0.0f;
        s.elapsed += frameTime;
    } else {
        s.from = s.to;
        s.to.transTime = 0.0f;
        s.elapsed = 0.0f;
        if (!s.to.enable)
            Stop(slot, flags);
    }
    const float e0 = s.from.enable ? 1.0f : 0.0f;
    const float e1 = s.to.enable ? 1.0f : 0.0f;
    const float h = e0 + (e1 - e0) * c;
    OUTPUT& o = s.output;
    o.visibility = h;
    o.fadeSize = Lerp(s.from.fadeSize, s.to.fadeSize, c) * h;
    o.fade = Lerp(s.from.fade, s.to.fade, c) * h;
    o.blurSize = Lerp(s.from.blurSize, s.to.blurSize, c);
    o.blur = Lerp(s.from.blur, s.to.blur, c) * h;
}
