// The body property's commands: the events it handles itself, the weapon
// list's, its per-frame body update and its script functions, on an entity
// whose class has a "body_fsm" property over a probe state that records
// what reaches it.
#include "engine/body/bsm_commands.h"

#include <memory>
#include <string>
#include <vector>

#include <algorithm>

#include <gtest/gtest.h>

#include "engine/ds/ds_event.h"

#include "engine/actor/ai_unit_query.h"
#include "engine/actor/prop_find.h"
#include "engine/attack/dmg_damage_ref.h"
#include "engine/attack/dmg_hit_strength.h"
#include "engine/attack/dmg_simple_damage_ref.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_mover_fly.h"
#include "engine/body/bsm_param_records.h"
#include "engine/body/bsm_part_set.h"
#include "engine/body/bsm_prop.h"
#include "engine/body/bsm_state_base.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_handle.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/fsm/fsm_sync_mng.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/online/gs_player_list.h"
#include "engine/ps/ps_loader.h"
#include "engine/sound/snd_class_sounds.h"
#include "engine/sound/snd_system.h"
#include "engine/ssl/ssl_system.h"
#include "engine/wpn/wpn_list.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// What the probe states saw, in order ("ApplyFrame" for each frame's call).
std::vector<std::string> gProbeSeen;

// Hands out the event map that leads to BODY_PROBE's handlers. The factory makes this description
// and the state as a pair for the type "probe", so both must be given to the same AddKind call.
class BODY_PROBE_DESC : public bfsmBODY_STATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
};

// Each handler appends one entry to gProbeSeen, so a test can compare both the set of deliveries
// and their order. ApplyFrame is reached as a virtual call; the other handlers are reached only
// through the event map.
class BODY_PROBE : public bfsmBODY_STATE {
public:
    void ApplyFrame() override { gProbeSeen.emplace_back("ApplyFrame"); }
    void OnReset() { gProbeSeen.emplace_back("fsm__reset"); }
    void OnResetMulti() { gProbeSeen.emplace_back("fsm__reset_multi"); }
    void OnInit() { gProbeSeen.emplace_back("fsm__init"); }
    void OnGravityNormal() { gProbeSeen.emplace_back("gravity__normal"); }
    // The entry holds the line's name and its kind: a voice line named "greeting" is recorded as
    // "lipsync greeting vo", an expression line ends in " ex".
    void OnLipSync(fsmLIPSYNC_PARAM* line)
    {
        gProbeSeen.emplace_back(std::string("lipsync ") + line->soundName.CStr() +
                                (line->isExpression ? " ex" : " vo"));
    }
    // Records the delivery and whether "low_spec" came with it; the first
    // delivery asks for a second one when gProbeAsksReaction is set.
    void OnWounding(bfsmHIT_RECORD* record);
    // Unlike OnWounding, this leaves the record's reaction alone whatever gProbeAsksReaction says,
    // so a death asks for no second delivery.
    void OnDeath(bfsmHIT_RECORD* record)
    {
        gProbeSeen.emplace_back(record->HasStrength(dsSTRID("low_spec")) ? "death+low_spec" : "death");
    }
};

// Shared by the probes of one run; SetUp puts it back to false so that a test that sets it does
// not change the next one.
bool gProbeAsksReaction = false;

void BODY_PROBE::OnWounding(bfsmHIT_RECORD* record)
{
    // The entry is written before the reaction is touched, so each delivery leaves one entry. The
    // reaction is filled in only while it is empty, which keeps a record that already names one as
    // it came.
    gProbeSeen.emplace_back(record->HasStrength(dsSTRID("low_spec")) ? "wound+low_spec" : "wound");
    if (gProbeAsksReaction && record->reaction.IsEmpty())
        record->reaction = dsSTRID("expl");
}

fsmEVENT_MAP* gBodyProbeMap = nullptr;

const fsmEVENT_MAP* BODY_PROBE_DESC::ClassEventMap()
{
    // The base description's map function is passed along with the lambda that adds the probe's
    // own handlers. An event the probe should record needs a line here as well as a method in
    // BODY_PROBE.
    return fsmBuildClassEventMap(gBodyProbeMap, &bfsmBODY_STATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        map.AddEventHandler(fsmGetResetEventId(), fsmBindEvent<BODY_PROBE, &BODY_PROBE::OnReset>());
        map.AddEventHandler(fsmGetResetMultiEventId(), fsmBindEvent<BODY_PROBE, &BODY_PROBE::OnResetMulti>());
        map.AddEventHandler(fsmPropInitId(), fsmBindEvent<BODY_PROBE, &BODY_PROBE::OnInit>());
        map.AddEventHandler(bsmGetGravityNormalEventId(), fsmBindEvent<BODY_PROBE, &BODY_PROBE::OnGravityNormal>());
        map.AddEventHandler(bsmGetLipsyncStartEventId(), fsmBindEvent<BODY_PROBE, &BODY_PROBE::OnLipSync>());
        map.AddEventHandler(bsmGetHitWoundingEventId(), fsmBindEvent<BODY_PROBE, &BODY_PROBE::OnWounding>());
        map.AddEventHandler(bsmGetHitDeathEventId(), fsmBindEvent<BODY_PROBE, &BODY_PROBE::OnDeath>());
    });
}

// One state, UNDEF, of the type "probe". The factory name and the type must match the strings
// SetUp registers, and the closing line break matters because StartBody appends the property's
// other keys straight after this text.
const char kProbeMachine[] = "descFsm { nameStateFactory = \"bsm_probe\"\n states { UNDEF { type = \"probe\" } } }\n";

// Registers what a body property needs, builds one-off entity classes around it and reads the
// results back from the entity's instance. Tests get the property from StartBody and then drive it
// by events, frames or script calls.
class BsmCommands : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(propRegisterSyncable());
        fsmRegisterFsmTypes();
        bsmRegisterCommands();
        // The factory is registered under the name that kProbeMachine refers to, so it has to
        // exist before a test starts an entity. It is a member, so it lives until after TearDown.
        m_factory = std::make_unique<fsmSTATE_FACTORY>("bsm_probe");
        m_factory->AddKind(
            "probe", [] { return static_cast<fsmSTATE*>(new BODY_PROBE()); },
            [] { return static_cast<fsmSTATE_DESC*>(new BODY_PROBE_DESC()); }, nullptr);
        // The log is a global that outlives a test, so entries from the test before must go before
        // anything is compared.
        gProbeSeen.clear();
        gProbeAsksReaction = false;
        // The script types the body's functions take.
        atkRegisterDamageScriptTypes();
        // The type is registered only when there is a script system that does not know the name
        // yet, so running SetUp for test after test does not register it twice.
        if (sslGetSystem() && !sslGetSystem()->FindType(dsSTRID("m3dV")))
            sslGetSystem()->RegisterType(dsSTRID("m3dV"), &dsGetM3dVRefType());
    }
    void TearDown() override
    {
        // The base teardown comes first, while the machine library and the event maps still exist.
        // The maps go last because the probe's description hands out pointers to them.
        EntityTest::TearDown();
        fsmLibrary().Clear();
        fsmReleaseEventMaps();
    }

    // A started entity of a class with a body property; `keys` go into the
    // property's section.
    propBODY_FSM* StartBody(const char* name, const std::string& keys = "", const std::string& script = "",
                            const char* machine = kProbeMachine)
    {
        // The class is named after the entity, so "walker" gets "walker_class". Calls within one
        // test need different names, otherwise they would derive the same class again.
        const std::string cls = std::string(name) + "_class";
        // The machine and the keys both land inside the property's section, and the two closing
        // braces end that section and the properties. The script follows outside them, at the
        // level of the class.
        Derive(cls.c_str(), "entity",
               std::string("properties {\n body { type = \"body_fsm\"\n") + machine + keys + "}\n}\n" + script);
        entENTITY* entity = StartEntity(cls.c_str(), name);
        if (!entity)
            return nullptr;
        // The helpers below look at the entity started last. A test that starts a second body has
        // Position, Call and m_entity->Update work on that one from then on.
        m_entity = entity;
        // The result is null when the property is absent or of another type, which is why the
        // tests assert on it before use.
        return dynamic_cast<propBODY_FSM*>(propFindBodyFsm(entity->GetContainer()));
    }
    // Reads the instance and not the body's data, so a check sees where the character really
    // stands after the command.
    m3dV Position()
    {
        m3dV out;
        m_entity->GetInstance()->GetPos(out);
        return out;
    }
    m3dV Forward()
    {
        m3dV out;
        m_entity->GetInstance()->GetDir(out);
        return out;
    }
    m3dV Up()
    {
        m3dV out;
        m_entity->GetInstance()->GetUp(out);
        return out;
    }

    // Calls the entity's script function with the arguments; its answer.
    dsDATA Call(const char* function, std::vector<dsDATA> arguments = {})
    {
        // The check is an EXPECT because a function that returns a value cannot use ASSERT. After
        // a failed call the test goes on, with whatever the result then holds.
        dsDATA result;
        EXPECT_TRUE(m_entity->GetSslObj()
                        .CallFuncByName(dsSTRID(function), arguments.data(), int(arguments.size()), &result)
                        .IsOk())
            << function;
        return result;
    }

    std::unique_ptr<fsmSTATE_FACTORY> m_factory;
    entENTITY* m_entity = nullptr;
};

