// A creation an entity's script asks for (MPCreateEntity) across two
// machines of an in-process session: every machine makes the entity once,
// under one id, its script hears the requester's client, and only the
// requester's machine hears "OnNetEntityCreated"; a machine alone makes it
// at once the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/ent_create.h"
#include "engine/actor/ent_entity.h"
#include "engine/level/lvl_template_library.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_replicate.h"
#include "engine/mpactor/mp_sync_script.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/obj/obj_template.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/mp/mp_meet_support.h"

namespace {

// What the scripts heard: "cN name: what [entity]", N the hearing
// machine's client, name the calling entity's.
std::vector<std::string> gFloatNotes;

// Native behind the scripts' NoteFloat. It writes to a global because it is registered as a plain
// function pointer with no fixture to reach. As an example, the entity "made" calling it with
// "managed 1" on client 0 yields "c0 made: managed 1".
void NoteFloat(int count, dsDATA* arguments, sslOBJ_REF, dsDATA*, sslOBJ_REF caller)
{
    // The cast is unchecked and relies on the caller being an entity's script, as it is for both
    // classes defined below.
    const auto* self = static_cast<const iaIACTOR*>(caller.GetNative());
    // The id is that of the machine current during the call, which is how one shared list can tell
    // the machines apart. Outside a session it is -1, giving "c-1".
    std::string line = "c" + std::to_string(mpENTITY_MAP::Get().GetLocalClientId()) + " ";
    line += self ? self->GetName().CStr() : "?";
    line += ": ";
    line += count > 0 ? arguments[0].AsString().CStr() : "?";
    // The name is added only for an argument that is an object and not null. A failed creation
    // therefore leaves a line that ends after its index, such as "c1 asker: created 0".
    const auto* who = count > 1 && arguments[1].GetType() == &dsGetSslObjectType()
                          ? static_cast<const iaIACTOR*>(arguments[1].ToSslRef().GetNative())
                          : nullptr;
    if (who)
        line += std::string(" ") + who->GetName().CStr();
    gFloatNotes.push_back(line);
}

// Two machines in one process that share the single scene m_scene. mpMACHINE_SCOPE decides which
// of them the code inside it runs as, so work meant for one machine is wrapped in its scope, and
// messages move between them when the session is pumped.
class SyncScriptSession : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(entRegisterCreation());
        ASSERT_TRUE(propRegisterSyncable());
        mpNumberReplicateKinds();
        mpSYNC_SCRIPT::InstallSessionHooks();
        gFloatNotes.clear();
        // Registered before the classes below are derived, as their scripts call it by name.
        ASSERT_TRUE(sys->GetGlobalObject()
                        .GetClass()
                        .AddCbFuncEx("NoteFloat(what : string, who : object)", &NoteFloat, nullptr, nullptr)
                        .IsOk());
        objTEMPLATE* object = m_scene->AllocTemplate();
        object->SetName("box_tpl");
        lvlTEMPLATE_LIBRARY::Get().Add("box_tpl", "", psSECTION(), object);
        // Shared by both classes. The identity property is where IdOf finds an entity's id, and it
        // lets the asker itself reach the other machine as well as the entities it asks for.
        const char* identity = "nameTpl = \"box_tpl\"\nproperties {\n id {\n type = \"prop_syncable_entity\"\n"
                               " MPIsFloating = true\n synchronizeCreation = true\n }\n}\n";
        // Ask fixes the class and lets the test choose the name; AskFor does the reverse, so a
        // test can name a class that does not exist. Both return what MPCreateEntity gives: the
        // creation's index, or -1 when the request is not taken.
        Derive("t_float_asker", "entity",
               std::string(identity) +
                   "#ssl_begin\n"
                   "func Ask(nameEnt : string) : int\n"
                   "  return MPCreateEntity(\"t_float_made\", \"\", nameEnt, \"\")\nend\n"
                   "func AskFor(nameClass : string) : int\n"
                   "  return MPCreateEntity(nameClass, \"\", \"\", \"\")\nend\n"
                   "override OnNetEntityCreated(*)\n  NoteFloat(\"created \" + idxCreation, refEntity)\nend\n"
                   "#ssl_end\n");
        // Passes null as the object, so its line ends after the client id and cannot be mistaken
        // for a "created" line.
        Derive("t_float_made", "entity",
               std::string(identity) +
                   "#ssl_begin\n"
                   "func onManagedCreate(clientId : int)\n  NoteFloat(\"managed \" + clientId, null)\nend\n"
                   "#ssl_end\n");
    }
    void TearDown() override
    {
        // Both machines leave the session before either is stopped, and the hooks are removed only
        // after both worlds are reset. One test calls TearDown and SetUp again halfway through, so
        // this has to leave a state from which SetUp can start over.
        m_session.Leave(m_client);
        m_session.Leave(m_host);
        for (mpMACHINE* machine : {&m_host, &m_client}) {
            mpMACHINE_SCOPE scope(*machine);
            machine->GetNetwork().Stop();
            machine->GetNetwork().Reset();
        }
        mpENTITY_MAP::SetSessionScriptHooks(mpSESSION_SCRIPT_HOOKS());
        lvlTEMPLATE_LIBRARY::Get().Clear();
        EntityTest::TearDown();
    }

    void Meet() { ASSERT_TRUE(mptest::Meet(m_session, m_host, m_client)); }
    // Opens no scope of its own: the entity is made for whichever machine is current, so callers
    // pick the machine first.
    entENTITY* Create(const char* cls, const char* name)
    {
        entINST_PARAMS params;
        params.name = dsSTRING(name);
        params.matrix.SetIdentity();
        entCREATE_PARAMS creation(cls, nullptr, &params, 0);
        return entCreateFromParams(m_scene, creation, nullptr);
    }
    // The host's asker, sent to the client; its copy there.
    void HostMakesTheAsker()
    {
        Meet();
        {
            // The scope covers the creation only and ends before Pump carries it to the client.
            mpMACHINE_SCOPE scope(m_host);
            m_hostAsker = Create("t_float_asker", "asker");
        }
        ASSERT_NE(m_hostAsker, nullptr);
        m_session.Pump();
        // The two copies share an id but not an object. The client's copy is found by the host's
        // id, and the last assertion makes sure the lookup did not just return the host's entity.
        m_clientAsker = On(m_client, IdOf(m_hostAsker));
        ASSERT_NE(m_clientAsker, nullptr);
        ASSERT_NE(m_clientAsker, m_hostAsker);
    }
    // The lookup depends on the current machine, so one id gives a different entity for m_host and
    // for m_client.
    static entENTITY* On(mpMACHINE& machine, int32_t id)
    {
        mpMACHINE_SCOPE scope(machine);
        return propSYNCABLE_ENTITY::FindObjectByUID(id);
    }
    // Gives -1 for an entity with no identity property. An entity that has one but was never given
    // an id by a world reports mpENTITY_ID_NONE instead.
    static int32_t IdOf(const entENTITY* entity)
    {
        const propSYNCABLE_ENTITY* identity = mpFindSyncableEntity(entity);
        return identity ? identity->GetUniqueId() : -1;
    }
    // The script function `name` of the entity with one text argument.
    static int32_t Call(mpMACHINE* machine, entENTITY* entity, const char* name, const char* argument)
    {
        // Held by pointer because the scope is opened only when a machine is given, yet must last
        // until the script call returns. A null machine leaves the current one in place.
        std::unique_ptr<mpMACHINE_SCOPE> scope;
        if (machine)
            scope = std::make_unique<mpMACHINE_SCOPE>(*machine);
        dsDATA value;
        value.AssignString(dsSTRING(argument));
        dsDATA result;
        entity->GetSslObj().CallFuncByName(dsSTRID(name), &value, 1, &result);
        // -99 stands for a function that returned nothing, which keeps it apart from the -1 of a
        // refused request.
        return result.IsEmpty() ? -99 : result.AsInt();
    }
    // Entities of the scene named `name`, every machine's copies together.
    int32_t CountNamed(const char* name) const
    {
        // With both machines' copies in one scene, an entity made once on each counts 2, and one
        // made by a machine alone counts 1.
        int32_t count = 0;
        for (const objINSTANCE* instance = m_scene->NextInstance(nullptr); instance;
             instance = m_scene->NextInstance(instance))
            count += std::string(instance->GetName().CStr()) == name;
        return count;
    }

    mpMACHINE m_host;
    mpMACHINE m_client;
    // Declared after the machines and so destroyed before them, since members go in reverse order.
    mpLOOPBACK_SESSION m_session;
    // Neither pointer is owned. HostMakesTheAsker sets them; they stay null in tests that do not
    // call it.
    entENTITY* m_hostAsker = nullptr;
    entENTITY* m_clientAsker = nullptr;
};

