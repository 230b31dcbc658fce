// vidPASS_WATER: the define table, the shader key, the render state, the
// vertex streams and the render and extra flags of a draw.
#include "engine/pass/vid_pass_water.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_pass_obj.h"

namespace {

// Stage masks for the table below. Both is the two stage bits joined, for defines that the vertex
// and the pixel shader have to agree on.
constexpr int32_t kWaterBoth = vidDEFINE_VERTEX | vidDEFINE_PIXEL;
constexpr int32_t kWaterVertex = vidDEFINE_VERTEX;
constexpr int32_t kWaterPixel = vidDEFINE_PIXEL;

// Each id is the bit that BuildShaderKey sets in the key. A new define needs a value in the
// header's enum, a row here with its stages, and a line in BuildShaderKey that sets it.
constexpr vidPASS_OWN_DEFINE kWaterDefines[] = {
    {vidWATER_RENDERBLOCK_DUDV, "WATER_RENDERBLOCK_DUDV", kWaterBoth},
    {vidWATER_USE_VERTEXCOLOR, "WATER_USE_VERTEXCOLOR", kWaterPixel},
    {vidWATER_USE_GLOBAL_COLOR, "WATER_USE_GLOBAL_COLOR", kWaterPixel},
    {vidWATER_GLOBAL_COLOR_USE_TEX0, "WATER_GLOBAL_COLOR_USE_TEX0", kWaterVertex},
    {vidWATER_GENERATE_UV_BY_XZ, "WATER_GENERATE_UV_BY_XZ", kWaterVertex},
    {vidWATER_USE_FOG, "WATER_USE_FOG", kWaterBoth},
    {vidWATER_SUN_SPECULAR, "WATER_SUN_SPECULAR", kWaterBoth},
    {vidWATER_HDR_REFLECTIONS, "WATER_HDR_REFLECTIONS", kWaterPixel},
    {vidWATER_SOFT_CLIPPING, "WATER_SOFT_CLIPPING", kWaterPixel},
    {vidWATER_ANIMATION_RIVER_DEF, "WATER_ANIMATION_RIVER", kWaterBoth},
    {vidWATER_SHOW_FRESNEL, "WATER_SHOW_FRESNEL", kWaterPixel},
    {vidWATER_SHOW_DIFFUSE, "WATER_SHOW_DIFFUSE", kWaterPixel},
};

// Blend codes: 3 alpha blend, 5 additive, 7 premultiplied alpha; alpha
// blend codes 0 destination alpha kept, 1 alpha becomes zero, 4 source
// alpha weighted by itself and added.
constexpr uint8_t kWaterBlendAlpha = 3;
constexpr uint8_t kWaterBlendAdditive = 5;
constexpr uint8_t kWaterBlendPremultiplied = 7;
constexpr uint8_t kWaterAlphaKept = 0;
constexpr uint8_t kWaterAlphaZero = 1;
constexpr uint8_t kWaterAlphaAddWeighted = 4;

// The constants and samplers of vid_pass_water_consts.cpp.
const vidPASS_ABI_CONSTANT kWaterConstants[] = {
    {vidDEFINE_VERTEX, 20, 1, "waves"}, {vidDEFINE_VERTEX, 21, 1, "uv_scroll"}, {vidDEFINE_VERTEX, 22, 1, "uv_origin"},
    {vidDEFINE_VERTEX, 23, 4, "view"},  {vidDEFINE_PIXEL, 40, 7, "water"},
};
// These slots repeat the literals of the WaterBind calls in SetConstants. The compiler does not
// compare the two, so a texture has to be moved in both places.
const vidPASS_ABI_SAMPLER kWaterSamplers[] = {
    {3, "waves"}, {4, "cube"}, {5, "depth"}, {6, "tint"}, {7, "lbuf_col"}, {8, "lbuf_dir"},
};
// The counts come from the array sizes, so a new entry above needs no edit here.
const vidPASS_ABI kWaterAbi = {kWaterConstants, int32_t(sizeof kWaterConstants / sizeof kWaterConstants[0]),
                               kWaterSamplers, int32_t(sizeof kWaterSamplers / sizeof kWaterSamplers[0])};

// The record must not be null: callers test it first.
const vidPASS_WATER_PARAMS& WaterKeyRecord(const void* record)
{
    return *static_cast<const vidPASS_WATER_PARAMS*>(record);
}

// A sun highlight is on for any intensity but exactly 0 (NaN included).
bool WaterHasSun(const void* record) { return record && !(WaterKeyRecord(record).sunSpecular.intensity == 0.0f); }

}   // namespace

vidPASS_WATER::vidPASS_WATER() : vidPASS_KIND(vidPASS_INDEX_WATER, kWaterAbi) { RegisterOwnDefines(kWaterDefines); }

vidPASS* vidGetPassWater()
{
    // A function-local static is built once even when several threads make the first call
    // together.
    static vidPASS_WATER pass;
    return &pass;
}

