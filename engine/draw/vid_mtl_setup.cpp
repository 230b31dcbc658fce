#include "engine/draw/vid_mtl_setup.h"

#include <cstring>
#include <memory>

#include "engine/draw/rend_driver.h"
#include "engine/draw/vid_mtl_draw_fill.h"
#include "engine/draw/vid_mtl_order_variants.h"
#include "engine/draw/vid_mtl_setup_memo.h"
#include "engine/draw/vid_mtl_switch.h"
#include "engine/draw/vid_ord.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/draw/vid_tex_usage.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_matrix_table.h"
#include "engine/os/ap_keep_alive.h"
#include "engine/proptext/obj_prop_text.h"
#include "engine/ps/ps_array.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_mtl_key.h"
#include "engine/video/vid_mtl_layer.h"
#include "engine/video/vid_mtl_lib.h"
#include "engine/video/vid_mtl_variant.h"
#include "engine/video/vid_pass.h"
#include "engine/video/vid_pass_obj.h"
#include "engine/video/vid_sdr_cache.h"

namespace {

vidGAME_MATERIAL_DB* gMtlSetupDb = nullptr;
uint32_t gMtlSetupDbSets = 0;

// Bound on the depth of a tree walk: a damaged tree cannot recurse forever.
constexpr int32_t kMtlSetupMaxDepth = 4096;
// Bound on the children of one node: a ring that never closes ends the walk.
constexpr int32_t kMtlSetupMaxChildren = 1000000;

uint32_t MtlSetupCrc(const char* text) { return text ? vidMtlNameCrc(text, int32_t(std::strlen(text))) : 0; }

// The layers of the material of a texture name (type 0, no material text).
void MtlSetupCollectLayers(const dsSTRING& textureName, vidMTL_LAYER_LIST& layers)
{
    layers.Clear();
    vidMtlCollectLayers(vidMTL_LIB::Get(), layers, textureName, 0, dsSTRING());
}

// A texture of the texture manager by name, lookup only; null when missing.
txmTEXTURE* MtlSetupLookup(const dsSTRING& name)
{
    txmMANAGER* manager = txmGetManager();
    if (!manager || name.IsEmpty())
        return nullptr;
    return manager->GetTexture(name.CStr(), 0, true);
}

// Tells the database which game material the texture has: the layer at the
// game-material match of nameCrc in the material of the texture's name.
void MtlSetupRegisterGameMaterial(vidGAME_MATERIAL_DB& db, txmTEXTURE* texture, uint32_t nameCrc,
                                  vidMTL_LAYER_LIST& scratch)
{
    MtlSetupCollectLayers(texture->GetName(), scratch);
    if (scratch.IsEmpty())
        return;
    const int32_t index = vidMtlFindLayerByGameMaterialCrc(scratch, nameCrc);
    db.SetTextureGameMaterial(scratch[index], texture);
    scratch.Clear();
}

// The parameters read from a material, before they are applied.
struct MTL_SETUP_READ {
    uint32_t tint = 0xFFFFFFFFu;
    dsSTRING detailName;
    dsSTRING cubeName;
    float density = 1.0f;
    float intensity = 1.0f;
};

// The "tint" colour, written red, green, blue and alpha (alpha 255 when
// left out); the old one-line text form as the parameter scripts read it.
bool MtlSetupReadTint(const psSECTION& glt, m3dCOLOR& out)
{
    psARRAY rgba;
    if (glt.ReadArray("tint", rgba, PS_FIND_OWN_ONLY)) {
        if (rgba.Count() < 3)
            return false;
        out.r = rgba.GetFloat(0, 255.0f);
        out.g = rgba.GetFloat(1, 255.0f);
        out.b = rgba.GetFloat(2, 255.0f);
        out.a = rgba.Count() >= 4 ? rgba.GetFloat(3, 255.0f) : 255.0f;
        return true;
    }
    return glt.GetColor("tint", out, PS_FIND_OWN_ONLY);
}

void MtlSetupReadLayer(const psSECTION& layer, MTL_SETUP_READ& read, bool& stop)
{
    const psSECTION glt = layer.GetSectionDef("shaders.glt", PS_FIND_OWN_ONLY);
    if (glt.IsEmpty())
        return;
    const psSECTION tex = glt.GetSectionDef("tex", PS_FIND_OWN_ONLY);
    if (!tex.IsEmpty()) {
        tex.GetString("det", read.detailName, PS_FIND_OWN_ONLY);
        tex.GetString("refCube", read.cubeName, PS_FIND_OWN_ONLY);
    }
    const psSECTION detail = glt.GetSectionDef("detail", PS_FIND_OWN_ONLY);
    if (!detail.IsEmpty())
        read.density = detail.GetFloatDef("density", read.density, PS_FIND_OWN_ONLY);
    const psSECTION reflection = glt.GetSectionDef("reflection", PS_FIND_OWN_ONLY);
    if (!reflection.IsEmpty())
        read.intensity = reflection.GetFloatDef("intensity", read.intensity, PS_FIND_OWN_ONLY);
    m3dCOLOR tint;
    if (MtlSetupReadTint(glt, tint)) {
        read.tint = tint.GetARGB();
        stop = true;
    }
}

void MtlSetupReadParams(const vidMTL_LAYER* layer, const vidMTL_LAYER_PARAMS& params, uint32_t nameCrc)
{
    if (!layer || !layer->texture[0])
        return;
    MTL_SETUP_READ read;
    const uint32_t key = nameCrc ? nameCrc : MtlSetupCrc("default");
    // The gathered layers, kept between calls (the setup runs on one thread).
    static vidMTL_LAYER_LIST layers;
    MtlSetupCollectLayers(layer->texture[0]->GetName(), layers);
    bool stop = false;
    for (int32_t i = 0; i < layers.Count() && !stop; ++i) {
        const psSECTION& l = layers[i];
        if (l.IsNull())
            continue;
        const char* name = l.GetName().GetStr();
        if (MtlSetupCrc(name) == key)
            MtlSetupReadLayer(l, read, stop);
    }
    layers.Clear();

    if (params.tint)
        *params.tint = read.tint;
    if (!read.cubeName.IsEmpty() && read.intensity > 0.0f) {
        if (params.cube)
            params.cube->Assign(MtlSetupLookup(read.cubeName));
        if (params.detail)
            params.detail->Release();
        if (params.value)
            *params.value = read.intensity;
        return;
    }
    if (params.cube)
        params.cube->Release();
    if (!read.detailName.IsEmpty()) {
        if (params.detail)
            params.detail->Assign(MtlSetupLookup(read.detailName));
        if (params.value)
            *params.value = read.density;
    } else if (params.detail) {
        params.detail->Release();
    }
}

// The hierarchy's matrices for the draw-record fill: the world matrix of
// each node it reads (one with faces, the nodes the walk sets up) under its
// node index, the others identities.
std::unique_ptr<objMATRIX_TABLE> MtlSetupBuildMatrices(m3dOBJECT* root)
{
    int32_t count = 0;
    m3dOBJECT::Walk(root, [&count](m3dOBJECT* o) {
        if (o->nodeIndex >= count)
            count = o->nodeIndex + 1;
        return true;
    });
    auto table = std::make_unique<objMATRIX_TABLE>(count, 0u);
    m3dOBJECT::Walk(root, [&table](m3dOBJECT* o) {
        if (o->nodeIndex >= 0 && o->faceCount > 0)
            if (m3dMATR* m = table->GetMatrix(o->nodeIndex))
                o->GetWorldMatrix(o->instance, m);
        return true;
    });
    return table;
}

// A subtree's matrix table, built when the first of its objects with faces
// is set up (a tree without faces needs none).
struct MTL_SETUP_MATRICES {
    m3dOBJECT* root = nullptr;
    std::unique_ptr<objMATRIX_TABLE> table;

