/*
 * Counts the bytes and elements that object trees hold and measures the data of a single node.
 * AddTree walks a tree and hands its nodes to AddNode, which sorts a node's sizes into borrowed
 * and owned rows by its borrow flags and then rebuilds the totals; Add merges two records. The
 * GetDataSize methods are a separate path that reuses the size constants: the node adds its name
 * and properties to what its geometry holder reports, and the holder leaves out streams lying
 * inside the source node's.
 */
#include "engine/obj/obj_mem_stats.h"

#include <cstring>

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"

namespace {

// Fixed figures rather than sizeof values, so a change to a struct does not move the statistics.
// The walk charges 248 for a geometry holder, while m3dOBJ_GEOM::GetDataSize charges 72, plus 8
// for a descriptor the node owns.
constexpr int32_t kNodeRecord = 96;
constexpr int32_t kGeometryRecord = 248;
constexpr int32_t kGroupRecord = 68;
constexpr int32_t kGroupList = 8;
constexpr int32_t kGroupBlock = 40;
constexpr int32_t kFaceBytes = 6;
constexpr int32_t kHolderRecord = 72;
constexpr int32_t kDescRecord = 8;

int32_t PositionBytes(uint64_t format)
{
    // The second flag matters only together with the first; alone it still gives 12 bytes, three
    // floats. For 100 vertices the results are 1200, 600 or 800 bytes.
    if (!(format & m3dFMT_QUANT_POSITIONS))
        return 12;
    return (format & m3dFMT_QUANT_POSITIONS4) ? 8 : 6;
}

// Adds bytes to the borrowed row or the owned row after it.
void AddSplit(objMEM_STATS& stats, int32_t borrowedRow, bool borrowed, int32_t bytes)
{
    // Relies on the enum placing the owned row right after its borrowed one: 500 bytes given for
    // FACES_BORROWED go to row 14 when borrowed, to row 15 when owned.
    stats.counters[borrowed ? borrowedRow : borrowedRow + 1] += bytes;
}

void Totals(objMEM_STATS& s)
{
    // The totals are assigned, not added to, so running this after every node counts nothing
    // twice. ALL_BORROWED and ALL_OWNED read rows 26 to 29 and must come last.
    int32_t* c = s.counters;
    c[objMEM_STATS::BOOKKEEPING_BORROWED] = c[5] + c[10];
    c[objMEM_STATS::BOOKKEEPING_OWNED] = c[4] + c[6] + c[7] + c[8] + c[9] + c[11] + c[12] + c[13];
    c[objMEM_STATS::STREAMS_BORROWED] = c[14] + c[16] + c[18] + c[20] + c[22] + c[24];
    c[objMEM_STATS::STREAMS_OWNED] = c[15] + c[17] + c[19] + c[21] + c[23] + c[25];
    c[objMEM_STATS::ALL_BORROWED] = c[26] + c[28];
    c[objMEM_STATS::ALL_OWNED] = c[27] + c[29];
}

// Whether the node's stream of a kind is borrowed and lies wholly inside
// its source's stream of that kind (then the source counts it).
bool InsideSource(const m3dOBJECT& node, int32_t kind, int32_t elementBytes)
{
    const m3dOBJECT* source = node.geom ? node.geom->source : nullptr;
    if (!source || !(node.borrowFlags & m3dOBJECT::GetStreamBorrowBit(kind)))
        return false;
    const auto* start = static_cast<const uint8_t*>(node.GetStream(kind));
    const auto* sourceStart = static_cast<const uint8_t*>(source->GetStream(kind));
    if (!start || !sourceStart)
        return false;
    // Byte offsets, negative when the stream starts before the source's. With 12-byte elements,
    // 100 source vertices and 10 here, offset 1080 ends at 1200 and is inside; 1092 ends at 1212
    // and is not.
    const int64_t offset = start - sourceStart;
    const int64_t end = offset + int64_t(elementBytes) * node.vertexCount;
    return offset >= 0 && end <= int64_t(elementBytes) * source->vertexCount;
}

}   // namespace

