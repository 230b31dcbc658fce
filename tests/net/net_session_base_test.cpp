// The least network session: a host and a joiner meeting over the
// in-memory network through SESSION_BASE, messages between them through
// the global message registry, the event pump's handlers, and the forms
// of the online layer around them.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_event_domain_records.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_packer.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_record_type.h"
#include "engine/mp/net_relay_records.h"
#include "engine/net/net_mem_physical.h"
#include "engine/net/net_station_context.h"
#include "engine/online/gs_session_base.h"
#include "engine/online/mp_session_forms.h"

namespace {

// Host and joiner name this same id in Create and Join; it is what ties the two sessions together
// in each test.
constexpr uint64_t kSessionTestId = 0x5345535354455354ull;
// Both stations use one port and differ only in their address, see hostAddress and joinAddress.
constexpr uint16_t kSessionTestPort = 7777;
// The one wire id RECORDING_SESSION keeps for itself; any other, such as the 77 a test sends, is
// passed on to SESSION_BASE.
constexpr int32_t kSessionTestWireId = 0x4E505400;

// The static registers the type on the first call only. Host and joiner live in one process, so
// both send and recognise the message under the same global id.
int32_t SessionTestMessage()
{
    static const int32_t id = mpRegisterGlobalMessageType("session_test:Number", 0, &mpRecordType<EXEC_ID_REF>());
    return id;
}

// Records what the pump hands over.
class RECORDING_SESSION final : public SESSION_BASE {
public:
    // The 16 station bytes all hold the machine number, which makes the two stations differ. The
    // vector is a temporary: its pointer is valid only while the base constructor runs.
    RECORDING_SESSION(net::COMM_MGR& comm, uint8_t machine)
        : SESSION_BASE(comm, std::vector<uint8_t>(16, machine).data(), machine)
    {
    }
    void OnJoined(int32_t slot) override { joined = slot; }
    void OnClientJoined(int32_t slot) override { others.push_back(slot); }
    void OnClientLeft(int32_t slot, const dsSTRID&) override { left.push_back(slot); }
    void OnDisconnected(const dsSTRID& reason) override { ended = reason.GetStr(); }
    void OnMessage(int32_t originSlot, int32_t globalId, const dsDATA& payload, int32_t) override
    {
        // Noted before the branch below, so the list also holds the ids of messages that go on to
        // the base class. The interface test reads its last entry.
        globalIds.push_back(globalId);
        const EXEC_ID_REF* number = net::RelayRecordOf<EXEC_ID_REF>(payload);
        // Both checks are needed: another message may carry the same record type, and a payload
        // that holds no such record gives a null pointer.
        if (globalId == SessionTestMessage() && number)
            numbers.emplace_back(originSlot, int(number->execId));
        else
            SESSION_BASE::OnMessage(originSlot, globalId, payload, 0);
    }
    // A tool's own bytes under kSessionTestWireId; others go to the
    // dispatcher (none is attached here).
    bool OnWireMessage(int32_t originSlot, int32_t wireId, ds::BIT_STREAM& wire, uint32_t stamp) override
    {
        if (wireId != kSessionTestWireId)
            return SESSION_BASE::OnWireMessage(originSlot, wireId, wire, stamp);
        // The capacity counts bytes, the read counts bits. The payload is taken whole, so a
        // message sent without bytes gives an empty vector, skips the read and is still recorded.
        std::vector<uint8_t> bytes(wire.GetCapacity());
        // A failed read returns before anything is recorded, so wires holds complete payloads
        // only.
        if (!bytes.empty() && !wire.ReadBits(bytes.data(), uint32_t(bytes.size()) * 8))
            return false;
        wires.emplace_back(originSlot, bytes);
        return true;
    }

