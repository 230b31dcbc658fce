// The game's AI manager: its flying-grenade notice (a grenade is listed
// where it flies, reaching every unit in range when no projectile's shooter
// threw it; an object without an instance is not listed), the kinds a
// unit's behaviour requests make by its gravity state and teaching flag,
// the brain classes and their class masks, and the co-op ally of
// "CreateAlly".
#include "game/ai/dro_kv_ai.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/ent_farm.h"
#include "engine/actor/ia_startup.h"
#include "engine/ai/ai_behav.h"
#include "engine/ai/ai_danger_list.h"
#include "engine/ai/ai_ho_agent.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_weapon_user.h"
#include "engine/ai/ai_wpn_usable.h"
#include "engine/aibhv/ai_bhv_families.h"
#include "engine/cover/ho_hideout_sys.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_event.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_shape.h"
#include "engine/nav/nav_system.h"
#include "engine/obj/obj_instance.h"
#include "engine/ssl/ssl_system.h"
#include "game/ai/dro_ai_brains.h"
#include "game/ai/dro_ai_motion.h"
#include "game/ai/dro_ai_registration.h"
#include "game/ai/dro_ai_unit.h"
#include "game/ai/dro_bhv_teach_ho.h"
#include "game/ai/dro_bhv_zero_shoot.h"
#include "game/ai/dro_tur_brain.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Installs a plain aiSYSTEM as the global AI system for each test. The system is a member, so it
// lives from before SetUp until after TearDown, and the global pointer is valid while the test
// body runs.
class DroKvAi : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(aiRegisterUnitClasses());
        aiSetSystem(&m_system);
    }
    void TearDown() override
    {
        // The lists are emptied and the global pointer is taken back before the base fixture tears
        // down, so nothing in that teardown reaches this system through the global pointer, and no
        // pointer to m_system outlives the fixture.
        m_system.dangers.Clear();
        m_system.GetTargets().Clear();
        aiSetSystem(nullptr);
        EntityTest::TearDown();
    }
    aiSYSTEM m_system;
};

TEST_F(DroKvAi, AFlyingGrenadeIsListedWhereItFliesWithoutAThrowerUnlessItHasNoInstance)
{
    entENTITY* grenade = StartEntity("entity", "grenade");
    ASSERT_NE(grenade, nullptr);
    // x and z differ and are not zero, so a listing that swapped the axes or stayed at the origin
    // would fail the checks below.
    grenade->GetInstance()->SetPosition(m3dV{2.0f, 0.0f, 3.0f});
    droNoticeFlyingGrenade(m_system.dangers, grenade);
    ASSERT_EQ(m_system.dangers.GetGrenades().Count(), 1);
    const aiGRENADE_DANGER& listed = m_system.dangers.GetGrenades()[0];
    EXPECT_EQ(listed.thrower.Get(), nullptr);
    EXPECT_NEAR(listed.launchPoint.x, 2.0f, 1e-4f);
    EXPECT_NEAR(listed.launchPoint.z, 3.0f, 1e-4f);
    // Without a thrower the thrower's point falls back on the grenade's own place, so it carries
    // the same z of 3 as the launch point.
    EXPECT_NEAR(listed.throwerPoint.z, 3.0f, 1e-4f);

    // An actor without an instance has no place to fly from.
    iaIACTOR bare;
    droNoticeFlyingGrenade(m_system.dangers, &bare);
    droNoticeFlyingGrenade(m_system.dangers, nullptr);
    // The count stays at the one entry of the real grenade: neither the bare actor nor the null
    // pointer added a listing.
    EXPECT_EQ(m_system.dangers.GetGrenades().Count(), 1);
}

