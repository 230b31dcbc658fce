// The session layer's side of LAN discovery: the blocks of the LAN
// announcements and the list of sessions a browse found.
//
// COMMAND_PROCESSOR_PC (least form) implements the LAN helper's block
// readers and writers. Session block: the description text, the player
// count and "maxplayers" (32-bit), "GAME_MODE", "GAME_MAP" and
// "GAME_STATE" (texts), then the 16-bit game port the session is joined on
// (readers that stop before it take 7777). Player block: the session's
// description, then "PlayerUID", "OnlinePlayerID" and "name" (texts; an
// empty text for a property a player lacks). Texts are 16-bit-length
// strings.
//
// A found session's public address is the sender's address with the
// announced port; a second announcement of the same address replaces the
// first. Player blocks join the found session of their sender and
// description. A block whose strings run past the datagram, whose player
// count is negative, above "maxplayers" or above kLanMaxPlayers, or whose
// players outnumber the count, is refused (and counted by the helper).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/ds/ds_string.h"
#include "engine/net/net_ip_port.h"
#include "engine/net/net_lan_helper.h"

namespace net {

enum : int32_t { kLanMaxPlayers = 32, kLanDefaultGamePort = 7777 };

struct LAN_PLAYER_INFO {
    dsSTRING playerUid;        // "PlayerUID"
    dsSTRING onlinePlayerId;   // "OnlinePlayerID"
    dsSTRING name;             // "name"
};

struct LAN_SESSION_INFO {
    dsSTRING description;
    int32_t maxPlayers = kLanMaxPlayers;   // "maxplayers"
    dsSTRING gameMode;                     // "GAME_MODE"
    dsSTRING gameMap;                      // "GAME_MAP"
    dsSTRING gameState;                    // "GAME_STATE"
    uint16_t port = kLanDefaultGamePort;
    std::vector<LAN_PLAYER_INFO> players;
};

struct LAN_FOUND_SESSION {
    IP_PORT publicAddress;   // the sender's address, the announced port
    int32_t playerCount = 0;
    LAN_SESSION_INFO info;   // info.players: the player blocks received
};

class COMMAND_PROCESSOR_PC : public NET_LAN_HELPER {
public:
    // Fills the sessions this station hosts and announces on the LAN.
    typedef std::function<void(std::vector<LAN_SESSION_INFO>& sessions)> HOSTED_SOURCE;

    explicit COMMAND_PROCESSOR_PC(int32_t compatibility, const LAN_SETTINGS& settings = LAN_SETTINGS());

    void SetHostedSource(HOSTED_SOURCE source) { m_source = std::move(source); }
    void SetHostedSessions(std::vector<LAN_SESSION_INFO> sessions);

    // A browse that starts with an empty list; false while the socket is
    // closed.
    bool BrowseLan(int64_t target = 0);
    const std::vector<LAN_FOUND_SESSION>& GetFoundSessions() const { return m_found; }
    // Browses completed since construction.
    int32_t GetCompletedBrowses() const { return m_completed; }

    bool OnPlayerInfo(uint32_t senderAddress, NET_STREAM& stream) override;
    void WriteSessionInfo(int32_t session, NET_STREAM& stream) override;
    bool OnSessionInfo(uint32_t senderAddress, NET_STREAM& stream) override;
    int32_t GetAnnouncedSessionCount() override;
    int32_t GetAnnouncedPlayerCount(int32_t session) override;
    void WritePlayerInfo(int32_t session, int32_t player, NET_STREAM& stream) override;
    void OnBrowseComplete(const LAN_BROWSE_REQUEST_REF& request, int64_t target) override;
    void OnBrowseCancelled() override { m_found.clear(); }

private:
    std::vector<LAN_SESSION_INFO> m_hosted;
    HOSTED_SOURCE m_source;
    std::vector<LAN_FOUND_SESSION> m_found;
    int32_t m_completed = 0;
};

}   // namespace net
