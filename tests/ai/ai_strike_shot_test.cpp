// A strike fires its weapon: a unit's strike, launched by the real strike
// runtime on the weapon's own machines, sends the strike's event to the
// weapon's state machine, whose "wpn_shoot" state turns the events it
// lists into the weapon's "shoot" command, aimed at the point the unit
// aims at, and the events of its command table into the weapon's own
// commands; a "wpn_strike" state repeats a multi-strike's shots.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ai/ai_multistrike.h"
#include "engine/ai/ai_strike.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_wpn_usable.h"
#include "engine/attack/atk_desc.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/damage/dsp_desc.h"
#include "engine/fsm/fsm_container.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/fsm/fsm_param_types.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/wpn/wpn_ai_runtime.h"
#include "engine/wpn/wpn_shoot_state.h"
#include "engine/wpn/wpn_strike_state.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

struct SHOT {
    int16_t attack;
    m3dV origin;
    m3dV direction;
};
std::vector<SHOT>* gShots = nullptr;

class RECORDING_DISPATCHER final : public dspDESC {
public:
    void Dispatch(atkSHOT_CONTEXT& context) override
    {
        if (gShots)
            gShots->push_back(SHOT{context.attackIndex, context.origin, context.direction});
    }
};

// A dispatcher that reports its shots as gReport says when it is first
// asked (a dispatcher keeps its report: each case registers a class of its
// own).
class REPORTING_DISPATCHER final : public dspDESC {
public:
    void FillInfo(atkDISPATCH_INFO& info) const override
    {
        info.flags = gReport.flags;
        info.speed = gReport.speed;
    }
    static atkDISPATCH_INFO gReport;
};
atkDISPATCH_INFO REPORTING_DISPATCHER::gReport;

class AiStrikeShot : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        gShots = &m_shots;
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(propRegisterFsm());
        fsmRegisterFsmTypes();
        wpnAddShootStateKind(*fsmGetCommonFactory());
        wpnAddStrikeStateKind(*fsmGetCommonFactory());
        ASSERT_TRUE(aiRegisterMultistrikeElements());
        ASSERT_TRUE(wpnRegisterWeapon());
        RegisterClass<RECORDING_DISPATCHER>("t_rec", "dsp_base", dspCreateDispatcherRegistry());
        ASSERT_TRUE(atkRegisterAttacks());
        gsClearCameras();
    }
    void TearDown() override
    {
        m_runtime.reset();
        m_unit.reset();
        atkUnregisterAttacks();
        dspDestroyDispatcherRegistry();
        gShots = nullptr;
        EntityTest::TearDown();
    }
    // A started weapon "gun" of two recording attacks whose machine's one
    // state is `state`.
    wpnWEAPON* Weapon(const std::string& state) { return WeaponOf("UNDEF { " + state + " }"); }
    // The same with the machine's states as given.
    wpnWEAPON* WeaponOf(const std::string& states)
    {
        const std::string text = "descFsm {\n nameStateFactory = \"common\"\n states {\n " + states +
                                 " } }\nuseTipDirCheck = false\nshooter {\n"
                                 " attack_1 { dispatcher = \"t_rec\" }\n attack_2 { dispatcher = \"t_rec\" } }\n";
        m_desc = dsREF_PTR<wpnWEAPON_DESC>(new wpnWEAPON_DESC());
        m_desc->ReadParams(m_loader.ParseText(dsSTRING(text.c_str()), "x", "", "mem"), "test");
        entENTITY* gun = StartEntity("entity", "gun");
        auto* weapon = new wpnWEAPON();
        weapon->SetDesc(m_desc.Get());
        gun->GetContainer()->AppendPlain(weapon);
        weapon->Attach(gun, propCREATE_CONTEXT());
        weapon->Init();
        weapon->BuildAttackList();
        return weapon;
    }
    // The strike of the name launched by the weapon's AI runtime for a unit.
    void Launch(wpnWEAPON* weapon, const char* strikeName)
    {
        if (!m_unit)
            m_unit = std::make_unique<aiUNIT>();
        if (!m_runtime)
            m_runtime = std::make_unique<wpnAI_RUNTIME>(weapon, m_unit.get());
        aiSTRIKE_DESC strike;
        strike.eventCtrl = dsSTRID(strikeName);
        m_runtime->GetRuntime().LaunchStrike(strike);
    }

    psLOADER m_loader;
    dsREF_PTR<wpnWEAPON_DESC> m_desc;
    std::unique_ptr<aiUNIT> m_unit;
    std::unique_ptr<wpnAI_RUNTIME> m_runtime;
    std::vector<SHOT> m_shots;
};

