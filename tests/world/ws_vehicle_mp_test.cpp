// The vehicle between machines: a host and a client of one in-process
// session, each with the cart under one network id. The host's route calls
// reach the client's copy; a client, or a host while "SyncContext" is "sync"
// or "local", sends nothing; a cut start record is dropped.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_event.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/world/ws_shared_registrations.h"
#include "engine/world/ws_vehicle.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

constexpr int32_t kCartNetId = 0x00000031;

void SetVar(const char* name, const dsDATA& value)
{
    dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText(name, false), value);
}

class WsVehicleMp : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        m_ownsEvents = dsEVENT_MGR::Create();
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(wsRegisterVehicle());
        wsVehicleInterface();
        Derive("t_mp_cart", "ws_vehicle", "properties {\n ident { type = \"prop_syncable_entity\" }\n}\n");
        ASSERT_TRUE(m_session.Join(m_hostMachine, 0, true));
        ASSERT_TRUE(m_session.Join(m_clientMachine, 1, false));
        {
            mpMACHINE_SCOPE scope(m_clientMachine);
            mpENTITY_MAP::Get().SetHostClientId(0);
        }
        m_host = Make(m_hostMachine, "cart_host");
        m_client = Make(m_clientMachine, "cart_client");
        NewInstance("route");
        SetVar("IsHost", dsDATA::FromBool(true));
        apSetState(APP_LEVEL_RUNNING);
    }
    void TearDown() override
    {
        apClearState(APP_LEVEL_RUNNING);
        dsEVENT_MGR::ClearVarSlot(dsEVENT_MGR::RegisterVarByText("IsHost", false));
        dsEVENT_MGR::ClearVarSlot(dsEVENT_MGR::RegisterVarByText("SyncContext", false));
        m_session.Leave(m_clientMachine);
        m_session.Leave(m_hostMachine);
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
        if (m_ownsEvents)
            dsEVENT_MGR::Destroy();
        EntityTest::TearDown();
    }

    wsVEHICLE* Make(mpMACHINE& machine, const char* name)
    {
        mpMACHINE_SCOPE scope(machine);
        auto* cart = dynamic_cast<wsVEHICLE*>(StartEntity("t_mp_cart", name));
        EXPECT_NE(cart, nullptr) << name;
        if (!cart)
            return nullptr;
        m_records.push_back(std::make_unique<mpSYNC_RECORD>());
        m_records.back()->netId = kCartNetId;
        m_records.back()->entity = cart;
        EXPECT_TRUE(mpENTITY_MAP::Get().Register(m_records.back().get()));
        return cart;
    }
    // The host's start, then the delivery with this machine no host any
    // more (the variable is shared by both machines of the process).
    void DeliverAsClient()
    {
        SetVar("IsHost", dsDATA::FromBool(false));
        m_session.Pump();
    }

    bool m_ownsEvents = false;
    mpLOOPBACK_SESSION m_session;
    mpMACHINE m_hostMachine;
    mpMACHINE m_clientMachine;
    wsVEHICLE* m_host = nullptr;
    wsVEHICLE* m_client = nullptr;
    std::vector<std::unique_ptr<mpSYNC_RECORD>> m_records;
};

TEST_F(WsVehicleMp, TheHostsRouteCallsReachTheClientsCopy)
{
    ASSERT_NE(m_host, nullptr);
    ASSERT_NE(m_client, nullptr);
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        m_host->StartRoute("route", "drive", true);
    }
    EXPECT_NE(m_host->GetRoute().GetKind(), gsOBJ_PATH::KIND_NONE);
    EXPECT_EQ(m_session.GetQueuedCount(), 1);
    DeliverAsClient();
    EXPECT_NE(m_client->GetRoute().GetKind(), gsOBJ_PATH::KIND_NONE);
    EXPECT_EQ(m_session.GetQueuedCount(), 0) << "the client sends nothing back";

    // Stop and resume: sent by the host, with its route object.
    SetVar("IsHost", dsDATA::FromBool(true));
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        m_host->StopRoute();
        m_host->ResumeRoute();
    }
    EXPECT_EQ(m_session.GetQueuedCount(), 2);
    DeliverAsClient();
    EXPECT_EQ(m_session.GetQueuedCount(), 0);
}

// Nothing is sent from a client, nor from the host while the context is
// "sync" or "local"; the route is set locally in every case.
TEST_F(WsVehicleMp, OnlyTheHostOutsideSyncedCodeSends)
{
    struct CASE {
        bool isHost;
        const char* context;
    };
    const CASE cases[] = {{false, ""}, {true, "sync"}, {true, "local"}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.context);
        SetVar("IsHost", dsDATA::FromBool(c.isHost));
        SetVar("SyncContext", dsDATA::FromString(dsSTRING(c.context)));
        mpMACHINE_SCOPE scope(c.isHost ? m_hostMachine : m_clientMachine);
        wsVEHICLE* cart = c.isHost ? m_host : m_client;
        cart->StartRoute("route", "drive", false);
        cart->StopRoute();
        EXPECT_EQ(m_session.GetQueuedCount(), 0);
        EXPECT_NE(cart->GetRoute().GetKind(), gsOBJ_PATH::KIND_NONE);
    }
}

// The start record reads back whole, and a record cut anywhere is refused.
TEST(WsVehicleRecords, AStartRecordCutShortIsDropped)
{
    MP_VEHICLE_START_ROUTE_DATA record;
    record.nameActor = "route/node";
    record.nameAnimation = "drive";
    record.isCycled = true;
    ds::BIT_STREAM stream(64);
    record.Write(stream);
    ASSERT_FALSE(stream.IsOverflow());
    const uint32_t size = stream.GetByteSize();
    {
        ds::BIT_STREAM reader(stream.GetData(), size);
        MP_VEHICLE_START_ROUTE_DATA read;
        ASSERT_TRUE(read.Read(reader));
        EXPECT_EQ(read.nameActor, "route/node");
        EXPECT_EQ(read.nameAnimation, "drive");
        EXPECT_TRUE(read.isCycled);
    }
    for (uint32_t cut = 0; cut < size; ++cut) {
        ds::BIT_STREAM reader(stream.GetData(), cut);
        MP_VEHICLE_START_ROUTE_DATA read;
        read.nameActor = "kept";
        EXPECT_FALSE(read.Read(reader)) << cut;
        EXPECT_EQ(read.nameActor, "kept");
    }
}

}   // namespace
