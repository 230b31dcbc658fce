// The objectives manager: the tree kept in one list, the walk over it, the
// event of every change, the level end, the script functions, and the
// host's changes reaching the clients over a loopback session.
#include "engine/world/ws_objectives_mng.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "engine/ds/ds_event.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/ssl/ssl_system.h"
#include "tests/actor/ia_actor_test_support.h"

namespace {

// Holds the three fields the tests compare, as plain strings and a number, so that a whole list
// can be checked with one EXPECT_EQ. isRev is not part of it, so tests that care about the flag
// read it from GetObjectives().
struct ROW {
    std::string id;
    std::string idParent;
    int32_t status;
};

bool operator==(const ROW& a, const ROW& b) { return a.id == b.id && a.idParent == b.idParent && a.status == b.status; }

// gtest finds this by argument lookup and prints a failed comparison as readable rows, such as {b,
// a, 0}.
void PrintTo(const ROW& row, std::ostream* out)
{
    *out << "{" << row.id << ", " << row.idParent << ", " << row.status << "}";
}

ROW RowOf(const dsVECTOR_PARAM_LIST::REF& list)
{
    // Each Find result is dereferenced at once, so the list must carry all three names; this holds
    // for event parameters and for QueryNext alike.
    return ROW{list->Find(dsSTRID("id"))->AsString().CStr(), list->Find(dsSTRID("idParent"))->AsString().CStr(),
               list->Find(dsSTRID("status"))->AsInt()};
}

// What "OnObjectivesChanged" carried, with the machine current when it fired.
struct HEARD {
    ROW row;
    // Only the address is kept, to be compared with the fixture's own machines.
    const mpMACHINE* machine;
};
// Global because the subscriber is a plain function without a context; SetUp clears it so that no
// test sees the events of the one before.
std::vector<HEARD> gHeard;

void Heard(const dsEVENT* event)
{
    const dsDATA* objective = event->FindParam(dsSTRID("objective"));
    ASSERT_NE(objective, nullptr);
    // The current machine has to be read here, while the event fires: after a Pump it no longer
    // tells which machine received the message.
    gHeard.push_back(HEARD{RowOf(dsDataToParams(*objective)), &mpMACHINE::GetCurrent()});
}

class Objectives : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        // The event manager has to exist before the event is registered, and the subscription
        // comes before the manager starts so that no change goes unheard.
        ASSERT_TRUE(dsEVENT_MGR::Create());
        gHeard.clear();
        m_event = dsEVENT_MGR::RegisterEventByText("OnObjectivesChanged");
        ASSERT_TRUE(dsEVENT_MGR::SubscribeFunction(m_event, &Heard, 0));
        ASSERT_TRUE(wsStartObjectivesMng());
        m = wsGetObjectivesMng();
        ASSERT_NE(m, nullptr);
    }
    void TearDown() override
    {
        // The manager goes while its event still exists, and the event manager is destroyed last
        // because Unsubscribe needs it.
        wsReleaseObjectivesMng();
        dsEVENT_MGR::Unsubscribe(m_event, &Heard, 0);
        IaActorTest::TearDown();
        dsEVENT_MGR::Destroy();
    }

    // Sets the "IsHost" event variable; the session tests show that it decides whether a change is
    // sent to the clients.
    static void SetHost(bool host)
    {
        dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText("IsHost", false), dsDATA::FromBool(host));
    }
    void Add(const char* id, const char* parent = "", bool isRev = true)
    {
        m->SetObjective(dsSTRING(id), dsSTRING(parent), wsOBJECTIVE_ACTIVE, isRev);
    }
    // Passes an empty parent and a true flag. For an objective already in the list neither
    // replaces what is stored, so only the status counts.
    void Set(const char* id, int32_t status) { m->SetObjective(dsSTRING(id), dsSTRING(), status, true); }
    std::vector<ROW> List() const
    {
        std::vector<ROW> rows;
        for (const wsOBJECTIVE& objective : m->GetObjectives())
            rows.push_back(ROW{objective.id.CStr(), objective.idParent.CStr(), objective.status});
        return rows;
    }
    // Every call moves the manager's own cursor, so a second Walk goes on where the first stopped
    // unless QueryStart comes between them.
    std::vector<ROW> Walk(int calls)
    {
        std::vector<ROW> rows;
        for (int i = 0; i < calls; ++i)
            rows.push_back(RowOf(m->QueryNext()));
        return rows;
    }

    // Borrowed from wsGetObjectivesMng(); not to be used once wsReleaseObjectivesMng() has run.
    wsOBJECTIVES_MNG* m = nullptr;
    int32_t m_event = -1;
};

