// Edge processing and face compression: the kit (input, partitioner, block
// encoder) and the object operations on it.
#include "engine/geom/obj_edge.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/geom/obj_geom_accum.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_compress_faces.h"
#include "engine/obj/obj_face_block.h"
#include "engine/obj/obj_skin_compound.h"
#include "engine/os/dbg_debug.h"
#include "engine/proptext/obj_prop_text.h"

namespace {

// Cuts an object's triangles into partitions within fixed limits, packs the partitions' indices
// into bit-coded face blocks and can unpack them again. BuildScene flattens the object's streams,
// Partition cuts that flat copy, and PartitionObject writes the result back with a record on the
// parts. CompressFaces works from those records, so it has to run after partitioning; ExpandFaces
// and DecompressFaces read them to undo the packing. SubdivideMesh sends accumulated export
// geometry through the same cut and makes one object per partition. This switch, off at start,
// decides whether PartitionObject does anything.
bool gEdgePartitioning = false;
// Running totals over the objects handled since the last ResetStats. In the paired counters entry
// 0 is the state before partitioning and entry 1 the state after, padding included.
objEDGE_STATS gEdgeStats;
// Counts the face compressions that went through, to number their debug lines. ResetStats clears
// it together with the totals.
int32_t gEdgeCompressCalls = 0;

// Marks a vertex that has no number yet in the renumbering tables.
constexpr uint32_t kEdgeNone = 0xFFFFFFFFu;
// Bytes before a block's flag bits: three big-endian 16-bit fields (value count, bias, flag byte
// count), the bit width, and a last byte left at zero.
constexpr int32_t kEdgeFaceBlockHeader = 8;

// The per-vertex streams an object may hold, copied element by element when
// the vertices are reordered.
constexpr int32_t kEdgeVertexStreams[] = {
    m3dSTREAM_POSITIONS,     m3dSTREAM_WEIGHTS,       m3dSTREAM_INDICES,       m3dSTREAM_NORMALS,
    m3dSTREAM_VEC4_SET0,     m3dSTREAM_VEC4_SET0 + 1, m3dSTREAM_VEC4_SET0 + 2, m3dSTREAM_VEC4_SET0 + 3,
    m3dSTREAM_VEC4_SET0 + 4, m3dSTREAM_INT_SET0,      m3dSTREAM_INT_SET0 + 1,  m3dSTREAM_INT_SET0 + 2,
    m3dSTREAM_TEXCOORD0,     m3dSTREAM_TEXCOORD0 + 1, m3dSTREAM_TEXCOORD0 + 2, m3dSTREAM_TEXCOORD0 + 3,
    m3dSTREAM_TEXCOORD0 + 4,
};

// Rounds a count that is not negative up to a multiple of step: 13 with step 8 gives 20 / 8 * 8 =
// 16, while 16 and 0 stay as they are.
int32_t EdgeRoundUp(int32_t n, int32_t step) { return (n + step - 1) / step * step; }

// Data borrowed from another object, or lent to one: rewriting it would
// change the other object too.
bool EdgeSharesData(const m3dOBJECT& o)
{
    // A borrowed name does not count, because the operations here leave the name alone.
    return (o.borrowFlags & ~m3dBORROW_NAME) != 0 || o.GetGeometrySource() != nullptr || (o.flags & m3dOBJ_LENDS);
}

// Accepts a null part, so it can serve as the predicate over a whole part table.
bool EdgeHasRecord(const m3dGEOM_PART* p) { return p && p->extra; }
bool EdgeIsCompressed(const m3dGEOM_PART* p)
{
    // The format sits in the high four bits of x[0]. The low four belong to something else, and
    // the format changes below keep them.
    return p && p->extra && (p->extra->x[0] & 0xF0) == objEDGE_PART_COMPRESSED;
}

void EdgeAppendFloats(std::vector<float>& to, const float* v, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        to.push_back(v[i]);
}

// Copies count elements of size bytes: dst[i] = src[from[i]].
template <size_t SIZE>
void EdgeGatherElements(uint8_t* dst, const uint8_t* src, const uint32_t* from, size_t count)
{
    // The ranges must not overlap. PartitionObject meets this by gathering from saved copies of
    // the streams, not from the streams it is writing.
    for (size_t i = 0; i < count; ++i)
        std::memcpy(dst + i * SIZE, src + size_t(from[i]) * SIZE, SIZE);
}

void EdgeGather(uint8_t* dst, const uint8_t* src, const uint32_t* from, size_t count, size_t size)
{
    // The listed sizes get a copy whose length is known at compile time, which the compiler can
    // turn into plain moves; other sizes take the general loop with the same result.
    switch (size) {
    case 4: EdgeGatherElements<4>(dst, src, from, count); break;
    case 6: EdgeGatherElements<6>(dst, src, from, count); break;
    case 8: EdgeGatherElements<8>(dst, src, from, count); break;
    case 12: EdgeGatherElements<12>(dst, src, from, count); break;
    case 16: EdgeGatherElements<16>(dst, src, from, count); break;
    default:
        for (size_t i = 0; i < count; ++i)
            std::memcpy(dst + i * size, src + size_t(from[i]) * size, size);
        break;
    }
}

// The object library's ownership test: a bone object with geometry one
// of whose parts went into the compound of node index id (for -1: whose
// first part went into any).
bool EdgeOwnsBone(const m3dOBJECT& bone, int32_t id)
{
    const m3dGEOM_PARTS* parts = bone.GetParts();
    // The count is tested before the first part is looked at, so an object with an empty part
    // table is turned down here for either kind of id.
    if (!(bone.flags & m3dOBJ_BONE) || !bone.geom || !parts || parts->count < 1)
        return false;
    if (id == -1)
        return parts->items[0]->index != -1;
    return std::any_of(parts->items, parts->items + parts->count,
                       [id](const m3dGEOM_PART* p) { return p->index == id; });
}

// The bone objects a compound skin (one bone per vertex) draws for: the
// nodes of its tree in its bone range that have fewer than two parts, pass
// the ownership test for the compound and carry no skin data of their own.
std::vector<m3dOBJECT*> EdgeCompoundBones(m3dOBJECT& compound)
{
    m3dOBJECT* root = &compound;
    // The step limit ends the climb even if the parent links form a loop.
    for (int32_t depth = 0; root->parent && depth < 1000000; ++depth)
        root = root->parent;
    // The bone range is half open: base 10 with span 4 takes node indices 10 to 13.
    const int32_t base = compound.GetBoneBase(), end = base + compound.GetBoneSpan();
    std::vector<m3dOBJECT*> bones;
    m3dOBJECT::Walk(root, [&](m3dOBJECT* o) {
        const m3dGEOM_PARTS* parts = o->GetParts();
        if (o != &compound && o->nodeIndex >= base && o->nodeIndex < end && (!parts || parts->count < 2) &&
            !o->HasSkinData() && EdgeOwnsBone(*o, compound.nodeIndex))
            bones.push_back(o);
        return true;
    });
    // Sorting by node index makes the order of the bones independent of the order in which the
    // tree is walked.
    std::sort(bones.begin(), bones.end(),
              [](const m3dOBJECT* a, const m3dOBJECT* b) { return a->nodeIndex < b->nodeIndex; });
    return bones;
}

// Makes a bone object of a partitioned compound a view of the compound:
// its faces are the compound's triangles whose first vertex belongs to its
// bone (triangles of three equal indices, the padding, left out), its one
// part spans them over all of the compound's vertices, and its vertex
// streams are the compound's.
void EdgeBindBoneObject(m3dOBJECT& compound, m3dOBJECT& bone)
{
    // The faces are read as 16-bit indices, so the compound must already have been rebuilt by
    // PartitionObject, which clears the 32-bit format before it writes them.
    const uint16_t* faces = static_cast<const uint16_t*>(compound.GetStream(m3dSTREAM_FACES));
    std::vector<uint16_t> own;
    for (int32_t f = 0; faces && f < compound.faceCount; ++f) {
        const uint16_t* t = faces + size_t(f) * 3;
        // The padding test comes first. Padded triangles repeat a real vertex, so without it they
        // would be handed to the bone that owns that vertex.
        if ((t[0] == t[1] && t[1] == t[2]) || compound.GetBoneIndex(t[0], 0) != bone.nodeIndex)
            continue;
        own.insert(own.end(), t, t + 3);
    }
    // The format is cleared before the resize because the copy below writes two bytes per index.
    bone.ClearFormatFlags(m3dFMT_FACES32);
    bone.ResizeFaces(int32_t(own.size() / 3));
    if (!own.empty())
        std::memcpy(bone.GetStream(m3dSTREAM_FACES), own.data(), own.size() * 2);
    bone.vertexCount = compound.vertexCount;
    if (!bone.ShareVertexRange(&compound, 0))
        return;
    // The single part takes in the whole vertex range because the copied indices still number the
    // compound's vertices. If sharing the vertices failed, the part keeps its old ranges.
    if (m3dGEOM_PARTS* parts = bone.GetParts(); parts && parts->count == 1) {
        m3dGEOM_PART& part = *parts->items[0];
        part.firstFace = 0;
        part.faceCount = uint16_t(own.size() / 3);
        part.firstVertex = 0;
        part.vertexCount = uint16_t(compound.vertexCount);
    }
}

// Fills a partition record from the kit's partition.
void EdgeFillRecord(m3dGEOM_PART_EXTRA& e, const objEDGE_PARTITION& p)
{
    // Starts from a fresh record so that nothing carried over from the source part survives. The
    // fields w2 and w3 keep their defaults here; CompressFaces fills them later and may raise v1.
    e = m3dGEOM_PART_EXTRA{};
    std::memcpy(e.x, p.header.bytes, 8);
    e.w0 = p.header.vertexCount;
    e.w1 = p.header.indexCount;
    e.v0 = p.header.reserved;
    e.v1 = p.scratchSize;
    e.v2 = p.vertexBytes;
}

// Turns each triangle's corners (winding kept) so that its first two are
// an edge the block codes from the triangle before, where it has one.
void EdgeTurnTriangles(uint32_t* idx, size_t triangles)
{
    // Triangles are turned in ascending order because the match is against the previous triangle
    // as already turned, which is what the encoder will see. After (0, 1, 2), the triangle (3, 2,
    // 1) becomes (2, 1, 3): its first two corners now run along the previous triangle's last edge
    // in reverse, and the block has to store just the 3.
    for (size_t t = 1; t < triangles; ++t) {
        const uint32_t* p = idx + 3 * (t - 1);
        uint32_t* c = idx + 3 * t;
        for (int r = 0; r < 3; ++r) {
            const uint32_t x = c[r], y = c[(r + 1) % 3], z = c[(r + 2) % 3];
            // These three tests are the same as codes 0, 1 and 2 in EncodeFaceBlock and must stay
            // in step with them. A pair missing here would leave triangles coded in full.
            if ((x == p[0] && y == p[2]) || (x == p[2] && y == p[1]) || (x == p[1] && y == p[0])) {
                c[0] = x, c[1] = y, c[2] = z;
                break;
            }
        }
    }
}

// How far ahead of the first triangle not yet placed (in vertex-cache
// order) a neighbour may be taken out of turn.
constexpr size_t kEdgeFollowWindow = 16;

// Reorders triangles in vertex-cache order so that, where it can, each
// follows one it shares an edge with (which the block then codes as one
// entry): the next triangle is the earliest unplaced neighbour across an
// edge of the last one, when it lies within kEdgeFollowWindow of the first
// unplaced triangle; else that first unplaced triangle. On a grid this
// leaves the cache's miss rate as it was and codes about 87 % of the
// triangles by an edge instead of 37 %.
void EdgeFollowNeighbours(std::vector<uint32_t>& idx, size_t vertexCount)
{
    const size_t triangles = idx.size() / 3;
    if (triangles < 3)
        return;
    // The directed edges leaving each vertex: (to, triangle), bucket by bucket.
    std::vector<uint32_t> first(vertexCount + 1, 0);
    // Counts the edges leaving each vertex, one slot further on, so that the running sum below
    // turns the counts into bucket starts. With two edges leaving vertex 0 and three leaving
    // vertex 1, first begins 0, 2, 5. Indices must be below vertexCount.
    for (uint32_t v : idx)
        ++first[v + 1];
    for (size_t v = 0; v < vertexCount; ++v)
        first[v + 1] += first[v];
    std::vector<std::pair<uint32_t, uint32_t>> leaving(idx.size());
    // A second copy of the bucket starts serves as the write positions, since first itself is
    // still needed for the searches.
    std::vector<uint32_t> fill(first.begin(), first.end() - 1);
    for (size_t t = 0; t < triangles; ++t)
        for (size_t k = 0; k < 3; ++k)
            leaving[fill[idx[3 * t + k]]++] = {idx[3 * t + (k + 1) % 3], uint32_t(t)};

    std::vector<uint8_t> placed(triangles, 0);
    std::vector<uint32_t> order;
    order.reserve(triangles);
    size_t firstFree = 0;
    uint32_t current = 0;
    placed[0] = 1;
    order.push_back(0);
    while (order.size() < triangles) {
        // Cannot run off the end: the outer loop continues while fewer than all triangles are
        // ordered, so an unplaced one remains. The position just moves forward, which keeps the
        // total cost of this scan linear.
        while (placed[firstFree])
            ++firstFree;
        // The triangle count stands for "no neighbour found", as it is above any valid index and
        // lets the search keep the smallest.
        size_t best = triangles;
        for (size_t k = 0; k < 3; ++k) {
            // A neighbour wound the same way holds the edge reversed: it
            // leaves the edge's end towards its start.
            const uint32_t from = idx[3 * current + (k + 1) % 3], to = idx[3 * current + k];
            for (uint32_t e = first[from]; e < first[from + 1]; ++e) {
                const uint32_t t = leaving[e].second;
                // With the first unplaced triangle at 40, a neighbour up to 56 is accepted and one
                // at 57 is not. The bound keeps the order close to the vertex-cache order while
                // still preferring shared edges.
                if (leaving[e].first == to && !placed[t] && t <= firstFree + kEdgeFollowWindow && t < best)
                    best = t;
            }
        }
        current = uint32_t(best < triangles ? best : firstFree);
        placed[current] = 1;
        order.push_back(current);
    }
    // Moves whole triangles and leaves their corner order alone; turning the corners is the next
    // step in EdgeMakePartition.
    std::vector<uint32_t> reordered(idx.size());
    for (size_t i = 0; i < triangles; ++i)
        for (size_t k = 0; k < 3; ++k)
            reordered[3 * i + k] = idx[3 * size_t(order[i]) + k];
    idx.swap(reordered);
}

// The kit's partition of some triangles (indices into `vertices`, the
// scene vertex of each): ordered, turned and numbered by first use.
void EdgeMakePartition(const std::vector<uint32_t>& idx, const std::vector<uint32_t>& vertices, uint32_t sourcePart,
                       uint8_t skinningMode, uint32_t bytesPerVertex, objEDGE_PARTITION& out)
{
    // The order of the steps matters. Following neighbours works from the cache order, turning
    // needs the final sequence of triangles, and numbering comes last because first use depends on
    // the final corner order.
    std::vector<uint32_t> ordered(idx.size());
    meshopt_optimizeVertexCache(ordered.data(), idx.data(), idx.size(), vertices.size());
    EdgeFollowNeighbours(ordered, vertices.size());
    EdgeTurnTriangles(ordered.data(), ordered.size() / 3);

    std::vector<uint32_t> number(vertices.size(), kEdgeNone);
    out = objEDGE_PARTITION{};
    out.indices.resize(ordered.size());
    for (size_t i = 0; i < ordered.size(); ++i) {
        // A vertex gets the next number when it first appears, so new vertices arrive as 0, 1, 2
        // and so on. The block encoder stores such arrivals as a single clear flag, and
        // CompressFaces refuses a part that breaks this order.
        uint32_t& n = number[ordered[i]];
        if (n == kEdgeNone) {
            n = uint32_t(out.vertices.size());
            out.vertices.push_back(vertices[ordered[i]]);
        }
        out.indices[i] = uint16_t(n);
    }
    out.header.bytes[0] = objEDGE_PART_PLAIN;
    out.header.bytes[1] = skinningMode;
    out.header.vertexCount = uint16_t(out.vertices.size());
    out.header.indexCount = uint16_t(out.indices.size());
    out.sourcePart = sourcePart;
    // Room for the plain 16-bit indices, rounded up to 16 bytes: 100 triangles are 300 indices or
    // 600 bytes, which gives 608.
    out.scratchSize = uint32_t(EdgeRoundUp(int32_t(out.indices.size()) * 2, 16));
    out.vertexBytes = uint32_t(out.vertices.size()) * bytesPerVertex;
}

// Decodes a compressed part into count absolute indices at dst (room for
// the part's index count). False when the block, its sizes or an index do
// not fit the part and the object.
bool EdgeDecodePart(const m3dOBJECT& o, const m3dGEOM_PART& part, uint16_t* dst)
{
    // The caller must have found the part compressed, so extra is not null here.
    const m3dGEOM_PART_EXTRA& e = *part.extra;
    const uint32_t indexCount = e.w1;
    // CompressFaces writes no block for a part without triangles, so there is nothing to decode.
    if (indexCount == 0)
        return true;
    const uint8_t* faces = static_cast<const uint8_t*>(o.GetStream(m3dSTREAM_FACES));
    // In a compressed part firstFace and faceCount count 6-byte units of the face stream, not
    // triangles. The ranges are tested before any block byte is read, and the vertex limit of
    // 0x10000 keeps the final indices within 16 bits.
    if (!faces || indexCount % 3 != 0 || int32_t(part.firstFace) + part.faceCount > o.faceCount ||
        int32_t(part.firstVertex) + part.vertexCount > std::min(o.vertexCount, 0x10000) || part.vertexCount <= e.w2)
        return false;
    const size_t blockBytes = size_t(part.faceCount) * 6;
    const uint8_t* block = faces + size_t(part.firstFace) * 6;
    // The working room comes from the block's own header, checked against
    // the part's data; the stored scratch sizes are not trusted.
    const size_t needed = objFaceBlockNeededBytes(indexCount, block, blockBytes);
    if (needed == 0)
        return false;
    // The buffer first holds the whole stored block, padding included, and then the decoded
    // indices, so it must fit the larger of the two.
    const size_t bytes = std::max(needed, blockBytes);
    // Blocks that need up to 2048 bytes are decoded on the stack, which spares an allocation per
    // part.
    uint16_t local[1024];
    std::vector<uint16_t> heap;
    uint16_t* work = local;
    if (bytes > sizeof(local)) {
        heap.resize((bytes + 1) / 2);
        work = heap.data();
    }
    // Decoding happens in place in the working copy, so the object's own face stream stays
    // unchanged even if the block turns out to be bad.
    std::memcpy(work, block, blockBytes);
    if (!objDecodeFaceBlock(indexCount, work, bytes, blockBytes, uint32_t(part.vertexCount - e.w2)))
        return false;
    // The block's indices are relative to the part and reduced by the stored bias, so both are
    // added back: bias 0 and first vertex 12 turn index 3 into 15.
    const uint32_t add = uint32_t(e.w2) + part.firstVertex;
    for (uint32_t i = 0; i < indexCount; ++i)
        dst[i] = uint16_t(work[i] + add);
    return true;
}

// Debug line after each face compression.
void EdgeReportCompression(double plain, double compressed)
{
    // The printed sizes are the running totals up to and including this object, not this object's
    // own sizes.
    gEdgeStats.plainBytes += plain;
    gEdgeStats.compressedBytes += compressed;
    gEdgeStats.savedBytes += plain - compressed;
    dbgPrint("[DBG] #%03d Compress faces %.2f kb -> %.2f kb (free %.2f Mb)\n", ++gEdgeCompressCalls,
             gEdgeStats.plainBytes / 1024.0, gEdgeStats.compressedBytes / 1024.0,
             gEdgeStats.savedBytes / (1024.0 * 1024.0));
}

// The scene's vertex layout: the position, then each present attribute in
// table order (normals, the five 4-vector sets, the five texture sets, the
// three colour sets), packed as floats one after another.
void EdgeLayAttributes(objEDGE_SCENE& s, bool hasNormals, const bool hasVec4[5], const bool hasTex[5],
                       const bool hasColor[3])
{
    // Offsets count floats, not bytes. Position, normal and one texture set lie at 0, 3 and 6 and
    // make 8 floats per vertex. The position stays out of outputAttributes, which is why Partition
    // starts its byte count at 12. The loops that fill or read vertices must follow the same order
    // of attributes, and the scene must be fresh because the counters are only added to.
    auto addAttribute = [&](uint32_t id, int32_t floats) {
        s.attributeIds[s.attributeCount] = id;
        s.attributeOffsets[s.attributeCount++] = uint16_t(s.floatsPerVertex);
        s.floatsPerVertex += uint32_t(floats);
        if (id != objEDGE_ATTR_POSITION)
            s.outputAttributes.push_back({id, uint8_t(floats), uint8_t(floats * 4)});
    };
    addAttribute(objEDGE_ATTR_POSITION, 3);
    if (hasNormals)
        addAttribute(objEDGE_ATTR_NORMAL, 3);
    for (int32_t k = 0; k < 5; ++k)
        if (hasVec4[k])
            addAttribute(objEDGE_ATTR_TANGENT0 + uint32_t(k), 4);
    for (int32_t k = 0; k < 5; ++k)
        if (hasTex[k])
            addAttribute(objEDGE_ATTR_TEXCOORD0 + uint32_t(k), 2);
    for (int32_t k = 0; k < 3; ++k)
        if (hasColor[k])
            addAttribute(objEDGE_ATTR_COLOR0 + uint32_t(k), 4);
}

}   // namespace

