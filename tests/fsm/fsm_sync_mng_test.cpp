// The property "fsm_sync_mng": host mode, the change and update messages,
// their client masks, and two machines of one session (an in-process
// session) whose doors follow each other.
#include "engine/fsm/fsm_sync_mng.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/actor/prop_find.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/os/os_crash.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/fsm/fsm_machine_test_support.h"

namespace {

using fsm_test::PROBE;
using fsm_test::Trace;

// A root that counts the host-side switches broadcast to it.
class COUNTING_ROOT : public fsmMACHINE {
public:
    // Counts first and then passes the event on in every case, so the states still get start and
    // stop as they would from a plain machine.
    void BroadcastEvent(fsmEVENT_ID eventId, void* data) override
    {
        if (eventId == fsmGetServerStartEventId())
            ++starts;
        if (eventId == fsmGetServerStopEventId())
            ++stops;
        fsmMACHINE::BroadcastEvent(eventId, data);
    }
    int starts = 0;
    int stops = 0;
};

// DOOR::root() casts without a check, so this has to be the library's root creator whenever a door
// is started.
fsmSTATE* NewCountingRoot() { return new COUNTING_ROOT(); }

// A record of `size` bytes, each its index.
class BIG_REC : public fsmSYNC_RECORD {
public:
    explicit BIG_REC(uint32_t size) : m_size(size) {}
    void Write(ds::BIT_STREAM& stream) const override
    {
        // The index is cut to its low eight bits: index 255 is written as 255, 256 as 0, and 699,
        // the last one of a 700 byte record, as 187.
        for (uint32_t i = 0; i < m_size; ++i)
            stream.Write(i & 0xFF, 8);
    }
    // The test picks the written bits apart by hand, so this record never has to be read back.
    bool Read(ds::BIT_STREAM&, fsmSTATE&) override { return false; }

private:
    uint32_t m_size;
};

// A session that keeps what it is given.
class CAPTURE_SESSION final : public mpSESSION {
public:
    struct SENT {
        uint64_t mask;
        int32_t globalId;
        mpPAYLOAD payload;
    };
    bool HasRelay() const override { return true; }
    // Nothing is passed on to another machine. A test sees the messages in the order they were
    // sent, with the client mask and the payload as they were handed over.
    void SendMessage(mpDISPATCHER&, uint64_t mask, int32_t globalId, const mpPAYLOAD& payload) override
    {
        sent.push_back({mask, globalId, payload});
    }
    std::vector<SENT> sent;
};

// The door: probes "UNDEF", "closed" and "opened", each reachable from any.
std::string DoorClass(bool withIdentity, const char* extra = "")
{
    // The factory named here has to be the one SetUp adds to the library. The text leaves the
    // "properties" brace open, so that the identity and the extra text land in the same block
    // before the return closes it.
    std::string text =
        "properties {\n fsm { type = \"fsm\"\n descFsm { nameStateFactory = \"sync_mng_test\"\n"
        " states {\n"
        "  UNDEF { type = \"probe\"; tag = \"U\"; links = [ { type = \"inst\"; state = \"~ANY~\" } ] }\n"
        "  closed { type = \"probe\"; tag = \"c\"; links = [ { type = \"inst\"; state = \"~ANY~\" } ] }\n"
        "  opened { type = \"probe\"; tag = \"o\"; links = [ { type = \"inst\"; state = \"~ANY~\" } ] }\n"
        " } } }\n"
        " sync { type = \"fsm_sync_mng\" }\n";
    if (withIdentity)
        text += " ident { type = \"prop_syncable_entity\" }\n";
    return text + extra + "}\n";
}

// Host and client register their own door under this one id, which is how a message sent by one
// machine finds its counterpart on the other.
constexpr int32_t kDoorNetId = 0x01000007;

std::vector<std::string>& DebugLines()
{
    // The debug sink is a plain function without a context pointer, so the lines it keeps live in
    // static storage. They outlast a test, which is why SetUp clears them.
    static std::vector<std::string> lines;
    return lines;
}
void KeepDebugLine(const char* text) { DebugLines().push_back(text); }

// Gives each test the three door classes, a state factory of its own and a debug sink that keeps
// the lines. The trace, the debug lines and the state library are shared by the whole process, so
// SetUp empties the first two and TearDown clears the library again.
class FsmSyncMng : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        Trace().clear();
        DebugLines().clear();
        ASSERT_TRUE(propRegisterSyncable());
        fsmRegisterFsmTypes();
        // The fixture owns the factory while the library is given the bare pointer. TearDown
        // therefore clears the library before it resets this pointer.
        m_factory.reset(fsmMakeCommonFactory("sync_mng_test"));
        m_factory->AddKind(
            "probe", [] { return static_cast<fsmSTATE*>(new PROBE()); },
            [] { return static_cast<fsmSTATE_DESC*>(new fsm_test::PROBE_DESC()); }, &fsm_test::CopyProbeDesc);
        fsmLibrary().AddFactory(dsSTRID("sync_mng_test"), m_factory.get());
        fsmLibrary().SetRootCreator(&NewCountingRoot);
        fsmSyncInterface();
        // "bare_door" lacks the identity a message is addressed by; "ref_door" has an identity and
        // an owner reference besides, and can speak under another entity's id.
        Derive("door", "entity", DoorClass(true));
        Derive("bare_door", "entity", DoorClass(false));
        Derive("ref_door", "entity", DoorClass(true, " ref { type = \"prop_mp_owner_ref\" }\n"));
        m_previousSink = osSetDebugOutputSink(&KeepDebugLine);
    }
    void TearDown() override
    {
        // The sink found at SetUp goes back first, so lines printed by the rest of the teardown
        // are not kept here.
        osSetDebugOutputSink(m_previousSink);
        EntityTest::TearDown();
        fsmLibrary().Clear();
        fsmLibrary().SetRootCreator(nullptr);
        fsmReleaseEventMaps();
        m_factory.reset();
        Trace().clear();
    }

    // Plain pointers into a started entity, owning nothing. They stay null when Start fails, so a
    // test that goes on with a door has to check it first.
    struct DOOR {
        entENTITY* entity = nullptr;
        propFSM* fsm = nullptr;
        propFSM_SYNC* sync = nullptr;
        COUNTING_ROOT* root() const { return static_cast<COUNTING_ROOT*>(fsm->GetRoot()); }
        std::string Current() const { return root()->GetStateName(root()->GetCurrent()).GetStr(); }
        // MoveToState is followed by one step of 0.1, after which the switch is done and its
        // change reported. The tests look at the state and the sent messages right after this
        // call.
        void Move(const char* state)
        {
            fsm->MoveToState(state);
            fsm->Advance(0.1f);
        }
        // Searches by name over all states of the root. Null comes back for an unknown name and
        // also for a state that is not a probe.
        PROBE* Probe(const char* state) const
        {
            for (int i = 0; i < root()->StateCount(); ++i)
                if (root()->GetStateName(i) == dsSTRID(state))
                    return dynamic_cast<PROBE*>(root()->GetState(i));
            return nullptr;
        }
    };
    // This function returns a value, and the ASSERT macros work only in functions returning void.
    // Failures are therefore recorded with EXPECT, and a missing entity leaves early with the
    // empty door before its container is touched.
    DOOR Start(const char* cls, const char* name)
    {
        DOOR door;
        door.entity = StartEntity(cls, name);
        EXPECT_NE(door.entity, nullptr);
        if (!door.entity)
            return door;
        door.fsm = dynamic_cast<propFSM*>(propFindFsm(door.entity->GetContainer()));
        door.sync =
            dynamic_cast<propFSM_SYNC*>(propFindByMask(door.entity->GetContainer(), propFSM_SYNC_DESC::s_classMask));
        EXPECT_NE(door.fsm, nullptr);
        EXPECT_NE(door.sync, nullptr);
        return door;
    }
    // The door's identity on the current machine.
    void Register(const DOOR& door)
    {
        // The entity map is given the bare pointer, so the fixture keeps the record. Holding it by
        // unique_ptr leaves its address unchanged when a second door makes the vector grow.
        m_records.push_back(std::make_unique<mpSYNC_RECORD>());
        m_records.back()->netId = kDoorNetId;
        m_records.back()->entity = door.entity;
        ASSERT_TRUE(mpENTITY_MAP::Get().Register(m_records.back().get()));
    }
    // Looks the message up in the dispatcher of the current machine, so the interfaces have to be
    // registered there first. An unknown name gives -1.
    static int32_t GlobalId(const char* name)
    {
        const mpDISPATCHER& dispatcher = mpDISPATCHER::Instance();
        const mpDISPATCH_ENTRY* entry = dispatcher.GetEntry(dispatcher.FindIndexByName(name));
        return entry ? entry->globalId : -1;
    }

    std::unique_ptr<fsmSTATE_FACTORY> m_factory;
    std::vector<std::unique_ptr<mpSYNC_RECORD>> m_records;
    osDEBUG_OUTPUT_SINK m_previousSink = nullptr;
};

