#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "engine/mp/mp_packed_structure.h"
#include "engine/mp/mp_packer_forms.h"
#include "engine/mp/mp_packer_kinds.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_strid_dictionaries.h"
#include "engine/mp/mp_structure_packer.h"
#include "engine/mp/mp_type_id_external.h"
#include "engine/net/net_message_id.h"
#include "engine/net/net_recipient_list.h"

namespace {

using mp::PACKER_REGISTRY;

PACKER_REGISTRY& Registry() { return PACKER_REGISTRY::Instance(); }

// A key no other test uses.
dsSTRID UniqueKey(const char* field)
{
    static int serial = 0;
    return mp::PackerKey((std::string("REGISTRY_TEST::") + field + std::to_string(++serial)).c_str(),
                         "mp_packer_registry_test");
}

std::vector<uint8_t> Bytes(const ds::BIT_STREAM& s) { return {s.GetData(), s.GetData() + s.GetByteSize()}; }

// One value of one type: how it packs under a fresh key with the null
// factory id and how it reads back.
struct ROUND_TRIP {
    const char* name;
    uint32_t bits;
    std::function<void(dsSTRID, ds::BIT_STREAM&)> pack;
    std::function<bool(dsSTRID, ds::BIT_STREAM&)> unpackEquals;
};

template <class T>
ROUND_TRIP Case(const char* name, uint32_t bits, T value)
{
    return {name, bits, [value](dsSTRID key, ds::BIT_STREAM& s) { PACKER_REGISTRY::Pack<T>(key, s, value); },
            [value](dsSTRID key, ds::BIT_STREAM& s) {
                T out{};
                return PACKER_REGISTRY::Unpack<T>(key, s, out) && out == value;
            }};
}

std::vector<ROUND_TRIP> DefaultCases()
{
    return {
        Case<uint8_t>("byte 0", 8, 0),
        Case<uint8_t>("byte 255", 8, 255),
        Case<int16_t>("short min", 16, INT16_MIN),
        Case<int16_t>("short max", 16, INT16_MAX),
        Case<int16_t>("short -2", 16, -2),
        Case<uint16_t>("word 0x1234", 16, 0x1234),
        Case<uint16_t>("word max", 16, 0xFFFF),
        Case<int32_t>("int min", 32, INT32_MIN),
        Case<int32_t>("int max", 32, INT32_MAX),
        Case<int32_t>("int -1", 32, -1),
        Case<uint32_t>("dword max", 32, 0xFFFFFFFFu),
        Case<uint32_t>("dword 0x01020304", 32, 0x01020304u),
        Case<bool>("bool true", 1, true),
        Case<bool>("bool false", 1, false),
        Case<float>("float -1.5", 32, -1.5f),
        Case<float>("float max", 32, 3.4028235e38f),
        Case<dsSTRING>("string", 17 + 8 * 5, dsSTRING("hello")),
        Case<dsSTRING>("empty string", 17, dsSTRING()),
        Case<dsSTRID>("string id", 17 + 8 * 3, dsSTRID("gun")),
        Case<dsSTRID>("null string id", 17, dsSTRID()),
        Case<net::RECIPIENT_LIST>("recipients", 64, net::RECIPIENT_LIST(0x8000000100000003ull)),
        Case<net::MESSAGE_ID>("message id", 32, net::MESSAGE_ID(7)),
        Case<mpDATA_TYPE_ID_EXTERNAL>("type id", 32, mpDATA_TYPE_ID_EXTERNAL(dsTYPE_INDEX_INT)),
        Case<mpPACKED_STRUCTURE>("packed structure", 0, mpPACKED_STRUCTURE()),
    };
}

TEST(MpPackerRegistry, EveryDefaultKindReadsBackWhatItWroteInItsWireSize)
{
    for (const bool swap : {false, true}) {
        for (const ROUND_TRIP& c : DefaultCases()) {
            SCOPED_TRACE(std::string(c.name) + (swap ? " swapped" : ""));
            const dsSTRID key = UniqueKey("field");
            ds::BIT_STREAM out(64);
            out.SetByteSwap(swap);
            out.Write(1, 1);   // an odd start: the forms are not byte-aligned
            c.pack(key, out);
            EXPECT_EQ(out.GetBitPos(), 1 + c.bits);
            ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
            in.SetByteSwap(swap);
            uint32_t lead = 0;
            ASSERT_TRUE(in.Read(lead, 1));
            EXPECT_TRUE(c.unpackEquals(key, in));
            EXPECT_EQ(in.GetBitPos(), out.GetBitPos());
        }
    }
}

TEST(MpPackerRegistry, TheSwapFlagReversesTheBytesOfWideValues)
{
    const dsSTRID key = UniqueKey("swap");
    ds::BIT_STREAM plain(16);
    ds::BIT_STREAM swapped(16);
    swapped.SetByteSwap(true);
    PACKER_REGISTRY::Pack<uint32_t>(key, plain, 0x01020304u);
    PACKER_REGISTRY::Pack<uint32_t>(key, swapped, 0x01020304u);
    PACKER_REGISTRY::Pack<uint16_t>(key, plain, 0xA1B2);
    PACKER_REGISTRY::Pack<uint16_t>(key, swapped, 0xA1B2);
    EXPECT_EQ(Bytes(plain), (std::vector<uint8_t>{4, 3, 2, 1, 0xB2, 0xA1}));
    EXPECT_EQ(Bytes(swapped), (std::vector<uint8_t>{1, 2, 3, 4, 0xA1, 0xB2}));
    // Recipient lists and message ids are never swapped.
    ds::BIT_STREAM list(16);
    list.SetByteSwap(true);
    PACKER_REGISTRY::Pack<net::RECIPIENT_LIST>(key, list, net::RECIPIENT_LIST(0x0102));
    EXPECT_EQ(list.GetData()[0], 0x02);
}

TEST(MpPackerRegistry, ABoolReadIntoAByteThatHeldAnythingIsZeroOrOne)
{
    for (const bool value : {false, true}) {
        ds::BIT_STREAM out(4);
        PACKER_REGISTRY::PackBool(out, value);
        ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
        alignas(bool) unsigned char raw = 0xFF;
        bool* target = reinterpret_cast<bool*>(&raw);
        ASSERT_TRUE(PACKER_REGISTRY::UnpackBool(in, *target));
        EXPECT_EQ(raw, value ? 1 : 0);
    }
}

TEST(MpPackerRegistry, TheEmptyStringIsBitZeroAndASixteenBitZero)
{
    ds::BIT_STREAM out(8);
    PACKER_REGISTRY::Pack(UniqueKey("text"), out, dsSTRING());
    ASSERT_EQ(out.GetBitPos(), 17u);
    EXPECT_EQ(Bytes(out), (std::vector<uint8_t>{0, 0, 0}));
    // A full-form text is its marker, its length and its bytes.
    ds::BIT_STREAM ab(8);
    PACKER_REGISTRY::Pack(UniqueKey("text"), ab, dsSTRING("AB"));
    ds::BIT_STREAM in(ab.GetData(), ab.GetByteSize());
    uint32_t marker = 9, length = 0, a = 0;
    in.Read(marker, 1);
    in.Read(length, 16);
    in.Read(a, 8);
    EXPECT_EQ(marker, 0u);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(a, uint32_t('A'));
}

TEST(MpPackerRegistry, DictionaryFormsThatDoNotResolveAreRefused)
{
    // No string dictionary on this machine: a static index or a dynamic id
    // cannot resolve, and the read fails rather than handing on a wrong text.
    for (const uint32_t isStatic : {1u, 0u}) {
        ds::BIT_STREAM out(8);
        out.Write(1, 1);
        out.Write(isStatic, 1);
        out.Write(5, 16);
        ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
        dsSTRING text("left over");
        EXPECT_FALSE(PACKER_REGISTRY::Unpack(UniqueKey("text"), in, text));
        EXPECT_TRUE(text.IsEmpty());
    }
}

TEST(MpPackerRegistry, ANullPackerUnderAKeyRemovesTheFieldAndReadsTheEmptyValue)
{
    struct NULL_CASE {
        const char* factory;
        std::function<void(dsSTRID, ds::BIT_STREAM&, dsSTRID)> pack;
        std::function<bool(dsSTRID, ds::BIT_STREAM&)> readsEmpty;
    };
    const NULL_CASE cases[] = {
        {"mp::PACKER_NULL_BYTE",
         [](dsSTRID k, ds::BIT_STREAM& s, dsSTRID f) { PACKER_REGISTRY::Pack<uint8_t>(k, s, 7, f); },
         [](dsSTRID k, ds::BIT_STREAM& s) {
             uint8_t v = 9;
             return PACKER_REGISTRY::Unpack<uint8_t>(k, s, v) && v == 0;
         }},
        {"mp::PACKER_NULL_dsSTRING",
         [](dsSTRID k, ds::BIT_STREAM& s, dsSTRID f) { PACKER_REGISTRY::Pack<dsSTRING>(k, s, dsSTRING("x"), f); },
         [](dsSTRID k, ds::BIT_STREAM& s) {
             dsSTRING v("old");
             return PACKER_REGISTRY::Unpack(k, s, v) && v.IsEmpty();
         }},
        {"mp::PACKER_NULL_net::MESSAGE_ID",
         [](dsSTRID k, ds::BIT_STREAM& s, dsSTRID f) {
             PACKER_REGISTRY::Pack<net::MESSAGE_ID>(k, s, net::MESSAGE_ID(3), f);
         },
         [](dsSTRID k, ds::BIT_STREAM& s) {
             net::MESSAGE_ID v(5);
             return PACKER_REGISTRY::Unpack<net::MESSAGE_ID>(k, s, v) && v.id == -1;
         }},
    };
    for (const NULL_CASE& c : cases) {
        SCOPED_TRACE(c.factory);
        const dsSTRID key = UniqueKey("dropped");
        const int before = Registry().GetKeyCount();
        ds::BIT_STREAM out(16);
        c.pack(key, out, dsSTRID(c.factory));
        EXPECT_EQ(Registry().GetKeyCount(), before + 1);
        ASSERT_NE(Registry().FindPacker(key), nullptr);
        EXPECT_STREQ(Registry().FindPacker(key)->FactoryId().GetStr(), c.factory);
        EXPECT_TRUE(Registry().FindPacker(key)->IsActive());
        EXPECT_EQ(Registry().FindPacker(key)->GetName(), key);
        c.pack(key, out, dsSTRID());   // the key's packer, whatever the id
        EXPECT_EQ(out.GetBitPos(), 0u);
        ds::BIT_STREAM in(out.GetData(), 4);
        EXPECT_TRUE(c.readsEmpty(key, in));
    }
}

TEST(MpPackerRegistry, KeysFollowTheCreationRule)
{
    // Null factory id: the default packer, nothing registered.
    const dsSTRID byteKey = UniqueKey("byte");
    const int before = Registry().GetKeyCount();
    ds::BIT_STREAM out(64);
    PACKER_REGISTRY::Pack<uint8_t>(byteKey, out, 1);
    EXPECT_EQ(Registry().GetKeyCount(), before);
    EXPECT_EQ(Registry().FindPacker(byteKey), nullptr);

    // A float key never gets a packer of its own.
    const dsSTRID floatKey = UniqueKey("float");
    PACKER_REGISTRY::Pack<float>(floatKey, out, 2.0f, dsSTRID("mp::PACKER_NULL_float"));
    EXPECT_EQ(Registry().GetKeyCount(), before);
    EXPECT_EQ(out.GetBitPos(), 8u + 32u);

    // A recipient-list key gets a first-bits packer of its own, once.
    const dsSTRID listKey = UniqueKey("list");
    PACKER_REGISTRY::Pack<net::RECIPIENT_LIST>(listKey, out, net::RECIPIENT_LIST(5));
    mp::PACKER* first = Registry().FindPacker(listKey);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->FactoryId().GetStr(), "mp::PACKER_FIRST_BITS_net::RECIPIENT_LIST");
    EXPECT_FLOAT_EQ(first->GetRating(), 65535.0f);
    PACKER_REGISTRY::Pack<net::RECIPIENT_LIST>(listKey, out, net::RECIPIENT_LIST(6));
    EXPECT_EQ(Registry().FindPacker(listKey), first);
    EXPECT_EQ(Registry().GetKeyCount(), before + 1);

