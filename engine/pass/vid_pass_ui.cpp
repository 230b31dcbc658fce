// vidPASS_UI: the define table, the record's slots, the key, render state
// and streams, and the constants of a UI batch.
#include "engine/pass/vid_pass_ui.h"

#include "engine/pass/vid_pass_common.h"
#include "engine/pass/vid_pass_params.h"
#include "engine/postproc/gsr_hdr_state.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_resource_collector.h"

namespace {

using UI_OPS = vidPASS_RECORD_OPS<vidPASS_UI_PARAMS>;

// A name's position is the stored value, so the order must follow the colorMode enum:
// "text_texture" is at index 2, which is vidUI_COLOR_TEXT_TEXTURE. A name too many fails to
// compile, but one too few leaves a null pointer at the end.
constexpr const char* kUiColorNames[vidUI_COLOR_COUNT] = {
    "constant", "texture", "text_texture", "gouraud", "gouraud_no_separate_alpha", "gouraud_texture"};
// The order follows the blendMode enum, and the same index picks the codes in the two tables
// below. Moving a name means moving its codes as well.
constexpr const char* kUiBlendNames[vidUI_BLEND_COUNT] = {"opaque", "blend",    "add", "lighten",
                                                          "darken", "subtract", "mul", "invert"};
// Only "bitmap" changes the streams and the key in this pass; "dip" and "line" are handled alike.
constexpr const char* kUiRenderNames[vidUI_RENDER_COUNT] = {"dip", "bitmap", "line"};

// The colour and alpha blend codes of each blend mode (alpha 0: the
// destination's alpha kept).
constexpr uint8_t kUiBlendCodes[vidUI_BLEND_COUNT] = {2, 7, 4, 10, 11, 12, 8, 13};
// Only "blend", at index 1, has a code of its own here. The other seven modes leave the target's
// alpha as it was.
constexpr uint8_t kUiAlphaBlendCodes[vidUI_BLEND_COUNT] = {0, 6, 0, 0, 0, 0, 0, 0};

constexpr int32_t kUiBoth = vidDEFINE_VERTEX | vidDEFINE_PIXEL;

// Stream bits: two-component positions, the two vertex colours.
constexpr int32_t kUiVert2d = 2;
// GetStreamMask sets this one for the modes that use vertex colour, and the next one only for the
// two modes that also take alpha from it.
constexpr int32_t kUiColour0 = 30;
constexpr int32_t kUiColour1 = 31;

// Registers and samplers.
constexpr uint32_t kUiStereoEyeRegister = 8;
constexpr uint32_t kUiTransformRegister = 20;   // and 21
constexpr uint32_t kUiTexgenRegister = 22;      // and 23
constexpr uint32_t kUiStereoDepthRegister = 24;
constexpr uint32_t kUiColourRegister = 37;
constexpr uint32_t kUiCxformRegister = 40;   // multiply terms; 41 the add terms
constexpr uint32_t kUiTextureSampler = 3;
constexpr uint32_t kUiGammaSampler = 4;
constexpr uint32_t kUiPlaneSampler = 5;   // tex2; tex3 and tex4 at 6 and 7
// Sampling flags: the texture's own, point filtering.
constexpr uint32_t kUiOwnSampling = 0;
constexpr uint32_t kUiPointFilter = 4;
// The stereo rows without stereo depth: depth 1, no eye offset.
constexpr float kUiNoStereoDepth[4] = {1.0f, 0.0f, 0.0f, 0.0f};
constexpr float kUiNoStereoEye[4] = {};

// These rows describe the same registers that SetConstants loads, and both use the named constants
// above so that they cannot drift apart. The third value is the number of consecutive registers:
// "transform" starts at 20 with 2 rows and so fills 20 and 21.
const vidPASS_ABI_CONSTANT kUiConstants[] = {
    {vidDEFINE_VERTEX, kUiStereoEyeRegister, 1, "stereo_eye"},
    {vidDEFINE_VERTEX, kUiTransformRegister, 2, "transform"},
    {vidDEFINE_VERTEX, kUiTexgenRegister, 2, "texgen"},
    {vidDEFINE_VERTEX, kUiStereoDepthRegister, 1, "stereo_depth"},
    {vidDEFINE_PIXEL, kUiColourRegister, 1, "color_const"},
    {vidDEFINE_PIXEL, kUiCxformRegister, 2, "cxform"},
};
const vidPASS_ABI_SAMPLER kUiSamplers[] = {
    {kUiTextureSampler, "tex"},    {kUiGammaSampler, "gamma_lookup"}, {kUiPlaneSampler, "tex2"},
    {kUiPlaneSampler + 1, "tex3"}, {kUiPlaneSampler + 2, "tex4"},
};
// The 6 and the 5 are the entry counts of the two tables, written by hand. Adding a row to either
// table means raising its count here.
const vidPASS_ABI kUiAbi = {kUiConstants, 6, kUiSamplers, 5};

// A null record reads as the default one, so the stream mask and the key can be built without a
// record. The shared default is const and is built on the first call. It gives a textured,
// "blend", non-bitmap batch.
const vidPASS_UI_PARAMS& UiRecord(const void* record)
{
    static const vidPASS_UI_PARAMS kDefault;
    return record ? *static_cast<const vidPASS_UI_PARAMS*>(record) : kDefault;
}

// A value from outside a name list (a copied record) draws as the list's
// first value.
uint8_t UiColorMode(const vidPASS_UI_PARAMS& p)
{
    // The result is used as an index into kUiModeDefines, so this test also keeps that lookup in
    // range. A stored value of 9 becomes 0, the constant colour.
    return p.colorMode < vidUI_COLOR_COUNT ? p.colorMode : uint8_t(vidUI_COLOR_CONSTANT);
}
uint8_t UiBlendMode(const vidPASS_UI_PARAMS& p)
{
    // The same guard serves the two blend code tables: a stored value of 8 becomes 0, "opaque",
    // and so takes blend code 2.
    return p.blendMode < vidUI_BLEND_COUNT ? p.blendMode : uint8_t(vidUI_BLEND_OPAQUE);
}

// The defines a colour mode sets: its colour source, the colour transform
// for all but a constant colour, and the alpha modulation of text and of
// the gouraud modes that keep a separate alpha.
constexpr uint32_t UiModeDefines(uint8_t mode)
{
    // As an example, text_texture sets bits 1 (diffuse source), 8 (colour transform) and 9 (alpha
    // from the texture), which gives 2 + 256 + 512 = 770. Plain gouraud sets bits 1, 8 and 10,
    // which gives 1282.
    uint32_t bits = 0;
    if (mode == vidUI_COLOR_CONSTANT)
        bits |= 1u << vidUI_SOURCE_CONSTANT_COLOR;
    // Text is in this group because its colour comes from the vertices; its texture only modulates
    // the alpha.
    if (mode == vidUI_COLOR_TEXT_TEXTURE || mode == vidUI_COLOR_GOURAUD ||
        mode == vidUI_COLOR_GOURAUD_NO_SEPARATE_ALPHA)
        bits |= 1u << vidUI_SOURCE_DIFFUSE;
    if (mode == vidUI_COLOR_TEXTURE)
        bits |= 1u << vidUI_SOURCE_TEXTURE;
    if (mode == vidUI_COLOR_GOURAUD_TEXTURE)
        bits |= 1u << vidUI_SOURCE_DIFFUSE_TEXTURE_MIX;
    if (mode != vidUI_COLOR_CONSTANT)
        bits |= 1u << vidUI_APPLY_CXFORM;
    if (mode == vidUI_COLOR_TEXT_TEXTURE)
        bits |= 1u << vidUI_ALPHA_MOD_TEX;
    if (mode == vidUI_COLOR_GOURAUD || mode == vidUI_COLOR_GOURAUD_TEXTURE)
        bits |= 1u << vidUI_ALPHA_MOD_SPECULAR;
    return bits;
}
// The table is worked out at compile time and indexed by colour mode, so its entries must stay in
// enum order.
constexpr uint32_t kUiModeDefines[vidUI_COLOR_COUNT] = {UiModeDefines(vidUI_COLOR_CONSTANT),
                                                        UiModeDefines(vidUI_COLOR_TEXTURE),
                                                        UiModeDefines(vidUI_COLOR_TEXT_TEXTURE),
                                                        UiModeDefines(vidUI_COLOR_GOURAUD),
                                                        UiModeDefines(vidUI_COLOR_GOURAUD_NO_SEPARATE_ALPHA),
                                                        UiModeDefines(vidUI_COLOR_GOURAUD_TEXTURE)};
// vidUI_PREMULTIPLY_ALPHA is the highest own define, so testing it covers the rest. A shift of a
// 32-bit value by 32 or more would be undefined.
static_assert(vidUI_PREMULTIPLY_ALPHA < 32, "the own defines are bits of the key's first word");

// Text counts as a texture source although its colour is diffuse, since it still needs the texture
// coordinates and the texture for its alpha. SetConstants relies on this to decide whether to load
// them.
bool UiTextureSource(uint8_t mode)
{
    return mode == vidUI_COLOR_TEXTURE || mode == vidUI_COLOR_TEXT_TEXTURE || mode == vidUI_COLOR_GOURAUD_TEXTURE;
}

}   // namespace

