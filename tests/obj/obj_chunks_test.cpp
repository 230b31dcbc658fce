/*
 * Writes objects, trees, parts tables and skins into memory files and reads them back, in both
 * byte orders. Written() runs a writer and keeps the bytes, READER opens such bytes for reading,
 * and the small value and chunk helpers build records by hand where the writers can't produce the
 * form wanted. Reads are judged by their result and also by the file's read error flag, since a
 * reader can decline a chunk without an error. The texture table, the new object hook, the loaded
 * node flags and the affix aliases are global, so each test that sets them has to put them back.
 */
#include "engine/obj/obj_chunks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_object_record.h"
#include "engine/proptext/obj_affix_alias.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"

namespace {

using BYTES = std::vector<uint8_t>;

// A memory file written through write, its bytes kept.
BYTES Written(const std::function<void(fioFILE&)>& write, uint32_t flags)
{
    // The extra flags choose the byte order, and a reader must be opened with the same ones.
    // fioFLAG_PATCH_CHUNKS is set for every file written here, as they are all made of chunks.
    fioFILE_MEM f;
    EXPECT_TRUE(f.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS | flags));
    write(f);
    EXPECT_TRUE(f.Close());
    // The bytes are copied because the file goes away with this function.
    return BYTES(f.GetBuffer(), f.GetBuffer() + f.GetSize());
}

// Owns the bytes it reads from. The file is declared after them and so is destroyed first; the
// vector must not be resized while the file is open on its data.
class READER {
public:
    READER(BYTES data, uint32_t flags) : bytes(std::move(data))
    {
        file.OpenBuffer(bytes.empty() ? nullptr : bytes.data(), int32_t(bytes.size()), fioFLAG_READ | flags);
    }
    // The reader functions report damage here as well as in their results, so a test can tell a
    // refused record from a broken one.
    bool ReadError() const { return (file.GetFlags() & fioFLAG_READ_ERROR) != 0; }

    BYTES bytes;
    fioFILE_MEM file;
};

// Values in the file's byte order.
void I32(fioFILE& f, int32_t v) { f.WriteSwapped(&v, 4, 4); }
void U16(fioFILE& f, uint16_t v) { f.WriteSwapped(&v, 2, 2); }
void U8(fioFILE& f, uint8_t v) { f.WriteSwapped(&v, 1, 1); }
void F32(fioFILE& f, float v) { f.WriteSwapped(&v, 4, 4); }
// A chunk around body.
void Chunk(fioFILE& f, uint16_t id, const std::function<void()>& body = {})
{
    // A chunk starts with a two-byte id and a four-byte end offset. The end isn't known until the
    // body has been written, so every BeginChunk needs its EndChunk with the same fioCHUNK.
    fioCHUNK c;
    f.BeginChunk(id, &c);
    if (body)
        body();
    f.EndChunk(&c);
}
// Closes a list of chunks; a node record that lacks this marker is one of the bad inputs below.
void End(fioFILE& f) { f.WriteEndChunk(); }

// The object reader filling table.
m3dOBJECT* ReadObject(fioFILE& f, objNODE_TABLE* table)
{
    objOBJECT_READ_ARGS args;
    args.table = table;
    return objReadObject(f, args);
}

// The byte orders: little-endian as written, and swapped (big-endian).
class ChunkTest : public ::testing::TestWithParam<uint32_t> {
protected:
    // The parameter is itself the file flag, 0 or fioFLAG_SWAP, and goes to the writer and the
    // reader unchanged.
    uint32_t Swap() const { return GetParam(); }
    BYTES Write(const std::function<void(fioFILE&)>& write) const { return Written(write, Swap()); }
};

INSTANTIATE_TEST_SUITE_P(ByteOrders, ChunkTest, ::testing::Values(0u, fioFLAG_SWAP),
                         [](const auto& info) { return info.param ? "BigEndian" : "LittleEndian"; });

TEST_P(ChunkTest, HeaderKeepsUnstoredBitsAndSkipsNamesWithAFullStop)
{
    m3dOBJECT written;
    written.SetName(".helper");
    written.nodeIndex = 7;
    // 0x4, 0x10, 0x40000 and 0x8000000 are stored. 0x8000 and 0x10000000 are not, and must not
    // turn up in a node that lacked them.
    written.flags = 0x8000 | 0x4 | 0x10 | 0x40000 | 0x8000000 | 0x10000000;
    written.vertexCount = 12;
    written.faceCount = 4;
    const BYTES bytes = Write([&](fioFILE& f) { m3dOBJECT::WriteHeader(f, &written); });

    struct CASE {
        uint32_t before;
        uint32_t after;
    };
    // 0x8000 and 0x10000000 and up are not stored: they keep the reading
    // node's value; every stored bit is set or cleared.
    for (CASE c : {CASE{0x0, 0x4 | 0x10 | 0x40000 | 0x8000000},
                   CASE{0x8000 | 0x1 | 0x20000000, 0x8000 | 0x4 | 0x10 | 0x40000 | 0x8000000 | 0x20000000}}) {
        // The second case starts with 0x1, a stored bit that the file holds as clear, so it is
        // lost; 0x8000 and 0x20000000 aren't stored and survive.
        READER r(bytes, Swap());
        fioCHUNK chunk;
        // ReadHeader starts behind the chunk header, so the caller has to read that first.
        ASSERT_EQ(r.file.ReadChunkHeader(&chunk), objCHUNK_HEADER);
        m3dOBJECT node;
        node.SetName("kept");
        node.flags = c.before;
        objNODE_TABLE table;
        // The node enters the table at its own index. Index 7 makes the table 8 long, although it
        // holds a single node.
        ASSERT_TRUE(m3dOBJECT::ReadHeader(r.file, &node, &table, 0));
        EXPECT_STREQ(node.GetName(), "kept");
        EXPECT_EQ(node.flags, c.after) << std::hex << c.before;
        EXPECT_EQ(node.nodeIndex, 7);
        EXPECT_EQ(node.vertexCount, 12);
        EXPECT_EQ(node.faceCount, 4);
        EXPECT_EQ(table.Get(7), &node);
        EXPECT_EQ(table.Count(), 8);
        EXPECT_FALSE(r.ReadError());
    }
}