    // A key registered twice keeps resolving to its first packer.
    const dsSTRID twice = UniqueKey("twice");
    mp::PACKER_FACTORY* nullByte = Registry().FindFactory(dsSTRID("mp::PACKER_NULL_BYTE"));
    mp::PACKER_FACTORY* defaultByte = Registry().FindFactory(dsSTRID("mp::PACKER_DEFAULT_BYTE"));
    ASSERT_NE(nullByte, nullptr);
    ASSERT_NE(defaultByte, nullptr);
    mp::PACKER* a = nullByte->Create();
    Registry().RegisterPacker(twice, dsSHARED_PTR<mp::PACKER>(a));
    Registry().RegisterPacker(twice, dsSHARED_PTR<mp::PACKER>(defaultByte->Create()));
    EXPECT_EQ(Registry().FindPacker(twice), a);
    // A value of another type under the key goes by its own type's rule.
    ds::BIT_STREAM other(16);
    PACKER_REGISTRY::Pack(twice, other, int32_t(5));
    EXPECT_EQ(other.GetBitPos(), 32u);

    // A factory id no kind has falls back to the default packer,
    // unregistered; so does a kind of another value type.
    const dsSTRID unknown = UniqueKey("unknown");
    const int now = Registry().GetKeyCount();
    ds::BIT_STREAM more(16);
    PACKER_REGISTRY::Pack<uint8_t>(unknown, more, 3, dsSTRID("mp::PACKER_NO_SUCH_KIND"));
    PACKER_REGISTRY::Pack<uint8_t>(unknown, more, 4, dsSTRID("mp::PACKER_NULL_INT32"));
    EXPECT_EQ(more.GetBitPos(), 16u);
    EXPECT_EQ(Registry().GetKeyCount(), now);
}