void objMEM_STATS::AddNode(const m3dOBJECT& node, objMEM_STATS& stats)
{
    int32_t* c = stats.counters;
    ++c[NODES];
    c[NODE_RECORDS] += kNodeRecord;
    if (node.name)
        AddSplit(stats, NAMES_BORROWED, (node.borrowFlags & m3dBORROW_NAME) != 0, int32_t(std::strlen(node.name)));
    const m3dGEOM_DESC* d = node.GetDesc();
    // The totals follow every node, not only those with geometry: a tree
    // ending in nodes without geometry would report stale totals.
    if (!node.geom) {
        Totals(stats);
        return;
    }
    if (node.faceCount > 0)
        ++c[NODES_WITH_FACES];
    c[GEOMETRY_RECORDS] += kGeometryRecord;
    if (node.geom->cloneHook)
        c[HOOK_SIZES] += node.geom->cloneHook->GetDataSize();
    if (d) {
        const uint64_t b = node.borrowFlags;
        const int32_t n = node.vertexCount;
        if (d->parts)
            AddSplit(stats, GROUPS_BORROWED, (b & m3dBORROW_PARTS) != 0, kGroupRecord * d->parts->count + kGroupList);
        if (d->faces) {
            c[FACES] += node.faceCount;
            // A borrowed buffer is still charged in full, in the borrowed row; unlike GetDataSize,
            // the walk does not look at where it lies in the source.
            AddSplit(stats, FACES_BORROWED, (b & m3dBORROW_FACES) != 0, kFaceBytes * node.faceCount);
        }
        if (d->positions) {
            c[VERTICES] += n;
            AddSplit(stats, POSITIONS_BORROWED, (b & m3dBORROW_POSITIONS) != 0, n * PositionBytes(d->format));
        }
        // The borrow and packed flags of set i are those of set 0 shifted left by i, so the flags
        // must stay consecutive. The same holds for the two loops below.
        for (int32_t i = 0; i < 5; ++i)
            if (d->texCoords[i])
                AddSplit(stats, TEXCOORDS_BORROWED, (b & (m3dBORROW_TEXCOORD0 << i)) != 0,
                         n * ((d->format & (m3dFMT_PACKED_TEXCOORD0 << i)) ? 4 : 8));
        for (int32_t i = 0; i < 3; ++i)
            if (d->intSets[i])
                AddSplit(stats, INT_SETS_BORROWED, (b & (m3dBORROW_INT_SET0 << i)) != 0, n * 4);
        if (d->normals)
            AddSplit(stats, NORMALS_BORROWED, (b & m3dBORROW_NORMALS) != 0,
                     n * ((d->format & m3dFMT_PACKED_NORMALS) ? 4 : 12));
        for (int32_t i = 0; i < 5; ++i)
            if (d->vec4Sets[i])
                AddSplit(stats, VEC4_SETS_BORROWED, (b & (m3dBORROW_VEC4_SET0 << i)) != 0,
                         n * ((d->format & (m3dFMT_PACKED_VEC4_SET0 << i)) ? 4 : 16));
    }
    Totals(stats);
}

bool objMEM_STATS::AddTree(m3dOBJECT* root, objMEM_STATS& stats)
{
    m3dOBJECT::Walk(root, [&stats](const m3dOBJECT* node) {
        AddNode(*node, stats);
        return true;
    });
    return true;
}

void objMEM_STATS::Add(objMEM_STATS& stats, const objMEM_STATS& other)
{
    // The total rows are added too. They stay right because they are plain sums of the other rows,
    // provided both records had current totals.
    for (int32_t i = 0; i < COUNT; ++i)
        stats.counters[i] += other.counters[i];
}

// --- the data size of one node ----------------------------------------------------------

int32_t m3dGEOM_DESC::GetFaceGroupSize() const
{
    if (!parts)
        return 0;
    int32_t size = kGroupRecord * parts->count + kGroupList;
    // The first group stands for all: if it has an extra block, one is counted for every group.
    // Three such groups give 3 * 68 + 8 + 3 * 40 = 332 bytes.
    if (parts->count > 0 && parts->items[0] && parts->items[0]->extra)
        size += kGroupBlock * parts->count;
    return size;
}

