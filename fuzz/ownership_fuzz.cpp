// Fuzz target for the ownership policies: bytes become the six dispatcher
// messages and the three stream events of an ownership manager with two
// units, on an arbiter and on a client of both network policies, mixed
// with the machine's own calls. Whatever arrives, every unit keeps a state
// of the table, a holder of 0-31 or none, a counter of 0 up to the largest
// a message may carry, and a unit this machine holds names this machine.
//
// Input layout, repeated: a byte whose low 4 bits pick the message (0-5
// the dispatcher messages, 6-8 the events, 9-11 a request, force or release
// of unit bit 4, 12 a client leaving), a sender byte, then the record as
// the wire carries it (client byte, unit and counter through their
// packers). Each step reads from a heap copy of exactly the bytes left, so
// the address sanitizer sees any read past them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/ds/ds_startup.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mpactor/prop_ownership_mng.h"
#include "fuzz/fuzz_check.h"

namespace {

using tvxfuzz::Check;

class FUZZ_OWNERSHIP_SITE final : public propOWNERSHIP_SITE {
public:
    FUZZ_OWNERSHIP_SITE(int32_t local, int32_t arbiter) : m_local(local), m_arbiter(arbiter)
    {
        m_units.FindOrAdd(dsSTRID("seat"));
        m_units.FindOrAdd(dsSTRID("lever"));
    }
    mpOWNERSHIP_UNITS& GetUnits() override { return m_units; }
    int32_t GetLocalClient() const override { return m_local; }
    bool IsArbiterHere() const override { return m_local == m_arbiter; }
    int32_t GetArbiterClient() const override { return m_arbiter; }
    void IssueEvent(propOWNERSHIP_EVENT, const MP_DATA_OWNERSHIP_UNIT& record) override { Sent(record); }
    void SendToOthers(propOWNERSHIP_MSG, const MP_DATA_OWNERSHIP_UNIT& record) override { Sent(record); }
    void SendToClient(int32_t client, propOWNERSHIP_MSG, const MP_DATA_OWNERSHIP_UNIT& record) override
    {
        Check(client >= 0 && client < 32);
        Sent(record);
    }
    void OnUnitGranted(int32_t index) override { Told(index); }
    void OnUnitDenied(int32_t index) override { Told(index); }
    void OnUnitRequested(int32_t index) override { Told(index); }
    void OnUnitReleased(int32_t index) override { Told(index); }

    void CheckUnits() const
    {
        Check(m_units.Count() == 2);
        for (int32_t i = 0; i < m_units.Count(); ++i) {
            const mpOWNERSHIP_UNITS::UNIT& unit = m_units.Get(i);
            Check(unit.state >= OS_AVAILABLE && unit.state <= PENDING_RELEASE);
            Check(unit.owner >= -1 && unit.owner < 32);
            Check(unit.opId >= 0 && unit.opId <= propOWNERSHIP_OPID_MAX);
            if (unit.state == OS_GRANTED || unit.state == OS_PENDING)
                Check(unit.owner == m_local);
            if (unit.state == OS_AVAILABLE)
                Check(unit.owner == -1);
        }
    }

private:
    void Sent(const MP_DATA_OWNERSHIP_UNIT& record) const
    {
        Check(record.idxUnit >= 0 && record.idxUnit < m_units.Count());
        Check(record.client >= 0 && record.client < 32);
        Check(record.opId >= 0 && record.opId <= propOWNERSHIP_OPID_MAX);
    }
    void Told(int32_t index) const { Check(index >= 0 && index < m_units.Count()); }

    mpOWNERSHIP_UNITS m_units;
    int32_t m_local;
    int32_t m_arbiter;
};

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        dsDataRuntimeInit();
        mp::PACKER_REGISTRY::Instance().Init();
        return true;
    }();
    (void)ready;
    FUZZ_OWNERSHIP_SITE sites[] = {{0, 0}, {1, 0}, {0, 0}, {1, 0}};
    std::unique_ptr<propOWNERSHIP_POLICY> policies[] = {
        propMakeOwnershipPolicy(propOWNERSHIP_POLICY_KIND::ARBITRATED, sites[0]),
        propMakeOwnershipPolicy(propOWNERSHIP_POLICY_KIND::ARBITRATED, sites[1]),
        propMakeOwnershipPolicy(propOWNERSHIP_POLICY_KIND::MANAGED, sites[2]),
        propMakeOwnershipPolicy(propOWNERSHIP_POLICY_KIND::MANAGED, sites[3]),
    };
    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t pick = data[at];
        const int32_t sender = int8_t(data[at + 1]);
        at += 2;
        const size_t left = size - at;
        uint8_t* bytes = left ? static_cast<uint8_t*>(std::malloc(left)) : nullptr;
        if (bytes)
            std::memcpy(bytes, data + at, left);
        ds::BIT_STREAM in(bytes, uint32_t(left));
        MP_DATA_OWNERSHIP_UNIT record;
        const bool read = (pick & 0x0F) < 9 && record.Read(in);
        if (read)
            at += in.GetByteSize();
        std::free(bytes);
        const int32_t kind = pick & 0x0F;
        const int32_t unit = (pick >> 4) & 1;
        for (size_t i = 0; i < 4; ++i) {
            propOWNERSHIP_POLICY& policy = *policies[i];
            if (kind < 6 && read)
                policy.Receive(propOWNERSHIP_MSG(propOWNERSHIP_MSG_REQUEST + kind), sender, record);
            else if (kind < 9 && read)
                policy.ReceiveEvent(propOWNERSHIP_EVENT(kind - 6), sender, record);
            else if (kind == 9)
                Check(policy.Request(unit) <= PENDING_RELEASE);
            else if (kind == 10)
                Check(policy.Force(unit) == OS_GRANTED);
            else if (kind == 11)
                Check(policy.Release(unit) <= PENDING_RELEASE);
            else if (kind == 12)
                policy.ClientLeft(sender);
            sites[i].CheckUnits();
        }
        if (!read && kind < 9)
            break;
    }
    return 0;
}
