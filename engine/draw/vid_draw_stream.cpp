#include "engine/draw/vid_draw_stream.h"

#include "engine/obj/m3d_object.h"

namespace {

// The ten query singletons, made together on the first call.
struct vidSTREAM_QUERIES {
    vidODQ_VERT vert;
    vidODQ_SKIN_WEIGHT skinWeight;
    vidODQ_SKIN_INDICES skinIndices;
    vidODQ_INSTANCED_DATA instancedData;
    vidODQ_INTERLEAVED_DATA interleavedData;
    vidODQ_FACE_IDX faceIdx;
    vidODQ_NORM norm;
    vidODQ_TANGENT tangent;
    vidODQ_VERT_COLOR vertColor;
    vidODQ_TEX tex;
};

vidSTREAM_QUERIES& StreamQueries()
{
    static vidSTREAM_QUERIES queries;
    return queries;
}

const void* QueryStream(const vidODQ& query, int32_t streamKind)
{
    return query.source ? query.source->GetStream(streamKind) : nullptr;
}

// One kind's data of an object (its format and description given): the
// stream, its element count and size; empty for a kind without a query, a
// missing stream, no elements or no element size.
inline vidSTREAM_DATA DrawStreamData(const m3dOBJECT& object, const m3dGEOM_DESC* desc, uint64_t format, int32_t kind)
{
    vidSTREAM_DATA d{};
    if (!desc)
        return d;
    const void* stream = nullptr;
    int32_t count = object.vertexCount;
    int32_t size = 0;
    switch (kind) {
    case vidDATA_VERT:
        stream = desc->positions;
        size = 12;
        if (format & m3dFMT_QUANT_POSITIONS)
            size = (format & m3dFMT_QUANT_POSITIONS4) ? 8 : 6;
        break;
    case vidDATA_WEIGHTS:
        if (!(object.flags & m3dOBJ_SKIN))
            return d;
        stream = desc->boneWeights;
        size = (format & m3dFMT_BYTE_WEIGHTS) ? 4 : 16;
        break;
    case vidDATA_INDICES:
        // The device reads four index bytes a vertex: indices still held
        // as 16-bit numbers would be read as the wrong vertices' bytes.
        if (!(object.flags & (m3dOBJ_SKIN | m3dOBJ_SKIN_ALT)) || !(format & m3dFMT_BYTE_BONES))
            return d;
        stream = desc->boneIndices;
        size = 4;
        break;
    case vidDATA_INST:
        stream = desc->raw;
        count = desc->rawCount;
        size = desc->rawStride;
        break;
    case vidDATA_INTERLEAVED:
        stream = desc->interleaved;
        size = desc->interleavedStride;
        break;
    case vidDATA_FACE_INDICES:
        // Faces are uploaded as three 16-bit indices: faces stored with
        // 32-bit indices have no data of that form.
        if (format & m3dFMT_FACES32)
            return d;
        stream = desc->faces;
        count = object.faceCount;
        size = 6;
        break;
    default: return d;
    }
    if (!stream || count <= 0 || size <= 0)
        return d;
    d.data = stream;
    d.count = count;
    d.elementSize = static_cast<uint8_t>(size);
    return d;
}

}   // namespace

const void* vidODQ_FACE_IDX::GetData() const { return QueryStream(*this, m3dSTREAM_FACES); }
const void* vidODQ_VERT::GetData() const { return QueryStream(*this, m3dSTREAM_POSITIONS); }
const void* vidODQ_SKIN_WEIGHT::GetData() const { return QueryStream(*this, m3dSTREAM_WEIGHTS); }
const void* vidODQ_SKIN_INDICES::GetData() const { return QueryStream(*this, m3dSTREAM_INDICES); }
const void* vidODQ_INSTANCED_DATA::GetData() const { return QueryStream(*this, m3dSTREAM_RAW); }
const void* vidODQ_INTERLEAVED_DATA::GetData() const { return QueryStream(*this, m3dSTREAM_INTERLEAVED); }

vidODQ* GetStreamQuery(m3dOBJECT* object, int32_t kind)
{
    if (!object)
        return nullptr;
    const vidSTREAM_DATA d = DrawStreamData(*object, object->GetDesc(), object->GetFormat(), kind);
    if (!d.data)
        return nullptr;
    vidSTREAM_QUERIES& queries = StreamQueries();
    vidODQ* query = nullptr;
    switch (kind) {
    case vidDATA_VERT: query = &queries.vert; break;
    case vidDATA_WEIGHTS: query = &queries.skinWeight; break;
    case vidDATA_INDICES: query = &queries.skinIndices; break;
    case vidDATA_INST: query = &queries.instancedData; break;
    case vidDATA_INTERLEAVED: query = &queries.interleavedData; break;
    default: query = &queries.faceIdx; break;
    }
    query->count = d.count;
    query->count2 = d.count;
    query->elementSize = d.elementSize;
    query->source = object;
    query->kind = kind;
    return query;
}

void vidGetStreamData(const m3dOBJECT& object, vidSTREAM_DATA (&out)[vidSTREAM_DATA_SLOTS])
{
    const m3dGEOM_DESC* desc = object.GetDesc();
    const uint64_t format = object.GetFormat();
    // Each kind named, so that each call's kind is a constant.
    out[vidDATA_VERT] = DrawStreamData(object, desc, format, vidDATA_VERT);
    out[vidDATA_WEIGHTS] = DrawStreamData(object, desc, format, vidDATA_WEIGHTS);
    out[vidDATA_INDICES] = DrawStreamData(object, desc, format, vidDATA_INDICES);
    out[vidDATA_INST] = DrawStreamData(object, desc, format, vidDATA_INST);
    out[vidDATA_INTERLEAVED] = DrawStreamData(object, desc, format, vidDATA_INTERLEAVED);
    out[vidSTREAM_DATA_FACES] = DrawStreamData(object, desc, format, vidDATA_FACE_INDICES);
}