    // Slots start at 0, hence -1 until OnJoined has run; the tests wait for joined >= 0.
    int32_t joined = -1;
    std::vector<int32_t> others;
    std::vector<int32_t> left;
    // Empty while the session runs. The tests take a text here as the sign that OnDisconnected was
    // called.
    std::string ended;
    std::vector<std::pair<int32_t, int>> numbers;
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> wires;
    // Every global id OnMessage was given, in order of arrival, whether or not the number test
    // above took the message.
    std::vector<int32_t> globalIds;
};

// Two stations on one in-memory network, each with its session.
struct SESSION_PAIR {
    // Members are built in the order of their declaration: the addresses first, then the network,
    // its clock and the stations that use them. The sessions follow in the body because they need
    // the stations' COMM_MGR.
    explicit SESSION_PAIR(int lossPercent)
        : network(Settings(lossPercent), 1000), clock(network.InstallClock()),
          hostStation(network.CreateStation(hostAddress), hostAddress),
          joinStation(network.CreateStation(joinAddress), joinAddress)
    {
        host = std::make_unique<RECORDING_SESSION>(*hostStation.GetCommMgr(), 1);
        joiner = std::make_unique<RECORDING_SESSION>(*joinStation.GetCommMgr(), 2);
    }
    // Static because the constructor calls it while the network member is still to be built. The
    // seed is fixed, so the tests differ in their loss rate and not in their seed.
    static net::MEM_NETWORK_SETTINGS Settings(int lossPercent)
    {
        net::MEM_NETWORK_SETTINGS settings;
        settings.lossPercent = lossPercent;
        settings.seed = 7;
        return settings;
    }
    void Step()
    {
        // Time moves first, then each side updates its transport before its session, so a session
        // works on what its transport has just taken in. The host's whole turn comes before the
        // joiner's.
        network.Advance(stepMs);
        hostStation.GetCommMgr()->Update();
        host->Update();
        joinStation.GetCommMgr()->Update();
        joiner->Update();
    }
    // Steps until `done` holds; the steps taken (`limit` when it never did).
    template <typename DONE>
    int StepUntil(DONE done, int limit = 3000)
    {
        // The condition is asked before each step, so one that holds already costs none and gives
        // 0. A result below the limit proves that it held, which is why callers compare with the
        // same number they use as limit. With the default 3000 steps of 10 ms that is 30 seconds
        // of network time.
        for (int step = 0; step < limit; ++step) {
            if (done())
                return step;
            Step();
        }
        return limit;
    }

