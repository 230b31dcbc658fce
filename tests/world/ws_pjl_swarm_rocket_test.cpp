// The swarm rocket: without a weave or a target it flies straight; its
// phases come from its start and network id; it homes with a coefficient
// held to 1 and stops homing for good once past the target's distance; a
// rocket without a player camera is never held; the launch record and the
// collision message carry it to another machine, which flies the same
// path; a rocket not owned here sends nothing; a cut record makes nothing.
#include "engine/world/ws_pjl_swarm_rocket.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ia_manager.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/atk_disp.h"
#include "engine/attack/wpn_weapon.h"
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
#include "engine/ps/ps_loader.h"
#include "engine/world/ws_pjl_swarm_sync.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Seconds that one Update stands for, set as the frame time in SetUp. The frame counts in the
// tests rest on it: at speed 40 a frame covers 1.32 units, and a birth stage of 0.1 s is over
// after four frames.
constexpr float kSwarmFrame = 0.033f;

m3dV SwarmVelocity(const wsPJL_SWARM_ROCKET& rocket) { return rocket.GetMover()->GetVelocity(); }
m3dV SwarmPosition(const wsPJL_SWARM_ROCKET& rocket) { return rocket.GetMover()->GetPosition(); }

void ExpectSwarmNear(const m3dV& a, const m3dV& b, float within)
{
    EXPECT_NEAR(a.x, b.x, within);
    EXPECT_NEAR(a.y, b.y, within);
    EXPECT_NEAR(a.z, b.z, within);
}

