/*
 * Reads and writes objects as chunk records, singly or as a list that holds a tree. objReadObject
 * runs a REC_READER: ReadAny picks record or list, ReadChunk stores each chunk in the object or in
 * a REC_STATE, and Finish applies what had to wait for the whole record. Records refer to each
 * other by node index through the node table, so a source or parent must be in the table before
 * the record that names it. The reader lists the objects it makes until the read has succeeded,
 * and one failure discards them all. Writing mirrors this order, with REC_TREE_WRITER placing
 * parents and sources first.
 */
#include "engine/obj/obj_object_record.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file.h"
#include "engine/geom/obj_edge.h"
#include "engine/geom/obj_export_text.h"
#include "engine/geom/obj_scene_overrides.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_chunks.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/dbg_debug.h"
#include "engine/proptext/obj_affix_alias.h"

namespace {

// Records nested (or lists of lists) deeper than this fail the read.
constexpr int32_t kRecordMaxDepth = 256;
// The longest name chunk 244 keeps (with its terminator).
constexpr int32_t kRecordNameSize = 128;
// Kind flags that say the object has no local matrix.
constexpr uint32_t kRecordNoMatrix = m3dOBJ_NO_MATRIX | m3dOBJ_SKIN | m3dOBJ_PARENT_MATRIX;
// Kind flags chunk 252 may set.
constexpr uint32_t kRecordOldFlagsMask = 0x420408;
// Second flag word bits derived from the kind flags.
constexpr uint32_t kRecordHiddenStatsSecond = 0x440000;
constexpr uint32_t kRecordSkinAltSecond = 0x42000;
constexpr uint32_t kRecordInCompoundSecond = 0x400000;
// Per-vertex and per-face counts above this fail the read.
constexpr int32_t kRecordMaxCount = 0x7FFFFF;

// Adds the error bit to the flags already set and returns -1, the bad input result of the
// ReadChunk family.
int RecFail(fioFILE& f)
{
    f.SetFlags(f.GetFlags() | fioFLAG_READ_ERROR);
    return -1;
}

// The bytes left in the chunk being read (in the file without chunk sizes).
int64_t RecRoom(const fioFILE& f, const fioCHUNK& c)
{
    // Without chunk sizes the end is unknown and only the file limits a read. Otherwise the
    // smaller limit wins: end 200 at position 180 with 15 bytes left in the file gives 15. The
    // result is negative once the position has passed the chunk's end.
    if (f.HasSizelessChunks() || c.end < 0)
        return f.GetBytesLeft();
    const int64_t room = int64_t(c.end) - f.GetPosition();
    return room < f.GetBytesLeft() ? room : f.GetBytesLeft();
}

// Reads bytes elements of elementSize when they fit the chunk.
bool RecRead(fioFILE& f, const fioCHUNK& c, void* out, int64_t bytes, int32_t elementSize)
{
    // bytes is the total, not the number of elements: 100 floats are 400 bytes with elementSize 4.
    // The size is checked before anything is read, so a bad count cannot run into the next chunk.
    if (bytes < 0 || bytes > RecRoom(f, c) || f.HasError()) {
        RecFail(f);
        return false;
    }
    if (bytes == 0)
        return true;
    return f.Read(out, int32_t(bytes), elementSize) == int32_t(bytes) && !f.HasError();
}

bool RecI32(fioFILE& f, const fioCHUNK& c, int32_t& v) { return RecRead(f, c, &v, 4, 4); }
bool RecU16(fioFILE& f, const fioCHUNK& c, uint16_t& v) { return RecRead(f, c, &v, 2, 2); }
bool RecU8(fioFILE& f, const fioCHUNK& c, uint8_t& v) { return RecRead(f, c, &v, 1, 1); }

// A count of elements of bytesEach bytes that must lie in [0, limit] and
// fit the chunk.
bool RecCount(fioFILE& f, const fioCHUNK& c, int32_t count, int32_t limit, int64_t bytesEach)
{
    // The product is taken in 64 bits before the comparison. The limit the callers pass also keeps
    // later 32-bit sizes in range: 0x7FFFFF elements of 16 bytes are 134,217,712 bytes.
    if (count < 0 || count > limit || int64_t(count) * bytesEach > RecRoom(f, c)) {
        RecFail(f);
        return false;
    }
    return true;
}

void RecW32(fioFILE& f, int32_t v) { f.WriteSwapped(&v, 4, 4); }
void RecW16(fioFILE& f, uint16_t v) { f.WriteSwapped(&v, 2, 2); }
void RecW8(fioFILE& f, uint8_t v) { f.WriteSwapped(&v, 1, 1); }

// Chunks that hold a stream sized by the format flags.
bool RecIsStream(uint16_t id)
{
    // After one of these chunks a format chunk fails the read, because its flags would change the
    // element size of data already stored.
    switch (id) {
    case objCHUNK_POSITIONS:
    case objCHUNK_NORMALS:
    case objCHUNK_INT_SET:
    case objCHUNK_INT_SET0_OLD:
    case objCHUNK_INT_SET1_OLD:
    case objCHUNK_INT_SET2_OLD:
    case objCHUNK_WIDE_SET:
    case objCHUNK_WIDE_SET0_OLD:
    case objCHUNK_SKIN_RECORD:
    case objCHUNK_FACES:
    case objCHUNK_PACKED_FACES:
    case objCHUNK_TEXCOORDS_AND_PARTS: return true;
    default: return false;
    }
}

// What one record's chunks leave for the steps after them.
struct REC_STATE {
    // Kept here until Finish, since the kind flags that decide whether the object has a local
    // matrix may come in a later chunk.
    m3dMATR local;
    // Only remembered while reading; Finish shares the vertices once the record's own chunks are
    // complete.
    m3dOBJECT* source = nullptr;
    int32_t sourceFirst = 0;
    int32_t sourceSecond = 0;
    // Set for the newer source chunk only, which carries a second number. The older one has none,
    // and then the face offset is left alone.
    bool hasSecond = false;
    bool hasBox = false;
    bool hasAffixes = false;
    // The vertex and face counts the streams were read for (-1: none).
    int32_t streamVertices = -1;
    // Set even for zero faces, while the vertex count above stays -1 for empty streams.
    int32_t streamFaces = -1;
    // A stream was read: the format flags that size its elements are fixed.
    bool streamsRead = false;
    uint64_t sharing = 0;
};

// Owns every object it creates until Keep or Discard is called. There is no destructor to clean
// up, so a caller must end with one of the two.
class REC_READER {
public:
    REC_READER(fioFILE& file, const objOBJECT_READ_ARGS& args, objNODE_TABLE& table)
        : m_file(file), m_args(args), m_table(table)
    {
    }