    // Milliseconds a frame lasts.
    uint32_t stepMs = 10;
    const net::IP_PORT hostAddress{0x7F000001u, kSessionTestPort};
    const net::IP_PORT joinAddress{0x7F000002u, kSessionTestPort};
    net::MEM_NETWORK network;
    std::unique_ptr<net::SCOPED_CLOCK> clock;
    net::STATION_CONTEXT hostStation;
    net::STATION_CONTEXT joinStation;
    // Declared last and therefore destroyed first, while the stations whose COMM_MGR the sessions
    // were given still exist.
    std::unique_ptr<RECORDING_SESSION> host;
    std::unique_ptr<RECORDING_SESSION> joiner;
};

dsDATA SessionTestNumber(int n)
{
    dsDATA value;
    // The id field takes 16 bits, so only numbers up to 65535 come back as they were sent; the
    // tests stay below 300.
    net::RelayMakeRecord<EXEC_ID_REF>(value)->execId = uint16_t(n);
    return value;
}

// Each side sends 300 numbers to all, and a sender gets its own messages too, so each session must
// end up with 600: 300 from slot 0 and 300 from slot 1.
TEST(SessionBase, AJoinerIsAdmittedAndTheirMessagesArriveOnceInOrderOverALossyLink)
{
    for (const int loss : {0, 20}) {
        SCOPED_TRACE(loss);
        SESSION_PAIR pair(loss);
        ASSERT_TRUE(pair.host->Create(kSessionTestId, -1));
        EXPECT_TRUE(pair.host->IsHostedHere());
        EXPECT_EQ(pair.host->GetLocalSlot(), 0);
        EXPECT_FALSE(pair.host->Create(kSessionTestId, -1)) << "a second start while the relay runs";
        ASSERT_TRUE(pair.joiner->Join(kSessionTestId, -1, net::NET_ADDRESS::FromIpPort(pair.hostAddress)));
        EXPECT_EQ(pair.joiner->GetLocalSlot(), -1) << "no slot before the host admits it";
        // Both ends are awaited: the joiner may know its slot before the host has reported the new
        // client, or the other way round.
        ASSERT_LT(pair.StepUntil([&] { return pair.joiner->joined >= 0 && !pair.host->others.empty(); }), 3000);
        EXPECT_EQ(pair.joiner->joined, 1);
        EXPECT_EQ(pair.joiner->GetLocalSlot(), 1);
        EXPECT_FALSE(pair.joiner->IsHostedHere());
        EXPECT_EQ(pair.host->others, std::vector<int32_t>{1});

        constexpr int kCount = 300;
        for (int n = 0; n < kCount; ++n) {
            ASSERT_TRUE(mpSessionSend(pair.joiner.get(), 0, SessionTestMessage(), SessionTestNumber(n)));
            ASSERT_TRUE(mpSessionSend(pair.host.get(), 0, SessionTestMessage(), SessionTestNumber(n)));
            // A step runs at n = 0, 25, 50 and so on up to 275, twelve in all. In between the
            // messages pile up, so that many of them have to share a frame and keep their order.
            if (n % 25 == 0)
                pair.Step();
        }
        // The result is not looked at here: if the wait runs out, the count below fails and shows
        // how many numbers arrived.
        pair.StepUntil([&] {
            return int(pair.host->numbers.size()) >= 2 * kCount && int(pair.joiner->numbers.size()) >= 2 * kCount;
        });
        for (RECORDING_SESSION* session : {pair.host.get(), pair.joiner.get()}) {
            // The number expected next from each slot. After 0, 1 a 3 is wrong because 2 was due,
            // and 4 is expected from then on, so one gap counts once. A repeated 1 counts as wrong
            // in the same way.
            int next[2] = {0, 0};
            int wrong = 0;
            for (const auto& [slot, n] : session->numbers) {
                // Has to stop the test, not just report, since the slot indexes the two-element
                // array below.
                ASSERT_TRUE(slot == 0 || slot == 1);
                wrong += n != next[slot] ? 1 : 0;
                next[slot] = n + 1;
            }
            EXPECT_EQ(int(session->numbers.size()), 2 * kCount);
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST(SessionBase, AToolsWireBytesArriveUnderTheirIdAndOthersGoToTheDispatcher)
{
    SESSION_PAIR pair(20);
    // The relay comes with Create or Join; before that a send is refused and not kept for later.
    EXPECT_FALSE(pair.host->SendWire(1u, kSessionTestWireId, nullptr, 0)) << "no relay yet";
    ASSERT_TRUE(pair.host->Create(kSessionTestId, -1));
    ASSERT_TRUE(pair.joiner->Join(kSessionTestId, -1, net::NET_ADDRESS::FromIpPort(pair.hostAddress)));
    ASSERT_LT(pair.StepUntil([&] { return pair.joiner->joined >= 0 && !pair.host->others.empty(); }), 3000);
    const std::vector<uint8_t> bytes = {2, 0xF4, 0x01};
    // The first argument is a mask with one bit for each slot: bit 0 addresses the host, bit 1 the
    // joiner.
    ASSERT_TRUE(pair.joiner->SendWire(1u << 0, kSessionTestWireId, bytes.data(), uint32_t(bytes.size())));
    // A null pointer with length 0 is a valid message: it must arrive and be recorded with an
    // empty payload.
    ASSERT_TRUE(pair.host->SendWire(1u << 1, kSessionTestWireId, nullptr, 0));
    const std::vector<uint8_t> huge(2000, 7);
    EXPECT_FALSE(pair.joiner->SendWire(1u << 0, kSessionTestWireId, huge.data(), uint32_t(huge.size())))
        << "over what one message carries";
    // An id of no tool reaches the dispatcher, which is not attached here.
    ASSERT_TRUE(pair.joiner->SendWire(1u << 0, 77, bytes.data(), uint32_t(bytes.size())));
    // Read after the send but before any step, so the host cannot have counted the message with id
    // 77 yet.
    const uint32_t dropped = pair.host->GetDroppedMessages();
    ASSERT_LT(pair.StepUntil([&] {
        return !pair.host->wires.empty() && !pair.joiner->wires.empty() && pair.host->GetDroppedMessages() > dropped;
    }),
              3000);
    ASSERT_EQ(pair.host->wires.size(), 1u);
    EXPECT_EQ(pair.host->wires[0].first, 1);
    EXPECT_EQ(pair.host->wires[0].second, bytes);
    ASSERT_EQ(pair.joiner->wires.size(), 1u);
    EXPECT_EQ(pair.joiner->wires[0].first, 0);
    EXPECT_TRUE(pair.joiner->wires[0].second.empty());
    // Exactly one more: the message with id 77 is counted once despite the lossy link, and the
    // tool's own message is not counted.
    EXPECT_EQ(pair.host->GetDroppedMessages(), dropped + 1);
}

// (sender, record) of each message a late interface's handler got.
std::vector<std::pair<int32_t, std::string>> gSessionLateLog;

// One handler serves both machines and does not log who received. The sender is enough to tell the
// messages apart, because each side sends only to the other.
class SESSION_LATE_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE&, int32_t sender, const mpPAYLOAD& payload, uint32_t) override
    {
        gSessionLateLog.emplace_back(sender, std::string(payload.record.begin(), payload.record.end()));
    }
};
// The interfaces register a pointer to this object, so it has static storage and outlives those
// the tests build on the stack.
SESSION_LATE_HANDLER gSessionLateHandler;

// An interface a class builds when it loads, after the machines attached.
class SESSION_LATE_IFACE final : public mpSTATIC_SYNC_INTERFACE {
public:
    using mpSTATIC_SYNC_INTERFACE::mpSTATIC_SYNC_INTERFACE;
    // The interface's name and this text together form the global message's name, here
    // tstSESSION_LATE:PING/0.
    void RegisterMessages() override { RegisterMessage(0, 2, &gSessionLateHandler, 1, "PING"); }
};

TEST(SessionBase, EachInterfaceMessageTravelsUnderItsOwnRelayTypeNumberedAlikeOnBothMachines)
{
    // Machines outlive the sessions their dispatchers attach to.
    mpMACHINE hostMachine;
    mpMACHINE joinMachine;
    SESSION_PAIR pair(20);
    hostMachine.GetDispatcher().AttachSession(pair.host.get());
    // Taken between the two attachments: the first may add relay types for the messages known so
    // far, the second must find them all there.
    const int32_t relayTypes = net::GetMessageTypeCount();
    joinMachine.GetDispatcher().AttachSession(pair.joiner.get());
    EXPECT_EQ(net::GetMessageTypeCount(), relayTypes) << "the second machine's messages have their types already";
    // Each (message, variant) of the dispatchers names one global message,
    // the same for both.
    const mpDISPATCHER& hostDispatcher = hostMachine.GetDispatcher();
    ASSERT_EQ(hostDispatcher.GetEntryCount(), joinMachine.GetDispatcher().GetEntryCount());
    // Equal counts are not enough. The same index must name the same message on both machines.
    for (int32_t i = 0; i < hostDispatcher.GetEntryCount(); ++i) {
        const mpDISPATCH_ENTRY* entry = hostDispatcher.GetEntry(i);
        EXPECT_EQ(joinMachine.GetDispatcher().GetEntry(i)->name, entry->name);
    }
    ASSERT_TRUE(pair.host->Create(kSessionTestId, -1));
    ASSERT_TRUE(pair.joiner->Join(kSessionTestId, -1, net::NET_ADDRESS::FromIpPort(pair.hostAddress)));
    ASSERT_LT(pair.StepUntil([&] { return pair.joiner->joined >= 0 && !pair.host->others.empty(); }), 3000);

    // The log is global, so entries from an earlier test in this process would count towards the
    // four awaited below.
    gSessionLateLog.clear();
    SESSION_LATE_IFACE late("tstSESSION_LATE");
    // Asking for the id registers the interface with the machines attached already; the checks
    // that follow depend on this call.
    const int32_t id = late.GetId();
    ASSERT_GE(id, 0);
    ASSERT_EQ(joinMachine.GetDispatcher().GetInterface(id), &late);
    EXPECT_EQ(net::GetMessageTypeCount(), relayTypes + 1) << "one relay type for the late message";
    {
        // The scope makes this machine the current one, so the records leave through its session.
        // Each side has its own block, so that the first scope has ended before the second begins.
        mpMACHINE_SCOPE scope(hostMachine);
        for (const char* text : {"a", "b", "c"})
            mpSendInterfaceRecord(mpClientBit(1), mpTARGET{id, nullptr}, 0, text, 1);
    }
    {
        mpMACHINE_SCOPE scope(joinMachine);
        mpSendInterfaceRecord(mpClientBit(0), mpTARGET{id, nullptr}, 0, "z", 1);
    }
    // Three records from the host and one from the joiner.
    ASSERT_LT(pair.StepUntil([&] { return gSessionLateLog.size() >= 4; }), 3000);
    std::vector<std::pair<int32_t, std::string>> fromHost;
    std::vector<std::pair<int32_t, std::string>> fromJoiner;
    // Only the order within one sender is promised, so the log is split by sender before it is
    // compared.
    for (const auto& item : gSessionLateLog)
        (item.first == 0 ? fromHost : fromJoiner).push_back(item);
    EXPECT_EQ(fromHost, (std::vector<std::pair<int32_t, std::string>>{{0, "a"}, {0, "b"}, {0, "c"}}));
    EXPECT_EQ(fromJoiner, (std::vector<std::pair<int32_t, std::string>>{{1, "z"}}));
    // Under the late message's own global message, not the carrier.
    for (RECORDING_SESSION* session : {pair.host.get(), pair.joiner.get()}) {
        ASSERT_FALSE(session->globalIds.empty());
        const mpGLOBAL_MESSAGE* message = mpGetGlobalMessage(session->globalIds.back());
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->name, dsSTRING("tstSESSION_LATE:PING/0"));
        EXPECT_EQ(net::GetMessageType(message->relayId)->name, dsSTRING("tstSESSION_LATE:PING/0"));
        EXPECT_EQ(session->GetDroppedMessages(), 0u);
    }
}

// Built after its machine attached, with one message more than the
// interface above: its last message's relay type is new in this process
// whatever ran before.
class SESSION_FRAME_LATE_IFACE final : public mpSTATIC_SYNC_INTERFACE {
public:
    using mpSTATIC_SYNC_INTERFACE::mpSTATIC_SYNC_INTERFACE;
    // Building the object does not call this; it runs when a dispatcher takes the interface in.
    void RegisterMessages() override
    {
        RegisterMessage(0, 2, &gSessionLateHandler, 1, "PING");
        RegisterMessage(1, 2, &gSessionLateHandler, 1, "PONG");
    }
};

TEST(SessionBase, AnInterfaceBuiltHereHasItsRelayTypesBeforeTheNextFrameReadsDatagrams)
{
    // Another process may send this interface's messages before anything
    // here asks its id: the frame registers it before reading datagrams,
    // or the relay would skip them as of a type not known here.
    mpMACHINE machine;
    // No host is created here. The joiner's own frames must do the registering, without a link or
    // a message from outside.
    SESSION_PAIR pair(0);
    machine.GetDispatcher().AttachSession(pair.joiner.get());
    ASSERT_TRUE(pair.joiner->Join(kSessionTestId, -1, net::NET_ADDRESS::FromIpPort(pair.hostAddress)));
    pair.Step();
    // Counted after one step, so that whatever was pending before is registered and the growth
    // below comes from the new interface.
    const int32_t relayTypes = net::GetMessageTypeCount();
    SESSION_FRAME_LATE_IFACE late("tstSESSION_FRAME_LATE");
    EXPECT_EQ(net::GetMessageTypeCount(), relayTypes) << "building it registers nothing yet";
    EXPECT_FALSE(machine.GetDispatcher().HoldsInterface(&late));
    pair.Step();
    EXPECT_TRUE(machine.GetDispatcher().HoldsInterface(&late));
    const int32_t after = net::GetMessageTypeCount();
    ASSERT_GT(after, relayTypes);
    // Types are numbered in the order they are added, so the last index belongs to the interface's
    // second message.
    EXPECT_EQ(net::GetMessageType(after - 1)->name, dsSTRING("tstSESSION_FRAME_LATE:PONG/0"));
    pair.Step();
    EXPECT_EQ(net::GetMessageTypeCount(), after) << "nothing more once nothing is pending";
}

TEST(SessionBase, TheHostsDepartureEndsTheJoinersSessionWithoutMigration)
{
    SESSION_PAIR pair(0);
    ASSERT_TRUE(pair.host->Create(kSessionTestId, -1));
    ASSERT_TRUE(pair.joiner->Join(kSessionTestId, -1, net::NET_ADDRESS::FromIpPort(pair.hostAddress)));
    ASSERT_LT(pair.StepUntil([&] { return pair.joiner->joined >= 0; }), 3000);
    // Without migration the joiner cannot carry the session on, so losing the host has to end it.
    pair.joiner->SetHostMigration(false);
    pair.host->End();
    EXPECT_FALSE(pair.host->HasRelay());
    EXPECT_FALSE(mpSessionSend(pair.host.get(), 0, SessionTestMessage(), SessionTestNumber(1)))
        << "a session without relay sends nothing";
    // The limit is raised to 6000 steps of 10 ms, one minute of network time, and is given twice
    // because StepUntil returns it on failure.
    ASSERT_LT(pair.StepUntil([&] { return !pair.joiner->ended.empty(); }, 6000), 6000);
    // Passes for a session that gave up its relay as well as for one whose relay has stopped;
    // HasRelay comes first because GetRelay is used only when there is one.
    EXPECT_FALSE(pair.joiner->HasRelay() && pair.joiner->GetRelay()->IsRunning());
}

TEST(SessionBase, OnlyTheHostExcommunicatesAndOnlyAJoinedSlotOtherThanItsOwn)
{
    SESSION_PAIR pair(0);
    ASSERT_TRUE(pair.host->Create(kSessionTestId, -1));
    ASSERT_TRUE(pair.joiner->Join(kSessionTestId, -1, net::NET_ADDRESS::FromIpPort(pair.hostAddress)));
    ASSERT_LT(pair.StepUntil([&] { return pair.joiner->joined >= 0 && !pair.host->others.empty(); }), 3000);
    const dsSTRID reason("BY_SERVER_HELPER");
    EXPECT_FALSE(pair.joiner->Excommunicate(0, reason)) << "a client is no host";
    EXPECT_FALSE(pair.host->Excommunicate(0, reason)) << "the host's own slot";
    EXPECT_FALSE(pair.host->Excommunicate(5, reason)) << "a slot nobody holds";
    // With -1 no single slot is named and the joiner in slot 1 is put out. It comes last because
    // the refusals above need the joiner still in the session.
    EXPECT_TRUE(pair.host->Excommunicate(-1, reason));
    ASSERT_LT(pair.StepUntil([&] { return !pair.joiner->ended.empty(); }), 3000);
    EXPECT_EQ(pair.host->left, std::vector<int32_t>{1});
}

TEST(SessionForms, GlobalIdsArePositionalAndNameTheirRelayType)
{
    const int32_t before = mpGlobalMessageCount();
    const int32_t first = mpRegisterGlobalMessageType("session_forms:A", 0, &mpRecordType<EXEC_ID_REF>());
    const int32_t second = mpRegisterGlobalMessageType("session_forms:B", 2, &mpRecordType<EXEC_ID_REF>());
    // A new id equals the number of messages registered before it, so the order of registration
    // decides the ids.
    EXPECT_EQ(first, before);
    EXPECT_EQ(second, before + 1);
    EXPECT_EQ(mpRegisterGlobalMessageType(nullptr, 0, &mpRecordType<EXEC_ID_REF>()), -1);
    ASSERT_NE(mpGetGlobalMessage(second), nullptr);
    EXPECT_EQ(mpGetGlobalMessage(second)->name, dsSTRING("session_forms:B"));
    const net::MESSAGE_TYPE* type = net::GetMessageType(mpGetGlobalMessage(second)->relayId);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->kind, 2);
    EXPECT_EQ(mpFindGlobalIdOfRelayMessage(mpGetGlobalMessage(first)->relayId), first);
    EXPECT_EQ(mpFindGlobalIdOfRelayMessage(-5), -1);
    EXPECT_EQ(mpGetGlobalMessage(-1), nullptr);
    // The count is one past the last valid id, and both ends of the range answer with null.
    EXPECT_EQ(mpGetGlobalMessage(mpGlobalMessageCount()), nullptr);
    EXPECT_FALSE(mpSessionSend(nullptr, 0, first, SessionTestNumber(0)));
}