// Fixture for a single machine. A test derives a class of the keys it studies with Class, launches
// it with Start and then calls Update itself, so a rocket moves only when the test says so.
class WsPjlSwarmRocket : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, because the scene and the entity classes used below are
        // its own. An ASSERT that fails here keeps the test body from running.
        EntityTest::SetUp();
        ASSERT_TRUE(entRegisterCreation());
        ASSERT_TRUE(pjlRegister());
        ASSERT_TRUE(wsRegisterSwarmRocket());
        objSetPhysWorld(&m_world);
        gsFRAME_STATE::SetFrameTime(kSwarmFrame);
        // Class names this template in "nameTpl", so it has to be in the library before a class
        // that refers to it is made.
        objTEMPLATE* model = m_scene->AllocTemplate();
        model->SetName("t_swarm_tpl");
        lvlTEMPLATE_LIBRARY::Get().Add("t_swarm_tpl", "", psSECTION(), model);
        BRAND* registry = dspCreateDispatcherRegistry();
        RegisterClass<dspPJL>("dsp_pjl", "dsp_base", registry);
        apSetState(APP_LEVEL_RUNNING);
    }
    // Undoes SetUp from the users down to what they use: the ids and entities go first, then the
    // registry, the templates and the worlds, and the base fixture last.
    void TearDown() override
    {
        apClearState(APP_LEVEL_RUNNING);
        // Covers just the ids that Start registered by hand. The map holds pointers into
        // m_records, which dies with the fixture, so the ids must be released before that.
        for (const mpSYNC_RECORD& record : m_records)
            mpENTITY_MAP::Get().Release(record.netId);
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
        dspDestroyDispatcherRegistry();
        lvlTEMPLATE_LIBRARY::Get().Clear();
        objSetPhysWorld(nullptr);
        cdtSetWorld(nullptr);
        EntityTest::TearDown();
    }
    // Parses the text as a section and derives a dispatcher description from it under the parent.
    // The ASSERT leaves only this helper, so a caller runs on after a failure.
    void DeriveDsp(const char* name, const char* parent, const char* text)
    {
        const psSECTION section = m_loader.ParseText(dsSTRING(text), "x", "", "mem");
        ASSERT_NE(dspGetDispatcherRegistry()->DeriveDesc(name, parent, section), nullptr);
    }
    // A class of the keys under the rocket, with the replicator.
    std::string Class(const std::string& keys)
    {
        // The counter gives each call a name of its own, so one test can derive several classes.
        // The keys are pasted in front of the properties block, so they must end with a line break
        // unless they are empty.
        const std::string name = "t_swarm_" + std::to_string(m_classes++);
        Derive(name.c_str(), "ws_pjl_swarm_rocket",
               "nameTpl = \"t_swarm_tpl\"\n" + keys +
                   "properties {\n rep { type = \"prop_swarm_pjl_replicator\" }\n}\n");
        return name;
    }
    // A rocket of the class started at `start` with the launch, under the
    // network id when one is given (registered before its start, as a
    // synchronised entity's is).
    wsPJL_SWARM_ROCKET* Start(const std::string& cls, pjlLAUNCH launch, const m3dV& start = m3dV{0, 0, 0},
                              int32_t netId = mpENTITY_ID_NONE)
    {
        // Null when the class could not be made or is not a swarm rocket; callers check the result
        // before they use it.
        auto* rocket = dynamic_cast<wsPJL_SWARM_ROCKET*>(Make(cls.c_str(), "rocket"));
        if (!rocket)
            return nullptr;
        m3dMATR matrix;
        // The rocket stands at the start and faces along its velocity before it is started, so
        // that starting it finds the final placement.
        matrix.SetHeadingDir(start, launch.velocity);
        rocket->GetInstance()->SetMatrix(matrix);
        launch.origin = start;
        if (netId != mpENTITY_ID_NONE) {
            // The record must stay where it is once registered, since its address goes into the
            // map on the next line; push_back on a deque leaves earlier elements in place.
            m_records.push_back(mpSYNC_RECORD{netId, rocket, nullptr});
            EXPECT_TRUE(mpENTITY_MAP::Get().Register(&m_records.back()));
        }
        // The launch is passed as an integer that holds the address of this function's own copy.
        // The address is good only until Start returns, so it must not be kept as a pointer.
        if (!iaMANAGER::Get().StartObject(rocket, reinterpret_cast<intptr_t>(&launch))) {
            // A rocket that was refused still belongs to the caller, so it is deleted here and the
            // test sees null.
            delete rocket;
            return nullptr;
        }
        return rocket;
    }
    // The velocity keeps its length while the direction is made a unit vector: {0, 0, 20} gives
    // the direction {0, 0, 1} and a speed of 20.
    static pjlLAUNCH Along(const m3dV& velocity)
    {
        pjlLAUNCH launch;
        launch.velocity = velocity;
        launch.direction = velocity;
        launch.direction.NormalizeOrUp();
        return launch;
    }
    static void Fly(wsPJL_SWARM_ROCKET& rocket, int frames)
    {
        for (int frame = 0; frame < frames; ++frame)
            rocket.Update();
    }

    psLOADER m_loader;
    // Its address is given to objSetPhysWorld, so TearDown clears that pointer before this member
    // is destroyed.
    phystest::TEST_WORLD m_world;
    // Stable addresses: the network manager keeps pointers to them.
    std::deque<mpSYNC_RECORD> m_records;
    int m_classes = 0;
};

TEST_F(WsPjlSwarmRocket, WithoutAWeaveOrATargetItFliesStraightAtItsLaunchVelocityOrItsSpeedValue)
{
    // The second case sets a speed of 7 at both points of its curve, so the speed is 7 at every
    // moment between them and replaces the launch speed of 20. The first has no curve and keeps
    // 20.
    struct CASE {
        const char* keys;
        float speed;
    } cases[] = {{"normAccel = 5\n", 20.0f}, {"normAccel = 5\nspeedValue = \"0;7|10;7\"\n", 7.0f}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.keys);
        wsPJL_SWARM_ROCKET* rocket = Start(Class(c.keys), Along(m3dV{0.0f, 0.0f, 20.0f}));
        ASSERT_NE(rocket, nullptr);
        for (int frame = 0; frame < 10; ++frame) {
            // The velocity is compared after every frame, not just at the end, so a swerve that
            // cancels itself out over the ten frames would still be caught.
            rocket->Update();
            ExpectSwarmNear(SwarmVelocity(*rocket), m3dV{0.0f, 0.0f, c.speed}, 1e-4f);
            // Flying straight must be the result of the rocket's own steering, not of the mover's
            // straight mode, so the flag has to stay clear.
            EXPECT_EQ(rocket->GetMover()->GetFlags() & physPOINT_STRAIGHT, 0u);
        }
        EXPECT_NEAR(SwarmPosition(*rocket).x, 0.0f, 1e-4f);
        EXPECT_NEAR(SwarmPosition(*rocket).y, 0.0f, 1e-4f);
    }
}

