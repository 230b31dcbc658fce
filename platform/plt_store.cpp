/*
 * Queues posted results and delivers them to registered callback records, and answers user and
 * achievement queries from local state. pltStorePostCallback only queues; pltStoreRunCallbacks
 * later hands each entry to the records with the same id. Callbacks may register, unregister or
 * post while a run is going on, which the running flag and the null slots allow for. Achievements
 * are held in memory only, and nothing here takes a lock.
 */
#include "platform/plt_store.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Owns a copy of the payload, so the poster's buffer may go away once the post returns.
struct POSTED {
    int id;
    std::vector<unsigned char> data;
};

struct STORE {
    // Registered records in registration order. During a run an
    // unregistered record leaves a null slot, compacted when the run ends,
    // so the run's indices stay valid.
    std::vector<pltSTORE_CALLBACK*> records;
    std::vector<POSTED> pending;
    bool running = false;
    std::vector<std::string> achievements;
};

// Never destroyed: a record still registered when static objects are torn
// down unregisters itself from its destructor.
STORE& Store()
{
    static STORE* store = new STORE;
    return *store;
}

// Erasing shifts indices, so this must wait until no run is walking the records.
void Compact(STORE& store) { std::erase(store.records, nullptr); }

struct TEST_USER {
    std::string name;
    uint64_t id;
    int personaState;
};

std::optional<TEST_USER>& TestUser()
{
    static std::optional<TEST_USER> user;
    return user;
}

}   // namespace

pltSTORE_CALLBACK::~pltSTORE_CALLBACK() { pltStoreUnregisterCallback(this); }

bool pltStoreInit() { return true; }

// Clearing each registered flag makes a later unregister or destructor return at once.
// Achievements and the test user are kept.
void pltStoreShutdown()
{
    STORE& store = Store();
    for (pltSTORE_CALLBACK* record : store.records) {
        if (record)
            record->registered = false;
    }
    if (store.running) {
        // The run in progress sees empty slots and ends.
        for (pltSTORE_CALLBACK*& record : store.records)
            record = nullptr;
    } else {
        store.records.clear();
    }
    store.pending.clear();
}

void pltStoreRunCallbacks()
{
    STORE& store = Store();
    // A call from inside a callback does nothing; the outer run carries on.
    if (store.running)
        return;
    store.running = true;
    // Callbacks posted from here on wait for the next run.
    std::vector<POSTED> batch = std::move(store.pending);
    store.pending.clear();
    for (const POSTED& posted : batch) {
        // Records appended during this callback's delivery lie past the end
        // taken here and do not receive it.
        size_t count = store.records.size();
        for (size_t i = 0; i < count; i++) {
            // Looked up by index each time, as a callback may null a later slot or make the vector
            // reallocate. With two records, if the first unregisters the second, slot 1 is null
            // and skipped.
            pltSTORE_CALLBACK* record = store.records[i];
            if (!record || record->id != posted.id)
                continue;
            // An empty payload arrives as null with size 0.
            record->Run(posted.data.empty() ? nullptr : posted.data.data(), int(posted.data.size()));
        }
    }
    store.running = false;
    Compact(store);
}

void pltStoreRegisterCallback(pltSTORE_CALLBACK* callback, int id)
{
    if (!callback)
        return;
    // Registering again moves the record to the end under its new id, so it never holds two slots.
    if (callback->registered)
        pltStoreUnregisterCallback(callback);
    STORE& store = Store();
    store.records.push_back(callback);
    callback->id = id;
    callback->registered = true;
}

void pltStoreUnregisterCallback(pltSTORE_CALLBACK* callback)
{
    if (!callback || !callback->registered)
        return;
    callback->registered = false;
    STORE& store = Store();
    for (pltSTORE_CALLBACK*& record : store.records) {
        if (record == callback) {
            record = nullptr;
            break;
        }
    }
    if (!store.running)
        Compact(store);
}

void pltStorePostCallback(int id, const void* data, int size)
{
    // Such a post is dropped without any report to the caller.
    if (size < 0 || (size > 0 && !data))
        return;
    POSTED posted{id, std::vector<unsigned char>(size_t(size))};
    if (size > 0)
        memcpy(posted.data.data(), data, size_t(size));
    Store().pending.push_back(std::move(posted));
}

// Without a test user this is the login name, or empty when the account lookup fails.
std::string pltStoreGetPersonaName()
{
    if (TestUser())
        return TestUser()->name;
    const passwd* account = getpwuid(getuid());
    return account && account->pw_name ? std::string(account->pw_name) : std::string();
}

int pltStoreGetPersonaState() { return TestUser() ? TestUser()->personaState : pltPERSONA_OFFLINE; }

// Only a test user has an id; otherwise the result is false and *id stays untouched.
bool pltStoreGetUserId(uint64_t* id)
{
    if (!TestUser() || !id)
        return false;
    *id = TestUser()->id;
    return true;
}

void pltStoreSetTestUser(const char* name, uint64_t id, int personaState)
{
    TestUser() = TEST_USER{name ? name : "", id, personaState};
}

void pltStoreClearTestUser() { TestUser().reset(); }

// True only for the first unlock of an id; a repeat returns false, as does a null or empty id.
bool pltStoreUnlockAchievement(const char* id)
{
    if (!id || !*id)
        return false;
    std::vector<std::string>& achievements = Store().achievements;
    if (std::find(achievements.begin(), achievements.end(), id) != achievements.end())
        return false;
    achievements.emplace_back(id);
    return true;
}

std::vector<std::string> pltStoreGetUnlockedAchievements() { return Store().achievements; }

void pltStoreClearUnlockedAchievements() { Store().achievements.clear(); }