    // A record or a list at the position; null (nothing consumed, no
    // failure) when the next chunk is not 240.
    m3dOBJECT* ReadAny(int32_t depth);
    bool Failed() const { return m_failed; }
    // Deletes every object made, taking them out of the table first.
    void Discard();
    // Passes ownership to the caller: with the list empty, a later Discard would destroy nothing.
    void Keep() { m_created.Clear(); }

private:
    m3dOBJECT* ReadList(const fioCHUNK& count, int32_t depth);
    m3dOBJECT* ReadRecord(int32_t depth);
    // 1 read, 0 to be passed over, 2 read with the position left where the
    // reading ended (nested records, containers), -1 bad input.
    int ReadChunk(const fioCHUNK& c, m3dOBJECT* o, REC_STATE& s, int32_t depth);
    int ReadPositions(const fioCHUNK& c, m3dOBJECT* o, REC_STATE& s);
    int ReadVertexStream(const fioCHUNK& c, m3dOBJECT* o, REC_STATE& s, int32_t kind, int32_t elementBytes,
                         int32_t elementSize);
    int ReadFaces(const fioCHUNK& c, m3dOBJECT* o, REC_STATE& s, bool packed);
    int ReadSkinRecord(const fioCHUNK& c, m3dOBJECT* o, REC_STATE& s);
    int ReadSource(const fioCHUNK& c, m3dOBJECT* o, REC_STATE& s);
    int ReadParent(const fioCHUNK& c, m3dOBJECT* o);
    int ReadSection(const fioCHUNK& c, m3dOBJECT* o);
    bool Finish(m3dOBJECT* o, REC_STATE& s);
    bool CheckFaces(const m3dOBJECT* o) const;
    // The object is not o, is present and is no descendant of o.
    m3dOBJECT* Earlier(int32_t index, const m3dOBJECT* o) const;
    void Register(m3dOBJECT* o)
    {
        // In mode 2 the caller's table is only read, so references resolve to what it held before
        // and not to objects of this read.
        if (m_args.mode != 2)
            m_table.Set(o->nodeIndex, o);
    }
    // Returns null so that callers can leave with one statement. The flag tells this null from the
    // one ReadAny gives when no record follows.
    m3dOBJECT* Fail()
    {
        RecFail(m_file);
        m_failed = true;
        return nullptr;
    }

