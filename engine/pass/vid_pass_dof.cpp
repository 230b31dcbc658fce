// vidPASS_DOF: the define table, the record's slots, the shader key and
// the constants of a depth-of-field step.
#include "engine/pass/vid_pass_dof.h"

#include "engine/pass/vid_pass_params.h"
#include "engine/video/vid_driver_interface.h"

namespace {

using DOF_OPS = vidPASS_RECORD_OPS<vidPASS_DOF_PARAMS>;

// The order must follow the step enum, since a name's position is the value stored: "merge" stands
// third and reads as 2, vidDOF_MERGE. Reading and writing share this table, so a reordering would
// change both.
constexpr const char* kDofPassNames[vidDOF_SUB_PASS_COUNT] = {"blur_h", "blur_v", "merge", "blur"};

constexpr int32_t kDofBoth = vidDEFINE_VERTEX | vidDEFINE_PIXEL;

// Each row ties a key bit to its shader name and the stages that see it. The three blur steps are
// defined for both stages, while the merge and its options reach the pixel stage alone.
constexpr vidPASS_OWN_DEFINE kDofDefines[] = {
    {vidDOF_DEF_PASS_BLUR_H, "DOF_PASS_BLUR_H", kDofBoth},
    {vidDOF_DEF_PASS_BLUR_V, "DOF_PASS_BLUR_V", kDofBoth},
    {vidDOF_DEF_PASS_MERGE, "DOF_PASS_MERGE", vidDEFINE_PIXEL},
    {vidDOF_DEF_MERGE_BY_BLEND, "DOF_MERGE_BY_BLEND", vidDEFINE_PIXEL},
    {vidDOF_DEF_MERGE_MOTION_BLUR, "DOF_MERGE_MOTION_BLUR", vidDEFINE_PIXEL},
    {vidDOF_DEF_APPLY_VIGNETTE_FADE, "DOF_APPLY_VIGNETTE_FADE", vidDEFINE_PIXEL},
    {vidDOF_DEF_APPLY_VIGNETTE_BLUR, "DOF_APPLY_VIGNETTE_BLUR", vidDEFINE_PIXEL},
    {vidDOF_DEF_TONE_MAP_FRAME, "DOF_TONE_MAP_FRAME", vidDEFINE_PIXEL},
    {vidDOF_DEF_BLUR_TEXEL_PAIRS, "DOF_BLUR_TEXEL_PAIRS", vidDEFINE_PIXEL},
    {vidDOF_DEF_DECODE_BLURRED, "DOF_DECODE_BLURRED", vidDEFINE_PIXEL},
    {vidDOF_DEF_PASS_BLUR, "DOF_PASS_BLUR", kDofBoth},
    {vidDOF_DEF_ENCODE_SRGB, "DOF_ENCODE_SRGB", vidDEFINE_PIXEL},
};

constexpr uint32_t kDofRadiusRegister = 20;
// The merge fills c40 and c41. The next register, c42, holds the vignette pairs that the scene
// pipeline loads, so a third row loaded from here would overwrite them.
constexpr uint32_t kDofMergeRegister = 40;

// The merge's blend: premultiplied alpha (the source added to the target
// times one minus source alpha), the target's alpha kept.
constexpr uint8_t kDofBlendPremultiplied = 7;
constexpr uint8_t kDofAlphaKeepTarget = 0;

const vidPASS_ABI_CONSTANT kDofConstants[] = {
    {vidDEFINE_VERTEX, kDofRadiusRegister, 1, "radius"},
    {vidDEFINE_PIXEL, kDofMergeRegister, 2, "merge"},
    // Loaded by the scene pipeline: the fade and the blur vignette's pairs.
    {vidDEFINE_PIXEL, 42, 1, "vignette"},
    // Loaded by the high-dynamic-range stage: its first exposure row, for a
    // merge that tone-maps the frame.
    {vidDEFINE_PIXEL, 28, 1, "exposure"},
};
// All bound by the scene pipeline, none by the pass.
const vidPASS_ABI_SAMPLER kDofSamplers[] = {{3, "depth"}, {4, "blurred"}, {5, "frame"}, {6, "motion_blur"}};
// The counts are derived from the tables, so a new row needs no change here.
const vidPASS_ABI kDofAbi = {kDofConstants, int32_t(sizeof kDofConstants / sizeof kDofConstants[0]), kDofSamplers,
                             int32_t(sizeof kDofSamplers / sizeof kDofSamplers[0])};

const vidPASS_DOF_PARAMS& DofRecord(const void* record) { return *static_cast<const vidPASS_DOF_PARAMS*>(record); }

}   // namespace

vidPASS_DOF::vidPASS_DOF() : vidPASS_SCREEN_KIND(vidPASS_INDEX_DOF, kDofAbi, vidSCREEN_QUAD::POSITIONS_TEXCOORDS)
{
    RegisterOwnDefines(kDofDefines);
}

vidPASS* vidGetPassDof()
{
    static vidPASS_DOF pass;
    return &pass;
}

