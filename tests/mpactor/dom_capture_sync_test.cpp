// The capture point between a host and a client joined by an in-process
// session: the host's start event reaches both machines, each integrates
// its own progress, and a changed speed reaches the client as a message.
#include <gtest/gtest.h>

#include <memory>

#include "engine/actor/dom_capture.h"
#include "engine/actor/ent_entity.h"
#include "engine/ds/ds_event.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_net_event.h"
#include "engine/mpactor/dom_sync.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "tests/actor/dom_test_support.h"
#include "tests/support/cdt_scene_fixture.h"

namespace capture_sync_test {

uint32_t gCaptureNowMs = 0;
uint32_t CaptureClock() { return gCaptureNowMs; }

class DomCaptureSync : public dom_test::DomTest {
protected:
    void SetUp() override
    {
        DomTest::SetUp();
        if (!dsEVENT_MGR::IsCreated()) {
            ASSERT_TRUE(dsEVENT_MGR::Create());
            m_ownEvents = true;
        }
        ASSERT_TRUE(entRegisterEntityClasses());
        ASSERT_TRUE(domCaptureRegister());
        ASSERT_TRUE(gsDomainInstallSync());
        objSetScene(&m_scene);
        ASSERT_TRUE(phystest::BuildGrid(m_scene));
        domCaptureSetClock(&CaptureClock);
        gCaptureNowMs = 5000;
        Derive("t_point", "dom_capture", "");
        ASSERT_TRUE(m_session.Join(m_host, 0, true));
        ASSERT_TRUE(m_session.Join(m_client, 1, false));
    }
    void TearDown() override
    {
        m_session.Leave(m_client);
        m_session.Leave(m_host);
        domCaptureSetClock(nullptr);
        DomTest::TearDown();
        gsDomainUninstallSync();
        objSetScene(nullptr);
        mpClearNetEventHandlers();
        if (m_ownEvents)
            dsEVENT_MGR::Destroy();
    }

    // The machine's copy of the capture point "point".
    domCAPTURE* Make(mpMACHINE& machine, const char* name)
    {
        mpMACHINE_SCOPE scope(machine);
        return dynamic_cast<domCAPTURE*>(MakeDomain("t_point", name));
    }

    // A team member inside every copy (filed in the scene's instance grid),
    // seen by the host's count.
    void Member(int32_t team)
    {
        auto* entity = dynamic_cast<entENTITY*>(iaCreateActorByClass("entity"));
        ASSERT_NE(entity, nullptr);
        if (!m_solid)
            m_solid = phystest::SolidTemplate(m_scene);
        objINSTANCE* instance = m_scene.CreateInstance(m_solid, nullptr);
        instance->Show();
        instance->SetGroups(cdtGROUP_DEFAULT);
        instance->SetPosition(dom_test::kInside);
        m_scene.RefreshInstanceGrid();
        entity->SetInstance(instance);
        entity->SetEntityFlags(entFLAG_DOMAIN_EVENTS);
        ASSERT_TRUE(iaMANAGER::Get().StartObject(entity, 0));
        gsPLAYER player;
        player.entity = entity;
        player.team = team;
        gsGetPlayerList().AddPlayerRecord(player);
    }

    // One update of the copy on its machine.
    static void Frame(mpMACHINE& machine, domCAPTURE* capture)
    {
        mpMACHINE_SCOPE scope(machine);
        iaSendMessage(capture, iaMSG_UPDATE, 0, nullptr);
    }

    mpMACHINE m_host;
    mpMACHINE m_client;
    mpLOOPBACK_SESSION m_session;
    objSCENE m_scene;
    objTEMPLATE* m_solid = nullptr;   // the members' instances: with collision
    bool m_ownEvents = false;
};

TEST_F(DomCaptureSync, TheHostStartsEveryCopyAndSendsSpeedChanges)
{
    domCAPTURE* onHost = Make(m_host, "point");
    domCAPTURE* onClient = Make(m_client, "point");
    ASSERT_TRUE(onHost && onClient);
    Member(1);
    StartLevel();

    Frame(m_host, onHost);   // the host counts one attacker and starts
    Frame(m_client, onClient);
    EXPECT_TRUE(onHost->IsPending());
    EXPECT_FALSE(onClient->IsCapturing());
    EXPECT_EQ(m_session.Pump(), 2);   // the start event reaches both machines
    EXPECT_TRUE(onHost->IsCapturing());
    EXPECT_TRUE(onClient->IsCapturing());
    EXPECT_EQ(onClient->GetSpeed(), 1);

    gCaptureNowMs += 1000;
    Frame(m_host, onHost);
    Frame(m_client, onClient);
    EXPECT_NEAR(onHost->GetProgress(), 0.2f, 1e-4f);
    EXPECT_NEAR(onClient->GetProgress(), 0.2f, 1e-4f);
    EXPECT_EQ(m_session.Pump(), 0);   // the speed did not change

    // A second attacker: the host sends the new speed to the client alone.
    Member(1);
    gCaptureNowMs += 1000;
    Frame(m_host, onHost);
    EXPECT_EQ(onHost->GetSpeed(), 2);
    EXPECT_EQ(m_session.Pump(), 1);
    EXPECT_EQ(onClient->GetSpeed(), 2);
    EXPECT_NEAR(onClient->GetProgress(), onHost->GetProgress(), 1e-4f);
}

}   // namespace capture_sync_test