// What QueryNext gives when there is no row to return. Its status 0 equals that of an active
// objective, so the empty id is what sets it apart.
const ROW kEmpty{"", "", 0};

TEST_F(Objectives, TheManagerRunsOnceAtItsPriorityUntilReleased)
{
    EXPECT_EQ(m->GetUpdatePriority(), wsOBJECTIVES_PRIORITY);
    EXPECT_STREQ(m->GetName().CStr(), wsOBJECTIVES_CLASS);
    // A second start succeeds but keeps the running manager. The release below is followed by the
    // one in TearDown, so releasing twice has to be harmless.
    EXPECT_TRUE(wsStartObjectivesMng());
    EXPECT_EQ(wsGetObjectivesMng(), m);
    wsReleaseObjectivesMng();
    EXPECT_EQ(wsGetObjectivesMng(), nullptr);
}

TEST_F(Objectives, AChildCreatesItsMissingParentFirstAndAWalkRestartsAfterItsEnd)
{
    Add("b", "a", false);
    EXPECT_EQ(List(), (std::vector<ROW>{{"a", "", 0}, {"b", "a", 0}}));
    EXPECT_FALSE(m->GetObjectives()[0].isRev) << "the parent takes the child's flag";
    m->QueryStart();
    // Two rows and four calls: "a", "b", the empty row that marks the end, then "a" again without
    // a new QueryStart.
    EXPECT_EQ(Walk(4), (std::vector<ROW>{{"a", "", 0}, {"b", "a", 0}, kEmpty, {"a", "", 0}}));
}

TEST_F(Objectives, AWalkOverNoObjectivesStaysEmpty)
{
    m->QueryStart();
    EXPECT_EQ(Walk(3), (std::vector<ROW>{kEmpty, kEmpty, kEmpty}));
}

TEST_F(Objectives, ReAddingACompletedObjectiveReactivatesItAndKeepsItsParentAndFlag)
{
    Add("b", "a", false);
    Set("b", wsOBJECTIVE_COMPLETED);
    EXPECT_EQ(List()[1].status, wsOBJECTIVE_COMPLETED);
    // Asks for no parent and a true flag, yet "b" keeps parent "a" and its false flag; only the
    // status goes back to 0.
    Add("b", "", true);
    EXPECT_EQ(List(), (std::vector<ROW>{{"a", "", 0}, {"b", "a", 0}}));
    EXPECT_FALSE(m->GetObjectives()[1].isRev);
    Set("a", wsOBJECTIVE_FAILED);
    EXPECT_EQ(List()[0].status, wsOBJECTIVE_FAILED);
}

TEST_F(Objectives, RemovingAnObjectiveRemovesItsDirectChildrenOnly)
{
    Add("x");
    Add("b", "a");
    Add("c", "a");
    Add("d", "b");
    Add("y");
    // "b" and "c" go with "a", but "d" stays although its parent "b" has just gone. The rows left
    // keep their order.
    Set("a", wsOBJECTIVE_REMOVE);
    EXPECT_EQ(List(), (std::vector<ROW>{{"x", "", 0}, {"d", "b", 0}, {"y", "", 0}}));
}

TEST_F(Objectives, EveryChangeIsHeardAlsoWhenItChangesNothing)
{
    Add("a");
    gHeard.clear();
    struct CASE {
        int32_t status;
        const char* id;
    };
    // Four cases name an objective that is not in the list; the last names "a" with status 5,
    // which changes nothing either. The event still carries the id and status that were asked for.
    const CASE cases[] = {
        {wsOBJECTIVE_COMPLETED, "nobody"},
        {wsOBJECTIVE_FAILED, "nobody"},
        {wsOBJECTIVE_REMOVE, "nobody"},
        {wsOBJECTIVE_COMPLETED, ""},
        {5, "a"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.status));
        gHeard.clear();
        Set(c.id, c.status);
        ASSERT_EQ(gHeard.size(), 1u);
        EXPECT_EQ(gHeard[0].row, (ROW{c.id, "", c.status}));
        EXPECT_EQ(List(), (std::vector<ROW>{{"a", "", 0}}));
    }
}