TEST_P(ChunkTest, ShortFlagRecordsReadTheMissingBitsAsZero)
{
    // Two bits stored: 0x1 set, 0x2 clear.
    const BYTES bytes = Write([](fioFILE& f) {
        // A flag record is the number of bits and then the bits, here two of them in one byte.
        U16(f, 2);
        U8(f, 0x1);
    });
    READER r(bytes, Swap());
    uint32_t flags = 0xFFFFFFFF;
    ASSERT_TRUE(m3dOBJECT::PackKindFlags(r.file, flags, false));
    // All bits were set before the read. The stored bits that the short record doesn't reach are
    // cleared, not kept, which leaves 0xF0008000 and the 0x1 from the file.
    EXPECT_EQ(flags, 0xF0008001u);   // only the unstored bits and 0x1 remain

    uint64_t format = 0xFFFFFFFF000000FFull;
    uint32_t words[2] = {0xFFFFFFFF, 0x1};
    const BYTES flagBytes = Write([&](fioFILE& f) {
        objPackGeometryFlags(f, format, true);
        objPackSecondFlags(f, words, true);
    });
    // Both records lie one after the other without chunks around them, so they must be read in the
    // order in which they were written.
    READER back(flagBytes, Swap());
    uint64_t formatBack = 0xFFFFFFFF00000000ull;   // the high word is not stored
    uint32_t wordsBack[2] = {0, 0};
    ASSERT_TRUE(objPackGeometryFlags(back.file, formatBack, false));
    ASSERT_TRUE(objPackSecondFlags(back.file, wordsBack, false));
    // The low word 0xFF comes from the file and the high word is what formatBack held before the
    // read.
    EXPECT_EQ(formatBack, 0xFFFFFFFF000000FFull);
    // W0 bits 4, 10, 14 and 26 to 29 are not stored.
    EXPECT_EQ(wordsBack[0], 0xFFFFFFFFu & ~(0x10u | 0x400u | 0x4000u | 0x3C000000u));
    // The second word is stored whole, while the first comes back as 0xC3FFBBEF because its
    // unstored bits stay at the 0 they started with.
    EXPECT_EQ(wordsBack[1], 0x1u);
}