// Overwrites the caller's flags. The distortion block is added under the same test that picks the
// main block's blend, so a record with intensity 0, or no record, draws in both blocks.
void vidPASS_WATER::GetRenderFlags(uint8_t& flags, const vidPASS_OBJ&, const void* record) const
{
    flags = vidRENDER_FLAG_MAIN | vidRENDER_FLAG_TRANSLUCENT;
    if (!WaterHasSun(record))
        flags |= vidRENDER_FLAG_DUDV;
}

void vidPASS_WATER::GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                  const vidPASS_PLATFORM&, const void*) const
{
    flags = 0;
}

// Stream n is bit n of the first word below 32 and bit n - 32 of the second from there on. A mesh
// with plain normals and compressed texture coordinates, and no other flag, gives 0x11001 (bits 0,
// 12, 16) and 0x210 (streams 36 and 41).
void vidPASS_WATER::GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK&, const vidPASS_OBJ& object,
                                  const vidPASS_PLATFORM&, const void* record) const
{
    const uint32_t geom = object.geom;
    // The colour stream is asked for only when the record wants it and the mesh has it.
    const bool colour = record && WaterKeyRecord(record).useVertexColor && (geom & vidPASS_GEOM_COL0);
    // Position, tangent set 0 and texture coordinates 0 always; neither
    // the skin nor the platform's position rule applies.
    uint32_t low = 1u << 0 | 1u << 16;
    uint32_t high = 1u << (36 - 32);
    if (geom & vidPASS_GEOM_COMPR_VERT)
        low |= 1u << 3;
    if (geom & vidPASS_GEOM_NORM)
        low |= 1u << 12;
    if (geom & vidPASS_GEOM_COMPR_NORM)
        low |= 1u << 13;
    if (geom & vidPASS_GEOM_NORM_IN_VERT4)
        low |= 1u << 15;
    if (geom & vidPASS_GEOM_COMPR_TANG)
        low |= 1u << 21;
    if (colour)
        low |= 1u << 30;
    if (geom & vidPASS_GEOM_COMPR_TEX)
        high |= 1u << (41 - 32);
    // Both words are assigned, not merged, so bits the caller had set are lost.
    streams.words[0] = low;
    streams.words[1] = high;
}

void vidPASS_WATER::BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams,
                                   const vidPASS_OBJ& object, vidSHADER_FEATURES features, const vidRENDER_BLOCK& block,
                                   const vidPASS_PLATFORM& platform, const void* record, uint8_t renderFlags) const
{
    // The streams come first because ApplyCommonRules below takes them as an argument.
    GetStreamMask(streams, block, object, platform, record);
    // Water is tested against the depth already drawn but leaves no depth of its own.
    state.zWrite = 0;
    state.zTest = 1;
    // Any block other than these two keeps the blend codes that the caller put in the state.
    if (block.block == vidBLOCK_DUDV) {
        state.blend = kWaterBlendAlpha;
        state.alphaBlend = kWaterAlphaZero;
    } else if (block.block == vidBLOCK_MAIN) {
        // With a highlight the pair is additive (5, 4); without one it is premultiplied (7, 0),
        // and the distortion block then adds the refraction.
        const bool sun = WaterHasSun(record);
        state.blend = sun ? kWaterBlendAdditive : kWaterBlendPremultiplied;
        state.alphaBlend = sun ? kWaterAlphaAddWeighted : kWaterAlphaKept;
    }

    ApplyCommonRules(key, streams, object, features, block, platform, renderFlags);
    if (block.block == vidBLOCK_DUDV)
        key.Set(vidWATER_RENDERBLOCK_DUDV);
    // Without a record the key holds the common rules and, in the distortion block, its one
    // define.
    if (!record)
        return;
    const vidPASS_WATER_PARAMS& p = WaterKeyRecord(record);
    // Turns bits on but never off, so the key must arrive with the pass's own bits clear; a bit
    // left from another record would stay.
    const auto set = [&key](int32_t bit, bool on) {
        if (on)
            key.Set(bit);
    };
    set(vidWATER_USE_VERTEXCOLOR, p.useVertexColor);
    set(vidWATER_USE_GLOBAL_COLOR, p.diffuse.globalColor.texTint.Get() != nullptr);
    set(vidWATER_GLOBAL_COLOR_USE_TEX0, p.diffuse.globalColor.texSize == 0.0f);
    set(vidWATER_GENERATE_UV_BY_XZ, p.uvs.generateByXZ);
    set(vidWATER_USE_FOG, p.useFog);
    set(vidWATER_SUN_SPECULAR, WaterHasSun(record));
    set(vidWATER_HDR_REFLECTIONS, p.reflections.isHDR);
    set(vidWATER_SOFT_CLIPPING, p.diffuse.softClipping);
    set(vidWATER_ANIMATION_RIVER_DEF, p.uvs.animationType == vidWATER_ANIMATION_RIVER);
    set(vidWATER_SHOW_FRESNEL, p.showFresnel);
    set(vidWATER_SHOW_DIFFUSE, p.showDiffuse);
}