TEST(SessionForms, TheLocalClientIndexIsTheCurrentSessionsSlotElseZero)
{
    // Without a session the answer is 0, which is also the host's slot. The joiner is used below
    // because its slot 1 cannot be confused with that fallback.
    EXPECT_EQ(mpLocalClientIndex(), 0);
    SESSION_PAIR pair(0);
    ASSERT_TRUE(pair.host->Create(kSessionTestId, -1));
    ASSERT_TRUE(pair.joiner->Join(kSessionTestId, -1, net::NET_ADDRESS::FromIpPort(pair.hostAddress)));
    ASSERT_LT(pair.StepUntil([&] { return pair.joiner->joined >= 0; }), 3000);
    mpSetCurrentSession(pair.joiner.get());
    EXPECT_EQ(mpLocalClientIndex(), 1);
    // Destroying the session must also clear it as the current one, or the calls below would work
    // on a dead object.
    pair.joiner.reset();
    EXPECT_EQ(mpGetCurrentSession(), nullptr) << "a session that ends is no longer current";
    EXPECT_EQ(mpLocalClientIndex(), 0);
}

TEST(SessionForms, TheCompatibilityValueMixesNameBuildAndStatisticsSignature)
{
    const char* name = "Drovanet";
    // The expected value is built by hand: zlib's CRC-32 of the name without its ending zero,
    // combined by exclusive or with the build number and the signature.
    const uint32_t crc = uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(name), uInt(std::strlen(name))));
    const uint32_t signature = mp::PACKER_REGISTRY::Instance().GetStatisticsSignature();
    EXPECT_EQ(uint32_t(mpCompatibilityValue(name, 107705)), crc ^ 107705u ^ signature);
    // The two builds differ in their lowest two bits, 01 against 10, so the results differ by an
    // exclusive or of 3.
    EXPECT_NE(mpCompatibilityValue(name, 107705), mpCompatibilityValue(name, 107706));
    EXPECT_NE(mpCompatibilityValue(name, 107705), mpCompatibilityValue("Other", 107705));
    // A null name adds nothing, which leaves the build number and the signature.
    EXPECT_EQ(uint32_t(mpCompatibilityValue(nullptr, 5)), 5u ^ signature);
}

}   // namespace

