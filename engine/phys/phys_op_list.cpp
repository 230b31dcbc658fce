/*
 * Manages the cells behind the list: growth by chunks, taking entries out, and exchanging whole
 * lists.
 */
#include "engine/phys/phys_op_list.h"

physOP_LIST::~physOP_LIST() { Clear(); }

std::atomic<physCMD*>* physOP_LIST::NextChunk()
{
    // Reached at the start of a chunk: with 256 entries this is chunk 1, made only if an earlier
    // filling left none.
    const size_t chunk = size_t(m_count) / CELLS;
    if (chunk == m_chunks.size())
        m_chunks.push_back(std::make_unique<CHUNK>());
    std::atomic<physCMD*>* first = m_chunks[chunk]->cells;
    m_end = first + CELLS;
    return first;
}

physCMD* physOP_LIST::Get(int32_t i) const
{
    return i >= 0 && i < m_count ? Cell(uint32_t(i)).load(std::memory_order_relaxed) : nullptr;
}

physCMD* physOP_LIST::Take(int32_t i)
{
    if (i < 0 || i >= m_count)
        return nullptr;
    std::atomic<physCMD*>& cell = Cell(uint32_t(i));
    physCMD* op = cell.load(std::memory_order_relaxed);
    if (op) {
        cell.store(nullptr, std::memory_order_relaxed);
        // Unlinked on both sides, so the operation can be listed again and no longer points into
        // this list's cells.
        op->m_cell = nullptr;
    }
    return op;
}

void physOP_LIST::Clear()
{
    for (int32_t i = 0; i < m_count; ++i)
        Take(i);
    Forget();
}

void physOP_LIST::Swap(physOP_LIST& other) noexcept
{
    m_chunks.swap(other.m_chunks);
    std::swap(m_count, other.m_count);
    std::swap(m_next, other.m_next);
    std::swap(m_end, other.m_end);
    ++m_resets;
    ++other.m_resets;
}
