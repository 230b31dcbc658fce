// Quick-time events between a host and a client of one in-process session:
// the host's running balance drives the client's in client mode through the
// fsm synchronisation property, and a machine holding "qte_skip_sync" is
// not driven.
#include "game/coop/dro_qte.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/actor/prop_find.h"
#include "engine/body/bsm_state_registry.h"
#include "engine/fsm/fsm_container.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/fsm/fsm_sync_mng.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpactor/prop_syncable.h"
#include "game/coop/dro_qte_balk.h"
#include "game/coop/dro_qte_spring.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Both sides register under this one id, each inside its own machine's scope, so the two entities
// stand for the same networked object.
constexpr int32_t kQteNetId = 0x00010011;

// A class whose machine runs one container of `children` under `registry`.
std::string QteClass(const char* registry, const char* children)
{
    // `registry` names the state factory that must know the types used in `children`; `children`
    // is spliced in unchecked, so its braces have to balance. The sync property sits beside the
    // fsm because Start looks up both.
    return std::string("properties {\n fsm { type = \"fsm\"\n descFsm { nameStateFactory = \"") + registry +
           "\"\n states { UNDEF { type = \"container\"\n states { " + children +
           " } } } } }\n sync { type = \"fsm_sync_mng\" }\n ident { type = \"prop_syncable_entity\" }\n}\n";
}

class QteSync : public entity_test::EntityTest {
protected:
    struct SIDE {
        entENTITY* entity = nullptr;
        propFSM* fsm = nullptr;
        propFSM_SYNC* sync = nullptr;
        fsmCONTAINER* Container() const
        {
            // A root that is no machine, no current state, or a current state that is no container
            // all end in null, as dynamic_cast passes null through.
            auto* machine = dynamic_cast<fsmMACHINE*>(fsm->GetRoot());
            return machine ? dynamic_cast<fsmCONTAINER*>(machine->GetCurrentState()) : nullptr;
        }
        template <class T>
        T* Child() const
        {
            fsmCONTAINER* container = Container();
            // The container is tested in the loop condition, so a null one skips the loop and
            // gives null. The first child of the type wins.
            for (int i = 0; container && i < container->ChildCount(); ++i)
                if (auto* found = dynamic_cast<T*>(container->GetChild(i)))
                    return found;
            return nullptr;
        }
    };

    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(propRegisterSyncable());
        fsmRegisterFsmTypes();
        bfsmRegisterHumanStateTypes(bfsmHumanStateRegistry());
        bfsmEnterStateRegistries();
        ASSERT_TRUE(qteRegisterStateTypes());
        fsmSyncInterface();
        // The balance comes from the "human" registry and the springs from "qte". The props state
        // has to stand beside the balance, which moves nothing unless its parent can answer for
        // the properties.
        Derive("qte_balance", "entity",
               QteClass("human", "props { type = \"qte_balk_props\"; coefForceTilt = 2; velMax = 5 }"
                                 " balk { type = \"qte_balk\" }"));
        Derive("qte_spring_plain", "entity",
               QteClass("qte", "spring { type = \"qte_spring\"; settings { COMMON { velMax = 5; posMax = 10 } } }"));
        Derive("qte_spring_skip", "entity",
               QteClass("qte", "spring { type = \"qte_spring\"; settings { COMMON { velMax = 5; posMax = 10 } } }"
                               " skip { type = \"qte_skip_sync\" }"));
        ASSERT_TRUE(m_session.Join(m_hostMachine, 0, true));
        ASSERT_TRUE(m_session.Join(m_clientMachine, 1, false));
    }
    void TearDown() override
    {
        m_session.Leave(m_clientMachine);
        m_session.Leave(m_hostMachine);
        EntityTest::TearDown();
        fsmLibrary().Clear();
        fsmReleaseEventMaps();
    }

    SIDE Start(const char* cls, const char* name)
    {
        // Start returns a value, so it can only use EXPECT: the gtest ASSERT macros need a void
        // function. On a failed start the pointers in the result stay null.
        SIDE side;
        side.entity = StartEntity(cls, name);
        EXPECT_NE(side.entity, nullptr);
        if (!side.entity)
            return side;
        side.fsm = dynamic_cast<propFSM*>(propFindFsm(side.entity->GetContainer()));
        side.sync =
            dynamic_cast<propFSM_SYNC*>(propFindByMask(side.entity->GetContainer(), propFSM_SYNC_DESC::s_classMask));
        EXPECT_NE(side.fsm, nullptr);
        EXPECT_NE(side.sync, nullptr);
        if (side.fsm)
            side.fsm->Advance(0.0f);   // into UNDEF
        return side;
    }
    void Register(const SIDE& side)
    {
        // The map is handed a raw pointer while m_records owns the record. Holding it by
        // unique_ptr keeps its address fixed when the vector grows for the second side.
        m_records.push_back(std::make_unique<mpSYNC_RECORD>());
        m_records.back()->netId = kQteNetId;
        m_records.back()->entity = side.entity;
        ASSERT_TRUE(mpENTITY_MAP::Get().Register(m_records.back().get()));
    }
    // A host and a client of the class.
    void StartPair(const char* cls)
    {
        const std::string host = std::string(cls) + "_host";
        const std::string client = std::string(cls) + "_client";
        {
            // The scope makes the host the current machine while its entity is created and
            // registered, and ends before the client's begins. Only the host's sync property is
            // put in host mode.
            mpMACHINE_SCOPE scope(m_hostMachine);
            m_host = Start(cls, host.c_str());
            Register(m_host);
            m_host.sync->SetHostMode(true);
        }
        {
            mpMACHINE_SCOPE scope(m_clientMachine);
            m_client = Start(cls, client.c_str());
            Register(m_client);
        }
    }
    void SendUpdate()
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        m_host.sync->SendUpdate(1);
    }

    mpLOOPBACK_SESSION m_session;
    mpMACHINE m_hostMachine;
    mpMACHINE m_clientMachine;
    SIDE m_host;
    SIDE m_client;
    std::vector<std::unique_ptr<mpSYNC_RECORD>> m_records;
};

