/*
 * Draws an item's burn-out as a translucent layer that leaves depth unwritten, with the blending
 * chosen by the record's type. BuildShaderKey turns the type into blend codes and a shader define,
 * and SetConstants loads the values that the same type needs, so the two must agree on how they
 * read it. The remaining methods move the record between a material section, memory and the
 * resource collector. The pass object is shared and its methods are const: what a draw needs comes
 * in through the arguments.
 */
#include "engine/pass/vid_pass_item_burnout.h"

#include <algorithm>

#include "engine/obj/m3d_object.h"
#include "engine/pass/vid_pass_common.h"
#include "engine/pass/vid_pass_params.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_pass_obj.h"
#include "engine/video/vid_resource_collector.h"

namespace {

using BURNOUT_OPS = vidPASS_RECORD_OPS<vidPASS_ITEM_BURNOUT_PARAMS>;

// Indexed by the stored type, so "blend" must stay at 0 and "add" at 1, the values of the enum.
constexpr const char* kBurnoutTypeNames[] = {"blend", "add"};

// Blend codes: 7 one onto inverse source alpha (premultiplied), 5 one onto
// one; alpha blend codes 0 destination alpha kept, 4 source alpha onto one.
constexpr uint8_t kBurnoutBlendPremultiplied = 7;
constexpr uint8_t kBurnoutBlendAdditive = 5;
constexpr uint8_t kBurnoutAlphaKept = 0;
constexpr uint8_t kBurnoutAlphaAdded = 4;
constexpr uint32_t kBurnoutMaxReference = 255;

// The register numbers here are repeated as plain numbers in SetConstants, and the counts in the
// table below are written by hand. Changing a register or adding an entry means changing all of
// these together.
const vidPASS_ABI_CONSTANT kBurnoutConstants[] = {{vidDEFINE_PIXEL, 38, 1, "alpha_ref"},
                                                  {vidDEFINE_PIXEL, 40, 1, "burn"}};
const vidPASS_ABI_SAMPLER kBurnoutSamplers[] = {{3, "diffuse"}, {4, "burn_mask"}};
const vidPASS_ABI kBurnoutAbi = {kBurnoutConstants, 2, kBurnoutSamplers, 2};

const vidPASS_ITEM_BURNOUT_PARAMS& BurnoutRecord(const void* record)
{
    return *static_cast<const vidPASS_ITEM_BURNOUT_PARAMS*>(record);
}

}   // namespace

vidPASS_ITEM_BURNOUT::vidPASS_ITEM_BURNOUT() : vidPASS_KIND(vidPASS_INDEX_ITEM_BURNOUT, kBurnoutAbi)
{
    RegisterOwnDefine(vidBURNOUT_DEF_TYPE_BLEND, "BURNOUT_TYPE_BLEND", vidDEFINE_PIXEL);
    RegisterOwnDefine(vidBURNOUT_DEF_TYPE_ADD, "BURNOUT_TYPE_ADD", vidDEFINE_PIXEL);
    // Unlike the two type defines, this one is registered for both the vertex and the pixel stage.
    RegisterOwnDefine(vidBURNOUT_DEF_LOCAL_ANIMATION, "LOCAL_ANIMATION", vidDEFINE_VERTEX | vidDEFINE_PIXEL);
}

vidPASS* vidGetPassItemBurnout()
{
    static vidPASS_ITEM_BURNOUT pass;
    return &pass;
}

void vidPASS_ITEM_BURNOUT::GetRenderFlags(uint8_t& flags, const vidPASS_OBJ&, const void*) const
{
    // Both marks are set whatever the object or record, so an item whose base texture has no alpha
    // kill gets the second one as well.
    flags = vidRENDER_FLAG_MAIN | vidRENDER_FLAG_ALPHA_KILLED;
}

void vidPASS_ITEM_BURNOUT::GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                         const vidPASS_PLATFORM&, const void*) const
{
    flags = 0;
}

void vidPASS_ITEM_BURNOUT::GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK&, const vidPASS_OBJ& object,
                                         const vidPASS_PLATFORM& platform, const void*) const
{
    vidPassPositionStreams(streams, object, platform);
    vidPassSkinStreams(streams, object);
    vidPassTexStreams(streams, object);
    vidPassNormalStreams(streams, object);
}

