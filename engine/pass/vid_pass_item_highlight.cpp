/*
 * Adds a pulsing, sweeping glow over an item, blended additively and without writing depth. The
 * animation is stateless: each draw derives its elapsed time from the game time and a start time
 * kept in the object's parameters, then computes brightness, sweep and colour from it.
 * SetConstants does this work and loads the results, while BuildShaderKey sets the fixed blending
 * and picks the variant from the base texture's usage. The remaining methods read, write, compare
 * and collect the record that holds colour, intensity, speed and normal map.
 */
#include "engine/pass/vid_pass_item_highlight.h"

#include "engine/appstate/gs_frame_state.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/obj/m3d_object.h"
#include "engine/pass/vid_pass_common.h"
#include "engine/pass/vid_pass_params.h"
#include "engine/postproc/gsr_hdr_state.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_pass_obj.h"
#include "engine/video/vid_resource_collector.h"

namespace {

using HIGHLIGHT_OPS = vidPASS_RECORD_OPS<vidPASS_ITEM_HIGHLIGHT_PARAMS>;

// Blend codes: 5 one onto one; alpha blend code 4 source alpha onto one.
constexpr uint8_t kHighlightBlendAdditive = 5;
constexpr uint8_t kHighlightAlphaAdded = 4;

// The animation: a fade-in over 260 ms, a 900 ms cycle whose pulse starts
// at 160 ms, and a sweep from 20 ms to 470 ms fading over its last 50 ms.
// The factors are the floats the shaders were tuned with.
constexpr uint32_t kHighlightFadeIn = 260;
// The scales are reciprocals of the lengths in milliseconds, so a change to a length needs its
// scale changed as well, or the curve no longer runs from 0 to 1.
constexpr float kHighlightFadeScale = 0.003846153849735856f;   // 1 / 260
constexpr uint32_t kHighlightCycle = 900;
constexpr uint32_t kHighlightPulseStart = 160;
constexpr uint32_t kHighlightPulseRise = 200;
constexpr float kHighlightRiseScale = 0.005f;
// The fall is scaled to 700 although it is cut off earlier by the end of the cycle, at most 739 ms
// after the pulse start. There (900 - 739) / 700 is 0.23, whose cube is about 0.012, so the pulse
// has all but vanished when the cycle restarts.
constexpr float kHighlightFallScale = 0.0014285714132711291f;   // 1 / 700
constexpr float kHighlightPulseWeight = 0.59999996f;
constexpr float kHighlightBaseBrightness = 0.1f;
constexpr uint32_t kHighlightSweepStart = 20;
constexpr uint32_t kHighlightSweepEnd = 470;
// The sweep's 450 ms are 400 at full strength and 50 of fading, and the fade scale 0.02 is 1 / 50.
constexpr uint32_t kHighlightSweepFull = 400;
constexpr uint32_t kHighlightSweepLength = 450;
constexpr float kHighlightSweepFade = 0.02f;
constexpr float kHighlightSweepScale = 0.0022222223f;   // 1 / 450
constexpr float kHighlightColourScale = 10.0f;
constexpr float kHighlightColourW = 0.12f;
// The third object parameter: the game time the highlight started.
constexpr int32_t kHighlightStartParam = 2;

// The second entry covers two registers, c40 and c41, which SetConstants loads in one call.
const vidPASS_ABI_CONSTANT kHighlightConstants[] = {{vidDEFINE_VERTEX, 20, 1, "sweep_plane"},
                                                    {vidDEFINE_PIXEL, 40, 2, "highlight"}};
const vidPASS_ABI_SAMPLER kHighlightSamplers[] = {{3, "diffuse"}, {4, "nm"}};
const vidPASS_ABI kHighlightAbi = {kHighlightConstants, 2, kHighlightSamplers, 2};

const vidPASS_ITEM_HIGHLIGHT_PARAMS& HighlightRecord(const void* record)
{
    return *static_cast<const vidPASS_ITEM_HIGHLIGHT_PARAMS*>(record);
}

// x truncated toward zero; beyond the 64-bit range the range's end (below
// 2^63), not-a-number 0.
int64_t HighlightTrunc(float x)
{
    // Converting a float outside the integer's range is undefined in C++, so the limit lies a
    // little below 2^63, about 9.22e18.
    constexpr float kLimit = 9.2e18f;
    // Not-a-number is the only value unequal to itself. It would fail both range tests below and
    // reach the conversion, so it is sorted out first.
    if (!(x == x))
        return 0;
    if (x >= kLimit)
        return int64_t(kLimit);
    if (x <= -kLimit)
        return -int64_t(kLimit);
    return int64_t(x);
}

// The sweep plane over the box's longest axis a of size e: {a / 2e,
// (e - a.o) / 2e}, 0.5 on the face through the corner o, 1 on the opposite
// one. Ties go to the later axis.
void HighlightSweepPlane(const m3dOBOX& box, float plane[4])
{
    int32_t axis = 2;
    // The second test need not look at size[0]: if that beats size[1] but fails here, it is no
    // larger than size[2], so size[1] is smaller than size[2] and axis 2 stays. Sizes {3, 3, 1}
    // give axis 1, and {3, 2, 3} give axis 2.
    if (box.size[0] > box.size[1] && box.size[0] > box.size[2])
        axis = 0;
    else if (box.size[1] > box.size[2])
        axis = 1;
    const m3dV& a = box.axis[axis];
    const float e = box.size[axis];
    const float twice = 2.0f * e;
    plane[0] = a.x / twice;
    plane[1] = a.y / twice;
    plane[2] = a.z / twice;
    // For an edge of length 2 along x with the corner at x = 10, the plane is {0.25, 0, 0, -2}: a
    // point at x = 10 gives 0.5 and one at x = 12 gives 1.
    plane[3] = (e - (a.x * box.corner.x + a.y * box.corner.y + a.z * box.corner.z)) / twice;
}

}   // namespace

