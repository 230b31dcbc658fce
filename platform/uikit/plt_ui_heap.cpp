// The kit's heaps, the static page source of arenas and the system.
#include "platform/uikit/plt_ui_heap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Hands out memory in two layers: a heap takes pages and larger regions from a page source, and
// cuts the pages into blocks that return to a free list for their size class. The static source
// serves whole pages of a caller's block and marks each with a flag. One process-wide record holds
// the global heap and the arenas, each of which pairs a static source with a child of the global
// heap. The system must be started before an arena can be made. Where a heap calls its static
// source under its own lock, the source's lock is the inner one.
constexpr size_t kSmallestClass = 16;

// Divides instead of masking, so to need not be a power of two: RoundUp(4097, 4096) is 8192, and 0
// stays 0.
size_t RoundUp(size_t value, size_t to) { return (value + to - 1) / to * to; }

// A source that hands out null (a full arena) or that breaks its contract
// leaves the kit no memory to go on with.
[[noreturn]] void OutOfMemory(const std::string& heap, size_t bytes)
{
    // do_allocate still holds the heap's mutex here, so asking that heap for GetStats or
    // FormatReport would lock the same mutex twice.
    std::fprintf(stderr, "uikit: heap \"%s\" has no room for %zu bytes\n", heap.c_str(), bytes);
    std::abort();
}

struct SYSTEM {
    pltUI_SYS_ALLOC* allocator = nullptr;
    std::unique_ptr<pltUI_HEAP> global;
    struct ARENA {
        int id;
        std::unique_ptr<pltUI_STATIC_ALLOC> source;
        pltUI_HEAP* heap;
    };
    // Taken before the global heap's own lock: pltUiCreateArena and pltUiDestroyArena call into
    // that heap while they hold this one.
    std::mutex lock;   // guards arenas
    std::vector<ARENA> arenas;
};

SYSTEM& System()
{
    static SYSTEM system;
    return system;
}

}   // namespace

// Only whole pages on page boundaries count. A block of 12288 bytes at 0x1010 loses 4080 bytes at
// the front, and the 8208 left make two pages. A null block, or one without room for a page,
// leaves m_used empty, so GetPageCount gives 0 and pltUiCreateArena refuses it.
pltUI_STATIC_ALLOC::pltUI_STATIC_ALLOC(void* block, size_t size)
{
    auto start = reinterpret_cast<uintptr_t>(block);
    uintptr_t first = RoundUp(start, PAGE);
    if (block && size >= first - start + PAGE) {
        m_base = reinterpret_cast<uint8_t*>(first);
        m_used.assign((size - (first - start)) / PAGE, false);
    }
}

void pltUI_STATIC_ALLOC::GetPageInfo(PAGE_INFO& info)
{
    info.minAlign = PAGE;
    info.granularity = PAGE;
    info.pageSize = PAGE;
    info.directThreshold = PAGE / 2;
}

void* pltUI_STATIC_ALLOC::Alloc(size_t size, size_t align)
{
    size_t pages = RoundUp(size, PAGE) / PAGE;
    size_t step = align > PAGE ? align / PAGE : 1;
    std::lock_guard<std::mutex> hold(m_lock);
    // The run has to end within m_used, which keeps the flag reads below in range and ends the
    // search at once for a request larger than the block.
    for (size_t first = 0; first + pages <= m_used.size(); first += step) {
        size_t n = 0;
        while (n < pages && !m_used[first + n])
            ++n;
        if (n == pages) {
            std::fill(m_used.begin() + first, m_used.begin() + first + pages, true);
            return m_base + first * PAGE;
        }
    }
    return nullptr;
}

bool pltUI_STATIC_ALLOC::Free(void* address, size_t size, size_t)
{
    auto* p = static_cast<uint8_t*>(address);
    size_t pages = RoundUp(size, PAGE) / PAGE;
    std::lock_guard<std::mutex> hold(m_lock);
    // The test against m_base comes first, because the later terms turn the difference into an
    // unsigned page count.
    if (p < m_base || (p - m_base) % PAGE != 0 || size_t(p - m_base) / PAGE + pages > m_used.size())
        return false;
    size_t first = size_t(p - m_base) / PAGE;
    std::fill(m_used.begin() + first, m_used.begin() + first + pages, false);
    return true;
}

size_t pltUI_STATIC_ALLOC::GetPageCount() const { return m_used.size(); }

size_t pltUI_STATIC_ALLOC::GetPagesUsed() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return size_t(std::count(m_used.begin(), m_used.end(), true));
}

