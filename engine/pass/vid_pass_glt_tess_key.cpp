// vidPASS_GLT_TESS: the define table, the shader key, the vertex streams,
// the render flags and the binds and constants of a draw.
#include "engine/pass/vid_pass_common.h"
#include "engine/pass/vid_pass_glt_tess.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_pass_obj.h"

namespace {

// Turns an object, a render block and a record into what a draw needs: a stream mask, a shader
// key, then texture binds and registers. BuildShaderKey fills the mask through GetStreamMask
// first, because the common rules take it as input, and adds the pass's own defines last.
// SetConstants runs against a finished key and reads the texture-lightmap define back from it, so
// the binds follow the shader that was picked. The instance slot forwards to SetConstants and the
// material slot does nothing.
constexpr vidPASS_OWN_DEFINE kTessDefines[] = {
    {vidGLT_TESS_DEF_LM_SRC_TEX, "GLT_TESS_LM_SRC_TEX", vidDEFINE_VERTEX},
    {vidGLT_TESS_DEF_LM_SRC_VERT, "GLT_TESS_LM_SRC_VERT", vidDEFINE_VERTEX},
    {vidGLT_TESS_DEF_TESSELLATION, "GLT_TESS_TESSELLATION", vidDEFINE_VERTEX},
    {vidGLT_TESS_DEF_DISPLACEMENT, "GLT_TESS_DISPLACEMENT", vidDEFINE_VERTEX | vidDEFINE_PIXEL},
    {vidGLT_TESS_DEF_BASE_NM, "BBL_BASE_NM", vidDEFINE_PIXEL},
    {vidGLT_TESS_DEF_BASE_SPEC_COLOR_IN_DIFFUSE_ALPHA, "BBL_BASE_SPEC_COLOR_IN_DIFFUSE_ALPHA", vidDEFINE_PIXEL},
};

// Every bind takes the texture's own filtering and level-of-detail word.
constexpr uint32_t kTessOwnFilter = 0;
constexpr int32_t kTessOwnWord = -1;
constexpr uint32_t kTessLightmapSampler = 13;

// Each row gives a stage, a first register, a register count and a name. The rows must agree with
// the loads in SetConstants: the last one, 40 with a count of 3, covers c40, c41 and c42, which
// are filled by three separate calls.
const vidPASS_ABI_CONSTANT kTessConstants[] = {
    {vidDEFINE_VERTEX, 20, 1, "height"},
    {vidDEFINE_PIXEL, 37, 1, "tint"},
    {vidDEFINE_PIXEL, 40, 3, "lighting_height"},
};
// The height map has two rows because the vertex and pixel stages read it through different
// samplers; SetConstants binds the same texture to both.
const vidPASS_ABI_SAMPLER kTessSamplers[] = {
    {3, "base"},
    {4, "nm"},
    {5, "specular"},
    {6, "hdetm"},
    {kTessLightmapSampler, "lightmap"},
    {vidDRIVER_INTERFACE::VERTEX_SAMPLER0, "hdetm_vertex"},
};
// The counts come from the array sizes, so a row added to either table is picked up without
// another edit here.
const vidPASS_ABI kTessAbi = {kTessConstants, int32_t(sizeof kTessConstants / sizeof kTessConstants[0]), kTessSamplers,
                              int32_t(sizeof kTessSamplers / sizeof kTessSamplers[0])};

// The record must not be null. Both callers test it first.
const vidPASS_GLT_TESS_PARAMS& TessKeyRecord(const void* record)
{
    return *static_cast<const vidPASS_GLT_TESS_PARAMS*>(record);
}

void TessBind(vidDRIVER_INTERFACE& driver, txmTEXTURE* texture, uint32_t sampler)
{
    txmBindTexture(texture, driver, sampler, kTessOwnFilter, kTessOwnWord, true);
}

// The texture, or the manager's built-in in its place.
txmTEXTURE* TessOrBuiltIn(txmTEXTURE* texture, int32_t builtIn)
{
    if (texture)
        return texture;
    // Reached only when the slot is empty. The result is still null if there is no manager, so
    // callers get a texture or null, not a guaranteed texture.
    const txmMANAGER* manager = txmGetManager();
    return manager ? manager->GetBuiltIn(builtIn) : nullptr;
}

}   // namespace