TEST_F(QteSync, TheHostsBalanceDrivesTheClientsInClientMode)
{
    StartPair("qte_balance");
    qteBALK_STATE* host = m_host.Child<qteBALK_STATE>();
    qteBALK_STATE* client = m_client.Child<qteBALK_STATE>();
    ASSERT_NE(host, nullptr);
    ASSERT_NE(client, nullptr);
    // Client mode is entered through the machine: the event goes from the root down to the
    // balance. The spring test below sends no such event and still expects its record to be
    // applied.
    m_client.fsm->GetRoot()->BroadcastEvent(fsmGetClientStartEventId(), nullptr);
    ASSERT_TRUE(client->IsClient());

    // The steps have to carry the tilt past 0.25, so that the record holds values the host worked
    // out for itself and not just those set here.
    host->SetMotion(0.25f, 0.5f);
    for (int i = 0; i < 3; ++i)
        m_host.fsm->Advance(0.1f);   // the lean pushes it on
    ASSERT_GT(host->Balance().tilt, 0.25f);
    SendUpdate();
    EXPECT_EQ(m_session.Pump(), 1);
    EXPECT_EQ(client->Balance().tilt, host->Balance().tilt);
    EXPECT_EQ(client->Balance().velocity, host->Balance().velocity);
    // Between records the client's tilt follows the received velocity.
    const float tilt = client->Balance().tilt;
    const float velocity = client->Balance().velocity;
    // A client step is plain integration, tilt + velocity x 0.1, without the lean that pushed the
    // host on.
    m_client.fsm->Advance(0.1f);
    EXPECT_NEAR(client->Balance().tilt, tilt + velocity * 0.1f, 1e-6f);
}

TEST_F(QteSync, AMachineHoldingSkipSyncIsNotDriven)
{
    struct CASE {
        const char* cls;
        bool driven;
    } const cases[] = {{"qte_spring_plain", true}, {"qte_spring_skip", false}};
    for (const CASE& c : cases) {
        StartPair(c.cls);
        qteSPRING_STATE* host = m_host.Child<qteSPRING_STATE>();
        qteSPRING_STATE* client = m_client.Child<qteSPRING_STATE>();
        ASSERT_NE(host, nullptr) << c.cls;
        ASSERT_NE(client, nullptr) << c.cls;
        // Both values lie inside the limits of the class, 4.5 under posMax 10 and 1.5 under velMax
        // 5.
        host->SetMotion(4.5f, 1.5f);
        SendUpdate();
        // One message arrives in both cases: holding the skip state does not stop the sending, it
        // keeps the client from applying what came.
        EXPECT_EQ(m_session.Pump(), 1) << c.cls;
        EXPECT_EQ(client->Position() == 4.5f, c.driven) << c.cls;
        EXPECT_EQ(client->Velocity() == 1.5f, c.driven) << c.cls;
        {
            // The next case registers its own pair under the same id, so this pair is released
            // first, each side under the machine that registered it.
            mpMACHINE_SCOPE scope(m_hostMachine);
            mpENTITY_MAP::Get().Release(kQteNetId);
        }
        {
            mpMACHINE_SCOPE scope(m_clientMachine);
            mpENTITY_MAP::Get().Release(kQteNetId);
        }
    }
}

}   // namespace
