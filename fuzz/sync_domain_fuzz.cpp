// Fuzz target for the sync domain's receive: bytes as received
// "DOMAIN_MESSAGE" packages into the event domain of client 1 in a session
// of clients 0-3, brought first into one migration state. Whatever
// arrives, the package reader must stay inside its bytes and leave no
// structure open, and the domain must keep its masks and positions sound.
//
// Input layout: byte 0 picks the state (0 none, 1 follower of coordinator
// 0, 2 coordinator collecting, 3 coordinator hosting, 4 follower
// synchronised with host 0, 5 coordinator migrating after host 0 left).
// Then, per package: the sender byte (any value) and a length byte, then
// that many package bytes (fewer when the input ends).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/ds/ds_startup.h"
#include "engine/mp/gs_mp_event_domain.h"
#include "engine/mp/mp_event_domain_records.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_record_type.h"
#include "engine/mp/mp_sync_domain.h"
#include "fuzz/fuzz_check.h"

namespace {

using tvxfuzz::Check;

class SYNCDOM_FUZZ_DOMAIN final : public mpMANAGED_EVENT_DOMAIN {
public:
    void Send(const uint64_t* mask, dsSTRID, const dsDATA*) override { Check(mask != nullptr); }
    int32_t GetLocalClient() const override { return 1; }
};

template <class T>
dsDATA SyncdomFuzzRecord(const T& record)
{
    dsDATA data;
    data.AssignTyped(&mpRecordType<T>(), &record);
    return data;
}

void SyncdomFuzzBringTo(SYNCDOM_FUZZ_DOMAIN& domain, int state)
{
    const mpEVENT_DOMAIN_IDS& ids = mpEventDomainIds();
    const uint64_t connected = 0xF;
    const dsDATA online = SyncdomFuzzRecord(CLIENT_ONLINE_STATE{1, -1});
    const dsDATA synced = SyncdomFuzzRecord(CLIENT_ONLINE_STATE{2, 0});
    switch (state) {
    case 1: domain.OnStart(0, &connected); break;
    case 2:
        domain.OnStart(1, &connected);
        domain.Start();
        break;
    case 3:
        domain.OnStart(1, &connected);
        domain.Start();
        for (int32_t c : {0, 2, 3})
            domain.OnMessage(c, ids.msgClientState, &online);
        break;
    case 4: {
        domain.OnStart(0, &connected);
        domain.Start();
        const dsDATA assign = SyncdomFuzzRecord(CLIENT_REF_MSG{0});
        domain.OnMessage(0, ids.msgAssignHost, &assign);
        const dsDATA init = SyncdomFuzzRecord(EXEC_ID_REF{65535});
        domain.OnMessage(0, ids.msgHostInitNotification, &init);
        SYNC_START_MSG start;
        start.joinMask = 3;
        start.execIds.Push(65535);
        start.execIds.Push(65535);
        start.eventExecId = 65535;
        const dsDATA snapshot = SyncdomFuzzRecord(start);
        domain.OnMessage(0, ids.msgClientFinishSync, &snapshot);
        break;
    }
    case 5:
        domain.OnStart(1, &connected);
        for (int32_t c : {0, 2, 3})
            domain.OnMessage(c, ids.msgClientState, &synced);
        domain.OnClientLeft(0);
        break;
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
        mpRecordType<MSG_PACKAGE>();
        return true;
    }();
    (void)ready;
    if (size == 0)
        return 0;
    SYNCDOM_FUZZ_DOMAIN domain;
    mpDOMAIN_LISTENER listener;
    domain.AddListener(&listener);
    SyncdomFuzzBringTo(domain, data[0] % 6);
    size_t at = 1;
    int steps = 0;
    while (at + 2 <= size && steps++ < 256) {
        const int32_t sender = int32_t(int8_t(data[at]));
        size_t length = data[at + 1];
        at += 2;
        if (length > size - at)
            length = size - at;
        // An exact heap copy, so a read past the package's bytes is seen.
        std::vector<uint8_t> bytes(data + at, data + at + length);
        at += length;
        ds::BIT_STREAM in(bytes.data(), uint32_t(bytes.size()));
        MSG_PACKAGE package;
        const bool ok = package.Read(in);
        Check(mp::PACKER_REGISTRY::GetReadDepth() == 0);
        if (!ok) {
            Check(package.data.IsEmpty());
            continue;
        }
        domain.OnMessage(sender, package.id, package.data.IsEmpty() ? nullptr : &package.data);
        domain.SetRunPermitted(true);
        domain.RunReceivedEvents();
        domain.SetRunPermitted(false);
        Check(domain.GetUnexecutedCount() >= 0);
        Check(size_t(domain.GetUnexecutedCount()) <= domain.GetReceivedEvents().size());
        Check((domain.GetMigrationReportedMask() & ~uint64_t(0xFFFFFFFF)) == 0);
        Check(domain.GetMigrationState() >= 0 && domain.GetMigrationState() <= 5);
    }
    domain.Stop();
    return 0;
}
