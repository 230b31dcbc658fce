// dsPTR_MULTIMAP: a handler map keyed by pointer-sized keys (interned
// string ids, object addresses). Each key holds any number of handlers, each
// a function with a context; Notify calls those under a key in subscription
// order with the notification's data, on the calling thread.
//
// Every subscription gets a number from the map's counter, by which it can
// be removed. A handler may subscribe or unsubscribe while a notification
// runs: what it adds under the same key is not called by that
// notification, what it removes before its turn is not called either.
//
// One thread at a time.
#pragma once

#include <cstdint>
#include <vector>

class dsPTR_MULTIMAP {
public:
    using HANDLER = void (*)(void* context, void* data);

    // Adds the handler under the key; the subscription's number (never
    // reused), or -1 for a null handler.
    int32_t Subscribe(const void* key, HANDLER handler, void* context);
    // Removes the subscription; an unknown number does nothing.
    void Unsubscribe(int32_t subscription);
    // Removes every subscription of the context.
    void UnsubscribeContext(const void* context);
    // Calls every handler under the key; the number called.
    int Notify(const void* key, void* data);
    bool HasHandlers(const void* key) const;
    int32_t GetCount() const { return static_cast<int32_t>(m_entries.size()); }

private:
    struct ENTRY {
        const void* key;
        HANDLER handler;
        void* context;
        int32_t id;
    };
    std::vector<ENTRY> m_entries;
    int32_t m_next = 0;
};
