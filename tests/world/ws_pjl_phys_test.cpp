// The physics projectile: it goes off through its explosive once its life
// time has passed (and only once), on contact with a local player or an AI
// unit when set up for it, raises "CDT_HAPPENED" above 3.6, takes its
// weapon's contact explosion from the shooter's weapon list, and does none
// of it where another machine hosts it.
#include "engine/world/ws_pjl_phys.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/actor/ai_unit_query.h"
#include "engine/actor/brand.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/atk_disp.h"
#include "engine/attack/prop_expl.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/online/gs_player_list.h"
#include "engine/phys/phys_body.h"
#include "engine/physkit/phys_world_listener.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Counts the energy hook.
class PROBE final : public wsPJL_PHYS {
public:
    // Forwards to the base so that behaviour stays the same. The count shows whether OnContact got
    // as far as the energy step: 1 where the grenade is hosted, 0 on a client.
    void OnContactEnergy(const physCOLLISION_EVENT& contact) override
    {
        ++energyCalls;
        wsPJL_PHYS::OnContactEnergy(contact);
    }
    int energyCalls = 0;
};

// The AI's answer for the test's one unit.
class ONE_UNIT final : public aiUNIT_QUERY {
public:
    // The test for a null actor matters: without it a null actor would match while no unit is set.
    bool IsBrain(const iaIACTOR* actor) const override { return actor && actor == unit; }
    bool IsDead(const iaIACTOR*) const override { return false; }
    const iaIACTOR* unit = nullptr;
};

// One id is enough, as each networked test registers a single grenade.
constexpr int32_t kGrenadeNetId = 0x00000031;

class WsPjlPhys : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(atkRegisterFireable());
        ASSERT_TRUE(explosiveRegister());
        ASSERT_TRUE(wsRegisterPjlPhys());
        BRAND_KIND* brand = iaGetActorBrand();
        ASSERT_NE(brand, nullptr);
        // SetUp runs before every test, so a class the brand already knows is not registered
        // again. Objects of it are created as PROBE, which the cast in Grenade() relies on.
        if (!brand->FindDesc("t_pjl_probe"))
            BrandRegisterKindClass(brand, "t_pjl_probe", "pjl_phys", &BrandCreateDesc<wsPJL_PHYS_DESC>,
                                   &BrandCopyDesc<wsPJL_PHYS_DESC>, &iaCreateActorObject<PROBE>,
                                   wsPJL_PHYS_DESC::s_classMask, &wsPJL_PHYS_DESC::s_classMask);
        // Counts the script's OnExplode calls, so a test can tell one explosion from two.
        const std::string script = "#ssl_begin\nvar explodes : int\n"
                                   "override OnExplode\n  explodes := explodes + 1\nend\n#ssl_end\n";
        // Sets none of the projectile's keys and so shows the defaults, among them the life time
        // of 5 s.
        Derive("t_grenade", "t_pjl_probe", "properties {\n boom { type = \"explosive\" }\n}\n" + script);
        // The class for the contact test, which never calls Advance, so the short life time of 0.5
        // s plays no part in its result.
        Derive("t_flash", "t_pjl_probe",
               "explodeOnFlashContact = true\nloseEnergyOnCDT = true\nmaxLifeTime = 0.5\n"
               "properties {\n boom { type = \"explosive\" }\n}\n" +
                   script);
        // Adds the syncable property, for the tests that enter the grenade in a machine's entity
        // map.
        Derive("t_mp_grenade", "t_pjl_probe",
               "properties {\n boom { type = \"explosive\" }\n ident { type = \"prop_syncable_entity\" }\n}\n" +
                   script);
        Derive("t_plain", "entity", "");
        aiSetUnitQuery(&m_units);
        apSetState(APP_LEVEL_RUNNING);
    }
    void TearDown() override
    {
        apClearState(APP_LEVEL_RUNNING);
        // m_units is a member of the fixture, so the global query must let go of it before the
        // fixture is destroyed.
        aiSetUnitQuery(nullptr);
        // The player list, the frame time and the actor manager are shared by all tests; what is
        // left in them would reach the next one.
        gsGetPlayerList().Clear();
        gsFRAME_STATE::SetFrameTime(0.0f);
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
        EntityTest::TearDown();
    }

    PROBE* Grenade(const char* cls, const char* name = "grenade")
    {
        // Null if the class did not start or is not built as a PROBE. The check here does not end
        // the test, so callers test the pointer themselves.
        auto* grenade = dynamic_cast<PROBE*>(StartEntity(cls, name));
        EXPECT_NE(grenade, nullptr) << cls;
        return grenade;
    }
    static propEXPL* Explosive(entENTITY* entity)
    {
        // Null for an entity without an explosive; callers use the result unchecked, so they pass
        // only classes that have "boom".
        return dynamic_cast<propEXPL*>(propFindExplosive(entity->GetContainer()));
    }
    static int Explodes(entENTITY* entity)
    {
        dsDATA value;
        EXPECT_TRUE(entity->GetSslObj().GetVarByName(dsSTRID("explodes"), value).IsOk());
        return value.AsInt();
    }
    static void Advance(entENTITY* entity, float seconds)
    {
        // Update takes its time step from the global frame time, so that is set first. It stays
        // set until the next Advance or TearDown.
        gsFRAME_STATE::SetFrameTime(seconds);
        entity->Update();
    }
    // A contact of the grenade's body with the other entity's at the speed.
    static void Touch(entENTITY* grenade, entENTITY* other, float speed)
    {
        physBODY_LINK own(grenade->GetInstance());
        // Without another entity the link has a null owner, as for a hit on something that is no
        // entity. Both links live only for this call.
        physBODY_LINK theirs(other ? other->GetInstance() : nullptr);
        physCOLLISION_EVENT contact;
        contact.free = 0;
        contact.link = &own;
        contact.other = &theirs;
        contact.normalSpeed = speed;
        grenade->OnContact(contact);
    }

    ONE_UNIT m_units;
};