// A node with three vertices, set 0 plain, set 1 packed, set 3 borrowed,
// and two parts.
class TexCoordTest : public ChunkTest {
protected:
    // The manager has to be set and the textures made before the texture table can name them. The
    // table covers both textures that the layers below refer to.
    void SetUp() override
    {
        txmSetManager(&m_manager);
        m_textures[0] = m_manager.GetTexture("rock", 0);
        m_textures[1] = m_manager.GetTexture("moss", 0);
        objSetTextureTable(m_textures, 2);

        m_node.vertexCount = 3;
        // The packed flag of set 0 shifted by the set number gives that of set 1. It is set before
        // the streams are sized, as a packed set has two int16_t per vertex instead of two floats.
        m_node.SetFormatFlags(m3dFMT_PACKED_TEXCOORD0 << 1);
        m_node.ResizeTexCoordSet(0, 3);
        m_node.ResizeTexCoordSet(1, 3);
        float* uv = static_cast<float*>(m_node.GetStream(m3dSTREAM_TEXCOORD0));
        for (int i = 0; i < 6; ++i)
            uv[i] = 0.5f * float(i);
        int16_t* packed = static_cast<int16_t*>(m_node.GetStream(m3dSTREAM_TEXCOORD0 + 1));
        for (int i = 0; i < 6; ++i)
            packed[i] = int16_t(-300 * i);
        // Set 3 is only marked as borrowed and gets no data, so the file can carry nothing but the
        // mark.
        m_node.borrowFlags |= m3dBORROW_TEXCOORD0 << 3;

        m3dGEOM_PARTS* parts = m_node.NewParts();
        parts->Resize(2);
        // This part leaves its index, its extra record and its ranges alone, to show that defaults
        // survive the trip. The negative setB1 checks that the sign is kept.
        m3dGEOM_PART& plain = *parts->items[0];
        plain.faceCount = 1;
        plain.layers.AddNew(vidMTL_BASE, m_textures[1], 2, nullptr, -1);
        plain.layers[0].setB1 = -2;
        plain.layers[0].setC0 = 7;
        m3dGEOM_PART& full = *parts->items[1];
        full.firstFace = 1;
        full.faceCount = 2;
        full.firstVertex = 1;
        full.vertexCount = 2;
        full.index = 2;
        full.wordA = 300;
        full.byteA = 1;
        full.wordB = 9;
        full.byteB = 2;
        // Extra() creates the record on first use. The plain part never calls it, and its extra
        // stays null.
        full.Extra().x[7] = 8;
        full.Extra().w3 = 0xBEEF;
        full.Extra().v1 = 0x01020304;
        full.Extra().y[0] = 5;
        full.layers.AddNew(vidMTL_LM, m_textures[0], 1, m_textures[1], 0);
        full.layers[0].SetBlend(vidMTL_BLEND_ADD);
        full.layers[0].SetNameCrc(0xCAFE);
        // Each of the five ranges is different, so a reader that spread the first over the rest
        // would be caught.
        for (int s = 0; s < 5; ++s) {
            full.rangeMin[s] = float(s);
            full.rangeMax[s] = float(10 + s);
        }
    }
    void TearDown() override
    {
        // The table goes first, as it points at textures of the manager, and both globals must be
        // cleared before the fixture's members are destroyed.
        objSetTextureTable(nullptr, 0);
        txmSetManager(nullptr);
    }
    // The chunk ids of the first part of a parts table chunk.
    std::vector<int> FirstPartIds(const BYTES& bytes) const
    {
        // Skips the chunk header and the part count, and then notes the id of each chunk up to the
        // end marker of the first part.
        READER r(bytes, Swap());
        fioCHUNK c;
        r.file.ReadChunkHeader(&c);
        int32_t count = 0;
        r.file.Read(&count, 4, 4);
        std::vector<int> ids;
        // The limit of 20 ends the loop even if the end marker is never found.
        while (r.file.HasMoreChunks(&c) && ids.size() < 20) {
            ids.push_back(c.id);
            r.file.SkipChunk(&c);
        }
        return ids;
    }

    // Declared first and so destroyed last, after the node whose layers hold pointers to its
    // textures.
    txmMANAGER m_manager;
    txmTEXTURE* m_textures[2] = {};
    m3dOBJECT m_node;
};

INSTANTIATE_TEST_SUITE_P(ByteOrders, TexCoordTest, ::testing::Values(0u, fioFLAG_SWAP),
                         [](const auto& info) { return info.param ? "BigEndian" : "LittleEndian"; });

TEST_P(TexCoordTest, SetsAndPartsReadBackAsWritten)
{
    const BYTES bytes = Write([&](fioFILE& f) { m3dOBJECT::WriteTexCoordsAndParts(f, &m_node, nullptr); });
    READER r(bytes, Swap());
    fioCHUNK c;
    ASSERT_EQ(r.file.ReadChunkHeader(&c), objCHUNK_TEXCOORDS_AND_PARTS);
    m3dOBJECT node;
    node.vertexCount = 3;
    // The vertex count and the packed flag must be in place before the read: a set whose count
    // differs from vertexCount is refused, and the flag tells how set 1 is laid out.
    node.SetFormatFlags(m3dFMT_PACKED_TEXCOORD0 << 1);
    uint64_t sharing = 0;
    ASSERT_TRUE(m3dOBJECT::ReadTexCoordsAndParts(r.file, &node, sharing));
    EXPECT_FALSE(r.ReadError());
    // The read ends exactly at the end of the file, so nothing is left over for a following record
    // to trip on.
    EXPECT_EQ(r.file.GetPosition(), int32_t(bytes.size()));
    // Borrowed sets are handed to the caller through sharing.
    EXPECT_EQ(sharing, m3dBORROW_TEXCOORD0 << 3);
    // Three vertices with two floats each are 24 bytes; the packed set has two int16_t each, which
    // makes 12.
    EXPECT_EQ(std::memcmp(node.GetStream(m3dSTREAM_TEXCOORD0), m_node.GetStream(m3dSTREAM_TEXCOORD0), 24), 0);
    EXPECT_EQ(std::memcmp(node.GetStream(m3dSTREAM_TEXCOORD0 + 1), m_node.GetStream(m3dSTREAM_TEXCOORD0 + 1), 12), 0);
    EXPECT_EQ(node.GetStream(m3dSTREAM_TEXCOORD0 + 2), nullptr);   // written with count 0
    EXPECT_NE(node.GetStream(m3dSTREAM_TEXCOORD0 + 3), nullptr);   // shared: room for the vertices

    const m3dGEOM_PARTS* parts = node.GetParts();
    ASSERT_NE(parts, nullptr);
    ASSERT_EQ(parts->count, 2);
    const m3dGEOM_PART& plain = *parts->items[0];
    // An index of -1 stands for none, and it is what a part has when the file says nothing.
    EXPECT_EQ(plain.index, -1);
    EXPECT_EQ(plain.extra, nullptr);
    ASSERT_EQ(plain.layers.Count(), 1);
    EXPECT_EQ(plain.layers[0].texture[0], m_textures[1]);
    EXPECT_EQ(plain.layers[0].setA0, 2);
    EXPECT_EQ(plain.layers[0].setB1, -2);
    EXPECT_EQ(plain.layers[0].setC0, 7);
    EXPECT_EQ(plain.layers[0].kind, uint32_t(vidMTL_BASE));
    const m3dGEOM_PART& full = *parts->items[1];
    const m3dGEOM_PART& want = *m_node.GetParts()->items[1];
    EXPECT_EQ(full.firstFace, 1);
    EXPECT_EQ(full.faceCount, 2);
    EXPECT_EQ(full.firstVertex, 1);
    EXPECT_EQ(full.vertexCount, 2);
    EXPECT_EQ(full.index, 2);
    EXPECT_EQ(full.wordA, 300);
    EXPECT_EQ(full.byteB, 2);
    ASSERT_NE(full.extra, nullptr);
    // Comparing the whole record also covers the fields left untouched. In the swapped run it
    // would show a field that was swapped at the wrong width.
    EXPECT_EQ(std::memcmp(full.extra, want.extra, sizeof(m3dGEOM_PART_EXTRA)), 0);
    for (int s = 0; s < 5; ++s) {
        EXPECT_EQ(full.rangeMin[s], float(s));
        EXPECT_EQ(full.rangeMax[s], float(10 + s));
    }
    ASSERT_EQ(full.layers.Count(), 1);
    const vidMTL_LAYER& lm = full.layers[0];
    EXPECT_EQ(lm.kind, uint32_t(vidMTL_LM));
    EXPECT_EQ(lm.GetBlend(), uint32_t(vidMTL_BLEND_ADD));
    EXPECT_EQ(lm.GetNameCrc(), 0xCAFEu);
    EXPECT_EQ(lm.texture[0], m_textures[0]);
    EXPECT_EQ(lm.texture[1], m_textures[1]);
    EXPECT_EQ(lm.setA0, 1);
    EXPECT_EQ(lm.setA1, 0);
}

