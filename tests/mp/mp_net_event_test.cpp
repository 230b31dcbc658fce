// The named-event dispatch: the handlers of every id the object's interface
// answers, several under one key in registration order, and the state bit,
// call-context byte and event hold put back on every path.
#include <gtest/gtest.h>

#include <string>

#include "engine/appstate/ap_app_state.h"
#include "engine/ds/ds_event.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_net_event.h"
#include "engine/mp/mp_sync_holder.h"
#include "engine/ssl/ssl_call_context.h"

namespace net_event_test {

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
    void HandleNamed(mpSYNC_HOLDER&, int32_t a, dsSTRID name, void* parameters) override
    {
        gLog += m_tag;
        gLog += std::to_string(a) + name.GetStr() + static_cast<const char*>(parameters);
        gLog += apTestState(APP_APPLYING_HOST_STATE) ? "+" : "-";
        gLog += std::to_string(sslGetCallContextByte()) + ";";
        // Fired during the dispatch: only queued.
        dsEVENT_MGR::FireEvent(event);
    }
    static inline int32_t event = -1;

private:
    char m_tag;
};

void Count(const dsEVENT*) { ++gDelivered; }

class mpNamedEvent : public ::testing::Test {
protected:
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
        mpClearNetEventHandlers();
        dsEVENT_MGR::DetachThread();
        dsEVENT_MGR::Destroy();
        apClearState(APP_APPLYING_HOST_STATE);
        sslSetCallContextByte(0);
    }

    mpMACHINE m_machine;
    HOLDER m_holder;
};

TEST_F(mpNamedEvent, EveryHandlerOfTheInterfacesIdRunsInRegistrationOrder)
{
    const int32_t id = gNamedIface.GetId();
    ASSERT_GE(id, 0);
    HANDLER first('a'), second('b'), other('x');
    const dsSTRID name("onManagedHostChanged");
    ASSERT_TRUE(mpRegisterNetEventHandler(name, id, &first));
    ASSERT_TRUE(mpRegisterNetEventHandler(name, id, &second));
    ASSERT_TRUE(mpRegisterNetEventHandler(name, id, &first));   // once
    ASSERT_TRUE(mpRegisterNetEventHandler(name, id + 1, &other));
    ASSERT_TRUE(mpRegisterNetEventHandler(dsSTRID("onOther"), id, &other));
    EXPECT_EQ(mpFindNetEventHandler(name, id), &first);

    char parameters[] = "!";
    mpDispatchNamedEvent(&m_holder, 7, name, parameters);
    EXPECT_EQ(gLog, "a7onManagedHostChanged!+1;b7onManagedHostChanged!+1;");
    // Both fires waited for the hold to end.
    EXPECT_EQ(gDelivered, 0);
    EXPECT_FALSE(apTestState(APP_APPLYING_HOST_STATE));
    EXPECT_EQ(sslGetCallContextByte(), 0);
    dsEVENT_MGR::ProcessEvents();
    EXPECT_EQ(gDelivered, 2);
}

TEST_F(mpNamedEvent, WithoutHandlersNothingRunsAndEverythingIsPutBack)
{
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

}   // namespace net_event_test