namespace {

TEST(SessionBase, AFrameWithoutATransportUpdateBeforeItEndsWhileAJoinIsPending)
{
    // Each side runs a session update before every transport update as
    // well as after it, the first right after starting: before the
    // transport's first tick no connection has an allowance, and the
    // joiner's link to the host that is not up yet was served again and
    // again, for ever.
    SESSION_PAIR pair(0);
    ASSERT_TRUE(pair.host->Create(kSessionTestId, -1));
    ASSERT_TRUE(pair.joiner->Join(kSessionTestId, -1, net::NET_ADDRESS::FromIpPort(pair.hostAddress)));
    // The condition itself updates both sessions, and StepUntil asks it before each step, so the
    // sessions run once before any transport update. An Update that never returned would hang the
    // test here, not fail it.
    const int steps = pair.StepUntil([&] {
        pair.host->Update();
        pair.joiner->Update();
        return pair.joiner->joined >= 0 && !pair.host->others.empty();
    });
    EXPECT_LT(steps, 3000);
    EXPECT_EQ(pair.joiner->joined, 1);
}

TEST(SessionBase, AnIdleSessionKeepsItsHostForAMinute)
{
    SESSION_PAIR pair(20);
    ASSERT_TRUE(pair.host->Create(kSessionTestId, -1));
    ASSERT_TRUE(pair.joiner->Join(kSessionTestId, -1, net::NET_ADDRESS::FromIpPort(pair.hostAddress)));
    ASSERT_LT(pair.StepUntil([&] { return pair.joiner->joined >= 0; }), 3000);
    pair.host->SetHostMigration(true);
    pair.joiner->SetHostMigration(true);
    // 6000 steps of 10 ms make the minute. Migration is allowed on both sides, so a host wrongly
    // taken for lost would show in the checks below.
    for (int step = 0; step < 6000; ++step)
        pair.Step();
    EXPECT_FALSE(pair.joiner->GetRelay()->IsMigrating());
    EXPECT_EQ(pair.joiner->GetRelay()->GetHostSlot(), 0);
    EXPECT_TRUE(pair.joiner->left.empty());
}

}   // namespace

