// Object file chunks: the pieces of an object file that the object reader
// and writer hand to the node: the node header (953), the node tree (240,
// with the several-roots form 300), bit-packed flag records, the
// texture-coordinate sets and parts tables (263), the material layers of a
// part, and the skin streams (279 ...).
//
// Every multi-byte value goes through the file with its element size, so a
// byte-swapped file (fioFLAG_SWAP) reads and writes big-endian.
//
// Readers trust nothing in the file: chunk ends must lie between the chunk
// and the end of the file, counts must fit the bytes left, a parent index
// must name a node of the table that is not the node or one of its
// descendants, palette positions must lie inside the palette, a skin holds
// at most four influences per vertex and a texture-coordinate set holds the
// node's vertex count. A reader that meets bad input sets
// fioFLAG_READ_ERROR, answers false (or null) and writes nothing out of
// bounds; nodes it made for a failed tree are deleted.
//
// Process-wide hooks (the current texture table, the new-object hook, the
// flags given to loaded nodes) belong to the loading thread.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"

class fioFILE;
class m3dOBJECT;
class txmTEXTURE;
struct m3dGEOM_PARTS;

// Chunk ids.
enum : uint16_t {
    objCHUNK_NODE = 240,
    objCHUNK_ROOTS = 300,
    objCHUNK_NAME = 244,
    objCHUNK_INDEX = 246,
    objCHUNK_LOCAL_MATRIX = 249,
    objCHUNK_SLOT = 250,
    objCHUNK_PROPERTIES = 277,
    objCHUNK_PARENT = 299,
    objCHUNK_HEADER = 953,
    objCHUNK_TEXCOORDS_AND_PARTS = 263,
    objCHUNK_TEXCOORD_SETS = 243,
    objCHUNK_TEXCOORD_SET = 259,
    objCHUNK_TEXCOORD_SHARED = 294,
    objCHUNK_PARTS = 260,
    objCHUNK_SECOND_PARTS = 311,
    objCHUNK_PART_FACES = 261,
    objCHUNK_PART_VERTICES = 269,
    objCHUNK_PART_PALETTE = 306,
    objCHUNK_PART_INDEX = 308,
    objCHUNK_PART_LAYERS = 267,
    objCHUNK_LAYER_TEXTURES = 270,
    objCHUNK_LAYER_SETS_B = 276,
    objCHUNK_LAYER_SETS_C = 287,
    objCHUNK_LAYER_TEXT = 442,
    objCHUNK_PART_RANGE = 284,
    objCHUNK_PART_RANGES = 288,
    objCHUNK_PART_EXTRA = 312,
    objCHUNK_PART_EXTRA_OLD = 296,
    objCHUNK_OLD_MATERIALS = 265,
    objCHUNK_OLD_MATERIAL = 264,
    objCHUNK_OLD_LAYER = 266,
    objCHUNK_OLD_268 = 268,
    objCHUNK_SKIN = 279,
    objCHUNK_SKIN_PALETTE = 280,
    objCHUNK_SKIN_POSITIONS = 281,
    objCHUNK_SKIN_WEIGHTS = 282,
    objCHUNK_SKIN_283 = 283,
    objCHUNK_SKIN_INDICES = 307,
};

// A packed flags record: a u16 bit count, then the bits least significant
// first, eight to a byte. Reading past the last bit gives 0.
class objPACKED_FLAGS {
public:
    void Put(bool bit);
    bool Get();
    void Write(fioFILE& file) const;
    // False (read error set) when the bytes are not there.
    bool Read(fioFILE& file);
    int32_t Count() const { return m_count; }

private:
    dsVECTOR<uint8_t> m_bytes;
    int32_t m_count = 0;
    int32_t m_cursor = 0;
};

// The geometry-format and second-flags records (the kind-flags record is
// m3dOBJECT::PackKindFlags); write or read as the last argument says.
// Reading sets or clears exactly the stored bits and answers false on bad
// input.
bool objPackGeometryFlags(fioFILE& file, uint64_t& format, bool write);
bool objPackSecondFlags(fioFILE& file, uint32_t words[2], bool write);

// The current texture table: layer chunks write a texture's number in it
// and read numbers back through it (-1 / null when absent).
void objSetTextureTable(txmTEXTURE* const* textures, int32_t count);
int32_t objGetTextureNumber(const txmTEXTURE* texture);
txmTEXTURE* objGetTextureByNumber(int32_t number);

// Called with (new node, 0) for every node the reader makes; null: none.
using objNEW_OBJECT_HOOK = void (*)(m3dOBJECT* node, int32_t mode);
void objSetNewObjectHook(objNEW_OBJECT_HOOK hook);
objNEW_OBJECT_HOOK objGetNewObjectHook();
// The third flag word given to every node the reader makes.
void objSetLoadedNodeFlags(uint16_t value);
uint16_t objGetLoadedNodeFlags();

// The nodes of one tree read by their node index.
class objNODE_TABLE {
public:
    explicit objNODE_TABLE(fioFILE& file) : m_file(file) {}
    objNODE_TABLE(const objNODE_TABLE&) = delete;
    objNODE_TABLE& operator=(const objNODE_TABLE&) = delete;

    // Reads a node record (chunk 240) and what it holds. Null when the
    // next chunk is not 240 (put back, no error) or on bad input (read
    // error set; every node made for it deleted). The tree belongs to the
    // caller.
    m3dOBJECT* ReadTree();
    // table[index] = node, the table grown as needed (new entries null).
    void Set(int32_t index, m3dOBJECT* node);
    int32_t Count() const { return m_nodes.Count(); }
    m3dOBJECT* Get(int32_t index) const { return index >= 0 && index < m_nodes.Count() ? m_nodes[index] : nullptr; }

    // A node record with the children nested (header 953, local matrix,
    // slot, property text, then a record per child).
    static void WriteTree(fioFILE& file, m3dOBJECT* root);
    // The several-roots form: every node of the tree as a record of its
    // own in pre-order, each child naming its parent by chunk 299.
    static void WriteFlat(fioFILE& file, m3dOBJECT* root);

private:
    m3dOBJECT* ReadNode(int32_t depth);
    m3dOBJECT* ReadRoots(int32_t depth);
    bool Fail();

    fioFILE& m_file;
    dsVECTOR<m3dOBJECT*> m_nodes;
    dsVECTOR<m3dOBJECT*> m_created;
    bool m_failed = false;
};

// The node operations on these chunks are members of m3dOBJECT
// (ReadHeader, WriteHeader, PackKindFlags, Write/ReadTexCoordsAndParts,
// Write/ReadSkin) and of m3dGEOM_PARTS (Write, Read); they are defined with
// the chunks (obj_chunks.cpp).
