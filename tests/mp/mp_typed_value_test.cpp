/*
 * Checks the byte form that dsWriteTypedValue gives a dsDATA and that dsReadTypedValue turns back
 * into one. Small helpers build values and expected bytes. The tests then either compare a written
 * memory file with bytes laid out by hand, or read it back and compare the values. Damaged, cut or
 * unknown input is read into a value that already holds an int, which shows that a failed read
 * leaves its target alone. The fixture builds the external type id map first, since the ids in the
 * files are looked up through it. The last test does the same for a bare parameter list carried in
 * a byte vector.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_ref_vector.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "engine/ds/ds_value_stream.h"
#include "engine/mp/mp_type_id_external.h"
#include "engine/mp/mp_typed_value.h"
#include "engine/net/net_message_id.h"
#include "tests/support/memory_file.h"

namespace {

using tvxtest::BYTES;
using tvxtest::IN_FILE;
using tvxtest::OUT_FILE;
using LIST = dsVECTOR_PARAM_LIST;

// These two ids are literals, so the golden bytes fail if the ids of int or str_id change. The
// container ids in the same test come from mpExternalTypeId and would follow such a change
// unnoticed.
constexpr int32_t kIntExternalId = 0x1451dab1;     // CRC-32 of "int"
constexpr int32_t kStrIdExternalId = 0x6810ecf6;   // CRC-32 of "str_id"

void Append(BYTES& out, std::initializer_list<unsigned char> bytes) { out.insert(out.end(), bytes); }

// Goes through uint32_t so that shifting a negative value is well defined: -1 gives four 0xFF
// bytes, 5 gives 05 00 00 00. The casts to uint8_t are needed as well, because a braced list
// rejects narrowing.
void AppendLE(BYTES& out, int32_t v)
{
    const uint32_t u = uint32_t(v);
    Append(out, {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)});
}

// The order expected from a file opened with fioFLAG_SWAP: 5 gives 00 00 00 05.
void AppendBE(BYTES& out, int32_t v)
{
    const uint32_t u = uint32_t(v);
    Append(out, {uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)});
}

// Drops the writer's result, so a test that cares whether writing succeeded has to call
// dsWriteTypedValue itself.
BYTES Written(const dsDATA& value, bool withTypeId = true, uint32_t flags = 0)
{
    OUT_FILE out(flags);
    dsWriteTypedValue(&out.file, value, withTypeId);
    return out.Bytes();
}

dsDATA StrIdData(const char* text)
{
    dsDATA d;
    d.AssignStrId(dsSTRID(text));
    return d;
}

// Takes the in-memory type index. In the file the value appears as the external id of the type it
// names, so reading has to map it back to an index. The round trip also passes -1, which names no
// type and still has to survive.
dsDATA TypeIdData(int32_t typeIndex)
{
    const mpDATA_TYPE_ID_EXTERNAL value(typeIndex);
    dsDATA d;
    d.AssignTyped(&mpGetTypeIdExternalType(), &value);
    return d;
}

// An empty list still creates a vector, one with no items. That differs in memory from
// dsMakeRefVectorData with an empty reference, though both are written with count 0.
dsDATA VectorData(std::initializer_list<dsDATA> items)
{
    dsREF_VECTOR::REF vector = dsREF_VECTOR::REF::Create();
    for (const dsDATA& item : items) {
        vector->Push(item);
    }
    return dsMakeRefVectorData(vector);
}

// The cast is unchecked: the value must hold a ref vector, so tests compare GetType() first where
// the type is in question. The pointer is borrowed from the reference inside the value and must
// not be used after that value is gone.
const dsREF_VECTOR* VectorOf(const dsDATA& value)
{
    return static_cast<const dsREF_VECTOR::REF*>(value.GetConstData())->Get();
}

// Entries go in with Add in the order given, and a repeated name adds a second entry instead of
// replacing the first.
dsDATA ListData(std::initializer_list<std::pair<const char*, dsDATA>> entries)
{
    dsDATA d;
    // Reset comes first because it makes the value a parameter list; GetData then yields the list
    // to fill in place.
    d.Reset(&dsGetParamListType());
    LIST* list = static_cast<LIST*>(d.GetData());
    for (const auto& [name, value] : entries) {
        list->Add(dsSTRID(name), value);
    }
    return d;
}

// As unchecked as VectorOf, and the list likewise belongs to the value passed in.
const LIST* ListOf(const dsDATA& value) { return static_cast<const LIST*>(value.GetConstData()); }

// A value with nesting of every container kind, mixed element types, an
// empty element and a repeated list name.
dsDATA NestedSample()
{
    const dsDATA inner = VectorData({dsMakeIntData(-2), dsDATA::FromFloat(2.5f), StrIdData("Unit")});
    const dsDATA list = ListData({{"hp", dsMakeIntData(100)},
                                  {"name", dsDATA(dsSTRING("Grunt"))},
                                  {"items", inner},
                                  {"nothing", dsDATA()},
                                  {"hp", dsMakeIntData(7)},
                                  {"kind", TypeIdData(dsTYPE_INDEX_FLOAT)}});
    return VectorData({dsMakeIntData(1), list, VectorData({}), dsDATA::FromBool(true)});
}

// SetUp runs before each test, so building the map has to be repeatable within one process.
class TypedValueTest : public testing::Test {
protected:
    void SetUp() override { mpBuildExternalTypeIdMap(); }
};

}   // namespace

// Pins the layout: a four-byte external type id, then the payload. A string id is a four-byte
// length and its characters without a terminator. A vector is a count followed by complete typed
// values, and a list is a count followed by a name and a typed value per entry. Changing any
// expected bytes here means that files already written no longer read the same.
TEST_F(TypedValueTest, GoldenBytes)
{
    struct CASE {
        const char* what;
        dsDATA value;
        bool withTypeId;
        uint32_t flags;
        BYTES bytes;
    };
    std::vector<CASE> cases;
    {
        BYTES b;
        AppendLE(b, kIntExternalId);
        AppendLE(b, 5);
        cases.push_back({"int", dsMakeIntData(5), true, 0, b});
    }
    {
        BYTES b;
        AppendBE(b, kIntExternalId);
        AppendBE(b, 5);
        // The swap flag turns the id round as well as the payload; in the string case below, the
        // length turns but the characters keep their order.
        cases.push_back({"int, big-endian file", dsMakeIntData(5), true, fioFLAG_SWAP, b});
    }
    {
        BYTES b;
        AppendLE(b, 5);
        cases.push_back({"int without id", dsMakeIntData(5), false, 0, b});
    }
    // An empty value is the id 0 with no payload, which is how it can stand as an element inside a
    // container.
    cases.push_back({"empty", dsDATA(), true, 0, {0, 0, 0, 0}});
    {
        BYTES b;
        AppendLE(b, kStrIdExternalId);
        AppendLE(b, 3);
        Append(b, {'a', 'b', 'c'});
        cases.push_back({"str_id", StrIdData("abc"), true, 0, b});
    }
    {
        BYTES b;
        AppendBE(b, kStrIdExternalId);
        AppendBE(b, 3);
        Append(b, {'a', 'b', 'c'});
        cases.push_back({"str_id, big-endian file", StrIdData("abc"), true, fioFLAG_SWAP, b});
    }
    {
        BYTES b;
        AppendLE(b, mpExternalTypeId(dsTYPE_INDEX_REF_VECTOR));
        AppendLE(b, 2);
        AppendLE(b, kIntExternalId);
        AppendLE(b, 9);
        AppendLE(b, 0);   // the empty element
        cases.push_back({"vector", VectorData({dsMakeIntData(9), dsDATA()}), true, 0, b});
    }
    {
        BYTES b;
        AppendLE(b, mpExternalTypeId(dsTYPE_INDEX_REF_VECTOR));
        AppendLE(b, 0);
        // A missing vector is written as one with no elements, so the file does not keep the
        // difference between the two.
        cases.push_back({"vector without a vector", dsMakeRefVectorData(dsREF_VECTOR::REF()), true, 0, b});
    }
    {
        BYTES b;
        AppendLE(b, mpExternalTypeId(dsTYPE_INDEX_PARAM_LIST));
        AppendLE(b, 1);
        AppendLE(b, 2);
        Append(b, {'h', 'p'});
        AppendLE(b, kIntExternalId);
        AppendLE(b, 100);
        cases.push_back({"list", ListData({{"hp", dsMakeIntData(100)}}), true, 0, b});
    }
    {
        BYTES b;
        AppendLE(b, mpExternalTypeId(mpGetTypeIdExternalType().GetTypeIndex()));
        // The payload is the external id of int, not its type index, so the file does not depend
        // on how types are numbered in memory.
        AppendLE(b, kIntExternalId);
        cases.push_back({"type id", TypeIdData(dsTYPE_INDEX_INT), true, 0, b});
    }
    for (const CASE& c : cases) {
        OUT_FILE out(c.flags);
        EXPECT_TRUE(dsWriteTypedValue(&out.file, c.value, c.withTypeId)) << c.what;
        EXPECT_EQ(out.Bytes(), c.bytes) << c.what;
    }
}

// Id 0 is what marks an empty value. Without an id there is nothing that could be written, so the
// writer reports failure and the file stays at size 0.
TEST_F(TypedValueTest, EmptyValueWithoutIdWritesNothing)
{
    OUT_FILE out;
    EXPECT_FALSE(dsWriteTypedValue(&out.file, dsDATA(), false));
    EXPECT_EQ(out.file.GetSize(), 0);
    EXPECT_FALSE(dsWriteTypedValue(nullptr, dsMakeIntData(1), true));
}

TEST_F(TypedValueTest, ScalarsAndIdsRoundTrip)
{
    // The same flags go to the writer and the reader; a mismatch would turn the ids round and no
    // type would be found.
    for (uint32_t flags : {0u, fioFLAG_SWAP}) {
        const dsDATA values[] = {
            dsMakeIntData(-123456), dsDATA::FromFloat(-1.25f),       dsDATA::FromBool(true), dsDATA(dsSTRING("text")),
            StrIdData("Id_Text"),   TypeIdData(dsTYPE_INDEX_STRING), TypeIdData(-1)};
        for (const dsDATA& value : values) {
            IN_FILE in(Written(value, true, flags), flags);
            dsDATA back;
            // Type index -1 tells the reader to take the type from the id in the file.
            ASSERT_TRUE(dsReadTypedValue(&in.file, back, -1)) << value.GetType()->GetTypeName();
            // Being at the end shows that the reader took exactly the bytes the writer made, which
            // matters when another value follows.
            EXPECT_TRUE(in.file.IsEof());
            EXPECT_EQ(back.GetType(), value.GetType());
            EXPECT_EQ(back.Compare(value), 0) << value.GetType()->GetTypeName();
        }
    }
    // A string id is interned on reading: the same id comes back.
    IN_FILE in(Written(StrIdData("Shared_Name")));
    dsDATA back;
    ASSERT_TRUE(dsReadTypedValue(&in.file, back, -1));
    EXPECT_TRUE(back.AsStrId() == dsSTRID("Shared_Name"));

    // The caller may name the type instead of the file.
    IN_FILE bare(Written(dsMakeIntData(77), false));
    // The file holds just the four bytes of 77, with no id before them. The target still holds the
    // string id from the previous read, so its type has to change too.
    ASSERT_TRUE(dsReadTypedValue(&bare.file, back, dsTYPE_INDEX_INT));
    EXPECT_EQ(back.AsInt(), 77);
}

TEST_F(TypedValueTest, NestedContainersRoundTrip)
{
    const dsDATA sample = NestedSample();
    const BYTES bytes = Written(sample);
    IN_FILE in(bytes);
    dsDATA back;
    ASSERT_TRUE(dsReadTypedValue(&in.file, back, -1));
    EXPECT_TRUE(in.file.IsEof());
    // Comparing the rewritten bytes covers the whole tree at once, including the order of list
    // entries and the repeated name. The checks below show that the values are also right in
    // memory.
    EXPECT_EQ(Written(back), bytes);   // the same form again

    ASSERT_EQ(back.GetType(), &dsGetRefVectorType());
    const dsREF_VECTOR* outer = VectorOf(back);
    ASSERT_NE(outer, nullptr);
    EXPECT_NE(outer, VectorOf(sample));   // a new vector
    ASSERT_EQ(outer->GetCount(), 4);
    EXPECT_EQ(outer->GetItem(0)->AsInt(), 1);
    EXPECT_EQ(VectorOf(*outer->GetItem(2))->GetCount(), 0);
    EXPECT_TRUE(outer->GetItem(3)->AsBool());

    ASSERT_EQ(outer->GetItem(1)->GetType(), &dsGetParamListType());
    const LIST* list = ListOf(*outer->GetItem(1));
    ASSERT_EQ(list->Count(), 6);   // a repeated name keeps both entries
    // Find gives the first entry of a repeated name, 100 at index 0; the second, 7, is reachable
    // by its index 4.
    EXPECT_EQ(list->Find(dsSTRID("hp"))->AsInt(), 100);
    EXPECT_EQ(list->Items()[4].value.AsInt(), 7);
    EXPECT_STREQ(list->Find(dsSTRID("name"))->AsString().CStr(), "Grunt");
    EXPECT_TRUE(list->Find(dsSTRID("nothing"))->IsEmpty());
    const dsDATA* kind = list->Find(dsSTRID("kind"));
    ASSERT_EQ(kind->GetType(), &mpGetTypeIdExternalType());
    // The external id has been mapped back to the in-memory type index.
    EXPECT_EQ(static_cast<const mpDATA_TYPE_ID_EXTERNAL*>(kind->GetConstData())->typeIndex, int(dsTYPE_INDEX_FLOAT));
    const dsREF_VECTOR* items = VectorOf(*list->Find(dsSTRID("items")));
    ASSERT_EQ(items->GetCount(), 3);
    EXPECT_EQ(items->GetItem(0)->AsInt(), -2);
    EXPECT_FLOAT_EQ(items->GetItem(1)->AsFloat(), 2.5f);
    EXPECT_TRUE(items->GetItem(2)->AsStrId() == dsSTRID("Unit"));
}

TEST_F(TypedValueTest, NothingReadLeavesTheValue)
{
    struct CASE {
        const char* what;
        BYTES bytes;
        int typeIndex;
        int32_t positionAfter;   // -1: not looked at
    };
    BYTES unknown;
    // This id must not belong to a registered type, otherwise the unknown-id case would read a
    // value.
    AppendLE(unknown, 0x0badf00d);
    AppendLE(unknown, 42);   // its payload stays unread
    // Looks from the top for an index that has no type. The case needs at least one such slot:
    // with freeIndex left at -1 the reader would take the id from the file and stop at position 4
    // instead of 0.
    int freeIndex = -1;
    for (int i = dsTYPE_INDEX_COUNT - 1; i >= 0 && freeIndex < 0; --i) {
        if (!dsGetTypeByIndex(i)) {
            freeIndex = i;
        }
    }
    // An id taken from the file has been consumed when it turns out unusable, so the position is
    // 4. A bad index from the caller is refused before any byte is read, so the position stays 0.
    const CASE cases[] = {
        {"unknown id", unknown, -1, 4},
        {"empty value's id", {0, 0, 0, 0}, -1, 4},
        {"index without a type", unknown, freeIndex, 0},
        {"index past the table", unknown, dsTYPE_INDEX_COUNT, 0},
        {"no bytes", {}, -1, -1},
    };
    for (const CASE& c : cases) {
        IN_FILE in(c.bytes);
        // The 31 is a marker: any write to the target during a failed read would change it.
        dsDATA value = dsMakeIntData(31);
        EXPECT_FALSE(dsReadTypedValue(&in.file, value, c.typeIndex)) << c.what;
        EXPECT_EQ(value.AsInt(), 31) << c.what;
        if (c.positionAfter >= 0) {
            EXPECT_EQ(in.file.GetPosition(), c.positionAfter) << c.what;
        }
    }
    dsDATA value;
    EXPECT_FALSE(dsReadTypedValue(nullptr, value, -1));
}

TEST_F(TypedValueTest, CutInputFailsAnywhere)
{
    // Every proper prefix of a valid form fails and leaves the value.
    const BYTES bytes = Written(NestedSample());
    // Stops at size - 1, since the full length is the one that reads. At that last cut every
    // earlier element has already been read, so the result has to be built aside and handed over
    // once it is complete.
    for (size_t n = 0; n < bytes.size(); ++n) {
        IN_FILE in(BYTES(bytes.begin(), bytes.begin() + long(n)));
        dsDATA value = dsMakeIntData(31);
        EXPECT_FALSE(dsReadTypedValue(&in.file, value, -1)) << n;
        EXPECT_EQ(value.AsInt(), 31) << n;
    }
}

TEST_F(TypedValueTest, DamagedCountsAndIds)
{
    const int32_t vectorId = mpExternalTypeId(dsTYPE_INDEX_REF_VECTOR);
    const int32_t listId = mpExternalTypeId(dsTYPE_INDEX_PARAM_LIST);
    struct CASE {
        const char* what;
        BYTES bytes;
    };
    std::vector<CASE> cases;
    // The largest int and a negative count must be refused without being taken as a size. Count 3
    // looks plausible, but just one element follows, so the failure comes when the second is read.
    for (int32_t count : {0x7fffffff, -1, 3}) {
        BYTES v;
        AppendLE(v, vectorId);
        AppendLE(v, count);
        AppendLE(v, kIntExternalId);
        AppendLE(v, 1);
        cases.push_back({"vector count", v});
        BYTES l;
        AppendLE(l, listId);
        AppendLE(l, count);
        AppendLE(l, 1);
        Append(l, {'a'});
        AppendLE(l, kIntExternalId);
        AppendLE(l, 1);
        cases.push_back({"list count", l});
    }
    {
        BYTES l;
        AppendLE(l, listId);
        AppendLE(l, 1);
        AppendLE(l, 0x40000000);   // a name longer than the file
        AppendLE(l, 0);
        cases.push_back({"list name length", l});
    }
    {
        // An element of unknown type: its payload cannot be passed over.
        BYTES v;
        AppendLE(v, vectorId);
        AppendLE(v, 2);
        AppendLE(v, 0x0badf00d);
        AppendLE(v, 5);
        AppendLE(v, kIntExternalId);
        AppendLE(v, 6);
        // The second element is a valid int, yet the whole vector fails: without knowing the size
        // of the first payload, the reader cannot find where the second begins.
        cases.push_back({"unknown element", v});
    }
    {
        // Vectors nested deeper than any writer writes them.
        BYTES v;
        // Each level is an id and count 1, and the innermost element is an empty value, so the
        // bytes are well formed and depth alone makes the read fail. This needs the nesting bound
        // to be below 1000.
        for (int i = 0; i < 1000; ++i) {
            AppendLE(v, vectorId);
            AppendLE(v, 1);
        }
        AppendLE(v, 0);
        cases.push_back({"deep nesting", v});
    }
    for (const CASE& c : cases) {
        IN_FILE in(c.bytes);
        dsDATA value = dsMakeIntData(31);
        EXPECT_FALSE(dsReadTypedValue(&in.file, value, -1)) << c.what;
        EXPECT_EQ(value.GetType(), &dsGetIntType()) << c.what;
        EXPECT_EQ(value.AsInt(), 31) << c.what;
    }
}

TEST_F(TypedValueTest, UnwritableValuesKeepTheFileReadable)
{
    // A vector inside itself is written once; the inner occurrence as an
    // empty value.
    dsREF_VECTOR::REF loop = dsREF_VECTOR::REF::Create();
    loop->Push(dsMakeIntData(4));
    const dsDATA loopData = dsMakeRefVectorData(loop);
    // The vector now holds a reference to itself, so its count cannot fall to zero until Clear is
    // called below.
    loop->Push(loopData);
    OUT_FILE out;
    // False reports that something was lost, not that the file is broken: the reads below succeed
    // on the same bytes.
    EXPECT_FALSE(dsWriteTypedValue(&out.file, loopData, true));
    IN_FILE in(out.Bytes());
    dsDATA back;
    ASSERT_TRUE(dsReadTypedValue(&in.file, back, -1));
    EXPECT_TRUE(in.file.IsEof());
    ASSERT_EQ(VectorOf(back)->GetCount(), 2);
    EXPECT_EQ(VectorOf(back)->GetItem(0)->AsInt(), 4);
    EXPECT_TRUE(VectorOf(back)->GetItem(1)->IsEmpty());
    loop->Clear();   // breaks the cycle so the vector is freed

    // A type without a file form writes its id and reports failure.
    const net::MESSAGE_ID id(3);
    dsDATA message;
    message.AssignTyped(&net::GetMessageIdType(), &id);
    OUT_FILE idOut;
    EXPECT_FALSE(dsWriteTypedValue(&idOut.file, VectorData({message}), true));
    // Four bytes of vector id, four of count and four of the element's id, with no payload after
    // it.
    EXPECT_EQ(idOut.file.GetSize(), 12);

    // Nesting beyond the bound is cut to empty values and still reads.
    dsDATA deep = dsMakeIntData(1);
    // Wraps the int in ten vectors more than the bound allows. The writer has to cut no deeper
    // than the reader accepts, or the read below would fail.
    for (int i = 0; i < dsVALUE_STREAM_MAX_NESTING + 10; ++i) {
        deep = VectorData({deep});
    }
    OUT_FILE deepOut;
    EXPECT_FALSE(dsWriteTypedValue(&deepOut.file, deep, true));
    IN_FILE deepIn(deepOut.Bytes());
    ASSERT_TRUE(dsReadTypedValue(&deepIn.file, back, -1));
    EXPECT_TRUE(deepIn.file.IsEof());
}

// A parameter list as records carry it after their own fields: its bytes
// read back as the same list; bytes short of it or one byte past it do not
// read, and leave the target list as it was.
TEST_F(TypedValueTest, AParamListTravelsAsItsBytesAndOnlyWhole)
{
    LIST list;
    list.AddInt(dsSTRID("hp"), 100);
    list.AddStrId(dsSTRID("unit"), dsSTRID("Grunt"));
    dsVECTOR<uint8_t> bytes;
    bytes.Push(0xAB);   // what a record holds before the list stays
    // The writer appends, so the 0xAB put in beforehand must still be at index 0.
    ASSERT_TRUE(dsWriteParamListBytes(list, bytes));
    ASSERT_GT(bytes.Count(), 1);
    EXPECT_EQ(bytes[0], 0xAB);
    // Points into the storage of bytes, so nothing may be pushed there while it is in use; the
    // longer input is therefore made as a copy.
    const uint8_t* at = bytes.Data() + 1;
    const uint32_t size = uint32_t(bytes.Count() - 1);

    LIST back;
    ASSERT_TRUE(dsReadParamListBytes(at, size, back));
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.Find(dsSTRID("hp"))->AsInt(), 100);
    EXPECT_TRUE(back.Find(dsSTRID("unit"))->AsStrId() == dsSTRID("Grunt"));

    dsVECTOR<uint8_t> longer;
    for (uint32_t i = 0; i < size; ++i)
        longer.Push(at[i]);
    longer.Push(0);
    // Nothing at all, a fragment of the first field, and everything but the last byte.
    for (const uint32_t cut : {0u, 1u, size - 1}) {
        LIST kept;
        kept.AddInt(dsSTRID("kept"), 1);
        EXPECT_FALSE(dsReadParamListBytes(at, cut, kept)) << cut;
        EXPECT_EQ(kept.Count(), 1) << cut;
    }
    LIST kept;
    // The list itself is complete here, but one byte is left over. The reader has to use up
    // exactly the given size, and it must not hand over the list before it has checked that.
    EXPECT_FALSE(dsReadParamListBytes(longer.Data(), uint32_t(longer.Count()), kept));
    EXPECT_EQ(kept.Count(), 0);
}
