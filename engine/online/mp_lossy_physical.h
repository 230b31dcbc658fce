// mpLOSSY_PHYSICAL: a transport that drops a seeded share of the datagrams
// it sends and passes everything else to the transport it wraps. The game
// uses it for "Multiplayer.LinkLoss" (both ends drop their own sends, so
// each direction of a link loses that share) and nettool for --loss.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/net/net_physical.h"

class mpLOSSY_PHYSICAL final : public net::PHYSICAL {
public:
    // Owns `inner` (released with this one); `lossPercent` is clamped to 0-100.
    mpLOSSY_PHYSICAL(net::PHYSICAL* inner, int lossPercent, uint32_t seed);
    mpLOSSY_PHYSICAL(const mpLOSSY_PHYSICAL&) = delete;
    mpLOSSY_PHYSICAL& operator=(const mpLOSSY_PHYSICAL&) = delete;

    bool Init() override { return m_inner->Init(); }
    // Releases the wrapped transport and deletes this one.
    void Release() override;
    void Attach(void* owner) override { m_inner->Attach(owner); }
    void SetResolver(net::RESOLVE_IFACE* resolver) override { m_inner->SetResolver(resolver); }
    net::RESOLVE_IFACE* GetResolver() const override { return m_inner->GetResolver(); }
    int Open(const net::IP_PORT& local) override { return m_inner->Open(local); }
    int Close() override { return m_inner->Close(); }
    bool IsOpen() const override { return m_inner->IsOpen(); }
    // A dropped datagram counts as sent.
    int Send(const net::IP_PORT& to, const void* data, int length) override;
    int Receive(void* buffer, int size, int& length, net::IP_PORT& from) override
    {
        return m_inner->Receive(buffer, size, length, from);
    }
    void EndReceivePass() override { m_inner->EndReceivePass(); }
    net::IP_PORT GetLocalAddress() const override { return m_inner->GetLocalAddress(); }
    int GetSocket() const override { return m_inner->GetSocket(); }
    int Resolve(const net::NET_ADDRESS& address, net::IP_PORT& out) override { return m_inner->Resolve(address, out); }
    int MakeAddress(const net::IP_PORT& endpoint, net::NET_ADDRESS& out) override
    {
        return m_inner->MakeAddress(endpoint, out);
    }
    void OnResolved(int state, const net::IP_PORT& result, int entry) override
    {
        m_inner->OnResolved(state, result, entry);
    }

    // Datagrams dropped so far.
    uint32_t GetLost() const { return m_lost; }
    // Changes the share dropped from the next send on (clamped to 0-100).
    void SetLoss(int lossPercent);

private:
    ~mpLOSSY_PHYSICAL() override = default;

    net::PHYSICAL* m_inner;
    int m_loss;
    uint32_t m_random;
    uint32_t m_lost = 0;
};
