// The finishing-move victim selector over a fake world: the facing angle,
// the health limit and the multiplayer option that lifts it, the class
// list, the target condition, the gravity-link hold, one line-of-sight
// query for the first candidate that passes the cheap tests, and the weak
// victim reference checked on every read; and the game's world over live
// entities, their properties and the level's collision.
#include "game/cover/dro_fatality_selector.h"
#include "game/cover/dro_game_victim_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/actor/ent_create.h"
#include "engine/attack/ai_fireable.h"
#include "engine/col/cdt_result.h"
#include "engine/ds/ds_event.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/use_processor.h"
#include "engine/fsm/use_sensors.h"
#include "engine/level/lvl_template_library.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mpactor/mp_sync_script.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/obj/obj_template.h"
#include "engine/online/gs_player_list.h"
#include "engine/ps/ps_loader.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/ai/ai_game_info_support.h"
#include "tests/cover/plr_ho_support.h"

namespace {

// One candidate as the fake world describes it. The defaults pass every test of a selector with no
// extra keys: 2 ahead of the owner, inside the zone, an enemy, seen and with a use processor. A
// case therefore changes only the field it is about, and a rejection can be traced to that field.
struct BODY {
    m3dV position{0.0f, 0.0f, 2.0f};
    std::set<std::string> classes{"dro_player"};
    bool useProcessor = true;
    std::vector<const char*> useFlags;
    const char* team = "red";
    bool dying = false;
    float health = 10.0f;
    bool aiLike = false;
    // An int rather than a byte, so that -1 stays apart from the modes 0 to 255 that HeldBy hands
    // out.
    int heldMode = -1;   // -1: not held by the owner
    bool visible = true;
};

// Answers the selector's questions from the BODY stored beside each entity in `order`, looked up
// by address. The owner is not in that list, so Frame and Team answer for it first. An entity that
// is in neither place gets false or null, and the output arguments that come from its BODY stay
// untouched.
class FAKE_WORLD : public droVICTIM_WORLD {
public:
    bool Frame(const entENTITY& entity, m3dV& position, m3dV& up, m3dV& forward) override
    {
        // Owner and candidates share these axes, facing +z, so a candidate's z is its distance
        // ahead of the owner at the origin.
        up = {0.0f, 1.0f, 0.0f};
        forward = {0.0f, 0.0f, 1.0f};
        if (&entity == owner) {
            position = {0.0f, 0.0f, 0.0f};
            return true;
        }
        const BODY* body = Find(entity);
        if (body)
            position = body->position;
        return body != nullptr;
    }
    m3dV LookDirection(const useUSER&) override { return look; }
    bool HasFlag(const useUSER&, const char* flag) override
    {
        // Any other flag reads as unset, so `manipulating` alone switches the selector to held
        // victims.
        return manipulating && std::string(flag) == "grappler_manipulator_in_use";
    }
    bool IsMultiplayer() override { return multiplayer; }
    bool IsHost() override { return true; }
    bool MpOption(const char* name, dsSTRING& value) override
    {
        // An empty `instantKills` stands for an option that is not set. The name has to match
        // letter for letter, otherwise the "Yes" case would not lift the limit.
        if (instantKills.empty() || std::string(name) != "InstantKillsFinisingMoves")
            return false;
        value = dsSTRING(instantKills.c_str());
        return true;
    }
    void Candidates(const entENTITY&, bool, std::vector<entENTITY*>& out) override
    {
        // Insertion order is the order the selector sees, which is what makes "the first that
        // passes" predictable in the cases. Neither argument is used.
        for (auto& [entity, body] : order)
            out.push_back(entity);
    }
    bool IsOfClass(const entENTITY& entity, dsSTRID name) override
    {
        const BODY* body = Find(entity);
        return body && body->classes.count(name.GetStr()) != 0;
    }
    const STRID_FLAGS* UseFlags(const entENTITY& entity) override
    {
        const BODY* body = Find(entity);
        // Null means no use processor, while a processor without flags gives an empty set. The
        // empty target condition accepts the second and rejects the first.
        if (!body || !body->useProcessor)
            return nullptr;
        // Static so that the returned pointer outlives the call. The next call overwrites it, so
        // two results cannot be compared with each other.
        static STRID_FLAGS flags;
        // Starts from an empty set, or the flags of the candidate asked before would carry over to
        // this one.
        flags = STRID_FLAGS();
        for (const char* name : body->useFlags)
            flags.Set(fsmNAME_ID(dsSTRID(name)).index);
        return &flags;
    }
    bool Team(const entENTITY& entity, dsSTRID& team) override
    {
        if (&entity == owner) {
            team = dsSTRID("blue");
            return true;
        }
        const BODY* body = Find(entity);
        if (body)
            team = dsSTRID(body->team);
        return body != nullptr;
    }
    // The owner is "blue": a "red" candidate gives 1 and can be chosen, a "blue" one gives 2 and
    // is skipped unless isCheckTeamAttitude is false.
    int32_t Relation(dsSTRID a, dsSTRID b) override { return a == b ? 2 : 1; }
    bool Fireable(const entENTITY& entity, bool& dying, float& health) override
    {
        const BODY* body = Find(entity);
        if (body) {
            dying = body->dying;
            health = body->health;
        }
        return body != nullptr;
    }
    bool IsAiLike(const entENTITY& entity) override
    {
        const BODY* body = Find(entity);
        return body && body->aiLike;
    }
    bool HeldBy(const entENTITY& candidate, const entENTITY&, uint8_t& mode) override
    {
        const BODY* body = Find(candidate);
        if (!body || body->heldMode < 0)
            return false;
        mode = static_cast<uint8_t>(body->heldMode);
        return true;
    }
    bool LineClear(const m3dV&, const m3dV&, const entENTITY&, const entENTITY& candidate) override
    {
        // Counted before the lookup, so each query adds one whatever its answer. The end points
        // are ignored; `visible` alone decides.
        ++lineQueries;
        const BODY* body = Find(candidate);
        return body && body->visible;
    }

