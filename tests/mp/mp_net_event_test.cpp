// The named-event dispatch: the handlers of every id the object's interface
// answers, several under one key newest first, and the state bit,
// call-context byte and event hold put back on every path.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/appstate/ap_app_state.h"
#include "engine/ds/ds_event.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_net_event.h"
#include "engine/mp/mp_sync_holder.h"
#include "engine/ssl/ssl_call_context.h"

namespace net_event_test {

// The handlers append to this log in the order they run, so one string comparison checks the
// order, the arguments and the state seen during a dispatch.
std::string gLog;
int gDelivered = 0;

class NAMED_IFACE final : public mpSYNC_INTERFACE {
public:
    NAMED_IFACE() : mpSYNC_INTERFACE("tstNAMED") {}
    int PreparePayload(void*, mpPAYLOAD&) override { return 0; }
    void* FindTarget(const mpPAYLOAD&) override { return nullptr; }
    mpCONTEXT_TYPE GetContextType(int) override { return mpCONTEXT_TYPE::STATIC; }
    void RegisterMessages() override {}
};
NAMED_IFACE gNamedIface;

// An interface that extends tstNAMED: its own id, then the base's.
class DERIVED_IFACE final : public mpSYNC_INTERFACE {
public:
    DERIVED_IFACE() : mpSYNC_INTERFACE("tstNAMED_DERIVED") {}
    // Works as a step function over the interface's ids. -1 asks for the first and gets this
    // interface's own id; passing that id back gives the base's first; a later id is handed to the
    // base to continue from. A dispatch therefore visits the derived id before the base's.
    int32_t ResolveId(int32_t id) override
    {
        if (id == -1)
            return GetId();
        return id == GetId() ? gNamedIface.ResolveId(-1) : gNamedIface.ResolveId(id);
    }
    int PreparePayload(void*, mpPAYLOAD&) override { return 0; }
    void* FindTarget(const mpPAYLOAD&) override { return nullptr; }
    mpCONTEXT_TYPE GetContextType(int) override { return mpCONTEXT_TYPE::STATIC; }
    void RegisterMessages() override {}
};
DERIVED_IFACE gDerivedIface;

// The interface is a plain field, so a test can switch it to the derived one or to null without
// another holder class.
class HOLDER final : public mpSYNC_HOLDER {
public:
    mpSYNC_INTERFACE* GetSyncInterface() override { return iface; }
    mpSYNC_INTERFACE* iface = &gNamedIface;
};

// Records its tag, what it was given and what it saw while it ran.
class HANDLER final : public mpNET_EVENT_HANDLER {
public:
    explicit HANDLER(char tag) : m_tag(tag) {}
    void Handle(int32_t, int32_t, const uint8_t*, uint32_t) override {}
    // Writes one entry such as "b7onManagedHostChanged!+1;": tag b, number 7, event name,
    // parameter text, + for a set state bit and 1 for the call-context byte. The parameters are
    // read as a C string, so a dispatch that reaches this handler must pass text and not null.
    void HandleNamed(mpSYNC_HOLDER&, int32_t a, dsSTRID name, void* parameters) override
    {
        gLog += m_tag;
        gLog += std::to_string(a) + name.GetStr() + static_cast<const char*>(parameters);
        gLog += apTestState(APP_APPLYING_HOST_STATE) ? "+" : "-";
        gLog += std::to_string(sslGetCallContextByte()) + ";";
        // Fired during the dispatch: only queued.
        dsEVENT_MGR::FireEvent(event);
    }
    // Shared by all handlers and set in SetUp, since the event id is known only after the event
    // has been registered.
    static inline int32_t event = -1;

private:
    char m_tag;
};

void Count(const dsEVENT*) { ++gDelivered; }

class mpNamedEvent : public ::testing::Test {
protected:
    // The handler map and the event manager outlive a single test, so leftovers are cleared first.
    // The manager must exist and the thread be attached before the event is registered and
    // subscribed.
    void SetUp() override
    {
        gLog.clear();
        gDelivered = 0;
        mpClearNetEventHandlers();
        m_machine.GetDispatcher().RegisterAllInterfaces();
        ASSERT_TRUE(dsEVENT_MGR::Create());
        ASSERT_TRUE(dsEVENT_MGR::AttachThread());
        HANDLER::event = dsEVENT_MGR::RegisterEventByText("tst_named_fired");
        ASSERT_TRUE(dsEVENT_MGR::SubscribeFunction(HANDLER::event, &Count, 0));
    }
    void TearDown() override
    {
        // The map holds plain pointers to handlers that live inside the test bodies, so these
        // entries must be gone before the next test dispatches.
        mpClearNetEventHandlers();
        dsEVENT_MGR::DetachThread();
        dsEVENT_MGR::Destroy();
        // The test without handlers ends with the state bit set and the byte at 3. Both are global
        // and would otherwise leak into the next test.
        apClearState(APP_APPLYING_HOST_STATE);
        sslSetCallContextByte(0);
    }

