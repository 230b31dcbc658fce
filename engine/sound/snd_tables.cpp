/*
 * Supplies the out-of-line parts of the sound tables: a thread check, a growing ring of kit
 * groups, a preset search and a string with inline storage. A project's groups seed the queue;
 * popping a group and appending its own sub-groups then walks the tree level by level. Both append
 * functions rely on the thread state that SetSoundThread records, while the queue itself takes no
 * lock.
 */
#include "engine/sound/snd_tables.h"

#include "engine/os/os_heap.h"
#include "engine/os/os_thread.h"
#include "platform/audio/plt_audio.h"

#include <atomic>
#include <strings.h>

namespace snd {

namespace {

std::atomic<bool> gRunning{false};
std::atomic<uint64_t> gSoundThread{0};

}   // namespace

void SetSoundThread(bool running)
{
    // The id is stored before the flag, so a thread that sees the flag newly set compares itself
    // with the new id.
    gSoundThread = CallingThreadId();
    gRunning = running;
}

uint64_t CallingThreadId()
{
    thread_local const uint64_t self = osGetCurrentThreadId();
    return self;
}

bool OnSoundThread() { return !gRunning || CallingThreadId() == gSoundThread; }

uint64_t SoundThreadId() { return gSoundThread; }

void GROUP_QUEUE::Push(pltAUDIO_EVENT_GROUP* group)
{
    int32_t needed = m_size + 1;
    // True only when the ring is full; capacities grow 1, 3, 6, 10.
    if (needed > m_capacity) {
        int32_t old = m_capacity;
        int32_t capacity = needed * 3 / 2;
        m_slots.Resize(capacity, nullptr);
        // Contents that wrap round the old end: the shorter piece moves so
        // that the order stays.
        if (m_size > 0 && m_head + m_size > old) {
            int32_t front = old - m_head;    // head .. old end
            int32_t back = m_size - front;   // 0 .. tail
            int32_t grown = capacity - old;
            // With 3 full slots growing to 6, head 1 copies slot 0 to slot 3; head 2 instead moves
            // slot 2 to slot 5 and the head follows.
            if (back <= grown && back <= front) {
                for (int32_t i = 0; i < back; ++i)
                    m_slots[old + i] = m_slots[i];
            } else {
                // Runs from the last item down because source and target ranges may overlap.
                for (int32_t i = front - 1; i >= 0; --i)
                    m_slots[capacity - front + i] = m_slots[m_head + i];
                m_head = capacity - front;
            }
        }
        m_capacity = capacity;
    }
    if (m_size == 0)
        m_head = m_tail = 0;
    // The tail is the index of the newest item, not the next free slot.
    m_tail = (m_head + m_size) % m_capacity;
    m_slots[m_tail] = group;
    ++m_size;
}

pltAUDIO_EVENT_GROUP* GROUP_QUEUE::Pop()
{
    if (m_size == 0)
        return nullptr;
    pltAUDIO_EVENT_GROUP* group = m_slots[m_head];
    m_head = (m_head + 1) % m_capacity;
    if (--m_size == 0)
        m_head = m_tail = 0;
    return group;
}

bool AppendSubgroups(pltAUDIO_EVENT_PROJECT* project, GROUP_QUEUE& queue)
{
    int count = 0;
    if (!project || !OnSoundThread() || project->GetNumGroups(&count) != pltAUDIO_OK)
        return false;
    for (int i = 0; i < count; ++i) {
        pltAUDIO_EVENT_GROUP* group = nullptr;
        if (project->GetGroupByIndex(i, false, &group) == pltAUDIO_OK && group)
            queue.Push(group);
    }
    return true;
}

bool AppendSubgroups(pltAUDIO_EVENT_GROUP* parent, GROUP_QUEUE& queue)
{
    int count = 0;
    if (!parent || !OnSoundThread() || parent->GetNumGroups(&count) != pltAUDIO_OK)
        return false;
    for (int i = 0; i < count; ++i) {
        pltAUDIO_EVENT_GROUP* group = nullptr;
        if (parent->GetGroupByIndex(i, false, &group) == pltAUDIO_OK && group)
            queue.Push(group);
    }
    return true;
}

int32_t FindPresetIndex(const dsVECTOR<dsSTRING>& names, const char* name)
{
    for (int32_t i = 0; i < names.Count(); ++i)
        if (strcasecmp(names[i].CStr(), name ? name : "") == 0)
            return i;
    return -1;
}

SHORT_NAME& SHORT_NAME::operator=(const SHORT_NAME& other)
{
    if (this != &other)
        Assign(other.CStr());
    return *this;
}

SHORT_NAME::~SHORT_NAME()
{
    if (m_heap)
        dsFree(m_heap);
}

void SHORT_NAME::Assign(const char* text)
{
    text = text ? text : "";
    size_t length = std::strlen(text);
    char* old = m_heap;
    // 59 characters plus the terminator fill the inline array; 60 go to the heap.
    if (length < size_t(INLINE_SIZE)) {
        std::memmove(m_inline, text, length + 1);
        m_heap = nullptr;
    } else {
        m_heap = static_cast<char*>(dsMalloc(length + 1));
        std::memcpy(m_heap, text, length + 1);
    }
    m_length = int32_t(length);
    // Freed last, since the text may point into the old block.
    if (old)
        dsFree(old);
}

}   // namespace snd
