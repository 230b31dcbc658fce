// The movie kit's memory: the system allocator the program installs, the
// kit's heaps over it and the memory arenas movies may live in.
//
// All of the kit's memory for movie definitions and views (their display
// trees, members, action lists and the objects a view creates) comes from a
// heap; every heap takes whole pages from one page source: the global heap
// and its children from the program's system allocator, an arena's heap from
// a static allocator over one block the program hands in. Heaps are
// std::pmr::memory_resource, so the kit's containers allocate from them.
// A heap may be used from any thread (each has its own lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <string>
#include <vector>

// The page source of a heap. The program installs one at start-up
// (pltUiSystemStart); its Alloc never returns null (the program stops on
// running out of memory) and is called from any of the kit's threads.
class pltUI_SYS_ALLOC {
public:
    // What the heaps ask of the source. The kit fills the defaults, then
    // GetPageInfo may change them.
    struct PAGE_INFO {
        size_t minAlign = 16;              // alignment of every page
        size_t granularity = 4096;         // sizes handed to Alloc are multiples of this
        size_t pageSize = 65536;           // a heap's pages for small blocks
        size_t directThreshold = 16384;    // larger blocks get pages of their own
        size_t maxGranularity = 1 << 20;   // upper bound of granularity and pageSize
        bool canReallocate = false;        // the source can grow a region in place
    };
    virtual ~pltUI_SYS_ALLOC() = default;
    virtual void GetPageInfo(PAGE_INFO& info) { (void)info; }
    // size is a multiple of the granularity; the address is aligned to
    // minAlign and to align.
    virtual void* Alloc(size_t size, size_t align) = 0;
    // Gives back a region Alloc made, with the size and alignment it was
    // asked for.
    virtual bool Free(void* address, size_t size, size_t align) = 0;
};

// A page source over one block the caller owns (an arena): pages of the
// block's granularity handed out first fit. Alloc of more than is left
// gives null, which the heap treats as the block being full.
class pltUI_STATIC_ALLOC final : public pltUI_SYS_ALLOC {
public:
    static constexpr size_t PAGE = 4096;
    pltUI_STATIC_ALLOC(void* block, size_t size);
    void GetPageInfo(PAGE_INFO& info) override;
    void* Alloc(size_t size, size_t align) override;
    bool Free(void* address, size_t size, size_t align) override;
    size_t GetPageCount() const;   // whole pages in the block
    size_t GetPagesUsed() const;

private:
    mutable std::mutex m_lock;
    uint8_t* m_base = nullptr;   // first whole page of the block
    std::vector<bool> m_used;    // one flag a page
};

// Sizes a heap reports.
struct pltUI_HEAP_STATS {
    size_t footprint = 0;   // bytes held from the page source
    size_t used = 0;        // bytes of live blocks (as rounded up to their size class)
    size_t peak = 0;        // largest `used` seen
    size_t blocks = 0;      // live blocks
};

class pltUI_HEAP;

// Called once a heap by pltUI_HEAP::Visit, parents before their children.
class pltUI_HEAP_VISITOR {
public:
    virtual ~pltUI_HEAP_VISITOR() = default;
    virtual void Visit(const pltUI_HEAP* parent, const pltUI_HEAP& heap) = 0;
};

// A heap: blocks up to the source's direct threshold in size classes of
// powers of two (16 bytes up) carved from pages, larger ones in regions of
// their own. Pages of size classes are kept till the heap goes; a large
// region goes back to the source when freed.
class pltUI_HEAP final : public std::pmr::memory_resource {
public:
    // The heap takes pages from source (not owned, outlives the heap).
    pltUI_HEAP(std::string name, pltUI_SYS_ALLOC& source, pltUI_HEAP* parent = nullptr);
    ~pltUI_HEAP() override;
    pltUI_HEAP(const pltUI_HEAP&) = delete;
    pltUI_HEAP& operator=(const pltUI_HEAP&) = delete;

    const std::string& GetName() const { return m_name; }
    pltUI_HEAP_STATS GetStats() const;
    bool IsEmpty() const { return GetStats().blocks == 0; }

    // A child heap over its own source (an arena), destroyed with
    // DestroyChild or with this heap. The heap owns it.
    pltUI_HEAP* CreateChild(std::string name, pltUI_SYS_ALLOC& source);
    void DestroyChild(pltUI_HEAP* child);

    // This heap and every heap below it.
    void Visit(pltUI_HEAP_VISITOR& visitor) const;
    // One line a heap, indented by depth: "NAME: footprint F, used U, peak P, blocks B".
    std::string FormatReport() const;

private:
    void* do_allocate(size_t bytes, size_t align) override;
    void do_deallocate(void* p, size_t bytes, size_t align) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
    int ClassOf(size_t bytes, size_t align) const;
    void VisitFrom(const pltUI_HEAP* parent, pltUI_HEAP_VISITOR& visitor) const;

    struct REGION {
        void* address;
        size_t size;
        size_t align;
    };
    static constexpr int CLASS_COUNT = 16;

    std::string m_name;
    pltUI_SYS_ALLOC& m_source;
    pltUI_SYS_ALLOC::PAGE_INFO m_info;
    pltUI_HEAP* m_parent;
    mutable std::mutex m_lock;
    void* m_free[CLASS_COUNT] = {};   // free lists of the size classes
    std::vector<REGION> m_pages;      // pages of the size classes
    std::vector<REGION> m_large;      // regions of large blocks
    pltUI_HEAP_STATS m_stats;
    std::vector<std::unique_ptr<pltUI_HEAP>> m_children;
};

// The kit's system: started once on the program's allocator, stopped at
// the end. Between the two the global heap exists and arenas may be made.
// Start and stop are not thread-safe; the rest is.
// False when the system runs already.
bool pltUiSystemStart(pltUI_SYS_ALLOC& allocator);
// Destroys the arenas and the global heap.
void pltUiSystemStop();
// Null while the system is not running.
pltUI_HEAP* pltUiGlobalHeap();
// An arena with this id (>= 1) over the caller's block (size bytes, which
// the caller frees after pltUiDestroyArena): a heap below the global one.
// False for id < 1, a block of less than one page or an id already in use.
bool pltUiCreateArena(int id, void* block, size_t size);
// The arena's heap; null when there is none.
pltUI_HEAP* pltUiArenaHeap(int id);
// Destroys the arena; false when there is none.
bool pltUiDestroyArena(int id);
