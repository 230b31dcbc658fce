// The sound system's tables and searches: the circular group work queue the
// project loader walks breadth first (AppendSubgroups over the audio kit's
// projects and groups), the sound info table's order and binary search, the
// sorts by audibility and of voice candidates, the sorted insertion of the
// voice admission test, the preset name search and the short file name of
// the kit's file handles.
//
// The sound thread: once the sound system runs, AppendSubgroups and implFind
// called from another thread do nothing and fail. The rest has no lock and
// runs on the sound thread only.
#pragma once

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

#include <cstdint>
#include <cstring>
#include <utility>

class pltAUDIO_EVENT_GROUP;
class pltAUDIO_EVENT_PROJECT;

namespace snd {

// The sound thread: SetSoundThread(true) on the thread that runs the sound
// system's start; OnSoundThread is true while it is not running or on it.
void SetSoundThread(bool running);
bool OnSoundThread();
// The recorded sound thread's id (osGetCurrentThreadId); 0 before any.
// The calling thread's id, asked of the system once per thread (every
// sound operation checks it).
uint64_t CallingThreadId();
uint64_t SoundThreadId();

// A circular first-in first-out queue of kit event groups.
class GROUP_QUEUE {
public:
    void Push(pltAUDIO_EVENT_GROUP* group);
    // The head; null when empty.
    pltAUDIO_EVENT_GROUP* Pop();
    int32_t Size() const { return m_size; }
    int32_t Capacity() const { return m_capacity; }
    int32_t Head() const { return m_head; }
    int32_t Tail() const { return m_tail; }

private:
    dsVECTOR<pltAUDIO_EVENT_GROUP*> m_slots;
    int32_t m_capacity = 0;
    int32_t m_head = 0;
    int32_t m_tail = 0;
    int32_t m_size = 0;
};

// Pushes the sub-groups of a project or group, in index order, onto the
// queue (no event data is loaded); an index whose query fails is skipped.
// False, nothing pushed, off the sound thread.
bool AppendSubgroups(pltAUDIO_EVENT_PROJECT* project, GROUP_QUEUE& queue);
bool AppendSubgroups(pltAUDIO_EVENT_GROUP* group, GROUP_QUEUE& queue);

// The order of sound ids in the sound info table: by the id's handle value.
inline bool SoundIdLess(dsSTRID a, dsSTRID b)
{
    return reinterpret_cast<uintptr_t>(a.GetStr()) < reinterpret_cast<uintptr_t>(b.GetStr());
}

// The shared sort: up to 100 elements each position is compared with every
// later one and swapped when the later belongs first; above that a heap
// sort, checked, with the first way as the fallback. before(a, b): a
// belongs before b.
template <class T, class BEFORE>
void SortTable(T* items, int32_t count, BEFORE before)
{
    auto exchange = [&]() {
        for (int32_t i = 0; i + 1 < count; ++i)
            for (int32_t j = i + 1; j < count; ++j)
                if (before(items[j], items[i]))
                    std::swap(items[i], items[j]);
    };
    if (count <= 100) {
        exchange();
        return;
    }
    auto sift = [&](int32_t root, int32_t end) {
        for (int32_t child; (child = 2 * root + 1) < end; root = child) {
            if (child + 1 < end && before(items[child], items[child + 1]))
                ++child;
            if (!before(items[root], items[child]))
                return;
            std::swap(items[root], items[child]);
        }
    };
    for (int32_t i = count / 2 - 1; i >= 0; --i)
        sift(i, count);
    for (int32_t end = count - 1; end > 0; --end) {
        std::swap(items[0], items[end]);
        sift(0, end);
    }
    for (int32_t i = 0; i + 1 < count; ++i)
        if (before(items[i + 1], items[i])) {
            exchange();
            return;
        }
}

// The sound info table (records with a dsSTRID `id`), ascending by id.
template <class INFO>
void SortInfoTable(dsVECTOR<INFO>& table)
{
    SortTable(table.Data(), table.Count(), [](const INFO& a, const INFO& b) { return SoundIdLess(a.id, b.id); });
}

// The index of a record with the id in the sorted table; -1 when there is
// none, the table is empty, or off the sound thread.
template <class INFO>
int32_t implFind(const dsVECTOR<INFO>& table, dsSTRID id)
{
    if (table.IsEmpty() || !OnSoundThread())
        return -1;
    int32_t lo = 0;
    int32_t hi = table.Count() - 1;
    while (hi - lo > 1) {
        int32_t mid = (lo + hi) / 2;
        if (SoundIdLess(table[mid].id, id))
            lo = mid;
        else
            hi = mid;
    }
    if (table[lo].id == id)
        return lo;
    return table[hi].id == id ? hi : -1;
}

// Playing sounds (pointers to objects with GetAudibility()), loudest first.
template <class SOUND>
void SortByAudibility(dsVECTOR<SOUND*>& sounds)
{
    SortTable(sounds.Data(), sounds.Count(),
              [](SOUND* a, SOUND* b) { return a->GetAudibility() > b->GetAudibility(); });
}

// A voice candidate: its key and the sound.
template <class SOUND>
struct CANDIDATE {
    float key;
    SOUND* sound;
};

// Ascending keys; equal keys by the sound's address.
template <class SOUND>
void SortCandidates(dsVECTOR<CANDIDATE<SOUND>>& pairs)
{
    SortTable(pairs.Data(), pairs.Count(), [](const CANDIDATE<SOUND>& a, const CANDIDATE<SOUND>& b) {
        if (a.key != b.key)
            return a.key < b.key;
        return reinterpret_cast<uintptr_t>(a.sound) < reinterpret_cast<uintptr_t>(b.sound);
    });
}

// Inserts the sound into the list kept loudest first; the index it went to,
// or that of an entry of exactly its audibility (then nothing is inserted).
template <class SOUND>
int32_t InsertByAudibility(dsVECTOR<SOUND*>& sounds, SOUND* sound)
{
    float a = sound->GetAudibility();
    int32_t lo = 0;
    int32_t hi = sounds.Count();
    while (lo != hi) {
        int32_t mid = (lo + hi) / 2;
        float at = sounds[mid]->GetAudibility();
        if (a > at)
            hi = mid;
        else if (a < at)
            lo = mid + 1;
        else
            return mid;
    }
    sounds.Insert(lo, sound);
    return lo;
}

// The first name equal to the given one without regard to case; -1.
int32_t FindPresetIndex(const dsVECTOR<dsSTRING>& names, const char* name);

// A file name kept inline while shorter than 60 characters, else on the heap.
class SHORT_NAME {
public:
    SHORT_NAME() { m_inline[0] = 0; }
    explicit SHORT_NAME(const char* text) : SHORT_NAME() { Assign(text); }
    SHORT_NAME(const SHORT_NAME& other) : SHORT_NAME() { Assign(other.CStr()); }
    SHORT_NAME& operator=(const SHORT_NAME& other);
    ~SHORT_NAME();
    void Assign(const char* text);
    const char* CStr() const { return m_heap ? m_heap : m_inline; }
    int32_t Length() const { return m_length; }
    bool IsInline() const { return m_heap == nullptr; }

    static constexpr int32_t INLINE_SIZE = 60;

private:
    char m_inline[INLINE_SIZE];
    char* m_heap = nullptr;
    int32_t m_length = 0;
};

}   // namespace snd