// Gives the attribute's offset in floats within a vertex, or -1 when the scene does not carry it.
int32_t objEDGE_SCENE::FindAttribute(uint32_t id) const
{
    for (int32_t i = 0; i < attributeCount; ++i)
        if (attributeIds[i] == id)
            return attributeOffsets[i];
    return -1;
}

// --- kit input ------------------------------------------------------------------------------------

bool objEDGE::BuildScene(const m3dOBJECT& o, objEDGE_SCENE& s)
{
    // A false return can leave the scene partly filled, so callers should use it on success only.
    s = objEDGE_SCENE{};
    if (o.faceCount <= 0 || o.vertexCount <= 0 || !o.GetStream(m3dSTREAM_FACES) || !o.GetStream(m3dSTREAM_POSITIONS))
        return false;

    // Triangles, and the part of each: the parts must cover the faces in order.
    s.triangleCount = uint32_t(o.faceCount);
    s.triangles.resize(size_t(o.faceCount) * 3);
    s.triangleParts.assign(size_t(o.faceCount), 0);
    for (int32_t f = 0; f < o.faceCount; ++f)
        for (int32_t c = 0; c < 3; ++c) {
            // Checking the range here lets later steps use the indices directly as positions in
            // their tables.
            const int32_t v = o.GetFaceVertexIndex(f, c);
            if (v < 0 || v >= o.vertexCount)
                return false;
            s.triangles[size_t(f) * 3 + size_t(c)] = uint32_t(v);
        }
    // Parts must follow one another without gaps and end at the last face. Over 16 faces, (first
    // 0, count 10) and (10, 6) pass, while (0, 5) followed by a part at 8 fails because 8 is not
    // 5. An object without parts keeps part 0 for all its triangles.
    if (const m3dGEOM_PARTS* parts = o.GetParts(); parts && parts->count > 0) {
        int32_t next = 0;
        for (int32_t p = 0; p < parts->count; ++p) {
            const m3dGEOM_PART* part = parts->items[p];
            if (!part || part->firstFace != next || next + part->faceCount > o.faceCount)
                return false;
            std::fill_n(s.triangleParts.begin() + next, part->faceCount, uint32_t(p));
            next += part->faceCount;
        }
        if (next != o.faceCount)
            return false;
    }

    // Vertices: the attributes present, in table order.
    const bool hasNormals = o.GetStream(m3dSTREAM_NORMALS) != nullptr;
    // The presence of the streams is settled once and used both for the layout and for filling the
    // vertices, so the two cannot disagree.
    bool hasVec4[5], hasTex[5], hasColor[3];
    for (int32_t k = 0; k < 5; ++k) {
        hasVec4[k] = o.GetStream(m3dSTREAM_VEC4_SET0 + k) != nullptr;
        hasTex[k] = o.GetStream(m3dSTREAM_TEXCOORD0 + k) != nullptr;
    }
    for (int32_t k = 0; k < 3; ++k)
        hasColor[k] = o.GetStream(m3dSTREAM_INT_SET0 + k) != nullptr;
    EdgeLayAttributes(s, hasNormals, hasVec4, hasTex, hasColor);

    s.vertexCount = uint32_t(o.vertexCount);
    s.vertices.reserve(size_t(s.vertexCount) * s.floatsPerVertex);
    for (int32_t v = 0; v < o.vertexCount; ++v) {
        // The locals start at zero and are appended whatever the getter does, so each vertex
        // contributes exactly floatsPerVertex floats.
        m3dV p{0, 0, 0};
        o.GetVertex(v, p);
        const float pos[3] = {p.x, p.y, p.z};
        EdgeAppendFloats(s.vertices, pos, 3);
        if (hasNormals) {
            m3dV n{0, 0, 0};
            o.GetNormal(v, n);
            const float nrm[3] = {n.x, n.y, n.z};
            EdgeAppendFloats(s.vertices, nrm, 3);
        }
        for (int32_t k = 0; k < 5; ++k)
            if (hasVec4[k]) {
                float q[4] = {0, 0, 0, 0};
                o.GetVec4(k, v, q);
                EdgeAppendFloats(s.vertices, q, 4);
            }
        for (int32_t k = 0; k < 5; ++k)
            if (hasTex[k]) {
                m3dV2 uv{0, 0};
                o.GetStreamElem(k, v, uv);
                const float t[2] = {uv.u, uv.v};
                EdgeAppendFloats(s.vertices, t, 2);
            }
        for (int32_t k = 0; k < 3; ++k)
            if (hasColor[k]) {
                // The channels become floats from 0 to 255, not 0 to 1, with the top byte last:
                // 0x80FF0010 gives 255, 0, 16, 128.
                const uint32_t c = o.GetIntSetValue(k, v);
                const float rgba[4] = {float((c >> 16) & 0xFF), float((c >> 8) & 0xFF), float(c & 0xFF),
                                       float(c >> 24)};
                EdgeAppendFloats(s.vertices, rgba, 4);
            }
    }

    // Skins: four influences per vertex, bones by their place in the sorted
    // bone list.
    const bool oneBone = (o.flags & m3dOBJ_SKIN_ALT) != 0;
    if ((o.flags & (m3dOBJ_SKIN | m3dOBJ_SKIN_ALT)) && o.GetStream(m3dSTREAM_INDICES)) {
        dsVECTOR<int32_t> bones;
        o.CollectBoneIndices(bones, -1, -1);
        // The list has to be sorted because the place of a bone is found by binary search and is
        // the index that gets stored.
        std::sort(bones.begin(), bones.end());
        s.skinIndices.resize(size_t(s.vertexCount) * 4);
        s.skinWeights.resize(size_t(s.vertexCount) * 4);
        for (int32_t v = 0; v < o.vertexCount; ++v)
            for (int32_t slot = 0; slot < 4; ++slot) {
                // A one-bone skin has no use for stored weights here: the first slot counts fully
                // and the other three not at all.
                const float weight = oneBone ? (slot == 0 ? 1.0f : 0.0f) : o.GetBoneWeight(v, slot);
                const int32_t bone = o.GetBoneIndex(v, slot);
                const int32_t* at = std::lower_bound(bones.begin(), bones.end(), bone);
                // With bones 3, 7 and 12, bone 7 becomes 1, while bone 8 is not in the list and
                // becomes 255. A slot whose weight is practically zero is then set to -1, whether
                // or not its bone was found.
                int32_t index = at != bones.end() && *at == bone ? int32_t(at - bones.begin()) : 255;
                if (std::fabs(weight) < 1e-6f)
                    index = -1;
                s.skinIndices[size_t(v) * 4 + size_t(slot)] = index;
                s.skinWeights[size_t(v) * 4 + size_t(slot)] = weight;
            }
    }
    return true;
}

