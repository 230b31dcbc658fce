// Edge processing and face compression of scene objects.
//
// Our geometry kit cuts an object's triangles into small partitions that
// suit the vertex cache, rebuilds the object's parts from them, and stores
// each part's triangle indices as one compressed face block (the layout
// objDecodeFaceBlock reads, engine/obj/obj_face_block.h). The same kit cuts
// an export mesh (objGEOM_ACCUM) into one new object per partition.
//
// The kit, step by step:
//   - input (objEDGE_SCENE): the object's triangles widened to 32 bits with
//     the part of each, its vertices as floats with the attribute table
//     below, and for skins four bone slots and weights per vertex;
//   - partitioning (objEDGE::Partition): each part's triangles are ordered
//     for the vertex cache (meshopt_optimizeVertexCache) and cut, in that
//     order, into partitions of at most objEDGE_MAX_PARTITION_VERTICES
//     vertices and objEDGE_MAX_PARTITION_TRIANGLES triangles; each partition
//     is ordered for the cache again, then a triangle that shares an edge
//     with the one before and comes at most 16 places early in that order
//     is taken out of turn; each triangle's corners are turned (winding
//     kept) so that it starts with an edge of the triangle before when it
//     has one, and the vertices are numbered by first use;
//   - compression (objEDGE::EncodeFaceBlock): a block starting with a
//     code-3 triangle; later triangles take an edge code when their first
//     two corners are a coded edge of the triangle before; new vertices cost
//     one flag bit, reused ones a lane delta of the least width.
// Everything is written in native byte order.
//
// Attribute ids and floats per vertex, in the order they are appended:
//   position 1 (3), normal 2 (3), wide set k 30 + k (4), texture set k
//   50 + k (2), 4-byte set k 90 + k (4: red, green, blue, alpha as 0..255).
//
// Partition record: the part's extra record (m3dGEOM_PART_EXTRA, stored
// with the part in object files) holds it:
//   x[0]      flags: high nibble objEDGE_PART_PLAIN or objEDGE_PART_COMPRESSED
//   x[1]      skinning mode of the partitioning (0 rigid, 2 skinned, 3 a
//             compound skin: one bone per vertex)
//   x[2..7]   0
//   w0, w1    vertex count and index count
//   v0        0                      (x, w0, w1, v0: the 16-byte header)
//   v1        scratch size: bytes a decoder of the part's faces works in
//   v2        vertex data bytes of the partition
//   w2        index bias (subtracted from every index before compression)
//   w3        compressed scratch size (0 while plain)
//   y[0..3]   bone palette bytes (0: the part's own palette fields serve)
//
// A compressed part's first face and face count give the place and size of
// its block in the face array in 6-byte units; format flag
// m3dFMT_SECOND_PARTS (0x40) marks an object whose faces are compressed.
//
// Main thread or the loading thread; the statistics and the switch are
// plain globals.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_vector.h"

class m3dOBJECT;
class objGEOM_ACCUM;
struct m3dGEOM_PART;

// Partition limits of our kit. Non-final parts are padded to 8 faces and 4
// vertices on top, so a partition's rows stay below 520 and 260.
inline constexpr int32_t objEDGE_MAX_PARTITION_VERTICES = 256;
inline constexpr int32_t objEDGE_MAX_PARTITION_TRIANGLES = 512;

// High nibble of the partition record's flags.
inline constexpr uint8_t objEDGE_PART_PLAIN = 0x10;
inline constexpr uint8_t objEDGE_PART_COMPRESSED = 0x30;

// Attribute ids of the kit's input.
inline constexpr uint32_t objEDGE_ATTR_POSITION = 1;
inline constexpr uint32_t objEDGE_ATTR_NORMAL = 2;
inline constexpr uint32_t objEDGE_ATTR_TANGENT0 = 30;
inline constexpr uint32_t objEDGE_ATTR_TEXCOORD0 = 50;
inline constexpr uint32_t objEDGE_ATTR_COLOR0 = 90;

// One attribute of the output vertex description (every attribute but the
// position).
struct objEDGE_OUTPUT_ATTR {
    uint32_t id = 0;
    uint8_t components = 0;
    uint8_t bytes = 0;
};

// The kit's input, fields in the order the kit reads them.
struct objEDGE_SCENE {
    static constexpr int32_t MAX_ATTRIBUTES = 16;

    uint32_t triangleCount = 0;
    std::vector<uint32_t> triangles;       // three vertex indices each
    std::vector<uint32_t> triangleParts;   // the part of each triangle
    uint32_t vertexCount = 0;
    uint32_t floatsPerVertex = 0;
    std::vector<float> vertices;   // vertexCount x floatsPerVertex
    uint8_t attributeCount = 0;
    uint16_t attributeOffsets[MAX_ATTRIBUTES] = {};   // in floats from the vertex start
    uint32_t attributeIds[MAX_ATTRIBUTES] = {};
    // Skins only: four influences per vertex. The index is the bone's place
    // in the sorted list of the object's bones (255 when absent), -1 for an
    // influence whose weight is below 1e-6 in magnitude.
    std::vector<int32_t> skinIndices;
    std::vector<float> skinWeights;
    std::vector<objEDGE_OUTPUT_ATTR> outputAttributes;

    // The float offset of an attribute, -1 when absent.
    int32_t FindAttribute(uint32_t id) const;
};