    // The pointer leads into `order` and is valid only until an entry is added or the list is
    // cleared.
    const BODY* Find(const entENTITY& entity) const
    {
        for (const auto& [e, body] : order)
            if (e == &entity)
                return &body;
        return nullptr;
    }

    const entENTITY* owner = nullptr;
    // Holds plain pointers. The fixture deletes the entities still listed here, so a test that
    // deletes one itself must take it out first.
    std::vector<std::pair<entENTITY*, BODY>> order;
    m3dV look{0.0f, 0.0f, 1.0f};
    bool manipulating = false;
    bool multiplayer = false;
    std::string instantKills;
    // Never reset. A test can compare it with an absolute number because gtest builds a new
    // fixture for each test.
    int lineQueries = 0;
};

// Runs a selector against FAKE_WORLD with a live owner, user and context. A test adds candidates
// with Add, builds a selector from script text with Selector, evaluates it on Context and reads
// the result back through Victim. The world is installed globally, so a test of the game's own
// world first sets it to null.
class FatalitySelector : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        m_owner = Make("entity", "hero");
        ASSERT_NE(m_owner, nullptr);
        m_world.owner = m_owner;
        m_user.owner = m_owner;
        (void)useSensorKey();
        m_contextOwned = std::make_unique<ctrlCONTEXT>();
        m_user.context = m_contextOwned.get();
        // The context is given the address of m_user, which itself points back at the context.
        // Both have to stay in place while a selector is evaluated.
        Context().SetValue(gCtrlKeyUser, &m_user);
        droSetVictimWorld(&m_world);
    }
    // Undoes SetUp from the outside in: the global world goes first, then the context, then the
    // entities, and the base fixture last. It also runs when SetUp stops at its assertion; the
    // context and owner are then null, which reset and delete accept.
    void TearDown() override
    {
        droSetVictimWorld(nullptr);
        m_contextOwned.reset();
        for (auto& [entity, body] : m_world.order)
            delete entity;
        delete m_owner;
        EntityTest::TearDown();
    }
    entENTITY* Add(const BODY& body)
    {
        entENTITY* entity = Make("entity", ("c" + std::to_string(m_world.order.size())).c_str());
        // The BODY is copied, so a later change has to go through `order`, not through the
        // caller's variable.
        m_world.order.push_back({entity, body});
        return entity;
    }
    droSMT_FATALITY_VICTIM_SELECTOR Selector(const std::string& keys)
    {
        // The extra keys land inside the same braces as the common ones. Without angle keys the
        // allowed facing is 0 to 0, so only a look straight along the owner's facing passes.
        const std::string text = "s { nameFatalitySensor = \"victim\" distGlobalCheck = 10 radiusActive = 1.5 "
                                 "heightActive = 2 offsetForwActive = 2 " +
                                 keys + " }";
        const psSECTION root =
            psLOADER::Get()->ParseText(dsSTRING(plr_ho_test::OnLines(text).c_str()), "root", "", "test.ps");
        // The text holds the single section "s", so it is the root's value 0. A failure here is
        // only recorded, and the selector is then declared from an empty section.
        psSECTION section;
        EXPECT_TRUE(psDataToSection(root.GetValueAt(0), section));
        droSMT_FATALITY_VICTIM_SELECTOR selector;
        selector.DeclareFields(section, "test");
        return selector;
    }
    // Reads the slot that nameFatalitySensor names in Selector, so the two texts must agree. The
    // result is null both for a slot that was never written and for one whose entity is gone.
    entENTITY* Victim() { return useSensorEntity(*useUserSensors(Context()), dsSTRID("victim")); }

    FAKE_WORLD m_world;
    entENTITY* m_owner = nullptr;
    ctrlCONTEXT& Context() { return *m_contextOwned; }
    std::unique_ptr<ctrlCONTEXT> m_contextOwned;
    useUSER m_user;
};

