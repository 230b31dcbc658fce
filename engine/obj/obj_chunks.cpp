/*
 * Stores objects as chunks and reads them back: the node header, texture-coordinate sets, material
 * parts with their layers, and skin streams. Writers open a chunk for a scope and close it on
 * leaving; readers walk a chunk list to its end marker, pass over ids they do not handle and raise
 * the file's read-error flag on bad data. The header has to be read first, because its vertex
 * count sizes the streams, and the format flags must be in place before stream data is read.
 * Layers refer to textures by number in a process-wide table, which must be set beforehand.
 */
#include "engine/obj/obj_chunks.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file.h"
#include "engine/geom/cgm_bit_stream.h"
#include "engine/geom/obj_export_text.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/os/os_heap.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "engine/video/vid_mtl_layer.h"

namespace {

constexpr int32_t kNameSize = 128;

// The table is borrowed, not copied, so the array must stay alive while it is set. A texture's
// position in it is the number stored in files, so reading needs the same order as writing.
txmTEXTURE* const* gTextures = nullptr;
int32_t gTextureCount = 0;
objNEW_OBJECT_HOOK gNewObjectHook = nullptr;
uint16_t gLoadedNodeFlags = 0;

// clang-format off
// Kind-flags record: 36 bits, 0 = a bit written as 0 and skipped on reading.
constexpr uint32_t kKindBits[36] = {
    0x1, 0x2, 0x4, 0x8, 0, 0, 0x20, 0x40, 0x80, 0x100, 0x200, 0, 0x400, 0x800, 0x1000, 0x2000, 0x4000, 0,
    0x10000, 0x20000, 0, 0, 0x80000, 0, 0x100000, 0x200000, 0x400000, 0x800000, 0x1000000, 0, 0,
    0x10, 0x40000, 0x2000000, 0x4000000, 0x8000000};
// Geometry-format record: 18 bits of the low word.
constexpr uint32_t kFormatBits[18] = {
    0x1, 0x4, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000, 0x10000, 0x20000,
    0x10, 0x20, 0x2, 0x40, 0x8, 0x80};
// clang-format on

// --- reading and writing values with their element size ---------------------------

void Fail(fioFILE& f) { f.SetFlags(f.GetFlags() | fioFLAG_READ_ERROR); }

// bytes is the whole length and elementSize the width of one value in it. A length beyond the
// bytes left fails before out is touched and raises the error flag.
bool ReadBytes(fioFILE& f, void* out, int32_t bytes, int32_t elementSize)
{
    if (bytes < 0 || f.GetBytesLeft() < bytes || f.HasError()) {
        Fail(f);
        return false;
    }
    return f.Read(out, bytes, elementSize) == bytes && !f.HasError();
}

bool R32(fioFILE& f, int32_t& v) { return ReadBytes(f, &v, 4, 4); }
bool RF(fioFILE& f, float& v) { return ReadBytes(f, &v, 4, 4); }
bool R16(fioFILE& f, uint16_t& v) { return ReadBytes(f, &v, 2, 2); }
bool R8(fioFILE& f, uint8_t& v) { return ReadBytes(f, &v, 1, 1); }
bool RS8(fioFILE& f, int32_t& v)
{
    // The byte is read as signed, so a stored 0xFF comes back as -1, which WS8 wrote for it.
    // Values outside -128 to 127 do not fit this form.
    int8_t b = 0;
    if (!ReadBytes(f, &b, 1, 1))
        return false;
    v = b;
    return true;
}

void W32(fioFILE& f, int32_t v) { f.WriteSwapped(&v, 4, 4); }
void WF(fioFILE& f, float v) { f.WriteSwapped(&v, 4, 4); }
void W16(fioFILE& f, uint16_t v) { f.WriteSwapped(&v, 2, 2); }
void W8(fioFILE& f, uint8_t v) { f.WriteSwapped(&v, 1, 1); }
void WS8(fioFILE& f, int32_t v) { W8(f, uint8_t(int8_t(v))); }

// A count from the file that must lie in [0, limit] and whose elements
// (bytesEach each) must fit the bytes left.
bool CheckCount(fioFILE& f, int32_t count, int32_t limit, int32_t bytesEach)
{
    // The product is formed in 64 bits so that a large count cannot wrap around the check. Testing
    // before allocation keeps a damaged count from asking for memory the file could not fill.
    if (count < 0 || count > limit || int64_t(count) * bytesEach > f.GetBytesLeft()) {
        Fail(f);
        return false;
    }
    return true;
}

// --- chunk lists -------------------------------------------------------------------------

// Reads chunks until the end marker, handing each to handle(chunk), which
// answers 1 when it read the chunk, 0 to have it skipped, -1 on failure.
template <class HANDLE>
bool ReadList(fioFILE& f, HANDLE handle)
{
    return fioReadChunkList(f, handle);
}

// The object's lifetime is the chunk's extent: statements inside its scope become the chunk's
// content, and nested writers close before the outer one. The extra braces in the writers below
// therefore decide the file's structure.
struct CHUNK_WRITER {
    fioFILE& file;
    fioCHUNK chunk;
    CHUNK_WRITER(fioFILE& f, uint16_t id) : file(f) { file.BeginChunk(id, &chunk); }
    ~CHUNK_WRITER() { file.EndChunk(&chunk); }
};

// A list that ReadList will read needs this after its last chunk; without it the reader would run
// on into the data that follows.
void WriteEnd(fioFILE& f) { f.WriteEndChunk(); }

}   // namespace