TEST_F(FsmSyncMng, TheClassIsRegisteredUnderTheSyncablePropertyWithItsOwnMask)
{
    BRAND_ENTRY* entry = propGetBrand()->FindDesc("fsm_sync_mng");
    ASSERT_NE(entry, nullptr);
    // The prototype is looked at only after the entry's description tree has been parsed.
    propGetBrand()->ParseDescTree(entry);
    auto* desc = dynamic_cast<propFSM_SYNC_DESC*>(entry->prototype.Get());
    ASSERT_NE(desc, nullptr);
    // A door carries both an fsm and a sync property, and Start finds the latter by its mask.
    // Inclusion is checked in both directions, so that neither class can be taken for the other in
    // such a search.
    EXPECT_TRUE(desc->GetClassMask().Includes(propGetKindMask(propKIND_SYNCABLE)));
    EXPECT_FALSE(desc->GetClassMask().Includes(propGetKindMask(propKIND_FSM)));
    EXPECT_FALSE(propGetKindMask(propKIND_FSM).Includes(desc->GetClassMask()));
}

TEST_F(FsmSyncMng, HostModeSwitchesOnceEachWay)
{
    DOOR door = Start("door", "door_1");
    ASSERT_NE(door.sync, nullptr);
    EXPECT_FALSE(door.sync->IsHostMode());

    // Off on a property that never was host: nothing at all.
    EXPECT_FALSE(door.sync->SetHostMode(false));
    // The return value is the mode now in force, not whether anything changed. A stop broadcast
    // belongs to leaving host mode, so there is none here.
    EXPECT_EQ(door.root()->stops, 0);
    EXPECT_EQ(door.root()->GetListenerMap()->Count(), 0);

    // On twice: one subscription, one "sync__server_start".
    EXPECT_TRUE(door.sync->SetHostMode(true));
    EXPECT_TRUE(door.sync->SetHostMode(true));
    EXPECT_TRUE(door.sync->IsHostMode());
    EXPECT_EQ(door.root()->starts, 1);
    EXPECT_EQ(door.root()->GetListenerMap()->Count(), 1);
    EXPECT_TRUE(door.root()->IsSyncServer());

    EXPECT_FALSE(door.sync->SetHostMode(false));
    EXPECT_EQ(door.root()->stops, 1);
    EXPECT_EQ(door.root()->GetListenerMap()->Count(), 0);
    EXPECT_FALSE(door.root()->IsSyncServer());
}

