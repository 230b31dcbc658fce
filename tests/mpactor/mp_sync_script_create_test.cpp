// The session sync object's remote creation on a machine that is the
// session's host alone: pending creations and their indices, the creation
// a received "evtCreateEntity" carries out, the requester told on its own
// machine only, and bad requests from the wire dropped and counted.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/actor/ent_create.h"
#include "engine/actor/ent_entity.h"
#include "engine/ds/ds_param_list.h"
#include "engine/level/lvl_template_library.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_world_sync.h"
#include "engine/mpactor/mp_sync_script.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// One recorded NotifyRequester call. The entity is reduced to its name at the time of the call, so
// later checks do not depend on the entity pointer.
struct SYNC_CREATE_NOTICE {
    int32_t requester;
    int32_t index;
    std::string entity;   // the instance name; empty for none
};

// A session sync object that records what it tells requesters.
class SYNC_CREATE_PROBE final : public mpSYNC_SCRIPT {
public:
    // In call order and never cleared by the probe itself. SetUp starts a world for each test, so
    // a test sees only its own notices.
    std::vector<SYNC_CREATE_NOTICE> notices;

protected:
    // Replaces the inherited notification without calling it. The requester is recorded as a bare
    // number, so kRequester does not have to name an entity that exists.
    void NotifyRequester(int32_t requester, int32_t index, entENTITY* entity) override
    {
        // A null entity and an entity without an instance both end up as an empty name, so an
        // empty string in a notice does not tell the two apart.
        const objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
        notices.push_back({requester, index, instance ? std::string(instance->GetName().CStr()) : std::string()});
    }
};

// Goes into the session hooks as `make`, so the world gets a probe where it would get a plain
// session object. Attach receives an empty script reference: the probe is tied to the world only,
// with no script object behind it.
std::shared_ptr<mpSYNC_SCRIPT> SyncCreateProbeMaker(mpENTITY_MAP& world)
{
    auto object = std::make_shared<SYNC_CREATE_PROBE>();
    object->Attach(sslOBJ_REF(), &world);
    return object;
}

// Any value but -1 would serve, since AddPendingCreation turns -1 away. The tests only compare it
// with what the probe recorded.
constexpr int32_t kRequester = 0x10005;

// Runs against the world that mpENTITY_MAP::Get() returns, which outlives a single test. Whatever
// SetUp changes there, TearDown therefore has to put back: the running session, the client ids,
// the hooks and the template library.
class SyncScriptCreate : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(entRegisterCreation());
        ASSERT_TRUE(propRegisterSyncable());
        // The class "box" names its own template because Request leaves "nameTpl" empty unless a
        // test passes one. The library entry has to exist under the same name for that to resolve.
        objTEMPLATE* object = m_scene->AllocTemplate();
        object->SetName("box_tpl");
        lvlTEMPLATE_LIBRARY::Get().Add("box_tpl", "", psSECTION(), object);
        Derive("box", "entity", "nameTpl = \"box_tpl\"");
        // The regular hooks are installed first and read back, so only `make` changes and the
        // others stay as installed. This comes before Start because the session object already
        // exists when Start returns.
        mpSYNC_SCRIPT::InstallSessionHooks();
        mpSESSION_SCRIPT_HOOKS hooks = mpENTITY_MAP::GetSessionScriptHooks();
        hooks.make = &SyncCreateProbeMaker;
        mpENTITY_MAP::SetSessionScriptHooks(hooks);
        // Alone in its session: this machine is the domain's host and runs
        // what it issues at once.
        mpENTITY_MAP::Get().Start(0, 0, 0x1);
        // The cast gives null both when there is no session object and when it is not a probe, so
        // the one assertion covers a missing object and a hook that was not used.
        m_session = dynamic_cast<SYNC_CREATE_PROBE*>(mpENTITY_MAP::Get().GetSessionSyncScript());
        ASSERT_NE(m_session, nullptr);
    }
    void TearDown() override
    {
        mpENTITY_MAP::Get().Stop();
        mpENTITY_MAP::Get().Reset();
        // Back to a machine outside any session, as the next test expects.
        mpENTITY_MAP::Get().SetLocalClientId(-1);
        mpENTITY_MAP::Get().SetHostClientId(-1);
        // The hooks go back to empty only after the world has dropped the object made through
        // them. The library is cleared before the base TearDown because its entry points at a
        // template allocated from m_scene.
        mpENTITY_MAP::SetSessionScriptHooks(mpSESSION_SCRIPT_HOOKS());
        lvlTEMPLATE_LIBRARY::Get().Clear();
        EntityTest::TearDown();
    }

    // Fills in the four names of a creation request. "idxCreation" is left out, which makes it a
    // request nobody waits for; tests about pending creations add it themselves.
    static dsVECTOR_PARAM_LIST Request(const char* cls, const char* name, const char* tpl = "")
    {
        dsVECTOR_PARAM_LIST list;
        list.SetString(dsSTRID("nameClass"), dsSTRING(cls));
        list.SetString(dsSTRID("nameTrk"), dsSTRING());
        list.SetString(dsSTRID("nameEnt"), dsSTRING(name));
        list.SetString(dsSTRID("nameTpl"), dsSTRING(tpl));
        return list;
    }
    // The event as another machine's domain would deliver it.
    void Deliver(int32_t sender, const dsVECTOR_PARAM_LIST& list)
    {
        // Calls OnMessage directly instead of issuing through the domain. That lets a test choose
        // any sender, such as 3, although the only machine here is client 0.
        dsDATA data;
        data.AssignTyped(&dsGetParamListType(), &list);
        m_session->OnMessage(sender, dsSTRID("evtCreateEntity"), &data);
    }

    // Not owned: the world holds the object. The pointer is good only until the world is stopped
    // or reset, after which the object has to be asked for again.
    SYNC_CREATE_PROBE* m_session = nullptr;
};