    fioFILE& m_file;
    // Held by reference: the arguments and the table must outlive the reader.
    const objOBJECT_READ_ARGS& m_args;
    objNODE_TABLE& m_table;
    dsVECTOR<m3dOBJECT*> m_created;
    bool m_failed = false;
};

m3dOBJECT* REC_READER::ReadAny(int32_t depth)
{
    // Lists and nested records both pass depth + 1, so this one test bounds the whole recursion:
    // depth 256 is read, 257 fails.
    if (depth > kRecordMaxDepth)
        return Fail();
    fioCHUNK record;
    if (!objChunkPeek(m_file, objCHUNK_NODE, record))
        return m_file.HasError() ? Fail() : nullptr;
    fioCHUNK count;
    // A count chunk right after the header marks a list. Otherwise nothing more is consumed and
    // ReadRecord starts at the record's first chunk.
    if (objChunkPeek(m_file, objCHUNK_ROOTS, count))
        return ReadList(count, depth);
    if (m_file.HasError())
        return Fail();
    return ReadRecord(depth);
}

m3dOBJECT* REC_READER::ReadList(const fioCHUNK& countChunk, int32_t depth)
{
    int32_t n = 0;
    // Every object takes at least a header and an end marker.
    const int32_t least = m_file.HasSizelessChunks() ? 4 : 12;
    // Rejects a count the file cannot hold before any object is made: 1000 objects need at least
    // 12,000 bytes, or 4000 without chunk sizes.
    if (!RecI32(m_file, countChunk, n) || n < 1 || int64_t(n) * least > m_file.GetBytesLeft())
        return Fail();
    m3dOBJECT* first = nullptr;
    bool partitionAfter = false;
    {
        // Partitioning stays off while the list is read, so no object is partitioned while later
        // records may still take it as their source. A list inside this one finds it already off,
        // which leaves the work to the outermost list.
        objEDGE_PARTITIONING_SCOPE off(false);
        partitionAfter = off.WasOn();
        first = ReadAny(depth + 1);
        if (!first)
            return Fail();
        for (int32_t i = 1; i < n; ++i) {
            m3dOBJECT* o = ReadAny(depth + 1);
            if (!o)
                return Fail();
            // An object whose record named a parent keeps it; the others go under the first
            // object. Reading the parent back catches a link that was refused.
            if (!o->parent) {
                m3dOBJECT::LinkToParent(o, first);
                if (o->parent != first)
                    return Fail();
            }
        }
        // The list has its own end marker after the last object's; anything else here means the
        // count and the contents disagree.
        fioCHUNK end;
        if (!fioReadListHeader(m_file, end) || end.id != fioCHUNK_END_ID)
            return Fail();
    }
    // The scope above has closed, so partitioning is on again. The walk starts at the first object
    // and reaches everything linked below it.
    if (partitionAfter) {
        dsVECTOR<m3dOBJECT*> tree;
        m3dOBJECT::CollectTree(first, tree);
        for (m3dOBJECT* o : tree)
            objEDGE::PartitionObject(o);
    }
    return first;
}

m3dOBJECT* REC_READER::ReadRecord(int32_t depth)
{
    m3dOBJECT* o = m3dOBJECT::Create();
    // Listed before anything is read into it, so that a failure in any chunk still frees it.
    m_created.Push(o);
    o->stateFlags = objGetLoadedNodeFlags();
    REC_STATE s;
    // A record without a matrix chunk ends up with the identity.
    s.local.SetIdentity();
    for (;;) {
        fioCHUNK c;
        if (!fioReadListHeader(m_file, c))
            return Fail();
        if (c.id == fioCHUNK_END_ID)
            break;
        const int r = ReadChunk(c, o, s, depth);
        if (r < 0 || m_failed)
            return Fail();
        if (r == 1 && RecIsStream(c.id))
            s.streamsRead = true;
        // The position already stands at the next chunk to read; finishing or skipping this one
        // would jump over the contents of a container.
        if (r == 2)
            continue;
        // A chunk that was read is closed, an unknown or unwanted one is stepped over.
        if (r == 1 ? !fioFinishListChunk(m_file, c) : !fioSkipListChunk(m_file, c))
            return Fail();
    }
    return Finish(o, s) ? o : Fail();
}

m3dOBJECT* REC_READER::Earlier(int32_t index, const m3dOBJECT* o) const
{
    // Serves both source and parent references. Refusing the object itself and its descendants
    // keeps the tree and the sharing free of loops.
    m3dOBJECT* other = m_table.Get(index);
    if (!other || other == o || m3dOBJECT::IsDescendantOf(other, o, true))
        return nullptr;
    return other;
}

int REC_READER::ReadChunk(const fioCHUNK& c, m3dOBJECT* o, REC_STATE& s, int32_t depth)
{
    fioFILE& f = m_file;
    int32_t v = 0;
    switch (c.id) {
    case objCHUNK_NODE: {
        // ReadAny looks for the header itself, so it is put back first. The child is complete,
        // with its own Finish done, before it is linked here.
        f.UnreadChunk(&c);
        m3dOBJECT* child = ReadAny(depth + 1);
        if (!child)
            return -1;
        m3dOBJECT::LinkToParent(child, o);
        return child->parent == o ? 2 : -1;
    }
    case objCHUNK_CONTAINER: return 2;
    case objCHUNK_HEADER: {
        if (!m3dOBJECT::ReadHeader(f, o, nullptr, 0))
            return -1;
        // Registered only after the header is read, since the header supplies the node index.
        Register(o);
        return 1;
    }
    case objCHUNK_NAME: {
        char text[kRecordNameSize];
        if (f.GetBytesLeft() < 1 || f.ReadCString(text, kRecordNameSize) <= 0 || f.HasError())
            return -1;
        o->SetName(text);
        return 1;
    }
    case objCHUNK_INDEX: {
        uint16_t index = 0;
        if (!RecU16(f, c, index))
            return -1;
        // The 16 bits are taken as signed, so 0xFFFF becomes -1. The object is registered again
        // because its index may have changed since the header.
        o->nodeIndex = int16_t(index);
        Register(o);
        return 1;
    }
    case objCHUNK_OLD_FLAGS:
        if (!RecI32(f, c, v))
            return -1;
        // Adds bits and clears none; bits outside the mask are dropped, so a stored 0xFF sets only
        // 0x8.
        o->flags |= uint32_t(v) & kRecordOldFlagsMask;
        return 1;
    case objCHUNK_FLAG_RECORD: return m3dOBJECT::PackKindFlags(f, o->flags, false) ? 1 : -1;
    case objCHUNK_VERTEX_COUNT:
    case objCHUNK_FACE_COUNT:
        if (!RecI32(f, c, v) || v < 0 || v > kRecordMaxCount)
            return -1;
        (c.id == objCHUNK_VERTEX_COUNT ? o->vertexCount : o->faceCount) = v;
        return 1;
    case objCHUNK_SOURCE:
    case objCHUNK_SOURCE_OLD: return ReadSource(c, o, s);
    case objCHUNK_FORMAT: {
        uint64_t format = 0;
        // The flags size the elements of the streams, so they may change only before the first
        // stream. A record that switched normals from 12 to 4 bytes afterwards would leave a
        // buffer of the wrong size.
        if (s.streamsRead || !objPackGeometryFlags(f, format, false))
            return -1;
        o->CreateGeometry();
        // The stored flags replace the old ones completely; setting alone would keep stale bits.
        o->ClearFormatFlags(~uint64_t(0));
        o->SetFormatFlags(format);
        return 1;
    }
    case objCHUNK_POSITION_RANGE: {
        o->CreateGeometry();
        m3dQBOX& q = o->GetDesc()->quant;
        // Centre and extent are three 16-bit values each. The writer uses this chunk when
        // quantised positions are borrowed and their own chunk is absent.
        return RecRead(f, c, q.centre, 6, 2) && RecRead(f, c, q.extent, 6, 2) ? 1 : -1;
    }
    case objCHUNK_POSITIONS: return ReadPositions(c, o, s);
    case objCHUNK_NORMALS:
        return ReadVertexStream(c, o, s, m3dSTREAM_NORMALS, o->HasAnyFlag64(m3dFMT_PACKED_NORMALS) ? 4 : 12,
                                o->HasAnyFlag64(m3dFMT_PACKED_NORMALS) ? 1 : 4);
    case objCHUNK_INT_SET_SHARED:
    case objCHUNK_WIDE_SET_SHARED: {
        const bool wide = c.id == objCHUNK_WIDE_SET_SHARED;
        if (!RecI32(f, c, v) || v < 0 || v >= (wide ? 5 : 3))
            return -1;
        s.sharing |= (wide ? m3dBORROW_VEC4_SET0 : m3dBORROW_INT_SET0) << v;
        return 1;
    }
    case objCHUNK_INT_SET:
        // The set number precedes the count and picks the stream kind, so it must be below 3
        // before it is added to the kind.
        if (!RecI32(f, c, v) || v < 0 || v >= 3)
            return -1;
        return ReadVertexStream(c, o, s, m3dSTREAM_INT_SET0 + v, 4, 4);
    case objCHUNK_INT_SET0_OLD: return ReadVertexStream(c, o, s, m3dSTREAM_INT_SET0, 4, 4);
    case objCHUNK_INT_SET1_OLD: return ReadVertexStream(c, o, s, m3dSTREAM_INT_SET0 + 1, 4, 4);
    case objCHUNK_INT_SET2_OLD: return ReadVertexStream(c, o, s, m3dSTREAM_INT_SET0 + 2, 4, 4);
    case objCHUNK_WIDE_SET: {
        if (!RecI32(f, c, v) || v < 0 || v >= 5)
            return -1;
        const bool packed = o->HasAnyFlag64(m3dFMT_PACKED_VEC4_SET0 << v);
        return ReadVertexStream(c, o, s, m3dSTREAM_VEC4_SET0 + v, packed ? 4 : 16, packed ? 1 : 4);
    }
    case objCHUNK_WIDE_SET0_OLD:
        // Always four floats a vertex.
        o->CreateGeometry();
        // This chunk has no packed form. A packed flag left by the format would make the stream's
        // element size 4, and ReadVertexStream would refuse the 16 given here.
        o->ClearFormatFlags(m3dFMT_PACKED_VEC4_SET0);
        return ReadVertexStream(c, o, s, m3dSTREAM_VEC4_SET0, 16, 4);
    case objCHUNK_SKIN_RECORD: return ReadSkinRecord(c, o, s);
    case objCHUNK_FACES:
        // A record may hold both forms of the faces. The format flag picks one, and returning 0
        // has the other stepped over.
        if (o->HasAnyFlag64(m3dFMT_SECOND_PARTS))
            return 0;
        return ReadFaces(c, o, s, false);
    case objCHUNK_PACKED_FACES:
        if (!o->HasAnyFlag64(m3dFMT_SECOND_PARTS))
            return 0;
        return ReadFaces(c, o, s, true);
    case objCHUNK_TEXCOORDS_AND_PARTS: {
        uint64_t sharing = 0;
        if (!m3dOBJECT::ReadTexCoordsAndParts(f, o, sharing))
            return -1;
        s.sharing |= sharing;
        return 1;
    }
    case objCHUNK_BOX: {
        m3dBOX box;
        if (!f.ReadBox(box) || f.HasError())
            return -1;
        o->CreateGeometry();
        o->GetDesc()->bounds = box;
        s.hasBox = true;
        return 1;
    }
    case objCHUNK_HOLD_WORD:
        if (!RecI32(f, c, v))
            return -1;
        o->CreateGeometry();
        // These bits also decide which sets m3dOBJ_GEOM::GetDataSize leaves out of its figure.
        o->geom->words[0] = uint32_t(v);
        return 1;
    case objCHUNK_SET_RANGES: {
        uint8_t n = 0;
        // At most five pairs of slot and range follow; slots not named keep their value. Ranges
        // are stored in 32 bits but kept in 16, the width the writer takes them from.
        if (!RecU8(f, c, n) || n > 5)
            return -1;
        o->CreateGeometry();
        for (uint8_t i = 0; i < n; ++i) {
            uint8_t slot = 0;
            if (!RecU8(f, c, slot) || slot >= 5 || !RecI32(f, c, v))
                return -1;
            o->GetDesc()->texRange[slot] = uint16_t(v);
        }
        return 1;
    }
    case objCHUNK_LOCAL_MATRIX: return RecRead(f, c, &s.local.m[0][0], 64, 4) ? 1 : -1;
    case objCHUNK_SLOT:
        if (!RecI32(f, c, v))
            return -1;
        o->nodeId = int16_t(v);
        return 1;
    case objCHUNK_SCRIPT_TEXT: return ReadSection(c, o);
    case objCHUNK_SHARED_SCRIPT: {
        if (!RecI32(f, c, v))
            return -1;
        // An index outside the table names no section.
        objPARAM_POOL* pool = m_args.sections;
        if (pool && v >= 0 && v < pool->Count())
            o->params = pool->Get(v).section;
        return 1;
    }
    case objCHUNK_PROPERTIES: {
        dsSTRING affixes;
        if (f.GetBytesLeft() < 1 || !f.ReadToString(affixes))
            return -1;
        objExpandAffixAliases(affixes);
        affixes.Compact();
        o->properties = affixes;
        // Set for an empty text too, so that Finish does not fall back to the parameters or the
        // name.
        s.hasAffixes = true;
        return 1;
    }
    case objCHUNK_PARENT: return ReadParent(c, o);
    case objCHUNK_IGNORED_PAIR: {
        int32_t pair[2];
        return RecRead(f, c, pair, 8, 4) ? 1 : -1;
    }
    // The values are not used, but their four bytes must be present.
    case objCHUNK_IGNORED_247:
    case objCHUNK_IGNORED_251:
    case objCHUNK_IGNORED_949:
    case objCHUNK_IGNORED_951: return RecI32(f, c, v) ? 1 : -1;
    // Stepped over by the caller. The writer's markers for borrowed streams, such as
    // objCHUNK_NO_FACES, end here: the sharing itself comes from the source chunk.
    default: return 0;
    }
}

int REC_READER::ReadSource(const fioCHUNK& c, m3dOBJECT* o, REC_STATE& s)
{
    uint16_t index = 0;
    int32_t first = 0, second = 0;
    if (!RecU16(m_file, c, index) || !RecI32(m_file, c, first))
        return -1;
    if (c.id == objCHUNK_SOURCE && !RecI32(m_file, c, second))
        return -1;
    // The source must be in the table already, from an earlier record or from the caller. A
    // missing one fails the read instead of leaving an object without its vertices.
    m3dOBJECT* source = Earlier(int16_t(index), o);
    if (!source)
        return -1;
    s.source = source;
    s.sourceFirst = first;
    s.sourceSecond = second;
    s.hasSecond = c.id == objCHUNK_SOURCE;
    return 1;
}

int REC_READER::ReadParent(const fioCHUNK& c, m3dOBJECT* o)
{
    int32_t index = 0;
    if (!RecI32(m_file, c, index))
        return -1;
    // Linked at once, unlike the source. ReadList then sees a parent and does not move the object
    // under the first one.
    m3dOBJECT* parent = Earlier(index, o);
    if (!parent)
        return -1;
    m3dOBJECT::LinkToParent(o, parent);
    return o->parent == parent ? 1 : -1;
}

int REC_READER::ReadSection(const fioCHUNK& c, m3dOBJECT* o)
{
    char name[512];
    std::snprintf(name, sizeof name, "%s Object %s script", m_args.fileName ? m_args.fileName : "", o->GetName());
    // The section's text chunk inside; a text that does not parse leaves
    // the section as it was.
    objReadExportText(m_file, o->params, name);
    // Text that does not parse is no failure, but a file error is, and so is a position beyond the
    // chunk's end, which shows as negative room.
    return m_file.HasError() || RecRoom(m_file, c) < 0 ? -1 : 1;
}

// One count, then count elements of elementBytes; the stream holds the
// object's vertex count.
int REC_READER::ReadVertexStream(const fioCHUNK& c, m3dOBJECT* o, REC_STATE& s, int32_t kind, int32_t elementBytes,
                                 int32_t elementSize)
{
    int32_t count = 0;
    if (!RecI32(m_file, c, count) || !RecCount(m_file, c, count, kRecordMaxCount, elementBytes))
        return -1;
    // The vertex count must already be known from the header, a count chunk or the positions; this
    // chunk cannot set it. A stream of 90 elements for 100 vertices fails.
    if (count != o->vertexCount || (s.streamVertices >= 0 && count != s.streamVertices))
        return -1;
    o->CreateGeometry();
    if (count == 0)
        return 1;
    // The buffer is sized from the format flags and the read from elementBytes, so the two must
    // agree or the read would not match the buffer.
    if (o->GetStreamElementSize(kind) != elementBytes)
        return -1;
    s.streamVertices = count;
    void* stream = objNewStream(o, kind, count);
    return RecRead(m_file, c, stream, int64_t(count) * elementBytes, elementSize) ? 1 : -1;
}

int REC_READER::ReadPositions(const fioCHUNK& c, m3dOBJECT* o, REC_STATE& s)
{
    int32_t count = 0;
    // Unlike the other streams, positions set the vertex count; they only have to agree with a
    // stream read earlier.
    if (!RecI32(m_file, c, count))
        return -1;
    o->CreateGeometry();
    m3dGEOM_DESC* d = o->GetDesc();
    const bool quant = (d->format & m3dFMT_QUANT_POSITIONS) != 0;
    const bool four = (d->format & m3dFMT_QUANT_POSITIONS4) != 0;
    const int32_t bytes = quant ? (four ? 8 : 6) : 12;
    // In the quantised form centre and extent stand between the count and the vertices, so they
    // are read before the room for the vertices is checked.
    if (quant && (!RecRead(m_file, c, d->quant.centre, 6, 2) || !RecRead(m_file, c, d->quant.extent, 6, 2)))
        return -1;
    if (!RecCount(m_file, c, count, kRecordMaxCount, bytes) || (s.streamVertices >= 0 && count != s.streamVertices))
        return -1;
    if (d->format & m3dFMT_NORMAL_IN_POSITION)
        d->layoutFlags |= m3dLAYOUT_NORMAL_IN_POSITION;
    // Releases positions of an earlier chunk before the count changes. With a count of zero the
    // object is left without any.
    o->FreeStream(m3dSTREAM_POSITIONS);
    o->vertexCount = count;
    if (count == 0)
        return 1;
    if (o->GetStreamElementSize(m3dSTREAM_POSITIONS) != bytes)
        return -1;
    s.streamVertices = count;
    void* stream = objNewStream(o, m3dSTREAM_POSITIONS, count);
    // The last argument is the unit the bytes are ordered in: 2 for the shorts of quantised
    // positions, 4 for floats.
    if (!RecRead(m_file, c, stream, int64_t(count) * bytes, quant ? 2 : 4))
        return -1;
    // Vertex formats draw 16-bit positions only as four shorts.
    if (quant && !four && !o->WidenPositions())
        return -1;
    return 1;
}

int REC_READER::ReadFaces(const fioCHUNK& c, m3dOBJECT* o, REC_STATE& s, bool packed)
{
    const bool wide = o->HasAnyFlag64(m3dFMT_FACES32);
    // Compressed faces exist only in the 6-byte form here, so together with 32-bit indices the
    // record is bad.
    if (packed && wide)
        return -1;
    const int32_t bytes = wide ? 12 : 6;
    int32_t count = 0;
    if (!RecI32(m_file, c, count) || !RecCount(m_file, c, count, kRecordMaxCount, bytes))
        return -1;
    o->CreateGeometry();
    o->FreeStream(m3dSTREAM_FACES);
    o->faceCount = count;
    s.streamFaces = count;
    if (count == 0)
        return 1;
    if (o->GetStreamElementSize(m3dSTREAM_FACES) != bytes)
        return -1;
    void* stream = objNewStream(o, m3dSTREAM_FACES, count);
    // Compressed faces are read in units of one byte, so their byte order is left as stored; the
    // writer does the same.
    return RecRead(m_file, c, stream, int64_t(count) * bytes, packed ? 1 : (wide ? 4 : 2)) ? 1 : -1;
}

// Vertex count, the skin chunks up to their end marker, then b bytes per
// vertex that nothing here keeps.
int REC_READER::ReadSkinRecord(const fioCHUNK& c, m3dOBJECT* o, REC_STATE& s)
{
    int32_t count = 0;
    if (!RecI32(m_file, c, count) || count != o->vertexCount || (s.streamVertices >= 0 && count != s.streamVertices))
        return -1;
    o->CreateGeometry();
    if (!m3dOBJECT::ReadSkin(m_file, o))
        return -1;
    // The byte after the skin chunks gives the size of a tail per vertex. RecWriteGeometry writes
    // 0, so records made here have no tail.
    uint8_t perVertex = 0;
    if (!RecU8(m_file, c, perVertex) || !RecCount(m_file, c, count, kRecordMaxCount, perVertex))
        return -1;
    if (count > 0)
        s.streamVertices = count;
    // The product fits 32 bits even at the limits: 0x7FFFFF * 255 is 2,139,094,785.
    m_file.Seek(count * perVertex, 0);
    return m_file.HasError() ? -1 : 1;
}

bool REC_READER::CheckFaces(const m3dOBJECT* o) const
{
    const void* faces = o->GetStream(m3dSTREAM_FACES);
    // Compressed faces are not plain triangle indices and cannot be compared this way; an object
    // without faces has nothing to compare.
    if (o->HasAnyFlag64(m3dFMT_SECOND_PARTS) || !faces || o->faceCount <= 0)
        return true;
    const size_t n = size_t(o->faceCount) * 3;
    const uint32_t limit = uint32_t(o->vertexCount);
    // The largest index decides; no early exit keeps the loop vectorised.
    // Each width keeps its maximum in its own type, so that the 16-bit loop
    // works on eight indices a step instead of widening them to 32 bits.
    if (o->HasAnyFlag64(m3dFMT_FACES32)) {
        const uint32_t* f = static_cast<const uint32_t*>(faces);
        uint32_t largest = 0;
        for (size_t i = 0; i < n; ++i)
            largest = f[i] > largest ? f[i] : largest;
        // With 4 vertices a largest index of 3 passes and 4 fails. No vertices at all means any
        // face fails.
        return largest < limit;
    }
    const uint16_t* f = static_cast<const uint16_t*>(faces);
    uint16_t largest = 0;
    for (size_t i = 0; i < n; ++i)
        largest = f[i] > largest ? f[i] : largest;
    return uint32_t(largest) < limit;
}

bool REC_READER::Finish(m3dOBJECT* o, REC_STATE& s)
{
    // The streams must still hold the counts the header chunks give.
    if ((s.streamVertices >= 0 && s.streamVertices != o->vertexCount) ||
        (s.streamFaces >= 0 && s.streamFaces != o->faceCount) || !CheckFaces(o))
        return false;
    // Done here because the kind flags are final only after the last chunk. Skins and objects that
    // use their parent's matrix get none.
    if (!(o->flags & kRecordNoMatrix))
        o->AllocLocalMatrix() = s.local;

    bool affixesGiven = s.hasAffixes;
    // An override found by name wins over everything the record held: affixes, parameters and, if
    // the object has one, its matrix.
    if (m_args.overrides)
        if (const objOVERRIDE_OBJECT* entry = m_args.overrides->Find(o->GetName())) {
            o->properties = entry->affixes;
            o->params = entry->params;
            if (o->localMatrix)
                *o->localMatrix = entry->matrix;
            affixesGiven = true;
        }
    // Without stored or overriding affixes the parameters' key comes first, then the name from its
    // '&' on, sign included: "crate&glow" gives "&glow". Otherwise they are empty.
    if (!affixesGiven) {
        const char* amp = std::strchr(o->GetName(), '&');
        if (o->params.HasKey("affixes"))
            o->properties = o->params.GetStringDef("affixes", "");
        else if (amp)
            o->properties = amp;
        else
            o->properties = "";
    }

    // An object with a source has no vertices of its own at this point, so this runs only for the
    // others. A stored box is kept instead of being computed.
    if (!s.source && o->GetDesc()) {
        o->NormalizeChannels();
        if (!s.hasBox)
            o->ComputeLocalBox(nullptr);
    }
    if (o->flags & m3dOBJ_HIDDEN_STATS)
        o->flags64[1] |= kRecordHiddenStatsSecond;
    if (o->flags & m3dOBJ_SKIN_ALT)
        o->flags64[1] |= kRecordSkinAltSecond;

    objNEW_OBJECT_HOOK hook = objGetNewObjectHook();
    if (s.source) {
        // The hook sees the source before its vertices are shared, and the new object only at the
        // end, when it is complete.
        if (hook)
            hook(s.source, 0);
        o->CreateGeometry();
        if (!o->ShareVertexRange(s.source, s.sourceFirst))
            return false;
        // Comes after the sharing, so that the stored face offset is the one that stays.
        if (s.hasSecond)
            o->geom->faceOffset = s.sourceSecond;
        if (o->HasPartInCompound(s.source->nodeIndex))
            o->flags |= m3dOBJ_PARTS_IN_COMPOUNDS;
    }
    // Tested after the source step, which may have just set the flag.
    if (o->flags & m3dOBJ_PARTS_IN_COMPOUNDS)
        o->flags64[1] |= kRecordInCompoundSecond;

    // While a list is being read partitioning is switched off, and ReadList does this step for the
    // whole tree instead.
    objEDGE::PartitionObject(o);
    if (hook)
        hook(o, 0);
    return true;
}

void REC_READER::Discard()
{
    // The whole table is searched, because an object may stand under two indices: one from its
    // header and one from a later index chunk. Entries the caller put in stay.
    for (int32_t i = 0; i < m_table.Count(); ++i)
        if (m3dOBJECT* entry = m_table.Get(i))
            for (m3dOBJECT* made : m_created)
                if (made == entry) {
                    m_table.Set(i, nullptr);
                    break;
                }
    // All links are undone before the first object is destroyed, so that no Destroy meets a parent
    // or child that is already gone.
    for (m3dOBJECT* made : m_created)
        made->Unlink();
    for (m3dOBJECT* made : m_created)
        m3dOBJECT::Destroy(made);
    m_created.Clear();
}

// --- writing ---------------------------------------------------------------------------------

struct REC_CHUNK {
    // Opens a chunk and closes it at the end of the scope, so the braces in the writers below are
    // the chunk's extent. Inner chunks close before outer ones.
    fioFILE& file;
    fioCHUNK chunk;
    REC_CHUNK(fioFILE& f, uint16_t id) : file(f) { file.BeginChunk(id, &chunk); }
    ~REC_CHUNK() { file.EndChunk(&chunk); }
    // A copy would close the same chunk twice.
    REC_CHUNK(const REC_CHUNK&) = delete;
    REC_CHUNK& operator=(const REC_CHUNK&) = delete;
};

void RecWriteStream(fioFILE& f, const m3dOBJECT& data, int32_t kind, int32_t count, int32_t elementSize)
{
    // The size follows the format of data, which may be the plain copy; elementSize is only the
    // unit for the byte order.
    const int32_t bytes = data.GetStreamElementSize(kind) * count;
    if (bytes > 0)
        f.WriteSwapped(data.GetStream(kind), bytes, elementSize);
}

void RecWriteGeometry(fioFILE& f, const m3dOBJECT* o, const m3dOBJECT& data)
{
    // Flags come from o and contents from data: o knows what is borrowed, while data may be a copy
    // with its streams laid out singly.
    const m3dGEOM_DESC* d = data.GetDesc();
    const uint64_t borrowed = o->borrowFlags;
    const uint64_t format = o->GetFormat();
    const int32_t n = data.vertexCount;
    {
        // The format goes first, because the reader sizes every stream by it and refuses it after
        // one.
        REC_CHUNK chunk(f, objCHUNK_FORMAT);
        uint64_t stored = format;
        objPackGeometryFlags(f, stored, true);
    }
    const bool quant = (format & m3dFMT_QUANT_POSITIONS) != 0;
    const bool four = (format & m3dFMT_QUANT_POSITIONS4) != 0;
    // Borrowed vertices are not stored again. The reader takes them from the source, but the
    // quantisation range is the object's own record and is kept.
    if (borrowed & m3dBORROW_POSITIONS) {
        if (quant) {
            REC_CHUNK chunk(f, objCHUNK_POSITION_RANGE);
            f.WriteSwapped(d->quant.centre, 6, 2);
            f.WriteSwapped(d->quant.extent, 6, 2);
        }
        REC_CHUNK marker(f, objCHUNK_NO_POSITIONS);
    } else if (data.GetStream(m3dSTREAM_POSITIONS)) {
        // Written ahead of the other streams, as this chunk sets the vertex count they are checked
        // against.
        REC_CHUNK chunk(f, objCHUNK_POSITIONS);
        RecW32(f, n);
        if (quant) {
            f.WriteSwapped(d->quant.centre, 6, 2);
            f.WriteSwapped(d->quant.extent, 6, 2);
        }
        f.WriteSwapped(data.GetStream(m3dSTREAM_POSITIONS), n * (quant ? (four ? 8 : 6) : 12), quant ? 2 : 4);
    }
    if (borrowed & m3dBORROW_NORMALS) {
        REC_CHUNK marker(f, objCHUNK_NO_NORMALS);
    } else if (data.GetStream(m3dSTREAM_NORMALS)) {
        REC_CHUNK chunk(f, objCHUNK_NORMALS);
        RecW32(f, n);
        RecWriteStream(f, data, m3dSTREAM_NORMALS, n, (format & m3dFMT_PACKED_NORMALS) ? 1 : 4);
    }
    for (int32_t j = 0; j < 3; ++j) {
        if (borrowed & (m3dBORROW_INT_SET0 << j)) {
            REC_CHUNK chunk(f, objCHUNK_INT_SET_SHARED);
            RecW32(f, j);
        } else if (data.GetStream(m3dSTREAM_INT_SET0 + j)) {
            REC_CHUNK chunk(f, objCHUNK_INT_SET);
            RecW32(f, j);
            RecW32(f, n);
            RecWriteStream(f, data, m3dSTREAM_INT_SET0 + j, n, 4);
        }
    }
    for (int32_t i = 0; i < 5; ++i) {
        if (borrowed & (m3dBORROW_VEC4_SET0 << i)) {
            REC_CHUNK chunk(f, objCHUNK_WIDE_SET_SHARED);
            RecW32(f, i);
        } else if (data.GetStream(m3dSTREAM_VEC4_SET0 + i)) {
            REC_CHUNK chunk(f, objCHUNK_WIDE_SET);
            RecW32(f, i);
            RecW32(f, n);
            RecWriteStream(f, data, m3dSTREAM_VEC4_SET0 + i, n, (format & (m3dFMT_PACKED_VEC4_SET0 << i)) ? 1 : 4);
        }
    }
    if (data.HasSkinData()) {
        if (borrowed & m3dBORROW_INDICES) {
            REC_CHUNK marker(f, objCHUNK_SKIN_SHARED);
        } else {
            REC_CHUNK chunk(f, objCHUNK_SKIN_RECORD);
            RecW32(f, n);
            m3dOBJECT::WriteSkin(f, &data);
            // Zero bytes per vertex follow the skin, which is the tail size ReadSkinRecord
            // expects.
            RecW8(f, 0);
        }
    }
}

void RecWriteFaces(fioFILE& f, const m3dOBJECT* o, const m3dOBJECT& data)
{
    if (o->borrowFlags & m3dBORROW_FACES) {
        REC_CHUNK marker(f, objCHUNK_NO_FACES);
        return;
    }
    if (!data.GetStream(m3dSTREAM_FACES) && !o->GetStream(m3dSTREAM_FACES))
        return;
    // data holds the faces as triangles; o keeps them compressed.
    {
        // An object with compressed faces gets both chunks. The reader steps over this one when
        // the format flag says the faces are compressed.
        REC_CHUNK chunk(f, objCHUNK_FACES);
        const bool wide = data.HasAnyFlag64(m3dFMT_FACES32);
        const int32_t count = data.GetStream(m3dSTREAM_FACES) ? data.faceCount : 0;
        RecW32(f, count);
        RecWriteStream(f, data, m3dSTREAM_FACES, count, wide ? 4 : 2);
    }
    if (o->HasAnyFlag64(m3dFMT_SECOND_PARTS) && o->GetStream(m3dSTREAM_FACES)) {
        REC_CHUNK chunk(f, objCHUNK_PACKED_FACES);
        RecW32(f, o->faceCount);
        f.WriteSwapped(o->GetStream(m3dSTREAM_FACES), o->faceCount * 6, 1);
    }
}

void RecWriteObject(fioFILE& f, m3dOBJECT* o, bool withParent)
{
    const m3dGEOM_DESC* d = o->GetDesc();
    // Streams are written from a plain copy when the object keeps them
    // interleaved or its faces compressed; the object itself is unchanged.
    m3dOBJECT* plain = nullptr;
    // Borrowed interleaved data needs no copy, since it is the source that writes it.
    if (d && ((d->interleaved && !(o->borrowFlags & m3dBORROW_INTERLEAVED)) || o->HasAnyFlag64(m3dFMT_SECOND_PARTS))) {
        plain = o->Clone(false);
        if (plain) {
            plain->DeinterleaveStreams();
            if (!objEDGE::DecompressFaces(plain)) {
                m3dOBJECT::Destroy(plain);
                plain = nullptr;
            }
        }
    }
    const m3dOBJECT& data = plain ? *plain : *o;

    {
        REC_CHUNK record(f, objCHUNK_NODE);
        m3dOBJECT::WriteHeader(f, o);
        // The offsets come back as the first vertex given to ShareVertexRange and as the face
        // offset. The index takes 16 bits here, 32 in the parent chunk.
        if (const m3dOBJECT* source = o->GetGeometrySource()) {
            REC_CHUNK chunk(f, objCHUNK_SOURCE);
            RecW16(f, uint16_t(source->nodeIndex));
            RecW32(f, o->geom->vertexOffset);
            RecW32(f, o->geom->faceOffset);
        }
        if (d) {
            RecWriteGeometry(f, o, data);
            RecWriteFaces(f, o, data);
            m3dOBJECT::WriteTexCoordsAndParts(f, &data, o->HasAnyFlag64(m3dFMT_SECOND_PARTS) ? o->GetParts() : nullptr);
            {
                // With the box stored, Finish does not compute it from the vertices.
                REC_CHUNK chunk(f, objCHUNK_BOX);
                f.WriteBox(d->bounds);
            }
            {
                REC_CHUNK chunk(f, objCHUNK_HOLD_WORD);
                RecW32(f, int32_t(o->geom->words[0]));
            }
            // The number of pairs is written before them, so the slots in use are counted first.
            // Ranges {0, 7, 0, 0, 3} give 2, then the pairs (1, 7) and (4, 3).
            uint8_t used = 0;
            for (uint16_t range : d->texRange)
                used = uint8_t(used + (range != 0));
            if (used) {
                REC_CHUNK chunk(f, objCHUNK_SET_RANGES);
                RecW8(f, used);
                for (uint8_t slot = 0; slot < 5; ++slot)
                    if (d->texRange[slot]) {
                        RecW8(f, slot);
                        RecW32(f, d->texRange[slot]);
                    }
            }
        }
        {
            // Written for every object; the reader ignores it for kinds without a local matrix.
            REC_CHUNK chunk(f, objCHUNK_LOCAL_MATRIX);
            f.WriteSwapped(&o->GetLocal().m[0][0], 64, 4);
        }
        {
            REC_CHUNK chunk(f, objCHUNK_SLOT);
            RecW32(f, o->nodeId);
        }
        if (!o->params.IsNull()) {
            REC_CHUNK chunk(f, objCHUNK_SCRIPT_TEXT);
            objWriteExportText(f, o->params);
        }
        {
            // Written even when empty: without this chunk the reader would derive affixes from the
            // parameters or the name.
            REC_CHUNK chunk(f, objCHUNK_PROPERTIES);
            f.WriteCString(o->properties.CStr());
        }
        if (withParent && o->parent) {
            REC_CHUNK chunk(f, objCHUNK_PARENT);
            RecW32(f, o->parent->nodeIndex);
        }
    }
    // Follows the closed record chunk; this is the marker that ends the loop in ReadRecord.
    f.WriteEndChunk();
    dbgPrint("[%32s : %d] 0x%08x%08x\n", o->GetName(), o->nodeIndex, uint32_t(o->GetFormat() >> 32),
             uint32_t(o->GetFormat()));
    if (plain)
        m3dOBJECT::Destroy(plain);
}

// Tree writing: each object's place in pre-order and its state, 0 not yet,
// 1 being written (its parent or source first), 2 written.
struct REC_TREE_WRITER {
    fioFILE& file;
    m3dOBJECT* root;
    dsVECTOR<m3dOBJECT*> nodes;
    std::unordered_map<const m3dOBJECT*, int32_t> places;
    dsVECTOR<uint8_t> state;