// --- partitioning ---------------------------------------------------------------------------------

bool objEDGE::Partition(const objEDGE_SCENE& s, uint8_t skinningMode, std::vector<objEDGE_PARTITION>& out)
{
    out.clear();
    // The cut indexes its tables directly with these values, so mismatched sizes or an index past
    // the vertices ends it before any partition is made.
    if (s.triangles.size() != size_t(s.triangleCount) * 3 || s.triangleParts.size() != s.triangleCount)
        return false;
    for (uint32_t v : s.triangles)
        if (v >= s.vertexCount)
            return false;
    uint32_t bytesPerVertex = 12;
    for (const objEDGE_OUTPUT_ATTR& a : s.outputAttributes)
        bytesPerVertex += a.bytes;

    // This table spans the whole scene and is shared by the runs. A run restores just the entries
    // it used, so many small parts do not cost a full clear each.
    std::vector<uint32_t> local(s.vertexCount, kEdgeNone);   // scene vertex -> run vertex
    std::vector<uint32_t> runVertices, runIndices, ordered;
    // A vertex belongs to the partition being built when its stamp equals serial + 1. Raising
    // serial therefore empties the set at once, without touching the stamps.
    std::vector<uint32_t> stamp;   // run vertex -> partition serial + 1
    std::vector<uint32_t> cutIndices, cutVertices, cutLocal;
    uint32_t serial = 0;

    for (uint32_t t0 = 0; t0 < s.triangleCount;) {
        // One run of triangles of one part.
        uint32_t t1 = t0;
        // A partition never crosses from one part to another, since the cut works on one run at a
        // time. This lets a partition take over the properties of a single source part.
        while (t1 < s.triangleCount && s.triangleParts[t1] == s.triangleParts[t0])
            ++t1;
        runVertices.clear();
        runIndices.clear();
        for (uint32_t i = t0 * 3; i < t1 * 3; ++i) {
            // Numbers the run's vertices from 0 in order of appearance, so the cache optimiser
            // gets tables sized to the run and not to the scene.
            uint32_t& l = local[s.triangles[i]];
            if (l == kEdgeNone) {
                l = uint32_t(runVertices.size());
                runVertices.push_back(s.triangles[i]);
            }
            runIndices.push_back(l);
        }
        for (uint32_t v : runVertices)
            local[v] = kEdgeNone;
        ordered.resize(runIndices.size());
        meshopt_optimizeVertexCache(ordered.data(), runIndices.data(), runIndices.size(), runVertices.size());

        // Cut in cache order within the limits.
        stamp.assign(runVertices.size(), 0);
        // The stamps are reset to 0 for the new run while serial keeps counting; serial + 1 is at
        // least 1, so a reset stamp cannot match.
        cutLocal.assign(runVertices.size(), kEdgeNone);
        // Closes the current partition: run vertices are mapped back to scene vertices, the
        // partition is ordered and numbered, and the collected triangles are dropped. An empty
        // collection adds nothing, so calling it again does no harm.
        auto flush = [&]() {
            if (cutIndices.empty())
                return;
            for (uint32_t v : cutVertices)
                cutLocal[v] = kEdgeNone;
            std::vector<uint32_t> sceneVertices(cutVertices.size());
            for (size_t i = 0; i < cutVertices.size(); ++i)
                sceneVertices[i] = runVertices[cutVertices[i]];
            out.emplace_back();
            EdgeMakePartition(cutIndices, sceneVertices, s.triangleParts[t0], skinningMode, bytesPerVertex, out.back());
            cutIndices.clear();
            cutVertices.clear();
            ++serial;
        };
        for (size_t t = 0; t < ordered.size() / 3; ++t) {
            const uint32_t* tri = &ordered[t * 3];
            // Counts the vertices this triangle would add. A corner equal to an earlier corner of
            // the same triangle is counted once, so a triangle (5, 5, 9) adds at most two.
            int32_t fresh = 0;
            for (int c = 0; c < 3; ++c) {
                const bool repeat = (c > 0 && tri[c] == tri[0]) || (c > 1 && tri[c] == tri[1]);
                if (stamp[tri[c]] != serial + 1 && !repeat)
                    ++fresh;
            }
            // Both limits are tested before the triangle is added, so a triangle goes whole into
            // one partition. After a flush its corners carry old stamps, so the loop below enters
            // them all again in the new partition, including those shared with the last one.
            if (cutIndices.size() / 3 + 1 > size_t(objEDGE_MAX_PARTITION_TRIANGLES) ||
                cutVertices.size() + size_t(fresh) > size_t(objEDGE_MAX_PARTITION_VERTICES))
                flush();
            for (int c = 0; c < 3; ++c) {
                if (stamp[tri[c]] != serial + 1) {
                    stamp[tri[c]] = serial + 1;
                    cutLocal[tri[c]] = uint32_t(cutVertices.size());
                    cutVertices.push_back(tri[c]);
                }
                cutIndices.push_back(cutLocal[tri[c]]);
            }
        }
        // Closes the run's last partition before t0 moves on, because flush reads the part number
        // at t0 and the vertices of this run.
        flush();
        t0 = t1;
    }
    return true;
}