bool CallIsHostMode(const sslOBJ_REF& object)
{
    // The answer starts as true, so a call that succeeds without writing a result would show up
    // where false is expected.
    dsDATA answer = dsDATA::FromBool(true);
    if (!object.CallFuncByName(dsSTRID("IsHostMode"), nullptr, 0, &answer).IsOk())
        return true;   // a failed call reads as "host", which no case expects
    return answer.AsBool();
}

bool CallSetHostMode(const sslOBJ_REF& object, bool on)
{
    dsDATA argument = dsDATA::FromBool(on);
    // Tells whether the call itself worked. The resulting mode is not asked for, so the tests read
    // it separately.
    return object.CallFuncByName(dsSTRID("SetHostMode"), &argument, 1, nullptr).IsOk();
}

TEST_F(FsmSyncMng, ScriptsSwitchHostModeThroughTheEntitysTree)
{
    DOOR door = Start("door", "door_1");
    ASSERT_NE(door.sync, nullptr);
    const sslOBJ_REF object = door.entity->GetSslObj();
    EXPECT_FALSE(CallIsHostMode(object));
    ASSERT_TRUE(CallSetHostMode(object, true));
    // The second call repeats the first on purpose: through scripts too, the start count below has
    // to stay at one.
    ASSERT_TRUE(CallSetHostMode(object, true));
    EXPECT_TRUE(door.sync->IsHostMode());
    EXPECT_TRUE(CallIsHostMode(object));
    EXPECT_EQ(door.root()->starts, 1);
    ASSERT_TRUE(CallSetHostMode(object, false));
    EXPECT_FALSE(door.sync->IsHostMode());
    EXPECT_EQ(door.root()->stops, 1);

    // The script object of an object without a property tree: nothing.
    const sslOBJ_REF stray = sys->CreateObject(object.GetClass(), "stray", nullptr);
    // The call itself still succeeds on an object that leads to no property. The door's mode,
    // checked after it, shows that the switch did not land on another entity either.
    EXPECT_TRUE(CallSetHostMode(stray, true));
    EXPECT_FALSE(CallIsHostMode(stray));
    EXPECT_FALSE(door.sync->IsHostMode());
    // No entity stands behind this object, so the test removes it by hand.
    sys->RemoveObject(stray);
}