TEST_P(TexCoordTest, PaletteAndIndexChunksOnlyWhenTheyHoldSomething)
{
    const BYTES bytes = Write([&](fioFILE& f) { m3dGEOM_PARTS::Write(f, objCHUNK_PARTS, m_node.GetParts()); });
    // The first part is the plain one. Both range chunks, 284 and 288, are written although it
    // never set a range.
    EXPECT_EQ(FirstPartIds(bytes), (std::vector<int>{261, 269, 267, 284, 288}));
    m_node.GetParts()->items[0]->byteB = 1;
    // Index 0 counts as something to store, since none is -1. With byteB set as well, 306 and 308
    // appear between 269 and 267.
    m_node.GetParts()->items[0]->index = 0;
    const BYTES more = Write([&](fioFILE& f) { m3dGEOM_PARTS::Write(f, objCHUNK_PARTS, m_node.GetParts()); });
    EXPECT_EQ(FirstPartIds(more), (std::vector<int>{261, 269, 306, 308, 267, 284, 288}));
}

TEST_P(TexCoordTest, FormatFlag0x40TakesTheSecondPartsTable)
{
    // Three parts against the node's two, so the count alone tells which table was read.
    m3dGEOM_PARTS second;
    second.Resize(3);
    const BYTES bytes = Write([&](fioFILE& f) { m3dOBJECT::WriteTexCoordsAndParts(f, &m_node, &second); });
    for (bool useSecond : {false, true}) {
        READER r(bytes, Swap());
        fioCHUNK c;
        r.file.ReadChunkHeader(&c);
        m3dOBJECT node;
        node.vertexCount = 3;
        // The file holds both tables, and the flag on the reading node picks one. It must
        // therefore be set before the read.
        node.SetFormatFlags((m3dFMT_PACKED_TEXCOORD0 << 1) | (useSecond ? m3dFMT_SECOND_PARTS : 0));
        uint64_t sharing = 0;
        ASSERT_TRUE(m3dOBJECT::ReadTexCoordsAndParts(r.file, &node, sharing));
        EXPECT_EQ(node.GetParts()->count, useSecond ? 3 : 2);
    }
}

TEST_P(ChunkTest, RangeChunk284SetsAllRangesAnd288OverridesTheLastFour)
{
    for (bool with288 : {false, true}) {
        const BYTES bytes = Write([&](fioFILE& f) {
            // The table's own chunk is left out because Read starts at the part count. One part
            // follows, closed by its end marker.
            I32(f, 1);
            Chunk(f, objCHUNK_PART_RANGE, [&] {
                F32(f, 0.25f);
                F32(f, 4.0f);
            });
            if (with288)
                Chunk(f, objCHUNK_PART_RANGES, [&] {
                    for (int i = 1; i < 5; ++i) {
                        F32(f, float(-i));
                        F32(f, float(i));
                    }
                });
            End(f);
        });
        READER r(bytes, Swap());
        m3dGEOM_PARTS table;
        ASSERT_TRUE(table.Read(r.file));
        const m3dGEOM_PART& p = *table.items[0];
        EXPECT_EQ(p.rangeMin[0], 0.25f);
        EXPECT_EQ(p.rangeMax[0], 4.0f);
        for (int i = 1; i < 5; ++i) {
            EXPECT_EQ(p.rangeMin[i], with288 ? float(-i) : 0.25f);
            EXPECT_EQ(p.rangeMax[i], with288 ? float(i) : 4.0f);
        }
    }
}

