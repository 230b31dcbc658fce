/*
 * Works out which decal type a material part declares by trying the object's property text first
 * and the base layer's own texture and values last. The first source that is present decides
 * alone: a miss inside it gives the null id and does not fall through to the next. Each source
 * only picks an end effect and a material id, and TypeOf turns that pair into the answer.
 */
#include "engine/fx/fx_decal_mtl.h"

#include <cctype>

#include "engine/ds/ds_string.h"
#include "engine/env/mat_database.h"
#include "engine/fx/ee_set.h"
#include "engine/fx/fx_decal_collect.h"
#include "engine/fx/sfx_scorch_config.h"
#include "engine/obj/m3d_object.h"
#include "engine/proptext/obj_prop_text.h"
#include "engine/video/vid_mtl_layer.h"

namespace {

// The end effect's type for the material; "null" without a table or entry.
dsSTRID TypeOf(const eeBASE* effect, int32_t materialId, dsSTRID nullId)
{
    // Callers pass lookup results straight in, so a null effect is an expected input here.
    if (!effect || !effect->scorchMarks)
        return nullId;
    const dsSTRID type = effect->scorchMarks->GetTypeForMaterial(materialId);
    return type.IsValid() ? type : nullId;
}

}   // namespace

dsSTRID GetDeclaredDecalType(const vidMTL_LAYERS& layers, const DecalProjectionContext& context, dsSTRID& result,
                             int32_t groupIndex, const m3dOBJECT& object)
{
    (void)groupIndex;
    // Set before any test, so that each early return leaves the caller's variable holding the null
    // id.
    result = context.nullId;
    const int32_t baseIndex = layers.FindIndexByKind(vidMTL_BASE, 0, false);
    if (baseIndex < 0 || !context.endEffects)
        return result;
    const vidMTL_LAYER& base = layers[baseIndex];
    const eeSET& effects = *context.endEffects;
    static const uint32_t kMtlHash = sfxSCORCH_CONFIG::HashName("mtl");

    objPROP_TEXT text(object.properties);
    if (text.SelectBlock("game_material", false)) {
        dsSTRING type;
        text.GetString("type", type);
        dsSTRING upper;
        // toupper is undefined for negative values other than EOF, and a byte above 127 can be
        // negative as a plain char, hence the cast.
        for (const char* c = type.CStr(); *c; ++c)
            upper += char(std::toupper(static_cast<unsigned char>(*c)));
        const uint32_t high = sfxSCORCH_CONFIG::HashName(upper.CStr());
        const eeBASE* effect = effects.FindForTexture(nullptr, high, kMtlHash);
        result = TypeOf(effect, matDATABASE::GetMaterialOfHash(kMtlHash), context.nullId);
        return result;
    }
    if (text.SelectBlock("end_effect_type", false)) {
        dsSTRING type;
        text.GetString("type", type);
        const dsSTRID id(type.CStr(), true);
        if (!id.IsValid())
            return result;
        result = TypeOf(effects.Find(id), matDATABASE::GetTextureMaterial(base.texture[0]), context.nullId);
        return result;
    }
    const eeBASE* effect = effects.FindForTexture(base.texture[0], base.value0, base.value1);
    result = TypeOf(effect, matDATABASE::GetTextureMaterial(base.texture[0]), context.nullId);
    return result;
}