// Each row runs a new selector over its own candidates and checks both the returned bool and the
// entity in the sensor, since one could be right without the other.
TEST_F(FatalitySelector, TheCasesOfTheVictimChoice)
{
    BODY player;
    BODY ai;
    ai.classes = {"kv_brain"};
    ai.aiLike = true;
    // Far above the limit of 30 and still chosen, whereas the player at 31 is refused: the limit
    // does not apply to AI-like units.
    ai.health = 100.0f;
    BODY weak = player;
    weak.health = 31.0f;
    BODY held = player;
    // 8 ahead is within the global distance of 10, so only the zone can reject this body. At 11,
    // `far` fails on the distance.
    held.position = {0.0f, 0.0f, 8.0f};   // outside the zone
    BODY flagged = player;
    flagged.useFlags = {"can_be_finished"};
    BODY noUse = player;
    noUse.useProcessor = false;
    BODY friendly = player;
    friendly.team = "blue";
    BODY far = player;
    far.position = {0.0f, 0.0f, 11.0f};
    BODY dying = player;
    dying.dying = true;
    BODY hidden = player;
    hidden.visible = false;

    struct CASE {
        const char* name;
        const char* keys;
        std::vector<BODY> bodies;
        int victim;   // index, -1 none
        float lookDegrees = 0.0f;
        bool manipulating = false;
        bool multiplayer = false;
        const char* instantKills = "";
    };
    // The mode decides whether a hold counts. With 0x01 the body at 8 is still refused for the
    // zone and the player wins; with 0x80 it is chosen from the same place.
    BODY heldLoose = held;
    heldLoose.heldMode = 0x01;
    BODY heldTight = held;
    heldTight.heldMode = 0x80;
    // For the last row: this candidate passes as held but fails the sight test. The plain `held`
    // body after it, refused when alone, is then accepted at 8 without the zone test.
    BODY heldHidden = heldTight;
    heldHidden.visible = false;
    const CASE cases[] = {
        {"facing 0 of 0..0", "", {player}, 0},
        {"facing 10 of 0..0", "", {player}, -1, 10.0f},
        {"facing 10 of -15..15", "angleInstCamMin = -15 angleInstCamMax = 15", {player}, 0, 10.0f},
        {"healthVictimMax -1 never limits", "", {weak}, 0},
        {"player at 31 over 30", "healthVictimMax = 30", {weak}, -1},
        {"AI unit at 100 over 30", "healthVictimMax = 30", {weak, ai}, 1},
        {"option Yes lifts the limit", "healthVictimMax = 30", {weak}, 0, 0.0f, false, true, "Yes"},
        {"option yes does not", "healthVictimMax = 30", {weak}, -1, 0.0f, false, true, "yes"},
        {"the option outside multiplayer", "healthVictimMax = 30", {weak}, -1, 0.0f, false, false, "Yes"},
        {"empty condition: any with a use processor", "", {noUse, player}, 1},
        {"the condition over the use flags", "conditionTarget = \"can_be_finished\"", {player, flagged}, 1},
        {"class list kv_brain skips a player", "classTargetList = [\"kv_brain\"]", {player, ai}, 1},
        {"a friend is skipped", "", {friendly, player}, 1},
        {"team attitude off", "isCheckTeamAttitude = false", {friendly}, 0},
        {"too far", "", {far}, -1},
        {"the dying", "", {dying}, -1},
        {"not seen", "", {hidden, player}, 1},
        {"outside the zone", "", {held}, -1},
        {"held loosely", "", {heldLoose, player}, 1},
        {"manipulating: only the held", "", {player, heldTight}, 1, 0.0f, true},
        {"manipulating without a hold", "", {player}, -1, 0.0f, true},
        {"after a held one the zone is not needed", "", {heldHidden, held}, 1},
    };
    for (const CASE& c : cases) {
        // The list does not own its entities, so they are deleted before it is cleared. Clearing
        // also restarts the names at "c0".
        for (auto& [entity, body] : m_world.order)
            delete entity;
        m_world.order.clear();
        std::vector<entENTITY*> entities;
        // Filled in the order of the bodies, so that the row's victim index picks the matching
        // entity.
        for (const BODY& body : c.bodies)
            entities.push_back(Add(body));
        // Turns the look about the y axis: 0 degrees gives (0, 0, 1), the owner's facing, and 10
        // degrees about (0.17, 0, 0.98).
        const float a = c.lookDegrees * m3dDEG_TO_RAD;
        m_world.look = {std::sin(a), 0.0f, std::cos(a)};
        m_world.manipulating = c.manipulating;
        m_world.multiplayer = c.multiplayer;
        m_world.instantKills = c.instantKills;
        // Without this the victim of the row before could remain, because manipulating without a
        // hold leaves the sensor as it was and that row expects null.
        useUserSensors(Context())->slots.clear();
        droSMT_FATALITY_VICTIM_SELECTOR selector = Selector(c.keys);
        EXPECT_EQ(selector.Evaluate(Context()), c.victim >= 0) << c.name;
        EXPECT_EQ(Victim(), c.victim >= 0 ? entities[size_t(c.victim)] : nullptr) << c.name;
    }
}

