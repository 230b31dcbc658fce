// SESSION_BASE: the least network session, the one object that owns the
// relay of a session this machine hosts or joins.
//
// It runs the relay over one session row of the station's communication
// manager (net_relay_comm.h). Create hosts: the relay in slot 0 with a
// session signature drawn from the session's own m3dRAND. Join connects to
// the host's address and waits for its admission (event 1 or 2). Update is
// the session's frame, after the manager's own Update: the interfaces
// built since registered (mpDISPATCHER::RegisterLateInterfaces, so that
// their messages' relay types are known before datagrams are read), the
// relay's Update,
// each datagram the manager lets go now opened, filled with the client
// update driver's updates for that slot when a world runs, and flushed,
// then the event pump (mp_session_forms.h), which calls the handlers
// below. As an mpSESSION it carries the dispatcher's messages: each
// (message, variant) has a global message of its own (mp_session_forms.h),
// registered in dispatcher-id order right after "SESSION_BASE:Message" when
// a dispatcher attaches or registers it late; a message's wire form travels
// under it and reaches the attached dispatcher on the other side. Relay ids
// agree across processes only while nothing else registers relay types
// between "SESSION_BASE:Message" and the interfaces' types. A machine that
// has not registered it (yet) skips it (net_relay.h).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/ds/ds_strid.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/net_relay_comm.h"

class SESSION_BASE : public mpSESSION {
public:
    // The session runs over the station's manager; `stationId` names this
    // machine (16 bytes), `seed` starts its signature draws.
    SESSION_BASE(net::COMM_MGR& comm, const uint8_t stationId[16], uint32_t seed);
    // Detaches from the dispatcher and closes the relay's row.
    ~SESSION_BASE() override;
    SESSION_BASE(const SESSION_BASE&) = delete;
    SESSION_BASE& operator=(const SESSION_BASE&) = delete;

    // Hosts `sessionId` as member `memberId` (-1: named by its endpoint).
    // False when a relay runs already or no row opens.
    bool Create(uint64_t sessionId, int32_t memberId);
    // Joins the session at `host`; false when a relay runs already or no
    // row opens. Admission comes later (OnJoined or OnJoinFailed).
    bool Join(uint64_t sessionId, int32_t memberId, const net::NET_ADDRESS& host);
    // The frame's step; nothing without a relay.
    void Update();
    // Leaves: the relay stops and its row closes.
    void End();

    // The relay's host-migration flag (its new signatures from this session).
    void SetHostMigration(bool enabled);
    // On the host only: excommunicates the slot (every joined slot other
    // than the local one for -1). False elsewhere or for a slot not joined.
    bool Excommunicate(int32_t slot, const dsSTRID& reason);
    bool IsHostedHere() const;
    // The local client's slot; -1 before admission or without a relay.
    int32_t GetLocalSlot() const;
    // The other joined members' slots (bit per slot), and those of them
    // this machine has a live direct link to (linked and not timed out);
    // 0 before admission or without a relay.
    uint32_t GetOtherJoinedSlots() const;
    uint32_t GetLinkedSlots() const;
    // The other joined members' slots as text ("0 2 3") once each has a
    // live direct link here and that set is not the one answered last;
    // empty otherwise. A meeting waits on it before it takes a member away.
    std::string TakeLinkedToEveryMember();
    bool IsStarted() const { return m_relay != nullptr; }
    // Null without a relay.
    net::RELAY* GetRelay();
    const net::RELAY* GetRelay() const;
    net::RELAY_COMM_SESSION* GetRelaySession() { return m_relay.get(); }

    // The event pump's handlers (mpSessionPumpEvents); nothing by default
    // except that a message goes to the attached dispatcher.
    virtual void OnJoined(int32_t slot) { (void)slot; }
    virtual void OnJoinFailed(int32_t slot, const dsSTRID& reason)
    {
        (void)slot;
        (void)reason;
    }
    virtual void OnClientJoined(int32_t slot) { (void)slot; }
    virtual void OnClientLeft(int32_t slot, const dsSTRID& reason)
    {
        (void)slot;
        (void)reason;
    }
    virtual void OnDisconnected(const dsSTRID& reason) { (void)reason; }
    // Kinds 6 to 8 (8: the slot of a new host after migration).
    virtual void OnSessionEvent(int32_t kind, int32_t slot)
    {
        (void)kind;
        (void)slot;
    }
    // A registered message from `originSlot`: the dispatcher's wire form
    // goes to OnWireMessage.
    virtual void OnMessage(int32_t originSlot, int32_t globalId, const dsDATA& payload, int32_t tag);
    // A carried wire form under the dispatcher's global id `wireId`, sent
    // at the sender's `stamp`: to the attached dispatcher by default; false
    // (counted dropped) when it does not take it.
    virtual bool OnWireMessage(int32_t originSlot, int32_t wireId, ds::BIT_STREAM& wire, uint32_t stamp);
    // Sends `size` bytes as the wire form of `wireId` to the slots of the
    // mask, as SendMessage does for a dispatcher's message (a tool's own
    // traffic uses ids no dispatcher registers). False when no relay runs
    // or the bytes are over what one message carries.
    bool SendWire(uint32_t slotMask, int32_t wireId, const uint8_t* bytes, uint32_t size);

    // mpSESSION: a running relay counts as a relay.
    bool HasRelay() const override;
    void SendMessage(mpDISPATCHER& from, uint64_t mask, int32_t globalId, const mpPAYLOAD& payload) override;
    // The dispatcher that receives (AttachSession calls these).
    void AddReceiver(mpDISPATCHER& dispatcher, int32_t globalId, int32_t index) override;
    void RemoveReceivers(mpDISPATCHER& dispatcher) override;
    int32_t GetLocalClient() const override { return GetLocalSlot(); }

    // Messages that did not reach a dispatcher (no receiver, a wire form
    // that did not read back).
    uint32_t GetDroppedMessages() const { return m_droppedMessages; }

private:
    bool Begin();

    net::COMM_MGR& m_comm;
    uint8_t m_stationId[16] = {};
    m3dRAND m_random;
    std::unique_ptr<net::RELAY_COMM_SESSION> m_relay;
    mpDISPATCHER* m_receiver = nullptr;
    uint32_t m_droppedMessages = 0;
    uint32_t m_saidLinked = 0;
};
