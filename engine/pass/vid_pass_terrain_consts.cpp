// vidPASS_TERRAIN: the texture binds and shader constants of a draw, in
// the main block only.
#include "engine/pass/vid_pass_terrain.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_light_consts.h"
#include "engine/video/vid_pass_obj.h"

namespace {

// Sampling flags: 0 the texture's own filtering, 4 point minification and
// magnification.
constexpr uint32_t kTerrainOwnFilter = 0;
constexpr uint32_t kTerrainPoint = 4;
constexpr int32_t kTerrainOwnWord = -1;

// The first sampler of each layer (its diffuse texture; its normal map and
// its detail or reflection texture follow).
constexpr uint32_t kTerrainLayerSamplers[vidTERRAIN_LAYERS] = {6, 9, 12};

// Rows by a layer's vcMaskComp ("alpha", "red", "green", "blue") and by a
// texture-coordinate set 0-3.
constexpr float kTerrainChannelRows[4][4] = {{0, 0, 0, 1}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
constexpr float kTerrainUnitRows[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

// Detail densities below this count as unset: the detail texture's own
// "detail_density" stands in.
constexpr float kTerrainNoDensity = 1e-6f;

void TerrainBind(vidDRIVER_INTERFACE& driver, txmTEXTURE* texture, uint32_t sampler, uint32_t flags)
{
    txmBindTexture(texture, driver, sampler, flags, kTerrainOwnWord, true);
}

txmTEXTURE* TerrainOrBuiltIn(txmTEXTURE* texture, int which)
{
    if (texture)
        return texture;
    const txmMANAGER* manager = txmGetManager();
    return manager ? manager->GetBuiltIn(which) : nullptr;
}

// An ARGB word as {red, green, blue, alpha} / 255.
void TerrainUnpack(uint32_t word, float out[4])
{
    out[0] = float((word >> 16) & 0xFF) / 255.0f;
    out[1] = float((word >> 8) & 0xFF) / 255.0f;
    out[2] = float(word & 0xFF) / 255.0f;
    out[3] = float(word >> 24) / 255.0f;
}

// The detail texture's tiling of a layer: the object's scale over the mean
// of the set's two densities, times the layer's density (its detail
// texture's own when the layer's is unset). Densities of 0 tile nothing.
float TerrainDetailTiling(float scale, float densityU, float densityV, float density, const txmTEXTURE* detail)
{
    if (density < kTerrainNoDensity && detail)
        density = detail->desc.detailDensity;
    const float mean = (densityU + densityV) * 0.5f;
    return mean != 0.0f ? scale / mean * density : 0.0f;
}

// The channel row of a layer's mask; a channel outside the list reads as
// its first, "alpha".
const float* TerrainChannelRow(uint8_t channel) { return kTerrainChannelRows[channel < 4 ? channel : 0]; }

}   // namespace

void vidPASS_TERRAIN::SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT*, const vidSHADER_KEY& key,
                                   const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES,
                                   const void* record) const
{
    if (!record || block.block != vidBLOCK_MAIN)
        return;
    const vidPASS_TERRAIN_PARAMS& p = *static_cast<const vidPASS_TERRAIN_PARAMS*>(record);
    const vidPASS_OBJ_BASE& base = object.mtl.base;
    const vidPASS_OBJ_LAYER* layers = object.mtl.layer;

    // 1-4. The lightmap, the base texture, the base normal map and the
    // base's reflection or detail texture.
    if (key.Test(vidTERRAIN_LM_SRC_TEX))
        TerrainBind(driver, object.mtl.lm.texDif.Get(), 15, kTerrainOwnFilter);
    TerrainBind(driver, TerrainOrBuiltIn(base.tex.Get(), txmBUILT_IN_WHITE), 3, kTerrainOwnFilter);
    TerrainBind(driver, TerrainOrBuiltIn(p.NM.Get(), txmBUILT_IN_FLAT_NORMAL_MAP), 4, kTerrainOwnFilter);
    if (key.Test(vidTERRAIN_BASE_REFLECTION))
        TerrainBind(driver, base.texRef.Get(), 5, kTerrainOwnFilter);
    else if (key.Test(vidTERRAIN_BASE_DETAIL))
        TerrainBind(driver, base.texDet.Get(), 5, kTerrainOwnFilter);

    // 5. The textures of each layer the variant draws.
    for (int32_t n = 0; n < vidTERRAIN_LAYERS; ++n) {
        if (!key.Test(vidTerrainLayerDefine(n, vidTERRAIN_LAYER_DIFF)))
            continue;
        const vidPASS_OBJ_LAYER& layer = layers[n];
        const uint32_t s = kTerrainLayerSamplers[n];
        TerrainBind(driver, layer.texDiff.Get(), s, kTerrainOwnFilter);
        if (key.Test(vidTerrainLayerDefine(n, vidTERRAIN_LAYER_NM)))
            TerrainBind(driver, TerrainOrBuiltIn(layer.texNM.Get(), txmBUILT_IN_FLAT_NORMAL_MAP), s + 1,
                        kTerrainOwnFilter);
        if (key.Test(vidTerrainLayerDefine(n, vidTERRAIN_LAYER_REFLECTION)))
            TerrainBind(driver, layer.texRef.Get(), s + 2, kTerrainOwnFilter);
        else if (key.Test(vidTerrainLayerDefine(n, vidTERRAIN_LAYER_DETAIL)))
            TerrainBind(driver, layer.texDet.Get(), s + 2, kTerrainOwnFilter);
    }

    // 6. The record's tint.
    driver.SetPSConstants(37, p.tint, 1);

    // 7-10. Pixel c40-c47 in one write: c40 the strengths and the
    // lightmap's scale, c41-c44 the base's and the layers' tints, c45 the
    // specular fit of the power (step 14), c46 the detail tilings and c47
    // the densities as stored (x base, y-w layers 0-2).
    float rows[8][4];
    rows[0][0] = p.diffuse.intensity;
    rows[0][1] = p.specular.intensity;
    rows[0][2] = float(p.specular.power);
    rows[0][3] = object.mtl.lm.maxIntensity;
    TerrainUnpack(base.tint, rows[1]);
    for (int32_t n = 0; n < vidTERRAIN_LAYERS; ++n)
        TerrainUnpack(layers[n].tint, rows[2 + n]);
    const vidSPECULAR_FIT_ROW& fit = SpecularFitRow(p.specular.power);
    rows[5][0] = fit.slope;
    rows[5][1] = fit.offset;
    rows[5][2] = rows[5][3] = 0.0f;
    const float scale = object.scale;
    rows[6][0] =
        TerrainDetailTiling(scale, base.texDensityU, base.texDensityV, base.detailDens_RefIntens, base.texDet.Get());
    rows[7][0] = base.detailDens_RefIntens;
    for (int32_t n = 0; n < vidTERRAIN_LAYERS; ++n) {
        const vidPASS_OBJ_LAYER& layer = layers[n];
        rows[6][1 + n] = TerrainDetailTiling(scale, layer.texDensityU, layer.texDensityV, layer.detailDens_RefIntens,
                                             layer.texDet.Get());
        rows[7][1 + n] = layer.detailDens_RefIntens;
    }
    driver.SetPSConstants(40, rows[0], 8);

    // 11. The mask channels of the layers masked by vertex colour alone,
    // from c20 up without gaps.
    float channels[vidTERRAIN_LAYERS][4];
    uint32_t count = 0;
    for (int32_t n = 0; n < vidTERRAIN_LAYERS; ++n) {
        if (!key.Test(vidTerrainLayerDefine(n, vidTERRAIN_LAYER_MASK_VERTEX)))
            continue;
        const float* row = TerrainChannelRow(layers[n].vcMaskComp);
        for (int32_t c = 0; c < 4; ++c)
            channels[count][c] = row[c];
        ++count;
    }
    if (count)
        driver.SetVSConstants(20, channels[0], count);

    // 12. The coordinate set of each layer; a layer without one (or with a
    // set past the four rows) leaves its register as it is.
    for (int32_t n = 0; n < vidTERRAIN_LAYERS; ++n) {
        const int8_t set = layers[n].streams.tex0;
        if (set >= 0 && set < 4)
            driver.SetVSConstants(23 + uint32_t(n), kTerrainUnitRows[set], 1);
    }

    // 13. The light buffer's colour.
    const vidINTERFACE_SETTINGS* shared = driver.GetSettings();
    TerrainBind(driver, shared ? shared->lightBufferCol : nullptr, 0, kTerrainPoint);
}

void vidPASS_TERRAIN::SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance,
                                           const vidSHADER_KEY& key, const vidRENDER_BLOCK& block,
                                           const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                           const void* record) const
{
    SetConstants(driver, instance, key, block, object, features, record);
}

void vidPASS_TERRAIN::SetMaterialConstants(vidDRIVER_INTERFACE&, const vidSHADER_KEY&, uint8_t, vidSHADER_FEATURES,
                                           const void*) const
{
}
