// mpLOOPBACK_SESSION: a session whose machines all live in this process.
// It stands where the network session and its relay stand in a networked
// game: machines join it under a client index, their dispatchers send
// through it, and it carries each message in its wire form (the payload
// written to a bit stream and read back with the receiving interface's
// context type) to the machines of the client mask. Nothing goes through
// sockets; messages wait in the session until `Pump` delivers them, each
// with its receiving machine current, so a host world and a client world
// run side by side in one test.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/mp/mp_dispatcher.h"

class mpMACHINE;

class mpLOOPBACK_SESSION final : public mpSESSION {
public:
    mpLOOPBACK_SESSION() = default;
    // Detaches from every machine still joined.
    ~mpLOOPBACK_SESSION() override;
    mpLOOPBACK_SESSION(const mpLOOPBACK_SESSION&) = delete;
    mpLOOPBACK_SESSION& operator=(const mpLOOPBACK_SESSION&) = delete;

    // The machine joins as client `clientIndex` (0-63), the host when
    // `host`. Its network manager gets the index, the host role and the
    // running-session flag; every member's mask of joined clients gains the
    // client; its dispatcher registers its interfaces (once) and attaches
    // the session. A machine that joins a session with a host receives the
    // host's world state (mp/mp_sync_state.h). False for an index outside
    // 0-63 or taken, a second host, or a machine already joined.
    bool Join(mpMACHINE& machine, int32_t clientIndex, bool host);
    // The machine leaves: its dispatcher detaches, its manager loses the
    // session, the others' masks lose its bit, and messages waiting for it
    // are dropped. When the last machine has left, the interfaces take the
    // ids and message indices of the machine current then (the machines
    // share the interface objects).
    void Leave(mpMACHINE& machine);

    bool HasRelay() const override { return true; }
    // Queues the message's wire form for each joined client of the mask
    // (the sender too when its bit is set).
    void SendMessage(mpDISPATCHER& from, uint64_t mask, int32_t globalId, const mpPAYLOAD& payload) override;

    // Delivers waiting messages in the order they were sent, including what
    // handlers send meanwhile; answers how many reached a dispatcher. Stops
    // after `limit` messages so that handlers that answer each other cannot
    // hang it.
    int32_t Pump(int32_t limit = 10000);
    int32_t GetQueuedCount() const { return int32_t(m_queue.size()) - m_queueHead; }
    // Messages dropped because their wire form did not read back or their
    // global id is unknown at the receiver.
    int32_t GetDropCount() const { return m_dropped; }

private:
    struct MEMBER {
        mpMACHINE* machine;
        int32_t client;
        bool host;
    };
    struct QUEUED {
        int32_t sender;
        int32_t receiver;
        int32_t globalId;
        uint32_t stamp;
        std::vector<uint8_t> bytes;
    };
    const MEMBER* FindMember(const mpMACHINE* machine) const;
    const MEMBER* FindClient(int32_t client) const;
    void UpdateMasks();

    std::vector<MEMBER> m_members;
    std::vector<QUEUED> m_queue;
    int32_t m_queueHead = 0;
    int32_t m_dropped = 0;
};
