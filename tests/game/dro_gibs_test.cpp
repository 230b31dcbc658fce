// The game's gibs keep the body's gravity: a cut's end effect starts with
// "START_ZEROG" on a weightless body and "START_NORMAL" under gravity, and
// with no flag on a body without a gravity property; a gib takes the
// body's gravity once the physics pass runs, and a gib or body gone by
// then is left alone.
#include "game/fx/dro_gibs.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_find.h"
#include "engine/level/lvl_template_library.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_thread.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/dro_phys_system.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/game/gravity_test_support.h"

namespace {

// Bodies here throw gibs through their "dro_gibs" property, and the handover of gravity is watched
// in two stages: SpawnFrom makes the gib, RunPass later copies the body's gravity to it. Tests set
// the gib's gravity to 9.81 by hand between the two, so that a handover from a weightless body, or
// its absence, can be told from the value left behind.
class DroGibs : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        gravity_test::StartGravityLevel(m_physics);
        // A fatal assertion inside a helper returns only from that helper, so SetUp has to ask for
        // it before building on the gravity level.
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(entRegisterCreation());
        ASSERT_TRUE(droRegisterGibs());
        objTEMPLATE* model = m_scene->AllocTemplate();
        model->SetName("t_gib_tpl");
        // The entity classes below name their model by this string, so the template must be in the
        // library before any of them is made.
        lvlTEMPLATE_LIBRARY::Get().Add("t_gib_tpl", "", psSECTION(), model);
        Derive("t_gib", "entity", "nameTpl = \"t_gib_tpl\"\n");
        // This class differs from "t_gib" only in its gravity property, which lets a test choose
        // whether the gib can receive gravity at all.
        Derive("t_gib_grav", "entity", "nameTpl = \"t_gib_tpl\"\nproperties { gravity {} }\n");
        Derive("t_cut", "entity", "nameTpl = \"t_gib_tpl\"\n");
    }
    void TearDown() override
    {
        // Entities go first, then what they were built on: the templates, the gravity manager and
        // its domains, the base fixture, and last the physics world and its kit.
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
        lvlTEMPLATE_LIBRARY::Get().Clear();
        droReleaseGravity();
        droReleaseGravityDomains();
        EntityTest::TearDown();
        m_physics.DestroyWorld();
        m_physics.ShutdownKit();
    }
    // A started body whose "dro_gibs" throws one gib of the class from its
    // object "arm".
    entENTITY* Body(const char* gibClass)
    {
        // A test may build two bodies, and the counter gives each its own class name, "t_body_0"
        // and then "t_body_1".
        const std::string cls = "t_body_" + std::to_string(m_classes++);
        Derive(cls.c_str(), "entity",
               std::string("properties {\n pieces {\n type = \"dro_gibs\"\n gibbing = [{ className = \"") + gibClass +
                   "\"; object = \"arm\" }]\n }\n}\n");
        // Make leaves the entity unstarted, so its object tree can be put in place before
        // StartObject runs.
        entENTITY* body = Make(cls.c_str(), "body");
        if (!body)
            return nullptr;
        m3dOBJECT* root = m3dOBJECT::Create();
        m3dOBJECT* arm = m3dOBJECT::Create();
        arm->SetName("arm");
        root->AddChild(arm);
        // Numbering follows AddChild so that it covers "arm" too, and the object table is built
        // from the finished tree. The gib entry refers to the object by that name.
        m3dOBJECT::Renumber(root, 0);
        body->GetInstance()->AdoptTree(root);
        body->GetInstance()->BuildObjectTable(false);
        // A body that fails to start is deleted here and the caller gets null, which Gibs and
        // SpawnFrom pass on as null.
        if (!iaMANAGER::Get().StartObject(body, 0)) {
            delete body;
            return nullptr;
        }
        return body;
    }
    static droGIBS* Gibs(entENTITY* body)
    {
        return body ? dynamic_cast<droGIBS*>(propFindGibs(body->GetContainer())) : nullptr;
    }
    entENTITY* SpawnFrom(entENTITY* body)
    {
        droGIBS* gibs = Gibs(body);
        // Body writes exactly one entry into the gibbing list, so index 0 is the gib of the class
        // it was given.
        return gibs ? gibs->SpawnGib(gibs->GibsDesc()->gibbing[0], dmgSIMPLE_DAMAGE()) : nullptr;
    }
    static void Remove(entENTITY* entity)
    {
        // Purge follows at once, so the entity is gone before the next RunPass and not merely
        // marked. The caller must not use the pointer afterwards.
        iaMANAGER::Get().RemoveObject(entity, nullptr);
        iaMANAGER::Get().Purge();
    }
    // The physics system's pass after its step.
    void RunPass() { m_physics.GetOperations().PostStepPass(); }

    // RunPass calls this system's post-step work directly, without a step, so a change of gravity
    // seen after it comes from the pass and not from simulation.
    droPHYS_SYSTEM m_physics;
    int m_classes = 0;
};

