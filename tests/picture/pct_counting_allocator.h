// A picture allocator for tests: it keeps the blocks it has handed out, counts
// its allocations and can refuse the one numbered failAt (0-based).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "engine/picture/pct_header.h"

class pctCOUNTING_ALLOCATOR final : public pctALLOCATOR {
public:
    explicit pctCOUNTING_ALLOCATOR(int failAt = -1) : m_failAt(failAt) {}
    void* Alloc(size_t size) override
    {
        if (calls++ == m_failAt)
            return nullptr;
        void* block = std::malloc(size ? size : 1);
        live.insert(block);
        return block;
    }
    void Free(void* block) override
    {
        EXPECT_EQ(live.erase(block), 1u);
        std::free(block);
    }
    void* Resize(void* block, size_t size) override
    {
        live.erase(block);
        block = std::realloc(block, size);
        live.insert(block);
        return block;
    }
    std::set<void*> live;
    int calls = 0;

private:
    int m_failAt;
};