dsDATA ScriptText(const char* text) { return dsDATA::FromString(dsSTRING(text)); }

// Wraps a copy of the vector in a typed reference. The type given here is the one SetUp registers
// as "m3dV", which is the type the body's script functions take.
dsDATA ScriptVector(const m3dV& v)
{
    ds_data::REF_TYPE<m3dV> ref = ds_data::REF_TYPE<m3dV>::Create();
    *ref.Get() = v;
    dsDATA value;
    value.AssignTyped(&dsGetM3dVRefType(), &ref);
    return value;
}

// Compares each component with an absolute tolerance, since turned frames and summed time steps do
// not come out exact in floats.
void ExpectNearV(const m3dV& a, const m3dV& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST_F(BsmCommands, TheBodyIsBuiltAtInitAndEveryStateHasIt)
{
    // The inner "body" section belongs to the property that is also called "body"; it lists the
    // parts, here a single animation part.
    propBODY_FSM* fsm = StartBody("built", " body { anim { main = \"anim_simple\" } }\n");
    ASSERT_NE(fsm, nullptr);
    ASSERT_NE(fsm->GetBody(), nullptr);
    EXPECT_EQ(fsm->GetBody()->PartCount(bfsmPART_ANIM), 1);
    EXPECT_EQ(fsm->GetBody()->GetInstance(), m_entity->GetInstance());
    // The machine's states hold the property's body.
    auto* machine = dynamic_cast<fsmMACHINE*>(fsm->GetRoot());
    ASSERT_NE(machine, nullptr);
    // The count guards the loop: if no state could be cast to BODY_PROBE, the checks inside would
    // never run and the test would pass without having tested anything.
    int probes = 0;
    for (int i = 0; i < machine->StateCount(); ++i) {
        if (auto* probe = dynamic_cast<BODY_PROBE*>(machine->GetState(i))) {
            EXPECT_EQ(probe->GetBody(), fsm->GetBody());
            EXPECT_EQ(probe->Data(), fsm->GetBodyData());
            ++probes;
        }
    }
    EXPECT_EQ(probes, 1);
}

// The steps build on each other: the reset with a record leaves the placement that the first row
// of the table expects to find unchanged.
TEST_F(BsmCommands, ResetPlacementAndRevival)
{
    propBODY_FSM* fsm = StartBody("walker");
    ASSERT_NE(fsm, nullptr);
    bfsmBODY_DATA* data = fsm->GetBodyData();
    ASSERT_NE(data, nullptr);
    std::vector<int> detach;
    fsm->Subscribe(
        smtGetCmdDetachEventId(),
        [](void* context, void* record) {
            const auto* bytes = static_cast<const uint8_t*>(record);
            // Packs the record's two bytes into one number, so a first byte of 1 and a second of 0
            // become 10. Comparing the whole vector with {10} also shows that the event came
            // exactly once.
            static_cast<std::vector<int>*>(context)->push_back(bytes[0] * 10 + bytes[1]);
        },
        &detach);
    // Position and goal both start away from zero. Only then can a reset in place be told from one
    // that moves the body to the origin, and a cleared goal from one that was never set.
    m_entity->GetInstance()->SetPosition(m3dV{1.0f, 0.0f, 2.0f});
    data->move.goalPosition = {5.0f, 5.0f, 5.0f};

    // Without data: reset in place; the machine hears reset, the reset of
    // its multiplayer part and init, in that order.
    gProbeSeen.clear();
    fsm->Notify(fsmGetResetEventId(), nullptr);
    EXPECT_EQ(gProbeSeen, (std::vector<std::string>{"fsm__reset", "fsm__reset_multi", "fsm__init"}));
    EXPECT_EQ(detach, std::vector<int>{10});
    ExpectNearV(Position(), {1.0f, 0.0f, 2.0f});
    ExpectNearV(data->move.goalPosition, {0.0f, 0.0f, 0.0f});

    // With a record: placed too, facing its direction.
    bfsmPOS_DIR to{{4.0f, 1.0f, -3.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
    // The direction along x differs from the one the body had before, and it must show up in two
    // places: the instance's forward axis and the aim direction of the states.
    fsm->Notify(fsmGetResetEventId(), &to);
    ExpectNearV(Position(), to.position);
    ExpectNearV(Forward(), {1.0f, 0.0f, 0.0f});
    ExpectNearV(data->states.aimDirection, {1.0f, 0.0f, 0.0f});

    struct CASE {
        const char* what;
        bfsmPOS_DIR record;
        m3dV position, forward, up;
    };
    // The rows run in order on one body, so the first expects {4, 1, -3} from the reset above. For
    // the tilted up, {0, 1, 1} loses its share along the direction {0, 0, 1} and leaves {0, 1, 0}.
    // For the parallel one, {0, 0, 2} loses everything, so another up has to be found.
    const CASE cases[] = {
        // A zero direction: nothing moves.
        {"zero direction",
         {{9.0f, 9.0f, 9.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
         to.position,
         {1, 0, 0},
         {0, 1, 0}},
        // A zero up: the world up; a long direction is made unit length.
        {"zero up", {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -3.0f}, {0.0f, 0.0f, 0.0f}}, {0, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        // An up off square is made square to the direction.
        {"tilted up", {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 1.0f}}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        // An up along the direction: the direction's own frame.
        {"parallel up", {{2.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 2.0f}}, {2, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // The event takes a pointer to a record that is not const, so each row is copied out of
        // the const table first.
        bfsmPOS_DIR record = c.record;
        fsm->Notify(bsmGetBfsmSetPosDirEventId(), &record);
        ExpectNearV(Position(), c.position);
        ExpectNearV(Forward(), c.forward);
        ExpectNearV(Up(), c.up);
    }

    // Without a health property the revival resets and places the body.
    bfsmPOS_DIR back{{0.0f, 0.0f, 7.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}};
    // The log is emptied so that its first entry can only come from the revival. Only that entry
    // is checked; what follows the reset is left open.
    gProbeSeen.clear();
    fsm->Notify(bsmGetBfsmRevitalizeBodyEventId(), &back);
    ExpectNearV(Position(), back.position);
    EXPECT_EQ(gProbeSeen.front(), "fsm__reset");
}

TEST_F(BsmCommands, AimCollisionAndHitSwitches)
{
    propBODY_FSM* fsm = StartBody("aimer");
    ASSERT_NE(fsm, nullptr);
    bfsmBODY_DATA& data = *fsm->GetBodyData();
    // The bit is set by hand first so that its clearing by the aiming event can be seen.
    data.controlFlags |= 0x2;

    bfsmAIMING_RECORD aim;
    aim.target = {1.0f, 2.0f, 3.0f};
    aim.direction = {0.0f, 0.0f, -1.0f};
    aim.shootFirst = true;
    fsm->Notify(bsmGetAimingSetEventId(), &aim);
    EXPECT_EQ(data.controlFlags & 0x2, 0u);
    ExpectNearV(data.vector, aim.target);
    ExpectNearV(data.states.aimTarget, aim.target);
    ExpectNearV(data.states.aimDirection, aim.direction);
    // The mask covers the given-direction bit 0x80 and one bit for each shoot flag, 0x200 and
    // 0x400. With a direction and only shootFirst set, 0x280 of the possible 0x680 is expected.
    EXPECT_EQ(data.move.flags2 & (0x80 | 0x200 | 0x400), 0x80u | 0x200u);

    // A zero direction keeps the aim and the given-direction bit as they were.
    data.move.flags2 &= ~0x80u;
    // The direction is left at its default of zero and shootFirst at false. The two shoot bits
    // follow the new record, so 0x200 goes and 0x400 comes. 0x80 was cleared by hand just before
    // and must stay clear: a handler that set it would give 0x480.
    bfsmAIMING_RECORD keep;
    keep.target = {4.0f, 0.0f, 0.0f};
    keep.shootSecond = true;
    fsm->Notify(bsmGetAimingSetEventId(), &keep);
    ExpectNearV(data.states.aimDirection, aim.direction);
    EXPECT_EQ(data.move.flags2 & (0x80 | 0x200 | 0x400), 0x400u);
    ExpectNearV(data.vector, keep.target);
    // Null does nothing.
    fsm->Notify(bsmGetAimingSetEventId(), nullptr);
    ExpectNearV(data.vector, keep.target);

    // The record is a single byte, with 0 for off. A null record leaves the switch where it
    // stands, which is off here.
    uint8_t off = 0;
    fsm->Notify(bsmGetBfsmEnableCdtEventId(), &off);
    EXPECT_FALSE(data.states.collisionEnabled);
    fsm->Notify(bsmGetBfsmEnableCdtEventId(), nullptr);
    EXPECT_FALSE(data.states.collisionEnabled);

    fsm->Notify(bsmGetBfsmDisableHitsEventId(), nullptr);
    EXPECT_EQ(data.controlFlags & bfsmCONTROL_HITS_OFF, bfsmCONTROL_HITS_OFF);

    // The switch to physics lasts a frame; character to character collision
    // stays off until set again.
    fsm->Notify(bsmGetBfsmSwitchCdtToPhysEventId(), nullptr);
    EXPECT_TRUE(data.states.switchCdtToPhys);
    EXPECT_FALSE(data.states.char2charAffect);
    EXPECT_FALSE(data.states.char2charAffected);
    // One frame is enough to end the switch to physics, while the two character flags must come
    // through the same frame unchanged.
    fsm->BodyUpdate(0.1f);
    EXPECT_FALSE(data.states.switchCdtToPhys);
    EXPECT_FALSE(data.states.char2charAffect);

    // The queries answer without a mover part: no speed; the part set.
    m3dV speed{1.0f, 1.0f, 1.0f};
    // The vector starts at {1, 1, 1} so that a zero answer proves the handler wrote it. An
    // unanswered query would leave the ones in place.
    fsm->Notify(bsmGetBfsmGetCurLinSpeedEventId(), &speed);
    ExpectNearV(speed, {0.0f, 0.0f, 0.0f});
    void* set = nullptr;
    // The record is the address of a pointer, and the handler stores the part set's address
    // through it. The set still belongs to the body.
    fsm->Notify(bsmGetBfsmDbgGetInfoSysEventId(), &set);
    EXPECT_EQ(set, &fsm->GetBody()->GetPartSet());
}

// Uses the real mover state instead of the probe, so the path from a state's speed through the
// body to the instance's position is run as a whole.
TEST_F(BsmCommands, AMoverStateDrivesTheCharacterThroughTheFrame)
{
    // The kind goes into the fixture's own factory, and before StartBody, because the machine text
    // below asks that factory for the type "mover".
    bfsmAddMoverKind(*m_factory);
    propBODY_FSM* fsm = StartBody(
        "driven", "", "",
        "descFsm { nameStateFactory = \"bsm_probe\"\n states { UNDEF { type = \"mover\"; speedMove = 2 } } }\n");
    ASSERT_NE(fsm, nullptr);
    const m3dV start = Position();
    const m3dV forward = Forward();
    // The expected position is a multiple of this vector, so its length has to be 1 for the
    // distance to mean anything.
    ASSERT_NEAR(forward.Length(), 1.0f, 1e-4f);
    fsm->BodyUpdate(0.5f);
    // A speed of 2 over a frame of 0.5 gives a step of 1.0 along the forward axis.
    ExpectNearV(Position(), start + forward * 1.0f);
    // The frame takes the mover's request and clears its bit, so a state that wants to move on has
    // to ask again in the next frame.
    EXPECT_FALSE(fsm->GetBodyData()->move.flags2 & bfsmMOVE2_MOVER_ACTIVE) << "taken for the frame";
}

// Only a co-op client's body is sent the normal gravity at level start.
TEST_F(BsmCommands, ACoopClientsBodyStartsUnderTheNormalGravity)
{
    // The event manager is global and may already exist. Only a manager created here is destroyed
    // at the end, so one that belongs to somebody else is left standing.
    const bool ownEvents = !dsEVENT_MGR::IsCreated();
    if (ownEvents) {
        ASSERT_TRUE(dsEVENT_MGR::Create());
    }
    propBODY_FSM* fsm = StartBody("gravity");
    ASSERT_NE(fsm, nullptr);
    // Of the four combinations, only co-op without being the host expects the event.
    const struct {
        bool coop, host, sent;
    } cases[] = {{false, true, false}, {true, true, false}, {true, false, true}, {false, false, false}};
    for (const auto& c : cases) {
        dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText("IsCoop", false), dsDATA(c.coop));
        dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText("IsHost", false), dsDATA(c.host));
        // Each row needs an empty log, since an entry left from the co-op client's row would make
        // the last row look as if it had been sent the event too.
        gProbeSeen.clear();
        fsm->OnLevelStart();
        // The entry is searched for and not compared with the whole log, so the test does not
        // depend on what else a level start may send.
        const bool sent = std::find(gProbeSeen.begin(), gProbeSeen.end(), "gravity__normal") != gProbeSeen.end();
        EXPECT_EQ(sent, c.sent) << c.coop << c.host;
    }
    // Both variables live in the global manager, so they are cleared for the sake of later tests,
    // which matters when the manager is not destroyed below.
    dsEVENT_MGR::ClearVarSlot(dsEVENT_MGR::RegisterVarByText("IsCoop", false));
    dsEVENT_MGR::ClearVarSlot(dsEVENT_MGR::RegisterVarByText("IsHost", false));
    if (ownEvents)
        dsEVENT_MGR::Destroy();
}

// Covers what one frame uses up, what it leaves behind and how the time without falling runs down
// over several frames.
TEST_F(BsmCommands, TheFrameRunsTheMachineThenItsApplyFrameThenTheReset)
{
    propBODY_FSM* fsm = StartBody("framed");
    ASSERT_NE(fsm, nullptr);
    bfsmBODY_DATA& data = *fsm->GetBodyData();
    data.move.speedAccumulator = {1.0f, 0.0f, 0.0f};
    data.move.angularAccumulator = {0.0f, 1.0f, 0.0f};
    data.requests.emplace_back();
    // Mixes bits that last one frame with the stealth bit, which has to survive. The exact
    // comparison after the update fails both for a leftover frame bit and for a lost stealth bit.
    data.states.flags = bfsmBODY_TRAN_PJL | 0x2608 | bfsmBODY_STEALTH;
    gProbeSeen.clear();
    // Goes through the entity, which updates its properties. Calling BodyUpdate on the property,
    // as further down, skips that step.
    m_entity->Update();
    // A single entry means the machine's ApplyFrame reached the state exactly once in the frame.
    EXPECT_EQ(gProbeSeen, std::vector<std::string>{"ApplyFrame"});
    ExpectNearV(data.move.speedAccumulator, {0.0f, 0.0f, 0.0f});
    ExpectNearV(data.move.angularAccumulator, {0.0f, 0.0f, 0.0f});
    EXPECT_TRUE(data.requests.empty());
    EXPECT_EQ(data.states.flags, uint32_t(bfsmBODY_STEALTH));

    // Falling stays off while the time runs down.
    fsm->SetFallOffTime(0.5f);
    // 0.5 less a frame of 0.2 leaves 0.3, and the frozen bit is set while time remains.
    fsm->BodyUpdate(0.2f);
    EXPECT_NEAR(fsm->GetFallOffTime(), 0.3f, 1e-6f);
    EXPECT_NE(data.move.flags2 & bfsmMOVE2_VELOCITY_FROZEN, 0u) << "until the next update";
    // The frame of 1.0 is longer than the 0.3 left, so the time stops at 0 and does not become
    // -0.7. The bit is still set, because the frame began with time left; only the next update,
    // which begins at 0, clears it.
    fsm->BodyUpdate(1.0f);
    EXPECT_EQ(fsm->GetFallOffTime(), 0.0f);
    EXPECT_NE(data.move.flags2 & bfsmMOVE2_VELOCITY_FROZEN, 0u);
    fsm->BodyUpdate(0.1f);
    EXPECT_EQ(data.move.flags2 & bfsmMOVE2_VELOCITY_FROZEN, 0u) << "run down";

    // A directly updated body: the property's update leaves it alone.
    propBODY_FSM* direct = StartBody("direct", " isDirectUpdate = true\n");
    ASSERT_NE(direct, nullptr);
    gProbeSeen.clear();
    // m_entity is now the second body's entity. Its update must leave the log empty, while the
    // explicit BodyUpdate after it still runs the state.
    m_entity->Update();
    EXPECT_TRUE(gProbeSeen.empty());
    direct->BodyUpdate(0.1f);
    EXPECT_EQ(gProbeSeen, std::vector<std::string>{"ApplyFrame"});
}

// The handlers are called directly, as the weapon list would call them. The entity has no weapon
// list, so the branches that have nothing to look up are covered here.
TEST_F(BsmCommands, TheWeaponListsEventsSetTheTool)
{
    propBODY_FSM* fsm = StartBody("armed");
    ASSERT_NE(fsm, nullptr);
    bfsmBODY_DATA& data = *fsm->GetBodyData();
    // Tool, weapon name and next tool get recognisable values first, so that each later check can
    // tell "kept" from "cleared".
    data.states.tool = dsSTRID("PISTOL");
    data.states.weaponName = dsSTRID("pistol");
    data.states.nextTool = dsSTRID("RIFLE");

    // A notice only: nothing changes.
    WPN_EVENT_ARG notice;
    notice.flag = true;
    // The flag marks the argument as a notice. It names no weapon either, so without the check for
    // the flag it would look like a change to no weapon and holster the tool.
    fsm->OnCurWeaponChanged(&notice);
    EXPECT_EQ(data.states.tool, dsSTRID("PISTOL"));
    // No weapon: holstered, without a weapon name.
    fsm->OnCurWeaponChanged(nullptr);
    EXPECT_EQ(data.states.tool, dsSTRID("HOLSTER"));
    EXPECT_TRUE(data.states.weaponName.IsEmpty());

    // Without a weapon list a change names nothing; a stop clears the next tool.
    WPN_LIST_EVENT_INFO change;
    change.slotNameTo = dsSTRID("bsm_test_slot");
    // The slot name alone gives no tool, so the next tool keeps "RIFLE" and is not emptied.
    fsm->OnStartWeaponChange(&change);
    EXPECT_EQ(data.states.nextTool, dsSTRID("RIFLE"));
    fsm->OnStopWeaponChange(nullptr);
    EXPECT_TRUE(data.states.nextTool.IsEmpty());
}

// Two names come from one weapon: the tool is its holder, or its type when no holder is named, and
// the weapon name is its type in each row. The launcher row has three different strings, so mixing
// up any two of the keys would be noticed.
TEST_F(BsmCommands, AWeaponNamesTheHolderTheBodyHoldsItBy)
{
    propBODY_FSM* fsm = StartBody("holding");
    ASSERT_NE(fsm, nullptr);
    bfsmBODY_DATA& data = *fsm->GetBodyData();
    struct CASE {
        const char* keys;
        const char* tool;         // the body's current holder id after the change
        const char* weaponName;   // the weapon name the mover reads
    };
    const CASE cases[] = {
        {"wpnType = \"sniper\"\nwpnHolder = \"SNIPER_RIFLE\"\n", "SNIPER_RIFLE", "sniper"},
        // No holder named: the weapon's type.
        {"wpnType = \"pistol\"\n", "pistol", "pistol"},
        // The tool type of hits is not the holder.
        {"wpnType = \"launcher\"\nwpnToolType = \"rocket\"\nwpnHolder = \"ROCKETLAUNCHER\"\n", "ROCKETLAUNCHER",
         "launcher"},
    };
    psLOADER loader;
    for (const CASE& c : cases) {
        // The counted pointer keeps the description alive until the end of the pass, while the
        // weapon is given the plain pointer.
        dsREF_PTR<wpnWEAPON_DESC> desc(new wpnWEAPON_DESC());
        desc->ReadParams(loader.ParseText(dsSTRING(c.keys), "x", "", "mem"), "test");
        auto* weapon = new wpnWEAPON();
        weapon->SetDesc(desc.Get());
        // Weapons of earlier rows are not taken out of the container. The event's own weapon field
        // decides which one becomes current, not the number of weapons present.
        m_entity->GetContainer()->AppendPlain(weapon);
        // The weapon's own answer is checked before the event, so a failure shows whether the
        // description or the body's handler got the name wrong.
        EXPECT_EQ(weapon->GetHolderId(), dsSTRID(c.tool)) << c.keys;

        WPN_EVENT_ARG changed;
        changed.weapon = weapon;
        fsm->OnCurWeaponChanged(&changed);
        EXPECT_EQ(data.states.tool, dsSTRID(c.tool)) << c.keys;
        EXPECT_EQ(data.states.weaponName, dsSTRID(c.weaponName)) << c.keys;
    }
}

// Small script functions, each wrapping one of the body's native functions so that Call can reach
// it by name. FallDefault leaves the argument out on purpose, to get the native's default value.
const char kBodyScript[] = "#ssl_begin\n"
                           "func CheckIsA(t : string) : bool\n  return IsA(t)\nend\n"
                           "func Fall(t : float)\n  TurnOffFalling(t)\nend\n"
                           "func FallDefault\n  TurnOffFalling()\nend\n"
                           "func RideName : string\n  return GetRideObjName()\nend\n"
                           "func RideActor : string\n  return GetRideActorName()\nend\n"
                           "func Ride(name : string, keep : bool)\n  StartRide(name, keep)\nend\n"
                           "func Unride\n  StopRide()\nend\n"
                           "func Go(name : string)\n  TransportTo(name)\nend\n"
                           "func Radius(r : float)\n  SetRadCdt(r)\nend\n"
                           "func Restore\n  RestoreCdtParams()\nend\n"
                           "#ssl_end\n";

// Answers that exactly one actor is an AI unit and that nobody is dead. aiSetUnitQuery is given a
// plain pointer to it, so a test has to set the query back to null before the object goes out of
// scope.
class SCRIPT_UNIT final : public aiUNIT_QUERY {
public:
    explicit SCRIPT_UNIT(const iaIACTOR* unit) : m_unit(unit) {}
    bool IsBrain(const iaIACTOR* actor) const override { return actor == m_unit; }
    bool IsDead(const iaIACTOR*) const override { return false; }

private:
    const iaIACTOR* m_unit;
};

// Needs a collision part and a radius of its own in the body section, because the last steps
// change the radius and then restore it from there.
TEST_F(BsmCommands, ScriptsAskTheKindAndSetFallingRidesAndRadii)
{
    propBODY_FSM* fsm = StartBody("scripted", " body { cdt { main = \"cdt_sphere\" } radCdt = 0.4 }\n", kBodyScript);
    ASSERT_NE(fsm, nullptr);
    EXPECT_TRUE(static_cast<const propBODY_FSM_DESC*>(fsm->GetDesc())->AreBodyNativesBound());

    // Neither an AI unit nor a local player; "AI" is no kind.
    EXPECT_FALSE(Call("CheckIsA", {ScriptText("ai")}).AsBool());
    EXPECT_FALSE(Call("CheckIsA", {ScriptText("player")}).AsBool());
    const SCRIPT_UNIT unit(m_entity);
    aiSetUnitQuery(&unit);
    EXPECT_TRUE(Call("CheckIsA", {ScriptText("ai")}).AsBool());
    // Kinds are compared with their case: "ai" is known and "AI" is not, although the unit query
    // still answers for this entity.
    EXPECT_FALSE(Call("CheckIsA", {ScriptText("AI")}).AsBool());
    EXPECT_FALSE(Call("CheckIsA", {ScriptText("player")}).AsBool());
    aiSetUnitQuery(nullptr);
    // A remote player is no local one.
    gsPLAYER_LIST& players = gsGetPlayerList();
    // The last argument says whether the player is local. The entity is taken out before it is
    // added again as a local one, so the list never holds it twice.
    players.AddEntity(m_entity, m_entity->GetSslObj(), false);
    EXPECT_FALSE(Call("CheckIsA", {ScriptText("player")}).AsBool());
    players.RemoveEntity(m_entity);
    players.AddEntity(m_entity, m_entity->GetSslObj(), true);
    EXPECT_TRUE(Call("CheckIsA", {ScriptText("player")}).AsBool());
    players.RemoveEntity(m_entity);

    Call("FallDefault");
    // Calling without an argument gives 0.5. The next call gives exactly 2.0 and not 2.5, so a new
    // time replaces the old one.
    EXPECT_FLOAT_EQ(fsm->GetFallOffTime(), 0.5f);
    Call("Fall", {dsDATA::FromFloat(2.0f)});
    EXPECT_FLOAT_EQ(fsm->GetFallOffTime(), 2.0f);

    EXPECT_EQ(std::string(Call("RideName").AsString().CStr()), "");
    // A name that resolves to nothing does nothing.
    m_entity->GetInstance()->SetPosition(m3dV{1.0f, 0.0f, 1.0f});
    Call("Go", {ScriptText("bsm_test_nowhere")});
    ExpectNearV(Position(), {1.0f, 0.0f, 1.0f});
    // Another instance's place: there.
    objINSTANCE* place = NewInstance("bsm_test_place");
    place->SetPosition(m3dV{6.0f, 0.0f, -2.0f});
    Call("Go", {ScriptText("bsm_test_place")});
    ExpectNearV(Position(), {6.0f, 0.0f, -2.0f});

    // The radius goes to the body and its collision part; restoring takes
    // the description's again.
    bfsmBODY& body = *fsm->GetBody();
    // Body and collision part each keep their own copy of the radius, so both are checked:
    // changing only one would leave them apart. The 0.4 that comes back later is the value from
    // the section's "radCdt" key.
    Call("Radius", {dsDATA::FromFloat(0.9f)});
    EXPECT_FLOAT_EQ(body.GetCdtParams().radCdt, 0.9f);
    EXPECT_FLOAT_EQ(body.GetCollisionPart(0)->GetOwnParams().radCdt, 0.9f);
    Call("Restore");
    EXPECT_FLOAT_EQ(body.GetCdtParams().radCdt, 0.4f);
    EXPECT_FLOAT_EQ(body.GetCollisionPart(0)->GetOwnParams().radCdt, 0.4f);
}

// The ride carries the character by the track's change from the start on:
// whole (a turn of the track turns it round the track), or only its
// position with keepOrientation; a stopped ride carries nothing more.
TEST_F(BsmCommands, ARideCarriesTheCharacterWithItsTrackUntilStopped)
{
    propBODY_FSM* fsm = StartBody("rider", "", kBodyScript);
    ASSERT_NE(fsm, nullptr);
    const bfsmMOVER& mover = fsm->GetBody()->GetMover();
    objINSTANCE* cart = NewInstance("bsm_test_cart");
    // Cart at x = 2 and character at x = 3: the offset of one unit along x is what the ride has to
    // carry along.
    cart->SetPosition(m3dV{2.0f, 0.0f, 0.0f});
    m_entity->GetInstance()->SetPosition(m3dV{3.0f, 0.0f, 0.0f});

    Call("Ride", {ScriptText("bsm_test_nowhere"), dsDATA::FromBool(false)});
    EXPECT_FALSE(fsm->IsRiding()) << "a track that resolves to nothing starts no ride";

    Call("Ride", {ScriptText("bsm_test_cart"), dsDATA::FromBool(false)});
    ASSERT_TRUE(fsm->IsRiding());
    EXPECT_EQ(std::string(Call("RideName").AsString().CStr()), "bsm_test_cart");
    EXPECT_EQ(std::string(Call("RideActor").AsString().CStr()), "") << "the cart is no entity's";
    // The ride moves the character by the track's change since the start. With no change yet, the
    // first frame must leave it where it was and must not pull it onto the cart.
    fsm->BodyUpdate(0.1f);
    ExpectNearV(Position(), {3.0f, 0.0f, 0.0f});   // the track has not moved yet

    // A quarter turn about the cart's up axis and a step along x: the
    // character one unit beside the cart goes round with it.
    m3dMATR turned;
    turned.SetIdentity();
    const m3dV up{0.0f, 1.0f, 0.0f};
    const m3dV forward{1.0f, 0.0f, 0.0f};
    // Puts the cart at x = 4 with its forward axis along x and its up axis unchanged, which is a
    // quarter turn from a cart facing along z.
    turned.SetAxes(m3dV{4.0f, 0.0f, 0.0f}, nullptr, &up, &forward);
    cart->SetMatrix(turned);
    fsm->BodyUpdate(0.1f);
    // The turn takes z to x and x to -z, so the offset {1, 0, 0} becomes {0, 0, -1}. Added to the
    // cart's new place {4, 0, 0}, that gives {4, 0, -1}. The character's forward axis goes from z
    // to x in the same way.
    ExpectNearV(Position(), {4.0f, 0.0f, -1.0f});
    ExpectNearV(Forward(), {1.0f, 0.0f, 0.0f});
    // Progress is counted in time, two frames of 0.1 so far, and the frame in which the track
    // stood still counts too.
    EXPECT_NEAR(mover.GetRideProgress(), 0.2f, 1e-5f);

    // Keeping its orientation, the character only goes round.
    Call("Ride", {ScriptText("bsm_test_cart"), dsDATA::FromBool(true)});
    EXPECT_FLOAT_EQ(mover.GetRideProgress(), 0.0f) << "a new ride starts over";
    m3dMATR back;
    // The cart stays at x = 4 but loses its turn, so from the start of this ride it turns a
    // quarter the other way.
    back.SetTranslation(4.0f, 0.0f, 0.0f);
    cart->SetMatrix(back);
    fsm->BodyUpdate(0.1f);
    // The offset {0, 0, -1} turns back into {1, 0, 0} and gives x = 5. The forward axis stays
    // along x; a ride that also carried the orientation would have turned it back to z.
    ExpectNearV(Position(), {5.0f, 0.0f, 0.0f});
    ExpectNearV(Forward(), {1.0f, 0.0f, 0.0f});

    Call("Unride");
    EXPECT_FALSE(fsm->IsRiding());
    EXPECT_EQ(std::string(Call("RideName").AsString().CStr()), "");
    EXPECT_FLOAT_EQ(mover.GetRideProgress(), 0.0f);
    // The cart moves on after the ride has ended. The character staying at x = 5 shows that the
    // track is no longer followed.
    cart->SetPosition(m3dV{9.0f, 0.0f, 0.0f});
    fsm->BodyUpdate(0.1f);
    ExpectNearV(Position(), {5.0f, 0.0f, 0.0f});
}

// An AI unit that also gives two flags, false and true. The part set reports that pair as 2,
// because the first flag counts 1 and the second 2.
class FLAGGED_UNIT final : public aiUNIT_QUERY {
public:
    explicit FLAGGED_UNIT(const iaIACTOR* unit) : m_unit(unit) {}
    bool IsBrain(const iaIACTOR* actor) const override { return actor == m_unit; }
    bool IsDead(const iaIACTOR*) const override { return false; }
    void GetNetFlags(const iaIACTOR*, bool& first, bool& second) const override
    {
        first = false;
        second = true;
    }

private:
    const iaIACTOR* m_unit;
};

// The AI flags' record: valid only for an AI unit whose synchronised
// entity property is active (a session runs, the entity has a network id);
// otherwise the invalid bit alone. A truncated record is refused and the
// part set keeps its flags.
TEST_F(BsmCommands, TheAiFlagsRecordCarriesTheUnitsFlagsOnlyWhileSynchronised)
{
    // Written out instead of using StartBody, because the class needs a second property beside the
    // body for the synchronised entity.
    Derive("flagged_class", "entity",
           std::string("properties {\n body { type = \"body_fsm\"\n") + kProbeMachine +
               "}\n sync { type = \"prop_syncable_entity\" }\n}\n");
    // Set by hand here, since StartBody, which otherwise does it, is not used.
    m_entity = StartEntity("flagged_class", "flagged");
    ASSERT_NE(m_entity, nullptr);
    auto* fsm = dynamic_cast<propBODY_FSM*>(propFindBodyFsm(m_entity->GetContainer()));
    ASSERT_NE(fsm, nullptr);
    const FLAGGED_UNIT unit(m_entity);
    mpSYNC_RECORD record;
    record.netId = 0x00000009;
    record.entity = m_entity;
    struct CASE {
        bool brain;
        bool session;
        bool registered;
        uint32_t bits;
    };
    // The last column is the length of the record in bits: a valid bit and two flags make 3, the
    // invalid bit alone makes 1. Each of the last three rows takes away one of the three
    // conditions.
    const CASE cases[] = {
        {true, true, true, 3}, {false, true, true, 1}, {true, false, true, 1}, {true, true, false, 1}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.brain << c.session << c.registered);
        aiSetUnitQuery(c.brain ? &unit : nullptr);
        mpENTITY_MAP::Get().SetSessionRunning(c.session);
        if (c.registered) {
            ASSERT_TRUE(mpENTITY_MAP::Get().Register(&record));
        }
        ds::BIT_STREAM out(8);
        fsm->WriteAiFlags(out);
        EXPECT_EQ(out.GetBitPos(), c.bits);
        // Done in each pass, so that the id registered for one row is not still active in the last
        // row, which needs it absent.
        mpENTITY_MAP::Get().Release(record.netId);
        // The part set starts at 1 and the unit's flags would make it 2, so a record that was
        // applied can be told from one that left the flags alone.
        fsm->GetBody()->GetPartSet().SetAiFlags(true, false);
        ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
        // An invalid record is still read successfully. It just carries no flags, so the set keeps
        // its 1; a false answer is kept for a record that ends too early.
        EXPECT_TRUE(fsm->ReadAiFlags(in));
        EXPECT_EQ(fsm->GetBody()->GetPartSet().GetAiFlags(), c.bits == 3 ? 2 : 1) << "read: (false, true)";
    }
    aiSetUnitQuery(nullptr);
    mpENTITY_MAP::Get().SetSessionRunning(false);

    // A valid bit and one flag bit, the stream's end after them.
    ds::BIT_STREAM out(1);
    // Six filler bits, the valid bit and one flag fill exactly one byte. Reading from bit 6 finds
    // two bits where a valid record needs three.
    out.Write(0, 6);
    out.Write(1, 1);
    out.Write(1, 1);
    const uint8_t bits = out.GetData()[0];
    ds::BIT_STREAM truncated(&bits, 1);
    truncated.SetBitPos(6);
    EXPECT_FALSE(fsm->ReadAiFlags(truncated));
    // The 1 is left from the last row of the loop, so this also shows that the one flag that could
    // be read was not applied by itself.
    EXPECT_EQ(fsm->GetBody()->GetPartSet().GetAiFlags(), 1);
}

// A host and a client of one session, each with a body of one network id
// that a machine synchronisation property sends or receives.
class BsmCommandsSession : public BsmCommands {
protected:
    void SetUp() override
    {
        // The base fixture goes first: it registers the factory and the types that the class below
        // relies on.
        BsmCommands::SetUp();
        fsmSyncInterface();
        // Beside the body, the class has the property that sends or receives the machine's state
        // and the one that makes the entity a synchronised one.
        Derive("synced_body_class", "entity",
               std::string("properties {\n body { type = \"body_fsm\"\n") + kProbeMachine +
                   "}\n sync { type = \"fsm_sync_mng\" }\n ident { type = \"prop_syncable_entity\" }\n}\n");
        ASSERT_TRUE(m_session.Join(m_hostMachine, 0, true));
        ASSERT_TRUE(m_session.Join(m_clientMachine, 1, false));
        {
            // Each side is started inside its own machine's scope. Both register the same network
            // id and both registrations have to succeed, so the scope must be active around Start.
            mpMACHINE_SCOPE scope(m_hostMachine);
            m_host = Start("body_host", m_hostRecord);
            ASSERT_NE(m_host.sync, nullptr);
            // Only this side is put into host mode; the client's property keeps the mode it starts
            // with.
            m_host.sync->SetHostMode(true);
        }
        {
            mpMACHINE_SCOPE scope(m_clientMachine);
            m_client = Start("body_client", m_clientRecord);
        }
    }
    void TearDown() override
    {
        // The query may still point to an object local to the test when an assertion has ended the
        // test early, so it is cleared here as well. The machines leave the session before the
        // base teardown.
        aiSetUnitQuery(nullptr);
        m_session.Leave(m_clientMachine);
        m_session.Leave(m_hostMachine);
        BsmCommands::TearDown();
    }

    // What a test needs of one side. The pointers stay null for whatever was not found, so they
    // are checked before use.
    struct SIDE {
        entENTITY* entity = nullptr;
        propBODY_FSM* fsm = nullptr;
        propFSM_SYNC* sync = nullptr;
    };
    SIDE Start(const char* name, mpSYNC_RECORD& record)
    {
        SIDE side;
        side.entity = StartEntity("synced_body_class", name);
        EXPECT_NE(side.entity, nullptr);
        if (!side.entity)
            return side;
        side.fsm = dynamic_cast<propBODY_FSM*>(propFindBodyFsm(side.entity->GetContainer()));
        side.sync =
            dynamic_cast<propFSM_SYNC*>(propFindByMask(side.entity->GetContainer(), propFSM_SYNC_DESC::s_classMask));
        // The id is the same for host and client, and it is what makes the two entities
        // counterparts of each other.
        record.netId = 0x0100000B;
        record.entity = side.entity;
        EXPECT_TRUE(mpENTITY_MAP::Get().Register(&record));
        return side;
    }

    mpLOOPBACK_SESSION m_session;
    mpMACHINE m_hostMachine;
    mpMACHINE m_clientMachine;
    // The entity map is given the address of this record, so the record is a member of the fixture
    // and not a local of Start.
    mpSYNC_RECORD m_hostRecord;
    mpSYNC_RECORD m_clientRecord;
    SIDE m_host;
    SIDE m_client;
};

// The machine's updates carry the AI flags' record: the host unit's flags
// reach the client's part set; from a host body that is no AI unit only the
// invalid bit comes, and the client keeps its flags.
TEST_F(BsmCommandsSession, TheMachinesUpdatesCarryTheAiFlagsToTheClient)
{
    ASSERT_NE(m_client.fsm, nullptr);
    ASSERT_NE(m_host.fsm, nullptr);
    bfsmPART_SET& clientParts = m_client.fsm->GetBody()->GetPartSet();
    // The client starts at 1 and the host's unit gives 2, so the later check fails both when
    // nothing arrives and when the two flags are swapped.
    clientParts.SetAiFlags(true, false);

    const FLAGGED_UNIT unit(m_host.entity);   // flags (false, true)
    aiSetUnitQuery(&unit);
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        // Sending happens in the host's scope. Nothing reaches the client until Pump is called, so
        // the client's flags can be checked only after that.
        m_host.sync->SendUpdate(1);
    }
    EXPECT_EQ(m_session.Pump(), 1);
    EXPECT_EQ(clientParts.GetAiFlags(), 2);

    // Both flags are set this time, which gives 3. Neither clearing them nor repeating the 2 from
    // the first update would pass as keeping them.
    clientParts.SetAiFlags(true, true);
    aiSetUnitQuery(nullptr);
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        m_host.sync->SendUpdate(1);
    }
    EXPECT_EQ(m_session.Pump(), 1);
    EXPECT_EQ(clientParts.GetAiFlags(), 3);
}

// "PROC_ANIM_ROT": raised on the owner only with the parameters' flag 0x10
// while the mover's state word has 0x80 without 0x1.
TEST_F(BsmCommands, ProcAnimRotIsRaisedByTheFlagAndTheMoversWord)
{
    propBODY_FSM* fsm = StartBody("turner");
    ASSERT_NE(fsm, nullptr);
    // The flags belong to the description and not to this one property, so the test writes them
    // there and sets them back to 0 at the end.
    auto* desc = dynamic_cast<propBODY_FSM_DESC*>(fsm->GetDesc());
    ASSERT_NE(desc, nullptr);
    // The last row adds 0x40 to the flags and 0x200 to the word. Neither may matter, so a
    // comparison of the whole values instead of the single bits would fail there.
    const struct {
        uint8_t flags;
        uint32_t word;
        bool raised;
    } cases[] = {{0x10, 0x80, true}, {0x10, 0x81, false}, {0x10, 0x0, false}, {0x0, 0x80, false}, {0x50, 0x280, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.flags) << " " << c.word);
        desc->bodyParams.flags = c.flags;
        fsm->GetBodyData()->states.moverState = c.word;
        // State bits stay set until cleared, so without this the bit raised by the first row would
        // still be there for the second.
        m_entity->GetStateBits().ClearAll();
        fsm->RaiseProcAnimRot();
        EXPECT_EQ(m_entity->GetStateBits().TestByName("PROC_ANIM_ROT"), c.raised);
    }
    desc->bodyParams.flags = 0;
}

// The body section's two flag keys set the parameters' flags byte; with
// "isMovingHitPart" the body starts with the moving-hit part reactions on.
TEST_F(BsmCommands, TheBodySectionsFlagKeysSetTheParametersFlags)
{
    // Each name becomes a class of its own through StartBody. The keys add 0x10 and 0x40, so both
    // together give 0x50, and an explicit false is the same as leaving the key out.
    const struct {
        const char* name;
        const char* keys;
        uint8_t flags;
        bool movingPart;
    } cases[] = {
        {"plain_flags", "", 0x00, false},
        {"rot_flags", " body { isProcAnimRot = true }\n", 0x10, false},
        {"part_flags", " body { isMovingHitPart = true }\n", 0x40, true},
        {"both_flags", " body { isProcAnimRot = true; isMovingHitPart = true }\n", 0x50, true},
        {"off_flags", " body { isProcAnimRot = false; isMovingHitPart = false }\n", 0x00, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        propBODY_FSM* fsm = StartBody(c.name, c.keys);
        ASSERT_NE(fsm, nullptr);
        ASSERT_NE(fsm->GetBody(), nullptr);
        EXPECT_EQ(fsm->GetBody()->GetParams().flags, c.flags);
        // The description's flag byte is checked first, then the control bit in the running body's
        // data, which is what is switched on at the start.
        EXPECT_EQ((fsm->GetBodyData()->controlFlags & bfsmCONTROL_MOVING_PART) != 0, c.movingPart);
    }
}

// Works on names alone, so it needs no entity and no fixture.
TEST(BsmSoundCallbacks, TheNameChoosesTheListenerAndTheLine)
{
    // A name loses everything up to and including its "vo_" or "ex_" mark and everything from the
    // dot on: "npc_vo_hello.ogg" gives "hello". "walla" counts as voice without a mark and stays
    // whole. The long name is cut after 27 characters, the 26 letters and one digit.
    const struct {
        const char* name;
        bool voice;
        const char* line;
    } cases[] = {
        {"vo_x_rnd", true, "x_rnd"},
        {"walla", true, "walla"},
        {"x_rnd", false, "x_rnd"},
        {"ex_smile_rnd.2", false, "smile_rnd"},
        {"npc_vo_hello.ogg", true, "hello"},
        {"vo_abcdefghijklmnopqrstuvwxyz0123", true, "abcdefghijklmnopqrstuvwxyz0"},   // 27 characters
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bfsmIsVoiceSound(c.name), c.voice) << c.name;
        EXPECT_STREQ(bfsmSoundLineName(c.name, !c.voice).CStr(), c.line) << c.name;
    }
    // A null name is allowed: it is no voice sound, and its line name is empty.
    EXPECT_FALSE(bfsmIsVoiceSound(nullptr));
    EXPECT_STREQ(bfsmSoundLineName(nullptr, false).CStr(), "");
}

// A sound the character's actor plays gets the body's listener (one that
// makes no sound tells it so, and it lets go); a sound's start starts the
// line's lip sync, its stop lets go; a listener whose property went first
// sends nothing.
TEST_F(BsmCommands, ASoundsStartStartsItsLipSyncThroughTheBodysListener)
{
    propBODY_FSM* fsm = StartBody("speaker");
    ASSERT_NE(fsm, nullptr);
    gProbeSeen.clear();
    sndPLAY_PARAMS played;
    m_entity->PlaySoundEx(dsSTRID("vo_greeting.wav"), &played, nullptr, true);
    // The listener stays counted in the parameters although the sound was not found, and the empty
    // log shows that no lip sync was started for it.
    EXPECT_EQ(played.listenerCount, 1);
    EXPECT_EQ(played.status, sndPLAY_PARAMS::NO_DESC);
    EXPECT_TRUE(gProbeSeen.empty());

    snd::NOTIFICATION start;
    snd::NOTIFICATION stop;
    // Kind 1 marks the stop; the start notification keeps the default kind.
    stop.kind = 1;
    sndPLAY_PARAMS params;
    propSOUND_CALLBACKS callbacks;
    callbacks.params = &params;
    // The listener is collected by hand so that the test can call it in place of the sound system
    // and choose when the sound starts and stops.
    fsm->CollectSoundCallbacks(dsSTRID("vo_greeting.wav"), &callbacks);
    ASSERT_EQ(params.listenerCount, 1);
    params.listeners[0].callback(&start, params.listeners[0].user);
    EXPECT_EQ(gProbeSeen, std::vector<std::string>{"lipsync greeting vo"});
    // The stop is the last call this listener may get, since it lets go of what its user pointer
    // stands for.
    params.listeners[0].callback(&stop, params.listeners[0].user);

    // Full lists take no more.
    sndPLAY_PARAMS full;
    // Two listeners are the limit. The count has to stay at 2, so nothing is written past the end
    // of the list.
    full.listenerCount = 2;
    callbacks.params = &full;
    fsm->CollectSoundCallbacks(dsSTRID("x_rnd"), &callbacks);
    EXPECT_EQ(full.listenerCount, 2);

    // Counted before the property is created, so the comparison at the end covers the whole life
    // of its weak block.
    const int32_t blocks = dsWeakBlocksInUse();
    auto* gone = new propBODY_FSM();
    sndPLAY_PARAMS late;
    callbacks.params = &late;
    gone->CollectSoundCallbacks(dsSTRID("ex_laugh_rnd"), &callbacks);
    ASSERT_EQ(late.listenerCount, 1);
    // The property goes while the listener still refers to it through the weak block. The block
    // must outlive the property until the stop, and the start in between must find the property
    // gone.
    delete gone;
    gProbeSeen.clear();
    late.listeners[0].callback(&start, late.listeners[0].user);
    late.listeners[0].callback(&stop, late.listeners[0].user);
    EXPECT_TRUE(gProbeSeen.empty());
    EXPECT_EQ(dsWeakBlocksInUse(), blocks) << "the listener let go of the gone property's block";
}

// The script functions are called by their own names here, without a wrapper in kBodyScript.
TEST_F(BsmCommands, ScriptImpulsesAddUpForTheFrameAndHitsReachTheStates)
{
    propBODY_FSM* fsm = StartBody("pushed", "", kBodyScript);
    ASSERT_NE(fsm, nullptr);
    bfsmBODY_DATA& data = *fsm->GetBodyData();
    const m3dV dir{0.0f, 0.0f, 3.0f};
    // Each call adds 3 times 2 along z, which is 6, so the two calls make 12 within one frame.
    Call("ApplyLinVelocity2Body", {ScriptVector(dir), dsDATA::FromFloat(2.0f)});
    Call("ApplyLinVelocity2Body", {ScriptVector(dir), dsDATA::FromFloat(2.0f)});
    ExpectNearV(data.move.speedAccumulator, {0.0f, 0.0f, 12.0f});   // 4 x dir: not normalised
    // A zero vector adds nothing, whatever the strength, and leaves the sum at zero.
    Call("ApplyAngVelocity2Body", {ScriptVector({0.0f, 0.0f, 0.0f}), dsDATA::FromFloat(2.0f)});
    ExpectNearV(data.move.angularAccumulator, {0.0f, 0.0f, 0.0f});
    Call("ApplyAngVelocity2Body", {ScriptVector({0.0f, 1.0f, 0.0f}), dsDATA::FromFloat(0.5f)});
    ExpectNearV(data.move.angularAccumulator, {0.0f, 0.5f, 0.0f});
    // The frame uses the sums up, so an impulse acts in one frame and does not build up over the
    // next ones.
    fsm->BodyUpdate(0.05f);
    ExpectNearV(data.move.speedAccumulator, {0.0f, 0.0f, 0.0f});
    ExpectNearV(data.move.angularAccumulator, {0.0f, 0.0f, 0.0f});

    dmgHIT_STRENGTH_REF strength = dmgHIT_STRENGTH_REF::Create();
    strength.Get()->Set(dsSTRID("heavy"));
    // The value refers to the strength object and does not copy it. Strengths set or cleared later
    // through strength.Get() therefore reach the states with the same "type" argument.
    const dsDATA type = dmgHitStrengthValue(strength);
    const dsDATA damage = dmgMakeSimpleDamageValue(dmgSIMPLE_DAMAGE{});
    gProbeSeen.clear();
    // The answer is false, for unhandled, even though the probe saw the wound. The list holds
    // "heavy" but not "low", so "low_spec" was added on the way.
    EXPECT_FALSE(Call("ApplyWound2Body", {type, damage}).AsBool());
    EXPECT_EQ(gProbeSeen, std::vector<std::string>{"wound+low_spec"});
    // An unhandled wound that asks for a reaction is delivered twice.
    gProbeAsksReaction = true;
    gProbeSeen.clear();
    Call("ApplyWound2Body", {type, damage});
    EXPECT_EQ(gProbeSeen, (std::vector<std::string>{"wound+low_spec", "wound+low_spec"}));
    // With "low" the list goes as it is; a death never gains "low_spec".
    strength.Get()->Set(dsSTRID("low"));
    gProbeSeen.clear();
    gProbeAsksReaction = false;
    Call("ApplyWound2Body", {type, damage});
    Call("ApplyDeath2Body", {type, damage});
    // With "low" gone, only "heavy" is left. A wound would now gain "low_spec" again, and the last
    // death shows that a death does not.
    strength.Get()->Clear(dsSTRID("low"));
    Call("ApplyDeath2Body", {type, damage});
    EXPECT_EQ(gProbeSeen, (std::vector<std::string>{"wound", "death", "death"}));
}

// The order is the one bfsmIdBelow gives and need not be alphabetical.
TEST(BsmHitRecord, StrengthsStaySortedAndUnique)
{
    bfsmHIT_RECORD record;
    // "heavy" is there twice, at the start and at the end, so four additions have to leave three
    // entries.
    const dsSTRID ids[] = {dsSTRID("heavy"), dsSTRID("low_spec"), dsSTRID("alive"), dsSTRID("heavy")};
    for (dsSTRID id : ids)
        record.AddStrength(id);
    ASSERT_EQ(record.strengths.size(), 3u);
    // Each entry must be below the next one, so two equal neighbours would fail as well: the loop
    // checks the order and the uniqueness together.
    for (size_t i = 1; i < record.strengths.size(); ++i)
        EXPECT_TRUE(bfsmIdBelow(record.strengths[i - 1], record.strengths[i]));
    EXPECT_TRUE(record.HasStrength(dsSTRID("alive")));
    // Ids match as a whole, so "low" is not found although "low_spec" is in the list.
    EXPECT_FALSE(record.HasStrength(dsSTRID("low")));
}

}   // namespace