vidPASS_GLT_TESS::vidPASS_GLT_TESS() : vidPASS_KIND(vidPASS_INDEX_GLT_TESS, kTessAbi)
{
    // The numbers in the table are the same enum values that BuildShaderKey sets, so a define
    // added to the enum needs its row here as well.
    RegisterOwnDefines(kTessDefines);
}

vidPASS* vidGetPassGltTess()
{
    // A function-local static is built once, even when several threads make the first call
    // together. The pointer stays owned by this function and must not be deleted.
    static vidPASS_GLT_TESS pass;
    return &pass;
}

void vidPASS_GLT_TESS::GetRenderFlags(uint8_t& flags, const vidPASS_OBJ&, const void*) const
{
    // A plain assignment, so whatever the caller had in the flags is dropped.
    flags = vidRENDER_FLAG_MAIN | vidRENDER_FLAG_DEPTH | vidRENDER_FLAG_SHADOW_MAP;
}

void vidPASS_GLT_TESS::GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                     const vidPASS_PLATFORM&, const void*) const
{
    flags = 0;
}

// The block parameter is unnamed and unused: depth and shadow-map draws ask for the same streams
// as the main block. As an example, an unskinned object with a texture lightmap, plain normals,
// compressed texture coordinates and no vertex masks gets its position streams plus the first
// texture-coordinate set, 37, 12, 16, 41 and 42.
void vidPASS_GLT_TESS::GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK&, const vidPASS_OBJ& object,
                                     const vidPASS_PLATFORM& platform, const void*) const
{
    // Everything below only adds bits, so the mask this call leaves is the starting point for the
    // rest.
    vidPassPositionStreams(streams, object, platform);
    const uint32_t geom = object.geom;
    const uint8_t lightmap = object.mtl.lm.source;
    // One layer with a vertex mask is enough to need the colours; further ones set the same bit
    // again, which changes nothing.
    for (const vidPASS_OBJ_LAYER& layer : object.mtl.layer)
        if (layer.mask == vidLAYER_MASK_VERTEX || layer.mask == vidLAYER_MASK_TEX_MUL_VERTEX)
            streams.Set(30);   // "_COL0"
    if (lightmap == vidLM_SOURCE_VERTEX) {
        streams.Set(31);   // "_COL1"
        streams.Set(32);   // "_COL2"
    }
    if (object.skinType)
        streams.Set(11);   // "_INDEX"
    streams.Set(vidSTREAM_TEX0);
    if (lightmap == vidLM_SOURCE_TEX)
        streams.Set(37);   // "_TEX1"
    if (geom & vidPASS_GEOM_NORM)
        streams.Set(12);
    // The tangent is requested without a geometry test, unlike the normals. An object with
    // compressed tangents therefore has both 16 and 21 set.
    streams.Set(16);   // "_TANG0"
    if (geom & vidPASS_GEOM_COMPR_NORM)
        streams.Set(13);
    if (geom & vidPASS_GEOM_NORM_IN_VERT4)
        streams.Set(15);
    if (geom & vidPASS_GEOM_COMPR_TANG)
        streams.Set(21);
    if (geom & vidPASS_GEOM_COMPR_TEX) {
        streams.Set(41);
        if (lightmap == vidLM_SOURCE_TEX)
            streams.Set(42);
    }
}