// --- packed flag records -----------------------------------------------------------------

bool m3dOBJECT::PackKindFlags(fioFILE& file, uint32_t& kindFlags, bool write)
{
    cgmBIT_STREAM record;
    if (write) {
        record.Open(file, true);
        // The table's order is the stored order. Zero entries still take up a bit, so removing one
        // would shift the flags after it.
        for (uint32_t bit : kKindBits)
            record.WriteBit(bit && (kindFlags & bit));
        // 36 bits end in the middle of a byte, so the last ones have to be flushed out.
        record.Flush();
        return true;
    }
    if (!record.Open(file, false))
        return false;
    for (uint32_t bit : kKindBits) {
        // The bit is read even for a zero entry, to stay in step with the record. Flags that the
        // table does not list keep the value the caller passed in.
        bool on = record.ReadBit();
        if (bit)
            kindFlags = on ? (kindFlags | bit) : (kindFlags & ~bit);
    }
    return true;
}

bool objPackGeometryFlags(fioFILE& file, uint64_t& format, bool write)
{
    cgmBIT_STREAM record;
    if (write) {
        record.Open(file, true);
        for (uint32_t bit : kFormatBits)
            record.WriteBit((format & bit) != 0);
        record.Flush();
        return true;
    }
    if (!record.Open(file, false))
        return false;
    // The mask is widened before it is inverted: a 32-bit ~bit would be extended with zeros and
    // clear the upper half of format.
    for (uint32_t bit : kFormatBits)
        format = record.ReadBit() ? (format | bit) : (format & ~uint64_t(bit));
    return true;
}

bool objPackSecondFlags(fioFILE& file, uint32_t words[2], bool write)
{
    // {word, bit} in stored order.
    struct BIT {
        uint8_t word;
        uint8_t bit;
    };
    // The entries fill the array exactly: 24 bits of word 0, then 1 and 20 of word 1, then 1 more
    // of word 0. Adding a flag needs a larger array.
    BIT bits[46];
    int32_t n = 0;
    for (uint8_t b : {0, 1, 2, 3, 5, 6, 7, 8, 9, 11, 12, 13, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30, 31})
        bits[n++] = {0, b};
    bits[n++] = {1, 0};
    for (uint8_t b = 4; b <= 23; ++b)
        bits[n++] = {1, b};
    // Bit 15 of word 0 is stored last, apart from its neighbours; moving it into the first list
    // would change the record's layout.
    bits[n++] = {0, 15};

    cgmBIT_STREAM record;
    if (write) {
        record.Open(file, true);
        for (const BIT& b : bits)
            record.WriteBit((words[b.word] >> b.bit) & 1);
        record.Flush();
        return true;
    }
    if (!record.Open(file, false))
        return false;
    for (const BIT& b : bits) {
        // The unsigned 1 matters, as the list includes bit 31.
        const uint32_t mask = 1u << b.bit;
        words[b.word] = record.ReadBit() ? (words[b.word] | mask) : (words[b.word] & ~mask);
    }
    return true;
}

void* objNewStream(m3dOBJECT* node, int32_t kind, int32_t count)
{
    // The old stream goes first. The element size then comes from the node, so format flags that
    // affect this kind must be set before the call. The buffer is returned unfilled, and making a
    // position or face stream also sets the node's matching count.
    node->FreeStream(kind);
    void* buffer = dsMalloc(size_t(count) * size_t(node->GetStreamElementSize(kind)));
    node->SetStream(kind, buffer);
    if (kind == m3dSTREAM_POSITIONS)
        node->vertexCount = count;
    else if (kind == m3dSTREAM_FACES)
        node->faceCount = count;
    return buffer;
}

// --- process-wide hooks ------------------------------------------------------------------

void objSetTextureTable(txmTEXTURE* const* textures, int32_t count)
{
    gTextures = textures;
    // A null table gets count 0, so the lookups below do not index it.
    gTextureCount = textures ? count : 0;
}

int32_t objGetTextureNumber(const txmTEXTURE* texture)
{
    // No texture is stored as -1, and objGetTextureByNumber turns that back into null. A texture
    // missing from the table is written as -1 too; one listed twice gets its first position.
    if (!texture)
        return -1;
    for (int32_t i = 0; i < gTextureCount; ++i)
        if (gTextures[i] == texture)
            return i;
    return -1;
}

