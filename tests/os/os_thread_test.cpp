#include <atomic>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/os/os_event.h"
#include "engine/os/os_thread.h"

namespace {

constexpr uint32_t kThreadWaitBound = 5000;

// What a test thread saw, filled in by the thread before it ends.
struct Seen {
    void* argument = nullptr;
    int threadIndex = -2;
    uint64_t threadId = 0;
    char name[16] = {};
};

void RecordThread(void* p)
{
    Seen* seen = static_cast<Seen*>(p);
    seen->argument = p;
    seen->threadIndex = osGetThreadIndex();
    seen->threadId = osGetCurrentThreadId();
    pthread_getname_np(pthread_self(), seen->name, sizeof seen->name);
}

// Runs RecordThread on a new thread and waits for its handle (the wait orders the
// thread's writes before the caller's reads).
Seen RunRecordThread(const char* name, int stackSize)
{
    Seen seen;
    osHANDLE h = osCreateThread(RecordThread, &seen, name, stackSize);
    EXPECT_NE(h, nullptr);
    if (h) {
        EXPECT_EQ(osWaitForObject(h, kThreadWaitBound), 0);
        EXPECT_TRUE(osCloseThread(h));
    }
    EXPECT_EQ(seen.argument, &seen);   // the function got its argument
    return seen;
}

}   // namespace

TEST(osCreateThread, RunsTheFunctionWithItsArgumentOnAnyStackSize)
{
    const int stackSizes[] = {-1, 0, 1, 256 * 1024, 1000000};
    for (int stackSize : stackSizes) {
        SCOPED_TRACE(stackSize);
        Seen seen = RunRecordThread("worker", stackSize);
        EXPECT_NE(seen.threadId, osGetCurrentThreadId());
    }
}

TEST(osCreateThread, NullStartFunctionFails) { EXPECT_EQ(osCreateThread(nullptr, nullptr, "none", -1), nullptr); }

TEST(osCreateThread, NamesAreShortenedNotRefused)
{
    struct Case {
        const char* given;
        const char* kept;
    };
    const Case cases[] = {
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNO"},
        {"UI_LOADING_SCREEN_THREAD", "UI_LOADING_SCRE"},
        {"async_io_unpack", "async_io_unpack"},   // exactly 15
        {"JBM_THREAD_3", "JBM_THREAD_3"},
        {"abcdefghijklmn\xC3\xA9xyz", "abcdefghijklmn"},   // never half a UTF-8 character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        Seen seen = RunRecordThread(c.given, -1);
        EXPECT_STREQ(seen.name, c.kept);
    }
}

TEST(osSetThreadName, NamesAnotherThreadOfTheProcess)
{
    std::atomic<uint64_t> id{0};
    osHANDLE named = osCreateEvent(true, false);
    osHANDLE ready = osCreateEvent(true, false);
    char name[16] = {};
    std::thread other([&] {
        id = osGetCurrentThreadId();
        osSetEvent(ready);
        if (osWaitForObject(named, kThreadWaitBound) == 0)
            pthread_getname_np(pthread_self(), name, sizeof name);
    });
    ASSERT_EQ(osWaitForObject(ready, kThreadWaitBound), 0);
    osSetThreadName(id, "sync_io_unpack_and_more");
    osSetEvent(named);
    other.join();
    EXPECT_STREQ(name, "sync_io_unpack_");
    osCloseHandle(named);
    osCloseHandle(ready);
}

TEST(osCreateThread, HandleIsSignalledWhenTheThreadEnds)
{
    osHANDLE go = osCreateEvent(true, false);
    osHANDLE thread =
        osCreateThread([](void* g) { osWaitForObject(static_cast<osHANDLE>(g), kThreadWaitBound); }, go, "gated", -1);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(osWaitForObject(thread, 0), osWAIT_TIMEOUT);   // still held at the gate

    // A mixed wait: the thread's end is what releases it.
    osHANDLE mixed[2] = {go, thread};
    osSetEvent(go);
    EXPECT_EQ(osWaitForAll(2, mixed, kThreadWaitBound), 0);
    osResetEvent(go);
    EXPECT_EQ(osWaitForAny(2, mixed, kThreadWaitBound), 1);
    EXPECT_EQ(osWaitForObject(thread, 0), 0);   // stays signalled
    EXPECT_FALSE(osSetEvent(thread));           // not an event
    EXPECT_FALSE(osResetEvent(thread));
    EXPECT_TRUE(osCloseThread(thread));
    osCloseHandle(go);
}

