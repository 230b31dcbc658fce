/*
 * Checks the dsDATA value container and the registry of its types through their public calls.
 * Tests build values with makers such as dsMakeIntData, assign, convert or read them, and then
 * look at both the type pointer and the payload, because a refused conversion has to leave both as
 * they were. Types are told apart by the address of their type object. Which conversions are
 * allowed depends on the mode passed in, and much of the file pins down those differences. The
 * type index and analog tables outlive a single test, and nothing here takes an entry out again.
 */
#include "engine/ds/ds_data.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_optable.h"
#include "engine/ds/ds_startup.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "engine/ds/ds_word_type.h"
#include "tests/support/self_assign.h"
#include "tests/support/typed_data.h"

namespace {

using tvxtest::Make;
using tvxtest::Read;

// Plain assignment gives the target the source's type as well as its value, unlike AssignConvert
// below, which keeps the target's type. An empty source counts too: assigning it clears the int 5.
TEST(dsDATA, AssignmentFollowsTheSourceType)
{
    dsDATA target = dsMakeIntData(5);
    dsDATA empty;
    target = empty;
    EXPECT_TRUE(target.IsEmpty());

    dsDATA source = dsDATA::FromFloat(2.5f);
    target = source;   // into an empty value
    // An ASSERT ends the test on a wrong type, so the typed read below is never made on a payload
    // of another type.
    ASSERT_EQ(target.GetType(), &dsGetFloatType());
    EXPECT_EQ(Read<float>(target), 2.5f);

    target = dsMakeIntData(7);   // different type replaces
    ASSERT_EQ(target.GetType(), &dsGetIntType());
    EXPECT_EQ(Read<int>(target), 7);

    target = dsMakeIntData(9);   // same type assigns
    EXPECT_EQ(Read<int>(target), 9);

    tvxtest::SelfAssign(target);   // self-assignment keeps the value
    EXPECT_EQ(Read<int>(target), 9);

    // The cast picks the move constructor. Moving leaves the source empty instead of keeping a
    // second holder of the 9.
    dsDATA moved(static_cast<dsDATA&&>(target));
    EXPECT_TRUE(target.IsEmpty());
    EXPECT_EQ(Read<int>(moved), 9);
}

// A double lives in a cell of its own, so a copy has to duplicate the cell and not the pointer to
// it. With one shared cell, writing 3.0 through b would change a, and clearing a would take the
// storage away from b.
TEST(dsDATA, WideValuesOwnIndependentCells)
{
    dsDATA a;
    a.AssignDouble(1.25);
    dsDATA b(a);
    ASSERT_NE(a.GetConstData(), b.GetConstData());
    *static_cast<double*>(b.GetData()) = 3.0;
    EXPECT_EQ(Read<double>(a), 1.25);
    a.Clear();
    EXPECT_EQ(Read<double>(b), 3.0);

    // Replacing a wide value by another type releases its cell (ASan checks).
    b = dsMakeIntData(1);
    EXPECT_EQ(b.GetType(), &dsGetIntType());
}

// AssignConvert converts the source to the type already held, under the mode 0 rules, and a
// refusal changes neither type nor value. Empty values are the exception on both sides: an empty
// destination takes the source's type, and an empty source clears the destination.
TEST(dsDATA, AssignConvertKeepsTheDestinationType)
{
    dsDATA f = dsDATA::FromFloat(0.5f);
    EXPECT_TRUE(f.AssignConvert(dsMakeIntData(3)));   // int -> float, mode 0
    ASSERT_EQ(f.GetType(), &dsGetFloatType());
    EXPECT_EQ(Read<float>(f), 3.0f);

    dsDATA i = dsMakeIntData(4);
    EXPECT_FALSE(i.AssignConvert(dsDATA::FromBool(true)));   // bool -> int not in mode 0
    ASSERT_EQ(i.GetType(), &dsGetIntType());
    EXPECT_EQ(Read<int>(i), 4);

    EXPECT_FALSE(i.AssignConvert(dsDATA::FromFloat(2.0f)));   // float -> int only in mode 2
    EXPECT_EQ(Read<int>(i), 4);

    dsDATA empty;
    EXPECT_TRUE(empty.AssignConvert(dsDATA::FromBool(true)));   // empty takes the source's type
    EXPECT_EQ(empty.GetType(), &dsGetBoolType());
    // True is also returned for clearing, so success alone does not tell a caller that the int
    // type is still there.
    EXPECT_TRUE(i.AssignConvert(dsDATA()));
    EXPECT_TRUE(i.IsEmpty());
}

// ConvertTo changes the type of the value in place and returns false, with type and value kept,
// when the mode or the pair of types does not allow it. A null type and an empty value are refused
// even in explicit mode.
TEST(dsDATA, ConvertTo)
{
    dsDATA i = dsMakeIntData(12);
    // The address is remembered to show that converting to the type already held leaves the
    // payload where it was.
    const void* before = i.GetConstData();
    EXPECT_TRUE(i.ConvertTo(&dsGetIntType(), dsCONV_ASSIGN));
    EXPECT_EQ(i.GetConstData(), before);
    EXPECT_EQ(Read<int>(i), 12);

    EXPECT_FALSE(i.ConvertTo(&dsGetInt64Type(), dsCONV_EXPLICIT));   // type id 0
    EXPECT_FALSE(i.ConvertTo(nullptr, dsCONV_EXPLICIT));
    EXPECT_EQ(i.GetType(), &dsGetIntType());

    // One value goes through two modes. The expression mode refuses float to int and must leave
    // 3.9 intact for the explicit mode, which cuts off the fraction and gives 3, not 4.
    dsDATA f = dsDATA::FromFloat(3.9f);
    EXPECT_FALSE(f.ConvertTo(&dsGetIntType(), dsCONV_EXPRESSION));
    EXPECT_EQ(f.GetType(), &dsGetFloatType());
    EXPECT_TRUE(f.ConvertTo(&dsGetIntType(), dsCONV_EXPLICIT));
    EXPECT_EQ(Read<int>(f), 3);

    dsDATA empty;
    EXPECT_FALSE(empty.ConvertTo(&dsGetIntType(), dsCONV_EXPLICIT));
    EXPECT_TRUE(empty.IsEmpty());

    dsDATA d;
    d.AssignDouble(1.0);
    EXPECT_FALSE(d.ConvertTo(&dsGetFloatType(), dsCONV_EXPLICIT));   // double converts to nothing
    EXPECT_EQ(Read<double>(d), 1.0);
}

// The typed setters follow the same rule as AssignConvert: a value that has a type keeps it, so
// SetInt(4) on a float stores 4.0f, and a false return means nothing was stored. An empty value
// takes the setter's own type.
TEST(dsDATA, SetKeepsTheTypeWhenItConverts)
{
    dsDATA f = dsDATA::FromFloat(1.0f);
    EXPECT_TRUE(f.SetInt(4));
    ASSERT_EQ(f.GetType(), &dsGetFloatType());
    EXPECT_EQ(Read<float>(f), 4.0f);

    dsDATA i = dsMakeIntData(2);
    EXPECT_FALSE(i.SetFloat(5.5f));   // float -> int not in mode 0
    EXPECT_EQ(Read<int>(i), 2);
    EXPECT_FALSE(i.SetBool(true));   // bool -> int not in mode 0
    EXPECT_TRUE(i.SetInt(8));
    EXPECT_EQ(Read<int>(i), 8);

    dsDATA empty;
    EXPECT_TRUE(empty.SetBool(true));
    EXPECT_EQ(empty.GetType(), &dsGetBoolType());
}

// GetInt converts under the mode its caller passes and writes its out argument only on success. No
// row converts to -99, so a row that expects -99 shows that out was left alone.
TEST(dsDATA, TypedReadsUseTheCallersMode)
{
    struct ROW {
        dsDATA value;
        int mode;
        bool ok;
        int expected;
    };
    const ROW rows[] = {
        {dsMakeIntData(7), dsCONV_ASSIGN, true, 7},
        {dsDATA::FromBool(true), dsCONV_TYPED_READ, true, 1},
        {dsDATA::FromBool(true), dsCONV_ASSIGN, false, -99},
        {dsDATA::FromFloat(2.7f), dsCONV_TYPED_READ, false, -99},
        {dsDATA::FromFloat(2.7f), dsCONV_EXPLICIT, true, 2},
        {Make<int16_t>(-3), dsCONV_TYPED_READ, true, -3},
        {dsDATA(), dsCONV_EXPLICIT, false, -99},
    };
    for (const ROW& row : rows) {
        int out = -99;
        EXPECT_EQ(row.value.GetInt(out, row.mode), row.ok);
        EXPECT_EQ(out, row.expected);
    }

    // From int to bool the rules turn round: allowed when assigning, refused in a typed read. With
    // the bool rows above, this shows that neither of the two modes is a wider version of the
    // other, so one cannot replace the other.
    bool b = false;
    EXPECT_TRUE(dsMakeIntData(3).GetBool(b, dsCONV_ASSIGN));
    EXPECT_TRUE(b);
    // Without this reset b would still be true from the read above, and the check that a refused
    // read writes nothing would fail for the wrong reason.
    b = false;
    EXPECT_FALSE(dsMakeIntData(3).GetBool(b, dsCONV_TYPED_READ));
    EXPECT_FALSE(b);
}

// The As reads take no mode and report no failure. They allow what explicit reads allow and
// otherwise return 0, false or 0.0f, so a caller cannot tell a failed read from a stored zero.
TEST(dsDATA, AsReadsGiveTheDefaultOnFailure)
{
    EXPECT_EQ(dsDATA().AsInt(), 0);
    EXPECT_FALSE(dsDATA().AsBool());
    EXPECT_EQ(dsDATA().AsFloat(), 0.0f);
    EXPECT_EQ(dsDATA::FromFloat(-3.9f).AsInt(), -3);
    // The result is not the default 0, so this counts as a conversion that was made. NaN has no
    // int value, and 3e9 lies above the largest int, 2147483647; both give the lowest int. A plain
    // C++ cast of either is undefined, so callers depend on the converter for this result.
    EXPECT_EQ(dsDATA::FromFloat(std::nanf("")).AsInt(), INT32_MIN);
    EXPECT_EQ(dsDATA::FromFloat(3e9f).AsInt(), INT32_MIN);
    EXPECT_TRUE(dsMakeIntData(-1).AsBool());
    EXPECT_EQ(dsDATA::FromBool(true).AsFloat(), 0.0f);   // bool does not convert to float
    EXPECT_EQ(dsMakeIntData(5).AsFloat(), 5.0f);

    dsDATA d;
    d.AssignDouble(2.0);
    EXPECT_EQ(d.AsInt(), 0);           // double converts to nothing
    EXPECT_EQ(Read<double>(d), 2.0);   // the read leaves the value alone
}

TEST(dsDATA, TextParsingOnlyInExplicitReads)
{
    dsDATA i = dsMakeIntData(4);
    const dsDATA twelve(dsSTRING("12"));
    EXPECT_FALSE(i.AssignConvert(twelve));   // mode 0 does not parse text
    ASSERT_EQ(i.GetType(), &dsGetIntType());
    EXPECT_EQ(Read<int>(i), 4);
    EXPECT_EQ(twelve.AsInt(), 12);
    EXPECT_EQ(dsDATA(dsSTRING("abc")).AsInt(), 0);
    EXPECT_EQ(dsDATA(dsSTRING("2.5")).AsFloat(), 2.5f);
    // Starting at -1 makes it visible that the refused typed read does not touch out before the
    // explicit read stores 12.
    int out = -1;
    EXPECT_FALSE(twelve.GetInt(out, dsCONV_TYPED_READ));
    EXPECT_EQ(out, -1);
    EXPECT_TRUE(twelve.GetInt(out, dsCONV_EXPLICIT));
    EXPECT_EQ(out, 12);

    // A string set into an int value converts only where mode 0 allows.
    EXPECT_FALSE(i.AssignStringRef(dsSTRING("7")));
    EXPECT_EQ(Read<int>(i), 4);
}

// A string value shares the buffer of the dsSTRING it was made from, and the reference count of
// text shows who holds it: 2 with s, 3 while copy lives, 2 again after its scope.
TEST(dsDATA, StringValues)
{
    const dsSTRING text("shared");
    dsDATA s(text);
    EXPECT_EQ(s.GetType(), &dsGetStringType());
    EXPECT_EQ(text.GetRefCount(), 2);   // the value shares the buffer
    {
        dsDATA copy(s);
        EXPECT_EQ(text.GetRefCount(), 3);
    }
    EXPECT_EQ(text.GetRefCount(), 2);
    EXPECT_STREQ(s.AsString().CStr(), "shared");
    EXPECT_FALSE(s.IsMTSafe());
    // After the run-time start-up a string's thread-safe analog is the
    // string id of its text.
    dsDataRuntimeInit();
    // MakeMTSafe changes the value itself, so it is tried on a copy; s has to stay a string for
    // the checks further down.
    dsDATA safe(s);
    EXPECT_TRUE(safe.MakeMTSafe());
    EXPECT_EQ(safe.GetType(), &dsGetStrIdType());
    EXPECT_EQ(safe.AsStrId(), dsSTRID("shared"));
    EXPECT_TRUE(safe.IsMTSafe());

    EXPECT_STREQ(dsMakeIntData(-5).AsString().CStr(), "-5");
    EXPECT_STREQ(dsDATA::FromFloat(2.5f).AsString().CStr(), "2.500000");
    EXPECT_STREQ(dsDATA().AsString().CStr(), "");

    // ToString reports failure through ok. The empty text it returns for an int could also be the
    // text of an empty string value. AsString above does turn an int into text.
    bool ok = true;
    EXPECT_STREQ(s.ToString(&ok).CStr(), "shared");
    EXPECT_TRUE(ok);
    EXPECT_STREQ(dsMakeIntData(3).ToString(&ok).CStr(), "");   // int -> text not in mode 1
    EXPECT_FALSE(ok);

    dsDATA f = dsDATA::FromFloat(1.0f);
    EXPECT_FALSE(f.AssignStringRef(dsSTRING("2")));
    // AssignString replaces the type, while AssignStringRef on the line before keeps the float and
    // refuses the text.
    f.AssignString(dsSTRING("x"));
    EXPECT_EQ(f.GetType(), &dsGetStringType());
    s = f;   // same type: shares the buffer
    // Assigning f made s let go of text's buffer, and safe gave up its reference when it became a
    // string id, so only text itself is left.
    EXPECT_EQ(text.GetRefCount(), 1);
    // There are two string objects but one buffer: the payload addresses differ and the character
    // pointers match. EXPECT_EQ on the CStr results compares the pointers, not the text, which is
    // the point here.
    EXPECT_EQ(f.GetConstData() != s.GetConstData(), true);
    EXPECT_EQ(static_cast<const dsSTRING*>(f.GetConstData())->CStr(),
              static_cast<const dsSTRING*>(s.GetConstData())->CStr());
}

// MakeMTSafe needs an analog type to convert to. An int64 has none, so the call returns false and
// the 5 stays as it was.
TEST(dsDATA, ThreadSafety)
{
    EXPECT_TRUE(dsDATA().IsMTSafe());
    EXPECT_TRUE(dsMakeIntData(1).IsMTSafe());
    dsDATA big = Make<int64_t>(5);
    EXPECT_FALSE(big.IsMTSafe());
    EXPECT_FALSE(big.MakeMTSafe());   // no analog
    EXPECT_EQ(Read<int64_t>(big), 5);
    dsDATA f = dsDATA::FromFloat(1.0f);
    EXPECT_TRUE(f.MakeMTSafe());
}

TEST(dsDATA, TextValueStartsEmpty)
{
    dsTEXT_VALUE tv;
    EXPECT_TRUE(tv.value.IsEmpty());
    EXPECT_TRUE(tv.text.IsSharedEmpty());
}

// The built-in types have fixed indices, checked in both directions, from index to type and from
// type to index. An index just outside the table at either end gives null.
TEST(dsTypeRegistry, BuiltinIndices)
{
    struct ROW {
        int index;
        const dsDATA_TYPE* type;
    };
    const ROW rows[] = {
        {1, &dsGetNullType()},  {2, &dsGetCharType()},    {3, &dsGetByteType()},    {4, &dsGetShortType()},
        {5, &dsGetWordType()},  {6, &dsGetIntType()},     {7, &dsGetDwordType()},   {8, &dsGetBoolType()},
        {9, &dsGetFloatType()}, {10, &dsGetDoubleType()}, {11, &dsGetStringType()}, {13, &dsGetInt64Type()},
    };
    for (const ROW& row : rows) {
        EXPECT_EQ(dsGetTypeByIndex(row.index), row.type) << row.index;
        EXPECT_EQ(row.type->GetTypeIndex(), row.index);
    }
    EXPECT_EQ(dsGetTypeByIndex(-1), nullptr);
    EXPECT_EQ(dsGetTypeByIndex(dsTYPE_INDEX_COUNT), nullptr);
}

// A type from outside the data system: takes the next free index.
class OUTSIDE_TYPE final : public dsDATA_TYPE {
public:
    // The bodies do no work because no value of this type is ever built here; the tests use its
    // address, its id and the calls it inherits.
    void* ConstructDefault(void* value) const override { return value; }
    void ConstructCopy(void*, const void*) const override {}
    void ConstructFrom(void*, const void*) const override {}
    void Destroy(void*) const override {}
    void Assign(const void*, void*) const override {}
    void AssignFrom(const void*, void*) const override {}
    void* GetData(void* value) const override { return value; }
    const void* GetConstData(const void* value) const override { return value; }
    int GetTypeId() const override { return 0; }
    bool IsMTSafe(const void*) const override { return true; }
    const char* GetTypeName() const override { return "outside"; }
    void ToText(dsSTRING& out, const void*) const override { out = "outside"; }
};

TEST(dsTypeRegistry, OutsideTypesTakeFreeIndices)
{
    // Static, because the registry hands out this address after the test has ended; for a local
    // object it would then point at a dead one.
    static OUTSIDE_TYPE a;
    static OUTSIDE_TYPE b;
    const int ia = dsAssignTypeIndex(a);
    const int ib = dsAssignTypeIndex(b);
    // The first index has only a lower bound, since other types may have registered earlier in the
    // same process. The second must follow it directly.
    EXPECT_GE(ia, dsTYPE_INDEX_FIRST_FREE);
    EXPECT_EQ(ib, ia + 1);
    EXPECT_EQ(dsGetTypeByIndex(ia), &a);
    EXPECT_EQ(dsGetTypeByIndex(ib), &b);

    // A type with id 0 converts, compares and operates with nothing.
    dsDATA i = dsMakeIntData(1);
    EXPECT_FALSE(i.ConvertTo(&a, dsCONV_EXPLICIT));
    int word = 0;
    EXPECT_FALSE(a.ConvertValue(&word, i.Word(), &dsGetIntType(), dsCONV_EXPLICIT));
    // Both sides are the same word, yet the result is -1: for a type with id 0 it means that
    // nothing was compared.
    EXPECT_EQ(a.Compare(&word, &word, &a), -1);
}

// Analogs are stored by type id, and a second call for the same id replaces the first. The two
// null checks hold only as long as nothing in the process has set an analog for int.
TEST(dsTypeRegistry, AnalogLastCallWins)
{
    EXPECT_EQ(dsGetTypeAnalog(dsTYPE_ID_INT), nullptr);
    EXPECT_EQ(dsGetIntType().GetMTSafeAnalog(), nullptr);
    dsSetTypeAnalog(31, &dsGetIntType());
    dsSetTypeAnalog(31, &dsGetFloatType());
    EXPECT_EQ(dsGetTypeAnalog(31), &dsGetFloatType());
}

}   // namespace

