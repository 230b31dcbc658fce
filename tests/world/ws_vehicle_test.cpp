// The vehicle: its class keys, the controller stepping while it moves, for
// the settle time after and then in turn, the wheels switch, the route's
// animation on a real animation set, and routes that name nothing.
#include "engine/world/ws_vehicle.h"

#include <gtest/gtest.h>

#include "engine/actor/ia_manager.h"
#include "engine/anim/anm_layer_commands.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_template.h"
#include "engine/world/ws_shared_registrations.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/anim/anm_set_fixture.h"

namespace {

constexpr float kFrame = 0.25f;

class WsVehicle : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(wsRegisterVehicle());
        Derive("cart", "ws_vehicle",
               "ws_vehicle {\n"
               "  shootRayY = -2\n"
               "  dynCdtBoxObj = \"no_such_box\"\n"
               "  controls = [\n"
               "    { ctrlObjName = \"wheel_fl\"; ctrlType = \"ROTATION\"; transType = \"ROT_X\";\n"
               "      wrapType = \"CYCLE\"; valueEnd = 360; radius = 0.5 },\n"
               "    { ctrlObjName = \"wheel_fr\"; ctrlType = \"ROTATION\"; transType = \"ROT_X\";\n"
               "      wrapType = \"CYCLE\"; valueEnd = 360; radius = 0.5 },\n"
               "    { ctrlObjName = \"steer\"; ctrlType = \"DIRECTION\"; refObjName = \"no_such_node\" }\n"
               "  ]\n"
               "}\n");
    }

    // A started cart whose model is a root with the two wheels.
    wsVEHICLE* StartCart()
    {
        objTEMPLATE* model = m_scene->AllocTemplate();
        m3dOBJECT* root = m3dOBJECT::Create();
        root->SetName("cart_root");
        for (const char* name : {"wheel_fl", "wheel_fr"}) {
            m3dOBJECT* wheel = m3dOBJECT::Create();
            wheel->SetName(name);
            root->AddChild(wheel);
        }
        model->AdoptRoot(root);
        auto* cart = dynamic_cast<wsVEHICLE*>(iaCreateActorByClass("cart"));
        EXPECT_NE(cart, nullptr);
        if (!cart)
            return nullptr;
        objINSTANCE* instance = m_scene->CreateInstance(model, nullptr);
        instance->SetName("cart");
        instance->Show();
        cart->SetInstance(instance);
        cart->SetName(dsSTRING("cart"));
        EXPECT_NE(instance->GetRootObject(), nullptr);
        EXPECT_TRUE(iaMANAGER::Get().StartObject(cart, 0));
        return cart;
    }
    static void MoveBy(wsVEHICLE& cart, float dz)
    {
        m3dMATR placement;
        cart.GetInstance()->GetMatrix(placement);
        placement.m[3][2] += dz;
        cart.GetInstance()->SetMatrix(placement);
    }
};

TEST_F(WsVehicle, ReadsItsClassAndBindsTheControllersThatFindTheirNodes)
{
    wsVEHICLE* cart = StartCart();
    ASSERT_NE(cart, nullptr);
    const auto* desc = dynamic_cast<const wsVEHICLE_DESC*>(cart->GetDesc());
    ASSERT_NE(desc, nullptr);
    EXPECT_FLOAT_EQ(desc->shootRay.x, 0.0f);
    EXPECT_FLOAT_EQ(desc->shootRay.y, -2.0f);
    EXPECT_EQ(desc->dynCdtBoxObj, "no_such_box");
    ASSERT_EQ(desc->controls.size(), 3u);
    EXPECT_EQ(desc->controls[1].ctrlObjName, "wheel_fr");
    // The steering record names no reference node: refused, left out.
    EXPECT_EQ(cart->GetCtrlCount(), 2);
    EXPECT_TRUE(cart->IsStopped());
    EXPECT_TRUE(cart->AreWheelsEnabled());
}

// Moving rolls both wheels every update; after it stops they keep stepping
// for 1 s, then one per update in turn.
TEST_F(WsVehicle, StepsEveryControllerUntilSettledThenOneInTurn)
{
    wsVEHICLE* cart = StartCart();
    ASSERT_NE(cart, nullptr);
    MoveBy(*cart, 3.1415927f / 4.0f);
    cart->Step(kFrame);
    EXPECT_FALSE(cart->IsStopped());
    EXPECT_NEAR(cart->GetCtrl(0)->GetValue(), 90.0f, 1e-2f);
    EXPECT_NEAR(cart->GetCtrl(1)->GetValue(), 90.0f, 1e-2f);
    EXPECT_FLOAT_EQ(cart->GetSettleTimer(), wsVEHICLE::SETTLE_TIME);

    // Standing: the settle time runs out over four frames of 0.25 s; while
    // it is positive every controller is stepped and the turn waits.
    for (int frame = 0; frame < 3; ++frame) {
        cart->Step(kFrame);
        EXPECT_TRUE(cart->IsStopped());
        EXPECT_EQ(cart->GetNextCtrl(), 0) << frame;
    }
    // Settled from the fourth: one controller per update, in turn.
    const int32_t expected[] = {1, 2, 1, 2};
    for (const int32_t next : expected) {
        cart->Step(kFrame);
        EXPECT_EQ(cart->GetNextCtrl(), next);
    }
}