TEST_F(FatalitySelector, OneLineOfSightQueryForTheFirstThatPassesTheCheapTests)
{
    BODY friendly;
    friendly.team = "blue";
    // 63 friends fail the team test before the one enemy is reached. If sight were tested earlier,
    // the count below would be up to 64 instead of 1.
    for (int i = 0; i < 63; ++i)
        Add(friendly);
    Add(BODY());
    droSMT_FATALITY_VICTIM_SELECTOR selector = Selector("");
    EXPECT_TRUE(selector.Evaluate(Context()));
    EXPECT_EQ(m_world.lineQueries, 1);
}

TEST_F(FatalitySelector, ManipulatingWithoutAHoldKeepsTheSensor)
{
    entENTITY* first = Add(BODY());
    droSMT_FATALITY_VICTIM_SELECTOR selector = Selector("");
    ASSERT_TRUE(selector.Evaluate(Context()));
    ASSERT_EQ(Victim(), first);
    // The body is not held, so there is nothing to choose. The call returns false but must leave
    // the earlier victim in its slot.
    m_world.manipulating = true;
    EXPECT_FALSE(selector.Evaluate(Context()));
    EXPECT_EQ(Victim(), first);
    // Outside manipulation finding nothing clears the slot.
    m_world.manipulating = false;
    // Changed in the list, since Add stored a copy. The entity is the same, so only the sight test
    // can now fail.
    m_world.order[0].second.visible = false;
    EXPECT_FALSE(selector.Evaluate(Context()));
    EXPECT_EQ(Victim(), nullptr);
}

TEST_F(FatalitySelector, AVictimRemovedBetweenFramesClearsTheSlot)
{
    entENTITY* victim = Add(BODY());
    droSMT_FATALITY_VICTIM_SELECTOR selector = Selector("");
    ASSERT_TRUE(selector.Evaluate(Context()));
    ASSERT_EQ(Victim(), victim);
    // The entry goes before the entity does; otherwise TearDown would delete the same entity a
    // second time.
    m_world.order.clear();
    delete victim;
    useSENSORS* sensors = useUserSensors(Context());
    // The slot itself outlives the victim. Only the reference in it reads null, which is why both
    // ways of reading are checked below.
    ASSERT_NE(sensors->Find(dsSTRID("victim")), nullptr);
    EXPECT_EQ(useSensorEntity(*sensors, dsSTRID("victim")), nullptr);
    EXPECT_EQ(sensors->Find(dsSTRID("victim"))->entity.Get(), nullptr);
    // The slot is made once, at the end.
    sensors->Write(dsSTRID("other"), nullptr);
    // Writing a new name appends a slot and does not reuse the emptied "victim" slot, which keeps
    // index 0.
    ASSERT_EQ(sensors->slots.size(), 2u);
    EXPECT_EQ(sensors->slots[1].name, dsSTRID("other"));
}