    int32_t PlaceOf(const m3dOBJECT* o) const
    {
        // Gives -1 for null and for objects outside the tree, which Write passes over. A source
        // outside the tree is therefore not stored, and a later read must find it in the table it
        // is given.
        const auto it = o ? places.find(o) : places.end();
        return it == places.end() ? -1 : it->second;
    }
    void Write(int32_t i)
    {
        // An object in state 1 is not entered again, so a loop of parents and sources ends here.
        if (i < 0 || state[i] != 0)
            return;
        state[i] = 1;
        m3dOBJECT* o = nodes[i];
        // The parent and then the source go out first, since the reader can only refer back. For
        // nodes root, A and B, where A takes its vertices from B, the order is root, B, A.
        if (o != root)
            Write(PlaceOf(o->parent));
        Write(PlaceOf(o->GetGeometrySource()));
        RecWriteObject(file, o, o != root);
        state[i] = 2;
    }
};

}   // namespace

m3dOBJECT* objReadObject(fioFILE& file, const objOBJECT_READ_ARGS& args)
{
    objNODE_TABLE own;
    // Without a table from the caller, references resolve within this read only.
    REC_READER reader(file, args, args.table ? *args.table : own);
    m3dOBJECT* object = reader.ReadAny(0);
    if (!object || reader.Failed() || file.HasError()) {
        // Taken before the clean-up. No record at the position is not a failure: null comes back
        // and the error flag stays clear.
        const bool failed = reader.Failed() || file.HasError();
        reader.Discard();
        if (failed)
            RecFail(file);
        return nullptr;
    }
    reader.Keep();
    return object;
}