// A controller whose value changes while the vehicle stands restarts the
// full stepping; with the wheels disabled nothing is stepped yet the turn
// advances.
TEST_F(WsVehicle, AChangeRestartsTheStepsAndDisabledWheelsStillAdvance)
{
    wsVEHICLE* cart = StartCart();
    ASSERT_NE(cart, nullptr);
    const auto settle = [&] {
        for (int frame = 0; frame < 8; ++frame)
            cart->Step(kFrame);
        ASSERT_LE(cart->GetSettleTimer(), 0.0f);
    };
    // Both wheels pushed along their roll direction under a standing cart:
    // the wheel stepped next rolls, and its change restarts the stepping.
    const auto pushWheels = [&] {
        for (int32_t i = 0; i < cart->GetCtrlCount(); ++i)
            cart->GetCtrl(i)->GetCtrlNode()->AllocLocalMatrix().SetTranslation(0.0f, 0.0f, 0.5f);
    };
    settle();
    pushWheels();
    cart->Step(kFrame);
    EXPECT_TRUE(cart->IsStopped());
    EXPECT_FLOAT_EQ(cart->GetSettleTimer(), wsVEHICLE::SETTLE_TIME);

    settle();
    cart->EnableWheelsCtrl(false);
    pushWheels();
    const float values[] = {cart->GetCtrl(0)->GetValue(), cart->GetCtrl(1)->GetValue()};
    for (int frame = 0; frame < 3; ++frame) {
        const int32_t before = cart->GetNextCtrl();
        cart->Step(kFrame);
        EXPECT_EQ(cart->GetNextCtrl(), (before >= 2 ? 0 : before) + 1);
    }
    EXPECT_FLOAT_EQ(cart->GetCtrl(0)->GetValue(), values[0]);
    EXPECT_FLOAT_EQ(cart->GetCtrl(1)->GetValue(), values[1]);
    EXPECT_LE(cart->GetSettleTimer(), 0.0f);
}

// The route object's animation plays on its own animation set: looped with
// isCycled (play mode 2), else once to its end (1); StopRoute holds it where
// it is and ResumeRoute lets it run on.
TEST_F(WsVehicle, TheRouteAnimationLoopsWhenCycledAndPausesAndResumes)
{
    struct CASE {
        bool isCycled;
        float after;   // the animation's time after 1.25 s of play
    };
    const CASE cases[] = {{true, 0.25f}, {false, 1.0f}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.isCycled ? "cycled" : "once");
        anim_test::ANIM_SET_FIXTURE route({"idle", "drive"}, m_scene);
        route.instance->SetName("route");
        route.instance->Show();
        objBODY_SET& set = route.Build();
        const auto step = [&set](float dt) {
            uint32_t dirty = 0;
            set.Update(dt, 1.0f, 0, dirty);
            return set.GetPartTime(0);
        };
        wsVEHICLE* cart = StartCart();
        ASSERT_NE(cart, nullptr);
        cart->StartRoute("route", "drive", c.isCycled);
        EXPECT_EQ(cart->GetRoute().GetKind(), gsOBJ_PATH::KIND_INSTANCE);
        EXPECT_EQ(set.GetPartKey(0), set.Find("drive"));
        EXPECT_NEAR(step(0.25f), 0.25f, 1e-3f);
        cart->StopRoute();
        EXPECT_NEAR(step(0.25f), 0.25f, 1e-3f);
        cart->ResumeRoute();
        EXPECT_NEAR(step(0.25f), 0.5f, 1e-3f);
        step(0.25f);
        step(0.25f);
        EXPECT_NEAR(step(0.25f), c.after, 1e-3f);
        // An animation the set does not have starts nothing.
        cart->StartRoute("route", "no_such_animation", c.isCycled);
        EXPECT_EQ(set.GetPartKey(0), set.Find("drive"));
        cart->StartRoute("", "", false);   // the route instance goes with this case
    }
}

// A route path that names nothing leaves the vehicle where it is.
TEST_F(WsVehicle, AnUnknownRouteLeavesItInPlace)
{
    wsVEHICLE* cart = StartCart();
    ASSERT_NE(cart, nullptr);
    MoveBy(*cart, 2.0f);
    cart->Step(kFrame);
    cart->StartRoute("no_such_instance", "drive", false);
    EXPECT_EQ(cart->GetRoute().GetKind(), gsOBJ_PATH::KIND_NONE);
    cart->Step(kFrame);
    m3dMATR placement;
    cart->GetInstance()->GetMatrix(placement);
    EXPECT_FLOAT_EQ(placement.m[3][2], 2.0f);
    cart->StopRoute();
    cart->ResumeRoute();
    EXPECT_TRUE(cart->IsStopped());
}

}   // namespace
