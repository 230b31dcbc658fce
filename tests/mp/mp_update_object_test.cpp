// Update objects and the direct pass: the ring, which objects a pass keeps,
// their order by priority and age, the byte budget, and objects that die
// during a pass.
#include "engine/mp/mp_update_object.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_sync_state.h"

namespace {

// Holds "name:client" in the order served. It is shared by all nodes, so the fixture clears it,
// and a test clears it again before a further pass it wants to look at alone.
std::vector<std::string> gServed;

class NODE_TEST_IFACE final : public mpSYNC_INTERFACE {
public:
    NODE_TEST_IFACE() : mpSYNC_INTERFACE("tstNODE") {}
    int PreparePayload(void*, mpPAYLOAD& payload) override
    {
        payload.contextType = mpCONTEXT_TYPE::STATIC;
        return 0;
    }
    void* FindTarget(const mpPAYLOAD&) override { return nullptr; }
    mpCONTEXT_TYPE GetContextType(int) override { return mpCONTEXT_TYPE::STATIC; }
    void RegisterMessages() override;
};

class NULL_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE&, int32_t, const mpPAYLOAD&, uint32_t) override {}
};

NULL_HANDLER gNullHandler;
NODE_TEST_IFACE gNodeIface;

// Defined after gNullHandler because it needs its address. Message 0 registered here is the one
// TEST_NODE::SendUpdate sends.
void NODE_TEST_IFACE::RegisterMessages() { RegisterMessage(0, 3, &gNullHandler, 1, "MP_NODE"); }

// A session that only counts.
class COUNT_SESSION final : public mpSESSION {
public:
    bool HasRelay() const override { return true; }
    void SendMessage(mpDISPATCHER&, uint64_t, int32_t, const mpPAYLOAD&) override { ++sent; }
    int sent = 0;
};

// By default a node meets the conditions of a pass; each flag or pointer takes away one of them,
// so a test can show that this one alone keeps the node out.
class TEST_NODE final : public mpUPDATE_OBJECT {
public:
    TEST_NODE(const char* name, float priority, int32_t netId) : name(name), priority(priority)
    {
        record.netId = netId;
    }
    void SendUpdate(int32_t client) override
    {
        gServed.push_back(name + ":" + std::to_string(client));
        if (bytes > 0) {
            const std::vector<uint8_t> data(bytes, 0xAB);
            mpSendInterfaceRecord(~uint64_t(0), mpTARGET{gNodeIface.GetId(), this}, 0, data.data(), bytes);
        }
        // The victim dies inside the send, while the pass is still running. The pointer is then
        // cleared so that a later send by this node does not delete it again.
        if (victim)
            delete victim;
        victim = nullptr;
    }
    // Client 3 gets a negative priority from these nodes, whatever the priority field says.
    float GetPriority(int32_t client) override { return client == 3 ? -1.0f : priority; }
    // A state, when set, takes the place of the node's own record, which lets a test supply one
    // that has not registered.
    mpSYNC_RECORD* GetSyncRecord() override { return hasRecord ? (state ? state : &record) : nullptr; }
    bool IsActive() const override { return active; }
    mpSYNC_INTERFACE* GetInterface() override { return hasInterface ? &gNodeIface : nullptr; }

    std::string name;
    float priority;
    mpSYNC_RECORD record;
    mpSYNC_STATE* state = nullptr;
    bool hasRecord = true;
    bool hasInterface = true;
    bool active = true;
    uint32_t bytes = 0;
    TEST_NODE* victim = nullptr;
};

class MpUpdateNode : public ::testing::Test {
protected:
    void SetUp() override
    {
        gServed.clear();
        // Opened before the dispatcher instance is first used and deleted after the session is
        // detached. The session is a member, so it must be detached before the fixture is
        // destroyed.
        m_scope = new mpMACHINE_SCOPE(m_machine);
        mpDISPATCHER::Instance().RegisterAllInterfaces();
        mpDISPATCHER::Instance().AttachSession(&m_session);
    }
    void TearDown() override
    {
        mpDISPATCHER::Instance().DetachSession();
        delete m_scope;
    }
    mpMACHINE m_machine;
    mpMACHINE_SCOPE* m_scope = nullptr;
    COUNT_SESSION m_session;
};

TEST_F(MpUpdateNode, APassKeepsActiveNodesWithARegisteredRecordAndAnIdentity)
{
    TEST_NODE kept("kept", 1.0f, 10);
    TEST_NODE inactive("inactive", 1.0f, 11);
    inactive.active = false;
    TEST_NODE noRecord("noRecord", 1.0f, 12);
    noRecord.hasRecord = false;
    TEST_NODE noId("noId", 1.0f, -1);
    TEST_NODE noInterface("noInterface", 1.0f, 13);
    noInterface.hasInterface = false;
    mpSYNC_STATE unregistered;   // marked unregistered until it registers
    unregistered.netId = 14;
    TEST_NODE excluded("excluded", 1.0f, 14);
    excluded.state = &unregistered;

    // Six nodes are in the ring and one is served: the other five each fail one condition.
    EXPECT_EQ(mpSendNodeUpdates(1, 10000, 1000), 1);
    EXPECT_EQ(gServed, (std::vector<std::string>{"kept:1"}));
    // The stamp is the time passed to the pass, 1000; nodes that were left out keep their 0.
    EXPECT_EQ(kept.GetLastSendTime(), 1000u);
    EXPECT_EQ(inactive.GetLastSendTime(), 0u);

    // A negative priority keeps every node out of that client's pass.
    gServed.clear();
    EXPECT_EQ(mpSendNodeUpdates(3, 10000, 2000), 0);
    EXPECT_TRUE(gServed.empty());

    // The base node's answers.
    EXPECT_EQ(std::string(kept.mpUPDATE_OBJECT::GetName().CStr()), "unknown");
    m3dV position{};
    float extra = 0.0f;
    EXPECT_FALSE(kept.mpUPDATE_OBJECT::GetPosition(1, position, extra));
}

