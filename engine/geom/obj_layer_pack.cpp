#include "engine/geom/obj_layer_pack.h"

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/video/vid_mtl_layer.h"

namespace {

constexpr int32_t kLpTexSets = 5;      // texture-coordinate and wide sets
constexpr int32_t kLpColourSets = 3;   // 4-byte sets
constexpr int32_t kLpMaskSlots = kLpColourSets * 4;
constexpr uint32_t kLpHiddenMask = 3;       // at most this at every corner: not seen
constexpr uint32_t kLpCoveringMask = 251;   // above this at every corner: covers what lies under

// The two fields of each group of layer slots, by number 0 or 1.
int32_t LpTexField(const vidMTL_LAYER& l, int i) { return i == 0 ? l.setA0 : l.setA1; }
int32_t LpWideField(const vidMTL_LAYER& l, int i) { return i == 0 ? l.setC0 : l.setC1; }
int32_t LpColourField(const vidMTL_LAYER& l, int i) { return i == 0 ? l.setB0 : l.setB1; }
void LpSetTexField(vidMTL_LAYER& l, int i, int32_t v)
{
    if (i == 0)
        l.setA0 = v;
    else
        l.setA1 = v;
}
void LpSetWideField(vidMTL_LAYER& l, int i, int32_t v)
{
    if (i == 0)
        l.setC0 = v;
    else
        l.setC1 = v;
}
void LpSetColourField(vidMTL_LAYER& l, int i, int32_t v)
{
    if (i == 0)
        l.setB0 = v;
    else
        l.setB1 = v;
}

// The field (0 or 1) holding a layer's mask set: the first colour set, or
// the second when the first names none; -1 when neither names a set.
int LpMaskField(const vidMTL_LAYER& l)
{
    if (l.setB0 >= 0 && l.setB0 < kLpColourSets)
        return 0;
    if (l.setB0 < 0 && l.setB1 >= 0 && l.setB1 < kLpColourSets)
        return 1;
    return -1;
}

uint32_t LpLaneShift(int32_t lane) { return uint32_t(24 - 8 * lane); }

bool LpHasColourSet(const m3dOBJECT& object, int32_t set)
{
    return object.GetStream(m3dSTREAM_INT_SET0 + set) || object.GetLayoutOffset(m3dLAYOUT_INT_SET0 << set) >= 0;
}

// The three corner vertices of a face; false when the face or a corner is
// out of range.
bool LpCorners(const m3dOBJECT& object, int32_t face, int32_t v[3])
{
    if (face < 0 || face >= object.faceCount)
        return false;
    for (int c = 0; c < 3; ++c) {
        v[c] = object.GetFaceVertexIndex(face, c);
        if (v[c] < 0 || v[c] >= object.vertexCount)
            return false;
    }
    return true;
}

// A layer's mask byte at the face's three corners; false when it cannot be
// read.
bool LpReadMask(const m3dOBJECT& object, int32_t face, const vidMTL_LAYER& layer, uint32_t out[3])
{
    const int field = LpMaskField(layer);
    int32_t v[3];
    if (field < 0 || !LpCorners(object, face, v))
        return false;
    const int32_t set = LpColourField(layer, field);
    if (!LpHasColourSet(object, set))
        return false;
    const uint32_t shift = LpLaneShift(int32_t(layer.GetColorComp()));
    for (int c = 0; c < 3; ++c)
        out[c] = (object.GetIntSetValue(set, v[c]) >> shift) & 0xFF;
    return true;
}

// Source set -> slot, slots handed out from 0 in order of first use.
struct LP_SLOT_MAP {
    int32_t slotOf[kLpTexSets] = {-1, -1, -1, -1, -1};
    int32_t used = 0;

