// Update nodes: the objects the multiplayer update scheduler gives each
// client's turn to.
//
// A node links itself into one global list when it is constructed and
// unlinks when it is destroyed. The scheduler walks the list, keeps the
// nodes whose interface is present, asks each node's priority for a client
// and, when that client's turn comes, calls the node's SendUpdate(client).
// mpSendNodeUpdates is the least scheduler: every kept node gets the turn.
//
// Main thread only.
#pragma once

#include <cstdint>

class mpSYNC_INTERFACE;

class mpUPDATE_NODE {
public:
    // Joins the list (at its end).
    mpUPDATE_NODE();
    // Leaves the list.
    virtual ~mpUPDATE_NODE();
    mpUPDATE_NODE(const mpUPDATE_NODE&) = delete;
    mpUPDATE_NODE& operator=(const mpUPDATE_NODE&) = delete;

    // The node's priority for a client [1.0 for every client].
    virtual float GetPriority(int32_t client);
    // The interface the node sends through; null leaves the node out.
    virtual mpSYNC_INTERFACE* GetInterface() = 0;
    // The client's turn: the node sends what it has for it.
    virtual void SendUpdate(int32_t client) = 0;

    // The list, oldest node first.
    static mpUPDATE_NODE* GetFirst();
    mpUPDATE_NODE* GetNext() const { return m_next; }
    static int32_t GetCount();

private:
    mpUPDATE_NODE* m_prev = nullptr;
    mpUPDATE_NODE* m_next = nullptr;
};

// Gives `client` its turn at every node of the list that has an interface;
// answers how many nodes got it. A node may be destroyed by its SendUpdate
// only when it is the last one.
int32_t mpSendNodeUpdates(int32_t client);