TEST_F(AiStrikeShot, TheStrikesEventFiresTheListedAttackOncePerLaunch)
{
    struct CASE {
        const char* state;
        const char* strike;
        int shots;
        int16_t attack;
    };
    const CASE cases[] = {
        {"type = \"wpn_shoot\"; shootEvents = [\"single\"]", "single", 2, 0},
        {"type = \"wpn_shoot\"; shootEvents = [\"single\", \"queue\"]; attack = 1", "queue", 2, 1},
        {"type = \"wpn_shoot\"; shootEvents = [\"single\"]", "burst", 0, 0},   // not listed
        {"type = \"wpn_shoot\"", "single", 0, 0},                              // lists nothing
        {"type = \"base\"", "single", 0, 0},                                   // a state that never shoots
    };
    for (const CASE& c : cases) {
        m_shots.clear();
        m_runtime.reset();
        wpnWEAPON* weapon = Weapon(c.state);
        Launch(weapon, c.strike);
        Launch(weapon, c.strike);
        ASSERT_EQ(int(m_shots.size()), c.shots) << c.state << " / " << c.strike;
        for (const SHOT& shot : m_shots)
            EXPECT_EQ(shot.attack, c.attack) << c.state;
    }
}

TEST_F(AiStrikeShot, AStrikesEventSendsTheWeaponItsOwnCommandsInOrder)
{
    // The commands the weapon hears, with the shots in between.
    static std::vector<std::string>* heard = nullptr;
    std::vector<std::string> log;
    heard = &log;
    wpnWEAPON* weapon = Weapon("type = \"wpn_shoot\"; shootEvents = [\"single\"]\n"
                               "commands { manipulator = [\"t_grab\", \"t_push\"]; single = [\"t_push\"]; "
                               "empty = [] }\nattack = 1");
    for (const char* name : {"t_grab", "t_push"})
        weapon->Subscribe(
            dsSTRID(name),
            [](void* self, void* data) {
                auto* command = static_cast<wpnCMD_DATA*>(data);
                heard->push_back(static_cast<const char*>(self) + std::string(" ") +
                                 std::to_string(command ? command->attack : -1) + " shots " +
                                 std::to_string(gShots ? gShots->size() : 0));
            },
            const_cast<char*>(name));
    Launch(weapon, "manipulator");
    EXPECT_EQ(log, (std::vector<std::string>{"t_grab 1 shots 0", "t_push 1 shots 0"}));
    EXPECT_TRUE(m_shots.empty()) << "a command list fires no shot";
    log.clear();
    Launch(weapon, "single");
    EXPECT_EQ(log, (std::vector<std::string>{"t_push 1 shots 1"})) << "the shot first";
    log.clear();
    Launch(weapon, "empty");
    EXPECT_TRUE(log.empty());
    heard = nullptr;
}

