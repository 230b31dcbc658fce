#include "engine/col/cdt_query_buffers.h"

bool cdtInitQueryBuffers() { return true; }