// --- block encoder --------------------------------------------------------------------------------

uint32_t objEDGE::EncodeFaceBlock(const uint16_t* indices, uint32_t indexCount, std::vector<uint8_t>& out)
{
    // Zero means failure and leaves out as it was. On success the result is the working room
    // needed to decode, not the size of the block; the caller gets the block's size from the
    // growth of out.
    if (!indices || indexCount == 0 || indexCount % 3 != 0)
        return 0;
    const uint32_t triangles = indexCount / 3;
    // Two bits per triangle, rounded up to bytes: 5 triangles take (10 + 7) / 8 = 2 bytes.
    std::vector<uint8_t> codes((size_t(triangles) * 2 + 7) / 8, 0);
    std::vector<uint16_t> stream;
    stream.reserve(indexCount);
    for (uint32_t t = 0; t < triangles; ++t) {
        const uint16_t* c = indices + 3 * size_t(t);
        // Code 3 stores the three corners in full. The first triangle keeps it, having none before
        // it; the other codes take two corners from the previous triangle and store the third.
        uint32_t code = 3;
        if (t > 0) {
            const uint16_t* p = c - 3;
            if (c[0] == p[0] && c[1] == p[2])
                code = 0;
            else if (c[0] == p[2] && c[1] == p[1])
                code = 1;
            else if (c[0] == p[1] && c[1] == p[0])
                code = 2;
        }
        // Four codes share a byte, the first in the top two bits. The triangles (0, 1, 2), (2, 1,
        // 3), (3, 1, 0) have codes 3, 1, 1, which makes the byte 0xD4.
        codes[t / 4] |= uint8_t(code << (6 - 2 * (t % 4)));
        if (code == 3)
            stream.insert(stream.end(), c, c + 3);
        else
            stream.push_back(c[2]);
    }

    // New vertices (the next number the decoder counts) cost a clear flag;
    // every other entry is a packed value.
    std::vector<uint8_t> flags((stream.size() + 7) / 8, 0);
    std::vector<uint16_t> values;
    uint32_t counter = 0;
    for (size_t k = 0; k < stream.size(); ++k) {
        // Those same triangles give the stream 0, 1, 2, 3, 0. The first four match the counter and
        // leave their flags clear; the last 0 does not match 4, so bit 0x08 is set and 0 joins the
        // packed values.
        if (stream[k] == counter) {
            ++counter;
        } else {
            flags[k / 8] |= uint8_t(0x80 >> (k % 8));
            values.push_back(stream[k]);
        }
    }
    // Both counts go into 16-bit header fields.
    if (values.size() > 0xFFFF || flags.size() > 0xFFFF)
        return 0;

    // Lane deltas (value i - value i-8) plus the bias B that makes the least
    // of them 0; W the bits of the largest.
    std::vector<int32_t> deltas(values.size());
    int32_t least = 0, most = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        // The first eight values have no partner and are taken against 0. From then on a value is
        // stored as the difference from the one eight places back.
        deltas[i] = int32_t(values[i]) - (i >= 8 ? int32_t(values[i - 8]) : 0);
        least = i == 0 ? deltas[i] : std::min(least, deltas[i]);
        most = i == 0 ? deltas[i] : std::max(most, deltas[i]);
    }
    // Deltas from -3 to 12 give bias 3, span 15 and width 4. With deltas from 5 to 9 the bias
    // wraps to 0xFFFB, and adding it in 16 bits still brings the least to 0.
    const uint16_t bias = uint16_t(-least);
    // Differences of 16-bit values can span more than 16 bits. The span is then capped, and 16-bit
    // fields still hold the biased deltas modulo 65536.
    const uint32_t span = uint32_t(most - least) > 0xFFFF ? 0xFFFF : uint32_t(most - least);
    uint32_t width = 1;
    while (width < 16 && (span >> width) != 0)
        ++width;

    // The block is appended, which lets CompressFaces collect the blocks of several parts in one
    // buffer.
    const size_t start = out.size();
    const size_t packedBytes = (values.size() * width + 7) / 8;
    // The new bytes must start at zero, since the packing below only sets bits and the header's
    // last byte is not written.
    out.resize(start + kEdgeFaceBlockHeader + flags.size() + codes.size() + packedBytes, 0);
    uint8_t* b = out.data() + start;
    const uint32_t p = uint32_t(values.size()), f = uint32_t(flags.size());
    b[0] = uint8_t(p >> 8), b[1] = uint8_t(p);
    b[2] = uint8_t(bias >> 8), b[3] = uint8_t(bias);
    b[4] = uint8_t(f >> 8), b[5] = uint8_t(f);
    b[6] = uint8_t(width);
    std::memcpy(b + kEdgeFaceBlockHeader, flags.data(), flags.size());
    std::memcpy(b + kEdgeFaceBlockHeader + flags.size(), codes.data(), codes.size());
    uint8_t* packed = b + kEdgeFaceBlockHeader + flags.size() + codes.size();
    for (size_t i = 0; i < values.size(); ++i) {
        // Fields are written from their highest bit down and may cross byte borders. With width 4,
        // value 1 fills the low half of the first byte; with width 5 it takes that byte's last
        // three bits and the next byte's first two.
        const uint32_t field = uint32_t(uint16_t(deltas[i] + int32_t(bias)));
        for (uint32_t bit = 0; bit < width; ++bit)
            if ((field >> (width - 1 - bit)) & 1) {
                const size_t at = i * width + bit;
                packed[at / 8] |= uint8_t(0x80 >> (at % 8));
            }
    }
    // Reads the finished block back through the decoder's own size check. A block it does not
    // accept is cut off again, so out holds complete blocks.
    const size_t needed = objFaceBlockNeededBytes(indexCount, b, out.size() - start);
    if (needed == 0 || needed > 0xFFFFFFFFu) {
        out.resize(start);
        return 0;
    }
    return uint32_t(needed);
}