TEST(MpPackerRegistry, InitInstallsTheDefaultsAndTheFactoriesInTableOrder)
{
    ASSERT_TRUE(Registry().Init());
    EXPECT_EQ(Registry().GetStatisticsSignature(), 0u);
    ASSERT_GE(Registry().GetFactoryCount(), mp::kSyncCoreFactoryCount);
    for (int i = 0; i < mp::kSyncCoreFactoryCount; ++i)
        EXPECT_STREQ(Registry().GetFactory(i)->FactoryId().GetStr(), mp::kSyncCoreFactoryIds[i]) << i;
    EXPECT_EQ(Registry().GetStatisticsHolder().GetFactoryCount(), Registry().GetFactoryCount());

    mp::PACKER* intDefault = Registry().GetDefaultPacker(dsGetIntType());
    ASSERT_NE(intDefault, nullptr);
    EXPECT_STREQ(intDefault->GetName().GetStr(), "DefaultPacker_int");
    EXPECT_TRUE(intDefault->IsActive());
    EXPECT_EQ(Registry().FindPacker(intDefault->GetName()), nullptr);
    EXPECT_STREQ(Registry().GetDefaultPacker(net::GetMessageIdType())->GetName().GetStr(),
                 "DefaultPacker_net::MESSAGE_ID");
    EXPECT_STREQ(Registry().GetDefaultPacker(dsGetStringType())->FactoryId().GetStr(), "mp::PACKER_DEFAULT_dsSTRING");
    EXPECT_GE(Registry().GetTypeTableSize(), mpGetPackedStructureType().GetTypeIndex() + 1);
    for (const dsDATA_TYPE* type : {&dsGetBoolType(), &dsGetFloatType(), &net::GetRecipientListType()})
        EXPECT_NE(Registry().GetPackerCreator(*type), nullptr) << type->GetTypeName();
}