vidPASS_UI::vidPASS_UI() : vidPASS_KIND(vidPASS_INDEX_UI, kUiAbi)
{
    // The number registered here is the bit that BuildShaderKey sets in the key, so the two must
    // use the same enum value. The last argument names the shader stages that the define concerns.
    RegisterOwnDefine(vidUI_SOURCE_CONSTANT_COLOR, "SOURCE_CONSTANT_COLOR", kUiBoth);
    RegisterOwnDefine(vidUI_SOURCE_DIFFUSE, "SOURCE_DIFFUSE", kUiBoth);
    RegisterOwnDefine(vidUI_SOURCE_TEXTURE, "SOURCE_TEXTURE", kUiBoth);
    RegisterOwnDefine(vidUI_SOURCE_DIFFUSE_TEXTURE_MIX, "SOURCE_DIFFUSE_TEXTURE_MIX", kUiBoth);
    RegisterOwnDefine(vidUI_RENDER_BITMAPS, "RENDER_BITMAPS", kUiBoth);
    RegisterOwnDefine(vidUI_CONVERT_RGB_COLORS, "CONVERT_RGB_COLORS", vidDEFINE_VERTEX);
    RegisterOwnDefine(vidUI_CONVERT_YUV_TO_RGB, "CONVERT_YUV_TO_RGB", vidDEFINE_PIXEL);
    RegisterOwnDefine(vidUI_CONVERT_YUV_TO_RGB_NEW, "CONVERT_YUV_TO_RGB_NEW", vidDEFINE_PIXEL);
    RegisterOwnDefine(vidUI_APPLY_CXFORM, "APPLY_CXFORM", vidDEFINE_PIXEL);
    RegisterOwnDefine(vidUI_ALPHA_MOD_TEX, "ALPHA_MOD_TEX", vidDEFINE_PIXEL);
    RegisterOwnDefine(vidUI_ALPHA_MOD_SPECULAR, "ALPHA_MOD_SPECULAR", kUiBoth);
    RegisterOwnDefine(vidUI_PREMULTIPLY_ALPHA, "PREMULTIPLY_ALPHA", vidDEFINE_PIXEL);
}

