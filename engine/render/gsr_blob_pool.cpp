/*
 * Hands out pieces of memory blocks that the caller supplies and keeps owning. Each piece is a
 * node whose header lies in the block itself, just before its bytes, and links by offset into the
 * free or the used list. Allocation takes the first free node that fits and splits off the rest;
 * freeing moves the node to the tail of the free list. Neighbouring free nodes are not merged: the
 * block becomes whole again when its last used node is freed. Nothing here locks.
 */
#include "engine/render/gsr_blob_pool.h"

#include <cstring>
#include <vector>

namespace {

struct NODE {
    uint32_t previous;
    uint32_t next;
    uint32_t size;
};

// The list of pools and the next pool id.
std::vector<gsrBLOB_POOL> gPools;
int32_t gNextPoolId = 0;

NODE ReadNode(const gsrBLOB_POOL& pool, uint32_t offset)
{
    NODE node;
    std::memcpy(&node, pool.block + offset, sizeof node);
    return node;
}

void WriteNode(gsrBLOB_POOL& pool, uint32_t offset, const NODE& node)
{
    std::memcpy(pool.block + offset, &node, sizeof node);
}

void SetNext(gsrBLOB_POOL& pool, uint32_t offset, uint32_t next)
{
    NODE node = ReadNode(pool, offset);
    node.next = next;
    WriteNode(pool, offset, node);
}

void SetPrevious(gsrBLOB_POOL& pool, uint32_t offset, uint32_t previous)
{
    NODE node = ReadNode(pool, offset);
    node.previous = previous;
    WriteNode(pool, offset, node);
}

void BlobPoolAppend(gsrBLOB_POOL& pool, gsrBLOB_POOL_LIST& list, uint32_t offset)
{
    NODE node = ReadNode(pool, offset);
    node.previous = list.tail;
    node.next = gsrPOOL_NONE;
    WriteNode(pool, offset, node);
    if (list.tail != gsrPOOL_NONE)
        SetNext(pool, list.tail, offset);
    else
        list.head = offset;
    list.tail = offset;
    ++list.count;
}

void Unlink(gsrBLOB_POOL& pool, gsrBLOB_POOL_LIST& list, uint32_t offset)
{
    // The offset must be on this very list, or the count and the ends go wrong. The node's own
    // links stay stale until BlobPoolAppend rewrites them.
    const NODE node = ReadNode(pool, offset);
    if (node.previous != gsrPOOL_NONE)
        SetNext(pool, node.previous, node.next);
    else
        list.head = node.next;
    if (node.next != gsrPOOL_NONE)
        SetPrevious(pool, node.next, node.previous);
    else
        list.tail = node.previous;
    --list.count;
}

// The whole block as one free node.
void ResetToOneNode(gsrBLOB_POOL& pool)
{
    pool.freeNodes = {};
    pool.usedNodes = {};
    WriteNode(pool, 0, NODE{gsrPOOL_NONE, gsrPOOL_NONE, pool.size - gsrPOOL_NODE_HEADER});
    BlobPoolAppend(pool, pool.freeNodes, 0);
}

}   // namespace

int32_t gsrBlobPoolCreate(void* block, uint32_t size)
{
    // The lower bound keeps pool.size - gsrPOOL_NODE_HEADER from wrapping here and in
    // gsrBlobPoolAlloc. A block of exactly one header is accepted but can serve no request, as the
    // smallest is 4 bytes.
    if (!block || size < gsrPOOL_NODE_HEADER || size == gsrPOOL_NONE)
        return -1;
    gsrBLOB_POOL pool;
    pool.id = gNextPoolId++;
    pool.block = static_cast<uint8_t*>(block);
    pool.size = size;
    ResetToOneNode(pool);
    // Growing the vector may move the pools, and an erase shifts the later ones, so pointers from
    // gsrBlobPoolFind and gsrBlobPoolAt do not hold across a create or remove.
    gPools.push_back(pool);
    return pool.id;
}

bool gsrBlobPoolRemove(int32_t id)
{
    for (size_t i = 0; i < gPools.size(); ++i) {
        if (gPools[i].id == id) {
            gPools.erase(gPools.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}

gsrBLOB_POOL* gsrBlobPoolFind(int32_t id)
{
    for (gsrBLOB_POOL& pool : gPools) {
        if (pool.id == id)
            return &pool;
    }
    return nullptr;
}

int32_t gsrBlobPoolCount() { return static_cast<int32_t>(gPools.size()); }

gsrBLOB_POOL* gsrBlobPoolAt(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= gPools.size())
        return nullptr;
    return &gPools[static_cast<size_t>(index)];
}

void* gsrBlobPoolAlloc(gsrBLOB_POOL& pool, int32_t n)
{
    if (n < 0 || !pool.block)
        return nullptr;
    // Gives a multiple of four strictly above n: 0 gives 4, 5 gives 8 and 8 gives 12. The largest
    // n gives 0x80000000, which still fits.
    const uint32_t request = (static_cast<uint32_t>(n) & ~3u) + 4u;
    // Every node of the pool is on one of the two lists, so the walk ends
    // within their counts even when the block was overwritten.
    uint32_t offset = pool.freeNodes.head;
    for (int32_t steps = 0; offset != gsrPOOL_NONE && steps <= pool.freeNodes.count; ++steps) {
        if (offset > pool.size - gsrPOOL_NODE_HEADER)
            return nullptr;
        NODE node = ReadNode(pool, offset);
        if (node.size >= request) {
            Unlink(pool, pool.freeNodes, offset);
            // Splits only when the rest can hold a header and at least one byte; otherwise the
            // caller gets the whole node at its old size. A node of 100 bytes with a request of 24
            // leaves a free node of 76 minus the header.
            if (node.size - request > gsrPOOL_NODE_HEADER) {
                const uint32_t rest = offset + gsrPOOL_NODE_HEADER + request;
                WriteNode(pool, rest, NODE{gsrPOOL_NONE, gsrPOOL_NONE, node.size - request - gsrPOOL_NODE_HEADER});
                node = ReadNode(pool, offset);
                node.size = request;
                WriteNode(pool, offset, node);
                BlobPoolAppend(pool, pool.freeNodes, rest);
            }
            BlobPoolAppend(pool, pool.usedNodes, offset);
            return pool.block + offset + gsrPOOL_NODE_HEADER;
        }
        offset = node.next;
    }
    return nullptr;
}

bool gsrBlobPoolFree(gsrBLOB_POOL& pool, void* bytes)
{
    auto* at = static_cast<uint8_t*>(bytes);
    if (!pool.block || at < pool.block + gsrPOOL_NODE_HEADER || at >= pool.block + pool.size)
        return false;
    const uint32_t offset = static_cast<uint32_t>(at - pool.block) - gsrPOOL_NODE_HEADER;
    bool used = false;
    uint32_t walk = pool.usedNodes.head;
    // Only the exact start of a node in use passes, so a pointer into its middle, or a piece
    // already freed and not handed out again, answers false.
    for (int32_t steps = 0; walk != gsrPOOL_NONE && steps < pool.usedNodes.count; ++steps) {
        if (walk == offset) {
            used = true;
            break;
        }
        walk = ReadNode(pool, walk).next;
    }
    if (!used)
        return false;
    Unlink(pool, pool.usedNodes, offset);
    // With nothing in use, the split free nodes are dropped for one that spans the block, so that
    // a large request can fit again.
    if (pool.usedNodes.count == 0)
        ResetToOneNode(pool);
    else
        BlobPoolAppend(pool, pool.freeNodes, offset);
    return true;
}
