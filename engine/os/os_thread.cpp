#include "engine/os/os_thread.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include "engine/os/os_crash.h"

namespace {

// Linux keeps 15 bytes of a thread's name (16 with the terminator).
constexpr size_t osTHREAD_NAME_MAX = 15;

thread_local int tlsThreadIndex = -1;

// The calling thread's kernel id, read once (0: not yet). The frame asks for
// it dozens of times (each video lock), and each gettid is a system call. A
// forked child's only thread is a copy of the forking one, its cache
// included: the handler forgets it there.
thread_local uint64_t gThreadKernelId = 0;
void ForgetThreadIdInChild() { gThreadKernelId = 0; }
[[maybe_unused]] const int gForgetThreadIdAtFork = pthread_atfork(nullptr, nullptr, &ForgetThreadIdInChild);

std::atomic<uint64_t> gMainThreadId{0};
std::atomic<int> gUsedProcessorCount{0};

// What the new thread needs; made by osCreateThread, freed by the thread.
struct osTHREAD_START {
    osTHREAD_FUNC function;
    void* argument;
    osHANDLE handle;
    char name[osTHREAD_NAME_MAX + 1];
};

// Copies name into out, cut to what Linux keeps; a cut never splits a UTF-8
// sequence.
void ShortenThreadName(const char* name, char (&out)[osTHREAD_NAME_MAX + 1])
{
    size_t length = strnlen(name, osTHREAD_NAME_MAX + 1);
    if (length > osTHREAD_NAME_MAX) {
        length = osTHREAD_NAME_MAX;
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(out, name, length);
    out[length] = '\0';
}

void* ThreadTrampoline(void* record)
{
    osTHREAD_START* start = static_cast<osTHREAD_START*>(record);
    osTHREAD_FUNC function = start->function;
    void* argument = start->argument;
    osHANDLE handle = start->handle;
    char name[osTHREAD_NAME_MAX + 1];
    std::memcpy(name, start->name, sizeof name);
    delete start;

    // Named here, before the start function runs, so that the name is in
    // place for the whole life of the thread.
    if (name[0])
        osSetThreadName(osGetCurrentThreadId(), name);
    // With the crash handler installed, a stack overflow on this thread must
    // still reach it: give the thread an alternate signal stack for its life.
    bool altStack = osIsCrashHandlerInstalled() && osCrashPrepareThread();
    function(argument);
    if (altStack)
        osCrashReleaseThread();
    osSignalThreadEnd(handle);
    return nullptr;
}

}   // namespace

osHANDLE osCreateThread(osTHREAD_FUNC startFunction, void* argument, const char* name, int stackSize)
{
    if (!startFunction)
        return nullptr;
    osHANDLE handle = osCreateThreadHandle();
    if (!handle)
        return nullptr;

    osTHREAD_START* start = new osTHREAD_START{startFunction, argument, handle, {}};
    if (name)
        ShortenThreadName(name, start->name);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stackSize > 0) {
        // Raised to the system's minimum and rounded up to whole pages, the
        // two things pthread_attr_setstacksize may refuse.
        size_t size = std::max(static_cast<size_t>(stackSize), static_cast<size_t>(PTHREAD_STACK_MIN));
        long page = sysconf(_SC_PAGESIZE);
        if (page > 0)
            size = (size + page - 1) / page * page;
        pthread_attr_setstacksize(&attr, size);
    }
    pthread_t thread;
    int error = pthread_create(&thread, &attr, ThreadTrampoline, start);
    pthread_attr_destroy(&attr);
    if (error != 0) {
        delete start;
        osSignalThreadEnd(handle);   // the thread's reference
        osCloseHandle(handle);       // the creator's
        return nullptr;
    }
    return handle;
}

bool osCloseThread(osHANDLE h) { return osCloseHandle(h); }

void osOnThreadCreated(osHANDLE) {}

// Names the thread threadId (a kernel thread id of this process). The
// calling thread names itself directly; another thread is named through its
// entry in /proc. Failures are ignored: the name only serves debuggers and
// process listings.
void osSetThreadName(uint64_t threadId, const char* name)
{
    if (!name)
        return;
    char shortName[osTHREAD_NAME_MAX + 1];
    ShortenThreadName(name, shortName);
    if (threadId == osGetCurrentThreadId()) {
        pthread_setname_np(pthread_self(), shortName);
        return;
    }
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%llu/comm", static_cast<unsigned long long>(threadId));
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ssize_t written = write(fd, shortName, std::strlen(shortName));
    (void)written;
    close(fd);
}

uint64_t osGetCurrentThreadId()
{
    if (gThreadKernelId == 0)
        gThreadKernelId = static_cast<uint64_t>(gettid());
    return gThreadKernelId;
}

void osSetThreadIndex(int index) { tlsThreadIndex = index; }
int osGetThreadIndex() { return tlsThreadIndex; }

void osSetMainThreadId(uint64_t threadId) { gMainThreadId.store(threadId, std::memory_order_relaxed); }
uint64_t osGetMainThreadId() { return gMainThreadId.load(std::memory_order_relaxed); }

int osGetProcessorCount()
{
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(count) : 1;
}

int osGetUsedProcessorCount() { return gUsedProcessorCount.load(std::memory_order_relaxed); }
void osSetUsedProcessorCount(int n) { gUsedProcessorCount.store(n, std::memory_order_relaxed); }

// Pins the calling thread to the lowest CPU that the process may run on.
// The process's set is that of its main thread (whose id is the process id).
void osPinThreadToFirstCpu()
{
    cpu_set_t processSet;
    CPU_ZERO(&processSet);
    if (sched_getaffinity(getpid(), sizeof processSet, &processSet) != 0)
        return;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &processSet)) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            pthread_setaffinity_np(pthread_self(), sizeof one, &one);
            return;
        }
    }
}

// 0 gives up the rest of the time slice, as a zero sleep does on the
// original platform.
void osSleep(uint32_t ms)
{
    if (ms == 0) {
        sched_yield();
        return;
    }
    timespec remaining{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}
