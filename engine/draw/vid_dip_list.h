// The draw-item lists: six lists, one per rendering role (vid_dip.h), each
// with one item vector and one index array per job thread so that the
// threads append without locks; then per list a merged array in the list's
// order. Per-thread side arrays that items refer to by index (stream
// layouts, part matrices, bone matrices, bone extra data) are kept in
// pairs, current and back, swapped once per frame.
//
// The slots are sized once from the job manager's thread count
// (vidInitDrawLists); storage is kept from frame to frame and released by
// vidFreeDrawLists.
//
// During the push each job thread writes only its own slots; sorting a
// thread's slot, merging and the swap run when no builder uses them (the
// frame waits between the steps).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "engine/draw/vid_dip.h"
#include "engine/jbm/jbm_job.h"
#include "engine/m3d/m3d_matrix.h"

class m3dOBJECT;
class rendDRIVER;
struct rendVIEW_LIST;

inline constexpr int vidDIP_LISTS = 6;
// The most job threads the lists take; a larger count is refused.
inline constexpr int vidDIP_MAX_THREADS = 64;

// The most entries of a matrix or draw-record list: indices are 16-bit and
// 0xFFFF marks an item without one.
inline constexpr int32_t vidDRAW_LIST_MAX_ENTRIES = 0xFFFF;

// The allocator of the draw-list buffers: storage aligned to 16 bytes, as
// the constant uploads read it.
template <class T>
struct vidALIGNED16_ALLOC {
    using value_type = T;
    static constexpr std::align_val_t kAlign{16};

    vidALIGNED16_ALLOC() = default;
    template <class U>
    vidALIGNED16_ALLOC(const vidALIGNED16_ALLOC<U>&) noexcept
    {
    }
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlign)); }
    void deallocate(T* p, size_t) noexcept { ::operator delete(p, kAlign); }
    template <class U>
    bool operator==(const vidALIGNED16_ALLOC<U>&) const noexcept
    {
        return true;
    }
};
using vidMATRIX_LIST = std::vector<m3dMATR, vidALIGNED16_ALLOC<m3dMATR>>;
using vidDRAW_RECORD_LIST = std::vector<vidSTREAM_LAYOUT, vidALIGNED16_ALLOC<vidSTREAM_LAYOUT>>;

// A bone matrix: the first three columns of the 4x4 matrix as rows.
struct vidBONE_MATRIX {
    float rows[3][4];
};
// Extra bone data: two groups of four floats.
struct vidBONE_EXTRA {
    float groups[2][4];
};

struct vidDIP_LIST {
    std::vector<vidDIP> merged;
    std::vector<std::vector<vidDIP>> items;     // per thread
    std::vector<std::vector<uint32_t>> order;   // per thread: indices into items
};

// An order: negative when a comes first.
using vidDIP_ORDER = int (*)(const vidDIP& a, const vidDIP& b);
int vidDipOrderState(const vidDIP& a, const vidDIP& b);
int vidDipOrderBackToFront(const vidDIP& a, const vidDIP& b);
int vidDipOrderFrontToBack(const vidDIP& a, const vidDIP& b);
int vidDipOrderBackToFrontLoose(const vidDIP& a, const vidDIP& b);
// The order each list is sorted and merged in.
vidDIP_ORDER vidDipListOrder(int list);

// Sizes every per-thread slot for threadCount job threads (kept storage is
// dropped); false, nothing changed, for a count outside 1..64.
bool vidInitDrawLists(int threadCount);
int vidGetDrawListThreadCount();
// Releases every list's and side array's storage (the thread count stays).
void vidFreeDrawLists();
// Bytes reserved by all lists and side arrays (capacities x element sizes).
size_t vidDrawListMemory();
vidDIP_LIST& vidGetDipList(int list);

// A new item at the end of the thread's item vector of the list, its index
// appended to the thread's order; null for a list or thread out of range.
vidDIP* vidAppendDip(int list, int thread);