void vidPASS_GLT_TESS::BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE&, vidSTREAM_MASK& streams,
                                      const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                      const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                                      const void* record, uint8_t renderFlags) const
{
    GetStreamMask(streams, block, object, platform, record);
    ApplyCommonRules(key, streams, object, features, block, platform, renderFlags);
    const uint8_t lightmap = object.mtl.lm.source;
    // Both lightmap defines test the same source value, so at most one of them is set; any other
    // source leaves both clear.
    if (lightmap == vidLM_SOURCE_TEX)
        key.Set(vidGLT_TESS_DEF_LM_SRC_TEX);
    if (lightmap == vidLM_SOURCE_VERTEX)
        key.Set(vidGLT_TESS_DEF_LM_SRC_VERT);
    if (platform.tess_support)
        key.Set(vidGLT_TESS_DEF_TESSELLATION);
    key.Set(vidGLT_TESS_DEF_DISPLACEMENT);
    // The define follows the record's own map, not what ends up bound. Without a normal map it
    // stays clear, although SetConstants still puts the flat built-in on sampler 4.
    if (record && TessKeyRecord(record).tex.nm)
        key.Set(vidGLT_TESS_DEF_BASE_NM);
    const txmTEXTURE* base = object.mtl.base.tex.Get();
    if (vidPassHasUsage(base, txmUSAGE_SPEC_IN_ALPHA))
        key.Set(vidGLT_TESS_DEF_BASE_SPEC_COLOR_IN_DIFFUSE_ALPHA);
}

void vidPASS_GLT_TESS::SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT*, const vidSHADER_KEY& key,
                                    const vidRENDER_BLOCK&, const vidPASS_OBJ& object, vidSHADER_FEATURES,
                                    const void* record) const
{
    // Without a record nothing is bound or loaded, not even the base texture, which comes from the
    // object.
    if (!record)
        return;
    const vidPASS_GLT_TESS_PARAMS& p = TessKeyRecord(record);
    TessBind(driver, TessOrBuiltIn(object.mtl.base.tex.Get(), txmBUILT_IN_WHITE), 3);
    TessBind(driver, TessOrBuiltIn(p.tex.specularMap.Get(), txmBUILT_IN_WHITE), 5);
    // The key decides here, not the object's lightmap source, so the sampler is filled exactly
    // when the chosen shader has the define.
    if (key.Test(vidGLT_TESS_DEF_LM_SRC_TEX))
        TessBind(driver, object.mtl.lm.texDif.Get(), kTessLightmapSampler);
    TessBind(driver, TessOrBuiltIn(p.tex.nm.Get(), txmBUILT_IN_FLAT_NORMAL_MAP), 4);
    txmTEXTURE* height = p.tex.hdetm.Get();
    if (height) {
        TessBind(driver, height, vidDRIVER_INTERFACE::VERTEX_SAMPLER0);
        TessBind(driver, height, 6);
    }

    driver.SetPSConstants(37, p.tint, 1);
    // Three values come from the record, but w is the object's lightmap maximum. Intensities of 1
    // and 0.5, a power of 20 and a maximum of 4 load c40 as (1, 0.5, 20, 4).
    const float lighting[4] = {p.diffuseIntensity, p.specularIntensity, p.specularPower, object.mtl.lm.maxIntensity};
    driver.SetPSConstants(40, lighting, 1);
    // Base densities of 2 and 2 with a 512 by 256 height map give (2, 2, 512, 256). Without a
    // height map z and w are 0.
    const float sizes[4] = {object.mtl.base.texDensityU, object.mtl.base.texDensityV,
                            height ? float(height->GetWidth()) : 0.0f, height ? float(height->GetHeight()) : 0.0f};
    driver.SetPSConstants(41, sizes, 1);
    // The scale travels in w with the other three components zero. The same vector goes to vertex
    // c20 and pixel c42, so the two stages work with one scale.
    const float displacement[4] = {0.0f, 0.0f, 0.0f, p.heightScale};
    driver.SetVSConstants(20, displacement, 1);
    driver.SetPSConstants(42, displacement, 1);
}

void vidPASS_GLT_TESS::SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance,
                                            const vidSHADER_KEY& key, const vidRENDER_BLOCK& block,
                                            const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                            const void* record) const
{
    // An instance draw repeats the full set of binds and registers.
    SetConstants(driver, instance, key, block, object, features, record);
}

// Empty because SetConstants loads the record's values together with the object's.
void vidPASS_GLT_TESS::SetMaterialConstants(vidDRIVER_INTERFACE&, const vidSHADER_KEY&, uint8_t, vidSHADER_FEATURES,
                                            const void*) const
{
}
