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

// Fills a query for an object; the query itself, or null when the stream
// is missing or empty.
vidODQ* FillStreamQuery(vidODQ& query, m3dOBJECT* object, int32_t kind, int32_t streamKind, int32_t count,
                        int32_t elementSize)
{
    if (!object->GetStream(streamKind) || count <= 0 || elementSize <= 0)
        return nullptr;
    query.count = count;
    query.count2 = count;
    query.elementSize = static_cast<uint8_t>(elementSize);
    query.source = object;
    query.kind = kind;
    return &query;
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
    vidSTREAM_QUERIES& queries = StreamQueries();
    const uint64_t format = object->GetFormat();
    switch (kind) {
    case vidDATA_VERT: {
        int32_t size = 12;
        if (format & m3dFMT_QUANT_POSITIONS)
            size = (format & m3dFMT_QUANT_POSITIONS4) ? 8 : 6;
        return FillStreamQuery(queries.vert, object, kind, m3dSTREAM_POSITIONS, object->vertexCount, size);
    }
    case vidDATA_WEIGHTS:
        if (!(object->flags & m3dOBJ_SKIN))
            return nullptr;
        return FillStreamQuery(queries.skinWeight, object, kind, m3dSTREAM_WEIGHTS, object->vertexCount,
                               (format & m3dFMT_BYTE_WEIGHTS) ? 4 : 16);
    case vidDATA_INDICES:
        // The device reads four index bytes a vertex: indices still held
        // as 16-bit numbers would be read as the wrong vertices' bytes.
        if (!(object->flags & (m3dOBJ_SKIN | m3dOBJ_SKIN_ALT)) || !(format & m3dFMT_BYTE_BONES))
            return nullptr;
        return FillStreamQuery(queries.skinIndices, object, kind, m3dSTREAM_INDICES, object->vertexCount, 4);
    case vidDATA_INST: {
        const m3dGEOM_DESC* desc = object->GetDesc();
        return FillStreamQuery(queries.instancedData, object, kind, m3dSTREAM_RAW, desc ? desc->rawCount : 0,
                               desc ? desc->rawStride : 0);
    }
    case vidDATA_INTERLEAVED: {
        const m3dGEOM_DESC* desc = object->GetDesc();
        return FillStreamQuery(queries.interleavedData, object, kind, m3dSTREAM_INTERLEAVED, object->vertexCount,
                               desc ? desc->interleavedStride : 0);
    }
    case vidDATA_FACE_INDICES:
        // Faces are uploaded as three 16-bit indices: faces stored with
        // 32-bit indices have no data of that form.
        if (format & m3dFMT_FACES32)
            return nullptr;
        return FillStreamQuery(queries.faceIdx, object, kind, m3dSTREAM_FACES, object->faceCount, 6);
    default: return nullptr;
    }
}
