// The game's tracer and swarm rocket pass their launcher's shield: a
// shooter without a shield flies as the parent does, another character's
// shield is not passed, a destroyed shield is forgotten, and a failed
// launch stays failed; a client's copy of the host's tracer passes the
// client's copy of the same shield.
#include "game/fx/dro_pjl_shield.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ia_manager.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/atk_disp.h"
#include "engine/attack/pjl_sync.h"
#include "engine/col/cdt_world.h"
#include "engine/damage/dsp_desc.h"
#include "engine/level/lvl_template_library.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/physactor/phys_point_mover.h"
#include "engine/player/ws_shields.h"
#include "game/fx/dro_pjl_swarm_rocket.h"
#include "game/fx/dro_pjl_tracer.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// How often the projectile's collision filter ignores the entity.
int PjlShieldIgnores(pjlBASE& projectile, const entENTITY* entity)
{
    // The filter is reached through the mover, and a projectile without a mover, or with a filter
    // of another type, counts as 0. A result of 0 therefore does not prove that a filter exists,
    // while 1 proves both the filter and a single entry for the entity. Entries are weak
    // references compared by address, so two entries for one entity give 2, which is how a double
    // insertion shows up.
    physPOINT_MOVER* mover = projectile.GetMover();
    auto* filter = mover ? dynamic_cast<physPOINT_FILTER*>(mover->GetFilter()) : nullptr;
    int count = 0;
    if (filter)
        for (const dsWEAK_REF<entENTITY>& entry : filter->ignored)
            count += entry.Get() == entity ? 1 : 0;
    return count;
}

// Adds nothing to the base description. It is registered as "t_quiet" so that the dispatcher name
// in the launch record has an entry behind it.
class PJL_SHIELD_QUIET_DSP final : public dspDESC {};

// The parameter is the brand name of the projectile class, so each TEST_P body runs once for the
// tracer and once for the swarm rocket. Shields are registered by the tests themselves, which is
// why SetUp leaves the manager without any pairing.
class DroPjlShield : public entity_test::EntityTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        // The engine's projectile classes go in first because the game's entries have them as
        // parents.
        ASSERT_TRUE(pjlRegister());
        ASSERT_TRUE(droRegisterProjectiles());
        objSetPhysWorld(&m_world);
        gsFRAME_STATE::SetFrameTime(0.05f);
        RegisterClass<PJL_SHIELD_QUIET_DSP>("t_quiet", "dsp_base", dspCreateDispatcherRegistry());
        ASSERT_TRUE(wsCreateShieldsManager());
        m_shields = wsGetShieldsManager();
        ASSERT_NE(m_shields, nullptr);
        m_shooter = StartEntity("entity", "shooter");
        m_other = StartEntity("entity", "other");
        m_shield = StartEntity("entity", "shield");
        m_otherShield = StartEntity("entity", "other_shield");
    }
    void TearDown() override
    {
        wsReleaseShieldsManager();
        dspDestroyDispatcherRegistry();
        // The global pointer refers to m_world, a member of this fixture, so it is cleared before
        // the fixture and the world in it are destroyed.
        objSetPhysWorld(nullptr);
        cdtSetWorld(nullptr);
        EntityTest::TearDown();
    }
    // A started projectile of the class under test fired by `shooter`;
    // null when its start is refused (`withLaunch` false: no launch record).
    pjlBASE* Launch(entENTITY* shooter, bool withLaunch = true)
    {
        auto* projectile = dynamic_cast<pjlBASE*>(Make(GetParam(), "shot"));
        if (!projectile)
            return nullptr;
        pjlLAUNCH launch;
        launch.velocity = m3dV{20.0f, 0.0f, 0.0f};
        launch.dispatcherName = dsSTRING("t_quiet");
        launch.shooter = shooter;
        // The record travels as the integer argument of the start message, and 0 stands for no
        // record. It is a local variable, so its address is good only until Launch returns.
        if (!iaMANAGER::Get().StartObject(projectile, withLaunch ? reinterpret_cast<intptr_t>(&launch) : 0)) {
            // A projectile that did not start is deleted here, so the caller gets null and has
            // nothing to release.
            delete projectile;
            return nullptr;
        }
        return projectile;
    }

    phystest::TEST_WORLD m_world;
    // Borrowed from the global manager created in SetUp; it must not be used after TearDown
    // releases that manager.
    wsSHIELDS_MANAGER* m_shields = nullptr;
    entENTITY* m_shooter = nullptr;
    entENTITY* m_other = nullptr;
    entENTITY* m_shield = nullptr;
    entENTITY* m_otherShield = nullptr;
};

TEST_P(DroPjlShield, TheClassIsTheParentsWithItsDescription)
{
    BRAND_ENTRY* entry = brand->FindDesc(GetParam());
    ASSERT_NE(entry, nullptr);
    const std::string parent = std::string(GetParam()) == droPJL_TRACER_CLASS ? "ws_pjl_tracer" : "ws_pjl_swarm_rocket";
    ASSERT_NE(entry->parent, nullptr);
    EXPECT_EQ(std::string(entry->parent->name.CStr()), parent);
    // SetUp has already registered the classes, so this is a repeated call, and it must still
    // report success.
    EXPECT_TRUE(droRegisterProjectiles()) << "once";
}