TEST_F(DroGibs, TheCutEffectStartsByTheBodysGravity)
{
    entENTITY* body = Body("t_gib");
    droGIBS* gibs = Gibs(body);
    ASSERT_NE(gibs, nullptr);
    entENTITY* plain = StartEntity("t_cut", "cut_plain");
    gibs->OnEndEffectCreated(plain);
    EXPECT_FALSE(plain->IsNamedFlagSet(dsSTRID(droGIBS_START_ZEROG))) << "no gravity property";
    EXPECT_FALSE(plain->IsNamedFlagSet(dsSTRID(droGIBS_START_NORMAL)));
    // A null effect has to be accepted; the check is that the call returns.
    gibs->OnEndEffectCreated(nullptr);

    // A body with a gravity property from the start (its lookup is cached).
    entENTITY* floating = Body("t_gib");
    propGRAVITY* gravity = gravity_test::AddGravity(floating, {0.0f});
    ASSERT_NE(gravity, nullptr);
    gibs = Gibs(floating);
    ASSERT_NE(gibs, nullptr);
    entENTITY* weightless = StartEntity("t_cut", "cut_zerog");
    gibs->OnEndEffectCreated(weightless);
    EXPECT_TRUE(weightless->IsNamedFlagSet(dsSTRID(droGIBS_START_ZEROG)));
    EXPECT_FALSE(weightless->IsNamedFlagSet(dsSTRID(droGIBS_START_NORMAL)));

    // The same body now gets a pull. The property lookup may be cached, but the gravity itself is
    // read at each call, so the next effect gets the other flag.
    gravity->GetBodies()[0].body->SetGravity({0.0f, -9.81f, 0.0f});
    // A fresh effect entity is used because the weightless one already carries its flag.
    entENTITY* normal = StartEntity("t_cut", "cut_normal");
    gibs->OnEndEffectCreated(normal);
    EXPECT_TRUE(normal->IsNamedFlagSet(dsSTRID(droGIBS_START_NORMAL)));
    EXPECT_FALSE(normal->IsNamedFlagSet(dsSTRID(droGIBS_START_ZEROG)));
}

TEST_F(DroGibs, AGibTakesTheBodysGravityAfterThePhysicsStep)
{
    entENTITY* body = Body("t_gib_grav");
    ASSERT_NE(body, nullptr);
    ASSERT_NE(gravity_test::AddGravity(body, {0.0f}), nullptr);
    entENTITY* gib = SpawnFrom(body);
    ASSERT_NE(gib, nullptr);
    propGRAVITY* gibGravity = droFindGravityProperty(gib);
    ASSERT_NE(gibGravity, nullptr);
    // The gib is made heavy by hand while its body is weightless. It still being heavy on the next
    // line shows that spawning alone hands nothing over.
    gibGravity->GetBody0()->SetGravity({0.0f, -9.81f, 0.0f});
    EXPECT_FALSE(gibGravity->GetBody0()->IsWeightless()) << "not before the pass";
    RunPass();
    EXPECT_TRUE(gibGravity->GetBody0()->IsWeightless());
}

TEST_F(DroGibs, WithoutGravityPropertiesNothingIsHandedOver)
{
    // A gib without one is made all the same.
    entENTITY* body = Body("t_gib");
    ASSERT_NE(gravity_test::AddGravity(body, {0.0f}), nullptr);
    EXPECT_NE(SpawnFrom(body), nullptr);
    // The gib has nowhere to store a gravity, so the pass only has to get through without one.
    RunPass();

    // A body without one leaves the gib's gravity as it was.
    entENTITY* bare = Body("t_gib_grav");
    entENTITY* gib = SpawnFrom(bare);
    ASSERT_NE(gib, nullptr);
    propGRAVITY* gibGravity = droFindGravityProperty(gib);
    ASSERT_NE(gibGravity, nullptr);
    gibGravity->GetBody0()->SetGravity({0.0f, -9.81f, 0.0f});
    RunPass();
    // The gib keeps the 9.81 set above: a body without the property is not treated as weightless,
    // which would have given 0.
    EXPECT_NEAR(gibGravity->GetBody0()->GetGravityMagnitude(), 9.81f, 1e-4f);
}

TEST_F(DroGibs, AGibOrBodyGoneBeforeThePassIsLeftAlone)
{
    entENTITY* body = Body("t_gib_grav");
    ASSERT_NE(gravity_test::AddGravity(body, {0.0f}), nullptr);
    entENTITY* gone = SpawnFrom(body);
    ASSERT_NE(gone, nullptr);
    // The gib goes between the spawn and the pass, when its handover is still due. The pass must
    // notice that the receiver no longer exists.
    Remove(gone);
    RunPass();

    entENTITY* second = Body("t_gib_grav");
    ASSERT_NE(gravity_test::AddGravity(second, {0.0f}), nullptr);
    entENTITY* kept = SpawnFrom(second);
    ASSERT_NE(kept, nullptr);
    propGRAVITY* keptGravity = droFindGravityProperty(kept);
    keptGravity->GetBody0()->SetGravity({0.0f, -9.81f, 0.0f});
    // Here the giver goes instead. It was weightless, so a handover that still took place would
    // show as a weightless gib; the gib must stay at 9.81.
    Remove(second);
    RunPass();
    EXPECT_FALSE(keptGravity->GetBody0()->IsWeightless()) << "its body went first";
}

}   // namespace