TEST(MpPackerRegistry, AfterDeactivateAllPackingStillWorks)
{
    const dsSTRID key = UniqueKey("deactivated");
    ds::BIT_STREAM warm(16);
    PACKER_REGISTRY::Pack<uint16_t>(key, warm, 1, dsSTRID("mp::PACKER_DEFAULT_WORD"));
    Registry().DeactivateAll();
    EXPECT_FALSE(Registry().GetDefaultPacker(dsGetIntType())->IsActive());
    EXPECT_FALSE(Registry().FindPacker(key)->IsActive());
    ds::BIT_STREAM out(16);
    PACKER_REGISTRY::Pack(key, out, int32_t(-7));   // the int default, as the key's packer is a word's
    PACKER_REGISTRY::Pack<uint16_t>(key, out, 0xBEEF);
    ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
    int32_t i = 0;
    uint16_t w = 0;
    EXPECT_TRUE(PACKER_REGISTRY::Unpack(key, in, i));
    EXPECT_TRUE(PACKER_REGISTRY::Unpack<uint16_t>(key, in, w));
    EXPECT_EQ(i, -7);
    EXPECT_EQ(w, 0xBEEF);
    Registry().Init();   // the defaults come back active
    EXPECT_TRUE(Registry().GetDefaultPacker(dsGetIntType())->IsActive());
}

