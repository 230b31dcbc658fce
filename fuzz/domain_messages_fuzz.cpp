// Fuzz target for the event domain's receive. A domain of client 1 in a
// session of clients 0-3 (0 its host) is brought into one of its states,
// then takes a sequence of messages; whatever arrives, the domain must not
// read or write outside its tables, must keep its positions inside its
// arrays, and must run its received events without fault.
//
// Input layout: byte 0 picks the state (none, host, joining, host lost,
// synced). Then, per message: the sender byte (any value, so indices of 32
// and above and unconnected ones arrive), a byte picking the message id
// (one of the domain's fourteen, or an unknown one), a byte whose low bit
// says how the payload is read (0: the message's own record read from the
// bytes, 1: any carried value with its type index) and a length byte,
// then that many record bytes (fewer when the input ends).
//
// Listener 1 stands where a session's script sync object is: it reads the
// parameter lists that reach it in their byte form (SYNC_SCRIPT_PARAMS),
// as the sync object does before it creates an entity or calls its script.
// The seeds (fuzz/domain_messages_seeds) address it: creation requests,
// good and bad, and messages no script function has.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/ds/ds_startup.h"
#include "engine/mp/gs_mp_event_domain.h"
#include "engine/mp/mp_event_domain_records.h"
#include "engine/mp/mp_message_data.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_record_type.h"
#include "engine/mp/mp_typed_value.h"
#include "engine/mp/mp_world_sync.h"
#include "fuzz/fuzz_check.h"

