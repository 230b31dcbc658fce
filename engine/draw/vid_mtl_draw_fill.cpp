#include "engine/draw/vid_mtl_draw_fill.h"

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_matrix_table.h"
#include "engine/video/vid_mtl_layer.h"
#include "engine/video/vid_obj_pass_options.h"
#include "engine/video/vid_pass_obj.h"

namespace {

// The per-UV-set texel values of a part: rows 0 and 1, five sets each.
struct MTL_FILL_UV_ROWS {
    const float* row0 = nullptr;
    const float* row1 = nullptr;

    // The values of set k into (u, v); 1.0 and 1.0 without rows or for a set
    // outside 0-4 (a layer's set is a 4-bit number and may name 5-7).
    void Get(int32_t k, float& u, float& v) const
    {
        u = v = 1.0f;
        if (!row0 || !row1 || k < 0 || k >= vidPASS_TEX_SETS)
            return;
        u = row0[k];
        v = row1[k];
    }
};

// The tangent-set selector of a layer: the four bits as they stand, all
// four set reading -1 (none).
int8_t MtlFillTangentByte(int32_t set)
{
    const uint32_t raw = static_cast<uint32_t>(set) & 0xF;
    return raw == 0xF ? vidPASS_NO_STREAM : static_cast<int8_t>(raw);
}

// The base, lightmap and layer groups of the record from a split layer
// list (its last base layer, its last "base_layer" layer, its first three
// "lm" layers).
void MtlFillLayers(vidPASS_OBJ& record, const vidMTL_LAYER_REFS& refs, const MTL_FILL_UV_ROWS& rows)
{
    float u, v;
    if (const vidMTL_LAYER* base = refs.base) {
        rows.Get(base->setA0, u, v);
        record.mtl.base.Set(base->texture[0], u, v, base->setB0, base->setA0);
    } else {
        record.mtl.base.Clear();
    }

    if (const vidMTL_LAYER* lightmap = refs.baseLayer)
        record.mtl.lm.Set(lightmap->texture[0], lightmap->texture[1], lightmap->GetMaxIntensity(),
                          lightmap->GetSource() != 0, lightmap->setB0, lightmap->setB1, lightmap->setA0);
    else
        record.mtl.lm.Clear();

    // The material's blend layers, then the ones it does not have (a loop
    // of their own: the clears need none of the fills' registers).
    int32_t i = 0;
    for (; i < refs.lmCount && i < 3; ++i) {
        vidPASS_OBJ_LAYER& e = record.mtl.layer[i];
        const vidMTL_LAYER* layer = refs.lm[i];
        if (!layer) {
            e.Clear();
            continue;
        }
        e.texDiff.Assign(layer->texture[0]);
        e.texNM.Assign(layer->texture[2]);
        e.texSpec.Assign(layer->texture[1]);
        e.SetModes(static_cast<uint8_t>(layer->value1), static_cast<uint8_t>(layer->value1 >> 8));
        rows.Get(layer->setA0, e.texDensityU, e.texDensityV);
        e.streams.color0 = vidPassStreamByte(layer->setB0);
        e.streams.tex0 = vidPassStreamByte(layer->setA0);
        e.streams.tang0 = MtlFillTangentByte(layer->setC0);
    }
    for (; i < 3; ++i)
        record.mtl.layer[i].Clear();
}

}   // namespace

float vidDrawRecordScale(const m3dOBJECT& object, objMATRIX_TABLE* table)
{
    float x = 1.0f, y = 1.0f, z = 1.0f;
    if (object.flags & m3dOBJ_SKIN) {
        if (object.instance)
            object.instance->GetScale(x, y, z);
    } else if (table) {
        const m3dMATR* matrix = table->GetMatrix(object.nodeIndex);
        if (matrix)
            matrix->GetScale(x, y, z);
    }
    return (x + y + z) / 3.0f;
}

namespace {

// The geometry's format bits of a stream word, the last word's answer kept
// on each thread (the objects of a scene share few formats).
uint32_t MtlFillGeomBits(uint64_t word)
{
    thread_local bool known = false;
    thread_local uint64_t lastWord = 0;
    thread_local uint32_t lastBits = 0;
    if (!known || word != lastWord) {
        lastBits = GeometryFormatBits(static_cast<uint32_t>(word), static_cast<uint32_t>(word >> 32));
        lastWord = word;
        known = true;
    }
    return lastBits;
}

}   // namespace