TEST(MpPackerRegistry, TheEndOfMessagesIdIsZeroBitsAndWhatAShortReadYields)
{
    net::SetEndMessageId(net::MESSAGE_ID(20));
    const dsSTRID key = UniqueKey("messageId");
    ds::BIT_STREAM out(8);
    PACKER_REGISTRY::Pack<net::MESSAGE_ID>(key, out, net::MESSAGE_ID(4));
    PACKER_REGISTRY::Pack<net::MESSAGE_ID>(key, out, net::MESSAGE_ID(20));
    EXPECT_EQ(out.GetBitPos(), 32u);
    ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
    net::MESSAGE_ID id;
    ASSERT_TRUE(PACKER_REGISTRY::Unpack<net::MESSAGE_ID>(key, in, id));
    EXPECT_EQ(id.id, 4);
    ASSERT_TRUE(PACKER_REGISTRY::Unpack<net::MESSAGE_ID>(key, in, id));
    EXPECT_EQ(id.id, 20);
    // 31 bits left in the buffer: the end id, and the stream untouched.
    const uint8_t bytes[4] = {1, 2, 3, 4};
    ds::BIT_STREAM shortIn(bytes, 4, 1);
    ASSERT_TRUE(PACKER_REGISTRY::Unpack<net::MESSAGE_ID>(key, shortIn, id));
    EXPECT_EQ(id.id, 20);
    EXPECT_EQ(shortIn.GetBitPos(), 1u);
    EXPECT_FALSE(shortIn.IsOverflow());
    net::SetEndMessageId(net::MESSAGE_ID(-1));
}

TEST(MpPackerRegistry, EveryReaderAnswersFalseOnAShortStreamAndLeavesTheValueEmpty)
{
    const dsSTRID key = UniqueKey("short");
    struct SHORT_CASE {
        const char* name;
        std::function<bool(ds::BIT_STREAM&)> readFailsEmpty;
    };
    const SHORT_CASE cases[] = {
        {"byte",
         [&](ds::BIT_STREAM& s) {
             uint8_t v = 1;
             return !PACKER_REGISTRY::Unpack<uint8_t>(key, s, v) && v == 0;
         }},
        {"short",
         [&](ds::BIT_STREAM& s) {
             int16_t v = 1;
             return !PACKER_REGISTRY::Unpack<int16_t>(key, s, v) && v == 0;
         }},
        {"int",
         [&](ds::BIT_STREAM& s) {
             int32_t v = 1;
             return !PACKER_REGISTRY::Unpack(key, s, v) && v == 0;
         }},
        {"bool",
         [&](ds::BIT_STREAM& s) {
             bool v = true;
             return !PACKER_REGISTRY::UnpackBool(s, v) && !v;
         }},
        {"float",
         [&](ds::BIT_STREAM& s) {
             float v = 1;
             return !PACKER_REGISTRY::UnpackFloat(key, s, v) && v == 0;
         }},
        {"string",
         [&](ds::BIT_STREAM& s) {
             dsSTRING v("x");
             return !PACKER_REGISTRY::Unpack(key, s, v) && v.IsEmpty();
         }},
        {"strid",
         [&](ds::BIT_STREAM& s) {
             dsSTRID v("x");
             return !PACKER_REGISTRY::UnpackStrId(key, s, v) && !v.IsValid();
         }},
        {"list",
         [&](ds::BIT_STREAM& s) {
             net::RECIPIENT_LIST v(1);
             return !PACKER_REGISTRY::Unpack<net::RECIPIENT_LIST>(key, s, v) && v.IsEmpty();
         }},
        {"data",
         [&](ds::BIT_STREAM& s) {
             dsDATA v(5);
             return !PACKER_REGISTRY::UnpackData(key, s, v) && v.GetType() == &dsGetIntType() && v.AsInt() == 0;
         }},
    };
    // An empty buffer, and a string whose length claims more than there is.
    for (const SHORT_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        ds::BIT_STREAM empty(static_cast<const void*>(nullptr), 0);
        EXPECT_TRUE(c.readFailsEmpty(empty));
        EXPECT_TRUE(empty.IsOverflow());
    }
    const uint8_t truncated[] = {0x00 | (100 << 1), 0, 'a', 'b'};
    ds::BIT_STREAM in(truncated, sizeof truncated);
    dsSTRING text("x");
    EXPECT_FALSE(PACKER_REGISTRY::Unpack(key, in, text));
    EXPECT_TRUE(text.IsEmpty());
}