// --- object operations ----------------------------------------------------------------------------

bool objEDGE::PartitionObject(m3dOBJECT* o)
{
    // True covers both success and nothing to do, as with the switch off. False means the object
    // does not qualify or could not be cut, and it is then left unchanged.
    if (!o || !gEdgePartitioning || o->faceCount <= 0 || (o->flags & m3dOBJ_HIDDEN_STATS))
        return true;
    const m3dGEOM_PARTS* parts = o->GetParts();
    // Makes a second call harmless: padded parts leave gaps between them, which BuildScene would
    // refuse.
    if (parts && parts->count > 0 && std::all_of(parts->items, parts->items + parts->count, EdgeHasRecord))
        return true;
    if (EdgeSharesData(*o) || o->GetStream(m3dSTREAM_RAW) || o->GetStream(m3dSTREAM_INTERLEAVED) ||
        o->HasAnyFlag64(m3dFMT_SECOND_PARTS))
        return false;

    objEDGE_SCENE scene;
    if (!BuildScene(*o, scene))
        return false;
    // Skinning mode 3 for a compound skin (one bone per vertex), 2 for other
    // skins, else 0.
    const bool compound = (o->flags & m3dOBJ_SKIN_ALT) && o->GetStream(m3dSTREAM_INDICES);
    const uint8_t mode = compound ? 3 : (o->IsSkinned() && o->GetStream(m3dSTREAM_INDICES) ? 2 : 0);
    std::vector<objEDGE_PARTITION> cut;
    if (!Partition(scene, mode, cut) || cut.empty() || cut.size() > 0xFFFF)
        return false;

    // Layout: non-final parts padded to 8 faces and 4 vertices.
    const size_t n = cut.size();
    // A part that is not the last, with 13 faces and 10 vertices, takes 16 face slots and 12
    // vertex slots, so the next one starts at face 16 and vertex 12.
    std::vector<int32_t> firstFace(n), firstVertex(n), paddedFaces(n), paddedVertices(n);
    int32_t totalFaces = 0, totalVertices = 0;
    for (size_t i = 0; i < n; ++i) {
        const bool last = i + 1 == n;
        const int32_t faces = int32_t(cut[i].indices.size() / 3);
        const int32_t verts = int32_t(cut[i].vertices.size());
        paddedFaces[i] = last ? faces : EdgeRoundUp(faces, 8);
        paddedVertices[i] = last ? verts : EdgeRoundUp(verts, 4);
        firstFace[i] = totalFaces;
        firstVertex[i] = totalVertices;
        totalFaces += paddedFaces[i];
        totalVertices += paddedVertices[i];
    }
    // Part ranges and indices are stored in 16 bits. This is the last refusal; from here on the
    // object is changed.
    if (totalFaces > 0xFFFF || totalVertices > 0xFFFF)
        return false;

    // A compound's bone objects get positions of their own before its
    // streams change; they become views of the rebuilt compound below.
    const std::vector<m3dOBJECT*> bones = compound ? EdgeCompoundBones(*o) : std::vector<m3dOBJECT*>();
    for (m3dOBJECT* bone : bones)
        bone->UnsharePositions();

    // The old streams, kept while the new ones are written.
    struct EDGE_STREAM_COPY {
        int32_t kind;
        int32_t size;
        std::vector<uint8_t> bytes;
    };
    // Copies are needed because resizing a stream gives up its old contents, while the new
    // vertices are gathered from all over the old ones.
    std::vector<EDGE_STREAM_COPY> copies;
    for (int32_t kind : kEdgeVertexStreams)
        if (const void* data = o->GetStream(kind)) {
            const int32_t size = o->GetStreamElementSize(kind);
            const uint8_t* b = static_cast<const uint8_t*>(data);
            copies.push_back({kind, size, std::vector<uint8_t>(b, b + size_t(o->vertexCount) * size_t(size))});
        }
    // The old table is cloned before NewParts replaces it, since the new parts still take their
    // properties from it.
    m3dGEOM_PARTS* oldParts = parts ? parts->Clone() : nullptr;
    const int32_t facesBefore = o->faceCount, verticesBefore = o->vertexCount;
    const int32_t partsBefore = parts ? parts->count : 1;

    // Parts with their records.
    m3dGEOM_PARTS* table = o->NewParts();
    table->Resize(int32_t(n));
    for (size_t i = 0; i < n; ++i) {
        m3dGEOM_PART& part = *table->items[i];
        const m3dGEOM_PART* source =
            oldParts && cut[i].sourcePart < oldParts->count ? oldParts->items[cut[i].sourcePart] : nullptr;
        // The source part is taken over first, so that the new ranges and record are written over
        // whatever came with it.
        if (source)
            part.Assign(*source);
        part.firstFace = uint16_t(firstFace[i]);
        part.firstVertex = uint16_t(firstVertex[i]);
        // The face count leaves the padding out while the vertex count takes it in. The record
        // holds the real vertex count, in w0.
        part.faceCount = uint16_t(cut[i].indices.size() / 3);
        part.vertexCount = uint16_t(paddedVertices[i]);
        EdgeFillRecord(part.Extra(), cut[i]);
    }
    delete oldParts;

    // Faces: indices past a partition's end repeat its last index.
    o->ClearFormatFlags(m3dFMT_FACES32);
    o->ResizeFaces(totalFaces);
    uint16_t* faces = static_cast<uint16_t*>(o->GetStream(m3dSTREAM_FACES));
    for (size_t i = 0; i < n; ++i) {
        const std::vector<uint16_t>& idx = cut[i].indices;
        uint16_t* dst = faces + size_t(firstFace[i]) * 3;
        const uint16_t base = uint16_t(firstVertex[i]);
        // Adding the base turns partition numbers into object-wide ones. With 13 faces in 16
        // slots, positions 39 to 47 repeat the last index and form three triangles of no area,
        // which EdgeBindBoneObject knows to skip.
        for (size_t k = 0; k < size_t(paddedFaces[i]) * 3; ++k)
            dst[k] = uint16_t((k < idx.size() ? idx[k] : idx.back()) + base);
    }

    // Vertex streams: vertex i of a partition from its vertex min(i, last).
    std::vector<uint32_t> from(static_cast<size_t>(totalVertices));
    for (size_t i = 0; i < n; ++i) {
        const std::vector<uint32_t>& verts = cut[i].vertices;
        // With 10 vertices in 12 slots, the last two slots repeat vertex 9, so the padding holds
        // valid data in each stream.
        for (int32_t v = 0; v < paddedVertices[i]; ++v)
            from[size_t(firstVertex[i] + v)] = verts[std::min(size_t(v), verts.size() - 1)];
    }
    for (const EDGE_STREAM_COPY& c : copies) {
        o->ResizeStream(c.kind, totalVertices);
        EdgeGather(static_cast<uint8_t*>(o->GetStream(c.kind)), c.bytes.data(), from.data(), from.size(),
                   size_t(c.size));
    }
    if (mode != 0)
        o->UpdatePartPalettes();
    // Comes last because the bone objects take their triangles from the new faces and then share
    // the new vertex streams.
    for (m3dOBJECT* bone : bones)
        EdgeBindBoneObject(*o, *bone);

    gEdgeStats.partitions[0] += partsBefore;
    gEdgeStats.partitions[1] += int64_t(n);
    gEdgeStats.faces[0] += facesBefore;
    gEdgeStats.faces[1] += totalFaces;
    gEdgeStats.vertices[0] += verticesBefore;
    gEdgeStats.vertices[1] += totalVertices;
    dbgPrint("Obj: %s, nSplit=(%d : %d), nFace=(%d : %d), nVert=(%d : %d)\n", o->GetName(), partsBefore, int32_t(n),
             facesBefore, totalFaces, verticesBefore, totalVertices);
    return true;
}

