// vidPASS_ZFILL: the define table, the record's slots, the key, render
// state and streams, and the constants of a depth-fill draw.
#include "engine/pass/vid_pass_zfill.h"

#include <algorithm>

#include "engine/obj/m3d_object.h"
#include "engine/pass/vid_pass_common.h"
#include "engine/pass/vid_pass_params.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_obj_pass_options.h"
#include "engine/video/vid_pass_obj.h"

namespace {

using ZFILL_OPS = vidPASS_RECORD_OPS<vidPASS_ZFILL_PARAMS>;

// Four of the five defines concern both stages; only the choice of target for the depth value is a
// matter for the pixel shader alone.
constexpr int32_t kZfillBoth = vidDEFINE_VERTEX | vidDEFINE_PIXEL;

// Sampling flags of the base texture's bind in a level-of-detail draw:
// anisotropy off, point mip filtering.
constexpr uint32_t kZfillLodFlags = 3;
// Shared by the ABI table and the bind in SetConstants, so the two cannot drift apart.
constexpr uint32_t kZfillSampler = 3;

// Stream bits of the depth block's normals and of the alpha-killed
// texture's coordinates.
constexpr int32_t kZfillNormal = 12;
// These are stream numbers, not masks: streams.Set takes them as they are, even 41, which lies
// beyond the first 32-bit word.
constexpr int32_t kZfillCompressedNormal = 13;
constexpr int32_t kZfillNormalInVert4 = 15;
constexpr int32_t kZfillCompressedTex0 = 41;

const vidPASS_ABI_CONSTANT kZfillConstants[] = {{vidDEFINE_PIXEL, 38, 1, "alpha_ref"}};
const vidPASS_ABI_SAMPLER kZfillSamplers[] = {{kZfillSampler, "diffuse"}};
// The two 1s are the array lengths written out, so an entry added to either array needs its count
// raised here.
const vidPASS_ABI kZfillAbi = {kZfillConstants, 1, kZfillSamplers, 1};

// The record, or the defaults for none.
const vidPASS_ZFILL_PARAMS& ZfillRecord(const void* record)
{
    // One shared read-only record, so a draw without parameters behaves like one with the
    // defaults.
    static const vidPASS_ZFILL_PARAMS kDefault;
    return record ? *static_cast<const vidPASS_ZFILL_PARAMS*>(record) : kDefault;
}

// The object's base texture when it is alpha-killed, else null.
const txmTEXTURE* ZfillAlphaKilled(const vidPASS_OBJ& object)
{
    // This one test decides the render flag, the texture streams, the key and the alpha reference,
    // which keeps them in agreement for an object.
    const txmTEXTURE* base = object.mtl.base.tex.Get();
    return vidPassHasUsage(base, txmUSAGE_ALPHA_KILL) ? base : nullptr;
}

}   // namespace

// A define must be registered here before BuildShaderKey can rely on its bit.
vidPASS_ZFILL::vidPASS_ZFILL() : vidPASS_KIND(vidPASS_INDEX_ZFILL, kZfillAbi)
{
    RegisterOwnDefine(vidZFILL_AKILL, "ZFILL_AKILL", kZfillBoth);
    RegisterOwnDefine(vidZFILL_USE_VERTEX_COLOR, "ZFILL_USE_VERTEX_COLOR", kZfillBoth);
    RegisterOwnDefine(vidZFILL_WRITE_W, "ZFILL_WRITE_W", kZfillBoth);
    RegisterOwnDefine(vidZFILL_WRITE_NORMAL, "ZFILL_WRITE_NORMAL", kZfillBoth);
    RegisterOwnDefine(vidZFILL_W_IN_TARGET2, "ZFILL_W_IN_TARGET2", vidDEFINE_PIXEL);
}

vidPASS* vidGetPassZfill()
{
    // Built on the first call, and only once even if threads race to it.
    static vidPASS_ZFILL pass;
    return &pass;
}

// --- the record ---------------------------------------------------------------------------------

void* vidPASS_ZFILL::CreateParams() const { return ZFILL_OPS::Create(); }

// Only isTransparent comes from the material; depthInTarget2 keeps the value the record already
// had.
bool vidPASS_ZFILL::ReadParams(void* record, const psSECTION& section, objPROP_TEXT*, const char*) const
{
    if (!record)
        return false;
    vidPASS_READER r(section, nullptr, "vid.sdr.zfill");
    r.Bool("isTransparent", static_cast<vidPASS_ZFILL_PARAMS*>(record)->isTransparent, false);
    return true;
}