    objMATRIX_TABLE* Get()
    {
        if (!table)
            table = MtlSetupBuildMatrices(root);
        return table.get();
    }
};

// `table` the caller's, or else `matrices` the subtree's of a node above.
void MtlSetupWalk(m3dOBJECT* object, txmTEXTURE* filter, const dsSTRING& prefixText, objMATRIX_TABLE* table,
                  int32_t depth, MTL_SETUP_MATRICES* matrices = nullptr)
{
    if (!object || depth > kMtlSetupMaxDepth)
        return;
    MTL_SETUP_MATRICES own;
    if (!table && !matrices && !(object->stateFlags & vidMTL_OBJ_NO_MATRIX_TABLE)) {
        own.root = object;
        matrices = &own;
    }
    // An unchanged object keeps its setup: neither the setup nor the matrix
    // table it would fill the records with is needed.
    if (object->faceCount > 0) {
        if (!filter && vidMtlSetupMemoStands(*object, prefixText))
            vidMtlSetupKept(*object);
        else
            vidMtlSetupObject(object, filter, prefixText, table ? table : matrices ? matrices->Get() : nullptr);
    }
    int32_t children = 0;
    for (m3dOBJECT* child = object->firstChild; child && children < kMtlSetupMaxChildren;
         child = object->NextChild(child), ++children)
        MtlSetupWalk(child, filter, prefixText, table, depth + 1, matrices);
}

}   // namespace