// Replaces the faces of a partitioned object with one block per part. True also means there was
// nothing to do, as when no part has a record or the faces are already packed. False is returned
// before the object is touched.
bool objEDGE::CompressFaces(m3dOBJECT* o)
{
    if (!o || o->faceCount <= 0 || (o->flags & m3dOBJ_HIDDEN_STATS) || o->HasAnyFlag64(m3dFMT_SECOND_PARTS) ||
        dsTestNameAgainstString(o->properties, "export_no_face_compression", false))
        return true;
    const m3dGEOM_PARTS* parts = o->GetParts();
    if (!parts || !std::any_of(parts->items, parts->items + parts->count, EdgeHasRecord))
        return true;
    const uint16_t* faces = static_cast<const uint16_t*>(o->GetStream(m3dSTREAM_FACES));
    if (EdgeSharesData(*o) || o->HasAnyFlag64(m3dFMT_FACES32) || !faces)
        return false;

    // Check and compress every part before anything changes.
    struct EDGE_PART_BLOCK {
        // Where the part's block lies in the shared buffer and how long it is; zero bytes mean a
        // part without triangles.
        size_t at = 0, bytes = 0;
        uint32_t scratch = 0;
        uint16_t bias = 0, indexCount = 0, vertexCount = 0;
    };
    std::vector<EDGE_PART_BLOCK> blocks(parts->count);
    std::vector<uint8_t> data;
    std::vector<uint16_t> rel;
    std::vector<uint8_t> seen;
    for (int32_t p = 0; p < parts->count; ++p) {
        const m3dGEOM_PART* part = parts->items[p];
        if (!EdgeHasRecord(part) || int32_t(part->firstFace) + part->faceCount > o->faceCount)
            return false;
        // The index count is kept in 16 bits, which allows at most 21845 triangles in a part.
        if (int32_t(part->faceCount) * 3 > 0xFFFF)
            return false;
        EDGE_PART_BLOCK& b = blocks[size_t(p)];
        b.indexCount = uint16_t(part->faceCount * 3);
        // The record follows the part where the two disagree.
        b.vertexCount = part->extra->w0;
        if (part->extra->w1 != b.indexCount || part->vertexCount < part->extra->w0)
            b.vertexCount = part->vertexCount;
        // Works on a copy, since the indices are made relative to the part while the object must
        // stay intact until the last part has passed.
        rel.assign(faces + size_t(part->firstFace) * 3, faces + (size_t(part->firstFace) + part->faceCount) * 3);
        seen.assign(part->vertexCount, 0);
        uint32_t next = 0;
        uint16_t least = 0xFFFF;
        for (size_t i = 0; i < rel.size(); ++i) {
            const int32_t v = int32_t(rel[i]) - part->firstVertex;
            if (v < 0 || v >= part->vertexCount)
                return false;
            rel[i] = uint16_t(v);
            least = std::min(least, rel[i]);
            if (!seen[size_t(v)]) {
                // Vertices must come in first-use order: 0, 1, 2, ...
                if (uint32_t(v) != next)
                    return false;
                seen[size_t(v)] = 1;
                ++next;
            }
        }
        // Triangles with a repeated corner are refused. Padding is not affected, because it lies
        // beyond the part's face count and is not read here.
        for (size_t i = 0; i < rel.size(); i += 3)
            if (rel[i] == rel[i + 1] || rel[i] == rel[i + 2] || rel[i + 1] == rel[i + 2])
                return false;
        if (rel.empty())
            continue;
        b.bias = least;
        if (least != 0)
            for (uint16_t& v : rel)
                v = uint16_t(v - least);
        b.at = data.size();
        b.scratch = EncodeFaceBlock(rel.data(), uint32_t(rel.size()), data);
        // The stored room has 64 bytes added and must still fit the 16-bit field w3.
        if (b.scratch == 0 || b.scratch + 64 > 0xFFFF)
            return false;
        b.bytes = data.size() - b.at;
    }

    // The blocks in 6-byte units, non-final ones padded to 8 units.
    std::vector<int32_t> first(blocks.size()), units(blocks.size());
    int32_t total = 0;
    for (size_t p = 0; p < blocks.size(); ++p) {
        // One unit is the size of a plain face, three 16-bit indices. A block of 100 bytes takes
        // 17 units, and 24 when another part follows.
        units[p] = int32_t((blocks[p].bytes + 5) / 6);
        if (p + 1 < blocks.size())
            units[p] = EdgeRoundUp(units[p], 8);
        first[p] = total;
        total += units[p];
    }
    if (total > 0xFFFF)
        return false;
    std::vector<uint8_t> packed(size_t(total) * 6, 0);
    for (size_t p = 0; p < blocks.size(); ++p)
        if (blocks[p].bytes)
            std::memcpy(packed.data() + size_t(first[p]) * 6, data.data() + blocks[p].at, blocks[p].bytes);

    // Taken now because faceCount changes meaning with the resize below.
    const double plainBytes = double(o->faceCount) * 6;
    o->UnshareFaceGroups();
    // The table is fetched again after unsharing, which may have given the object a table of its
    // own.
    m3dGEOM_PARTS* own = o->GetParts();
    for (size_t p = 0; p < blocks.size(); ++p) {
        m3dGEOM_PART& part = *own->items[p];
        m3dGEOM_PART_EXTRA& e = *part.extra;
        const EDGE_PART_BLOCK& b = blocks[p];
        // From here on the part's face range counts 6-byte units. The real number of triangles is
        // w1 / 3, which is what ExpandFaces and DecompressFaces use.
        part.firstFace = uint16_t(first[p]);
        part.faceCount = uint16_t(units[p]);
        e.x[0] = uint8_t((e.x[0] & 0x0F) | objEDGE_PART_COMPRESSED);
        e.w0 = b.vertexCount;
        e.w1 = b.indexCount;
        e.w2 = b.bias;
        e.w3 = uint16_t(b.scratch + 64);
        // Raised but not lowered, so the scratch size still covers the plain indices where they
        // need more.
        e.v1 = std::max(e.v1, b.scratch + 64 + 2048);
    }
    o->ResizeFaces(total);
    if (total > 0)
        std::memcpy(o->GetStream(m3dSTREAM_FACES), packed.data(), packed.size());
    // This flag tells ExpandFaces to read the faces as blocks and stops PartitionObject and
    // CompressFaces from working on them again.
    o->SetFormatFlags(m3dFMT_SECOND_PARTS);
    EdgeReportCompression(plainBytes, double(total) * 6);
    return true;
}

