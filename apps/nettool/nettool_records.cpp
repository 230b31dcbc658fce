// nettool records: writes one record of each kind of the event domain,
// reads it back and prints one line per kind with the bits it took, e.g.
// "CLIENT_REF_MSG -1: 8 bits"; for DOMAIN_EVENT the bits of its increments
// alone ("DOMAIN_EVENT only-origin: 1 bit of increments"). Exit 1 when a
// record does not read back as written.
#include "apps/nettool/nettool_records.h"

#include <cstdio>
#include <functional>

#include "engine/ds/ds_startup.h"
#include "engine/mp/mp_event_domain_records.h"
#include "engine/mp/mp_packer_registry.h"

namespace {

const char* RecordsPlural(uint32_t bits) { return bits == 1 ? "bit" : "bits"; }

// Writes the record, reads it back; the bits written, or -1 when it does
// not read back equal.
template <class T>
long RecordsRoundTrip(const T& record, ds::BIT_STREAM& out)
{
    record.Write(out);
    ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
    T back;
    return back.Read(in) && back == record ? long(out.GetBitPos()) : -1;
}

template <class T>
bool RecordsLine(const char* label, const T& record)
{
    ds::BIT_STREAM out(256u);
    const long bits = RecordsRoundTrip(record, out);
    if (bits < 0) {
        std::fprintf(stderr, "records: %s does not read back\n", label);
        return false;
    }
    std::printf("%s: %ld %s\n", label, bits, RecordsPlural(uint32_t(bits)));
    return true;
}

}   // namespace

int NettoolRecords(int argc, char** argv)
{
    (void)argv;
    if (argc != 2) {
        std::fprintf(stderr, "usage: nettool records\n");
        return 2;
    }
    dsDataRuntimeInit();
    mp::PACKER_REGISTRY::Instance().Init();
    mpRegisterEventDomainRecords();

    bool ok = RecordsLine("CLIENT_REF_MSG -1", CLIENT_REF_MSG{-1});
    ok = RecordsLine("EXEC_ID_REF 40000", EXEC_ID_REF{40000}) && ok;
    ok = RecordsLine("MIGRATE_MSG", MIGRATE_MSG{0x3}) && ok;
    ok = RecordsLine("MIGRATION_STATE online", MIGRATION_STATE{1, 513}) && ok;
    ok = RecordsLine("CLIENT_ONLINE_STATE online", CLIENT_ONLINE_STATE{1, 0}) && ok;
    SYNC_START_MSG start;
    start.joinMask = 0x3;
    ok = RecordsLine("SYNC_START_MSG no exec ids", start) && ok;
    DOMAIN_MSG message;
    message.listenerId = 1;
    message.id = mpEventDomainIds().msgDomainMessage;
    message.data = dsDATA(7);
    ok = RecordsLine("DOMAIN_MSG int data", message) && ok;

    // The event's increments: its bits past the message and the sender.
    DOMAIN_EVENT event;
    static_cast<DOMAIN_MSG&>(event) = message;
    event.id = mpEventDomainIds().msgEvent;
    event.sender = 3;
    event.increments[3] = 1;
    ds::BIT_STREAM head(256u);
    static_cast<const DOMAIN_MSG&>(event).Write(head);
    ds::BIT_STREAM out(256u);
    const long bits = RecordsRoundTrip(event, out);
    if (bits < 0) {
        std::fprintf(stderr, "records: DOMAIN_EVENT does not read back\n");
        ok = false;
    } else {
        const uint32_t increments = uint32_t(bits) - head.GetBitPos() - 8;
        std::printf("DOMAIN_EVENT only-origin: %u %s of increments\n", increments, RecordsPlural(increments));
    }
    ok = RecordsLine("HOST_REQ", HOST_REQ{1}) && ok;
    return ok ? 0 : 1;
}
