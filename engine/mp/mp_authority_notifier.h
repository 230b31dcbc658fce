// The authority notifier of a syncable property: handlers subscribed under a
// key (a string id such as "ev_accept_authority" or "ev_decline_authority")
// run when the key is notified.
//
// Subscribe hands out a token; releasing the token (or destroying it)
// removes the handler, so a handler never runs for a subscriber that has
// gone. The token refers to the notifier weakly, so a token outliving its
// notifier releases nothing. Notify runs the handlers subscribed under the
// key when it starts, in subscription order; a handler removed meanwhile
// (by an earlier handler of the same notification) is skipped, and one
// subscribed meanwhile waits for the next notification.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"

class mpAUTHORITY_NOTIFIER;

using mpAUTHORITY_FUNC = void (*)(void* record);

class mpAUTHORITY_TOKEN {
public:
    mpAUTHORITY_TOKEN() = default;
    mpAUTHORITY_TOKEN(const mpAUTHORITY_TOKEN&) = delete;
    mpAUTHORITY_TOKEN& operator=(const mpAUTHORITY_TOKEN&) = delete;
    mpAUTHORITY_TOKEN(mpAUTHORITY_TOKEN&& other) noexcept;
    mpAUTHORITY_TOKEN& operator=(mpAUTHORITY_TOKEN&& other) noexcept;
    // Releases the subscription.
    ~mpAUTHORITY_TOKEN();

    // Removes the handler from its notifier (when both still exist); the
    // token becomes empty.
    void Release();
    bool IsEmpty() const { return m_id == 0; }
    uint32_t GetId() const { return m_id; }
    dsSTRID GetKey() const { return m_key; }

private:
    friend class mpAUTHORITY_NOTIFIER;
    uint32_t m_id = 0;
    dsSTRID m_key;
    dsWEAK_REF<mpAUTHORITY_NOTIFIER> m_notifier;
};

class mpAUTHORITY_NOTIFIER : public dsWEAK_TARGET {
public:
    mpAUTHORITY_NOTIFIER() = default;
    mpAUTHORITY_NOTIFIER(const mpAUTHORITY_NOTIFIER&) = delete;
    mpAUTHORITY_NOTIFIER& operator=(const mpAUTHORITY_NOTIFIER&) = delete;
    ~mpAUTHORITY_NOTIFIER();

    // Stores the handler {function, record} under the key; the token holds
    // the subscription. A null function subscribes nothing (empty token).
    mpAUTHORITY_TOKEN Subscribe(dsSTRID key, void* record, mpAUTHORITY_FUNC function);
    // Calls function(record) of every handler under the key.
    void Notify(dsSTRID key);
    // Handlers currently subscribed (all keys).
    int GetHandlerCount() const { return m_handlers.Count(); }

private:
    friend class mpAUTHORITY_TOKEN;
    struct HANDLER {
        uint32_t id;
        dsSTRID key;
        mpAUTHORITY_FUNC function;
        void* record;
    };
    void Unsubscribe(uint32_t id);

    dsVECTOR<HANDLER> m_handlers;
    uint32_t m_lastId = 0;
};