TEST_F(WsPjlSwarmRocket, PhasesComeFromTheStartAndTheNetworkId)
{
    const std::string cls = Class("normAccel = 5\nswarmRadius = 2\n");
    const m3dV start{3.0f, 1.0f, -4.0f};
    // Both rockets share class, launch and start, and only the network id differs. Any difference
    // between their phases therefore comes from the id.
    wsPJL_SWARM_ROCKET* first = Start(cls, Along(m3dV{0.0f, 0.0f, 20.0f}), start, 0x41);
    wsPJL_SWARM_ROCKET* second = Start(cls, Along(m3dV{0.0f, 0.0f, 20.0f}), start, 0x42);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const m3dV a = first->GetPhases();
    const m3dV b = second->GetPhases();
    EXPECT_TRUE(a.x != b.x || a.y != b.y || a.z != b.z);
    // Both ends of the range are allowed, so a phase of exactly 0 or 90 passes.
    for (float phase : {a.x, a.y, a.z, b.x, b.y, b.z}) {
        EXPECT_GE(phase, 0.0f);
        EXPECT_LE(phase, 90.0f);
    }
    // The same id at the same start gives the same phases, and the weave
    // then moves them apart.
    second->ComputePhases(0x41);
    // Compared exactly, since machines that compute the phases separately must arrive at the same
    // bits to fly the same path.
    EXPECT_EQ(second->GetPhases().x, a.x);
    EXPECT_EQ(second->GetPhases().y, a.y);
    EXPECT_EQ(second->GetPhases().z, a.z);
    // Gives the second rocket its own phases back. With those of 0x41 left in place both would
    // weave alike, and the velocity check below would fail.
    second->ComputePhases(0x42);
    first->Update();
    second->Update();
    const m3dV va = SwarmVelocity(*first);
    const m3dV vb = SwarmVelocity(*second);
    // The differences of the three axes are added up, because the weave may leave one axis alike
    // while it parts the others.
    EXPECT_GT(std::fabs(va.x - vb.x) + std::fabs(va.y - vb.y) + std::fabs(va.z - vb.z), 1e-3f);
}

TEST_F(WsPjlSwarmRocket, RocketsOfOneSalvoTakeTheirOwnIdsAndPhases)
{
    const std::string cls = Class("normAccel = 5\nswarmRadius = 2\n");
    const m3dV start{3.0f, 1.0f, -4.0f};
    // All three are started without an id from the test, so each has to obtain one by itself.
    // Nothing but that id sets them apart.
    wsPJL_SWARM_ROCKET* rockets[3] = {};
    for (wsPJL_SWARM_ROCKET*& rocket : rockets) {
        rocket = Start(cls, Along(m3dV{0.0f, 0.0f, 20.0f}), start);
        ASSERT_NE(rocket, nullptr);
        // Without a session the ids belong to no client.
        EXPECT_EQ(uint32_t(rocket->GetNetId()) >> 24, 0xFFu);
        // The id must lead back to this very rocket, which shows that it was registered and not
        // merely assigned.
        EXPECT_EQ(mpENTITY_MAP::Get().FindByUid(rocket->GetNetId())->entity, rocket);
    }
    for (int i = 0; i < 3; ++i)
        for (int k = i + 1; k < 3; ++k) {
            EXPECT_NE(rockets[i]->GetNetId(), rockets[k]->GetNetId());
            const m3dV a = rockets[i]->GetPhases();
            const m3dV b = rockets[k]->GetPhases();
            EXPECT_TRUE(a.x != b.x || a.y != b.y || a.z != b.z) << i << " " << k;
        }
    // A rocket that goes gives its id back.
    const int32_t id = rockets[0]->GetNetId();
    iaMANAGER::Get().RemoveObject(rockets[0], nullptr);
    iaMANAGER::Get().NextFrame();
    iaMANAGER::Get().NextFrame();
    EXPECT_EQ(mpENTITY_MAP::Get().FindByUid(id), nullptr);
}