TEST_P(DroPjlShield, WithoutAShieldItFliesAsTheParent)
{
    pjlBASE* shot = Launch(m_shooter);
    ASSERT_NE(shot, nullptr);
    // The baseline for the other tests: the shooter itself is in the filter before any shield is
    // involved, so a shield is an additional entry.
    EXPECT_EQ(PjlShieldIgnores(*shot, m_shooter), 1) << "the parent's own exception";
    EXPECT_EQ(PjlShieldIgnores(*shot, m_shield), 0);
    EXPECT_EQ(PjlShieldIgnores(*shot, m_otherShield), 0);
}

TEST_P(DroPjlShield, OnlyTheShootersOwnShieldIsPassedOnce)
{
    // The other character's shield is registered first, so a lookup that took the first entry
    // instead of matching the user would pick the wrong shield and fail below.
    m_shields->RegisterShield(m_otherShield, m_other);
    m_shields->RegisterShield(m_shield, m_shooter);
    pjlBASE* shot = Launch(m_shooter);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(PjlShieldIgnores(*shot, m_shield), 1);
    EXPECT_EQ(PjlShieldIgnores(*shot, m_otherShield), 0) << "another character's";
    EXPECT_FALSE(droIgnoreLauncherShield(*shot, nullptr));
    pjlLAUNCH again;
    again.shooter = m_shooter;
    // The start has already added this shield. The repeated call still returns true, so the result
    // means that the launcher's shield is ignored, not that an entry was added just now; the count
    // stays at 1.
    EXPECT_TRUE(droIgnoreLauncherShield(*shot, &again));
    EXPECT_EQ(PjlShieldIgnores(*shot, m_shield), 1) << "not twice";

    // A shot without a shooter passes no shield, not even one whose user
    // is gone.
    m_shields->RegisterShield(m_otherShield, m_otherShield);
    iaMANAGER::Get().RemoveObject(m_other, nullptr);
    pjlBASE* stray = Launch(nullptr);
    ASSERT_NE(stray, nullptr);
    EXPECT_EQ(PjlShieldIgnores(*stray, m_otherShield), 0);
}

TEST_P(DroPjlShield, ADestroyedShieldIsNotPassedAndForgotten)
{
    m_shields->RegisterShield(m_shield, m_shooter);
    iaMANAGER::Get().RemoveObject(m_shield, nullptr);
    iaMANAGER::Get().Purge();
    pjlBASE* shot = Launch(m_shooter);
    ASSERT_NE(shot, nullptr);
    // The test never unregisters the shield itself. The count is read after the launch, so it does
    // not tell whether the entry went at the purge or during the launch's lookup.
    EXPECT_EQ(m_shields->Count(), 0);
}

