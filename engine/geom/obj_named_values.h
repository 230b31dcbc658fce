// The scene's named-value tables (chunk 541): named tables of named integer
// values, kept sorted by name.
//
// Chunk 541 holds a table count N, then per table chunk 840 (flags, a
// 64-byte zero-padded name), chunk 841 (the entry count M) and M chunks 842
// (value, a 64-byte zero-padded name). Numbers are 4-byte elements in the
// file's byte order. A name field without a zero byte is taken as its 64
// bytes; a longer name is written cut to 63 bytes and its zero.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class fioFILE;

// Set once a table's entries are sorted by name.
inline constexpr int32_t objNAMED_VALUES_SORTED = 0x1;
// The bytes of a name field of chunks 840 and 842.
inline constexpr int32_t objNAMED_VALUE_NAME_SIZE = 64;

struct objNAMED_VALUE {
    int32_t value = 0;
    dsSTRING name;
};

struct objNAMED_VALUES {
    int32_t flags = 0;
    dsSTRING name;
    dsVECTOR<objNAMED_VALUE> entries;

    // Reads one table (chunks 840, 841 and the 842 chunks) at the file's
    // position, then sorts the entries by name (byte-wise) and sets
    // objNAMED_VALUES_SORTED. A missing chunk (stepped back over), an entry
    // count that the bytes left cannot hold or a read past a chunk's end
    // fails (read error set) with the table unchanged.
    bool Read(fioFILE& file);
    // Writes the table's chunks 840, 841 and 842 in entry order.
    void Write(fioFILE& file) const;
};

// Reads chunk 541 at the file's position into `tables`. When the next chunk
// is not 541 it is stepped back over and the answer is true with no tables.
// False (read error set, no tables) when a table fails or a count exceeds
// what the bytes left can hold.
bool objReadNamedValueTables(fioFILE& file, dsVECTOR<objNAMED_VALUES>& tables);
