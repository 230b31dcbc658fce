// Waitable handles, events and the engine's wait results.
//
// A handle is either an event (manual or automatic reset) or a thread, which
// becomes signalled when the thread ends. Waits return 0 when signalled (for
// osWaitForAny: the index of the signalled handle), 256 on time-out and -1 on
// failure. osINFINITE waits without a time-out; a time-out of 0 only polls.
//
// A wait satisfied by an automatic-reset event resets it, so one set releases
// one waiter. osWaitForAll takes its automatic-reset events only when all the
// handles are signalled at once. Handles are reference counted: a waiter keeps
// its handles alive for the length of its wait, and a thread keeps its own
// handle alive until it ends, so closing a handle never pulls it out from under
// either of them.
#pragma once

#include <cstdint>

struct osHANDLE_OBJ;
typedef osHANDLE_OBJ* osHANDLE;

constexpr uint32_t osINFINITE = 0xFFFFFFFFu;
constexpr int osWAIT_SIGNALLED = 0;
constexpr int osWAIT_TIMEOUT = 256;
constexpr int osWAIT_FAILED = -1;
constexpr int osMAXIMUM_WAIT_OBJECTS = 64;   // most handles one wait takes

osHANDLE osCreateEvent(bool manualReset, bool initialState);   // null on failure
bool osSetEvent(osHANDLE h);
bool osResetEvent(osHANDLE h);
bool osCloseHandle(osHANDLE h);   // events and threads alike

// Failures (-1): a null handle or array, n <= 0 or n > osMAXIMUM_WAIT_OBJECTS.
int osWaitForObject(osHANDLE h, uint32_t ms);
int osWaitForAll(int n, const osHANDLE* handles, uint32_t ms);
int osWaitForAny(int n, const osHANDLE* handles, uint32_t ms);

// Thread handles, for osCreateThread. A new thread handle is unsignalled and
// holds two references: the creator's (dropped by osCloseHandle) and the
// thread's, which osSignalThreadEnd drops after signalling the handle.
osHANDLE osCreateThreadHandle();
void osSignalThreadEnd(osHANDLE h);

// An owned event: Close only closes what Create made.
struct osEVENT {
    osHANDLE handle = nullptr;
    bool created = false;

    bool Create(bool manualReset, bool initialState);
    bool Close();   // false (0) when there was nothing to close
};
