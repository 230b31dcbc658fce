// vidPASS_SCOPE_EFFECTS: the define table, the record's slots, the shader
// key and the constants of a scope or damage effect.
#include "engine/pass/vid_pass_scope_effects.h"

#include "engine/pass/vid_pass_params.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_resource_collector.h"

namespace {

using SCOPE_OPS = vidPASS_RECORD_OPS<vidPASS_SCOPE_EFFECTS_PARAMS>;

// The position of a name is the value kept in the record's pass field, and the same value picks
// the row of kScopeEffects. "rgb_separation" is position 8, so it selects SCOPE_RGB_SEPARATION
// with additive blending. Names, rows and the vidSCOPE_ values must keep one order.
constexpr const char* kScopePassNames[vidSCOPE_SUB_PASS_COUNT] = {
    "stripes",           "film_grain",          "distort_mask",          "distort_blur",   "halo_damage_prepare",
    "halo_damage_apply", "sniper_screen_edges", "sniper_screen_compose", "rgb_separation",
};

constexpr int32_t kScopeBoth = vidDEFINE_VERTEX | vidDEFINE_PIXEL;

// The effect's define (the define of each value is the value) with its
// stages, and its colour and alpha blend codes: 2 opaque, 3 alpha blend,
// 4 additive by source alpha, 7 premultiplied, 8 target times source
// colour; alpha 0 target kept, 1 cleared, 2 source written.
struct SCOPE_EFFECT {
    const char* define;
    int32_t stages;
    uint8_t blend;
    uint8_t alphaBlend;
};
// Halo prepare is the one row that writes the source's alpha, and halo apply the one row that
// blends premultiplied. Distort mask alone clears the alpha; the other rows keep the target's.
constexpr SCOPE_EFFECT kScopeEffects[vidSCOPE_SUB_PASS_COUNT] = {
    {"SCOPE_STRIPES", kScopeBoth, 8, 0},
    {"SCOPE_FILM_GRAIN", kScopeBoth, 3, 0},
    {"SCOPE_DISTORT_MASK", vidDEFINE_PIXEL, 3, 1},
    {"SCOPE_DISTORT_BLUR", kScopeBoth, 3, 0},
    {"SCOPE_HALO_DAMAGE_PREPARE", vidDEFINE_PIXEL, 2, 2},
    {"SCOPE_HALO_DAMAGE_APPLY", kScopeBoth, 7, 0},
    {"SCOPE_SNIPER_SCREEN_EDGES", kScopeBoth, 2, 0},
    {"SCOPE_SNIPER_SCREEN_COMPOSE", kScopeBoth, 2, 0},
    {"SCOPE_RGB_SEPARATION", vidDEFINE_PIXEL, 4, 0},
};

constexpr uint32_t kScopeTexelRegister = 20;
constexpr uint32_t kScopeEffectRegister = 40;
constexpr uint32_t kScopeMask1Sampler = 3;
constexpr uint32_t kScopeMask2Sampler = 4;
// Anisotropy off with point mip filtering; the sniper edges also point
// minification and magnification.
constexpr uint32_t kScopeSamplingFlags = 3;
// The common sampling value 3 with bit 4 added.
constexpr uint32_t kScopeEdgesSamplingFlags = 7;

// The last row spans three registers, c41 to c43. SetConstants loads only c20 and c40 and leaves
// these as the pipeline set them.
const vidPASS_ABI_CONSTANT kScopeConstants[] = {
    {vidDEFINE_VERTEX, kScopeTexelRegister, 1, "mask_texel"},
    {vidDEFINE_PIXEL, kScopeEffectRegister, 1, "effect"},
    // Loaded by the scene pipeline before "sniper_screen_edges": the
    // screen's colour values.
    {vidDEFINE_PIXEL, 41, 3, "screen_colour"},
};
const vidPASS_ABI_SAMPLER kScopeSamplers[] = {{kScopeMask1Sampler, "mask1"}, {kScopeMask2Sampler, "mask2"}};
// The sampler count is a literal, unlike the constant count, so it must be raised by hand when a
// sampler row is added.
const vidPASS_ABI kScopeAbi = {kScopeConstants, int32_t(sizeof kScopeConstants / sizeof kScopeConstants[0]),
                               kScopeSamplers, 2};

// Does not accept null: each caller tests the record first.
const vidPASS_SCOPE_EFFECTS_PARAMS& ScopeRecord(const void* record)
{
    return *static_cast<const vidPASS_SCOPE_EFFECTS_PARAMS*>(record);
}

}   // namespace

