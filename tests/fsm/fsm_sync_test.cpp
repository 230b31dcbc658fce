/*
 * Drives a host machine and a client machine built from one description and checks that the client
 * follows by records alone. The host's listener map hands its change records to a catcher; Deliver
 * writes each one to bits, reads it back against the client and runs the client's apply handler.
 * Update records are collected from the host on request and take the same way through bits. Nested
 * containers and machines wrap a child's record on the way up and unwrap it on the way down, so
 * both sides must agree on state order and counts. The trace shows which probe a record reached.
 */
#include "engine/fsm/fsm_sync.h"

#include "engine/fsm/fsm_container.h"
#include "engine/fsm/fsm_event_ids.h"
#include "tests/fsm/fsm_machine_test_support.h"

namespace {

using namespace fsm_test;

// Probes in containers three deep, and a holder with a nested machine.
const char* const kDeep = R"(m { states {
    UNDEF { type = "probe"; tag = "U"; links = [ { type = "inst"; state = "~ANY~" } ] }
    top { type = "container"; links = [ { type = "inst"; state = "~ANY~" } ]
        states {
            x { type = "probe"; tag = "x" }
            mid { type = "container"; states {
                y { type = "probe"; tag = "y" }
                z { type = "probe"; tag = "z" }
                low { type = "container"; states {
                    v { type = "probe"; tag = "v" }
                    leaf { type = "probe"; tag = "leaf" } } } } } } }
    h { type = "fsm_holder"; links = [ { type = "inst"; state = "~ANY~" } ]
        states { p { type = "probe"; tag = "p" }  q { type = "probe"; tag = "q" } }
        descFsm { states {
            UNDEF { type = "probe"; tag = "nU"; links = [ { type = "inst"; state = "~ANY~" } ] }
            n { type = "probe"; tag = "n"; links = [ { type = "inst"; state = "~ANY~" } ] } } } }
    b { type = "probe"; tag = "b"; links = [ { type = "inst"; state = "~ANY~" } ] }
} })";

// Holds the two machines and the catcher. Only the host is told that the server has started; the
// client changes through applied records or through a test that moves it directly.
class SyncTest : public MachineFixture {
protected:
    void SetUp() override
    {
        MachineFixture::SetUp();
        m_host = Desc(kDeep).Instantiate();
        m_client = Desc(kDeep).Instantiate();
        ASSERT_TRUE(m_host && m_client);
        // Listening starts before the host gets its first event, so no record of it can be missed.
        m_catcher.Listen(*m_host->GetListenerMap());
        m_host->HandleEventId(fsmGetResetEventId());
        m_client->HandleEventId(fsmGetResetEventId());
        m_host->HandleEventId(fsmGetServerStartEventId());
    }
    void TearDown() override
    {
        // The machines come from descriptions and a factory of the base fixture, so they are let
        // go before its teardown.
        m_host.Reset();
        m_client.Reset();
        MachineFixture::TearDown();
    }

    // Every record the host gave away since the last call, written, read by
    // the client and applied to it.
    void Deliver()
    {
        for (const auto& record : m_catcher.records) {
            // The client is the reader, because the width of an index in the bits depends on the
            // state count of the machine that reads it. The copy stays owned here, and the handler
            // sees it only for the length of the call.
            std::unique_ptr<fsmSYNC_RECORD> copy = RoundTrip(*record, *m_client);
            m_client->RunEventHandlers(fsmGetChangeApplyEventId(), copy.get());
        }
        // Without this the next delivery would apply the old records a second time.
        m_catcher.records.clear();
    }

    // Null for a state that is not a container.
    static fsmCONTAINER* Box(fsmSTATE* state) { return dynamic_cast<fsmCONTAINER*>(state); }
    static PROBE* Leaf(fsmMACHINE& machine)
    {
        // Indices follow the order in the text: state 1 is "top", its child 1 "mid" after x, child
        // 2 of that "low" after y and z, and child 1 of "low" the leaf after v.
        fsmCONTAINER* low = Box(Box(Box(machine.GetState(1))->GetChild(1))->GetChild(2));
        return dynamic_cast<PROBE*>(low->GetChild(1));
    }
    // "h" is the third state. The cast is to a reference, so a wrong state throws instead of
    // giving null.
    static fsmHOLDER& Holder(fsmMACHINE& machine) { return dynamic_cast<fsmHOLDER&>(*machine.GetState(2)); }
    static TRACE Applied()
    {
        TRACE applied;
        // Keeps the three kinds of lines a probe writes when a record reaches it and drops the
        // rest, so switches of state do not disturb the comparisons.
        for (const std::string& line : Trace())
            if (line.rfind("apply", 0) == 0 || line.rfind("offline", 0) == 0 || line.rfind("sync_update", 0) == 0)
                applied.push_back(line);
        return applied;
    }

