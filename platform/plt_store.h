// The store platform: absent on Linux. This layer keeps the four operations
// the game calls (start, run the pending callbacks, register and unregister
// a callback record) with no vendor behind them; tests post callbacks with
// pltStorePostCallback, which the next pltStoreRunCallbacks delivers.
// Everything here runs on the main thread.
#pragma once

#include <cstdint>

struct pltSTORE_CALLBACK {
    // Runs with the callback's data (size bytes, null when size is 0).
    virtual void Run(const void* data, int size) = 0;
    // Unregisters the record when it is still registered, so a record never
    // outlives its place in the registry.
    virtual ~pltSTORE_CALLBACK();
    bool registered = false;
    int id = 0;
};

// Starts the stand-in; always true (callbacks work, nothing else is behind).
bool pltStoreInit();
// Drops the pending callbacks and unregisters every record.
void pltStoreShutdown();
// Delivers the callbacks posted before this call, in posting order, each to
// every record registered with its id at that moment, in registration order.
// Callbacks posted meanwhile wait for the next run; records registered
// meanwhile receive only the later callbacks of this run; a call from inside
// a callback does nothing.
void pltStoreRunCallbacks();
// Registers the record for the id; a registered record is unregistered first
// (it then moves to the end of the order).
void pltStoreRegisterCallback(pltSTORE_CALLBACK* callback, int id);
// Unregisters the record; an unregistered or null record is ignored.
void pltStoreUnregisterCallback(pltSTORE_CALLBACK* callback);
// Queues a callback of that id with a copy of the data. Refused (nothing
// queued) when size is negative, or positive with null data.
void pltStorePostCallback(int id, const void* data, int size);
