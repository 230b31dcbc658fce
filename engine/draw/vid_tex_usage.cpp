#include "engine/draw/vid_tex_usage.h"

#include <algorithm>

#include "engine/draw/vid_ord.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_render_hooks.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_mtl_layer.h"
#include "engine/video/vid_mtl_variant.h"
#include "engine/video/vid_pass.h"
#include "engine/video/vid_resource_collector.h"

namespace {

// The textures one parameter record holds, gathered per pass; lives for the
// whole run, empty between uses (the loading thread alone fills it).
vidRESOURCE_COLLECTOR& TexUsageScratch()
{
    static vidRESOURCE_COLLECTOR scratch;
    return scratch;
}

bool TexUsageLess(const vidTEX_USAGE& a, const vidTEX_USAGE& b)
{
    if (a.texture != b.texture)
        return std::less<const txmTEXTURE*>()(a.texture, b.texture);
    if (a.value1 != b.value1)
        return a.value1 < b.value1;
    if (a.value2 != b.value2)
        return a.value2 < b.value2;
    return a.orders < b.orders;
}

// The release a geometry holder drops its list through.
void TexUsageReleaseHeld(vidTEX_USAGE_LIST* list) { list->Release(); }

bool TexUsageEqual(const vidTEX_USAGE& a, const vidTEX_USAGE& b)
{
    return a.texture == b.texture && a.value1 == b.value1 && a.value2 == b.value2 && a.orders == b.orders;
}

// A layer counts when it is enabled (its UV set is not negative) and both
// texel values of its UV set are non-zero; values come out in (v1, v2).
bool TexUsageLayerValues(const vidMTL_LAYER& layer, const m3dGEOM_PART& part, float& v1, float& v2)
{
    const int32_t set = layer.setA0;
    if (set < 0 || set >= 5)
        return false;
    v1 = part.rangeMin[set];
    v2 = part.rangeMax[set];
    return v1 != 0.0f && v2 != 0.0f;
}

// Whether any enabled layer of any part has a zero texel value in its UV set.
bool TexUsageNeedsDensities(const m3dGEOM_PARTS& parts)
{
    for (int32_t i = 0; i < parts.count; ++i) {
        const m3dGEOM_PART* part = parts.items[i];
        if (!part)
            continue;
        for (int32_t j = 0; j < part->layers.Count(); ++j) {
            const int32_t set = part->layers[j].setA0;
            if (set >= 0 && set < 5 && (part->rangeMin[set] == 0.0f || part->rangeMax[set] == 0.0f))
                return true;
        }
    }
    return false;
}

// The source's holder when the object borrows its geometry record from a
// source node (it then shares the source's list); else null.
m3dOBJ_GEOM* TexUsageSharedHolder(const m3dOBJECT& object)
{
    const m3dOBJ_GEOM& g = *object.geom;
    return g.source && (object.borrowFlags & m3dBORROW_DESC) && g.source->geom ? g.source->geom : nullptr;
}

// Whether the refresh computes the densities of the object's tree first.
bool TexUsageComputesDensities(const m3dGEOM_PARTS* parts)
{
    const txmMANAGER* manager = txmGetManager();
    return (!manager || !manager->GetBindLoadedOnly()) && parts && TexUsageNeedsDensities(*parts);
}

// Attaches a fresh list to the object's holder, or the source's list when
// the object borrows its geometry record from a source node.
vidTEX_USAGE_LIST* TexUsageAttach(m3dOBJECT& object)
{
    m3dOBJ_GEOM& g = *object.geom;
    if (g.texUsage) {
        g.texUsage->Release();
        g.texUsage = nullptr;
    }
    m3dOBJ_GEOM* shared = TexUsageSharedHolder(object);
    if (!shared) {
        g.texUsage = vidTEX_USAGE_LIST::Create();
    } else {
        if (!shared->texUsage)
            shared->texUsage = vidTEX_USAGE_LIST::Create();
        shared->texUsage->AddRef();
        g.texUsage = shared->texUsage;
    }
    g.texUsage->rating = 0.0f;
    return g.texUsage;
}

// The layers' own textures and the textures of every pass of every variant
// of part i.
void TexUsageAddPart(vidTEX_USAGE_LIST& list, m3dGEOM_PART& part, const vidORD_PART* record, int32_t i)
{
    float v1 = 0.0f, v2 = 0.0f;
    for (int32_t j = 0; j < part.layers.Count(); ++j) {
        const vidMTL_LAYER& layer = part.layers[j];
        if (!TexUsageLayerValues(layer, part, v1, v2))
            continue;
        if (layer.kind == vidMTL_BASE) {
            if (layer.texture[0])
                list.AddTextureUsage(v1, v2, layer.texture[0], i);
        } else if (layer.kind == vidMTL_LM) {
            for (int32_t t = 0; t < 3; ++t)
                if (layer.texture[t])
                    list.AddTextureUsage(v1, v2, layer.texture[t], i);
        }
    }
    if (!record || !record->variants)
        return;
    const vidMTL_LAYER* base = part.layers.FindByKind(vidMTL_BASE);
    const bool baseCounts = base && TexUsageLayerValues(*base, part, v1, v2);
    vidRESOURCE_COLLECTOR& scratch = TexUsageScratch();
    for (uint32_t k = 0; k < record->variantCount; ++k) {
        const vidMTL_VARIANT& variant = record->variants[k];
        const uint32_t passes = std::min<uint32_t>(variant.passCount, vidMTL_VARIANT::MAX_PASSES);
        for (uint32_t s = 0; s < passes; ++s) {
            const int32_t passIndex = variant.slots[s].pass;
            const vidPASS* pass = vidGetPass(passIndex);
            if (!pass)
                continue;
            const void* params = GetPassData(passIndex, variant.slots[s].data);
            if (!baseCounts || !params)
                continue;
            pass->CollectResources(scratch, params);
            for (int32_t t = 0; t < scratch.Count(); ++t)
                list.AddTextureUsage(v1, v2, scratch.Get(t), i);
            scratch.Clear();
        }
    }
}

}   // namespace

