// The draw data tables that render records refer to by index.
//
// Pass data: one pool per render pass (0-34) of the pass's parameter
// records. FindOrAddPassData interns a record: the first pooled record for
// which the pass's CompareParams(pooled, given) is non-zero answers its
// index (the record's 16-bit handle); otherwise the pass creates a record
// (CreateParams), copies the given one into it (CopyParams) and the new
// record is appended, its GetParamsSize added to the byte total. This is
// the one record pool: the material variants' slots and the material
// loader's records are handles into it. The pools own their records and
// destroy them through their pass (ClearDrawData).
//
// Render-state blocks: one table of vidRENDER_STATE records that the passes
// write and ApplyMaterialState applies; FindOrAddStateBlock interns a block
// by field-wise equality.
//
// Both tables keep a byte total of what they hold (pass data: the sizes
// the passes report; blocks: one block size per block).
//
// Indices are 16-bit in the render records: a table holds at most
// vidDRAW_DATA_MAX_ITEMS entries, so that an index always fits and 0xFFFF
// never names an entry.
//
// Nothing here locks: callers hold the video lock.
#pragma once

#include <cstdint>

#include "engine/video/vid_driver_interface.h"

// Entries a pass-data pool or the block table holds at most.
inline constexpr int32_t vidDRAW_DATA_MAX_ITEMS = 0xFFFF;

// The handle of the pooled record of `pass` that the pass finds equal to
// `data`, or of a new copy of `data` appended to the pool (its size added to
// the pass-data total). The given record stays the caller's. -1, nothing
// added, for a pass outside 0-34 or an empty pass slot, a null record, a
// record the pass cannot make, or a full pool.
int32_t FindOrAddPassData(const void* data, int32_t pass);
// The pooled item at `index` of `pass`; null outside the pool.
void* GetPassData(int32_t pass, int32_t index);
// Items in the pool of `pass` (0 outside 0-34).
int32_t GetPassDataCount(int32_t pass);
// The sum of the sizes of every pooled item.
uint32_t GetPassDataBytes();

// The index of the block equal to `block` (every field equal, the two
// floats compared as floats), or of a copy appended to the table (the byte
// total grows by one block size). -1 when the table is full.
int32_t FindOrAddStateBlock(const vidRENDER_STATE& block);
// The block at `index`; null outside the table.
const vidRENDER_STATE* GetStateBlock(int32_t index);
int32_t GetStateBlockCount();
// One block size for each block added.
uint32_t GetStateBlockBytes();

// A number that changes whenever what a render entry was built from may
// have changed under it: the tables cleared (ClearDrawData), a pass slot
// set or the slots cleared, the shader cache replaced or its pairs flushed,
// another vertex-format table set (vidSetFormatTable).
// Entries kept from an earlier build are good while it stays the same
// (engine/draw's key cache).
uint32_t vidGetRecordGeneration();
void vidNewRecordGeneration();

// Every pass destroys each record of its pool, in pass order and pool
// order; every pool and the block table empty, and both totals become 0.
// Every index is invalid afterwards (a new record generation). The driver
// calls it when it stops.
void ClearDrawData();