vidDRAW_RECORD_HEAD vidDrawRecordHeadOf(const m3dOBJECT* object, objMATRIX_TABLE* table, uint8_t coordSpace)
{
    vidDRAW_RECORD_HEAD head;
    head.skinType = vidOBJ_SKIN_NONE;
    head.coordSpace = coordSpace;
    head.billboard = vidOBJ_BILLBOARD_NONE;
    if (!object)
        return head;
    if (object->geom && object->geom->desc) {
        const m3dGEOM_DESC& desc = *object->geom->desc;
        head.geom = MtlFillGeomBits(desc.elements | desc.layoutFlags);
    }
    head.scale = vidDrawRecordScale(*object, table);
    if (object->hideFlags & vidMTL_OBJ_BILLBOARD)
        head.billboard =
            (object->hideFlags & vidMTL_OBJ_BILLBOARD_AXIS_Y) ? vidOBJ_BILLBOARD_AXIS_Y : vidOBJ_BILLBOARD_SIMPLE;
    // The geometry's depth-bias level (its sort bias byte), not the node's
    // visibility byte.
    const uint8_t level = object->geom ? object->geom->sortBias : 0;
    head.z_bias = vidZ_BIAS_PER_LEVEL * static_cast<float>(level);
    head.z_bias_ss = vidZ_BIAS_SS_PER_LEVEL * static_cast<float>(level);
    if (object->flags & m3dOBJ_SKIN_ALT)
        head.skinType = vidOBJ_SKIN_COMPOUND;
    else if (object->flags & m3dOBJ_SKIN)
        head.skinType = vidOBJ_SKIN_DUAL_QUAT;
    if (object->flags & m3dOBJ_NO_MATRIX)
        head.coordSpace = vidOBJ_COORD_WORLD;
    head.decal = (object->flags & vidMTL_OBJ_DECAL) ? 1 : 0;
    return head;
}

void FillDrawRecord(vidPASS_OBJ& record, const vidDRAW_RECORD_HEAD& head, const m3dGEOM_PART* part)
{
    record.skinType = head.skinType;
    record.z_bias = head.z_bias;
    record.z_bias_ss = head.z_bias_ss;
    record.coordSpace = head.coordSpace;
    record.billboard = head.billboard;
    record.scale = head.scale;
    record.decal = head.decal;
    record.geom = head.geom;

    vidMTL_LAYER_REFS refs;
    MTL_FILL_UV_ROWS rows;
    if (part) {
        refs.Collect(&part->layers);
        rows.row0 = part->rangeMin;
        rows.row1 = part->rangeMax;
    }
    MtlFillLayers(record, refs, rows);
}

void FillDrawRecord(vidPASS_OBJ& record, const m3dOBJECT* object, const m3dGEOM_PART* part, objMATRIX_TABLE* table,
                    uint8_t coordSpace)
{
    FillDrawRecord(record, vidDrawRecordHeadOf(object, table, coordSpace), part);
}

void FillDefaultDrawRecord(vidPASS_OBJ& record, uint8_t coordSpace, uint32_t streamLow, uint32_t streamHigh)
{
    record.skinType = vidOBJ_SKIN_NONE;
    record.mtl.base.tex.Release();
    record.z_bias = 0.0f;
    record.z_bias_ss = 0.0f;
    record.mtl.base.tint = 0xFFFFFFFFu;
    record.coordSpace = coordSpace;
    record.billboard = vidOBJ_BILLBOARD_NONE;
    record.scale = 1.0f;
    record.decal = 0;
    FormatFlagsOf(record, streamLow, streamHigh);

    vidMTL_LAYER_REFS refs;
    refs.Collect(&vidDefaultDrawLayers());
    MtlFillLayers(record, refs, MTL_FILL_UV_ROWS());
}

vidMTL_LAYERS& vidDefaultDrawLayers()
{
    static vidMTL_LAYERS layers;
    return layers;
}