TEST(MpPackerRegistry, DataValuesPackThroughTheirTypesPackers)
{
    const dsSTRID key = UniqueKey("data");
    ds::BIT_STREAM out(32);
    dsDATA list;
    const net::RECIPIENT_LIST clients(0x30);
    list.AssignTyped(&net::GetRecipientListType(), &clients);
    PACKER_REGISTRY::PackData(key, out, list);
    PACKER_REGISTRY::PackData(UniqueKey("data"), out, dsDATA(dsSTRING("t")));
    EXPECT_EQ(out.GetBitPos(), 64u + 17u + 8u);
    PACKER_REGISTRY::PackData(UniqueKey("data"), out, dsDATA());   // an empty value is skipped
    EXPECT_EQ(out.GetBitPos(), 64u + 17u + 8u);
    ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
    dsDATA back;
    back.Reset(&net::GetRecipientListType());
    ASSERT_TRUE(PACKER_REGISTRY::UnpackData(key, in, back));
    EXPECT_EQ(*static_cast<const net::RECIPIENT_LIST*>(back.GetConstData()), clients);
}

}   // namespace

namespace {

// Packs an int and a byte under the key with the null factory id: the bits
// it takes.
uint32_t PackedBits(dsSTRID key)
{
    ds::BIT_STREAM out(16);
    PACKER_REGISTRY::Pack<int32_t>(key, out, 0x11223344);
    PACKER_REGISTRY::Pack<uint8_t>(key, out, 9);
    return out.GetBitPos();
}

}   // namespace

// The inline field paths answer by the key's packer for the field's own
// type in the registry's current generation: a key remembered as direct
// for ints takes a packer registered under it later, while its floats keep
// their type's rule; a replaced default packer serves the next value, and
// Init's defaults the one after; a structure key remembered as opening
// without state takes a structure packer registered under it.
TEST(MpPackerRegistry, InlineFieldsFollowTheKeysAnswerForTheirTypeAndGeneration)
{
    const dsSTRID key = UniqueKey("inline");
    const auto bits = [&](auto&& write) {
        ds::BIT_STREAM out(64);
        write(out);
        return out.GetBitPos();
    };
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(bits([&](ds::BIT_STREAM& s) { PACKER_REGISTRY::PackIntField(key, s, 5); }), 32u);
        EXPECT_EQ(bits([&](ds::BIT_STREAM& s) { PACKER_REGISTRY::PackFloatField(key, s, 1.5f); }), 32u);
    }
    EXPECT_TRUE(PACKER_REGISTRY::DirectSlot<int32_t>(key));
    EXPECT_TRUE(PACKER_REGISTRY::DirectSlot<float>(key));
    EXPECT_FALSE(PACKER_REGISTRY::DirectSlot<bool>(key));

    mp::PACKER_FACTORY* nullInt = Registry().FindFactory(dsSTRID("mp::PACKER_NULL_INT32"));
    ASSERT_NE(nullInt, nullptr);
    Registry().RegisterPacker(key, dsSHARED_PTR<mp::PACKER>(nullInt->Create()));
    EXPECT_FALSE(PACKER_REGISTRY::DirectSlot<int32_t>(key));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(bits([&](ds::BIT_STREAM& s) { PACKER_REGISTRY::PackIntField(key, s, 5); }), 0u);
        EXPECT_EQ(bits([&](ds::BIT_STREAM& s) { PACKER_REGISTRY::PackFloatField(key, s, 1.5f); }), 32u);
        EXPECT_FALSE(PACKER_REGISTRY::DirectSlot<int32_t>(key));
        EXPECT_TRUE(PACKER_REGISTRY::DirectSlot<float>(key));
    }
    uint8_t bytes[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    ds::BIT_STREAM in(bytes, sizeof bytes);
    int32_t dropped = 7;
    EXPECT_TRUE(PACKER_REGISTRY::UnpackIntField(key, in, dropped));
    EXPECT_EQ(dropped, 0);
    EXPECT_EQ(in.GetBitPos(), 0u);

    const dsSTRID other = UniqueKey("inlineFloat");
    EXPECT_EQ(bits([&](ds::BIT_STREAM& s) { PACKER_REGISTRY::PackFloatField(other, s, 2.5f); }), 32u);
    mp::PACKER_FACTORY* nullFloat = Registry().FindFactory(dsSTRID("mp::PACKER_NULL_float"));
    ASSERT_NE(nullFloat, nullptr);
    Registry().SetDefaultPacker(dsGetFloatType(), nullFloat->Create());
    EXPECT_EQ(bits([&](ds::BIT_STREAM& s) { PACKER_REGISTRY::PackFloatField(other, s, 2.5f); }), 0u);
    Registry().Init();
    EXPECT_EQ(bits([&](ds::BIT_STREAM& s) { PACKER_REGISTRY::PackFloatField(other, s, 2.5f); }), 32u);
    EXPECT_TRUE(PACKER_REGISTRY::DirectSlot<float>(other));

    // A structure opened without state, then one that keeps state.
    const dsSTRID record = UniqueKey("inlineRecord");
    for (int i = 0; i < 2; ++i) {
        ds::BIT_STREAM out(64);
        PACKER_REGISTRY::BeginWriteStruct(record, out);
        PACKER_REGISTRY::EndWriteStruct(record, out);
    }
    EXPECT_TRUE(PACKER_REGISTRY::DirectSlot<void>(record));
    Registry().SetCollecting(true);
    EXPECT_FALSE(PACKER_REGISTRY::DirectSlot<void>(record));
    Registry().SetCollecting(false);
}

