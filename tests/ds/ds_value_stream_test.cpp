/*
 * Checks that dsWriteValue and dsReadValue agree on one byte layout: a four-byte type id, then the
 * value's own bytes. STREAM collects what a write puts into a memory file, READER reads from given
 * bytes, and the small byte builders spell out expected or deliberately malformed input. The tests
 * move from scalars and strings to parameter lists and vectors, whose entries are themselves
 * values with ids, and end with input that is cut short, miscounted or nested too deeply. Writer
 * and reader must be opened with the same swap flag, since nothing in the bytes records it.
 */
#include "engine/ds/ds_value_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_raw_data.h"
#include "engine/ds/ds_ref_vector.h"
#include "engine/ds/ds_startup.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "engine/fio/fio_file_mem.h"

namespace {

using BYTES = std::vector<uint8_t>;
using LIST = dsVECTOR_PARAM_LIST;

// T has to be the C++ type that the descriptor stands for, such as uint16_t with dsGetWordType(),
// because the value is passed on by address and nothing here compares the two.
template <class T>
dsDATA Typed(const dsDATA_TYPE& type, T value)
{
    dsDATA d;
    d.AssignTyped(&type, &value);
    return d;
}

dsDATA StreamStr(const char* text) { return dsDATA(dsSTRING(text)); }
dsDATA Id(const char* text) { return Typed(dsGetStrIdType(), dsSTRID(text)); }

dsDATA ListValue(const LIST& list)
{
    dsDATA d;
    d.AssignTyped(&dsGetParamListType(), &list);
    return d;
}

// The cast is unchecked, so establish first that the value holds a parameter list. The reference
// is usable only as long as that value lives unchanged.
const LIST& ListOf(const dsDATA& value) { return *static_cast<const LIST*>(value.GetConstData()); }

// The bytes a write produces, and a reader over given bytes.
struct STREAM {
    // A failed open is recorded with EXPECT because the ASSERT macros return from the function and
    // cannot be used in a constructor.
    explicit STREAM(uint32_t flags = 0) : flags(flags) { EXPECT_TRUE(out.OpenWrite(0, fioFLAG_WRITE | flags)); }

    // With withTypeId false the leading id is left out, and the reader has to be told the type
    // instead.
    int Write(const dsDATA& value, bool withTypeId = true) { return dsWriteValue(&out, value, withTypeId); }
    // Copies the buffer, so the result outlives the stream and does not change with later writes.
    BYTES Bytes() { return BYTES(out.GetBuffer(), out.GetBuffer() + out.GetSize()); }

    uint32_t flags;
    fioFILE_MEM out;
};

struct READER {
    // The file is opened over the member copy, not over the argument, so a temporary such as
    // Cat(...) may be passed in.
    READER(const BYTES& data, uint32_t flags = 0) : bytes(data)
    {
        EXPECT_TRUE(in.OpenBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), fioFLAG_READ | flags));
    }
    // With -1 the id is taken from the stream; another typeId means that the stream starts
    // directly with the value's bytes.
    int Read(dsDATA& value, int typeId = -1) { return dsReadValue(&in, value, typeId); }

    // Declared before the file that points into it: members are destroyed in reverse order, so the
    // bytes outlive the file.
    BYTES bytes;
    fioFILE_MEM in;
};

// Uses the machine's own byte order, so input built from it goes to readers without the swap flag.
BYTES Int32(int32_t v)
{
    BYTES b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}