vidPASS_SCOPE_EFFECTS::vidPASS_SCOPE_EFFECTS()
    : vidPASS_SCREEN_KIND(vidPASS_INDEX_SCOPE_EFFECTS, kScopeAbi, vidSCREEN_QUAD::POSITIONS_TEXCOORDS)
{
    // Effect i gets define number i, which is what lets BuildShaderKey pass the record's pass
    // value straight to key.Set. The mask define registered after the loop needs a number beyond
    // the effects' own.
    for (int32_t i = 0; i < vidSCOPE_SUB_PASS_COUNT; ++i)
        RegisterOwnDefine(i, kScopeEffects[i].define, kScopeEffects[i].stages);
    RegisterOwnDefine(vidSCOPE_DEF_RGB_SEPARATION_MASK, "SCOPE_RGB_SEPARATION_MASK", vidDEFINE_PIXEL);
}

vidPASS* vidGetPassScope()
{
    static vidPASS_SCOPE_EFFECTS pass;
    return &pass;
}

void vidPASS_SCOPE_EFFECTS::GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK&, const vidPASS_OBJ&,
                                          const vidPASS_PLATFORM&, const void* record) const
{
    // No record counts as stripes, and so gets the wider stream set.
    const uint8_t pass = record ? ScopeRecord(record).pass : uint8_t(vidSCOPE_STRIPES);
    const bool ownQuad = pass == vidSCOPE_STRIPES || pass == vidSCOPE_FILM_GRAIN || pass == vidSCOPE_DISTORT_BLUR;
    // Both words are assigned, not merged, so streams set earlier by the caller are dropped.
    // Stripes, film grain and distort blur ask for one stream more than the rest, the 0x20 bit.
    streams.words[0] = 0x1;
    streams.words[1] = ownQuad ? 0x30 : 0x10;
}

void vidPASS_SCOPE_EFFECTS::BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams,
                                           const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                           const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                                           const void* record, uint8_t renderFlags) const
{
    GetStreamMask(streams, block, object, platform, record);
    // The general screen states come first because the lines after it, and the effect's row
    // further down, override parts of them.
    SetScreenStates(state);
    state.gammaWrite = 0;
    state.alphaBlend = 0;
    ApplyCommonRules(key, streams, object, features, block, platform, renderFlags);
    if (!record)
        return;
    const vidPASS_SCOPE_EFFECTS_PARAMS& p = ScopeRecord(record);
    // This check also guards the table lookups below. With no record or an unknown pass value, the
    // key has no effect define and the state keeps the screen blend with the target's alpha kept.
    if (p.pass >= vidSCOPE_SUB_PASS_COUNT)
        return;
    state.blend = kScopeEffects[p.pass].blend;
    state.alphaBlend = kScopeEffects[p.pass].alphaBlend;
    key.Set(p.pass);
    // The second mask switches the shader for this effect alone, so adding or removing that
    // texture changes the key and not just a bind.
    if (p.pass == vidSCOPE_RGB_SEPARATION && p.texMask2)
        key.Set(vidSCOPE_DEF_RGB_SEPARATION_MASK);
}

void vidPASS_SCOPE_EFFECTS::SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT*, const vidSHADER_KEY&,
                                         const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                         const void* record) const
{
    if (!record)
        return;
    const vidPASS_SCOPE_EFFECTS_PARAMS& p = ScopeRecord(record);
    // Elements 0 and 1 are the first mask's width and height, 2 and 3 the second's. A first mask
    // of 512 by 256 gives texel steps of about 0.00195 and 0.0039. Sizes start at zero, so the
    // division goes through vidPassRatio, not a plain 1.0f / size.
    float size[4] = {};
    vidPassTextureSize(p.texMask1.Get(), size[0], size[1]);
    vidPassTextureSize(p.texMask2.Get(), size[2], size[3]);
    const float texel[4] = {vidPassRatio(1.0f, size[0]), vidPassRatio(1.0f, size[1]), vidPassRatio(1.0f, size[2]),
                            vidPassRatio(1.0f, size[3])};
    driver.SetVSConstants(kScopeTexelRegister, texel, 1);
    // All the effects share this one register. The values go in as the record has them, neither
    // scaled nor clamped.
    const float effect[4] = {p.effectOpacity, p.effectParam1, p.effectParam2, 0.0f};
    driver.SetPSConstants(kScopeEffectRegister, effect, 1);
    // Only the first mask's sampling changes for the sniper edges; the second keeps the common
    // flags for every effect.
    const uint32_t mask1Flags = p.pass == vidSCOPE_SNIPER_SCREEN_EDGES ? kScopeEdgesSamplingFlags : kScopeSamplingFlags;
    txmBindTexture(p.texMask1.Get(), driver, kScopeMask1Sampler, mask1Flags, -1, true);
    // Both slots are bound for each effect, whether or not the record has a second mask.
    txmBindTexture(p.texMask2.Get(), driver, kScopeMask2Sampler, kScopeSamplingFlags, -1, true);
}

