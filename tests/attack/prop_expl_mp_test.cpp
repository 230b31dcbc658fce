// The explosive between machines: a host and a client of one in-process
// session, each with the barrel under one network id. The host's request
// explodes every copy through its own "MP_EXPLODE", a client's request
// waits for the host, a duplicate changes nothing, the instigator's id
// travels (-1 for none), a message about an entity a machine does not have
// is dropped there, and after a host change only the new host re-sends a
// pending request of a managed barrel.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/attack/prop_expl.h"
#include "engine/damage/dmg_dispatcher.h"
#include "engine/damage/dmg_type.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpactor/prop_syncable.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Client 0 (the host) made them.
constexpr int32_t kBarrelNetId = 0x00000021;
constexpr int32_t kGunnerNetId = 0x00000022;
constexpr int32_t kManagedNetId = 0x00000023;
constexpr int32_t kLoneNetId = 0x00000024;

std::vector<dspPARAMS>* gMpBlasts = nullptr;

class MP_BLAST_RECORDER final : public dmgDISPATCHER {
public:
    bool Dispatch(dspPARAMS& params) override
    {
        if (gMpBlasts)
            gMpBlasts->push_back(params);
        return true;
    }
};

const char* const kMpBarrelScript = "#ssl_begin\nvar explodes : int\n"
                                    "override OnExplode\n  explodes := explodes + 1\nend\n#ssl_end\n";

class PropExplMp : public entity_test::EntityTest {
protected:
    struct BARREL {
        entENTITY* entity = nullptr;
        propEXPL* explosive = nullptr;
    };

    void SetUp() override
    {
        EntityTest::SetUp();
        gMpBlasts = &m_blasts;
        dmgREGISTRY::Get().Clear();
        dmgREGISTRY::Get().AddType("default");
        RegisterClass<MP_BLAST_RECORDER>("t_mp_blast", "null", &dmgREGISTRY::Get().Dispatchers());
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(atkRegisterFireable());
        ASSERT_TRUE(explosiveRegister());
        propExplInterface();
        Derive("t_mp_barrel", "entity",
               std::string("properties {\n boom { type = \"explosive\"\n damage = [{ dispatcher = \"t_mp_blast\" }] }\n"
                           " ident { type = \"prop_syncable_entity\" }\n}\n") +
                   kMpBarrelScript);
        Derive("t_mp_managed_barrel", "entity",
               std::string("properties {\n boom { type = \"explosive\" }\n"
                           " ident { type = \"prop_syncable_entity\"\n MPIsManaged = true }\n}\n") +
                   kMpBarrelScript);
        Derive("t_mp_gunner", "entity", "properties {\n ident { type = \"prop_syncable_entity\" }\n}\n");
        ASSERT_TRUE(m_session.Join(m_hostMachine, 0, true));
        ASSERT_TRUE(m_session.Join(m_clientMachine, 1, false));
        {
            mpMACHINE_SCOPE scope(m_clientMachine);
            mpENTITY_MAP::Get().SetHostClientId(0);
        }
        m_host = Make(m_hostMachine, "t_mp_barrel", "barrel_host", kBarrelNetId);
        m_client = Make(m_clientMachine, "t_mp_barrel", "barrel_client", kBarrelNetId);
        m_hostManaged = Make(m_hostMachine, "t_mp_managed_barrel", "managed_host", kManagedNetId);
        m_clientManaged = Make(m_clientMachine, "t_mp_managed_barrel", "managed_client", kManagedNetId);
        m_hostGunner = Make(m_hostMachine, "t_mp_gunner", "gunner_host", kGunnerNetId).entity;
        Make(m_clientMachine, "t_mp_gunner", "gunner_client", kGunnerNetId);
        apSetState(APP_LEVEL_RUNNING);
    }
    void TearDown() override
    {
        apClearState(APP_LEVEL_RUNNING);
        m_session.Leave(m_clientMachine);
        m_session.Leave(m_hostMachine);
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
        dmgREGISTRY::Get().Clear();
        gMpBlasts = nullptr;
        EntityTest::TearDown();
    }

    BARREL Make(mpMACHINE& machine, const char* cls, const char* name, int32_t netId)
    {
        mpMACHINE_SCOPE scope(machine);
        BARREL made;
        made.entity = StartEntity(cls, name);
        EXPECT_NE(made.entity, nullptr) << name;
        if (!made.entity)
            return made;
        made.explosive = dynamic_cast<propEXPL*>(propFindExplosive(made.entity->GetContainer()));
        m_records.push_back(std::make_unique<mpSYNC_RECORD>());
        m_records.back()->netId = netId;
        m_records.back()->entity = made.entity;
        EXPECT_TRUE(mpENTITY_MAP::Get().Register(m_records.back().get()));
        return made;
    }
    static int Explodes(const BARREL& barrel)
    {
        dsDATA value;
        EXPECT_TRUE(barrel.entity->GetSslObj().GetVarByName(dsSTRID("explodes"), value).IsOk());
        return value.AsInt();
    }
    void Explode(mpMACHINE& machine, BARREL& barrel, iaIACTOR* instigator)
    {
        mpMACHINE_SCOPE scope(machine);
        barrel.explosive->Explode(instigator);
    }
    // "MP_EXPLODE" about the machine's barrel with a raw instigator id.
    void SendExplode(mpMACHINE& machine, BARREL& barrel, int32_t instigator)
    {
        mpMACHINE_SCOPE scope(machine);
        ds::BIT_STREAM stream(8);
        propWriteExplodeData(stream, instigator);
        mpSendInterfaceRecord(~uint64_t(0), mpTARGET{propExplInterface().GetId(), barrel.explosive},
                              propEXPL_MSG_EXPLODE, stream.GetData(), stream.GetByteSize());
    }