// The header of one partition (the record's first 16 bytes).
struct objEDGE_PARTITION_HEADER {
    uint8_t bytes[8] = {};   // flags, skinning mode, 0 ...
    uint16_t vertexCount = 0;
    uint16_t indexCount = 0;
    uint32_t reserved = 0;
};

// One partition of the kit's output.
struct objEDGE_PARTITION {
    objEDGE_PARTITION_HEADER header;
    uint32_t sourcePart = 0;
    std::vector<uint16_t> indices;    // partition vertices, three per triangle
    std::vector<uint32_t> vertices;   // the scene vertex of each partition vertex
    uint32_t scratchSize = 0;
    uint32_t vertexBytes = 0;
};

// Totals behind the debug lines.
struct objEDGE_STATS {
    double compressedBytes = 0;
    double plainBytes = 0;
    double savedBytes = 0;
    int64_t partitions[2] = {};   // before (parts) and after
    int64_t faces[2] = {};
    int64_t vertices[2] = {};
};

struct objEDGE {
    // The kit's input from an object: every part's triangles, the vertex
    // attributes present and, for skins, the influences. False for an
    // object without faces or vertices, with a face naming a vertex it
    // lacks, or whose parts do not cover its faces in order.
    static bool BuildScene(const m3dOBJECT& object, objEDGE_SCENE& scene);

    // Cuts the scene into partitions (see the file comment), part by part in
    // part order. False when a triangle names a vertex outside the scene.
    static bool Partition(const objEDGE_SCENE& scene, uint8_t skinningMode, std::vector<objEDGE_PARTITION>& out);

    // Appends the block of indexCount indices (a multiple of 3) to out and
    // answers the decoder's working bytes for it (objFaceBlockNeededBytes);
    // 0, out unchanged, when the counts do not fit the block's 16-bit
    // header fields or indexCount is not a positive multiple of 3.
    static uint32_t EncodeFaceBlock(const uint16_t* indices, uint32_t indexCount, std::vector<uint8_t>& out);

    // Splits the object's triangles into partitions and rebuilds its parts,
    // faces and vertex streams from them. Nothing (true) while the switch is
    // off, without faces, with kind flag 0x400 or when every part has a
    // partition record already. False, nothing changed, for an object that
    // shares data with another, an interleaved or raw vertex buffer,
    // compressed faces, or a result past 65,535 vertices or faces.
    // A compound skin (kind flag 0x8) is cut with skinning mode 3; its bone
    // objects (the nodes of its tree in its bone range with one part that
    // went into it and no skin data) then become views of it: each keeps
    // the compound's triangles of its own bone as its faces and draws from
    // the compound's vertex streams.
    static bool PartitionObject(m3dOBJECT* object);

    // Compresses every part's faces. True when done or nothing to do (no
    // faces, kind flag 0x400, compressed already, the property entry
    // "export_no_face_compression", no partition record); false, object
    // unchanged, when it shares data, has 32-bit faces, a degenerate
    // triangle or an index outside its part, a part whose vertices are not
    // numbered by first use, or a part too large for a block.
    static bool CompressFaces(m3dOBJECT* object);

    // Turns compressed parts back into plain 16-bit triangles (non-final
    // parts padded with degenerate triangles to multiples of 8). True when
    // done or nothing is compressed; false, object unchanged, when a part's
    // block is damaged (its sizes are checked against the part's data).
    static bool DecompressFaces(m3dOBJECT* object);

    // Writes every part's triangles as absolute 16-bit indices into out,
    // laid out as DecompressFaces would leave them; never more than
    // capacity triangles (reserve PlainFaceSize). The triangle count, or -1
    // when out is too small or a compressed part is damaged.
    static int32_t ExpandFaces(const m3dOBJECT* object, uint16_t* out, int32_t capacity);

    // The triangle capacity ExpandFaces needs: the larger of the face count
    // and the sum of the parts' triangle counts, each part's rounded up to 8.
    static int32_t PlainFaceSize(const m3dOBJECT* object);

    // One new object per partition of an export mesh (its lastSource gives
    // property text, parameter section and flag words; its material set's
    // first entry the material), appended to out (the caller owns them).
    // False, nothing appended, for an empty mesh or a face naming a missing
    // vertex.
    static bool SubdivideMesh(const objGEOM_ACCUM& mesh, dsVECTOR<m3dOBJECT*>& out);

    static const objEDGE_STATS& GetStats();
    static void ResetStats();
};

// The switch that enables PartitionObject; set answers the old value.
bool objGetEdgePartitioning();
bool objSetEdgePartitioning(bool on);

// Holds the switch at a value for the length of a scope and gives it back
// at its end: template and scene loading hold it on, the object-list read
// holds it off while it reads and partitions the tree afterwards.
class objEDGE_PARTITIONING_SCOPE {
public:
    explicit objEDGE_PARTITIONING_SCOPE(bool on) : m_was(objSetEdgePartitioning(on)) {}
    ~objEDGE_PARTITIONING_SCOPE() { objSetEdgePartitioning(m_was); }
    objEDGE_PARTITIONING_SCOPE(const objEDGE_PARTITIONING_SCOPE&) = delete;
    objEDGE_PARTITIONING_SCOPE& operator=(const objEDGE_PARTITIONING_SCOPE&) = delete;
    bool WasOn() const { return m_was; }

private:
    bool m_was;
};

// Installs PartitionObject as the object library's geometry finishing step
// and CompressFaces as its face compressor (object library start-up).
void objInstallEdgeProcessing();