// Pins the order in which listeners get their ids: the world's own takes 0 and the session object
// 1. Anything registered between the two would shift the second number.
TEST_F(SyncScriptCreate, TheSessionObjectFollowsTheWorldAfterItsListener)
{
    mpENTITY_MAP& world = mpENTITY_MAP::Get();
    EXPECT_EQ(world.GetWorldListenerId(), 0);
    EXPECT_EQ(m_session->GetListenerId(), 1);
    // A new world makes a new one under the same id; a reset drops it.
    world.Stop();
    world.Start(0, 0, 0x1);
    ASSERT_NE(world.GetSessionSyncScript(), nullptr);
    EXPECT_EQ(world.GetSessionSyncScript()->GetListenerId(), 1);
    // The world variable, not m_session, is used from the restart on, because m_session still
    // points at the first world's object.
    world.Reset();
    EXPECT_EQ(world.GetSessionSyncScript(), nullptr);
    // A null session object is an accepted argument that yields false. The lookup afterwards shows
    // that the call did not fall back to making "b" locally.
    EXPECT_FALSE(
        mpSYNC_SCRIPT::RequestRemoteCreation(nullptr, dsSTRING("box"), dsSTRING(), dsSTRING("b"), dsSTRING(), -1));
    EXPECT_EQ(m_scene->FindInstance("b"), nullptr);
}

// A refused call uses up no number: after requester -1 the last index is still -1 and the count 0,
// so the first accepted call gets 0. The same requester may wait for several creations at once,
// and each gets an index of its own, here 0 and 1.
TEST_F(SyncScriptCreate, PendingCreationsAreNumberedFromZero)
{
    EXPECT_EQ(mpSYNC_SCRIPT::AddPendingCreation(m_session, -1), -1);
    EXPECT_EQ(m_session->GetLastCreationIndex(), -1);
    EXPECT_EQ(m_session->GetPendingCount(), 0);
    EXPECT_EQ(mpSYNC_SCRIPT::AddPendingCreation(nullptr, kRequester), -1);
    EXPECT_EQ(mpSYNC_SCRIPT::AddPendingCreation(m_session, kRequester), 0);
    EXPECT_EQ(mpSYNC_SCRIPT::AddPendingCreation(m_session, kRequester), 1);
    EXPECT_TRUE(m_session->HasPendingCreation(1));
    EXPECT_EQ(m_session->GetPendingCount(), 2);
}