TEST_F(FsmSyncMng, AClassWithItsOwnScriptObjectFindsThePropertyInItsOwnTree)
{
    std::string text = DoorClass(true);
    const std::string sync = "type = \"fsm_sync_mng\"";
    // Inserts right behind the type, which gives type = "fsm_sync_mng"; createSslObject = true
    // inside the same block. The property then has a script object of its own, and the calls below
    // go to that one instead of the entity's.
    text.insert(text.find(sync) + sync.size(), "; createSslObject = true");
    Derive("own_door", "entity", text);
    DOOR door = Start("own_door", "own_1");
    ASSERT_NE(door.sync, nullptr);
    const sslOBJ_REF object = door.sync->GetSslObj();
    ASSERT_FALSE(object.IsNull());
    ASSERT_TRUE(CallSetHostMode(object, true));
    EXPECT_TRUE(door.sync->IsHostMode());
    EXPECT_TRUE(CallIsHostMode(object));
}

TEST_F(FsmSyncMng, NativesCountAsBoundOnceCompiledOrReplacedWithTheSameClass)
{
    // The mask has to be filled in by registration before this point, as the cases below compare
    // against it.
    ASSERT_FALSE(propFSM_SYNC_DESC::s_classMask.IsEmpty());
    struct CASE {
        const dsCLASS_MASK* mask;
        bool bound;
    };
    // Being replaced counts as bound only with the very mask of this class. A mask that merely
    // shares the syncable parent, or that of the fsm property, leaves the natives unbound.
    const CASE cases[] = {
        {&propFSM_SYNC_DESC::s_classMask, true},
        {&propGetKindMask(propKIND_SYNCABLE), false},   // only a shared parent
        {&propGetKindMask(propKIND_FSM), false},
    };
    for (const CASE& c : cases) {
        // A new description for each case, so a flag set by the first one cannot carry over to the
        // next.
        propFSM_SYNC_DESC desc;
        desc.OnReplaced(*c.mask);
        EXPECT_EQ(desc.AreNativesBound(), c.bound);
    }
    propFSM_SYNC_DESC compiled;
    compiled.OnCompiled();
    EXPECT_TRUE(compiled.AreNativesBound());
}

