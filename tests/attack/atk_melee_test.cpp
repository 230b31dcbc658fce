// The close-range attacks: their keys, the cone search's choice of target
// (the shield that ends it, the cone's edge, ties, a dying or dead health
// last, what has no health or no surface in reach), and strikes in a scene:
// from the attacker's root node, at a shield in the cone, along the line
// that the listed instances block.
#include "engine/attack/atk_melee.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/damage/dsp_desc.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

// Tests the choice of a target on plain candidate tables, and whole strikes in a grid scene. A
// dispatcher made by the registry copies each strike into a list of the fixture; it reaches that
// list through a global pointer, which SetUp sets and TearDown clears. A strike test places cubes
// or an attacker, calls Attack and reads the list, where no entry means that nothing was
// dispatched.
struct STRUCK {
    m3dV origin;
    m3dV direction;
    cdtRESULT aim;
};
std::vector<STRUCK>* gStruck = nullptr;

class STRIKE_RECORDER final : public dspDESC {
public:
    void Dispatch(atkSHOT_CONTEXT& context) override
    {
        // The fields are copied because the context belongs to the attack, while the tests read
        // the record after Attack has returned.
        if (gStruck)
            gStruck->push_back(STRUCK{context.origin, context.direction, context.aimResult});
    }
};

// Compares with a tolerance, since origins and directions may have passed through a matrix and
// picked up rounding.
void ExpectNearPoint(const m3dV& got, const m3dV& want)
{
    EXPECT_NEAR(got.x, want.x, 1e-4f);
    EXPECT_NEAR(got.y, want.y, 1e-4f);
    EXPECT_NEAR(got.z, want.z, 1e-4f);
}

class AtkMeleeStrike : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, as the scene used on the next line comes from it; TearDown
        // ends with it for the same reason.
        EntityTest::SetUp();
        ASSERT_TRUE(phystest::BuildGrid(*m_scene));
        objSetPhysWorld(&m_world);
        gStruck = &m_struck;
        // Has to be in place before an attack is made, because an attack whose dispatcher name is
        // unknown ends up without one.
        RegisterClass<STRIKE_RECORDER>("t_melee_rec", "dsp_base", dspCreateDispatcherRegistry());
        ASSERT_TRUE(atkRegisterAttacks());
    }
    void TearDown() override
    {
        atkUnregisterAttacks();
        dspDestroyDispatcherRegistry();
        gStruck = nullptr;
        // The world is a member of this fixture, so the global pointer to it is cleared before the
        // fixture goes away.
        objSetPhysWorld(nullptr);
        EntityTest::TearDown();
    }
    template <class T>
    T* Attack(const char* cls, const char* keys)
    {
        const psSECTION section = m_loader.ParseText(dsSTRING(keys), "x", "", "mem");
        // This may release the attack made before, so a pointer from an earlier call must not be
        // used afterwards.
        m_attack = atkCreateAttack(cls, section, nullptr);
        return dynamic_cast<T*>(m_attack.Get());
    }
    // A shown unit cube named `name` whose lower corner is at `at`.
    objINSTANCE* Cube(const char* name, const m3dV& at)
    {
        // One template is made on first use and serves all the cubes of a test, which then differ
        // only in name and place.
        if (!m_cube)
            m_cube = phystest::CubeTemplate(*m_scene, {m3dV{0, 0, 0}});
        objINSTANCE* instance = m_scene->CreateInstance(m_cube, nullptr);
        instance->SetName(name);
        instance->SetPosition(at);
        instance->Show();
        instance->SetGroups(0x2);
        // Done last, once the cube has its place, is shown and has its groups, so that the grid
        // takes in its final state.
        m_scene->RefreshInstanceGrid();
        return instance;
    }
    // A strike from the origin along +x.
    static atkSHOT_CONTEXT Forward()
    {
        atkSHOT_CONTEXT shot;
        shot.direction = m3dV{1.0f, 0.0f, 0.0f};
        return shot;
    }

    physSYSTEM m_system;
    phystest::TEST_WORLD m_world;
    objTEMPLATE* m_cube = nullptr;
    psLOADER m_loader;
    dsREF_PTR<atkDESC> m_attack;
    std::vector<STRUCK> m_struck;
};