// Follows one index through its life. AddPendingCreation hands out 0, the request carries it, and
// since this machine hosts its own domain the event has run by the time the call returns: the
// entity exists, the requester was told once and the pending entry is gone.
TEST_F(SyncScriptCreate, ARequestCreatesTheEntityAndTellsItsRequester)
{
    const int32_t index = mpSYNC_SCRIPT::AddPendingCreation(m_session, kRequester);
    ASSERT_TRUE(mpSYNC_SCRIPT::RequestRemoteCreation(m_session, dsSTRING("box"), dsSTRING(), dsSTRING("box_net"),
                                                     dsSTRING(), index));
    ASSERT_NE(m_scene->FindInstance("box_net"), nullptr);
    ASSERT_EQ(m_session->notices.size(), 1u);
    EXPECT_EQ(m_session->notices[0].requester, kRequester);
    EXPECT_EQ(m_session->notices[0].index, index);
    EXPECT_EQ(m_session->notices[0].entity, "box_net");
    EXPECT_EQ(m_session->GetPendingCount(), 0);
    std::vector<entENTITY*> created;
    m_session->GetCreatedEntities(created);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(std::string(created[0]->GetInstance()->GetName().CStr()), "box_net");

    // An index that is not pending does not travel: nobody is told.
    ASSERT_TRUE(mpSYNC_SCRIPT::RequestRemoteCreation(m_session, dsSTRING("box"), dsSTRING(), dsSTRING("box_two"),
                                                     dsSTRING(), 7));
    // Index 0 was the only one handed out and is already used up, so 7 matches nothing. The
    // request still returns true and still creates; only the notice is missing, which is why the
    // count stays at 1.
    EXPECT_NE(m_scene->FindInstance("box_two"), nullptr);
    EXPECT_EQ(m_session->notices.size(), 1u);
}

// SendEvent is not given the session object. Finding the entity in that object's list of created
// entities is what shows the event passed through it.
TEST_F(SyncScriptCreate, TheWorldsCreationEventTravelsThroughTheSessionObject)
{
    dsVECTOR_PARAM_LIST list = Request("box", "box_sent");
    ASSERT_TRUE(mpWORLD_SYNC::SendEvent(dsSTRID("evtCreateEntity"), list));
    EXPECT_NE(m_scene->FindInstance("box_sent"), nullptr);
    std::vector<entENTITY*> created;
    m_session->GetCreatedEntities(created);
    EXPECT_EQ(created.size(), 1u);
}

// Both names must come from one counter, although the senders are 3 and 0: if the first ends in 4,
// the second has to end in 5.
TEST_F(SyncScriptCreate, UnnamedCreationsCountOnWhateverTheirSenders)
{
    Deliver(3, Request("box", ""));
    Deliver(0, Request("box", ""));
    std::vector<entENTITY*> created;
    m_session->GetCreatedEntities(created);
    ASSERT_EQ(created.size(), 2u);
    const std::string first = created[0]->GetInstance()->GetName().CStr();
    const std::string second = created[1]->GetInstance()->GetName().CStr();
    // rfind with position 0 matches only at the start of the name. These checks must come before
    // the numbers are parsed, as substr or stoi would throw on a name without the prefix. Only the
    // difference is compared, so the counter may start anywhere.
    const std::string prefix = "_created_entity_";
    ASSERT_EQ(first.rfind(prefix, 0), 0u) << first;
    ASSERT_EQ(second.rfind(prefix, 0), 0u) << second;
    EXPECT_EQ(std::stoi(second.substr(prefix.size())), std::stoi(first.substr(prefix.size())) + 1);
}

// The script gets the sender, not the local client: 3 + 100 = 103. The offset keeps a call with
// client 0, which would give 100, apart from a call that never came.
TEST_F(SyncScriptCreate, TheCreatedEntitysScriptHearsItsSender)
{
    Derive("heard_box", "entity",
           "nameTpl = \"box_tpl\"\n#ssl_begin\nvar heard : int\nfunc onManagedCreate(clientId : int)\n"
           "  heard := clientId + 100\nend\n#ssl_end\n");
    Deliver(3, Request("heard_box", "heard_1"));
    std::vector<entENTITY*> created;
    m_session->GetCreatedEntities(created);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(IntVar(*created[0], "heard"), 103);
}

// Indices belong to the machine that handed them out. Index 0 is pending here on client 0, so the
// same number from client 2 means another request: the entity is made, but the local entry must
// survive and nobody may be told.
TEST_F(SyncScriptCreate, AnotherSendersIndexCreatesButLeavesThePendingList)
{
    const int32_t index = mpSYNC_SCRIPT::AddPendingCreation(m_session, kRequester);
    dsVECTOR_PARAM_LIST list = Request("box", "box_other");
    list.AddInt(dsSTRID("idxCreation"), index);
    Deliver(2, list);
    EXPECT_NE(m_scene->FindInstance("box_other"), nullptr);
    EXPECT_TRUE(m_session->HasPendingCreation(index));
    EXPECT_TRUE(m_session->notices.empty());
}