int32_t m3dOBJ_GEOM::GetDataSize(const m3dOBJECT& node) const
{
    int32_t size = kHolderRecord + (cloneHook ? cloneHook->GetDataSize() : 0);
    // With a borrowed descriptor only the holder and its hook are counted, as everything below
    // hangs off the descriptor.
    if ((node.borrowFlags & m3dBORROW_DESC) || !desc)
        return size;
    size += kDescRecord;
    if (desc->parts && !(node.borrowFlags & m3dBORROW_PARTS))
        size += desc->GetFaceGroupSize();
    // The borrow bit alone does not leave the faces out: they must also start where the source's
    // do. Borrowed faces that start further in are counted.
    const bool facesAreTheSources =
        (node.borrowFlags & m3dBORROW_FACES) && source && desc->faces == source->GetStream(m3dSTREAM_FACES);
    if (desc->faces && !facesAreTheSources)
        size += kFaceBytes * node.faceCount;

    // Per-vertex bytes of the streams that are not the source's.
    const uint64_t word = uint64_t(words[0]) | (uint64_t(words[1]) << 32);
    const uint64_t format = desc->format;
    int32_t s = 0;
    // Collects bytes per vertex, so one multiplication by the vertex count at the end sizes all
    // the streams together.
    auto add = [&](int32_t kind, int32_t bytes) {
        if (node.GetStream(kind) && !InsideSource(node, kind, bytes))
            s += bytes;
    };
    if (desc->interleaved && !((node.borrowFlags & m3dBORROW_INTERLEAVED) && source &&
                               desc->interleaved == source->GetStream(m3dSTREAM_INTERLEAVED)))
        s += desc->interleavedStride;
    add(m3dSTREAM_POSITIONS, PositionBytes(format));
    add(m3dSTREAM_NORMALS, (format & m3dFMT_PACKED_NORMALS) ? 4 : 12);
    add(m3dSTREAM_INDICES, (format & m3dFMT_BYTE_BONES) ? 4 : 8);
    add(m3dSTREAM_WEIGHTS, (format & m3dFMT_BYTE_WEIGHTS) ? 4 : 16);
    // Set bits in the holder's words leave sets out of the figure: bits 7 to 9 the three int sets,
    // 10 to 14 the texture coordinates, 15 to 19 the vec4 sets.
    for (int32_t i = 0; i < 3; ++i)
        if (!(word & (0x80ull << i)))
            add(m3dSTREAM_INT_SET0 + i, 4);
    for (int32_t i = 0; i < 5; ++i)
        if (!(word & (0x400ull << i)))
            add(m3dSTREAM_TEXCOORD0 + i, (format & (m3dFMT_PACKED_TEXCOORD0 << i)) ? 4 : 8);
    for (int32_t i = 0; i < 5; ++i)
        if (!(word & (0x8000ull << i)))
            add(m3dSTREAM_VEC4_SET0 + i, (format & (m3dFMT_PACKED_VEC4_SET0 << i)) ? 4 : 16);
    const int32_t n = node.vertexCount;
    size += s * n;
    // Multiplies before dividing so the fraction is lost only once: 10 vertices with stride 32 and
    // count 4 give 80 bytes.
    if (desc->raw && desc->rawCount != 0)
        size += n * desc->rawStride / desc->rawCount;
    return size;
}

int32_t m3dOBJECT::GetDataSize() const
{
    // 97 is the node record plus the name's terminator: an owned name of 5 characters gives 102, a
    // borrowed or missing one 96.
    int32_t size = (name && !(borrowFlags & m3dBORROW_NAME)) ? 97 + int32_t(std::strlen(name)) : kNodeRecord;
    size += properties.Length() + 1;
    if (geom)
        size += geom->GetDataSize(*this);
    return size;
}