// The level's collision: every segment is blocked while `blocked`.
class SIGHT_WORLD : public physWORLD {
public:
    // Construction installs the world and destruction removes it, so a block in a test sets how
    // long rays are answered here.
    SIGHT_WORLD() { objSetPhysWorld(this); }
    ~SIGHT_WORLD() override { objSetPhysWorld(nullptr); }
    // Not copyable: the destructor of a copy would remove the installed world while the first
    // object is still in use.
    SIGHT_WORLD(const SIGHT_WORLD&) = delete;
    SIGHT_WORLD& operator=(const SIGHT_WORLD&) = delete;
    bool RayTest(const m3dV& from, const m3dV& dir, float length, cdtFILTER* filter, cdtRESULT& result) override
    {
        ++rays;
        // Recorded before the blocked check, so that the filter can be examined for a clear line
        // too.
        groupMask = filter ? filter->groupMask : 0u;
        typeMask = filter ? filter->typeMask : 0u;
        accepted.clear();
        // The filter is asked directly about each probe, without any geometry. That shows which
        // instances it would ignore even when the ray reports no hit.
        for (objINSTANCE* instance : probes)
            accepted.push_back(filter && filter->AcceptInstance(instance));
        if (!blocked)
            return false;
        // The hit lies halfway: a length of 4 gives distance 2 at from + dir * 2. It is thus short
        // of the target, as an obstacle between the two would be.
        result.Set(nullptr, 0, length * 0.5f, from + dir * (length * 0.5f), 0, cdtHIT | cdtKIND_FACE);
        return true;
    }
    bool SweepSphere(const m3dV&, float, const m3dV&, cdtFILTER*, cdtSWEEP_RESULT&) override { return false; }
    bool ClosestPoint(const m3dV&, float, cdtFILTER*, cdtRESULT&) override { return false; }
    bool SphereOverlap(const m3dV&, float, cdtFILTER*) override { return false; }
    bool blocked = false;
    int rays = 0;
    // What the last ray's filter says of each probe instance.
    std::vector<objINSTANCE*> probes;
    std::vector<bool> accepted;
    uint32_t groupMask = 0;
    uint64_t typeMask = 0;
};

void SetVar(const char* name, bool on)
{
    const int32_t index = dsEVENT_MGR::RegisterVarByText(name, false);
    // A failed assertion leaves only this helper; the calling test records the failure and goes
    // on.
    ASSERT_GE(index, 0);
    dsEVENT_MGR::SetVar(index, dsDATA::FromBool(on));
}