// The client is client 1 and this is its first request, so Ask returns 0 before anything has been
// made. Pump then lets the event run on both machines, and the checks take in ids, copies and
// notes in turn.
TEST_F(SyncScriptSession, AClientsRequestIsMadeOnBothAndToldOnlyToTheClient)
{
    HostMakesTheAsker();
    gFloatNotes.clear();
    EXPECT_EQ(Call(&m_client, m_clientAsker, "Ask", "made"), 0);
    m_session.Pump();

    // One copy on each machine, under the same id from the event-ordered
    // pool: neither announced its own to the other.
    EXPECT_EQ(CountNamed("made"), 2);
    int32_t hostId = -1;
    int32_t clientId = -1;
    {
        mpMACHINE_SCOPE scope(m_host);
        std::vector<entENTITY*> created;
        m_host.GetNetwork().GetSessionSyncScript()->GetCreatedEntities(created);
        ASSERT_EQ(created.size(), 1u);
        hostId = IdOf(created[0]);
    }
    {
        mpMACHINE_SCOPE scope(m_client);
        std::vector<entENTITY*> created;
        m_client.GetNetwork().GetSessionSyncScript()->GetCreatedEntities(created);
        ASSERT_EQ(created.size(), 1u);
        clientId = IdOf(created[0]);
        // Checked on the client because that is where the request was waiting.
        EXPECT_EQ(m_client.GetNetwork().GetSessionSyncScript()->GetPendingCount(), 0);
    }
    EXPECT_NE(hostId, mpENTITY_ID_NONE);
    EXPECT_EQ(hostId, clientId);
    // The id belongs to the shared pool and not to either client, so both machines can arrive at
    // it for the same event.
    EXPECT_EQ(mpEntityOwner(hostId), mpFARM_OWNER);
    EXPECT_NE(On(m_host, hostId), On(m_client, hostId));
    // Both scripts hear the requesting client; only the client hears its
    // request end, on its copy of the asker.
    EXPECT_EQ(gFloatNotes,
              (std::vector<std::string>{"c0 made: managed 1", "c1 made: managed 1", "c1 asker: created 0 made"}));
}

