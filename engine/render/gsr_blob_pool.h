// Block pools: fixed blocks of memory that named level data can be placed
// in instead of the engine heap.
//
// A pool cuts its block into nodes, each a 12-byte header {previous, next,
// size} of 32-bit offsets into the block (gsrPOOL_NONE for none) followed by
// `size` bytes. Free nodes are taken first fit and split when the rest is
// worth a node of its own; they are never merged, but the whole pool becomes
// one free node again when its last used node is freed.
//
// The pools form one program-wide list that starts empty; a pool does not
// own its block. Main thread only.
#pragma once

#include <cstdint>

constexpr uint32_t gsrPOOL_NONE = 0xFFFFFFFFu;
constexpr uint32_t gsrPOOL_NODE_HEADER = 12;

struct gsrBLOB_POOL_LIST {
    uint32_t head = gsrPOOL_NONE;
    uint32_t tail = gsrPOOL_NONE;
    int32_t count = 0;
};

struct gsrBLOB_POOL {
    int32_t id = -1;
    uint8_t* block = nullptr;
    uint32_t size = 0;
    gsrBLOB_POOL_LIST freeNodes;
    gsrBLOB_POOL_LIST usedNodes;
};

// Adds a pool over block (borrowed; 4-byte aligned) of size bytes: one free
// node covering it. Answers the pool's id, or -1 when block is null or too
// small for a header.
int32_t gsrBlobPoolCreate(void* block, uint32_t size);
// Takes the pool of that id out of the list; false when there is none.
bool gsrBlobPoolRemove(int32_t id);
// The pool of that id, or null.
gsrBLOB_POOL* gsrBlobPoolFind(int32_t id);
int32_t gsrBlobPoolCount();
// The pool at that place of the list (0 first), or null.
gsrBLOB_POOL* gsrBlobPoolAt(int32_t index);

// Room for n bytes (n rounded down to a multiple of 4, then 4 added), or
// null when no free node is large enough or n is negative.
void* gsrBlobPoolAlloc(gsrBLOB_POOL& pool, int32_t n);
// Gives back what gsrBlobPoolAlloc answered for this pool; false (nothing
// changed) for a pointer that is not a used node of it.
bool gsrBlobPoolFree(gsrBLOB_POOL& pool, void* bytes);
