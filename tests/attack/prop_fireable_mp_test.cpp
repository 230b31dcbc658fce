// The health property between machines: a host and a client machine of
// one in-process session, each with the crate under one network id: deaths
// and revivals go out only from the machine with the authority, a received
// death carries its type and sources, health notices set the health, a hit
// for the owner's machine is applied there only, an owner reference speaks
// in the extended context, and cut records are dropped; a managed crate
// hosted elsewhere sends its hits as a network event to its host, a
// floating attacker's role follows its floating host, and a joining client
// is brought up to the host's health.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_find.h"
#include "engine/attack/prop_fireable.h"
#include "engine/damage/dmg_hurt_message.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_net_event.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/os/os_crash.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Client 0 made it: the host has the authority.
constexpr int32_t kCrateNetId = 0x00000009;
constexpr int32_t kGunnerNetId = 0x0000000A;
constexpr int32_t kManagedNetId = 0x0000000B;

const char* const kCrateClass = "properties {\n health { type = \"main\"\n hp = 100 }\n"
                                " ident { type = \"prop_syncable_entity\" }\n}\n"
                                "#ssl_begin\nvar deaths : int\nvar deathType : string\nvar lost : float\n"
                                "override OnDeath(*)\n  deaths := deaths + 1\n  deathType := dmgType\nend\n"
                                "var changes : int\n"
                                "override OnHpChanged(*)\n  lost := hpChanged\n  changes := changes + 1\nend\n"
                                "#ssl_end\n";
// The same crate, its entities made by the host for every machine.
const char* const kManagedCrateClass =
    "properties {\n health { type = \"main\"\n hp = 100 }\n"
    " ident { type = \"prop_syncable_entity\"\n MPIsManaged = true }\n}\n"
    "#ssl_begin\nvar changes : int\noverride OnHpChanged(*)\n  changes := changes + 1\nend\n#ssl_end\n";

class PropFireableMp : public entity_test::EntityTest {
protected:
    struct CRATE {
        entENTITY* entity = nullptr;
        propFIREABLE* health = nullptr;
    };

    void SetUp() override
    {
        EntityTest::SetUp();
        dmgREGISTRY::Get().Clear();
        dmgREGISTRY::Get().AddType("default");
        dmgREGISTRY::Get().AddType("fire");
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(atkRegisterRbProperty());
        propFireableInterface();
        Derive("mp_crate", "entity", kCrateClass);
        Derive("mp_managed_crate", "entity", kManagedCrateClass);
        Derive("mp_gunner", "entity", "properties {\n ident { type = \"prop_syncable_entity\" }\n}\n");
        ASSERT_TRUE(m_session.Join(m_hostMachine, 0, true));
        ASSERT_TRUE(m_session.Join(m_clientMachine, 1, false));
        {
            mpMACHINE_SCOPE scope(m_clientMachine);
            mpENTITY_MAP::Get().SetHostClientId(0);
        }
        m_host = Make(m_hostMachine, "mp_crate", "crate_host", kCrateNetId);
        m_client = Make(m_clientMachine, "mp_crate", "crate_client", kCrateNetId);
        m_hostManaged = Make(m_hostMachine, "mp_managed_crate", "managed_host", kManagedNetId);
        m_clientManaged = Make(m_clientMachine, "mp_managed_crate", "managed_client", kManagedNetId);
        m_hostGunner = Make(m_hostMachine, "mp_gunner", "gunner_host", kGunnerNetId).entity;
        m_clientGunner = Make(m_clientMachine, "mp_gunner", "gunner_client", kGunnerNetId).entity;
    }
    void TearDown() override
    {
        m_session.Leave(m_clientMachine);
        m_session.Leave(m_hostMachine);
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
        dmgREGISTRY::Get().Clear();
        EntityTest::TearDown();
    }