TEST(DroKvAiKinds, ARequestMakesItsKindByGravityStateAndTheTeachingFlag)
{
    constexpr uint32_t Z = droGS_ZERO_G, P = droGS_PUMPED, T = droMOTION_TEACH_HO;
    struct CASE {
        int32_t kind;
        uint32_t gravity;
        uint32_t motion;
        int32_t made;
    };
    // A unit counts as weightless when Z is set and P is clear. A hideout request with Z and T
    // gives bhvZERO_HO, while Z, P and T together give bhvTEACH_HO, because pumping cancels the
    // weightless choice. A major path is replaced in every state listed here, and the smart kind
    // passes through unchanged even with Z and T.
    const CASE cases[] = {
        {bhvMAJOR_PATH_KIND, 0, 0, bhvDRO_MAJOR_PATH},
        {bhvMAJOR_PATH_KIND, Z, T, bhvDRO_MAJOR_PATH},
        {bhvMAJOR_PATH_KIND, Z | P, 0, bhvDRO_MAJOR_PATH},
        {bhvPATH_KIND, Z, 0, bhvZERO_PATH},
        {bhvSNS_KIND, Z, 0, bhvZERO_SHOOT},
        {bhvHO_KIND, Z, 0, bhvZERO_HO},
        // Weightless wins over teaching.
        {bhvHO_KIND, Z, T, bhvZERO_HO},
        // Pumped: the engine's kinds, a hideout teaches only with the flag.
        {bhvPATH_KIND, Z | P, T, bhvPATH_KIND},
        {bhvSNS_KIND, Z | P, T, bhvSNS_KIND},
        {bhvHO_KIND, Z | P, 0, bhvHO_KIND},
        {bhvHO_KIND, Z | P, T, bhvTEACH_HO},
        {bhvHO_KIND, 0, T, bhvTEACH_HO},
        {bhvHO_KIND, 0, 0, bhvHO_KIND},
        {bhvPATH_KIND, 0, T, bhvPATH_KIND},
        {bhvSMART_KIND, Z, T, bhvSMART_KIND},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(droGameBehaviourKind(c.kind, c.gravity, c.motion), c.made)
            << bhvKindName(c.kind) << " state " << c.gravity << " motion " << c.motion;
}

// The hideout navigation systems of a waypoint: a wall link inside a
// region's shape gets "NAME_NS" (made once, marked in use); regions off
// their wall's middle and waypoints that are no wall link get none.
TEST(DroKvAiRegions, AWallWaypointUsesTheNavSystemsOfTheRegionsItLiesIn)
{
    KV_AI kv;
    // The manager's ownership moves into kv, and the raw pointer stays behind for building
    // waypoints and looking up systems. It is good until kv is given another manager at the end of
    // the test.
    auto owned = std::make_unique<navMANAGER>();
    navMANAGER* nav = owned.get();
    nav->Reset();
    kv.SetNavManager(std::move(owned));
    hideout_sys system;
    // This sets a global pointer to a local object, so it has to be cleared again before the test
    // returns.
    aiHO_AGENT::SetHideoutSystem(&system);
    // An empty function as the region's own test leaves the decision to the box alone. That is how
    // "walls" takes in both the high and the low waypoint.
    auto region = [&](const char* name, float side, m3dV min, m3dV max, std::function<bool(const m3dV&)> test) {
        hoHIDEOUT_REGION r;
        r.name = name;
        r.sideOffset = side;
        r.box.min = min;
        r.box.max = max;
        r.contains = std::move(test);
        system.AddRegion(std::move(r));
    };
    region("walls", 0.0f, {-5, 35, -5}, {5, 45, 5}, nullptr);
    // Its own shape: only the upper half of its box.
    region("upper", 0.0f, {-5, 35, -5}, {5, 45, 5}, [](const m3dV& p) { return p.y > 40.0f && p.y <= 45.0f; });
    // The box is the same as that of "walls", so the side offset of 0.5 is the one thing that can
    // keep this region out of the results.
    region("aside", 0.5f, {-5, 35, -5}, {5, 45, 5}, nullptr);
    // A wall link (a compound over one spot) stands where its spot does.
    auto add = [&](const char* name, m3dV at, bool wall) {
        navNODE node{dsSTRING(name)};
        node.SetMatrixAtCenter(at);
        node.flags = navNODE_ACTIVE;
        // A wall link takes two waypoints: first the plain spot, then a compound node whose single
        // member is the spot's index. The id returned is the compound's, or the plain node's own
        // when no wall is asked for. Without a wall, -1 is a mere filler and is not read.
        const int32_t spot = wall ? nav->AddWaypoint(node) : -1;
        if (wall) {
            node = navNODE{dsSTRING((std::string(name) + "_wall").c_str())};
            node.SetMatrixAtCenter(at);
            node.flags = navNODE_ACTIVE;
            node.ConvertShape(navShapeUpgradeToCompound);
            node.GetShape()->AddMember(uint16_t(spot));
            // The centre is set again because the shape has changed since the first call: the node
            // is now a compound with a member, and it must still stand where its spot does.
            node.SetMatrixAtCenter(at);
        }
        return nav->AddWaypoint(node);
    };
    // The heights pick the regions. 42 lies in the box and above 40, so both "walls" and "upper"
    // match; 38 is in the box but below 40, so "walls" alone does; 80 is above every box. "plain"
    // shares the place of "high" and differs in not being a wall link.
    const int32_t high = add("high", {0, 42, 0}, true);
    const int32_t low = add("low", {0, 38, 0}, true);
    const int32_t plain = add("plain", {0, 42, 0}, false);
    const int32_t far = add("far", {0, 80, 0}, true);
    auto names = [&](int32_t id) {
        dsVECTOR<int32_t> out;
        // The stray 99 shows whether the call clears its output. If it merely appended, the count
        // would be one more than the names found, and the size check below would fail.
        out.Push(99);   // emptied first
        std::vector<std::string> got;
        const bool any = kv.HideoutNavSystems(*nav->GetWaypointAt(id), out);
        for (int32_t index : out)
            for (const char* name : {"walls_NS", "upper_NS", "aside_NS"})
                if (nav->FindSystem(name) == index)
                    got.push_back(name);
        // Every index returned must belong to one of the three known names. An unknown or
        // left-over index adds to out but not to got, so the sizes would differ.
        EXPECT_EQ(got.size(), size_t(out.Count()));
        EXPECT_EQ(any, !got.empty());
        return got;
    };
    // Comparing vectors checks the order too: the systems come in the order in which the regions
    // were added.
    EXPECT_EQ(names(high), (std::vector<std::string>{"walls_NS", "upper_NS"}));
    EXPECT_EQ(names(low), (std::vector<std::string>{"walls_NS"}));
    EXPECT_TRUE(names(plain).empty());
    EXPECT_TRUE(names(far).empty());
    // Made once, and in use.
    const int32_t walls = nav->FindSystem("walls_NS");
    ASSERT_GE(walls, 0);
    // Asking a second time gives the same two systems. The index of "walls_NS" taken before this
    // call is then looked for among the systems in use, which ties the name to the marked entry.
    EXPECT_EQ(names(high).size(), 2u);
    // The region off the wall's middle was not just left out of the answer: no system was made for
    // it at all.
    EXPECT_EQ(nav->FindSystem("aside_NS"), -1);
    EXPECT_GE(kv.GetNavSystemsInUse().FindFrom(int16_t(walls)), 0);
    // The hideout system is a local declared after kv, so it is destroyed first. Clearing the
    // global pointer here keeps kv's destruction from meeting a dead object. Dropping the manager
    // also ends the use of nav.
    aiHO_AGENT::SetHideoutSystem(nullptr);
    kv.SetNavManager(nullptr);
}

// Runs the tests with the game's own KV_AI as the global system. The event manager is created too,
// because the co-op switch is one of its variables, and the brain classes and behaviours are
// registered so that units and their stacks can be made by class and by kind.
class DroKvAiManager : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(dsEVENT_MGR::Create());
        ASSERT_TRUE(aiRegisterUnitClasses());
        ASSERT_TRUE(droRegisterBrainClasses());
        ASSERT_TRUE(bhvRegisterFamilies());
        ASSERT_TRUE(droRegisterGameBehaviours());
        aiSetSystem(&m_kv);
    }
    void TearDown() override
    {
        aiSetSystem(nullptr);
        // Only the single-player test registers the farm, so it may not exist here.
        if (entFarmGet())
            entFarmRelease();
        // The base teardown comes before the event manager is destroyed and before the members go,
        // so the units end while the weapon and strikes they point to are still alive.
        EntityTest::TearDown();
        dsEVENT_MGR::Destroy();
    }
    static void SetCoop(bool coop)
    {
        dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText("IsCoop", false), dsDATA::FromBool(coop));
    }
    aiUNIT* Unit(const char* cls, const char* name)
    {
        auto* unit = dynamic_cast<aiUNIT*>(StartEntity(cls, name));
        // A wrong class is recorded as a failure but does not stop the test, and null is still
        // returned. Callers therefore assert on the result before they use it.
        EXPECT_NE(unit, nullptr) << cls;
        return unit;
    }
    KV_AI m_kv;
    // The weapon and strikes of the units' strike slots, kept past the units.
    iaIACTOR m_weapon;
    std::vector<std::shared_ptr<aiSTRIKE_DESC>> m_strikes;
};