vidPASS* vidGetPassUi()
{
    // The language makes the first call's construction thread-safe. The object belongs to this
    // function, so callers must not delete it.
    static vidPASS_UI pass;
    return &pass;
}

// --- the record ---------------------------------------------------------------------------------

void* vidPASS_UI::CreateParams() const { return UI_OPS::Create(); }

// The property text and the base name are both ignored, so a texture here has no name to fall back
// on, unlike in the tree pass.
bool vidPASS_UI::ReadParams(void* record, const psSECTION& section, objPROP_TEXT*, const char*) const
{
    if (!record)
        return false;
    vidPASS_UI_PARAMS& p = *static_cast<vidPASS_UI_PARAMS*>(record);
    vidPASS_READER r(section, nullptr, "vid.sdr.ui");
    // The || chain stops at the first failure. If "blendMode" cannot be read, colorMode already
    // holds its new value while renderType and everything after it keep their old ones.
    if (!r.Enum("colorMode", kUiColorNames, vidUI_COLOR_COUNT, p.colorMode) ||
        !r.Enum("blendMode", kUiBlendNames, vidUI_BLEND_COUNT, p.blendMode) ||
        !r.Enum("renderType", kUiRenderNames, vidUI_RENDER_COUNT, p.renderType))
        return false;
    if (!r.Texture("tex", p.tex) || !r.Texture("tex2", p.tex2) || !r.Texture("tex3", p.tex3) ||
        !r.Texture("tex4", p.tex4))
        return false;
    // A script without this key turns the conversion off, although a newly created record starts
    // with it on.
    r.Bool("convertColors", p.convertColors, false);
    r.Bool("YUVtoRGB", p.yuvToRgb, false);
    r.Bool("YUVtoRGBnew", p.yuvToRgbNew, false);
    // Colour serves here as a general reader of four floats, so the matrix rows get the same
    // scaling as colours: 255 in the script becomes 1.0 in the row.
    r.Colour("transformMatrixRow1", p.transformMatrixRow1);
    r.Colour("transformMatrixRow2", p.transformMatrixRow2);
    r.Colour("texgenMatrixRow1", p.texgenMatrixRow1);
    r.Colour("texgenMatrixRow2", p.texgenMatrixRow2);
    r.Colour("colorConst", p.colorConst);
    r.Colour("cxformMul", p.cxformMul);
    r.Colour("cxformAdd", p.cxformAdd);
    // A missing depth reads as 0, which SetConstants takes to mean no stereo.
    r.Float("stereoDepth", p.stereoDepth, 0.0f);
    r.Bool("stencilMask", p.stencilMask, false);
    return true;
}