// Each machine counts its own requests: the host gets 0 for "first" and 1 for "third", while the
// client's "second", asked in between, gets 0 from the client's own count.
TEST_F(SyncScriptSession, TheHostsRequestIsToldOnlyToTheHostAndIndicesCountPerMachine)
{
    HostMakesTheAsker();
    gFloatNotes.clear();
    EXPECT_EQ(Call(&m_host, m_hostAsker, "Ask", "first"), 0);
    m_session.Pump();
    EXPECT_EQ(Call(&m_client, m_clientAsker, "Ask", "second"), 0);
    EXPECT_EQ(Call(&m_host, m_hostAsker, "Ask", "third"), 1);
    m_session.Pump();
    EXPECT_EQ(CountNamed("first"), 2);
    EXPECT_EQ(CountNamed("second"), 2);
    EXPECT_EQ(CountNamed("third"), 2);
    std::vector<std::string> told;
    // Keeps only the requesters' lines. The "managed" lines, which both machines write for all
    // three entities, would otherwise be mixed in.
    for (const std::string& line : gFloatNotes)
        if (line.find("created") != std::string::npos)
            told.push_back(line);
    // The host runs its own request at once; the client's reaches it later.
    EXPECT_EQ(told, (std::vector<std::string>{"c0 asker: created 0 first", "c0 asker: created 1 third",
                                              "c1 asker: created 0 second"}));
}

// The client asks before its event domain knows its host (the session's
// first messages still on the way): the request waits for the domain's
// sync and both machines make the entity once. A domain stopped before it
// had a host takes no request: the script hears -1 and nothing waits.
TEST_F(SyncScriptSession, AClientsRequestBeforeItsDomainSyncsIsMadeAfterTheSync)
{
    // The first pass uses the fixture as SetUp left it. The second needs machines that have not
    // met yet, so the whole fixture is rebuilt.
    for (bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "started");
        if (stopped) {
            TearDown();
            SetUp();
        }
        ASSERT_TRUE(mptest::Meet(m_session, m_host, m_client, false));
        entENTITY* asker = nullptr;
        {
            mpMACHINE_SCOPE scope(m_client);
            asker = Create("t_float_asker", "early_asker");
            // Makes sure the request really comes before the sync; otherwise the first pass would
            // only repeat the ordinary case.
            ASSERT_EQ(m_client.GetNetwork().GetEventDomain().GetState(), mpEVENT_DOMAIN::STATE_NONE);
            if (stopped)
                m_client.GetNetwork().GetEventDomain().Stop();
        }
        ASSERT_NE(asker, nullptr);
        // The asker already has its id here. The -1 expected in the stopped pass thus comes from
        // the stopped domain and not from a requester without an id.
        ASSERT_NE(IdOf(asker), mpENTITY_ID_NONE);
        gFloatNotes.clear();
        EXPECT_EQ(Call(&m_client, asker, "Ask", "made_early"), stopped ? -1 : 0);
        m_session.Pump();
        EXPECT_EQ(CountNamed("made_early"), stopped ? 0 : 2);
        const std::vector<std::string> notes = {"c0 made_early: managed 1", "c1 made_early: managed 1",
                                                "c1 early_asker: created 0 made_early"};
        // Each line is counted by itself instead of comparing the whole list, so the order in
        // which the machines write their notes is left open. Exactly one of each is expected after
        // the sync and none when stopped.
        for (const std::string& note : notes)
            EXPECT_EQ(std::count(gFloatNotes.begin(), gFloatNotes.end(), note), stopped ? 0 : 1) << note;
        mpMACHINE_SCOPE scope(m_client);
        EXPECT_EQ(m_client.GetNetwork().GetSessionSyncScript()->GetPendingCount(), 0);
    }
}

