/*
 * Moves datagrams for the process over one UDP socket. The calls need an order: Create, Init,
 * Open, then Send and Receive, with Release at the end. The constructor publishes the object in
 * gPhysImpl and starts the network layer, and the destructor undoes both. Receive first offers an
 * arriving datagram to PassNegotiation and hands the caller only what that leaves. Resolve goes
 * through m_resolutions with the installed resolver, and OnResolved brings the answers back to the
 * same table.
 */
#include "engine/net/net_physical_impl.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/os/os_net.h"

namespace net {

namespace {

// Set by the constructor and cleared by the destructor, so Create can succeed again after Release.
PHYSICAL_IMPL* gPhysImpl = nullptr;

// IP_PORT holds host order and the socket calls want network order: port 7777 (0x1E61) goes out as
// the bytes 1E 61.
sockaddr_in PhysImplToSockaddr(const IP_PORT& endpoint)
{
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_addr.s_addr = htonl(endpoint.address);
    out.sin_port = htons(endpoint.port);
    return out;
}

// A pending socket error counts as ready, so the sendto or recvfrom that follows collects it. A
// failed poll (-1) counts as not ready.
bool PhysImplPoll(int handle, short events)
{
    pollfd entry{};
    entry.fd = handle;
    entry.events = events;
    return poll(&entry, 1, 0) > 0 && (entry.revents & (events | POLLERR)) != 0;
}

}   // namespace

PHYSICAL_IMPL* PHYSICAL_IMPL::Create(const PHYSICAL_SETTINGS& settings)
{
    if (gPhysImpl != nullptr) {
        return nullptr;
    }
    return new PHYSICAL_IMPL(settings);
}

PHYSICAL_IMPL* PHYSICAL_IMPL::Get() { return gPhysImpl; }

PHYSICAL_IMPL::PHYSICAL_IMPL(const PHYSICAL_SETTINGS& settings) : m_settings(settings)
{
    gPhysImpl = this;
    osNetStartup();
    m_netStarted = true;
}

PHYSICAL_IMPL::~PHYSICAL_IMPL()
{
    if (m_handle != 0) {
        ::close(m_handle);
        m_handle = 0;
    }
    if (m_netStarted) {
        osNetShutdown();
    }
    if (gPhysImpl == this) {
        gPhysImpl = nullptr;
    }
}

// The pointer, and what Get returned before, is dead after this call.
void PHYSICAL_IMPL::Release() { delete this; }

bool PHYSICAL_IMPL::Init()
{
    if (m_initialised) {
        return true;
    }
    // m_initialised stays false here, so Init can be called again once the network layer is up.
    if (!osNetIsStarted()) {
        return false;
    }
    m_localAddress.Reset();
    if (m_settings.bindAddress != 0) {
        m_localAddress = IP_PORT(m_settings.bindAddress, m_settings.port);
    } else {
        // gethostname need not terminate a name it cuts short; one byte less than the buffer is
        // offered, so the last zero stays.
        std::vector<char> name(65536, '\0');
        if (gethostname(name.data(), name.size() - 1) == 0) {
            IP_PORT found;
            found.port = m_settings.port;
            // A host name with a colon or too long for a host part is not
            // looked up; the local address then stays unset.
            if (std::strchr(name.data(), ':') == nullptr && found.FromText(name.data()) && found.address != 0) {
                m_localAddress = IP_PORT(found.address, m_settings.port);
            }
        }
    }
    // A failed name lookup does not fail Init; only the local address stays unset.
    m_initialised = true;
    return true;
}

int PHYSICAL_IMPL::Open(const IP_PORT& local)
{
    if (!m_initialised) {
        return kPhysNotInitialised;
    }
    if (m_handle != 0) {
        return 0;
    }
    // Non-blocking from creation: even if poll's answer is stale by the time of the call, recvfrom
    // returns EAGAIN instead of waiting.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return errno;
    }
    if (fd == 0) {
        // Descriptor 0 means "no socket" here: move it.
        const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
        ::close(fd);
        if (moved < 0) {
            return errno;
        }
        fd = moved;
    }
    m_handle = fd;
    // Only the port comes from the argument; the address is the configured one.
    const sockaddr_in address = PhysImplToSockaddr(IP_PORT(m_settings.bindAddress, local.port));
    if (::bind(m_handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return errno;
    }
    sockaddr_in bound{};
    socklen_t boundSize = sizeof bound;
    if (getsockname(m_handle, reinterpret_cast<sockaddr*>(&bound), &boundSize) == 0) {
        m_localAddress.port = ntohs(bound.sin_port);
        if (m_settings.bindAddress != 0) {
            m_localAddress.address = m_settings.bindAddress;
        }
    }
    return 0;
}

int PHYSICAL_IMPL::Close()
{
    if (m_handle == 0) {
        return 0;
    }
    const int result = ::close(m_handle);
    // Cleared whatever close returned, so the destructor does not close the same descriptor number
    // again.
    m_handle = 0;
    return result == 0 ? 0 : errno;
}

int PHYSICAL_IMPL::MapSendError(int error)
{
    switch (error) {
    case EMFILE:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Where both names have one value, a second case label would not compile.
    case EWOULDBLOCK:
#endif
    case EINPROGRESS:
    case EALREADY:
    case ENOBUFS:
    case EHOSTUNREACH: return kPhysNetworkError;
    default: return error;
    }
}

// Differs from sending in the transient errors: EAGAIN here means nothing to read and gives 0,
// while in MapSendError it means the datagram did not go out and gives kPhysNetworkError.
int PHYSICAL_IMPL::MapReceiveError(int error)
{
    switch (error) {
    case EMFILE:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINPROGRESS:
    case EALREADY:
    case ENOBUFS:
    case EINTR: return 0;
    case EDESTADDRREQ:
    case EMSGSIZE:
    case EADDRNOTAVAIL:
    case ENETUNREACH:
    case ECONNRESET:
    case ECONNREFUSED:
    case ENOTCONN:
    case EHOSTDOWN:
    case EHOSTUNREACH: return kPhysNetworkError;
    default: return error;
    }
}

int PHYSICAL_IMPL::Send(const IP_PORT& to, const void* data, int length)
{
    if (length <= 0) {
        return length;
    }
    if (!m_initialised || m_handle == 0) {
        return kPhysNotInitialised;
    }
    if (!PhysImplPoll(m_handle, POLLOUT)) {
        return kPhysNotWritable;
    }
    const sockaddr_in address = PhysImplToSockaddr(to);
    if (::sendto(m_handle, data, size_t(length), 0, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
        return MapSendError(errno);
    }
    return 0;
}

int PHYSICAL_IMPL::Receive(void* buffer, int size, int& length, IP_PORT& from)
{
    if (!m_initialised || m_handle == 0) {
        return kPhysNotInitialised;
    }
    // Set before the early returns below, so result 0 with length 0 means there is nothing for the
    // caller.
    length = 0;
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    if (!PhysImplPoll(m_handle, POLLIN)) {
        return 0;
    }
    sockaddr_in sender{};
    socklen_t senderSize = sizeof sender;
    // MSG_TRUNC: the result is the datagram's real length, so one longer
    // than the buffer is noticed rather than read cut short.
    const ssize_t got =
        ::recvfrom(m_handle, buffer, size_t(size), MSG_TRUNC, reinterpret_cast<sockaddr*>(&sender), &senderSize);
    if (got < 0) {
        return MapReceiveError(errno);
    }
    // Filled in before the length check, so the sender is known even for a datagram that is too
    // long.
    from = IP_PORT(ntohl(sender.sin_addr.s_addr), ntohs(sender.sin_port));
    // With a 1400-byte buffer, a 1500-byte datagram gives got = 1500 and is refused.
    if (got > size) {
        return kPhysNetworkError;   // too long: this datagram is lost, the socket is fine
    }
    if (PassNegotiation(static_cast<const uint8_t*>(buffer), int(got), from)) {
        return 0;
    }
    length = int(got);
    return 0;
}

int PHYSICAL_IMPL::Resolve(const NET_ADDRESS& address, IP_PORT& out)
{
    return m_resolutions.Resolve(address, out, *this, m_resolver);
}

void PHYSICAL_IMPL::OnResolved(int state, const IP_PORT& result, int entry)
{
    m_resolutions.OnResolved(state, result, entry);
}

}   // namespace net
