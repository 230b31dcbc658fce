// Threads, thread indices and processor counts.
//
// The thread index names the role of the calling thread: 0 the main thread,
// 1 and up the job workers, 7 the loading-screen thread; a thread that never
// set one reads -1.
#pragma once

#include <cstdint>

#include "engine/os/os_event.h"

typedef void (*osTHREAD_FUNC)(void* argument);

constexpr int osLOADING_SCREEN_THREAD_INDEX = 7;

// Starts startFunction(argument) on a new thread named `name` (names longer
// than the system allows are shortened; the thread carries its name before
// startFunction runs). stackSize -1 (or 0) is the default stack; a smaller
// size than the system's minimum is raised to it. Returns the thread's
// handle, signalled when the thread ends; null on failure (a null
// startFunction among them). The handle stays valid until both the caller
// has closed it and the thread has ended.
osHANDLE osCreateThread(osTHREAD_FUNC startFunction, void* argument, const char* name, int stackSize);
bool osCloseThread(osHANDLE h);       // drops the caller's reference
void osOnThreadCreated(osHANDLE h);   // hook for thread creators; does nothing
// Names a thread of this process by its kernel thread id; Linux keeps 15
// bytes, so longer names are cut (never inside a UTF-8 character).
void osSetThreadName(uint64_t threadId, const char* name);
uint64_t osGetCurrentThreadId();   // the kernel thread id (gettid, read once a thread)

void osSetThreadIndex(int index);
int osGetThreadIndex();

void osSetMainThreadId(uint64_t threadId);   // recorded by the platform start-up
uint64_t osGetMainThreadId();

int osGetProcessorCount();       // online processors, at least 1
int osGetUsedProcessorCount();   // 0 until the platform start-up sets it
void osSetUsedProcessorCount(int n);
void osPinThreadToFirstCpu();   // pins the caller to the process's lowest CPU
void osSleep(uint32_t ms);      // 0 yields the time slice