// The request is still accepted with index 0, since the failure shows only when the event runs.
// The client must then hear of its end with a null entity, which frees the pending entry; the host
// hears nothing.
TEST_F(SyncScriptSession, AClassThatCannotBeMadeTellsTheRequesterOfNoEntity)
{
    HostMakesTheAsker();
    gFloatNotes.clear();
    EXPECT_EQ(Call(&m_client, m_clientAsker, "AskFor", "no_such_class"), 0);
    m_session.Pump();
    EXPECT_EQ(gFloatNotes, (std::vector<std::string>{"c1 asker: created 0"}));
    mpMACHINE_SCOPE scope(m_client);
    EXPECT_EQ(m_client.GetNetwork().GetSessionSyncScript()->GetPendingCount(), 0);
}

TEST_F(SyncScriptSession, ARequesterWithoutAnIdInASessionAsksNothing)
{
    // Made before the session: the world never gave it an id.
    entENTITY* early = nullptr;
    {
        // The order matters: made before Meet, the entity has an identity but no id, which the
        // assertion after Meet confirms.
        mpMACHINE_SCOPE scope(m_client);
        early = Create("t_float_asker", "early");
    }
    ASSERT_NE(early, nullptr);
    Meet();
    ASSERT_EQ(IdOf(early), mpENTITY_ID_NONE);
    EXPECT_EQ(Call(&m_client, early, "Ask", "never"), -1);
    m_session.Pump();
    EXPECT_EQ(CountNamed("never"), 0);
    EXPECT_TRUE(gFloatNotes.empty());
    mpMACHINE_SCOPE scope(m_client);
    EXPECT_EQ(m_client.GetNetwork().GetSessionSyncScript()->GetPendingCount(), 0);
    // Still -1, so the refusal came before any index was handed out and a later request would
    // begin at 0.
    EXPECT_EQ(m_client.GetNetwork().GetSessionSyncScript()->GetLastCreationIndex(), -1);
    // A null requester is refused with the same -1.
    EXPECT_EQ(
        mpSYNC_SCRIPT::RequestCreationFor(nullptr, dsSTRING("t_float_made"), dsSTRING(), dsSTRING("never"), dsSTRING()),
        -1);
}

// No Pump is needed here, since the entity exists when Ask returns. Both calls pass a null machine
// and so run on the machine that is current by default.
TEST_F(SyncScriptSession, AMachineAloneMakesTheEntityAtOnceAsClientZero)
{
    // No session: the current machine has no session sync object.
    entENTITY* asker = Create("t_float_asker", "lonely");
    ASSERT_NE(asker, nullptr);
    // The starting index is not assumed to be 0. The second index and the expected notes are
    // worked out from the first, so only the step of one is fixed.
    const int32_t first = Call(nullptr, asker, "Ask", "alone");
    EXPECT_GE(first, 0);
    EXPECT_EQ(Call(nullptr, asker, "Ask", "alone_too"), first + 1);
    EXPECT_EQ(CountNamed("alone"), 1);
    EXPECT_EQ(CountNamed("alone_too"), 1);
    // "c-1" is the local id outside a session, while the new entity's script is told client 0. For
    // each request the new entity hears first and the asker afterwards.
    EXPECT_EQ(gFloatNotes,
              (std::vector<std::string>{
                  "c-1 alone: managed 0", "c-1 lonely: created " + std::to_string(first) + " alone",
                  "c-1 alone_too: managed 0", "c-1 lonely: created " + std::to_string(first + 1) + " alone_too"}));
}

}   // namespace
