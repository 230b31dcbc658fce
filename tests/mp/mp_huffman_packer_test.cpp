/*
 * Packs values with Huffman packers built from counted statistics and with range packers, then
 * compares the exact bits written and the values read back. A test usually counts values into a
 * statistics object under a fresh key, gives the key to a packer, activates it, packs into one bit
 * stream and unpacks through a second stream laid over the same bytes. The statistics and packer
 * registries are shared by the whole process, so the tests stay apart by using unique keys. Later
 * tests cover whole records sent as one code, malformed input, agreement between two machines and
 * the packer file.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/mp/mp_huffman_table.h"
#include "engine/mp/mp_packer_file.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_stat_packer_huffman.h"
#include "engine/mp/mp_stat_packer_range.h"
#include "engine/mp/mp_structure_packer_huffman.h"
#include "tests/support/statistics_registry.h"

namespace {

using mp::PACKER_REGISTRY;

PACKER_REGISTRY& HuffmanRegistry() { return PACKER_REGISTRY::Instance(); }

// The serial is shared by all field names and grows with each call, so asking twice for "counts"
// gives two different keys. Without it a second test would add its counts to the statistics of the
// first.
dsSTRID HuffmanUniqueKey(const char* field)
{
    static int serial = 0;
    return mp::PackerKey((std::string("HUFFMAN_TEST::") + field + std::to_string(++serial)).c_str(),
                         "mp_huffman_packer_test");
}

// The stream's bits as '0' and '1', first written first.
std::string HuffmanBitText(const ds::BIT_STREAM& s, uint32_t from = 0)
{
    // Reads through a second stream over the same buffer, so the position of s stays where the
    // writer left it and can serve as the end of the loop.
    ds::BIT_STREAM in(s.GetData(), s.GetByteSize());
    in.SetBitPos(from);
    std::string text;
    for (uint32_t i = from; i < s.GetBitPos(); ++i) {
        uint32_t bit = 0;
        in.Read(bit, 1);
        text += bit ? '1' : '0';
    }
    return text;
}

// Gives the path from the root to the value's leaf, one character per bit, without the flag bit
// that a packer writes ahead of it. A value with no leaf gives "none", which cannot be mistaken
// for a code.
template <class T>
std::string HuffmanCodeText(const mp::HUFFMAN_TABLE<T>& table, const T& value)
{
    const int leaf = table.FindLeaf(value);
    if (leaf < 0)
        return "none";
    std::string text;
    for (int i = 0; i < table.GetCodeLength(leaf); ++i)
        text += table.GetCode(leaf)[i] ? '1' : '0';
    return text;
}

class HuffmanPackerTest : public tvxtest::STATISTICS_REGISTRY_TEST {
protected:
    // Fills new statistics with the given value and count pairs and returns their key, which is
    // what a packer needs to find them again. The key is fresh, so the counts are exactly those
    // listed.
    template <class T>
    dsSTRID Counts(std::initializer_list<std::pair<T, int32_t>> counts)
    {
        const dsSTRID key = HuffmanUniqueKey("counts");
        dsSTATISTICS<T>* s = registry.GetOrCreateTyped<T>(dsSTATISTICS_ID(key));
        for (const auto& [v, c] : counts)
            s->Add(v, c);
        return key;
    }

    template <class K>
    std::unique_ptr<K> Huffman(dsSTRID key)
    {
        std::unique_ptr<K> packer(new K());
        packer->SetKey(key);
        // The key has to be set before this call, because it names the statistics that the code
        // table comes from.
        packer->Activate();
        return packer;
    }
};

TEST_F(HuffmanPackerTest, CodesFollowTheCounts)
{
    // The two lightest nodes merge first and the first one taken gets bit 0. Here 5 (weight 1)
    // joins 3 (weight 10, ahead of 7 on the tie because it is smaller) into a node of 11. Then 7
    // with 10 is lighter than 11, so 7 is "0", 5 is "10" and 3 is "11".
    auto packer = Huffman<mp::STATISTICS_PACKER_HUFFMAN_INT32>(Counts<int32_t>({{7, 10}, {3, 10}, {5, 1}}));
    EXPECT_EQ(HuffmanCodeText<int32_t>(packer->GetTable(), 7), "0");
    EXPECT_EQ(HuffmanCodeText<int32_t>(packer->GetTable(), 5), "10");
    EXPECT_EQ(HuffmanCodeText<int32_t>(packer->GetTable(), 3), "11");
    EXPECT_EQ(packer->GetTable().GetMaxCodeLength(), 2);

    ds::BIT_STREAM s(64);
    // A value in the table is written as a 1 flag and its code, so 3 becomes "1" followed by "11".
    packer->LockedPack(s, 3);
    EXPECT_EQ(HuffmanBitText(s), "111");
    ds::BIT_STREAM escaped(64);
    // 4 has no leaf, so it goes out as a 0 flag followed by the bits of the type's default packer.
    packer->LockedPack(escaped, 4);
    ds::BIT_STREAM plain(64);
    mp::TypePacker<int32_t>()->LockedPack(plain, 4);
    EXPECT_EQ(HuffmanBitText(escaped), "0" + HuffmanBitText(plain));
    for (int32_t v : {3, 4, 5, 7}) {
        ds::BIT_STREAM out(64);
        packer->LockedPack(out, v);
        ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
        // Starts at a value that is not among those packed, so an unpack that leaves it alone is
        // noticed.
        int32_t back = -1;
        EXPECT_TRUE(packer->LockedUnpack(in, back));
        EXPECT_EQ(back, v);
    }

    struct CASE {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> counts;
        int32_t value;
        std::string code;
    };
    // In the spread, 1 and 2 merge to weight 2, that node joins leaf 3 to make 4, then leaf 4 to
    // make 8, then leaf 5. In each later merge the leaf ties with the inner node and takes bit 0,
    // giving 5 "0", 4 "10", 3 "110", 1 "1110" and 2 "1111". A lone entry still gets a one-bit
    // code.
    const std::vector<CASE> cases = {
        {"one entry", {{42, 3}}, 42, "0"},
        {"rarest of a spread", {{1, 1}, {2, 1}, {3, 2}, {4, 4}, {5, 8}}, 1, "1110"},
        {"second rarest", {{1, 1}, {2, 1}, {3, 2}, {4, 4}, {5, 8}}, 2, "1111"},
        {"the common one", {{1, 1}, {2, 1}, {3, 2}, {4, 4}, {5, 8}}, 5, "0"},
        // A leaf is merged before an inner node of equal weight.
        {"leaf before equal inner", {{1, 1}, {2, 1}, {3, 2}}, 3, "0"},
    };
    for (const CASE& c : cases) {
        mp::HUFFMAN_TABLE<int32_t> table;
        std::vector<std::pair<int32_t, uint32_t>> entries;
        for (const auto& [v, n] : c.counts)
            entries.emplace_back(v, uint32_t(n));
        table.Build(entries);
        EXPECT_EQ(HuffmanCodeText<int32_t>(table, c.value), c.code) << c.name;
    }
}

TEST_F(HuffmanPackerTest, EstimatesAndTheirLimits)
{
    std::vector<std::pair<uint8_t, int32_t>> flat;
    dsSTRID bytes = HuffmanUniqueKey("bytes");
    auto* s = registry.GetOrCreateTyped<uint8_t>(dsSTATISTICS_ID(bytes));
    // 256 equally frequent bytes give a balanced tree with 8-bit codes. With the flag a byte costs
    // 9 bits instead of 8, so the ratio is 8/9, the same as 256/288, and below 1 because coding
    // loses here.
    for (int v = 0; v < 256; ++v)
        s->Add(uint8_t(v), 5);
    mp::STATISTICS_PACKER_HUFFMAN_BYTE packer;
    EXPECT_NEAR(packer.EstimateRatio(bytes), 256.0 / 288.0, 1e-5);

    const dsSTRID many = HuffmanUniqueKey("many");
    auto* ints = registry.GetOrCreateTyped<int32_t>(dsSTATISTICS_ID(many));
    // Exactly 1000 distinct values, with weights from 1 to 7, still give a usable estimate.
    for (int v = 0; v < 1000; ++v)
        ints->Add(v, 1 + v % 7);
    mp::STATISTICS_PACKER_HUFFMAN_INT32 intPacker;
    EXPECT_GT(intPacker.EstimateRatio(many), 0.0f);
    // 1000 is a value not counted before, so there are now 1001 distinct ones and the estimate
    // drops to 0. A key without statistics gives 0 as well.
    ints->Add(1000);
    EXPECT_EQ(intPacker.EstimateRatio(many), 0.0f);
    EXPECT_EQ(intPacker.EstimateRatio(HuffmanUniqueKey("absent")), 0.0f);

    // Skewed statistics choose the Huffman kind over the default one.
    const dsSTRID skewed = Counts<int32_t>({{0, 900}, {1, 50}, {2, 30}, {3, 20}});
    dsSHARED_PTR<mp::PACKER> chosen = HuffmanRegistry().CreatePackerFromStatistics(skewed, skewed);
    ASSERT_NE(chosen.Get(), nullptr);
    EXPECT_STREQ(chosen->FactoryId().GetStr(), "mp::STATISTICS_PACKER_HUFFMAN_INT32");
}

TEST_F(HuffmanPackerTest, TheEndOfMessagesIdAndTheInactivePacker)
{
    auto packer = Huffman<mp::STATISTICS_PACKER_HUFFMAN_MESSAGE_ID>(
        Counts<net::MESSAGE_ID>({{net::MESSAGE_ID(5), 3}, {net::MESSAGE_ID(9), 1}}));
    // On a byte boundary (bit 16) the end id costs no bits and the reader recognises it by having
    // no data left. Inside a byte (bit 13) it costs one bit, so the position ends at 14.
    for (uint32_t at : {16u, 13u}) {
        ds::BIT_STREAM s(8);
        s.Write(0u, at);
        packer->LockedPack(s, net::GetEndMessageId());
        EXPECT_EQ(s.GetBitPos(), at + (at % 8 ? 1u : 0u)) << at;
        ds::BIT_STREAM in(s.GetData(), s.GetByteSize());
        in.SetBitPos(at);
        // Starts as a different id, so the end id seen below must come from the unpack.
        net::MESSAGE_ID back(3);
        EXPECT_TRUE(packer->LockedUnpack(in, back));
        EXPECT_TRUE(back == net::GetEndMessageId()) << at;
    }
    // Once inactive the packer no longer codes, even for id 5, which is in the statistics: a 0
    // flag and 32 plain bits make 33.
    packer->Deactivate();
    ds::BIT_STREAM s(64);
    packer->LockedPack(s, net::MESSAGE_ID(5));
    EXPECT_EQ(s.GetBitPos(), 33u);
    EXPECT_EQ(HuffmanBitText(s).substr(0, 1), "0");
}

TEST_F(HuffmanPackerTest, RangedIntegers)
{
    // The field bits is the whole length including the flag, and ranged is the expected flag. The
    // value is 64 bits wide so that one field can hold the signed and the unsigned kinds.
    struct CASE {
        const char* kind;
        int32_t min;
        int32_t max;
        int64_t value;
        uint32_t bits;
        bool ranged;
    };
    // The width of the ranged form comes from max: 100 needs 7 bits, so 50 takes 8 with the flag.
    // Both bounds are exclusive, so 0 and 100 themselves go raw at 33 bits, or 17 for a raw word.
    // For -100 to 10, max needs 4 bits: -95 has offset 5 and fits, while 5 has offset 105 and does
    // not.
    const CASE cases[] = {
        {"int", 0, 100, 50, 8, true},
        {"int", 0, 100, 0, 33, false},
        {"int", 0, 100, 100, 33, false},
        {"int", 0, 100, -5, 33, false},
        {"dword", 10, 20, 15, 6, true},
        {"dword", 10, 20, 25, 33, false},
        {"word", 10, 20, 5, 17, false},
        {"word", 10, 20, 11, 6, true},
        // A negative min: an offset that does not fit the bits of max goes
        // raw, one that fits keeps the ranged form.
        {"int", -100, 10, 5, 33, false},
        {"int", -100, 10, -95, 5, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.value));
        ds::BIT_STREAM s(64);
        int64_t back = 0;
        bool ok = false;
        if (std::string(c.kind) == "int") {
            mp::PACKER_RANGE_INT32 packer;
            packer.SetRange(c.min, c.max);
            // A range packer is ready as soon as its range is set; it needs neither statistics nor
            // an Activate call here.
            EXPECT_TRUE(packer.IsReady());
            packer.LockedPack(s, int32_t(c.value));
            ds::BIT_STREAM in(s.GetData(), s.GetByteSize());
            int32_t v = 0;
            ok = packer.LockedUnpack(in, v);
            back = v;
        } else if (std::string(c.kind) == "dword") {
            mp::PACKER_RANGE_DWORD packer;
            packer.SetRange(uint32_t(c.min), uint32_t(c.max));
            packer.LockedPack(s, uint32_t(c.value));
            if (c.ranged) {
                // The value itself is stored and not its distance from min, which would be 5 and
                // would read "10100" after the flag.
                EXPECT_EQ(HuffmanBitText(s), "111110");   // 1, then 15 in 5 bits, low bit first
            }
            ds::BIT_STREAM in(s.GetData(), s.GetByteSize());
            uint32_t v = 0;
            ok = packer.LockedUnpack(in, v);
            back = v;
        } else {
            mp::PACKER_RANGE_WORD packer;
            packer.SetRange(uint16_t(c.min), uint16_t(c.max));
            packer.LockedPack(s, uint16_t(c.value));
            ds::BIT_STREAM in(s.GetData(), s.GetByteSize());
            uint16_t v = 0;
            ok = packer.LockedUnpack(in, v);
            back = v;
        }
        EXPECT_EQ(s.GetBitPos(), c.bits);
        EXPECT_EQ(HuffmanBitText(s).substr(0, 1), c.ranged ? "1" : "0");
        EXPECT_TRUE(ok);
        EXPECT_EQ(back, c.value);
    }
}

TEST_F(HuffmanPackerTest, KnownRecordsTravelAsOneCode)
{
    // One key names the record and two more name its fields. The record key also names the
    // statistics that the packer's table is built from, so all three uses must share it.
    const dsSTRID key = HuffmanUniqueKey("RECORD");
    const dsSTRID a = HuffmanUniqueKey("RECORD::a");
    const dsSTRID b = HuffmanUniqueKey("RECORD::b");
    mpPACKED_STRUCTURE_RECORD fields;
    fields.AddField(dsDATA(7));
    fields.AddField(dsDATA(9));
    const mpPACKED_STRUCTURE known = mpMakePackedStructure(&fields, false);
    mpPACKED_STRUCTURE_RECORD other;
    other.AddField(dsDATA(1));
    const mpPACKED_STRUCTURE rare = mpMakePackedStructure(&other, false);
    auto* counts = registry.GetOrCreateTyped<mpPACKED_STRUCTURE>(dsSTATISTICS_ID(key));
    // With two entries in the table both codes are one bit long, so a known record takes two bits
    // with its flag.
    counts->Add(known, 20);
    counts->Add(rare, 1);
    // The shared pointer made for RegisterPacker takes ownership of this object. The raw pointer
    // stays in use below only to look into the table, and must not be deleted.
    auto* packer = new mp::STRUCTURE_PACKER_HUFFMAN();
    packer->SetName(key);
    packer->Activate();
    HuffmanRegistry().RegisterPacker(key, dsSHARED_PTR<mp::PACKER>(packer));
    ASSERT_EQ(HuffmanRegistry().FindPacker(key), packer);

    // Writes a record as a caller would: begin, one call per field, end. Whether the record
    // matches a known one is settled only after its last field, as {7, 9, 11} starts exactly like
    // the known {7, 9}. Fields after the first share key b.
    auto write = [&](std::vector<int32_t> values) {
        ds::BIT_STREAM s(256);
        PACKER_REGISTRY::BeginWriteStruct(key, s);
        for (size_t i = 0; i < values.size(); ++i)
            PACKER_REGISTRY::PackIntField(i == 0 ? a : b, s, values[i]);
        PACKER_REGISTRY::EndWriteStruct(key, s);
        return s;
    };
    auto read = [&](const ds::BIT_STREAM& s, size_t n, std::vector<int32_t>& out) {
        ds::BIT_STREAM in(s.GetData(), s.GetByteSize());
        bool ok = PACKER_REGISTRY::BeginReadStruct(key, in);
        for (size_t i = 0; i < n; ++i) {
            int32_t v = -1;
            // After a failed step the remaining fields are not read, and -1 is pushed in their
            // place so that the output still has n entries.
            ok = ok && PACKER_REGISTRY::UnpackIntField(i == 0 ? a : b, in, v);
            out.push_back(v);
        }
        // EndReadStruct stands on the left of the && so that it runs even when a field failed.
        // Swapped, a failure would skip it and leave the structure open for the next read.
        return PACKER_REGISTRY::EndReadStruct(key, in) && ok;
    };

    const ds::BIT_STREAM coded = write({7, 9});
    EXPECT_EQ(HuffmanBitText(coded), "1" + HuffmanCodeText<mpPACKED_STRUCTURE>(packer->GetTable(), known));
    std::vector<int32_t> back;
    EXPECT_TRUE(read(coded, 2, back));
    EXPECT_EQ(back, (std::vector<int32_t>{7, 9}));

    // Another value, or one field more: false and the fields.
    for (const std::vector<int32_t>& values : {std::vector<int32_t>{7, 8}, std::vector<int32_t>{7, 9, 11}}) {
        const ds::BIT_STREAM plain = write(values);
        // The flag and 32 bits per field: 65 bits for {7, 8} and 97 for {7, 9, 11}.
        EXPECT_EQ(plain.GetBitPos(), 1u + 32u * uint32_t(values.size()));
        EXPECT_EQ(HuffmanBitText(plain).substr(0, 1), "0");
        std::vector<int32_t> got;
        EXPECT_TRUE(read(plain, values.size(), got));
        EXPECT_EQ(got, values);
    }
    // A record with no field is never coded.
    EXPECT_EQ(HuffmanBitText(write({})), "0");

    // A coded flag as the stream's last bit: the code runs past the data
    // and the read fails.
    ds::BIT_STREAM last(1);
    // Seven filler bits put the flag into bit 7, the last of the single byte, and the reader below
    // starts right there.
    last.Write(0u, 7);
    last.Write(1u, 1);
    ds::BIT_STREAM in(last.GetData(), 1, 7);
    EXPECT_FALSE(PACKER_REGISTRY::BeginReadStruct(key, in));
    // The bad code closed the structure.
    EXPECT_EQ(PACKER_REGISTRY::GetReadDepth(), 0);
}

TEST_F(HuffmanPackerTest, MalformedCodesAreRefused)
{
    auto one = Huffman<mp::STATISTICS_PACKER_HUFFMAN_INT32>(Counts<int32_t>({{42, 3}}));
    auto three = Huffman<mp::STATISTICS_PACKER_HUFFMAN_INT32>(Counts<int32_t>({{7, 10}, {3, 10}, {5, 1}}));
    // Gets no key and is not activated, so its table has no leaf to decode to.
    mp::STATISTICS_PACKER_HUFFMAN_INT32 empty;
    struct CASE {
        const char* name;
        mp::STATISTICS_PACKER_HUFFMAN_INT32* packer;
        std::string bits;
        uint32_t bytes;
    };
    // The one-leaf table knows only the code "0", so the second 1 of "11" leads nowhere. In the
    // other two cases the flag announces a code that the empty table cannot resolve, or that would
    // begin after the last bit.
    const CASE cases[] = {
        {"a 1 bit at the root of a one-leaf table", one.get(), "11", 1},
        {"a 1 flag with an empty table", &empty, "1", 1},
        {"a code past the stream's data", three.get(), "1", 1},
    };
    for (const CASE& c : cases) {
        ds::BIT_STREAM out(8);
        // The bits at the end of a stream of `bytes` bytes.
        const uint32_t start = c.bytes * 8 - uint32_t(c.bits.size());
        // Zero filler up to bit 6 for "11" and bit 7 for "1". The case's bits then end exactly
        // with the byte, leaving no spare bits that could be taken for the rest of a code.
        out.Write(0u, start);
        for (char bit : c.bits)
            out.Write(bit == '1' ? 1u : 0u, 1);
        ds::BIT_STREAM in(out.GetData(), c.bytes, start);
        int32_t v = 0;
        EXPECT_FALSE(c.packer->LockedUnpack(in, v)) << c.name;
    }
}

// Random statistics and values through every kind of Huffman and range
// packer: what is packed reads back.
template <class K, class T>
void HuffmanKindRoundTrip(std::mt19937& random, T (*make)(std::mt19937&), int distinct)
{
    dsSTATISTICS_REGISTRY& registry = dsSTATISTICS_REGISTRY::Instance();
    const dsSTRID key = HuffmanUniqueKey("kind");
    auto* s = registry.GetOrCreateTyped<T>(dsSTATISTICS_ID(key));
    std::vector<T> values;
    for (int i = 0; i < distinct; ++i) {
        // The maker may return the same value twice. Its counts then add up under one table entry,
        // while the list keeps both, so distinct is an upper limit for the table size.
        values.push_back(make(random));
        s->Add(values.back(), int32_t(1 + random() % 50));
    }
    for (int i = 0; i < 5; ++i)
        values.push_back(make(random));   // some unknown to the table
    K packer;
    packer.SetKey(key);
    packer.Activate();
    // All values share one stream, so a packer that reads more or fewer bits than it wrote also
    // spoils the values after it.
    ds::BIT_STREAM stream(1u << 16);
    for (const T& v : values)
        packer.LockedPack(stream, v);
    ds::BIT_STREAM in(stream.GetData(), stream.GetByteSize());
    for (const T& v : values) {
        T back{};
        // A failed ASSERT leaves only this helper; the calling test goes on with its next kind.
        ASSERT_TRUE(packer.LockedUnpack(in, back));
        EXPECT_TRUE(back == v);
    }
}

TEST_F(HuffmanPackerTest, EveryKindRoundTrips)
{
    // The fixed seed makes the generator produce the same sequence on each run, so a failure can
    // be repeated.
    std::mt19937 random(377);
    for (int round = 0; round < 4; ++round) {
        const int n = 1 + int(random() % 60);
        // T is given explicitly and the lambda captures nothing, which lets it convert to the
        // plain function pointer that the helper takes.
        HuffmanKindRoundTrip<mp::STATISTICS_PACKER_HUFFMAN_BYTE, uint8_t>(
            random, [](std::mt19937& r) { return uint8_t(r()); }, n);
        HuffmanKindRoundTrip<mp::STATISTICS_PACKER_HUFFMAN_INT16, int16_t>(
            random, [](std::mt19937& r) { return int16_t(r()); }, n);
        HuffmanKindRoundTrip<mp::STATISTICS_PACKER_HUFFMAN_WORD, uint16_t>(
            random, [](std::mt19937& r) { return uint16_t(r()); }, n);
        HuffmanKindRoundTrip<mp::STATISTICS_PACKER_HUFFMAN_INT32, int32_t>(
            random, [](std::mt19937& r) { return int32_t(r()); }, n);
        HuffmanKindRoundTrip<mp::STATISTICS_PACKER_HUFFMAN_DWORD, uint32_t>(
            random, [](std::mt19937& r) { return uint32_t(r()); }, n);
        HuffmanKindRoundTrip<mp::STATISTICS_PACKER_HUFFMAN_dsSTRING, dsSTRING>(
            random, [](std::mt19937& r) { return dsSTRING(("s" + std::to_string(r() % 500)).c_str()); }, n);
        HuffmanKindRoundTrip<mp::STATISTICS_PACKER_HUFFMAN_dsSTRID, dsSTRID>(
            random, [](std::mt19937& r) { return dsSTRID(("i" + std::to_string(r() % 500)).c_str()); }, n);
        HuffmanKindRoundTrip<mp::STATISTICS_PACKER_HUFFMAN_MESSAGE_ID, net::MESSAGE_ID>(
            random, [](std::mt19937& r) { return net::MESSAGE_ID(int32_t(r() % 100000)); }, n);

        mp::PACKER_RANGE_INT32 ints;
        ints.SetRange(-int32_t(random() % 1000), int32_t(random() % 1000));
        mp::PACKER_RANGE_DWORD dwords;
        // Min is drawn below 1000 and max below 100000 independently, so min can exceed max.
        // Values must come back unchanged in that case too.
        dwords.SetRange(random() % 1000, random() % 100000);
        mp::PACKER_RANGE_WORD words;
        words.SetRange(uint16_t(random() % 100), uint16_t(random() % 60000));
        ds::BIT_STREAM s(1u << 14);
        std::vector<int32_t> iv;
        std::vector<uint32_t> dv;
        std::vector<uint16_t> wv;
        for (int i = 0; i < 50; ++i) {
            // Values run from -1500 to 1499 while the range stays within -999 to 999, so both the
            // ranged and the raw form can occur.
            iv.push_back(int32_t(random() % 3000) - 1500);
            dv.push_back(random() % 200000);
            wv.push_back(uint16_t(random()));
            ints.LockedPack(s, iv.back());
            dwords.LockedPack(s, dv.back());
            words.LockedPack(s, wv.back());
        }
        ds::BIT_STREAM in(s.GetData(), s.GetByteSize());
        for (int i = 0; i < 50; ++i) {
            int32_t a = 0;
            uint32_t b = 0;
            uint16_t c = 0;
            // Reads in the order of writing: int, dword, word. The three kinds alternate in one
            // stream without separators, so another order would decode the wrong bits.
            ASSERT_TRUE(ints.LockedUnpack(in, a) && dwords.LockedUnpack(in, b) && words.LockedUnpack(in, c));
            EXPECT_EQ(a, iv[size_t(i)]);
            EXPECT_EQ(b, dv[size_t(i)]);
            EXPECT_EQ(c, wv[size_t(i)]);
        }
    }
}

TEST_F(HuffmanPackerTest, TablesOfTwoMachinesAgreeWhateverTheirEntryOrder)
{
    // Equal counts: the order of the texts decides, not the order in which
    // a machine's table holds (or interned) them.
    std::vector<std::pair<dsSTRID, uint32_t>> first;
    std::vector<std::pair<dsSTRING, uint32_t>> strings;
    // 17 and 40 have no common factor, so i * 17 % 40 meets each number from 0 to 39 once, in
    // mixed order. The weights are just 1, 2 and 3, which forces many ties.
    for (int i = 0; i < 40; ++i) {
        const std::string text = "machine_text_" + std::to_string((i * 17) % 40);
        first.emplace_back(dsSTRID(text.c_str()), uint32_t(1 + i % 3));
        strings.emplace_back(dsSTRING(text.c_str()), uint32_t(1 + i % 3));
    }
    // The same entries in reverse order stand for the second machine. If the order of insertion
    // broke ties, the codes below would differ.
    std::vector<std::pair<dsSTRID, uint32_t>> second(first.rbegin(), first.rend());
    std::vector<std::pair<dsSTRING, uint32_t>> strings2(strings.rbegin(), strings.rend());
    mp::HUFFMAN_TABLE<dsSTRID> a;
    mp::HUFFMAN_TABLE<dsSTRID> b;
    mp::HUFFMAN_TABLE<dsSTRING> c;
    mp::HUFFMAN_TABLE<dsSTRING> d;
    a.Build(first);
    b.Build(second);
    c.Build(strings);
    d.Build(strings2);
    for (const auto& [id, weight] : first) {
        EXPECT_EQ(HuffmanCodeText(a, id), HuffmanCodeText(b, id));
        // The id table must also agree with the string table, which shows that ids of equal weight
        // are ordered by their text.
        EXPECT_EQ(HuffmanCodeText(c, dsSTRING(id.GetStr())), HuffmanCodeText(a, id));
        EXPECT_EQ(HuffmanCodeText(c, dsSTRING(id.GetStr())), HuffmanCodeText(d, dsSTRING(id.GetStr())));
    }
}

TEST_F(HuffmanPackerTest, RangeAndHuffmanPackersSurviveTheirPackerFile)
{
    const dsSTRID counted = Counts<uint16_t>({{3, 40}, {4, 10}, {9, 2}});
    mp::STATISTICS_PACKER_HUFFMAN_WORD huffman;
    huffman.SetKey(counted);
    huffman.Activate();
    mp::PACKER_RANGE_INT32 range;
    const dsSTRID rangeKey = HuffmanUniqueKey("range");
    range.SetName(rangeKey);
    range.SetRange(-4, 1000);
    mp::PACKER_FILE_WRITER writer;
    ASSERT_TRUE(writer.Add(counted, huffman));
    ASSERT_TRUE(writer.Add(rangeKey, range));
    const std::vector<unsigned char> file = writer.Finish();
    ForgetObjects();
    const mp::PACKER_FILE_RESULT read = mp::ReadPackerFile(file.data(), int32_t(file.size()), HuffmanRegistry());
    // Must hold before the two packers are indexed below. They come back in the order in which
    // they were added to the writer.
    ASSERT_EQ(read.read, 2);
    auto* h = dynamic_cast<mp::STATISTICS_PACKER_HUFFMAN_WORD*>(read.packers[0]);
    auto* r = dynamic_cast<mp::PACKER_RANGE_INT32*>(read.packers[1]);
    ASSERT_TRUE(h && r);
    // 3 holds 40 of the 52 counts, so its code is a single bit. The table read from the file has
    // to give the same code as the one that was written.
    EXPECT_EQ(HuffmanCodeText<uint16_t>(h->GetTable(), 3), HuffmanCodeText<uint16_t>(huffman.GetTable(), 3));
    EXPECT_EQ(r->GetMin(), -4);
    EXPECT_EQ(r->GetMax(), 1000);
    const mp::READY_PACKERS ready = mp::CountReadyStatisticsPackers(read);
    EXPECT_EQ(ready.ready, 2);
    EXPECT_EQ(ready.huffman, 1);
    EXPECT_EQ(ready.range, 1);
}

}   // namespace