txmTEXTURE* objGetTextureByNumber(int32_t number)
{
    return number >= 0 && number < gTextureCount ? gTextures[number] : nullptr;
}

void objSetNewObjectHook(objNEW_OBJECT_HOOK hook) { gNewObjectHook = hook; }
objNEW_OBJECT_HOOK objGetNewObjectHook() { return gNewObjectHook; }
void objSetLoadedNodeFlags(uint16_t value) { gLoadedNodeFlags = value; }
uint16_t objGetLoadedNodeFlags() { return gLoadedNodeFlags; }

// --- node header and tree ----------------------------------------------------------------

void m3dOBJECT::WriteHeader(fioFILE& file, const m3dOBJECT* node)
{
    CHUNK_WRITER chunk(file, objCHUNK_HEADER);
    file.WriteCString(node->GetName());
    // The index is stored in 16 bits, so -1 becomes 0xFFFF, and ReadHeader's cast to int16_t
    // restores -1.
    W16(file, uint16_t(node->nodeIndex));
    // PackKindFlags takes its flags by reference for reading, so writing works on a copy of the
    // const node's value.
    uint32_t kindFlags = node->flags;
    PackKindFlags(file, kindFlags, true);
    W32(file, node->vertexCount);
    W32(file, node->faceCount);
}

bool m3dOBJECT::ReadHeader(fioFILE& file, m3dOBJECT* node, objNODE_TABLE* table, int32_t mode)
{
    char text[kNameSize];
    if (file.ReadCString(text, kNameSize) <= 0 || file.HasError()) {
        Fail(file);
        return false;
    }
    uint16_t index = 0;
    // Starting from the node's present flags preserves those the record does not carry.
    uint32_t kindFlags = node->flags;
    int32_t vertices = 0;
    int32_t faces = 0;
    if (!R16(file, index) || !PackKindFlags(file, kindFlags, false) || !R32(file, vertices) || !R32(file, faces))
        return false;
    // Everything is read and checked before the node is changed, so a header that fails leaves the
    // node as it was.
    if (vertices < 0 || faces < 0) {
        Fail(file);
        return false;
    }
    // A stored name that begins with a dot is not taken over; the node keeps the name it has.
    if (text[0] != '.')
        node->SetName(text);
    node->nodeIndex = int16_t(index);
    node->flags = kindFlags;
    node->vertexCount = vertices;
    node->faceCount = faces;
    // Mode 2 keeps the node out of the table. The table uses the unsigned index, while nodeIndex
    // holds the signed one: a stored 0xFFFF is entry 65535 here and -1 there.
    if (table && mode != 2)
        table->Set(index, node);
    return true;
}

void objNODE_TABLE::Set(int32_t index, m3dOBJECT* node)
{
    if (index < 0 || index > 0xFFFF)
        return;
    // Gaps are filled with null. Setting index 5 in an empty table makes six entries, of which
    // only the last is not null. Setting an index again replaces its node.
    while (m_nodes.Count() <= index)
        m_nodes.Push(nullptr);
    m_nodes[index] = node;
}

// --- texture-coordinate sets and parts -------------------------------------------------------

