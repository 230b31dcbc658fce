// The relay over the communication manager.
//
// RELAY_COMM_SESSION opens one session row of a COMM_MGR and runs a relay
// over its connections: the row's messages reach the relay (a JOIN is
// accepted, a joined connection becomes a link of the slot its hello
// names, a closed or lost one leaves, datagrams are read, delivery reports
// acknowledge or resend), and the datagrams the manager lets go now are
// filled by the relay and sent.
//
// Two ways to start. Start gives every member its slot beforehand: the
// hello is the 16-byte station id and the slot (0 to 31). StartHost and
// StartJoin let the host admit members: the hello is the station id and
// the join attempt number (0 for the host), a joined connection becomes a
// link of the relay without a slot (AttachPeer), and the stations the
// relay learns of through other members are connected to at their
// announced addresses. A link whose hello is short, or whose slot or
// station the relay refuses, is closed with "REJECTED" ("EXCOMMUNICATED"
// for a station the host excommunicated) and counted. A link its peer closes ends that
// member's part (the peer's reason goes with the relay's events); a lost
// one may be routed through a neighbour.
//
// The owner runs the manager's Update each frame, then Update and
// SendDatagrams here. Main thread only.
#pragma once

#include <cstdint>

#include "engine/mp/net_relay.h"
#include "engine/net/net_comm_mgr.h"

namespace net {

constexpr int kRelayHelloBytes = 17;

class RELAY_COMM_SESSION final : private RELAY_TRANSPORT {
public:
    RELAY_COMM_SESSION(COMM_MGR& comm, const uint8_t stationId[16]);
    // Closes the row.
    ~RELAY_COMM_SESSION() override;
    RELAY_COMM_SESSION(const RELAY_COMM_SESSION&) = delete;
    RELAY_COMM_SESSION& operator=(const RELAY_COMM_SESSION&) = delete;

    // Opens the row of `sessionId` under bandwidth control, as member
    // `memberId` (the slot when -2; -1 for a station that members name by
    // its endpoint), and starts the relay in `slot`; false for a slot
    // outside 0-31.
    bool Start(uint64_t sessionId, int32_t slot, int32_t hostSlot, uint16_t firstExecId = 0, int32_t memberId = -2);
    // Hosts `sessionId` (the relay in slot 0 with the session signature);
    // members join through the host's admission. False when no row opens.
    bool StartHost(uint64_t sessionId, uint32_t signature, int32_t memberId = -1);
    // Joins the session hosted at `host` with the next join attempt number.
    bool StartJoin(uint64_t sessionId, const NET_ADDRESS& host, int32_t memberId = -1);
    // Asks for a membership with the member at the address (best a member
    // address, so that the member's own request meets this one); the
    // connection.
    int Connect(const NET_ADDRESS& address);
    // Closes the connection ("DEACTIVATED") and its client leaves the relay.
    void Detach(int connection);
    // Hands the row's messages to the relay, then runs the relay.
    void Update();
    // Fills and sends every datagram the manager lets go now.
    void SendDatagrams();

    RELAY& GetRelay() { return m_relay; }
    const RELAY& GetRelay() const { return m_relay; }
    int GetRow() const { return m_row; }
    // Links closed with "REJECTED".
    uint32_t GetRejected() const { return m_rejected; }
    // Links joined (attached to the relay) and still up.
    int GetLinkCount() const { return m_links; }

private:
    int NextSend(uint8_t& sequence) override { return m_comm.NextSend(m_row, sequence); }
    int DatagramRoom(int connection) const override { return m_comm.DatagramRoom(connection); }
    int WindowRoom(int connection) const override { return m_comm.WindowRoom(connection); }
    void SendDatagram(int connection, uint8_t sequence, const ds::BIT_STREAM& datagram) override;
    void CloseLink(int connection, const char* reason) override;
    void ConnectStation(const uint8_t stationId[16], const NET_ADDRESS& address) override;
    NET_ADDRESS LinkAddress(int connection) const override;
    int QuietTime(int connection) const override { return m_comm.QuietTime(connection); }
    bool OpenRow(uint64_t sessionId, int32_t memberId, uint8_t helloByte);
    void OnJoined(const COMM_MESSAGE& message);

    COMM_MGR& m_comm;
    RELAY m_relay;
    uint8_t m_stationId[16] = {};
    int m_row = -1;
    int m_links = 0;
    uint32_t m_rejected = 0;
    bool m_admission = false;
};

}   // namespace net