// Geometry holders release their lists through the object library, which
// links below this one: the first list installs the release there.
vidTEX_USAGE_LIST* vidTEX_USAGE_LIST::Create()
{
    objSetTextureUsageRelease(TexUsageReleaseHeld);
    return new vidTEX_USAGE_LIST();
}

void vidTEX_USAGE_LIST::Release()
{
    if (--m_refs <= 0)
        delete this;
}

void vidTEX_USAGE_LIST::AddTextureUsage(float value1, float value2, txmTEXTURE* texture, int32_t order)
{
    const uint64_t bit = 1ull << std::clamp(order, 0, 63);
    for (vidTEX_USAGE& e : m_entries) {
        if (e.value1 == value1 && e.value2 == value2 && e.texture == texture) {
            e.orders |= bit;
            return;
        }
    }
    vidTEX_USAGE entry;
    entry.value1 = value1;
    entry.value2 = value2;
    entry.texture = texture;
    entry.orders = bit;
    m_entries.Push(entry);
}

void vidTEX_USAGE_LIST::FinishTextureUsage()
{
    std::sort(m_entries.begin(), m_entries.end(), TexUsageLess);
    int32_t kept = 0;
    for (int32_t i = 0; i < m_entries.Count(); ++i)
        if (kept == 0 || !TexUsageEqual(m_entries[i], m_entries[kept - 1]))
            m_entries[kept++] = m_entries[i];
    m_entries.Truncate(kept);
    m_entries.ShrinkToFit();
}

void vidMtlRefreshTextureUsage(m3dOBJECT* object)
{
    if (!object || !object->geom || !object->geom->desc)
        return;
    const m3dGEOM_PARTS* parts = object->geom->desc->parts;
    if (TexUsageComputesDensities(parts))
        m3dOBJECT::ComputeDensityTree(object);

    vidTEX_USAGE_LIST* list = TexUsageAttach(*object);
    if (list->Count() > 0)
        return;
    if (parts) {
        const vidORD* ord = vidORD::Of(object);
        for (int32_t i = 0; i < parts->count; ++i)
            if (parts->items[i])
                TexUsageAddPart(*list, *parts->items[i], ord ? ord->GetPart(i) : nullptr, i);
    }
    TexUsageScratch().Clear();
    list->FinishTextureUsage();
}

void vidMtlKeepTextureUsage(m3dOBJECT* object)
{
    if (!object || !object->geom || !object->geom->desc)
        return;
    m3dOBJ_GEOM& g = *object->geom;
    vidTEX_USAGE_LIST* list = g.texUsage;
    const m3dOBJ_GEOM* shared = TexUsageSharedHolder(*object);
    // A borrowed list must be the source's current one and built; an own
    // list must not be one the object borrowed before.
    const bool kept = list && (shared ? list == shared->texUsage && list->Count() > 0
                                      : !(g.source && g.source->geom && list == g.source->geom->texUsage));
    if (!kept || TexUsageComputesDensities(g.desc->parts)) {
        vidMtlRefreshTextureUsage(object);
        return;
    }
    list->rating = 0.0f;
}

vidTEX_USAGE_LIST* vidGetTextureUsage(const m3dOBJECT* object)
{
    return object && object->geom ? object->geom->texUsage : nullptr;
}

void vidMtlMergeVariants(int32_t order, const m3dOBJECT* source, m3dOBJECT* target)
{
    const vidORD* from = vidORD::Of(source);
    vidORD* to = vidORD::Of(target);
    const vidORD_PART* src = from ? from->GetPart(order) : nullptr;
    vidORD_PART* dst = to ? to->GetPart(order) : nullptr;
    if (!src || !dst || src == dst || !src->variants)
        return;
    for (uint32_t k = 0; k < src->variantCount; ++k) {
        const vidMTL_VARIANT& variant = src->variants[k];
        if (vidMtlFindVariant(dst->variants, dst->variantCount, variant.Key()) >= 0)
            continue;
        if (!vidMtlPutVariant(dst->variants, dst->variantCount, variant))
            return;
    }
}