namespace {

// Message ids as a packer with statistics may write them: "EndMessage", by
// far the most frequent, in no bits at all (it only ever ends a datagram),
// every other id in 32. An idle relay's datagram is then empty.
class SESSION_TEST_END_PACKER final : public mp::PACKER_TPL<net::MESSAGE_ID> {
public:
    void GetFactoryId(dsSTRID& out) const override { out = dsSTRID("session_test::END_IN_NO_BITS"); }
    float GetRating() const override { return 1.0f; }
    void Pack(ds::BIT_STREAM& stream, const net::MESSAGE_ID& value) override
    {
        // Works only because the end id comes last in a datagram: nothing may follow it, since no
        // bits mark its place.
        if (value.id != net::RELAY_END_MESSAGE)
            stream.Write(uint32_t(value.id), 32);
    }
    bool Unpack(ds::BIT_STREAM& stream, net::MESSAGE_ID& out) override
    {
        // Capacity is in bytes, the position in bits. A datagram of 4 bytes has 32 bits left at
        // first, which is one id; after that 0 are left, which reads as the end. Padding of up to
        // 7 bits in the last byte is also below 32.
        const uint64_t bitsLeft = uint64_t(stream.GetCapacity()) * 8u - stream.GetBitPos();
        if (bitsLeft < 32) {
            out = net::MESSAGE_ID(net::RELAY_END_MESSAGE);
            return true;
        }
        uint32_t id = 0;
        if (!stream.Read(id, 32))
            return false;
        out = net::MESSAGE_ID(int32_t(id));
        return true;
    }
};

TEST(SessionBase, AnIdleSessionWhoseDatagramsCarryNoBitsKeepsItsHostForAMinute)
{
    const dsSTRID key = mp::PackerKey("relayMessageId", "net_relay");
    // The plain pointer is kept to compare with what the registry finds later; the shared pointer
    // made at the registration owns the object.
    auto* packer = new SESSION_TEST_END_PACKER();
    packer->SetName(key);
    packer->Activate();
    mp::PACKER_REGISTRY::Instance().RegisterPacker(key, dsSHARED_PTR<mp::PACKER>(packer));
    // If the key still leads to another packer, the datagrams would carry bits for the end id and
    // the test would not show what it is meant to.
    if (mp::PACKER_REGISTRY::Instance().FindPacker(key) != packer)
        GTEST_SKIP() << "the relay's id key was resolved before this test (ctest runs it alone)";
    net::NET_STREAM end(-1);
    mp::PACKER_REGISTRY::Pack<net::MESSAGE_ID>(key, end, net::MESSAGE_ID(net::RELAY_END_MESSAGE));
    // Proves that the packer is really the one in use and that the end id alone leaves the stream
    // empty.
    ASSERT_EQ(end.GetBitPos(), 0u);

    SESSION_PAIR pair(20);
    ASSERT_TRUE(pair.host->Create(kSessionTestId, -1));
    ASSERT_TRUE(pair.joiner->Join(kSessionTestId, -1, net::NET_ADDRESS::FromIpPort(pair.hostAddress)));
    ASSERT_LT(pair.StepUntil([&] { return pair.joiner->joined >= 0 && !pair.host->others.empty(); }), 3000);
    pair.host->SetHostMigration(true);
    pair.joiner->SetHostMigration(true);
    // Slow frames, as a game drawing in software runs them: the links'
    // rate reports stop, and nothing but the relay's empty datagrams and
    // the keep-alives travel.
    pair.stepMs = 250;
    // The longest silence each side has noted about the other. The maximum is kept because a quiet
    // time falls back when something arrives, so its value at the end would not show an earlier
    // gap.
    int32_t loudest[2] = {0, 0};
    // 240 steps of 250 ms are again one minute.
    for (int step = 0; step < 240; ++step) {
        pair.Step();
        loudest[0] = std::max(loudest[0], pair.host->GetRelay()->GetSlotQuietTime(1));
        loudest[1] = std::max(loudest[1], pair.joiner->GetRelay()->GetSlotQuietTime(0));
    }
    // The links' keep-alives go every half second; a fifth of them is lost.
    EXPECT_LT(loudest[0], 5000);
    // In 5000 ms about ten keep-alives are sent. With a fifth lost, all ten go missing with a
    // chance of 0.2 to the tenth power, about one in ten million.
    EXPECT_LT(loudest[1], 5000);
    EXPECT_FALSE(pair.joiner->GetRelay()->IsMigrating());
    EXPECT_EQ(pair.joiner->GetRelay()->GetHostSlot(), 0);
    // The host must not have marked the joiner as timed out, even if it has not removed it.
    EXPECT_FALSE(pair.host->GetRelay()->GetClient(1)->flags & net::RELAY_CLIENT_TIMED_OUT);
    EXPECT_TRUE(pair.joiner->left.empty());
    EXPECT_TRUE(pair.host->left.empty());
}

}   // namespace