    dsSHARED_PTR<fsmMACHINE> m_host;
    dsSHARED_PTR<fsmMACHINE> m_client;
    NOTICE_CATCHER m_catcher;
};

TEST_F(SyncTest, ASecondMachineFollowsTheHostsChangeRecords)
{
    Enter(*m_host, {dsSTRID("b")});
    Enter(*m_host, {dsSTRID("top")});
    // One record for each switch, delivered in that order: the client passes through "b" and ends
    // in "top".
    ASSERT_EQ(m_catcher.records.size(), 2u);
    Deliver();
    EXPECT_EQ(Current(*m_client), "top");

    // A change with the state's own record: the client's state gets it.
    Enter(*m_host, {dsSTRID("b")});
    Probe(*m_host, "b")->Raise(9);
    Trace().clear();
    Deliver();
    EXPECT_EQ(Current(*m_client), "b");
    EXPECT_EQ(m_client->GetCounter(), m_host->GetCounter());
    EXPECT_EQ(Applied(), (TRACE{"apply 9 b"}));

    // While the client's current state takes care of switches itself, the
    // record goes to the named state without a switch.
    Probe(*m_client, "b")->defers = true;
    // Two records wait for Deliver: the switch, which has no payload and leaves no line, and the
    // raised value, which "U" gets while the client stays in "b".
    Enter(*m_host, {dsSTRID("UNDEF")});
    Probe(*m_host, "UNDEF")->Raise(4);
    Trace().clear();
    Deliver();
    EXPECT_EQ(Current(*m_client), "b");
    EXPECT_EQ(Applied(), (TRACE{"offline 4 U"}));
}

TEST_F(SyncTest, GoalDrivenClientsTakeChangesAsGoals)
{
    dsSHARED_PTR<fsmMACHINE> client = Desc(R"(m { isSelfSyncHack = true; states {
        a { type = "probe"; tag = "a"; links = [ { type = "wait"; state = "~ANY~" } ] }
        b { type = "probe"; tag = "b"; links = [ { type = "inst"; state = "~ANY~" } ] } } })")
                                          .Instantiate();
    client->GoToState(0);
    // An unfinished probe holds the "wait" link back, so a goal can be seen before it is reached.
    Probe(*client, "a")->finished = false;
    // Built by hand instead of by a host: state 1 of 2 is "b". The record sets a goal and makes no
    // switch, and the client gets there once "a" has finished and the machine is updated.
    fsmSYNC_CHANGE_REC record;
    record.stateIndex = 1;
    record.stateCount = 2;
    record.counter = 5;
    client->RunEventHandlers(fsmGetChangeApplyEventId(), &record);
    EXPECT_EQ(Current(*client), "a");
    EXPECT_EQ(client->GetTopGoal(), 1);
    Probe(*client, "a")->finished = true;
    client->Update(0.1f);
    EXPECT_EQ(Current(*client), "b");
}

TEST_F(SyncTest, AChangeThreeLevelsDeepIsWrappedThreeTimesAndReachesExactlyThatChild)
{
    Enter(*m_host, {dsSTRID("top")});
    Enter(*m_client, {dsSTRID("top")});
    // The client was moved directly, so the host's own switch must not be delivered as well. This
    // leaves the raised value as the one record.
    m_catcher.records.clear();
    Leaf(*m_host)->Raise(5);
    ASSERT_EQ(m_catcher.records.size(), 1u);

    const auto& machineRecord = dynamic_cast<const fsmSYNC_CHANGE_REC&>(*m_catcher.records[0]);
    EXPECT_EQ(machineRecord.stateIndex, 1);
    const fsmSYNC_RECORD* record = machineRecord.payload.get();
    std::vector<int> indices;
    // Peels off one container at a time until the cast fails, which happens at the probe's own
    // record. The indices come out from the outside in: "mid", "low", "leaf".
    while (const auto* wrapper = dynamic_cast<const fsmCONTAINER_CHANGE_REC*>(record)) {
        indices.push_back(wrapper->index);
        record = wrapper->child.get();
    }
    EXPECT_EQ(indices, (std::vector<int>{1, 2, 1}));
    ASSERT_NE(dynamic_cast<const VALUE_REC*>(record), nullptr);
    EXPECT_EQ(static_cast<const VALUE_REC*>(record)->value, 5);

    Trace().clear();
    Deliver();
    EXPECT_EQ(Applied(), (TRACE{"apply 5 leaf"}));
}