void vidPASS_ITEM_BURNOUT::BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams,
                                          const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                          const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                                          const void* record, uint8_t renderFlags) const
{
    // The streams are filled first because the common rules below take them as an argument along
    // with the key.
    GetStreamMask(streams, block, object, platform, record);
    // A null record counts as "blend", the same as the default type, so a key can be built without
    // one. SetConstants, by contrast, loads nothing for a null record.
    const bool add = record && BurnoutRecord(record).type == vidBURNOUT_TYPE_ADD;
    state.blend = add ? kBurnoutBlendAdditive : kBurnoutBlendPremultiplied;
    state.alphaBlend = add ? kBurnoutAlphaAdded : kBurnoutAlphaKept;
    state.zWrite = 0;
    ApplyCommonRules(key, streams, object, features, block, platform, renderFlags);
    // Exactly one of the two type defines is set for a draw, matching the blend codes chosen above
    // from the same flag.
    key.Set(add ? vidBURNOUT_DEF_TYPE_ADD : vidBURNOUT_DEF_TYPE_BLEND);
    if (record && BurnoutRecord(record).localAnimation)
        key.Set(vidBURNOUT_DEF_LOCAL_ANIMATION);
}

void vidPASS_ITEM_BURNOUT::SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY&,
                                        const vidRENDER_BLOCK&, const vidPASS_OBJ& object, vidSHADER_FEATURES,
                                        const void* record) const
{
    // Leaving this early keeps the textures, c40 and the alpha reference as the previous draw left
    // them.
    if (!record)
        return;
    const vidPASS_ITEM_BURNOUT_PARAMS& p = BurnoutRecord(record);
    txmTEXTURE* base = object.mtl.base.tex.Get();
    txmBindTexture(base, driver, 3, 0, -1, true);
    txmBindTexture(p.burnMask.Get(), driver, 4, 0, -1, true);

    // Both types share c40, with the tiling first and a different meaning for the rest. With the
    // default values "add" loads {2, 0.8, 0.2, 0} and "blend" loads {2, 8, 0.1, 0.4}, so the order
    // must match the shader variant picked by the type define.
    if (p.type == vidBURNOUT_TYPE_ADD) {
        const float burn[4] = {p.uvTiling, p.addParams.bloom, p.addParams.deltaFire, 0.0f};
        driver.SetPSConstants(40, burn, 1);
    } else {
        const float burn[4] = {p.uvTiling, p.blendParams.intensity, p.blendParams.deltaFire, p.blendParams.deltaBurnt};
        driver.SetPSConstants(40, burn, 1);
    }

    // Loaded on every draw, although the pass never kills.
    uint32_t reference = instance && instance->geom ? instance->geom->alphaRefIncrement : 0;
    // The reference is clamped while still signed: converted directly, a value of -1 would become
    // 4294967295 and drive the sum wrong. `base` is dereferenced only inside this test.
    if (vidPassHasUsage(base, txmUSAGE_ALPHA_KILL))
        reference += uint32_t(std::clamp(base->desc.alphaKillRef, 0, int32_t(kBurnoutMaxReference)));
    // The sum is limited again because each part may be in range while the total is not: an
    // increment of 100 and a texture reference of 200 give 300, which is loaded as 255.
    driver.SetAlphaReference(std::min(reference, kBurnoutMaxReference));
}

void vidPASS_ITEM_BURNOUT::SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance,
                                                const vidSHADER_KEY& key, const vidRENDER_BLOCK& block,
                                                const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                                const void* record) const
{
    // Instanced draws take the full set again, since the alpha reference depends on the instance
    // and the textures on the object and the record.
    SetConstants(driver, instance, key, block, object, features, record);
}

// Nothing is loaded here; the values that depend only on the record, such as c40, go out with
// SetConstants on each draw.
void vidPASS_ITEM_BURNOUT::SetMaterialConstants(vidDRIVER_INTERFACE&, const vidSHADER_KEY&, uint8_t, vidSHADER_FEATURES,
                                                const void*) const
{
}

// --- the record ---------------------------------------------------------------------------------

void* vidPASS_ITEM_BURNOUT::CreateParams() const { return BURNOUT_OPS::Create(); }