TEST_F(DroKvAiManager, TheBrainClassesHaveTheirParentsAndTheGameUnitsShareKvBrainsMask)
{
    BRAND_KIND* brand = iaGetActorBrand();
    struct CLASS {
        const char* name;
        const char* parent;
    };
    const CLASS classes[] = {{droKV_BRAIN_CLASS, aiBRAIN_CLASS},    {droTUR_BRAIN_CLASS, aiBRAIN_CLASS},
                             {droHOUND_CLASS, aiBRAIN_CLASS},       {droBRUTE_CLASS, droKV_BRAIN_CLASS},
                             {droBUTCHER_CLASS, droKV_BRAIN_CLASS}, {droSLAVE_DRIVER_CLASS, droKV_BRAIN_CLASS}};
    for (const CLASS& c : classes) {
        const BRAND_ENTRY* entry = brand->FindDesc(c.name);
        ASSERT_NE(entry, nullptr) << c.name;
        ASSERT_NE(entry->parent, nullptr) << c.name;
        EXPECT_STREQ(entry->parent->name.CStr(), c.parent) << c.name;
    }
    // Each of the two own masks holds ai_brain's bits and one bit more.
    const dsCLASS_MASK& brain = aiBRAIN_DESC::ClassMask();
    const dsCLASS_MASK& game = droAI_DESC::ClassMask();
    const dsCLASS_MASK& turret = droTUR_DESC::ClassMask();
    EXPECT_TRUE(game.Includes(brain));
    EXPECT_TRUE(turret.Includes(brain));
    // Each mask includes ai_brain's bits, yet neither includes the other, so the extra bit of one
    // is not the extra bit of the other. A query for game units thus leaves turrets out, and the
    // reverse.
    EXPECT_FALSE(game.Includes(turret));
    EXPECT_FALSE(turret.Includes(game));
    // Registered again: nothing new.
    ASSERT_TRUE(droRegisterBrainClasses());
    EXPECT_EQ(dsCLASS_MASK::Compare(game, droAI_DESC::ClassMask()), 0);

    aiUNIT* hound = Unit(droHOUND_CLASS, "hound");
    aiUNIT* butcher = Unit(droBUTCHER_CLASS, "butcher");
    aiUNIT* plain = Unit(aiBRAIN_CLASS, "plain");
    ASSERT_TRUE(hound && butcher && plain);
    EXPECT_NE(dynamic_cast<droHOUND*>(hound), nullptr);
    EXPECT_TRUE(droIsGameUnitClass(*hound)) << "registered under ai_brain, yet a game unit";
    EXPECT_TRUE(droIsGameUnitClass(*butcher));
    // The hound and this unit both sit under ai_brain, so the parent alone does not make a game
    // unit.
    EXPECT_FALSE(droIsGameUnitClass(*plain));
}