// The same list is delivered twice, so only the sender differs. A failed creation must still end
// the local request, or its requester would wait forever; sender 0 therefore removes the entry and
// reports an empty name.
TEST_F(SyncScriptCreate, AClassThatCannotBeCreatedTellsOnlyTheRequesterOfNoEntity)
{
    const int32_t index = mpSYNC_SCRIPT::AddPendingCreation(m_session, kRequester);
    dsVECTOR_PARAM_LIST list = Request("nope", "never");
    list.AddInt(dsSTRID("idxCreation"), index);
    // From elsewhere: nothing, and the request stays pending.
    Deliver(1, list);
    EXPECT_TRUE(m_session->notices.empty());
    // From this machine: the requester learns there is no entity.
    Deliver(0, list);
    ASSERT_EQ(m_session->notices.size(), 1u);
    EXPECT_EQ(m_session->notices[0].index, index);
    EXPECT_EQ(m_session->notices[0].entity, "");
    EXPECT_FALSE(m_session->HasPendingCreation(index));
    EXPECT_EQ(m_scene->FindInstance("never"), nullptr);
}

TEST_F(SyncScriptCreate, BadRequestsFromTheWireCreateNothingAndAreCounted)
{
    // Built by hand because Request always sets "nameClass".
    dsVECTOR_PARAM_LIST noClass;
    noClass.SetString(dsSTRID("nameEnt"), dsSTRING("bad0"));
    // The text "0" reads like an index, but the value has the wrong type and must be refused for
    // that alone.
    dsVECTOR_PARAM_LIST textIndex = Request("box", "bad5");
    textIndex.SetString(dsSTRID("idxCreation"), dsSTRING("0"));
    struct CASE {
        const char* what;
        dsVECTOR_PARAM_LIST list;
    };
    // The 200-character name is a temporary that lives until its Request call is done, by which
    // time it has been put into a dsSTRING.
    const CASE cases[] = {
        {"no class", noClass},
        {"a class name longer than a class name may be", Request(std::string(200, 'b').c_str(), "bad1")},
        {"a template with ..", Request("box", "bad2", "../box_tpl")},
        {"an absolute template", Request("box", "bad3", "/etc/box_tpl")},
        {"a drive template", Request("box", "bad4", "C:\\box_tpl")},
        {"an index that is not an int", textIndex},
    };
    const int32_t instances = m_scene->GetInstanceCount();
    for (const CASE& c : cases) {
        // Read again for each case, so every case has to add exactly one drop. A case that counted
        // twice cannot make up for one that counted nothing. The sender is 0, this machine itself,
        // so it is the content that gets the request refused.
        const uint64_t drops = mpENTITY_MAP::Get().GetWorldDropCount();
        Deliver(0, c.list);
        EXPECT_EQ(mpENTITY_MAP::Get().GetWorldDropCount(), drops + 1) << c.what;
        EXPECT_EQ(m_scene->GetInstanceCount(), instances) << c.what;
    }
    // A value that is no list at all.
    const uint64_t drops = mpENTITY_MAP::Get().GetWorldDropCount();
    // An int in place of the list and no value at all are each dropped and counted, hence the rise
    // by 2.
    dsDATA number;
    number.AssignInt(4);
    m_session->OnMessage(0, dsSTRID("evtCreateEntity"), &number);
    m_session->OnMessage(0, dsSTRID("evtCreateEntity"), nullptr);
    EXPECT_EQ(mpENTITY_MAP::Get().GetWorldDropCount(), drops + 2);
    EXPECT_EQ(m_scene->GetInstanceCount(), instances);
}

// Looked up by name, never by use: a first use would number it then.
bool SyncCreateParamsNumbered()
{
    // An index may have no type, hence the null check. Types are compared by their registered
    // name, since mentioning the record's type here would itself be a use of it.
    for (int index = 0; index < dsTYPE_INDEX_COUNT; ++index)
        if (const dsDATA_TYPE* type = dsGetTypeByIndex(index))
            if (std::string(type->GetTypeName()) == "SYNC_SCRIPT_PARAMS")
                return true;
    return false;
}

TEST_F(SyncScriptCreate, TheParameterRecordIsNumberedAtStartUpAndWhenTheInterfacesRegister)
{
    // The game's start-up step names the class (and numbers the record)
    // before any script runs; tools number it with the world's interfaces.
    mpSYNC_SCRIPT::RegisterClass();
    EXPECT_TRUE(SyncCreateParamsNumbered());
    mpDISPATCHER::Instance().RegisterAllInterfaces();
    EXPECT_TRUE(SyncCreateParamsNumbered());
}

}   // namespace
