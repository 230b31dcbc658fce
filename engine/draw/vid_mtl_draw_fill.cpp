#include "engine/draw/vid_mtl_draw_fill.h"

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_matrix_table.h"
#include "engine/video/vid_mtl_draw_record.h"
#include "engine/video/vid_mtl_layer.h"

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
        if (!row0 || !row1 || k < 0 || k >= vidMTL_UV_SETS)
            return;
        u = row0[k];
        v = row1[k];
    }
};

// The tangent-set byte of an extra layer: the four bits as they stand, all
// four set (-1, none) reading 255.
uint8_t MtlFillTangentByte(int32_t set)
{
    const uint32_t raw = static_cast<uint32_t>(set) & 0xF;
    return raw == 0xF ? vidMTL_NO_SET : static_cast<uint8_t>(raw);
}

// The base, special and extra groups of the record from a split layer list.
void MtlFillLayers(vidMTL_DRAW_RECORD& record, const vidMTL_LAYER_REFS& refs, const MTL_FILL_UV_ROWS& rows)
{
    float u, v;
    if (const vidMTL_LAYER* base = refs.base) {
        rows.Get(base->setA0, u, v);
        record.SetBase(base->texture[0], u, v, base->setB0, base->setA0);
    } else {
        record.ClearBase();
    }

    if (const vidMTL_LAYER* special = refs.baseLayer)
        record.SetSpecial(special->texture[0], special->texture[1], special->value0, special->GetSource() != 0,
                          special->setB0, special->setB1, special->setA0);
    else
        record.ClearSpecial();

    for (int32_t i = 0; i < 3; ++i) {
        vidMTL_DRAW_EXTRA& e = record.extra[i];
        const vidMTL_LAYER* layer = i < refs.lmCount ? refs.lm[i] : nullptr;
        if (!layer) {
            e.Clear();
            continue;
        }
        e.textures[0].Assign(layer->texture[0]);
        e.textures[1].Assign(layer->texture[2]);
        e.textures[2].Assign(layer->texture[1]);
        e.SetModes(static_cast<uint8_t>(layer->value1), static_cast<uint8_t>(layer->value1 >> 8));
        rows.Get(layer->setA0, e.uv[0], e.uv[1]);
        e.bits[0] = vidMtlSetByte(layer->setB0);
        e.bits[1] = vidMtlSetByte(layer->setA0);
        e.bits[2] = MtlFillTangentByte(layer->setC0);
    }
}

// The object's uniform scale for the record.
float MtlFillAverageScale(const m3dOBJECT& object, objMATRIX_TABLE* table)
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

}   // namespace

void FillDrawRecord(vidMTL_DRAW_RECORD& record, const m3dOBJECT* object, const m3dGEOM_PART* part,
                    objMATRIX_TABLE* table, uint8_t kind)
{
    record.layerMode = 0;
    record.baseTexture.Release();
    record.biasA = 0.0f;
    record.biasB = 0.0f;
    record.kind = kind;
    record.splitMode = 0;
    record.averageScale = 1.0f;
    record.flag26 = 0;
    record.formatFlags = 0;

    if (object) {
        if (object->geom && object->geom->desc) {
            const m3dGEOM_DESC& desc = *object->geom->desc;
            const uint64_t word = desc.elements | desc.layoutFlags;
            GeometryFormatFlagsOf(record, static_cast<uint32_t>(word), static_cast<uint32_t>(word >> 32));
        }
        record.averageScale = MtlFillAverageScale(*object, table);
        if (object->hideFlags & vidMTL_OBJ_SPLIT)
            record.splitMode = (object->hideFlags & vidMTL_OBJ_SPLIT_2) ? 2 : 1;
        record.biasA = -5e-7f * static_cast<float>(object->byte);
        record.biasB = -static_cast<float>(object->byte);
        if (object->flags & m3dOBJ_SKIN_ALT)
            record.layerMode = 2;
        else if (object->flags & m3dOBJ_SKIN)
            record.layerMode = 1;
        if (object->flags & m3dOBJ_NO_MATRIX)
            record.kind = 1;
        record.flag26 = (object->flags & vidMTL_OBJ_DECAL) ? 1 : 0;
    }

    vidMTL_LAYER_REFS refs;
    MTL_FILL_UV_ROWS rows;
    if (part) {
        refs.Collect(&part->layers);
        rows.row0 = part->rangeMin;
        rows.row1 = part->rangeMax;
    }
    MtlFillLayers(record, refs, rows);
}

void FillDefaultDrawRecord(vidMTL_DRAW_RECORD& record, uint8_t kind, uint32_t formatLow, uint32_t formatHigh)
{
    record.layerMode = 0;
    record.baseTexture.Release();
    record.biasA = 0.0f;
    record.biasB = 0.0f;
    record.textureSlot = -1;
    record.kind = kind;
    record.splitMode = 0;
    record.averageScale = 1.0f;
    record.flag26 = 0;
    FormatFlagsOf(record, formatLow, formatHigh);

    vidMTL_LAYER_REFS refs;
    refs.Collect(&vidDefaultDrawLayers());
    MtlFillLayers(record, refs, MTL_FILL_UV_ROWS());
}

vidMTL_LAYERS& vidDefaultDrawLayers()
{
    static vidMTL_LAYERS layers;
    return layers;
}