TEST_F(WsPjlSwarmRocket, HomingTurnsByTheCoefficientHeldToOne)
{
    // Lies atan(10 / 30), about 18.4 degrees, off the flight direction and 31.6 units from the
    // start. The angle checks below are shares of that 18.4.
    const m3dV target{10.0f, 0.0f, 30.0f};
    // Holds the velocity found with the coefficient 1, against which 2 is compared. The order of
    // the list matters: "1" has to run before "2".
    m3dV expected;
    for (const char* coeff : {"1", "2", "0.5"}) {
        SCOPED_TRACE(coeff);
        wsPJL_SWARM_ROCKET* rocket =
            Start(Class(std::string("correctionCoeff = ") + coeff + "\n"), Along(m3dV{0.0f, 0.0f, 20.0f}));
        ASSERT_NE(rocket, nullptr);
        // The members are the target, the aim, the up axis and the side axis. The aim is zero, so
        // no birth stage hold mixes with the homing under test.
        rocket->SetLaunch(wsSWARM_LAUNCH{target, m3dV{0, 0, 0}, m3dV{0, 1, 0}, m3dV{1, 0, 0}});
        // The rocket stands at the origin, so its distance to the target is simply the length of
        // the target vector.
        EXPECT_NEAR(rocket->GetTargetDistance(), target.Length(), 1e-4f);
        rocket->Update();
        const m3dV v = SwarmVelocity(*rocket);
        const m3dV toTarget = target - SwarmPosition(*rocket);
        // Homing may turn the velocity but not change its size, whatever the coefficient.
        EXPECT_NEAR(v.Length(), 20.0f, 1e-3f);
        // The full coefficient turns the velocity onto the target (as it
        // was at the update's start, one frame back); half of it half way.
        const float before = m3dV::AngleDeg(m3dV{0.0f, 0.0f, 1.0f}, target);
        const float turned = m3dV::AngleDeg(m3dV{0.0f, 0.0f, 1.0f}, v);
        if (std::string(coeff) == "0.5") {
            // Half of 18.4 degrees is 9.2, with half a degree allowed on either side.
            EXPECT_NEAR(turned, before * 0.5f, 0.5f);
        } else {
            EXPECT_GT(turned, before * 0.9f);
            // The rocket has already moved 0.66 units in this frame, so the direction to the
            // target has shifted a little since the turn was worked out; one degree covers that.
            EXPECT_LT(m3dV::AngleDeg(toTarget, v), 1.0f);
            if (std::string(coeff) == "1")
                expected = v;
            else
                ExpectSwarmNear(v, expected, 1e-4f);
        }
    }
}

TEST_F(WsPjlSwarmRocket, HomingFadesOverTheLastDistanceAndStopsForGoodPastTheTarget)
{
    // About 5.4 units away, the square root of 29, and off to the side, so that any homing shows
    // as a velocity along x.
    const m3dV target{2.0f, 0.0f, 5.0f};
    wsPJL_SWARM_ROCKET* rocket = Start(Class("correctionCoeff = 0.5\n"), Along(m3dV{0.0f, 0.0f, 40.0f}));
    wsPJL_SWARM_ROCKET* faded =
        Start(Class("correctionCoeff = 0.5\ndistStartFadeCorrection = 1000\n"), Along(m3dV{0.0f, 0.0f, 40.0f}));
    ASSERT_NE(rocket, nullptr);
    ASSERT_NE(faded, nullptr);
    rocket->SetLaunch(wsSWARM_LAUNCH{target, m3dV{0, 0, 0}, m3dV{0, 1, 0}, m3dV{1, 0, 0}});
    faded->SetLaunch(wsSWARM_LAUNCH{target, m3dV{0, 0, 0}, m3dV{0, 1, 0}, m3dV{1, 0, 0}});
    rocket->Update();
    faded->Update();
    EXPECT_GT(SwarmVelocity(*rocket).x, 1.0f);
    // Far less than the fade distance left: hardly any turn.
    EXPECT_GT(SwarmVelocity(*faded).x, 0.0f);
    // With 5.4 units left of a fade distance of 1000, only about half a percent of the correction
    // remains. The limit of two percent leaves room above that.
    EXPECT_LT(SwarmVelocity(*faded).x, SwarmVelocity(*rocket).x * 0.02f);

    // At 1.32 units a frame the target's distance is passed after about five frames. The cap of 20
    // only keeps a rocket that never passes it from hanging the test.
    for (int frame = 0; frame < 20 && !rocket->HasPassedTarget(); ++frame)
        rocket->Update();
    ASSERT_TRUE(rocket->HasPassedTarget());
    // Once homing ends the rocket does not keep its turned course: it goes back to exactly the
    // launch velocity.
    ExpectSwarmNear(SwarmVelocity(*rocket), m3dV{0.0f, 0.0f, 40.0f}, 1e-4f);
    // Back at the start, nearer than the target: still no homing.
    m3dMATR back = rocket->GetMover()->GetMatrix();
    // Row 3 of the matrix holds the position. Clearing its three values moves the rocket to the
    // origin and leaves its orientation alone.
    back.m[3][0] = back.m[3][1] = back.m[3][2] = 0.0f;
    rocket->GetMover()->SetMatrix(back);
    rocket->Update();
    EXPECT_TRUE(rocket->HasPassedTarget());
    ExpectSwarmNear(SwarmVelocity(*rocket), m3dV{0.0f, 0.0f, 40.0f}, 1e-4f);
}

