/*
 * Tests how named parameter lists and value vectors are packed into bit streams and read back. A
 * list that matches a signature in the table travels as an index plus values, while others carry
 * count, types and names. Objects are turned into id stubs for sending and back through two entity
 * hooks. The later tests follow the lists through message data, net events and world events.
 * Signatures and hooks live in one shared instance, so the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_ref_vector.h"
#include "engine/ds/ds_startup.h"
#include "engine/mp/gs_mp_paramsync.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_net_event.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_world_sync.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "tests/support/source_path.h"

namespace {

// Builds an int value; together with the helpers below it keeps the lists in the tests short.
dsDATA ParamTestInt(int v)
{
    dsDATA d;
    d.AssignInt(v);
    return d;
}

dsDATA ParamTestString(const char* text)
{
    dsDATA d;
    d.AssignString(dsSTRING(text));
    return d;
}

// Wraps an empty object reference. It has the object type but names no entity, so any id it gets
// comes from the hook.
dsDATA ParamTestObject()
{
    dsDATA d;
    const sslOBJ_REF none;
    d.AssignTyped(&dsGetSslObjectType(), &none);
    return d;
}

dsDATA ParamTestListValue(const dsVECTOR_PARAM_LIST& list)
{
    // The list is copied into a freshly created reference, so the nested value does not share
    // storage with the caller's list.
    dsVECTOR_PARAM_LIST::REF ref = dsVECTOR_PARAM_LIST::REF::Create();
    *ref = list;
    dsDATA d;
    d.AssignTyped(&dsGetRefParamListType(), &ref);
    return d;
}

// Slot order is kept as written, which matters because matching goes by position as well as by
// name and type.
mpPARAM_SIGNATURE ParamTestSignature(std::initializer_list<std::pair<const char*, int>> slots)
{
    mpPARAM_SIGNATURE s;
    for (const auto& [name, type] : slots)
        s.slots.push_back(mpPARAM_SLOT{dsSTRID(name), type});
    return s;
}

// Ids 7 and 9 are live entities; the hooks stand for the actors.
int32_t ParamTestNetIdOf(const dsDATA&) { return 7; }
// Refuses ids other than 7 and 9 and then leaves the output untouched, which is how a test gets an
// entity that is unknown on this side.
bool ParamTestObjectOf(int32_t id, dsDATA& object)
{
    if (id != 7 && id != 9)
        return false;
    object = ParamTestObject();
    return true;
}

// Holds a reference to the process-wide instance instead of a private object. Tables or hooks set
// by one test would therefore reach the next if they were not cleared on both sides.
class ParamSyncTest : public testing::Test {
protected:
    void SetUp() override
    {
        dsDataRuntimeInit();
        // The data runtime and the packers are set up before the basic handlers are registered,
        // and the table and hooks start out empty. A test that wants the short form or live
        // entities has to ask for it.
        mp::PACKER_REGISTRY::Instance().Init();
        m_sync.RegisterBasicHandlers();
        m_sync.SetSignatures({});
        m_sync.SetEntityHooks({});
    }
    void TearDown() override
    {
        m_sync.SetSignatures({});
        m_sync.SetEntityHooks({});
    }

    // Packs and unpacks; the written bit count in `bits`.
    bool RoundTrip(const dsPARAM_LIST_VIEW& in, dsVECTOR_PARAM_LIST& out, uint32_t* bits = nullptr)
    {
        ds::BIT_STREAM stream(4096u);
        if (!m_sync.PackParamList(-1, in, stream))
            return false;
        // Taken before unpacking, so the caller learns the written size even when reading fails.
        // Bits are used because a byte count would hide differences smaller than eight bits.
        if (bits)
            *bits = stream.GetBitPos();
        // A second stream over the same bytes starts reading at the beginning, independent of the
        // writer's position.
        ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
        return m_sync.UnpackParamList(-1, out, reader);
    }

    mpPARAM_SYNC& m_sync = mpPARAM_SYNC::Instance();
};

TEST_F(ParamSyncTest, AnEmptyListOutsideTheTableIsModeFalseAndCountZero)
{
    dsVECTOR_PARAM_LIST empty;
    ds::BIT_STREAM stream(64u);
    ASSERT_TRUE(m_sync.PackParamList(-1, empty, stream));
    ASSERT_EQ(stream.GetBitPos(), 9u);   // the mode bit and the 8-bit count
    EXPECT_EQ(stream.GetData()[0], 0);
    // The ninth bit is the only one written in the second byte, so the mask leaves the remaining
    // seven out of the check.
    EXPECT_EQ(stream.GetData()[1] & 0x01, 0);
    ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
    dsVECTOR_PARAM_LIST out;
    ASSERT_TRUE(m_sync.UnpackParamList(-1, out, reader));
    EXPECT_EQ(out.Count(), 0);
}

TEST_F(ParamSyncTest, SignaturesMatchByOrderNamesAndTypes)
{
    const int intType = dsTYPE_INDEX_INT, strType = dsTYPE_INDEX_STRING;
    std::vector<mpPARAM_SIGNATURE> table{ParamTestSignature({{"a", intType}, {"b", strType}}),
                                         ParamTestSignature({{"b", strType}, {"a", intType}})};
    // The three lists vary one property at a time: ba swaps the order of ab, and wrongType keeps
    // its names and order but stores a string under "a".
    dsVECTOR_PARAM_LIST ab, ba, wrongType;
    ab.Add(dsSTRID("a"), ParamTestInt(1));
    ab.Add(dsSTRID("b"), ParamTestString("x"));
    ba.Add(dsSTRID("b"), ParamTestString("x"));
    ba.Add(dsSTRID("a"), ParamTestInt(1));
    wrongType.Add(dsSTRID("a"), ParamTestString("1"));
    wrongType.Add(dsSTRID("b"), ParamTestString("x"));
    EXPECT_EQ(mpPARAM_SYNC::FindSignature(table, ab), 0);
    EXPECT_EQ(mpPARAM_SYNC::FindSignature(table, ba), 1);
    EXPECT_EQ(mpPARAM_SYNC::FindSignature(table, wrongType), -1);

    // Recording adds only what no signature matches; the text form keeps
    // the table as it is.
    mpPARAM_SYNC::RecordSignature(table, ab);
    mpPARAM_SYNC::RecordSignature(table, dsVECTOR_PARAM_LIST());
    mpPARAM_SYNC::RecordSignature(table, wrongType);
    ASSERT_EQ(table.size(), 3u);
    // The loader has to exist while the text is parsed. It is destroyed before the comparison, so
    // the loaded signatures must not depend on it.
    psLoaderCreate();
    m_sync.LoadSignaturesFromText(mpPARAM_SYNC::SignaturesText(table));
    psLoaderDestroy();
    ASSERT_EQ(m_sync.GetSignatures().size(), 3u);
    for (size_t i = 0; i < table.size(); ++i) {
        // Asserted before the inner loop, which indexes both slot lists with the same j.
        ASSERT_EQ(m_sync.GetSignatures()[i].slots.size(), table[i].slots.size());
        for (size_t j = 0; j < table[i].slots.size(); ++j) {
            EXPECT_EQ(m_sync.GetSignatures()[i].slots[j].name, table[i].slots[j].name);
            EXPECT_EQ(m_sync.GetSignatures()[i].slots[j].typeIndex, table[i].slots[j].typeIndex);
        }
    }
}

TEST_F(ParamSyncTest, AListMatchingSignatureThreeTravelsAsIndexAndBareValues)
{
    const int intType = dsTYPE_INDEX_INT, strType = dsTYPE_INDEX_STRING;
    // The matching signature is placed last, at index 3, behind two with one slot and one with
    // none. A search that stopped early or accepted a partial match would send another index.
    m_sync.SetSignatures({ParamTestSignature({{"x", intType}}), ParamTestSignature({{"y", intType}}),
                          ParamTestSignature({}), ParamTestSignature({{"count", intType}, {"who", strType}})});
    dsVECTOR_PARAM_LIST list;
    list.Add(dsSTRID("count"), ParamTestInt(42));
    list.Add(dsSTRID("who"), ParamTestString("guard"));
    dsVECTOR_PARAM_LIST out;
    uint32_t shortBits = 0;
    ASSERT_TRUE(RoundTrip(list, out, &shortBits));
    ASSERT_EQ(out.Count(), 2);
    EXPECT_EQ(out.Items()[0].name, dsSTRID("count"));
    EXPECT_EQ(out.Items()[0].value.AsInt(), 42);
    EXPECT_EQ(out.Items()[1].name, dsSTRID("who"));
    EXPECT_STREQ(out.Items()[1].value.AsString().CStr(), "guard");

    // The bare form is the mode bit, the index and the values: the explicit
    // form of the same list is longer by its count, types and names.
    ds::BIT_STREAM stream(256u);
    ASSERT_TRUE(m_sync.PackParamList(-1, list, stream));
    // Reads the first two fields by hand, in the order they were written: the mode bit and then
    // the index. The keys have to be the ones the sender uses, since they select how the field is
    // packed.
    ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
    bool mode = false;
    int32_t index = -1;
    ASSERT_TRUE(mp::PACKER_REGISTRY::UnpackBoolField(mp::PackerKey("paramSyncMode", "gs_mp_paramsync"), reader, mode));
    ASSERT_TRUE(
        mp::PACKER_REGISTRY::UnpackIntField(mp::PackerKey("paramSyncListId", "gs_mp_paramsync"), reader, index));
    EXPECT_TRUE(mode);
    EXPECT_EQ(index, 3);
    // An empty table forces the explicit form for the same list, so the two sizes can be compared.
    m_sync.SetSignatures({});
    dsVECTOR_PARAM_LIST explicitOut;
    uint32_t explicitBits = 0;
    ASSERT_TRUE(RoundTrip(list, explicitOut, &explicitBits));
    // The count takes 8 bits and the two type indices 16 each, 40 together. The strict comparison
    // asks for more than that, because the names must outweigh the index that the explicit form
    // leaves out.
    EXPECT_GT(explicitBits, shortBits + 8 + 2 * 16);
    ASSERT_EQ(explicitOut.Count(), 2);
    EXPECT_EQ(explicitOut.Items()[1].name, dsSTRID("who"));
}

TEST_F(ParamSyncTest, ValueVectorsAndTypedValues)
{
    dsREF_VECTOR empty;
    ds::BIT_STREAM stream(64u);
    ASSERT_TRUE(m_sync.PackValueVector(-1, empty, stream));
    // A vector has no mode bit, as there are no signatures for it: an empty one is just the 8-bit
    // count.
    ASSERT_EQ(stream.GetBitPos(), 8u);
    EXPECT_EQ(stream.GetData()[0], 0);
    // Filled beforehand to show that unpacking replaces the contents. Appending would leave the
    // two old values in place.
    dsREF_VECTOR receiver;
    receiver.Push(ParamTestInt(1));
    receiver.Push(ParamTestInt(2));
    ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
    ASSERT_TRUE(m_sync.UnpackValueVector(-1, receiver, reader));
    EXPECT_EQ(receiver.GetCount(), 0);

    // Mixed values with a nested list come back in order.
    dsREF_VECTOR mixed;
    mixed.Push(ParamTestInt(-5));
    mixed.Push(ParamTestString("two"));
    dsVECTOR_PARAM_LIST inner;
    inner.Add(dsSTRID("k"), ParamTestInt(3));
    mixed.Push(ParamTestListValue(inner));
    ds::BIT_STREAM written(256u);
    ASSERT_TRUE(m_sync.PackValueVector(-1, mixed, written));
    ds::BIT_STREAM back(written.GetData(), written.GetByteSize());
    dsREF_VECTOR got;
    ASSERT_TRUE(m_sync.UnpackValueVector(-1, got, back));
    ASSERT_EQ(got.GetCount(), 3);
    EXPECT_EQ(got.GetItem(0)->AsInt(), -5);
    EXPECT_STREQ(got.GetItem(1)->AsString().CStr(), "two");
    // The nested list comes back as a value that has to be turned into a list reference. The
    // assertion below guards the dereference after it.
    const dsVECTOR_PARAM_LIST::REF nested = dsDataToParams(*got.GetItem(2));
    ASSERT_TRUE(nested.Get());
    EXPECT_EQ(nested->Find(dsSTRID("k"))->AsInt(), 3);

    // A typed value without a type empties the receiver; with one it
    // arrives with its type.
    ds::BIT_STREAM typed(64u);
    // Both values share one stream and are read back in the same order. The first has no type, the
    // second is an int, so reading the first must consume exactly its own bits or the 77 would be
    // lost.
    ASSERT_TRUE(mpPARAM_SYNC::PackTypedValue(dsDATA(), typed));
    ASSERT_TRUE(mpPARAM_SYNC::PackTypedValue(ParamTestInt(77), typed));
    ds::BIT_STREAM typedBack(typed.GetData(), typed.GetByteSize());
    // Starts with a value in place, so that a null type afterwards shows it was really cleared.
    dsDATA value = ParamTestInt(9);
    ASSERT_TRUE(mpPARAM_SYNC::UnpackTypedValue(value, typedBack));
    EXPECT_EQ(value.GetType(), nullptr);
    ASSERT_TRUE(mpPARAM_SYNC::UnpackTypedValue(value, typedBack));
    EXPECT_EQ(value.AsInt(), 77);
}

TEST_F(ParamSyncTest, ConversionTurnsObjectsIntoStubsAtEveryLevelAndLeavesTheSource)
{
    dsVECTOR_PARAM_LIST flat;
    flat.Add(dsSTRID("n"), ParamTestInt(4));
    flat.Add(dsSTRID("s"), ParamTestString("text"));
    flat.Add(dsSTRID("o"), ParamTestObject());
    dsVECTOR_PARAM_LIST stubs;
    // The function passed in is applied to each value. Ints and strings pass through unchanged and
    // keep their positions; only the object becomes a stub.
    mpConvertParamList(stubs, &mpObjectToStub, flat);
    ASSERT_EQ(stubs.Count(), 3);
    EXPECT_EQ(stubs.Items()[0].value.AsInt(), 4);
    EXPECT_STREQ(stubs.Items()[1].value.AsString().CStr(), "text");
    // Set to 0 so that the expected -1 can only come from the call. No hooks are installed here,
    // so the object has no net id and the stub carries -1.
    int32_t id = 0;
    ASSERT_TRUE(mpObjectStubId(stubs.Items()[2].value, id));
    EXPECT_EQ(id, -1);
    // A stub of -1 converts back to the same stub.
    dsVECTOR_PARAM_LIST back;
    mpConvertParamList(back, &mpStubToObject, stubs);
    ASSERT_TRUE(mpObjectStubId(back.Items()[2].value, id));
    EXPECT_EQ(id, -1);

    // Three levels: list { a: list { b: list { o: object } } }.
    dsVECTOR_PARAM_LIST level3;
    level3.Add(dsSTRID("o"), ParamTestObject());
    dsVECTOR_PARAM_LIST level2;
    level2.Add(dsSTRID("b"), ParamTestListValue(level3));
    dsVECTOR_PARAM_LIST level1;
    level1.Add(dsSTRID("a"), ParamTestListValue(level2));
    dsVECTOR_PARAM_LIST converted;
    mpConvertParamList(converted, &mpObjectToStub, level1);
    // Follows "a" and then "b" down to the innermost list. If the first step finds no list, its
    // empty reference is returned, and the assertion below catches that before anything is
    // dereferenced.
    const auto deepest = [](const dsVECTOR_PARAM_LIST& top) {
        const dsVECTOR_PARAM_LIST::REF two = dsDataToParams(*top.Find(dsSTRID("a")));
        const dsVECTOR_PARAM_LIST::REF three = two.Get() ? dsDataToParams(*two->Find(dsSTRID("b"))) : two;
        return three;
    };
    const dsVECTOR_PARAM_LIST::REF convertedDeep = deepest(converted);
    const dsVECTOR_PARAM_LIST::REF sourceDeep = deepest(level1);
    ASSERT_TRUE(convertedDeep.Get() && sourceDeep.Get());
    // Nested lists are held by reference. Converting one in place would also change the source, so
    // the converted tree needs an innermost list of its own.
    EXPECT_FALSE(convertedDeep.SharesWith(sourceDeep));
    EXPECT_EQ(convertedDeep->Find(dsSTRID("o"))->GetType(), &mpGetObjectStubType());
    EXPECT_EQ(sourceDeep->Find(dsSTRID("o"))->GetType(), &dsGetSslObjectType());
}

TEST_F(ParamSyncTest, EntitiesTravelByIdAndADestroyedOneArrivesEmptyOrAsAStub)
{
    m_sync.SetEntityHooks({&ParamTestNetIdOf, &ParamTestObjectOf});
    dsVECTOR_PARAM_LIST list;
    list.Add(dsSTRID("who"), ParamTestObject());
    dsVECTOR_PARAM_LIST out;
    ASSERT_TRUE(RoundTrip(list, out));
    // RoundTrip does no stub conversion, so here the packing itself sends the object as id 7 and
    // the hook supplies the object again on reading.
    EXPECT_EQ(out.Items()[0].value.GetType(), &dsGetSslObjectType());

    // The sending path: the object goes as stub 7 and comes back an object;
    // a stub of an id nobody has here stays a stub.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(mpPackParamsForSend(list, bytes, 256));
    dsVECTOR_PARAM_LIST received;
    ASSERT_TRUE(mpUnpackReceivedParams(bytes.data(), uint32_t(bytes.size()), received));
    EXPECT_EQ(received.Items()[0].value.GetType(), &dsGetSslObjectType());
    dsVECTOR_PARAM_LIST gone;
    // The lookup hook knows only 7 and 9, so 12 stands for an entity that does not exist here. The
    // stub keeps its number instead of turning into an empty object.
    gone.Add(dsSTRID("who"), mpMakeObjectStub(12));
    dsVECTOR_PARAM_LIST stays;
    mpConvertParamList(stays, &mpStubToObject, gone);
    int32_t id = 0;
    ASSERT_TRUE(mpObjectStubId(stays.Items()[0].value, id));
    EXPECT_EQ(id, 12);

    // The entity was destroyed before the list arrived.
    m_sync.SetEntityHooks({&ParamTestNetIdOf, nullptr});
    dsVECTOR_PARAM_LIST late;
    ASSERT_TRUE(RoundTrip(list, late));
    // Without a lookup hook the id cannot be resolved. The list still counts as read, and only
    // this one value arrives without a type.
    EXPECT_EQ(late.Items()[0].value.GetType(), nullptr);
}

TEST_F(ParamSyncTest, TheSenderRefusesWhatItCannotSendWhole)
{
    dsVECTOR_PARAM_LIST big;
    // The count field has 8 bits, so 255 is the largest number it can hold; 256 would wrap to 0
    // and has to be refused.
    for (int i = 0; i < 256; ++i)
        big.Add(dsSTRID("v"), ParamTestInt(i));
    ds::BIT_STREAM stream(8192u);
    EXPECT_FALSE(m_sync.PackParamList(-1, big, stream));
    // Refusal leaves the write position at 0, with no partial list in the stream. That is also why
    // the same stream can serve the following attempts.
    EXPECT_EQ(stream.GetBitPos(), 0u);

    dsREF_VECTOR bigVector;
    for (int i = 0; i < 256; ++i)
        bigVector.Push(ParamTestInt(i));
    EXPECT_FALSE(m_sync.PackValueVector(-1, bigVector, stream));

    // A value of a type without handler (a parameter section).
    dsVECTOR_PARAM_LIST odd;
    dsDATA section;
    // Gives the value a valid type but one that has no packing handler, so the refusal comes from
    // the type and not from the size.
    section.Reset(dsGetTypeByIndex(dsTYPE_INDEX_PS_SECTION));
    odd.Add(dsSTRID("cfg"), section);
    EXPECT_FALSE(m_sync.PackParamList(-1, odd, stream));
    EXPECT_EQ(stream.GetBitPos(), 0u);

    // 255 entries still go.
    dsVECTOR_PARAM_LIST full;
    for (int i = 0; i < 255; ++i)
        full.Add(dsSTRID("v"), ParamTestInt(i));
    dsVECTOR_PARAM_LIST out;
    ASSERT_TRUE(RoundTrip(full, out));
    EXPECT_EQ(out.Count(), 255);
    // Checks the last entry too, since a correct count alone would not show that the values stayed
    // aligned.
    EXPECT_EQ(out.Items()[254].value.AsInt(), 254);

    // Nor does a list that does not fit the sender's bytes.
    std::vector<uint8_t> bytes;
    // The limit is 16 bytes, while the type indices alone need 255 times 2, or 510. The output
    // must stay empty, so a caller never sees a truncated list.
    EXPECT_FALSE(mpPackParamsForSend(full, bytes, 16));
    EXPECT_TRUE(bytes.empty());
}

TEST_F(ParamSyncTest, BadReceivedListsAreDroppedAndCounted)
{
    const mp::PACKER_REGISTRY& registry = mp::PACKER_REGISTRY::Instance();
    (void)registry;
    const dsSTRID modeKey = mp::PackerKey("paramSyncMode", "gs_mp_paramsync");
    const dsSTRID lengthKey = mp::PackerKey("paramSyncLength", "gs_mp_paramsync");
    const dsSTRID idKey = mp::PackerKey("paramSyncListId", "gs_mp_paramsync");
    const dsSTRID nameKey = mp::PackerKey("paramSyncName", "gs_mp_paramsync");
    // Each case writes a damaged stream by hand. The lambdas capture nothing, so they convert to
    // plain function pointers, and the field keys have to be passed as parameters: mode, length,
    // list id and name, in that order.
    struct CASE {
        const char* what;
        void (*write)(ds::BIT_STREAM&, dsSTRID, dsSTRID, dsSTRID, dsSTRID);
    };
    const CASE cases[] = {
        {"type index no handler has",
         [](ds::BIT_STREAM& s, dsSTRID mode, dsSTRID length, dsSTRID, dsSTRID name) {
             mp::PACKER_REGISTRY::PackBoolField(mode, s, false);
             mp::PACKER_REGISTRY::Instance().PackWith(length, s, uint8_t(1));
             // Well formed apart from the type index: count 1, a 16-bit type, a name and 32 bits
             // of value. Only the missing handler for 200 can cause the failure.
             s.Write(200, 16);
             mp::PACKER_REGISTRY::PackStrId(name, s, dsSTRID("x"));
             s.Write(0, 32);
         }},
        {"signature index above the table",
         [](ds::BIT_STREAM& s, dsSTRID mode, dsSTRID, dsSTRID id, dsSTRID) {
             mp::PACKER_REGISTRY::PackBoolField(mode, s, true);
             // The table set below holds one signature, so 0 is the only valid index and 5 points
             // outside it.
             mp::PACKER_REGISTRY::PackIntField(id, s, 5);
         }},
        {"count above the bits left",
         [](ds::BIT_STREAM& s, dsSTRID mode, dsSTRID length, dsSTRID, dsSTRID) {
             mp::PACKER_REGISTRY::PackBoolField(mode, s, false);
             // Promises 200 entries, yet a single 16-bit type index follows. The reader has to
             // fail instead of filling the list from bits that are not there.
             mp::PACKER_REGISTRY::Instance().PackWith(length, s, uint8_t(200));
             s.Write(dsTYPE_INDEX_INT, 16);
         }},
        {"value cut short",
         [](ds::BIT_STREAM& s, dsSTRID mode, dsSTRID length, dsSTRID, dsSTRID name) {
             mp::PACKER_REGISTRY::PackBoolField(mode, s, false);
             mp::PACKER_REGISTRY::Instance().PackWith(length, s, uint8_t(1));
             s.Write(dsTYPE_INDEX_INT, 16);
             mp::PACKER_REGISTRY::PackStrId(name, s, dsSTRID("x"));
             // Type and name are complete, but only 4 bits of the int are written, so the failure
             // happens in the middle of the entry.
             s.Write(1, 4);
         }},
    };
    m_sync.SetSignatures({ParamTestSignature({{"a", dsTYPE_INDEX_INT}})});
    for (const CASE& c : cases) {
        ds::BIT_STREAM stream(256u);
        c.write(stream, modeKey, lengthKey, idKey, nameKey);
        ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
        dsVECTOR_PARAM_LIST out;
        // This entry must survive each failed read: a damaged list leaves the receiver as it was
        // instead of clearing or half filling it.
        out.Add(dsSTRID("kept"), ParamTestInt(1));
        const uint64_t drops = m_sync.GetDropCount();
        EXPECT_FALSE(m_sync.UnpackParamList(-1, out, reader)) << c.what;
        // The counter belongs to the shared instance and keeps its value between cases, so the
        // check is for a step of exactly one.
        EXPECT_EQ(m_sync.GetDropCount(), drops + 1) << c.what;
        EXPECT_EQ(out.Count(), 1) << c.what;
    }

    // A vector whose count promises more than the bytes hold.
    const uint8_t vectorBytes[] = {0xFF, 0x06};
    ds::BIT_STREAM reader(vectorBytes, sizeof vectorBytes);
    dsREF_VECTOR vector;
    vector.Push(ParamTestInt(3));
    // The first byte announces 255 values and a single byte follows. As with lists, the failed
    // read leaves the one existing value alone.
    EXPECT_FALSE(m_sync.UnpackValueVector(-1, vector, reader));
    EXPECT_EQ(vector.GetCount(), 1);
}

TEST_F(ParamSyncTest, MessageDataCarriesAListAndNeverFillsTheSharedEmptyOne)
{
    // Default message data writes as an empty list: the mode bit plus the 8-bit count make 9 bits.
    // It is kept until after the read below, to show whether the common empty list was changed.
    const mpPARAM_MESSAGE_DATA fresh;
    ds::BIT_STREAM stream(64u);
    ASSERT_TRUE(fresh.Write(stream));
    EXPECT_EQ(stream.GetBitPos(), 9u);

    mpPARAM_MESSAGE_DATA sent;
    dsVECTOR_PARAM_LIST list;
    list.Add(dsSTRID("hp"), ParamTestInt(30));
    list.Add(dsSTRID("o"), ParamTestObject());
    sent.Set(ParamTestListValue(list));
    // Set has already converted the object to a stub, before anything is written, so the message
    // holds ids and no object references.
    EXPECT_EQ(sent.GetList()->Find(dsSTRID("o"))->GetType(), &mpGetObjectStubType());
    ds::BIT_STREAM written(256u);
    ASSERT_TRUE(sent.Write(written));

    mpPARAM_MESSAGE_DATA received;
    ds::BIT_STREAM reader(written.GetData(), written.GetByteSize());
    // This object also starts with the shared empty list. Read has to give it a list of its own,
    // as otherwise the received entries would show up in all default message data.
    ASSERT_TRUE(received.Read(reader));
    EXPECT_EQ(fresh.GetList()->Count(), 0);
    // A newly made object still shares its list with the first one, which shows that the sharing
    // outlived the read.
    EXPECT_TRUE(fresh.GetList().SharesWith(mpPARAM_MESSAGE_DATA().GetList()));
    dsDATA value;
    received.Get(value);
    const dsVECTOR_PARAM_LIST::REF got = dsDataToParams(value);
    ASSERT_TRUE(got.Get());
    EXPECT_EQ(got->Find(dsSTRID("hp"))->AsInt(), 30);
}

TEST_F(ParamSyncTest, TheDemoSignaturesNameTheScriptCreationEvent)
{
    // The loader and its search directory have to be in place before the signatures are loaded. It
    // can go right afterwards, since the table is kept by the shared instance.
    psLoaderCreate();
    psLOADER::Get()->AddSearchDirectory(tvxtest::SourcePath("data/demo").c_str(), false);
    m_sync.LoadSignatures();
    psLoaderDestroy();
    // A non-empty text shows that the signature data was really found, so a failed match below
    // would point to its contents.
    EXPECT_GT(m_sync.GetSignatureText().Length(), 0);
    dsVECTOR_PARAM_LIST event;
    // The names are set in the order of the signature's slots, because a different order would not
    // match. Index 0 means that this event has the first signature of the demo data.
    event.SetString(dsSTRID("nameClass"), dsSTRING("demo_crate"));
    event.SetString(dsSTRID("nameTrk"), dsSTRING(""));
    event.SetString(dsSTRID("nameEnt"), dsSTRING("crate_1"));
    event.SetString(dsSTRID("nameTpl"), dsSTRING("crate"));
    EXPECT_EQ(mpPARAM_SYNC::FindSignature(m_sync.GetSignatures(), event), 0);
    dsVECTOR_PARAM_LIST out;
    ASSERT_TRUE(RoundTrip(event, out));
    EXPECT_STREQ(out.Find(dsSTRID("nameEnt"))->AsString().CStr(), "crate_1");
}

// Keeps the list of every event it receives.
class PARAM_TEST_EVENT_HANDLER final : public mpNET_EVENT_HANDLER {
public:
    void Handle(int32_t, int32_t netId, const uint8_t* record, uint32_t size) override
    {
        lastNetId = netId;
        // Cleared before unpacking, because a failed read leaves its receiver unchanged and the
        // list of an earlier event would look like this one's.
        received.Clear();
        read = mpUnpackReceivedParams(record, size, received);
        // Counts deliveries, including those whose list could not be read; the separate flag tells
        // the two apart.
        ++calls;
    }
    dsVECTOR_PARAM_LIST received;
    int32_t lastNetId = -1;
    int calls = 0;
    bool read = false;
};

TEST_F(ParamSyncTest, NetEventsAndWorldEventsCarryTheirListsThroughThisPath)
{
    mpNetEventInterface();
    mpWorldDomainInterface();
    mpMACHINE machine;
    // The dispatcher interfaces are registered while this local machine is in scope.
    mpMACHINE_SCOPE scope(machine);
    mpDISPATCHER::Instance().RegisterAllInterfaces();
    // Handlers left by earlier code are removed first, so the call count below comes from this
    // registration alone.
    mpClearNetEventHandlers();
    PARAM_TEST_EVENT_HANDLER handler;
    const dsSTRID event("evtParamTest");
    ASSERT_TRUE(mpRegisterNetEventHandler(event, 3, &handler));

    dsVECTOR_PARAM_LIST list;
    list.Add(dsSTRID("hp"), ParamTestInt(12));
    list.Add(dsSTRID("tag"), ParamTestString("crate"));
    // Sent with the same 3 the handler was registered under, while 5 is the net id it gets back.
    // The handler has run by the time the call returns, so its fields can be checked at once.
    ASSERT_TRUE(mpSendNetEventParams(3, 5, event, list));
    ASSERT_EQ(handler.calls, 1);
    EXPECT_TRUE(handler.read);
    EXPECT_EQ(handler.lastNetId, 5);
    ASSERT_EQ(handler.received.Count(), 2);
    EXPECT_STREQ(handler.received.Find(dsSTRID("tag"))->AsString().CStr(), "crate");

    dsVECTOR_PARAM_LIST big;
    // 300 entries exceed the 255 that the count can hold. The send reports failure and the handler
    // is not called, so its count stays 1.
    for (int i = 0; i < 300; ++i)
        big.Add(dsSTRID("v"), ParamTestInt(i));
    EXPECT_FALSE(mpSendNetEventParams(3, 5, event, big));
    EXPECT_EQ(handler.calls, 1);
    // The registration holds the address of a local handler, so it has to be gone before the
    // function ends.
    mpClearNetEventHandlers();

    // The world's script events: the list is the payload the listeners
    // read back; a list that cannot travel is not sent at all.
    mpWORLD_SYNC::ClearSent();
    ASSERT_TRUE(mpWORLD_SYNC::SendEvent(dsSTRID("evtEntCreate"), list));
    ASSERT_EQ(mpWORLD_SYNC::GetSent().Count(), 1);
    std::vector<uint8_t> payload;
    // The payload is packed here separately, with the function of the sending path, and then given
    // to the reader for world events. This shows that both use the same format.
    ASSERT_TRUE(mpPackParamsForSend(list, payload, 512));
    dsVECTOR_PARAM_LIST back;
    ASSERT_TRUE(mpWORLD_SYNC::ReadEventParams(payload, back));
    EXPECT_EQ(back.Find(dsSTRID("hp"))->AsInt(), 12);
    EXPECT_FALSE(mpWORLD_SYNC::SendEvent(dsSTRID("evtEntCreate"), big));
    // The refused event leaves no trace in the record, which still holds only the first one.
    EXPECT_EQ(mpWORLD_SYNC::GetSent().Count(), 1);
    mpWORLD_SYNC::ClearSent();
}

}   // namespace