pltUI_HEAP::pltUI_HEAP(std::string name, pltUI_SYS_ALLOC& source, pltUI_HEAP* parent)
    : m_name(std::move(name)), m_source(source), m_parent(parent)
{
    source.GetPageInfo(m_info);
    // Keep the source's answers usable: powers of two, pages a multiple of
    // the granularity, the threshold inside a page.
    auto pow2 = [](size_t v) { return v && (v & (v - 1)) == 0; };
    if (!pow2(m_info.minAlign))
        m_info.minAlign = 16;
    if (!pow2(m_info.granularity) || m_info.granularity > m_info.maxGranularity)
        m_info.granularity = 4096;
    if (!pow2(m_info.pageSize) || m_info.pageSize < m_info.granularity)
        m_info.pageSize = std::max<size_t>(m_info.granularity, 65536);
    // The last class is 16 << 15, or 524288 bytes. Capping the threshold at that and at half a
    // page keeps ClassOf inside m_free and gives at least two blocks a page. With pages of 65536
    // bytes the cap is 32768, so a threshold of 16384 stands.
    size_t largestClass = kSmallestClass << (CLASS_COUNT - 1);
    m_info.directThreshold =
        std::clamp<size_t>(m_info.directThreshold, kSmallestClass, std::min(largestClass, m_info.pageSize / 2));
}

pltUI_HEAP::~pltUI_HEAP()
{
    // Children go while the parent they point to still stands. The regions below are then given
    // back even if blocks in them are live, so whatever allocates from this heap must be gone by
    // now.
    m_children.clear();
    for (const REGION& r : m_pages)
        m_source.Free(r.address, r.size, r.align);
    for (const REGION& r : m_large)
        m_source.Free(r.address, r.size, r.align);
}

pltUI_HEAP_STATS pltUI_HEAP::GetStats() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_stats;
}

pltUI_HEAP* pltUI_HEAP::CreateChild(std::string name, pltUI_SYS_ALLOC& source)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Held by pointer, so the address returned stays good when m_children grows.
    m_children.push_back(std::make_unique<pltUI_HEAP>(std::move(name), source, this));
    return m_children.back().get();
}

void pltUI_HEAP::DestroyChild(pltUI_HEAP* child)
{
    // Declared outside the locked scope, so the child's destructor, which calls into its source,
    // runs after this heap's mutex is released.
    std::unique_ptr<pltUI_HEAP> gone;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto it = std::find_if(m_children.begin(), m_children.end(), [&](auto& c) { return c.get() == child; });
        if (it == m_children.end())
            return;
        gone = std::move(*it);
        m_children.erase(it);
    }
}

// Passing the real parent lets a walk that begins at a child heap report it correctly, and
// FormatReport indent it by its true depth.
void pltUI_HEAP::Visit(pltUI_HEAP_VISITOR& visitor) const { VisitFrom(m_parent, visitor); }

void pltUI_HEAP::VisitFrom(const pltUI_HEAP* parent, pltUI_HEAP_VISITOR& visitor) const
{
    visitor.Visit(parent, *this);
    // The pointers are copied so that the recursion, and the visitor it calls, runs without this
    // heap's lock.
    std::vector<const pltUI_HEAP*> children;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (auto& c : m_children)
            children.push_back(c.get());
    }
    for (const pltUI_HEAP* c : children)
        c->VisitFrom(this, visitor);
}

std::string pltUI_HEAP::FormatReport() const
{
    struct REPORT final : pltUI_HEAP_VISITOR {
        std::string text;
        void Visit(const pltUI_HEAP* parent, const pltUI_HEAP& heap) override
        {
            int depth = 0;
            for (const pltUI_HEAP* p = parent; p; p = p->m_parent)
                ++depth;
            pltUI_HEAP_STATS s = heap.GetStats();
            char line[256];
            std::snprintf(line, sizeof line, "%*s%s: footprint %zu, used %zu, peak %zu, blocks %zu\n", depth * 2, "",
                          heap.GetName().c_str(), s.footprint, s.used, s.peak, s.blocks);
            text += line;
        }
    } report;
    Visit(report);
    return report.text;
}

// The size class of a block, or -1 for a block of its own region.
int pltUI_HEAP::ClassOf(size_t bytes, size_t align) const
{
    // Alignment counts as size because blocks are aligned to their own size: 20 bytes aligned to 8
    // take class 1 (32 bytes), while 8 bytes aligned to 64 take class 2 (64 bytes) if minAlign
    // allows it.
    size_t size = std::max({bytes, align, kSmallestClass});
    if (size > m_info.directThreshold || align > m_info.minAlign)
        return -1;
    int c = 0;
    while ((kSmallestClass << c) < size)
        ++c;
    return c;
}