    // The slot of set (a new one when isNew comes back true).
    int32_t Assign(int32_t set, bool& isNew)
    {
        isNew = slotOf[set] < 0;
        if (isNew)
            slotOf[set] = used++;
        return slotOf[set];
    }
};

// The part of a face of an object split one part per face; null when the
// table does not hold it.
m3dGEOM_PART* LpFacePart(m3dOBJECT& object, int32_t face)
{
    m3dGEOM_PARTS* parts = object.GetParts();
    const int32_t p = object.PartOfFace(face);
    if (!parts || p < 0 || p >= parts->count || !parts->items[p])
        return nullptr;
    return parts->items[p];
}

// One part per face, the parts table and streams the object's own, one
// vertex per face corner and no interleaved buffer, so that a face's
// corners can be rewritten without touching another face. False for fixed
// geometry (its faces compressed or kept as loaded).
bool LpPrepareFaceWrites(m3dOBJECT& object)
{
    if (!object.geom || !object.GetDesc() || object.faceCount <= 0 ||
        object.HasAnyFlag64(m3dFMT_NOT_EDITABLE | m3dFMT_SECOND_PARTS))
        return false;
    if (!object.DeinterleaveStreams())
        return false;
    if (!object.IsUnwelded() && !object.UnweldVertices(true))
        return false;
    object.UnshareFaceGroups();
    object.SplitPartsPerFace();
    const m3dGEOM_PARTS* parts = object.GetParts();
    return parts && parts->count == object.faceCount && (object.flags & m3dOBJ_PARTS_PER_FACE);
}

bool LpFail(m3dOBJECT* object, const char* text, const char*& message, m3dOBJECT*& failedObject)
{
    message = text;
    failedObject = object;
    return false;
}

bool LpAnyBaseLayer(const m3dOBJECT& object)
{
    const m3dGEOM_PARTS* parts = object.GetParts();
    for (int32_t p = 0; parts && p < parts->count; ++p)
        for (int32_t i = 0; parts->items[p] && i < parts->items[p]->layers.Count(); ++i)
            if (parts->items[p]->layers[i].IsVertexMasked())
                return true;
    return false;
}

// Removes the layers of one face that may go and cannot be seen, searching
// again from the start after each removal. A layer that stays although it
// is not seen (a "base" layer with no "lm" layer after it) is passed over.
void LpCullFace(const m3dOBJECT& object, int32_t face, vidMTL_LAYERS& layers, bool cullKindZero)
{
    int32_t start = 0;
    for (;;) {
        int32_t found = -1;
        for (int32_t i = start; i < layers.Count() && found < 0; ++i) {
            const vidMTL_LAYER& l = layers[i];
            const bool mayGo = l.IsVertexMasked() || (cullKindZero && l.kind == vidMTL_BASE);
            if (mayGo && !objIsLayerVisible(object, face, layers, i))
                found = i;
        }
        if (found < 0)
            return;
        start = objRemoveLayer(layers, found) ? 0 : found + 1;
    }
}

// The colour-set packing of one face (the first steps of objPackMaskLanes):
// sets named by the layers move to sets 0, 1, 2 in order of first use;
// out = the corner colours of the three sets afterwards (0 where missing).
bool LpPackColourSets(m3dOBJECT& object, const int32_t v[3], vidMTL_LAYERS& layers, uint32_t out[kLpColourSets][3])
{
    LP_SLOT_MAP map;
    uint32_t values[kLpColourSets][3] = {};
    for (int32_t i = 0; i < layers.Count(); ++i)
        for (int f = 0; f < 2; ++f) {
            const int32_t set = LpColourField(layers[i], f);
            if (set < 0 || set >= kLpColourSets)
                continue;
            bool isNew = false;
            const int32_t slot = map.Assign(set, isNew);
            if (isNew)
                for (int c = 0; c < 3; ++c)
                    values[slot][c] = object.GetIntSetValue(set, v[c]);
            LpSetColourField(layers[i], f, slot);
        }
    for (int32_t slot = 0; slot < kLpColourSets; ++slot) {
        if (slot < map.used && !object.GetStream(m3dSTREAM_INT_SET0 + slot) &&
            !object.ResizeIntSet(slot, object.vertexCount))
            return false;
        if (object.GetStream(m3dSTREAM_INT_SET0 + slot))
            for (int c = 0; c < 3; ++c)
                object.SetIntSetValue(slot, v[c], values[slot][c]);
    }
    for (int32_t set = 0; set < kLpColourSets; ++set)
        for (int c = 0; c < 3; ++c)
            out[set][c] = object.GetIntSetValue(set, v[c]);
    return true;
}

}   // namespace

bool objIsLayerVisible(const m3dOBJECT& object, int32_t face, const vidMTL_LAYERS& layers, int32_t layerIndex)
{
    if (layerIndex < 0 || layerIndex >= layers.Count())
        return true;
    uint32_t mask[3];
    const vidMTL_LAYER& layer = layers[layerIndex];
    if (layer.IsVertexMasked() && LpReadMask(object, face, layer, mask) && mask[0] <= kLpHiddenMask &&
        mask[1] <= kLpHiddenMask && mask[2] <= kLpHiddenMask)
        return false;
    for (int32_t i = layerIndex + 1; i < layers.Count(); ++i)
        if (layers[i].IsVertexMasked() && LpReadMask(object, face, layers[i], mask) && mask[0] > kLpCoveringMask &&
            mask[1] > kLpCoveringMask && mask[2] > kLpCoveringMask)
            return false;
    return true;
}

