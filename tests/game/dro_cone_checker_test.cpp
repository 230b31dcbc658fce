// The cone checker: a player counts when any one corner of its box lies in
// the cone (the boundary inside) and the line from its box's centre to the
// tip is clear of all but its own body and the owner's; two players inside raise two events a frame, in player
// order; nothing while disabled, nothing for a player without an entity.
#include "game/fx/dro_cone_checker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/actor/brand.h"
#include "engine/actor/prop_find.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/online/gs_player_list.h"
#include "engine/physkit/phys_system.h"
#include "engine/ps/ps_loader.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

class DroConeChecker : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(phystest::BuildGrid(*m_scene));
        objSetPhysWorld(&m_world);
        gsGetPlayerList().Clear();
        ASSERT_TRUE(droRegisterConeChecker());
        m_cube = phystest::CubeTemplate(*m_scene, {m3dV{0, 0, 0}});
        // The gun: its cone from the origin along +z, 10 long, 30 degrees.
        Derive("t_gun", "entity",
               "properties {\n cone {\n  type = \"dro_cone_checker\"\n  coneDist = 10\n  coneAngle = 30\n"
               "  nameConeTrk = \"barrel\"\n }\n}\n"
               "#ssl_begin\nvar seen : int\nvar last : object\n"
               "override OnPlrEnterCone\n  seen := seen + 1\n  last := plr\nend\n"
               "#ssl_end\n");
        m_gun = StartEntity("t_gun", "gun");
        ASSERT_NE(m_gun, nullptr);
        objINSTANCE* body = Cube(m3dV{-0.5f, -0.5f, -0.5f});
        // The node carrying the cone sits at the origin, in the cube's middle.
        m3dOBJECT* barrel = m3dOBJECT::Create();
        barrel->SetName("barrel");
        m3dMATR& local = barrel->AllocLocalMatrix();
        local.m[3][0] = local.m[3][1] = local.m[3][2] = 0.5f;
        body->GetRootObject()->AddChild(barrel);
        m_gun->SetInstance(body);
        m_checker =
            dynamic_cast<droCONE_CHECKER*>(propFindByMask(m_gun->GetContainer(), droCONE_CHECKER_DESC::s_classMask));
        ASSERT_NE(m_checker, nullptr);
    }
    void TearDown() override
    {
        gsGetPlayerList().Clear();
        objSetPhysWorld(nullptr);
        EntityTest::TearDown();
    }
    // A shown unit cube with its lower corner at `at`.
    objINSTANCE* Cube(const m3dV& at)
    {
        objINSTANCE* instance = m_scene->CreateInstance(m_cube, nullptr);
        instance->SetPosition(at);
        instance->Show();
        instance->SetGroups(1);
        m_scene->RefreshInstanceGrid();
        return instance;
    }
    // A local player whose unit box has its lower corner at `at`; its
    // instance has no collision of its own (as a character's body is not
    // what blocks a look).
    entENTITY* Player(const char* name, const m3dV& at)
    {
        entENTITY* player = StartEntity("entity", name);
        EXPECT_NE(player, nullptr);
        if (!m_body) {
            m_body = m_scene->AllocTemplate();
            m_body->AdoptRoot(m3dOBJECT::Create());
            m_body->bounds = m3dBOX{m3dV{0, 0, 0}, m3dV{1, 1, 1}};
        }
        objINSTANCE* instance = m_scene->CreateInstance(m_body, nullptr);
        instance->SetPosition(at);
        instance->Show();
        m_scene->RefreshInstanceGrid();
        player->SetInstance(instance);
        gsGetPlayerList().AddEntity(player, player->GetSslObj(), true);
        return player;
    }
    dsDATA Var(const char* name)
    {
        dsDATA value;
        EXPECT_TRUE(m_gun->GetSslObj().GetVarByName(dsSTRID(name), value).IsOk()) << name;
        return value;
    }
    int Seen() { return Var("seen").AsInt(); }
    // The player the last event named.
    sslOBJ_REF Last()
    {
        sslOBJ_REF last;
        sslDataToObjRef(Var("last"), last);
        return last;
    }

    physSYSTEM m_system;
    phystest::TEST_WORLD m_world;
    objTEMPLATE* m_cube = nullptr;
    objTEMPLATE* m_body = nullptr;
    entENTITY* m_gun = nullptr;
    droCONE_CHECKER* m_checker = nullptr;
};

TEST_F(DroConeChecker, TheTipAndAxisAreTheNamedNodes)
{
    m3dV tip;
    m3dV axis;
    ASSERT_TRUE(m_checker->GetCone(tip, axis));
    EXPECT_NEAR((tip - m3dV{0, 0, 0}).Length(), 0.0f, 1e-5f);
    EXPECT_NEAR(axis.z, 1.0f, 1e-5f);
}