    mpMACHINE m_machine;
    HOLDER m_holder;
};

TEST_F(mpNamedEvent, SyncInterfaceIdIsTheHoldersInterfacesIdOrMinusOne)
{
    EXPECT_EQ(mpGetSyncInterfaceId(&m_holder), gNamedIface.GetId());
    m_holder.iface = &gDerivedIface;
    EXPECT_EQ(mpGetSyncInterfaceId(&m_holder), gDerivedIface.GetId());
    EXPECT_NE(gDerivedIface.GetId(), gNamedIface.GetId());
    m_holder.iface = nullptr;
    EXPECT_EQ(mpGetSyncInterfaceId(&m_holder), -1);
    EXPECT_EQ(mpGetSyncInterfaceId(nullptr), -1);
}

TEST_F(mpNamedEvent, EveryHandlerOfTheInterfacesIdRunsNewestFirst)
{
    const int32_t id = gNamedIface.GetId();
    ASSERT_GE(id, 0);
    HANDLER first('a'), second('b'), other('x');
    const dsSTRID name("onManagedHostChanged");
    // Five registrations give four nodes. The repeated one for first succeeds but adds nothing and
    // does not move it to the front, so second is still found first. The handler other differs in
    // id or in event name, so its x must not appear in the log.
    ASSERT_TRUE(mpRegisterNetEventHandler(name, id, &first));
    ASSERT_TRUE(mpRegisterNetEventHandler(name, id, &second));
    ASSERT_TRUE(mpRegisterNetEventHandler(name, id, &first));   // once
    ASSERT_TRUE(mpRegisterNetEventHandler(name, id + 1, &other));
    ASSERT_TRUE(mpRegisterNetEventHandler(dsSTRID("onOther"), id, &other));
    EXPECT_EQ(mpFindNetEventHandler(name, id), &second);
    EXPECT_EQ(mpHandlerMapInstance().GetCount(), 4);

    char parameters[] = "!";
    // Handlers run with the state bit set and the byte at 1, and both are back to their old values
    // when the call returns.
    mpDispatchNamedEvent(&m_holder, 7, name, parameters);
    EXPECT_EQ(gLog, "b7onManagedHostChanged!+1;a7onManagedHostChanged!+1;");
    // Both fires waited for the hold to end.
    EXPECT_EQ(gDelivered, 0);
    EXPECT_FALSE(apTestState(APP_APPLYING_HOST_STATE));
    EXPECT_EQ(sslGetCallContextByte(), 0);
    // The two events fired by the handlers were queued during the hold and are delivered by this
    // call.
    dsEVENT_MGR::ProcessEvents();
    EXPECT_EQ(gDelivered, 2);
}

TEST_F(mpNamedEvent, WithoutHandlersNothingRunsAndEverythingIsPutBack)
{
    // The second round enters with the bit already set and the byte at 3. This tells restoring the
    // earlier values apart from simply clearing them.
    for (bool before : {false, true}) {
        if (before)
            apSetState(APP_APPLYING_HOST_STATE);
        sslSetCallContextByte(before ? 3 : 0);
        mpDispatchNamedEvent(&m_holder, 0, dsSTRID("onNobody"), nullptr);
        EXPECT_EQ(apTestState(APP_APPLYING_HOST_STATE), before);
        EXPECT_EQ(sslGetCallContextByte(), before ? 3 : 0);
        // The hold is released: a fire now is delivered at once.
        gDelivered = 0;
        dsEVENT_MGR::FireEvent(HANDLER::event);
        EXPECT_EQ(gDelivered, 1) << before;
    }
    EXPECT_TRUE(gLog.empty());
    // No holder, or a holder without interface: nothing at all.
    mpDispatchNamedEvent(nullptr, 0, dsSTRID("onNobody"), nullptr);
    HOLDER empty;
    empty.iface = nullptr;
    mpDispatchNamedEvent(&empty, 0, dsSTRID("onNobody"), nullptr);
}

TEST_F(mpNamedEvent, AnExtendingInterfacesHandlersComeBeforeItsBases)
{
    const int32_t base = gNamedIface.GetId();
    const int32_t derived = gDerivedIface.GetId();
    ASSERT_GE(base, 0);
    ASSERT_GE(derived, 0);
    HANDLER baseOld('p'), baseNew('q'), own('d');
    const dsSTRID name("onManagedSync");
    // The derived interface's handler is registered between the two of the base and still runs
    // first. The interface order is applied before the newest-first order, which counts only among
    // handlers of the same id.
    ASSERT_TRUE(mpRegisterNetEventHandler(name, base, &baseOld));
    ASSERT_TRUE(mpRegisterNetEventHandler(name, derived, &own));
    ASSERT_TRUE(mpRegisterNetEventHandler(name, base, &baseNew));

    HOLDER holder;
    holder.iface = &gDerivedIface;
    char parameters[] = "";
    mpDispatchNamedEvent(&holder, 1, name, parameters);
    EXPECT_EQ(gLog, "d1onManagedSync+1;q1onManagedSync+1;p1onManagedSync+1;");
    // The base's object reaches only the base's handlers.
    gLog.clear();
    mpDispatchNamedEvent(&m_holder, 2, name, parameters);
    EXPECT_EQ(gLog, "q2onManagedSync+1;p2onManagedSync+1;");
}

TEST_F(mpNamedEvent, BucketsComeWithTheFirstSubscriptionAndGoWithClear)
{
    mpINTERFACE_EVENT_MAP& map = mpHandlerMapInstance();
    // The clear in SetUp left the map without buckets, so the lookup and the dispatch below must
    // cope with having no bucket array.
    EXPECT_EQ(map.GetBucketCount(), 0);
    EXPECT_EQ(map.Find(dsSTRID("onManagedClientLeft"), gNamedIface.GetId()), nullptr);
    mpDispatchNamedEvent(&m_holder, 0, dsSTRID("onManagedClientLeft"), nullptr);
    EXPECT_TRUE(gLog.empty());

    // Many keys in 17 buckets: each finds its own handler.
    std::vector<std::unique_ptr<HANDLER>> handlers;
    for (int i = 0; i < 40; ++i)
        handlers.push_back(std::make_unique<HANDLER>(char('A' + i)));
    const dsSTRID events[2] = {dsSTRID("evtStartCapture"), dsSTRID("evtAbortCapture")};
    // Makes 40 distinct pairs of two events and the ids 100 to 119; i = 5, for example, gives
    // events[1] with id 102. With 17 buckets, some must hold at least three nodes.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(mpRegisterNetEventHandler(events[i % 2], 100 + i / 2, handlers[size_t(i)].get()));
    EXPECT_EQ(map.GetBucketCount(), mpINTERFACE_EVENT_MAP::kBucketCount);
    EXPECT_EQ(map.GetCount(), 40);
    for (int i = 0; i < 40; ++i) {
        const mpINTERFACE_EVENT_MAP::NODE* node = map.Find(events[i % 2], 100 + i / 2);
        ASSERT_NE(node, nullptr) << i;
        EXPECT_EQ(node->handler, handlers[size_t(i)].get()) << i;
        // The next match must have the same event and id, so neighbours that merely share the
        // bucket have to be skipped.
        EXPECT_EQ(mpINTERFACE_EVENT_MAP::FindNext(node), nullptr) << i;
    }
    // Refused: empty event, null handler, negative id.
    EXPECT_FALSE(mpRegisterNetEventHandler(dsSTRID(), 1, handlers[0].get()));
    EXPECT_FALSE(mpRegisterNetEventHandler(events[0], 1, nullptr));
    EXPECT_FALSE(mpRegisterNetEventHandler(events[0], -1, handlers[0].get()));

    mpClearNetEventHandlers();
    EXPECT_EQ(map.GetBucketCount(), 0);
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_EQ(map.Find(events[0], 100), nullptr);
    // The pool's nodes serve again.
    ASSERT_TRUE(mpRegisterNetEventHandler(events[0], 100, handlers[5].get()));
    // Handler 5 was first stored under events[1] and id 102. Finding it under the new pair shows
    // that a node taken after the clear carries no old key.
    EXPECT_EQ(mpFindNetEventHandler(events[0], 100), handlers[5].get());
}

}   // namespace net_event_test