TEST_F(FsmSyncMng, ChangesGoToEveryClientButTheLocalOneAndOnlyFromTheHost)
{
    mpMACHINE machine;
    mpMACHINE_SCOPE scope(machine);
    CAPTURE_SESSION session;
    // All of this works on the current machine's dispatcher, so the scope has to be open before
    // the interfaces are registered and the session attached.
    mpDISPATCHER::Instance().RegisterAllInterfaces();
    mpDISPATCHER::Instance().AttachSession(&session);
    DOOR door = Start("door", "door_1");
    Register(door);
    const int32_t changeId = GlobalId("propFSM_SYNC:MP_FSM_SYNC_CHANGE_STATE");
    ASSERT_GE(changeId, 0);

    // Host mode off: a change the machine reports goes nowhere.
    door.root()->HandleEventId(fsmGetServerStartEventId());
    door.Move("opened");
    EXPECT_TRUE(session.sent.empty());
    // Takes the direct start back, so that the SetHostMode call below begins from a stopped
    // machine.
    door.root()->HandleEventId(fsmGetServerStopEventId());

    mpENTITY_MAP& network = mpENTITY_MAP::Get();
    door.sync->SetHostMode(true);
    struct CASE {
        bool session;
        int32_t local;
        uint64_t mask;   // 0: nothing sent
    };
    // The mask is all ones with the local client's bit cleared: local client 3 gives every bit but
    // the one worth 8. The one is shifted as a 64-bit value, since clients 32 and 40 lie beyond
    // the width of a 32-bit one.
    const CASE cases[] = {
        {false, -1, ~uint64_t(1)},        // no session: client 0 left out
        {true, 3, ~(uint64_t(1) << 3)},   // the local client's own bit only
        {true, 0, ~uint64_t(1)},
        {true, 32, ~(uint64_t(1) << 32)},   // client 32 has a bit of its own
        {true, 40, ~(uint64_t(1) << 40)},   // and leaves client 0's alone
        {true, -1, 0},                      // no local index yet: nothing
    };
    // The door stands in "opened" at this point, so beginning with "closed" and alternating makes
    // every case a real change of state. After the six cases it is in "opened" again.
    const char* const states[] = {"closed", "opened"};
    int turn = 0;
    for (const CASE& c : cases) {
        // The session flag and the local index are set before the move, because the mask is worked
        // out when the change is sent.
        network.SetSessionRunning(c.session);
        network.SetLocalClientId(c.local);
        session.sent.clear();
        door.Move(states[turn++ % 2]);
        if (c.mask == 0) {
            EXPECT_TRUE(session.sent.empty()) << c.local;
            continue;
        }
        ASSERT_EQ(session.sent.size(), 1u) << c.local;
        EXPECT_EQ(session.sent[0].mask, c.mask) << c.local;
        EXPECT_EQ(session.sent[0].globalId, changeId);
        EXPECT_EQ(session.sent[0].payload.contextType, mpCONTEXT_TYPE::UID);
        EXPECT_EQ(session.sent[0].payload.netId, kDoorNetId);
        EXPECT_FALSE(session.sent[0].payload.record.IsEmpty());
    }

    // A record beyond 512 bytes arrives whole.
    network.SetSessionRunning(false);
    session.sent.clear();
    // The record is handed over with its ownership. It is raised on the current state, so the
    // machine wraps it in a change record naming that state.
    fsmRaiseChange(*door.Probe(door.Current().c_str()), std::make_unique<BIG_REC>(700));
    ASSERT_EQ(session.sent.size(), 1u);
    const dsVECTOR<uint8_t>& bytes = session.sent[0].payload.record;
    // The machine's 6 bits (counter, state index of 0..3, a presence bit),
    // then every byte of the state's record.
    ASSERT_EQ(bytes.Count(), 701);
    ds::BIT_STREAM reader(&bytes[0], uint32_t(bytes.Count()));
    reader.SetBitPos(6);
    // Mismatches are counted and checked once, so a shift by one bit gives one failure rather than
    // hundreds. A read that fails counts as a mismatch as well.
    int wrong = 0;
    for (uint32_t i = 0; i < 700; ++i) {
        uint32_t value = 0;
        if (!reader.Read(value, 8) || value != (i & 0xFF))
            ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    // The session is a local of this test and the dispatcher holds a pointer to it, so it is
    // detached before it goes out of scope.
    mpDISPATCHER::Instance().DetachSession();
}

TEST_F(FsmSyncMng, WithoutAnIdentityNothingIsUpdatedAndTheChangeIsReported)
{
    mpMACHINE machine;
    mpMACHINE_SCOPE scope(machine);
    CAPTURE_SESSION session;
    mpDISPATCHER::Instance().RegisterAllInterfaces();
    mpDISPATCHER::Instance().AttachSession(&session);
    DOOR door = Start("bare_door", "bare_1");
    door.sync->SetHostMode(true);
    door.Move("opened");
    // Gives the state something to tell, so that the silence below comes from the missing identity
    // and not from an empty update.
    door.Probe("opened")->updateValue = 5;
    door.sync->SendUpdate(1);
    EXPECT_EQ(mpSendNodeUpdates(1), 0);   // its node has no interface
    // Nobody could find the door: the change is held back and reported.
    EXPECT_TRUE(session.sent.empty());
    // The sink gets the whole line, so the text is compared with its line break and the entity's
    // name.
    EXPECT_NE(std::find(DebugLines().begin(), DebugLines().end(),
                        std::string("Missing prop_syncable_entity on object bare_1\n")),
              DebugLines().end());
    mpDISPATCHER::Instance().DetachSession();
}

// Two machines in one process, joined as clients 0 and 1, each with a door under the same net id.
// Whatever sends or looks up through the current machine has to run inside that machine's scope;
// messages wait in the session until Pump. The trace is common to both machines.
class FsmSyncMngSession : public FsmSyncMng {
protected:
    void SetUp() override
    {
        FsmSyncMng::SetUp();
        ASSERT_TRUE(m_session.Join(m_hostMachine, 0, true));
        ASSERT_TRUE(m_session.Join(m_clientMachine, 1, false));
        {
            mpMACHINE_SCOPE scope(m_hostMachine);
            m_host = Start("door", "door_host");
            Register(m_host);
            // The client's door is left out of host mode, since a host ignores incoming changes.
            m_host.sync->SetHostMode(true);
        }
        {
            mpMACHINE_SCOPE scope(m_clientMachine);
            m_client = Start("door", "door_client");
            Register(m_client);
        }
    }
    void TearDown() override
    {
        // Both machines leave the session before the base teardown clears the state library.
        m_session.Leave(m_clientMachine);
        m_session.Leave(m_hostMachine);
        FsmSyncMng::TearDown();
    }
    // Returns how many messages were delivered, which counts those the receiver then drops.
    int32_t Pump() { return m_session.Pump(); }
    static fsm_test::TRACE Updates()
    {
        fsm_test::TRACE updates;
        // Comparing rfind at position 0 is a test for the prefix. The trace also holds other lines
        // of the probes, which would upset an exact comparison.
        for (const std::string& line : Trace())
            if (line.rfind("sync_update", 0) == 0)
                updates.push_back(line);
        return updates;
    }

    mpLOOPBACK_SESSION m_session;
    mpMACHINE m_hostMachine;
    mpMACHINE m_clientMachine;
    DOOR m_host;
    DOOR m_client;
};

TEST_F(FsmSyncMngSession, TheHostsChangesReachTheClientsMachine)
{
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        m_host.Move("opened");
    }
    EXPECT_EQ(Pump(), 1);   // to the client alone
    EXPECT_EQ(m_client.Current(), "opened");
    // Equal counters matter beyond this test: an update is applied only when counter and state
    // agree on both sides.
    EXPECT_EQ(m_client.root()->GetCounter(), m_host.root()->GetCounter());

    // The state's own record reaches the same state on the client.
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        m_host.Probe("opened")->Raise(9);
    }
    // Cleared after Raise and before Pump, so the line found below was written during delivery.
    Trace().clear();
    EXPECT_EQ(Pump(), 1);
    EXPECT_NE(std::find(Trace().begin(), Trace().end(), "apply 9 o"), Trace().end());

    // A host ignores what reaches it.
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        m_client.sync->SetHostMode(true);
        m_client.Move("closed");
    }
    // The message does arrive, as the count of 1 shows. The host's unchanged state proves that it
    // was ignored on arrival and not lost on the way.
    EXPECT_EQ(Pump(), 1);
    EXPECT_EQ(m_host.Current(), "opened");
}