namespace {

// An entry of the old materials list. Old layer chunks refer to it by number; ReadLayer takes the
// texture-coordinate set from slot and the layer kind from the low two bits of value.
struct OLD_MATERIAL {
    uint8_t slot;
    uint16_t value;
    uint8_t mode;
};

void WriteLayer(fioFILE& file, const vidMTL_LAYER& layer)
{
    {
        CHUNK_WRITER chunk(file, objCHUNK_LAYER_TEXTURES);
        W32(file, objGetTextureNumber(layer.texture[0]));
        W32(file, objGetTextureNumber(layer.texture[1]));
        WS8(file, layer.setA0);
        WS8(file, layer.setA1);
    }
    {
        CHUNK_WRITER chunk(file, objCHUNK_LAYER_SETS_B);
        WS8(file, layer.setB0);
        WS8(file, layer.setB1);
    }
    {
        CHUNK_WRITER chunk(file, objCHUNK_LAYER_SETS_C);
        WS8(file, layer.setC0);
        WS8(file, layer.setC1);
    }
    {
        psSECTION section;
        section.Create();
        // ReadLayer asks for the text by this same name, so the two have to change together.
        section.SetName("material");
        layer.ToSection(section);
        objWriteExportText(file, section);
    }
    WriteEnd(file);
}

// One layer's chunks up to its end marker.
bool ReadLayer(fioFILE& file, vidMTL_LAYER& layer, const dsVECTOR<OLD_MATERIAL>& oldMaterials)
{
    return ReadList(file, [&](const fioCHUNK& c) -> int {
        int32_t a = 0, b = 0;
        switch (c.id) {
        case objCHUNK_LAYER_TEXTURES: {
            int32_t t0 = 0, t1 = 0;
            if (!R32(file, t0) || !R32(file, t1) || !RS8(file, a) || !RS8(file, b))
                return -1;
            // A number outside the table, including -1, gives a null texture and is no error.
            layer.SetTexture(0, objGetTextureByNumber(t0));
            layer.SetTexture(1, objGetTextureByNumber(t1));
            layer.setA0 = a;
            layer.setA1 = b;
            return 1;
        }
        case objCHUNK_LAYER_SETS_B:
            if (!RS8(file, a) || !RS8(file, b))
                return -1;
            layer.setB0 = a;
            layer.setB1 = b;
            return 1;
        case objCHUNK_LAYER_SETS_C:
            if (!RS8(file, a) || !RS8(file, b))
                return -1;
            layer.setC0 = a;
            layer.setC1 = b;
            return 1;
        // objReadExportText takes the chunk from its header on, so the header already read is
        // handed back first.
        case objCHUNK_LAYER_TEXT: {
            // Text that does not parse leaves the layer as it was.
            file.UnreadChunk(&c);
            psSECTION section;
            if (objReadExportText(file, section, "material") && !section.IsNull())
                layer.FromSection(section);
            return file.HasError() ? -1 : 1;
        }
        case objCHUNK_OLD_LAYER: {
            int32_t number = 0, ignored = 0;
            uint8_t entry = 0;
            if (!R32(file, number) || !R32(file, ignored) || !R32(file, ignored) || !R8(file, entry))
                return -1;
            // The entry must already have been read, so the old materials chunk has to come before
            // the parts in the file; otherwise the layer fails here.
            if (entry >= oldMaterials.Count())
                return -1;
            const OLD_MATERIAL& m = oldMaterials[entry];
            // A value of 6 gives kind 2. The kind is set even when the texture number is unknown,
            // while the texture and its set are changed together or not at all.
            layer.kind = m.value & 3u;
            if (txmTEXTURE* t = objGetTextureByNumber(number)) {
                layer.SetTexture(0, t);
                layer.setA0 = int8_t(m.slot);
            }
            return 1;
        }
        default: return 0;
        }
    });
}

bool ReadPart(fioFILE& file, m3dGEOM_PART& part, const dsVECTOR<OLD_MATERIAL>& oldMaterials)
{
    return ReadList(file, [&](const fioCHUNK& c) -> int {
        int32_t first = 0, count = 0;
        switch (c.id) {
        case objCHUNK_PART_FACES:
            if (!R32(file, first) || !R32(file, count))
                return -1;
            // The file holds 32 bits and the part 16, so values up to 65535 come through
            // unchanged.
            part.firstFace = uint16_t(first);
            part.faceCount = uint16_t(count);
            return 1;
        case objCHUNK_PART_VERTICES:
            if (!R32(file, first) || !R32(file, count))
                return -1;
            part.firstVertex = uint16_t(first);
            part.vertexCount = uint16_t(count);
            return 1;
        case objCHUNK_PART_PALETTE:
            return R16(file, part.wordA) && R8(file, part.byteA) && R16(file, part.wordB) && R8(file, part.byteB) ? 1
                                                                                                                  : -1;
        case objCHUNK_PART_INDEX: {
            uint16_t index = 0;
            if (!R16(file, index))
                return -1;
            // A stored 0xFFFF becomes -1, the value for which Write leaves this chunk out.
            part.index = int16_t(index);
            return 1;
        }
        case objCHUNK_PART_LAYERS: {
            int32_t n = 0;
            // A layer takes at least the header of its end marker, so this many bytes per layer is
            // the least the file must still hold.
            if (!R32(file, n) || !CheckCount(file, n, 0xFFFF, file.GetChunkHeaderBytes()))
                return -1;
            for (int32_t i = 0; i < n; ++i) {
                vidMTL_LAYER layer;
                if (!ReadLayer(file, layer, oldMaterials))
                    return -1;
                part.layers.Add(layer);
            }
            return 1;
        }
        case objCHUNK_PART_RANGE: {
            float lo = 0, hi = 0;
            if (!RF(file, lo) || !RF(file, hi))
                return -1;
            // The single pair fills all five ranges, and the next chunk kind then replaces 1 to 4.
            // That chunk must therefore follow this one, as Write orders them; the other way round
            // its values would be lost.
            for (int i = 0; i < 5; ++i) {
                part.rangeMin[i] = lo;
                part.rangeMax[i] = hi;
            }
            return 1;
        }
        case objCHUNK_PART_RANGES:
            for (int i = 1; i < 5; ++i)
                if (!RF(file, part.rangeMin[i]) || !RF(file, part.rangeMax[i]))
                    return -1;
            return 1;
        case objCHUNK_PART_EXTRA:
        case objCHUNK_PART_EXTRA_OLD: {
            // The record is read into a zeroed local. The old form has no w2 and w3, which stay 0,
            // and a read that fails does not create or change the part's extra data.
            m3dGEOM_PART_EXTRA e = {};
            bool ok = ReadBytes(file, e.x, 8, 1) && R16(file, e.w0) && R16(file, e.w1) && ReadBytes(file, &e.v0, 4, 4);
            if (ok && c.id == objCHUNK_PART_EXTRA)
                ok = R16(file, e.w2) && R16(file, e.w3);
            ok = ok && ReadBytes(file, &e.v1, 4, 4) && ReadBytes(file, &e.v2, 4, 4) && ReadBytes(file, e.y, 4, 1);
            if (!ok)
                return -1;
            part.Extra() = e;
            return 1;
        }
        case objCHUNK_OLD_268: return 0;
        default: return 0;
        }
    });
}

bool ReadPartsTable(fioFILE& file, m3dGEOM_PARTS& table, const dsVECTOR<OLD_MATERIAL>& oldMaterials)
{
    int32_t n = 0;
    if (!R32(file, n) || !CheckCount(file, n, 0xFFFF, file.GetChunkHeaderBytes()))
        return false;
    // The loop reads into part objects that Resize has to provide; a null entry fails the table.
    table.Resize(n);
    for (int32_t i = 0; i < n; ++i)
        if (!table.items[i] || !ReadPart(file, *table.items[i], oldMaterials))
            return false;
    return true;
}

}   // namespace