// Brings back plain 16-bit faces. The padding between parts returns as triangles of no area, so
// the face count can be above the sum of the parts' counts.
bool objEDGE::DecompressFaces(m3dOBJECT* o)
{
    if (!o || o->faceCount <= 0 || (o->flags & m3dOBJ_HIDDEN_STATS))
        return true;
    const m3dGEOM_PARTS* parts = o->GetParts();
    if (!parts || !std::any_of(parts->items, parts->items + parts->count, EdgeIsCompressed))
        return true;
    const int32_t capacity = PlainFaceSize(o);
    std::vector<uint16_t> plain(size_t(capacity) * 3);
    // Everything is decoded into a separate buffer first; if one part fails, the object keeps its
    // packed faces.
    if (ExpandFaces(o, plain.data(), capacity) < 0)
        return false;

    o->UnshareFaceGroups();
    m3dGEOM_PARTS* own = o->GetParts();
    int32_t total = 0;
    for (int32_t p = 0; p < own->count; ++p) {
        m3dGEOM_PART& part = *own->items[p];
        // This layout must follow the same rule as ExpandFaces, real triangles rounded up to 8
        // except for the last part, or the ranges would not match the data in the buffer.
        const int32_t triangles = EdgeIsCompressed(&part) ? part.extra->w1 / 3 : part.faceCount;
        part.firstFace = uint16_t(total);
        part.faceCount = uint16_t(triangles);
        if (part.extra)
            part.extra->x[0] = uint8_t((part.extra->x[0] & 0x0F) | objEDGE_PART_PLAIN);
        total += p + 1 < own->count ? EdgeRoundUp(triangles, 8) : triangles;
    }
    o->ClearFormatFlags(m3dFMT_SECOND_PARTS);
    o->ResizeFaces(total);
    if (total > 0)
        std::memcpy(o->GetStream(m3dSTREAM_FACES), plain.data(), size_t(total) * 6);
    return true;
}

// Writes plain 16-bit indices and returns the number of faces including padding, 0 for an object
// without faces, or -1 on failure. After a failure the earlier parts may already be in out.
// PlainFaceSize gives a capacity to use.
int32_t objEDGE::ExpandFaces(const m3dOBJECT* o, uint16_t* out, int32_t capacity)
{
    if (!o || o->faceCount <= 0)
        return 0;
    if (!out || capacity < 0)
        return -1;
    const m3dGEOM_PARTS* parts = o->GetParts();
    // Without packed faces the indices are read one by one, so 32-bit faces work too as long as
    // their values fit in 16 bits.
    if (!o->HasAnyFlag64(m3dFMT_SECOND_PARTS) || !parts) {
        if (o->faceCount > capacity)
            return -1;
        for (int32_t f = 0; f < o->faceCount; ++f)
            for (int32_t c = 0; c < 3; ++c) {
                const int32_t v = o->GetFaceVertexIndex(f, c);
                if (v < 0 || v > 0xFFFF)
                    return -1;
                out[size_t(f) * 3 + size_t(c)] = uint16_t(v);
            }
        return o->faceCount;
    }

    const uint16_t* faces = static_cast<const uint16_t*>(o->GetStream(m3dSTREAM_FACES));
    if (!faces)
        return -1;
    int32_t total = 0;
    for (int32_t p = 0; p < parts->count; ++p) {
        const m3dGEOM_PART* part = parts->items[p];
        if (!part)
            return -1;
        const bool compressed = EdgeIsCompressed(part);
        const int32_t triangles = compressed ? part->extra->w1 / 3 : part->faceCount;
        const int32_t padded = p + 1 < parts->count ? EdgeRoundUp(triangles, 8) : triangles;
        // The padded size is tested before the part is written, so neither the indices nor the
        // padding can pass the end of out.
        if (total + padded > capacity)
            return -1;
        uint16_t* dst = out + size_t(total) * 3;
        if (compressed) {
            if (!EdgeDecodePart(*o, *part, dst))
                return -1;
        } else {
            if (int32_t(part->firstFace) + part->faceCount > o->faceCount)
                return -1;
            std::memcpy(dst, faces + size_t(part->firstFace) * 3, size_t(triangles) * 6);
        }
        // Fills the gap with the part's first vertex, giving triangles of no area: 13 triangles in
        // 16 slots leave three of them.
        for (int32_t k = triangles * 3; k < padded * 3; ++k)
            dst[k] = part->firstVertex;
        total += padded;
    }
    return total;
}

// The sum is rounded after the last part as well, so parts of 13 and 5 triangles give 16 and then
// 24, where ExpandFaces writes 21. The object's own count takes over when it is larger or there
// are no parts.
int32_t objEDGE::PlainFaceSize(const m3dOBJECT* o)
{
    if (!o)
        return 0;
    int32_t sum = 0;
    if (const m3dGEOM_PARTS* parts = o->GetParts())
        for (int32_t p = 0; p < parts->count; ++p)
            if (const m3dGEOM_PART* part = parts->items[p])
                sum = EdgeRoundUp(sum + (part->extra ? part->extra->w1 / 3 : part->faceCount), 8);
    return std::max(o->faceCount, sum);
}

