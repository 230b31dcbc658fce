// The LAN helper's sockets: its own UDP pair over POSIX sockets, and an
// adapter over any transport (the in-memory network of the tests).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/net/net_lan_helper.h"
#include "engine/net/net_physical.h"
#include "engine/os/os_net.h"

namespace net {

namespace {

sockaddr_in LanSocketAddress(uint32_t address, uint16_t port)
{
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_addr.s_addr = htonl(address);
    out.sin_port = htons(port);
    return out;
}

// One descriptor, non-blocking, with SO_BROADCAST and SO_REUSEADDR, bound
// to address:port; -1 after saying why on stderr.
int LanSocketBind(uint32_t address, uint16_t port)
{
    const int handle = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (handle < 0) {
        std::fprintf(stderr, "net: no LAN socket: %s\n", std::strerror(errno));
        return -1;
    }
    const int on = 1;
    ::setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(handle, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    ::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL, 0) | O_NONBLOCK);
    const sockaddr_in local = LanSocketAddress(address, port);
    if (::bind(handle, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        std::fprintf(stderr, "net: cannot bind the LAN socket to %s: %s\n", IP_PORT(address, port).ToText(),
                     std::strerror(errno));
        ::close(handle);
        return -1;
    }
    return handle;
}

// Receives on 0.0.0.0:port, sends from bindAddress (any port), so that a
// browse on one machine reaches every station listening on the port and
// each station's datagrams name its own address as the sender.
class LAN_UDP_SOCKET : public LAN_SOCKET {
public:
    LAN_UDP_SOCKET() { osNetStartup(); }
    ~LAN_UDP_SOCKET() override
    {
        Close();
        osNetShutdown();
    }

    bool Open(const LAN_SETTINGS& settings) override
    {
        Close();
        m_receive = LanSocketBind(0, settings.port);
        if (m_receive < 0)
            return false;
        m_send = LanSocketBind(settings.bindAddress, 0);
        if (m_send < 0) {
            Close();
            return false;
        }
        return true;
    }

    void Close() override
    {
        if (m_receive >= 0)
            ::close(m_receive);
        if (m_send >= 0)
            ::close(m_send);
        m_receive = -1;
        m_send = -1;
    }

    void Send(const IP_PORT& to, const void* data, int length) override
    {
        if (m_send < 0 || length <= 0)
            return;
        const sockaddr_in target = LanSocketAddress(to.address, to.port);
        (void)::sendto(m_send, data, size_t(length), 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    }

    int Receive(void* buffer, int size, int& length, IP_PORT& from) override
    {
        length = 0;
        if (m_receive < 0 || !buffer || size <= 0)
            return 0;
        pollfd entry{};
        entry.fd = m_receive;
        entry.events = POLLIN;
        if (::poll(&entry, 1, 0) <= 0 || (entry.revents & POLLIN) == 0)
            return 0;
        sockaddr_in sender{};
        socklen_t senderSize = sizeof sender;
        // MSG_TRUNC: a datagram longer than the buffer reports its length.
        const ssize_t got =
            ::recvfrom(m_receive, buffer, size_t(size), MSG_TRUNC, reinterpret_cast<sockaddr*>(&sender), &senderSize);
        if (got < 0)
            return 0;
        from = IP_PORT(ntohl(sender.sin_addr.s_addr), ntohs(sender.sin_port));
        length = int(got);
        return 1;
    }

private:
    int m_receive = -1;
    int m_send = -1;
};

class LAN_PHYSICAL_SOCKET : public LAN_SOCKET {
public:
    explicit LAN_PHYSICAL_SOCKET(PHYSICAL& transport) : m_transport(&transport) {}

    bool Open(const LAN_SETTINGS& settings) override
    {
        if (!m_transport->Init())
            return false;
        return m_transport->Open(IP_PORT(settings.bindAddress, settings.port)) == 0;
    }
    void Close() override { m_transport->Close(); }
    void Send(const IP_PORT& to, const void* data, int length) override { m_transport->Send(to, data, length); }
    int Receive(void* buffer, int size, int& length, IP_PORT& from) override
    {
        length = 0;
        const int result = m_transport->Receive(buffer, size, length, from);
        if (result == kPhysNetworkError) {
            length = size + 1;   // one lost for its length
            return 1;
        }
        return result == 0 && length > 0 ? 1 : 0;
    }

private:
    PHYSICAL* m_transport;
};

}   // namespace

std::unique_ptr<LAN_SOCKET> CreateLanUdpSocket() { return std::make_unique<LAN_UDP_SOCKET>(); }

std::unique_ptr<LAN_SOCKET> CreateLanSocketOver(PHYSICAL& transport)
{
    return std::make_unique<LAN_PHYSICAL_SOCKET>(transport);
}

}   // namespace net
