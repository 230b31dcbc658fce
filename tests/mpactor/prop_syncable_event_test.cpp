// An entity's synchronised script events: run here at once without a
// session, carried to the machines of the target over an in-process
// session, and refused when they cannot travel or come from a stranger.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/actor/ent_entity.h"
#include "engine/ds/ds_event.h"
#include "engine/mp/gs_mp_paramsync.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_sync_state.h"
#include "engine/mp/mp_world_sync.h"
#include "engine/mpactor/mp_ssl_sync_object.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpactor/prop_syncable.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// What "Ping" heard: the entity, its arguments and "SyncContext" then.
std::vector<std::string> gPings;

// The value "SyncContext" holds at this moment, as text. "-" stands for no variable, no readable
// value or an empty one, so a log line always ends in something comparable.
std::string PingContext()
{
    // Registering a name that exists serves as the lookup: it gives the variable's index, and a
    // negative one means failure.
    const int32_t var = dsEVENT_MGR::RegisterVar(dsSTRID("SyncContext"), true);
    dsDATA value;
    if (var < 0 || !dsEVENT_MGR::GetVarCopy(var, value) || value.IsEmpty())
        return "-";
    return value.AsString().CStr();
}

// Writes one line per call: the caller's name, the arguments parted by commas, then the context.
// Entity "pinger" with 7 and "x" during a synced event gives "pinger 7,x sync".
void NotePing(int count, dsDATA* arguments, sslOBJ_REF, dsDATA*, sslOBJ_REF caller)
{
    // The caller is the object whose script made the call, so the name tells which machine's copy
    // ran the event.
    const auto* actor = static_cast<const iaIACTOR*>(caller.GetNative());
    std::string line = actor ? actor->GetName().CStr() : "?";
    for (int i = 0; i < count; ++i)
        line += std::string(i ? "," : " ") + arguments[i].AsString().CStr();
    gPings.push_back(line + " " + PingContext());
}

// What "Meet" heard: the name of the entity it was handed.
void NoteWho(int count, dsDATA* arguments, sslOBJ_REF, dsDATA*, sslOBJ_REF caller)
{
    const auto* actor = static_cast<const iaIACTOR*>(caller.GetNative());
    const iaIACTOR* who = nullptr;
    // The type is checked before the value is read as an object reference; a missing argument or
    // another type counts as "nobody".
    if (count > 0 && arguments[0].GetType() == &dsGetSslObjectType())
        who = static_cast<const iaIACTOR*>(arguments[0].ToSslRef().GetNative());
    gPings.push_back(std::string(actor ? actor->GetName().CStr() : "?") + " met " +
                     (who ? who->GetName().CStr() : "nobody") + " " + PingContext());
}

// The parameter synchronisation's entity hooks over the current machine's
// entity map, as the game installs them.
int32_t EventTestNetIdOf(const dsDATA& value)
{
    // Sending side: turns an object value into the id that travels. A value that is no script
    // object has no id.
    if (value.GetType() != &dsGetSslObjectType())
        return mpENTITY_ID_NONE;
    const auto* entity = dynamic_cast<const entENTITY*>(static_cast<iaIACTOR*>(value.ToSslRef().GetNative()));
    // An entity without a syncable property gets mpENTITY_ID_NONE, so a receiver has nothing to
    // look up. The "stranger" in a later test relies on this.
    return entity && mpFindSyncableEntity(entity) ? mpGetEntityNetId(entity) : mpENTITY_ID_NONE;
}

// Receiving side: looks the id up in the current machine's map, so id 6 becomes guest@host on the
// host and guest@client on the client. An unknown id, or a record without an entity, gives false
// and leaves the object as it was.
bool EventTestObjectOf(int32_t netId, dsDATA& object)
{
    const mpSYNC_RECORD* record = mpENTITY_MAP::Get().FindByUid(netId);
    if (!record || !record->entity)
        return false;
    dsDataFromObjectRef(object, record->entity->GetSslObj());
    return true;
}

// Both machines register their copies under these same ids, each in its own map; the shared id is
// what makes two entities copies of one.
constexpr int32_t kPingerId = 0x00000005;
constexpr int32_t kGuestId = 0x00000006;