TEST_F(DroKvAiManager, TheStackOfATeachingUnitMakesTheTeachingCover)
{
    auto* hound = dynamic_cast<droAI_UNIT*>(Unit(droHOUND_CLASS, "teacher"));
    ASSERT_NE(hound, nullptr);
    bhvSTACK stack(hound);
    // The flag is read when the behaviour is made, not when the stack is. The same stack therefore
    // gives the teaching cover now and the engine's cover after the flag is cleared.
    hound->GetMotion().flags |= droMOTION_TEACH_HO;
    std::unique_ptr<bhvBASE> cover(stack.CreateByKind(bhvHO_KIND));
    ASSERT_NE(dynamic_cast<droBHV_TEACH_HO*>(cover.get()), nullptr);
    EXPECT_EQ(cover->kind, bhvTEACH_HO);
    // The behaviour's own kind is the teaching one, but it still answers to the hideout kind, so
    // code that looks for a hideout behaviour finds it.
    EXPECT_TRUE(cover->IsKind(bhvHO_KIND));
    EXPECT_STREQ(cover->DescTypeName(), "d_ho");
    hound->GetMotion().flags &= ~droMOTION_TEACH_HO;
    std::unique_ptr<bhvBASE> plain(stack.CreateByKind(bhvHO_KIND));
    EXPECT_EQ(dynamic_cast<droBHV_TEACH_HO*>(plain.get()), nullptr);
    EXPECT_EQ(plain->kind, bhvHO_KIND);
}