// Builds the state in layers: the screen defaults, then the common rules, then what the record's
// step asks for. The merge's changes to blending and gamma writes come last, so they override the
// earlier values.
void vidPASS_DOF::BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams,
                                 const vidPASS_OBJ& object, vidSHADER_FEATURES features, const vidRENDER_BLOCK& block,
                                 const vidPASS_PLATFORM& platform, const void* record, uint8_t renderFlags) const
{
    GetStreamMask(streams, block, object, platform, record);
    SetScreenStates(state);
    // Must follow SetScreenStates, which leaves gamma writes on; the steps keep them off unless
    // the tone-mapping merge below turns them on again.
    state.gammaWrite = 0;
    ApplyCommonRules(key, streams, object, features, block, platform, renderFlags);
    if (!record)
        return;
    const vidPASS_DOF_PARAMS& p = DofRecord(record);
    if (p.pass == vidDOF_BLUR_H)
        key.Set(vidDOF_DEF_PASS_BLUR_H);
    else if (p.pass == vidDOF_BLUR_V)
        key.Set(vidDOF_DEF_PASS_BLUR_V);
    else if (p.pass == vidDOF_BLUR)
        key.Set(vidDOF_DEF_PASS_BLUR);
    // The blur steps end here, so merge flags set in a blur record have no effect on its key or
    // its blending.
    if (p.pass != vidDOF_MERGE) {
        // The test is for exactly 1. A freshly created record has radius 1 and takes the variant;
        // one read from a section without "radius" has 0 and does not.
        if (vidDofBlurTakesTexelPairs(p.radius))
            key.Set(vidDOF_DEF_BLUR_TEXEL_PAIRS);
        return;
    }
    key.Set(vidDOF_DEF_PASS_MERGE);
    // The merge shader's output is blended onto the target here instead of being mixed with a
    // frame it reads, which is why the tone-mapping branch below excludes this case.
    if (p.mergeByBlend) {
        key.Set(vidDOF_DEF_MERGE_BY_BLEND);
        state.blend = kDofBlendPremultiplied;
        state.alphaBlend = kDofAlphaKeepTarget;
    }
    if (p.mergeMotionBlur)
        key.Set(vidDOF_DEF_MERGE_MOTION_BLUR);
    if (p.applyVignetteFade)
        key.Set(vidDOF_DEF_APPLY_VIGNETTE_FADE);
    if (p.applyVignetteBlur)
        key.Set(vidDOF_DEF_APPLY_VIGNETTE_BLUR);
    // decodeBlurred and encodeOutput count just inside this branch; without toneMapFrame, or with
    // mergeByBlend, they change nothing in the key.
    if (p.toneMapFrame && !p.mergeByBlend) {
        // The scene is read decoded, as the tone map reads it, and the
        // final image written encoded, as the tone map writes it.
        key.Set(vidDOF_DEF_TONE_MAP_FRAME);
        state.gammaWrite = 1;
        if (p.decodeBlurred)
            key.Set(vidDOF_DEF_DECODE_BLURRED);
        // The shader's own encoding takes the place of the target's, so gamma writes go off again.
        // With both on, the image would be encoded twice.
        if (p.encodeOutput) {
            key.Set(vidDOF_DEF_ENCODE_SRGB);
            state.gammaWrite = 0;
        }
    }
}

// Loads one of two layouts by step: a blur fills a single vertex register, a merge two pixel
// registers. The key built from the same record has to select the matching step, or the shader
// would read registers this call did not load.
void vidPASS_DOF::SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT*, const vidSHADER_KEY&,
                               const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES, const void* record) const
{
    if (!record)
        return;
    const vidPASS_DOF_PARAMS& p = DofRecord(record);
    if (p.pass != vidDOF_MERGE) {
        // With a created record's defaults this is {1, 2, 2, 0}. Texture coordinates within 0-1
        // never pass a sourceEnd of 2, so no pixel is shifted.
        const float radius[4] = {p.radius, p.sourceEnd[0], p.sourceEnd[1], p.sourceShare};
        driver.SetVSConstants(kDofRadiusRegister, radius, 1);
        return;
    }
    const float focusEnd = p.dist_focus + p.range_focus;
    // Limits the end of the focus range to dist_far, so the difference below is never negative.
    // With the defaults, focus 200 plus range 0 against far 10000 gives 200; a focus of 12000
    // would give 10000.
    const float a = p.dist_far > focusEnd ? focusEnd : p.dist_far;
    // The 0.001 keeps the divisor above zero when the focus range reaches dist_far, where the
    // factor becomes about 1000. With the defaults it is 1 / 9800.001, about 0.000102. The two
    // halves of blurredScale sit in the second and fourth slots of c41, around fullscreenBlur.
    const float merge[8] = {
        p.dist_far,
        a,
        0.0f,
        p.blendFactor,
        1.0f / (p.dist_far - a + 0.001f),
        p.blurredScale[0],
        p.fullscreenBlur,
        p.blurredScale[1],
    };
    driver.SetPSConstants(kDofMergeRegister, merge, 2);
}