bool objRemoveLayer(vidMTL_LAYERS& layers, int32_t layerIndex)
{
    if (layerIndex < 0 || layerIndex >= layers.Count())
        return false;
    if (layers[layerIndex].kind != vidMTL_BASE) {
        layers.RemoveAt(layerIndex);
        return true;
    }
    const int32_t next = layers.FindIndexByKind(vidMTL_LM, layerIndex + 1, false);
    if (next < 0)
        return false;
    vidMTL_LAYER& base = layers[layerIndex];
    const vidMTL_LAYER& lm = layers[next];
    base.SetTexture(0, lm.texture[0]);
    base.SetNameCrc(lm.GetNameCrc());
    base.setA0 = lm.setA0;
    base.setC0 = lm.setC0;
    layers.RemoveAt(next);
    return true;
}

bool objCompactFaceChannels(m3dOBJECT* object)
{
    if (!object || !LpPrepareFaceWrites(*object))
        return false;
    for (int32_t face = 0; face < object->faceCount; ++face) {
        m3dGEOM_PART* part = LpFacePart(*object, face);
        int32_t v[3];
        if (!part || !LpCorners(*object, face, v))
            continue;
        vidMTL_LAYERS& layers = part->layers;

        LP_SLOT_MAP texMap, wideMap;
        m3dV2 texValues[kLpTexSets][3] = {};
        float wideValues[kLpTexSets][3][4];
        for (auto& slot : wideValues)
            for (auto& corner : slot) {
                corner[0] = corner[1] = corner[2] = 0.0f;
                corner[3] = 1.0f;
            }
        float rangeMin[kLpTexSets], rangeMax[kLpTexSets];
        for (int32_t k = 0; k < kLpTexSets; ++k) {
            rangeMin[k] = part->rangeMin[k];
            rangeMax[k] = part->rangeMax[k];
        }

        for (int32_t i = 0; i < layers.Count(); ++i)
            for (int f = 0; f < 2; ++f) {
                bool isNew = false;
                const int32_t texSet = LpTexField(layers[i], f);
                if (texSet >= 0 && texSet < kLpTexSets) {
                    const int32_t slot = texMap.Assign(texSet, isNew);
                    if (isNew) {
                        for (int c = 0; c < 3; ++c)
                            object->GetStreamElem(texSet, v[c], texValues[slot][c]);
                        part->rangeMin[slot] = rangeMin[texSet];
                        part->rangeMax[slot] = rangeMax[texSet];
                    }
                    LpSetTexField(layers[i], f, slot);
                }
                const int32_t wideSet = LpWideField(layers[i], f);
                if (wideSet >= 0 && wideSet < kLpTexSets) {
                    const int32_t slot = wideMap.Assign(wideSet, isNew);
                    if (isNew)
                        for (int c = 0; c < 3; ++c)
                            object->GetVec4(wideSet, v[c], wideValues[slot][c]);
                    LpSetWideField(layers[i], f, slot);
                }
            }

        for (int32_t slot = 0; slot < kLpTexSets; ++slot) {
            if (slot < texMap.used && !object->GetStream(m3dSTREAM_TEXCOORD0 + slot) &&
                !object->ResizeTexCoordSet(slot, object->vertexCount))
                return false;
            if (object->GetStream(m3dSTREAM_TEXCOORD0 + slot))
                for (int c = 0; c < 3; ++c)
                    object->SetTexCoord(slot, v[c], texValues[slot][c]);
            if (slot < wideMap.used && !object->GetStream(m3dSTREAM_VEC4_SET0 + slot) &&
                !object->ResizeVec4Set(slot, object->vertexCount))
                return false;
            if (object->GetStream(m3dSTREAM_VEC4_SET0 + slot))
                for (int c = 0; c < 3; ++c)
                    object->SetVec4(slot, v[c], wideValues[slot][c]);
        }
    }
    return true;
}

