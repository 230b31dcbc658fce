/*
 * Checks the packers that work from value statistics and the packer file that saves them. The
 * tests create packers through the process-wide registry and tie them to a key with SetKey, and
 * the key leads a packer to the statistics counted under it. Files are made with
 * PACKER_FILE_WRITER or byte by byte with the append helpers, and ReadPackerFile turns them back
 * into packers. Since the packer registry outlives a single test, keys carry a serial number and
 * the fixture switches collecting off again.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/mp/ds_statistics_io.h"
#include "engine/mp/mp_packer_file.h"
#include "engine/mp/mp_packer_kinds.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_stat_packer.h"
#include "engine/mp/mp_structure_packer.h"
#include "tests/support/memory_file.h"
#include "tests/support/statistics_registry.h"

namespace {

using mp::PACKER_REGISTRY;
using BYTES = std::vector<unsigned char>;

PACKER_REGISTRY& StatPackerRegistry() { return PACKER_REGISTRY::Instance(); }

dsSTRID StatPackerUniqueKey(const char* field)
{
    // The number goes up with every call, whatever the field, so two calls with the same name give
    // different keys, such as STAT_PACKER_TEST::good7 and STAT_PACKER_TEST::good8. A key that is
    // needed twice has to be kept by the caller.
    static int serial = 0;
    return mp::PackerKey((std::string("STAT_PACKER_TEST::") + field + std::to_string(++serial)).c_str(),
                         "mp_stat_packer_test");
}

std::vector<uint8_t> StatPackerBits(const ds::BIT_STREAM& s) { return {s.GetData(), s.GetData() + s.GetByteSize()}; }

template <class T>
T* StatPackerMake(const char* kind)
{
    // A missing factory is a non-fatal failure, and a packer of another class fails the cast, so
    // the result can be null. The caller owns the packer that comes back.
    const mp::PACKER_FACTORY* factory = StatPackerRegistry().FindFactory(dsSTRID(kind));
    EXPECT_NE(factory, nullptr) << kind;
    return factory ? dynamic_cast<T*>(factory->Create()) : nullptr;
}

void StatPackerAppendInt(BYTES& b, int32_t v)
{
    // Lowest byte first: 5 becomes 05 00 00 00. The cast to unsigned keeps the sign out of the
    // shift, and -1 becomes four FF bytes.
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

void StatPackerAppendText(BYTES& b, const char* text)
{
    // A four-byte length and then the characters without a terminator, so "int" takes 7 bytes: 03
    // 00 00 00 and the three letters.
    StatPackerAppendInt(b, int32_t(std::strlen(text)));
    b.insert(b.end(), text, text + std::strlen(text));
}

// A packer file around the given entries' bytes.
BYTES StatPackerFileOf(int32_t count, const BYTES& entries)
{
    // The layout is version, entry count, entries, checksum. The count is written as given and not
    // compared with the entries, so the caller has to keep the two in step.
    BYTES out;
    StatPackerAppendInt(out, mp::kPackerFileVersion);
    StatPackerAppendInt(out, count);
    out.insert(out.end(), entries.begin(), entries.end());
    // Any checksum: a wrong one only leaves the signature 0.
    StatPackerAppendInt(out, 0);
    return out;
}

class StatisticsPackerTest : public tvxtest::STATISTICS_REGISTRY_TEST {
protected:
    void TearDown() override
    {
        // Collecting is a switch on the shared registry; left on, it would make the packs of later
        // tests count their values too.
        StatPackerRegistry().SetCollecting(false);
        tvxtest::STATISTICS_REGISTRY_TEST::TearDown();
    }

    template <class T>
    dsSTATISTICS<T>* Stats(dsSTRID id, int distinct)
    {
        // Adds 0 to distinct - 1 once each, so the record holds exactly that many values as long
        // as T can represent them; 10001 values still fit a uint16_t. With distinct 0 the record
        // exists but is empty.
        dsSTATISTICS<T>* s = registry.GetOrCreateTyped<T>(dsSTATISTICS_ID(id));
        for (int i = 0; i < distinct; ++i)
            s->Add(T(i), 1);
        return s;
    }
};

TEST_F(StatisticsPackerTest, SimpleInt32WritesTheInt32PackersBits)
{
    auto* packer = StatPackerMake<mp::STATISTICS_PACKER_SIMPLE_INT32>("mp::STATISTICS_PACKER_SIMPLE_INT32");
    ASSERT_NE(packer, nullptr);
    std::unique_ptr<mp::PACKER> owned(packer);
    auto* type = mp::TypePacker<int32_t>();
    ASSERT_NE(type, nullptr);
    for (int32_t value : {-1, 0, INT32_MAX}) {
        ds::BIT_STREAM ours(64);
        ds::BIT_STREAM theirs(64);
        packer->LockedPack(ours, value);
        type->LockedPack(theirs, value);
        EXPECT_EQ(ours.GetBitPos(), 32u) << value;
        EXPECT_EQ(StatPackerBits(ours), StatPackerBits(theirs)) << value;
        ds::BIT_STREAM in(ours.GetData(), ours.GetByteSize());
        int32_t back = 7;
        EXPECT_TRUE(packer->LockedUnpack(in, back));
        EXPECT_EQ(back, value);
    }
}

TEST_F(StatisticsPackerTest, OverflowPastTheTableLimitAndReadiness)
{
    struct CASE {
        int distinct;   // -1: no statistics at all
        bool overflow;
        bool ready;
    };
    // The limit lies between the first two cases: 10000 distinct values are accepted and 10001
    // overflow. An empty record and a missing one are both not ready, without being an overflow.
    for (const CASE c :
         {CASE{10001, true, false}, CASE{10000, false, true}, CASE{0, false, false}, CASE{-1, false, false}}) {
        const dsSTRID key = StatPackerUniqueKey("overflow");
        if (c.distinct >= 0)
            Stats<int32_t>(key, c.distinct);
        std::unique_ptr<mp::STATISTICS_PACKER_SIMPLE_INT32> packer(
            StatPackerMake<mp::STATISTICS_PACKER_SIMPLE_INT32>("mp::STATISTICS_PACKER_SIMPLE_INT32"));
        packer->SetKey(key);
        EXPECT_EQ(packer->GetStatisticsId(), key);
        EXPECT_EQ(packer->IsOverflow(), c.overflow) << c.distinct;
        EXPECT_EQ(packer->IsReady(), c.ready) << c.distinct;
        // A second SetKey never clears the flag.
        registry.Release(dsSTATISTICS_ID(key));
        // The record has been released, so this SetKey has no 10001 values to see; the flag must
        // hold from the first call.
        packer->SetKey(key);
        EXPECT_EQ(packer->IsOverflow(), c.overflow);
    }
}

TEST_F(StatisticsPackerTest, AnOverflowedPackerSavesTheFlagAloneAndStaysOverflowed)
{
    const dsSTRID key = StatPackerUniqueKey("saved_overflow");
    Stats<uint16_t>(key, 10001);
    std::unique_ptr<mp::STATISTICS_PACKER_SIMPLE_WORD> packer(
        StatPackerMake<mp::STATISTICS_PACKER_SIMPLE_WORD>("mp::STATISTICS_PACKER_SIMPLE_WORD"));
    packer->SetKey(key);
    ASSERT_TRUE(packer->IsOverflow());
    mp::PACKER_FILE_WRITER writer;
    ASSERT_TRUE(writer.Add(key, *packer));
    const BYTES file = writer.Finish();
    BYTES expected;
    StatPackerAppendInt(expected, mp::kPackerFileVersion);
    StatPackerAppendInt(expected, 1);
    StatPackerAppendText(expected, key.GetStr());
    StatPackerAppendText(expected, "mp::STATISTICS_PACKER_SIMPLE_WORD");
    expected.push_back(1);   // "IsOverflow", and nothing after it
    ASSERT_EQ(file.size(), expected.size() + 4);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin()));

    ForgetObjects();
    const mp::PACKER_FILE_RESULT read = mp::ReadPackerFile(file.data(), int32_t(file.size()), StatPackerRegistry());
    EXPECT_TRUE(read.checksumOk);
    EXPECT_NE(StatPackerRegistry().GetStatisticsSignature(), 0u);
    ASSERT_EQ(read.read, 1);
    const mp::STATISTICS_PACKER_STATE state = mp::GetStatisticsPackerState(*read.packers[0]);
    EXPECT_TRUE(state.statistics);
    EXPECT_TRUE(state.overflow);
    // The flag comes through the file without any statistics, so the packer is recognised as a
    // statistics kind and yet is not counted as ready.
    EXPECT_FALSE(read.packers[0]->HasStatistics());
    EXPECT_EQ(mp::CountReadyStatisticsPackers(read).ready, 0);
}

TEST_F(StatisticsPackerTest, TheChoiceFromStatisticsTakesTheFirstOfEqualEstimates)
{
    // More values than the Huffman kind's table takes: its estimate is 0.0.
    const dsSTRID key = StatPackerUniqueKey("choice");
    Stats<int32_t>(key, 1001);
    dsSHARED_PTR<mp::PACKER> chosen = StatPackerRegistry().CreatePackerFromStatistics(key, key);
    ASSERT_NE(chosen.Get(), nullptr);
    // The default kind registers before the simple kind, and both say 1.0;
    // the null kind (0.0) is never chosen.
    EXPECT_STREQ(chosen->FactoryId().GetStr(), "mp::PACKER_DEFAULT_INT32");
    EXPECT_TRUE(chosen->IsActive());
    EXPECT_EQ(chosen->GetName(), key);
    // The first argument decides which statistics are looked at: an id with none gives no packer,
    // even though the second one has 1001 values counted.
    EXPECT_EQ(StatPackerRegistry().CreatePackerFromStatistics(StatPackerUniqueKey("none"), key).Get(), nullptr);
}

TEST_F(StatisticsPackerTest, TheRegistratorRingHoldsTheStatisticsKindsAfterTheSyncCore)
{
    std::vector<std::string> kinds;
    mp::PACKER_REGISTRATOR* head = mp::PACKER_REGISTRATOR::GetHead();
    ASSERT_NE(head, nullptr);
    mp::PACKER_REGISTRATOR* at = head;
    // The ring is circular, so the loop ends on coming back to head; testing after the step lets
    // head itself be listed. A registrator without a valid id becomes an empty string, which keeps
    // its place in the order.
    do {
        kinds.push_back(at->GetKindId().IsValid() ? at->GetKindId().GetStr() : "");
        at = at->GetNext();
    } while (at != head);
    std::vector<std::string> expected(mp::kSyncCoreFactoryIds, mp::kSyncCoreFactoryIds + mp::kSyncCoreFactoryCount);
    expected.insert(expected.end(), mp::kStatisticsFactoryIds, mp::kStatisticsFactoryIds + mp::kStatisticsFactoryCount);
    // Only the run starting at the first expected id is compared, so other registrators may stand
    // before or after it. The two asserts come first because the range below could otherwise run
    // past the end of kinds.
    const auto first = std::find(kinds.begin(), kinds.end(), expected.front());
    ASSERT_NE(first, kinds.end());
    ASSERT_GE(size_t(kinds.end() - first), expected.size());
    EXPECT_EQ(std::vector<std::string>(first, first + std::ptrdiff_t(expected.size())), expected);
    for (const char* kind : mp::kStatisticsFactoryIds)
        EXPECT_NE(StatPackerRegistry().FindFactory(dsSTRID(kind)), nullptr) << kind;
}

// Packs random values with every simple kind, saves the packers with
// their statistics, reloads them into an empty statistics registry and
// checks that the reloaded packers read what the first ones wrote.
template <class T>
void StatPackerSimpleKindRoundTrip(const char* kind, std::mt19937& random, T (*value)(std::mt19937&))
{
    SCOPED_TRACE(kind);
    dsSTATISTICS_REGISTRY& statistics = dsSTATISTICS_REGISTRY::Instance();
    const dsSTRID key = StatPackerUniqueKey("round_trip");
    dsSTATISTICS<T>* counted = statistics.GetOrCreateTyped<T>(dsSTATISTICS_ID(key));
    std::vector<T> values;
    for (int i = 0; i < 20; ++i) {
        values.push_back(value(random));
        counted->Add(values.back());
    }
    std::unique_ptr<mp::STATISTICS_PACKER<T>> packer(StatPackerMake<mp::STATISTICS_PACKER<T>>(kind));
    ASSERT_NE(packer, nullptr);
    packer->SetKey(key);
    packer->Activate();
    ASSERT_TRUE(packer->IsReady());
    ds::BIT_STREAM stream(4096);
    for (const T& v : values)
        packer->LockedPack(stream, v);
    mp::PACKER_FILE_WRITER writer;
    ASSERT_TRUE(writer.Add(key, *packer));
    const BYTES file = writer.Finish();
    // Kept as a plain number because counted must not be used after DestroyAll. It can be below
    // 20, since random values may repeat.
    const int distinct = counted->GetCount();

    // With the registry emptied, the values found after the read can only have come from the file,
    // not from the record counted above.
    statistics.DestroyAll();
    statistics.RegisterAll();
    const mp::PACKER_FILE_RESULT read = mp::ReadPackerFile(file.data(), int32_t(file.size()), StatPackerRegistry());
    ASSERT_EQ(read.read, 1);
    auto* reloaded = dynamic_cast<mp::STATISTICS_PACKER<T>*>(read.packers[0]);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_TRUE(reloaded->IsReady());
    EXPECT_TRUE(reloaded->IsActive());
    ASSERT_NE(reloaded->FindStatistics(), nullptr);
    EXPECT_EQ(reloaded->FindStatistics()->GetCount(), distinct);
    for (const T& v : values)
        EXPECT_GT(reloaded->FindStatistics()->GetValueCount(v), 0);
    // These bits were packed before the save. The values come back from one stream in writing
    // order, so one wrong width would also spoil those behind it, and the assert stops at the
    // first failure.
    ds::BIT_STREAM in(stream.GetData(), stream.GetByteSize());
    for (const T& v : values) {
        T back{};
        ASSERT_TRUE(reloaded->LockedUnpack(in, back));
        EXPECT_TRUE(back == v);
    }
}

TEST_F(StatisticsPackerTest, EverySimpleKindRoundTripsThroughASavedPackerList)
{
    // A fixed seed repeats the same values on every run. The generator is passed by reference from
    // kind to kind, so the three rounds draw on different parts of its sequence. The text and id
    // kinds have 1000 possibilities, so repeats among their 20 values can occur.
    std::mt19937 random(376);
    for (int round = 0; round < 3; ++round) {
        StatPackerSimpleKindRoundTrip<uint8_t>("mp::STATISTICS_PACKER_SIMPLE_BYTE", random,
                                               [](std::mt19937& r) { return uint8_t(r()); });
        StatPackerSimpleKindRoundTrip<int16_t>("mp::STATISTICS_PACKER_SIMPLE_INT16", random,
                                               [](std::mt19937& r) { return int16_t(r()); });
        StatPackerSimpleKindRoundTrip<uint16_t>("mp::STATISTICS_PACKER_SIMPLE_WORD", random,
                                                [](std::mt19937& r) { return uint16_t(r()); });
        StatPackerSimpleKindRoundTrip<int32_t>("mp::STATISTICS_PACKER_SIMPLE_INT32", random,
                                               [](std::mt19937& r) { return int32_t(r()); });
        StatPackerSimpleKindRoundTrip<uint32_t>("mp::STATISTICS_PACKER_SIMPLE_DWORD", random,
                                                [](std::mt19937& r) { return uint32_t(r()); });
        StatPackerSimpleKindRoundTrip<dsSTRING>("mp::STATISTICS_PACKER_SIMPLE_dsSTRING", random, [](std::mt19937& r) {
            return dsSTRING(("text " + std::to_string(r() % 1000)).c_str());
        });
        StatPackerSimpleKindRoundTrip<dsSTRID>("mp::STATISTICS_PACKER_SIMPLE_dsSTRID", random, [](std::mt19937& r) {
            return dsSTRID(("id_" + std::to_string(r() % 1000)).c_str());
        });
        StatPackerSimpleKindRoundTrip<net::MESSAGE_ID>(
            "mp::STATISTICS_PACKER_SIMPLE_net::MESSAGE_ID", random,
            [](std::mt19937& r) { return net::MESSAGE_ID(int32_t(r() % 100000)); });
    }
}

TEST_F(StatisticsPackerTest, CollectingCountsWhatTheKeysPackWithTheDefaultBits)
{
    StatPackerRegistry().SetCollecting(true);
    const dsSTRID key = StatPackerUniqueKey("collect");
    ds::BIT_STREAM ours(64);
    ds::BIT_STREAM theirs(64);
    // The repeated 5 separates the two counts: two distinct values in the record, with 5 seen
    // twice and -3 once. The plain type packer fills theirs, which shows that collecting does not
    // change the bits.
    for (int32_t v : {5, 5, -3}) {
        PACKER_REGISTRY::Pack<int32_t>(key, ours, v);
        mp::TypePacker<int32_t>()->LockedPack(theirs, v);
    }
    EXPECT_EQ(StatPackerBits(ours), StatPackerBits(theirs));
    ASSERT_NE(StatPackerRegistry().FindPacker(key), nullptr);
    EXPECT_STREQ(StatPackerRegistry().FindPacker(key)->FactoryId().GetStr(), "mp::STATISTICS_PACKER_SIMPLE_INT32");
    auto* counted = dynamic_cast<dsSTATISTICS<int32_t>*>(registry.Find(dsSTATISTICS_ID(key)));
    ASSERT_NE(counted, nullptr);
    EXPECT_EQ(counted->GetCount(), 2);
    EXPECT_EQ(counted->GetValueCount(5), 2);
    EXPECT_EQ(counted->GetValueCount(-3), 1);

    // Past the table limit the packer overflows and counts no more.
    auto* packer = dynamic_cast<mp::STATISTICS_PACKER<int32_t>*>(StatPackerRegistry().FindPacker(key));
    // -3 and 5 are already counted, so the limit is passed when v is 9999: -3 plus 0 to 9999 makes
    // 10001 distinct values. The loop goes one value further.
    for (int32_t v = 0; v <= 10000; ++v)
        PACKER_REGISTRY::Pack<int32_t>(key, ours, v);
    EXPECT_TRUE(packer->IsOverflow());
    EXPECT_FALSE(packer->IsCollecting());
    const int counts = counted->GetCount();
    PACKER_REGISTRY::Pack<int32_t>(key, ours, 123456);
    EXPECT_EQ(counted->GetCount(), counts);
}

// A default structure remembered as opening without state while the
// registry collects, and activated only afterwards: from then on it keeps
// its fields (and counts them), on the writing side as on the reading one.
TEST_F(StatisticsPackerTest, ADefaultStructureActivatedWhileCollectingKeepsItsFields)
{
    const dsSTRID key = StatPackerUniqueKey("STRUCT");
    const dsSTRID field = StatPackerUniqueKey("STRUCT::a");
    ds::BIT_STREAM out(64);
    // Both integers go under one field key and are told apart only by their order, v and then v +
    // 1, so the reader below has to take them in the same order.
    auto writeOne = [&](int32_t v) {
        PACKER_REGISTRY::BeginWriteStruct(key, out);
        PACKER_REGISTRY::PackIntField(field, out, v);
        PACKER_REGISTRY::PackIntField(field, out, v + 1);
        PACKER_REGISTRY::EndWriteStruct(key, out);
    };
    writeOne(1);
    StatPackerRegistry().SetCollecting(true);
    writeOne(2);
    auto* structure = dynamic_cast<mp::STRUCTURE_PACKER_BUFFERED*>(StatPackerRegistry().FindPacker(key));
    ASSERT_NE(structure, nullptr);
    // Collecting alone does not make the structure keep its fields: two structures are written by
    // now, and none of their fields is held until Activate.
    EXPECT_EQ(structure->GetWrittenCount(), 0);
    structure->Activate();
    ASSERT_TRUE(structure->IsCollecting());
    writeOne(3);
    EXPECT_EQ(structure->GetWrittenCount(), 2);

    // The first two structures were written before activation and the third after it, yet one
    // reader in one state takes them in a row, so activation must not change the form on the wire.
    ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
    for (int32_t v : {1, 2, 3}) {
        int32_t a = 0;
        int32_t b = 0;
        ASSERT_TRUE(PACKER_REGISTRY::BeginReadStruct(key, in));
        EXPECT_TRUE(PACKER_REGISTRY::UnpackIntField(field, in, a));
        EXPECT_TRUE(PACKER_REGISTRY::UnpackIntField(field, in, b));
        EXPECT_TRUE(PACKER_REGISTRY::EndReadStruct(key, in));
        EXPECT_EQ(a, v);
        EXPECT_EQ(b, v + 1);
    }
}

// One good entry, then a bad one: the bad one is refused with its reason
// and the good one stays.
TEST_F(StatisticsPackerTest, BadEntriesAreRefusedAndWhatCameBeforeIsKept)
{
    const dsSTRID goodKey = StatPackerUniqueKey("good");
    BYTES good;
    StatPackerAppendText(good, goodKey.GetStr());
    StatPackerAppendText(good, "mp::PACKER_DEFAULT_INT32");

    // Builds key, kind, the overflow byte given in head (or none) and, when statType is set, a
    // statistics record of name, type, count and valueBytes zero bytes. count and valueBytes are
    // separate so that a record can promise more than it holds.
    auto entry = [](const char* kind, std::initializer_list<unsigned char> head, const char* statType, int32_t count,
                    int32_t valueBytes) {
        BYTES b;
        StatPackerAppendText(b, StatPackerUniqueKey("bad").GetStr());
        StatPackerAppendText(b, kind);
        b.insert(b.end(), head);
        if (statType) {
            StatPackerAppendText(b, "BAD_STATS");
            StatPackerAppendText(b, statType);
            StatPackerAppendInt(b, count);
            for (int32_t i = 0; i < valueBytes; ++i)
                b.push_back(0);
        }
        return b;
    };
    struct CASE {
        const char* name;
        BYTES bad;
        const char* reason;
    };
    // The two int records with too few bytes fail at different checks. A count of 2 over 10 bytes
    // is let through and runs out while being read; 1000000 over 8 bytes is refused for the count
    // itself. In the last case the length says 50 and one character follows.
    const std::vector<CASE> cases = {
        {"unknown factory", entry("mp::NO_SUCH_PACKER", {}, nullptr, 0, 0), "no packer kind \"mp::NO_SUCH_PACKER\""},
        {"overflow not a bool", entry("mp::STATISTICS_PACKER_SIMPLE_INT32", {7}, nullptr, 0, 0),
         "\"IsOverflow\" is not a bool"},
        {"overflow missing", entry("mp::STATISTICS_PACKER_SIMPLE_INT32", {}, nullptr, 0, 0),
         "\"IsOverflow\" cut short"},
        {"record of another type", entry("mp::STATISTICS_PACKER_SIMPLE_INT32", {0}, "byte", 1, 5),
         "statistics of type \"byte\""},
        {"record cut short", entry("mp::STATISTICS_PACKER_SIMPLE_INT32", {0}, "int", 2, 10),
         "statistics record cut short"},
        {"count above the bytes left", entry("mp::STATISTICS_PACKER_SIMPLE_INT32", {0}, "int", 1000000, 8),
         "above the"},
        {"type no factory has", entry("mp::STATISTICS_PACKER_SIMPLE_INT32", {0}, "quaternion", 0, 0),
         "no statistics type \"quaternion\""},
        {"head cut short",
         [] {
             BYTES b;
             StatPackerAppendInt(b, 50);
             b.push_back('x');
             return b;
         }(),
         "entry cut short"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        BYTES entries = good;
        entries.insert(entries.end(), c.bad.begin(), c.bad.end());
        const BYTES file = StatPackerFileOf(2, entries);
        testing::internal::CaptureStderr();
        const mp::PACKER_FILE_RESULT read = mp::ReadPackerFile(file.data(), int32_t(file.size()), StatPackerRegistry());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(read.read, 1);
        ASSERT_EQ(read.packers.size(), 1u);
        EXPECT_EQ(read.packers[0]->GetName(), goodKey);
        EXPECT_NE(err.find("packers.dat: entry 1: "), std::string::npos) << err;
        EXPECT_NE(read.error.FindSubstring(c.reason), -1) << read.error.CStr();
        EXPECT_FALSE(read.checksumOk);
        EXPECT_EQ(StatPackerRegistry().GetStatisticsSignature(), 0u);
        // A refused entry must not leave its statistics record registered, even where reading had
        // already reached its values.
        EXPECT_EQ(registry.Find(dsSTATISTICS_ID(dsSTRID("BAD_STATS"))), nullptr);
    }
}

TEST_F(StatisticsPackerTest, FilesThatAreNoPackerFilesReadNothing)
{
    BYTES versionFive;
    StatPackerAppendInt(versionFive, 5);
    StatPackerAppendInt(versionFive, 0);
    StatPackerAppendInt(versionFive, 0);
    testing::internal::CaptureStderr();
    // An empty buffer, two bytes that end inside the version number, and twelve bytes with version
    // 5. BYTES{4, 0} is a list of two bytes, not four zeros.
    for (const BYTES& bytes : {BYTES{}, BYTES{4, 0}, versionFive}) {
        const mp::PACKER_FILE_RESULT read =
            mp::ReadPackerFile(bytes.data(), int32_t(bytes.size()), StatPackerRegistry());
        EXPECT_FALSE(read.versionOk && read.checksumOk);
        EXPECT_EQ(read.read, 0);
    }
    testing::internal::GetCapturedStderr();
}

}   // namespace