TEST_F(WsPjlSwarmRocket, ABirthStageHoldsAPlayersRocketFromPitchingPastTheAim)
{
    // Launched pitched 45 degrees past a level aim (about the side axis,
    // away from up): turned back onto the aim during the birth stage only,
    // at its speed.
    const std::string cls = Class("birthStageDuration = 0.1\n");
    // This one starts pitched below the level aim and the next one above it, both at a speed of
    // sqrt(200), about 14.1. Only the first is to be held.
    wsPJL_SWARM_ROCKET* rocket = Start(cls, Along(m3dV{0.0f, -10.0f, 10.0f}));
    wsPJL_SWARM_ROCKET* above = Start(cls, Along(m3dV{0.0f, 10.0f, 10.0f}));
    ASSERT_NE(rocket, nullptr);
    ASSERT_NE(above, nullptr);
    // The target is left at zero, so the aim is the only thing here that can turn the rockets.
    for (wsPJL_SWARM_ROCKET* r : {rocket, above})
        r->SetLaunch(wsSWARM_LAUNCH{m3dV{0, 0, 0}, m3dV{0, 0, 1}, m3dV{0, 1, 0}, m3dV{1, 0, 0}});
    rocket->Update();
    above->Update();
    // The whole speed now lies along the aim: the direction changed and the length stayed. The
    // other rocket keeps its launch velocity.
    ExpectSwarmNear(SwarmVelocity(*rocket), m3dV{0.0f, 0.0f, std::sqrt(200.0f)}, 1e-3f);
    ExpectSwarmNear(SwarmVelocity(*above), m3dV{0.0f, 10.0f, 10.0f}, 1e-4f);
    // With the update above this makes six frames, 0.198 s, well past the birth stage of 0.1 s.
    // The hold did not alter the launch velocity, so the rocket returns to it.
    Fly(*rocket, 5);
    ExpectSwarmNear(SwarmVelocity(*rocket), m3dV{0.0f, -10.0f, 10.0f}, 1e-4f);
}

