// The station context: transport, manager and the station's identity.
#include "engine/net/net_station_context.h"

namespace net {

STATION_CONTEXT::STATION_CONTEXT(const PHYSICAL_SETTINGS& settings)
{
    // Null when the process already has its transport; Start then returns early and GetOpenResult
    // stays -1.
    m_transport = PHYSICAL_IMPL::Create(settings);
    Start(IP_PORT(settings.bindAddress, settings.port), settings.maxLinkRate);
}

STATION_CONTEXT::STATION_CONTEXT(PHYSICAL* transport, const IP_PORT& local, int maxLinkRate) : m_transport(transport)
{
    Start(local, maxLinkRate);
}

// Each step needs the one before it. The station's identity is made first, so GetStation is filled
// in even when the transport fails, while the manager is built only after Open gave 0.
void STATION_CONTEXT::Start(const IP_PORT& local, int maxLinkRate)
{
    m_station.id.Create();
    m_station.name = dsSTRING("localhost");
    if (m_transport == nullptr || !m_transport->Init()) {
        return;
    }
    m_openResult = m_transport->Open(local);
    if (m_openResult != 0) {
        return;
    }
    m_comm = std::make_unique<COMM_MGR>(*m_transport, m_station);
    m_comm->GetBandwidth().SetMaxRate(maxLinkRate);
    m_comm->GetBandwidth().Reset();
    m_transport->Attach(&m_comm->GetConnTable());
}

STATION_CONTEXT::~STATION_CONTEXT()
{
    // The manager was built on a reference to the transport, so it goes first.
    m_comm.reset();
    if (m_transport != nullptr) {
        m_transport->Release();
    }
}

IP_PORT STATION_CONTEXT::GetLocalAddress() const
{
    return m_transport != nullptr ? m_transport->GetLocalAddress() : IP_PORT();
}

}   // namespace net