TEST_F(Objectives, AnEmptyIdIsNeverFound)
{
    Add("");
    Add("");
    EXPECT_EQ(List().size(), 2u) << "each add of the empty id appends";
    EXPECT_EQ(m->FindObjective(dsSTRING()), -1);
    Add("a");
    // Index 2, because the two objectives with an empty id hold 0 and 1.
    EXPECT_EQ(m->FindObjective(dsSTRING("a")), 2);
    EXPECT_EQ(m->FindObjective(dsSTRING("A")), -1) << "ids are exact text";
}

TEST_F(Objectives, AWalkNeverReadsPastAListThatShrankOrEnded)
{
    Add("a");
    Add("b");
    Add("c");
    m->QueryStart();
    Set("b", wsOBJECTIVE_REMOVE);
    Set("c", wsOBJECTIVE_REMOVE);
    // The walk began with three rows and one is left. The third call gives the empty row again,
    // not "a", unlike a walk over a list that did not change.
    EXPECT_EQ(Walk(3), (std::vector<ROW>{{"a", "", 0}, kEmpty, kEmpty}));

    m->QueryStart();
    iaSendMessage(m, iaMSG_LEVEL_ENDED, 0, nullptr);
    EXPECT_TRUE(m->GetObjectives().empty()) << "the level end empties the list";
    EXPECT_EQ(Walk(1), (std::vector<ROW>{kEmpty}));
    m->QueryStart();
    EXPECT_EQ(Walk(2), (std::vector<ROW>{kEmpty, kEmpty}));
}

TEST_F(Objectives, ScriptFunctionsChangeAndWalkTheList)
{
    ASSERT_FALSE(m->GetSslObj().IsNull());
    // Compiles the text as a standalone function and runs it on the manager's script object, so
    // the calls act on the same list that List() reads.
    const auto run = [&](const char* text) {
        sslSTANDALONE_FUNC code;
        ASSERT_EQ(sslGetSystem()->CompileFunction(text, code, "test").code, 0) << text;
        m->GetSslObj().CallStandalone(code);
    };
    run("ObjectiveAdd(\"b\", \"a\")");
    run("ObjectiveAdd(\"c\")");
    run("ObjectiveComplete(\"b\")");
    run("ObjectiveFailed(\"c\")");
    // "a" is there only because "b" named it as parent. Completing gives status 3, failing gives
    // 2.
    EXPECT_EQ(List(), (std::vector<ROW>{{"a", "", 0}, {"b", "a", 3}, {"c", "", 2}}));
    EXPECT_TRUE(m->GetObjectives()[1].isRev) << "the flag's default";
    run("ObjectiveRemove(\"a\")");
    EXPECT_EQ(List(), (std::vector<ROW>{{"c", "", 2}}));
    run("ObjectiveQueryStart()");
    // The query's result has its fields readable by name: the only row is "c", so the new
    // objective is called "c_seen".
    run("ObjectiveAdd(ObjectiveQueryNext().id + \"_seen\")");
    EXPECT_EQ(List().back(), (ROW{"c_seen", "", 0}));
}

// --- between machines ----------------------------------------------------------------

class ObjectivesSession : public Objectives {
protected:
    void SetUp() override
    {
        Objectives::SetUp();
        ASSERT_TRUE(m_session.Join(m_host, 0, true));
        ASSERT_TRUE(m_session.Join(m_client, 1, false));
        // Cleared again so that the event counts in these tests start at zero after both joins.
        gHeard.clear();
    }
    void TearDown() override
    {
        m_session.Leave(m_client);
        m_session.Leave(m_host);
        // Puts the variable back while the event manager still exists; the base TearDown destroys
        // it.
        SetHost(true);
        Objectives::TearDown();
    }

    mpLOOPBACK_SESSION m_session;
    mpMACHINE m_host;
    mpMACHINE m_client;
};

TEST_F(ObjectivesSession, AClientsChangeStaysOnItsMachine)
{
    // Makes the client the current machine for this test, as the session's machines share one
    // process and one manager.
    mpMACHINE_SCOPE scope(m_client);
    SetHost(false);
    Add("a");
    EXPECT_EQ(List(), (std::vector<ROW>{{"a", "", 0}}));
    EXPECT_EQ(gHeard.size(), 1u);
    EXPECT_EQ(m_session.GetQueuedCount(), 0);
}

