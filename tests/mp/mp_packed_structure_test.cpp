/*
 * Checks that records with equal fields are interned under one handle, and that hashing, ordering,
 * the file and section forms and lookups from several threads keep to that. Small builders turn
 * values into fields, Record gathers them in order, and Intern gives the handle the tests compare.
 * The registry is one object for the whole process and keeps its records between tests. Tests
 * therefore tag their records with texts of their own and measure counts against a value taken
 * beforehand. A test value type that can stop a thread in mid-comparison lets one test hold a
 * lookup open while arrays are replaced.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/ds/ds_startup.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/mp/ds_statistics.h"
#include "engine/mp/mp_packed_structure.h"
#include "engine/mp/mp_type_id_external.h"
#include "engine/ps/ps_section.h"
#include "tests/support/test_worker.h"
#include "tests/support/typed_data.h"

namespace {

using tvxtest::Make;
using REGISTRY = mpPACKED_STRUCTURE_REGISTRY;
using BYTES = std::vector<unsigned char>;

dsDATA Str(const char* text) { return dsDATA(dsSTRING(text)); }

// Holds the text as a string id, where Str holds it as a string; the round trip below covers both
// kinds.
dsDATA Id(const char* text)
{
    dsDATA value;
    value.AssignStrId(dsSTRID(text));
    return value;
}

dsDATA TypeId(int typeIndex) { return Make(mpDATA_TYPE_ID_EXTERNAL(typeIndex)); }

// Adds the fields in the order given, which is part of the record's identity: the same values in
// another order get another handle.
mpPACKED_STRUCTURE_RECORD Record(std::initializer_list<dsDATA> fields)
{
    mpPACKED_STRUCTURE_RECORD record;
    for (const dsDATA& field : fields)
        record.AddField(field);
    return record;
}

// A record no other test interns: a tag text and a number.
mpPACKED_STRUCTURE_RECORD Unique(const char* tag, int n) { return Record({Str(tag), Make<int32_t>(n)}); }

// The false asks for interning and not just a look-up. The result is 0 for an empty record and
// also when the pool is full, so a test that relies on a new record checks for a handle other than
// 0.
uint32_t Intern(const mpPACKED_STRUCTURE_RECORD& record) { return mpMakePackedStructure(&record, false).handle; }

// A test value type whose comparison can hold the comparing thread inside a
// lookup: the thread that set t_holdNextCompare stops in its next
// comparison until released.
struct HELD {
    int32_t v = 0;
};

// One flag per thread: the reader can be stopped while the thread that replaces the arrays runs
// through the same Compare without waiting.
thread_local bool t_holdNextCompare = false;

// The hash skips fields of this type, so records made of one such field all hash to 0 and share a
// bucket. That makes it possible to aim many insertions at the very array a held lookup is
// reading.
class HELD_TYPE final : public ds_data::dsWORD_VALUE_TYPE<HELD> {
public:
    HELD_TYPE() : dsWORD_VALUE_TYPE<HELD>(-1) { dsAssignTypeIndex(*this); }

    // Returns 0 for equal, 2 when the first value is smaller, 1 when it is larger and -1 for
    // another type: 3 against 5 gives 2. This differs from the -1, 0 and 1 of
    // mpComparePackedStructures.
    int Compare(const void* value, const void* other, const dsDATA_TYPE* otherType) const override
    {
        if (otherType != this)
            return -1;
        if (t_holdNextCompare) {
            // Cleared before waiting, so the lookup stops once and its later comparisons run
            // through after the release.
            t_holdNextCompare = false;
            // Set before the wait begins: whoever sees it true knows that this thread is inside a
            // lookup and will stay there until released.
            entered.store(true);
            while (!released.load())
                std::this_thread::yield();
        }
        const int32_t a = Word(value)->v;
        const int32_t b = Word(other)->v;
        return a == b ? 0 : a < b ? 2 : 1;
    }
    int GetTypeId() const override { return dsTYPE_ID_NONE; }
    bool IsMTSafe(const void*) const override { return true; }
    const char* GetTypeName() const override { return "mpTEST_HELD"; }
    void ToText(dsSTRING& out, const void*) const override { out = "undef"; }

    dsDATA Value(int32_t v) const
    {
        dsDATA d;
        const HELD held{v};
        d.AssignTyped(this, &held);
        return d;
    }

    // Mutable because Compare is const and still has to signal; atomic because the reader and the
    // test thread both use them.
    mutable std::atomic<bool> entered{false};
    mutable std::atomic<bool> released{false};
};

class PackedStructureTest : public testing::Test {
protected:
    // GoogleTest runs this once per suite, and the file tests below inherit it, so these calls are
    // repeated within one process and have to bear that.
    static void SetUpTestSuite()
    {
        dsDataRuntimeInit();
        mpGetTypeIdExternalType();
        mpGetPackedStructureType();
        mpBuildExternalTypeIdMap();
    }
};

// --- interning ---------------------------------------------------------------------------

TEST_F(PackedStructureTest, EqualFieldsShareOneHandleAndOtherOrdersOrTypesDoNot)
{
    const uint32_t a = Intern(Record({Make<uint8_t>(1), Str("walk"), Make<float>(0.5f)}));
    const uint32_t b = Intern(Record({Make<uint8_t>(1), Str("walk"), Make<float>(0.5f)}));
    EXPECT_NE(a, 0u);
    EXPECT_EQ(a, b);

    EXPECT_NE(Intern(Record({Str("walk"), Make<uint8_t>(1), Make<float>(0.5f)})), a);   // another order
    EXPECT_NE(Intern(Record({Make<int32_t>(1), Str("walk"), Make<float>(0.5f)})), a);   // int 1, not byte 1
    EXPECT_NE(Intern(Record({Make<uint8_t>(1), Str("walk")})), a);                      // a prefix

    // The interned copy holds the same fields; its handle names it.
    const mpPACKED_STRUCTURE_RECORD* record = mpPACKED_STRUCTURE(a).GetRecord();
    // An assertion that ends the test, since the lines below follow the pointer.
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetHandle(), a);
    ASSERT_EQ(record->GetCount(), 3);
    EXPECT_EQ(record->GetField(1).AsString(), dsSTRING("walk"));
}

TEST_F(PackedStructureTest, MissingEmptyAndUnknownRecordsGiveTheNullStructure)
{
    const mpPACKED_STRUCTURE_RECORD empty;
    EXPECT_EQ(mpMakePackedStructure(nullptr, false).handle, 0u);
    EXPECT_EQ(mpMakePackedStructure(&empty, false).handle, 0u);
    // Looking up an empty record gives the null structure's own record, which has no fields, and
    // not a null pointer. A null pointer from Find means that the content is not interned.
    EXPECT_EQ(REGISTRY::Instance().Find(empty), mpPACKED_STRUCTURE().GetRecord());
    EXPECT_EQ(mpPACKED_STRUCTURE().GetRecord()->GetCount(), 0);

    // Look-up only: nothing is interned until asked.
    const mpPACKED_STRUCTURE_RECORD fresh = Unique("lookup-only", 1);
    // The count is compared with its earlier value because other tests leave their records in the
    // registry.
    const int before = REGISTRY::Instance().GetRecordCount();
    EXPECT_EQ(mpMakePackedStructure(&fresh, true).handle, 0u);
    EXPECT_EQ(REGISTRY::Instance().GetRecordCount(), before);
    const uint32_t handle = Intern(fresh);
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(mpMakePackedStructure(&fresh, true).handle, handle);

    // A handle past the pool has no record.
    EXPECT_EQ(mpPACKED_STRUCTURE(0xFFFFFFu).GetRecord(), nullptr);
}

TEST_F(PackedStructureTest, InternedStringsDoNotShareTheCallersBlock)
{
    dsSTRING text("shared text");
    mpPACKED_STRUCTURE_RECORD record;
    record.AddField(dsDATA(text));
    const mpPACKED_STRUCTURE_RECORD* interned = REGISTRY::Instance().Intern(record);
    ASSERT_NE(interned, nullptr);
    // The cast holds only because field 0 was added as a string.
    const dsSTRING& copy = *static_cast<const dsSTRING*>(interned->GetField(0).GetConstData());
    EXPECT_EQ(copy, text);
    // Compares addresses, not text: the line above shows the texts equal, this one that the
    // interned string has a block of its own.
    EXPECT_NE(copy.CStr(), text.CStr());
}

// --- hash and order ----------------------------------------------------------------------

TEST_F(PackedStructureTest, HashFoldsAllowedFieldsAndSkipsOthers)
{
    // With multiplier 11 and addend 3 a single field hashes to v * 11 + 3.
    struct CASE {
        const char* name;
        dsDATA field;
        // The value the field folds to, before the multiplier and addend. Negative numbers are
        // widened with their sign, so -2 becomes 2^64 - 2.
        uint64_t v;
    };
    // Floats are cut towards zero, so -2.9 folds like -2; NaN folds to 0, and 1e20 stops at the
    // largest int. In a string the later characters weigh more: "ab" gives 98 * 31 + 97 = 3135.
    const CASE cases[] = {
        {"byte", Make<uint8_t>(200), 200},
        {"short", Make<int16_t>(-2), uint64_t(-2)},
        {"word", Make<uint16_t>(65535), 65535},
        {"int", Make<int32_t>(5), 5},
        {"dword as signed", Make<uint32_t>(0xFFFFFFFFu), uint64_t(-1)},
        {"bool", Make<bool>(true), 1},
        {"float truncated", Make<float>(-2.9f), uint64_t(-2)},
        {"float NaN", Make<float>(std::numeric_limits<float>::quiet_NaN()), 0},
        {"float saturated", Make<float>(1e20f), 2147483647},
        {"string", Str("ab"), 'b' * 31 + 'a'},
        {"type id", TypeId(7), 7},
    };
    for (const CASE& c : cases) {
        // For the int 5 this is 5 * 11 + 3 = 58, well below the modulus. For negative values the
        // 64-bit product wraps before the remainder is taken, so the arithmetic has to stay in
        // uint64_t.
        const uint32_t expected = uint32_t((c.v * 11 + 3) % 0x55555561u);
        EXPECT_EQ(mpPackedStructureHash(Record({c.field}), 11, 3), expected) << c.name;
    }

    // A field of another type neither contributes nor advances the shift.
    const uint32_t pair = mpPackedStructureHash(Record({Make<int32_t>(1), Make<int32_t>(2)}), 11, 3);
    // The terms are 1 * 11 + 3 = 14 and 2 * 11 + 3 = 25. The second is shifted left by one, giving
    // 50, and 14 ^ 50 = 60. Had the double in the next check used up a shift, 25 would become 100
    // and the result 106.
    EXPECT_EQ(pair, (14u ^ (25u << 1)) % 0x55555561u);
    EXPECT_EQ(mpPackedStructureHash(Record({Make<int32_t>(1), Make<double>(4.0), Make<int32_t>(2)}), 11, 3), pair);
    // A record with nothing but skipped fields hashes to 0, the same as an empty record.
    EXPECT_EQ(mpPackedStructureHash(Record({Make<double>(4.0)}), 11, 3), 0u);
    EXPECT_EQ(mpPackedStructureHash(mpPACKED_STRUCTURE_RECORD(), 11, 3), 0u);
}

TEST_F(PackedStructureTest, FloatAndIntWithTheSameTermAreStillDifferentRecords)
{
    REGISTRY& registry = REGISTRY::Instance();
    // The float 2.9 is cut to 2 for the hash, so both records have the same terms whatever
    // multiplier and addend the registry uses. They land in one bucket, and only the comparison,
    // which looks at the type as well, keeps them apart.
    const mpPACKED_STRUCTURE_RECORD f = Record({Make<int32_t>(40), Make<float>(2.9f)});
    const mpPACKED_STRUCTURE_RECORD i = Record({Make<int32_t>(40), Make<int32_t>(2)});
    EXPECT_EQ(mpPackedStructureHash(f, registry.GetHashMultiplier(), registry.GetHashAddend()),
              mpPackedStructureHash(i, registry.GetHashMultiplier(), registry.GetHashAddend()));
    EXPECT_EQ(registry.GetBucket(f), registry.GetBucket(i));
    EXPECT_NE(mpComparePackedStructures(f, i), 0);
    EXPECT_NE(Intern(f), Intern(i));
    EXPECT_EQ(registry.Find(f)->GetHandle(), Intern(f));
}

TEST_F(PackedStructureTest, OrderIsCountThenTypeIndexThenValue)
{
    struct CASE {
        const char* name;
        mpPACKED_STRUCTURE_RECORD a, b;
        // The exact result of comparing a with b; the loop also swaps the two and expects the
        // opposite sign.
        int expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The count decides first, so one field holding 9 comes before two fields holding 1. With
    // equal counts the higher type index comes first: int 1 before byte 1, and byte 9 after int 1
    // even though 9 is larger. Values are compared only between equal types.
    const CASE cases[] = {
        {"fewer fields first", Record({Make<int32_t>(9)}), Record({Make<int32_t>(1), Make<int32_t>(1)}), -1},
        {"higher type index first", Record({Make<int32_t>(1)}), Record({Make<uint8_t>(1)}), -1},
        {"lower type index after", Record({Make<uint8_t>(9)}), Record({Make<int32_t>(1)}), 1},
        {"values", Record({Make<int32_t>(1), Make<int32_t>(2)}), Record({Make<int32_t>(1), Make<int32_t>(3)}), -1},
        {"texts", Record({Str("b")}), Record({Str("a")}), 1},
        {"equal", Record({Str("a"), Make<bool>(true)}), Record({Str("a"), Make<bool>(true)}), 0},
        {"empty fields", Record({dsDATA()}), Record({dsDATA()}), 0},
        {"type ids", Record({TypeId(3)}), Record({TypeId(4)}), -1},
        {"NaN after numbers", Record({Make<float>(nan)}), Record({Make<float>(1.0f)}), 1},
        {"NaN equals itself", Record({Make<float>(nan)}), Record({Make<float>(nan)}), 0},
        {"packed structures by handle", Record({Make(mpPACKED_STRUCTURE(1))}), Record({Make(mpPACKED_STRUCTURE(2))}),
         -1},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(mpComparePackedStructures(c.a, c.b), c.expected) << c.name;
        EXPECT_EQ(mpComparePackedStructures(c.b, c.a), -c.expected) << c.name;
    }
    // A NaN field is its own record, not equal to a number.
    const uint32_t withNan = Intern(Record({Str("nan test"), Make<float>(nan)}));
    // This works because NaN compares equal to itself here, unlike with the == of floats.
    // Otherwise each interning of such a record would miss the earlier one and add another.
    EXPECT_EQ(Intern(Record({Str("nan test"), Make<float>(nan)})), withNan);
    EXPECT_NE(Intern(Record({Str("nan test"), Make<float>(0.0f)})), withNan);
}

// --- value type and statistics -------------------------------------------------------------

TEST_F(PackedStructureTest, ValueTypeHoldsTheHandle)
{
    const dsDATA_TYPE& type = mpGetPackedStructureType();
    EXPECT_STREQ(type.GetTypeName(), "mpPACKED_STRUCTURE");
    EXPECT_EQ(type.GetTypeId(), 0);
    // The index is handed out at run time from the free range, so it is checked as a lower bound
    // and by looking the type up again.
    EXPECT_GE(type.GetTypeIndex(), dsTYPE_INDEX_FIRST_FREE);
    EXPECT_EQ(dsGetTypeByIndex(type.GetTypeIndex()), &type);

    dsDATA value;
    value.Reset(&type);
    EXPECT_EQ(tvxtest::Read<mpPACKED_STRUCTURE>(value).handle, 0u);   // the null structure
    const uint32_t handle = Intern(Unique("value type", 1));
    value = Make(mpPACKED_STRUCTURE(handle));
    const dsDATA copy = value;
    EXPECT_EQ(tvxtest::Read<mpPACKED_STRUCTURE>(copy).handle, handle);
    dsSTRING text;
    type.ToText(text, value.Word());
    EXPECT_EQ(text, dsSTRING("undef"));

    // Its own file operations do nothing.
    fioFILE_MEM file;
    file.OpenWrite(64, fioFLAG_WRITE);
    // The value type by itself saves nothing and reports failure. The contents go to a file
    // through mpWritePackedStructure, which writes the fields rather than the handle.
    EXPECT_FALSE(type.Write(value.Word(), &file));
    EXPECT_EQ(file.GetSize(), 0);
    EXPECT_FALSE(type.Read(&file, value.Word()));
    EXPECT_EQ(tvxtest::Read<mpPACKED_STRUCTURE>(value).handle, handle);

    const dsHASH_PARAMS params{13, 5};
    // The handle is hashed as a plain int, without looking at the record's fields; equal contents
    // agree because they share a handle.
    EXPECT_EQ(dsHASH_KEY<mpPACKED_STRUCTURE>::Hash(mpPACKED_STRUCTURE(handle), params),
              dsHASH_KEY<int32_t>::Hash(int32_t(handle), params));
}

TEST_F(PackedStructureTest, StatisticsFactoryCountsHandles)
{
    dsSTATISTICS_REGISTRY& registry = dsSTATISTICS_REGISTRY::Instance();
    // The statistics registry is shared by the whole process, so the test starts it afresh and
    // empties it again at the end.
    registry.DestroyAll();
    registry.RegisterAll();
    dsSTATISTICS_BASE* made = registry.GetOrCreate(dsSTRID("packed.stats"), dsSTRID("mpPACKED_STRUCTURE"), true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetTypeName(), dsSTRID("mpPACKED_STRUCTURE"));
    EXPECT_EQ(made->GetValueSize(), 4);
    EXPECT_EQ(&made->GetDataType(), &mpGetPackedStructureType());

    auto* stats = dynamic_cast<dsSTATISTICS<mpPACKED_STRUCTURE>*>(made);
    ASSERT_NE(stats, nullptr);
    const mpPACKED_STRUCTURE a(Intern(Unique("stats", 1)));
    const mpPACKED_STRUCTURE b(Intern(Unique("stats", 2)));
    // Add returns whether the value was already counted: false for the first 5. The equal record
    // built anew gets the same handle, so the next call returns true and brings the count to 5 + 2
    // = 7.
    EXPECT_FALSE(stats->Add(a, 5));
    EXPECT_TRUE(stats->Add(mpPACKED_STRUCTURE(Intern(Unique("stats", 1))), 2));   // equal contents, one entry
    EXPECT_FALSE(stats->Add(b));
    EXPECT_EQ(stats->GetCount(), 2);
    EXPECT_EQ(stats->GetValueCount(a), 7);
    registry.DestroyAll();
}

// --- file form ---------------------------------------------------------------------------

class PackedStructureFileTest : public PackedStructureTest, public testing::WithParamInterface<uint32_t> {
protected:
    // GetParam supplies the byte-order flag, here and in Read, so both sides of a round trip use
    // the same order.
    BYTES Write(mpPACKED_STRUCTURE value)
    {
        fioFILE_MEM file;
        file.OpenWrite(256, fioFLAG_WRITE | GetParam());
        EXPECT_TRUE(mpWritePackedStructure(&file, value));
        return BYTES(file.GetBuffer(), file.GetBuffer() + file.GetSize());
    }
    // Reads `bytes`; `left` receives the bytes not consumed.
    bool Read(BYTES bytes, mpPACKED_STRUCTURE& out, int32_t* left = nullptr)
    {
        fioFILE_MEM file;
        file.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ | GetParam());
        const bool ok = mpReadPackedStructure(&file, out);
        // Filled in after a failed read as well, so a caller can see where reading stopped.
        if (left)
            *left = file.GetBytesLeft();
        return ok;
    }
};

TEST_P(PackedStructureFileTest, RoundTripsEveryFieldKind)
{
    const mpPACKED_STRUCTURE_RECORD record = Record({
        Make<uint8_t>(7),
        Make<int16_t>(-3),
        Make<uint16_t>(60000),
        Make<int32_t>(-123456),
        Make<uint32_t>(0xF0000001u),
        Make<bool>(true),
        Make<float>(2.5f),
        Str("file form"),
        Id("an.id"),
        TypeId(dsTYPE_INDEX_INT),
        dsDATA(),
    });
    // Comparing handles at the end is enough to compare every field: reading interns what it
    // found, and it gets this same handle only if count, types and values all agree.
    const mpPACKED_STRUCTURE written(Intern(record));
    const BYTES bytes = Write(written);

    mpPACKED_STRUCTURE read;
    // Starts at -1 so that a value never filled in cannot pass for "nothing left".
    int32_t left = -1;
    ASSERT_TRUE(Read(bytes, read, &left));
    EXPECT_EQ(read, written);
    EXPECT_EQ(left, 0);
}

TEST_P(PackedStructureFileTest, NullStructureIsTheCountZero)
{
    const BYTES bytes = Write(mpPACKED_STRUCTURE());
    // Four zero bytes read the same in both byte orders, so one expectation serves both
    // parameters.
    EXPECT_EQ(bytes, BYTES(4, 0));
    // Starts from a real handle to show that reading the null structure overwrites the output and
    // does not just leave it.
    mpPACKED_STRUCTURE read(Intern(Unique("overwritten", 1)));
    ASSERT_TRUE(Read(bytes, read));
    EXPECT_TRUE(read.IsNull());
}

TEST_P(PackedStructureFileTest, DamagedInputInternsNothing)
{
    const mpPACKED_STRUCTURE_RECORD record = Record({Str("damaged input"), Make<int32_t>(1), Make<int32_t>(2)});
    const BYTES good = Write(mpPACKED_STRUCTURE(Intern(record)));
    const bool swap = (GetParam() & fioFLAG_SWAP) != 0;
    // Replaces the count in the first four bytes, in the byte order under test: a count of 4
    // becomes 04 00 00 00, or 00 00 00 04 when swapped. The shift is done on an unsigned value so
    // that -1 gives four FF bytes.
    auto withCount = [&](int32_t count) {
        BYTES b = good;
        for (int i = 0; i < 4; ++i)
            b[size_t(swap ? 3 - i : i)] = uint8_t(uint32_t(count) >> (8 * i));
        return b;
    };
    BYTES unknownId = good;
    // The type id follows the count, at bytes 4 to 7. Four equal bytes make the same unknown id in
    // either byte order.
    std::memset(unknownId.data() + 4, 0xAB, 4);   // the first field's type id

    struct CASE {
        const char* name;
        BYTES bytes;
    };
    // The good record has three fields, so a count of 4 runs out of bytes at the fourth. The huge
    // count must be refused as well, although no field is damaged.
    const CASE cases[] = {
        {"empty input", BYTES()},
        {"negative count", withCount(-1)},
        {"count beyond the bytes", withCount(1 << 30)},
        {"one field more than present", withCount(4)},
        {"cut inside the last field", BYTES(good.begin(), good.end() - 2)},
        {"unknown type id", unknownId},
    };
    for (const CASE& c : cases) {
        const int before = REGISTRY::Instance().GetRecordCount();
        // The handle 77 serves only as a mark: a failed read has to leave the output as it was.
        // The record count shows that the fields read before the failure were not interned as a
        // shorter record.
        const mpPACKED_STRUCTURE untouched(77);
        mpPACKED_STRUCTURE out = untouched;
        EXPECT_FALSE(Read(c.bytes, out)) << c.name;
        EXPECT_EQ(out, untouched) << c.name;
        EXPECT_EQ(REGISTRY::Instance().GetRecordCount(), before) << c.name;
    }

    // The record reader keeps what it read before the failure, for the caller to drop.
    mpPACKED_STRUCTURE_RECORD partial;
    BYTES cut(good.begin(), good.end() - 2);
    fioFILE_MEM file;
    file.OpenBuffer(cut.data(), int32_t(cut.size()), fioFLAG_READ | GetParam());
    EXPECT_FALSE(mpReadPackedStructureRecord(&file, partial));
    // The text and the first int were whole; the cut took two bytes of the second int.
    EXPECT_EQ(partial.GetCount(), 2);
}

TEST_P(PackedStructureFileTest, WritingAHandleWithoutRecordFails)
{
    fioFILE_MEM file;
    file.OpenWrite(64, fioFLAG_WRITE | GetParam());
    EXPECT_FALSE(mpWritePackedStructure(&file, mpPACKED_STRUCTURE(0xFFFFFFu)));
    // The missing record is noticed before anything is written, so a failed write leaves no stray
    // count in the file.
    EXPECT_EQ(file.GetSize(), 0);
    EXPECT_FALSE(mpWritePackedStructure(nullptr, mpPACKED_STRUCTURE()));
}

// Runs each file test twice, in plain and in swapped byte order.
INSTANTIATE_TEST_SUITE_P(ByteOrders, PackedStructureFileTest, testing::Values(0u, fioFLAG_SWAP));

// --- parameter-script form ---------------------------------------------------------------

TEST_F(PackedStructureTest, SectionFormKeysArePaddedAndSmallIntegersBecomeInts)
{
    const mpPACKED_STRUCTURE_RECORD record = Record({
        Make<uint8_t>(200),
        Make<bool>(true),
        Str("text"),
        TypeId(-1),
        Make<float>(1.5f),
        dsDATA(),
    });
    psSECTION section;
    mpWritePackedStructureToSection(section, record);

    struct KEY {
        const char* name;
        dsSTRING text;
    };
    // Each field's key is its index, an underscore and the type name, filled with spaces to 30
    // characters: "0_byte" carries 24 of them. The spaces are part of the key, so a look-up
    // without them finds another name. The odd spelling in the type id's text is what the code
    // writes and has to match exactly.
    const KEY keys[] = {
        {"Length", "6"},
        {"0_byte                        ", "200"},
        {"1_bool                        ", "1"},
        {"2_string                      ", "text"},
        {"3_mpDATA_TYPE_ID_EXTERNAL     ", "0 (UNCKNOWN_TYPE_ID)"},
        {"4_float                       ", dsDATA::FromFloat(1.5f).AsString()},
    };
    for (const KEY& k : keys) {
        const dsDATA value = section.GetValue(k.name);
        EXPECT_FALSE(value.IsEmpty()) << k.name;
        EXPECT_EQ(value.AsString(), k.text) << k.name;
    }
    // Key 0 is "Length", so field n sits at key n + 1: key 1 is the byte, and key 6 below is the
    // empty field 5. That one is checked by its name because the loop above expects a value that
    // is not empty.
    EXPECT_EQ(std::strlen(section.GetKeyName(1).GetStr()), 30u);
    EXPECT_EQ(section.GetValue("Length").GetType(), &dsGetIntType());
    // The byte 200 is stored as an int, so the type in the key name and the type of the value
    // differ.
    EXPECT_EQ(section.GetValue("0_byte                        ").GetType(), &dsGetIntType());
    EXPECT_EQ(section.GetKeyName(6), dsSTRID("5_null                        "));

    // Writing again replaces the keys.
    mpWritePackedStructureToSection(section, Record({Make<uint8_t>(1)}));
    EXPECT_EQ(section.GetValue("Length").AsInt(), 1);
    EXPECT_EQ(section.GetValue("0_byte                        ").AsInt(), 1);
}

// --- threads -----------------------------------------------------------------------------

TEST_F(PackedStructureTest, ThirtyThirdThreadStaysUnregisteredAndStillFinds)
{
    REGISTRY& registry = REGISTRY::Instance();
    const uint32_t known = Intern(Unique("33rd thread", 0));
    // Slots may already be taken when the test starts, this thread's among them, so the loop below
    // fills up from this number and the end of the test returns to it.
    const int registeredBefore = registry.GetRegisteredThreadCount();
    ASSERT_GE(REGISTRY::GetThreadSlot(), 0);   // this thread, from its first lookup

    // Fill the remaining slots with workers that stay alive.
    std::vector<std::unique_ptr<tvxtest::WORKER>> holders;
    // The workers are kept in a vector because a slot is held only as long as its thread lives.
    // Each one makes a lookup, since that is what registers a thread.
    for (int i = registeredBefore; i < REGISTRY::THREAD_SLOTS; ++i) {
        holders.push_back(std::make_unique<tvxtest::WORKER>());
        holders.back()->Run([&] {
            EXPECT_NE(registry.Find(Unique("33rd thread", 0)), nullptr);
            EXPECT_GE(REGISTRY::GetThreadSlot(), 0);
        });
    }
    EXPECT_EQ(registry.GetRegisteredThreadCount(), REGISTRY::THREAD_SLOTS);

    tvxtest::WORKER extra;
    extra.Run([&] {
        const mpPACKED_STRUCTURE_RECORD* found = registry.Find(Unique("33rd thread", 0));
        // With all slots taken the thread gets -1, but its lookups and insertions below still have
        // to give the right handles.
        EXPECT_EQ(REGISTRY::GetThreadSlot(), -1);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->GetHandle(), known);
        const uint32_t added = Intern(Unique("33rd thread", 1));
        EXPECT_NE(added, 0u);
        EXPECT_EQ(registry.Find(Unique("33rd thread", 1))->GetHandle(), added);
    });

    // Ended threads give their slots back.
    holders.clear();
    EXPECT_EQ(registry.GetRegisteredThreadCount(), registeredBefore);
}

TEST_F(PackedStructureTest, ConcurrentInterningGivesOneHandlePerContent)
{
    constexpr int THREADS = 6;
    constexpr int RECORDS = 2000;   // enough bucket replacements for several reclaim passes
    // Each writer fills a row of its own, so the rows need no lock; they are read after the
    // writers are joined.
    std::vector<std::vector<uint32_t>> handles(THREADS, std::vector<uint32_t>(RECORDS));
    std::atomic<bool> stop{false};
    std::atomic<int> readerMisses{0};
    const uint32_t anchor = Intern(Unique("concurrent anchor", 0));
    const int64_t freedBefore = REGISTRY::Instance().GetFreedArrayCount();

    // Readers that keep looking up the records being interned (over the
    // bucket arrays the writers replace and reclaim) and one interned before.
    std::vector<mpPACKED_STRUCTURE_RECORD> probes;
    for (int n = 0; n < RECORDS; ++n)
        probes.push_back(Unique("concurrent", n));
    const mpPACKED_STRUCTURE_RECORD anchorProbe = Unique("concurrent anchor", 0);
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r) {
        readers.emplace_back([&] {
            REGISTRY& registry = REGISTRY::Instance();
            while (!stop.load()) {
                for (const mpPACKED_STRUCTURE_RECORD& probe : probes) {
                    const mpPACKED_STRUCTURE_RECORD* found = registry.Find(probe);
                    // Finding nothing is fine here, as the record may not be interned yet. Finding
                    // a record with other contents is an error, and so is any failure to find the
                    // anchor below, which was there before the readers started.
                    if (found != nullptr && mpComparePackedStructures(*found, probe) != 0)
                        readerMisses.fetch_add(1);
                }
                const mpPACKED_STRUCTURE_RECORD* found = registry.Find(anchorProbe);
                if (found == nullptr || found->GetHandle() != anchor)
                    readerMisses.fetch_add(1);
            }
        });
    }
    std::vector<std::thread> writers;
    for (int t = 0; t < THREADS; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < RECORDS; ++i) {
                // Even threads count up and odd ones down, so thread 1 starts at 1999. Threads of
                // one direction race for the same new record, and the two directions meet midway.
                const int n = (t % 2 == 0) ? i : RECORDS - 1 - i;   // half of them backwards
                // Stored by content number and not by step, so that the rows of both directions
                // can be compared directly.
                handles[t][n] = Intern(Unique("concurrent", n));
            }
        });
    }
    for (std::thread& w : writers)
        w.join();
    // Set only after the writers are joined, so that the readers keep looking up during all of the
    // insertions.
    stop.store(true);
    for (std::thread& r : readers)
        r.join();

    EXPECT_EQ(readerMisses.load(), 0);
    EXPECT_GT(REGISTRY::Instance().GetFreedArrayCount(), freedBefore);
    for (int t = 1; t < THREADS; ++t)
        EXPECT_EQ(handles[t], handles[0]) << "thread " << t;
    std::vector<uint32_t> sorted = handles[0];
    std::sort(sorted.begin(), sorted.end());
    // No equal neighbours after sorting means that no two contents got the same handle; the rows
    // being equal shows the reverse, one handle per content.
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    for (int n = 0; n < RECORDS; ++n) {
        const mpPACKED_STRUCTURE_RECORD probe = Unique("concurrent", n);
        EXPECT_EQ(mpMakePackedStructure(&probe, true).handle, handles[0][n]);
    }
}

TEST_F(PackedStructureTest, ReclamationFreesReplacedArrays)
{
    REGISTRY& registry = REGISTRY::Instance();
    const int64_t freedBefore = registry.GetFreedArrayCount();
    // Every insertion into a non-empty bucket queues the array it replaces;
    // at every hundredth queued array a pass frees those no lookup can hold.
    int n = 0;
    // The bound ends the loop if no pass ever frees anything, and the check below then fails. The
    // loop stops right after the insertion that set off the pass; one more insertion could queue
    // another array and spoil the check for an empty queue.
    while (registry.GetFreedArrayCount() == freedBefore && n < 50000)
        Intern(Unique("reclaim", n++));
    EXPECT_GT(registry.GetFreedArrayCount(), freedBefore);
    // No other thread was inside a lookup: the pass emptied the queue.
    EXPECT_EQ(registry.GetQueuedArrayCount(), 0);

    // An explicit pass with nothing queued frees nothing.
    EXPECT_EQ(registry.Reclaim(), 0);
}

TEST_F(PackedStructureTest, ArrayHeldByARunningLookupIsNotFreed)
{
    REGISTRY& registry = REGISTRY::Instance();
    // Never deleted: the interned records stay in the registry and keep fields of this type, so
    // the type has to live as long as they do.
    static HELD_TYPE* const held = new HELD_TYPE();
    // Records of one field the hash skips all fall into one bucket.
    const uint32_t first = Intern(Record({held->Value(1000)}));
    registry.Reclaim();   // no lookup is running: the queue empties
    EXPECT_EQ(registry.GetQueuedArrayCount(), 0);

    // Cleared on each run because the object is static and would keep the flags of an earlier run
    // in the same process.
    held->entered.store(false);
    held->released.store(false);
    std::thread reader([&] {
        // Set inside the reader's thread, as the flag is thread-local; setting it from the test
        // thread would stop the wrong one.
        t_holdNextCompare = true;
        const mpPACKED_STRUCTURE_RECORD* found = registry.Find(Record({held->Value(1000)}));
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->GetHandle(), first);
    });
    // The insertions may start only after this. Before it the reader might not have picked up an
    // array yet, and there would be nothing for the passes to spare.
    while (!held->entered.load())
        std::this_thread::yield();

    // The reader is inside its lookup on the bucket's array: replace that
    // array again and again, well past a reclaim pass.
    for (int i = 0; i < REGISTRY::RECLAIM_BATCH + 10; ++i)
        Intern(Record({held->Value(i)}));
    registry.Reclaim();
    EXPECT_GT(registry.GetQueuedArrayCount(), 0);   // the reader's array at least

    // Release comes before join, or the join would wait for a thread that waits for the release.
    // Once the reader has left its lookup, nothing holds the old array and the pass can empty the
    // queue.
    held->released.store(true);
    reader.join();
    registry.Reclaim();
    EXPECT_EQ(registry.GetQueuedArrayCount(), 0);
}

TEST_F(PackedStructureTest, FullPoolRefusesNewRecordsAndKeepsOldOnes)
{
    // The threadsafe style starts the test program anew for the child, so the full pool does not
    // reach the tests in this process. The child reports through its exit code, which is why the
    // checks are gathered in one flag. It fills by record count, as some of the ints may be
    // interned already. When full, the pool still finds old records, and its last handle is
    // MAX_RECORDS - 1.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a child process: filling the pool is for good.
    EXPECT_EXIT(
        {
            REGISTRY& registry = REGISTRY::Instance();
            const uint32_t early = Intern(Unique("full pool", -1));
            int n = 0;
            while (registry.GetRecordCount() < REGISTRY::MAX_RECORDS)
                Intern(Record({Make<int32_t>(n++)}));
            const mpPACKED_STRUCTURE_RECORD fresh = Unique("full pool", -2);
            bool ok = registry.Intern(fresh) == nullptr && mpMakePackedStructure(&fresh, false).IsNull() &&
                      registry.GetRecordCount() == REGISTRY::MAX_RECORDS && Intern(Unique("full pool", -1)) == early &&
                      registry.GetRecord(REGISTRY::MAX_RECORDS - 1) != nullptr &&
                      registry.GetRecord(REGISTRY::MAX_RECORDS) == nullptr;
            // A file naming a new record fails to read.
            fioFILE_MEM file;
            file.OpenWrite(64, fioFLAG_WRITE);
            ok = ok && mpWritePackedStructureRecord(&file, fresh);
            BYTES bytes(file.GetBuffer(), file.GetBuffer() + file.GetSize());
            fioFILE_MEM in;
            in.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
            mpPACKED_STRUCTURE out;
            ok = ok && !mpReadPackedStructure(&in, out) && out.IsNull();
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}   // namespace