void* pltUI_HEAP::do_allocate(size_t bytes, size_t align)
{
    // The class is worked out again from bytes and align in do_deallocate and is stored nowhere,
    // so a block must be freed with the same pair it was allocated with.
    int c = ClassOf(bytes, align);
    std::lock_guard<std::mutex> hold(m_lock);
    if (c < 0) {
        size_t regionAlign = std::max(align, m_info.minAlign);
        // With a granularity of 4096, 20000 bytes become 20480. The rounded size and alignment are
        // recorded because the source must get the same values back in Free.
        size_t size = RoundUp(std::max<size_t>(bytes, 1), std::max(m_info.granularity, regionAlign));
        void* p = m_source.Alloc(size, regionAlign);
        if (!p)
            OutOfMemory(m_name, bytes);
        m_large.push_back({p, size, regionAlign});
        m_stats.footprint += size;
        m_stats.used += size;
    } else {
        size_t size = kSmallestClass << c;
        if (!m_free[c]) {
            // A new page cut into blocks of the class, threaded on its free
            // list; blocks lie at multiples of their size, so a block is
            // aligned to its size up to the page's alignment.
            auto* page = static_cast<uint8_t*>(m_source.Alloc(m_info.pageSize, m_info.minAlign));
            if (!page)
                OutOfMemory(m_name, bytes);
            m_pages.push_back({page, m_info.pageSize, m_info.minAlign});
            m_stats.footprint += m_info.pageSize;
            // Threads from the page's end downwards, so the list starts at the lowest block and
            // fresh blocks are handed out in rising addresses.
            for (size_t at = m_info.pageSize; at >= size; at -= size) {
                void* block = page + at - size;
                *static_cast<void**>(block) = m_free[c];
                m_free[c] = block;
            }
        }
        // A free block's first bytes hold the link to the next, so even the smallest class must
        // have room for a pointer.
        void* block = m_free[c];
        m_free[c] = *static_cast<void**>(block);
        m_stats.used += size;
        m_stats.peak = std::max(m_stats.peak, m_stats.used);
        ++m_stats.blocks;
        return block;
    }
    m_stats.peak = std::max(m_stats.peak, m_stats.used);
    ++m_stats.blocks;
    // The lock is still held, so the last entry is the region added above.
    return m_large.back().address;
}

void pltUI_HEAP::do_deallocate(void* p, size_t bytes, size_t align)
{
    if (!p)
        return;
    int c = ClassOf(bytes, align);
    std::lock_guard<std::mutex> hold(m_lock);
    if (c < 0) {
        auto it = std::find_if(m_large.begin(), m_large.end(), [&](const REGION& r) { return r.address == p; });
        if (it == m_large.end())
            return;
        m_source.Free(it->address, it->size, it->align);
        m_stats.footprint -= it->size;
        m_stats.used -= it->size;
        *it = m_large.back();
        // The last region has filled the gap, as the order of m_large carries no meaning. The
        // source call and the statistics need the old entry, so they come before it is
        // overwritten.
        m_large.pop_back();
    } else {
        *static_cast<void**>(p) = m_free[c];
        m_free[c] = p;
        m_stats.used -= kSmallestClass << c;
    }
    --m_stats.blocks;
}

bool pltUiSystemStart(pltUI_SYS_ALLOC& allocator)
{
    SYSTEM& s = System();
    // The global heap's presence is the mark of a running system; pltUiCreateArena tests the same
    // pointer.
    if (s.global)
        return false;
    s.allocator = &allocator;
    s.global = std::make_unique<pltUI_HEAP>("Global", allocator);
    return true;
}

void pltUiSystemStop()
{
    SYSTEM& s = System();
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.arenas.clear();   // their heaps go with the global heap
    }
    s.global.reset();
    s.allocator = nullptr;
}

pltUI_HEAP* pltUiGlobalHeap() { return System().global.get(); }

bool pltUiCreateArena(int id, void* block, size_t size)
{
    SYSTEM& s = System();
    if (!s.global || id < 1)
        return false;
    std::lock_guard<std::mutex> hold(s.lock);
    for (auto& a : s.arenas)
        if (a.id == id)
            return false;
    auto source = std::make_unique<pltUI_STATIC_ALLOC>(block, size);
    if (source->GetPageCount() == 0)
        return false;
    pltUI_HEAP* heap = s.global->CreateChild("Arena " + std::to_string(id), *source);
    // Moving the pointer leaves the source object where it is, so the reference the heap took to
    // it stays valid, also when the vector grows.
    s.arenas.push_back({id, std::move(source), heap});
    return true;
}

// The pointer outlives the lock, so callers must stop using it before the arena with this id is
// destroyed.
pltUI_HEAP* pltUiArenaHeap(int id)
{
    SYSTEM& s = System();
    std::lock_guard<std::mutex> hold(s.lock);
    for (auto& a : s.arenas)
        if (a.id == id)
            return a.heap;
    return nullptr;
}

bool pltUiDestroyArena(int id)
{
    SYSTEM& s = System();
    std::lock_guard<std::mutex> hold(s.lock);
    for (size_t i = 0; i < s.arenas.size(); ++i)
        if (s.arenas[i].id == id) {
            // The heap goes before its entry, since its destructor returns pages to the source
            // that the entry owns.
            s.global->DestroyChild(s.arenas[i].heap);
            s.arenas.erase(s.arenas.begin() + long(i));
            return true;
        }
    return false;
}