bool objPackMaskLanes(m3dOBJECT* object, const char*& message, m3dOBJECT*& failedObject)
{
    if (!object)
        return true;
    if (!LpPrepareFaceWrites(*object))
        return LpFail(object, objLAYER_PACK_GEOMETRY_NOT_EDITABLE, message, failedObject);
    for (int32_t face = 0; face < object->faceCount; ++face) {
        m3dGEOM_PART* part = LpFacePart(*object, face);
        int32_t v[3];
        if (!part || !LpCorners(*object, face, v))
            continue;
        vidMTL_LAYERS& layers = part->layers;

        int32_t baseLayers = 0;
        for (int32_t i = 0; i < layers.Count(); ++i)
            baseLayers += layers[i].IsVertexMasked() ? 1 : 0;
        if (baseLayers > 3)
            return LpFail(object, objLAYER_PACK_TOO_MANY_BASE_LAYERS, message, failedObject);

        // Masks are read from the colours as they stand after the set
        // packing and written to a copy, so a mask moved into a lane never
        // overwrites one that a later layer still has to move.
        uint32_t before[kLpColourSets][3];
        if (!LpPackColourSets(*object, v, layers, before))
            return LpFail(object, objLAYER_PACK_GEOMETRY_NOT_EDITABLE, message, failedObject);
        uint32_t after[kLpColourSets][3];
        bool written[kLpColourSets] = {};
        for (int32_t s = 0; s < kLpColourSets; ++s)
            for (int c = 0; c < 3; ++c)
                after[s][c] = before[s][c];

        bool occupied[kLpMaskSlots] = {};
        for (int32_t i = 0; i < layers.Count(); ++i) {
            if (layers[i].kind != vidMTL_BASE_LAYER)
                continue;
            for (int f = 0; f < 2; ++f) {
                const int32_t set = LpColourField(layers[i], f);
                if (set >= 0 && set < kLpColourSets)
                    for (int32_t lane = 0; lane < 4; ++lane)
                        occupied[set * 4 + lane] = true;
            }
        }

        for (int32_t i = 0; i < layers.Count(); ++i) {
            vidMTL_LAYER& layer = layers[i];
            const int field = layer.kind == vidMTL_LM ? LpMaskField(layer) : -1;
            if (field < 0)
                continue;
            int32_t freeSlot = 0;
            while (freeSlot < kLpMaskSlots && occupied[freeSlot])
                ++freeSlot;
            if (freeSlot == kLpMaskSlots)
                return LpFail(object, objLAYER_PACK_NO_FREE_MASK_LANE, message, failedObject);
            const int32_t set = LpColourField(layer, field);
            const int32_t lane = int32_t(layer.GetColorComp());
            if (set * 4 + lane != freeSlot) {
                const int32_t toSet = freeSlot / 4, toLane = freeSlot % 4;
                if (!object->GetStream(m3dSTREAM_INT_SET0 + toSet)) {
                    if (!object->ResizeIntSet(toSet, object->vertexCount))
                        return LpFail(object, objLAYER_PACK_GEOMETRY_NOT_EDITABLE, message, failedObject);
                    for (int c = 0; c < 3; ++c)
                        after[toSet][c] = object->GetIntSetValue(toSet, v[c]);
                }
                const uint32_t from = LpLaneShift(lane), to = LpLaneShift(toLane);
                for (int c = 0; c < 3; ++c) {
                    const uint32_t byte = (before[set][c] >> from) & 0xFF;
                    after[toSet][c] = (after[toSet][c] & ~(0xFFu << to)) | (byte << to);
                }
                written[toSet] = true;
                LpSetColourField(layer, field, toSet);
                layer.SetColorComp(uint32_t(toLane));
            }
            occupied[freeSlot] = true;
        }
        for (int32_t s = 0; s < kLpColourSets; ++s)
            if (written[s])
                for (int c = 0; c < 3; ++c)
                    object->SetIntSetValue(s, v[c], after[s][c]);
    }
    return true;
}

bool objPackLayerChannels(m3dOBJECT* object, bool cullKindZero, const char*& message, m3dOBJECT*& failedObject)
{
    if (!object || object->faceCount <= 0 || !object->GetParts() || object->GetParts()->count == 0 ||
        !LpAnyBaseLayer(*object))
        return true;
    if (!LpPrepareFaceWrites(*object))
        return LpFail(object, objLAYER_PACK_GEOMETRY_NOT_EDITABLE, message, failedObject);
    for (int32_t face = 0; face < object->faceCount; ++face)
        if (m3dGEOM_PART* part = LpFacePart(*object, face))
            LpCullFace(*object, face, part->layers, cullKindZero);
    if (!objCompactFaceChannels(object))
        return LpFail(object, objLAYER_PACK_GEOMETRY_NOT_EDITABLE, message, failedObject);
    if (!objPackMaskLanes(object, message, failedObject))
        return false;
    object->MergeParts(false);
    object->UpdatePartVertexRanges();
    if (object->HasSkinData())
        object->UpdatePartPalettes();
    return true;
}

bool objPackLayerChannelsTree(m3dOBJECT* root, bool cullKindZero, const char*& message, m3dOBJECT*& failedObject)
{
    bool ok = true;
    m3dOBJECT::Walk(root, [&](m3dOBJECT* o) {
        ok = objPackLayerChannels(o, cullKindZero, message, failedObject);
        return ok;
    });
    return ok;
}
