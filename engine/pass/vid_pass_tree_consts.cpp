// vidPASS_TREE: the shader constants and texture binds of a draw, in two
// halves: the instance half (what depends on the drawn object) and the
// material half (what depends on the record, the key and the game time).
#include <algorithm>

#include "engine/appstate/gs_frame_state.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/obj/m3d_object.h"
#include "engine/pass/vid_pass_tree.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver_interface.h"

namespace {

// Sampling flags: 0 the texture's own filtering, 3 anisotropy off with a
// point mip filter, 4 point minification and magnification.
constexpr uint32_t kTreeOwnFilter = 0;
constexpr uint32_t kTreeNoAnisoPointMip = 3;
constexpr uint32_t kTreePoint = 4;
constexpr int32_t kTreeOwnWord = -1;

constexpr int32_t kTreeAmbientRows = 7;
// The sway's fixed terms ahead of the game time (vertex c20).
constexpr float kTreeSwayTerms[3] = {0.4f, 0.1f, 0.3f};

void TreeBind(vidDRIVER_INTERFACE& driver, txmTEXTURE* texture, uint32_t sampler, uint32_t flags)
{
    txmBindTexture(texture, driver, sampler, flags, kTreeOwnWord, true);
}

txmTEXTURE* TreeBuiltIn(int which)
{
    const txmMANAGER* manager = txmGetManager();
    return manager ? manager->GetBuiltIn(which) : nullptr;
}

void TreeRow(vidDRIVER_INTERFACE& driver, int32_t stage, uint32_t reg, float x, float y, float z, float w)
{
    const float row[4] = {x, y, z, w};
    if (stage == vidDEFINE_VERTEX)
        driver.SetVSConstants(reg, row, 1);
    else
        driver.SetPSConstants(reg, row, 1);
}

// What the instance half reads of the drawn object; without one, an object
// without an owning instance, fully shown and without light data.
struct TREE_OBJECT_DATA {
    float fade = 1.0f;
    const m3dLIGHT_DATA* light = nullptr;
    bool owned = false;

    explicit TREE_OBJECT_DATA(const m3dOBJECT* instance)
    {
        if (!instance)
            return;
        owned = instance->instance != nullptr;
        if (const m3dOBJ_GEOM* geom = instance->geom) {
            fade = geom->lodFade;
            light = geom->lightData;
        }
    }
};

// The neutral values of an object without an owning instance, over what
// the steps before loaded.
void TreeNeutral(vidDRIVER_INTERFACE& driver, const vidSHADER_KEY& key, bool main, bool sprite)
{
    txmTEXTURE* white = TreeBuiltIn(txmBUILT_IN_WHITE);
    TreeBind(driver, white, 3, kTreeOwnFilter);
    TreeBind(driver, TreeBuiltIn(txmBUILT_IN_FOG_NOISE), 7, kTreePoint);
    TreeBind(driver, white, 8, kTreeOwnFilter);
    TreeRow(driver, vidDEFINE_VERTEX, 20, 0, 0, 0, 0);
    TreeRow(driver, vidDEFINE_PIXEL, 43, 1, 0, 0, 0);
    if (sprite)
        TreeRow(driver, vidDEFINE_PIXEL, 44, 1, 1, 1, 0);
    if (!main)
        return;
    TreeBind(driver, white, 5, kTreeOwnFilter);
    TreeBind(driver, white, 6, kTreeOwnFilter);
    TreeBind(driver, TreeBuiltIn(txmBUILT_IN_FLAT_NORMAL_MAP), 4, kTreeOwnFilter);
    TreeRow(driver, vidDEFINE_PIXEL, 37, 0, 0, 0, 1);
    TreeRow(driver, vidDEFINE_PIXEL, 42, 1, 0, 1, 0);
    if (key.Test(vidTREE_DOUBLE_SIDE_LIGHTING_DEF)) {
        TreeRow(driver, vidDEFINE_PIXEL, 40, 0, 0, 1, 1);
        TreeRow(driver, vidDEFINE_PIXEL, 41, 0, 1, 0, 0);
    }
    TreeRow(driver, vidDEFINE_VERTEX, 21, 0, 0, 0, 0);
}

}   // namespace

void vidPASS_TREE::SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                                const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                const void* record) const
{
    SetInstanceConstants(driver, instance, key, block, object, features, record);
    SetMaterialConstants(driver, key, block.block, features, record);
}

