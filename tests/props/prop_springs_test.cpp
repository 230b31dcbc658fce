// The springs property: its description (short arrays take their last
// entry, missing gaps 0, missing horizontal damping the damping, a section
// of the wrong types refused), the ground cast and force of a spring, the
// bullet push (a weaker hit keeps the push, sensitivity 0 pushes nothing),
// and the script switches of the first spring of a name.
#include "engine/props/prop_springs.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/actor/brand.h"
#include "engine/actor/ia_manager.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/os/os_crash.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/physkit/phys_system.h"
#include "engine/props/prop_registration.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

// The sink is a plain function without a context argument, so the text gathers in a global. It
// only grows; a test that looks for a line from one particular step clears it first.
std::string gDebugText;

void CollectDebug(const char* text) { gDebugText += text; }

// A hover: an entity on two unit cubes ("pad_a" the root at the origin,
// "pad_b" beside it) over the test world's ground, with one body at the
// origin that carries both, and a springs property of the keys.
class PropSprings : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(springsRegister());
        ASSERT_TRUE(phystest::BuildGrid(*m_scene));
        // The world is a member of the fixture, so the global pointer set here must be taken back
        // in TearDown before the fixture ends.
        objSetPhysWorld(&m_world);
        gDebugText.clear();
        // The earlier sink is kept and restored, so that later tests do not write into this file's
        // collector.
        m_sink = osSetDebugOutputSink(&CollectDebug);
    }
    void TearDown() override
    {
        osSetDebugOutputSink(m_sink);
        // The actors are removed while the physical world is still set; only then is the pointer
        // cleared.
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
        objSetPhysWorld(nullptr);
        EntityTest::TearDown();
    }
    // Derives a new class from "springs" and parses it without starting an entity, for tests of
    // the description alone. The result belongs to the registry entry, so callers must not delete
    // it.
    const propSPRINGS_DESC* Desc(const std::string& keys)
    {
        const std::string cls = "t_springs" + std::to_string(++m_classes);
        BRAND_ENTRY* entry = propGetBrand()->DeriveDesc(cls.c_str(), "springs", Section(keys));
        EXPECT_NE(entry, nullptr);
        if (!entry)
            return nullptr;
        propGetBrand()->ParseDescTree(entry);
        return dynamic_cast<const propSPRINGS_DESC*>(entry->prototype.Get());
    }
    // The hover started with its body; the springs built.
    propSPRINGS* Hover(const std::string& keys, const char* secondName = "pad_b")
    {
        const std::string cls = "t_springs" + std::to_string(++m_classes);
        EXPECT_NE(propGetBrand()->DeriveDesc(cls.c_str(), "springs", Section(keys)), nullptr);
        // Uses the number just drawn for the springs class, so the two names go in pairs, such as
        // t_springs2 and t_hover2.
        const std::string owner = "t_hover" + std::to_string(m_classes);
        Derive(owner.c_str(), "entity", "properties {\n s {\n  type = \"" + cls + "\"\n }\n}\n");
        objTEMPLATE* tpl = phystest::CubeTemplate(*m_scene, {{0, 0, 0}, {2, 0, 0}});
        objINSTANCE* instance = m_scene->CreateInstance(tpl, nullptr);
        instance->SetName("hover");
        instance->Show();
        m_root = instance->GetRootObject();
        m_root->SetName("pad_a");
        // The names are set before the entity starts, since the springs look up their nodes by
        // name. Passing "pad_a" here gives both cubes the same name.
        m_root->firstChild->SetName(secondName);
        auto* entity = dynamic_cast<entENTITY*>(iaCreateActorByClass(owner.c_str()));
        EXPECT_NE(entity, nullptr);
        if (!entity)
            return nullptr;
        entity->SetInstance(instance);
        entity->SetName(dsSTRING("hover"));
        auto* set = new physBODY_SET(instance, physRB_PARAMS{});
        m_body = new physBODY(instance);
        // The body is linked to the root cube only; the second cube is the root's child and moves
        // with it.
        m_body->GetLink().SetNode(0, m_root);
        set->Add(m_body);
        set->ChooseMainBody();
        physAttachBodySet(instance, set);
        // The body's state is written before the start, so that a ground cast made at the start
        // already begins from the origin.
        PlaceBody(m3dV{0, 0, 0}, m3dV{0, 0, 0});
        EXPECT_TRUE(iaMANAGER::Get().StartObject(entity, 0));
        propSPRINGS* springs = propFindSprings(entity->GetContainer());
        EXPECT_NE(springs, nullptr);
        // Called by hand only if the start has not built the springs already, so that they are not
        // set up twice.
        if (springs && springs->CountSprings() == 0)
            springs->OnLevelStart();
        return springs;
    }
    // Reads the body's mirrored state, changes position and velocity and writes it back, so the
    // rotation stays as it was. Both transforms get the same position, and the filled flag marks
    // the state as holding data.
    void PlaceBody(const m3dV& at, const m3dV& velocity)
    {
        physMIRROR_STATE state = m_body->GetMirror()->Read();
        state.transform.SetTranslation(at.x, at.y, at.z);
        state.stepTransform = state.transform;
        state.linearVelocity = velocity;
        state.flags |= physMIRROR_FILLED;
        m_body->GetMirror()->Write(state);
    }

    physSYSTEM m_system;
    phystest::TEST_WORLD m_world;
    osDEBUG_OUTPUT_SINK m_sink = nullptr;
    // These two point into the latest hover; a second Hover call in one test redirects them.
    m3dOBJECT* m_root = nullptr;
    physBODY* m_body = nullptr;
    int m_classes = 0;
};

