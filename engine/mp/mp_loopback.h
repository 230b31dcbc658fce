// mpLOOPBACK_SESSION: a session whose machines all live in this process.
// It stands where the network session stands in a networked game: each
// machine that joins gets a station of its own on an in-memory network
// (net_mem_physical.h) with a communication manager and a relay
// (net_relay_comm.h), linked to every other member. Dispatchers send
// through it; each message's wire form (the payload written to a bit
// stream and read back with the receiving interface's context type) goes
// through net::RELAY::Send to the slots of the client mask, cut into parts
// that fit a datagram. `Pump` steps every member's manager and relay on the
// network's own clock and hands each message to its receiver's dispatcher,
// with the receiving machine current, in the order the messages were sent
// (the relay keeps each sender's order; the session keeps the order across
// senders), so a host world and a client world run side by side in one
// test. While it has members the network's clock is the network layers'
// clock (net_clock.h).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "engine/ds/ds_data.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/net/net_clock.h"
#include "engine/net/net_mem_physical.h"

class mpMACHINE;

class mpLOOPBACK_SESSION final : public mpSESSION {
public:
    mpLOOPBACK_SESSION();
    // Detaches from every machine still joined.
    ~mpLOOPBACK_SESSION() override;
    mpLOOPBACK_SESSION(const mpLOOPBACK_SESSION&) = delete;
    mpLOOPBACK_SESSION& operator=(const mpLOOPBACK_SESSION&) = delete;

    // The machine joins as client `clientIndex` (0-63), the host when
    // `host`; its relay takes the lowest free slot (32 members at most). Its network manager gets the index, the host
    // role and the running-session flag; every member's mask of joined clients gains the client; its dispatcher
    // registers its interfaces (once) and attaches the session. A machine that joins a session with a host receives the
    // host's world state (mp/mp_sync_state.h). False for an index outside
    // 0-63 or taken, a second host, a machine already joined, a full
    // session, or links that did not come up.
    bool Join(mpMACHINE& machine, int32_t clientIndex, bool host);
    // The machine leaves: what it sent reaches the others first, then its
    // dispatcher detaches, its manager loses the session, its links close,
    // the others' masks lose its bit, and messages waiting for it are
    // dropped. When the last machine has left, the interfaces take the
    // ids and message indices of the machine current then (the machines
    // share the interface objects).
    void Leave(mpMACHINE& machine);

    bool HasRelay() const override { return true; }
    // Queues the message's wire form for each joined client of the mask
    // (the sender too when its bit is set).
    void SendMessage(mpDISPATCHER& from, uint64_t mask, int32_t globalId, const mpPAYLOAD& payload) override;

    // Steps the members until every waiting message is delivered, in the
    // order they were sent, including what handlers send meanwhile; answers
    // how many reached a dispatcher. Stops after `limit` messages so that
    // handlers that answer each other cannot hang it.
    int32_t Pump(int32_t limit = 10000);
    // Messages sent and not yet delivered (one per receiver).
    int32_t GetQueuedCount() const { return int32_t(m_waiting.size()); }
    // Messages dropped: their wire form did not read back or their global
    // id is unknown at the receiver, their sender is no member, or the
    // relays did not deliver them.
    int32_t GetDropCount() const { return m_dropped; }

private:
    struct MEMBER;
    struct WAITING {
        uint32_t serial;
        int32_t sender;
        int32_t receiver;
        int32_t globalId;
        uint32_t stamp;
        int32_t parts;
        int32_t arrived;
        std::vector<uint8_t> bytes;
    };
    MEMBER* FindMember(const mpMACHINE* machine);
    MEMBER* FindClient(int32_t client);
    MEMBER* FindSlot(int32_t slot);
    void UpdateMasks();
    // One frame of every member: manager, relay, received parts, datagrams.
    void Step();
    void TakePart(MEMBER& receiver, int32_t originSlot, const dsDATA& payload);
    bool AllLinked() const;

    std::vector<std::unique_ptr<MEMBER>> m_members;
    std::unique_ptr<net::MEM_NETWORK> m_network;
    std::unique_ptr<net::SCOPED_CLOCK> m_clock;
    std::unique_ptr<net::RESOLVE_IFACE> m_resolver;
    std::deque<WAITING> m_waiting;
    uint32_t m_nextSerial = 0;
    int32_t m_dropped = 0;
};