TEST_F(FsmSyncMngSession, UpdatesApplyOnlyWhileCounterAndStateMatch)
{
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        m_host.Move("opened");
        m_host.Probe("opened")->updateValue = 5;
    }
    Pump();
    ASSERT_EQ(m_client.Current(), "opened");

    Trace().clear();
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        // Only the host's door is in the host machine's map: the client's is left out.
        EXPECT_EQ(mpSendNodeUpdates(1), 1);
    }
    EXPECT_EQ(Pump(), 1);   // the client's door is no host: only the host's went out
    EXPECT_EQ(Updates(), (fsm_test::TRACE{"sync_update 5 o"}));

    // The client went elsewhere on its own: the record no longer fits.
    m_client.Move("closed");
    Trace().clear();
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        m_host.sync->SendUpdate(1);
    }
    // Delivered but not applied: the check against counter and state happens on the receiving
    // side.
    EXPECT_EQ(Pump(), 1);
    EXPECT_TRUE(Updates().empty());

    // A message naming an entity the client does not know is dropped.
    mpENTITY_MAP& clientNetwork = m_clientMachine.GetNetwork();
    // Only the client forgets the id. The host still knows its door and goes on sending under it.
    clientNetwork.Release(kDoorNetId);
    const int counter = m_client.root()->GetCounter();
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        m_host.Move("UNDEF");
    }
    EXPECT_EQ(Pump(), 1);
    EXPECT_EQ(m_client.Current(), "closed");
    // The unchanged counter shows that the record was not even partly applied.
    EXPECT_EQ(m_client.root()->GetCounter(), counter);
}