void m3dGEOM_PARTS::Write(fioFILE& file, uint16_t id, const m3dGEOM_PARTS* table)
{
    CHUNK_WRITER chunk(file, id);
    // A null table is written as a count of 0, which reads back as a table without parts.
    const int32_t n = table ? table->count : 0;
    W32(file, n);
    for (int32_t i = 0; i < n; ++i) {
        // A null entry is written as a default part, so the parts after it keep their numbers.
        const m3dGEOM_PART empty;
        const m3dGEOM_PART& p = table->items[i] ? *table->items[i] : empty;
        {
            CHUNK_WRITER c(file, objCHUNK_PART_FACES);
            W32(file, p.firstFace);
            W32(file, p.faceCount);
        }
        {
            CHUNK_WRITER c(file, objCHUNK_PART_VERTICES);
            W32(file, p.firstVertex);
            W32(file, p.vertexCount);
        }
        // This chunk and the next are left out when they would hold nothing; the reader then keeps
        // the defaults of a new part.
        if (p.byteA + p.byteB != 0) {
            CHUNK_WRITER c(file, objCHUNK_PART_PALETTE);
            W16(file, p.wordA);
            W8(file, p.byteA);
            W16(file, p.wordB);
            W8(file, p.byteB);
        }
        if (p.index != -1) {
            CHUNK_WRITER c(file, objCHUNK_PART_INDEX);
            W16(file, uint16_t(p.index));
        }
        {
            CHUNK_WRITER c(file, objCHUNK_PART_LAYERS);
            W32(file, p.layers.Count());
            for (int32_t k = 0; k < p.layers.Count(); ++k)
                WriteLayer(file, p.layers[k]);
        }
        {
            CHUNK_WRITER c(file, objCHUNK_PART_RANGE);
            WF(file, p.rangeMin[0]);
            WF(file, p.rangeMax[0]);
        }
        {
            CHUNK_WRITER c(file, objCHUNK_PART_RANGES);
            for (int k = 1; k < 5; ++k) {
                WF(file, p.rangeMin[k]);
                WF(file, p.rangeMax[k]);
            }
        }
        if (const m3dGEOM_PART_EXTRA* e = p.extra) {
            CHUNK_WRITER c(file, objCHUNK_PART_EXTRA);
            file.WriteSwapped(e->x, 8, 1);
            W16(file, e->w0);
            W16(file, e->w1);
            file.WriteSwapped(&e->v0, 4, 4);
            W16(file, e->w2);
            W16(file, e->w3);
            file.WriteSwapped(&e->v1, 4, 4);
            file.WriteSwapped(&e->v2, 4, 4);
            file.WriteSwapped(e->y, 4, 1);
        }
        WriteEnd(file);
    }
}

bool m3dGEOM_PARTS::Read(fioFILE& file)
{
    // With no old materials to refer to, a part that contains an old layer chunk makes this read
    // fail.
    dsVECTOR<OLD_MATERIAL> none;
    if (ReadPartsTable(file, *this, none))
        return true;
    Fail(file);
    return false;
}

