// Fuzz target for the relay's datagram reader: a joined member (slot 1,
// host migration on) of a three-member session takes the input as a
// datagram that arrived on the host's link, so that the host's joining,
// excommunication and election messages reach their handlers; it runs its
// queues and builds datagrams for both links. Nothing may crash, no origin
// may keep more than the relay's bound, and every event raised names a
// slot of the session. One type above the relay's own is registered, so
// that messages of a known type are read by their length and resolved from
// their own bits, beside those of types not known here.
#include <cstdint>

#include "engine/mp/mp_event_domain_records.h"
#include "engine/mp/mp_record_type.h"
#include "engine/mp/net_relay.h"
#include "fuzz/fuzz_check.h"

namespace {

class RELAY_FUZZ_TRANSPORT final : public net::RELAY_TRANSPORT {
public:
    int NextSend(uint8_t& sequence) override
    {
        if (m_next > 1)
            return -1;
        sequence = m_sequence++;
        return m_next++;
    }
    int DatagramRoom(int) const override { return 1400; }
    int WindowRoom(int) const override { return 1400; }
    void SendDatagram(int, uint8_t, const ds::BIT_STREAM& datagram) override
    {
        tvxfuzz::Check(datagram.IsValid() && !datagram.IsOverflow());
    }
    void CloseLink(int, const char*) override {}
    void NewRound() { m_next = 0; }

private:
    int m_next = 0;
    uint8_t m_sequence = 0;
};

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Id 21, the first after the relay's own; kind 2 so that its mask is read too.
    static const int32_t kKnownType = net::AddMessageType(2, &mpRecordType<EXEC_ID_REF>(), "RelayFuzz:Number");
    tvxfuzz::Check(kKnownType == net::RELAY_END_MESSAGE + 1);
    RELAY_FUZZ_TRANSPORT transport;
    const uint8_t self[16] = {1};
    const uint8_t first[16] = {2};
    const uint8_t second[16] = {3};
    net::RELAY relay(transport, self);
    relay.Start(1, 0);
    relay.SetHostMigration(true);
    tvxfuzz::Check(relay.AttachLink(0, 0, first) == 1);
    tvxfuzz::Check(relay.AttachLink(1, 2, second) == 2);
    net::NET_STREAM stream(data, uint32_t(size));
    relay.Receive(0, stream);
    relay.Update();
    for (int round = 0; round < 2; ++round) {
        transport.NewRound();
        while (relay.OpenNextDatagram() >= 0)
            relay.FlushDatagram();
        relay.OnDelivered(0, uint8_t(round));
        relay.OnLost(1, uint8_t(round));
        relay.Update();
    }
    for (int32_t i = 0; i < relay.GetClientCount(); ++i)
        tvxfuzz::Check(relay.GetClient(i)->queue.Count() <= net::kRelayMaxKept);
    while (net::RELAY_EVENT_REF event = relay.PopEvent())
        tvxfuzz::Check(event->kind == net::kRelayEventStopped ? event->slot == -1
                       : event->kind == net::kRelayEventJoinFailed
                           ? event->slot >= -1 && event->slot < net::kRelayMaxSlots
                           : event->slot >= 0 && event->slot < net::kRelayMaxSlots);
    return 0;
}
