// objGEOM_ACCUM: the working buffer of the geometry export.
//
// A free-standing copy of vertex streams, a face index list and one tag per
// face. Parts of several scene objects are appended to it, subsets of its
// faces are copied out of it, its vertices can be welded, and at the end it
// is written into a new scene object. The edge partitioner reads it as its
// input.
//
// Streams: positions always; every other stream is either empty (no source
// had it) or holds exactly one element per position. indices holds three
// entries per face, faceTags one per face (-1 for new faces; the export
// stores each face's mask group there).
//
// Vectors keep their capacity across Clear, so one accumulator serves every
// group of an export without new allocations once it has grown; growth takes
// the larger of twice the capacity and the needed count.
//
// lastSource is borrowed (the object whose part was appended last); the
// material set is the accumulator's own. Not thread-safe.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

class m3dOBJECT;
struct m3dGEOM_PART;
struct m3dGEOM_PARTS;

// AppendPart flag: pad the positions with zero vectors to a multiple of 4.
inline constexpr uint32_t objACCUM_PAD_TO_4 = 0x2;

class objGEOM_ACCUM {
public:
    // Four floats of a four-component vertex channel.
    struct VEC4 {
        float v[4];
    };

    static constexpr int32_t UV_SETS = 5;
    static constexpr int32_t VEC4_CHANNELS = 5;
    static constexpr int32_t COLOR_CHANNELS = 3;

    // An empty accumulator with an empty material set.
    objGEOM_ACCUM();
    // Frees every vector and the material set.
    ~objGEOM_ACCUM();
    objGEOM_ACCUM(const objGEOM_ACCUM&) = delete;
    objGEOM_ACCUM& operator=(const objGEOM_ACCUM&) = delete;

    int32_t VertexCount() const { return positions.Count(); }
    int32_t FaceCount() const { return faceTags.Count(); }

    // Every vector's count to 0 (capacity kept), the material set emptied,
    // lastSource forgotten.
    void Clear();

    // Appends one part of a scene object: its vertex range (positions and
    // every stream the object or the accumulator has; zeros for the side
    // that lacks one), its faces with indices moved to the new vertices, a
    // tag of -1 per face, and its material into the set. With
    // objACCUM_PAD_TO_4 the positions are padded with zero vectors to a
    // multiple of 4 before the other streams are sized. False, nothing
    // changed, when the part's vertex or face range passes the object's
    // counts or one of its faces names a vertex outside the part's range.
    bool AppendPart(m3dOBJECT* object, const m3dGEOM_PART& part, uint32_t flags);

    // Appends another accumulator: its vertices, faces (indices moved past
    // this one's vertices), tags and materials; its lastSource is adopted.
    // Streams only one side has get zero elements for the other side.
    void AppendAccumulator(const objGEOM_ACCUM& other);

    // Fills target (cleared first) with the listed faces un-indexed: three
    // new vertices per listed face in list order (face i gets 3i, 3i+1,
    // 3i+2) with every stream this accumulator has, the source face's tag,
    // lastSource and the material set. False, target left empty but for
    // lastSource and the materials, when a listed face does not exist.
    bool CopyFaces(const dsVECTOR<int32_t>& faceList, objGEOM_ACCUM& target) const;

    // Drops the vertices no face uses; the others keep their order and the
    // indices follow them.
    void RemoveUnusedVertices();

    // Merges duplicate vertices: each vertex may be redirected to an earlier
    // vertex that is equal to it in every stream within tolerance. Then the
    // unused vertices go. The number of vertices redirected.
    int32_t WeldExact(float tolerance);
    // As WeldExact, but a vertex goes to the best-matching earlier vertex
    // among the first count vertices (all for -1) whose position lies at
    // most maxDistance away.
    int32_t WeldClosest(int32_t count, float maxDistance);

    // Replaces object's geometry by the accumulator's: positions, the
    // streams present, 16-bit faces, one part over everything with the
    // set's first material; then lastSource's parameter section and kind
    // flags, and its collision and visibility words added to the object's.
    // False, object unchanged, for a null object or more than 65,535
    // vertices or faces (16-bit indices and part counts cannot hold them).
    bool ExtractToObject(m3dOBJECT* object) const;

    // --- data, in this order ------------------------------------------------

    dsVECTOR<m3dV> positions;
    dsVECTOR<m3dV> normals;   // empty when no source had normals
    dsVECTOR<m3dV2> uvSets[UV_SETS];
    dsVECTOR<VEC4> vec4Channels[VEC4_CHANNELS];
    dsVECTOR<uint32_t> colorChannels[COLOR_CHANNELS];   // packed ARGB
    dsVECTOR<int32_t> indices;                          // three per face
    dsVECTOR<int32_t> faceTags;                         // one per face
    m3dOBJECT* lastSource = nullptr;                    // borrowed
    // The distinct materials of the appended parts, in order of first
    // appearance (parts compared by their layers; counts and ranges unused).
    m3dGEOM_PARTS* materials = nullptr;
};