    CRATE Make(mpMACHINE& machine, const char* cls, const char* name, int32_t netId)
    {
        mpMACHINE_SCOPE scope(machine);
        CRATE made;
        made.entity = StartEntity(cls, name);
        EXPECT_NE(made.entity, nullptr) << name;
        if (!made.entity)
            return made;
        made.health = dynamic_cast<propFIREABLE*>(propFindFireable(made.entity->GetContainer()));
        m_records.push_back(std::make_unique<mpSYNC_RECORD>());
        m_records.back()->netId = netId;
        m_records.back()->entity = made.entity;
        EXPECT_TRUE(mpENTITY_MAP::Get().Register(m_records.back().get()));
        return made;
    }
    static dsDATA Var(const CRATE& crate, const char* name)
    {
        dsDATA value;
        EXPECT_TRUE(crate.entity->GetSslObj().GetVarByName(dsSTRID(name), value).IsOk()) << name;
        return value;
    }
    dmgSIMPLE_DAMAGE Fire(entENTITY* gunner, float amount) const
    {
        dmgSIMPLE_DAMAGE damage;
        damage.type = dmgREGISTRY::Get().FindType("fire");
        damage.amount = amount;
        damage.shooter.Set(gunner);
        damage.sender.Set(gunner);
        return damage;
    }
    // Sends the raw record as the message about the machine's crate.
    void SendRaw(mpMACHINE& machine, CRATE& crate, int32_t index, const void* bytes, uint32_t size)
    {
        mpMACHINE_SCOPE scope(machine);
        mpSendInterfaceRecord(~uint64_t(0), mpTARGET{propFireableInterface().GetId(), crate.health}, index, bytes,
                              size);
    }

    mpLOOPBACK_SESSION m_session;
    mpMACHINE m_hostMachine;
    mpMACHINE m_clientMachine;
    CRATE m_host;
    CRATE m_client;
    CRATE m_hostManaged;
    CRATE m_clientManaged;
    entENTITY* m_hostGunner = nullptr;
    entENTITY* m_clientGunner = nullptr;
    std::vector<std::unique_ptr<mpSYNC_RECORD>> m_records;
};

TEST_F(PropFireableMp, ADeathGoesOutFromTheAuthorityWithItsTypeAndSources)
{
    ASSERT_NE(m_host.health, nullptr);
    ASSERT_NE(m_client.health, nullptr);
    // The client has no authority over the crate: its death stays its own.
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        m_client.health->DieFromDamage(Fire(m_clientGunner, 10.0f));
    }
    m_session.Pump();
    EXPECT_FALSE(m_host.health->IsDead());
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        m_client.health->Revitalize();
    }
    m_session.Pump();
    // The host's death reaches the client with the type and the entities
    // of the ids.
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        m_host.health->DieFromDamage(Fire(m_hostGunner, 10.0f));
    }
    m_session.Pump();
    EXPECT_TRUE(m_client.health->IsDead());
    EXPECT_EQ(Var(m_client, "deaths").AsInt(), 2);   // its own, then the host's
    EXPECT_STREQ(Var(m_client, "deathType").AsString().CStr(), "fire");
    EXPECT_EQ(Var(m_host, "deaths").AsInt(), 1);
    // Its revival too.
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        m_host.health->Revitalize();
    }
    m_session.Pump();
    EXPECT_FALSE(m_client.health->IsDead());
}

TEST_F(PropFireableMp, AHealthNoticeSetsTheHealthWhereTheAuthorityIsNot)
{
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        m_host.health->ApplyDamage(Fire(m_hostGunner, 60.0f));
    }
    m_session.Pump();
    EXPECT_FLOAT_EQ(m_host.health->GetHealthAbs(), 40.0f);
    EXPECT_FLOAT_EQ(m_client.health->GetHealthAbs(), 40.0f);
    EXPECT_FLOAT_EQ(Var(m_client, "lost").AsFloat(), 60.0f);
    // The authority ignores notices; values outside the range are clamped,
    // others that are not finite dropped.
    struct CASE {
        float sent;
        float client;
    };
    for (const CASE& c : {CASE{500.0f, 100.0f}, CASE{-3.0f, 0.0f}, CASE{NAN, 0.0f}}) {
        ds::BIT_STREAM stream(8);
        HEALTH_MESSAGE{c.sent}.Write(stream);
        SendRaw(m_clientMachine, m_client, propFIREABLE_MSG_NOTIFY_HEALTH, stream.GetData(), stream.GetByteSize());
        m_session.Pump();
        EXPECT_FLOAT_EQ(m_host.health->GetHealthAbs(), 40.0f) << c.sent;
        EXPECT_FLOAT_EQ(m_client.health->GetHealthAbs(), c.client) << c.sent;
    }
}

