// Draw-stream queries: where a scene object's data for one stream kind
// lies, how many elements it has and how large one element is.
//
// The render driver asks one query per stream kind when it uploads an
// object's geometry into video buffers. Each kind has one query object, a
// process-wide singleton (vidODQ subclasses); GetStreamQuery fills the
// singleton of a kind for an object and returns it, or null when the object
// has no data of that kind. A call overwrites the singleton, so a returned
// query is valid until the next call for the same kind.
//
// The query objects of normals, tangents, vertex colours and texture sets
// exist beside the others but GetStreamQuery never returns them.
//
// It lives in engine_obj beside the scene object it reads: engine_video
// cannot see the object library. Nothing here locks: callers hold the video
// lock.
#pragma once

#include <cstdint>

class m3dOBJECT;

// Stream kinds, numbered as the video driver names them
// (vidGeometryDataName: "D3D_DATA_VERT" ... "D3D_DATA_FACE_INDICES").
enum : int32_t {
    vidDATA_VERT = 0,
    vidDATA_WEIGHTS = 1,
    vidDATA_INDICES = 2,
    vidDATA_INST = 3,
    vidDATA_INTERLEAVED = 4,
    vidDATA_MAX = 5,   // count of the vertex stream kinds; no query
    vidDATA_FACE_INDICES = 6,
};

// The answer for one stream kind.
class vidODQ {
public:
    vidODQ() = default;
    vidODQ(const vidODQ&) = delete;
    vidODQ& operator=(const vidODQ&) = delete;
    virtual ~vidODQ() = default;

    // The first element of the source object's data for the kind; null in
    // the base and without a source.
    virtual const void* GetData() const { return nullptr; }

    float scale = 1.0f;
    int32_t count = 0;
    int32_t count2 = 0;   // equal to count for every kind
    uint8_t elementSize = 0;
    m3dOBJECT* source = nullptr;
    int32_t kind = -1;
};

// Face indices: the geometry's face array.
class vidODQ_FACE_IDX : public vidODQ {
public:
    const void* GetData() const override;
};
// Positions: the geometry's position array.
class vidODQ_VERT : public vidODQ {
public:
    const void* GetData() const override;
};
// Skin weights: the object's first skin-weight stream.
class vidODQ_SKIN_WEIGHT : public vidODQ {
public:
    const void* GetData() const override;
};
// Skin indices: the object's first skin-index stream.
class vidODQ_SKIN_INDICES : public vidODQ {
public:
    const void* GetData() const override;
};
// Instance data: the geometry's instance data.
class vidODQ_INSTANCED_DATA : public vidODQ {
public:
    const void* GetData() const override;
};
// Interleaved data: the geometry's interleaved data.
class vidODQ_INTERLEAVED_DATA : public vidODQ {
public:
    const void* GetData() const override;
};
// Never answered by GetStreamQuery.
class vidODQ_NORM : public vidODQ {};
class vidODQ_TANGENT : public vidODQ {
public:
    int32_t setIndex = -1;
};
class vidODQ_VERT_COLOR : public vidODQ {
public:
    int32_t setIndex = -1;
};
class vidODQ_TEX : public vidODQ {
public:
    int32_t setIndex = -1;
};

// Fills the singleton of `kind` for `object` and returns it; null for a
// null object, a kind without a query (5, or outside 0-6) or an object
// without data of that kind:
//   0 positions        vertex count, 12 bytes (16-bit: 8 with four
//                      components, else 6)
//   1 skin weights     skinned objects: vertex count, 16 bytes (4 as bytes)
//   2 skin indices     skinned or one-bone objects: vertex count, 4 bytes
//   3 instance data    instance count, instance element size
//   4 interleaved data vertex count, interleaved element size
//   6 face indices     face count, 6 bytes
vidODQ* GetStreamQuery(m3dOBJECT* object, int32_t kind);

// What GetStreamQuery answers for one kind, as plain values: null data, no
// count and no size where it answers null. A plain aggregate (`{}` zeroes
// it): an upload's six slots are written whole by vidGetStreamData, not
// cleared first.
struct vidSTREAM_DATA {
    const void* data;
    int32_t count;
    uint8_t elementSize;
};
// Slots of vidGetStreamData: the vertex stream kinds 0-4, then the faces.
inline constexpr int32_t vidSTREAM_DATA_FACES = vidDATA_MAX;
inline constexpr int32_t vidSTREAM_DATA_SLOTS = vidDATA_MAX + 1;
// Every kind's answer at once, the object's format and description read
// once (the upload of an object asks them all; no singleton changes).
void vidGetStreamData(const m3dOBJECT& object, vidSTREAM_DATA (&out)[vidSTREAM_DATA_SLOTS]);