TEST_F(WsPjlSwarmRocket, LaunchDataNeedsAWeaponTargetThenAShooterThenAPlayerCamera)
{
    // Far longer than the single start looked at here, so a missing hold cannot be explained by a
    // birth stage that has run out.
    const std::string cls = Class("birthStageDuration = 10\n");
    entENTITY* gun = StartEntity("entity", "gun");
    entENTITY* bare = StartEntity("entity", "bare_gun");
    entENTITY* shooter = StartEntity("entity", "ai_shooter");
    ASSERT_NE(gun, nullptr);
    ASSERT_NE(bare, nullptr);
    ASSERT_NE(shooter, nullptr);
    auto* weapon = new wpnWEAPON();
    gun->GetContainer()->AppendPlain(weapon);
    // The rockets start at the origin, so this point also makes the expected target distance 50.
    weapon->SetTargetPoint(m3dV{0.0f, 0.0f, 50.0f});

    // Each case adds one link of the chain. Without a weapon on the sender even a given shooter
    // yields nothing; a weapon alone yields the target; a shooter as well yields the up and side
    // axes.
    struct CASE {
        const char* what;
        entENTITY* sender;
        entENTITY* shooter;
        bool target;
        bool axes;
    } cases[] = {{"no weapon", bare, shooter, false, false},
                 {"no shooter", gun, nullptr, true, false},
                 {"an AI shooter", gun, shooter, true, true}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        pjlLAUNCH launch = Along(m3dV{0.0f, 10.0f, 10.0f});
        launch.sender = c.sender;
        launch.shooter = c.shooter;
        wsPJL_SWARM_ROCKET* rocket = Start(cls, launch);
        ASSERT_NE(rocket, nullptr);
        const wsSWARM_LAUNCH& data = rocket->GetLaunch();
        EXPECT_EQ(data.target.z, c.target ? 50.0f : 0.0f);
        EXPECT_NEAR(rocket->GetTargetDistance(), c.target ? 50.0f : 0.0f, 1e-4f);
        // The axes are either unit vectors or left at zero, so the length alone tells whether they
        // were filled in.
        EXPECT_NEAR(data.up.Length(), c.axes ? 1.0f : 0.0f, 1e-4f);
        EXPECT_NEAR(data.side.Length(), c.axes ? 1.0f : 0.0f, 1e-4f);
        // Never a player camera here: no hold.
        EXPECT_EQ(data.aim.Length(), 0.0f);
    }
}

TEST_F(WsPjlSwarmRocket, WithoutLaunchParametersItDoesNotStart)
{
    auto* lone = dynamic_cast<wsPJL_SWARM_ROCKET*>(Make(Class("").c_str(), "lone"));
    ASSERT_NE(lone, nullptr);
    // A parameter of 0 means no launch record, and the start has to be refused rather than fall
    // back on defaults.
    EXPECT_FALSE(iaMANAGER::Get().StartObject(lone, 0));
    // The manager did not take the refused rocket, so the test still owns it.
    delete lone;
}

// --- between machines -----------------------------------------------------------------------

class WsPjlSwarmRocketMp : public WsPjlSwarmRocket {
protected:
    // Adds two machines joined by a loopback session. Both live in this process and share one
    // scene, so a test picks the machine that acts with mpMACHINE_SCOPE.
    void SetUp() override
    {
        WsPjlSwarmRocket::SetUp();
        // Switches on the weave, the homing with its fade, and the birth stage together, so that a
        // value lost on the way to the client would show as a different path.
        m_class = Class("normAccel = 4\nswarmRadius = \"0;3|2;1\"\ncorrectionCoeff = 0.3\n"
                        "distStartFadeCorrection = 20\nbirthStageDuration = 0.2\n"
                        "birthStageCorrectionCoeff = 0.5\ntimeLife = 5\ntimeTerm = 1\n");
        DeriveDsp("t_swarm_dsp", "dsp_pjl", ("namePjl = \"" + m_class + "\"\nspeedIni = 30\n").c_str());
        pjlReplicatorInterface();
        wsSwarmRocketInterface();
        // The host joins as client 0 and the other machine as client 1. The number turns up again
        // in the top byte of the ids each of them hands out.
        ASSERT_TRUE(m_session.Join(m_hostMachine, 0, true));
        ASSERT_TRUE(m_session.Join(m_clientMachine, 1, false));
    }
    // The machines leave the session while the entities and registries still exist; only then does
    // the base fixture take those down.
    void TearDown() override
    {
        m_session.Leave(m_clientMachine);
        m_session.Leave(m_hostMachine);
        WsPjlSwarmRocket::TearDown();
    }
    // The host's rocket, launched at a start the record carries exactly.
    wsPJL_SWARM_ROCKET* HostRocket(int32_t netId = mpENTITY_ID_NONE)
    {
        const dsREF_PTR<dspDESC> found = dspFindDispatcher("t_swarm_dsp");
        const auto* dispatch = dynamic_cast<const dspPJL*>(found.Get());
        // ASSERT cannot be used in a function that returns a value, so the failure is noted here
        // and null is returned by hand.
        EXPECT_NE(dispatch, nullptr);
        if (!dispatch)
            return nullptr;
        m3dV start{12.0f, 3.0f, -7.0f};
        m3dBOX box;
        entWorldBox(box);
        // Rounds the start to a position the record can hold before the host uses it. Otherwise
        // the client would start from a slightly different point and seed other phases.
        ds::BIT_STREAM::QuantizeVector(start, box);
        pjlLAUNCH launch;
        launch.dispatcherName = dispatch->name;
        launch.direction = m3dV{0.0f, 0.0f, 1.0f};
        dspGetLaunchVelocity(launch.direction, *dispatch, launch.velocity, launch.acceleration);
        // The start must run as the host, since the machine in force decides the rocket's id and
        // who owns it.
        mpMACHINE_SCOPE scope(m_hostMachine);
        wsPJL_SWARM_ROCKET* rocket = Start(m_class, launch, start, netId);
        if (rocket)
            rocket->SetLaunch(wsSWARM_LAUNCH{start + m3dV{6.0f, 4.0f, 40.0f}, m3dV{0.0f, 0.2f, 0.98f},
                                             m3dV{0.0f, 1.0f, 0.0f}, m3dV{1.0f, 0.0f, 0.0f}});
        return rocket;
    }
    // The rocket a pumped record made on the client.
    wsPJL_SWARM_ROCKET* ClientRocket(const wsPJL_SWARM_ROCKET* not_this)
    {
        // The scene holds the rockets of both machines, so all slots are searched. The host's own
        // rocket is left out by pointer, and ownership rules out others launched here.
        for (int32_t slot = 0; slot < objSCENE_INSTANCE_SLOTS; ++slot)
            if (const objINSTANCE* instance = m_scene->GetInstance(slot))
                if (auto* rocket = dynamic_cast<wsPJL_SWARM_ROCKET*>(instance->GetEntity()))
                    if (rocket != not_this && !rocket->IsOwnedHere())
                        return rocket;
        return nullptr;
    }

