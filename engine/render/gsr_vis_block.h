// The visibility system's source of the level's "vis" block: the named
// level data block of that name (gsr_named_blob.h), its stamp first.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"

// The block's stamp and bytes into out; false when the level has none.
bool gsrReadVisBlock(dsVECTOR<uint8_t>& out);
