/*
 * Runs LAN discovery over one datagram socket, both asking for sessions and answering stations
 * that ask. Think drains the socket into HandleDatagram, which checks version, type and subtype in
 * turn, then either announces the hosted sessions or hands a block to the virtual readers. Nothing
 * is sent or received until OpenSocket has succeeded. Browsing rests on m_request: while it is
 * set, announcements are accepted for kBrowseMs counted from m_requestTime.
 */
#include "engine/net/net_lan_helper.h"

#include <cstdio>

#include "engine/net/net_clock.h"
#include "engine/os/os_crash.h"

namespace net {

// The version is computed unsigned, so a large compatibility value wraps instead of overflowing a
// signed int; 5 gives 11.
NET_LAN_HELPER::NET_LAN_HELPER(int32_t compatibility, const LAN_SETTINGS& settings)
    : m_version(int32_t(uint32_t(compatibility) * 2u + 1u)), m_settings(settings)
{
    if (osDebugOutputOn())
        osDebugPrint(dsStrFormat("MP/LOG,CTRL:  NET_LAN_HELPER version %d\n", int(m_version)).CStr());
}

NET_LAN_HELPER::~NET_LAN_HELPER() { CloseSocket(); }

bool NET_LAN_HELPER::OpenSocket()
{
    if (m_socket)
        return true;
    return OpenSocket(CreateLanUdpSocket());
}

bool NET_LAN_HELPER::OpenSocket(std::unique_ptr<LAN_SOCKET> socket)
{
    if (m_socket)
        return true;
    // The socket is kept only once Open succeeds. On failure the helper stays closed and a later
    // call can try again.
    if (!socket || !socket->Open(m_settings))
        return false;
    m_socket = std::move(socket);
    return true;
}

void NET_LAN_HELPER::CloseSocket()
{
    if (!m_socket)
        return;
    m_socket->Close();
    m_socket.reset();
}

uint32_t NET_LAN_HELPER::GetDropTotal() const
{
    uint32_t total = 0;
    for (uint32_t count : m_drops)
        total += count;
    return total;
}

void NET_LAN_HELPER::WriteHeader(NET_STREAM& stream, int32_t type)
{
    // Three 32-bit words make up the 12 bytes of kRequestBytes; a request is this header and
    // nothing more.
    stream.Write(uint32_t(m_version), 32);
    stream.Write(GetTimeMs(), 32);
    stream.Write(uint32_t(type), 32);
}

void NET_LAN_HELPER::Broadcast(const NET_STREAM& stream)
{
    if (!m_socket)
        return;
    const uint32_t bytes = stream.GetByteSize();
    if (stream.IsOverflow() || bytes > uint32_t(kLanBufferBytes)) {
        // A peer's buffer could not take it whole; better no announcement
        // than a cut one.
        std::fprintf(stderr, "net: a LAN datagram of %u bytes is above %d and not sent\n", bytes, int(kLanBufferBytes));
        return;
    }
    // Send results are not checked: a lost datagram is not repeated, the
    // browsing station browses again.
    m_socket->Send(IP_PORT(m_settings.broadcast, m_settings.port), stream.GetData(), int(bytes));
}

bool NET_LAN_HELPER::StartBrowse(const LAN_BROWSE_REQUEST_REF& request, int64_t target)
{
    if (!m_socket || !request.Get())
        return false;
    m_request = request;
    NET_STREAM stream(-1);
    WriteHeader(stream, TYPE_REQUEST);
    Broadcast(stream);
    m_requestTime = GetTimeMs();
    // Copied, so GetFilters still answers after the browse has ended and m_request is cleared.
    m_filters = request->entries;
    m_target = target;
    return true;
}

void NET_LAN_HELPER::CancelBrowse()
{
    // Cleared before the hook runs, so IsBrowsing is already false inside it. The hook is called
    // even when no browse was running.
    m_request = nullptr;
    OnBrowseCancelled();
}

int NET_LAN_HELPER::Think()
{
    if (!m_socket)
        return 0;
    uint8_t buffer[kLanBufferBytes];
    IP_PORT from;
    int length = 0;
    // Bounded so that a flood cannot hold the frame.
    for (int pass = 0; pass < 256 && m_socket && m_socket->Receive(buffer, int(sizeof buffer), length, from) > 0;
         ++pass) {
        if (length > int(sizeof buffer)) {
            Drop(DROP_SHORT);   // cut by the buffer: not read at all
            continue;
        }
        HandleDatagram(from.address, buffer, length);
    }
    // The unsigned difference stays right when the clock wraps: from 0xFFFFFF00 to 0x00000100 is
    // 512 ms.
    if (m_request.Get() && uint32_t(GetTimeMs() - m_requestTime) >= uint32_t(kBrowseMs)) {
        // The local reference keeps the request alive for the hook. Clearing the member first lets
        // OnBrowseComplete start a new browse that is not wiped afterwards.
        LAN_BROWSE_REQUEST_REF request = m_request;
        m_request = nullptr;
        OnBrowseComplete(request, m_target);
    }
    return 0;
}

void NET_LAN_HELPER::HandleDatagram(uint32_t senderAddress, const uint8_t* data, int length)
{
    if (!data || length <= 8 || length > kLanBufferBytes) {
        Drop(DROP_SHORT);
        return;
    }
    NET_STREAM stream(data, uint32_t(length));
    uint32_t version = 0;
    uint32_t time = 0;
    uint32_t type = 0;
    stream.Read(version, 32);
    if (int32_t(version) != m_version) {
        Drop(DROP_VERSION);
        return;
    }
    stream.Read(time, 32);
    // Lengths 9 to 11 pass the size check above but cannot fill the third word, so they are turned
    // away here.
    if (!stream.Read(type, 32)) {
        Drop(DROP_SHORT);
        return;
    }
    if (type == uint32_t(TYPE_REQUEST)) {
        if (length != kRequestBytes) {
            Drop(DROP_REQUEST_SIZE);
            return;
        }
        AnnounceSessions();
        return;
    }
    if (type != uint32_t(TYPE_ANNOUNCEMENT)) {
        Drop(DROP_TYPE);
        return;
    }
    // The window is tested here too because Think drains the socket before it ends a browse; an
    // announcement handled at 4,100 ms would otherwise still be taken.
    if (!m_request.Get() || uint32_t(GetTimeMs() - m_requestTime) >= uint32_t(kBrowseMs)) {
        Drop(DROP_NOT_BROWSING);
        return;
    }
    uint32_t subtype = 0;
    if (!stream.Read(subtype, 32)) {
        Drop(DROP_SHORT);
        return;
    }
    bool accepted = false;
    if (subtype == uint32_t(SUBTYPE_SESSION))
        accepted = OnSessionInfo(senderAddress, stream);
    else if (subtype == uint32_t(SUBTYPE_PLAYER))
        accepted = OnPlayerInfo(senderAddress, stream);
    else {
        Drop(DROP_SUBTYPE);
        return;
    }
    // A reader may accept a block after reading past its end, so the overflow flag counts as a
    // refusal too. The reader has already run by now: the drop is counted, not undone.
    if (!accepted || stream.IsOverflow())
        Drop(DROP_BLOCK);
}

void NET_LAN_HELPER::AnnounceSessions()
{
    const int32_t sessions = GetAnnouncedSessionCount();
    for (int32_t session = 0; session < sessions; ++session)
        AnnounceSession(session);
}

void NET_LAN_HELPER::AnnounceSession(int32_t session)
{
    NET_STREAM stream(-1);
    WriteHeader(stream, TYPE_ANNOUNCEMENT);
    stream.Write(uint32_t(SUBTYPE_SESSION), 32);
    WriteSessionInfo(session, stream);
    Broadcast(stream);
    const int32_t players = GetAnnouncedPlayerCount(session);
    for (int32_t player = 0; player < players; ++player) {
        // Each player gets a datagram of its own, so a block too large to send costs that player
        // alone.
        NET_STREAM playerStream(-1);
        WriteHeader(playerStream, TYPE_ANNOUNCEMENT);
        playerStream.Write(uint32_t(SUBTYPE_PLAYER), 32);
        WritePlayerInfo(session, player, playerStream);
        Broadcast(playerStream);
    }
}

}   // namespace net