TEST_F(AiStrikeShot, TheShotGoesWhereTheUnitAims)
{
    wpnWEAPON* weapon = Weapon("type = \"wpn_shoot\"; shootEvents = [\"single\"]");
    m_unit = std::make_unique<aiUNIT>();
    // Before the unit has aimed: along the weapon (its entity faces +z).
    Launch(weapon, "single");
    ASSERT_EQ(m_shots.size(), 1u);
    EXPECT_NEAR(m_shots[0].direction.z, 1.0f, 1e-4f);

    const m3dV aim{m_shots[0].origin.x + 3.0f, m_shots[0].origin.y, m_shots[0].origin.z + 4.0f};
    m_unit->SetAimPoints(aim, aim);
    Launch(weapon, "single");
    ASSERT_EQ(m_shots.size(), 2u);
    EXPECT_NEAR(m_shots[1].direction.x, 0.6f, 1e-4f);
    EXPECT_NEAR(m_shots[1].direction.z, 0.8f, 1e-4f);

    // Without its runtime the weapon no longer asks the unit.
    m_runtime.reset();
    weapon->SendWpnCmd("shoot", 0);
    ASSERT_EQ(m_shots.size(), 3u);
}

// A stop sends the weapon's machine back to its rest state and ends the
// repetitions of a multi-strike; the runtime answers true while a strike
// still runs on it, then false once it has ended.
TEST_F(AiStrikeShot, AStopSendsTheMachineBackToRestAndEndsTheRepetitions)
{
    wpnWEAPON* weapon = WeaponOf("UNDEF { type = \"base\"; onEvent { single = \"fire\" } }\n fire { type = \"base\" }");
    m_unit = std::make_unique<aiUNIT>();
    m_runtime = std::make_unique<wpnAI_RUNTIME>(weapon, m_unit.get());
    aiSTRIKE_DESC strike;
    strike.eventCtrl = dsSTRID("single");
    strike.multiStrikeCount = 3;
    aiWPN_RUNTIME& runtime = m_runtime->GetRuntime();
    runtime.LaunchStrike(strike);
    wpnAI_MACHINES& machines = m_runtime->GetMachines();
    ASSERT_TRUE(machines.IsRunning(0));
    int32_t count = 0;
    ASSERT_TRUE(machines.GetIntParam(dsSTRID("multistrike_count"), count));
    EXPECT_EQ(count, 3);

    // Back at rest, but the strike runs until it is ended.
    EXPECT_TRUE(runtime.StopRequest());
    EXPECT_FALSE(machines.IsRunning(0));
    ASSERT_TRUE(machines.GetIntParam(dsSTRID("multistrike_count"), count));
    EXPECT_EQ(count, 0);
    runtime.EndStrike(strike);
    EXPECT_FALSE(runtime.StopRequest());
}

