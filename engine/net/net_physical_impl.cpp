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

PHYSICAL_IMPL* g_physImpl = nullptr;

sockaddr_in PhysImplToSockaddr(const IP_PORT& endpoint)
{
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_addr.s_addr = htonl(endpoint.address);
    out.sin_port = htons(endpoint.port);
    return out;
}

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
    if (g_physImpl != nullptr) {
        return nullptr;
    }
    return new PHYSICAL_IMPL(settings);
}

PHYSICAL_IMPL* PHYSICAL_IMPL::Get() { return g_physImpl; }

PHYSICAL_IMPL::PHYSICAL_IMPL(const PHYSICAL_SETTINGS& settings) : settings(settings)
{
    g_physImpl = this;
    osNetStartup();
    netStarted = true;
}

PHYSICAL_IMPL::~PHYSICAL_IMPL()
{
    if (handle != 0) {
        ::close(handle);
        handle = 0;
    }
    if (netStarted) {
        osNetShutdown();
    }
    if (g_physImpl == this) {
        g_physImpl = nullptr;
    }
}

void PHYSICAL_IMPL::Release() { delete this; }

bool PHYSICAL_IMPL::Init()
{
    if (initialised) {
        return true;
    }
    if (!osNetIsStarted()) {
        return false;
    }
    localAddress.Reset();
    if (settings.bindAddress != 0) {
        localAddress = IP_PORT(settings.bindAddress, settings.port);
    } else {
        std::vector<char> name(65536, '\0');
        if (gethostname(name.data(), name.size() - 1) == 0) {
            IP_PORT found;
            found.port = settings.port;
            // A host name with a colon or too long for a host part is not
            // looked up; the local address then stays unset.
            if (std::strchr(name.data(), ':') == nullptr && found.FromText(name.data()) && found.address != 0) {
                localAddress = IP_PORT(found.address, settings.port);
            }
        }
    }
    initialised = true;
    return true;
}

int PHYSICAL_IMPL::Open(const IP_PORT& local)
{
    if (!initialised) {
        return kPhysNotInitialised;
    }
    if (handle != 0) {
        return 0;
    }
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
    handle = fd;
    const sockaddr_in address = PhysImplToSockaddr(IP_PORT(settings.bindAddress, local.port));
    if (::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return errno;
    }
    sockaddr_in bound{};
    socklen_t boundSize = sizeof bound;
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&bound), &boundSize) == 0) {
        localAddress.port = ntohs(bound.sin_port);
        if (settings.bindAddress != 0) {
            localAddress.address = settings.bindAddress;
        }
    }
    return 0;
}

int PHYSICAL_IMPL::Close()
{
    if (handle == 0) {
        return 0;
    }
    const int result = ::close(handle);
    handle = 0;
    return result == 0 ? 0 : errno;
}

int PHYSICAL_IMPL::MapSendError(int error)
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
    case EHOSTUNREACH: return kPhysNetworkError;
    default: return error;
    }
}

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
    if (!initialised || handle == 0) {
        return kPhysNotInitialised;
    }
    if (!PhysImplPoll(handle, POLLOUT)) {
        return kPhysNotWritable;
    }
    const sockaddr_in address = PhysImplToSockaddr(to);
    if (::sendto(handle, data, size_t(length), 0, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
        return MapSendError(errno);
    }
    return 0;
}

int PHYSICAL_IMPL::Receive(void* buffer, int size, int& length, IP_PORT& from)
{
    if (!initialised || handle == 0) {
        return kPhysNotInitialised;
    }
    length = 0;
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    if (!PhysImplPoll(handle, POLLIN)) {
        return 0;
    }
    sockaddr_in sender{};
    socklen_t senderSize = sizeof sender;
    // MSG_TRUNC: the result is the datagram's real length, so one longer
    // than the buffer is noticed rather than read cut short.
    const ssize_t got =
        ::recvfrom(handle, buffer, size_t(size), MSG_TRUNC, reinterpret_cast<sockaddr*>(&sender), &senderSize);
    if (got < 0) {
        return MapReceiveError(errno);
    }
    from = IP_PORT(ntohl(sender.sin_addr.s_addr), ntohs(sender.sin_port));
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
    return resolutions.Resolve(address, out, *this, resolver);
}

void PHYSICAL_IMPL::OnResolved(int state, const IP_PORT& result, int entry)
{
    resolutions.OnResolved(state, result, entry);
}

}   // namespace net
