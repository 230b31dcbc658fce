/*
 * Hands out 16-byte aligned scratch blocks by moving an offset up an arena, and turns to the
 * engine heap when there is no arena or too little room. Blocks carry no header: FreeScratch tells
 * the two kinds apart by address, so an arena must stay in place while blocks from it are in use.
 * The error report at the end shares no state with the arena code.
 */
#include "engine/physkit/phys_kit_memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/os/os_crash.h"
#include "engine/os/os_heap.h"
#include "engine/physkit/phys_system.h"

namespace {

constexpr int32_t kScratchAlign = 16;

// Rounds up to a multiple of 16: 1 gives 16, 20 gives 32, 0 stays 0.
int32_t AlignedSize(int32_t size) { return (size + kScratchAlign - 1) & ~(kScratchAlign - 1); }

}   // namespace

physTHREAD_MEMORY::physTHREAD_MEMORY(std::shared_ptr<physPOOL_MEMORY> pool) : m_pool(std::move(pool))
{
    ++m_pool->m_threadMemories;
}

physTHREAD_MEMORY::~physTHREAD_MEMORY()
{
    FreeStackArea();
    --m_pool->m_threadMemories;
}

void physTHREAD_MEMORY::SetStackArea(int32_t size)
{
    FreeStackArea();
    if (size <= 0)
        return;
    m_stack = static_cast<uint8_t*>(dsMallocAligned(size_t(size), kScratchAlign, __FILE__, __LINE__));
    m_stackSize = size;
}

void physTHREAD_MEMORY::FreeStackArea()
{
    if (m_stack)
        dsFreeAligned(m_stack);
    m_stack = nullptr;
    m_stackSize = 0;
    m_stackUsed = 0;
}

void* physTHREAD_MEMORY::AllocateScratch(int32_t size)
{
    if (size < 0)
        return nullptr;
    const int32_t aligned = AlignedSize(size);
    if (m_stack && aligned <= m_stackSize - m_stackUsed) {
        void* block = m_stack + m_stackUsed;
        // Blocks of 20 and 40 bytes start at 0 and 32 and leave 80 in use; freeing the second
        // brings the offset back to 32.
        m_stackUsed += aligned;
        return block;
    }
    // The system hears of the overflow; the block comes from the heap
    // whatever it answers.
    if (physSYSTEM* system = physGetSystem())
        system->UsesDataArchives();
    return dsMallocAligned(size_t(aligned > 0 ? aligned : kScratchAlign), kScratchAlign, __FILE__, __LINE__);
}

void physTHREAD_MEMORY::FreeScratch(void* block)
{
    auto* at = static_cast<uint8_t*>(block);
    if (!at)
        return;
    if (m_stack && at >= m_stack && at < m_stack + m_stackSize) {
        // Stack order: everything above the block goes with it.
        m_stackUsed = int32_t(at - m_stack);
        return;
    }
    dsFreeAligned(block);
}

void physKitErrorReport(const char* message, void* context)
{
    (void)context;
    if (!message)
        return;
    // Bullet's texts end with a line end or not; the line gets one.
    size_t length = std::strlen(message);
    while (length > 0 && (message[length - 1] == '\n' || message[length - 1] == '\r'))
        --length;
    char line[512];
    // The 13-byte prefix, 480 bytes of text, the line end and the terminator make 495, within the
    // buffer.
    std::snprintf(line, sizeof line, "physics kit: %.*s\n", int(std::min<size_t>(length, 480)), message);
    osDebugPrint(line);
}