TEST_F(ObjectivesSession, TheHostsChangeReachesEveryMachineAndARepeatChangesNothing)
{
    SetHost(true);
    {
        mpMACHINE_SCOPE scope(m_host);
        Add("b", "a", false);
    }
    ASSERT_EQ(gHeard.size(), 1u);
    // Add put two rows in the list but queues one message for each client, not one for each row.
    EXPECT_EQ(m_session.GetQueuedCount(), 2) << "every client, the host's own machine too";
    EXPECT_EQ(m_session.Pump(), 2);
    // The one manager hears the host's own copy and the client's: both leave
    // the list as it was.
    ASSERT_EQ(gHeard.size(), 3u);
    EXPECT_EQ(gHeard[1].machine, &m_host);
    EXPECT_EQ(gHeard[2].machine, &m_client);
    EXPECT_EQ(gHeard[2].row, (ROW{"b", "a", 0}));
    EXPECT_EQ(List(), (std::vector<ROW>{{"a", "", 0}, {"b", "a", 0}}));
    EXPECT_FALSE(m->GetObjectives()[1].isRev) << "the flag travels";
    EXPECT_EQ(m_session.GetQueuedCount(), 0) << "receiving sends nothing";
}

TEST_F(ObjectivesSession, AMessageWithoutManagerOrCutShortIsDropped)
{
    SetHost(true);
    mpSYNC_INTERFACE& iface = wsObjectivesInterface();
    ds::BIT_STREAM stream(64);
    MP_OBJECTIVE_REC{dsSTRING("far"), dsSTRING(), wsOBJECTIVE_ACTIVE, true}.Write(stream);
    {
        // Addressed to client 1 alone. A record that cannot be read in full must neither raise the
        // event nor touch the list.
        mpMACHINE_SCOPE scope(m_host);
        // Cut short: the status and flag bits are missing.
        mpSendInterfaceRecord(mpClientBit(1), mpTARGET{iface.GetId(), nullptr}, wsOBJECTIVES_MSG_OBJECTIVE,
                              stream.GetData(), 5);
    }
    m_session.Pump();
    EXPECT_TRUE(gHeard.empty());
    EXPECT_TRUE(List().empty());

    wsReleaseObjectivesMng();
    {
        mpMACHINE_SCOPE scope(m_host);
        mpSendInterfaceRecord(mpClientBit(1), mpTARGET{iface.GetId(), nullptr}, wsOBJECTIVES_MSG_OBJECTIVE,
                              stream.GetData(), stream.GetByteSize());
    }
    // The message is still delivered and counted; with no manager to take it, it has no effect.
    // The interface's id stays usable after the release.
    EXPECT_EQ(m_session.Pump(), 1);
    EXPECT_TRUE(gHeard.empty());
}

TEST(ObjectiveRecord, FieldsTravelAndAStatusAboveSixIsRefused)
{
    // Covers an empty id, an empty parent, both flag values, and the statuses 0, 3 and 6, the last
    // being the highest accepted.
    const MP_OBJECTIVE_REC cases[] = {
        {dsSTRING("a"), dsSTRING(""), 0, true},
        {dsSTRING("reach_crate"), dsSTRING("demo"), 3, false},
        {dsSTRING(""), dsSTRING("p"), 6, true},
    };
    for (const MP_OBJECTIVE_REC& c : cases) {
        SCOPED_TRACE(c.id.CStr());
        ds::BIT_STREAM stream(64);
        c.Write(stream);
        ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
        MP_OBJECTIVE_REC back;
        ASSERT_TRUE(back.Read(reader));
        EXPECT_STREQ(back.id.CStr(), c.id.CStr());
        EXPECT_STREQ(back.idParent.CStr(), c.idParent.CStr());
        EXPECT_EQ(back.status, c.status);
        EXPECT_EQ(back.isRev, c.isRev);
    }
    // Two empty strings, then the 3 status bits all set.
    ds::BIT_STREAM stream(16);
    stream.Write(0, 16);
    stream.Write(0, 16);
    // 7 fits into 3 bits, so it can arrive. All 36 bits (16 + 16 + 3 + 1) are present, so the
    // refusal is due to the value and not to a short stream.
    stream.Write(7, 3);
    stream.Write(1, 1);
    ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
    MP_OBJECTIVE_REC back;
    EXPECT_FALSE(back.Read(reader));
}

}   // namespace