TEST_F(WsPjlPhys, WithoutKeysItExplodesOnceFiveSecondsHavePassed)
{
    PROBE* grenade = Grenade("t_grenade");
    ASSERT_NE(grenade, nullptr);
    ASSERT_NE(grenade->PhysDesc(), nullptr);
    EXPECT_FLOAT_EQ(grenade->PhysDesc()->maxLifeTime, 5.0f);
    // 2.5 + 2.5 is exact in floating point, so the age lands right on the limit of 5; the 0.1 s
    // step after it goes past.
    Advance(grenade, 2.5f);
    Advance(grenade, 2.5f);
    // Exactly 5 s is not past it.
    EXPECT_EQ(Explodes(grenade), 0);
    Advance(grenade, 0.1f);
    EXPECT_EQ(Explodes(grenade), 1);
    EXPECT_TRUE(Explosive(grenade)->HasExploded());
    // A second request after the explosion does nothing.
    grenade->Explode();
    Advance(grenade, 0.1f);
    EXPECT_EQ(Explodes(grenade), 1);
}

TEST_F(WsPjlPhys, AContactExplodesItOnlyWithALocalPlayerOrAnAiUnit)
{
    struct CASE {
        const char* what;
        bool listed;
        bool local;
        bool unit;
        bool explodes;
    };
    // A listed player counts only when local. An AI unit counts without being in the player list.
    const CASE cases[] = {
        {"a local player", true, true, false, true},
        {"a remote player", true, false, false, false},
        {"an AI unit", false, false, true, true},
        {"a plain entity", false, false, false, false},
    };
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Grenades and partners of earlier cases are not removed, so each case needs names of its
        // own.
        const std::string suffix = std::to_string(++n);
        PROBE* grenade = Grenade("t_flash", ("flash" + suffix).c_str());
        entENTITY* other = StartEntity("t_plain", ("other" + suffix).c_str());
        ASSERT_NE(grenade, nullptr);
        ASSERT_NE(other, nullptr);
        if (c.listed)
            gsGetPlayerList().AddEntity(other, other->GetSslObj(), c.local);
        m_units.unit = c.unit ? other : nullptr;
        // 1.0 is below the 3.6 limit of "CDT_HAPPENED", so the explosion on contact does not
        // depend on a hard hit.
        Touch(grenade, other, 1.0f);
        EXPECT_EQ(Explodes(grenade), c.explodes ? 1 : 0);
        // The energy step runs once for each contact, whether or not the grenade goes off.
        EXPECT_EQ(grenade->energyCalls, 1);
        // Otherwise the player of this case would still be listed in the next.
        gsGetPlayerList().Clear();
    }
}

TEST_F(WsPjlPhys, OnlyAContactFasterThanTheLimitRaisesCdtHappened)
{
    const struct {
        float speed;
        bool raised;
    } cases[] = {{3.6f, false}, {-3.6f, false}, {3.7f, true}, {-3.7f, true}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        // A new grenade for each case, so that a bit raised by one cannot pass for the result of
        // the next.
        PROBE* grenade = Grenade("t_grenade", ("cdt" + std::to_string(++n)).c_str());
        ASSERT_NE(grenade, nullptr);
        Touch(grenade, nullptr, c.speed);
        EXPECT_EQ(grenade->TestStateBit("CDT_HAPPENED"), c.raised);
        // Without the flag and a weapon that says so, no contact explodes.
        EXPECT_EQ(Explodes(grenade), 0);
    }
}