bool vidPASS_ZFILL::WriteParams(psSECTION& section, const void* record) const
{
    if (!record)
        return false;
    vidPASS_WRITER w(section);
    w.Bool("isTransparent", ZfillRecord(record).isTransparent != 0);
    return true;
}

void vidPASS_ZFILL::CopyParams(void* destination, const void* source) const { ZFILL_OPS::Copy(destination, source); }

int32_t vidPASS_ZFILL::CompareParams(const void* a, const void* b) const
{
    // depthInTarget2 counts although the material text does not carry it, because it changes the
    // shader key in the main block.
    return ZFILL_OPS::Compare(a, b, [](const vidPASS_ZFILL_PARAMS& x, const vidPASS_ZFILL_PARAMS& y) {
        return x.isTransparent == y.isTransparent && x.depthInTarget2 == y.depthInTarget2;
    });
}

// The record holds no texture to report: the one this pass binds belongs to the object's material.
void vidPASS_ZFILL::CollectResources(vidRESOURCE_COLLECTOR&, const void*) const {}

void vidPASS_ZFILL::DestroyParams(void* record) const { ZFILL_OPS::Destroy(record); }

// --- flags, streams and key ---------------------------------------------------------------------

void vidPASS_ZFILL::GetRenderFlags(uint8_t& flags, const vidPASS_OBJ& object, const void*) const
{
    // Assigned without looking at the record, so a transparent one is listed for the depth and
    // shadow-map blocks too; BuildShaderKey then turns its writes off.
    flags = vidRENDER_FLAG_DEPTH | vidRENDER_FLAG_SHADOW_MAP;
    if (ZfillAlphaKilled(object))
        flags |= vidRENDER_FLAG_ALPHA_KILLED;
}

void vidPASS_ZFILL::GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                  const vidPASS_PLATFORM&, const void*) const
{
    flags = 0;
}

// Asks for as little as the block's shader reads: positions for every draw, normals for the depth
// block, texture coordinates for alpha kill, and skinning data by platform.
void vidPASS_ZFILL::GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                                  const vidPASS_PLATFORM& platform, const void*) const
{
    vidPassPositionStreams(streams, object, platform);
    const bool depth = block.block == vidBLOCK_DEPTH;
    const bool normals = (object.geom & vidPASS_GEOM_NORM) != 0;
    // The depth block is the one for which BuildShaderKey sets the normal-writing define, so other
    // blocks do without normals.
    if (depth) {
        if (normals)
            streams.Set(kZfillNormal);
        if (object.geom & vidPASS_GEOM_COMPR_NORM)
            streams.Set(kZfillCompressedNormal);
        if (object.geom & vidPASS_GEOM_NORM_IN_VERT4)
            streams.Set(kZfillNormalInVert4);
    }
    const bool alphaKilled = ZfillAlphaKilled(object) != nullptr;
    // Coordinates serve only to sample the alpha that cuts holes; a solid object fills depth from
    // its position alone.
    if (alphaKilled) {
        streams.Set(vidSTREAM_TEX0);
        if (object.geom & vidPASS_GEOM_COMPR_TEX)
            streams.Set(kZfillCompressedTex0);
    }
    // On "PS3" the skinning streams go only where the shader reads them:
    // normals of the depth block, or the texture coordinates of a compound
    // skin's alpha kill.
    const bool notPs3 = platform.id != vidPLATFORM_PS3;
    const bool depthNormals = normals && depth;
    // On "PS3" a compound skin in the shadow-map block gets the index stream only if its texture
    // is alpha-killed; in the depth block, having normals is enough. Elsewhere any skin gets it.
    if (object.skinType != vidOBJ_SKIN_NONE &&
        (notPs3 || depthNormals || (object.skinType == vidOBJ_SKIN_COMPOUND && alphaKilled)))
        streams.Set(vidSTREAM_INDEX);
    // The weights have no alpha-kill case: on "PS3" a dual-quaternion skin gets them just for
    // depth-block normals.
    if (object.skinType == vidOBJ_SKIN_DUAL_QUAT && (notPs3 || depthNormals)) {
        streams.Set(vidSTREAM_WEIGHT4);
        streams.Set(vidSTREAM_COMPRESSED_WEIGHT);
    }
}