TEST_F(AtkMeleeStrike, TheKeysAreReadOverTheBaseAndTheListGrows)
{
    auto* plain = Attack<atkMELEE>("atk_melee", "");
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->hasShootRoot);
    // The later tests leave coneDist out, so this reach of 2 is the one that holds for them.
    EXPECT_EQ(plain->coneDist, 2.0f);
    EXPECT_EQ(plain->dirShift, 1.0f);
    EXPECT_TRUE(plain->includedInstanceNames.IsEmpty());

    auto* melee = Attack<atkMELEE>("atk_melee", "dispatcher = \"t_melee_rec\"\norgShootRoot = [0, 1, 2]\n"
                                                "coneDist = 3\nconeAngle = 30\ndirShift = 0.5\n"
                                                "inclInstList = [\"door\", \"crate\"]\n");
    ASSERT_NE(melee, nullptr);
    EXPECT_TRUE(melee->dispatcher);
    // The flag follows from the key being present: it was false above, where the text had no
    // orgShootRoot.
    EXPECT_TRUE(melee->hasShootRoot);
    ExpectNearPoint(melee->orgShootRoot, m3dV{0, 1, 2});
    EXPECT_EQ(melee->coneDist, 3.0f);
    EXPECT_EQ(melee->coneAngle, 30.0f);
    EXPECT_EQ(melee->dirShift, 0.5f);
    ASSERT_EQ(melee->includedInstanceNames.Count(), 2);
    EXPECT_STREQ(melee->includedInstanceNames[1].CStr(), "crate");
    // A class made from it adds its own names after the template's.
    const psSECTION more = m_loader.ParseText(dsSTRING("inclInstList = [\"gate\"]\n"), "x", "", "mem");
    dsREF_PTR<atkDESC> derived = atkCreateAttack("atk_melee", more, melee);
    EXPECT_EQ(dynamic_cast<atkMELEE*>(derived.Get())->includedInstanceNames.Count(), 3);
}

TEST_F(AtkMeleeStrike, TheSearchPicksTheBestCandidate)
{
    auto* melee = Attack<atkMELEE>("atk_melee", "");
    ASSERT_NE(melee, nullptr);
    using C = atkMELEE::CANDIDATE;
    // {angle, hasHit, distance, isShield, hasHealth, healthDown}
    const C nearTarget{10, true, 0.5f, false, true, false};
    // Differs from the near one only in distance, 1.5 against 0.5, so distance alone decides
    // between the two.
    const C farTarget{10, true, 1.5f, false, true, false};
    // Farther away and more off the line than the near target, and without health, yet it has to
    // win.
    const C shield{40, true, 1.9f, true, false, false};
    // The default cone is 50 degrees. This candidate sits exactly on the limit and still counts,
    // while the next, 0.01 degrees wider, does not.
    const C edge{50, true, 0.1f, false, true, false};
    const C beyond{50.01f, true, 0.1f, false, true, false};
    const C noHealth{0, true, 0.1f, false, false, false};
    const C noSurface{0, false, 0.0f, false, true, false};
    // Best in both angle and distance, so only its health state can put it behind another target.
    const C dying{0, true, 0.1f, false, true, true};
    const C shieldWithoutSurface{0, false, 0.0f, true, false, false};
    struct CASE {
        const char* what;
        std::vector<C> candidates;
        // An index into candidates, or -1 when none qualifies.
        int32_t want;
    };
    const CASE cases[] = {
        {"the nearer of two", {farTarget, nearTarget}, 1},
        {"a shield after a better target", {nearTarget, shield, farTarget}, 1},
        {"a shield without a surface in reach", {shieldWithoutSurface, farTarget}, 1},
        {"exactly at the cone's edge", {edge}, 0},
        {"beyond the edge", {beyond}, -1},
        {"equal scores keep the earlier", {farTarget, farTarget}, 0},
        {"a dying health only when alone", {dying, farTarget}, 1},
        {"a dying health alone", {dying}, 0},
        {"no health, no surface", {noHealth, noSurface}, -1},
        {"nothing", {}, -1},
    };
    // In the row of two equal candidates the answer is 0, so a later one must be strictly better
    // to replace an earlier one. For the empty row data() may be null, so the count has to be what
    // ends the search.
    for (const CASE& c : cases)
        EXPECT_EQ(melee->PickTarget(c.candidates.data(), int32_t(c.candidates.size())), c.want) << c.what;
}

