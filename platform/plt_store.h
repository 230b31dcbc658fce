// The store platform: absent on Linux. This layer keeps the four operations
// the game calls (start, run the pending callbacks, register and unregister
// a callback record) with no vendor behind them; tests post callbacks with
// pltStorePostCallback, which the next pltStoreRunCallbacks delivers.
//
// Achievements unlocked this run go to a local list (there is no store to
// send them to): kept in memory until the process ends or the list is
// cleared, readable by tests; nothing leaves the machine.
//
// It also answers for the local user as a store would, offline: the name
// is the login of the operating system, the persona state offline, and
// there is no store id. A test sets a store user in its place
// (pltStoreSetTestUser).
//
// Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// --- the local user ---------------------------------------------------------------

enum pltPERSONA_STATE : int {
    pltPERSONA_OFFLINE = 0,
    pltPERSONA_ONLINE = 1,
};

// The user's name: the test user's, else the account name of the process's
// user in the password database (getpwuid); empty when it has none.
std::string pltStoreGetPersonaName();
// The test user's state, else offline.
int pltStoreGetPersonaState();
// The store's id of the user into *id: only a test user has one; false,
// *id untouched, without.
bool pltStoreGetUserId(uint64_t* id);
// Puts a store user with the name, id and state in the place of the
// offline local user, until pltStoreClearTestUser.
void pltStoreSetTestUser(const char* name, uint64_t id, int personaState);
void pltStoreClearTestUser();

// --- local achievements ----------------------------------------------------------

// Adds the id to the run's list of unlocked achievements; an id already
// there or an empty one is not added again. True when added.
bool pltStoreUnlockAchievement(const char* id);
// The ids in the order they were first unlocked.
std::vector<std::string> pltStoreGetUnlockedAchievements();
void pltStoreClearUnlockedAchievements();
