// The physics kit's memory comes from the engine heap: physUseEngineHeap
// points the kit's allocator at dsMalloc/dsMallocAligned once, before the
// kit allocates anything; later calls do nothing.
#pragma once

void physUseEngineHeap();