// Keys must match those in ReadParams. Each step runs even after an earlier one has failed,
// because &= does not short-circuit, and a single failure makes the whole result false.
bool vidPASS_UI::WriteParams(psSECTION& section, const void* record) const
{
    if (!record)
        return false;
    const vidPASS_UI_PARAMS& p = UiRecord(record);
    vidPASS_WRITER w(section);
    bool ok = w.Enum("colorMode", kUiColorNames, vidUI_COLOR_COUNT, p.colorMode);
    ok &= w.Enum("blendMode", kUiBlendNames, vidUI_BLEND_COUNT, p.blendMode);
    ok &= w.Enum("renderType", kUiRenderNames, vidUI_RENDER_COUNT, p.renderType);
    ok &= w.Texture("tex", p.tex);
    ok &= w.Texture("tex2", p.tex2);
    ok &= w.Texture("tex3", p.tex3);
    ok &= w.Texture("tex4", p.tex4);
    ok &= w.Bool("convertColors", p.convertColors != 0);
    ok &= w.Bool("YUVtoRGB", p.yuvToRgb != 0);
    ok &= w.Bool("YUVtoRGBnew", p.yuvToRgbNew != 0);
    ok &= w.Colour("transformMatrixRow1", p.transformMatrixRow1);
    ok &= w.Colour("transformMatrixRow2", p.transformMatrixRow2);
    ok &= w.Colour("texgenMatrixRow1", p.texgenMatrixRow1);
    ok &= w.Colour("texgenMatrixRow2", p.texgenMatrixRow2);
    ok &= w.Colour("colorConst", p.colorConst);
    ok &= w.Colour("cxformMul", p.cxformMul);
    ok &= w.Colour("cxformAdd", p.cxformAdd);
    ok &= w.Float("stereoDepth", p.stereoDepth);
    ok &= w.Bool("stencilMask", p.stencilMask != 0);
    return ok;
}

void vidPASS_UI::CopyParams(void* destination, const void* source) const { UI_OPS::Copy(destination, source); }