// The thread remembers what a key resolved to; a packer registered later
// under it, and a replaced default packer, are used from the next value on.
TEST(MpPackerRegistry, AKeyUsedBeforeAPackerIsRegisteredUnderItTakesThatPacker)
{
    const dsSTRID key = UniqueKey("late");
    EXPECT_EQ(PackedBits(key), 32u + 8u);
    EXPECT_EQ(Registry().FindPacker(key), nullptr);
    mp::PACKER_FACTORY* nullInt = Registry().FindFactory(dsSTRID("mp::PACKER_NULL_INT32"));
    ASSERT_NE(nullInt, nullptr);
    mp::PACKER* dropper = nullInt->Create();
    Registry().RegisterPacker(key, dsSHARED_PTR<mp::PACKER>(dropper));
    EXPECT_EQ(Registry().FindPacker(key), dropper);
    EXPECT_EQ(PackedBits(key), 8u);   // the int is dropped; the byte keeps its default

    const dsSTRID other = UniqueKey("replaced");
    EXPECT_EQ(PackedBits(other), 32u + 8u);
    mp::PACKER_FACTORY* nullByte = Registry().FindFactory(dsSTRID("mp::PACKER_NULL_BYTE"));
    ASSERT_NE(nullByte, nullptr);
    Registry().SetDefaultPacker(dsGetByteType(), nullByte->Create());
    EXPECT_EQ(PackedBits(other), 32u);
    // Init installs the regular defaults again (possibly at the address the
    // replaced one had).
    Registry().Init();
    EXPECT_STREQ(Registry().GetDefaultPacker(dsGetByteType())->FactoryId().GetStr(), "mp::PACKER_DEFAULT_BYTE");
    EXPECT_EQ(PackedBits(other), 32u + 8u);
}

// The fixed wire forms keep no state and take no lock; structure packers
// keep theirs and do.
TEST(MpPackerRegistry, DefaultKindsAreStatelessAndStructurePackersAreNot)
{
    for (const dsDATA_TYPE* type : {&dsGetByteType(), &dsGetIntType(), &dsGetBoolType(), &dsGetFloatType(),
                                    &dsGetStringType(), &dsGetStrIdType()}) {
        SCOPED_TRACE(type->GetTypeName());
        mp::PACKER* packer = Registry().GetDefaultPacker(*type);
        ASSERT_NE(packer, nullptr);
        EXPECT_TRUE(packer->IsStateless());
        EXPECT_EQ(packer->AsStructurePacker(), nullptr);
    }
    mp::STRUCTURE_PACKER_BASE* structure = Registry().CreateStructurePacker(UniqueKey("structure"));
    EXPECT_FALSE(structure->IsStateless());
    EXPECT_EQ(structure->AsStructurePacker(), structure);
}