    mpLOOPBACK_SESSION m_session;
    mpMACHINE m_hostMachine;
    mpMACHINE m_clientMachine;
    BARREL m_host;
    BARREL m_client;
    BARREL m_hostManaged;
    BARREL m_clientManaged;
    entENTITY* m_hostGunner = nullptr;
    std::vector<dspPARAMS> m_blasts;
    std::vector<std::unique_ptr<mpSYNC_RECORD>> m_records;
};

TEST_F(PropExplMp, TheHostsRequestExplodesEveryCopyThroughItsOwnMessage)
{
    ASSERT_NE(m_host.explosive, nullptr);
    ASSERT_NE(m_client.explosive, nullptr);
    Explode(m_hostMachine, m_host, m_hostGunner);
    // Not yet on the host either: its copy comes with everyone's.
    EXPECT_EQ(m_host.explosive->GetState(), propEXPL_REQUESTED);
    EXPECT_EQ(m_host.explosive->GetInstigatorId(), kGunnerNetId);
    m_session.Pump();
    EXPECT_TRUE(m_host.explosive->HasExploded());
    EXPECT_TRUE(m_client.explosive->HasExploded());
    EXPECT_EQ(Explodes(m_host), 1);
    EXPECT_EQ(Explodes(m_client), 1);
    // The damage is dealt on the host alone, by the instigator of the id.
    ASSERT_EQ(m_blasts.size(), 1u);
    EXPECT_EQ(m_blasts[0].shooter.Get(), m_hostGunner);
    // A duplicate changes nothing anywhere.
    SendExplode(m_hostMachine, m_host, kGunnerNetId);
    m_session.Pump();
    EXPECT_EQ(Explodes(m_host), 1);
    EXPECT_EQ(Explodes(m_client), 1);
    EXPECT_EQ(m_blasts.size(), 1u);
}

TEST_F(PropExplMp, AClientsRequestWaitsForTheHost)
{
    Explode(m_clientMachine, m_client, nullptr);
    m_session.Pump();
    EXPECT_EQ(m_client.explosive->GetState(), propEXPL_REQUESTED);
    EXPECT_FALSE(m_host.explosive->HasExploded());
    // A second request, even after the first, sends nothing either.
    Explode(m_clientMachine, m_client, nullptr);
    EXPECT_EQ(m_session.GetQueuedCount(), 0);
    // The host's explosion reaches it.
    Explode(m_hostMachine, m_host, nullptr);
    m_session.Pump();
    EXPECT_TRUE(m_client.explosive->HasExploded());
    EXPECT_EQ(Explodes(m_client), 1);
}

TEST_F(PropExplMp, NoInstigatorTravelsAsMinusOneAndTheOwnerIsTheShooter)
{
    SendExplode(m_hostMachine, m_host, -1);
    m_session.Pump();
    EXPECT_TRUE(m_client.explosive->HasExploded());
    ASSERT_EQ(m_blasts.size(), 1u);
    EXPECT_EQ(m_blasts[0].shooter.Get(), m_host.entity);
}

TEST_F(PropExplMp, AMessageAboutAnEntityAMachineDoesNotHaveIsDroppedThere)
{
    BARREL lone = Make(m_hostMachine, "t_mp_barrel", "lone_host", kLoneNetId);
    ASSERT_NE(lone.explosive, nullptr);
    Explode(m_hostMachine, lone, nullptr);
    m_session.Pump();
    EXPECT_TRUE(lone.explosive->HasExploded());
    EXPECT_FALSE(m_client.explosive->HasExploded());
}

TEST_F(PropExplMp, AfterAHostChangeOnlyTheNewHostResendsAPendingRequest)
{
    // Requested while no session runs: the managed request is dropped at
    // the sender and stays pending.
    for (mpMACHINE* machine : {&m_hostMachine, &m_clientMachine}) {
        mpMACHINE_SCOPE scope(*machine);
        mpENTITY_MAP::Get().SetSessionRunning(false);
    }
    Explode(m_hostMachine, m_hostManaged, nullptr);
    Explode(m_clientMachine, m_clientManaged, nullptr);
    for (mpMACHINE* machine : {&m_hostMachine, &m_clientMachine}) {
        mpMACHINE_SCOPE scope(*machine);
        mpENTITY_MAP::Get().SetSessionRunning(true);
    }
    m_session.Pump();
    EXPECT_EQ(m_hostManaged.explosive->GetState(), propEXPL_REQUESTED);
    // The host is told that client 1 hosts now: not its own index.
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        m_hostManaged.explosive->OnManagedHostChanged(1);
    }
    m_session.Pump();
    EXPECT_FALSE(m_hostManaged.explosive->HasExploded());
    EXPECT_FALSE(m_clientManaged.explosive->HasExploded());
    // Client 1 is: it re-sends, and every copy explodes once.
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        m_clientManaged.explosive->OnManagedHostChanged(1);
    }
    m_session.Pump();
    EXPECT_TRUE(m_hostManaged.explosive->HasExploded());
    EXPECT_TRUE(m_clientManaged.explosive->HasExploded());
    EXPECT_EQ(Explodes(m_hostManaged), 1);
    EXPECT_EQ(Explodes(m_clientManaged), 1);
    // Exploded, nothing is pending any more.
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        m_clientManaged.explosive->OnManagedHostChanged(1);
    }
    EXPECT_EQ(m_session.GetQueuedCount(), 0);
}

}   // namespace