// A multi-strike repeats inside the weapon's machine: the strike's state
// fires at each start, waits out the shot time and the pause its start
// action set, and starts over while repetitions are left; then it finishes
// and the machine is back at rest. Without a runtime (a weapon nobody's AI
// drives) nothing repeats: one shot, then the end.
TEST_F(AiStrikeShot, AMultiStrikeRepeatsItsShotsInTheWeaponsMachine)
{
    const std::string states =
        "UNDEF { type = \"base\"; onEvent { burst = \"burst\" } }\n"
        " burst { type = \"wpn_strike\"; attack = 1; eventFinish = \"done\"; onEvent { done = \"UNDEF\" }\n"
        "   actions { start { type = \"multistrike_start\" } }\n"
        "   repeat { more { type = \"multistrike_condition\" } } }";
    wpnWEAPON* weapon = WeaponOf(states);
    m_unit = std::make_unique<aiUNIT>();
    m_runtime = std::make_unique<wpnAI_RUNTIME>(weapon, m_unit.get());
    aiSTRIKE_DESC strike;
    strike.eventCtrl = dsSTRID("burst");
    strike.multiStrikeCount = 3;
    strike.multiStrikePause = 0.27f;
    strike.timeShooting.count = 1;
    strike.timeShooting.first = 0.15f;
    aiWPN_RUNTIME& runtime = m_runtime->GetRuntime();
    runtime.LaunchStrike(strike);
    ASSERT_EQ(m_shots.size(), 1u);
    EXPECT_EQ(m_shots[0].attack, 1);
    wpnAI_MACHINES& machines = m_runtime->GetMachines();
    int32_t count = 0;
    ASSERT_TRUE(machines.GetIntParam(dsSTRID("multistrike_count"), count));
    EXPECT_EQ(count, 2);

    // 0.1 s frames: each start's 0.15 s of shooting and 0.27 s of pause
    // end in its fifth frame, which starts the next.
    std::vector<int> shotAtFrame;
    for (int frame = 1; frame <= 20; ++frame) {
        const size_t before = m_shots.size();
        weapon->Advance(0.1f);
        if (m_shots.size() > before)
            shotAtFrame.push_back(frame);
    }
    EXPECT_EQ(shotAtFrame, (std::vector<int>{5, 10}));
    ASSERT_TRUE(machines.GetIntParam(dsSTRID("multistrike_count"), count));
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(machines.IsRunning(0));
    EXPECT_EQ(runtime.StrikeState(), 0);

    // The same machine without an AI runtime: one shot, no repetition.
    m_shots.clear();
    m_runtime.reset();
    weapon->SendEvent(dsSTRID("burst"), nullptr);
    weapon->Advance(0.1f);
    weapon->Advance(0.1f);
    EXPECT_EQ(m_shots.size(), 1u);
    auto* machine = dynamic_cast<fsmMACHINE*>(weapon->GetRoot());
    ASSERT_NE(machine, nullptr);
    EXPECT_TRUE(machine->IsIdle());
}

// The start action sends the shot time and the pause to the machine's
// usable and counts a repetition down; it needs all of its parameters.
TEST_F(AiStrikeShot, TheMultiStrikeElementsReadAndSetTheMachinesParameters)
{
    struct SINK final : fsmEVENT_SINK {
        void SendEvent(dsSTRID eventId, void* data) override
        {
            if (eventId == fsmGetStraightEventId()) {
                const auto* straight = static_cast<fsmSTRAIGHT_EVENT*>(data);
                const auto* timer = static_cast<TIMER_PARAM*>(straight->data);
                sent.push_back(std::string("straight ") + straight->eventId.GetStr() + " " + timer->nameTag.GetStr() +
                               " " + std::to_string(timer->time));
            } else {
                sent.push_back(std::string(eventId.GetStr()) + " " +
                               std::to_string(static_cast<TIMER_PARAM*>(data)->time));
            }
        }
        std::vector<std::string> sent;
    } sink;
    const dsSTRID countName("multistrike_count");
    fsmPARAMS params;
    aiMULTISTRIKE_CONDITION more;
    aiMULTISTRIKE_START start;
    EXPECT_FALSE(more.Holds(params));   // no count
    EXPECT_FALSE(start.Run(params));    // nothing set
    params.GetOrCreateInt(countName) = 2;
    params.GetOrCreateFloat(dsSTRID("multistrike_time")) = 0.25f;
    params.GetOrCreateFloat(dsSTRID("multistrike_pausetime")) = 0.5f;
    EXPECT_TRUE(more.Holds(params));
    EXPECT_FALSE(start.Run(params));   // no usable
    EXPECT_TRUE(sink.sent.empty());
    params.SetUsable(&sink);
    EXPECT_TRUE(start.Run(params));
    EXPECT_EQ(sink.sent,
              (std::vector<std::string>{"timer__set 0.250000", "straight timer__set multistrike_pause 0.500000"}));
    EXPECT_EQ(*params.FindInt(countName), 1);
    EXPECT_TRUE(start.Run(params));
    EXPECT_FALSE(more.Holds(params));   // count 0
    EXPECT_EQ(sink.sent.size(), 4u);

    params.GetOrCreateInt(countName) = 5;
    start.needReset = true;
    EXPECT_TRUE(start.Run(params));
    EXPECT_EQ(*params.FindInt(countName), 0);
    EXPECT_EQ(sink.sent.size(), 4u);   // a reset sends nothing
}

