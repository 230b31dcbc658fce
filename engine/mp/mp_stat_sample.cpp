/*
 * Generates a repeatable sequence of records from a seed, and uses it to gather statistics, choose
 * packers from them and measure the packed size. WriteNext and ReadNext both take their values
 * from Next, so a writer and a reader must be separate DEMO_RECORDS with the same seed and advance
 * one record at a time. CollectDemoRecordStatistics fills the statistics registry, from which
 * AddPackersChosenFromStatistics then picks. MeasureDemoRecords checks the round trip while it
 * adds up the bits.
 */
#include "engine/mp/mp_stat_sample.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "engine/mp/ds_statistics.h"
#include "engine/mp/mp_event_domain_records.h"
#include "engine/mp/mp_packer_file.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_stat_packer_range.h"

namespace mp {

namespace {

// A skewed pick from 0..n-1: small values are the common ones, as in play.
int32_t DemoSkewed(std::mt19937& random, int32_t n)
{
    // With 0.45 the value 0 comes up in 45 % of picks, 1 in about 25 % and 2 in about 14 %.
    std::geometric_distribution<int32_t> pick(0.45);
    const int32_t v = pick(random);
    // A pick past the end is replaced by an even one over 0..n-1, which takes one more number from
    // the generator. Writer and reader do this at the same points, so they stay in step.
    return v < n ? v : int32_t(random() % uint32_t(n));
}

dsSTRID DemoMessageId(int32_t i)
{
    const mpEVENT_DOMAIN_IDS& ids = mpEventDomainIds();
    const dsSTRID table[] = {ids.msgDomainMessage,   ids.msgHostMessage,     ids.msgClientReady,
                             ids.msgClientState,     ids.msgEventReqMessage, ids.msgClientExecRelease,
                             ids.msgHostExecRelease, ids.msgSyncRequest};
    // Taken as unsigned, the remainder is a valid index even for a negative i.
    return table[uint32_t(i) % (sizeof(table) / sizeof(table[0]))];
}

}   // namespace

DEMO_RECORDS::DRAW DEMO_RECORDS::Draw()
{
    DRAW d{};
    const uint32_t roll = m_random() % 100;
    // Out of 100 rolls, 35 give kind 0, 15 kind 1, 10 kind 2, 10 kind 4 and the other 30 kind 3.
    d.kind = roll < 35 ? 0 : roll < 50 ? 1 : roll < 60 ? 2 : roll < 70 ? 4 : 3;
    // The values are drawn for every kind, needed or not. Adding, removing or reordering a draw
    // changes all the records that follow for a given seed.
    d.a = DemoSkewed(m_random, 4);
    d.b = DemoSkewed(m_random, 8);
    d.c = DemoSkewed(m_random, 16);
    // Execution ids wander over a window of the session's recent events.
    m_execId = uint16_t(m_execId + 1 + m_random() % 3);
    // The step is 1 to 3, so the id stays within 1..2999 after the first draw: 3000 becomes 1 and
    // 3002 becomes 3.
    if (m_execId >= 3000)
        m_execId = uint16_t(m_execId - 3000 + 1);
    if (d.kind == 4)
        d.a = m_execId;
    return d;
}

void DEMO_RECORDS::Prepare(int count)
{
    // A second Prepare replaces the list but does not reseed: its records continue where the
    // generator stood.
    m_prepared.clear();
    m_next = 0;
    for (int i = 0; i < count; ++i)
        m_prepared.push_back(Draw());
}

DEMO_RECORDS::DRAW DEMO_RECORDS::Next()
{
    // Once the prepared records are used up, new ones are drawn, so a caller may go past the
    // prepared count.
    if (m_next < m_prepared.size())
        return m_prepared[m_next++];
    return Draw();
}

void DEMO_RECORDS::WriteNext(ds::BIT_STREAM& stream)
{
    const DRAW d = Next();
    switch (d.kind) {
    case 0: CLIENT_REF_MSG{d.a}.Write(stream); break;
    // A b of 0, 3 or 6 gives the pair 2 and a, any other b gives 1 and 0. ReadNext repeats these
    // expressions to build what it expects, so a change to a record here has to be made there too.
    case 1: CLIENT_ONLINE_STATE{d.b % 3 == 0 ? 2 : 1, d.b % 3 == 0 ? d.a : 0}.Write(stream); break;
    case 2: HOST_REQ{uint8_t(d.b & 1)}.Write(stream); break;
    case 4: MIGRATION_STATE{uint8_t(d.b & 1), uint16_t(d.a)}.Write(stream); break;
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
    // The draw is taken before anything is read, so a record that fails to read still moves the
    // sequence on by one.
    const DRAW d = Next();
    switch (d.kind) {
    case 0: {
        CLIENT_REF_MSG back;
        return back.Read(stream) && back == CLIENT_REF_MSG{d.a};
    }
    case 1: {
        CLIENT_ONLINE_STATE back;
        return back.Read(stream) && back == CLIENT_ONLINE_STATE{d.b % 3 == 0 ? 2 : 1, d.b % 3 == 0 ? d.a : 0};
    }
    case 2: {
        HOST_REQ back;
        return back.Read(stream) && back == HOST_REQ{uint8_t(d.b & 1)};
    }
    case 4: {
        MIGRATION_STATE back;
        return back.Read(stream) && back == MIGRATION_STATE{uint8_t(d.b & 1), uint16_t(d.a)};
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
        // The packed bytes are thrown away; what counts is the values the packers report while
        // collecting is on.
        stream.Rewind();
        records.WriteNext(stream);
    }
    registry.SetCollecting(was);
}

namespace {

// A range packer over the values of an int, dword or word key, when their
// interval needs fewer bits than the type: the packer file's way to ranged
// values, which the registry never chooses from statistics.
template <class T>
dsSHARED_PTR<PACKER> DemoRangeOver(dsSTATISTICS<T>& statistics, dsSTRID key)
{
    // The limits start inverted, so an empty table leaves lo > hi and gives null below. In 64
    // bits, one step outward from an int32_t or uint32_t limit cannot overflow.
    int64_t lo = INT64_MAX;
    int64_t hi = INT64_MIN;
    {
        dsLOCK_GUARD guard(&statistics.GetLock());
        for (auto it = statistics.GetTable().begin(); it != statistics.GetTable().end(); ++it) {
            lo = std::min<int64_t>(lo, int64_t(it.Key()));
            hi = std::max<int64_t>(hi, int64_t(it.Key()));
        }
    }
    const int64_t min = lo - 1;
    const int64_t max = hi + 1;
    // PACKER_RANGE excludes its bounds, so they must lie one outside the values and still fit the
    // type. A dword key with the value 0 would need -1 and gets no range packer.
    if (lo > hi || min < int64_t(std::numeric_limits<T>::min()) || max > int64_t(std::numeric_limits<T>::max()))
        return dsSHARED_PTR<PACKER>();
    const uint32_t bits = ds::RangedBitCount(uint32_t(max));
    // The added 1 is the flag bit. Word values 3 to 20 give max 21, 5 bits and 6 with the flag,
    // below 16, so a packer is made. Values near 40000 need 16 bits and get none, however close
    // together they lie.
    if (bits + 1 >= 8 * sizeof(T))
        return dsSHARED_PTR<PACKER>();
    auto* range = new PACKER_RANGE<T>();
    range->SetName(key);
    range->SetRange(T(min), T(max));
    range->Activate();
    return dsSHARED_PTR<PACKER>(range);
}

}   // namespace

dsSHARED_PTR<PACKER> RangePackerFor(dsSTRID id)
{
    dsSTATISTICS_BASE* known = dsSTATISTICS_REGISTRY::Instance().Find(dsSTATISTICS_ID(id));
    if (!known || known->GetCount() == 0)
        return dsSHARED_PTR<PACKER>();
    if (&known->GetDataType() == &dsGetIntType())
        return DemoRangeOver(*static_cast<dsSTATISTICS<int32_t>*>(known), id);
    if (&known->GetDataType() == &dsGetDwordType())
        return DemoRangeOver(*static_cast<dsSTATISTICS<uint32_t>*>(known), id);
    if (&known->GetDataType() == &dsGetWordType())
        return DemoRangeOver(*static_cast<dsSTATISTICS<uint16_t>*>(known), id);
    return dsSHARED_PTR<PACKER>();
}

int AddPackersChosenFromStatistics(PACKER_FILE_WRITER& writer)
{
    std::vector<std::string> ids;
    dsSTATISTICS_REGISTRY::Instance().ForEach(
        [&](dsSTATISTICS_ID id, dsSTATISTICS_BASE&) { ids.emplace_back(id.GetStr()); });
    // Sorting makes the order in the file independent of the order in which the registry lists its
    // ids.
    std::sort(ids.begin(), ids.end());
    int added = 0;
    for (const std::string& text : ids) {
        const dsSTRID id(text.c_str());
        dsSHARED_PTR<PACKER> packer = PACKER_REGISTRY::Instance().CreatePackerFromStatistics(id, id);
        // A Huffman packer rates 1.0 as well, so the rating alone does not single out the default
        // packer. When no range packer results, the chosen one stays.
        if (packer.Get() && packer->GetRating() == 1.0f && !packer->HasStatistics())
            if (dsSHARED_PTR<PACKER> ranged = RangePackerFor(id); ranged.Get())
                packer = ranged;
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

int64_t MeasureDemoRecords(int count, uint32_t seed)
{
    mpRegisterEventDomainRecords();
    DEMO_RECORDS writer(seed);
    DEMO_RECORDS reader(seed);
    ds::BIT_STREAM stream(4096u);
    int64_t bits = 0;
    for (int i = 0; i < count; ++i) {
        stream.Rewind();
        writer.WriteNext(stream);
        // The position counts bits, so a record of 13 bits adds 13 and not two whole bytes.
        bits += stream.GetBitPos();
        ds::BIT_STREAM in(stream.GetData(), stream.GetByteSize());
        if (!reader.ReadNext(in))
            return -1;
    }
    return bits;
}

}   // namespace mp
