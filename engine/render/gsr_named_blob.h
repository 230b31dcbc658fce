// Named level data blocks: per-level data kept under a name (the level's
// precomputed side data), and the table that holds the blocks of the
// running level.
//
// A block owns its bytes; dsNamedBlockRelease frees them and drops the
// name. The level loader empties the table once a level has started.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

struct gsrNAMED_BLOB {
    dsVECTOR<uint8_t> data;
    dsSTRING name;
    int32_t index = -1;
};

// Releases the block's data (the table's item release), then its name.
void dsNamedBlockRelease(gsrNAMED_BLOB& block);

class gsrNAMED_BLOB_TABLE {
public:
    // Adds a block of that name with a copy of the bytes (null with a size
    // other than 0, or a negative size, adds nothing: null). The table keeps it.
    gsrNAMED_BLOB* Add(const char* name, const void* bytes, int32_t size);
    int32_t Count() const { return m_blobs.Count(); }
    // Frees one block's data.
    void ReleaseItem(gsrNAMED_BLOB& block);
    // Every block's data and name released, the table emptied.
    void Clear();

private:
    dsVECTOR<gsrNAMED_BLOB*> m_blobs;
};

// The program's table (created on first use, never destroyed).
gsrNAMED_BLOB_TABLE& gsrGetNamedBlobTable();
