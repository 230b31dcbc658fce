/*
 * Implements the packers that are driven by counted values, together with their factories, their
 * registration, and the state queries and export built on them. SetName or SetParameter chooses a
 * statistics id, Activate decides whether to collect, and Pack then hands values to Collect, which
 * counts them until the table limit marks the packer as overflowed. The counts live in
 * dsSTATISTICS_REGISTRY; a packer keeps only the id and looks the object up again at each use, so
 * it follows whatever is registered there at that moment.
 */
#include "engine/mp/mp_stat_packer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "engine/mp/ds_statistics_io.h"
#include "engine/mp/mp_packer_file.h"
#include "engine/mp/mp_stat_packer_huffman.h"
#include "engine/mp/mp_stat_packer_range.h"
#include "engine/mp/mp_structure_packer_huffman.h"
#include "engine/os/os_crash.h"

namespace mp {

// Positions matter, because ids are fetched by index. For int32_t, StatisticsTypeIndex gives 3,
// the simple INT32 entry, and 3 + 10 = 13 is its Huffman entry. Inserting a name moves everything
// behind it, including the structure entry read as 18 below.
const char* const kStatisticsFactoryIds[kStatisticsFactoryCount] = {
    "mp::STATISTICS_PACKER_SIMPLE_BYTE",
    "mp::STATISTICS_PACKER_SIMPLE_INT16",
    "mp::STATISTICS_PACKER_SIMPLE_WORD",
    "mp::STATISTICS_PACKER_SIMPLE_INT32",
    "mp::STATISTICS_PACKER_SIMPLE_DWORD",
    "mp::STATISTICS_PACKER_SIMPLE_dsSTRING",
    "mp::STATISTICS_PACKER_SIMPLE_dsSTRID",
    "mp::STATISTICS_PACKER_SIMPLE_net::MESSAGE_ID",
    "mp::STATISTICS_PACKER_SIMPLE_mpDATA_TYPE_ID_EXTERNAL",
    "mp::STATISTICS_PACKER_SIMPLE_mpPACKED_STRUCTURE",
    "mp::STATISTICS_PACKER_HUFFMAN_BYTE",
    "mp::STATISTICS_PACKER_HUFFMAN_INT16",
    "mp::STATISTICS_PACKER_HUFFMAN_WORD",
    "mp::STATISTICS_PACKER_HUFFMAN_INT32",
    "mp::STATISTICS_PACKER_HUFFMAN_DWORD",
    "mp::STATISTICS_PACKER_HUFFMAN_dsSTRING",
    "mp::STATISTICS_PACKER_HUFFMAN_dsSTRID",
    "mp::STATISTICS_PACKER_HUFFMAN_net::MESSAGE_ID",
    "mp::STRUCTURE_PACKER_SIMPLE",
    "mp::STRUCTURE_PACKER_HUFFMAN",
    "mp::PACKER_RANGE_INT32",
    "mp::PACKER_RANGE_DWORD",
    "mp::PACKER_RANGE_WORD",
};

// --- the statistics packer base ------------------------------------------------------

template <class T>
void STATISTICS_PACKER<T>::SetName(dsSTRID key)
{
    PACKER::SetName(key);
    m_statisticsId = key;
    const dsSTATISTICS_BASE* known = dsSTATISTICS_REGISTRY::Instance().Find(dsSTATISTICS_ID(m_statisticsId));
    // The limit itself still fits: with the default of 10000, a count of 10000 passes and 10001
    // overflows. The flag is only set here, so binding to smaller statistics leaves an earlier
    // overflow standing.
    if (known && known->GetCount() > GetMaxTableSize())
        m_overflow = 1;
}

template <class T>
void STATISTICS_PACKER<T>::SetParameter(const dsDATA& value)
{
    // A statistics id is taken as it is; any other value must convert to a string id, and a failed
    // conversion keeps the present binding.
    if (value.GetType() == &dsGetStatisticsIdType()) {
        m_statisticsId = static_cast<const dsSTATISTICS_ID*>(value.GetConstData())->GetStrId();
        return;
    }
    dsSTRID id;
    if (value.GetStrId(id, dsCONV_EXPLICIT))
        m_statisticsId = id;
}

template <class T>
dsSTATISTICS<T>* STATISTICS_PACKER<T>::FindStatistics() const
{
    dsSTATISTICS_BASE* known = dsSTATISTICS_REGISTRY::Instance().Find(dsSTATISTICS_ID(m_statisticsId));
    // The type check is what makes the static_cast valid, since the registry can hold statistics
    // of another value type under the same id.
    return known && &known->GetDataType() == &this->GetDataType() ? static_cast<dsSTATISTICS<T>*>(known) : nullptr;
}

template <class T>
bool STATISTICS_PACKER<T>::HasStatistics() const
{
    if (m_overflow)
        return false;
    const dsSTATISTICS<T>* statistics = FindStatistics();
    return statistics && statistics->GetCount() != 0;
}

template <class T>
bool STATISTICS_PACKER<T>::ImportParams(PACKER_PARAMS_READER& reader)
{
    // Read into a local so that a failed import leaves m_overflow as it was. A successful one
    // replaces the flag, and so can also clear it.
    bool overflow = false;
    if (!ImportStatisticsBlock(reader, this->GetDataType(), overflow, m_statisticsId))
        return false;
    m_overflow = overflow ? 1 : 0;
    return true;
}

template <class T>
bool STATISTICS_PACKER<T>::ExportParams(PACKER_PARAMS_WRITER& writer)
{
    return ExportStatisticsBlock(writer, this->GetDataType(), m_overflow != 0, m_statisticsId);
}

template <class T>
void STATISTICS_PACKER<T>::Activate()
{
    if (!this->IsActive())
        PACKER::Activate();
    // Runs even when the packer is already active, so calling Activate again picks up a changed
    // collecting switch. SetCollecting refuses while the packer is overflowed.
    SetCollecting(PACKER_REGISTRY::Instance().IsCollecting());
}

template <class T>
void STATISTICS_PACKER<T>::Deactivate()
{
    if (this->IsActive())
        PACKER::Deactivate();
    m_collecting = 0;
}

// Pack calls this for each value while both the packer and the registry are collecting. Each way
// out that cannot count, or may count no further, clears m_collecting, so later values skip the
// lookups.
template <class T>
void STATISTICS_PACKER<T>::Collect(const T& value)
{
    dsSTATISTICS<T>* statistics = FindStatistics();
    if (!statistics) {
        dsSTATISTICS_REGISTRY& registry = dsSTATISTICS_REGISTRY::Instance();
        // FindStatistics answers null both for a missing object and for one of another type; this
        // second lookup tells the two apart, and only a missing one is created.
        if (registry.Find(dsSTATISTICS_ID(m_statisticsId))) {
            // Statistics of another type under the id: nothing to count into.
            m_collecting = 0;
            return;
        }
        // The new object's one reference stays with the statistics registry.
        statistics = registry.GetOrCreateTyped<T>(dsSTATISTICS_ID(m_statisticsId));
        if (!statistics) {
            m_collecting = 0;
            return;
        }
    }
    statistics->Add(value);
    // Checked after adding, so the value that crosses the limit is still counted: at a limit of
    // 10000 the object ends with 10001, and HasStatistics is false from then on.
    if (statistics->GetCount() > GetMaxTableSize()) {
        m_overflow = 1;
        m_collecting = 0;
    }
}

template <class T>
dsSTRID STATISTICS_PACKER_SIMPLE<T>::Id()
{
    static const dsSTRID id(kStatisticsFactoryIds[StatisticsTypeIndex<T>()]);
    return id;
}

// The member bodies stand in this source file, so other files can link only against the types
// instantiated here. A type added to StatisticsTypeIndex needs its own line below.
#define MP_STATISTICS_INSTANTIATE(T)                                                                                   \
    template class STATISTICS_PACKER<T>;                                                                               \
    template class STATISTICS_PACKER_SIMPLE<T>;
MP_STATISTICS_INSTANTIATE(uint8_t)
MP_STATISTICS_INSTANTIATE(int16_t)
MP_STATISTICS_INSTANTIATE(uint16_t)
MP_STATISTICS_INSTANTIATE(int32_t)
MP_STATISTICS_INSTANTIATE(uint32_t)
MP_STATISTICS_INSTANTIATE(dsSTRING)
MP_STATISTICS_INSTANTIATE(dsSTRID)
MP_STATISTICS_INSTANTIATE(net::MESSAGE_ID)
MP_STATISTICS_INSTANTIATE(mpDATA_TYPE_ID_EXTERNAL)
MP_STATISTICS_INSTANTIATE(mpPACKED_STRUCTURE)
#undef MP_STATISTICS_INSTANTIATE

// --- factories and registrators ---------------------------------------------------------

namespace {

// The structure packer's factory: new packers are inactive and unnamed, as
// every factory's are.
class STAT_STRUCTURE_SIMPLE_FACTORY final : public PACKER_FACTORY {
public:
    PACKER* Create() const override { return new (std::nothrow) STRUCTURE_PACKER_SIMPLE(); }
    void GetFactoryId(dsSTRID& out) const override
    {
        // Position of the simple structure packer in the table: ten simple kinds and eight Huffman
        // kinds come before it.
        static const dsSTRID id(kStatisticsFactoryIds[18]);
        out = id;
    }
    const dsDATA_TYPE& GetDataType() const override { return mpGetPackedStructureType(); }
};

template <class F>
class STAT_REGISTRATOR final : public PACKER_REGISTRATOR {
public:
    // The registry holds its factories through shared pointers, so the new object is not deleted
    // here.
    void Run(PACKER_REGISTRY& registry) override { registry.AddFactory(new F()); }
    // Asks a temporary factory for the id, so F must be default constructible and must know its id
    // without being registered.
    dsSTRID GetKindId() const override { return F().FactoryId(); }
};

// The true argument makes Collects answer true, which is what
// PACKER_REGISTRY::FindCollectingFactory looks for; the Huffman and range kinds keep the default
// false.
template <class T>
using STAT_SIMPLE_REGISTRATOR = STAT_REGISTRATOR<STATISTICS_FACTORY<STATISTICS_PACKER_SIMPLE<T>, true>>;
template <class T>
using STAT_HUFFMAN_REGISTRATOR = STAT_REGISTRATOR<STATISTICS_FACTORY<STATISTICS_PACKER_HUFFMAN<T>>>;
template <class T>
using STAT_RANGE_REGISTRATOR = STAT_REGISTRATOR<STATISTICS_FACTORY<PACKER_RANGE<T>>>;

class STAT_STRUCTURE_HUFFMAN_FACTORY final : public PACKER_FACTORY {
public:
    PACKER* Create() const override { return new (std::nothrow) STRUCTURE_PACKER_HUFFMAN(); }
    void GetFactoryId(dsSTRID& out) const override { out = STRUCTURE_PACKER_HUFFMAN::Id(); }
    const dsDATA_TYPE& GetDataType() const override { return mpGetPackedStructureType(); }
};

}   // namespace

// Calls after the first change nothing, as the statics already exist. A new kind needs the same
// place here and in kStatisticsFactoryIds to keep the two orders equal.
void LinkStatisticsPackerKinds()
{
    // Function statics: constructed in this order at the first call, after
    // the sync core's registrators that make the call.
    static STAT_SIMPLE_REGISTRATOR<uint8_t> gStatSimpleByte;
    static STAT_SIMPLE_REGISTRATOR<int16_t> gStatSimpleShort;
    static STAT_SIMPLE_REGISTRATOR<uint16_t> gStatSimpleWord;
    static STAT_SIMPLE_REGISTRATOR<int32_t> gStatSimpleInt;
    static STAT_SIMPLE_REGISTRATOR<uint32_t> gStatSimpleDword;
    static STAT_SIMPLE_REGISTRATOR<dsSTRING> gStatSimpleString;
    static STAT_SIMPLE_REGISTRATOR<dsSTRID> gStatSimpleStrId;
    static STAT_SIMPLE_REGISTRATOR<net::MESSAGE_ID> gStatSimpleMessageId;
    static STAT_SIMPLE_REGISTRATOR<mpDATA_TYPE_ID_EXTERNAL> gStatSimpleTypeId;
    static STAT_SIMPLE_REGISTRATOR<mpPACKED_STRUCTURE> gStatSimplePackedStructure;
    // Only the first eight value types have a Huffman kind; mpDATA_TYPE_ID_EXTERNAL and
    // mpPACKED_STRUCTURE have none, so the structure kinds follow at 10 + 8 = 18.
    static STAT_HUFFMAN_REGISTRATOR<uint8_t> gStatHuffmanByte;
    static STAT_HUFFMAN_REGISTRATOR<int16_t> gStatHuffmanShort;
    static STAT_HUFFMAN_REGISTRATOR<uint16_t> gStatHuffmanWord;
    static STAT_HUFFMAN_REGISTRATOR<int32_t> gStatHuffmanInt;
    static STAT_HUFFMAN_REGISTRATOR<uint32_t> gStatHuffmanDword;
    static STAT_HUFFMAN_REGISTRATOR<dsSTRING> gStatHuffmanString;
    static STAT_HUFFMAN_REGISTRATOR<dsSTRID> gStatHuffmanStrId;
    static STAT_HUFFMAN_REGISTRATOR<net::MESSAGE_ID> gStatHuffmanMessageId;
    static STAT_REGISTRATOR<STAT_STRUCTURE_SIMPLE_FACTORY> gStatStructureSimple;
    static STAT_REGISTRATOR<STAT_STRUCTURE_HUFFMAN_FACTORY> gStatStructureHuffman;
    static STAT_RANGE_REGISTRATOR<int32_t> gStatRangeInt;
    static STAT_RANGE_REGISTRATOR<uint32_t> gStatRangeDword;
    static STAT_RANGE_REGISTRATOR<uint16_t> gStatRangeWord;
}

// --- state and export ------------------------------------------------------------------

namespace {

template <class T>
bool StatPackerStateOf(PACKER& packer, STATISTICS_PACKER_STATE& state)
{
    // Matches any packer class derived from STATISTICS_PACKER<T>, whatever its wire form; on a
    // mismatch the state stays untouched, so the caller can try the next type.
    auto* typed = dynamic_cast<STATISTICS_PACKER<T>*>(&packer);
    if (!typed)
        return false;
    state.statistics = true;
    state.overflow = typed->IsOverflow();
    state.statisticsId = typed->GetStatisticsId();
    return true;
}

}   // namespace

STATISTICS_PACKER_STATE GetStatisticsPackerState(PACKER& packer)
{
    STATISTICS_PACKER_STATE state;
    // Structure packers report through their own base class, so the casts per value type are
    // skipped for them.
    if (STRUCTURE_PACKER_BASE* structure = packer.AsStructurePacker()) {
        state.statistics = true;
        state.overflow = structure->IsOverflow();
        state.statisticsId = structure->GetStatisticsId();
        return state;
    }
    (void)(StatPackerStateOf<uint8_t>(packer, state) || StatPackerStateOf<int16_t>(packer, state) ||
           StatPackerStateOf<uint16_t>(packer, state) || StatPackerStateOf<int32_t>(packer, state) ||
           StatPackerStateOf<uint32_t>(packer, state) || StatPackerStateOf<dsSTRING>(packer, state) ||
           StatPackerStateOf<dsSTRID>(packer, state) || StatPackerStateOf<net::MESSAGE_ID>(packer, state) ||
           StatPackerStateOf<mpDATA_TYPE_ID_EXTERNAL>(packer, state) ||
           StatPackerStateOf<mpPACKED_STRUCTURE>(packer, state));
    // The chain stops at the first type that matches. When none does, the state still has its
    // defaults, with statistics false.
    return state;
}

READY_PACKERS CountReadyStatisticsPackers(const PACKER_FILE_RESULT& read)
{
    READY_PACKERS counts;
    for (PACKER* packer : read.packers) {
        if (!GetStatisticsPackerState(*packer).statistics || !packer->HasStatistics())
            continue;
        ++counts.ready;
        const char* kind = packer->FactoryId().GetStr();
        // The lengths 30, 21 and 17 cover just the prefixes, so the type suffix does not matter.
        // Simple value packers match none of them: one simple and one Huffman packer, both ready,
        // give ready 2 and huffman 1.
        if (std::strncmp(kind, "mp::STATISTICS_PACKER_HUFFMAN_", 30) == 0)
            ++counts.huffman;
        else if (std::strncmp(kind, "mp::STRUCTURE_PACKER_", 21) == 0)
            ++counts.structure;
        else if (std::strncmp(kind, "mp::PACKER_RANGE_", 17) == 0)
            ++counts.range;
    }
    return counts;
}

bool ExportCollectedStatistics()
{
    dsSTATISTICS_REGISTRY& registry = dsSTATISTICS_REGISTRY::Instance();
    // Holds a copy of each id's text for sorting, but only pointers to the statistics, which must
    // stay registered until the last record is written.
    std::vector<std::pair<dsSTRING, dsSTATISTICS_BASE*>> records;
    registry.ForEach([&](dsSTATISTICS_ID id, dsSTATISTICS_BASE& statistics) {
        records.emplace_back(dsSTRING(id.GetStr()), &statistics);
    });
    if (records.empty())
        return true;
    // By id text, so that one set of statistics always gives one file.
    std::sort(records.begin(), records.end(),
              [](const auto& a, const auto& b) { return std::strcmp(a.first.CStr(), b.first.CStr()) < 0; });
    STATISTICS_WRITER writer;
    if (!writer.Open()) {
        std::fprintf(stderr, "mp: statistics: cannot create %s\n", STATISTICS_WRITER::MakeFileName().CStr());
        return false;
    }
    bool ok = true;
    // The write stands before && ok, so the remaining records are still attempted after one has
    // failed, while ok stays false.
    for (const auto& [text, statistics] : records)
        ok = writer.WriteRecord(dsSTATISTICS_ID(dsSTRID(text)), *statistics) && ok;
    // The name is fetched while the writer is still open, for the messages after Close.
    const dsSTRING name = writer.GetName();
    writer.Close();
    if (!ok) {
        std::fprintf(stderr, "mp: statistics: writing %s failed\n", name.CStr());
        return false;
    }
    if (osDebugOutputOn())
        osDebugPrint(
            dsStrFormat("mp: statistics: %d records written to %s\n", int(records.size()), name.CStr()).CStr());
    return true;
}

}   // namespace mp