BYTES Cat(std::initializer_list<BYTES> parts)
{
    BYTES all;
    for (const BYTES& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}
BYTES Text(const char* text) { return BYTES(text, text + std::strlen(text)); }
// A length and then the letters, without a terminator: Record("k") is five bytes, 1 0 0 0 'k' on a
// little-endian machine.
BYTES Record(const char* text) { return Cat({Int32(static_cast<int32_t>(std::strlen(text))), Text(text)}); }

// Same type and the same plain bytes.
void ExpectSameScalar(const dsDATA& a, const dsDATA& b, size_t size)
{
    // A type mismatch has to stop the helper before memcmp, which would otherwise compare
    // unrelated data. ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(a.GetType(), b.GetType());
    EXPECT_EQ(std::memcmp(a.GetConstData(), b.GetConstData(), size), 0) << a.GetType()->GetTypeName();
}

class ValueStreamTest : public ::testing::Test {
protected:
    void SetUp() override { dsDataRuntimeInit(); }
};

// --- scalars -------------------------------------------------------------------------

struct SCALAR_CASE {
    dsDATA value;
    // Bytes the value takes in the stream, not counting the id. The same number is compared in
    // memory.
    size_t size;
};

// Called from the test body, so the values are made after SetUp has initialised the runtime. The
// numbers expose a wrong sign or width: 200 does not fit a signed byte, and 54321 is above the
// int16_t maximum of 32767.
std::vector<SCALAR_CASE> ScalarCases()
{
    return {
        {Typed(dsGetCharType(), char(-5)), 1},
        {Typed(dsGetByteType(), uint8_t(200)), 1},
        {Typed(dsGetShortType(), int16_t(-12345)), 2},
        {Typed(dsGetWordType(), uint16_t(54321)), 2},
        {dsMakeIntData(-123456789), 4},
        {Typed(dsGetDwordType(), uint32_t(0xDEADBEEF)), 4},
        {dsDATA(true), 1},
        {dsDATA(false), 1},
        {dsDATA::FromFloat(1.5f), 4},
    };
}

TEST_F(ValueStreamTest, EveryScalarRoundTripsWithAndWithoutSwapping)
{
    for (const uint32_t flags : {0u, fioFLAG_SWAP}) {
        for (const SCALAR_CASE& c : ScalarCases()) {
            SCOPED_TRACE(std::string(c.value.GetType()->GetTypeName()) + (flags ? " swapped" : ""));
            STREAM s(flags);
            ASSERT_EQ(s.Write(c.value), 1);
            const BYTES bytes = s.Bytes();
            // The id costs four bytes whatever the type, so a short takes 6 bytes and an int 8.
            ASSERT_EQ(bytes.size(), 4 + c.size);

            READER r(bytes, flags);
            // Starting from a string shows that a read replaces the target's type as well as its
            // content.
            dsDATA back = StreamStr("old");
            ASSERT_EQ(r.Read(back), dsREAD_VALUE_DONE);
            ExpectSameScalar(back, c.value, c.size);
            // The reader must stop exactly at the end, or a following value would be read out of
            // step.
            EXPECT_EQ(r.in.GetPosition(), static_cast<int32_t>(bytes.size()));

            // Without the id: the caller names the type.
            STREAM bare(flags);
            ASSERT_EQ(bare.Write(c.value, false), 1);
            READER rb(bare.Bytes(), flags);
            dsDATA typed;
            ASSERT_EQ(rb.Read(typed, c.value.GetType()->GetTypeId()), dsREAD_VALUE_DONE);
            ExpectSameScalar(typed, c.value, c.size);
        }
    }
}

// A round trip still passes when writer and reader change in the same way. These fixed bytes fail
// then, and so protect data that has already been written.
TEST_F(ValueStreamTest, GoldenBytes)
{
    struct CASE {
        const char* what;
        dsDATA value;
        uint32_t flags;
        BYTES bytes;
    };
    // Without the swap flag the integers are expected in little-endian order. With it the id, the
    // length and integer values are reversed, but letters are not: "ab" becomes 0 0 0 11, 0 0 0 2,
    // 'a' 'b'.
    const CASE cases[] = {
        {"int 1 swapped", dsMakeIntData(1), fioFLAG_SWAP, {0, 0, 0, 6, 0, 0, 0, 1}},
        {"int 1", dsMakeIntData(1), 0, {6, 0, 0, 0, 1, 0, 0, 0}},
        // Float goes byte by byte: swapping leaves its stored order.
        {"float 1.0", dsDATA::FromFloat(1.0f), 0, {9, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F}},
        {"float 1.0 swapped", dsDATA::FromFloat(1.0f), fioFLAG_SWAP, {0, 0, 0, 9, 0x00, 0x00, 0x80, 0x3F}},
        {"word swapped", Typed(dsGetWordType(), uint16_t(0x0102)), fioFLAG_SWAP, {0, 0, 0, 5, 0x01, 0x02}},
        {"bool", dsDATA(true), 0, {8, 0, 0, 0, 1}},
        {"string", StreamStr("ab"), fioFLAG_SWAP, {0, 0, 0, 11, 0, 0, 0, 2, 'a', 'b'}},
        {"str_id", Id("ab"), 0, {12, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'}},
        {"empty", dsDATA(), 0, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        STREAM s(c.flags);
        EXPECT_EQ(s.Write(c.value), 1);
        EXPECT_EQ(s.Bytes(), c.bytes);
    }
}

TEST_F(ValueStreamTest, ABoolByteOtherThanZeroReadsAsTrue)
{
    // The braces make a vector of one byte with the value 7; parentheses would make seven zero
    // bytes.
    READER r(Cat({Int32(dsTYPE_ID_BOOL), BYTES{7}}));
    dsDATA back;
    ASSERT_EQ(r.Read(back), dsREAD_VALUE_DONE);
    EXPECT_EQ(back.GetType(), &dsGetBoolType());
    EXPECT_TRUE(back.AsBool());
}

// --- values the stream does not carry ------------------------------------------------

TEST_F(ValueStreamTest, TypesWithoutStreamEntryReadNothing)
{
    // The double cases below depend on this type having no entry in the stream table, so the test
    // stops if one is added.
    ASSERT_EQ(dsGetStreamType(dsTYPE_ID_DOUBLE), nullptr);
    dsDATA wide;
    wide.AssignDouble(2.5);
    struct CASE {
        dsDATA value;
        // The id expected in the stream, which need not be the value's own type: the 64-bit
        // integer is written as dsTYPE_ID_NONE.
        int32_t id;
    };
    const CASE cases[] = {
        {wide, dsTYPE_ID_DOUBLE},
        {Typed(dsGetInt64Type(), int64_t(5)), dsTYPE_ID_NONE},
        {Typed(dsGetWStringType(), dsWSTRING(u"w")), dsTYPE_ID_WSTRING},
        {dsDATA(), -1},
        {[] {
             dsDATA d;
             d.Reset(&dsGetRawDataRefType());
             return d;
         }(),
         dsTYPE_ID_REF_RAW_DATA},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.id);
        STREAM s;
        // The result is not checked here because it differs between cases: the empty value counts
        // as written and returns 1, while the double returns 0.
        s.Write(c.value);
        // Only the id is written, and the reader takes nothing after it.
        EXPECT_EQ(s.Bytes(), Int32(c.id));
        // The extra 77 is there to be left alone. Position 4 after the read proves that only the
        // id was consumed.
        READER r(Cat({s.Bytes(), Int32(77)}));
        // A read that finds nothing must keep the old value, so the target starts with one that
        // can be recognised.
        dsDATA target = dsMakeIntData(7);
        EXPECT_EQ(r.Read(target), dsREAD_VALUE_NOTHING);
        EXPECT_EQ(target.GetType(), &dsGetIntType());
        EXPECT_EQ(target.AsInt(), 7);
        EXPECT_EQ(r.in.GetPosition(), 4);
    }
    // A value without a file form reports it.
    STREAM s;
    EXPECT_EQ(s.Write(wide), 0);
    // Ids above the table stop reading too.
    READER r(Int32(40));
    dsDATA target = dsMakeIntData(7);
    EXPECT_EQ(r.Read(target), dsREAD_VALUE_NOTHING);
    EXPECT_EQ(target.AsInt(), 7);
}

// --- strings and ids -----------------------------------------------------------------

TEST_F(ValueStreamTest, StringsAndIdsRoundTrip)
{
    for (const uint32_t flags : {0u, fioFLAG_SWAP}) {
        // The empty text is the edge case: its record is a length of 0 with no letters after it.
        for (const char* text : {"", "hello", "a somewhat longer text with spaces"}) {
            SCOPED_TRACE(text);
            STREAM s(flags);
            ASSERT_EQ(s.Write(StreamStr(text)), 1);
            // Both values share one stream, so the id can be read only if the string before it
            // consumed exactly its own bytes.
            ASSERT_EQ(s.Write(Id(text)), 1);
            READER r(s.Bytes(), flags);
            dsDATA a, b;
            ASSERT_EQ(r.Read(a), dsREAD_VALUE_DONE);
            ASSERT_EQ(r.Read(b), dsREAD_VALUE_DONE);
            EXPECT_EQ(a.GetType(), &dsGetStringType());
            EXPECT_STREQ(static_cast<const dsSTRING*>(a.GetConstData())->CStr(), text);
            EXPECT_EQ(b.GetType(), &dsGetStrIdType());
            EXPECT_EQ(*static_cast<const dsSTRID*>(b.GetConstData()), dsSTRID(text));
        }
    }
}

TEST_F(ValueStreamTest, StringTypeFileForm)
{
    fioFILE_MEM f;
    ASSERT_TRUE(f.OpenWrite(0, fioFLAG_WRITE));
    const dsDATA text = StreamStr("xyz");
    EXPECT_TRUE(dsGetStringType().Write(text.Word(), &f));
    // The id has no file form of its own: the stream carries it.
    const dsDATA id = Id("xyz");
    EXPECT_FALSE(dsGetStrIdType().Write(id.Word(), &f));
    // Four length bytes plus three letters make 7, so the refused id write added nothing to the
    // file.
    EXPECT_EQ(f.GetSize(), 7);

    // A record's text ends at its first zero byte.
    READER r(Cat({Int32(dsTYPE_ID_STRING), Int32(5), BYTES{'a', 'b', 0, 'c', 'd'}, Int32(-1)}));
    dsDATA back;
    ASSERT_EQ(r.Read(back), dsREAD_VALUE_DONE);
    EXPECT_STREQ(back.AsString().CStr(), "ab");
    // 4 for the id, 4 for the length and all 5 text bytes make 13. The read skips the whole stated
    // length although the text ends after "ab", which leaves the next value in step.
    EXPECT_EQ(r.in.GetPosition(), 13);
}

// --- parameter lists -----------------------------------------------------------------

TEST_F(ValueStreamTest, ParamListRoundTrips)
{
    // A list inside a list, to show that an entry's value is written and read by the same rules as
    // a value at the top.
    LIST inner;
    inner.Add(dsSTRID("stream.inner"), dsDATA::FromFloat(2.5f));
    LIST list;
    list.AddInt(dsSTRID("stream.a"), 1);
    list.Add(dsSTRID("stream.b"), StreamStr("text"));
    list.AddStrId(dsSTRID("stream.c"), dsSTRID("stream.value"));
    list.Add(dsSTRID("stream.d"), ListValue(inner));
    list.AddBool(dsSTRID("stream.e"), true);
    list.Add(dsSTRID("stream.f"), Typed(dsGetCharType(), 'q'));   // char, then more entries

    for (const uint32_t flags : {0u, fioFLAG_SWAP}) {
        STREAM s(flags);
        ASSERT_EQ(s.Write(ListValue(list)), 1);
        ASSERT_EQ(s.Write(dsMakeIntData(99)), 1);   // what follows stays in step
        READER r(s.Bytes(), flags);
        dsDATA back, after;
        ASSERT_EQ(r.Read(back), dsREAD_VALUE_DONE);
        ASSERT_EQ(r.Read(after), dsREAD_VALUE_DONE);
        EXPECT_EQ(after.AsInt(), 99);

        ASSERT_EQ(back.GetType(), &dsGetParamListType());
        const LIST& got = ListOf(back);
        // Has to stop the test on a mismatch, because the loop below indexes both lists up to this
        // count.
        ASSERT_EQ(got.Count(), list.Count());
        for (int32_t i = 0; i < list.Count(); ++i) {
            EXPECT_EQ(got.Items()[i].name, list.Items()[i].name);
            EXPECT_EQ(got.Items()[i].value.GetType(), list.Items()[i].value.GetType());
        }
        EXPECT_EQ(got.Find(dsSTRID("stream.a"))->AsInt(), 1);
        EXPECT_STREQ(got.Find(dsSTRID("stream.b"))->AsString().CStr(), "text");
        EXPECT_EQ(got.Find(dsSTRID("stream.c"))->AsStrId(), dsSTRID("stream.value"));
        EXPECT_TRUE(got.Find(dsSTRID("stream.e"))->AsBool());
        EXPECT_EQ(*static_cast<const char*>(got.Find(dsSTRID("stream.f"))->GetConstData()), 'q');
        // The nested list lives inside an entry of got, which lives inside back, so it is valid
        // only while back is.
        const LIST& nested = ListOf(*got.Find(dsSTRID("stream.d")));
        ASSERT_EQ(nested.Count(), 1);
        EXPECT_FLOAT_EQ(nested.Find(dsSTRID("stream.inner"))->AsFloat(), 2.5f);
    }
}

// The reader merges repeated keys, so four written entries come back as two. The first entry fixes
// place and type: int 5 is overwritten by byte 9 converted to int 9, and then "abc", which does
// not convert, leaves the 9 standing.
TEST_F(ValueStreamTest, ParamListKeySeenTwiceKeepsItsFirstEntryAndType)
{
    const dsSTRID k("stream.dup");
    const dsSTRID other("stream.other");
    LIST list;   // appending never searches, so the key repeats
    list.AddInt(k, 5);
    list.AddInt(other, 1);
    list.Add(k, Typed(dsGetByteType(), uint8_t(9)));
    list.Add(k, StreamStr("abc"));   // no mode-0 conversion into int: kept

    STREAM s;
    s.Write(ListValue(list));
    READER r(s.Bytes());
    dsDATA back;
    ASSERT_EQ(r.Read(back), dsREAD_VALUE_DONE);
    const LIST& got = ListOf(back);
    ASSERT_EQ(got.Count(), 2);
    EXPECT_EQ(got.Items()[0].name, k);
    EXPECT_EQ(got.Items()[0].value.GetType(), &dsGetIntType());
    EXPECT_EQ(got.Items()[0].value.AsInt(), 9);
    EXPECT_EQ(got.Items()[1].name, other);
}

TEST_F(ValueStreamTest, ParamListEntryWithoutFileFormStaysEmpty)
{
    LIST list;
    dsDATA wide;
    wide.AssignDouble(1.0);
    list.Add(dsSTRID("stream.wide"), wide);
    list.AddInt(dsSTRID("stream.next"), 3);
    STREAM s;
    // One entry that cannot be written makes the whole write return 0, yet the rest is still
    // written. The double leaves only its id, so the reader gets an empty value there and finds
    // the next entry in the right place.
    EXPECT_EQ(s.Write(ListValue(list)), 0);
    READER r(s.Bytes());
    dsDATA back;
    ASSERT_EQ(r.Read(back), dsREAD_VALUE_DONE);
    const LIST& got = ListOf(back);
    ASSERT_EQ(got.Count(), 2);
    EXPECT_TRUE(got.Items()[0].value.IsEmpty());
    EXPECT_EQ(got.Items()[1].value.AsInt(), 3);
}

// --- vectors -------------------------------------------------------------------------

TEST_F(ValueStreamTest, RefVectorRoundTrips)
{
    dsREF_VECTOR::REF innerRef = dsREF_VECTOR::REF::Create();
    innerRef->Push(dsDATA::FromFloat(0.5f));
    dsREF_VECTOR::REF ref = dsREF_VECTOR::REF::Create();
    ref->Push(dsMakeIntData(1));
    ref->Push(StreamStr("s"));
    ref->Push(dsMakeRefVectorData(innerRef));
    ref->Push(dsMakeRefVectorData(dsREF_VECTOR::REF()));   // no vector: count 0

    STREAM s(fioFLAG_SWAP);
    ASSERT_EQ(s.Write(dsMakeRefVectorData(ref)), 1);
    READER r(s.Bytes(), fioFLAG_SWAP);
    dsDATA back;
    ASSERT_EQ(r.Read(back), dsREAD_VALUE_DONE);
    dsREF_VECTOR::REF got = dsDataToRefVector(back);
    ASSERT_NE(got.Get(), nullptr);
    // Reading builds a new vector; the result must not be another handle to the one that was
    // written.
    EXPECT_FALSE(got.SharesWith(ref));
    ASSERT_EQ(got->GetCount(), 4);
    EXPECT_EQ(got->GetItem(0)->AsInt(), 1);
    EXPECT_STREQ(got->GetItem(1)->AsString().CStr(), "s");
    dsREF_VECTOR::REF nested = dsDataToRefVector(*got->GetItem(2));
    ASSERT_NE(nested.Get(), nullptr);
    ASSERT_EQ(nested->GetCount(), 1);
    EXPECT_FLOAT_EQ(nested->GetItem(0)->AsFloat(), 0.5f);
    // A null reference does not survive the trip as null: it comes back as an existing vector with
    // no items.
    dsREF_VECTOR::REF empty = dsDataToRefVector(*got->GetItem(3));
    ASSERT_NE(empty.Get(), nullptr);
    EXPECT_EQ(empty->GetCount(), 0);
}

TEST_F(ValueStreamTest, VectorHoldingItselfIsWrittenOnce)
{
    dsREF_VECTOR::REF ref = dsREF_VECTOR::REF::Create();
    ref->Push(dsMakeIntData(4));
    ref->Push(dsMakeRefVectorData(ref));
    ref->Push(dsMakeRefVectorData(ref));
    STREAM s;
    EXPECT_EQ(s.Write(dsMakeRefVectorData(ref)), 0);
    // The count stays 3, but each reference back to the vector being written becomes the empty
    // value's id, -1. That ends the recursion and keeps the item count true for a reader, while
    // the result 0 reports the loss.
    EXPECT_EQ(s.Bytes(),
              Cat({Int32(dsTYPE_ID_REF_VECTOR), Int32(3), Int32(dsTYPE_ID_INT), Int32(4), Int32(-1), Int32(-1)}));
    ref->Clear();   // breaks the cycle so the vector can go
}

// --- untrusted input -----------------------------------------------------------------

TEST_F(ValueStreamTest, EveryTruncationFailsAndLeavesTheTargetAlone)
{
    // Mixes an int, a string, an id and a vector, so that the cuts fall inside ids, counts, keys,
    // lengths and values.
    LIST list;
    list.AddInt(dsSTRID("stream.t1"), 1);
    list.Add(dsSTRID("stream.t2"), StreamStr("payload"));
    list.Add(dsSTRID("stream.t3"), Id("stream.t3.value"));
    dsREF_VECTOR::REF ref = dsREF_VECTOR::REF::Create();
    ref->Push(dsDATA::FromFloat(1.0f));
    list.Add(dsSTRID("stream.t4"), dsMakeRefVectorData(ref));
    STREAM s;
    ASSERT_EQ(s.Write(ListValue(list)), 1);
    const BYTES full = s.Bytes();
    // Runs from no bytes at all up to one byte short of the full stream. Even the empty input
    // counts as a failure, not as a value that holds nothing.
    for (size_t cut = 0; cut < full.size(); ++cut) {
        SCOPED_TRACE(cut);
        READER r(BYTES(full.begin(), full.begin() + static_cast<ptrdiff_t>(cut)));
        dsDATA target = dsMakeIntData(7);
        EXPECT_EQ(r.Read(target), dsREAD_VALUE_FAILED);
        // Late cuts fail after several entries have been read, and the target must still be the
        // untouched int 7 instead of a partly filled list.
        EXPECT_EQ(target.GetType(), &dsGetIntType());
        EXPECT_EQ(target.AsInt(), 7);
    }
}

TEST_F(ValueStreamTest, CountsAndLengthsBeyondTheFileFail)
{
    // Each case claims more than the bytes can hold, or a negative amount. In the third, two
    // entries need at least 8 bytes each, a key length and a type id, but only 9 bytes follow the
    // count.
    const BYTES cases[] = {
        Cat({Int32(dsTYPE_ID_PARAM_LIST), Int32(0x7FFFFFFF)}),
        Cat({Int32(dsTYPE_ID_PARAM_LIST), Int32(-1)}),
        Cat({Int32(dsTYPE_ID_PARAM_LIST), Int32(2), Record("k"), Int32(-1)}),   // too few bytes for two entries
        Cat({Int32(dsTYPE_ID_REF_VECTOR), Int32(0x40000000)}),
        Cat({Int32(dsTYPE_ID_STRING), Int32(0x7FFFFFFF), Text("abc")}),
        Cat({Int32(dsTYPE_ID_STRING), Int32(-5), Text("abc")}),
        Cat({Int32(dsTYPE_ID_STRID), Int32(4), Text("abc")}),
        Cat({Int32(dsTYPE_ID_PARAM_LIST), Int32(1), Int32(1000), Text("k"), Int32(-1)}),   // key too long
        Cat({Int32(dsTYPE_ID_INT), BYTES{1, 2}}),
    };
    for (const BYTES& bytes : cases) {
        READER r(bytes);
        dsDATA target = StreamStr("kept");
        EXPECT_EQ(r.Read(target), dsREAD_VALUE_FAILED);
        EXPECT_STREQ(target.AsString().CStr(), "kept");
    }
}

TEST_F(ValueStreamTest, NestingIsBounded)
{
    // depth lists, each holding the next under one key, the last empty.
    auto nested = [](int depth) {
        // One level is an id, a count of 1 and the key, 13 bytes in all; the value of that entry
        // is whatever comes next.
        const BYTES level = Cat({Int32(dsTYPE_ID_PARAM_LIST), Int32(1), Record("k")});
        BYTES bytes;
        for (int i = 0; i < depth; ++i)
            bytes.insert(bytes.end(), level.begin(), level.end());
        return Cat({bytes, Int32(dsTYPE_ID_PARAM_LIST), Int32(0)});
    };
    dsDATA target;
    // The limit counts the levels around the innermost list, so dsVALUE_STREAM_MAX_NESTING levels
    // plus the empty list at the end still read, and one more level fails.
    READER ok(nested(dsVALUE_STREAM_MAX_NESTING));
    EXPECT_EQ(ok.Read(target), dsREAD_VALUE_DONE);
    READER deep(nested(dsVALUE_STREAM_MAX_NESTING + 1));
    EXPECT_EQ(deep.Read(target), dsREAD_VALUE_FAILED);
    // About 1.3 million bytes of nesting. A reader that recursed once per level without a bound
    // could run out of stack here.
    READER far(nested(100000));
    EXPECT_EQ(far.Read(target), dsREAD_VALUE_FAILED);
}

TEST_F(ValueStreamTest, WriteErrorIsReported)
{
    // An int needs 8 bytes, so the id fits but only half of the value does. The write has to
    // report 0 although part of it succeeded.
    unsigned char room[6];
    fioFILE_MEM f;
    ASSERT_TRUE(f.OpenBuffer(room, sizeof(room), fioFLAG_WRITE));
    EXPECT_EQ(dsWriteValue(&f, dsMakeIntData(1)), 0);
    EXPECT_EQ(dsWriteValue(nullptr, dsMakeIntData(1)), 0);
    dsDATA target;
    EXPECT_EQ(dsReadValue(nullptr, target), dsREAD_VALUE_FAILED);
}

}   // namespace
