// physOP_LIST: a list of physics operations that refers to each one
// weakly without a control block.
//
// Each entry is a cell that never moves (cells come in chunks, kept for
// reuse when the list is emptied), and a listed operation knows its cell:
// an operation deleted while listed empties it, so a pass that reaches
// the cell finds nothing. An operation is in at most one list at a time;
// appending one that is listed already leaves it where it is.
//
// Not locked: the owner of the list serialises its use (the registry's
// thread queues append under their locks).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/phys/phys_cmd.h"

class physOP_LIST {
public:
    physOP_LIST() = default;
    // Operations still listed are let go, not deleted.
    ~physOP_LIST();
    physOP_LIST(const physOP_LIST&) = delete;
    physOP_LIST& operator=(const physOP_LIST&) = delete;

    // A new last entry holding the operation; null makes an empty entry.
    // False, appending nothing, for an operation already in a list.
    bool Append(physCMD* op)
    {
        if (op && op->m_cell)
            return false;
        // In locals: the stores through the cell and the operation could
        // otherwise alias the list's own members.
        std::atomic<physCMD*>* cell = m_next;
        if (cell == m_end)
            cell = NextChunk();
        cell->store(op, std::memory_order_relaxed);
        if (op)
            op->m_cell = cell;
        m_next = cell + 1;
        ++m_count;
        return true;
    }
    // The entries, empty ones included.
    int32_t Count() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    // The operation of entry i; null for an empty entry or one out of
    // range.
    physCMD* Get(int32_t i) const;
    // The operation of entry i taken out (the entry stays, empty); the
    // caller owns it. Null for an empty entry or one out of range.
    physCMD* Take(int32_t i);
    // Takes each live operation out, from the first entry to the last
    // (also those appended meanwhile), and hands it to use(op), which owns
    // it from then on; then empties the list. Operations further on are
    // fetched ahead. A list emptied or swapped meanwhile is walked again
    // from its first entry, so nothing listed since is let go unseen.
    template <class USE>
    void TakeEach(USE&& use);
    // No entries; the operations still listed are let go, not deleted.
    void Clear();
    // The two lists exchange their entries; the cells do not move.
    void Swap(physOP_LIST& other) noexcept;

private:
    static constexpr uint32_t CELLS = 256;
    // How many entries ahead TakeEach fetches operations.
    static constexpr uint32_t AHEAD = 8;
    struct CHUNK {
        std::atomic<physCMD*> cells[CELLS];
    };
    std::atomic<physCMD*>& Cell(uint32_t i) const { return m_chunks[i / CELLS]->cells[i % CELLS]; }
    // The first cell of the chunk that entry m_count starts (made when
    // there is none yet); m_end becomes its end.
    std::atomic<physCMD*>* NextChunk();
    // No entries, every cell known empty.
    void Forget()
    {
        m_count = 0;
        m_next = m_end = nullptr;
        ++m_resets;
    }

    std::vector<std::unique_ptr<CHUNK>> m_chunks;
    int32_t m_count = 0;
    // The cell of the next entry and the end of its chunk; both null
    // until the next entry picks its chunk.
    std::atomic<physCMD*>* m_next = nullptr;
    std::atomic<physCMD*>* m_end = nullptr;
    // Counts the times the entries were emptied or exchanged wholesale.
    // Cells past the last entry are always empty.
    uint32_t m_resets = 0;
};

template <class USE>
void physOP_LIST::TakeEach(USE&& use)
{
    const uint32_t resets = m_resets;
    for (uint32_t first = 0; first < uint32_t(m_count); first += CELLS) {
        std::atomic<physCMD*>* const cells = m_chunks[first / CELLS]->cells;
        for (uint32_t at = 0; at < CELLS && first + at < uint32_t(m_count); ++at) {
            // Cells past the last entry are empty: no bound but the chunk's.
            if (at + AHEAD < CELLS)
                if (physCMD* ahead = cells[at + AHEAD].load(std::memory_order_relaxed))
                    __builtin_prefetch(ahead, 1);
            physCMD* op = cells[at].load(std::memory_order_relaxed);
            if (!op)
                continue;
            cells[at].store(nullptr, std::memory_order_relaxed);
            op->m_cell = nullptr;
            use(op);
            // Emptied or exchanged by the operation: walk what is there now.
            if (m_resets != resets)
                return TakeEach(use);
        }
    }
    // Every entry was reached and left empty.
    Forget();
}