TEST_F(AtkMeleeStrike, TheBaseStrikesFromTheRootNodeAtAPointAimedThere)
{
    auto* base = Attack<atkMELEE_BASE>("atk_melee_base", "dispatcher = \"t_melee_rec\"\norgShootRoot = [1, 0, 0.5]\n");
    ASSERT_NE(base, nullptr);
    entENTITY* attacker = Make("entity", "attacker");
    ASSERT_NE(attacker, nullptr);
    m3dOBJECT* root = m3dOBJECT::Create();
    root->SetName("ROOT");
    // The node goes over to the instance here, and the test does not free it itself.
    attacker->GetInstance()->AdoptTree(root);
    root->instance = attacker->GetInstance();
    // Axes scaled by 2: x to -z, y up, z to +x; placed at (5, 0, 0).
    m3dMATR placement;
    placement.SetIdentity();
    placement.m[0][0] = 0.0f, placement.m[0][2] = -2.0f;
    placement.m[1][1] = 2.0f;
    placement.m[2][0] = 2.0f, placement.m[2][2] = 0.0f;
    placement.m[3][0] = 5.0f;
    attacker->GetInstance()->SetMatrix(placement);

    atkSHOT_CONTEXT shot = Forward();
    shot.direction = m3dV{0.0f, 0.0f, 1.0f};
    shot.shooter = attacker;
    base->Attack(shot);
    ASSERT_EQ(m_struck.size(), 1u);
    // The node's z axis (2, 0, 0) at unit length, not the shot's own (0, 0, 1).
    ExpectNearPoint(m_struck[0].direction, m3dV{1, 0, 0});
    // The offset (1, 0, 0.5) is laid along the node's axes with their scale of 2 removed: 1 along
    // (0, 0, -1) plus 0.5 along (1, 0, 0), added to (5, 0, 0), gives (5.5, 0, -1). With the scale
    // left in it would be (6, 0, -2).
    ExpectNearPoint(m_struck[0].origin, m3dV{5.5f, 0.0f, -1.0f});
    EXPECT_TRUE(m_struck[0].aim.IsHit());
    ExpectNearPoint(m_struck[0].aim.point, m_struck[0].origin);

    // Without a shooter the shot's own origin and direction stay.
    base->Attack(Forward());
    ASSERT_EQ(m_struck.size(), 2u);
    // The attack still has its orgShootRoot, but with no node to measure it from the offset is not
    // applied.
    ExpectNearPoint(m_struck[1].origin, m3dV{0, 0, 0});
    ExpectNearPoint(m_struck[1].direction, m3dV{1, 0, 0});
    delete attacker;
}

TEST_F(AtkMeleeStrike, AShieldInTheConeIsStruckAndAnUnlistedInstanceNeverBlocksNorIsHit)
{
    auto* melee = Attack<atkMELEE>("atk_melee", "dispatcher = \"t_melee_rec\"\ndirShift = 0\n");
    ASSERT_NE(melee, nullptr);
    // Nothing in reach: no strike.
    melee->Attack(Forward());
    // An attack that finds no target dispatches nothing at all, rather than reporting a strike
    // without a hit.
    EXPECT_TRUE(m_struck.empty());
    // A cube 1 ahead without health is no target and, unlisted, no obstacle.
    Cube("crate", m3dV{1.0f, -0.5f, -0.5f});
    // The cube's near face is at x = 1 and the shot's line runs through its middle, well within
    // the reach of 2, so distance is not what rules it out.
    melee->Attack(Forward());
    EXPECT_TRUE(m_struck.empty());
    // The shield behind it is taken.
    objINSTANCE* shield = Cube("sfx_gravity_armor_shield", m3dV{1.5f, -0.5f, 1.0f});
    // The shield's nearest point is (1.5, 0, 1), about 1.8 away and 34 degrees off the line,
    // inside both the reach of 2 and the cone of 50. It shares its template with the crate, so it
    // is the name that makes it a shield.
    melee->Attack(Forward());
    ASSERT_EQ(m_struck.size(), 1u);
    EXPECT_EQ(m_struck[0].aim.GetInstance(), shield);
}

TEST_F(AtkMeleeStrike, AListedInstanceIsHitAlongTheLineWhenNothingElseCounts)
{
    auto* melee = Attack<atkMELEE>("atk_melee", "dispatcher = \"t_melee_rec\"\ndirShift = 0\n"
                                                "inclInstList = [\"door\"]\n");
    ASSERT_NE(melee, nullptr);
    objINSTANCE* door = Cube("door", m3dV{1.0f, -0.5f, -0.5f});
    // The door has no health and is no shield, so the cone offers no target; the strike comes from
    // the check along the line, which considers listed names.
    melee->Attack(Forward());
    ASSERT_EQ(m_struck.size(), 1u);
    EXPECT_EQ(m_struck[0].aim.GetInstance(), door);
    // The door's front face is at x = 1; the tolerance leaves room for a contact point slightly
    // off the face.
    EXPECT_NEAR(m_struck[0].aim.point.x, 1.0f, 0.15f);
    // The listed door between the apex and a shield blocks the strike.
    Cube("sfx_gravity_armor_shield", m3dV{1.5f, -0.5f, -0.5f});
    // Drops the first strike, so that an empty list below speaks for the second one alone.
    m_struck.clear();
    melee->Attack(Forward());
    // The door is not struck either: once the cone has a target, a blocked line ends the attack
    // and does not fall back to hitting the listed instance as above.
    EXPECT_TRUE(m_struck.empty());
}

}   // namespace
