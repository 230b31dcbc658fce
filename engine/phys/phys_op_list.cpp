#include "engine/phys/phys_op_list.h"

#include "engine/phys/phys_cmd.h"

physOP_LIST::~physOP_LIST() { Clear(); }

bool physOP_LIST::Append(physCMD* op)
{
    if (op && op->m_cell)
        return false;
    if (size_t(m_count / CELLS) == m_chunks.size())
        m_chunks.push_back(std::make_unique<CHUNK>());
    std::atomic<physCMD*>& cell = Cell(m_count);
    cell.store(op, std::memory_order_relaxed);
    if (op)
        op->m_cell = &cell;
    ++m_count;
    return true;
}

physCMD* physOP_LIST::Get(int32_t i) const
{
    return i >= 0 && i < m_count ? Cell(i).load(std::memory_order_relaxed) : nullptr;
}

physCMD* physOP_LIST::Take(int32_t i)
{
    if (i < 0 || i >= m_count)
        return nullptr;
    std::atomic<physCMD*>& cell = Cell(i);
    physCMD* op = cell.load(std::memory_order_relaxed);
    if (op) {
        cell.store(nullptr, std::memory_order_relaxed);
        op->m_cell = nullptr;
    }
    return op;
}

void physOP_LIST::Clear()
{
    for (int32_t i = 0; i < m_count; ++i)
        Take(i);
    m_count = 0;
}

void physOP_LIST::Swap(physOP_LIST& other) noexcept
{
    m_chunks.swap(other.m_chunks);
    std::swap(m_count, other.m_count);
}