// The thread's current side arrays.
vidDRAW_RECORD_LIST& vidThreadLayouts(int thread);
vidMATRIX_LIST& vidThreadPartMatrices(int thread);
std::vector<vidBONE_MATRIX>& vidThreadBoneMatrices(int thread);
std::vector<vidBONE_EXTRA>& vidThreadBoneExtras(int thread);
// The side arrays the merged lists' items refer to while they are drawn:
// after vidSwapClearDrawLists, the thread's back pair.
const vidDRAW_RECORD_LIST& vidDrawnLayouts(int thread);
const vidMATRIX_LIST& vidDrawnPartMatrices(int thread);
const std::vector<vidBONE_MATRIX>& vidDrawnBoneMatrices(int thread);
const std::vector<vidBONE_EXTRA>& vidDrawnBoneExtras(int thread);
// Appends the object's world matrix, transposed (the row order SetTransform
// uploads to vertex registers 15-17), to matrix list `list` (the job
// thread's part matrices), computing the world matrix first when the object
// has none; the new entry's 16-bit index. -1 for a missing object, one
// whose flag byte (hideFlags) has any of 0x1, 0x4 or 0x8, a list out of
// range, or a full list.
int32_t objAppendObjectMatrix(int list, const m3dOBJECT* object);
// Appends a fresh draw record (a default stream layout) to draw-record list
// `list` and answers it, its 16-bit index in `index`; null (index 0xFFFF)
// for a list out of range or a full list. The record stays valid until the
// list next grows.
vidSTREAM_LAYOUT* objAppendDrawRecord(int list, uint16_t& index);
// Grows the thread's bone matrices (extras) by n entries; the first of
// them, or null for n <= 0 or a thread out of range.
vidBONE_MATRIX* vidReserveBoneMatrices(int thread, int32_t n);
vidBONE_EXTRA* vidReserveBoneExtras(int thread, int32_t n);
// Reserves boneCount entries of both bone arrays: their start indices
// (-1 and -1 for no bones).
void vidReservePalette(int32_t boneCount, int thread, int16_t& matrices, int16_t& extras);

// Sorts the thread's order of the list by the order: an exchange sort up
// to 100 indices, a heap sort above with a check of adjacent pairs that
// falls back to the exchange sort.
void vidSortThreadOrder(vidDIP_LIST& list, int thread, vidDIP_ORDER order);
// Merges every thread's sorted items into merged (ties: the lower thread
// first); an empty merge leaves merged empty.
void vidMergeList(vidDIP_LIST& list, vidDIP_ORDER order);
// Clears every thread's items and orders of all lists and swaps each
// side-array pair, the new current arrays emptied. merged stays.
void vidSwapClearDrawLists();

// A range of a merged list to draw: the group key, two bytes bounding it,
// a flag byte, two floats and a word.
struct vidDRAW_KEY {
    uint16_t group = 0;
    uint8_t low = 0;
    uint8_t high = 255;
    uint8_t flags = 0;
    float values[2] = {};
    int32_t word = 0;
};
// The render node store's draw of a range: (list, key, pass bit). Null: the
// callers draw nothing.
using vidDRAW_RANGE = void (*)(int list, const vidDRAW_KEY& key, uint32_t pass);
void vidSetDrawRangeHook(vidDRAW_RANGE hook);

// List 0 for a view: type 0, 1 or 2 (3 and 4 draw nothing), variant 0 or 1.
void vidDrawMainList(int view, int type, int variant);
void vidDrawList1(int view, uint8_t low, uint8_t high);
void vidDrawList2(int view, uint8_t low, uint8_t high);
void vidDrawList5(int view);
// List 3 in four passes, when the video driver's flag 0x4000000 is set:
// the view's camera made current in the driver first.
void vidDrawList3Passes(rendDRIVER& driver, rendVIEW_LIST& views, int view, uint32_t videoFlags);
// List 4 for a shadow view. thread -1: the merged list. Otherwise only
// that thread filled it just now: its items are sorted and copied into
// merged, its layouts swapped, drawn, and every thread's list 4 cleared.
void vidDrawShadowList(int view, uint8_t lowBits, const float values[2], int32_t word, int thread);

// The frame's jobs over the lists.
// "rns_dip_sort": sorts the six lists of the target thread (the running
// thread when the target is -1), then sets the target back to -1.
class vidDIP_SORT_JOB : public jbmSYNC_JOB {
public:
    vidDIP_SORT_JOB() : jbmSYNC_JOB("rns_dip_sort", 2) {}
    void Run(int threadIndex) override;
    std::atomic<int32_t> target{-1};   // set by the frame before queueing
};
// "rns_dip_merge": mask bit 1 merges lists 0 and 1, bit 2 list 3, bit 4
// lists 4, 2 and 5.
class vidDIP_MERGE_JOB : public jbmSYNC_JOB {
public:
    explicit vidDIP_MERGE_JOB(uint32_t mask) : jbmSYNC_JOB("rns_dip_merge", 2), m_mask(mask) {}
    void Run(int threadIndex) override;
    uint32_t GetMask() const { return m_mask; }

private:
    uint32_t m_mask;
};
// "rns_dip_swap_clear": vidSwapClearDrawLists.
class vidDIP_SWAP_CLEAR_JOB : public jbmSYNC_JOB {
public:
    vidDIP_SWAP_CLEAR_JOB() : jbmSYNC_JOB("rns_dip_swap_clear", 0) {}
    void Run(int threadIndex) override;
};