TEST_F(FatalitySelector, TheGamesWorldReadsTheEntitiesAndTheLevel)
{
    // With the fake removed, droVictimWorld hands out the game's world, which the cast below
    // confirms.
    droSetVictimWorld(nullptr);
    droVICTIM_WORLD* world = droVictimWorld();
    ASSERT_NE(dynamic_cast<droGAME_VICTIM_WORLD*>(world), nullptr);
    // The manager may already exist. Only one created here is destroyed at the end.
    const bool ownEvents = !dsEVENT_MGR::IsCreated();
    if (ownEvents) {
        ASSERT_TRUE(dsEVENT_MGR::Create());
    }
    Derive("test_brain", "entity", "");
    entENTITY* other = Make("entity", "other");
    entENTITY* brain = Make("test_brain", "brain");
    ASSERT_TRUE(other && brain);

    // The frame is the instance's: rows up, forward, position.
    m_owner->GetInstance()->SetPosition({1.0f, 2.0f, 3.0f});
    m3dV position, up, forward;
    ASSERT_TRUE(world->Frame(*m_owner, position, up, forward));
    EXPECT_NEAR((position - m3dV{1.0f, 2.0f, 3.0f}).Length(), 0.0f, 1e-6f);
    EXPECT_NEAR(up.y, 1.0f, 1e-6f);
    EXPECT_NEAR(forward.z, 1.0f, 1e-6f);

    // The players but the owner; a client stops there.
    gsGetPlayerList().Clear();
    gsGetPlayerList().AddEntity(m_owner, sslOBJ_REF(), true);
    gsGetPlayerList().AddEntity(other, sslOBJ_REF(), false);
    std::vector<entENTITY*> candidates;
    world->Candidates(*m_owner, true, candidates);
    // The owner is in the player list too and must be left out. The brain entity is in no list and
    // does not appear.
    EXPECT_EQ(candidates, std::vector<entENTITY*>{other});

    // Classes up the parent chain, by name.
    EXPECT_TRUE(world->IsOfClass(*brain, dsSTRID("test_brain")));
    EXPECT_TRUE(world->IsOfClass(*brain, dsSTRID("entity")));
    EXPECT_FALSE(world->IsOfClass(*other, dsSTRID("test_brain")));
    // Deriving a class, whatever its name, does not by itself make the entity AI-like.
    EXPECT_FALSE(world->IsAiLike(*brain));

    // The game-info team and the team table's relation.
    ai_test::GiveTeam(*other, "red");
    dsSTRID team;
    EXPECT_FALSE(world->Team(*brain, team));
    ASSERT_TRUE(world->Team(*other, team));
    EXPECT_EQ(team, dsSTRID("red"));
    gsTEAMS::Get().AddTeam(dsSTRID("red"));
    gsTEAMS::Get().AddTeam(dsSTRID("blue"));
    gsTEAMS::Get().SetRelation(dsSTRID("blue"), dsSTRID("red"), gsTEAM_ENEMY);
    EXPECT_EQ(world->Relation(dsSTRID("blue"), dsSTRID("red")), gsTEAM_ENEMY);

    // No use processor, health or gravity property: none of their answers.
    bool dying = false;
    float health = 0.0f;
    uint8_t mode = 0;
    EXPECT_EQ(world->UseFlags(*other), nullptr);
    EXPECT_FALSE(world->Fireable(*other, dying, health));
    EXPECT_FALSE(world->HeldBy(*other, *m_owner, mode));

    // The owner's flags and the session's variables.
    STRID_FLAGS flags;
    // Points at a local variable, so it is set back to null below. Left set, the flag would also
    // limit the selector run at the end to held victims, and `other` is not held.
    m_user.flags = &flags;
    EXPECT_FALSE(world->HasFlag(m_user, "grappler_manipulator_in_use"));
    flags.Set(fsmNAME_ID("grappler_manipulator_in_use").index);
    EXPECT_TRUE(world->HasFlag(m_user, "grappler_manipulator_in_use"));
    m_user.flags = nullptr;
    SetVar("IsMP", true);
    SetVar("IsHost", false);
    EXPECT_TRUE(world->IsMultiplayer());
    EXPECT_FALSE(world->IsHost());
    // Back to false before the option is read, which then has no answer, and before the selector
    // runs.
    SetVar("IsMP", false);
    dsSTRING option;
    EXPECT_FALSE(world->MpOption("InstantKillsFinisingMoves", option));
    // No camera: no look direction (the selector takes the facing).
    EXPECT_EQ(world->LookDirection(m_user).LengthSq(), 0.0f);

    // The line of sight is one collision segment test with the sight filter.
    {
        SIGHT_WORLD level;
        for (entENTITY* entity : {m_owner, other, brain}) {
            // Bit 0 is set in the expected group mask 0xFFFF9777, so the groups give no reason to
            // refuse any of the three. The refusals can then be put down to the ignored entities.
            entity->GetInstance()->SetGroups(1);
            level.probes.push_back(entity->GetInstance());
        }
        EXPECT_TRUE(world->LineClear({0.0f, 1.3f, 0.0f}, {0.0f, 1.0f, 2.0f}, *m_owner, *other));
        EXPECT_EQ(level.rays, 1);
        EXPECT_EQ(level.groupMask, 0xFFFF9777u);
        EXPECT_EQ(level.typeMask, 4u);
        EXPECT_EQ(level.accepted, (std::vector<bool>{false, false, true}));   // the two ignored, a third seen
        // The same segment as before, so the changed answer comes from the level's hit alone.
        level.blocked = true;
        EXPECT_FALSE(world->LineClear({0.0f, 1.3f, 0.0f}, {0.0f, 1.0f, 2.0f}, *m_owner, *other));
    }

    // End to end: the other player 2 ahead, an enemy with a use processor
    // and health, seen: the victim; hidden behind the level: none.
    ASSERT_TRUE(useRegisterProcessor());
    // The registrations come before the properties are given by name. "main" is what makes
    // Fireable answer, which it refused to do for the same entity above.
    ASSERT_TRUE(atkRegisterAiFireable());
    ASSERT_NE(ai_test::GiveProperty(*other, "use_processor"), nullptr);
    ASSERT_NE(ai_test::GiveProperty(*other, "main"), nullptr);
    ai_test::GiveTeam(*m_owner, "blue");
    m_owner->GetInstance()->SetPosition({0.0f, 0.0f, 0.0f});
    other->GetInstance()->SetPosition({0.0f, 0.0f, 2.0f});
    ASSERT_NE(world->UseFlags(*other), nullptr);
    ASSERT_TRUE(world->Fireable(*other, dying, health));
    EXPECT_FALSE(dying);
    droSMT_FATALITY_VICTIM_SELECTOR selector = Selector("");
    {
        // The level lives in its own block, so it is removed from the physics hook before the
        // entities are deleted below.
        SIGHT_WORLD level;
        EXPECT_TRUE(selector.Evaluate(Context()));
        EXPECT_EQ(Victim(), other);
        level.blocked = true;
        EXPECT_FALSE(selector.Evaluate(Context()));
        EXPECT_EQ(Victim(), nullptr);
    }

    // The player list and the team table are global, and the list refers to `other`, so both are
    // emptied before it is deleted.
    gsGetPlayerList().Clear();
    gsTEAMS::Get().Clear();
    // These two were made without Add, so TearDown does not know them. The owner is left to it.
    delete other;
    delete brain;
    if (ownEvents)
        dsEVENT_MGR::Destroy();
}