namespace {

using tvxfuzz::Check;

class FUZZ_DOMAIN final : public mpMANAGED_EVENT_DOMAIN {
public:
    void Send(const uint64_t* mask, dsSTRID, const dsDATA*) override { Check(mask != nullptr); }
    int32_t GetLocalClient() const override { return 1; }
};

class FUZZ_LISTENER final : public mpDOMAIN_LISTENER {
public:
    explicit FUZZ_LISTENER(mpEVENT_DOMAIN& domain) : domain(domain) {}
    void OnMessage(int32_t, dsSTRID, const dsDATA*) override
    {
        // A listener that answers with events and messages of its own.
        if (++calls % 7 == 0)
            domain.IssueEvent(0, dsSTRID("fuzzEcho"), nullptr);
        if (calls % 11 == 0)
            domain.SendToClient(1, 0, dsSTRID("fuzzSelf"), nullptr);
    }
    mpEVENT_DOMAIN& domain;
    int32_t calls = 0;
};

// The script sync object's side: a parameter list in its byte form is
// read whole or not at all, and its entries are read as texts and ints.
class FUZZ_SCRIPT_LISTENER final : public mpDOMAIN_LISTENER {
public:
    // Any id may arrive, a null one too: the sync object calls nothing then.
    void OnMessage(int32_t, dsSTRID, const dsDATA* data) override
    {
        const auto* record =
            data ? ds_data::dsDATA_TYPE_IMPL<mpRECORD<mpSYNC_SCRIPT_PARAMS>>::RecordOf(*data) : nullptr;
        if (!record || record->bytes.empty())
            return;
        dsVECTOR_PARAM_LIST list;
        if (!dsReadParamListBytes(record->bytes.data(), uint32_t(record->bytes.size()), list))
            return;
        for (int32_t i = 0; i < list.Count(); ++i) {
            const dsPARAM& entry = list.Items()[i];
            dsSTRING text;
            entry.value.GetString(text, 0);
            (void)entry.value.AsInt();
        }
    }
};

template <class T>
dsDATA FuzzRecord(ds::BIT_STREAM& in)
{
    T record;
    dsDATA data;
    if (record.Read(in))
        data.AssignTyped(&mpRecordType<T>(), &record);
    return data;
}

dsDATA FuzzOwnRecord(int pick, ds::BIT_STREAM& in)
{
    switch (pick) {
    case 0:
    case 1:
    case 3: return FuzzRecord<DOMAIN_MSG>(in);
    case 2: return FuzzRecord<DOMAIN_EVENT>(in);
    case 5:
    case 10:
    case 11:
    case 12: return FuzzRecord<EXEC_ID_REF>(in);
    case 8: return FuzzRecord<SYNC_START_MSG>(in);
    default: return FuzzRecord<CLIENT_REF_MSG>(in);
    }
}

void FuzzBringTo(FUZZ_DOMAIN& domain, int state)
{
    const mpEVENT_DOMAIN_IDS& ids = mpEventDomainIds();
    const uint64_t connected = 0xF;
    const CLIENT_REF_MSG host0{0};
    dsDATA assign;
    assign.AssignTyped(&mpRecordType<CLIENT_REF_MSG>(), &host0);
    switch (state) {
    case 1: {
        // As coordinator: every other machine reports online, and this
        // one, online itself, hosts.
        domain.OnStart(1, &connected);
        domain.Start();
        const CLIENT_ONLINE_STATE online{1, -1};
        dsDATA payload;
        payload.AssignTyped(&mpRecordType<CLIENT_ONLINE_STATE>(), &online);
        for (int32_t c : {0, 2, 3})
            domain.OnMessage(c, ids.msgClientState, &payload);
        break;
    }
    case 2:
        domain.OnStart(0, &connected);
        domain.Start();
        domain.OnMessage(0, ids.msgAssignHost, &assign);
        break;
    case 3:
    case 4: {
        domain.OnStart(0, &connected);
        domain.Start();
        domain.OnMessage(0, ids.msgAssignHost, &assign);
        const EXEC_ID_REF init{65535};
        dsDATA payload;
        payload.AssignTyped(&mpRecordType<EXEC_ID_REF>(), &init);
        domain.OnMessage(0, ids.msgHostInitNotification, &payload);
        SYNC_START_MSG start;
        start.joinMask = 1;
        start.execIds.Push(65535);
        start.eventExecId = 65535;
        payload.AssignTyped(&mpRecordType<SYNC_START_MSG>(), &start);
        domain.OnMessage(0, ids.msgClientFinishSync, &payload);
        if (state == 3)
            domain.OnClientLeft(0);
        break;
    }
    default: break;
    }
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        dsDataRuntimeInit();
        mp::PACKER_REGISTRY::Instance().Init();
        mpRegisterEventDomainRecords();
        // Numbered after the domain's records, as the seeds were written.
        mpRecordType<mpSYNC_SCRIPT_PARAMS>();
        return true;
    }();
    (void)ready;
    if (size == 0)
        return 0;
    const mpEVENT_DOMAIN_IDS& ids = mpEventDomainIds();
    const dsSTRID messages[16] = {
        ids.msgEventReqMessage,        ids.msgHostMessage,          ids.msgEvent,          ids.msgDomainMessage,
        ids.msgClientInitNotification, ids.msgHostInitNotification, ids.msgSyncRequest,    ids.msgClientStartSync,
        ids.msgClientFinishSync,       ids.msgClientReady,          ids.msgMigrateJoin,    ids.msgClientExecRelease,
        ids.msgHostExecRelease,        ids.msgClientStopSync,       ids.msgMigrateRestart, dsSTRID("fuzzUnknown")};
    FUZZ_DOMAIN domain;
    FUZZ_LISTENER listener(domain);
    domain.AddListener(&listener);
    FUZZ_SCRIPT_LISTENER script;
    domain.AddListener(&script);
    FuzzBringTo(domain, data[0] % 5);
    size_t at = 1;
    int steps = 0;
    while (at + 4 <= size && steps++ < 256) {
        const int32_t sender = int32_t(int8_t(data[at]));
        const int pick = data[at + 1] % 16;
        const bool anyValue = (data[at + 2] & 1) != 0;
        size_t length = data[at + 3];
        at += 4;
        if (length > size - at)
            length = size - at;
        // An exact heap copy, so a read past the record's bytes is seen.
        std::vector<uint8_t> bytes(data + at, data + at + length);
        at += length;
        ds::BIT_STREAM in(bytes.data(), uint32_t(bytes.size()));
        dsDATA payload;
        if (anyValue) {
            if (!mpReadMessageData(in, payload))
                payload = dsDATA();
        } else {
            payload = FuzzOwnRecord(pick, in);
        }
        domain.OnMessage(sender, messages[pick], payload.IsEmpty() ? nullptr : &payload);
        if (data[at - 1] & 1) {
            domain.SetRunPermitted(true);
            domain.RunReceivedEvents();
            domain.SetRunPermitted(false);
        }
        Check(domain.GetUnexecutedCount() >= 0);
        Check(size_t(domain.GetUnexecutedCount()) <= domain.GetReceivedEvents().size());
    }
    domain.Stop();
    return 0;
}