TEST_F(MpUpdateNode, TheRingTakesNewObjectsBeforeItsHeadAndPassesTheHeadOn)
{
    // The ring is static, so this also requires that earlier tests have left no object alive.
    ASSERT_EQ(mpUPDATE_OBJECT::GetHead(), nullptr);
    // On the heap, so that the head can be deleted halfway through while b and c live on.
    auto* a = new TEST_NODE("a", 1.0f, 1);
    EXPECT_EQ(mpUPDATE_OBJECT::GetHead(), a);
    EXPECT_EQ(a->GetNext(), a);
    EXPECT_EQ(a->GetPrev(), a);
    TEST_NODE b("b", 1.0f, 2);
    TEST_NODE c("c", 1.0f, 3);
    // Forward: a b c; backward from the head: a c b.
    EXPECT_EQ(a->GetNext(), &b);
    EXPECT_EQ(b.GetNext(), &c);
    EXPECT_EQ(c.GetNext(), a);
    EXPECT_EQ(a->GetPrev(), &c);
    EXPECT_EQ(mpUPDATE_OBJECT::GetCount(), 3);
    // The head leaves: its forward successor takes over.
    delete a;
    EXPECT_EQ(mpUPDATE_OBJECT::GetHead(), &b);
    EXPECT_EQ(c.GetNext(), &b);
    EXPECT_EQ(b.GetPrev(), &c);
    EXPECT_EQ(mpUPDATE_OBJECT::GetCount(), 2);
}

TEST_F(MpUpdateNode, NodesAreServedByPriorityTimesAgeHighestFirst)
{
    struct CASE {
        const char* what;
        float priorities[3];
        uint32_t lastSends[3];
        std::vector<std::string> order;
    };
    // The pass runs at time 1000. In the case of priority against age, a has 1.0 x 200 = 200, b
    // has 0.3 x 1000 = 300 and c has 0.5 x 300 = 150, which gives b, a, c.
    const CASE cases[] = {
        {"age alone", {1.0f, 1.0f, 1.0f}, {900, 100, 500}, {"b:2", "c:2", "a:2"}},
        {"priority alone", {0.2f, 1.0f, 0.5f}, {0, 0, 0}, {"b:2", "c:2", "a:2"}},
        {"priority against age", {1.0f, 0.3f, 0.5f}, {800, 0, 700}, {"b:2", "a:2", "c:2"}},
        {"equals keep the ring walk: head, then newest first", {1.0f, 1.0f, 1.0f}, {0, 0, 0}, {"a:2", "c:2", "b:2"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Created afresh in each case and destroyed at its end, so the ring starts from a again
        // and the case with equal keys sees a known walk.
        TEST_NODE a("a", c.priorities[0], 1);
        TEST_NODE b("b", c.priorities[1], 2);
        TEST_NODE d("c", c.priorities[2], 3);
        a.SetLastSendTime(c.lastSends[0]);
        b.SetLastSendTime(c.lastSends[1]);
        d.SetLastSendTime(c.lastSends[2]);
        gServed.clear();
        EXPECT_EQ(mpSendNodeUpdates(2, 10000, 1000), 3);
        EXPECT_EQ(gServed, c.order);
    }
}

TEST_F(MpUpdateNode, APassStopsWhenNoMoreThanFiftyBytesOfTheBudgetAreLeft)
{
    TEST_NODE a("a", 1.0f, 1);
    TEST_NODE b("b", 1.0f, 2);
    TEST_NODE c("c", 1.0f, 3);
    // Ages of 1000, 900 and 800 at equal priority fix the order a, b, c.
    a.SetLastSendTime(0);
    b.SetLastSendTime(100);
    c.SetLastSendTime(200);
    for (TEST_NODE* node : {&a, &b, &c})
        node->bytes = 40;
    // Each send costs its wire form: 40 bytes and their 16-bit count. After
    // two of them 130 - 84 = 46 bytes are left.
    EXPECT_EQ(mpSendNodeUpdates(1, 130, 1000), 2);
    EXPECT_EQ(m_session.sent, 2);
    EXPECT_EQ(gServed, (std::vector<std::string>{"a:1", "b:1"}));

    // A budget of exactly 50 serves nobody, 51 serves one.
    gServed.clear();
    EXPECT_EQ(mpSendNodeUpdates(1, 50, 2000), 0);
    // The limit decides whether a send may start, not how large it is: 51 allows one of 42 bytes,
    // and the 9 left end the pass.
    EXPECT_EQ(mpSendNodeUpdates(1, 51, 2000), 1);
}

TEST_F(MpUpdateNode, ANodeDestroyedDuringAPassIsNotServed)
{
    TEST_NODE first("first", 1.0f, 1);
    auto* second = new TEST_NODE("second", 1.0f, 2);
    // With equal priority and equal stamps the head is served first, so second is already waiting
    // in the pass when first deletes it. The pass has to notice this before it touches the node.
    first.victim = second;
    const int32_t before = mpUPDATE_OBJECT::GetCount();
    EXPECT_EQ(mpSendNodeUpdates(1, 10000, 1000), 1);
    EXPECT_EQ(gServed, (std::vector<std::string>{"first:1"}));
    EXPECT_EQ(mpUPDATE_OBJECT::GetCount(), before - 1);
}

}   // namespace