// Plays host and client in one process. An mpMACHINE_SCOPE decides whose entity map and dispatcher
// are current, so entities must be made inside the scope of the machine they belong to. With both
// machines joined, events wait in m_session until Pump delivers them, and all machines write to
// the one gPings, where names like "pinger@client" tell them apart.
class PropSyncableEvent : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        if (!dsEVENT_MGR::IsCreated()) {
            ASSERT_TRUE(dsEVENT_MGR::Create());
            m_ownEvents = true;
        }
        ASSERT_TRUE(propRegisterSyncable());
        gPings.clear();
        ASSERT_TRUE(sys->GetGlobalObject()
                        .GetClass()
                        .AddCbFuncEx("NotePing(a : int, b : string)", &NotePing, nullptr, nullptr)
                        .IsOk());
        ASSERT_TRUE(
            sys->GetGlobalObject().GetClass().AddCbFuncEx("NoteWho(who : object)", &NoteWho, nullptr, nullptr).IsOk());
        // Without these hooks an entity inside an argument list could not be turned into an id and
        // back. The instance is shared, so TearDown takes them out again.
        mpPARAM_SYNC::Instance().SetEntityHooks({&EventTestNetIdOf, &EventTestObjectOf});
        // The defaults show up in the log when an argument does not arrive: 0 for a, "-" for b and
        // null for who.
        Derive("t_pinger", "entity",
               "properties {\n id { type = \"prop_syncable_entity\" }\n}\n"
               "#ssl_begin\nfunc Ping(a : int = 0, b : string = \"-\")\n  NotePing(a, b)\nend\n"
               "func Meet(who : object = null)\n  NoteWho(who)\nend\n#ssl_end\n");
        // An entity without prop_syncable_entity, and so without an identity to send events
        // through.
        Derive("t_plain", "entity", "");
    }
    void TearDown() override
    {
        mpPARAM_SYNC::Instance().SetEntityHooks({});
        // Runs after each test, also after those that joined neither machine.
        m_session.Leave(m_client);
        m_session.Leave(m_host);
        // An event manager this fixture did not create lives on, so a context left by one test
        // would show up in the next.
        dsEVENT_MGR::ClearVarSlot(dsEVENT_MGR::RegisterVar(dsSTRID("SyncContext"), true));
        EntityTest::TearDown();
        if (m_ownEvents)
            dsEVENT_MGR::Destroy();
    }

    // A started pinger on the current machine, registered under the id
    // (none for -1).
    entENTITY* Pinger(const char* name, int32_t netId)
    {
        entENTITY* entity = StartEntity("t_pinger", name);
        EXPECT_NE(entity, nullptr);
        if (entity && netId != mpENTITY_ID_NONE) {
            // The map gets a raw pointer to the record. Holding each one through a unique_ptr
            // keeps its address the same when m_records grows for a second entity.
            m_records.push_back(std::make_unique<mpSYNC_RECORD>());
            m_records.back()->netId = netId;
            m_records.back()->entity = entity;
            EXPECT_TRUE(mpENTITY_MAP::Get().Register(m_records.back().get()));
        }
        return entity;
    }
    // Positional arguments: the first value goes to the method's first parameter, whatever its
    // name.
    static dsREF_VECTOR::REF Arguments(std::vector<dsDATA> values)
    {
        dsREF_VECTOR::REF list = dsREF_VECTOR::REF::Create();
        for (const dsDATA& value : values)
            list->Append(value);
        return list;
    }
    // The answer is that of IssueScriptEvent. Expectations are used because a fatal assertion
    // cannot return from a function with a result; the null check therefore repeats in the return
    // line.
    static bool Issue(entENTITY* entity, int32_t target, const char* name, std::vector<dsDATA> values)
    {
        propSYNCABLE_ENTITY* syncable = mpFindSyncableEntity(entity);
        EXPECT_NE(syncable, nullptr);
        return syncable && syncable->IssueScriptEvent(target, name, Arguments(std::move(values)));
    }

    // Declared before the machines and so destroyed after them: the records outlive the maps that
    // point to them.
    std::vector<std::unique_ptr<mpSYNC_RECORD>> m_records;
    mpLOOPBACK_SESSION m_session;
    mpMACHINE m_host;
    mpMACHINE m_client;
    bool m_ownEvents = false;
};

dsDATA PingInt(int value)
{
    dsDATA out;
    out.AssignInt(value);
    return out;
}

// Fits Ping(a, b) by position: a is 7 and b is "x", logged as "7,x".
std::vector<dsDATA> PingArgs() { return {PingInt(7), dsDATA::FromString(dsSTRING("x"))}; }

TEST_F(PropSyncableEvent, WithoutASessionTheEventRunsHereAtOnce)
{
    // A machine that has joined nothing. It is declared before its scope, so the scope ends first.
    mpMACHINE alone;
    mpMACHINE_SCOPE scope(alone);
    entENTITY* pinger = Pinger("pinger", kPingerId);
    ASSERT_NE(pinger, nullptr);
    dsDATA host;
    // Set beforehand to show two things: the event runs under "sync", not under this value, and
    // this value is back afterwards.
    host.AssignStrId(dsSTRID("host"));
    dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVar(dsSTRID("SyncContext"), true), host);

    // No Pump follows: without a session the method has run by the time the call returns.
    EXPECT_TRUE(Issue(pinger, propSCRIPT_EVENT_ALL, "Ping", PingArgs()));
    EXPECT_EQ(gPings, std::vector<std::string>{"pinger 7,x sync"});
    EXPECT_EQ(PingContext(), "host") << "the earlier context comes back";
    // Nobody else to reach: nothing runs.
    EXPECT_FALSE(Issue(pinger, propSCRIPT_EVENT_OTHERS, "Ping", PingArgs()));
    // Names that do not travel.
    EXPECT_FALSE(Issue(pinger, propSCRIPT_EVENT_ALL, "", PingArgs()));
    // 64 letters are too many for an event name; the record test below finds the same limit.
    EXPECT_FALSE(Issue(pinger, propSCRIPT_EVENT_ALL, std::string(64, 'P').c_str(), PingArgs()));
    // Still the one entry from the first call, so none of the three refused events ran.
    EXPECT_EQ(gPings.size(), 1u);
}

