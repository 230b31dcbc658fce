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

class physCMD;

class physOP_LIST {
public:
    physOP_LIST() = default;
    // Operations still listed are let go, not deleted.
    ~physOP_LIST();
    physOP_LIST(const physOP_LIST&) = delete;
    physOP_LIST& operator=(const physOP_LIST&) = delete;

    // A new last entry holding the operation; null makes an empty entry.
    // False, appending nothing, for an operation already in a list.
    bool Append(physCMD* op);
    // The entries, empty ones included.
    int32_t Count() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    // The operation of entry i; null for an empty entry or one out of
    // range.
    physCMD* Get(int32_t i) const;
    // The operation of entry i taken out (the entry stays, empty); the
    // caller owns it. Null for an empty entry or one out of range.
    physCMD* Take(int32_t i);
    // Asks the processor to fetch the operation of entry i (a pass that
    // will reach it soon); nothing out of range.
    void Prefetch(int32_t i) const
    {
        if (i < m_count)
            if (physCMD* op = Cell(i).load(std::memory_order_relaxed))
                __builtin_prefetch(op, 1);
    }
    // No entries; the operations still listed are let go, not deleted.
    void Clear();
    // The two lists exchange their entries; the cells do not move.
    void Swap(physOP_LIST& other) noexcept;

private:
    static constexpr int32_t CELLS = 256;
    struct CHUNK {
        std::atomic<physCMD*> cells[CELLS];
    };
    std::atomic<physCMD*>& Cell(int32_t i) const { return m_chunks[size_t(i / CELLS)]->cells[i % CELLS]; }

    std::vector<std::unique_ptr<CHUNK>> m_chunks;
    int32_t m_count = 0;
};