TEST_F(PropFireableMp, AHitForTheOwnersMachineIsAppliedThereOnly)
{
    // On the client the crate is hosted elsewhere: its hit goes to the host.
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        EXPECT_EQ(m_client.health->ReceiverRole(), 1);
        dmgDAMAGE hit(dmgREGISTRY::Get().FindType("fire"), 30.0f);
        m_client.health->RouteDamage(hit);
    }
    m_session.Pump();
    EXPECT_FLOAT_EQ(m_host.health->GetHealthAbs(), 70.0f);
    // The host's notice follows.
    m_session.Pump();
    EXPECT_FLOAT_EQ(m_client.health->GetHealthAbs(), 70.0f);
    // The same message at the client (not the owner's machine) is dropped.
    ds::BIT_STREAM stream(256);
    HURT_MESSAGE::FromSimpleDamage(Fire(nullptr, 5.0f)).Write(stream);
    SendRaw(m_hostMachine, m_host, propFIREABLE_MSG_DAMAGE, stream.GetData(), stream.GetByteSize());
    m_session.Pump();
    m_session.Pump();
    EXPECT_FLOAT_EQ(m_host.health->GetHealthAbs(), 65.0f);
    EXPECT_FLOAT_EQ(m_client.health->GetHealthAbs(), 65.0f);
}

TEST_F(PropFireableMp, AManagedReceiverHostedElsewhereSendsItsHitAsAnEventToItsHost)
{
    ASSERT_NE(m_clientManaged.health, nullptr);
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        EXPECT_EQ(m_clientManaged.health->ReceiverRole(), 2);
        dmgDAMAGE hit(dmgREGISTRY::Get().FindType("fire"), 30.0f);
        m_clientManaged.health->RouteDamage(hit);
    }
    m_session.Pump();
    m_session.Pump();
    // The host applied it once; the client dropped its own copy of the
    // event and took the host's notice (one change, not two).
    EXPECT_FLOAT_EQ(m_hostManaged.health->GetHealthAbs(), 70.0f);
    EXPECT_EQ(Var(m_hostManaged, "changes").AsInt(), 1);
    EXPECT_FLOAT_EQ(m_clientManaged.health->GetHealthAbs(), 70.0f);
    EXPECT_EQ(Var(m_clientManaged, "changes").AsInt(), 1);

    // Every cut of the event's record is dropped.
    ds::BIT_STREAM stream(256);
    HURT_MESSAGE::FromSimpleDamage(Fire(nullptr, 5.0f)).Write(stream);
    const uint32_t size = stream.GetByteSize();
    const dsSTRID event("msg_propFIREABLE_Damage");
    for (uint32_t cut = 0; cut <= size; ++cut) {
        {
            mpMACHINE_SCOPE scope(m_clientMachine);
            ASSERT_TRUE(mpSendNetEvent(propFireableInterface().GetId(), kManagedNetId, event,
                                       cut ? stream.GetData() : nullptr, cut));
        }
        m_session.Pump();
        m_session.Pump();
        ASSERT_FLOAT_EQ(m_hostManaged.health->GetHealthAbs(), cut < size ? 70.0f : 65.0f) << cut;
    }
    EXPECT_FLOAT_EQ(m_clientManaged.health->GetHealthAbs(), 65.0f);
}

// A multiplayer-managed attacker that floats takes its role from its
// floating host: this machine (2), another one (3) or none yet (4); one that
// does not float is 5. A receiver hosted here drops the hit of an attacker
// another machine simulates and applies the others'.
TEST_F(PropFireableMp, AFloatingAttackersHostDecidesItsRoleAndTheRoute)
{
    Derive("mp_floating_gunner", "entity",
           "properties {\n ident { type = \"prop_syncable_entity\"\n MPIsManaged = true\n MPIsFloating = true }\n}\n");
    Derive("mp_managed_gunner", "entity",
           "properties {\n ident { type = \"prop_syncable_entity\"\n MPIsManaged = true }\n}\n");
    entENTITY* floating = Make(m_hostMachine, "mp_floating_gunner", "floating_host", 0x0000000C).entity;
    entENTITY* managed = Make(m_hostMachine, "mp_managed_gunner", "managed_gunner_host", 0x0000000D).entity;
    ASSERT_NE(floating, nullptr);
    ASSERT_NE(managed, nullptr);
    propSYNCABLE_ENTITY* identity = mpFindSyncableEntity(floating);
    ASSERT_NE(identity, nullptr);
    struct CASE {
        entENTITY* gunner;
        int32_t floatingHost;   // the host machine is client 0
        int role;
        bool applied;
    } const cases[] = {
        {floating, 0, 2, true},
        {floating, 1, 3, false},
        {floating, -1, 4, true},
        {managed, -1, 5, true},
    };
    mpMACHINE_SCOPE scope(m_hostMachine);
    ASSERT_EQ(m_host.health->ReceiverRole(), 0);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.role);
        identity->SetFloatingHost(c.floatingHost);
        dmgDAMAGE hit(dmgREGISTRY::Get().FindType("fire"), 10.0f);
        hit.params.shooter.Set(c.gunner);
        hit.params.sender.Set(c.gunner);
        EXPECT_EQ(propFIREABLE::AttackerRole(hit), c.role);
        const float before = m_host.health->GetHealthAbs();
        m_host.health->RouteDamage(hit);
        EXPECT_FLOAT_EQ(m_host.health->GetHealthAbs(), c.applied ? before - 10.0f : before);
    }
}

