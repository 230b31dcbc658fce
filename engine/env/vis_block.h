// The level's "vis" block: the object lists of its visibility domains,
// computed ahead so that level start need not test every static object
// against every volume.
//
// Layout (little-endian): the 16-byte stamp of the level it was made for
// (the scene id's words), int32 signature 0xFFFF0003, int32 domain count,
// then per domain int32 n and n uint16 static-object indices, then per
// domain int32 n and n uint16 instance ids.
//
// The renderer keeps the level's data blocks; it installs the source that
// hands the block's bytes over (visSetBlockSource), so this library never
// links it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/level/dom_domain_query.h"

inline constexpr int32_t visBLOCK_STAMP_SIZE = 16;
inline constexpr uint32_t visBLOCK_SIGNATURE = 0xFFFF0003u;

// One list of each kind per domain position.
struct visPRECOMPUTED {
    dsVECTOR<domVIS_INDEX_LIST> statics;
    dsVECTOR<domVIS_INDEX_LIST> instances;
};

enum visBLOCK_RESULT : int {
    visBLOCK_READ,         // the lists are taken
    visBLOCK_STALE,        // made for another level (or shorter than its stamp)
    visBLOCK_FOREIGN,      // not a visibility block
    visBLOCK_MISMATCHED,   // another number of domains
    visBLOCK_CORRUPT,      // counts past its end, or a static index past the scene's table
};

// Reads the block's bytes (stamp first) for a level of that stamp, with
// domainCount domains and staticCount entries in its object table. Only
// visBLOCK_READ fills out (sized to domainCount); any other answer leaves it
// empty.
visBLOCK_RESULT visReadBlock(const uint8_t* bytes, size_t size, const uint8_t* levelStamp, int32_t domainCount,
                             int32_t staticCount, visPRECOMPUTED& out);
// What a result means, for the log.
const char* visBlockResultText(visBLOCK_RESULT result);

// Puts the level's "vis" block, stamp first, into bytes; false when the
// level has none.
using visBLOCK_SOURCE = bool (*)(dsVECTOR<uint8_t>& bytes);
// Null: no block for any level.
void visSetBlockSource(visBLOCK_SOURCE source);
visBLOCK_SOURCE visGetBlockSource();