TEST_F(WsPjlPhys, TheShootersWeaponListIsAskedOnlyForALiveShooterAndAWeapon)
{
    // No weapon list and no weapon entity: the throw keeps to its class.
    entENTITY* shooter = StartEntity("t_plain", "thrower");
    ASSERT_NE(shooter, nullptr);
    dspTHROW_LAUNCH launch;
    launch.shooter = shooter;
    launch.dispatcherName = dsSTRING("no_such_dispatcher");
    // Made but not started, because the launch data has to go in with StartObject.
    auto* grenade = dynamic_cast<PROBE*>(Make("t_grenade", "thrown"));
    ASSERT_NE(grenade, nullptr);
    // The launch travels as an integer holding its address, so it must stay alive through this
    // call.
    ASSERT_TRUE(iaMANAGER::Get().StartObject(grenade, reinterpret_cast<intptr_t>(&launch)));
    EXPECT_EQ(grenade->GetShooter(), shooter);
    EXPECT_FALSE(grenade->ExplodesOnContact());
    EXPECT_EQ(grenade->GetDispatch(), nullptr);
    // Its explosion names the shooter as instigator.
    grenade->Explode();
    EXPECT_EQ(Explodes(grenade), 1);
}

class WsPjlPhysMp : public WsPjlPhys {
protected:
    void SetUp() override
    {
        WsPjlPhys::SetUp();
        ASSERT_TRUE(m_session.Join(m_hostMachine, 0, true));
        ASSERT_TRUE(m_session.Join(m_clientMachine, 1, false));
        // Each machine has its own entity map, so the host's client id is set under each scope.
        // With 0 in both, machine 1 takes its entities as hosted elsewhere.
        for (mpMACHINE* machine : {&m_hostMachine, &m_clientMachine}) {
            mpMACHINE_SCOPE scope(*machine);
            mpENTITY_MAP::Get().SetHostClientId(0);
        }
    }
    void TearDown() override
    {
        m_session.Leave(m_clientMachine);
        m_session.Leave(m_hostMachine);
        WsPjlPhys::TearDown();
    }
    PROBE* Networked(mpMACHINE& machine, const char* name)
    {
        mpMACHINE_SCOPE scope(machine);
        PROBE* grenade = Grenade("t_mp_grenade", name);
        if (!grenade)
            return nullptr;
        // The map is given the address of the fixture's one record, so a test can have one
        // networked grenade at a time.
        m_record.netId = kGrenadeNetId;
        m_record.entity = grenade;
        EXPECT_TRUE(mpENTITY_MAP::Get().Register(&m_record));
        return grenade;
    }

    mpLOOPBACK_SESSION m_session;
    mpMACHINE m_hostMachine;
    mpMACHINE m_clientMachine;
    mpSYNC_RECORD m_record;
};

TEST_F(WsPjlPhysMp, WhereAnotherMachineHostsItNeitherTimeNorContactExplodesIt)
{
    PROBE* grenade = Networked(m_clientMachine, "grenade_client");
    ASSERT_NE(grenade, nullptr);
    // The scope inside Networked() ended with that call; the client has to be made current again
    // for the hosting checks below.
    mpMACHINE_SCOPE scope(m_clientMachine);
    EXPECT_FALSE(grenade->IsHostedHere());
    entENTITY* player = StartEntity("t_plain", "player_client");
    ASSERT_NE(player, nullptr);
    gsGetPlayerList().AddEntity(player, player->GetSslObj(), true);
    // 6 s is past the default life time of 5 s, so a hosted grenade would go off here.
    Advance(grenade, 6.0f);
    Touch(grenade, player, 5.0f);
    EXPECT_FALSE(Explosive(grenade)->HasExploded());
    // State 0 means that the explosion was not even requested.
    EXPECT_EQ(Explosive(grenade)->GetState(), 0u);
    EXPECT_EQ(grenade->energyCalls, 0);
    // The contact is still heard.
    EXPECT_TRUE(grenade->TestStateBit("CDT_HAPPENED"));
}

TEST_F(WsPjlPhysMp, TheHostsTimeRequestsTheExplosion)
{
    PROBE* grenade = Networked(m_hostMachine, "grenade_host");
    ASSERT_NE(grenade, nullptr);
    mpMACHINE_SCOPE scope(m_hostMachine);
    EXPECT_TRUE(grenade->IsHostedHere());
    Advance(grenade, 6.0f);
    // Looks at the request bit alone, since other state bits may be set beside it. The same 6 s
    // leave the state at 0 on the client.
    EXPECT_NE(Explosive(grenade)->GetState() & propEXPL_REQUESTED, 0u);
}

}   // namespace