void m3dOBJECT::WriteTexCoordsAndParts(fioFILE& file, const m3dOBJECT* node, const m3dGEOM_PARTS* second)
{
    CHUNK_WRITER chunk(file, objCHUNK_TEXCOORDS_AND_PARTS);
    {
        CHUNK_WRITER sets(file, objCHUNK_TEXCOORD_SETS);
        W32(file, 5);
        for (int32_t i = 0; i < 5; ++i) {
            // A borrowed set leaves just an empty marker chunk, since its data belongs to another
            // node. A set that is absent is written as a set of 0 entries instead.
            if (node->borrowFlags & (m3dBORROW_TEXCOORD0 << i)) {
                CHUNK_WRITER shared(file, objCHUNK_TEXCOORD_SHARED);
            } else {
                CHUNK_WRITER set(file, objCHUNK_TEXCOORD_SET);
                const void* data = node->GetStream(m3dSTREAM_TEXCOORD0 + i);
                const int32_t count = data ? node->vertexCount : 0;
                W32(file, count);
                if (count) {
                    // A packed entry is two 16-bit values (4 bytes), a plain one two floats (8
                    // bytes). The second number is the element width, not the entry size.
                    const bool packed = node->HasAnyFlag64(m3dFMT_PACKED_TEXCOORD0 << i);
                    file.WriteSwapped(data, count * (packed ? 4 : 8), packed ? 2 : 4);
                }
            }
            // The marker ends one set, not the group, because the reader runs a separate list for
            // each of the five.
            WriteEnd(file);
        }
    }
    m3dGEOM_PARTS::Write(file, objCHUNK_PARTS, node->GetParts());
    if (second)
        m3dGEOM_PARTS::Write(file, objCHUNK_SECOND_PARTS, second);
    WriteEnd(file);
}

bool m3dOBJECT::ReadTexCoordsAndParts(fioFILE& file, m3dOBJECT* node, uint64_t& sharing)
{
    node->CreateGeometry();
    m3dGEOM_PARTS* table = node->NewParts();
    dsVECTOR<OLD_MATERIAL> oldMaterials;
    // The node's format flag decides which of the two parts chunks fills the table; the other is
    // skipped. It has to be set before this call.
    const bool secondParts = node->HasAnyFlag64(m3dFMT_SECOND_PARTS);

    bool ok = ReadList(file, [&](const fioCHUNK& c) -> int {
        switch (c.id) {
        case objCHUNK_TEXCOORD_SETS: {
            int32_t n = 0;
            if (!R32(file, n) || n < 0 || n > 5)
                return -1;
            // A set's number is not stored: j, its place in the sequence, identifies it.
            for (int32_t j = 0; j < n; ++j) {
                bool setOk = ReadList(file, [&](const fioCHUNK& s) -> int {
                    if (s.id == objCHUNK_TEXCOORD_SET) {
                        int32_t count = 0;
                        if (!R32(file, count))
                            return -1;
                        const bool packed = node->HasAnyFlag64(m3dFMT_PACKED_TEXCOORD0 << j);
                        // A set holds one entry per vertex of the node.
                        if (count != 0 &&
                            (count != node->vertexCount || !CheckCount(file, count, 0x7FFFFFF, packed ? 4 : 8)))
                            return -1;
                        if (count == 0)
                            return 1;
                        void* set = objNewStream(node, m3dSTREAM_TEXCOORD0 + j, count);
                        return ReadBytes(file, set, count * (packed ? 4 : 8), packed ? 2 : 4) ? 1 : -1;
                    }
                    if (s.id == objCHUNK_TEXCOORD_SHARED) {
                        // The bit is only collected here for the caller, who has to connect the
                        // set to its source; set 2, for example, gives m3dBORROW_TEXCOORD0 << 2.
                        sharing |= m3dBORROW_TEXCOORD0 << j;
                        // The set lives in the source node: no data here,
                        // so the vertex count is bounded by the file.
                        if (node->vertexCount > 0) {
                            // The measure is the whole file at 8 bytes a vertex, not the bytes
                            // left, since the data may lie elsewhere in it: 1000 vertices need a
                            // file of at least 8000 bytes.
                            if (int64_t(node->vertexCount) * 8 > file.GetSize())
                                return -1;
                            if (!node->ResizeTexCoordSet(j, node->vertexCount))
                                return -1;
                        }
                        return 1;
                    }
                    return 0;
                });
                if (!setOk)
                    return -1;
            }
            return 1;
        }
        case objCHUNK_OLD_MATERIALS: {
            int32_t n = 0;
            if (!R32(file, n) || !CheckCount(file, n, 255, file.GetChunkHeaderBytes()))
                return -1;
            for (int32_t i = 0; i < n; ++i) {
                OLD_MATERIAL m = {0, 0, 0};
                bool entryOk = ReadList(file, [&](const fioCHUNK& e) -> int {
                    if (e.id != objCHUNK_OLD_MATERIAL)
                        return 0;
                    if (!R8(file, m.slot) || !R16(file, m.value) || !R8(file, m.mode))
                        return -1;
                    m.mode = m.mode == 1 ? 2 : m.mode;
                    return 1;
                });
                if (!entryOk)
                    return -1;
                // An entry is added even if its list held no material, so that later entries keep
                // the numbers that layers refer to.
                oldMaterials.Push(m);
            }
            return 1;
        }
        case objCHUNK_PARTS:
            if (secondParts)
                return 0;
            return ReadPartsTable(file, *table, oldMaterials) ? 1 : -1;
        case objCHUNK_SECOND_PARTS:
            if (!secondParts)
                return 0;
            return ReadPartsTable(file, *table, oldMaterials) ? 1 : -1;
        default: return 0;
        }
    });
    if (!ok)
        Fail(file);
    return ok;
}

