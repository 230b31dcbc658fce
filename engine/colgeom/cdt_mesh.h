// cdtMESH: a collision mesh as a template file stores it (the content of
// one chunk 783). Until the collision geometry search decodes meshes, the
// record keeps the chunk's bytes as they were read, so that a template
// written back carries its meshes unchanged.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"

struct cdtMESH {
    dsVECTOR<uint8_t> bytes;   // the chunk's content
};