TEST_F(PropSprings, TheDescriptionFillsEverySpringFromItsArrays)
{
    // The expected values are those of the last spring, where the filling of short arrays shows.
    // In the first row the lengths [1, 2] become 1, 2, 2 and the gaps [0.5] become 0.5, 0, 0. In
    // the second row horizontalDamping is given, so the last value is its own 8 and not the
    // damping 4.
    struct CASE {
        const char* keys;
        int count;
        float lastLength, lastGap, lastHorizontal;
    } cases[] = {
        // Fewer lengths than objects: the last length; missing gaps 0;
        // missing horizontal damping: the damping.
        {"springObjects = [\"a\", \"b\", \"c\"]; springLengths = [1, 2]; maxLengths = [3]; initialGaps = [0.5];"
         "springForces = [10]; springDamping = [4]",
         3, 2.0f, 0.0f, 4.0f},
        {"springObjects = [\"a\", \"b\"]; springLengths = [1]; maxLengths = [3]; springForces = [10];"
         "springDamping = [4]; horizontalDamping = [7, 8]",
         2, 1.0f, 0.0f, 8.0f},
        // A required array missing: nothing read.
        {"springObjects = [\"a\"]; springLengths = [1]; springForces = [10]; springDamping = [4]", 0, 0, 0, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.keys);
        // The two bullet keys are added to each row, including the one that lacks maxLengths.
        const propSPRINGS_DESC* desc = Desc(std::string(c.keys) + "; bulletTime = 0.5; bulletSensitivity = 2");
        ASSERT_NE(desc, nullptr);
        ASSERT_EQ(desc->springObjects.Count(), c.count);
        EXPECT_EQ(desc->springLengths.Count(), c.count);
        EXPECT_EQ(desc->horizontalDamping.Count(), c.count);
        if (c.count == 0) {
            // The text did set bulletTime to 0.5, so the 0 shows that one missing array drops the
            // whole section and not only the arrays.
            EXPECT_EQ(desc->bulletTime, 0.0f);
            continue;
        }
        EXPECT_EQ(desc->springLengths[c.count - 1], c.lastLength);
        EXPECT_EQ(desc->initialGaps[c.count - 1], c.lastGap);
        EXPECT_EQ(desc->horizontalDamping[c.count - 1], c.lastHorizontal);
        EXPECT_EQ(desc->bulletTime, 0.5f);
        EXPECT_EQ(desc->bulletSensitivity, 2.0f);
    }
}

TEST_F(PropSprings, ASectionOfTheWrongTypesIsRefusedWithALineNamingTheClass)
{
    // The first section has numbers where names belong, the second a string where a length
    // belongs. Both must leave a description that exists but holds no springs.
    for (const char* keys : {"springObjects = [1, 2]; springLengths = [1]; maxLengths = [3]; springForces = [10];"
                             "springDamping = [4]",
                             "springObjects = [\"a\"]; springLengths = [\"long\"]; maxLengths = [3];"
                             "springForces = [10]; springDamping = [4]"}) {
        SCOPED_TRACE(keys);
        gDebugText.clear();
        const propSPRINGS_DESC* desc = Desc(keys);
        ASSERT_NE(desc, nullptr);
        EXPECT_EQ(desc->springObjects.Count(), 0);
        EXPECT_NE(gDebugText.find("springs: Parsing t_springs"), std::string::npos) << gDebugText;
        EXPECT_NE(gDebugText.find("refused"), std::string::npos) << gDebugText;
    }
}