void* vidPASS_DOF::CreateParams() const { return DOF_OPS::Create(); }

// Fields that the scene pipeline sets, such as toneMapFrame and sourceEnd, are not touched, so a
// record that is read again keeps their values.
bool vidPASS_DOF::ReadParams(void* record, const psSECTION& section, objPROP_TEXT*, const char*) const
{
    if (!record)
        return false;
    vidPASS_DOF_PARAMS& p = *static_cast<vidPASS_DOF_PARAMS*>(record);
    vidPASS_READER r(section, nullptr, "vid.sdr.dof");
    if (!r.Enum("pass", kDofPassNames, vidDOF_SUB_PASS_COUNT, p.pass))
        return false;
    // A missing number becomes 0, not the struct's default. A section holding just the step
    // "merge" has a blendFactor of 0 instead of 0.8, and distances of 0 that bring the reciprocal
    // in SetConstants to 1000.
    r.Float("dist_far", p.dist_far, 0.0f);
    r.Float("dist_focus", p.dist_focus, 0.0f);
    r.Float("dist_near", p.dist_near, 0.0f);
    r.Float("range_focus", p.range_focus, 0.0f);
    r.Float("blendFactor", p.blendFactor, 0.0f);
    r.Float("radius", p.radius, 0.0f);
    r.Float("fullscreenBlur", p.fullscreenBlur, 0.0f);
    r.Bool("mergeByBlend", p.mergeByBlend, false);
    r.Bool("mergeMotionBlur", p.mergeMotionBlur, false);
    r.Bool("applyVignetteFade", p.applyVignetteFade, false);
    r.Bool("applyVignetteBlur", p.applyVignetteBlur, false);
    return true;
}

// Writes the same twelve fields that ReadParams reads, under the same names, and tries each one
// even after a failure. The fields set by the scene pipeline are left out, so they do not survive
// a write and a read into a new record.
bool vidPASS_DOF::WriteParams(psSECTION& section, const void* record) const
{
    if (!record)
        return false;
    const vidPASS_DOF_PARAMS& p = DofRecord(record);
    vidPASS_WRITER w(section);
    bool ok = w.Enum("pass", kDofPassNames, vidDOF_SUB_PASS_COUNT, p.pass);
    ok &= w.Float("dist_far", p.dist_far);
    ok &= w.Float("dist_focus", p.dist_focus);
    ok &= w.Float("dist_near", p.dist_near);
    ok &= w.Float("range_focus", p.range_focus);
    ok &= w.Float("blendFactor", p.blendFactor);
    ok &= w.Float("radius", p.radius);
    ok &= w.Float("fullscreenBlur", p.fullscreenBlur);
    ok &= w.Bool("mergeByBlend", p.mergeByBlend != 0);
    ok &= w.Bool("mergeMotionBlur", p.mergeMotionBlur != 0);
    ok &= w.Bool("applyVignetteFade", p.applyVignetteFade != 0);
    ok &= w.Bool("applyVignetteBlur", p.applyVignetteBlur != 0);
    return ok;
}

void vidPASS_DOF::CopyParams(void* destination, const void* source) const { DOF_OPS::Copy(destination, source); }

int32_t vidPASS_DOF::CompareParams(const void* a, const void* b) const
{
    // The fields set by the scene pipeline are compared too, since they change the key or the
    // constants: two merges that differ just in encodeOutput need different shaders. A field added
    // to the record has to be added here, or records differing in it would count as equal.
    return DOF_OPS::Compare(a, b, [](const vidPASS_DOF_PARAMS& x, const vidPASS_DOF_PARAMS& y) {
        return x.pass == y.pass && x.dist_far == y.dist_far && x.dist_focus == y.dist_focus &&
               x.dist_near == y.dist_near && x.range_focus == y.range_focus && x.blendFactor == y.blendFactor &&
               x.radius == y.radius && x.fullscreenBlur == y.fullscreenBlur && x.mergeByBlend == y.mergeByBlend &&
               x.mergeMotionBlur == y.mergeMotionBlur && x.applyVignetteFade == y.applyVignetteFade &&
               x.applyVignetteBlur == y.applyVignetteBlur && x.toneMapFrame == y.toneMapFrame &&
               x.decodeBlurred == y.decodeBlurred && x.encodeOutput == y.encodeOutput &&
               x.sourceEnd[0] == y.sourceEnd[0] && x.sourceEnd[1] == y.sourceEnd[1] && x.sourceShare == y.sourceShare &&
               x.blurredScale[0] == y.blurredScale[0] && x.blurredScale[1] == y.blurredScale[1];
    });
}

// The record holds no textures, as the scene pipeline binds the images itself, so there is nothing
// to report.
void vidPASS_DOF::CollectResources(vidRESOURCE_COLLECTOR&, const void*) const {}

void vidPASS_DOF::DestroyParams(void* record) const { DOF_OPS::Destroy(record); }