TEST_F(DroKvAiManager, InCoopTheSecondAllyReplacesTheFirstAndTheLevelEndRemovesIt)
{
    Derive(droALLY_CLASS, "iactor", "");
    SetCoop(true);
    ASSERT_TRUE(droBindCreateAlly());
    EXPECT_GE(sslGetSystem()->GetGlobalObject().GetClass().FindMember(dsSTRID("CreateAlly")), 0);

    m_kv.CreateAlly("mate_a");
    // This copy keeps the first ally's object alive after the manager has replaced it, so that its
    // reference count can still be read below.
    const sslOBJ_REF first = m_kv.GetAlly();
    ASSERT_FALSE(first.IsNull());
    EXPECT_STREQ(first.GetName().CStr(), "mate_a");
    EXPECT_TRUE(first.GetFlags() & sslOBJ_ACCEPTS_DELAYED);
    EXPECT_TRUE(first.GetFlags() & sslOBJ_INERT);
    const int32_t held = first.GetRefCount();

    m_kv.CreateAlly("mate_b");
    ASSERT_FALSE(m_kv.GetAlly().IsNull());
    EXPECT_STREQ(m_kv.GetAlly().GetName().CStr(), "mate_b");
    EXPECT_EQ(first.GetRefCount(), held - 1) << "the manager no longer holds the first";

    m_kv.LevelEnd();
    EXPECT_TRUE(m_kv.GetAlly().IsNull());
    // A level end without an ally changes nothing more.
    m_kv.LevelEnd();
    EXPECT_TRUE(m_kv.GetAlly().IsNull());
}

TEST_F(DroKvAiManager, WithoutTheAllyClassOrItsScriptClassNoAllyIsMade)
{
    SetCoop(true);
    // Co-op is on, but this test does not derive the ally class as the one above does, so the call
    // must end without an ally instead of failing.
    m_kv.CreateAlly("mate");
    EXPECT_TRUE(m_kv.GetAlly().IsNull());
}

// An on-demand entry of the entity farm that counts its creations.
struct ALLY_FARM_ENTRY : entFARM_ENTRY {
    explicit ALLY_FARM_ENTRY(int* created) : created(created) {}
    m3dV GetPosition() const override { return m3dVZero; }
    // The farm finds the entry by this name: asking for "solo_mate" raises the counter once,
    // asking for "nobody" leaves it alone.
    dsSTRING GetCreationName() const override { return dsSTRING("solo_mate"); }
    entENTITY* GetEntity() const override { return nullptr; }
    entENTITY* CreateEntity() override
    {
        ++*created;
        return nullptr;
    }
    // Must leave the counter alone: it is a local of the test, while the farm is released later,
    // in TearDown.
    void DestroyEntity() override {}
    bool IsInCreateRange() override { return true; }
    bool IsOutOfDestroyRange() override { return false; }
    bool IsVisible() override { return true; }
    bool IsHiddenInstance() override { return false; }
    bool IsEntityAlive() const override { return false; }
    int* created;
};

TEST_F(DroKvAiManager, InSinglePlayerTheFarmCreatesTheNamedActorAndNoAllyIsKept)
{
    Derive(droALLY_CLASS, "iactor", "");
    SetCoop(false);
    ASSERT_TRUE(entFarmRegister());
    int created = 0;
    entFarmGet()->AddOnDemandEntry(new ALLY_FARM_ENTRY(&created));
    m_kv.CreateAlly("solo_mate");
    EXPECT_EQ(created, 1);
    EXPECT_TRUE(m_kv.GetAlly().IsNull());
    m_kv.CreateAlly("nobody");
    EXPECT_EQ(created, 1);
}

