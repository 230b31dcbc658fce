// The dispatcher at the wire: payload types kept with every registration,
// the receivers a session gets, and received bytes that are dropped and
// counted instead of reaching a handler.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/ds/ds_bit_stream.h"
#include "engine/mp/mp_delivery_context.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_sync_state.h"

namespace {

// These three globals are how the tests see a delivery. SetUp resets the count and the found flag
// but not gWireLast, so read gWireLast only after checking that gWireHandled went up.
int gWireHandled = 0;
bool gWireFound = false;
mpPAYLOAD gWireLast;

// A delivery without a target still overwrites gWireFound, but leaves the count and the last
// payload as they were.
class WIRE_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        // Handlers resolve the target and do nothing without one.
        gWireFound = iface.FindTarget(payload) != nullptr;
        if (!gWireFound)
            return;
        ++gWireHandled;
        gWireLast = payload;
    }
};

// Registered by address, so it has to outlive the machine that each test builds; the same holds
// for gWireIface.
WIRE_HANDLER gWireHandler;

// Variant 0 by entity id, variant 1 by id and key. Message 0 is bare,
// message 1 raw (the default type), message 2 bare with two variants.
class WIRE_IFACE final : public mpSYNC_INTERFACE {
public:
    WIRE_IFACE() : mpSYNC_INTERFACE("tstWIRE") {}
    int PreparePayload(void* object, mpPAYLOAD& payload) override
    {
        // The context type and the returned variant must agree with GetContextType: keyed gives
        // EXTENDED and variant 1, otherwise UID and variant 0. If they differed, a payload would
        // be written in one form and read in the other.
        payload.contextType = keyed ? mpCONTEXT_TYPE::EXTENDED : mpCONTEXT_TYPE::UID;
        // The object must really be an mpSYNC_RECORD, since the cast from void* checks nothing.
        // Null becomes id -1, which resolves to no target.
        payload.netId = object ? static_cast<mpSYNC_RECORD*>(object)->netId : -1;
        payload.key = keyed ? 9u : 0u;
        return keyed ? 1 : 0;
    }
    // Looks at the id alone, so a keyed payload and a plain one with the same netId reach the same
    // record.
    void* FindTarget(const mpPAYLOAD& payload) override { return mpENTITY_MAP::Get().FindByUid(payload.netId); }
    mpCONTEXT_TYPE GetContextType(int variant) override
    {
        return variant == 1 ? mpCONTEXT_TYPE::EXTENDED : mpCONTEXT_TYPE::UID;
    }
    void RegisterMessages() override
    {
        // The arguments are local index, flags, handler, variant count, name and payload type. The
        // three calls make four entries, because message 2 gets one for each variant.
        RegisterMessage(0, 2, &gWireHandler, 1, "MP_BARE", &mpBareWrapperType());
        RegisterMessage(1, 3, &gWireHandler, 1, "MP_RAW");
        RegisterMessage(2, 2, &gWireHandler, 2, "MP_BARE_PAIR", &mpBareWrapperType());
    }
    // Kept between tests because the interface is a global, hence the reset in SetUp.
    bool keyed = false;
};

WIRE_IFACE gWireIface;

// A session that records the receivers it is given.
class RECEIVER_SESSION final : public mpSESSION {
public:
    bool HasRelay() const override { return true; }
    void SendMessage(mpDISPATCHER&, uint64_t, int32_t, const mpPAYLOAD&) override {}
    void AddReceiver(mpDISPATCHER&, int32_t globalId, int32_t index) override
    {
        // Appended in call order, so position i can be compared with dispatcher entry i.
        receivers.emplace_back(globalId, index);
    }
    void RemoveReceivers(mpDISPATCHER&) override
    {
        receivers.clear();
        // Counted because an empty list alone would not show how often the dispatcher asked for
        // removal.
        ++removals;
    }
    std::vector<std::pair<int32_t, int32_t>> receivers;
    int removals = 0;
};

int32_t WireGlobalId(const mpDISPATCHER& dispatcher, int32_t localIndex, int variant)
{
    // GetMessageId gives the dispatcher's entry index, and the entry holds the global id used on
    // the wire. The message and variant must be registered, as the entry is dereferenced directly.
    return dispatcher.GetEntry(gWireIface.GetMessageId(localIndex, variant))->globalId;
}

class DispatcherWireTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gWireHandled = 0;
        gWireFound = false;
        gWireIface.keyed = false;
        m_machine.GetNetwork().SetLocalClientId(1);
        m_machine.GetDispatcher().RegisterAllInterfaces();
        // A fatal failure here keeps the test body from running, so the tests can rely on the
        // object's id being resolvable.
        ASSERT_TRUE(m_machine.GetNetwork().Register(&m_object));
    }
    mpMACHINE m_machine;
    // Declared after m_machine because it is built from it; members are destroyed in reverse
    // order, so the scope ends while the machine still exists.
    mpMACHINE_SCOPE m_scope{m_machine};
    mpSYNC_RECORD m_object{0x01000021};
};