// --- skin streams --------------------------------------------------------------------------------

void m3dOBJECT::WriteSkin(fioFILE& file, const m3dOBJECT* node)
{
    const m3dGEOM_DESC* d = node->GetDesc();
    const int32_t n = node->vertexCount;
    // 16-bit indices go through a palette of the values present, so that
    // every index comes back as it was (a byte relative to the bone base
    // cannot hold an index below the base, such as the bone 0 of an unused
    // slot); more than 256 distinct values keep the base form.
    std::vector<uint16_t> palette;
    if (d && d->boneIndices && !node->HasAnyFlag64(m3dFMT_BYTE_BONES)) {
        const uint16_t* wide = static_cast<const uint16_t*>(d->boneIndices);
        palette.assign(wide, wide + size_t(n) * 4);
        // Sorting and removing duplicates leaves each index once, in ascending order. The indices
        // 0, 7, 7, 300 give the palette 0, 7, 300 and are stored as positions 0, 1, 1, 2.
        std::sort(palette.begin(), palette.end());
        palette.erase(std::unique(palette.begin(), palette.end()), palette.end());
        if (palette.size() > 256)
            palette.clear();
    }
    {
        // This chunk must come first, because the reader refuses the index and weight chunks until
        // it knows the influences per vertex. Its first number is the palette size when a palette
        // follows, otherwise the bone count.
        CHUNK_WRITER chunk(file, objCHUNK_SKIN);
        W32(file, !palette.empty() ? int32_t(palette.size()) : d ? d->boneCount : 0);
        W32(file, 4);
    }
    if (!palette.empty()) {
        {
            CHUNK_WRITER chunk(file, objCHUNK_SKIN_PALETTE);
            file.WriteSwapped(palette.data(), int32_t(palette.size()) * 2, 2);
        }
        CHUNK_WRITER chunk(file, objCHUNK_SKIN_POSITIONS);
        // The palette is sorted and contains each index, so the search finds an exact match, and
        // with at most 256 entries its position fits a byte.
        const uint16_t* wide = static_cast<const uint16_t*>(d->boneIndices);
        for (int32_t i = 0; i < n * 4; ++i)
            W8(file, uint8_t(std::lower_bound(palette.begin(), palette.end(), wide[i]) - palette.begin()));
    } else if (d && d->boneIndices) {
        CHUNK_WRITER chunk(file, objCHUNK_SKIN_INDICES);
        W16(file, d->boneBase);
        W16(file, d->boneCount);
        // Byte indices already count from boneBase and are written as they are. Wide ones have the
        // base subtracted: with base 40, index 45 is stored as 5.
        if (node->HasAnyFlag64(m3dFMT_BYTE_BONES)) {
            file.WriteSwapped(d->boneIndices, n * 4, 1);
        } else {
            const uint16_t* wide = static_cast<const uint16_t*>(d->boneIndices);
            for (int32_t i = 0; i < n * 4; ++i)
                W8(file, uint8_t(wide[i] - d->boneBase));
        }
    }
    if (d && d->boneWeights) {
        CHUNK_WRITER chunk(file, objCHUNK_SKIN_WEIGHTS);
        // Four weights per vertex take 4 bytes in the byte format and 16 as floats.
        if (node->HasAnyFlag64(m3dFMT_BYTE_WEIGHTS))
            file.WriteSwapped(d->boneWeights, n * 4, 1);
        else
            file.WriteSwapped(d->boneWeights, n * 16, 4);
    }
    WriteEnd(file);
}