namespace {

// A small record type with a bit-stream form: a 12-bit number.
struct TEST_RECORD {
    uint32_t number = 0;
};

// WriteBits and ReadBits mirror each other with the same width of 12 bits, so 4095 is the largest
// number that survives the trip. Changing the width in one of them alone breaks it.
class TEST_RECORD_TYPE final : public ds_data::dsWORD_VALUE_TYPE<TEST_RECORD> {
public:
    TEST_RECORD_TYPE() : dsWORD_VALUE_TYPE<TEST_RECORD>(0) {}
    void WriteBits(const void* value, ds::BIT_STREAM* stream, void*) const override
    {
        stream->Write(static_cast<const TEST_RECORD*>(value)->number, 12);
    }
    void ReadBits(ds::BIT_STREAM* stream, void* value, void*) const override
    {
        stream->Read(static_cast<TEST_RECORD*>(value)->number, 12);
    }
    int GetTypeId() const override { return dsTYPE_ID_NONE; }
    bool IsMTSafe(const void*) const override { return true; }
    const char* GetTypeName() const override { return "testRecord"; }
    void ToText(dsSTRING& out, const void*) const override { out = dsSTRING("undef"); }
};

}   // namespace

TEST(dsDATA, RecordValuesReadFromBitStreams)
{
    static const TEST_RECORD_TYPE recordType;
    uint8_t bytes[4] = {};
    ds::BIT_STREAM writer(ds::BIT_STREAM::WRITE_TO, bytes, sizeof bytes);
    TEST_RECORD written{0xABC};
    recordType.WriteBits(&written, &writer, nullptr);

    dsDATA value(7);   // an int: ReadTyped first makes it a default record
    ds::BIT_STREAM reader(bytes, sizeof bytes);
    value.ReadTyped(&recordType, &reader, nullptr);
    ASSERT_EQ(value.GetType(), &recordType);
    EXPECT_EQ(static_cast<const TEST_RECORD*>(value.GetConstData())->number, 0xABCu);

    // The value already holds this type with 0xABC in it, so a number of 0 shows that the payload
    // is built anew and not kept.
    auto* fresh = static_cast<TEST_RECORD*>(value.ResetToRecordType(&recordType));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->number, 0u);
}