// root (a (b, c), d) with names, properties, matrices, slots and flags.
struct TREE {
    // Owned by this struct, whose destructor deletes the whole tree. A tree read back from a file
    // belongs to the test, which deletes it itself.
    m3dOBJECT* root = nullptr;
    TREE()
    {
        const char* names[] = {"root", "a", "b", "c", "d"};
        const int parents[] = {-1, 0, 1, 1, 0};
        m3dOBJECT* nodes[5];
        for (int i = 0; i < 5; ++i) {
            nodes[i] = m3dOBJECT::Create();
            nodes[i]->SetName(names[i]);
            // The names stand in pre-order, so the index of a node is also its line number in
            // Describe.
            nodes[i]->nodeIndex = int16_t(i);
            if (parents[i] >= 0)
                m3dOBJECT::LinkToParent(nodes[i], nodes[parents[i]]);
            // Node 4 stays without a local matrix to go with its m3dOBJ_PARENT_MATRIX flag, and
            // the reader must not give it one.
            if (i != 4)
                nodes[i]->AllocLocalMatrix().SetTranslation(float(i), 2.0f * float(i), 0.5f);
        }
        nodes[2]->properties = "lod { level = 2 }";
        nodes[3]->nodeId = 12;
        nodes[4]->flags = m3dOBJ_PARENT_MATRIX | 0x20;
        root = nodes[0];
    }
    ~TREE() { m3dOBJECT::DeleteTree(root); }

    // One line per node in pre-order: name, parent, index, slot, flags,
    // properties, local translation or "-".
    static std::vector<std::string> Describe(m3dOBJECT* root)
    {
        // Everything is turned into text so that two trees compare as lists of strings and a
        // failure prints the node that differs. Of the translation only x and y are included.
        std::vector<std::string> lines;
        dsVECTOR<m3dOBJECT*> nodes;
        m3dOBJECT::CollectTree(root, nodes);
        for (m3dOBJECT* o : nodes) {
            char line[256];
            std::snprintf(line, sizeof line, "%s<%s %d %d %x [%s] %s", o->GetName(),
                          o->parent ? o->parent->GetName() : "", o->nodeIndex, o->nodeId, o->flags,
                          o->properties.CStr(), o->localMatrix ? "" : "-");
            std::string s = line;
            if (o->localMatrix)
                s += std::to_string(o->localMatrix->m[3][0]) + "," + std::to_string(o->localMatrix->m[3][1]);
            lines.push_back(s);
        }
        return lines;
    }
};

TEST_P(ChunkTest, TreesReadBackAsObjectListsWithParentLinks)
{
    TREE tree;
    const std::vector<std::string> want = TREE::Describe(tree.root);
    ASSERT_EQ(want.size(), 5u);
    // The fields are name, parent, index 4, no slot (-1), the flags 0x1000 and 0x20 in hex, empty
    // properties and a "-" for the missing matrix.
    EXPECT_EQ(want[4], "d<root 4 -1 1020 [] -");   // no local matrix with kind flag 0x1000
    const BYTES bytes = Write([&](fioFILE& f) { objWriteObjectTree(f, tree.root); });
    READER r(bytes, Swap());
    objNODE_TABLE table;
    m3dOBJECT* back = ReadObject(r.file, &table);
    // This has to stop the test, since Describe and the table lookup below need a tree.
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(r.ReadError());
    EXPECT_EQ(r.file.GetPosition(), int32_t(bytes.size()));
    EXPECT_EQ(TREE::Describe(back), want);
    // Node 3 is "c", the one that was given slot 12; the table finds it by index without a walk of
    // the tree.
    EXPECT_EQ(table.Get(3)->nodeId, 12);
    m3dOBJECT::DeleteTree(back);
}

