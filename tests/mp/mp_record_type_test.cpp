// Record value types, delivery contexts and the payload wrapper as values:
// storage, copies, the refused operators and the wire forms.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/ds/ds_bit_stream.h"
#include "engine/mp/mp_delivery_context.h"
#include "engine/mp/mp_entity_id.h"

namespace {

// A heap record with a shared string field.
struct RECTEST_NAMED {
    static constexpr const char* kTypeName = "RECTEST_NAMED";
    dsSTRING name;
    int32_t count = 0;
    void Write(ds::BIT_STREAM& stream) const
    {
        stream.WriteString16(name);
        // The count travels as its unsigned 32-bit pattern and Read casts it back, so a negative
        // count survives the trip. Field order and widths here must match Read.
        stream.Write(uint32_t(count), 32);
    }
    bool Read(ds::BIT_STREAM& stream)
    {
        // Read into a local first, so count keeps its old value when the stream ends early; name
        // may already have been replaced by then.
        uint32_t value = 0;
        if (!stream.ReadString16(name) || !stream.Read(value, 32))
            return false;
        count = int32_t(value);
        return true;
    }
};

using RECTEST_NAMED_TYPE = ds_data::dsDATA_TYPE_IMPL<mpRECORD<RECTEST_NAMED>>;

// The value's text, as its type gives it.
std::string RecordText(const dsDATA& value)
{
    dsSTRING text;
    value.GetType()->ToText(text, value.Word());
    return text.CStr();
}

// Writes `value` through its type on a fresh stream; answers the bits.
uint32_t RecordBits(const dsDATA& value, ds::BIT_STREAM& stream, const dsDATA* context = nullptr)
{
    value.GetType()->WriteBits(value.Word(), &stream, const_cast<dsDATA*>(context));
    // The position counts from the start of the stream, which is why a fresh one is needed: a
    // second write to the same stream would answer the sum of both.
    return stream.GetBitPos();
}

TEST(RecordTypeTest, StorageFollowsTheRecordAndEveryTypeHasItsOwnIndex)
{
    using STATIC = ds_data::dsDATA_TYPE_IMPL<mpRECORD<mpSTATIC_CONTEXT>>;
    using UID = ds_data::dsDATA_TYPE_IMPL<mpRECORD<mpUID_CONTEXT>>;
    using EXTENDED = ds_data::dsDATA_TYPE_IMPL<mpRECORD<mpEXTENDED_CONTEXT>>;
    // One record for each storage form: no data at all, held inside the value word, or in a heap
    // block of its own. The copy test below depends on RECTEST_NAMED being a heap record.
    static_assert(STATIC::kEmpty && UID::kInPlace && EXTENDED::kHeap && RECTEST_NAMED_TYPE::kHeap);

    // Parallel to names below, entry by entry; the checks after the loop also rely on the static
    // context being at 0 and the UID context at 2.
    const dsDATA_TYPE* types[] = {&mpRecordType<mpSTATIC_CONTEXT>(),
                                  &mpRecordType<mpNULL_DATA>(),
                                  &mpRecordType<mpUID_CONTEXT>(),
                                  &mpRecordType<mpEXTENDED_CONTEXT>(),
                                  &mpRecordType<mpCLIENT_ID_DATA>(),
                                  &mpRecordType<mpDELIVERY_CONTEXT>(),
                                  &mpDataWrapperType(),
                                  &RECTEST_NAMED_TYPE::Instance()};
    const char* names[] = {"STATIC_CONTEXT", "NULL_DATA",        "UID_CONTEXT",         "EXTENDED_CONTEXT",
                           "CLIENT_ID_DATA", "DELIVERY_CONTEXT", "__MP_DATA_WRAPPER__", "RECTEST_NAMED"};
    for (size_t i = 0; i < std::size(types); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_STREQ(types[i]->GetTypeName(), names[i]);
        EXPECT_GE(types[i]->GetTypeIndex(), int(dsTYPE_INDEX_FIRST_FREE));
        // The index must lead back to the very same type object, since types are compared by
        // address throughout these tests.
        EXPECT_EQ(dsGetTypeByIndex(types[i]->GetTypeIndex()), types[i]);
        EXPECT_EQ(types[i]->GetTypeId(), int(dsTYPE_ID_NONE));
        // Comparing with the earlier entries alone still covers each pair once.
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(types[i]->GetTypeIndex(), types[j]->GetTypeIndex());
        dsDATA value;
        value.Reset(types[i]);
        EXPECT_EQ(RecordText(value), "undef");
        // Not convertible to a string either.
        EXPECT_STREQ(value.AsString().CStr(), "");
    }
    // The lookup by context type has to answer the same instance as mpRecordType, not an equal
    // one.
    EXPECT_EQ(&mpContextDataType(mpCONTEXT_TYPE::UID), types[2]);
    EXPECT_EQ(&mpContextDataType(mpCONTEXT_TYPE::STATIC), types[0]);
}

TEST(RecordTypeTest, AHeapCopyIsIndependentAndSharesItsStringUntilBothAreGone)
{
    dsDATA source;
    RECTEST_NAMED record;
    record.name = "turret-7";
    record.count = 3;
    // AssignTyped copies the record, so resetting the local one right after must leave the value's
    // name and count as they were.
    source.AssignTyped(&RECTEST_NAMED_TYPE::Instance(), &record);
    record = RECTEST_NAMED();

    {
        // The inner scope destroys the copy before the source is checked again, which would expose
        // a string buffer released too early.
        dsDATA copy(source);
        RECTEST_NAMED* copied = RECTEST_NAMED_TYPE::RecordOf(copy);
        const RECTEST_NAMED* original = RECTEST_NAMED_TYPE::RecordOf(source);
        ASSERT_NE(copied, nullptr);
        ASSERT_NE(copied, original);                             // its own heap block
        // EXPECT_EQ on two char pointers compares addresses, not text, so this proves sharing; the
        // EXPECT_STREQ checks further down compare the characters.
        EXPECT_EQ(copied->name.CStr(), original->name.CStr());   // one string buffer
        copied->count = 99;
        EXPECT_EQ(original->count, 3);
    }
    // The copy is gone; the source and its string are intact.
    const RECTEST_NAMED* original = RECTEST_NAMED_TYPE::RecordOf(source);
    EXPECT_STREQ(original->name.CStr(), "turret-7");
    EXPECT_EQ(original->count, 3);

    // Destroying the source first leaves the copy's string alive.
    dsDATA copy(source);
    source.Clear();
    EXPECT_STREQ(RECTEST_NAMED_TYPE::RecordOf(copy)->name.CStr(), "turret-7");
}

TEST(RecordTypeTest, ConvertingOrComparingRecordsFailsAndChangesNothing)
{
    dsDATA a;
    dsDATA b;
    const mpEXTENDED_CONTEXT first{0x01000005, 0xAABBCCDDu};
    const mpEXTENDED_CONTEXT second{0x01000006, 7};
    a.AssignTyped(&mpRecordType<mpEXTENDED_CONTEXT>(), &first);
    b.AssignTyped(&mpRecordType<mpEXTENDED_CONTEXT>(), &second);

    EXPECT_EQ(a.Compare(b), -1);
    // Even a value compared with itself answers -1, so -1 means refused here, not "less than".
    // Tests that need equality have to compare fields or written bits.
    EXPECT_EQ(a.Compare(a), -1);
    // A recognisable start value shows that the refused GetInt leaves its output alone.
    int out = 12345;
    EXPECT_FALSE(a.GetInt(out, dsCONV_EXPLICIT));
    EXPECT_EQ(out, 12345);
    dsDATA asInt(5);
    EXPECT_FALSE(a.ConvertTo(asInt.GetType(), dsCONV_EXPLICIT));
    // The other direction: a record assigned to an int is refused as well, and the int keeps its
    // 5.
    EXPECT_FALSE(asInt.AssignConvert(a));
    EXPECT_EQ(asInt.AsInt(), 5);
    dsDATA result;
    EXPECT_EQ(a.ApplyBinaryOp(0, b, result), -1);

    // Checked after all the refusals, because a failed ConvertTo must not have changed the type or
    // dropped the record.
    ASSERT_EQ(a.GetType(), &mpRecordType<mpEXTENDED_CONTEXT>());
    const auto* kept = ds_data::dsDATA_TYPE_IMPL<mpRECORD<mpEXTENDED_CONTEXT>>::RecordOf(a);
    EXPECT_EQ(kept->netId, 0x01000005);
    EXPECT_EQ(kept->key, 0xAABBCCDDu);
    EXPECT_EQ(ds_data::dsDATA_TYPE_IMPL<mpRECORD<mpEXTENDED_CONTEXT>>::RecordOf(b)->key, 7u);
}

TEST(RecordTypeTest, ContextWireFormsHaveTheirSizesAndReadBack)
{
    struct CASE {
        const char* what;
        mpPAYLOAD payload;
        uint32_t bits;
    };
    mpPAYLOAD none;
    mpPAYLOAD uidNone;
    // For a UID context, -1 is the "no id" value and takes a single bit, whereas id 0 is a real id
    // and takes 18.
    uidNone.contextType = mpCONTEXT_TYPE::UID;
    uidNone.netId = -1;
    mpPAYLOAD uid = uidNone;
    uid.netId = 0x00000000;
    mpPAYLOAD extended;
    extended.contextType = mpCONTEXT_TYPE::EXTENDED;
    // With the 32-bit key taken off, the 59 bits expected below leave 27 for id -2, so the width
    // of an id depends on its value.
    extended.netId = -2;
    extended.key = 0x12345678u;
    mpPAYLOAD clientNone;
    clientNone.contextType = mpCONTEXT_TYPE::CLIENT_ID;
    clientNone.netId = -1;
    mpPAYLOAD client = clientNone;
    client.netId = 17;
    // The default payload has a static context and writes nothing. A client index takes 8 bits
    // whether it is set or -1.
    const CASE cases[] = {
        {"static", none, 0},        {"uid -1", uidNone, 1},       {"uid 0", uid, 18},
        {"extended", extended, 59}, {"client -1", clientNone, 8}, {"client 17", client, 8},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        const dsDATA context = mpContextValue(c.payload);
        ASSERT_EQ(context.GetType(), &mpContextDataType(c.payload.contextType));
        ds::BIT_STREAM stream(64);
        EXPECT_EQ(RecordBits(context, stream), c.bits);

        dsDATA back;
        // The reader is handed whole bytes, so 18 bits arrive with spare room behind them; the
        // position check shows that reading stops exactly where writing did.
        ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
        back.ReadTyped(context.GetType(), &reader, nullptr);
        EXPECT_EQ(reader.GetBitPos(), c.bits);
        // Records refuse Compare, so the round trip is proved by writing the value read back and
        // matching both streams byte for byte.
        ds::BIT_STREAM again(64);
        RecordBits(back, again);
        ASSERT_EQ(again.GetBitPos(), c.bits);
        for (uint32_t i = 0; i < stream.GetByteSize(); ++i)
            EXPECT_EQ(again.GetData()[i], stream.GetData()[i]) << i;
    }
    // -1 as a client index is the byte 255 and reads back as -1.
    ds::BIT_STREAM stream(4);
    RecordBits(mpContextValue(clientNone), stream);
    EXPECT_EQ(stream.GetData()[0], 255);
    dsDATA back;
    ds::BIT_STREAM reader(stream.GetData(), 1);
    back.ReadTyped(&mpRecordType<mpCLIENT_ID_DATA>(), &reader, nullptr);
    // Returning the raw byte would give 255 here; the read has to map it back to -1.
    EXPECT_EQ(ds_data::dsDATA_TYPE_IMPL<mpRECORD<mpCLIENT_ID_DATA>>::RecordOf(back)->clientIndex, -1);
}

TEST(RecordTypeTest, EmptyRecordsMoveNoBitsAndATruncatedRecordComesBackEmpty)
{
    dsDATA empty;
    empty.Reset(&mpRecordType<mpNULL_DATA>());
    ds::BIT_STREAM stream(8);
    EXPECT_EQ(RecordBits(empty, stream), 0u);
    // This reader has no data at all, so taking even one bit would set the overflow flag checked
    // below.
    ds::BIT_STREAM reader(stream.GetData(), 0);
    empty.ReadTyped(&mpRecordType<mpNULL_DATA>(), &reader, nullptr);
    EXPECT_EQ(reader.GetBitPos(), 0u);
    EXPECT_FALSE(reader.IsOverflow());

    // Two bytes of an extended context: not whole, reset and counted.
    const uint64_t failures = mpRecordReadFailures();
    const uint8_t cut[2] = {0x00, 0x00};
    // These 16 bits cannot hold even the 32-bit key, so the read must fail whatever the id takes.
    ds::BIT_STREAM shortReader(cut, sizeof cut);
    dsDATA context;
    context.ReadTyped(&mpRecordType<mpEXTENDED_CONTEXT>(), &shortReader, nullptr);
    // A failed read still leaves a value of the requested type, holding a default record instead
    // of half-read fields.
    ASSERT_EQ(context.GetType(), &mpRecordType<mpEXTENDED_CONTEXT>());
    const auto* record = ds_data::dsDATA_TYPE_IMPL<mpRECORD<mpEXTENDED_CONTEXT>>::RecordOf(context);
    EXPECT_EQ(record->netId, 0);
    EXPECT_EQ(record->key, 0u);
    // The counter keeps running across reads, so the test checks its growth by one, not an
    // absolute number.
    EXPECT_EQ(mpRecordReadFailures(), failures + 1);
}

// Variant 0 addresses by id, variant 1 by id and key.
class RECTEST_COMPONENT_IFACE final : public mpSYNC_INTERFACE {
public:
    RECTEST_COMPONENT_IFACE() : mpSYNC_INTERFACE("tstRECORD_COMPONENT") {}
    // This stub and FindTarget supply no payload and no target; the test depends on the variant
    // choice in GetContextType.
    int PreparePayload(void*, mpPAYLOAD&) override { return 0; }
    void* FindTarget(const mpPAYLOAD&) override { return nullptr; }
    mpCONTEXT_TYPE GetContextType(int variant) override
    {
        // Any variant other than 1 falls back to UID.
        return variant == 1 ? mpCONTEXT_TYPE::EXTENDED : mpCONTEXT_TYPE::UID;
    }
    void RegisterMessages() override {}
};

TEST(RecordTypeTest, AWrapperCopiesItsPayloadAndReadsTheContextOfTheMessagesVariant)
{
    RECTEST_COMPONENT_IFACE iface;
    mpPAYLOAD payload;
    payload.contextType = mpCONTEXT_TYPE::EXTENDED;
    payload.netId = 0x02000010;
    payload.key = 0xCAFEF00Du;
    payload.text = "local note";
    payload.record.Push(uint8_t(0x5A));
    dsDATA wrapper = mpMakeWrapper(payload);
    ASSERT_EQ(wrapper.GetType(), &mpDataWrapperType());
    EXPECT_EQ(RecordText(wrapper), "undef");

    // Copies are independent.
    dsDATA copy(wrapper);
    // mpWrapperPayload points into the value itself, so this write reaches the copy's own record
    // bytes and the original must still read 0x5A.
    mpWrapperPayload(copy)->record[0] = 0x11;
    EXPECT_EQ(mpWrapperPayload(wrapper)->record[0], 0x5A);

    ds::BIT_STREAM stream(64);
    // The delivery context pairs the interface with a variant. The same one is passed to the write
    // and to the read, and for variant 1 the interface answers EXTENDED.
    const dsDATA variant1 = mpMakeDeliveryContext(&iface, 1);
    // 18-bit id (client 2, serial 16), 32-bit key, 16-bit count, one byte.
    EXPECT_EQ(RecordBits(wrapper, stream, &variant1), 18u + 32u + 16u + 8u);

    // The receiving value held a UID context: variant 1 makes it extended.
    mpPAYLOAD held;
    // Deliberately a different type and id from the sent payload, so stale contents would show up
    // in the checks after the read.
    held.contextType = mpCONTEXT_TYPE::UID;
    held.netId = 44;
    dsDATA received = mpMakeWrapper(held);
    ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
    received.ReadTyped(&mpDataWrapperType(), &reader, const_cast<dsDATA*>(&variant1));
    // The 74 bits written are fully used up by id, key, count and data byte. The context type is
    // not among them, so the reader must take it from the variant, and both ends have to agree on
    // it.
    const mpPAYLOAD* back = mpWrapperPayload(received);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->contextType, mpCONTEXT_TYPE::EXTENDED);
    // The top byte is client 2 and the low part serial 16, the id whose 18-bit form was counted
    // above.
    EXPECT_EQ(back->netId, 0x02000010);
    EXPECT_EQ(back->key, 0xCAFEF00Du);
    // Asserted, not just expected, because indexing an empty record on the next line would be out
    // of range.
    ASSERT_EQ(back->record.Count(), 1);
    EXPECT_EQ(back->record[0], 0x5A);
    EXPECT_TRUE(back->text.IsEmpty());   // the text never travels

    // A bare wrapper with a static context is zero bits.
    ds::BIT_STREAM bare(8);
    mpPAYLOAD staticPayload;
    staticPayload.record.Clear();
    EXPECT_EQ(mpContextValue(staticPayload).GetType(), &mpRecordType<mpSTATIC_CONTEXT>());
    // The context value is written by itself here, so the wrapper's 16-bit count plays no part in
    // the zero.
    EXPECT_EQ(RecordBits(mpContextValue(staticPayload), bare), 0u);
}

}   // namespace
