// Update nodes: the objects the multiplayer update scheduler gives each
// client's turn to.
//
// A node links itself into one global list when it is constructed and
// unlinks when it is destroyed. For a client's pass the scheduler
// (mpSendNodeUpdates) keeps the nodes that have an interface, are active
// and whose sync record exists, is registered (its replicated state, when
// it has one, has registered and was not told to go: neither
// mpSYNC_JUST_CREATED nor mpSYNC_TERM_CALLED) and
// has a network id; it leaves out a node whose priority for the client is
// negative, orders the rest by priority x age (milliseconds since the
// node's last send, x 0.001), highest first (list order between equals),
// and serves them with SendUpdate while the client's budget of outgoing
// bytes is above 50. Each served node's last-send time is stamped.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_vector.h"

class mpSYNC_INTERFACE;
struct mpSYNC_RECORD;

// A pass goes on while more than this many bytes of the budget are left.
inline constexpr uint32_t mpUPDATE_MIN_BUDGET = 50;

class mpUPDATE_NODE {
public:
    // Joins the list (at its end).
    mpUPDATE_NODE();
    // Leaves the list.
    virtual ~mpUPDATE_NODE();
    mpUPDATE_NODE(const mpUPDATE_NODE&) = delete;
    mpUPDATE_NODE& operator=(const mpUPDATE_NODE&) = delete;

    // The client's turn: the node sends what it has for it.
    virtual void SendUpdate(int32_t client) = 0;
    // A position the node stands for, with an extra value [none: false].
    virtual bool GetPosition(int32_t client, m3dV& position, float& extra);
    // The node's priority for a client; negative leaves it out [1.0].
    virtual float GetPriority(int32_t client);
    // The record of the object the node speaks for [none: the node is
    // never scheduled].
    virtual mpSYNC_RECORD* GetSyncRecord();
    // Whether the node takes part in passes now [true].
    virtual bool IsActive() const;
    // The node's name for reports ["unknown"].
    virtual dsSTRING GetName() const;
    // A flag kept by the object behind the node [nothing here].
    virtual void SetUserFlag(bool on);
    // The interface the node sends through; null leaves the node out.
    virtual mpSYNC_INTERFACE* GetInterface() = 0;

    // The time of the node's last send (milliseconds of dsGetTimeMs), 0
    // before the first.
    uint32_t GetLastSendTime() const { return m_lastSend; }
    void SetLastSendTime(uint32_t ms) { m_lastSend = ms; }

    // The list, oldest node first.
    static mpUPDATE_NODE* GetFirst();
    mpUPDATE_NODE* GetNext() const { return m_next; }
    static int32_t GetCount();

private:
    mpUPDATE_NODE* m_prev = nullptr;
    mpUPDATE_NODE* m_next = nullptr;
    uint32_t m_lastSend = 0;
};

// Whether the scheduler keeps the node for a pass (interface, activity and
// record as above); the priority is asked per client.
bool mpIsNodeScheduled(mpUPDATE_NODE& node);

// One pass for `client` at time `nowMs` with `budgetBytes` bytes to spend
// (the bytes the current dispatcher hands its session meanwhile count);
// answers how many nodes were served. Nodes destroyed while the pass runs
// are not served.
int32_t mpSendNodeUpdates(int32_t client, uint32_t budgetBytes, uint32_t nowMs);
// A pass without a byte limit at the current time.
int32_t mpSendNodeUpdates(int32_t client);
