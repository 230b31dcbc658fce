#include "engine/os/os_event.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

// All handle state sits behind one process-wide lock. A blocked wait hangs a
// link on every handle it waits on; the link points at the waiter's own
// condition variable, which a set or a thread end notifies.

namespace {

struct osWAITER {
    std::condition_variable wake;
};

struct osWAIT_LINK {
    osWAITER* waiter = nullptr;
    osWAIT_LINK* prev = nullptr;
    osWAIT_LINK* next = nullptr;
};

enum class osHANDLE_KIND : uint8_t { event, thread };

// Constant-initialised and trivially destroyed, so detached threads that end
// during the program's exit can still take it.
std::mutex gHandleLock;

}   // namespace

struct osHANDLE_OBJ {
    osHANDLE_KIND kind = osHANDLE_KIND::event;
    bool manualReset = false;
    bool signalled = false;
    int references = 1;
    osWAIT_LINK* waiters = nullptr;
};

namespace {

void Link(osHANDLE h, osWAIT_LINK* link)
{
    link->prev = nullptr;
    link->next = h->waiters;
    if (h->waiters)
        h->waiters->prev = link;
    h->waiters = link;
}

void Unlink(osHANDLE h, osWAIT_LINK* link)
{
    if (link->prev)
        link->prev->next = link->next;
    else
        h->waiters = link->next;
    if (link->next)
        link->next->prev = link->prev;
}

// Wakes every waiter registered on h; each checks again whether its own wait
// is now satisfied. All of them, not one: the first to wake may be a wait-all
// that cannot take the event yet. Caller holds gHandleLock (the waiters'
// condition variables live on their stacks and vanish once they return).
void WakeWaiters(osHANDLE h)
{
    for (osWAIT_LINK* link = h->waiters; link; link = link->next)
        link->waiter->wake.notify_one();
}

// Drops one reference; true when it was the last and the caller must delete
// h (after releasing gHandleLock). Caller holds gHandleLock.
bool Release(osHANDLE h) { return --h->references == 0; }

void Take(osHANDLE h)
{
    if (h->kind == osHANDLE_KIND::event && !h->manualReset)
        h->signalled = false;
}

// Returns the wait's result when it is satisfied now (0 for wait-all, the
// lowest signalled index for wait-any), taking the automatic-reset events it
// uses; -1 when it is not satisfied. Caller holds gHandleLock.
int TrySatisfy(int n, const osHANDLE* handles, bool all)
{
    if (all) {
        for (int i = 0; i < n; ++i)
            if (!handles[i]->signalled)
                return -1;
        for (int i = 0; i < n; ++i)
            Take(handles[i]);
        return 0;
    }
    for (int i = 0; i < n; ++i) {
        if (handles[i]->signalled) {
            Take(handles[i]);
            return i;
        }
    }
    return -1;
}

int Wait(int n, const osHANDLE* handles, uint32_t ms, bool all)
{
    if (!handles || n <= 0 || n > osMAXIMUM_WAIT_OBJECTS)
        return osWAIT_FAILED;
    for (int i = 0; i < n; ++i)
        if (!handles[i])
            return osWAIT_FAILED;

    std::unique_lock<std::mutex> lock(gHandleLock);
    int result = TrySatisfy(n, handles, all);
    if (result >= 0)
        return result;
    if (ms == 0)
        return osWAIT_TIMEOUT;

    // Register on every handle and hold a reference to each, so a handle
    // closed by another thread meanwhile stays alive until this wait ends.
    osWAITER waiter;
    osWAIT_LINK links[osMAXIMUM_WAIT_OBJECTS];
    for (int i = 0; i < n; ++i) {
        links[i].waiter = &waiter;
        Link(handles[i], &links[i]);
        ++handles[i]->references;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (ms == osINFINITE) {
            waiter.wake.wait(lock);
        } else if (waiter.wake.wait_until(lock, deadline) == std::cv_status::timeout) {
            result = TrySatisfy(n, handles, all);
            break;
        }
        result = TrySatisfy(n, handles, all);
        if (result >= 0)
            break;
    }

    osHANDLE doomed[osMAXIMUM_WAIT_OBJECTS];
    int doomedCount = 0;
    for (int i = 0; i < n; ++i) {
        Unlink(handles[i], &links[i]);
        if (Release(handles[i]))
            doomed[doomedCount++] = handles[i];
    }
    lock.unlock();
    for (int i = 0; i < doomedCount; ++i)
        delete doomed[i];
    return result >= 0 ? result : osWAIT_TIMEOUT;
}

}   // namespace

osHANDLE osCreateEvent(bool manualReset, bool initialState)
{
    osHANDLE h = new (std::nothrow) osHANDLE_OBJ;
    if (!h)
        return nullptr;
    h->kind = osHANDLE_KIND::event;
    h->manualReset = manualReset;
    h->signalled = initialState;
    return h;
}

bool osSetEvent(osHANDLE h)
{
    if (!h)
        return false;
    std::lock_guard<std::mutex> lock(gHandleLock);
    if (h->kind != osHANDLE_KIND::event)
        return false;
    h->signalled = true;
    WakeWaiters(h);
    return true;
}

bool osResetEvent(osHANDLE h)
{
    if (!h)
        return false;
    std::lock_guard<std::mutex> lock(gHandleLock);
    if (h->kind != osHANDLE_KIND::event)
        return false;
    h->signalled = false;
    return true;
}

bool osCloseHandle(osHANDLE h)
{
    if (!h)
        return false;
    bool last;
    {
        std::lock_guard<std::mutex> lock(gHandleLock);
        last = Release(h);
    }
    if (last)
        delete h;
    return true;
}

int osWaitForObject(osHANDLE h, uint32_t ms) { return Wait(1, &h, ms, true); }

int osWaitForAll(int n, const osHANDLE* handles, uint32_t ms) { return Wait(n, handles, ms, true); }

int osWaitForAny(int n, const osHANDLE* handles, uint32_t ms) { return Wait(n, handles, ms, false); }

osHANDLE osCreateThreadHandle()
{
    osHANDLE h = new (std::nothrow) osHANDLE_OBJ;
    if (!h)
        return nullptr;
    h->kind = osHANDLE_KIND::thread;
    h->references = 2;
    return h;
}

void osSignalThreadEnd(osHANDLE h)
{
    if (!h)
        return;
    bool last;
    {
        std::lock_guard<std::mutex> lock(gHandleLock);
        h->signalled = true;
        WakeWaiters(h);
        last = Release(h);
    }
    if (last)
        delete h;
}

bool osEVENT::Create(bool manualReset, bool initialState)
{
    handle = osCreateEvent(manualReset, initialState);
    created = handle != nullptr;
    return created;
}

bool osEVENT::Close()
{
    if (!created)
        return false;
    bool closed = osCloseHandle(handle);
    handle = nullptr;
    created = false;
    return closed;
}
