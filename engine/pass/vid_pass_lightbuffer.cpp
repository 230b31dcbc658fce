// vidPASS_LIGHTBUFFER: the define table, the record's slots, the shader key
// and the constants of a light-buffer tile.
#include "engine/pass/vid_pass_lightbuffer.h"

#include "engine/pass/vid_pass_params.h"
#include "engine/pass/vid_pass_stereo.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_resource_collector.h"

namespace {

using LIGHTBUFFER_OPS = vidPASS_RECORD_OPS<vidPASS_LIGHTBUFFER_PARAMS>;

// The constructor registers these with a running index that starts at vidLIGHTBUFFER_20_LIGHTS, so
// their order must be that of the enum. A name inserted in the middle without its enum value would
// shift every define after it.
constexpr const char* kLbNamedDefines[] = {
    "LIGHTBUFFER_20_LIGHTS",    "LIGHTBUFFER_24_LIGHTS",    "LIGHTBUFFER_28_LIGHTS",    "LIGHTBUFFER_50_LIGHTS",
    "LIGHTBUFFER_2_SM_LIGHTS",  "LIGHTBUFFER_3_SM_LIGHTS",  "LIGHTBUFFER_4_SM_LIGHTS",  "LIGHTBUFFER_USE_SM_BLUR",
    "LIGHTBUFFER_SWAP_OUTPUT",  "LIGHTBUFFER_COLOUR_ONLY",  "LIGHTBUFFER_POINT_LIGHTS", "LIGHTBUFFER_SM_CHANNEL_R",
    "LIGHTBUFFER_SM_CHANNEL_G", "LIGHTBUFFER_SM_CHANNEL_B", "LIGHTBUFFER_SM_CHANNEL_A", "LIGHTBUFFER_ENCODE_SRGB",
};
// "LIGHTBUFFER_<n>_LIGHTS" for n 1-16: the names live as long as the pass.
constexpr const char* kLbCountDefines[16] = {
    "LIGHTBUFFER_1_LIGHTS",  "LIGHTBUFFER_2_LIGHTS",  "LIGHTBUFFER_3_LIGHTS",  "LIGHTBUFFER_4_LIGHTS",
    "LIGHTBUFFER_5_LIGHTS",  "LIGHTBUFFER_6_LIGHTS",  "LIGHTBUFFER_7_LIGHTS",  "LIGHTBUFFER_8_LIGHTS",
    "LIGHTBUFFER_9_LIGHTS",  "LIGHTBUFFER_10_LIGHTS", "LIGHTBUFFER_11_LIGHTS", "LIGHTBUFFER_12_LIGHTS",
    "LIGHTBUFFER_13_LIGHTS", "LIGHTBUFFER_14_LIGHTS", "LIGHTBUFFER_15_LIGHTS", "LIGHTBUFFER_16_LIGHTS",
};
// Both the length of the table above and the highest light count that has a variant of its own.
constexpr int32_t kLbSingleCounts = 16;

// The raised counts past 16: the highest count of each variant.
struct LB_COUNT_VARIANT {
    // Inclusive: a count equal to upTo still uses this variant.
    int32_t upTo;
    int32_t define;
};
// Must stay in ascending order, because vidLightBufferCountDefine takes the first row that is
// large enough.
constexpr LB_COUNT_VARIANT kLbCountVariants[] = {
    {20, vidLIGHTBUFFER_20_LIGHTS},
    {24, vidLIGHTBUFFER_24_LIGHTS},
    {28, vidLIGHTBUFFER_28_LIGHTS},
    {50, vidLIGHTBUFFER_50_LIGHTS},
};

// Samplers and sampling flags (1 anisotropy off, 4 point filtering).
constexpr uint32_t kLbNormalSampler = 3;
constexpr uint32_t kLbDepthSampler = 4;
constexpr uint32_t kLbMaskSampler = 5;
constexpr uint32_t kLbStereoSampler = 6;
// The sum of both flags, 1 + 4, used for the normals and the depth, where blending neighbouring
// texels would give values that belong to no surface.
constexpr uint32_t kLbPointNoAniso = 5;
// The shadow mask has only the anisotropy flag, so it isn't forced to point filtering.
constexpr uint32_t kLbNoAniso = 1;
constexpr int32_t kLbOwnWord = -1;
constexpr uint32_t kLbStereoRegister = 8;
constexpr uint32_t kLbTexelRegister = 9;

// The ranges lie back to back: c4-c7, c8, c9, c10-c25 and c26-c225. Making one longer means moving
// all those after it. Of these, SetConstants itself deals with the stereo and texel size
// registers.
const vidPASS_ABI_CONSTANT kLbConstants[] = {
    {vidDEFINE_PIXEL, 4, 4, "shadow_channel"},
    {vidDEFINE_PIXEL, kLbStereoRegister, 1, "stereo"},
    {vidDEFINE_PIXEL, kLbTexelRegister, 1, "texel_size"},
    {vidDEFINE_PIXEL, 10, 16, "shadow_lights"},
    {vidDEFINE_PIXEL, 26, 200, "lights"},
};
const vidPASS_ABI_SAMPLER kLbSamplers[] = {
    {kLbNormalSampler, "normal"},
    {kLbDepthSampler, "depth"},
    {kLbMaskSampler, "shadow_mask"},
    {kLbStereoSampler, "stereo"},
    {7, "light0"},
    {8, "light1"},
    {9, "light2"},
    {10, "light3"},
};
const vidPASS_ABI kLbAbi = {kLbConstants, int32_t(sizeof kLbConstants / sizeof kLbConstants[0]), kLbSamplers,
                            int32_t(sizeof kLbSamplers / sizeof kLbSamplers[0])};

// Needs a non-null record; the methods below test for null before they call it.
const vidPASS_LIGHTBUFFER_PARAMS& LbRecord(const void* record)
{
    return *static_cast<const vidPASS_LIGHTBUFFER_PARAMS*>(record);
}

}   // namespace