// The modes are compared as stored, not as drawn: colorMode 9 and colorMode 0 both draw as a
// constant colour yet count as different. A new record field must be added to this test, or
// records that differ only in it compare as equal.
int32_t vidPASS_UI::CompareParams(const void* a, const void* b) const
{
    return UI_OPS::Compare(a, b, [](const vidPASS_UI_PARAMS& x, const vidPASS_UI_PARAMS& y) {
        // The tolerance applies to the seven four-component groups only. stereoDepth is compared
        // exactly, which keeps 0 apart from a tiny depth; SetConstants treats those two
        // differently.
        constexpr float kTol = vidCOLOUR_TOLERANCE;
        return x.colorMode == y.colorMode && x.blendMode == y.blendMode && x.renderType == y.renderType &&
                       x.tex.Get() == y.tex.Get() && x.tex2.Get() == y.tex2.Get() && x.tex3.Get() == y.tex3.Get() &&
                       x.tex4.Get() == y.tex4.Get() && x.convertColors == y.convertColors && x.yuvToRgb == y.yuvToRgb &&
                       x.yuvToRgbNew == y.yuvToRgbNew &&
                       vidNearlyEqual4(x.transformMatrixRow1, y.transformMatrixRow1, kTol) &&
                       vidNearlyEqual4(x.transformMatrixRow2, y.transformMatrixRow2, kTol) &&
                       vidNearlyEqual4(x.texgenMatrixRow1, y.texgenMatrixRow1, kTol) &&
                       vidNearlyEqual4(x.texgenMatrixRow2, y.texgenMatrixRow2, kTol) &&
                       vidNearlyEqual4(x.colorConst, y.colorConst, kTol) &&
                       vidNearlyEqual4(x.cxformMul, y.cxformMul, kTol) &&
                       vidNearlyEqual4(x.cxformAdd, y.cxformAdd, kTol) && x.stereoDepth == y.stereoDepth &&
                       x.stencilMask == y.stencilMask
                   ? 1
                   : 0;
    });
}

void vidPASS_UI::CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const
{
    // Without this test UiRecord would supply the default record, and the collector would be
    // handed the references of that shared object.
    if (!record)
        return;
    const vidPASS_UI_PARAMS& p = UiRecord(record);
    vidPassCollectTextures(collector, {&p.tex, &p.tex2, &p.tex3, &p.tex4});
}

void vidPASS_UI::DestroyParams(void* record) const { UI_OPS::Destroy(record); }

// --- flags, streams and key ---------------------------------------------------------------------

void vidPASS_UI::GetRenderFlags(uint8_t& flags, const vidPASS_OBJ&, const void*) const { flags = 0; }

void vidPASS_UI::GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                               const vidPASS_PLATFORM&, const void*) const
{
    // The caller's value is overwritten, not left as it was, so a stale flag cannot carry over
    // into this pass.
    flags = 0;
}

// The streams depend only on the colour mode and the render type. A "dip" batch of text gets the
// position, bit 2, the compressed position and the first vertex colour; the same text drawn as a
// bitmap gets the first texture coordinate in place of the compressed position.
void vidPASS_UI::GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK&, const vidPASS_OBJ&,
                               const vidPASS_PLATFORM&, const void* record) const
{
    const vidPASS_UI_PARAMS& p = UiRecord(record);
    const uint8_t mode = UiColorMode(p);
    // The mask starts empty, so bits the caller had set do not survive.
    streams = vidSTREAM_MASK();
    streams.Set(vidSTREAM_POSITION);
    streams.Set(kUiVert2d);
    if (p.renderType == vidUI_RENDER_BITMAP)
        streams.Set(vidSTREAM_TEX0);
    else
        streams.Set(vidSTREAM_COMPRESSED_POSITION);
    // A constant colour comes from a register and a plain texture from its sampler, so neither
    // reads a vertex colour.
    if (mode != vidUI_COLOR_CONSTANT && mode != vidUI_COLOR_TEXTURE)
        streams.Set(kUiColour0);
    // These are the same two modes that UiModeDefines gives vidUI_ALPHA_MOD_SPECULAR. The two
    // tests must change together, or the shader and its vertex input would disagree.
    if (mode == vidUI_COLOR_GOURAUD || mode == vidUI_COLOR_GOURAUD_TEXTURE)
        streams.Set(kUiColour1);
}