TEST_P(ChunkTest, ReaderHooksSeeEveryNewNode)
{
    // The hook is a plain function pointer, so its lambda can't capture and the count must be
    // static. It is reset because the test runs once for each byte order.
    static int calls;
    calls = 0;
    // A call with another mode adds 100, so a total of 5 means five calls, all with mode 0. The
    // tree written below is created with the hook already set, and those nodes aren't counted.
    objSetNewObjectHook([](m3dOBJECT*, int32_t mode) { calls += mode == 0 ? 1 : 100; });
    objSetLoadedNodeFlags(0x30);
    TREE tree;
    const BYTES bytes = Write([&](fioFILE& f) { objWriteObjectTree(f, tree.root); });
    READER r(bytes, Swap());
    objNODE_TABLE table;
    m3dOBJECT* back = ReadObject(r.file, &table);
    // Both globals are put back before the first ASSERT, which could otherwise leave the test with
    // them still set.
    objSetNewObjectHook(nullptr);
    objSetLoadedNodeFlags(0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(back->firstChild->stateFlags, 0x30);
    m3dOBJECT::DeleteTree(back);

    // Something else than a node record is put back.
    const BYTES other = Write([](fioFILE& f) { Chunk(f, 77); });
    // A foreign chunk is no error: the result is null, the flag stays clear and the position
    // returns to 0, so the caller can try the chunk with another reader.
    READER r2(other, Swap());
    objNODE_TABLE table2;
    EXPECT_EQ(ReadObject(r2.file, &table2), nullptr);
    EXPECT_EQ(r2.file.GetPosition(), 0);
    EXPECT_FALSE(r2.ReadError());
}

TEST_P(ChunkTest, PropertyTextExpandsAffixAliases)
{
    ASSERT_TRUE(objAddAffixAlias(dsSTRING("xlv"), dsSTRING("2")));
    m3dOBJECT* root = m3dOBJECT::Create();
    // The name after "&" is the alias added above, and the property comes back with its text in
    // place.
    root->properties = "level = &xlv";
    const BYTES bytes = Write([&](fioFILE& f) { objWriteObjectTree(f, root); });
    m3dOBJECT::Destroy(root);
    READER r(bytes, Swap());
    objNODE_TABLE table;
    m3dOBJECT* back = ReadObject(r.file, &table);
    // Cleared before the checks, as a failing ASSERT would leave the alias to the tests that
    // follow.
    objClearAffixAliases();
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->properties.CStr(), "level = 2");
    m3dOBJECT::DeleteTree(back);
}

TEST_P(ChunkTest, SkinStreamsReadBackAndPalettesMapPositions)
{
    m3dOBJECT skin;
    skin.vertexCount = 2;
    // The flag decides the width of the bone indices, one byte here and two without it, so it is
    // set before the streams are sized.
    skin.SetFormatFlags(m3dFMT_BYTE_BONES);
    skin.ResizeSkinStreams(2);
    // The descriptor is made the node's own before its bone range is written.
    skin.UnshareGeomDesc();
    skin.GetDesc()->boneBase = 10;
    skin.GetDesc()->boneCount = 6;
    uint8_t* indices = static_cast<uint8_t*>(skin.GetStream(m3dSTREAM_INDICES));
    float* weights = static_cast<float*>(skin.GetStream(m3dSTREAM_WEIGHTS));
    // Two vertices with four influences each give 8 indices and 8 weights, 8 and 32 bytes in the
    // comparisons below.
    for (int i = 0; i < 8; ++i) {
        indices[i] = uint8_t(i % 6);
        weights[i] = 0.125f * float(i);
    }
    const BYTES bytes = Write([&](fioFILE& f) { m3dOBJECT::WriteSkin(f, &skin); });
    READER r(bytes, Swap());
    m3dOBJECT node;
    node.vertexCount = 2;
    ASSERT_TRUE(m3dOBJECT::ReadSkin(r.file, &node));
    // The node had neither flag before, so the read itself marks it as skinned and sets the index
    // width.
    EXPECT_NE(node.flags & m3dOBJ_SKIN, 0u);
    EXPECT_TRUE(node.HasAnyFlag64(m3dFMT_BYTE_BONES));
    EXPECT_EQ(node.GetDesc()->boneBase, 10);
    EXPECT_EQ(node.GetDesc()->boneCount, 6);
    EXPECT_EQ(std::memcmp(node.GetStream(m3dSTREAM_INDICES), indices, 8), 0);
    EXPECT_EQ(std::memcmp(node.GetStream(m3dSTREAM_WEIGHTS), weights, 32), 0);

    // The older form: a palette and positions into it, two per vertex.
    const BYTES old = Write([](fioFILE& f) {
        Chunk(f, objCHUNK_SKIN, [&] {
            I32(f, 3);
            I32(f, 2);
        });
        Chunk(f, objCHUNK_SKIN_PALETTE, [&] {
            // Bone 700 doesn't fit in a byte, so the indices must come out as 16-bit values.
            for (uint16_t bone : {700, 9, 41})
                U16(f, bone);
        });
        Chunk(f, objCHUNK_SKIN_POSITIONS, [&] {
            // Vertex 0 has positions 2 and 0, which are bones 41 and 700; vertex 1 has position 1
            // twice, which is bone 9 both times. The two influences that the file lacks are filled
            // with 0.
            for (uint8_t p : {2, 0, 1, 1})
                U8(f, p);
        });
        End(f);
    });
    READER r2(old, Swap());
    m3dOBJECT palettes;
    palettes.vertexCount = 2;
    palettes.flags = m3dOBJ_SKIN_ALT;   // skinned already: stays as it is, no weights
    ASSERT_TRUE(m3dOBJECT::ReadSkin(r2.file, &palettes));
    EXPECT_EQ(palettes.flags, m3dOBJ_SKIN_ALT);
    EXPECT_EQ(palettes.GetStream(m3dSTREAM_WEIGHTS), nullptr);
    // The format has no m3dFMT_BYTE_BONES, and so the stream holds four uint16_t for each vertex.
    const uint16_t* wide = static_cast<const uint16_t*>(palettes.GetStream(m3dSTREAM_INDICES));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(wide, wide + 8), (std::vector<uint16_t>{41, 700, 0, 0, 9, 9, 0, 0}));
}

