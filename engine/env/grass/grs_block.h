// The stored grass: the level's batches kept in its named data block "grs"
// (engine/render/gsr_named_blob.h), so that the next load of the level
// reads them back instead of generating again.
//
// The block, after the scene's 16-byte signature that the block layer
// writes and checks, all numbers little-endian, each written with its
// element size (2 or 4) so that the file layer can reverse them:
//
//   tag, i32: 21
//   version, i32: the grass class's "grsVersion" (24 by default)
//   chunk 241  the used grass types: type table count (not used on
//              reading), used count n, then n table positions, levelIndex 0
//              first
//   chunk 242  batches: batch count, then per batch the 114-byte header,
//              its instance count (i32, at most 65,535) and that many
//              14-byte instance records
//
// Batch header: flags (1 byte), origin x, z, edgeA x, z, edgeB x, z, minY,
// maxY (8 floats), fadeStart, fadeEnd, lodMul, lodAdd, lodPow (5 floats),
// type (1 byte), droScale (float), domain mask (8 u32), source (i32), the
// five wind values (floats). Instance record: the packed instance without
// its seed: x, y, z (i16), tilt, azimuth, scale (bytes), colour (u32),
// state (byte).
//
// Reading checks every count against the bytes left, every chunk's end
// against the data and every type position against the table: a damaged
// block reads as none, and the grass is generated again. Main thread only.
#pragma once

#include <cstdint>

#include "engine/env/grass/grs_batch.h"

class fioFILE;
struct gsrNAMED_BLOB;

inline constexpr int32_t grsBLOCK_TAG = 21;
inline constexpr int32_t grsDEFAULT_VERSION = 24;
inline constexpr uint16_t grsCHUNK_TYPES = 241;
inline constexpr uint16_t grsCHUNK_BATCHES = 242;
inline constexpr int32_t grsBATCH_HEADER_SIZE = 114;
inline constexpr int32_t grsINSTANCE_RECORD_SIZE = 14;
inline constexpr int32_t grsMAX_STORED_INSTANCES = 65535;

// The named block "grs" of the level data table.
gsrNAMED_BLOB& grsGetBlock();

// Writes the batches' packed streams with the version to the block. False,
// writing nothing, when the block cannot be opened for writing or a batch
// holds more than grsMAX_STORED_INSTANCES instances (logged).
bool grsWriteBlock(const grsBATCH_LIST& batches, int32_t version);
// Reads the block into the batches (each with its count and stream offset;
// no packed stream) and keeps it open for grsStreamInstances, the used types
// loaded in their level order. False, the batches emptied, for no block or
// scene, another scene's signature, another tag or version, or a damaged
// block.
bool grsReadBlock(grsBATCH_LIST& batches, int32_t version);
// The batch's count records from the open block into consecutive packed
// records at destination, each visible and with a new seed. False without
// an open block or when the records are not there whole.
bool grsStreamInstances(const grsBATCH& batch, grsPACKED_INSTANCE* destination, int32_t count);
// Closes the block opened for reading and frees its data; nothing when none
// is open.
void grsReleaseBlock();
// The read, else the generator and, when it made a batch, the write.
// Whether the batches came from the block.
bool grsPrepareBatches(grsBATCH_LIST& batches, int32_t version);