TEST_F(AiStrikeShot, AShootStateOutsideTheWeaponsOwnMachineFiresNothing)
{
    // A state that is none of the weapon's own machine's finds no weapon on
    // the entity, and none without an entity.
    wpnWEAPON* weapon = Weapon("type = \"base\"");
    entENTITY* gun = weapon->GetOwnerEntity();
    ASSERT_NE(gun, nullptr);
    wpnSHOOT_STATE state;
    state.OnEntityHolder(gun);
    EXPECT_EQ(state.GetWeapon(), nullptr);
    state.OnEntityHolder(nullptr);
    EXPECT_EQ(state.GetWeapon(), nullptr);
}

// The flight-time lead of the unit's aim takes the held weapon's launch
// speed from what the dispatcher of its first attack reports: a projectile
// launched at a speed gives that speed, an instant hit or a dispatcher that
// gives no speed none; a weapon the unit does not hold none either.
TEST_F(AiStrikeShot, TheUnitsHostGivesTheHeldWeaponsProjectileSpeed)
{
    struct CASE {
        const char* dispatcher;
        uint8_t flags;
        float speed;
        float expected;
    };
    const CASE cases[] = {
        {"t_slow", atkDISPATCH_INFO::HAS_SPEED | atkDISPATCH_INFO::PROJECTILE, 20.0f, 20.0f},
        {"t_instant", atkDISPATCH_INFO::HAS_SPEED | atkDISPATCH_INFO::INSTANT, 900.0f, 0.0f},
        {"t_no_speed", atkDISPATCH_INFO::PROJECTILE, 20.0f, 0.0f},
        {"t_rec", 0, 0.0f, 0.0f},   // the base reports no speed
    };
    for (const CASE& c : cases) {
        REPORTING_DISPATCHER::gReport = atkDISPATCH_INFO{c.flags, c.speed, 0.0f};
        if (std::string(c.dispatcher) != "t_rec")
            RegisterClass<REPORTING_DISPATCHER>(c.dispatcher, "dsp_base", dspCreateDispatcherRegistry());
        m_runtime.reset();
        m_desc = dsREF_PTR<wpnWEAPON_DESC>(new wpnWEAPON_DESC());
        const std::string text = std::string("descFsm {\n nameStateFactory = \"common\"\n states {\n UNDEF { type = "
                                             "\"base\" } } }\nuseTipDirCheck = false\nshooter {\n attack_1 { "
                                             "dispatcher = \"") +
                                 c.dispatcher + "\" } }\n";
        m_desc->ReadParams(m_loader.ParseText(dsSTRING(text.c_str()), "x", "", "mem"), "test");
        entENTITY* gun = StartEntity("entity", (std::string("gun_") + c.dispatcher).c_str());
        auto* weapon = new wpnWEAPON();
        weapon->SetDesc(m_desc.Get());
        gun->GetContainer()->AppendPlain(weapon);
        weapon->Attach(gun, propCREATE_CONTEXT());
        weapon->Init();
        weapon->BuildAttackList();
        if (!m_unit)
            m_unit = std::make_unique<aiUNIT>();
        m_runtime = std::make_unique<wpnAI_RUNTIME>(weapon, m_unit.get());

        const aiUNIT_WEAPON_HOST host(*m_unit);
        aiWEAPON_SLOT slot;
        slot.usable.Set(m_runtime->GetRuntime().GetWeapon());
        EXPECT_NEAR(host.ProjectileSpeed(slot), c.expected, 1e-6f) << c.dispatcher << " " << int(c.flags);
        slot.usable.Set(nullptr);
        EXPECT_EQ(host.ProjectileSpeed(slot), 0.0f);
    }
}

}   // namespace