uint32_t vidItemHighlightElapsed(float startTime, float gameTime, float speed)
{
    // Both times are negated, so start minus now is the time passed: a start of 2 s and a game
    // time of 2.5 s give -2000 and -2500, hence 500 ms, and a speed of 2 makes that 1000. The
    // subtraction is unsigned and wraps instead of overflowing; a start later than the game time
    // therefore gives a very large count, not a negative one.
    const uint64_t start = uint64_t(HighlightTrunc(-1000.0f * startTime));
    const uint64_t now = uint64_t(HighlightTrunc(-1000.0f * gameTime));
    const uint32_t elapsed = uint32_t((start - now) & 0xFFFFFFFFu);
    return uint32_t(uint64_t(HighlightTrunc(float(elapsed) * speed)) & 0xFFFFFFFFu);
}

vidPASS_ITEM_HIGHLIGHT::vidPASS_ITEM_HIGHLIGHT() : vidPASS_KIND(vidPASS_INDEX_ITEM_HIGHLIGHT, kHighlightAbi)
{
    RegisterOwnDefine(vidITEM_HIGHLIGHT_DEF_USE_DIFFUSE_ALPHA, "USE_DIFFUSE_ALPHA", vidDEFINE_PIXEL);
}

vidPASS* vidGetPassItemHighlight()
{
    // A local static is built once, on the first call, even if several threads arrive together.
    static vidPASS_ITEM_HIGHLIGHT pass;
    return &pass;
}

void vidPASS_ITEM_HIGHLIGHT::GetRenderFlags(uint8_t& flags, const vidPASS_OBJ& object, const void*) const
{
    flags = vidRENDER_FLAG_MAIN;
    // The second mark follows the base texture, so the same record can yield different flags on
    // different objects.
    if (vidPassHasUsage(object.mtl.base.tex.Get(), txmUSAGE_ALPHA_KILL))
        flags |= vidRENDER_FLAG_ALPHA_KILLED;
}

void vidPASS_ITEM_HIGHLIGHT::GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK& block, const vidPASS_OBJ&,
                                           vidSHADER_FEATURES, const vidPASS_PLATFORM&, const void*) const
{
    // Blocks with an even variant number get the skip flag, and odd ones such as 1 or 3 get no
    // flag.
    flags = (block.variant & 1) ? 0 : vidEXTRA_FLAG_SKIP;
}

void vidPASS_ITEM_HIGHLIGHT::GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK&, const vidPASS_OBJ& object,
                                           const vidPASS_PLATFORM& platform, const void*) const
{
    vidPassPositionStreams(streams, object, platform);
    vidPassSkinStreams(streams, object);
    vidPassTexStreams(streams, object);
    vidPassNormalStreams(streams, object);
}

