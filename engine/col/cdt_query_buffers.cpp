#include "engine/col/cdt_query_buffers.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("cdtInitQueryBuffers", "creates the calling thread's collision query buffer (4,000 entries)");
bool cdtInitQueryBuffers() { return true; }