TEST_F(DroKvAiManager, TheTeachingCoverHoldsBackAGameUnitsFiveStrikesAndResetsItsTeachingLook)
{
    struct CASE {
        const char* cls;
        bool held;
    };
    // kv_hound is registered under ai_brain yet answers kv_brain's mask.
    const CASE cases[] = {{droHOUND_CLASS, true}, {droKV_BRAIN_CLASS, true}, {aiBRAIN_CLASS, false}};
    for (const CASE& c : cases) {
        aiUNIT* unit = Unit(c.cls, c.cls);
        ASSERT_NE(unit, nullptr);
        aiWEAPON_USER& user = unit->GetWeaponUser();
        for (const char* name : droTEACH_HO_STRIKES) {
            auto strike = std::make_shared<aiSTRIKE_DESC>();
            strike->name = dsSTRID(name);
            // The slot refers to the fixture's weapon, and the strike is also stored in m_strikes,
            // so both last longer than the unit that uses them.
            user.AddSlot(0, strike, &m_weapon);
            m_strikes.push_back(strike);
        }
        const auto enabledCount = [&user] {
            int32_t enabled = 0;
            for (const aiWEAPON_SLOT& slot : user.GetSlots())
                enabled += (slot.enableFlags & aiSLOT_BY_SCRIPT) ? 1 : 0;
            return enabled;
        };
        ASSERT_EQ(enabledCount(), 5) << c.cls;
        auto* game = dynamic_cast<droAI_UNIT*>(unit);

        droBHV_TEACH_HO cover(unit);
        // Applying the parameters is the step that holds the strikes back. For the two game units
        // the count drops from 5 to 0; for the plain ai_brain unit it stays at 5.
        cover.ApplyParams(cover.GetDefaultParams());
        EXPECT_EQ(enabledCount(), c.held ? 0 : 5) << c.cls;
        if (game) {
            // Stands in for a teaching aim in progress, so that the end of the behaviour has a
            // look and a label to clear.
            game->GetMotion().lookAtActive = true;
            game->GetMotion().stateLabel = dsSTRING(droMANIP_TEACH_LABEL);
        }
        cover.OnEnded();
        EXPECT_EQ(enabledCount(), 5) << c.cls;
        if (game) {
            EXPECT_FALSE(game->GetMotion().lookAtActive) << c.cls;
            EXPECT_TRUE(game->GetMotion().stateLabel.IsEmpty()) << c.cls;
        }
        // Ended twice: the strikes were given back once.
        unit->DisableStrike("shockwave");
        cover.OnEnded();
        EXPECT_EQ(enabledCount(), 4) << c.cls;
    }
}

TEST_F(DroKvAiManager, TheTeachingCoverRunsWhileTheUnitTeachesAndItsTriggerNeedsEveryCondition)
{
    auto* hound = dynamic_cast<droAI_UNIT*>(Unit(droHOUND_CLASS, "teacher"));
    ASSERT_NE(hound, nullptr);
    droBHV_TEACH_HO cover(hound);
    hound->GetMotion().flags |= droMOTION_TEACH_HO;
    cover.Tick(0.1f);
    EXPECT_TRUE(cover.IsOpen());
    EXPECT_FLOAT_EQ(cover.FloatQuery(7.0f), droTEACH_HO_FLOAT_QUERY);

    // No shot may be started (the unit carries no weapon): not ready, and
    // no trigger in any mode; nor without the teaching flag.
    cover.flags |= bhvSHOOT_ALLOWED;
    EXPECT_FALSE(cover.IsAttackReady());
    for (int32_t mode : {0, 1, 2, 3})
        EXPECT_FALSE(cover.ActionTrigger(mode)) << mode;
    // A refused trigger must leave no trace: no strike running and no label set on the unit's
    // motion.
    EXPECT_FALSE(cover.StrikeRunning());
    EXPECT_EQ(hound->GetMotion().stateLabel.IsEmpty(), true) << "no teaching aim was taken";

    hound->GetMotion().flags &= ~droMOTION_TEACH_HO;
    EXPECT_FALSE(cover.ActionTrigger(2));
    // Clearing the flag does not end the cover by itself. The next tick notices it, closes the
    // behaviour and marks it cancelled.
    cover.Tick(0.1f);
    EXPECT_FALSE(cover.IsOpen());
    EXPECT_TRUE(cover.flags & bhvCANCELLED);
}

}   // namespace