bool vidPASS_ITEM_BURNOUT::ReadParams(void* record, const psSECTION& section, objPROP_TEXT*, const char*) const
{
    if (!record)
        return false;
    vidPASS_ITEM_BURNOUT_PARAMS& p = *static_cast<vidPASS_ITEM_BURNOUT_PARAMS*>(record);
    vidPASS_READER r(section, nullptr, "vid.sdr.item_burnout");
    // The type and the mask are read first, so a section lacking either leaves the numbers of the
    // record as they were. If only the mask fails, the type has already been replaced.
    if (!r.Enum("type", kBurnoutTypeNames, 2, p.type) || !r.Texture("burnMask", p.burnMask))
        return false;
    r.Float("uvTiling", p.uvTiling, 0.0f);
    r.Bool("localAnimation", p.localAnimation, false);
    // Both groups are read whatever the type, which keeps the unused one for a later write or
    // change of type. A missing group gives 0 for its values, not the struct's defaults: deltaFire
    // becomes 0 rather than 0.1.
    vidPASS_READER blend = r.Group("blendParams");
    blend.Float("intensity", p.blendParams.intensity, 0.0f);
    blend.Float("deltaFire", p.blendParams.deltaFire, 0.0f);
    blend.Float("deltaBurnt", p.blendParams.deltaBurnt, 0.0f);
    vidPASS_READER add = r.Group("addParams");
    add.Float("bloom", p.addParams.bloom, 0.0f);
    add.Float("deltaFire", p.addParams.deltaFire, 0.0f);
    return true;
}

bool vidPASS_ITEM_BURNOUT::WriteParams(psSECTION& section, const void* record) const
{
    if (!record)
        return false;
    const vidPASS_ITEM_BURNOUT_PARAMS& p = BurnoutRecord(record);
    vidPASS_WRITER w(section);
    w.Enum("type", kBurnoutTypeNames, 2, p.type);
    w.Texture("burnMask", p.burnMask);
    w.Float("uvTiling", p.uvTiling);
    w.Bool("localAnimation", p.localAnimation != 0);
    // Each group is built in a section of its own, created before the writer uses it and filled
    // before it is handed to the parent.
    psSECTION blend;
    blend.Create();
    vidPASS_WRITER b(blend);
    b.Float("intensity", p.blendParams.intensity);
    b.Float("deltaFire", p.blendParams.deltaFire);
    b.Float("deltaBurnt", p.blendParams.deltaBurnt);
    w.Group("blendParams", blend);
    psSECTION add;
    add.Create();
    vidPASS_WRITER a(add);
    a.Float("bloom", p.addParams.bloom);
    a.Float("deltaFire", p.addParams.deltaFire);
    w.Group("addParams", add);
    return true;
}

void vidPASS_ITEM_BURNOUT::CopyParams(void* destination, const void* source) const
{
    BURNOUT_OPS::Copy(destination, source);
}

int32_t vidPASS_ITEM_BURNOUT::CompareParams(const void* a, const void* b) const
{
    return BURNOUT_OPS::Compare(a, b, [](const vidPASS_ITEM_BURNOUT_PARAMS& x, const vidPASS_ITEM_BURNOUT_PARAMS& y) {
        // The group the type does not use takes part too, so two "blend" records that differ only
        // in addParams.bloom are unequal although they draw alike.
        return x.type == y.type && x.burnMask.Get() == y.burnMask.Get() && x.uvTiling == y.uvTiling &&
               x.localAnimation == y.localAnimation && x.blendParams.intensity == y.blendParams.intensity &&
               x.blendParams.deltaFire == y.blendParams.deltaFire &&
               x.blendParams.deltaBurnt == y.blendParams.deltaBurnt && x.addParams.bloom == y.addParams.bloom &&
               x.addParams.deltaFire == y.addParams.deltaFire;
    });
}

void vidPASS_ITEM_BURNOUT::CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const
{
    // A record without a mask adds nothing, so no null is appended. The base texture is left out
    // because it belongs to the object's material and not to this record.
    if (record && BurnoutRecord(record).burnMask)
        collector.Append(BurnoutRecord(record).burnMask.Get());
}

void vidPASS_ITEM_BURNOUT::DestroyParams(void* record) const { BURNOUT_OPS::Destroy(record); }