TEST_F(SyncTest, TheNestedMachineOfAHolderFollowsThroughTheOuterMachine)
{
    Enter(*m_host, {dsSTRID("h")});
    Deliver();
    EXPECT_EQ(Current(*m_client), "h");
    fsmMACHINE& hostNested = *Holder(*m_host).GetMachine();
    fsmMACHINE& clientNested = *Holder(*m_client).GetMachine();
    EXPECT_EQ(Current(clientNested), "UNDEF");

    // The nested machine has to be told about the server itself before its own switches are
    // reported.
    hostNested.HandleEventId(fsmGetServerStartEventId());
    Enter(hostNested, {dsSTRID("n")});
    ASSERT_EQ(m_catcher.records.size(), 1u);
    const auto& outer = dynamic_cast<const fsmSYNC_CHANGE_REC&>(*m_catcher.records[0]);
    EXPECT_EQ(outer.stateIndex, 2);
    const auto* holderRecord = dynamic_cast<const fsmHOLDER_CHANGE_REC*>(outer.payload.get());
    ASSERT_NE(holderRecord, nullptr);
    // Tells a record of the nested machine from one of the holder's children, which travel in the
    // same record type.
    EXPECT_TRUE(holderRecord->fromMachine);
    Deliver();
    EXPECT_EQ(Current(clientNested), "n");

    // A child of the holder.
    Trace().clear();
    dynamic_cast<PROBE*>(Holder(*m_host).GetChild(1))->Raise(3);
    Deliver();
    EXPECT_EQ(Applied(), (TRACE{"apply 3 q"}));

    // A holder without a parent hands its records to its machine's listeners.
    fsmHOLDER alone;
    alone.InitFromDesc(static_cast<const fsmSTATE_DESC*>(Holder(*m_host).GetDescription()), m_factory.get());
    NOTICE_CATCHER catcher;
    catcher.Listen(*alone.GetListenerMap());
    dynamic_cast<PROBE*>(alone.GetChild(0))->Raise(1);
    ASSERT_EQ(catcher.records.size(), 1u);
    EXPECT_NE(dynamic_cast<const fsmHOLDER_CHANGE_REC*>(catcher.records[0].get()), nullptr);
}

TEST_F(SyncTest, UpdateRecordsKeepWriterAndReaderInStep)
{
    Enter(*m_host, {dsSTRID("h")});
    Deliver();
    // Both nested machines are put into "n" directly, because an update only fits a machine in the
    // same state.
    Enter(*Holder(*m_host).GetMachine(), {dsSTRID("n")});
    Enter(*Holder(*m_client).GetMachine(), {dsSTRID("n")});
    // p has nothing to tell; q and the nested machine's n have.
    dynamic_cast<PROBE*>(Holder(*m_host).GetChild(1))->updateValue = 7;
    Probe(*Holder(*m_host).GetMachine(), "n")->updateValue = 3;

    std::unique_ptr<fsmSYNC_RECORD> update = fsmCollectUpdate(*m_host);
    ASSERT_NE(update, nullptr);
    // The last argument picks the update record instead of the change record as the one to read
    // into.
    std::unique_ptr<fsmSYNC_RECORD> copy = RoundTrip(*update, *m_client, false);
    Trace().clear();
    m_client->RunEventHandlers(fsmGetSyncUpdateEventId(), copy.get());
    // p's place holds a fresh record, so q's value reaches q.
    EXPECT_EQ(Applied(), (TRACE{"sync_update 3 n", "sync_update 0 p", "sync_update 7 q"}));

    // A machine whose current state has nothing: a record of no state.
    Enter(*m_host, {dsSTRID("UNDEF")});
    update = fsmCollectUpdate(*m_host);
    const auto& none = dynamic_cast<const fsmSYNC_STATE_REC&>(*update);
    EXPECT_EQ(none.payload, nullptr);
    copy = RoundTrip(*update, *m_client, false);
    EXPECT_EQ(dynamic_cast<const fsmSYNC_STATE_REC&>(*copy).stateIndex, -1);
}