// With the ground at -1 the distance from the anchor is 2. The reach is 2.5, so the spring is
// compressed by 0.5 and pushes with 100 * 0.5 = 50. With the ground at -10 the distance is 11, out
// of reach, and there is no force.
TEST_F(PropSprings, TheGroundInReachPushesAlongItsNormalAndMovesTheNode)
{
    const char* keys = "springObjects = [\"pad_a\", \"pad_b\", \"no_node\"]; springLengths = [1]; maxLengths = [3];"
                       "initialGaps = [0.5]; springForces = [100]; springDamping = [10]; horizontalDamping = [0]";
    struct CASE {
        float groundY;
        bool force;
    } cases[] = {{-1.0f, true}, {-10.0f, false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.groundY);
        m_world.groundY = c.groundY;
        gDebugText.clear();
        propSPRINGS* springs = Hover(keys);
        ASSERT_NE(springs, nullptr);
        // The name without a node is skipped.
        ASSERT_EQ(springs->CountSprings(), 2);
        // The line printed when the hover starts counts the springs that found ground, so it tells
        // the two rows apart before any force is computed.
        EXPECT_NE(gDebugText.find(c.force ? "hover: 2 springs on the ground" : "hover: 0 springs on the ground"),
                  std::string::npos)
            << gDebugText;
        sprSPRING* spring = springs->GetSpring(0);
        EXPECT_EQ(spring->GetBody(), m_body);
        // Building the springs marks the body that carries them. OnBulletHit later depends on the
        // first of these flags.
        EXPECT_NE(m_body->GetFlags() & physBODY_CARRIES_SPRINGS, 0u);
        EXPECT_NE(m_body->GetFlags() & physBODY_HIT_BREAKABLE, 0u);
        // The anchor 1 above the node's origin; the ground 1 - groundY below.
        const float distance = 1.0f - c.groundY;
        // The maximum length 3 less the initial gap 0.5. The rest offset below is measured from
        // the full 3 instead.
        EXPECT_NEAR(spring->GetReach(), 2.5f, 1e-6f);
        EXPECT_NEAR(spring->GetRestOffset(), 3.0f - distance, 1e-5f);
        m3dV force{0, 0, 0}, point{0, 0, 0};
        // The return value says whether the spring pushes at all. The call also moves the node,
        // which is why the local matrix is read after it.
        const bool pushed = spring->ComputeForce(physBODY_VELOCITY_QUERY(m_body), 0.1f, force, point);
        EXPECT_EQ(pushed, c.force);
        const float compression = c.force ? 2.5f - distance : 0.0f;
        if (c.force) {
            EXPECT_NEAR(force.y, 100.0f * compression, 1e-3f);
            EXPECT_NEAR(force.x, 0.0f, 1e-5f);
            EXPECT_NEAR(point.y, 1.0f, 1e-5f);
        }
        ASSERT_NE(m_root->localMatrix, nullptr);
        // For the ground at -1 this is 0.5 - 1 = -0.5: the node sits half a unit below its rest
        // pose.
        EXPECT_NEAR(m_root->localMatrix->m[3][1], compression - spring->GetRestOffset(), 1e-4f);
        // Moving down at 1 m/s: the damping adds to the force.
        if (c.force) {
            PlaceBody(m3dV{0, 0, 0}, m3dV{0, -1, 0});
            ASSERT_TRUE(spring->ComputeForce(physBODY_VELOCITY_QUERY(m_body), 0.1f, force, point));
            // The damping of 10 times the speed of 1 comes on top of the spring's 50, which makes
            // 60.
            EXPECT_NEAR(force.y, 100.0f * compression + 10.0f, 1e-3f);
        }
        // Each row builds a new hover, so the old one is removed before the ground is moved.
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
    }
}