// Tells by pass index whether a pass is one of the five listed here. Any other index, a negative
// one included, gives false, so a new pass that needs the light direction has to be added to the
// list.
bool vidPassReadsLightDirection(int32_t pass)
{
    switch (pass) {
    case vidPASS_INDEX_DECAL:
    case vidPASS_INDEX_GRASS:
    case vidPASS_INDEX_RAIN:
    case vidPASS_INDEX_TREE:
    case vidPASS_INDEX_WATER: return true;
    default: return false;
    }
}

// Turns a light count into the define of the smallest variant that holds it, or -1 for none. 5
// lights give vidLIGHTBUFFER_1_LIGHTS + 4, 17 are raised to the 20-light variant, 50 still fit and
// 51 give -1.
int32_t vidLightBufferCountDefine(int32_t lights)
{
    // Without this test a count of 0 would give the index just below the first count define.
    if (lights < 1)
        return -1;
    // Relies on the sixteen single counts having consecutive indices, as the constructor's loop
    // does too.
    if (lights <= kLbSingleCounts)
        return vidLIGHTBUFFER_1_LIGHTS + lights - 1;
    for (const LB_COUNT_VARIANT& v : kLbCountVariants)
        if (lights <= v.upTo)
            return v.define;
    return -1;
}

int32_t vidLightBufferShadowDefine(int32_t shadowLights)
{
    // Covers 2 to 4 shadowed lights, whose defines are consecutive: 3 gives
    // vidLIGHTBUFFER_2_SM_LIGHTS + 1. A single shadowed light has no count define and is handled
    // by vidLightBufferChannelDefine.
    return shadowLights >= 2 && shadowLights <= 4 ? vidLIGHTBUFFER_2_SM_LIGHTS + shadowLights - 2 : -1;
}

int32_t vidLightBufferChannelDefine(int32_t shadowLights, int32_t channel)
{
    // Applies to exactly one shadowed light. Channels 0 to 3 map to R, G, B and A, so channel 2
    // gives the B define; a channel outside that range gives -1.
    return shadowLights == 1 && channel >= 0 && channel <= 3 ? vidLIGHTBUFFER_SM_CHANNEL_R + channel : -1;
}