    std::string m_class;
    mpLOOPBACK_SESSION m_session;
    mpMACHINE m_hostMachine;
    mpMACHINE m_clientMachine;
};

TEST_F(WsPjlSwarmRocketMp, OneRocketFliesTheSamePathOnTwoMachines)
{
    wsPJL_SWARM_ROCKET* host = HostRocket();
    ASSERT_NE(host, nullptr);
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        // Sent after HostRocket has set the launch data, so the record carries the target and aim
        // it set and not those found at the start.
        pjlSendSync(*host);
    }
    EXPECT_EQ(m_session.Pump(), 1);
    EXPECT_EQ(m_session.GetDropCount(), 0);
    wsPJL_SWARM_ROCKET* client = ClientRocket(host);
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(host->IsOwnedHere());
    // It flies under the id the host launched it with: the host's client
    // made it, so both seed the same phases.
    int32_t hostId = mpENTITY_ID_NONE;
    {
        // Each machine has its own view of the ids, so an id is asked for within the scope of the
        // machine it concerns.
        mpMACHINE_SCOPE scope(m_hostMachine);
        hostId = host->GetNetId();
    }
    EXPECT_EQ(uint32_t(hostId) >> 24, 0u);
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        EXPECT_EQ(client->GetNetId(), hostId);
    }
    // A tolerance of 0 demands equal values: the vectors cross the session without any rounding.
    ExpectSwarmNear(client->GetPhases(), host->GetPhases(), 0.0f);
    ExpectSwarmNear(client->GetLaunch().target, host->GetLaunch().target, 0.0f);
    ExpectSwarmNear(client->GetLaunch().aim, host->GetLaunch().aim, 0.0f);
    EXPECT_EQ(client->GetTargetDistance(), host->GetTargetDistance());
    // Sixty frames are 1.98 s, or some 59 units at a speed of 30, while the target is about 40.6
    // away. The run thus covers the birth stage, the fade and the flight past the target.
    for (int frame = 0; frame < 60; ++frame) {
        host->Update();
        client->Update();
        ExpectSwarmNear(SwarmPosition(*client), SwarmPosition(*host), 1e-5f);
        ExpectSwarmNear(SwarmVelocity(*client), SwarmVelocity(*host), 1e-5f);
    }
    EXPECT_TRUE(host->HasPassedTarget() == client->HasPassedTarget());
}

