// Object file chunks: the pieces of an object file that the object record
// reader and writer (obj_object_record.h) hand to the node: the node header
// (953), the object index table, bit-packed flag records, the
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
    // The object record (obj_object_record.h).
    objCHUNK_CONTAINER = 260,   // inside a record: its contents read as if they followed directly
    objCHUNK_POSITIONS = 241,
    objCHUNK_FACES = 242,
    objCHUNK_IGNORED_PAIR = 245,
    objCHUNK_IGNORED_247 = 247,
    objCHUNK_HOLD_WORD = 248,
    objCHUNK_IGNORED_251 = 251,
    objCHUNK_OLD_FLAGS = 252,
    objCHUNK_SCRIPT_TEXT = 253,
    objCHUNK_INT_SET0_OLD = 271,
    objCHUNK_NORMALS = 272,
    objCHUNK_WIDE_SET0_OLD = 273,
    objCHUNK_INT_SET1_OLD = 274,
    objCHUNK_INT_SET2_OLD = 275,
    objCHUNK_278 = 278,
    objCHUNK_BOX = 285,
    objCHUNK_WIDE_SET = 286,
    objCHUNK_INT_SET = 289,
    objCHUNK_SOURCE_OLD = 290,
    objCHUNK_NO_POSITIONS = 291,
    objCHUNK_NO_NORMALS = 292,
    objCHUNK_INT_SET_SHARED = 293,
    objCHUNK_WIDE_SET_SHARED = 295,
    objCHUNK_SOURCE = 297,
    objCHUNK_NO_FACES = 298,
    objCHUNK_FLAG_RECORD = 301,
    objCHUNK_FORMAT = 302,
    objCHUNK_SET_RANGES = 303,
    objCHUNK_SKIN_RECORD = 304,
    objCHUNK_SKIN_SHARED = 305,
    objCHUNK_POSITION_RANGE = 309,
    objCHUNK_PACKED_FACES = 310,
    objCHUNK_VERTEX_COUNT = 948,
    objCHUNK_IGNORED_949 = 949,
    objCHUNK_IGNORED_951 = 951,
    objCHUNK_FACE_COUNT = 952,
    objCHUNK_SHARED_SCRIPT = 1155,
};

// The geometry-format and second-flags records (the kind-flags record is
// m3dOBJECT::PackKindFlags); write or read as the last argument says.
// Reading sets or clears exactly the stored bits and answers false on bad
// input.
bool objPackGeometryFlags(fioFILE& file, uint64_t& format, bool write);
bool objPackSecondFlags(fioFILE& file, uint32_t words[2], bool write);

// A new stream of count elements (the old one freed) for the caller to
// fill at once, so not cleared: the block ResizeStream would make.
// Positions and faces set the node's count. The node has its geometry.
void* objNewStream(m3dOBJECT* node, int32_t kind, int32_t count);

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

// The object index table of one read: objects by their object index
// (chunks 953 and 246), which parent (299) and geometry source (297, 290)
// references name. The object records are read and written by
// objReadObject / objWriteObject (obj_object_record.h).
class objNODE_TABLE {
public:
    objNODE_TABLE() = default;
    objNODE_TABLE(const objNODE_TABLE&) = delete;
    objNODE_TABLE& operator=(const objNODE_TABLE&) = delete;

    // table[index] = node, the table grown to index + 1 as needed (new
    // entries null); indices outside 0 .. 65,535 are ignored.
    void Set(int32_t index, m3dOBJECT* node);
    int32_t Count() const { return m_nodes.Count(); }
    m3dOBJECT* Get(int32_t index) const { return index >= 0 && index < m_nodes.Count() ? m_nodes[index] : nullptr; }
    void Clear() { m_nodes.Clear(); }

private:
    dsVECTOR<m3dOBJECT*> m_nodes;
};

// The node operations on these chunks are members of m3dOBJECT
// (ReadHeader, WriteHeader, PackKindFlags, Write/ReadTexCoordsAndParts,
// Write/ReadSkin) and of m3dGEOM_PARTS (Write, Read); they are defined with
// the chunks (obj_chunks.cpp).