void vidPASS_ITEM_HIGHLIGHT::BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams,
                                            const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                            const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                                            const void* record, uint8_t renderFlags) const
{
    // The streams must be filled before the common rules, which take them. Nothing in this method
    // depends on the record's contents, so colour, speed and intensity can change without another
    // shader variant.
    GetStreamMask(streams, block, object, platform, record);
    state.blend = kHighlightBlendAdditive;
    state.alphaBlend = kHighlightAlphaAdded;
    state.zWrite = 0;
    ApplyCommonRules(key, streams, object, features, block, platform, renderFlags);
    // The pass never kills: the rule leaves "COMMON_ALPHA_KILL" off.
    ApplyAlphaKillRule(key, state);
    if (vidPassHasUsage(object.mtl.base.tex.Get(), txmUSAGE_TRANSLUCENT | txmUSAGE_ALPHA_KILL))
        key.Set(vidITEM_HIGHLIGHT_DEF_USE_DIFFUSE_ALPHA);
}

void vidPASS_ITEM_HIGHLIGHT::SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY&,
                                          const vidRENDER_BLOCK&, const vidPASS_OBJ& object, vidSHADER_FEATURES,
                                          const void* record) const
{
    if (!record)
        return;
    const vidPASS_ITEM_HIGHLIGHT_PARAMS& p = HighlightRecord(record);
    // Without object data the start is 0, and the highlight runs as if it had begun at game time
    // 0.
    const float start = instance && instance->geom ? instance->geom->objectParams[kHighlightStartParam] : 0.0f;
    // A speed of 0, which is also what a missing key reads as, holds t at 0. The fade is then 0
    // and the sweep has not begun, so both strengths stay 0.
    const uint32_t t = vidItemHighlightElapsed(start, gsFRAME_STATE::GetGameTime(), p.highlightSpeed);

    // 1. The fade-in and the pulse of the cycle.
    float fade = 1.0f;
    // The fade uses t and not the position in the cycle, so it does not restart with each cycle.
    // It grows as a square: at 130 ms it is 0.5 * 0.5 = 0.25, and from 260 ms it is 1.
    if (t < kHighlightFadeIn) {
        const float x = float(t) * kHighlightFadeScale;
        fade = x * x;
    }
    const uint32_t m = t % kHighlightCycle;
    float pulse = 0.0f;
    if (m > kHighlightPulseStart) {
        const uint32_t k = m - kHighlightPulseStart;
        // The rise is a square and the fall a cube, and they meet at 1 when k is 200: the fall
        // starts at (900 - 200) / 700. Examples are 0.25 at k = 100 and 0.125 at k = 550.
        if (k < kHighlightPulseRise) {
            const float x = float(k) * kHighlightRiseScale;
            pulse = x * x;
        } else {
            const float x = float(kHighlightCycle - k) * kHighlightFallScale;
            pulse = x * x * x;
        }
    }
    // Once the fade is over, brightness moves between 0.1 at rest and 0.7 at the peak, which falls
    // 360 ms into the cycle.
    const float brightness = (kHighlightPulseWeight * pulse + kHighlightBaseBrightness) * fade;

    // 2. The sweep: its strength, position and plane over the box.
    float sweep = 0.0f;
    float position = 0.0f;
    float plane[4] = {};
    // The bounds keep k between 1 and 449, so neither unsigned subtraction can wrap. At k = 425
    // the strength is 25 * 0.02 = 0.5 and the position 425 / 450, about 0.94.
    if (m > kHighlightSweepStart && m < kHighlightSweepEnd) {
        const uint32_t k = m - kHighlightSweepStart;
        sweep = k < kHighlightSweepFull ? 1.0f : float(kHighlightSweepLength - k) * kHighlightSweepFade;
        position = float(k) * kHighlightSweepScale;
        // Without an instance there is no box to measure, and the plane stays zero although
        // strength and position are still loaded.
        if (instance) {
            m3dOBOX box;
            instance->GetOBox(box);
            HighlightSweepPlane(box, plane);
        }
    }
    // Loaded outside the sweep too, as zeros, so that no plane from an earlier draw stays in the
    // register.
    driver.SetVSConstants(20, plane, 1);

    // 3. The colour, shifted towards red by the drawn camera's shift.
    const vidREND_DRIVER* render = vidGetRendDriver();
    // With no render driver the shift of camera 0 is used.
    const float shift = gsrGetCameraHighlightShift(render ? render->currentCamera : 0);
    const float scale = p.highlightIntensity * kHighlightColourScale;
    // A shift of 0 keeps the record's colour and a shift of 1 gives pure red. With all channels at
    // 0.4, a shift of 0.5 and an intensity of 1, red is (0.4 + 0.6 * 0.5) * 10 = 7 and the others
    // are 0.4 * 0.5 * 10 = 2.
    const float rows[2][4] = {
        {brightness, sweep * fade, position, 2.0f},
        {(p.highlightColor[0] + (1.0f - p.highlightColor[0]) * shift) * scale,
         p.highlightColor[1] * (1.0f - shift) * scale, p.highlightColor[2] * (1.0f - shift) * scale, kHighlightColourW},
    };
    driver.SetPSConstants(40, &rows[0][0], 2);

    txmBindTexture(object.mtl.base.tex.Get(), driver, 3, 0, -1, true);
    txmBindTexture(p.NM.Get(), driver, 4, 0, -1, true);
}