bool objWriteObject(fioFILE& file, m3dOBJECT* object)
{
    // The parent's index is included if there is one, so reading the record back needs that parent
    // in the table. Null writes nothing.
    if (object)
        RecWriteObject(file, object, true);
    return true;
}

bool objWriteObjectTree(fioFILE& file, m3dOBJECT* root)
{
    if (!root)
        return true;
    REC_TREE_WRITER w{file, root, {}, {}, {}};
    m3dOBJECT::CollectTree(root, w.nodes);
    // A single object needs no list; ReadAny tells the two forms apart by the count chunk.
    if (w.nodes.Count() == 1) {
        RecWriteObject(file, root, false);
        return true;
    }
    w.state.Resize(w.nodes.Count(), 0);
    // Filled completely before the first Write, which looks up parents and sources anywhere in the
    // tree.
    for (int32_t i = 0; i < w.nodes.Count(); ++i)
        w.places.emplace(w.nodes[i], i);
    {
        REC_CHUNK list(file, objCHUNK_NODE);
        {
            REC_CHUNK count(file, objCHUNK_ROOTS);
            RecW32(file, w.nodes.Count());
        }
        // Objects already written as another's parent or source are passed over, so each one
        // appears once and the count above holds.
        for (int32_t i = 0; i < w.nodes.Count(); ++i)
            w.Write(i);
    }
    // The list's own end marker, which ReadList requires after the last object.
    file.WriteEndChunk();
    return true;
}