// Two fields of one record whose keys' remembered answers fall in the same
// pair of slots (on one slot or on its neighbour) both stay remembered
// while they alternate (neither evicts the other, so neither goes through
// the registry's lookup on every value).
TEST(MpPackerRegistry, KeysWhoseRememberedSlotsMeetAreBothRemembered)
{
    const dsDATA_TYPE* intType = &dsGetIntType();
    const dsSTRID first = UniqueKey("meet");
    const uint32_t pair = PACKER_REGISTRY::ResolvedSlotIndex(first) >> 1;
    std::vector<dsSTRID> others;
    for (int i = 0; i < 400000 && others.size() < 6; ++i) {
        const dsSTRID candidate = UniqueKey("meet");
        if (PACKER_REGISTRY::ResolvedSlotIndex(candidate) >> 1 == pair)
            others.push_back(candidate);
    }
    ASSERT_EQ(others.size(), 6u);
    for (const dsSTRID second : others) {
        ds::BIT_STREAM out(64);
        for (int round = 0; round < 3; ++round) {
            PACKER_REGISTRY::Pack<int32_t>(first, out, round);
            PACKER_REGISTRY::Pack<int32_t>(second, out, -round);
        }
        EXPECT_NE(PACKER_REGISTRY::RememberedSlot(first, intType, dsSTRID()), nullptr);
        EXPECT_NE(PACKER_REGISTRY::RememberedSlot(second, intType, dsSTRID()), nullptr);
        EXPECT_TRUE(PACKER_REGISTRY::DirectSlot<int32_t>(first));
        EXPECT_TRUE(PACKER_REGISTRY::DirectSlot<int32_t>(second));
        ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
        for (int round = 0; round < 3; ++round) {
            int32_t a = 7, b = 7;
            EXPECT_TRUE(PACKER_REGISTRY::UnpackIntField(first, in, a));
            EXPECT_TRUE(PACKER_REGISTRY::UnpackIntField(second, in, b));
            EXPECT_EQ(a, round);
            EXPECT_EQ(b, -round);
        }
    }
}

// A string id written again goes out as the words remembered from its
// first write: the full form's bits (marker, length, bytes) at every text
// length and bit offset, byte-swapped or not.
TEST(MpPackerRegistry, StringIdsWrittenAgainKeepTheFullFormsBits)
{
    const std::string letters = "abcdefghijklmnopq";
    for (const bool swap : {false, true})
        for (uint32_t lead = 0; lead < 8; ++lead) {
            ds::BIT_STREAM ours(1024);
            ds::BIT_STREAM full(1024);
            for (ds::BIT_STREAM* s : {&ours, &full}) {
                s->SetByteSwap(swap);
                s->Write(0x55, lead);
            }
            for (int round = 0; round < 2; ++round)
                for (size_t length = 0; length <= letters.size(); ++length) {
                    const std::string text = letters.substr(0, length);
                    mp::DEFAULT_FORM<dsSTRID>::Write(ours, dsSTRID(text.c_str()));
                    full.WriteString16(text.c_str(), uint32_t(length), 0, 1);
                }
            ASSERT_EQ(ours.GetBitPos(), full.GetBitPos()) << "lead " << lead << " swap " << swap;
            EXPECT_EQ(std::memcmp(ours.GetData(), full.GetData(), ours.GetByteSize()), 0)
                << "lead " << lead << " swap " << swap;
        }
}

// String ids read back as the ids of their texts at every length around
// the reader's word sizes, when read again (remembered) as on first read,
// with and without byte swap; a text with a zero byte ends there, and a
// remembered shorter text never answers for it.
TEST(MpPackerRegistry, StringIdsReadBackAtEveryLengthAndUpToAZeroByte)
{
    const dsSTRID key = UniqueKey("strid");
    const std::string texts[] = {
        "a", "abcdefg", "abcdefgh", "abcdefghi", "abcdefghijklmnop", "abcdefghijklmnopq", "walker_body"};
    for (const bool swap : {false, true}) {
        ds::BIT_STREAM out(1024);
        out.SetByteSwap(swap);
        for (int round = 0; round < 2; ++round)
            for (const std::string& text : texts)
                PACKER_REGISTRY::PackStrId(key, out, dsSTRID(text.c_str()));
        // "ab", a zero byte and "cd": 5 bytes on the wire, the id of "ab".
        const char withZero[] = {'a', 'b', 0, 'c', 'd'};
        mpSTRID_DICTIONARIES::PackString(out, withZero, sizeof withZero);
        mpSTRID_DICTIONARIES::PackString(out, withZero, sizeof withZero);
        ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
        in.SetByteSwap(swap);
        for (int round = 0; round < 2; ++round)
            for (const std::string& text : texts) {
                dsSTRID id;
                EXPECT_TRUE(PACKER_REGISTRY::UnpackStrId(key, in, id)) << text;
                EXPECT_STREQ(id.GetStr(), text.c_str()) << text << " round " << round << " swap " << swap;
            }
        for (int round = 0; round < 2; ++round) {
            dsSTRID id;
            EXPECT_TRUE(PACKER_REGISTRY::UnpackStrId(key, in, id));
            EXPECT_STREQ(id.GetStr(), "ab");
        }
        EXPECT_EQ(in.GetBitPos(), out.GetBitPos());
    }
}