// Bad input: each case fails its read with the read error flag and writes
// nothing out of bounds (AddressSanitizer watches).
TEST_P(ChunkTest, BadInputFailsTheRead)
{
    // Tells which reader gets the bytes, as the three kinds of record have different entry points.
    enum READ { TREE_READ, SETS_READ, SKIN_READ };
    struct CASE {
        const char* what;
        READ read;
        std::function<void(fioFILE&)> write;
    };
    // Adds the end marker after the body, so a case built with it is wrong only in what its body
    // writes.
    auto node = [](fioFILE& f, const std::function<void()>& body) {
        Chunk(f, objCHUNK_NODE, [&] {
            body();
            End(f);
        });
    };
    // Writes the set count and closes the outer record; the body has to close the list of sets
    // itself.
    auto sets = [](fioFILE& f, int32_t setCount, const std::function<void()>& body) {
        Chunk(f, objCHUNK_TEXCOORD_SETS, [&] {
            I32(f, setCount);
            body();
        });
        End(f);
    };
    // The palette size comes first and then the influences per vertex.
    auto skinHeader = [](fioFILE& f, int32_t palette, int32_t perVertex) {
        Chunk(f, objCHUNK_SKIN, [&] {
            I32(f, palette);
            I32(f, perVertex);
        });
    };
    // The cases are meant to hold one fault each. An extra mistake in a case could make it fail
    // for the wrong reason and hide that its own check is gone.
    const CASE cases[] = {
        {"parent index past the table", TREE_READ,
         [&](fioFILE& f) { node(f, [&] { Chunk(f, objCHUNK_PARENT, [&] { I32(f, 5); }); }); }},
        {"negative parent index", TREE_READ,
         [&](fioFILE& f) { node(f, [&] { Chunk(f, objCHUNK_PARENT, [&] { I32(f, -1); }); }); }},
        {"parent is the node's own child", TREE_READ,
         [&](fioFILE& f) {
             // The child is read first and enters the table at index 1. The outer node then names
             // 1 as its parent, which would close the tree into a ring.
             node(f, [&] {
                 node(f, [&] { Chunk(f, objCHUNK_INDEX, [&] { U16(f, 1); }); });
                 Chunk(f, objCHUNK_PARENT, [&] { I32(f, 1); });
             });
         }},
        {"record without its end marker", TREE_READ,
         [&](fioFILE& f) { Chunk(f, objCHUNK_NODE, [&] { Chunk(f, objCHUNK_INDEX, [&] { U16(f, 1); }); }); }},
        {"chunk longer than its record", TREE_READ,
         [&](fioFILE& f) {
             node(f, [&] { Chunk(f, objCHUNK_INDEX, [&] { U8(f, 1); }); });   // a u16 in one byte
         }},
        {"negative vertex count", TREE_READ,
         [&](fioFILE& f) {
             node(f, [&] {
                 // After the name and two zero words come a vertex count of -3 and a face count of
                 // 0.
                 Chunk(f, objCHUNK_HEADER, [&] {
                     f.WriteCString("n");
                     U16(f, 0);
                     U16(f, 0);
                     I32(f, -3);
                     I32(f, 0);
                 });
             });
         }},
        {"several roots, count beyond the file", TREE_READ,
         [&](fioFILE& f) { node(f, [&] { Chunk(f, objCHUNK_ROOTS, [&] { I32(f, 60000); }); }); }},
        {"nesting too deep", TREE_READ,
         [&](fioFILE& f) {
             // A std::function is used because the lambda calls itself. It gives 301 nodes, one
             // inside the other, each well formed, so only the depth can fail the read.
             std::function<void(int)> nest = [&](int depth) {
                 node(f, [&] {
                     if (depth < 300)
                         nest(depth + 1);
                 });
             };
             nest(0);
         }},
        {"set count other than the vertex count", SETS_READ,
         [&](fioFILE& f) {
             sets(f, 1, [&] {
                 // The set says 2 and holds the four floats for that, but the target has 3
                 // vertices.
                 Chunk(f, objCHUNK_TEXCOORD_SET, [&] {
                     I32(f, 2);
                     for (int i = 0; i < 4; ++i)
                         F32(f, 0);
                 });
                 End(f);
             });
         }},
        {"set data cut short", SETS_READ,
         [&](fioFILE& f) {
             sets(f, 1, [&] {
                 // The count of 3 agrees with the target, but one float follows where six are
                 // needed.
                 Chunk(f, objCHUNK_TEXCOORD_SET, [&] {
                     I32(f, 3);
                     F32(f, 0);
                 });
                 End(f);
             });
         }},
        {"six sets", SETS_READ, [&](fioFILE& f) { sets(f, 6, [] {}); }},
        {"part count beyond the file", SETS_READ,
         [&](fioFILE& f) {
             // A count alone, with no parts behind it: it has to be checked against the bytes left
             // before it is used as a size.
             Chunk(f, objCHUNK_PARTS, [&] { I32(f, 40000); });
             End(f);
         }},
        {"layer count beyond the file", SETS_READ,
         [&](fioFILE& f) {
             Chunk(f, objCHUNK_PARTS, [&] {
                 I32(f, 1);
                 // About a million layers are announced in a chunk that ends right after the
                 // count.
                 Chunk(f, objCHUNK_PART_LAYERS, [&] { I32(f, 1 << 20); });
                 End(f);
             });
             End(f);
         }},
        {"older layer naming a missing material entry", SETS_READ,
         [&](fioFILE& f) {
             Chunk(f, objCHUNK_PARTS, [&] {
                 I32(f, 1);
                 Chunk(f, objCHUNK_PART_LAYERS, [&] {
                     I32(f, 1);
                     Chunk(f, objCHUNK_OLD_LAYER, [&] {
                         I32(f, 0);
                         I32(f, 0);
                         I32(f, 0);
                         U8(f, 3);
                     });
                     End(f);
                 });
                 End(f);
             });
             End(f);
         }},
        {"five influences per vertex", SKIN_READ,
         [&](fioFILE& f) {
             // One more than the four influences a vertex has room for.
             skinHeader(f, 2, 5);
             End(f);
         }},
        {"palette position past the palette", SKIN_READ,
         [&](fioFILE& f) {
             // The palette has a single entry, so position 0 is valid and the 1 for the second
             // vertex is the first one past it.
             skinHeader(f, 1, 1);
             Chunk(f, objCHUNK_SKIN_PALETTE, [&] { U16(f, 4); });
             Chunk(f, objCHUNK_SKIN_POSITIONS, [&] {
                 U8(f, 0);
                 U8(f, 1);
                 U8(f, 0);
             });
             End(f);
         }},
        {"positions before the skin header", SKIN_READ,
         [&](fioFILE& f) {
             // Without the header neither the palette size nor the influences per vertex are known
             // when the positions arrive.
             Chunk(f, objCHUNK_SKIN_POSITIONS, [&] {
                 for (int i = 0; i < 3; ++i)
                     U8(f, 0);
             });
             End(f);
         }},
        {"skin of more vertices than the file holds", SKIN_READ,
         [&](fioFILE& f) {
             // The header is valid, with four influences per vertex and no palette. The fault is
             // that no data follows for the 1000 vertices the target is given below.
             skinHeader(f, 0, 4);
             End(f);
         }},
    };
    for (const CASE& c : cases) {
        const BYTES bytes = Write(c.write);
        READER r(bytes, Swap());
        m3dOBJECT target;
        // The large count is chosen by words in the case's description, so rewording that text
        // would change what the case tests. All other cases use 3 vertices, which their data is
        // written for.
        target.vertexCount = c.read == SKIN_READ && std::strstr(c.what, "more vertices") ? 1000 : 3;
        bool ok = true;
        if (c.read == TREE_READ) {
            objNODE_TABLE table;
            m3dOBJECT* root = ReadObject(r.file, &table);
            ok = root != nullptr;
            // In the expected outcome root is null here; a tree that was read after all is freed,
            // so that the failure doesn't also show up as a leak.
            m3dOBJECT::DeleteTree(root);
        } else if (c.read == SETS_READ) {
            uint64_t sharing = 0;
            ok = m3dOBJECT::ReadTexCoordsAndParts(r.file, &target, sharing);
        } else {
            ok = m3dOBJECT::ReadSkin(r.file, &target);
        }
        EXPECT_FALSE(ok) << c.what;
        // The result alone isn't enough, as ReadObject also gives null for a chunk it merely
        // declines.
        EXPECT_TRUE(r.ReadError()) << c.what;
    }
}

TEST(ObjChunks, ChunkEndsOutsideTheFileFailTheRead)
{
    // Little-endian node records whose inner chunk's end offset points back
    // at its own header or past the end of the file.
    for (int32_t end : {0, 6, 1000}) {
        // The node chunk's header takes bytes 0 to 5. The index chunk follows with its id at 6 and
        // its end offset at 8.
        BYTES bytes = Written(
            [](fioFILE& f) {
                Chunk(f, objCHUNK_NODE, [&] {
                    Chunk(f, objCHUNK_INDEX, [&] { U16(f, 1); });
                    End(f);
                });
            },
            0);
        // Of the values tried, 0 is the start of the file, 6 is the index chunk's own header and
        // 1000 is far past the end. The bytes are overwritten after the file was closed, since
        // EndChunk would have stored the right offset.
        std::memcpy(&bytes[8], &end, 4);   // the index chunk's end
        READER r(bytes, 0);
        objNODE_TABLE table;
        EXPECT_EQ(ReadObject(r.file, &table), nullptr) << end;
        EXPECT_TRUE(r.ReadError()) << end;
    }
}

}   // namespace
