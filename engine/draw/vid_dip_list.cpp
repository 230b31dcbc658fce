/*
 * Collects draw items per job thread for six lists, orders them and hands ranges of them to an
 * installed draw hook. Threads append items and the side-array entries those items index; each
 * thread's index array is then sorted, and the sorted slots are merged into one array per list.
 * The swap comes after the merge, because it empties the slots the merge reads and turns the side
 * arrays just filled into the ones the drawn accessors return. The draw functions only build a key
 * and a pass bit for the hook.
 */
#include "engine/draw/vid_dip_list.h"

#include <atomic>
#include <cmath>
#include <utility>

#include "engine/draw/rend_driver.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_small_sort.h"

namespace {

// One job thread's side arrays: pairs, current = side[current].
struct THREAD_SIDE {
    // 0 or 1, shared by all four pairs, so one flip moves layouts, matrices and bone data
    // together.
    int current = 0;
    vidDRAW_RECORD_LIST layouts[2];
    vidMATRIX_LIST partMatrices[2];
    std::vector<vidBONE_MATRIX> boneMatrices[2];
    std::vector<vidBONE_EXTRA> boneExtras[2];
};

struct DIP_STORE {
    int threads = 0;
    vidDIP_LIST lists[vidDIP_LISTS];
    std::vector<THREAD_SIDE> side;
};

DIP_STORE& Store()
{
    static DIP_STORE store;
    return store;
}

std::atomic<vidDRAW_RANGE> gDrawRange{nullptr};

bool ThreadOk(int thread) { return thread >= 0 && thread < Store().threads; }

// Makes room for `need` entries, the capacity doubling or growing to the
// need.
template <class V>
void Grow(V& v, size_t need)
{
    // With capacity 8, a need of 9 reserves 16 and a need of 40 reserves 40. Doubling keeps
    // repeated single appends from reallocating every time.
    if (need > v.capacity())
        v.reserve(std::max(v.capacity() * 2, need));
}

template <class T>
int Cmp(T a, T b)
{
    // Uses only <, so it works for any type with that operator and gives exactly -1, 0 or 1.
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Puts items with equal state next to each other. Shader and object are compared by address, so
// equal pointers end up adjacent but the order among different ones can change from run to run.
int StateKey(const vidDIP& a, const vidDIP& b)
{
    if (int c = Cmp(a.kind, b.kind))
        return c;
    if (int c = Cmp(a.state2, b.state2))
        return c;
    if (int c = Cmp(a.state1, b.state1))
        return c;
    if (int c = Cmp(a.stateA, b.stateA))
        return c;
    if (int c = Cmp(a.stateB, b.stateB))
        return c;
    if (int c = Cmp(intptr_t(a.shader), intptr_t(b.shader)))
        return c;
    return Cmp(intptr_t(a.object), intptr_t(b.object));
}

// The view in the group's high byte comes first, then level, then the group's low byte, since the
// high bytes are equal by then. Group 0x0120 at level 1 therefore precedes group 0x0110 at level
// 2.
int BackToFrontHead(const vidDIP& a, const vidDIP& b)
{
    if (int c = Cmp(a.group >> 8, b.group >> 8))
        return c;
    if (int c = Cmp(a.level, b.level))
        return c;
    return Cmp(a.group, b.group);
}

template <class V>
void ClearKeep(V& v)
{
    v.clear();
}

// Empties the vector and gives its storage back.
template <class V>
void Release(V& v)
{
    // The temporary takes the storage and frees it at the end of the statement; clear() alone
    // would keep the capacity.
    V().swap(v);
}

template <class V>
size_t Bytes(const V& v)
{
    return v.capacity() * sizeof(typename V::value_type);
}

void Draw(int list, const vidDRAW_KEY& key, uint32_t pass)
{
    // Loaded once into a local, so the pointer tested is the pointer called even if another thread
    // changes the hook in between.
    if (vidDRAW_RANGE hook = gDrawRange.load())
        hook(list, key, pass);
}

}   // namespace

// --- orders ---------------------------------------------------------------------------------

int vidDipOrderState(const vidDIP& a, const vidDIP& b)
{
    if (int c = Cmp(a.group, b.group))
        return c;
    return StateKey(a, b);
}

int vidDipOrderBackToFront(const vidDIP& a, const vidDIP& b)
{
    if (int c = BackToFrontHead(a, b))
        return c;
    // The arguments are swapped to make the order descending: an item with sortValue 5 comes
    // before one with 2.
    if (int c = Cmp(b.sortValue, a.sortValue))
        return c;
    return StateKey(a, b);
}

int vidDipOrderFrontToBack(const vidDIP& a, const vidDIP& b)
{
    if (int c = Cmp(a.group, b.group))
        return c;
    // The groups are equal here, so testing a covers both. Group 0x0128 has both bits and is
    // ordered by state; 0x0124 has only 0x20 of them and is ordered by ascending sortValue.
    if ((a.group & 0x28) == 0x28)
        return StateKey(a, b);
    return Cmp(a.sortValue, b.sortValue);
}

int vidDipOrderBackToFrontLoose(const vidDIP& a, const vidDIP& b)
{
    if (int c = BackToFrontHead(a, b))
        return c;
    // Values closer than 1e-6 tie, with no state comparison to separate them. From 16 upwards
    // neighbouring floats are about 1.9e-6 apart, so there only equal values tie.
    if (std::fabs(a.sortValue - b.sortValue) < 1e-6f)
        return 0;
    return a.sortValue > b.sortValue ? -1 : 1;
}

// Used for sorting the thread slots. vidDIP_MERGE_JOB names its orders itself, so a change here
// must be made there too: merging slots sorted by another order gives an unsorted result.
vidDIP_ORDER vidDipListOrder(int list)
{
    switch (list) {
    case 0: return vidDipOrderState;
    case 1:
    case 2: return vidDipOrderBackToFront;
    case 3:
    case 4: return vidDipOrderFrontToBack;
    case 5: return vidDipOrderBackToFrontLoose;
    default: return nullptr;
    }
}

// --- storage --------------------------------------------------------------------------------

bool vidInitDrawLists(int threadCount)
{
    if (threadCount < 1 || threadCount > vidDIP_MAX_THREADS)
        return false;
    // Items, orders and side arrays all get the same thread count, which is why the single
    // ThreadOk test covers an index into any of them.
    DIP_STORE& s = Store();
    s.threads = threadCount;
    for (vidDIP_LIST& l : s.lists) {
        Release(l.merged);
        l.items.assign(size_t(threadCount), {});
        l.order.assign(size_t(threadCount), {});
    }
    s.side.assign(size_t(threadCount), {});
    return true;
}

int vidGetDrawListThreadCount() { return Store().threads; }

void vidFreeDrawLists()
{
    // Only the inner vectors are released. The per-thread slots stay, so appending still works
    // afterwards and simply allocates again.
    DIP_STORE& s = Store();
    for (vidDIP_LIST& l : s.lists) {
        Release(l.merged);
        for (auto& v : l.items)
            Release(v);
        for (auto& v : l.order)
            Release(v);
    }
    for (THREAD_SIDE& t : s.side) {
        for (int i = 0; i < 2; ++i) {
            Release(t.layouts[i]);
            Release(t.partMatrices[i]);
            Release(t.boneMatrices[i]);
            Release(t.boneExtras[i]);
        }
    }
}

size_t vidDrawListMemory()
{
    size_t bytes = 0;
    DIP_STORE& s = Store();
    for (const vidDIP_LIST& l : s.lists) {
        // Capacity counts, not size, so the figure stays up after a frame's clear.
        bytes += Bytes(l.merged);
        for (const auto& v : l.items)
            bytes += Bytes(v);
        for (const auto& v : l.order)
            bytes += Bytes(v);
    }
    for (const THREAD_SIDE& t : s.side) {
        for (int i = 0; i < 2; ++i)
            bytes += Bytes(t.layouts[i]) + Bytes(t.partMatrices[i]) + Bytes(t.boneMatrices[i]) + Bytes(t.boneExtras[i]);
    }
    return bytes;
}

vidDIP_LIST& vidGetDipList(int list) { return Store().lists[list]; }

vidDIP* vidAppendDip(int list, int thread)
{
    if (list < 0 || list >= vidDIP_LISTS || !ThreadOk(thread))
        return nullptr;
    vidDIP_LIST& l = Store().lists[list];
    std::vector<vidDIP>& items = l.items[size_t(thread)];
    std::vector<uint32_t>& order = l.order[size_t(thread)];
    Grow(order, order.size() + 1);
    // The index is taken before the item is added, so it equals the new item's position; items and
    // order always grow together.
    order.push_back(uint32_t(items.size()));
    Grow(items, items.size() + 1);
    items.emplace_back();
    // The pointer holds until this thread next appends to the same list, which may move the
    // storage, or until the list is cleared.
    return &items.back();
}

vidDRAW_RECORD_LIST& vidThreadLayouts(int thread)
{
    // The thread is not range-checked here. Fetch the reference again after a swap, as one kept
    // across it names the array that is now the back one.
    THREAD_SIDE& t = Store().side[size_t(thread)];
    return t.layouts[t.current];
}
vidMATRIX_LIST& vidThreadPartMatrices(int thread)
{
    THREAD_SIDE& t = Store().side[size_t(thread)];
    return t.partMatrices[t.current];
}
std::vector<vidBONE_MATRIX>& vidThreadBoneMatrices(int thread)
{
    THREAD_SIDE& t = Store().side[size_t(thread)];
    return t.boneMatrices[t.current];
}
std::vector<vidBONE_EXTRA>& vidThreadBoneExtras(int thread)
{
    THREAD_SIDE& t = Store().side[size_t(thread)];
    return t.boneExtras[t.current];
}

const vidDRAW_RECORD_LIST& vidDrawnLayouts(int thread)
{
    const THREAD_SIDE& t = Store().side[size_t(thread)];
    // ^ 1 picks the other array of the pair. Until the swap runs, this is still the previous fill,
    // not the one being built.
    return t.layouts[t.current ^ 1];
}
const vidMATRIX_LIST& vidDrawnPartMatrices(int thread)
{
    const THREAD_SIDE& t = Store().side[size_t(thread)];
    return t.partMatrices[t.current ^ 1];
}
const std::vector<vidBONE_MATRIX>& vidDrawnBoneMatrices(int thread)
{
    const THREAD_SIDE& t = Store().side[size_t(thread)];
    return t.boneMatrices[t.current ^ 1];
}
const std::vector<vidBONE_EXTRA>& vidDrawnBoneExtras(int thread)
{
    const THREAD_SIDE& t = Store().side[size_t(thread)];
    return t.boneExtras[t.current ^ 1];
}

int32_t objAppendObjectMatrix(int list, const m3dOBJECT* object)
{
    if (!object || !ThreadOk(list) || (object->hideFlags & 0xD))
        return -1;
    vidMATRIX_LIST& matrices = vidThreadPartMatrices(list);
    // A list of 0xFFFF entries is full: its last index is 0xFFFE, which leaves 0xFFFF free as the
    // mark for no entry.
    if (matrices.size() >= size_t(vidDRAW_LIST_MAX_ENTRIES))
        return -1;
    // An object without a world matrix of its own has it brought up to date
    // through its instance first.
    if (!object->worldMatrix && object->instance && !(object->flags & m3dOBJ_NO_MATRIX)) {
        objINSTANCE* owner = object->instance;
        owner->Lock();
        owner->Update(objDIRTY_TREE);
        owner->Unlock();
    }
    Grow(matrices, matrices.size() + 1);
    matrices.emplace_back();
    m3dMATR::TransposeTo(object->GetWorld(), matrices.back());
    return int32_t(matrices.size() - 1);
}

vidSTREAM_LAYOUT* objAppendDrawRecord(int list, uint16_t& index)
{
    index = 0xFFFF;
    if (!ThreadOk(list))
        return nullptr;
    vidDRAW_RECORD_LIST& records = vidThreadLayouts(list);
    if (records.size() >= size_t(vidDRAW_LIST_MAX_ENTRIES))
        return nullptr;
    Grow(records, records.size() + 1);
    records.emplace_back();
    index = uint16_t(records.size() - 1);
    return &records.back();
}

vidBONE_MATRIX* vidReserveBoneMatrices(int thread, int32_t n)
{
    if (n <= 0 || !ThreadOk(thread))
        return nullptr;
    std::vector<vidBONE_MATRIX>& v = vidThreadBoneMatrices(thread);
    // The old size is the index of the first new entry. resize zeroes the new entries, and the
    // returned pointer is valid only until the array grows again.
    const size_t first = v.size();
    Grow(v, first + size_t(n));
    v.resize(first + size_t(n));
    return v.data() + first;
}

vidBONE_EXTRA* vidReserveBoneExtras(int thread, int32_t n)
{
    if (n <= 0 || !ThreadOk(thread))
        return nullptr;
    std::vector<vidBONE_EXTRA>& v = vidThreadBoneExtras(thread);
    const size_t first = v.size();
    Grow(v, first + size_t(n));
    v.resize(first + size_t(n));
    return v.data() + first;
}

void vidReservePalette(int32_t boneCount, int thread, int16_t& matrices, int16_t& extras)
{
    matrices = -1;
    extras = -1;
    if (boneCount <= 0 || !ThreadOk(thread))
        return;
    // The starts are read before reserving: with 40 matrices present and 30 bones asked for,
    // matrices becomes 40 and the array grows to 70. Each array has its own start because the two
    // can also be reserved separately and differ in length.
    matrices = int16_t(vidThreadBoneMatrices(thread).size());
    extras = int16_t(vidThreadBoneExtras(thread).size());
    vidReserveBoneMatrices(thread, boneCount);
    vidReserveBoneExtras(thread, boneCount);
}

// --- sorting and merging ----------------------------------------------------------------------

void vidSortThreadOrder(vidDIP_LIST& list, int thread, vidDIP_ORDER order)
{
    if (!order || thread < 0 || size_t(thread) >= list.order.size())
        return;
    std::vector<uint32_t>& idx = list.order[size_t(thread)];
    const std::vector<vidDIP>& items = list.items[size_t(thread)];
    // Only the indices move; the items stay where they were appended, so their positions remain
    // valid.
    objSmallSort(idx.data(), idx.size(), [&](uint32_t a, uint32_t b) { return order(items[a], items[b]) < 0; });
}

void vidMergeList(vidDIP_LIST& list, vidDIP_ORDER order)
{
    struct INPUT {
        const std::vector<vidDIP>* items;
        const std::vector<uint32_t>* order;
        size_t next;
    };
    std::vector<INPUT> inputs;
    size_t total = 0;
    // Inputs are gathered in thread order, which the tie rule below relies on.
    for (size_t t = 0; t < list.items.size(); ++t) {
        if (list.items[t].empty())
            continue;
        inputs.push_back({&list.items[t], &list.order[t], 0});
        total += list.order[t].size();
    }
    if (total > list.merged.capacity())
        list.merged.reserve(total);
    // Resized before the early return, so that a frame without items also drops the previous
    // frame's merged contents.
    list.merged.resize(total);
    if (!total || !order)
        return;
    // Each step scans the head of every input and takes the first in order. With groups 1, 4 from
    // thread 0 and 1, 3 from thread 1, the result is 1 (thread 0), 1 (thread 1), 3, 4. This is
    // right only if every input is already sorted by the same order.
    for (size_t out = 0; out < total; ++out) {
        INPUT* best = nullptr;
        for (INPUT& in : inputs) {
            if (in.next >= in.order->size())
                continue;
            // Strictly less, so on a tie the earlier input, that of the lower thread, is kept.
            if (!best || order((*in.items)[(*in.order)[in.next]], (*best->items)[(*best->order)[best->next]]) < 0)
                best = &in;
        }
        if (!best)
            break;
        list.merged[out] = (*best->items)[(*best->order)[best->next]];
        best->next++;
    }
}

void vidSwapClearDrawLists()
{
    DIP_STORE& s = Store();
    for (vidDIP_LIST& l : s.lists) {
        for (auto& v : l.items)
            ClearKeep(v);
        for (auto& v : l.order)
            ClearKeep(v);
    }
    for (THREAD_SIDE& t : s.side) {
        // Flipped before clearing: if array 0 was just filled, current becomes 1 and array 1,
        // drawn last time, is emptied, while array 0 stays intact for the merged items that index
        // it.
        t.current ^= 1;
        ClearKeep(t.layouts[t.current]);
        ClearKeep(t.partMatrices[t.current]);
        ClearKeep(t.boneMatrices[t.current]);
        ClearKeep(t.boneExtras[t.current]);
    }
}

// --- drawing --------------------------------------------------------------------------------

void vidSetDrawRangeHook(vidDRAW_RANGE hook) { gDrawRange.store(hook); }

void vidDrawMainList(int view, int type, int variant)
{
    if (type < 0 || type > 2)
        return;
    vidDRAW_KEY key;
    // View 2, type 1, variant 0 gives 0x200 + 8 + 0x20 = 0x228 with pass 64. Types 1 and 2 share
    // the bit 0x20, so in variant 1 only the pass, 64 or 32, tells them apart.
    key.group = uint16_t(view << 8);
    if (variant == 0)
        key.group += 8;
    else if (variant == 1)
        key.group += 4;
    key.group += type == 0 ? 0x10 : 0x20;
    uint32_t pass = 64;
    if (variant == 1 && type == 0)
        pass = 16;
    else if (variant == 1 && type == 2)
        pass = 32;
    Draw(0, key, pass);
}

void vidDrawList1(int view, uint8_t low, uint8_t high)
{
    vidDRAW_KEY key;
    key.group = uint16_t(view << 8);
    key.low = low;
    key.high = high;
    Draw(1, key, 128);
}

void vidDrawList2(int view, uint8_t low, uint8_t high)
{
    vidDRAW_KEY key;
    key.group = uint16_t(view << 8);
    key.low = low;
    key.high = high;
    Draw(2, key, 256);
}

void vidDrawList5(int view)
{
    vidDRAW_KEY key;
    // low and high keep their defaults of 0 and 255.
    key.group = uint16_t(view << 8);
    Draw(5, key, 512);
}

void vidDrawList3Passes(rendDRIVER& driver, rendVIEW_LIST& views, int view, uint32_t videoFlags)
{
    // The view is checked before it is used to index the views below.
    if (!(videoFlags & 0x4000000) || view < 0 || view >= views.count)
        return;
    driver.SetCamera(view, &views.views[view].camera);
    // clang-format off
    static const struct { uint16_t bits; uint32_t pass; } kPasses[] = {
        {0x14, 1}, {0x18, 4}, {0x24, 2}, {0x28, 8},
    };
    // clang-format on
    for (const auto& p : kPasses) {
        vidDRAW_KEY key;
        key.group = uint16_t(view << 8 | p.bits);
        Draw(3, key, p.pass);
    }
}

void vidDrawShadowList(int view, uint8_t lowBits, const float values[2], int32_t word, int thread)
{
    vidDRAW_KEY key;
    key.group = uint16_t(view << 8 | lowBits);
    key.flags = 1;
    key.values[0] = values ? values[0] : 0.0f;
    key.values[1] = values ? values[1] : 0.0f;
    key.word = word;
    // The merged array must already be built for this case, and the list's slots are left as they
    // are.
    if (thread == -1) {
        Draw(4, key, 1024);
        return;
    }
    if (!ThreadOk(thread))
        return;
    DIP_STORE& s = Store();
    vidDIP_LIST& l = s.lists[4];
    vidSortThreadOrder(l, thread, vidDipOrderFrontToBack);
    const std::vector<vidDIP>& items = l.items[size_t(thread)];
    const std::vector<uint32_t>& order = l.order[size_t(thread)];
    if (items.size() > l.merged.capacity())
        l.merged.reserve(items.size());
    // With a single filled slot, copying through its sorted indices replaces the merge.
    l.merged.resize(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        l.merged[i] = items[order[i]];
    THREAD_SIDE& side = s.side[size_t(thread)];
    // Makes the layouts just filled the ones vidDrawnLayouts returns, so the flip has to come
    // before the draw.
    side.current ^= 1;
    ClearKeep(side.layouts[side.current]);
    Draw(4, key, 1024);
    // Emptied after the draw, so that the next shadow view starts from an empty list and does not
    // draw these items again. merged keeps its copy until it is next filled.
    for (auto& v : l.items)
        ClearKeep(v);
    for (auto& v : l.order)
        ClearKeep(v);
}

// --- jobs -----------------------------------------------------------------------------------

void vidDIP_SORT_JOB::Run(int threadIndex)
{
    const int32_t wanted = target.load();
    // Run on thread 3, a target of -1 sorts slot 3 and a target of 5 sorts slot 5.
    const int thread = wanted == -1 ? threadIndex : wanted;
    DIP_STORE& s = Store();
    if (thread >= 0 && thread < s.threads) {
        for (int l = 0; l < vidDIP_LISTS; ++l)
            if (s.lists[l].items[size_t(thread)].size() > 1)
                vidSortThreadOrder(s.lists[l], thread, vidDipListOrder(l));
    }
    target.store(-1);
}

void vidDIP_MERGE_JOB::Run(int)
{
    // The sort jobs must have finished first. Each list belongs to exactly one bit, so jobs with
    // different single bits write different merged arrays, and a mask of 7 merges all six.
    DIP_STORE& s = Store();
    if (m_mask & 1) {
        vidMergeList(s.lists[0], vidDipOrderState);
        vidMergeList(s.lists[1], vidDipOrderBackToFront);
    }
    if (m_mask & 2)
        vidMergeList(s.lists[3], vidDipOrderFrontToBack);
    if (m_mask & 4) {
        vidMergeList(s.lists[4], vidDipOrderFrontToBack);
        vidMergeList(s.lists[2], vidDipOrderBackToFront);
        vidMergeList(s.lists[5], vidDipOrderBackToFrontLoose);
    }
}

// Must run after the merge jobs, as it empties the slots they read.
void vidDIP_SWAP_CLEAR_JOB::Run(int) { vidSwapClearDrawLists(); }