void* vidPASS_SCOPE_EFFECTS::CreateParams() const { return SCOPE_OPS::Create(); }

bool vidPASS_SCOPE_EFFECTS::ReadParams(void* record, const psSECTION& section, objPROP_TEXT*, const char*) const
{
    if (!record)
        return false;
    vidPASS_SCOPE_EFFECTS_PARAMS& p = *static_cast<vidPASS_SCOPE_EFFECTS_PARAMS*>(record);
    vidPASS_READER r(section, nullptr, "vid.sdr.scope_effects");
    // The effect is read first and is required: on failure the function leaves before it touches
    // the numbers or textures.
    if (!r.Enum("pass", kScopePassNames, vidSCOPE_SUB_PASS_COUNT, p.pass))
        return false;
    // A missing opacity reads as 0, not as full strength, so a section that wants a visible effect
    // has to state it.
    r.Float("effectOpacity", p.effectOpacity, 0.0f);
    r.Float("effectParam1", p.effectParam1, 0.0f);
    r.Float("effectParam2", p.effectParam2, 0.0f);
    // Both textures are required, and the second is not read if the first fails. The effect and
    // numbers are already stored by then.
    return r.Texture("texMask1", p.texMask1) && r.Texture("texMask2", p.texMask2);
}

bool vidPASS_SCOPE_EFFECTS::WriteParams(psSECTION& section, const void* record) const
{
    if (!record)
        return false;
    const vidPASS_SCOPE_EFFECTS_PARAMS& p = ScopeRecord(record);
    vidPASS_WRITER w(section);
    // Written by name from the table ReadParams uses, so the section reads back to the same
    // effect.
    bool ok = w.Enum("pass", kScopePassNames, vidSCOPE_SUB_PASS_COUNT, p.pass);
    ok &= w.Float("effectOpacity", p.effectOpacity);
    ok &= w.Float("effectParam1", p.effectParam1);
    ok &= w.Float("effectParam2", p.effectParam2);
    ok &= w.Texture("texMask1", p.texMask1);
    ok &= w.Texture("texMask2", p.texMask2);
    return ok;
}

void vidPASS_SCOPE_EFFECTS::CopyParams(void* destination, const void* source) const
{
    SCOPE_OPS::Copy(destination, source);
}

int32_t vidPASS_SCOPE_EFFECTS::CompareParams(const void* a, const void* b) const
{
    // Numbers compare exactly, with no tolerance, and textures by object identity, so the smallest
    // change in a parameter makes two records differ.
    return SCOPE_OPS::Compare(a, b, [](const vidPASS_SCOPE_EFFECTS_PARAMS& x, const vidPASS_SCOPE_EFFECTS_PARAMS& y) {
        return x.pass == y.pass && x.effectOpacity == y.effectOpacity && x.effectParam1 == y.effectParam1 &&
               x.effectParam2 == y.effectParam2 && x.texMask1.Get() == y.texMask1.Get() &&
               x.texMask2.Get() == y.texMask2.Get();
    });
}

void vidPASS_SCOPE_EFFECTS::CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const
{
    if (!record)
        return;
    const vidPASS_SCOPE_EFFECTS_PARAMS& p = ScopeRecord(record);
    // Both masks are reported whichever effect is chosen, in line with SetConstants, which binds
    // both.
    vidPassCollectTextures(collector, {&p.texMask1, &p.texMask2});
}

// Releases what CreateParams made; both must go through the same SCOPE_OPS because the record
// holds texture references.
void vidPASS_SCOPE_EFFECTS::DestroyParams(void* record) const { SCOPE_OPS::Destroy(record); }