// Combines three inputs: the block, whether the record is transparent and whether the base texture
// is alpha-killed. A transparent record ends up writing neither colour nor depth.
void vidPASS_ZFILL::BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams,
                                   const vidPASS_OBJ& object, vidSHADER_FEATURES features, const vidRENDER_BLOCK& block,
                                   const vidPASS_PLATFORM& platform, const void* record, uint8_t renderFlags) const
{
    GetStreamMask(streams, block, object, platform, record);
    const bool transparent = ZfillRecord(record).isTransparent != 0;
    const txmTEXTURE* killed = ZfillAlphaKilled(object);
    const bool depth = block.block == vidBLOCK_DEPTH;
    const bool main = block.block == vidBLOCK_MAIN;
    const bool floatDepth = platform.z_sample_float != 0;

    // Colour carries depth in the depth block, and in the main block where
    // depth is read back from a float target; never in the shadow-map
    // block, never for a transparent record.
    const bool colour = !transparent && (depth || (main && floatDepth));
    // An opaque record writes colour in the depth block on every platform, in the main block only
    // with a float depth target, and in the shadow-map block not at all. Alpha follows colour.
    state.colorWrite = colour ? 1 : 0;
    state.writeAlpha = colour ? 1 : 0;
    state.zWrite = transparent ? 0 : 1;
    // The fixed alpha test is set up for opaque records only; otherwise both fields stay as the
    // caller left them.
    if (killed && !transparent) {
        state.alphaKill = 1;
        state.alphaRef = vidPassAlphaKillReference(*killed);
    }
    // The bias comes from the object, so each object can shift its own depth.
    state.depthBias = object.z_bias;
    state.slopeBias = object.z_bias_ss;
    state.cull = transparent ? 0 : 2;
    state.gammaWrite = 1;
    state.platformValue0 = vidZFILL_PLATFORM_VALUE0;
    // Set for every transparent record, and for an opaque one outside the depth block when nothing
    // is alpha-killed. An alpha-killed opaque object in the shadow-map block gets 0.
    state.platformShaderFlag = (transparent || (!depth && !killed)) ? 1 : 0;

    // Called once the streams and the pass's state are settled; the pass's own defines follow.
    ApplyCommonRules(key, streams, object, features, block, platform, renderFlags);

    // Follows the texture alone, so it is set for a transparent record as well. SetConstants tests
    // this bit before binding the texture.
    if (killed)
        key.Set(vidZFILL_AKILL);
    // With a float depth target the main block writes the value on every platform, the depth block
    // on all but "PS3". Without such a target neither define is set.
    if (floatDepth && (main || (depth && platform.id != vidPLATFORM_PS3))) {
        key.Set(vidZFILL_WRITE_W);
        // Nested because it only says where the value goes; the depth block ignores the field.
        if (main && ZfillRecord(record).depthInTarget2)
            key.Set(vidZFILL_W_IN_TARGET2);
    }
    if (depth)
        key.Set(vidZFILL_WRITE_NORMAL);
}

// --- constants ----------------------------------------------------------------------------------

void vidPASS_ZFILL::SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                                 const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES,
                                 const void* record) const
{
    // The texture is bound when the key has the alpha-kill bit, so the bind matches the shader
    // variant being drawn. The null test guards against a key used with an object that has no base
    // texture.
    txmTEXTURE* base = object.mtl.base.tex.Get();
    if (key.Test(vidZFILL_AKILL) && base) {
        // The depth block's draws leave the texture's last-used frame alone.
        txmBindTexture(base, driver, kZfillSampler, block.lod <= 0 ? 0 : kZfillLodFlags, -1,
                       block.block != vidBLOCK_DEPTH);
    }
    // The alpha reference depends on the instance. Without one it is not sent, though the texture
    // above has been bound already.
    if (!instance)
        return;
    // Starts from the instance's own increment, which applies even where nothing is alpha-killed,
    // and adds the texture's reference for an opaque record.
    uint32_t reference = instance->geom ? instance->geom->alphaRefIncrement : 0;
    const txmTEXTURE* killed = ZfillAlphaKilled(object);
    if (killed && !ZfillRecord(record).isTransparent)
        reference += vidPassAlphaKillReference(*killed);
    // Capped at 255: an increment of 100 on a reference of 200 makes 300 and is sent as 255.
    driver.SetAlphaReference(std::min(reference, 255u));
}

void vidPASS_ZFILL::SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance,
                                         const vidSHADER_KEY& key, const vidRENDER_BLOCK& block,
                                         const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                         const void* record) const
{
    // Repeats the whole set, because the alpha reference can change from one instance to the next.
    SetConstants(driver, instance, key, block, object, features, record);
}

// Left empty: the texture and the alpha reference depend on the object and the instance, neither
// of which is passed here.
void vidPASS_ZFILL::SetMaterialConstants(vidDRIVER_INTERFACE&, const vidSHADER_KEY&, uint8_t, vidSHADER_FEATURES,
                                         const void*) const
{
}