TEST_P(DroPjlShield, ALaunchTheParentRefusesStaysRefused)
{
    // The swarm rocket refuses a start without a launch record; the tracer
    // starts as a plain point, with nothing to ignore.
    m_shields->RegisterShield(m_shield, m_shooter);
    pjlBASE* shot = Launch(m_shooter, false);
    if (std::string(GetParam()) == droPJL_SWARM_ROCKET_CLASS) {
        EXPECT_EQ(shot, nullptr);
    } else {
        ASSERT_NE(shot, nullptr);
        // With no record there is no shooter to look up, so the shield registered for m_shooter is
        // not found.
        EXPECT_EQ(PjlShieldIgnores(*shot, m_shield), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Classes, DroPjlShield, ::testing::Values(droPJL_TRACER_CLASS, droPJL_SWARM_ROCKET_CLASS));

// --- between machines -----------------------------------------------------------------------

constexpr int32_t kPjlShieldShooterNetId = 0x00000051;

// Both machines live in one process and share one scene and one shields manager. mpMACHINE_SCOPE
// selects the machine whose entity map is in use, so registering and releasing a network id must
// happen inside the right scope.
class DroPjlShieldMp : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(entRegisterCreation());
        ASSERT_TRUE(pjlRegister());
        ASSERT_TRUE(droRegisterProjectiles());
        objSetPhysWorld(&m_world);
        gsFRAME_STATE::SetFrameTime(0.05f);
        objTEMPLATE* model = m_scene->AllocTemplate();
        model->SetName("t_tracer_tpl");
        lvlTEMPLATE_LIBRARY::Get().Add("t_tracer_tpl", "", psSECTION(), model);
        Derive("t_dro_tracer", droPJL_TRACER_CLASS,
               "nameTpl = \"t_tracer_tpl\"\nproperties {\n rep { type = \"prop_pjl_replicator\" }\n}\n");
        BRAND* registry = dspCreateDispatcherRegistry();
        RegisterClass<dspPJL>("dsp_pjl", "dsp_base", registry);
        // The names form a chain: the launch record names t_tracer_dsp, that dispatcher names
        // t_dro_tracer, and that class names the template and carries the replicator property.
        const psSECTION section = Section("namePjl = \"t_dro_tracer\"\nspeedIni = 30\n");
        ASSERT_NE(dspGetDispatcherRegistry()->DeriveDesc("t_tracer_dsp", "dsp_pjl", section), nullptr);
        pjlReplicatorInterface();
        ASSERT_TRUE(wsCreateShieldsManager());
        ASSERT_TRUE(m_session.Join(m_hostMachine, 0, true));
        ASSERT_TRUE(m_session.Join(m_clientMachine, 1, false));
    }
    void TearDown() override
    {
        // Each record is released under the machine that registered it, while the session is still
        // joined and m_records still holds the storage the maps point to.
        for (auto& [machine, record] : m_records) {
            mpMACHINE_SCOPE scope(*machine);
            mpENTITY_MAP::Get().Release(record.netId);
        }
        m_session.Leave(m_clientMachine);
        m_session.Leave(m_hostMachine);
        wsReleaseShieldsManager();
        // The objects go while the dispatcher registry and the template library still exist; those
        // are torn down afterwards.
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
        dspDestroyDispatcherRegistry();
        lvlTEMPLATE_LIBRARY::Get().Clear();
        objSetPhysWorld(nullptr);
        cdtSetWorld(nullptr);
        EntityTest::TearDown();
    }
    // The machine's copy of the shooter, under the shared network id.
    entENTITY* Shooter(mpMACHINE& machine, const char* name)
    {
        mpMACHINE_SCOPE scope(machine);
        entENTITY* shooter = StartEntity("entity", name);
        if (!shooter)
            return nullptr;
        // The record is stored before it is registered because the map receives its address. Host
        // and client both use id 0x51 without a clash, since each registers in its own machine's
        // map.
        m_records.push_back({&machine, mpSYNC_RECORD{kPjlShieldShooterNetId, shooter, nullptr}});
        EXPECT_TRUE(mpENTITY_MAP::Get().Register(&m_records.back().second));
        return shooter;
    }
    // The tracer a pumped record made on the client.
    droPJL_TRACER* ClientTracer(const pjlBASE* notThis) const
    {
        // The scene is shared, so the host's tracer is found here too; it is excluded by address,
        // and a tracer owned here is skipped as well.
        for (int32_t slot = 0; slot < objSCENE_INSTANCE_SLOTS; ++slot)
            if (const objINSTANCE* instance = m_scene->GetInstance(slot))
                if (auto* tracer = dynamic_cast<droPJL_TRACER*>(instance->GetEntity()))
                    if (tracer != notThis && !tracer->IsOwnedHere())
                        return tracer;
        return nullptr;
    }

    phystest::TEST_WORLD m_world;
    mpLOOPBACK_SESSION m_session;
    mpMACHINE m_hostMachine;
    mpMACHINE m_clientMachine;
    // Stable addresses: the entity maps keep pointers to them.
    std::deque<std::pair<mpMACHINE*, mpSYNC_RECORD>> m_records;
};

TEST_F(DroPjlShieldMp, TheClientsTracerPassesItsCopyOfTheSameShield)
{
    entENTITY* hostShooter = Shooter(m_hostMachine, "shooter_host");
    entENTITY* clientShooter = Shooter(m_clientMachine, "shooter_client");
    ASSERT_NE(hostShooter, nullptr);
    ASSERT_NE(clientShooter, nullptr);
    entENTITY* hostShield = StartEntity("entity", "shield_host");
    entENTITY* clientShield = StartEntity("entity", "shield_client");
    // One manager holds both pairs, so only the shooter tells the two shields apart.
    wsGetShieldsManager()->RegisterShield(hostShield, hostShooter);
    wsGetShieldsManager()->RegisterShield(clientShield, clientShooter);

    pjlBASE* host = nullptr;
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        host = dynamic_cast<pjlBASE*>(Make("t_dro_tracer", "tracer"));
        ASSERT_NE(host, nullptr);
        pjlLAUNCH launch;
        launch.dispatcherName = dsSTRING("t_tracer_dsp");
        launch.direction = m3dV{0.0f, 0.0f, 1.0f};
        launch.velocity = m3dV{0.0f, 0.0f, 30.0f};
        launch.shooter = hostShooter;
        ASSERT_TRUE(iaMANAGER::Get().StartObject(host, reinterpret_cast<intptr_t>(&launch)));
        pjlSendSync(*host);
    }
    EXPECT_EQ(PjlShieldIgnores(*host, hostShield), 1);
    // Exactly one record is delivered, the one pjlSendSync queued, and none is dropped; the
    // client's tracer exists only after this call.
    EXPECT_EQ(m_session.Pump(), 1);
    EXPECT_EQ(m_session.GetDropCount(), 0);
    droPJL_TRACER* client = ClientTracer(host);
    ASSERT_NE(client, nullptr);
    // The shared network id resolves to the client's own shooter, and the shield lookup depends on
    // that: with the host's shooter it would find shield_host, which the last check rules out.
    EXPECT_EQ(client->GetShooter(), clientShooter);
    EXPECT_EQ(PjlShieldIgnores(*client, clientShield), 1);
    EXPECT_EQ(PjlShieldIgnores(*client, hostShield), 0);
}

}   // namespace
