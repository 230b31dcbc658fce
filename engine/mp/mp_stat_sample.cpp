#include "engine/mp/mp_stat_sample.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/mp/ds_statistics.h"
#include "engine/mp/mp_event_domain_records.h"
#include "engine/mp/mp_packer_file.h"
#include "engine/mp/mp_packer_registry.h"

namespace mp {

namespace {

// A skewed pick from 0..n-1: small values are the common ones, as in play.
int32_t DemoSkewed(std::mt19937& random, int32_t n)
{
    std::geometric_distribution<int32_t> pick(0.45);
    const int32_t v = pick(random);
    return v < n ? v : int32_t(random() % uint32_t(n));
}

dsSTRID DemoMessageId(int32_t i)
{
    const mpEVENT_DOMAIN_IDS& ids = mpEventDomainIds();
    const dsSTRID table[] = {ids.msgDomainMessage, ids.msgHostMessage, ids.msgClientReady, ids.msgClientState,
                             ids.msgEventReqMessage, ids.msgClientExecRelease, ids.msgHostExecRelease,
                             ids.msgSyncRequest};
    return table[uint32_t(i) % (sizeof(table) / sizeof(table[0]))];
}

}   // namespace

DEMO_RECORDS::DRAW DEMO_RECORDS::Draw()
{
    DRAW d{};
    const uint32_t roll = m_random() % 100;
    d.kind = roll < 40 ? 0 : roll < 60 ? 1 : roll < 75 ? 2 : 3;
    d.a = DemoSkewed(m_random, 4);
    d.b = DemoSkewed(m_random, 8);
    d.c = DemoSkewed(m_random, 16);
    return d;
}

void DEMO_RECORDS::WriteNext(ds::BIT_STREAM& stream)
{
    const DRAW d = Draw();
    switch (d.kind) {
    case 0:
        CLIENT_REF_MSG{d.a}.Write(stream);
        break;
    case 1:
        CLIENT_ONLINE_STATE{d.b % 3 == 0 ? 2 : 1, d.a}.Write(stream);
        break;
    case 2:
        HOST_REQ{uint8_t(d.b & 1)}.Write(stream);
        break;
    default: {
        DOMAIN_MSG message;
        message.listenerId = d.a % 3;
        message.id = DemoMessageId(d.b);
        message.data = dsDATA(int(d.c));
        message.Write(stream);
        break;
    }
    }
}

bool DEMO_RECORDS::ReadNext(ds::BIT_STREAM& stream)
{
    const DRAW d = Draw();
    switch (d.kind) {
    case 0: {
        CLIENT_REF_MSG back;
        return back.Read(stream) && back == CLIENT_REF_MSG{d.a};
    }
    case 1: {
        CLIENT_ONLINE_STATE back;
        return back.Read(stream) && back == CLIENT_ONLINE_STATE{d.b % 3 == 0 ? 2 : 1, d.a};
    }
    case 2: {
        HOST_REQ back;
        return back.Read(stream) && back == HOST_REQ{uint8_t(d.b & 1)};
    }
    default: {
        DOMAIN_MSG expected;
        expected.listenerId = d.a % 3;
        expected.id = DemoMessageId(d.b);
        expected.data = dsDATA(int(d.c));
        DOMAIN_MSG back;
        return back.Read(stream) && back == expected;
    }
    }
}

void CollectDemoRecordStatistics(int count, uint32_t seed)
{
    PACKER_REGISTRY& registry = PACKER_REGISTRY::Instance();
    mpRegisterEventDomainRecords();
    const bool was = registry.IsCollecting();
    registry.SetCollecting(true);
    DEMO_RECORDS records(seed);
    ds::BIT_STREAM stream(4096u);
    for (int i = 0; i < count; ++i) {
        stream.Rewind();
        records.WriteNext(stream);
    }
    registry.SetCollecting(was);
}

int AddPackersChosenFromStatistics(PACKER_FILE_WRITER& writer)
{
    std::vector<std::string> ids;
    dsSTATISTICS_REGISTRY::Instance().ForEach(
        [&](dsSTATISTICS_ID id, dsSTATISTICS_BASE&) { ids.emplace_back(id.GetStr()); });
    std::sort(ids.begin(), ids.end());
    int added = 0;
    for (const std::string& text : ids) {
        const dsSTRID id(text.c_str());
        dsSHARED_PTR<PACKER> packer = PACKER_REGISTRY::Instance().CreatePackerFromStatistics(id, id);
        if (!packer.Get()) {
            std::fprintf(stderr, "packers: %s: no packer kind for these statistics\n", text.c_str());
            continue;
        }
        if (writer.Add(id, *packer))
            ++added;
        else
            std::fprintf(stderr, "packers: %s: its parameters cannot be written\n", text.c_str());
    }
    return added;
}

}   // namespace mp