TEST_F(FatalitySelector, AClientsNetworkEntitiesAreTheSessionsCreations)
{
    droSetVictimWorld(nullptr);
    droVICTIM_WORLD* world = droVictimWorld();
    ASSERT_TRUE(entRegisterCreation());
    objTEMPLATE* object = m_scene->AllocTemplate();
    object->SetName("crate_tpl");
    // The library name has to equal the nameTpl key of the class below, through which the created
    // entities find their template.
    lvlTEMPLATE_LIBRARY::Get().Add("crate_tpl", "", psSECTION(), object);
    Derive("net_crate", "entity", "nameTpl = \"crate_tpl\"");
    // The hooks are in place before the session starts; the check further down confirms that a
    // session sync script then exists.
    mpSYNC_SCRIPT::InstallSessionHooks();
    mpENTITY_MAP& network = mpENTITY_MAP::Get();
    network.Start(0, 0, 0x1);
    ASSERT_TRUE(mpSYNC_SCRIPT::RequestRemoteCreation(nullptr, dsSTRING("net_crate"), dsSTRING(), dsSTRING("crate_a"),
                                                     dsSTRING(), -1));
    ASSERT_TRUE(mpSYNC_SCRIPT::RequestRemoteCreation(nullptr, dsSTRING("net_crate"), dsSTRING(), dsSTRING("crate_b"),
                                                     dsSTRING(), -1));
    ASSERT_NE(network.GetSessionSyncScript(), nullptr);
    gsGetPlayerList().Clear();
    gsGetPlayerList().AddEntity(m_owner, sslOBJ_REF(), true);
    std::vector<entENTITY*> candidates;
    // The owner is the only player and is left out, so whatever is returned comes from the two
    // requested creations, in the order of the requests.
    world->Candidates(*m_owner, true, candidates);
    std::vector<std::string> names;
    for (const entENTITY* entity : candidates)
        names.push_back(entity->GetInstance() ? entity->GetInstance()->GetName().CStr() : "");
    EXPECT_EQ(names, (std::vector<std::string>{"crate_a", "crate_b"}));
    // The host asks its AI units instead.
    candidates.clear();
    world->Candidates(*m_owner, false, candidates);
    EXPECT_TRUE(candidates.empty());
    gsGetPlayerList().Clear();
    // The network map, its hooks and the template library are global. Each is put back to an empty
    // state here so that later tests do not find this session.
    network.Stop();
    network.Reset();
    mpENTITY_MAP::SetSessionScriptHooks(mpSESSION_SCRIPT_HOOKS());
    lvlTEMPLATE_LIBRARY::Get().Clear();
}

}   // namespace
