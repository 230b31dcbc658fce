// The preload files' own records: the package directory (".q3dpak"), the
// head of a package list (".q3dlst") and the records of a "TexturesInfo"
// block. Little-endian fixed-width fields throughout.
//
// Package: a 4-byte entry count, then per entry its offset and size (4 bytes
// each, absolute in the package), its name (a 4-byte length, then that many
// characters, no terminator; lowercased when read), its kind (4 bytes), a
// 4-character language tag and a 4-character variant tag (zero-padded);
// the blocks' bytes follow.
//
// Package list: the list package name (a 4-byte length, then the
// characters; may be empty), then the list's parameter-script text to the
// end of the file.
//
// "TexturesInfo": records to the end of the block, each a name (as above)
// and seven 4-byte ints.
//
// Everything read is bounded by the bytes the file holds: a count, an
// offset or size, or a name length that points past the end fails the read
// before anything is used.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class fioFILE;

struct gsPACKAGE_ENTRY {
    uint32_t offset = 0;
    uint32_t size = 0;
    dsSTRING name;
    int32_t kind = 0;
    char language[5] = {};   // empty, or a short language code
    char variant[5] = {};    // empty for this platform's blocks
};

// Reads the directory from the file's start into `entries` (emptied first).
// False, with the entries cleared, when the count does not fit the file,
// an entry runs past the end, a name length exceeds the bytes left, or a
// block's offset and size lie outside the file. `badEntry`, when given,
// receives the index of the entry that failed (-1: the count; unchanged
// on success).
bool gsReadPackageDirectory(fioFILE& file, dsVECTOR<gsPACKAGE_ENTRY>& entries, int32_t* badEntry = nullptr);

// A package's bytes: the directory of `entries` (their offsets and sizes
// set here, blocks in entry order), then blocks[i] for entries[i]. Names
// are written as given; tags beyond 4 characters are cut. Empty when the
// counts differ or the package would reach 2 GB.
dsVECTOR<uint8_t> gsWritePackage(dsVECTOR<gsPACKAGE_ENTRY>& entries, const dsVECTOR<dsVECTOR<uint8_t>>& blocks);

// Reads the list package name at the file's position; the file is then at
// the list's text. False when the length exceeds the bytes left.
bool gsReadPackageListHead(fioFILE& file, dsSTRING& packageName);

struct gsTEXTURE_INFO_RECORD {
    dsSTRING name;
    int32_t values[7] = {0, 0, 0, 1, 1, 1, 0};
};

// Reads records from the file's position to its end into `records`
// (emptied first). False when a record is cut short or its name length
// exceeds the bytes left; the records before it stay.
bool gsReadTextureInfoRecords(fioFILE& file, dsVECTOR<gsTEXTURE_INFO_RECORD>& records);