vidMTL_LAYER_PARAMS vidMTL_LAYER_PARAMS::OfBase(vidPASS_OBJ& record)
{
    vidMTL_LAYER_PARAMS p;
    vidPASS_OBJ_BASE& base = record.mtl.base;
    p.tint = &base.tint;
    p.value = &base.detailDens_RefIntens;
    p.detail = &base.texDet;
    p.cube = &base.texRef;
    return p;
}

vidMTL_LAYER_PARAMS vidMTL_LAYER_PARAMS::OfExtra(vidPASS_OBJ& record, int32_t j)
{
    vidMTL_LAYER_PARAMS p;
    if (j < 0 || j >= 3)
        return p;
    vidPASS_OBJ_LAYER& e = record.mtl.layer[j];
    p.tint = &e.tint;
    p.value = &e.detailDens_RefIntens;
    p.detail = &e.texDet;
    p.cube = &e.texRef;
    return p;
}

vidGAME_MATERIAL_DB* vidGetMaterialDb() { return gMtlSetupDb; }

void vidSetMaterialDb(vidGAME_MATERIAL_DB* database)
{
    gMtlSetupDb = database;
    ++gMtlSetupDbSets;
}

uint32_t vidMaterialDbGeneration() { return gMtlSetupDbSets; }

int32_t vidMtlFindLayerByGameMaterialCrc(const dsVECTOR<psSECTION>& layers, uint32_t crc)
{
    if (crc == 0)
        return 0;
    for (int32_t i = 0; i < layers.Count(); ++i) {
        dsSTRING name;
        if (!layers[i].IsNull() && layers[i].GetString("game_material", name, PS_FIND_OWN_ONLY) &&
            MtlSetupCrc(name.CStr()) == crc)
            return i;
    }
    return 0;
}

uint8_t vidMtlReadTransparentGroup(const dsSTRING& propertyText, uint8_t current)
{
    const char* all = propertyText.CStr();
    // Every marker holds this text: most objects have none.
    if (!all || !std::strstr(all, "sorting_transparent_group"))
        return current;
    uint8_t group = current;
    if (std::strstr(all, "sorting_transparent_group_first"))
        group = vidMTL_SORT_GROUP_FIRST;
    if (std::strstr(all, "sorting_transparent_group_last"))
        group = vidMTL_SORT_GROUP_LAST;
    objPROP_TEXT text(propertyText);
    if (text.SelectBlock("sorting_transparent_group", false))
        group = uint8_t(text.GetIntOr("group_number", vidMTL_SORT_GROUP_BLOCK) & 0xFF);
    return group;
}

void vidMtlReadBaseLayerParams(const vidMTL_LAYER* layer, const vidMTL_LAYER_PARAMS& params, uint32_t nameCrc)
{
    MtlSetupReadParams(layer, params, nameCrc);
}

void vidMtlReadExtraLayerParams(const vidMTL_LAYER* layer, const vidMTL_LAYER_PARAMS& params, uint32_t nameCrc)
{
    MtlSetupReadParams(layer, params, nameCrc);
}

void vidMtlSetupExtraLayer(uint32_t nameCrc, const vidMTL_LAYER_PARAMS& params, vidMTL_LAYER* layer)
{
    if (!layer || !layer->texture[0])
        return;
    vidMtlReadExtraLayerParams(layer, params, nameCrc);
    const dsSTRING& name = layer->texture[0]->GetName();
    layer->SetTexture(1, MtlSetupLookup(name + "_spec"));
    layer->SetTexture(2, MtlSetupLookup(name + "_nm"));
}

void vidMtlSetupTree(m3dOBJECT* object, txmTEXTURE* filter, const dsSTRING& prefixText, objMATRIX_TABLE* table)
{
    MtlSetupWalk(object, filter, prefixText, table, 0);
}