// The creator closes its handle while the thread still runs; the thread's
// own reference keeps the handle alive until it ends (ASan catches a use
// after free, LeakSanitizer a handle that is never freed).
TEST(osCreateThread, CreatorMayCloseTheHandleFirst)
{
    struct Gates {
        osHANDLE go = osCreateEvent(true, false);
        osHANDLE done = osCreateEvent(true, false);
    } gates;
    osHANDLE thread = osCreateThread(
        [](void* p) {
            Gates* g = static_cast<Gates*>(p);
            if (osWaitForObject(g->go, kThreadWaitBound) == 0)
                osSetEvent(g->done);
        },
        &gates, "closed_early", -1);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(osCloseThread(thread));
    osSetEvent(gates.go);
    EXPECT_EQ(osWaitForObject(gates.done, kThreadWaitBound), 0);
    osCloseHandle(gates.go);
    osCloseHandle(gates.done);
}

TEST(osThreadIndex, NewThreadReadsMinusOneWhateverItsCreatorSet)
{
    osSetThreadIndex(0);
    Seen seen = RunRecordThread("index", -1);
    EXPECT_EQ(seen.threadIndex, -1);
    EXPECT_EQ(osGetThreadIndex(), 0);
    osSetThreadIndex(osLOADING_SCREEN_THREAD_INDEX);
    EXPECT_EQ(osGetThreadIndex(), 7);
    osSetThreadIndex(-1);
}

TEST(osThreadIds, CurrentAndMainThread)
{
    // gtest runs the tests on the process's first thread, whose id is the pid.
    EXPECT_EQ(osGetCurrentThreadId(), static_cast<uint64_t>(getpid()));
    uint64_t previous = osGetMainThreadId();
    osSetMainThreadId(osGetCurrentThreadId());
    EXPECT_EQ(osGetMainThreadId(), osGetCurrentThreadId());
    osSetMainThreadId(previous);
}

// The id is kept per thread after its first read: a forked child (whose
// thread is a copy of the forking one) still reads its own.
TEST(osThreadIds, AForkedChildReadsItsOwnId)
{
    const uint64_t parent = osGetCurrentThreadId();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(osGetCurrentThreadId() == static_cast<uint64_t>(getpid()) && osGetCurrentThreadId() != parent ? 0 : 1);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(osGetCurrentThreadId(), parent);
}

TEST(osProcessors, CountsAndPinning)
{
    EXPECT_GE(osGetProcessorCount(), 1);
    int previous = osGetUsedProcessorCount();
    osSetUsedProcessorCount(1);
    EXPECT_EQ(osGetUsedProcessorCount(), 1);
    osSetUsedProcessorCount(previous);

    cpu_set_t processSet;
    CPU_ZERO(&processSet);
    ASSERT_EQ(sched_getaffinity(getpid(), sizeof processSet, &processSet), 0);
    int lowest = -1;
    for (int cpu = 0; cpu < CPU_SETSIZE && lowest < 0; ++cpu)
        if (CPU_ISSET(cpu, &processSet))
            lowest = cpu;

    // Pinned on a thread of its own, so the test's thread stays free.
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    std::thread worker([&] {
        osPinThreadToFirstCpu();
        sched_getaffinity(0, sizeof pinned, &pinned);
    });
    worker.join();
    EXPECT_EQ(CPU_COUNT(&pinned), 1);
    EXPECT_TRUE(CPU_ISSET(lowest, &pinned));
}
