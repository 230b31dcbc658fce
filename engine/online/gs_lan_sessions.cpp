/*
 * Announces the sessions hosted here to other stations and collects the sessions and players that
 * they announce. The writers read m_hosted by index, while the readers parse a block into locals
 * first and touch m_found only once it has passed the checks. WriteSessionInfo and OnSessionInfo,
 * like WritePlayerInfo and OnPlayerInfo, must keep the same field order and widths. A session has
 * to be found before its player blocks can be taken.
 */
#include "engine/online/gs_lan_sessions.h"

namespace net {

COMMAND_PROCESSOR_PC::COMMAND_PROCESSOR_PC(int32_t compatibility, const LAN_SETTINGS& settings)
    : NET_LAN_HELPER(compatibility, settings)
{
}

void COMMAND_PROCESSOR_PC::SetHostedSessions(std::vector<LAN_SESSION_INFO> sessions)
{
    // With a source still set, the next GetAnnouncedSessionCount would clear the list given here
    // and fill it anew.
    m_source = nullptr;
    m_hosted = std::move(sessions);
}

bool COMMAND_PROCESSOR_PC::BrowseLan(int64_t target)
{
    if (!IsOpen())
        return false;
    // Emptied before the request starts, so a browse that fails to start also leaves no old
    // results.
    m_found.clear();
    LAN_BROWSE_REQUEST_REF request(new LAN_BROWSE_REQUEST);
    return StartBrowse(request, target);
}

int32_t COMMAND_PROCESSOR_PC::GetAnnouncedSessionCount()
{
    // The helper asks for the count first when it answers a request: the
    // snapshot of this answer is taken here.
    if (m_source) {
        // The source gets the vector itself, so one that only appends would otherwise announce the
        // previous answer's sessions again.
        m_hosted.clear();
        m_source(m_hosted);
    }
    return int32_t(m_hosted.size());
}

int32_t COMMAND_PROCESSOR_PC::GetAnnouncedPlayerCount(int32_t session)
{
    if (session < 0 || session >= int32_t(m_hosted.size()))
        return 0;
    return int32_t(m_hosted[size_t(session)].players.size());
}

void COMMAND_PROCESSOR_PC::WriteSessionInfo(int32_t session, NET_STREAM& stream)
{
    if (session < 0 || session >= int32_t(m_hosted.size()))
        return;
    const LAN_SESSION_INFO& info = m_hosted[size_t(session)];
    stream.WriteString16(info.description);
    stream.Write(uint32_t(info.players.size()), 32);
    stream.Write(uint32_t(info.maxPlayers), 32);
    stream.WriteString16(info.gameMode);
    stream.WriteString16(info.gameMap);
    stream.WriteString16(info.gameState);
    stream.Write(info.port, 16);
}

void COMMAND_PROCESSOR_PC::WritePlayerInfo(int32_t session, int32_t player, NET_STREAM& stream)
{
    if (session < 0 || session >= int32_t(m_hosted.size()))
        return;
    const LAN_SESSION_INFO& info = m_hosted[size_t(session)];
    if (player < 0 || player >= int32_t(info.players.size()))
        return;
    const LAN_PLAYER_INFO& entry = info.players[size_t(player)];
    // OnPlayerInfo reads this first and uses it to pick the session the player belongs to.
    stream.WriteString16(info.description);
    stream.WriteString16(entry.playerUid);
    stream.WriteString16(entry.onlinePlayerId);
    stream.WriteString16(entry.name);
}

bool COMMAND_PROCESSOR_PC::OnSessionInfo(uint32_t senderAddress, NET_STREAM& stream)
{
    LAN_FOUND_SESSION found;
    uint32_t players = 0;
    uint32_t maxPlayers = 0;
    if (!stream.ReadString16(found.info.description) || !stream.Read(players, 32) || !stream.Read(maxPlayers, 32) ||
        !stream.ReadString16(found.info.gameMode) || !stream.ReadString16(found.info.gameMap) ||
        !stream.ReadString16(found.info.gameState))
        return false;
    // A maxPlayers of 0xFFFFFFFF turns into -1 and is refused, as are 5 players of 4. What passes
    // is at most 32, so the casts below keep the values.
    if (int32_t(maxPlayers) < 0 || int32_t(maxPlayers) > kLanMaxPlayers || players > maxPlayers)
        return false;
    // The port is optional: a block that ends here speaks of the default.
    uint32_t port = kLanDefaultGamePort;
    // The port is read only if 16 bits remain: at bit 400, a capacity of 52 bytes (416 bits) still
    // holds it, one of 50 bytes does not and the default stays.
    if (stream.GetBitPos() + 16 <= stream.GetCapacity() * 8u && !stream.Read(port, 16))
        return false;
    if (port == 0)
        return false;
    found.playerCount = int32_t(players);
    found.info.maxPlayers = int32_t(maxPlayers);
    found.info.port = uint16_t(port);
    found.publicAddress = IP_PORT(senderAddress, uint16_t(port));
    for (LAN_FOUND_SESSION& known : m_found) {
        if (known.publicAddress == found.publicAddress) {
            // The new entry has an empty player list, so the players must be announced again after
            // it.
            known = std::move(found);
            return true;
        }
    }
    m_found.push_back(std::move(found));
    return true;
}

bool COMMAND_PROCESSOR_PC::OnPlayerInfo(uint32_t senderAddress, NET_STREAM& stream)
{
    dsSTRING description;
    LAN_PLAYER_INFO player;
    if (!stream.ReadString16(description) || !stream.ReadString16(player.playerUid) ||
        !stream.ReadString16(player.onlinePlayerId) || !stream.ReadString16(player.name))
        return false;
    for (LAN_FOUND_SESSION& known : m_found) {
        // A player block carries no port, so the address alone is compared, together with the
        // description.
        if (known.publicAddress.address != senderAddress || !(known.info.description == description))
            continue;
        std::vector<LAN_PLAYER_INFO>& players = known.info.players;
        for (LAN_PLAYER_INFO& listed : players) {
            // Looked up before the limit below, so a known player can still be updated when the
            // session is full.
            if (listed.playerUid == player.playerUid) {
                listed = std::move(player);   // announced again
                return true;
            }
        }
        if (int32_t(players.size()) >= known.playerCount)
            return false;   // more players than the session announced
        players.push_back(std::move(player));
        return true;
    }
    return false;   // no session of that sender and description
}

void COMMAND_PROCESSOR_PC::OnBrowseComplete(const LAN_BROWSE_REQUEST_REF& request, int64_t target)
{
    (void)request;
    (void)target;
    // The found sessions stay readable after completion, until the next BrowseLan or a cancel
    // clears them.
    ++m_completed;
}

}   // namespace net