// The unit box with its lower corner at `at`, against the cone from the
// origin along +z (10 long, 30 degrees).
TEST_F(DroConeChecker, ACornerInsideAndAClearLineFromTheCentreCount)
{
    const float edge = std::tan(30.0f * 3.14159265f / 180.0f);
    const struct {
        const char* name;
        m3dV at;
        bool wall;   // a wall between the box's centre and the tip
        bool inside;
    } cases[] = {
        {"on the axis", {-0.5f, -0.5f, 4.0f}, false, true},
        {"behind the tip", {-0.5f, -0.5f, -5.0f}, false, false},
        {"too far", {-0.5f, -0.5f, 10.5f}, false, false},
        {"aside, one corner in", {5.0f * edge - 0.2f, -0.5f, 4.5f}, false, true},
        {"aside, wholly out", {5.0f * edge + 0.5f, -0.5f, 4.5f}, false, false},
        // Only the corner (edge * 5, 0, 5) can be in: exactly at 30 degrees.
        {"a corner on the boundary", {5.0f * edge, 0.0f, 4.0f}, false, true},
        {"that corner just outside", {5.0f * edge + 0.05f, 0.0f, 4.0f}, false, false},
        // The nearest corner at exactly coneDist along the axis.
        {"a corner at the reach", {0.0f, 0.0f, 10.0f}, false, true},
        {"just beyond the reach", {0.0f, 0.0f, 10.05f}, false, false},
        {"inside behind a wall", {-0.5f, -0.5f, 4.0f}, true, false},
    };
    m_checker->Enable(true);
    int expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gsGetPlayerList().Clear();
        entENTITY* player = Player(c.name, c.at);
        m_world.hasBox = c.wall;
        m_world.box = m3dBOX{m3dV{-3, -3, 2}, m3dV{3, 3, 2.5f}};
        EXPECT_EQ(m_checker->IsInCone(player->GetInstance()), c.inside);
        m_checker->Update();
        expected += c.inside ? 1 : 0;
        EXPECT_EQ(Seen(), expected);
    }
}

// Whichever corner is found inside, the line starts at the box's centre:
// a wall that hides only the centre hides the player.
TEST_F(DroConeChecker, TheLineOfSightAlwaysStartsAtTheBoxCentre)
{
    m_checker->Enable(true);
    // The box straddles the axis far out; the wall covers the line from
    // its centre but not the corner nearest the tip.
    entENTITY* player = Player("p", m3dV{-0.5f, -0.5f, 6.0f});
    m_world.hasBox = true;
    m_world.box = m3dBOX{m3dV{-0.2f, -0.2f, 6.2f}, m3dV{0.2f, 0.2f, 6.4f}};
    EXPECT_FALSE(m_checker->IsInCone(player->GetInstance()));
    m_world.hasBox = false;
    EXPECT_TRUE(m_checker->IsInCone(player->GetInstance()));
}

// The line starts inside the player's body: its own collision never hides
// it, another's in the way does.
TEST_F(DroConeChecker, ThePlayersOwnBodyDoesNotBlockItsLook)
{
    entENTITY* player = StartEntity("entity", "solid");
    ASSERT_NE(player, nullptr);
    player->SetInstance(Cube(m3dV{-0.5f, -0.5f, 4.0f}));
    EXPECT_TRUE(m_checker->IsInCone(player->GetInstance()));
    Cube(m3dV{-0.5f, -0.5f, 2.0f});
    EXPECT_FALSE(m_checker->IsInCone(player->GetInstance()));
}

TEST_F(DroConeChecker, TwoPlayersInsideRaiseTwoEventsAFrameInPlayerOrder)
{
    entENTITY* first = Player("first", m3dV{-0.5f, -0.5f, 3.0f});
    gsGetPlayerList().AddAbsent();
    entENTITY* second = Player("second", m3dV{-0.5f, -0.5f, -6.0f});
    m_checker->Update();
    EXPECT_EQ(Seen(), 0);   // disabled at creation
    // The script's switch.
    dsDATA on;
    on.AssignBool(true);
    ASSERT_TRUE(m_gun->GetSslObj().CallFuncByName(dsSTRID("Enable"), &on, 1, nullptr).IsOk());
    EXPECT_TRUE(m_checker->IsEnabled());
    m_checker->Update();
    EXPECT_EQ(Seen(), 1);
    EXPECT_TRUE(Last() == first->GetSslObj());
    // Both inside: each frame the first, then the second.
    second->GetInstance()->SetPosition(m3dV{-0.5f, -0.5f, 6.0f});
    m_scene->RefreshInstanceGrid();
    m_checker->Update();
    m_checker->Update();
    EXPECT_EQ(Seen(), 5);
    EXPECT_TRUE(Last() == second->GetSslObj());
    m_checker->Enable(false);
    m_checker->Update();
    EXPECT_EQ(Seen(), 5);
}

}   // namespace
