// The relay: containers, records, ordered exactly-once delivery, datagrams.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/ds/ds_data.h"
#include "engine/mp/mp_event_domain_records.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/net_relay.h"
#include "engine/mp/net_relay_containers.h"
#include "engine/mp/net_relay_records.h"
#include "engine/mp/net_relay_trial.h"
#include "tests/net/net_relay_test_net.h"

namespace {

using namespace net;
using namespace relaytest;

// --- containers ---------------------------------------------------------------

struct KEYED {
    // The array helpers take this field as a template argument and keep records in its wrapping
    // 16-bit order. The value beside it takes no part in the order and only shows whether a second
    // insert overwrote a record.
    uint16_t key = 0;
    int value = 0;
};

// Pins the 16-bit and 8-bit wrapping comparison first, then the sorted array built on it, since an
// array that spans the wrap is only in order under that comparison.
TEST(RelayContainers, WrapAroundOrderAndOrderedArrays)
{
    struct CASE {
        uint16_t a, b;
        int expected;
    };
    // The expected result is the sign of the difference taken as a signed 16-bit number: 65535 - 0
    // is -1, and 10 - 12 is -2, reported as -1. At the exact half range, 0 against 32768, the
    // difference is -32768 both ways round, so each key counts as before the other. Keys held
    // together must therefore span less than 32768.
    const CASE cases[] = {{65535, 0, -1}, {0, 65535, 1}, {0, 32768, -1}, {32768, 0, -1}, {7, 7, 0}, {10, 12, -1}};
    for (const CASE& c : cases)
        EXPECT_EQ(Compare16(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    // The same rule in 8 bits: 255 - 0 reads as -1, and 0 - 128 is the half-range case, again
    // negative.
    EXPECT_EQ(Compare8(255, 0), -1);
    EXPECT_EQ(Compare8(0, 128), -1);
    EXPECT_EQ(Compare8(3, 1), 1);

    dsVECTOR<KEYED> items;
    EXPECT_EQ((RelayFind<KEYED, &KEYED::key>(items, 5)), -1);
    EXPECT_EQ((RelayInsertIfAbsent<KEYED, &KEYED::key>(items, KEYED{65534, 1})), 0);
    // Keys arrive out of order and across the wrap. After 65534, key 0 goes behind it, 65535 goes
    // between the two, and 1 goes last, so the next insert of 2 lands at index 4.
    for (uint16_t key : {uint16_t(0), uint16_t(65535), uint16_t(1)})
        RelayInsertIfAbsent<KEYED, &KEYED::key>(items, KEYED{key, 0});
    EXPECT_EQ((RelayInsertIfAbsent<KEYED, &KEYED::key>(items, KEYED{2, 0})), 4);
    // Key 0 is already present at index 2. The insert returns that index and drops the new record,
    // so a caller can't tell from the index alone whether anything was added.
    EXPECT_EQ((RelayInsertIfAbsent<KEYED, &KEYED::key>(items, KEYED{0, 9})), 2);
    ASSERT_EQ(items.Count(), 5);
    const uint16_t order[] = {65534, 65535, 0, 1, 2};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(items[i].key, order[i]);
    EXPECT_EQ(items[2].value, 0) << "a second insert changes nothing";
    // Inserting a copy of the array's own record stays correct.
    RelayInsertIfAbsent<KEYED, &KEYED::key>(items, KEYED{3, 0});
    dsVECTOR<KEYED> small;
    for (uint16_t key : {uint16_t(10), uint16_t(11), uint16_t(12)})
        RelayInsertIfAbsent<KEYED, &KEYED::key>(small, KEYED{key, 0});
    // Key 13 sorts behind the last record, so a search that ends past the array must still give -1
    // and not the insert position.
    EXPECT_EQ((RelayFind<KEYED, &KEYED::key>(small, 13)), -1);
    EXPECT_EQ((RelayFind<KEYED, &KEYED::key>(small, 11)), 1);
}

// Fills a ring of size 3 whose head sits at `head`, then pushes D.
void RelayMakeRing(dsRING_QUEUE<std::string>& ring, int head)
{
    // Each push and drop is chosen for where it leaves the head, not for its contents.
    // SetCountAtFront drops records from the front until the given number remains, so emptying the
    // ring moves the head on without shrinking the storage.
    for (int i = 0; i < head; ++i)
        ring.PushBack("x");
    ring.SetCountAtFront(0);
    ASSERT_EQ(ring.RingSize(), head >= 2 ? 3 : (head == 1 ? 1 : 0));
    // Walk the head forward without growing.
    while (ring.RingSize() < 3)
        ring.PushBack("x");
    ring.SetCountAtFront(1);
    // With one record held, a push followed by a drop to one record moves the head forward by
    // exactly one slot and never fills the ring, so the size stays 3 while the head goes round to
    // the wanted slot.
    while (ring.Head() != head) {
        ring.PushBack("x");
        ring.SetCountAtFront(1);
    }
    ring.SetCountAtFront(1);
    // The one record left at the head becomes A, and B and C fill the other two slots, wrapping
    // past slot 2 when needed. The ring is now full, so the next push must grow it.
    ring.At(0) = "A";
    ring.PushBack("B");
    ring.PushBack("C");
}

TEST(RelayContainers, RingQueueGrowsByTheShorterRun)
{
    struct CASE {
        int head;
        int aSlot, dSlot;
    };
    // With the head at 2, the slots hold B, C, A. The run from the head is only A, so A moves to
    // slot 5, the end of the new ring, and D takes slot 2. With the head at 1, the slots hold C,
    // A, B. The wrapped run is only C, which moves to slot 3 behind B, so A stays at 1 and D takes
    // slot 4.
    const CASE cases[] = {{2, 5, 2}, {1, 1, 4}};
    for (const CASE& c : cases) {
        dsRING_QUEUE<std::string> ring;
        RelayMakeRing(ring, c.head);
        ASSERT_EQ(ring.RingSize(), 3);
        ASSERT_EQ(ring.Count(), 3);
        ASSERT_EQ(ring.Head(), c.head);
        ring.PushBack("D");
        EXPECT_EQ(ring.RingSize(), 6);
        EXPECT_EQ(ring.Slot(c.aSlot), "A") << "head " << c.head;
        EXPECT_EQ(ring.Slot(c.dSlot), "D") << "head " << c.head;
        const char* order[] = {"A", "B", "C", "D"};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(ring.At(i), order[i]);
        // Dropping to one record removes A, B and C and leaves the newest, which also shows that
        // the head wraps correctly in the grown ring.
        ring.SetCountAtFront(1);
        EXPECT_EQ(ring.At(0), "D");
    }
    dsRING_QUEUE<int> growth;
    std::vector<int> sizes;
    for (int i = 0; i < 20; ++i) {
        growth.PushBack(i);
        if (sizes.empty() || sizes.back() != growth.RingSize())
            sizes.push_back(growth.RingSize());
    }
    // The sizes follow (n + 1) * 3 / 2 rounded down: 0 gives 1, 1 gives 3, 3 gives 6, 16 gives 25.
    // Twenty records pass 16 and stop at 25.
    EXPECT_EQ(sizes, (std::vector<int>{1, 3, 6, 10, 16, 25}));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(growth.At(i), i);
}

TEST(RelayContainers, SharedObjectsLiveWhileAnyHolderHasThem)
{
    // One event is held by the array alone, the other by the array and the queue. Once the local
    // handles and the array let go, the queue's reference must be the only one left and must still
    // point at the same object.
    std::vector<RELAY_EVENT_REF> array;
    dsRING_QUEUE<RELAY_EVENT_REF> queue;
    RELAY_EVENT_REF only(new RELAY_EVENT());
    RELAY_EVENT_REF both(new RELAY_EVENT());
    array.push_back(only);
    array.push_back(both);
    queue.PushBack(both);
    RELAY_EVENT* kept = both.Get();
    only = RELAY_EVENT_REF();
    both = RELAY_EVENT_REF();
    array.clear();
    EXPECT_EQ(queue.At(0).Get(), kept);
    EXPECT_EQ(queue.At(0).UseCount(), 1);
}

// --- records --------------------------------------------------------------------

template <class T>
T RelayRoundTrip(const T& record, bool swap = false, uint32_t* bits = nullptr)
{
    // Writes the record through its registered type, reads it back from the bytes and returns the
    // result. Both streams need the same byte-swap setting, or multi-byte fields would come back
    // reversed.
    NET_STREAM stream(-1);
    stream.SetByteSwap(swap);
    dsDATA value;
    value.AssignTyped(&mpRecordType<T>(), &record);
    mpRecordType<T>().WriteBits(value.Word(), &stream, nullptr);
    // Taken from the writer, because the reader is sized in whole bytes and can't tell padding
    // from payload. This exact count lets a test see a single extra bit.
    if (bits)
        *bits = stream.GetBitPos();
    NET_STREAM reader(stream.GetData(), stream.GetByteSize());
    reader.SetByteSwap(swap);
    dsDATA back;
    back.ReadTyped(&mpRecordType<T>(), &reader, nullptr);
    // When the value holds no record of this type, the caller gets a default-constructed one, so a
    // failed read shows up as default field values and not as a crash.
    const T* read = RelayRecordOf<T>(back);
    return read ? *read : T();
}

TEST(RelayRecords, WireFormsReadBack)
{
    RegisterRelayRecordTypes();
    TOPOLOGY_REF ref;
    ref.index = 5;
    ref.joinId.stationId[3] = 9;
    ref.joinId.subId = 2;
    ref.address.kind = 1;
    ref.address.a = 0x7F000001;
    // The timed-out flag is set while the link flag is clear. The writer leaves it off the wire in
    // that case, so it reads back as the default false. With the link flag set it travels and
    // costs one bit more.
    ref.hasLink = false;
    ref.isTimedOut = true;
    uint32_t bitsWithout = 0;
    uint32_t bitsWith = 0;
    const TOPOLOGY_REF noLink = RelayRoundTrip(ref, false, &bitsWithout);
    EXPECT_EQ(noLink.index, 5);
    EXPECT_EQ(noLink.joinId.stationId[3], 9);
    EXPECT_EQ(noLink.address.a, 0x7F000001u);
    EXPECT_FALSE(noLink.isTimedOut) << "no isTimedOut bit without a link";
    ref.hasLink = true;
    EXPECT_TRUE(RelayRoundTrip(ref, false, &bitsWith).isTimedOut);
    EXPECT_EQ(bitsWith, bitsWithout + 1);

    CLIENT_JOIN_DECLARATION declaration;
    declaration.idxClient = 3;
    declaration.clientId = -1;
    EXPECT_EQ(RelayRoundTrip(declaration).clientId, -1) << "-1 travels as 255";

    NETWORK_HISTORY history;
    // The signature is set to 77 but reads back as 0, so a receiver can't rely on it in this
    // record. The second command is a leave given client id 9, and that id is lost as well.
    history.signature = 77;
    history.startRev = 4;
    history.num = 2;
    history.commands[0] = {true, 1, 6};
    history.commands[1] = {false, 2, 9};
    const NETWORK_HISTORY readHistory = RelayRoundTrip(history);
    EXPECT_EQ(readHistory.signature, 0u);
    EXPECT_EQ(readHistory.num, 2);
    EXPECT_EQ(readHistory.commands[0].clientId, 6);
    EXPECT_EQ(readHistory.commands[1].clientId, -1) << "a leave carries no client id";

    MIGRATE_START_STRUCT start{0xA1B2C3D4u, -5, 7, 1000};
    const MIGRATE_START_STRUCT swapped = RelayRoundTrip(start, true);
    EXPECT_EQ(swapped.signature, start.signature);
    EXPECT_EQ(swapped.revision, -5);
    EXPECT_EQ(swapped.priority, 1000);

    MIGRATE_FINALIZE_STRUCT finalize;
    finalize.joinedClients = (uint64_t(1) << 40) | 0x5u;
    EXPECT_EQ(RelayRoundTrip(finalize).joinedClients, 0x5u) << "only bits 0-31 travel";

    // Starts at a value the round trip can't produce for an empty record, so the zero checked
    // below must have been written by it.
    uint32_t emptyBits = 99;
    RelayRoundTrip(EMPTY_DATA(), false, &emptyBits);
    EXPECT_EQ(emptyBits, 0u);

    CLIENT_JOIN_NETWORK network;
    network.signature = 3;
    network.revision = -2;
    network.clientId = 4;
    for (int i = 0; i < 3; ++i)
        network.declarations.Push(CLIENT_JOIN_DECLARATION{i, i + 10});
    const CLIENT_JOIN_NETWORK readNetwork = RelayRoundTrip(network);
    ASSERT_EQ(readNetwork.declarations.Count(), 3);
    EXPECT_EQ(readNetwork.declarations[2].clientId, 12);
    EXPECT_EQ(readNetwork.revision, -2);

    dsDATA value;
    value.AssignTyped(&mpRecordType<CLIENT_JOIN_NETWORK>(), &network);
    dsDATA copy = value;
    // Changing the copy to 99 must leave the first value at 10. The declarations live in a nested
    // array, so copying only the outer record would make both values share them.
    RelayRecordOf<CLIENT_JOIN_NETWORK>(copy)->declarations[0].clientId = 99;
    EXPECT_EQ(RelayRecordOf<CLIENT_JOIN_NETWORK>(value)->declarations[0].clientId, 10) << "deep copy";
    EXPECT_EQ(RelayRecordOf<TOPOLOGY_REF>(value), nullptr) << "a value of another type reads as nothing";
    dsSTRING text;
    mpRecordType<CLIENT_JOIN_NETWORK>().ToText(text, value.Word());
    EXPECT_STREQ(text.CStr(), "undef");
    EXPECT_STREQ(mpRecordType<TOPOLOGY_REF>().GetTypeName(), "TOPOLOGY_REF");

    NET_DISCONNECT_MSG disconnect;
    disconnect.idxClient = 2;
    disconnect.reason = dsSTRID("KICKED");
    // Making a record in a value that already holds one replaces both the type and the contents.
    // The route record made next in the same value must start with zeroed fields, with nothing
    // left of the disconnect reason.
    RelayMakeRecord<NET_DISCONNECT_MSG>(value)->reason = disconnect.reason;
    const SET_ROUTE_PATH* route = RelayMakeRecord<SET_ROUTE_PATH>(value);
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->idxClient, 0);
    EXPECT_EQ(route->startingExecId, 0);
}

TEST(RelayRecords, TranslatedIndicesAndHostileCounts)
{
    RegisterRelayRecordTypes();
    // Maps a sender's client index to the local one, with -1 for no counterpart: 0 becomes 4, 1
    // has none, 2 becomes 1.
    dsVECTOR<int32_t> table;
    table.Resize(3, -1);
    table[0] = 4;
    table[2] = 1;
    NET_CLIENT_REF ref{2};
    NET_CLIENT_REF outside{7};
    MIGRATE_FINALIZE_STRUCT finalize;
    finalize.joinedClients = 0x7u;   // 0 -> 4, 1 -> none, 2 -> 1
    {
        // The table applies only while this object lives, and only in one direction. Index 2 comes
        // back as 1; if writing and reading both translated, it would go on from 1 to -1. Index 7
        // lies outside the three entries and gives -1. In the mask, bits 0 and 2 become bits 4 and
        // 1, and bit 1 disappears.
        RELAY_TRANSLATION_SCOPE scope(&table);
        EXPECT_EQ(RelayRoundTrip(ref).idxClient, 1);
        EXPECT_EQ(RelayRoundTrip(outside).idxClient, -1);
        EXPECT_EQ(RelayRoundTrip(finalize).joinedClients, (uint64_t(1) << 4) | 0x2u);
    }
    EXPECT_EQ(RelayRoundTrip(ref).idxClient, 2) << "kept outside a link's datagram";

    // A declaration count above the bytes present reads as a failure.
    NET_STREAM stream(-1);
    // Builds the payload by hand: a signature, then a count of 1000000 with no declarations behind
    // it. The reader must reject the count against the bytes left before it sizes an array from
    // it.
    stream.Write(1, 32);
    mp::PACKER_REGISTRY::Pack<int32_t>(mp::PackerKey("clientJoinNetworkDeclarationsLength", "net_relay"), stream,
                                       1000000);
    NET_STREAM reader(stream.GetData(), stream.GetByteSize());
    const uint64_t before = mpRecordReadFailures();
    dsDATA value;
    value.ReadTyped(&mpRecordType<CLIENT_JOIN_NETWORK>(), &reader, nullptr);
    EXPECT_EQ(mpRecordReadFailures(), before + 1);
    // After the failure the value still holds a record of the right type, only with no
    // declarations, so it can be looked at without a null check here.
    EXPECT_EQ(RelayRecordOf<CLIENT_JOIN_NETWORK>(value)->declarations.Count(), 0);
}

TEST(Relay, RegistersItsTypesFirst)
{
    // A type's index is its id on the wire, so the relay's own 21 types must be registered before
    // all others and in a fixed order. The count is only a lower bound, because other tests add
    // types of their own.
    ASSERT_TRUE(RegisterRelayMessages());
    ASSERT_GE(GetMessageTypeCount(), 21);
    EXPECT_EQ(GetMessageType(0)->name, dsSTRING("SetClientAndExecBlock"));
    EXPECT_EQ(GetMessageType(10)->name, dsSTRING("ReleaseQueue"));
    EXPECT_EQ(GetMessageType(20)->name, dsSTRING("EndMessage"));
    EXPECT_EQ(GetMessageType(8)->kind, 2);
    EXPECT_EQ(GetEndMessageId().id, 20);
    // A later type is appended, so its id is above that of "EndMessage". The datagram walker below
    // relies on this to tell the relay's own items from messages that carry a length.
    const int32_t extra = AddMessageType(0, nullptr, "RelayTest:Extra");
    EXPECT_EQ(extra, GetMessageTypeCount() - 1);
    EXPECT_GT(extra, 20);
}

TEST(Relay, KindsDecideWhoExecutes)
{
    RELAY_TEST_NET net(3);
    net.Settle();
    net.relays[0]->Send(0, RelayTestType(0), RelayNumber(1));
    // The mask has only slot 2 set, so this kind 2 message runs at neither its origin nor slot 1,
    // while the kind 0 message before it runs at all three.
    net.relays[0]->Send(1u << 2, RelayTestType(2), RelayNumber(2));
    net.Settle();
    using EVENTS = std::vector<std::pair<int, int>>;
    EXPECT_EQ(RelayDrain(*net.relays[0]), (EVENTS{{0, 1}})) << "a joined origin runs its own kind 0";
    EXPECT_EQ(RelayDrain(*net.relays[1]), (EVENTS{{0, 1}})) << "kind 2 only by its slot mask";
    EXPECT_EQ(RelayDrain(*net.relays[2]), (EVENTS{{0, 1}, {0, 2}}));
}

TEST(Relay, LostMessageWaitsThenRunsInOrder)
{
    RELAY_TEST_NET net(2);
    net.Settle();
    RELAY& sender = *net.relays[0];
    // Exec ids 10, 11, 12 with the datagram of 11 lost.
    std::vector<int32_t> ids;
    // Each message is flushed before the next is sent, so every datagram carries one new message.
    // The net isn't stepped in the loop, and the recorded bytes can then be handed to the receiver
    // in a chosen order.
    for (uint16_t n : {uint16_t(10), uint16_t(11), uint16_t(12)}) {
        ids.push_back(sender.Send(0, RelayTestType(0), RelayNumber(n)));
        sender.Update();
        net.transports[0]->round = {1};
        ASSERT_EQ(sender.OpenNextDatagram(), 1);
        sender.FlushDatagram();
    }
    EXPECT_EQ(ids[1], ids[0] + 1);
    const auto& sent = net.transports[0]->sent;
    ASSERT_GE(sent.size(), 3u);
    RELAY& receiver = *net.relays[1];
    // Replay by hand: 10, then 12; 11 comes later.
    NET_STREAM first(sent[sent.size() - 3].data(), uint32_t(sent[sent.size() - 3].size()));
    // The last three recorded datagrams carry 10, 11 and 12, so the last one is 12 and the one
    // before it is 11.
    NET_STREAM third(sent[sent.size() - 1].data(), uint32_t(sent[sent.size() - 1].size()));
    NET_STREAM second(sent[sent.size() - 2].data(), uint32_t(sent[sent.size() - 2].size()));
    RelayDrain(receiver);
    receiver.Receive(0, first);
    receiver.Receive(0, third);
    receiver.Update();
    using EVENTS = std::vector<std::pair<int, int>>;
    EXPECT_EQ(RelayDrain(receiver), (EVENTS{{0, 10}}));
    // Number 12 has arrived but can't run before 11, so it is kept and the client is marked as
    // waiting. When 11 comes, both run in one update.
    EXPECT_TRUE(receiver.GetClient(1)->flags & RELAY_CLIENT_WAITING);
    receiver.Receive(0, second);
    receiver.Receive(0, second);   // a duplicate runs nothing twice
    receiver.Update();
    EXPECT_EQ(RelayDrain(receiver), (EVENTS{{0, 11}, {0, 12}}));
}

struct RELAY_DATAGRAM_COUNTS {
    int headers = 0;
    int messages = 0;
};

// Walks a datagram of the test's messages: headers and messages in it.
RELAY_DATAGRAM_COUNTS RelayCountItems(const std::vector<uint8_t>& bytes)
{
    // Steps through the items one after another. An item without a length can only be passed by
    // knowing its payload, so this walk fits datagrams that hold exec blocks, added clients and
    // kind 0 test messages.
    RELAY_DATAGRAM_COUNTS counts;
    NET_STREAM stream(bytes.data(), uint32_t(bytes.size()));
    for (;;) {
        MESSAGE_ID id;
        // A failed read ends the walk just as the end message does, so a datagram without an end
        // can't loop for ever.
        if (!mp::PACKER_REGISTRY::Unpack<MESSAGE_ID>(mp::PackerKey("relayMessageId", "net_relay"), stream, id) ||
            id.id == RELAY_END_MESSAGE)
            break;
        if (id.id == RELAY_SET_EXEC_BLOCK) {
            ++counts.headers;
            uint32_t skip = 0;
            stream.Read(skip, 16);
        } else if (id.id == RELAY_ADD_CLIENT) {
            // This relay item has a payload but no length in front, so it is read in full merely
            // to reach the next id.
            dsDATA payload;
            payload.ReadTyped(&mpRecordType<TOPOLOGY_REF>(), &stream, nullptr);
        } else if (id.id > RELAY_END_MESSAGE) {
            // Wire kind, length (a flag, 12 or 24 bits), payload.
            ++counts.messages;
            uint32_t kind = 0;
            uint32_t isLong = 0;
            uint32_t bits = 0;
            stream.Read(kind, 2);
            stream.Read(isLong, 1);
            stream.Read(bits, isLong ? 24 : 12);
            // The payload is jumped over by its bit length, which needs no knowledge of the type.
            // The short form holds lengths up to 4095 bits.
            stream.SetBitPos(stream.GetBitPos() + bits);
        }
    }
    return counts;
}

TEST(Relay, HeadersOnlyWhereARunBreaksAndBudgetsBoundTheDatagram)
{
    RELAY_TEST_NET net(2);
    net.Settle();
    RELAY& sender = *net.relays[0];
    RELAY_TEST_TRANSPORT& transport = *net.transports[0];
    // Returns the first exec id, from which the caller works out the other two, as they are
    // consecutive. The update must come before the flush, which only opens and sends a datagram.
    auto sendThree = [&]() {
        const int32_t first = sender.Send(0, RelayTestType(0), RelayNumber(10));
        sender.Send(0, RelayTestType(0), RelayNumber(11));
        sender.Send(0, RelayTestType(0), RelayNumber(12));
        sender.Update();
        return first;
    };
    // Offers link 1 as the next one to serve, sends a single datagram and counts what that
    // datagram held. Messages that didn't fit stay queued for the next call.
    auto flush = [&]() {
        transport.round = {1};
        sender.OpenNextDatagram();
        sender.FlushDatagram();
        return RelayCountItems(transport.sent.back());
    };
    sendThree();
    RELAY_DATAGRAM_COUNTS counts = flush();
    EXPECT_EQ(counts.headers, 1);
    EXPECT_EQ(counts.messages, 3);

    // 10, 11, 12 with 11 already sent to the link: two headers.
    net.Settle();
    const int32_t ten = sendThree();
    auto* local = const_cast<RELAY_CLIENT*>(sender.GetClient(0));
    const int32_t at = RelayFind<RELAY_QUEUE_ENTRY, &RELAY_QUEUE_ENTRY::execId>(local->queue, uint16_t(ten + 1));
    ASSERT_GE(at, 0);
    // Bit 1 stands for link 1, so the middle message counts as already sent there. The first and
    // third still go, but their exec ids no longer follow each other, and the third needs a header
    // of its own.
    local->queue[at].sent |= 2u;
    counts = flush();
    EXPECT_EQ(counts.headers, 2);
    EXPECT_EQ(counts.messages, 2);

    // A first item larger than the datagram budget goes when it fits the
    // window, and nothing after it; one larger than the window waits.
    net.Settle();
    sendThree();
    // With room for 2 in both limits nothing goes out. Raising only the window lets the first
    // message through alone, although it exceeds the datagram limit; without that exception it
    // could never leave. Raising both sends the remaining two.
    transport.datagramRoom = 2;
    transport.windowRoom = 2;
    EXPECT_EQ(flush().messages, 0);
    transport.windowRoom = 1400;
    EXPECT_EQ(flush().messages, 1);
    transport.datagramRoom = 1400;
    EXPECT_EQ(flush().messages, 2);
}

TEST(Relay, UnsequencedMessagesGoInTheOpenDatagram)
{
    RELAY_TEST_NET net(2);
    net.Settle();
    RelayDrain(*net.relays[1]);
    // Static, so the type is registered once even if the test runs repeatedly in one process.
    static const int32_t kind3 = AddMessageType(3, &mpRecordType<EXEC_ID_REF>(), "RelayTest:Now");
    RELAY& sender = *net.relays[0];
    EXPECT_GE(sender.Send(1u << 1, kind3, RelayNumber(5)), 0) << "queued with an exec id while no datagram is open";
    net.transports[0]->round = {1};
    ASSERT_EQ(sender.OpenNextDatagram(), 1);
    // While a datagram is open, the message is written straight into it and takes no exec id,
    // hence -1. That is why number 6 overtakes the queued 5 and leaves no gap before 7.
    EXPECT_EQ(sender.Send(1u << 1, kind3, RelayNumber(6)), -1);
    sender.FlushDatagram();
    // The one sent at once arrives first; the queued one after it, once,
    // and the origin's run of exec ids goes on unbroken.
    net.Settle();
    sender.Send(0, RelayTestType(0), RelayNumber(7));
    net.Settle();
    using EVENTS = std::vector<std::pair<int, int>>;
    EXPECT_EQ(RelayDrain(*net.relays[1]), (EVENTS{{0, 6}, {0, 5}, {0, 7}}));
}

TEST(Relay, ExecIdsWrapAndReleasesTrimTheKeptMessages)
{
    // Exec ids start near the wrap: 65400 ... 65535, 0, ...
    RELAY_NET_SETTINGS settings;
    // Only 136 ids, 65400 to 65535, remain before the wrap, so 200 messages are sure to cross it.
    settings.firstExecId = 65400;
    RELAY_TEST_NET net(2, settings);
    net.Settle();
    RELAY& sender = *net.relays[0];
    for (int n = 0; n < 200; ++n)
        sender.Send(0, RelayTestType(0), RelayNumber(uint16_t(n)));
    net.Settle();
    const auto events = RelayDrain(*net.relays[1]);
    ASSERT_EQ(events.size(), 200u);
    for (int n = 0; n < 200; ++n)
        EXPECT_EQ(events[size_t(n)].second, n);
    EXPECT_EQ(sender.GetKeptCount(), 0) << "acknowledged messages are dropped";
    const RELAY_CLIENT* kept = net.relays[1]->GetClient(1);
    // The receiver keeps messages of the origin too. The bound is well below the 200 sent, so it
    // fails if releases stop trimming, yet it allows for a tail that no release has covered.
    EXPECT_LT(kept->queue.Count(), 64) << "after a release the receiver drops the origin's kept messages";
}

TEST(Relay, HostileDatagramsAreDroppedAndCounted)
{
    RELAY_TEST_NET net(2);
    net.Settle();
    RELAY& receiver = *net.relays[1];
    const dsSTRID key = mp::PackerKey("relayMessageId", "net_relay");
    // The reader covers only the bytes written, so a field cut off in a case really runs out of
    // data. The datagram is handed over as coming from connection 0.
    auto deliver = [&](const NET_STREAM& written) {
        NET_STREAM reader(written.GetData(), written.GetByteSize());
        receiver.Receive(0, reader);
        receiver.Update();
    };
    auto id = [&](NET_STREAM& s, int32_t v) { mp::PACKER_REGISTRY::Pack<MESSAGE_ID>(key, s, MESSAGE_ID(v)); };

    // A datagram with nothing but its end is the baseline: it must raise no drop counter and queue
    // nothing.
    NET_STREAM onlyEnd(-1);
    id(onlyEnd, RELAY_END_MESSAGE);
    const RELAY_DROP_COUNTS before = receiver.GetDropCounts();
    const int32_t keptBefore = receiver.GetClient(1)->queue.Count();
    deliver(onlyEnd);
    EXPECT_EQ(receiver.GetDropCounts().Total(), before.Total());
    EXPECT_EQ(receiver.GetClient(1)->queue.Count(), keptBefore);

    struct CASE {
        const char* what;
        void (*write)(NET_STREAM&, dsSTRID);
        // Names the one counter the case must raise, so a datagram dropped for the wrong reason
        // fails the test too.
        uint32_t RELAY_DROP_COUNTS::*counter;
    };
    const CASE cases[] = {
        {"origin index 64",
         [](NET_STREAM& s, dsSTRID k) {
             // The 8-bit field can carry 64, but a client index in a 64-bit mask runs from 0 to
             // 63, so the origin must be refused before it is used as an index.
             mp::PACKER_REGISTRY::Pack<MESSAGE_ID>(k, s, MESSAGE_ID(RELAY_SET_CLIENT_AND_EXEC_BLOCK));
             s.Write(64, 8);
             s.Write(5, 16);
         },
         &RELAY_DROP_COUNTS::badOrigin},
        {"id above the table, its length cut off",
         [](NET_STREAM& s, dsSTRID k) { mp::PACKER_REGISTRY::Pack<MESSAGE_ID>(k, s, MESSAGE_ID(100000)); },
         &RELAY_DROP_COUNTS::badPayload},
        {"length beyond the datagram",
         [](NET_STREAM& s, dsSTRID k) {
             mp::PACKER_REGISTRY::Pack<MESSAGE_ID>(k, s, MESSAGE_ID(RELAY_SET_EXEC_BLOCK));
             s.Write(4000, 16);
             mp::PACKER_REGISTRY::Pack<MESSAGE_ID>(k, s, MESSAGE_ID(100000));
             s.Write(0, 2);
             s.Write(1, 1);
             // A length of 70000 bits doesn't fit in 12 bits, so the long flag is set and 24 bits
             // are written. The type is unknown, which makes this length the only way past the
             // message, and it points beyond the data.
             s.Write(70000, 24);
         },
         &RELAY_DROP_COUNTS::badPayload},
        {"payload cut short",
         [](NET_STREAM& s, dsSTRID k) {
             mp::PACKER_REGISTRY::Pack<MESSAGE_ID>(k, s, MESSAGE_ID(RELAY_SET_EXEC_BLOCK));
             s.Write(4000, 16);
             mp::PACKER_REGISTRY::Pack<MESSAGE_ID>(k, s, MESSAGE_ID(RELAY_HOST_JOIN_NETWORK));
             s.Write(0, 8);
         },
         &RELAY_DROP_COUNTS::badPayload},
        {"replayed exec id",
         [](NET_STREAM& s, dsSTRID k) {
             mp::PACKER_REGISTRY::Pack<MESSAGE_ID>(k, s, MESSAGE_ID(RELAY_SET_EXEC_BLOCK));
             // Exec id 0 lies behind what the settled pair has already run, so even an empty
             // message under it counts as a replay.
             s.Write(0, 16);
             mp::PACKER_REGISTRY::Pack<MESSAGE_ID>(k, s, MESSAGE_ID(RELAY_EMPTY_MESSAGE));
         },
         &RELAY_DROP_COUNTS::replay},
        {"record count above the bytes",
         [](NET_STREAM& s, dsSTRID k) {
             mp::PACKER_REGISTRY::Pack<MESSAGE_ID>(k, s, MESSAGE_ID(RELAY_SET_EXEC_BLOCK));
             s.Write(4000, 16);
             mp::PACKER_REGISTRY::Pack<MESSAGE_ID>(k, s, MESSAGE_ID(RELAY_HOST_JOIN_NETWORK));
             s.Write(0, 32);
             s.Write(0, 32);
             s.Write(0, 32);   // the recipient mask
             s.Write(0, 32);   // signature
             mp::PACKER_REGISTRY::Pack<int32_t>(mp::PackerKey("clientJoinNetworkDeclarationsLength", "net_relay"), s,
                                                50);
         },
         &RELAY_DROP_COUNTS::badPayload},
    };
    for (const CASE& c : cases) {
        NET_STREAM written(-1);
        c.write(written, key);
        // Read again for each case, because they share one receiver and several raise the same
        // counter.
        const uint32_t counted = receiver.GetDropCounts().*c.counter;
        deliver(written);
        EXPECT_EQ(receiver.GetDropCounts().*c.counter, counted + 1) << c.what;
    }
    const int before2 = int(receiver.GetDropCounts().unknownReport);
    receiver.OnDelivered(0, 200);
    EXPECT_EQ(int(receiver.GetDropCounts().unknownReport), before2 + 1) << "a report for no datagram changes nothing";
    // The relay still works afterwards.
    net.relays[0]->Send(0, RelayTestType(0), RelayNumber(5));
    net.Settle();
    const auto events = RelayDrain(receiver);
    ASSERT_FALSE(events.empty());
    // Only the last event is compared, since the receiver wasn't drained at the start and may hold
    // earlier ones.
    EXPECT_EQ(events.back().second, 5);
}

// Hand-written datagrams of client 1's messages for relay 1 of a settled
// pair: exec blocks and messages in the relay's wire form.
struct RELAY_HAND_DATAGRAM {
    NET_STREAM stream{-1};
    dsSTRID key = mp::PackerKey("relayMessageId", "net_relay");

    void Id(int32_t id) { mp::PACKER_REGISTRY::Pack<MESSAGE_ID>(key, stream, MESSAGE_ID(id)); }
    // Sets the exec id of the next message. Those after it in the datagram count up by one, so a
    // new block is needed only where the ids jump.
    void Block(uint16_t execId)
    {
        Id(RELAY_SET_EXEC_BLOCK);
        stream.Write(execId, 16);
    }
    // A kind 0 message of type `id` with the number as its payload (junk
    // bits for a negative number): wire kind, length, payload.
    void Message(int32_t id, int number)
    {
        // The body goes into a stream of its own first, because its length in bits has to be
        // written in front of it.
        NET_STREAM body(-1);
        if (number >= 0)
            mpRecordType<EXEC_ID_REF>().WriteBits(RelayNumber(uint16_t(number)).Word(), &body, nullptr);
        else
            body.Write(0x5A5A5u, 21);
        // The junk body is 21 bits long, neither the 16 bits of the test payload nor whole bytes,
        // so a receiver reaches the next message only by using the length.
        Id(id);
        stream.Write(0, 2);
        stream.Write(0, 1);
        stream.Write(body.GetBitPos(), 12);
        stream.WriteStream(body);
    }
    // A kind 0 message of type `id` whose body is `bits` bits of `value`,
    // whatever the type reads.
    void Bits(int32_t id, uint32_t value, uint32_t bits)
    {
        Id(id);
        stream.Write(0, 2);
        stream.Write(0, 1);
        stream.Write(bits, 12);
        if (bits)
            stream.Write(value, bits);
    }
    // `end`: closed by "EndMessage"; else the datagram ends with its last
    // message.
    void Deliver(RELAY& receiver, bool end = true)
    {
        // Without the end message, the reader runs out right after the last body, apart from the
        // padding of its last byte.
        if (end)
            Id(RELAY_END_MESSAGE);
        NET_STREAM reader(stream.GetData(), stream.GetByteSize());
        receiver.Receive(0, reader);
        receiver.Update();
        // Empties the stream, so one object can write several datagrams in turn.
        stream.ResetForWrite(512);
    }
};

TEST(Relay, AMessageOfATypeNotKnownHereIsSkippedAndTheRestOfTheDatagramRuns)
{
    RELAY_TEST_NET net(2);
    net.Settle();
    RELAY& receiver = *net.relays[1];
    RelayDrain(receiver);
    // The cast keeps the id in 16 bits. The sum is computed as an int, and 65535 + 1 would
    // otherwise give 65536 and not 0.
    const uint16_t next = uint16_t(receiver.GetClient(1)->lastExecuted + 1);
    const int32_t unknown = GetMessageTypeCount() + 40;
    RELAY_HAND_DATAGRAM datagram;
    datagram.Block(next);
    datagram.Message(RelayTestType(0), 1);
    datagram.Message(unknown, -1);
    datagram.Message(unknown + 1, 7);
    datagram.Message(RelayTestType(0), 2);
    const RELAY_DROP_COUNTS before = receiver.GetDropCounts();
    datagram.Deliver(receiver);
    using EVENTS = std::vector<std::pair<int, int>>;
    EXPECT_EQ(RelayDrain(receiver), (EVENTS{{0, 1}, {0, 2}}));
    EXPECT_EQ(receiver.GetDropCounts().unknownType, before.unknownType + 2);
    EXPECT_EQ(receiver.GetDropCounts().Total(), before.Total()) << "an unknown type is not hostile";
    // The skipped messages hold their exec ids: the origin goes on.
    EXPECT_EQ(receiver.GetClient(1)->lastExecuted, uint16_t(next + 3));
    EXPECT_FALSE(receiver.GetClient(1)->flags & RELAY_CLIENT_WAITING);
    datagram.Block(uint16_t(next + 4));
    datagram.Message(RelayTestType(0), 3);
    datagram.Deliver(receiver);
    EXPECT_EQ(RelayDrain(receiver), (EVENTS{{0, 3}}));
}

TEST(Relay, APayloadThatDoesNotFillItsLengthIsCountedAndItsExecIdTaken)
{
    RELAY_TEST_NET net(2);
    net.Settle();
    RELAY& receiver = *net.relays[1];
    RelayDrain(receiver);
    using EVENTS = std::vector<std::pair<int, int>>;
    // The test type's payload is 16 bits.
    struct CASE {
        const char* what;
        uint32_t bits;
        bool last;
    };
    // The payload is checked against its stated length, not just against the data left. In the
    // second case a 16-bit read would succeed by taking 8 bits of the following message, and in
    // the third 8 bits would remain unread.
    const CASE cases[] = {
        {"shorter than its payload, the datagram's last bits", 8, true},
        {"shorter than its payload, more after it", 8, false},
        {"longer than its payload", 24, false},
        {"no bits at all, the datagram's last", 0, true},
    };
    int number = 100;
    for (const CASE& c : cases) {
        const uint16_t next = uint16_t(receiver.GetClient(1)->lastExecuted + 1);
        const RELAY_DROP_COUNTS before = receiver.GetDropCounts();
        RELAY_HAND_DATAGRAM datagram;
        datagram.Block(next);
        datagram.Message(RelayTestType(0), number);
        // The mask keeps the low bits only: 8 bits give 0xEF, 24 bits the whole value, and 0 bits
        // give 0.
        datagram.Bits(RelayTestType(0), 0xABCDEFu & ((1u << c.bits) - 1u), c.bits);
        if (!c.last)
            datagram.Message(RelayTestType(0), number + 1);
        datagram.Deliver(receiver, !c.last);
        EXPECT_EQ(receiver.GetDropCounts().badPayload, before.badPayload + 1) << c.what;
        EXPECT_EQ(receiver.GetDropCounts().unknownType, before.unknownType) << c.what;
        // Its exec id is taken: the origin goes on past it.
        const uint16_t taken = uint16_t(next + (c.last ? 1 : 2));
        EXPECT_EQ(receiver.GetClient(1)->lastExecuted, taken) << c.what;
        EXPECT_FALSE(receiver.GetClient(1)->flags & RELAY_CLIENT_WAITING) << c.what;
        EVENTS expected{{0, number}};
        if (!c.last)
            expected.emplace_back(0, number + 1);
        EXPECT_EQ(RelayDrain(receiver), expected) << c.what;
        // Moves past both numbers a case may use, so an event left over from one case can't pass
        // for one of the next.
        number += 2;
    }
}

TEST(Relay, AMessageHeldBeforeItsTypeIsRegisteredRunsAsThatTypeAfter)
{
    RELAY_TEST_NET net(2);
    net.Settle();
    RELAY& receiver = *net.relays[1];
    RelayDrain(receiver);
    const uint16_t next = uint16_t(receiver.GetClient(1)->lastExecuted + 1);
    // The current count is the index the next registration will get, so the message can name its
    // type before that type exists.
    const int32_t late = GetMessageTypeCount();
    // Exec id next + 1, of a type registered only later, waits behind the
    // missing next.
    RELAY_HAND_DATAGRAM datagram;
    datagram.Block(uint16_t(next + 1));
    datagram.Message(late, 42);
    datagram.Deliver(receiver);
    using EVENTS = std::vector<std::pair<int, int>>;
    EXPECT_EQ(RelayDrain(receiver), EVENTS{});
    // The type appears after its message arrived but before it may run. The held message must
    // therefore keep its raw payload and be matched to a type only when its turn comes, or 42
    // would be lost.
    ASSERT_EQ(AddMessageType(0, &mpRecordType<EXEC_ID_REF>(), "RelayTest:Late"), late);
    datagram.Block(next);
    datagram.Message(RelayTestType(0), 41);
    datagram.Deliver(receiver);
    // And one of that type after its registration.
    datagram.Block(uint16_t(next + 2));
    datagram.Message(late, 43);
    datagram.Deliver(receiver);
    EXPECT_EQ(RelayDrain(receiver), (EVENTS{{0, 41}, {0, 42}, {0, 43}}));
}

TEST(Relay, ThreeRelaysUnderLossDeliverExactlyOnceInOrder)
{
    RELAY_NET_SETTINGS settings;
    settings.lossPercent = 20;
    settings.reorderPercent = 10;
    settings.duplicatePercent = 5;
    settings.seed = 3;
    RELAY_TEST_NET net(3, settings);
    net.Settle();
    for (auto& relay : net.relays)
        RelayDrain(*relay);
    const int kMessages = 1000;
    for (int n = 0; n < kMessages; ++n) {
        for (auto& relay : net.relays)
            relay->Send(0, RelayTestType(0), RelayNumber(uint16_t(n)));
        // The net advances only once in 20 rounds, so each step faces a backlog of messages from
        // all three relays.
        if (n % 20 == 0)
            net.Step();
    }
    // The return value is the number of steps used. Reaching the limit would mean that messages
    // were still being resent.
    EXPECT_LT(net.Settle(5000), 5000);
    for (size_t r = 0; r < net.relays.size(); ++r) {
        std::map<int, int> next;
        int duplicatesOrGaps = 0;
        int count = 0;
        for (const auto& [slot, n] : RelayDrain(*net.relays[r])) {
            // The expected number starts at 0 for each origin and restarts behind whatever
            // arrived, so a single gap counts as one fault and not as one for every later message.
            if (n != next[slot])
                ++duplicatesOrGaps;
            next[slot] = n + 1;
            ++count;
        }
        // Kind 0 messages run at their origin too, so each relay sees all three senders: 3 * 1000
        // = 3000 events.
        EXPECT_EQ(count, 3 * kMessages) << "relay " << r;
        EXPECT_EQ(duplicatesOrGaps, 0) << "relay " << r;
    }
}

}   // namespace

namespace {

TEST(RelayTrial, CommunicationManagersCarryEveryMessageOnceUnderLoss)
{
    struct CASE {
        int members, messages, loss, reorder, duplicate;
        uint32_t seed;
        bool cut;   // the first and last member lose their link half-way
    };
    // The first case is a clean run without loss. The next two raise the members and the loss, and
    // the last adds a cut link, the only case in which routing is expected.
    const CASE cases[] = {{2, 50, 0, 0, 0, 1, false},
                          {3, 1000, 20, 10, 5, 3, false},
                          {4, 300, 30, 20, 10, 7, false},
                          {3, 400, 10, 10, 5, 11, true}};
    for (const CASE& c : cases) {
        net::RELAY_TRIAL_SETTINGS settings;
        settings.members = c.members;
        settings.messages = c.messages;
        settings.lossPercent = c.loss;
        settings.reorderPercent = c.reorder;
        settings.duplicatePercent = c.duplicate;
        settings.seed = c.seed;
        settings.cutLink = c.cut;
        const net::RELAY_TRIAL_RESULT result = net::RunRelayTrial(settings);
        // Checked in both directions: a cut link must lead to routing, and loss alone, even at 30
        // percent, must not be taken for a lost link.
        EXPECT_EQ(result.routed, c.cut) << c.members << " members, seed " << c.seed;
        EXPECT_TRUE(result.finished) << c.members << " members, loss " << c.loss << ", linked " << result.linked
                                     << ", dropped " << result.dropped;
        EXPECT_EQ(result.linked, c.members);
        // The second case, with 3 members and 1000 messages, expects 3000. Widening before the
        // product keeps it in 64 bits.
        EXPECT_EQ(result.delivered, int64_t(c.members) * c.messages);
        EXPECT_EQ(result.duplicates, 0);
        EXPECT_EQ(result.gaps, 0);
    }
}

}   // namespace