TEST_F(DispatcherWireTest, EveryVariantKeepsItsPayloadTypeAndFlags)
{
    const mpDISPATCHER& dispatcher = m_machine.GetDispatcher();
    struct CASE {
        int32_t local;
        int variant;
        const dsDATA_TYPE* type;
        uint32_t flags;
    };
    // Message 1 names no type when it registers, so its row checks that the default is the data
    // wrapper.
    const CASE cases[] = {{0, 0, &mpBareWrapperType(), 2},
                          {1, 0, &mpDataWrapperType(), 3},
                          {2, 0, &mpBareWrapperType(), 2},
                          {2, 1, &mpBareWrapperType(), 2}};
    for (const CASE& c : cases) {
        const mpDISPATCH_ENTRY* entry = dispatcher.GetEntry(gWireIface.GetMessageId(c.local, c.variant));
        ASSERT_NE(entry, nullptr) << c.local << " " << c.variant;
        EXPECT_EQ(entry->payloadType, c.type) << c.local << " " << c.variant;
        EXPECT_EQ(entry->flags, c.flags) << c.local << " " << c.variant;
    }
    // Global ids stay positional: one more per (message, variant).
    EXPECT_EQ(WireGlobalId(dispatcher, 2, 1), WireGlobalId(dispatcher, 2, 0) + 1);
    // If message 0 had global id 10, message 1 would have 11, and the two variants of message 2
    // would also be neighbours.
    EXPECT_EQ(WireGlobalId(dispatcher, 1, 0), WireGlobalId(dispatcher, 0, 0) + 1);
}

TEST_F(DispatcherWireTest, ReattachingASessionRegistersEveryIndexAgain)
{
    mpDISPATCHER& dispatcher = m_machine.GetDispatcher();
    RECEIVER_SESSION session;
    dispatcher.AttachSession(&session);
    // Fatal on a mismatch, because the loop indexes receivers by entry number.
    ASSERT_EQ(int32_t(session.receivers.size()), dispatcher.GetEntryCount());
    for (int32_t i = 0; i < dispatcher.GetEntryCount(); ++i) {
        EXPECT_EQ(session.receivers[size_t(i)].first, dispatcher.GetEntry(i)->globalId);
        EXPECT_EQ(session.receivers[size_t(i)].second, i);
    }
    // The same session again: nothing happens.
    dispatcher.AttachSession(&session);
    EXPECT_EQ(int32_t(session.receivers.size()), dispatcher.GetEntryCount());
    // The size alone would also match if the receivers had been removed and added again; zero
    // removals rules that out.
    EXPECT_EQ(session.removals, 0);

    dispatcher.DetachSession();
    EXPECT_EQ(session.removals, 1);
    EXPECT_TRUE(session.receivers.empty());
    dispatcher.AttachSession(&session);
    EXPECT_EQ(int32_t(session.receivers.size()), dispatcher.GetEntryCount());
    // The session is a local and is destroyed before the fixture's machine, so it is detached
    // first.
    dispatcher.DetachSession();
}

TEST_F(DispatcherWireTest, BareMessagesCarryOnlyTheirContext)
{
    const mpDISPATCHER& dispatcher = m_machine.GetDispatcher();
    const int32_t bare = WireGlobalId(dispatcher, 0, 0);
    const int32_t raw = WireGlobalId(dispatcher, 1, 0);
    mpPAYLOAD none;
    none.contextType = mpCONTEXT_TYPE::UID;
    none.netId = -1;

    ds::BIT_STREAM oneBit(8);
    ASSERT_TRUE(dispatcher.WritePayloadWire(bare, none, oneBit));
    // An id of -1 costs a single bit, and a bare message adds no record count after it.
    EXPECT_EQ(oneBit.GetBitPos(), 1u);
    ds::BIT_STREAM counted(8);
    ASSERT_TRUE(dispatcher.WritePayloadWire(raw, none, counted));
    EXPECT_EQ(counted.GetBitPos(), 17u);   // the raw record's 16-bit count follows
    mpPAYLOAD withRecord = none;
    withRecord.record.Push(uint8_t(1));
    ds::BIT_STREAM refused(8);
    EXPECT_FALSE(dispatcher.WritePayloadWire(bare, withRecord, refused));
    EXPECT_FALSE(dispatcher.WritePayloadWire(9999, none, refused));
    // Both refusals share this stream: neither a record on a bare type nor an unknown id leaves a
    // partial write behind.
    EXPECT_EQ(refused.GetBitPos(), 0u);

    // Id -1 finds no target: the handler does nothing.
    ds::BIT_STREAM reader(oneBit.GetData(), oneBit.GetByteSize());
    // The reader gets whole bytes, so padding bits remain after the one-bit context; they do not
    // make the read fail. A missing target is not a drop either.
    EXPECT_TRUE(m_machine.GetDispatcher().OnReceiveWire(2, bare, reader, 0));
    EXPECT_EQ(gWireHandled, 0);
    EXPECT_FALSE(gWireFound);
    EXPECT_EQ(m_machine.GetDispatcher().GetDropCount(), 0u);

    // The object's id reaches it; variant 1 reads an extended context.
    gWireIface.keyed = true;
    mpPAYLOAD keyed;
    // The returned variant is not needed, since pair1 below names variant 1 outright.
    gWireIface.PreparePayload(&m_object, keyed);
    ds::BIT_STREAM wire(16);
    const int32_t pair1 = WireGlobalId(dispatcher, 2, 1);
    ASSERT_TRUE(dispatcher.WritePayloadWire(pair1, keyed, wire));
    ds::BIT_STREAM keyedReader(wire.GetData(), wire.GetByteSize());
    EXPECT_TRUE(m_machine.GetDispatcher().OnReceiveWire(2, pair1, keyedReader, 0));
    ASSERT_EQ(gWireHandled, 1);
    EXPECT_EQ(gWireLast.contextType, mpCONTEXT_TYPE::EXTENDED);
    EXPECT_EQ(gWireLast.netId, m_object.netId);
    EXPECT_EQ(gWireLast.key, 9u);

    // Sent with a record, a bare message goes nowhere, not even here.
    gWireIface.keyed = false;
    // Needs keyed off: message 0 has only variant 0, while a keyed payload would select variant 1.
    // The mask has every bit set, so it includes local client 1.
    mpSendInterfaceRecord(~uint64_t(0), mpTARGET{gWireIface.GetId(), &m_object}, 0, "x", 1);
    EXPECT_EQ(gWireHandled, 1);
    // The same target and message without the record does arrive, so it was the record that
    // stopped the send above.
    mpSendInterfaceMessage(~uint64_t(0), mpTARGET{gWireIface.GetId(), &m_object}, 0);
    EXPECT_EQ(gWireHandled, 2);
    EXPECT_TRUE(gWireLast.record.IsEmpty());
}