void vidMtlSetupObject(m3dOBJECT* object, txmTEXTURE* filter, const dsSTRING& prefixText, objMATRIX_TABLE* table)
{
    if (!object || !object->geom || !object->geom->desc)
        return;
    apKeepAliveDuringLoad(-1.0f);
    m3dGEOM_PARTS* parts = object->GetParts();
    vidORD* ord = vidORD::Ensure(object);
    bool ownDrawList = false;
    bool memo = false;
    if (parts && ord && ord->ResizeParts(parts->count)) {
        memo = !filter;
        if (memo)
            vidMtlSetupMemoBegin(*object, prefixText);
        vidGAME_MATERIAL_DB* db = vidGetMaterialDb();
        vidMTL_LAYER_LIST scratch;
        vidMTL_LAYER_LIST layers;
        for (int32_t i = 0; i < parts->count; ++i) {
            m3dGEOM_PART* part = parts->items[i];
            vidORD_PART* record = ord->GetPart(i);
            if (!part || !record) {
                vidMtlSetupMemoPart(*object, i, part, false);
                continue;
            }
            vidMTL_LAYER_REFS refs;
            refs.Collect(&part->layers);
            const vidMTL_LAYER* base = refs.base;
            if (!base || (filter && base->texture[0] != filter)) {
                vidMtlSetupMemoPart(*object, i, part, false);
                continue;
            }
            vidMTL_LAYER_LIST* gathered = db ? &layers : nullptr;
            layers.Clear();
            vidBuildOrderVariants(vidMTL_LIB::Get(), *record, base, *object, prefixText, gathered);
            if (db && base->texture[0])
                for (int32_t k = 0; k < layers.Count(); ++k)
                    if (!layers[k].IsNull())
                        db->SetTextureGameMaterial(layers[k], base->texture[0]);
            if (!filter)
                vidMtlSelectVariant(object, *record, *base, prefixText);
            if (db && base->value2 == 1 && base->texture[0]) {
                MtlSetupRegisterGameMaterial(*db, base->texture[0], base->GetNameCrc(), scratch);
                for (int32_t j = 0; j < refs.lmCount; ++j)
                    if (refs.lm[j]->texture[0])
                        MtlSetupRegisterGameMaterial(*db, refs.lm[j]->texture[0], refs.lm[j]->GetNameCrc(), scratch);
            }
            if (object->instance && object->geom->source)
                vidMtlMergeVariants(i, object, object->geom->source);
            vidMtlReadBaseLayerParams(base, vidMTL_LAYER_PARAMS::OfBase(record->drawRecord), base->GetNameCrc());
            for (int32_t j = 0; j < refs.lmCount; ++j) {
                // The split hands out the part's own layers; the setup binds
                // their specular and normal-map slots.
                vidMTL_LAYER* extra = const_cast<vidMTL_LAYER*>(refs.lm[j]);
                vidMtlSetupExtraLayer(extra->GetNameCrc(), vidMTL_LAYER_PARAMS::OfExtra(record->drawRecord, j), extra);
            }
            FillDrawRecord(record->drawRecord, object, part, table, 0);
            // Written here with the layer parameters and the matrix table's
            // scale: the next record build fills it again.
            record->keys.RecordWritten();
            // The passes' flags, kept with the record while nothing they
            // depend on changes.
            if (vidOrdPartTakesLightData(*record))
                ownDrawList = true;
            object->stateFlags &= uint16_t(~vidRFLAG_RECORDS);
            // The level's shader list, while it is recorded.
            vid_sdrCACHE* cache = vidGetShaderCache();
            const vidMTL_VARIANT* current = record->CurrentVariant();
            if (cache && current && cache->IsRecordingSceneList())
                cache->RecordSceneMaterial(object->GetName(), i, *current, record->drawRecord);
            vidMtlSetupMemoPart(*object, i, part, true);
        }
    }
    object->geom->transparentGroup = vidMtlReadTransparentGroup(object->properties, object->geom->transparentGroup);
    // Only an object whose render data holds no counted object of its own
    // (rendORD::object) is marked.
    if (ownDrawList && !(ord && ord->object))
        object->flags |= vidMTL_OBJ_OWN_DRAW_LIST;
    vidMtlRefreshTextureUsage(object);
    // A filtered setup leaves the other parts as they were: the next full
    // one runs again.
    if (memo)
        vidMtlSetupMemoEnd(*object);
    else
        vidMtlSetupMemoLapse(*object);
}

void vidSetupMaterials(m3dOBJECT* root) { vidMtlSetupTree(root, nullptr, dsSTRING()); }

void vidPrepareObjectMaterials(m3dOBJECT* tree)
{
    if (!tree)
        return;
    const dsSTRING prefix = tree->instance ? vidMTL_KEY::MaterialText(tree->instance->GetPropertyText()) : dsSTRING();
    vidMtlSetupTree(tree, nullptr, prefix);
}

void vidInstallMaterialSetup()
{
    rendVIDEO_HOOKS hooks = rendGetVideoHooks();
    hooks.setupMaterials = vidSetupMaterials;
    hooks.setupObjectMaterials = vidPrepareObjectMaterials;
    rendSetVideoHooks(hooks);
}