TEST_F(PropSprings, AWeakerHitKeepsThePushAndNoSensitivityPushesNothing)
{
    m_world.groundY = -1.5f;
    const std::string keys = "springObjects = [\"pad_a\"]; springLengths = [1]; maxLengths = [3];"
                             "springForces = [100]; springDamping = [10]; bulletTime = 0.5";
    propSPRINGS* springs = Hover(keys + "; bulletSensitivity = 2");
    ASSERT_NE(springs, nullptr);
    // No node, or a node of no body carrying springs: not taken.
    EXPECT_FALSE(springs->OnBulletHit(nullptr, m3dV{0, 0, 0}, m3dV{5, 0, 0}));
    // Hover has set this flag while building the springs. It is cleared only to show that the hit
    // is then refused, and set again because the hits below need it.
    m_body->ClearFlagBits(physBODY_CARRIES_SPRINGS);
    EXPECT_FALSE(springs->OnBulletHit(m_root, m3dV{0, 0, 0}, m3dV{5, 0, 0}));
    m_body->SetFlagBits(physBODY_CARRIES_SPRINGS);

    EXPECT_TRUE(springs->OnBulletHit(m_root, m3dV{0.5f, 0.5f, 0}, m3dV{5, 0, 0}));
    ASSERT_NE(springs->GetPush(), nullptr);
    // The force is the hit times the sensitivity: 5 * 2 = 10.
    EXPECT_NEAR(springs->GetPush()->GetForce().x, 10.0f, 1e-6f);
    sprBULLET_PUSH* first = springs->GetPush();
    // Weaker (and below 1e-6): the push stays.
    EXPECT_TRUE(springs->OnBulletHit(m_root, m3dV{0, 0, 0}, m3dV{3, 0, 0}));
    // The hit of 3 would give 6, less than the 10 in place. It is still reported as taken, but the
    // very same push object must remain.
    EXPECT_EQ(springs->GetPush(), first);
    // Stronger: replaced.
    EXPECT_TRUE(springs->OnBulletHit(m_root, m3dV{0, 0, 0}, m3dV{0, 0, 20}));
    ASSERT_NE(springs->GetPush(), nullptr);
    // 20 * 2 = 40 is stronger than 10, so the new push takes over with its own direction along z
    // instead of being added to the old one.
    EXPECT_NEAR(springs->GetPush()->GetForce().z, 40.0f, 1e-5f);
    // The push's force fades with its time.
    m3dV force, point;
    ASSERT_TRUE(springs->GetPush()->ComputeForce(physBODY_VELOCITY_QUERY(m_body), 0.1f, force, point));
    // The 40 is scaled by the 0.5 of time left when the call begins, which gives 20. The step of
    // 0.1 is then taken off, leaving 0.4.
    EXPECT_NEAR(force.z, 20.0f, 1e-4f);
    EXPECT_NEAR(springs->GetPush()->GetRemainingTime(), 0.4f, 1e-6f);
    // Stepped past its time, the push ends (it would pull back after).
    springs->StepForces(0.3f);
    // After 0.3 of the remaining 0.4 there is still 0.1 left, so the push lives on. The next 0.3
    // goes past zero and removes it.
    EXPECT_NE(springs->GetPush(), nullptr);
    springs->StepForces(0.3f);
    EXPECT_EQ(springs->GetPush(), nullptr);

    // These keys have no bulletSensitivity, which then counts as 0. The hit is still taken and a
    // push object is made; only its force is zero.
    propSPRINGS* numb = Hover(keys);
    ASSERT_NE(numb, nullptr);
    EXPECT_TRUE(numb->OnBulletHit(m_root, m3dV{0, 0, 0}, m3dV{5, 0, 0}));
    ASSERT_NE(numb->GetPush(), nullptr);
    ASSERT_TRUE(numb->GetPush()->ComputeForce(physBODY_VELOCITY_QUERY(m_body), 0.1f, force, point));
    EXPECT_EQ(force.Length(), 0.0f);
}

TEST_F(PropSprings, TheScriptSwitchesTheFirstSpringOfAName)
{
    m_world.groundY = -1.5f;
    // Both springs name "pad_a" and both cubes carry that name, so a switch by name has two
    // candidates and must pick the spring at index 0.
    propSPRINGS* springs =
        Hover("springObjects = [\"pad_a\", \"pad_a\"]; springLengths = [1]; maxLengths = [3]; springForces = [100];"
              "springDamping = [10]",
              "pad_a");
    ASSERT_NE(springs, nullptr);
    ASSERT_EQ(springs->CountSprings(), 2);
    springs->SetSpringEnabled("pad_a", false);
    EXPECT_FALSE(springs->GetSpring(0)->IsEnabled());
    EXPECT_TRUE(springs->GetSpring(1)->IsEnabled());
    // Disabled: the node back in its rest pose.
    EXPECT_NEAR(m_root->localMatrix ? m_root->localMatrix->m[3][1] : 0.0f, 0.0f, 1e-6f);
    // The spelling in capitals matches nothing, so the spring stays off: names are compared with
    // regard to case.
    springs->SetSpringEnabled("PAD_A", true);
    EXPECT_FALSE(springs->GetSpring(0)->IsEnabled());
    springs->SetSpringEnabled("pad_a", true);
    EXPECT_TRUE(springs->GetSpring(0)->IsEnabled());
    // A name that no spring has is ignored, and the second spring, never switched in this test, is
    // still on.
    springs->SetSpringEnabled("nothing", false);
    EXPECT_TRUE(springs->GetSpring(1)->IsEnabled());
}

}   // namespace