TEST_F(WsPjlSwarmRocketMp, ACutRecordMakesNoRocket)
{
    wsPJL_SWARM_ROCKET* host = HostRocket();
    ASSERT_NE(host, nullptr);
    ds::BIT_STREAM stream(256);
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        ASSERT_TRUE(pjlFindReplicator(*host)->WritePayload(stream));
    }
    // A copy of the bytes, so that the record can be handed over at several lengths.
    const std::vector<uint8_t> whole(stream.GetData(), stream.GetData() + stream.GetByteSize());
    mpMACHINE_SCOPE scope(m_clientMachine);
    // Counted with the host's rocket already in the scene. A refused record must leave the number
    // as it was, so no half-made entity stays behind.
    const int32_t before = m_scene->GetInstanceCount();
    // Cut inside the four vectors (the last 48 bytes) and in the middle.
    for (const size_t keep : {whole.size() - 1, whole.size() - 20, whole.size() - 47, whole.size() / 2}) {
        SCOPED_TRACE(keep);
        EXPECT_EQ(pjlReceiveSync(whole.data(), uint32_t(keep)), nullptr);
        EXPECT_EQ(m_scene->GetInstanceCount(), before);
    }
    // The same bytes in full are accepted, which shows that the cuts alone caused the refusals
    // above.
    EXPECT_NE(pjlReceiveSync(whole.data(), uint32_t(whole.size())), nullptr);
}

TEST_F(WsPjlSwarmRocketMp, TheOwnersCollisionEndsTheRocketElsewhereAndOnlyTheOwnerSendsIt)
{
    // Chosen by the test, so that the id on the client can be compared with a known number.
    constexpr int32_t kId = 0x55;
    wsPJL_SWARM_ROCKET* host = HostRocket(kId);
    ASSERT_NE(host, nullptr);
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        pjlSendSync(*host);
    }
    EXPECT_EQ(m_session.Pump(), 1);
    wsPJL_SWARM_ROCKET* client = ClientRocket(host);
    ASSERT_NE(client, nullptr);
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        // The record's context gave it the host's id.
        EXPECT_EQ(client->GetNetId(), kId);
        // Not owned on the client: its collision sends nothing.
        client->OnCollide(m3dV{0.0f, 0.0f, 0.0f}, nullptr);
    }
    EXPECT_EQ(m_session.GetQueuedCount(), 0);
    // Away from where the client's rocket is at this moment, so finding it there later proves that
    // the message moved it.
    const m3dV where{14.0f, 2.0f, 9.0f};
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        host->OnCollide(where, nullptr);
    }
    // One collision queues exactly one message, and nothing reaches the client before the session
    // is pumped.
    EXPECT_EQ(m_session.GetQueuedCount(), 1);
    EXPECT_EQ(m_session.Pump(), 1);
    EXPECT_EQ(m_session.GetDropCount(), 0);
    EXPECT_TRUE(client->IsEnded());
    ExpectSwarmNear(SwarmPosition(*client), where, 0.0f);
}

TEST(WsSwarmCollideData, TheRecordReadsBackAndACutOneFails)
{
    // Runs once in each byte order. Writer and reader must agree on it, so both are given the same
    // setting.
    for (const bool swap : {false, true}) {
        SCOPED_TRACE(swap);
        wsSWARM_COLLIDE_DATA data;
        // These values are exact in binary, so they can be compared with a tolerance of 0 after
        // the trip.
        data.position = m3dV{1.5f, -2.25f, 1000.0f};
        ds::BIT_STREAM writer(64);
        writer.SetByteSwap(swap);
        data.Write(writer);
        // Reads from the writer's own buffer, so the writer has to outlive it.
        ds::BIT_STREAM reader(writer.GetData(), writer.GetByteSize());
        reader.SetByteSwap(swap);
        wsSWARM_COLLIDE_DATA back;
        ASSERT_TRUE(back.Read(reader));
        EXPECT_FALSE(back.hasHit);
        ExpectSwarmNear(back.position, data.position, 0.0f);
        // With the last byte gone the final value is incomplete, and Read has to report that
        // instead of returning a partial record.
        ds::BIT_STREAM cut(writer.GetData(), writer.GetByteSize() - 1);
        EXPECT_FALSE(wsSWARM_COLLIDE_DATA().Read(cut));
    }
}

}   // namespace