TEST_F(PropSyncableEvent, TheMachinesOfTheTargetRunTheEventOnTheirCopy)
{
    ASSERT_TRUE(m_session.Join(m_host, 0, true));
    ASSERT_TRUE(m_session.Join(m_client, 1, false));
    entENTITY* here = nullptr;
    {
        // The client's copy is made in a scope of its own, which closes before the host's opens;
        // otherwise both copies would go into one map under the same id.
        mpMACHINE_SCOPE scope(m_client);
        Pinger("pinger@client", kPingerId);
    }
    mpMACHINE_SCOPE scope(m_host);
    here = Pinger("pinger@host", kPingerId);
    ASSERT_NE(here, nullptr);

    EXPECT_TRUE(Issue(here, propSCRIPT_EVENT_OTHERS, "Ping", PingArgs()));
    // Pump answers how many messages it delivered: one here, since the host is not among the
    // others.
    EXPECT_EQ(m_session.Pump(), 1);
    EXPECT_EQ(gPings, std::vector<std::string>{"pinger@client 7,x sync"});

    gPings.clear();
    EXPECT_TRUE(Issue(here, propSCRIPT_EVENT_ALL, "Ping", PingArgs()));
    // With the target "all" the host's own event also travels through the session, so there are
    // two deliveries, and the host's comes first in the log.
    EXPECT_EQ(m_session.Pump(), 2);
    EXPECT_EQ(gPings, (std::vector<std::string>{"pinger@host 7,x sync", "pinger@client 7,x sync"}));
}

TEST_F(PropSyncableEvent, AnEntitysValueListHoldingAnEntityArrivesHoldingTheSameEntity)
{
    ASSERT_TRUE(m_session.Join(m_host, 0, true));
    ASSERT_TRUE(m_session.Join(m_client, 1, false));
    {
        mpMACHINE_SCOPE scope(m_client);
        Pinger("pinger@client", kPingerId);
        Pinger("guest@client", kGuestId);
    }
    mpMACHINE_SCOPE scope(m_host);
    entENTITY* here = Pinger("pinger@host", kPingerId);
    entENTITY* guest = Pinger("guest@host", kGuestId);
    // Has no identity, so the entity hook finds no id for it.
    entENTITY* stranger = StartEntity("t_plain", "stranger");
    ASSERT_NE(here, nullptr);
    ASSERT_NE(guest, nullptr);
    ASSERT_NE(stranger, nullptr);
    // Wraps an entity's script object as an argument value.
    auto ref = [](entENTITY* entity) {
        dsDATA object;
        dsDataFromObjectRef(object, entity->GetSslObj());
        return object;
    };

    // The host sends guest@host, but each machine must log its own guest: the reference travels as
    // id 6 and is looked up again on arrival.
    EXPECT_TRUE(Issue(here, propSCRIPT_EVENT_ALL, "Meet", {ref(guest)}));
    EXPECT_EQ(m_session.Pump(), 2);
    EXPECT_EQ(gPings,
              (std::vector<std::string>{"pinger@host met guest@host sync", "pinger@client met guest@client sync"}));
    // An entity no other machine can find: the receiver cannot make the
    // list whole and runs nothing.
    gPings.clear();
    // The sender gets no word of the failure: Issue answers true and the message is delivered, but
    // the method does not run.
    EXPECT_TRUE(Issue(here, propSCRIPT_EVENT_OTHERS, "Meet", {ref(stranger)}));
    EXPECT_EQ(m_session.Pump(), 1);
    EXPECT_TRUE(gPings.empty());
}