TEST_F(SyncTest, RecordsNamingMissingStatesAreDropped)
{
    Enter(*m_client, {dsSTRID("top")});
    fsmCONTAINER& top = *Box(m_client->GetState(1));

    // Applied directly: a child index beyond the children.
    for (const int index : {2, 7, -1}) {
        fsmCONTAINER_CHANGE_REC record;
        record.index = index;
        record.count = 9;
        record.child = std::make_unique<VALUE_REC>(1);
        Trace().clear();
        top.RunEventHandlers(fsmGetChangeApplyEventId(), &record);
        EXPECT_TRUE(Applied().empty()) << index;
    }
    fsmCONTAINER_UPDATE_REC updates;
    updates.entries.push_back({9, std::make_unique<VALUE_REC>(1)});
    top.RunEventHandlers(fsmGetSyncUpdateEventId(), &updates);
    EXPECT_TRUE(Applied().empty());

    // Read from bits: an index the reader's container or machine does not
    // have makes the record unreadable.
    struct CASE {
        const char* what;
        fsmSTATE* reader;
        std::unique_ptr<fsmSYNC_RECORD> record;
    };
    auto container = std::make_unique<fsmCONTAINER_CHANGE_REC>();
    container->index = 3;
    container->count = 4;
    container->child = std::make_unique<VALUE_REC>(1);
    auto machine = std::make_unique<fsmSYNC_CHANGE_REC>();
    // Index 6 of 7 takes three bits. The client has four states and reads three bits as well, so
    // it gets the 6 intact and has to reject it by value.
    machine->stateIndex = 6;
    machine->stateCount = 7;
    machine->payload = std::make_unique<VALUE_REC>(1);
    CASE cases[] = {{"container", &top, std::move(container)}, {"machine", m_client.Get(), std::move(machine)}};
    for (CASE& c : cases) {
        SCOPED_TRACE(c.what);
        ds::BIT_STREAM out(16);
        c.record->Write(out);
        // Reads straight from the writer's memory, so the writing stream has to stay alive until
        // the read is done.
        ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
        EXPECT_FALSE(c.reader->CreateChangeRecord()->Read(in, *c.reader));
    }

    // A machine record of a state the client lacks is ignored.
    fsmSYNC_CHANGE_REC far;
    far.stateIndex = 9;
    // A counter other than the client's 0, so taking over any part of the record would be visible
    // below.
    far.counter = 2;
    m_client->RunEventHandlers(fsmGetChangeApplyEventId(), &far);
    EXPECT_EQ(Current(*m_client), "top");
    EXPECT_EQ(m_client->GetCounter(), 0);
}

TEST_F(SyncTest, NoStateIsWrittenAsAllOnesAndTheReaderIgnoresIt)
{
    Enter(*m_client, {dsSTRID("top")});
    const int count = m_client->StateCount();
    // Four states mean a range of 0 to 4, which takes three bits. The highest value of that width,
    // 7, lies outside the range and can stand for no state.
    const uint32_t bits = ds::RangedBitCount(uint32_t(count));
    auto change = std::make_unique<fsmSYNC_CHANGE_REC>();
    change->stateIndex = -1;
    change->stateCount = count;
    change->counter = 5;
    auto state = std::make_unique<fsmSYNC_STATE_REC>();
    state->stateIndex = -1;
    state->stateCount = count;
    state->counter = 5;
    // The payload is there to be left out: with no state named it must not be written, and the
    // copy below has none.
    state->payload = std::make_unique<VALUE_REC>(9);
    const struct {
        const char* what;
        fsmSYNC_RECORD* record;
        bool change;
    } cases[] = {{"change record", change.get(), true}, {"state record", state.get(), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ds::BIT_STREAM out(16);
        c.record->Write(out);
        // The counter, then the index: every bit of its width set, nothing after.
        EXPECT_EQ(out.GetBitPos(), 3 + bits + (c.change ? 1u : 0u));
        ds::BIT_STREAM probe(out.GetData(), out.GetByteSize());
        EXPECT_EQ(probe.ReadRanged(7), 5u);
        EXPECT_EQ(probe.ReadRanged(uint32_t(count)), (1u << bits) - 1);

        const std::unique_ptr<fsmSYNC_RECORD> copy = RoundTrip(*c.record, *m_client, c.change);
        Trace().clear();
        if (c.change) {
            auto* read = dynamic_cast<fsmSYNC_CHANGE_REC*>(copy.get());
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->stateIndex, -1);
            m_client->RunEventHandlers(fsmGetChangeApplyEventId(), read);
        } else {
            auto* read = dynamic_cast<fsmSYNC_STATE_REC*>(copy.get());
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->stateIndex, -1);
            EXPECT_EQ(read->payload, nullptr);
            m_client->RunEventHandlers(fsmGetSyncUpdateEventId(), read);
        }
        EXPECT_EQ(Current(*m_client), "top");
        // The records carry counter 5. The client still being at 0 shows that a record without a
        // state is dropped whole, counter included.
        EXPECT_EQ(m_client->GetCounter(), 0);
        EXPECT_TRUE(Applied().empty());
    }
}

}   // namespace