// The key, the render state and the streams all come from one record, and a null record gives the
// default batch. For that batch the own defines are bits 2 and 8 from the texture mode, 11 from
// "blend" and 5 from convertColors: 4 + 256 + 2048 + 32 = 2340.
void vidPASS_UI::BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams,
                                const vidPASS_OBJ& object, vidSHADER_FEATURES features, const vidRENDER_BLOCK& block,
                                const vidPASS_PLATFORM& platform, const void* record, uint8_t renderFlags) const
{
    const vidPASS_UI_PARAMS& p = UiRecord(record);
    // The streams must be filled in first, because the common rules on the next line take them as
    // an argument.
    GetStreamMask(streams, block, object, platform, record);
    // This has to come before the own defines, which are then ORed into the first word and so keep
    // the bits already there.
    ApplyCommonRules(key, streams, object, features, block, platform, renderFlags);

    // The own defines (0-11) are bits of the key's first word.
    key.words[0] |= kUiModeDefines[UiColorMode(p)] |
                    uint32_t(UiBlendMode(p) == vidUI_BLEND_BLEND) << vidUI_PREMULTIPLY_ALPHA |
                    uint32_t(p.renderType == vidUI_RENDER_BITMAP) << vidUI_RENDER_BITMAPS |
                    uint32_t(p.convertColors != 0) << vidUI_CONVERT_RGB_COLORS |
                    uint32_t(p.yuvToRgb != 0) << vidUI_CONVERT_YUV_TO_RGB |
                    uint32_t(p.yuvToRgbNew != 0) << vidUI_CONVERT_YUV_TO_RGB_NEW;

    state.zTest = 0;
    state.zWrite = 0;
    state.cull = 0;
    state.alphaKill = 0;
    state.gammaWrite = 0;
    // A mask batch turns off both writes, here and on the next line; any other batch turns both
    // on.
    state.colorWrite = p.stencilMask ? 0 : 1;
    state.writeAlpha = p.stencilMask ? 0 : 1;
    // Both codes use the checked mode, so they always belong to the same entry: "add" gives 4 with
    // alpha 0, "blend" gives 7 with alpha 6.
    state.blend = kUiBlendCodes[UiBlendMode(p)];
    state.alphaBlend = kUiAlphaBlendCodes[UiBlendMode(p)];
}

// --- constants ----------------------------------------------------------------------------------