TEST_F(PropSyncableEvent, AReceiverRefusesStrangersAndBadRecords)
{
    ASSERT_TRUE(m_session.Join(m_host, 0, true));
    ASSERT_TRUE(m_session.Join(m_client, 1, false));
    // The client is the receiver here. Records are handed straight to its dispatcher, so they can
    // be malformed in ways Issue would not produce.
    mpMACHINE_SCOPE scope(m_client);
    Pinger("pinger@client", kPingerId);
    mpDISPATCHER& dispatcher = mpDISPATCHER::Instance();
    // MP_SSL_EVENT2 carries the arguments as a plain list of values; MP_SSL_EVENT, tested further
    // down, carries them by name.
    const int32_t index = dispatcher.FindIndexByName("prop_syncable_entity:MP_SSL_EVENT2");
    ASSERT_GE(index, 0);
    const int32_t globalId = dispatcher.GetEntry(index)->globalId;
    // Addressed to an entity by its id, with the bytes taken as they are and nothing checked.
    auto payload = [](int32_t netId, const std::string& bytes) {
        mpPAYLOAD p;
        p.contextType = mpCONTEXT_TYPE::UID;
        p.netId = netId;
        for (char c : bytes)
            p.record.Push(uint8_t(c));
        return p;
    };
    // The record opens with the length of the name in one byte, then its letters: 4 and "Ping".
    const std::string ping = std::string(1, '\4') + "Ping";
    struct CASE {
        const char* what;
        int32_t sender;
        mpPAYLOAD payload;
        size_t pings;
    };
    // '\10' is octal, so that record claims eight letters and holds four. "Pi\0g" is given its
    // length of 4, or the string would end at the zero byte. The last row is the counterpart to
    // the others: the same name and id from a joined sender do run, with Ping's defaults for the
    // missing arguments.
    const CASE cases[] = {
        {"from a client that never joined", 7, payload(kPingerId, ping), 0},
        {"a name longer than its bytes", 0, payload(kPingerId, std::string(1, '\10') + "Ping"), 0},
        {"a name with a zero byte", 0, payload(kPingerId, std::string(1, '\4') + std::string("Pi\0g", 4)), 0},
        {"arguments that do not read", 0, payload(kPingerId, ping + "\1\2\3"), 0},
        {"an id naming nothing", 0, payload(0x00000099, ping), 0},
        {"from the host, without arguments", 0, payload(kPingerId, ping), 1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        gPings.clear();
        // Sender, message, payload: the sender is client 0, the joined host, except in the first
        // row, where 7 is nobody.
        dispatcher.OnReceive(c.sender, globalId, c.payload, 0);
        EXPECT_EQ(gPings.size(), c.pings);
    }
}

// Gives a = 3 and b = "y", so Ping logs "3,y" if the values are matched by name. Matched by
// position, the two would be swapped.
dsVECTOR_PARAM_LIST PingNamed()
{
    // Out of the method's order: the names decide.
    dsVECTOR_PARAM_LIST list;
    list.Add(dsSTRID("b"), dsDATA::FromString(dsSTRING("y")));
    list.Add(dsSTRID("a"), PingInt(3));
    return list;
}

TEST_F(PropSyncableEvent, TheScriptMethodSendsANamedListThroughTheIdentity)
{
    mpMACHINE alone;
    mpMACHINE_SCOPE scope(alone);
    entENTITY* pinger = Pinger("pinger", kPingerId);
    entENTITY* plain = StartEntity("t_plain", "plain");
    ASSERT_NE(pinger, nullptr);
    ASSERT_NE(plain, nullptr);

    // The script method takes the target as a number: -1 is every machine, -2 the others, and 0 or
    // more one client.
    pinger->MPSendEvent(-1, "Ping", PingNamed());
    EXPECT_EQ(gPings, std::vector<std::string>{"pinger 3,y sync"});
    // A parameter without an entry takes its default.
    gPings.clear();
    dsVECTOR_PARAM_LIST onlyB;
    onlyB.Add(dsSTRID("b"), dsDATA::FromString(dsSTRING("z")));
    // Target 0 reaches this machine, because outside a session it counts as client 0. The missing
    // a shows as its default 0.
    pinger->MPSendEvent(0, "Ping", onlyB);
    EXPECT_EQ(gPings, std::vector<std::string>{"pinger 0,z sync"});
    // Nobody else, a client that is not this machine, an entity without an
    // identity: nothing runs.
    gPings.clear();
    pinger->MPSendEvent(-2, "Ping", PingNamed());
    pinger->MPSendEvent(3, "Ping", PingNamed());
    plain->MPSendEvent(-1, "Ping", PingNamed());
    EXPECT_TRUE(gPings.empty());
}

// The host alone in its session (no client has joined yet, as when the
// level loads): an event to every machine still runs on the host, once.
TEST_F(PropSyncableEvent, TheHostAloneInItsSessionRunsAnEventToAllOnce)
{
    // Slot 0, joined as host; the second slot stays empty for the whole test.
    ASSERT_TRUE(m_session.Join(m_host, 0, true));
    mpMACHINE_SCOPE scope(m_host);
    entENTITY* here = Pinger("pinger@host", kPingerId);
    ASSERT_NE(here, nullptr);

    EXPECT_TRUE(Issue(here, propSCRIPT_EVENT_ALL, "Ping", PingArgs()));
    // One delivery, the host's message to itself. A second run, at once or through the session,
    // would show as an extra entry in the log.
    EXPECT_EQ(m_session.Pump(), 1);
    EXPECT_EQ(gPings, std::vector<std::string>{"pinger@host 7,x sync"});
    // The named form that the script method sends.
    gPings.clear();
    here->MPSendEvent(-1, "Ping", PingNamed());
    EXPECT_EQ(m_session.Pump(), 1);
    EXPECT_EQ(gPings, std::vector<std::string>{"pinger@host 3,y sync"});
    // Nobody else has joined: an event to the others reaches nobody.
    gPings.clear();
    // The answer of Issue is not looked at; what counts is that Pump finds nothing to deliver.
    Issue(here, propSCRIPT_EVENT_OTHERS, "Ping", PingArgs());
    EXPECT_EQ(m_session.Pump(), 0);
    EXPECT_TRUE(gPings.empty());
}

// A game's session as the dispatcher meets it: attached to a machine that
// registered nothing before, its relay carries a message for this
// machine's own slot back to it, through the wire form.
class EVENT_OWN_SLOT_SESSION final : public mpSESSION {
public:
    // The slot this session relays for; it also stands as the sender when the message comes back.
    explicit EVENT_OWN_SLOT_SESSION(int32_t slot) : m_slot(slot) {}
    bool HasRelay() const override { return true; }
    void SendMessage(mpDISPATCHER& from, uint64_t mask, int32_t globalId, const mpPAYLOAD& payload) override
    {
        // The payload is written out as bytes at once, so delivery later needs nothing from the
        // sender but these bytes. Messages whose mask leaves out the own slot, and payloads that
        // cannot be written, are dropped.
        ds::BIT_STREAM wire(4096);
        if ((mask & mpClientBit(m_slot)) && from.WritePayloadWire(globalId, payload, wire))
            m_carried.push_back({globalId, std::vector<uint8_t>(wire.GetData(), wire.GetData() + wire.GetByteSize())});
    }
    // Delivers what was carried; answers how many the dispatcher took.
    int Deliver(mpDISPATCHER& to)
    {
        int taken = 0;
        for (auto& [globalId, bytes] : m_carried) {
            // Each message gets a reader of its own over its stored bytes, so one that fails to
            // read cannot shift the next.
            ds::BIT_STREAM reader(bytes.data(), uint32_t(bytes.size()));
            taken += to.OnReceiveWire(m_slot, globalId, reader, 0) ? 1 : 0;
        }
        // Emptied so that a second call does not deliver the same messages again.
        m_carried.clear();
        return taken;
    }

private:
    int32_t m_slot;
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> m_carried;
};

// The host's level starts its session before its script sends to every
// machine: the event goes through the session and comes back to run here.
TEST_F(PropSyncableEvent, AGameSessionsHostRunsItsOwnEventToAll)
{
    mpMACHINE game;
    mpMACHINE_SCOPE scope(game);
    EVENT_OWN_SLOT_SESSION session(0);
    game.GetDispatcher().AttachSession(&session);
    mpENTITY_MAP& network = game.GetNetwork();
    // Sets by hand what joining would otherwise set up: this machine is client 0, the host, in a
    // running session where only its own bit is joined. The event has nobody else to reach.
    network.SetLocalClientId(0);
    network.SetHost(true);
    network.SetSessionRunning(true);
    network.SetJoinedClientMask(mpClientBit(0));
    entENTITY* crate = Pinger("crate", kPingerId);
    ASSERT_NE(crate, nullptr);

    // Goes by the attached session, which only stores it; the log must stay empty until Deliver
    // hands it back.
    crate->MPSendEvent(-1, "Ping", PingNamed());
    EXPECT_TRUE(gPings.empty()) << "it runs when it comes back, not at once";
    EXPECT_EQ(session.Deliver(game.GetDispatcher()), 1);
    EXPECT_EQ(gPings, std::vector<std::string>{"crate 3,y sync"});
    // The session was declared after the machine and is destroyed before it, so the dispatcher has
    // to let go of the pointer first.
    game.GetDispatcher().DetachSession();
    network.SetSessionRunning(false);
}

TEST_F(PropSyncableEvent, ANamedListHoldingAnEntityArrivesHoldingTheSameEntity)
{
    ASSERT_TRUE(m_session.Join(m_host, 0, true));
    ASSERT_TRUE(m_session.Join(m_client, 1, false));
    {
        mpMACHINE_SCOPE scope(m_client);
        Pinger("pinger@client", kPingerId);
        Pinger("guest@client", kGuestId);
    }
    mpMACHINE_SCOPE scope(m_host);
    entENTITY* here = Pinger("pinger@host", kPingerId);
    entENTITY* guest = Pinger("guest@host", kGuestId);
    ASSERT_NE(here, nullptr);
    ASSERT_NE(guest, nullptr);

    dsVECTOR_PARAM_LIST list;
    dsDATA who;
    dsDataFromObjectRef(who, guest->GetSslObj());
    // The entry's name has to be that of Meet's parameter, since a named list is matched by name.
    list.Add(dsSTRID("who"), who);
    here->MPSendEvent(-1, "Meet", list);
    EXPECT_EQ(m_session.Pump(), 2);
    EXPECT_EQ(gPings,
              (std::vector<std::string>{"pinger@host met guest@host sync", "pinger@client met guest@client sync"}));

    gPings.clear();
    // The same route with the target "others": only the client's copy runs.
    here->MPSendEvent(-2, "Ping", PingNamed());
    EXPECT_EQ(m_session.Pump(), 1);
    EXPECT_EQ(gPings, std::vector<std::string>{"pinger@client 3,y sync"});
}

TEST_F(PropSyncableEvent, ANamedEventFromTheWireIsCheckedBeforeItRuns)
{
    ASSERT_TRUE(m_session.Join(m_host, 0, true));
    ASSERT_TRUE(m_session.Join(m_client, 1, false));
    mpMACHINE_SCOPE scope(m_client);
    Pinger("pinger@client", kPingerId);
    mpDISPATCHER& dispatcher = mpDISPATCHER::Instance();
    const int32_t index = dispatcher.FindIndexByName("prop_syncable_entity:MP_SSL_EVENT");
    ASSERT_GE(index, 0);
    const int32_t globalId = dispatcher.GetEntry(index)->globalId;
    std::vector<uint8_t> packed;
    // A sound packed list, the base for the bad records below: they spoil one thing each, so a
    // refusal can be put down to that one thing.
    ASSERT_TRUE(mpPackParamsForSend(PingNamed(), packed, 256));
    auto payload = [](int32_t netId, const std::string& name, const std::vector<uint8_t>& rest) {
        mpPAYLOAD p;
        p.contextType = mpCONTEXT_TYPE::UID;
        p.netId = netId;
        // The same opening as in the other message, length and then name, followed by the packed
        // named list.
        p.record.Push(uint8_t(name.size()));
        for (char c : name)
            p.record.Push(uint8_t(c));
        for (uint8_t b : rest)
            p.record.Push(b);
        return p;
    };
    // One byte short at the end, so the list cannot be read whole.
    std::vector<uint8_t> cut(packed.begin(), packed.end() - 1);
    mpPAYLOAD tooLong = payload(kPingerId, "Ping", {});
    // The length byte now says 9, though only the four letters of "Ping" follow it.
    tooLong.record[0] = 9;
    struct CASE {
        const char* what;
        mpPAYLOAD payload;
        std::vector<std::string> pings;
    };
    // A method the class lacks is the one refused record that reads well in full and names a known
    // entity; it fails only when the method is looked up. The whole record at the end shows that
    // the bytes all rows build on do run.
    const CASE cases[] = {
        {"a name longer than its bytes", tooLong, {}},
        {"a cut list", payload(kPingerId, "Ping", cut), {}},
        {"an id naming nothing", payload(0x00000099, "Ping", packed), {}},
        {"a method the class lacks", payload(kPingerId, "Pong", packed), {}},
        {"a whole record", payload(kPingerId, "Ping", packed), {"pinger@client 3,y sync"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        gPings.clear();
        // The sender is always the joined host, so the outcome depends on the record alone.
        dispatcher.OnReceive(0, globalId, c.payload, 0);
        EXPECT_EQ(gPings, c.pings);
    }
}

// An object that is no entity, with its own replicated state, whose script
// events go to a pinger's script object.
class EventTestState final : public mpSYNC_STATE, public mpSCRIPT_EVENT_TARGET {
public:
    // Hands out the script object on which an event sent to this state's id is raised. The tests
    // put a pinger's object here, so Ping and Meet can still be seen in the log.
    sslOBJ_REF GetScriptObject() const override { return object; }
    sslOBJ_REF object;
};

// Must differ from the pingers' ids, because states and entities are registered in the same map.
constexpr int32_t kObjectStateId = 0x00000042;

// Registered with the same name and flag each time, which has to hold for clearing too, or the
// slot cleared would not be the one set.
void EventTestSetVar(const char* name, const dsDATA& value)
{
    dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText(name, false), value);
}

dsDATA EventTestBool(bool value)
{
    dsDATA out;
    out.AssignBool(value);
    return out;
}

void EventTestSetContext(const char* text)
{
    const int32_t var = dsEVENT_MGR::RegisterVar(dsSTRID("SyncContext"), true);
    // A null text means no context at all: the slot is cleared and PingContext then answers "-".
    if (!text) {
        dsEVENT_MGR::ClearVarSlot(var);
        return;
    }
    dsDATA value;
    value.AssignStrId(dsSTRID(text));
    dsEVENT_MGR::SetVar(var, value);
}

TEST_F(PropSyncableEvent, AReceivedEventPutsTheEarlierSyncContextBack)
{
    mpMACHINE alone;
    mpMACHINE_SCOPE scope(alone);
    // Registered under no id: the two raise functions take the script object itself and need no
    // lookup.
    entENTITY* pinger = Pinger("pinger", mpENTITY_ID_NONE);
    ASSERT_NE(pinger, nullptr);
    dsREF_VECTOR values;
    // One value for two parameters: it goes to a, and b keeps its default, hence "2,-".
    values.Append(PingInt(2));
    // The cast gives all three entries one type; a bare nullptr beside the texts would leave the
    // list without a common one.
    for (const char* before : {"local", "host", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(before ? before : "none");
        gPings.clear();
        EventTestSetContext(before);
        // Both forms run in turn under the same earlier context, so the second also shows that the
        // first has not left "sync" behind in a way that hinders it.
        mpRaiseSyncedScriptEvent(dsSTRID("Ping"), PingNamed(), pinger->GetSslObj());
        mpRaiseSyncedScriptEventValues(dsSTRID("Ping"), values, pinger->GetSslObj());
        EXPECT_EQ(gPings, (std::vector<std::string>{"pinger 3,y sync", "pinger 2,- sync"}));
        EXPECT_EQ(PingContext(), before ? before : "-");
    }
}

TEST_F(PropSyncableEvent, AValueListHoldingAnEntityArrivesHoldingTheSameEntity)
{
    ASSERT_TRUE(m_session.Join(m_host, 0, true));
    ASSERT_TRUE(m_session.Join(m_client, 1, false));
    EventTestState onClient;
    EventTestState onHost;
    {
        mpMACHINE_SCOPE scope(m_client);
        // The state and the pinger stay two registrations with two ids: the event is addressed to
        // the state and ends at the pinger's script.
        onClient.object = Pinger("pinger@client", kPingerId)->GetSslObj();
        Pinger("guest@client", kGuestId);
        onClient.netId = kObjectStateId;
        ASSERT_TRUE(mpENTITY_MAP::Get().Register(&onClient));
    }
    mpMACHINE_SCOPE scope(m_host);
    onHost.object = Pinger("pinger@host", kPingerId)->GetSslObj();
    entENTITY* guest = Pinger("guest@host", kGuestId);
    onHost.netId = kObjectStateId;
    ASSERT_TRUE(mpENTITY_MAP::Get().Register(&onHost));

    dsREF_VECTOR values;
    dsDATA who;
    dsDataFromObjectRef(who, guest->GetSslObj());
    values.Append(who);
    // The object's counterpart of IssueScriptEvent, sent from the host's state to every machine,
    // itself included; hence two deliveries.
    EXPECT_TRUE(mpSendObjectScriptEventValues(onHost, mpSSL_TARGET_ALL, "Meet", values));
    EXPECT_EQ(m_session.Pump(), 2);
    EXPECT_EQ(gPings,
              (std::vector<std::string>{"pinger@host met guest@host sync", "pinger@client met guest@client sync"}));
    // The states are locals of this test, while the machines belong to the fixture and live
    // longer. Both maps must drop their pointers before the test ends.
    mpENTITY_MAP::Get().Unregister(kObjectStateId);
    // The client's map can only be reached with the client current, so its entry goes under a
    // second scope.
    mpMACHINE_SCOPE back(m_client);
    mpENTITY_MAP::Get().Unregister(kObjectStateId);
}

// The co-op rule: only an online co-op host sends, and never a call that
// replays a received event or that the script keeps local.
TEST_F(PropSyncableEvent, OnlyAnOnlineCoopHostReplicatesAScriptCall)
{
    ASSERT_TRUE(m_session.Join(m_host, 0, true));
    ASSERT_TRUE(m_session.Join(m_client, 1, false));
    EventTestState onClient;
    EventTestState onHost;
    {
        mpMACHINE_SCOPE scope(m_client);
        onClient.object = Pinger("pinger@client", kPingerId)->GetSslObj();
        onClient.netId = kObjectStateId;
        ASSERT_TRUE(mpENTITY_MAP::Get().Register(&onClient));
    }
    mpMACHINE_SCOPE scope(m_host);
    onHost.object = Pinger("pinger@host", kPingerId)->GetSslObj();
    onHost.netId = kObjectStateId;
    ASSERT_TRUE(mpENTITY_MAP::Get().Register(&onHost));

    struct CASE {
        const char* what;
        bool coop, split, host;
        const char* context;
        bool sent;
    };
    // Each later row changes one thing from the first: split-screen, not host, no co-op, or one of
    // the two contexts. A wrong answer thus points to the condition that was missed.
    const CASE cases[] = {
        {"an online co-op host", true, false, true, nullptr, true},
        {"a split-screen co-op host", true, true, true, nullptr, false},
        {"an online co-op client", true, false, false, nullptr, false},
        {"no co-op game", false, false, true, nullptr, false},
        {"a replayed call", true, false, true, "sync", false},
        {"a call kept local", true, false, true, "local", false},
    };
    // Passed by position, so the client logs a = 4 and b = "w".
    dsDATA arguments[2] = {PingInt(4), dsDATA::FromString(dsSTRING("w"))};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        gPings.clear();
        EventTestSetVar("IsCoop", EventTestBool(c.coop));
        EventTestSetVar("IsSplitScreen", EventTestBool(c.split));
        EventTestSetVar("IsHost", EventTestBool(c.host));
        EventTestSetContext(c.context);
        EXPECT_EQ(mpReplicateScriptCall(&onHost, "Ping", 2, arguments), c.sent);
        // One delivery, and only the client in the log: a replicated call goes to the others and
        // does not run a second time on the host.
        EXPECT_EQ(m_session.Pump(), c.sent ? 1 : 0);
        EXPECT_EQ(gPings, c.sent ? std::vector<std::string>{"pinger@client 4,w sync"} : std::vector<std::string>{});
    }
    // No target object is answered with false, even though it comes after rows that set the game's
    // variables.
    EXPECT_FALSE(mpReplicateScriptCall(nullptr, "Ping", 2, arguments));
    // Context and game variables sit in the event manager, which may outlive this test, so all
    // four are cleared.
    EventTestSetContext(nullptr);
    for (const char* name : {"IsCoop", "IsSplitScreen", "IsHost"})
        dsEVENT_MGR::ClearVarSlot(dsEVENT_MGR::RegisterVarByText(name, false));
    mpENTITY_MAP::Get().Unregister(kObjectStateId);
    mpMACHINE_SCOPE back(m_client);
    mpENTITY_MAP::Get().Unregister(kObjectStateId);
}

TEST_F(PropSyncableEvent, TheTargetsNameTheirClients)
{
    mpMACHINE alone;
    mpMACHINE_SCOPE scope(alone);
    // Outside a session this machine is client 0.
    EXPECT_EQ(mpScriptEventMask(mpSSL_TARGET_ALL), ~uint64_t(0));
    // Each client is one bit. All bits but bit 0 are set, since this machine is client 0 and does
    // not count among the others.
    EXPECT_EQ(mpScriptEventMask(mpSSL_TARGET_OTHERS), ~uint64_t(1));
    // Client 5 is bit 5, a mask of 32.
    EXPECT_EQ(mpScriptEventMask(5), uint64_t(1) << 5);
    // The mask has bits 0 to 63; an index of 64 has none, and shifting by it would be undefined,
    // so the answer is an empty mask.
    EXPECT_EQ(mpScriptEventMask(64), 0u);
    // In a session without a client index: -1 is client 0, -2 nobody.
    mpENTITY_MAP& network = mpENTITY_MAP::Get();
    // The order of tests matters here: the masks above are asked before the session runs, the ones
    // below after.
    network.SetSessionRunning(true);
    network.SetLocalClientId(-1);
    EXPECT_EQ(mpScriptEventMask(mpSSL_TARGET_ALL), 1u);
    EXPECT_EQ(mpScriptEventMask(mpSSL_TARGET_OTHERS), 0u);
    network.SetSessionRunning(false);
}

// The record form of both messages, and what a record from the wire must
// hold before anything runs.
TEST_F(PropSyncableEvent, EventRecordsReadBackOnlyWhole)
{
    dsREF_VECTOR values;
    values.Append(PingInt(9));
    values.Append(dsDATA::FromString(dsSTRING("v")));
    dsVECTOR<uint8_t> record;
    // The record holds the name and then the values; reading it back must give the same name, the
    // count and the second value.
    ASSERT_TRUE(mpWriteSslEventValuesRecord("Ping", values, record));
    dsSTRID name;
    dsREF_VECTOR back;
    ASSERT_TRUE(mpReadSslEventValuesRecord(record, name, back));
    EXPECT_EQ(name, dsSTRID("Ping"));
    ASSERT_EQ(back.GetCount(), 2);
    EXPECT_EQ(back.GetItem(1)->AsString(), dsSTRING("v"));

    // A name never interned here goes as the empty text and raises nothing.
    dsVECTOR<uint8_t> unknown;
    ASSERT_TRUE(mpWriteSslEventValuesRecord("NeverInternedEventName_7f3a", values, unknown));
    // The name's length byte is 0. This holds only as long as nothing in the test program interns
    // that text.
    EXPECT_EQ(unknown[0], 0);
    // Reading such a record succeeds, so success alone does not mean there is an event to raise;
    // the name has to be checked as well.
    EXPECT_TRUE(mpReadSslEventValuesRecord(unknown, name, back));
    EXPECT_FALSE(name.IsValid());
    EXPECT_FALSE(mpWriteSslEventValuesRecord(std::string(64, 'x').c_str(), values, unknown));

    auto bytes = [](std::initializer_list<uint8_t> list) {
        dsVECTOR<uint8_t> out;
        for (uint8_t b : list)
            out.Push(b);
        return out;
    };
    // Loses only its last byte: name and count still read, but the last value does not.
    dsVECTOR<uint8_t> cut = record;
    cut.Truncate(cut.Count() - 1);
    struct CASE {
        const char* what;
        dsVECTOR<uint8_t> record;
    };
    // The lengths do not fit what follows: 9 with two letters behind it, 64 with none, and a count
    // of 200 with nothing after it. The count must be checked against what is left before any
    // value is read.
    const CASE cases[] = {
        {"an empty record", bytes({})},
        {"a name longer than the record", bytes({9, 'P', 'i'})},
        {"a name longer than any name", bytes({64})},
        {"a name with a zero byte", bytes({2, 'P', 0})},
        {"a count above the bits left", bytes({1, 'P', 200})},
        {"a cut list", cut},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        dsREF_VECTOR read;
        dsVECTOR_PARAM_LIST list;
        // The same bytes go to both readers, since both messages open with the name and neither
        // may accept a broken record.
        EXPECT_FALSE(mpReadSslEventValuesRecord(c.record, name, read));
        EXPECT_FALSE(mpReadSslEventRecord(c.record, name, list));
    }
}

// MPIssueEvent and MPSendMessage: the entity's id, then its list.
TEST_F(PropSyncableEvent, AnEntityEventPayloadCarriesItsListWithEntities)
{
    mpMACHINE alone;
    mpMACHINE_SCOPE scope(alone);
    Pinger("pinger", kPingerId);
    entENTITY* guest = Pinger("guest", kGuestId);
    ASSERT_NE(guest, nullptr);
    dsVECTOR_PARAM_LIST list;
    dsDATA who;
    dsDataFromObjectRef(who, guest->GetSslObj());
    list.Add(dsSTRID("who"), who);
    list.Add(dsSTRID("n"), PingInt(6));

    std::vector<uint8_t> bytes;
    // The entity in the list is written as an id by the hook, so the guest had to be registered
    // before this call.
    ASSERT_TRUE(mpWorldWriteEntityPayload(kPingerId, &list, bytes));
    int32_t netId = mpENTITY_ID_NONE;
    dsVECTOR_PARAM_LIST back;
    ASSERT_TRUE(mpWorldReadEntityPayload(bytes, netId, back));
    EXPECT_EQ(netId, kPingerId);
    const dsPARAM* arrived = back.FindEntry(dsSTRID("who"));
    ASSERT_NE(arrived, nullptr);
    // Checked before the value is read as an object. On one machine the id leads back to the very
    // same native object, not to a copy.
    ASSERT_EQ(arrived->value.GetType(), &dsGetSslObjectType());
    EXPECT_EQ(arrived->value.ToSslRef().GetNative(), guest->GetSslObj().GetNative());

    // Without a list the payload is the id alone, as before.
    std::vector<uint8_t> bare;
    // A null list is allowed; reading the result succeeds and leaves no entries.
    ASSERT_TRUE(mpWorldWriteEntityPayload(kPingerId, nullptr, bare));
    EXPECT_LT(bare.size(), bytes.size());
    dsVECTOR_PARAM_LIST none;
    EXPECT_TRUE(mpWorldReadEntityPayload(bare, netId, none));
    EXPECT_EQ(none.Count(), 0);
    // Without an entity id there is nothing to address, so no payload is written even though the
    // list is good.
    EXPECT_FALSE(mpWorldWriteEntityPayload(mpENTITY_ID_NONE, &list, bare));
    // A cut list does not read.
    bytes.pop_back();
    // Tried with the full payload less one byte, and then with no bytes at all, where not even the
    // id can be read.
    EXPECT_FALSE(mpWorldReadEntityPayload(bytes, netId, none));
    EXPECT_FALSE(mpWorldReadEntityPayload({}, netId, none));
}

}   // namespace