vidPASS_LIGHTBUFFER::vidPASS_LIGHTBUFFER()
    : vidPASS_SCREEN_KIND(vidPASS_INDEX_LIGHTBUFFER, kLbAbi, vidSCREEN_QUAD::POSITIONS_TEXCOORDS)
{
    for (int32_t i = 0; i < kLbSingleCounts; ++i)
        RegisterOwnDefine(vidLIGHTBUFFER_1_LIGHTS + i, kLbCountDefines[i], vidDEFINE_PIXEL);
    // Starts over at the 20-light define instead of going on from the loop above, so the two
    // tables are registered independently.
    int32_t index = vidLIGHTBUFFER_20_LIGHTS;
    for (const char* name : kLbNamedDefines)
        RegisterOwnDefine(index++, name, vidDEFINE_PIXEL);
}

vidPASS* vidGetPassLightBuffer()
{
    // Built once, on the first call, even if several threads arrive together.
    static vidPASS_LIGHTBUFFER pass;
    return &pass;
}

void vidPASS_LIGHTBUFFER::BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams,
                                         const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                         const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                                         const void* record, uint8_t renderFlags) const
{
    GetStreamMask(streams, block, object, platform, record);
    // Sets the general states of a screen pass first; the four assignments after it must follow,
    // or the call could overwrite them.
    SetScreenStates(state);
    state.colorWrite = 1;
    state.writeAlpha = 1;
    state.blend = 2;
    state.gammaWrite = 1;
    ApplyCommonRules(key, streams, object, features, block, platform, renderFlags);
    // Without a record the key has only what the common rules put in, but the render state is
    // already complete.
    if (!record)
        return;
    const vidPASS_LIGHTBUFFER_PARAMS& p = LbRecord(record);
    // A count of -1 means no variant, and then no count define is set at all.
    if (const int32_t count = vidLightBufferCountDefine(p.nLights); count >= 0)
        key.Set(count);
    if (const int32_t shadow = vidLightBufferShadowDefine(p.nLightsSM); shadow >= 0)
        key.Set(shadow);
    if (p.useSMBlur)
        key.Set(vidLIGHTBUFFER_USE_SM_BLUR);
    // Colour only takes precedence: with both fields set, the swap define is left out, so the two
    // never appear in one key.
    if (p.colourOnly)
        key.Set(vidLIGHTBUFFER_COLOUR_ONLY);
    else if (p.swapOutput)
        key.Set(vidLIGHTBUFFER_SWAP_OUTPUT);
    if (p.pointLights)
        key.Set(vidLIGHTBUFFER_POINT_LIGHTS);
    // The channel define needs one shadowed light and the shadow count define at least two, so a
    // key never holds both.
    if (const int32_t channel = vidLightBufferChannelDefine(p.nLightsSM, p.shadowChannel); channel >= 0)
        key.Set(channel);
    // The shader's encoded values go to the targets unconverted.
    if (p.encodeSrgb) {
        key.Set(vidLIGHTBUFFER_ENCODE_SRGB);
        // Undoes the gammaWrite of 1 set above, so it has to come after it; otherwise the encoding
        // would be applied a second time on write.
        state.gammaWrite = 0;
    }
}

void vidPASS_LIGHTBUFFER::SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT*, const vidSHADER_KEY&,
                                       const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                       const void* record) const
{
    // A null record leaves the samplers and registers as they were, the stereo and texel size ones
    // included.
    if (!record)
        return;
    const vidPASS_LIGHTBUFFER_PARAMS& p = LbRecord(record);
    txmBindTexture(p.texNorm.Get(), driver, kLbNormalSampler, kLbPointNoAniso, kLbOwnWord, true);
    txmBindTexture(p.texDepth.Get(), driver, kLbDepthSampler, kLbPointNoAniso, kLbOwnWord, true);
    txmBindTexture(p.texSMMask.Get(), driver, kLbMaskSampler, kLbNoAniso, kLbOwnWord, true);
    // Takes both the sampler and the register, so the stereo texture and its constant are set by
    // this one call.
    vidPassLoadStereo(driver, kLbStereoSampler, kLbStereoRegister);
    // Without a driver the target has no size: texel sizes 0.
    static constexpr float kNoTarget[4] = {};
    const vidDRIVER* video = vidGetDriver();
    // Sends one register of four floats; kNoTarget has the same size, so the call is valid with or
    // without a driver.
    driver.SetPSConstants(kLbTexelRegister, video ? video->GetTexelSize() : kNoTarget, 1);
}