void vidPASS_UI::SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT*, const vidSHADER_KEY&,
                              const vidRENDER_BLOCK& block, const vidPASS_OBJ&, vidSHADER_FEATURES,
                              const void* record) const
{
    // Unlike the key and the streams, constants have no default: a null record loads nothing at
    // all. Past this test UiRecord therefore returns the caller's own record.
    if (block.block != vidBLOCK_MAIN || !record)
        return;
    const vidPASS_UI_PARAMS& p = UiRecord(record);
    const uint8_t mode = UiColorMode(p);
    // The manager can be null, so each built-in texture below is fetched only after a test.
    const txmMANAGER* manager = txmGetManager();

    // 1. The gamma lookup, point filtered.
    txmBindTexture(manager ? manager->GetBuiltIn(txmBUILT_IN_GAMMA_LOOKUP) : nullptr, driver, kUiGammaSampler,
                   kUiPointFilter, -1, true);

    // 2. The transform rows.
    const float transform[8] = {p.transformMatrixRow1[0], p.transformMatrixRow1[1], p.transformMatrixRow1[2],
                                p.transformMatrixRow1[3], p.transformMatrixRow2[0], p.transformMatrixRow2[1],
                                p.transformMatrixRow2[2], p.transformMatrixRow2[3]};
    // The last argument counts registers of four floats, so 2 covers all eight values.
    driver.SetVSConstants(kUiTransformRegister, transform, 2);

    // 3. The constant colour, or the colour transform.
    if (mode == vidUI_COLOR_CONSTANT) {
        // Only one of the two branches loads. This matches the key, where vidUI_APPLY_CXFORM is
        // set for every mode except the constant colour.
        driver.SetPSConstants(kUiColourRegister, p.colorConst, 1);
    } else {
        // The first four floats are the multiply terms and the last four the add terms, filling
        // registers 40 and 41. Only the add terms are scaled: a stored 51 loads as 0.2, while a
        // multiply term goes in unchanged.
        float cxform[8];
        for (int32_t i = 0; i < 4; ++i) {
            cxform[i] = p.cxformMul[i];
            cxform[4 + i] = p.cxformAdd[i] * vidPASS_COLOUR_SCALE;
        }
        driver.SetPSConstants(kUiCxformRegister, cxform, 2);
    }

    // 4. The stereo depth and eye.
    if (p.stereoDepth != 0.0f) {
        const float depth[4] = {p.stereoDepth, 0.0f, 0.0f, 0.0f};
        driver.SetVSConstants(kUiStereoDepthRegister, depth, 1);
        // The eye vector is read from the shared HDR state when the constants are loaded, not from
        // the record, so it is whatever is published at that moment.
        driver.SetVSConstants(kUiStereoEyeRegister, gsrGetHdrState().stereoEye, 1);
    } else {
        // The neutral values are written explicitly. Skipping the calls would leave this batch
        // with the depth and eye of an earlier stereo draw.
        driver.SetVSConstants(kUiStereoDepthRegister, kUiNoStereoDepth, 1);
        driver.SetVSConstants(kUiStereoEyeRegister, kUiNoStereoEye, 1);
    }

    // 5. A texture source: the texgen rows and the texture.
    if (UiTextureSource(mode)) {
        // The two rows are separate arrays in the record, so they are joined here to load with a
        // single call.
        const float texgen[8] = {p.texgenMatrixRow1[0], p.texgenMatrixRow1[1], p.texgenMatrixRow1[2],
                                 p.texgenMatrixRow1[3], p.texgenMatrixRow2[0], p.texgenMatrixRow2[1],
                                 p.texgenMatrixRow2[2], p.texgenMatrixRow2[3]};
        driver.SetVSConstants(kUiTexgenRegister, texgen, 2);
        // An empty slot falls back to the built-in white texture, so a batch without an image is
        // still modulated by white. With no manager either, the bind call receives null.
        txmTEXTURE* texture = p.tex.Get();
        if (!texture && manager)
            texture = manager->GetBuiltIn(txmBUILT_IN_WHITE);
        txmBindTexture(texture, driver, kUiTextureSampler, kUiOwnSampling, -1, true);
    }

    // 6. The other planes of a video frame.
    if (p.yuvToRgbNew) {
        // Only yuvToRgbNew leads here; yuvToRgb alone sets its define but binds no extra planes.
        // An empty plane is passed on as null, with no white fallback as there is for the base
        // texture.
        txmBindTexture(p.tex2.Get(), driver, kUiPlaneSampler, kUiOwnSampling, -1, true);
        txmBindTexture(p.tex3.Get(), driver, kUiPlaneSampler + 1, kUiOwnSampling, -1, true);
        txmBindTexture(p.tex4.Get(), driver, kUiPlaneSampler + 2, kUiOwnSampling, -1, true);
    }
}

void vidPASS_UI::SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                                      const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                                      vidSHADER_FEATURES features, const void* record) const
{
    // The whole set is loaded again for each call. SetConstants ignores the instance, so nothing
    // here varies between instances of the same record.
    SetConstants(driver, instance, key, block, object, features, record);
}

// The body is empty because SetConstants already loads everything the record holds for the
// shaders.
void vidPASS_UI::SetMaterialConstants(vidDRIVER_INTERFACE&, const vidSHADER_KEY&, uint8_t, vidSHADER_FEATURES,
                                      const void*) const
{
}
