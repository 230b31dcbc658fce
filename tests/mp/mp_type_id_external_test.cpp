/*
 * Checks the translation between a type's index in the running type table and its external id, the
 * CRC-32 of the type's name, which is the form that goes to files. Writing turns an index into an
 * id and stores four bytes in the byte order of the file; reading takes the four bytes and looks
 * the index up again through a map. Index -1 and id 0 both stand for no type. The second half
 * covers mpDATA_TYPE_ID_EXTERNAL, the value type that carries such an index inside a dsDATA and
 * uses the same file form.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/ds/ds_hash_map.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "engine/mp/mp_type_id_external.h"
#include "engine/net/net_message_id.h"
#include "engine/ps/ps_section.h"
#include "tests/support/memory_file.h"

namespace {

using tvxtest::BYTES;
using tvxtest::IN_FILE;
using tvxtest::OUT_FILE;

// CRC-32 of the three bytes "int" and of the type's own name.
constexpr int32_t kExternalIntId = 0x1451dab1;
// Both ids from here on have the top bit set, so they are written unsigned and cast. As int32_t
// this one is -1662421853, the number the text test expects.
constexpr int32_t kTypeIdExternalExternalId = int32_t(0x9ce974a3u);
constexpr int32_t kMessageIdExternalId = int32_t(0xbd54445au);

// Lowest byte first: 0x1451dab1 becomes b1 da 51 14. The unsigned copy keeps the sign of a
// negative id out of the shifts.
BYTES LittleEndian(int32_t v)
{
    const uint32_t u = uint32_t(v);
    return {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}

// Highest byte first, the form expected under fioFLAG_SWAP: 0x1451dab1 becomes 14 51 da b1.
BYTES BigEndian(int32_t v)
{
    const uint32_t u = uint32_t(v);
    return {uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)};
}

dsDATA ExternalTypeIdData(int32_t typeIndex)
{
    const mpDATA_TYPE_ID_EXTERNAL value(typeIndex);
    dsDATA data;
    data.AssignTyped(&mpGetTypeIdExternalType(), &value);
    return data;
}

// The cast does not check the type, so the data must hold an mpDATA_TYPE_ID_EXTERNAL.
int32_t HeldIndex(const dsDATA& data)
{
    return static_cast<const mpDATA_TYPE_ID_EXTERNAL*>(data.GetConstData())->typeIndex;
}

// An index of the type table that holds no type.
int FreeTypeIndex()
{
    // Searches from the top of the table down, and gives -1 when no slot is empty.
    for (int i = dsTYPE_INDEX_COUNT - 1; i >= 0; --i) {
        if (dsGetTypeByIndex(i) == nullptr) {
            return i;
        }
    }
    return -1;
}

}   // namespace

TEST(mpExternalTypeId, CrcOfTheTypeName)
{
    EXPECT_EQ(mpExternalTypeId(dsTYPE_INDEX_INT), kExternalIntId);
    EXPECT_EQ(mpExternalTypeId(mpGetTypeIdExternalType().GetTypeIndex()), kTypeIdExternalExternalId);
    EXPECT_EQ(mpExternalTypeId(net::GetMessageIdType().GetTypeIndex()), kMessageIdExternalId);
    // Each index without a type must give 0: negative ones, an empty slot inside the table and the
    // first index past its end.
    EXPECT_EQ(mpExternalTypeId(-1), 0);
    EXPECT_EQ(mpExternalTypeId(-1000), 0);
    const int freeIndex = FreeTypeIndex();
    ASSERT_GE(freeIndex, 0);
    EXPECT_EQ(mpExternalTypeId(freeIndex), 0);
    EXPECT_EQ(mpExternalTypeId(dsTYPE_INDEX_COUNT), 0);
}

TEST(mpExternalTypeId, MapResolvesEveryRegisteredType)
{
    mpBuildExternalTypeIdMap();
    EXPECT_EQ(mpTypeIndexFromExternalId(kExternalIntId), int(dsTYPE_INDEX_INT));
    EXPECT_EQ(mpTypeIndexFromExternalId(kMessageIdExternalId), net::GetMessageIdType().GetTypeIndex());
    EXPECT_EQ(mpTypeIndexFromExternalId(kTypeIdExternalExternalId), mpGetTypeIdExternalType().GetTypeIndex());
    // Every type resolves to itself, except where several types share one
    // name (the payload wrappers are all "__MP_DATA_WRAPPER__"): their name's
    // id resolves to the last registered of them, a type of that name.
    for (int i = 0; i < dsTYPE_INDEX_COUNT; ++i) {
        const dsDATA_TYPE* type = dsGetTypeByIndex(i);
        if (type == nullptr)
            continue;
        const int found = mpTypeIndexFromExternalId(mpExternalTypeId(i));
        // With a shared name the last type registered wins, so the index found is never below i:
        // if two wrappers sat at 40 and 45, both would resolve to 45. The check also rules out -1
        // before the next line uses the result to fetch a type.
        ASSERT_GE(found, i) << type->GetTypeName();
        EXPECT_STREQ(dsGetTypeByIndex(found)->GetTypeName(), type->GetTypeName());
    }
    EXPECT_EQ(mpTypeIndexFromExternalId(0x12345678), -1);
    // Id 0 is what gets written for no type, so it must not lead to a table entry.
    EXPECT_EQ(mpTypeIndexFromExternalId(0), -1);
}

TEST(mpExternalTypeId, MapBuildRegistersTheMultiplayerTypes)
{
    // Whichever was used first, both are in the table once the map is built.
    mpBuildExternalTypeIdMap();
    // Neither is a built-in type, so their indices start at dsTYPE_INDEX_FIRST_FREE.
    const int messageIndex = net::GetMessageIdType().GetTypeIndex();
    const int typeIdIndex = mpGetTypeIdExternalType().GetTypeIndex();
    EXPECT_GE(messageIndex, int(dsTYPE_INDEX_FIRST_FREE));
    EXPECT_GE(typeIdIndex, int(dsTYPE_INDEX_FIRST_FREE));
    EXPECT_NE(messageIndex, typeIdIndex);
    EXPECT_EQ(dsGetTypeByIndex(typeIdIndex), &mpGetTypeIdExternalType());
}

TEST(mpExternalTypeId, FileFormFollowsTheByteOrder)
{
    struct CASE {
        uint32_t flags;
        int typeIndex;
        BYTES bytes;
    } cases[] = {
        {0, dsTYPE_INDEX_INT, LittleEndian(kExternalIntId)},
        {fioFLAG_SWAP, dsTYPE_INDEX_INT, BigEndian(kExternalIntId)},
        {0, -1, {0, 0, 0, 0}},
        {fioFLAG_SWAP, -1, {0, 0, 0, 0}},
    };
    for (const CASE& c : cases) {
        OUT_FILE out(c.flags);
        EXPECT_TRUE(mpWriteExternalTypeId(&out.file, c.typeIndex));
        EXPECT_EQ(out.Bytes(), c.bytes) << c.typeIndex << " flags " << c.flags;
        IN_FILE in(c.bytes, c.flags);
        // A type must come back as its own index and no type as -1. Four zero bytes read the same
        // in both byte orders.
        EXPECT_EQ(mpReadExternalTypeId(&in.file), c.typeIndex < 0 ? -1 : c.typeIndex);
    }
}

TEST(mpExternalTypeId, ReadFailures)
{
    IN_FILE unknown(LittleEndian(0x0badf00d));
    EXPECT_EQ(mpReadExternalTypeId(&unknown.file), -1);
    // An unknown id is still consumed in full, so whatever follows it in the file can be read from
    // the right place.
    EXPECT_EQ(unknown.file.GetPosition(), 4);

    IN_FILE shortRead({0xb1, 0xda, 0x51});   // three of the four bytes of "int"
    EXPECT_EQ(mpReadExternalTypeId(&shortRead.file), -1);
    EXPECT_EQ(mpReadExternalTypeId(nullptr), -1);
    EXPECT_FALSE(mpWriteExternalTypeId(nullptr, dsTYPE_INDEX_INT));
}

TEST(mpExternalTypeId, FormatTypeIdText)
{
    psSECTION section;
    section.Create();
    mpFormatTypeIdText(section, "known", dsTYPE_INDEX_INT);
    mpFormatTypeIdText(section, "none", -1);
    // The empty slot must give the same text as index -1 above.
    mpFormatTypeIdText(section, "free", FreeTypeIndex());
    dsSTRING text;
    ASSERT_TRUE(section.GetString("known", text));
    // The id is printed in decimal, 0x1451dab1 being 340908721, with the type name after it.
    EXPECT_STREQ(text.CStr(), "340908721 (int)");
    EXPECT_EQ(section.GetValue("known").GetType(), &dsGetStringType());
    ASSERT_TRUE(section.GetString("none", text));
    EXPECT_STREQ(text.CStr(), "0 (UNCKNOWN_TYPE_ID)");
    ASSERT_TRUE(section.GetString("free", text));
    EXPECT_STREQ(text.CStr(), "0 (UNCKNOWN_TYPE_ID)");

    // A negative external id prints as a negative number; the key is replaced.
    mpFormatTypeIdText(section, "known", mpGetTypeIdExternalType().GetTypeIndex());
    ASSERT_TRUE(section.GetString("known", text));
    EXPECT_STREQ(text.CStr(), "-1662421853 (mpDATA_TYPE_ID_EXTERNAL)");
    // Writing "known" a second time replaced its value, so the section holds three keys and not
    // four.
    EXPECT_EQ(section.Count(), 3);
}

// --- the value type ---------------------------------------------------------------------------

TEST(mpTypeIdExternalValue, TypeFacts)
{
    const dsDATA_TYPE& type = ds_data::dsDATA_TYPE_IMPL<mpDATA_TYPE_ID_EXTERNAL>::Instance();
    // Types are compared by address, so the template and the getter must yield one and the same
    // object.
    EXPECT_EQ(&type, &mpGetTypeIdExternalType());
    EXPECT_STREQ(type.GetTypeName(), "mpDATA_TYPE_ID_EXTERNAL");
    // The mixed comparison in the next test depends on this 0: it is the row looked up in the
    // operator table.
    EXPECT_EQ(type.GetTypeId(), 0);
    EXPECT_EQ(dsGetTypeByIndex(type.GetTypeIndex()), &type);

    dsDATA data;
    data.Reset(&type);
    // The default is index 0, which is not the same as -1, the value for no type.
    EXPECT_EQ(HeldIndex(data), 0);   // the default
    for (int32_t index : {-1, 0, int32_t(dsTYPE_INDEX_INT)}) {
        const dsDATA value = ExternalTypeIdData(index);
        dsSTRING text;
        type.ToText(text, value.Word());
        EXPECT_STREQ(text.CStr(), "undef");
        int asInt = 99;
        // Even an explicit conversion to int is refused, whatever index is held.
        EXPECT_FALSE(value.GetInt(asInt, dsCONV_EXPLICIT));
    }

    alignas(uintptr_t) unsigned char word[sizeof(uintptr_t)];
    // The word is filled with a pattern first, so bytes that Destroy leaves alone would show up.
    // The whole word has to end as zero, including the part that a four byte index does not cover
    // when a word has eight.
    std::memset(word, 0xAB, sizeof(word));
    const mpDATA_TYPE_ID_EXTERNAL five(5);
    type.ConstructFrom(word, &five);
    EXPECT_EQ(static_cast<const mpDATA_TYPE_ID_EXTERNAL*>(type.GetConstData(word))->typeIndex, 5);
    type.Destroy(word);
    for (unsigned char b : word) {
        EXPECT_EQ(b, 0);
    }
}

TEST(mpTypeIdExternalValue, ComparesIndicesAsInts)
{
    struct CASE {
        int32_t a, b;
        int expected;
    } cases[] = {{3, 5, 2}, {5, 3, 1}, {4, 4, 0}, {-1, 0, 2}, {0, -1, 1}};
    for (const CASE& c : cases) {
        EXPECT_EQ(ExternalTypeIdData(c.a).Compare(ExternalTypeIdData(c.b)), c.expected) << c.a << " vs " << c.b;
    }
    // Another type goes through the operator table, which has no row 0.
    EXPECT_EQ(ExternalTypeIdData(3).Compare(dsMakeIntData(3)), -1);
}

TEST(mpTypeIdExternalValue, FileForm)
{
    mpBuildExternalTypeIdMap();
    const dsDATA_TYPE& type = mpGetTypeIdExternalType();

    OUT_FILE out;
    EXPECT_TRUE(type.Write(ExternalTypeIdData(dsTYPE_INDEX_INT).Word(), &out.file));
    EXPECT_TRUE(type.Write(ExternalTypeIdData(-1).Word(), &out.file));
    BYTES expected = LittleEndian(kExternalIntId);
    expected.insert(expected.end(), {0, 0, 0, 0});
    EXPECT_EQ(out.Bytes(), expected);

    // The input is 14 bytes long: the id of "int", id 0, an unknown id and two left over bytes.
    // That makes three complete reads and then a short one.
    BYTES input = expected;
    const BYTES unknown = LittleEndian(0x0badf00d);
    input.insert(input.end(), unknown.begin(), unknown.end());
    input.insert(input.end(), {1, 2});   // a cut id
    IN_FILE in(input);
    dsDATA value = ExternalTypeIdData(77);
    EXPECT_TRUE(type.Read(&in.file, value.Word()));
    EXPECT_EQ(HeldIndex(value), int(dsTYPE_INDEX_INT));
    EXPECT_TRUE(type.Read(&in.file, value.Word()));
    EXPECT_EQ(HeldIndex(value), -1);   // id 0: no type
    // The read before left -1, so the value is set to 77 again; otherwise the next check could not
    // tell a new -1 from the old one.
    value = ExternalTypeIdData(77);
    // An unknown id still counts as a successful read. The result tells whether four bytes were
    // there, not whether they name a type.
    EXPECT_TRUE(type.Read(&in.file, value.Word()));
    EXPECT_EQ(HeldIndex(value), -1);   // unknown id
    value = ExternalTypeIdData(77);
    EXPECT_FALSE(type.Read(&in.file, value.Word()));
    EXPECT_EQ(HeldIndex(value), 77);   // a short read changes nothing
}

TEST(mpTypeIdExternalValue, HashKeyIsTheIndex)
{
    dsHASH_MAP<mpDATA_TYPE_ID_EXTERNAL, int> counts;
    for (int32_t i = -1; i < 64; ++i) {
        counts.Insert(mpDATA_TYPE_ID_EXTERNAL(i), i);
    }
    // The keys run from -1 to 63, which makes 65, so the negative index is a key of its own and
    // collides with none of the others.
    EXPECT_EQ(counts.Count(), 65);
    ASSERT_NE(counts.FindValue(mpDATA_TYPE_ID_EXTERNAL(-1)), nullptr);
    EXPECT_EQ(*counts.FindValue(mpDATA_TYPE_ID_EXTERNAL(-1)), -1);
    // The last key inserted is found, while 64, one past it, is not.
    EXPECT_EQ(*counts.FindValue(mpDATA_TYPE_ID_EXTERNAL(63)), 63);
    EXPECT_EQ(counts.FindValue(mpDATA_TYPE_ID_EXTERNAL(64)), nullptr);
}