TEST_F(DispatcherWireTest, PayloadsThatDoNotReadBackAreDroppedAndCounted)
{
    mpDISPATCHER& dispatcher = m_machine.GetDispatcher();
    const int32_t bare = WireGlobalId(dispatcher, 0, 0);
    const int32_t raw = WireGlobalId(dispatcher, 1, 0);
    const int32_t keyed = WireGlobalId(dispatcher, 2, 1);

    // A good raw payload first: 18-bit id, then a count of 2 and two bytes.
    mpPAYLOAD good;
    good.contextType = mpCONTEXT_TYPE::UID;
    good.netId = m_object.netId;
    good.record.Push(uint8_t('o'));
    good.record.Push(uint8_t('k'));
    ds::BIT_STREAM goodWire(16);
    // 18 bits of id, 16 of count and 16 of data make 50 bits, or 7 bytes.
    ASSERT_TRUE(dispatcher.WritePayloadWire(raw, good, goodWire));

    // The same with a count of 200 and nothing behind it.
    mpPAYLOAD longer = good;
    ds::BIT_STREAM lying(16);
    // Context and count are written by hand because WritePayloadWire would write the record's true
    // count.
    mpWritePayloadContext(lying, longer);
    lying.Write(200, 16);

    struct CASE {
        const char* what;
        int32_t globalId;
        std::vector<uint8_t> bytes;
    };
    // Four bytes of the good wire hold 32 bits: after the 18-bit id only 14 are left, too few for
    // the 16-bit count. The lying payload is 34 bits, so its fifth byte leaves 6 bits of padding
    // where 200 bytes are announced.
    const CASE cases[] = {
        {"unknown global id", 9999, std::vector<uint8_t>(goodWire.GetData(), goodWire.GetData() + 4)},
        {"empty bare context", bare, {}},
        {"extended context cut short", keyed, {0x00, 0x00, 0x00}},
        {"raw record cut short", raw, std::vector<uint8_t>(goodWire.GetData(), goodWire.GetData() + 4)},
        {"count above what is left", raw, std::vector<uint8_t>(lying.GetData(), lying.GetData() + lying.GetByteSize())},
        {"count above the limit", raw, {0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    uint64_t drops = dispatcher.GetDropCount();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        ds::BIT_STREAM reader(c.bytes.data(), uint32_t(c.bytes.size()));
        EXPECT_FALSE(dispatcher.OnReceiveWire(2, c.globalId, reader, 0));
        // Each case must add exactly one drop, so the expected value moves along with the loop.
        EXPECT_EQ(dispatcher.GetDropCount(), ++drops);
        EXPECT_EQ(gWireHandled, 0);
    }
    // An unknown id handed over already read is counted too.
    dispatcher.OnReceive(2, 9999, good, 0);
    EXPECT_EQ(dispatcher.GetDropCount(), ++drops);

    ds::BIT_STREAM reader(goodWire.GetData(), goodWire.GetByteSize());
    // Comes last to show that the rejected input before it does not disturb a good payload, which
    // is handled without adding a drop.
    EXPECT_TRUE(dispatcher.OnReceiveWire(2, raw, reader, 0));
    ASSERT_EQ(gWireHandled, 1);
    // Fatal, so that the second byte is read only when it exists.
    ASSERT_EQ(gWireLast.record.Count(), 2);
    EXPECT_EQ(gWireLast.record[1], 'k');
    EXPECT_EQ(dispatcher.GetDropCount(), drops);
}

}   // namespace