TEST_F(FsmSyncMngSession, AnOwnerReferenceSpeaksUnderTheReferencedIdentityAndSlot)
{
    DOOR part;
    DOOR clientPart;
    propMP_OWNER_REF* ref = nullptr;
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        part = Start("ref_door", "door_part");
        ref = dynamic_cast<propMP_OWNER_REF*>(propFindMpOwnerRef(part.entity->GetContainer()));
        ASSERT_NE(ref, nullptr);
        // From here on the part's messages carry the door's net id and slot 0 instead of an
        // identity of its own. That is why neither part is registered in an entity map.
        ref->SetReference(kDoorNetId, 0);
        part.sync->SetHostMode(true);
    }
    // The client's copy of the part, paired under slot 0 of its door.
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        clientPart = Start("ref_door", "door_part_client");
        propSYNCABLE_ENTITY* identity = mpFindSyncableEntity(m_client.entity);
        ASSERT_NE(identity, nullptr);
        mpAddInterfaceSlot(*identity, 0, clientPart.sync);
    }
    // Both doors have the same state names, so a message that reached the door instead of the part
    // would show as a change from this state.
    const std::string doorState = m_client.Current();
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        part.Move("opened");
    }
    EXPECT_EQ(Pump(), 1);
    EXPECT_EQ(clientPart.Current(), "opened");   // the part paired under slot 0
    EXPECT_EQ(m_client.Current(), doorState);

    // Nothing is paired under slot 1: dropped, the door's own state machine
    // untouched.
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        ref->SetReference(kDoorNetId, 1);
        part.Move("closed");
    }
    // The message still counts as delivered, because the net id is known. It is the slot lookup on
    // the client that finds nothing.
    EXPECT_EQ(Pump(), 1);
    EXPECT_EQ(clientPart.Current(), "opened");
    EXPECT_EQ(m_client.Current(), doorState);

    // A held reference sends nothing.
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        // Back to the slot that worked before, so the missing message can only be due to the hold.
        ref->SetReference(kDoorNetId, 0);
        ref->SetSendHeld(true);
        part.Move("UNDEF");
    }
    EXPECT_EQ(Pump(), 0);
    EXPECT_EQ(clientPart.Current(), "opened");
}

}   // namespace