void* vidPASS_LIGHTBUFFER::CreateParams() const { return LIGHTBUFFER_OPS::Create(); }

bool vidPASS_LIGHTBUFFER::ReadParams(void* record, const psSECTION& section, objPROP_TEXT*, const char*) const
{
    if (!record)
        return false;
    vidPASS_LIGHTBUFFER_PARAMS& p = *static_cast<vidPASS_LIGHTBUFFER_PARAMS*>(record);
    vidPASS_READER r(section, nullptr, "vid.sdr.lightbuffer");
    // The three textures are required and come first, so a failed read leaves the counts and
    // switches untouched. They are read without a base name.
    if (!r.Texture("texNorm", p.texNorm) || !r.Texture("texDepth", p.texDepth) || !r.Texture("texSMMask", p.texSMMask))
        return false;
    // A missing count reads 0, for which vidLightBufferCountDefine gives -1, so such a record
    // selects no light count variant.
    r.Int("nLights", p.nLights, 0);
    r.Int("nLightsSM", p.nLightsSM, 0);
    r.Bool("useSMBlur", p.useSMBlur, false);
    r.Bool("swapOutput", p.swapOutput, false);
    // Only the fields above come from the section; colourOnly, pointLights, shadowChannel and
    // encodeSrgb keep the values the record already had.
    return true;
}

bool vidPASS_LIGHTBUFFER::WriteParams(psSECTION& section, const void* record) const
{
    if (!record)
        return false;
    const vidPASS_LIGHTBUFFER_PARAMS& p = LbRecord(record);
    vidPASS_WRITER w(section);
    bool ok = w.Texture("texNorm", p.texNorm);
    // Each &= still carries out its write after an earlier one failed, so the section gets as much
    // as possible while the result remembers the failure.
    ok &= w.Texture("texDepth", p.texDepth);
    ok &= w.Texture("texSMMask", p.texSMMask);
    ok &= w.Int("nLights", p.nLights);
    ok &= w.Int("nLightsSM", p.nLightsSM);
    ok &= w.Bool("useSMBlur", p.useSMBlur != 0);
    ok &= w.Bool("swapOutput", p.swapOutput != 0);
    return ok;
}

void vidPASS_LIGHTBUFFER::CopyParams(void* destination, const void* source) const
{
    LIGHTBUFFER_OPS::Copy(destination, source);
}

int32_t vidPASS_LIGHTBUFFER::CompareParams(const void* a, const void* b) const
{
    return LIGHTBUFFER_OPS::Compare(a, b, [](const vidPASS_LIGHTBUFFER_PARAMS& x, const vidPASS_LIGHTBUFFER_PARAMS& y) {
        // Compares the fields that BuildShaderKey turns into defines, also those that aren't
        // written to a section, since records that differ in them need different shaders. The
        // textures are compared by pointer.
        return x.texNorm.Get() == y.texNorm.Get() && x.texDepth.Get() == y.texDepth.Get() &&
               x.texSMMask.Get() == y.texSMMask.Get() && x.nLights == y.nLights && x.nLightsSM == y.nLightsSM &&
               x.useSMBlur == y.useSMBlur && x.swapOutput == y.swapOutput && x.colourOnly == y.colourOnly &&
               x.pointLights == y.pointLights && x.shadowChannel == y.shadowChannel && x.encodeSrgb == y.encodeSrgb;
    });
}

void vidPASS_LIGHTBUFFER::CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const
{
    if (!record)
        return;
    const vidPASS_LIGHTBUFFER_PARAMS& p = LbRecord(record);
    // Passes the addresses of the record's three texture references; a texture added to the record
    // must join this list.
    vidPassCollectTextures(collector, {&p.texNorm, &p.texDepth, &p.texSMMask});
}

void vidPASS_LIGHTBUFFER::DestroyParams(void* record) const { LIGHTBUFFER_OPS::Destroy(record); }
