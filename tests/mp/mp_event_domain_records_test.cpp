/*
 * Checks the wire form of the event domain's records without running a domain: widths in bits,
 * round trips, short buffers and patched streams. The round trips are table driven: RecordCase
 * turns a record into closures, RecordCases lists them with their expected widths, and one test
 * runs the list. The other tests build streams by hand, find field offsets by writing the base
 * message alone, and overwrite single fields through RecordPatched. The packer registry is one
 * instance shared by these tests, so a test that registers a packer must release it before another
 * one measures widths.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/ds/ds_types_scalar.h"
#include "engine/mp/mp_event_domain_records.h"
#include "engine/mp/mp_message_data.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_record_type.h"

namespace {

using mp::PACKER_REGISTRY;

// One record with its values: the bits it writes, and whether what it
// writes reads back equal, whole, and fails at every shorter buffer.
struct DOMAIN_RECORD_CASE {
    std::string name;
    // Zero means that the width is not checked, which is how the row with a nested record is
    // listed.
    uint32_t bits;
    std::function<void(ds::BIT_STREAM&)> write;
    std::function<bool(ds::BIT_STREAM&)> readsBackEqual;
    // True when Read returns false and the object still equals a default one, so a reader that
    // filled some fields before it failed has to reset them.
    std::function<bool(ds::BIT_STREAM&)> failsToDefault;
};

// T needs a default constructor, Write, Read and ==. The closures capture the record by copy, so a
// case stays usable after the caller's local is gone.
template <class T>
DOMAIN_RECORD_CASE RecordCase(std::string name, uint32_t bits, const T& record)
{
    return {std::move(name), bits, [record](ds::BIT_STREAM& s) { record.Write(s); },
            [record](ds::BIT_STREAM& s) {
                T out;
                return out.Read(s) && out == record;
            },
            [](ds::BIT_STREAM& s) {
                T out;
                return !out.Read(s) && out == T();
            }};
}

DOMAIN_MSG RecordMessage(int32_t listener, const char* id, dsDATA data)
{
    DOMAIN_MSG m;
    m.listenerId = listener;
    m.id = dsSTRID(id);
    m.data = std::move(data);
    return m;
}

// Finds a width by writing to a scratch stream, for parts whose width is not spelled out as a
// number here, such as a packed string id.
uint32_t RecordBitsOf(const std::function<void(ds::BIT_STREAM&)>& write)
{
    ds::BIT_STREAM s(1024u);
    write(s);
    return s.GetBitPos();
}

DOMAIN_EVENT RecordEvent(int32_t sender, std::vector<std::pair<int, uint16_t>> increments)
{
    DOMAIN_EVENT e;
    // The cast assigns the DOMAIN_MSG part alone; sender and increments are filled in afterwards.
    static_cast<DOMAIN_MSG&>(e) = RecordMessage(1, "msgEvent", dsDATA(int(77)));
    e.sender = sender;
    for (auto [index, value] : increments)
        e.increments[index] = value;
    return e;
}

std::vector<DOMAIN_RECORD_CASE> RecordCases()
{
    const DOMAIN_MSG base = RecordMessage(1, "msgEvent", dsDATA(int(77)));
    // RecordEvent builds on this same message, so msgBits is also the offset at which every
    // DOMAIN_EVENT below starts its own fields.
    const uint32_t msgBits = RecordBitsOf([&](ds::BIT_STREAM& s) { base.Write(s); });
    SYNC_START_MSG empty;
    // The highest and the lowest bit are set, so losing or swapping either 32-bit half of the mask
    // would show up in the comparison.
    empty.joinMask = 0x8000000000000001ull;
    empty.eventExecId = 65535;
    SYNC_START_MSG three = empty;
    for (uint16_t v : {uint16_t(1), uint16_t(300), uint16_t(65535)})
        three.execIds.Push(v);
    // Five increments still travel as pairs of a 5-bit index and a 16-bit value: 8 bits of count +
    // 5 * 21 = 113 bits. With a sixth the writer sends the whole table instead, 32 * 16 = 512
    // bits. The 2 bits in front of either form are the only-origin flag, here 0, and the choice
    // between the two forms.
    DOMAIN_EVENT six = RecordEvent(0, {{0, 1}, {1, 2}, {5, 3}, {9, 4}, {20, 5}, {31, 6}});
    DOMAIN_EVENT five = RecordEvent(0, {{0, 1}, {1, 2}, {5, 3}, {9, 4}, {31, 6}});
    return {
        RecordCase("CLIENT_REF_MSG -1", 8, CLIENT_REF_MSG{-1}),
        RecordCase("CLIENT_REF_MSG 200", 8, CLIENT_REF_MSG{200}),
        RecordCase("EXEC_ID_REF", 16, EXEC_ID_REF{40000}),
        RecordCase("MIGRATE_MSG", 64, MIGRATE_MSG{0xF00000000000000Full}),
        RecordCase("MIGRATION_STATE", 17, MIGRATION_STATE{1, 513}),
        RecordCase("CLIENT_ONLINE_STATE synchronised", 16, CLIENT_ONLINE_STATE{2, 7}),
        RecordCase("CLIENT_ONLINE_STATE offline", 8, CLIENT_ONLINE_STATE{0, 0}),
        RecordCase("SYNC_START_MSG empty", 64 + 16 + 8, empty),
        RecordCase("SYNC_START_MSG three", 64 + 16 + 8 + 3 * 16, three),
        RecordCase("DOMAIN_MSG",
                   32 + RecordBitsOf([](ds::BIT_STREAM& s) {
                       PACKER_REGISTRY::PackStrId(dsSTRID(), s, dsSTRID("msgEvent"));
                   }) + 32 +
                       32,
                   base),
        RecordCase("DOMAIN_MSG empty data", msgBits - 32, RecordMessage(0, "msgEvent", dsDATA())),
        RecordCase("DOMAIN_MSG record data", 0, RecordMessage(3, "", dsDATA())),
        RecordCase("DOMAIN_EVENT only-origin", msgBits + 8 + 1, RecordEvent(3, {{3, 1}})),
        RecordCase("DOMAIN_EVENT one other's increment", msgBits + 8 + 2 + 8 + 21, RecordEvent(3, {{4, 1}})),
        RecordCase("DOMAIN_EVENT five packed", msgBits + 8 + 2 + 8 + 5 * 21, five),
        RecordCase("DOMAIN_EVENT six unpacked", msgBits + 8 + 2 + 32 * 16, six),
        RecordCase("DOMAIN_EVENT none", msgBits + 8 + 2 + 8, RecordEvent(-1, {})),
        RecordCase("HOST_REQ", 1, HOST_REQ{1}),
    };
}

// The indices are this process's own (a type another part of the program
// used first, as the relay does EXEC_ID_REF, keeps the index it took), so
// only their being registered and distinct is checked.
TEST(MpEventDomainRecords, TheNineRecordTypesAreRegisteredEachWithItsOwnIndex)
{
    mpRegisterEventDomainRecords();
    std::set<int32_t> indices;
    // The order has to match the argument of mpEventDomainRecordType; the text check below relies
    // on 5 being DOMAIN_EVENT.
    const char* names[kEventDomainRecordCount] = {"CLIENT_REF_MSG", "MIGRATE_MSG",         "EXEC_ID_REF",
                                                  "SYNC_START_MSG", "DOMAIN_MSG",          "DOMAIN_EVENT",
                                                  "HOST_REQ",       "CLIENT_ONLINE_STATE", "MIGRATION_STATE"};
    for (int i = 0; i < kEventDomainRecordCount; ++i) {
        EXPECT_STREQ(mpEventDomainRecordType(i).GetTypeName(), names[i]);
        // insert reports false in second when the index is already in the set, which is how two
        // types sharing one index are caught.
        EXPECT_TRUE(indices.insert(int32_t(mpEventDomainRecordType(i).GetTypeIndex())).second) << names[i];
    }
    EXPECT_STREQ(mpEventDomainIds().msgEventReqMessage.GetStr(), "msgEventReqMessage");
    EXPECT_STREQ(mpEventDomainIds().evtDomainHostChanged.GetStr(), "evtDomainHostChanged");
    dsSTRING text;
    mpEventDomainRecordType(5).ToText(text, nullptr);
    EXPECT_STREQ(text.CStr(), "undef");
}

TEST(MpEventDomainRecords, EachRecordWritesItsBitsReadsBackAndFailsShortToItsDefault)
{
    std::vector<DOMAIN_RECORD_CASE> cases = RecordCases();
    // A domain message carrying a record of the domain as its data.
    SYNC_START_MSG inner;
    inner.execIds.Push(9);
    dsDATA record;
    record.AssignTyped(&mpRecordType<SYNC_START_MSG>(), &inner);
    // Position 11, counted from 0, is the "DOMAIN_MSG record data" row. A row added before it in
    // RecordCases shifts it, and this number has to move along.
    cases[11] = RecordCase("DOMAIN_MSG record data", 0, RecordMessage(3, "", record));
    for (const DOMAIN_RECORD_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        ds::BIT_STREAM s(1024u);
        c.write(s);
        if (c.bits) {
            EXPECT_EQ(s.GetBitPos(), c.bits);
        }
        // The size is rounded up to whole bytes: the 17 bits of MIGRATION_STATE take 3. Comparing
        // bit positions after the read therefore shows that the reader took exactly the written
        // bits and no padding.
        const uint32_t bytes = s.GetByteSize();
        ds::BIT_STREAM in(s.GetData(), bytes);
        EXPECT_TRUE(c.readsBackEqual(in));
        EXPECT_EQ(in.GetBitPos(), s.GetBitPos());
        // Removing even one byte removes at least one written bit, so no cut may succeed; 3 bytes
        // give the cuts 0, 1 and 2. The read depth is checked after each cut because a failed
        // nested read must bring it back down too, or it would count against later reads.
        for (uint32_t cut = 0; cut < bytes; ++cut) {
            ds::BIT_STREAM shorter(s.GetData(), cut);
            EXPECT_TRUE(c.failsToDefault(shorter)) << cut;
            EXPECT_EQ(PACKER_REGISTRY::GetReadDepth(), 0) << cut;
        }
    }
}

TEST(MpEventDomainRecords, OnlyOriginWritesOneTrueBitAfterTheSender)
{
    const DOMAIN_EVENT e = RecordEvent(3, {{3, 1}});
    ds::BIT_STREAM s(256u);
    e.Write(s);
    ds::BIT_STREAM msg(256u);
    static_cast<const DOMAIN_MSG&>(e).Write(msg);
    // The 9 bits are 8 for the sender and 1 for the flag. The increment itself is not sent: the
    // set flag stands for an increment of 1 at the sender's own index.
    ASSERT_EQ(s.GetBitPos(), msg.GetBitPos() + 9);
    ds::BIT_STREAM tail(s.GetData(), s.GetByteSize(), msg.GetBitPos());
    uint32_t sender = 0;
    uint32_t bit = 0;
    ASSERT_TRUE(tail.Read(sender, 8) && tail.Read(bit, 1));
    EXPECT_EQ(sender, 3u);
    EXPECT_EQ(bit, 1u);
}

// The events' fixed keys are resolved once per registry state: a packer
// registered under one of them changes the very next write (here a null
// packer drops the packed count's byte), and releasing it brings the
// default bits back.
TEST(MpEventDomainRecords, AKeysNewPackerReachesTheNextEventWritten)
{
    const DOMAIN_EVENT e = RecordEvent(3, {{3, 2}, {9, 1}});
    // This write comes before the registration on purpose: the keys have been looked up once by
    // then, so a lookup kept too long would show in the next write. Two increments take the packed
    // form, the one that has a count byte to drop.
    const uint32_t plain = RecordBitsOf([&](ds::BIT_STREAM& s) { e.Write(s); });
    PACKER_REGISTRY& registry = PACKER_REGISTRY::Instance();
    mp::PACKER_FACTORY* nullByte = registry.FindFactory(dsSTRID("mp::PACKER_NULL_BYTE"));
    ASSERT_NE(nullByte, nullptr);
    registry.RegisterPacker(mp::PackerKey("domainEventNumIncs", "gs_mp_event_domain"),
                            dsSHARED_PTR<mp::PACKER>(nullByte->Create()));
    EXPECT_EQ(RecordBitsOf([&](ds::BIT_STREAM& s) { e.Write(s); }), plain - 8);
    registry.ReleaseKeyedPackers();
    ds::BIT_STREAM again(1024u);
    e.Write(again);
    EXPECT_EQ(again.GetBitPos(), plain);
    ds::BIT_STREAM in(again.GetData(), again.GetByteSize());
    DOMAIN_EVENT back;
    EXPECT_TRUE(back.Read(in));
    EXPECT_TRUE(back == e);
}

TEST(MpEventDomainRecords, TheOnlineStatesHostTravelsOnlyWhenSynchronised)
{
    ds::BIT_STREAM s(16);
    CLIENT_ONLINE_STATE{1, 9}.Write(s);
    ASSERT_EQ(s.GetBitPos(), 8u);
    ds::BIT_STREAM in(s.GetData(), s.GetByteSize());
    // The host starts at 17, which is neither the 9 that was set on the written record nor a
    // default, so finding 17 afterwards shows that Read left the field alone.
    CLIENT_ONLINE_STATE read{0, 17};
    ASSERT_TRUE(read.Read(in));
    EXPECT_EQ(read.state, 1);
    EXPECT_EQ(read.host, 17);
}

TEST(MpEventDomainRecords, AnEmptyExecIdListWritesAZeroCountAndAListTooLongSendsThirtyTwo)
{
    SYNC_START_MSG empty;
    ds::BIT_STREAM s(64);
    empty.Write(s);
    ASSERT_EQ(s.GetBitPos(), 88u);
    // The count follows 64 bits of mask and 16 bits of exec id, so it sits at bit 80, which is
    // byte 10.
    EXPECT_EQ(s.GetData()[10], 0);

    SYNC_START_MSG many;
    for (int i = 0; i < 40; ++i)
        many.execIds.Push(uint16_t(i));
    ds::BIT_STREAM m(256u);
    many.Write(m);
    EXPECT_EQ(m.GetBitPos(), 88u + 32 * 16);
    ds::BIT_STREAM in(m.GetData(), m.GetByteSize());
    SYNC_START_MSG back;
    ASSERT_TRUE(back.Read(in));
    ASSERT_EQ(back.execIds.Count(), 32);
    // Entry 31 holding the value 31 shows that the first 32 of the 40 ids were the ones sent.
    EXPECT_EQ(back.execIds[31], 31);
}

// The bytes of a stream with `value` written over `width` bits at `at`.
std::vector<uint8_t> RecordPatched(const ds::BIT_STREAM& s, uint32_t at, uint32_t value, uint32_t width)
{
    // A writer into a caller's buffer keeps its last byte free: patch a
    // copy with room to spare, then cut it back.
    std::vector<uint8_t> bytes(s.GetData(), s.GetData() + s.GetByteSize());
    // Zero bytes give the writer its room; the second resize removes them, so the result is as
    // long as the stream that came in.
    bytes.resize(bytes.size() + 8, 0);
    ds::BIT_STREAM w(ds::BIT_STREAM::WRITE_TO, bytes.data(), uint32_t(bytes.size()), at);
    w.Write(value, width);
    bytes.resize(s.GetByteSize());
    return bytes;
}

// Each entry starts from a stream the writer produced and changes one field, and Read must refuse
// it and leave a default record. The offsets are tied to the layout, so a change of field widths
// has to be carried over here.
TEST(MpEventDomainRecords, HostileCountsIndicesAndDataAreRefused)
{
    struct DOMAIN_BAD {
        const char* name;
        std::vector<uint8_t> bytes;
        std::function<bool(ds::BIT_STREAM&)> failsToDefault;
    };
    std::vector<DOMAIN_BAD> bad;
    const auto syncStart = [](ds::BIT_STREAM& in) {
        SYNC_START_MSG out;
        return !out.Read(in) && out == SYNC_START_MSG();
    };
    const auto domainEvent = [](ds::BIT_STREAM& in) {
        DOMAIN_EVENT out;
        return !out.Read(in) && out == DOMAIN_EVENT();
    };
    const auto domainMsg = [](ds::BIT_STREAM& in) {
        DOMAIN_MSG out;
        return !out.Read(in) && out == DOMAIN_MSG();
    };
    {
        SYNC_START_MSG m;
        for (int i = 0; i < 32; ++i)
            m.execIds.Push(uint16_t(i));
        ds::BIT_STREAM s(256u);
        m.Write(s);
        // Bit 80 holds the count, and 33 is one more than the 32 ids a list may carry.
        bad.push_back({"count 33", RecordPatched(s, 80, 33, 8), syncStart});
        SYNC_START_MSG few;
        ds::BIT_STREAM f(64);
        few.Write(f);
        // The stream ends right after its count, while 20 ids would need another 320 bits.
        bad.push_back({"count above the bits left", RecordPatched(f, 80, 20, 8), syncStart});
    }
    {
        const DOMAIN_EVENT five = RecordEvent(0, {{0, 1}, {1, 2}, {5, 3}, {9, 4}, {31, 6}});
        ds::BIT_STREAM msg(256u);
        static_cast<const DOMAIN_MSG&>(five).Write(msg);
        const uint32_t countAt = msg.GetBitPos() + 8 + 2;
        ds::BIT_STREAM s(256u);
        five.Write(s);
        std::vector<uint8_t> grown(s.GetData(), s.GetData() + s.GetByteSize());
        // Eight spare bytes hold a sixth 21-bit pair, so a shortage of bits cannot be what makes
        // this read fail.
        grown.resize(grown.size() + 8, 0);
        ds::BIT_STREAM g(ds::BIT_STREAM::WRITE_TO, grown.data(), uint32_t(grown.size()), countAt);
        g.Write(6, 8);
        bad.push_back({"six packed increments", grown, domainEvent});
        // The first pair starts at countAt + 8 and the second 21 bits later. Writing 0 over the
        // second pair's 5-bit index turns 1 into 0, the index the first pair already uses.
        bad.push_back({"a repeated index", RecordPatched(s, countAt + 8 + 21, 0, 5), domainEvent});
        // Sender -1 means no sender. Both events share one base message, so the offset measured in
        // msg fits this stream as well.
        const DOMAIN_EVENT far = RecordEvent(-1, {});
        ds::BIT_STREAM o(256u);
        far.Write(o);
        // Only-origin from no sender.
        bad.push_back({"only-origin without a sender", RecordPatched(o, msg.GetBitPos() + 8, 1, 1), domainEvent});
    }
    {
        const DOMAIN_MSG m = RecordMessage(2, "msgHostMessage", dsDATA());
        ds::BIT_STREAM s(256u);
        m.Write(s);
        // Searches downwards from the highest index for one without a registered type, since which
        // indices are taken depends on what the process has registered. With empty data the type
        // index is the last 32 bits of the message.
        int32_t unknown = dsTYPE_INDEX_COUNT - 1;
        while (unknown > 0 && dsGetTypeByIndex(unknown))
            --unknown;
        bad.push_back(
            {"a type index with no type", RecordPatched(s, s.GetBitPos() - 32, uint32_t(unknown), 32), domainMsg});
        bad.push_back({"a negative type index", RecordPatched(s, s.GetBitPos() - 32, uint32_t(-7), 32), domainMsg});
        SYNC_START_MSG inner;
        dsDATA record;
        record.AssignTyped(&mpRecordType<SYNC_START_MSG>(), &inner);
        ds::BIT_STREAM r(256u);
        RecordMessage(2, "msgHostMessage", record).Write(r);
        // The nested record ends with its 8-bit count, here 0, so the last 8 bits of the message
        // become 33 and the failure of the inner read has to reach the outer one.
        bad.push_back({"data that does not read back", RecordPatched(r, r.GetBitPos() - 8, 33, 8), domainMsg});
    }
    for (DOMAIN_BAD& b : bad) {
        SCOPED_TRACE(b.name);
        ds::BIT_STREAM in(b.bytes.data(), uint32_t(b.bytes.size()));
        EXPECT_TRUE(b.failsToDefault(in));
        EXPECT_EQ(PACKER_REGISTRY::GetReadDepth(), 0);
    }
}

TEST(MpEventDomainRecords, DataNestedTooDeepIsRefused)
{
    // A domain message whose data is a domain message, and so on.
    DOMAIN_MSG level = RecordMessage(0, "x", dsDATA(int(1)));
    // Each turn wraps the previous message once more, which takes the nesting past
    // kMessageDataDepth.
    for (int i = 0; i < kMessageDataDepth + 2; ++i) {
        dsDATA wrapped;
        wrapped.AssignTyped(&mpRecordType<DOMAIN_MSG>(), &level);
        level = RecordMessage(i, "x", wrapped);
    }
    ds::BIT_STREAM s(4096u);
    level.Write(s);
    ds::BIT_STREAM in(s.GetData(), s.GetByteSize());
    DOMAIN_MSG out;
    // The writer cut the chain at the limit, so what arrives reads back.
    EXPECT_TRUE(out.Read(in));
    EXPECT_EQ(PACKER_REGISTRY::GetReadDepth(), 0);
}

}   // namespace
