// The movie kit's memory on the engine's side: the system allocator the
// kit's system starts on, which hands the kit 64 KiB-aligned pages straight
// from the operating system and counts them, and the memory report that
// walks the kit's heaps.
//
// The kit calls the allocator from any of its threads: the counters are
// atomics.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "platform/uikit/plt_ui_heap.h"

namespace ui_new {

class QuarnSysAllocPaged final : public pltUI_SYS_ALLOC {
public:
    static constexpr size_t PAGE = 65536;
    // What the allocator has handed out and taken back since the start.
    struct COUNTERS {
        std::atomic<uint64_t> bytesAllocated{0};
        std::atomic<uint64_t> allocations{0};
        std::atomic<uint64_t> bytesFreed{0};
        std::atomic<uint64_t> frees{0};
    };

    // The one allocator, made on first use.
    static QuarnSysAllocPaged& Instance();
    static COUNTERS& GetCounters();

    // Pages, their alignment and the granularity of sizes are 64 KiB; the
    // allocator cannot grow a region in place.
    void GetPageInfo(PAGE_INFO& info) override;
    // Read-write pages at a 64 KiB boundary of the system's choosing (the
    // alignment asked for is that or less: the kit's pages ask for it). Out
    // of memory is the engine's out-of-memory stop.
    void* Alloc(size_t size, size_t align) override;
    // Gives the whole region back; true.
    bool Free(void* address, size_t size, size_t align) override;

private:
    QuarnSysAllocPaged() = default;
};

namespace QuarnSysAllocStat {

// One heap of the report: its name and its footprint, used and peak bytes.
struct HEAP_RECORD {
    dsSTRING name;
    uint64_t footprint = 0;
    uint64_t used = 0;
    uint64_t peak = 0;
    int32_t visitArg = 0;
};

// Appends one record a heap it is shown and adds up the footprints.
class QuarnSysAllocHeapVisitor final : public pltUI_HEAP_VISITOR {
public:
    explicit QuarnSysAllocHeapVisitor(int32_t visitArg = 0) : m_visitArg(visitArg) {}
    void Visit(const pltUI_HEAP* parent, const pltUI_HEAP& heap) override;
    const dsVECTOR<HEAP_RECORD>& GetRecords() const { return m_records; }
    uint64_t GetTotalFootprint() const { return m_total; }
    // The records by peak bytes, largest first.
    void SortByPeak();

private:
    int32_t m_visitArg;
    dsVECTOR<HEAP_RECORD> m_records;
    uint64_t m_total = 0;
};

}   // namespace QuarnSysAllocStat

// The memory report: walks the kit's global heap and the heaps below it
// and sends the kit's text report to the engine log, one line at a time.
// Returns the report's numbered name: the folder and name of fileName,
// "_NN" from a counter that grows with each report, and its extension
// ("mem.txt" -> "mem_00.txt"); nothing is written to it. Empty while the
// kit's system is not running.
dsSTRING QuarnSysAllocMemoryReport(const char* fileName);

}   // namespace ui_new