void vidPASS_ITEM_HIGHLIGHT::SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance,
                                                  const vidSHADER_KEY& key, const vidRENDER_BLOCK& block,
                                                  const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                                  const void* record) const
{
    // The start time and the box belong to the instance, so an instanced draw needs the whole
    // computation again.
    SetConstants(driver, instance, key, block, object, features, record);
}

void vidPASS_ITEM_HIGHLIGHT::SetMaterialConstants(vidDRIVER_INTERFACE&, const vidSHADER_KEY&, uint8_t,
                                                  vidSHADER_FEATURES, const void*) const
{
}

// --- the record ---------------------------------------------------------------------------------

void* vidPASS_ITEM_HIGHLIGHT::CreateParams() const { return HIGHLIGHT_OPS::Create(); }

bool vidPASS_ITEM_HIGHLIGHT::ReadParams(void* record, const psSECTION& section, objPROP_TEXT*,
                                        const char* baseName) const
{
    if (!record)
        return false;
    vidPASS_ITEM_HIGHLIGHT_PARAMS& p = *static_cast<vidPASS_ITEM_HIGHLIGHT_PARAMS*>(record);
    vidPASS_READER r(section, nullptr, "vid.sdr.item_highlight");
    // The normal map is the only value that can fail the read, and it comes last: on false the
    // colour, intensity and speed have already been replaced.
    r.Colour("highlightColor", p.highlightColor);
    r.Float("highlightIntensity", p.highlightIntensity, 0.0f);
    r.Float("highlightSpeed", p.highlightSpeed, 0.0f);
    return r.Texture("NM", p.NM, baseName, "_nm");
}

bool vidPASS_ITEM_HIGHLIGHT::WriteParams(psSECTION& section, const void* record) const
{
    if (!record)
        return false;
    const vidPASS_ITEM_HIGHLIGHT_PARAMS& p = HighlightRecord(record);
    vidPASS_WRITER w(section);
    // Each key is attempted even after an earlier one failed, and the result is true only if all
    // four were written.
    bool ok = w.Colour("highlightColor", p.highlightColor);
    ok &= w.Float("highlightIntensity", p.highlightIntensity);
    ok &= w.Float("highlightSpeed", p.highlightSpeed);
    ok &= w.Texture("NM", p.NM);
    return ok;
}

void vidPASS_ITEM_HIGHLIGHT::CopyParams(void* destination, const void* source) const
{
    HIGHLIGHT_OPS::Copy(destination, source);
}

int32_t vidPASS_ITEM_HIGHLIGHT::CompareParams(const void* a, const void* b) const
{
    return HIGHLIGHT_OPS::Compare(a, b,
                                  [](const vidPASS_ITEM_HIGHLIGHT_PARAMS& x, const vidPASS_ITEM_HIGHLIGHT_PARAMS& y) {
                                      // Only the colour has a tolerance; the floats must match
                                      // exactly and the normal map must be the same texture
                                      // object.
                                      return vidNearlyEqual4(x.highlightColor, y.highlightColor, vidCOLOUR_TOLERANCE) &&
                                             x.highlightIntensity == y.highlightIntensity &&
                                             x.highlightSpeed == y.highlightSpeed && x.NM.Get() == y.NM.Get();
                                  });
}

void vidPASS_ITEM_HIGHLIGHT::CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const
{
    // The test keeps a null normal map out of the collector.
    if (record && HighlightRecord(record).NM)
        collector.Append(HighlightRecord(record).NM.Get());
}

void vidPASS_ITEM_HIGHLIGHT::DestroyParams(void* record) const { HIGHLIGHT_OPS::Destroy(record); }