// --- export meshes --------------------------------------------------------------------------------

bool objEDGE::SubdivideMesh(const objGEOM_ACCUM& mesh, dsVECTOR<m3dOBJECT*>& out)
{
    const int32_t vertexCount = mesh.positions.Count();
    // Indices left over after the last full triangle are ignored.
    const int32_t faceCount = mesh.indices.Count() / 3;
    if (vertexCount <= 0 || faceCount <= 0)
        return false;

    // The kit's input from the mesh's arrays.
    objEDGE_SCENE s;
    s.triangleCount = uint32_t(faceCount);
    s.triangles.resize(size_t(faceCount) * 3);
    // All triangles share part 0, so Partition sees a single run and cuts it by the limits alone.
    s.triangleParts.assign(size_t(faceCount), 0);
    for (size_t i = 0; i < s.triangles.size(); ++i) {
        const int32_t v = mesh.indices[int32_t(i)];
        if (v < 0 || v >= vertexCount)
            return false;
        s.triangles[i] = uint32_t(v);
    }
    s.vertexCount = uint32_t(vertexCount);
    // A channel counts as present when it has exactly one entry per vertex. An empty or incomplete
    // one is left out of the layout, so the loop below cannot read past its end.
    const bool hasNormals = mesh.normals.Count() == vertexCount;
    bool hasVec4[5], hasTex[5], hasColor[3];
    for (int32_t k = 0; k < 5; ++k) {
        hasVec4[k] = mesh.vec4Channels[k].Count() == vertexCount;
        hasTex[k] = mesh.uvSets[k].Count() == vertexCount;
    }
    for (int32_t k = 0; k < 3; ++k)
        hasColor[k] = mesh.colorChannels[k].Count() == vertexCount;
    EdgeLayAttributes(s, hasNormals, hasVec4, hasTex, hasColor);
    s.vertices.reserve(size_t(vertexCount) * s.floatsPerVertex);
    for (int32_t v = 0; v < vertexCount; ++v) {
        const m3dV& p = mesh.positions[v];
        const float pos[3] = {p.x, p.y, p.z};
        EdgeAppendFloats(s.vertices, pos, 3);
        if (hasNormals) {
            const m3dV& nv = mesh.normals[v];
            const float nrm[3] = {nv.x, nv.y, nv.z};
            EdgeAppendFloats(s.vertices, nrm, 3);
        }
        for (int32_t k = 0; k < 5; ++k)
            if (hasVec4[k])
                EdgeAppendFloats(s.vertices, mesh.vec4Channels[k][v].v, 4);
        for (int32_t k = 0; k < 5; ++k)
            if (hasTex[k]) {
                const float t[2] = {mesh.uvSets[k][v].u, mesh.uvSets[k][v].v};
                EdgeAppendFloats(s.vertices, t, 2);
            }
        for (int32_t k = 0; k < 3; ++k)
            if (hasColor[k]) {
                const uint32_t c = mesh.colorChannels[k][v];
                const float rgba[4] = {float((c >> 16) & 0xFF), float((c >> 8) & 0xFF), float(c & 0xFF),
                                       float(c >> 24)};
                EdgeAppendFloats(s.vertices, rgba, 4);
            }
    }

    std::vector<objEDGE_PARTITION> cut;
    if (!Partition(s, 0, cut))
        return false;
    dbgPrint("Subdividing %d faces...\n", faceCount);
    const m3dOBJECT* source = mesh.lastSource;
    // The first material, if there is one, goes to all the objects made here.
    const m3dGEOM_PART* material = mesh.materials && mesh.materials->count > 0 ? mesh.materials->items[0] : nullptr;
    for (size_t i = 0; i < cut.size(); ++i) {
        const objEDGE_PARTITION& pt = cut[i];
        const int32_t nv = int32_t(pt.vertices.size());
        const int32_t nf = int32_t(pt.indices.size() / 3);
        m3dOBJECT* o = m3dOBJECT::Create();
        o->CreateGeometry();
        if (source) {
            o->properties = source->properties;
            o->params = source->params;
            // The new object has streams of its own and receives no skin data, so the flags for
            // lending and skinning must not come along.
            o->flags = source->flags & ~(m3dOBJ_LENDS | m3dOBJ_SKIN | m3dOBJ_SKIN_ALT);
            o->flags64[0] = source->flags64[0];
            o->flags64[1] = source->flags64[1];
        }
        o->ResizePositions(nv);
        if (hasNormals)
            o->ResizeNormals(nv);
        for (int32_t k = 0; k < 5; ++k) {
            if (hasVec4[k])
                o->ResizeVec4Set(k, nv);
            if (hasTex[k])
                o->ResizeTexCoordSet(k, nv);
        }
        for (int32_t k = 0; k < 3; ++k)
            if (hasColor[k])
                o->ResizeIntSet(k, nv);
        for (int32_t v = 0; v < nv; ++v) {
            // The partition stores scene vertex numbers, which lead to the vertex's floats. The
            // cursor then moves over them in the order set by EdgeLayAttributes.
            const float* f = s.vertices.data() + size_t(pt.vertices[size_t(v)]) * s.floatsPerVertex;
            int32_t at = 0;
            o->SetVertex(v, m3dV{f[0], f[1], f[2]});
            at += 3;
            if (hasNormals) {
                o->SetNormal(v, m3dV{f[at], f[at + 1], f[at + 2]});
                at += 3;
            }
            for (int32_t k = 0; k < 5; ++k)
                if (hasVec4[k]) {
                    o->SetVec4(k, v, f + at);
                    at += 4;
                }
            for (int32_t k = 0; k < 5; ++k)
                if (hasTex[k]) {
                    o->SetTexCoord(k, v, m3dV2{f[at], f[at + 1]});
                    at += 2;
                }
            for (int32_t k = 0; k < 3; ++k)
                if (hasColor[k]) {
                    // Reverses the split made above. The floats are whole numbers from 0 to 255,
                    // so 255, 0, 16, 128 gives back 0x80FF0010 exactly.
                    const uint32_t c = uint32_t(f[at + 3]) << 24 | uint32_t(f[at]) << 16 | uint32_t(f[at + 1]) << 8 |
                                       uint32_t(f[at + 2]);
                    o->SetIntSetValue(k, v, c);
                    at += 4;
                }
        }
        o->ResizeFaces(nf);
        // The indices need no base and no padding here, as the object holds this one partition and
        // starts at vertex 0.
        std::memcpy(o->GetStream(m3dSTREAM_FACES), pt.indices.data(), pt.indices.size() * 2);
        m3dGEOM_PARTS* table = o->NewParts();
        table->Resize(1);
        m3dGEOM_PART& part = *table->items[0];
        if (material)
            part.Assign(*material);
        part.firstFace = 0;
        part.faceCount = uint16_t(nf);
        part.firstVertex = 0;
        part.vertexCount = uint16_t(nv);
        EdgeFillRecord(part.Extra(), pt);
        o->ComputeLocalBox(nullptr);
        dbgPrint("    [%2d] faces[%5d:%5d] verts[%5d:%5d] (%s)\n", int32_t(i), nf, objEDGE_MAX_PARTITION_TRIANGLES, nv,
                 objEDGE_MAX_PARTITION_VERTICES, o->GetName());
        // The objects are handed over through out and are not released here.
        out.Push(o);
    }
    return true;
}

// Returns a reference to the live totals, so later operations and ResetStats show through it.
const objEDGE_STATS& objEDGE::GetStats() { return gEdgeStats; }

void objEDGE::ResetStats()
{
    gEdgeStats = objEDGE_STATS{};
    gEdgeCompressCalls = 0;
}

bool objGetEdgePartitioning() { return gEdgePartitioning; }

// Returns the former setting so that a caller can put it back afterwards. Objects already
// partitioned are not affected, since compression goes by their records.
bool objSetEdgePartitioning(bool on)
{
    const bool previous = gEdgePartitioning;
    gEdgePartitioning = on;
    return previous;
}

// Connects partitioning and face compression to the object library. It does not turn partitioning
// on; that takes objSetEdgePartitioning. The results are dropped, so an object that is refused
// simply stays as it was.
void objInstallEdgeProcessing()
{
    objSetGeometryFinishHook([](m3dOBJECT* o) { objEDGE::PartitionObject(o); });
    objSetFaceCompressor([](m3dOBJECT* o) { objEDGE::CompressFaces(o); });
}