void vidPASS_TREE::SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance,
                                        const vidSHADER_KEY& key, const vidRENDER_BLOCK& block, const vidPASS_OBJ&,
                                        vidSHADER_FEATURES, const void* record) const
{
    if (!record)
        return;
    const vidPASS_TREE_PARAMS& p = *static_cast<const vidPASS_TREE_PARAMS*>(record);
    const TREE_OBJECT_DATA data(instance);
    const bool main = block.block == vidBLOCK_MAIN;

    // 1. The level-of-detail fade: {1, w - 1} above one half, {-1, w}
    // below, {0, 0} at it.
    const float a = data.fade - 0.5f;
    const float s = a > 0.0f ? 1.0f : (a < 0.0f ? -1.0f : 0.0f);
    TreeRow(driver, vidDEFINE_PIXEL, 43, s, a - 0.5f * s, 0, 0);

    // 2. The sprite's size: the sizes of the object's oriented box.
    if (p.sprite && instance) {
        m3dOBOX box;
        instance->GetOBox(box);
        TreeRow(driver, vidDEFINE_PIXEL, 44, box.size[0], box.size[1], box.size[2], 0);
        TreeRow(driver, vidDEFINE_PIXEL, 22, box.size[0], box.size[1], box.size[2], 0);
    }

    // 3. The lighting: the light data's ambient registers scaled by the
    // diffuse strength, the ambient colour's red, green and blue times the
    // ambient strength added to the first three registers' w.
    if (main) {
        const m3dLIGHT_DATA* light = data.light;
        TreeRow(driver, vidDEFINE_PIXEL, 42, p.diffuse.intensity, p.specular.intensity, p.specular.power,
                light ? light->ambientColour[3] : 0.0f);
        // Filled in either branch: a zeroed array first costs a forest of
        // trees more than the rows themselves.
        float rows[kTreeAmbientRows][4];
        if (light) {
            for (int32_t r = 0; r < kTreeAmbientRows; ++r)
                for (int32_t c = 0; c < 4; ++c)
                    rows[r][c] = light->ambient[r][c] * p.diffuse.intensity;
            for (int32_t r = 0; r < 3; ++r)
                rows[r][3] += p.ambient.intensity * light->ambientColour[r];
        } else {
            std::fill(&rows[0][0], &rows[0][0] + 4 * kTreeAmbientRows, 0.0f);
        }
        driver.SetVSConstants(23, rows[0], kTreeAmbientRows);
    }

    // 4. An object no instance places (or no object) draws neutral.
    if (!data.owned)
        TreeNeutral(driver, key, main, p.sprite != 0);
}

void vidPASS_TREE::SetMaterialConstants(vidDRIVER_INTERFACE& driver, const vidSHADER_KEY& key, uint8_t blockKind,
                                        vidSHADER_FEATURES, const void* record) const
{
    if (!record)
        return;
    const vidPASS_TREE_PARAMS& p = *static_cast<const vidPASS_TREE_PARAMS*>(record);
    const vidTREE_TEX& t = p.tex;

    // 1-3. The base texture (null bound as null), the noise, the height map
    // (a sampler without one is left as it is).
    TreeBind(driver, t.base.Get(), 3, kTreeOwnFilter);
    TreeBind(driver, TreeBuiltIn(txmBUILT_IN_FOG_NOISE), 7, kTreePoint);
    if (key.Test(vidTREE_HEIGHT_MAP) && t.heightMap)
        TreeBind(driver, t.heightMap.Get(), 8, kTreeNoAnisoPointMip);

    // 4-6. The sway: its fixed terms with the game time, the bending and
    // the noise, the bending centre.
    const vidTREE_ANIMATION& a = p.animation;
    TreeRow(driver, vidDEFINE_VERTEX, 20, kTreeSwayTerms[0], kTreeSwayTerms[1], kTreeSwayTerms[2],
            gsFRAME_STATE::GetGameTime());
    TreeRow(driver, vidDEFINE_VERTEX, 30, a.bending.speed, a.bending.amplitude, a.noise.speed, a.noise.amplitude);
    TreeRow(driver, vidDEFINE_VERTEX, 31, 0, -a.bending.centerOffsetY, 0, 0);

    // 7. The depth and shadow-map blocks need nothing more.
    if (blockKind != vidBLOCK_MAIN)
        return;

    // 8-9. The maps that are set, the light buffer.
    if (t.specularMap)
        TreeBind(driver, t.specularMap.Get(), 5, kTreeNoAnisoPointMip);
    if (t.translucencyMask)
        TreeBind(driver, t.translucencyMask.Get(), 6, kTreeNoAnisoPointMip);
    if (t.NM)
        TreeBind(driver, t.NM.Get(), 4, kTreeNoAnisoPointMip);
    const vidINTERFACE_SETTINGS* shared = driver.GetSettings();
    TreeBind(driver, shared ? shared->lightBufferCol : nullptr, 0, kTreePoint);
    TreeBind(driver, shared ? shared->lightBufferDir : nullptr, 9, kTreePoint);

    // 10-12. The tint, the back light, the occlusion.
    driver.SetPSConstants(37, p.tint, 1);
    if (key.Test(vidTREE_DOUBLE_SIDE_LIGHTING_DEF)) {
        const vidTREE_DOUBLE_SIDE_LIGHTING& d = p.doubleSideLighting;
        const float k = d.translucencyAmount;
        TreeRow(driver, vidDEFINE_PIXEL, 40, d.backLightTint[0] * k, d.backLightTint[1] * k, d.backLightTint[2] * k,
                d.backLightTint[3] * k);
        TreeRow(driver, vidDEFINE_PIXEL, 41, d.viewDependence, 0, 0, 0);
    }
    TreeRow(driver, vidDEFINE_VERTEX, 21, p.ambient.occlusionAmount, 0, 0, 0);
}