bool m3dOBJECT::ReadSkin(fioFILE& file, m3dOBJECT* node)
{
    dsVECTOR<uint16_t> palette;
    int32_t paletteSize = 0;
    int32_t perVertex = 0;   // 0 until the skin header is read
    // The chunks do not repeat the vertex count, so the node's header must have been read before
    // this.
    const int32_t n = node->vertexCount;

    bool ok = ReadList(file, [&](const fioCHUNK& c) -> int {
        switch (c.id) {
        case objCHUNK_SKIN: {
            if (!R32(file, paletteSize) || !R32(file, perVertex))
                return -1;
            // Streams hold four influences per vertex, and the data of
            // every vertex must follow in this file.
            if (paletteSize < 0 || paletteSize > 0xFFFF || perVertex < 1 || perVertex > 4 || n < 0 ||
                int64_t(n) * perVertex > file.GetBytesLeft())
                return -1;
            // A node that already has one of the two skin flags keeps it; m3dOBJ_SKIN is the
            // default for one with neither.
            if (!(node->flags & (m3dOBJ_SKIN | m3dOBJ_SKIN_ALT)))
                node->flags |= m3dOBJ_SKIN;
            node->CreateGeometry();
            return node->ResizeSkinStreams(n) ? 1 : -1;
        }
        case objCHUNK_SKIN_PALETTE:
            if (!CheckCount(file, paletteSize, 0xFFFF, 2))
                return -1;
            palette.Resize(paletteSize);
            return paletteSize == 0 || ReadBytes(file, palette.Data(), paletteSize * 2, 2) ? 1 : -1;
        case objCHUNK_SKIN_POSITIONS: {
            if (!perVertex || !CheckCount(file, n, 0x7FFFFFFF / 4, perVertex))
                return -1;
            // The order matters: the old indices are freed while the flag still describes them,
            // and the flag is cleared before the new stream is sized, so that it gets 16-bit
            // elements.
            node->FreeBoneIndices();
            node->ClearFormatFlags(m3dFMT_BYTE_BONES);
            if (!node->ResizeStream(m3dSTREAM_INDICES, n))
                return -1;
            uint16_t* indices = static_cast<uint16_t*>(node->GetStream(m3dSTREAM_INDICES));
            for (int32_t i = 0; i < n; ++i)
                for (int32_t j = 0; j < perVertex; ++j) {
                    uint8_t position = 0;
                    // The palette chunk has to come earlier; with an empty palette the first
                    // position already fails.
                    if (!R8(file, position) || position >= palette.Count())
                        return -1;
                    indices[size_t(i) * 4 + size_t(j)] = palette[position];
                }
            // The range of the indices present.
            if (n > 0) {
                // The range covers all four slots of a vertex, also when fewer influences were
                // stored. Indices from 3 to 10 give base 3 and count 8.
                const auto range = std::minmax_element(indices, indices + size_t(n) * 4);
                node->SetBoneRange(*range.first, uint16_t(*range.second - *range.first + 1));
            }
            return 1;
        }
        case objCHUNK_SKIN_WEIGHTS: {
            if (!perVertex)
                return -1;
            void* weights = node->GetStream(m3dSTREAM_WEIGHTS);
            if (!weights)
                return 0;   // one bone per vertex: no weights kept
            const bool bytes = node->HasAnyFlag64(m3dFMT_BYTE_WEIGHTS);
            if (!CheckCount(file, n, 0x7FFFFFFF / 16, perVertex * (bytes ? 1 : 4)))
                return -1;
            // The file holds perVertex weights for a vertex but the stream has four slots, so the
            // values are placed one by one at a stride of 4 instead of in one block.
            for (int32_t i = 0; i < n; ++i)
                for (int32_t j = 0; j < perVertex; ++j) {
                    bool read = bytes ? ReadBytes(file, static_cast<uint8_t*>(weights) + size_t(i) * 4 + j, 1, 1)
                                      : ReadBytes(file, static_cast<float*>(weights) + size_t(i) * 4 + j, 4, 4);
                    if (!read)
                        return -1;
                }
            return 1;
        }
        case objCHUNK_SKIN_283: {
            int32_t count = 0;
            // The entries are not kept. The limit holds count * 8 within 32 bits for the seek
            // below.
            if (!R32(file, count) || !CheckCount(file, count, 0x7FFFFFF, 8))
                return -1;
            file.Seek(count * 8, 0);
            return file.HasError() ? -1 : 1;
        }
        case objCHUNK_SKIN_INDICES: {
            uint16_t first = 0, count = 0;
            if (!perVertex || !R16(file, first) || !R16(file, count) || !CheckCount(file, n, 0x7FFFFFFF / 4, perVertex))
                return -1;
            node->CreateGeometry();
            // The descriptor is made the node's own before base and count are written, or objects
            // sharing it would change as well.
            node->UnshareGeomDesc();
            node->GetDesc()->boneBase = first;
            node->GetDesc()->boneCount = count;
            node->FreeBoneIndices();
            // The byte flag is set after the old indices are freed and before the stream is sized,
            // mirroring the palette case. The stored bytes then stay relative to boneBase and are
            // not expanded.
            node->SetFormatFlags(m3dFMT_BYTE_BONES);
            if (!node->ResizeStream(m3dSTREAM_INDICES, n))
                return -1;
            uint8_t* indices = static_cast<uint8_t*>(node->GetStream(m3dSTREAM_INDICES));
            for (int32_t i = 0; i < n; ++i)
                if (!ReadBytes(file, indices + size_t(i) * 4, perVertex, 1))
                    return -1;
            return 1;
        }
        default: return 0;
        }
    });
    // Raising the flag here also covers failures found by a range check, which by themselves leave
    // no mark on the file.
    if (!ok)
        Fail(file);
    return ok;
}