TEST_F(PropFireableMp, AJoiningClientIsBroughtUpToTheHostsHealthAlone)
{
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        m_host.health->SetHealth(40);   // no events, nothing sent
        // Another client's sync, and a new host, leave this client as it is.
        m_host.health->OnManagedSyncClient(5);
        mpDispatchNamedEvent(&m_host.health->GetSyncHolder(), 1, dsSTRID("onManagedHostChanged"), nullptr);
    }
    m_session.Pump();
    EXPECT_FLOAT_EQ(m_client.health->GetHealthAbs(), 100.0f);
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        m_host.health->OnManagedSyncClient(1);
    }
    m_session.Pump();
    EXPECT_FLOAT_EQ(m_client.health->GetHealthAbs(), 40.0f);
    EXPECT_EQ(Var(m_client, "changes").AsInt(), 0);   // the health alone
    EXPECT_FLOAT_EQ(m_host.health->GetHealthAbs(), 40.0f);
    // A sync carrying what no health can be changes nothing.
    HEALTH_MESSAGE bad{NAN};
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        mpDispatchNamedEvent(&m_client.health->GetSyncHolder(), 0, dsSTRID("onManagedSync"), &bad);
    }
    EXPECT_FLOAT_EQ(m_client.health->GetHealthAbs(), 40.0f);
}

TEST_F(PropFireableMp, EveryCutOfADeathIsDropped)
{
    ds::BIT_STREAM stream(256);
    HURT_MESSAGE::FromSimpleDamage(Fire(m_hostGunner, 5.0f)).Write(stream);
    const uint32_t size = stream.GetByteSize();
    for (uint32_t cut = 0; cut < size; ++cut) {
        SendRaw(m_hostMachine, m_host, propFIREABLE_MSG_DIE, stream.GetData(), cut);
        m_session.Pump();
        ASSERT_FALSE(m_client.health->IsDead()) << cut;
    }
    SendRaw(m_hostMachine, m_host, propFIREABLE_MSG_DIE, stream.GetData(), size);
    m_session.Pump();
    EXPECT_TRUE(m_client.health->IsDead());
}

TEST_F(PropFireableMp, BothContextVariantsAreRegistered)
{
    const mpSYNC_INTERFACE& iface = propFireableInterface();
    for (int32_t index = propFIREABLE_MSG_DIE; index <= propFIREABLE_MSG_NOTIFY_HEALTH; ++index) {
        EXPECT_GE(iface.GetMessageId(index, 0), 0) << index;
        EXPECT_GE(iface.GetMessageId(index, 1), 0) << index;
    }
}

TEST_F(PropFireableMp, AnOwnerWithoutIdentitySendsNothingAndSaysSoOnce)
{
    std::vector<std::string> lines;
    static std::vector<std::string>* gLines = nullptr;
    gLines = &lines;
    const osDEBUG_OUTPUT_SINK before = osSetDebugOutputSink([](const char* text) {
        if (gLines && text && std::string(text).find("Missing prop_syncable_entity") != std::string::npos)
            gLines->push_back(text);
    });
    Derive("bare_crate", "entity", "properties {\n health { type = \"main\"\n hp = 100 }\n}\n");
    CRATE bare;
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        bare.entity = StartEntity("bare_crate", "bare");
        ASSERT_NE(bare.entity, nullptr);
        bare.health = dynamic_cast<propFIREABLE*>(propFindFireable(bare.entity->GetContainer()));
        ASSERT_NE(bare.health, nullptr);
        EXPECT_TRUE(bare.health->IsMpSendHeld());
        EXPECT_TRUE(bare.health->IsMpSendHeld());
    }
    osSetDebugOutputSink(before);
    gLines = nullptr;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Missing prop_syncable_entity on object bare\n");
}

}   // namespace
