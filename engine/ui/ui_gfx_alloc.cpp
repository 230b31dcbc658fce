/*
 * Maps memory for the kit directly from the operating system at 64 KiB boundaries, and writes the
 * kit's heap report to the engine log. Alloc and Free share one set of process-wide atomic
 * counters and no other state. The report runs on its own path: it does nothing without a global
 * heap, otherwise it builds a numbered name, visits the heaps and logs the text line by line.
 */
#include "engine/ui/ui_gfx_alloc.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/os/os_heap.h"
#include "engine/os/os_log_output.h"

namespace ui_new {

QuarnSysAllocPaged& QuarnSysAllocPaged::Instance()
{
    static QuarnSysAllocPaged instance;
    return instance;
}

QuarnSysAllocPaged::COUNTERS& QuarnSysAllocPaged::GetCounters()
{
    static COUNTERS counters;
    return counters;
}

void QuarnSysAllocPaged::GetPageInfo(PAGE_INFO& info)
{
    info.minAlign = PAGE;
    info.granularity = PAGE;
    info.pageSize = PAGE;
    info.canReallocate = false;
}

void* QuarnSysAllocPaged::Alloc(size_t size, size_t)
{
    // Relaxed order is enough because the counters are plain totals and no other data is published
    // through them.
    COUNTERS& c = GetCounters();
    c.bytesAllocated.fetch_add(size, std::memory_order_relaxed);
    c.allocations.fetch_add(1, std::memory_order_relaxed);
    // mmap gives page-aligned regions: map one granule more and give back
    // what lies before the first 64 KiB boundary and after the region.
    size_t mapped = size + PAGE;
    void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        dsHeapOutOfMemory();
    auto start = reinterpret_cast<uintptr_t>(raw);
    // Rounds up to the next 64 KiB boundary. With size 0x10000 and start 0x11000 this gives
    // 0x20000: the 0xF000 bytes before it are unmapped, then the 0x1000 bytes from 0x30000 to the
    // mapping's end at 0x31000.
    uintptr_t aligned = (start + PAGE - 1) & ~uintptr_t(PAGE - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    size_t tail = start + mapped - (aligned + size);
    if (tail > 0)
        munmap(reinterpret_cast<void*>(aligned + size), tail);
    return reinterpret_cast<void*>(aligned);
}

bool QuarnSysAllocPaged::Free(void* address, size_t size, size_t)
{
    COUNTERS& c = GetCounters();
    c.bytesFreed.fetch_add(size, std::memory_order_relaxed);
    c.frees.fetch_add(1, std::memory_order_relaxed);
    if (address)
        munmap(address, size);
    return true;
}

namespace QuarnSysAllocStat {

void QuarnSysAllocHeapVisitor::Visit(const pltUI_HEAP*, const pltUI_HEAP& heap)
{
    pltUI_HEAP_STATS stats = heap.GetStats();
    HEAP_RECORD record;
    record.name = heap.GetName().c_str();
    record.footprint = stats.footprint;
    record.used = stats.used;
    record.peak = stats.peak;
    record.visitArg = m_visitArg;
    m_records.Push(record);
    m_total += stats.footprint;
}

void QuarnSysAllocHeapVisitor::SortByPeak()
{
    // Stable, so heaps with equal peaks stay in the order they were visited.
    std::stable_sort(m_records.begin(), m_records.end(),
                     [](const HEAP_RECORD& a, const HEAP_RECORD& b) { return a.peak > b.peak; });
}

}   // namespace QuarnSysAllocStat

dsSTRING QuarnSysAllocMemoryReport(const char* fileName)
{
    pltUI_HEAP* global = pltUiGlobalHeap();
    if (!global)
        return dsSTRING();
    static std::atomic<int> gReportCounter{0};
    const char* name = fileName ? fileName : "";
    const char* slash = std::strrchr(name, '/');
    const char* backslash = std::strrchr(name, '\\');
    // The later of the two separators starts the base name, so a dot in a folder name is not taken
    // for an extension.
    const char* base = std::max(slash ? slash + 1 : name, backslash ? backslash + 1 : name);
    const char* dot = std::strrchr(base, '.');
    // Counted from the start of name, so the folder stays: "ui/mem.txt" has stem 6 and becomes
    // "ui/mem_00.txt".
    size_t stem = size_t((dot ? dot : base + std::strlen(base)) - name);
    char number[16];
    // The remainder keeps the number at two digits, so after "_99" the names start again at "_00".
    std::snprintf(number, sizeof number, "_%02d", gReportCounter.fetch_add(1) % 100);
    dsSTRING numbered(name, int32_t(stem));
    numbered += number;
    if (dot)
        numbered += dot;

    QuarnSysAllocStat::QuarnSysAllocHeapVisitor visitor;
    global->Visit(visitor);
    visitor.SortByPeak();
    std::string report = global->FormatReport();
    size_t from = 0;
    while (from < report.size()) {
        size_t end = report.find('\n', from);
        if (end == std::string::npos)
            end = report.size();
        // The precision bounds the print to one line, as the text has no terminator there. A last
        // line without a newline sets from past the size, which ends the loop.
        osLogOutput("%.*s", int(end - from), report.c_str() + from);
        from = end + 1;
    }
    return numbered;
}

}   // namespace ui_new
