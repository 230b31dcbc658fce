// The wall state's wall search on static walls through the running hideout
// system: the wall along the camera's line, and the wall on an object that
// blocks the way to it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/prop_container.h"
#include "engine/colgeom/cdt_flags.h"
#include "engine/cover/ho_edge_hideout.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "game/cover/dro_hideout_sys.h"
#include "game/cover/dro_ho_geom_db.h"
#include "game/cover/dro_ho_wln_search.h"
#include "game/gravity/dro_phys_category.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "game/gravlink/gvl_conductor.h"
#include "game/gravlink/wpn_gravlink.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/cover/cover_mesh_support.h"

namespace {

m3dV ZeroGravity(const m3dV&) { return {0.0f, 0.0f, 0.0f}; }

class GvlWallTarget : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(propRegisterFsm());
        ASSERT_TRUE(wpnRegisterGravlink());
        ASSERT_TRUE(droRegisterGravityProperty());
        m_category = dsREF_PTR<droPHYS_CATEGORY>(new droPHYS_CATEGORY());
        m_category->manipulatorGrabMaxDist = 40.0f;
        propGRAVITY_DESC reach;
        reach.SetCategory(m_category.Get());
        reach.ReadParams(psSECTION(), "test");
        droSetCoverGravitySource(&ZeroGravity);
        m_world = std::make_unique<cover_test::COLLISION_WORLD>();
        ASSERT_TRUE(droStartHideoutSys());
        m_player = Make("entity", "player");
        ASSERT_NE(m_player, nullptr);
        m_weapon = new wpnGRAVLINK();
        m_weapon->SetDesc(dynamic_cast<propDESC*>(propGetBrand()->FindDesc("gravlink")->prototype.Get()));
        m_weapon->Attach(m_player, propCREATE_CONTEXT{});
        m_player->GetContainer()->AppendPlain(m_weapon);
        m_weapon->SetHolder(m_player);
        // The player stands below and behind the camera.
        m_player->GetInstance()->SetPosition(m3dV{0.0f, 1.0f, 7.0f});
        m_context.SetValue(gCtrlKeyEntUsable, m_player);
        m_context.SetValue(gCtrlKeyCamera, &m_camera);
        m_state = std::make_unique<gvlTARGET_WLN_STATE>();
        m_state->InitFromDesc(&m_desc, &gvlGetConductorRegistry());
        fsmCONDUCTOR_CONTEXT record{&m_context};
        m_state->BindContext(&record);
        m_state->Enter();
    }
    void TearDown() override
    {
        m_state.reset();
        delete m_player;
        droReleaseCoverSystem();
        m_world.reset();
        droSetCoverGravitySource(nullptr);
        EntityTest::TearDown();
    }
    // A static object that stops a player's movement (what the check ray
    // meets), with wall geometry or none; its wall record.
    const hoGEOM_REC* Add(const std::vector<cover_test::QUAD>& quads, bool walls = true)
    {
        m3dOBJECT* object = m_world->Add(quads, walls ? cover_test::GeometryText("zero_g") : "");
        object->flags64[0] |= cdtTYPE_PLR_MOVE;
        if (!walls)
            return nullptr;
        droGetHideoutGeometry()->AddObject(object);
        return droGetHideoutGeometry()->RecordOf(object, hoKIND_WLN);
    }
    // The camera at the point looking along -z, up +y.
    static m3dMATR Camera(const m3dV& at)
    {
        m3dMATR camera;
        camera.SetIdentity();
        camera.m[2][2] = -1.0f;
        camera.m[0][0] = -1.0f;
        camera.m[3][0] = at.x;
        camera.m[3][1] = at.y;
        camera.m[3][2] = at.z;
        return camera;
    }
    const hoGEOM_REC* TargetRecord() const
    {
        const hoEDGE_HIDEOUT* target = m_state->GetWallTarget();
        const hoEDGE* edge = target ? target->position.GetEdge() : nullptr;
        return edge ? edge->Owner() : nullptr;
    }

    dsREF_PTR<droPHYS_CATEGORY> m_category;
    std::unique_ptr<cover_test::COLLISION_WORLD> m_world;
    entENTITY* m_player = nullptr;
    wpnGRAVLINK* m_weapon = nullptr;
    ctrlCONTEXT m_context;
    m3dCAMERA m_camera;
    gvlTARGET_STATE_DESC m_desc;
    std::unique_ptr<gvlTARGET_WLN_STATE> m_state;
};

// A wall ahead in the plane z = 0 (its entry point on its top edge, 4 up)
// and the camera 6 in front of it, 2 up: the ray to the entry point passes
// 3 up at z = 3, above the camera's own line.
const cover_test::QUAD kWall = cover_test::WallQuad(-4, 4, 4, 0.0f);
const m3dV kEye{0.0f, 2.0f, 6.0f};
// A panel facing the camera at z = 3 from the height low to high; the ray
// to the wall's entry point meets it at about 3 up.
std::vector<cover_test::QUAD> Panel(float low, float high)
{
    return {{{-4.0f, low, 3.0f}, {4.0f, low, 3.0f}, {4.0f, high, 3.0f}, {-4.0f, high, 3.0f}}};
}

TEST_F(GvlWallTarget, AnObjectBlockingTheWayToTheWallIsSearchedAgainAsTheWall)
{
    const hoGEOM_REC* wall = Add({kWall});
    ASSERT_NE(wall, nullptr);
    m_state->IssueQuery(Camera(kEye));
    EXPECT_EQ(TargetRecord(), wall);
    // A panel with wall geometry on the way to the entry point (not on the
    // camera's line, so the first search still finds the wall): its own
    // wall is the target.
    const hoGEOM_REC* panel = Add(Panel(2.3f, 3.3f));
    ASSERT_NE(panel, nullptr);
    m_state->IssueQuery(Camera(kEye));
    EXPECT_EQ(TargetRecord(), panel);
}

TEST_F(GvlWallTarget, ABlockingObjectWithoutWallsLeavesNoTarget)
{
    // The search falls back on the blocked wall, which is not taken.
    ASSERT_NE(Add({kWall}), nullptr);
    Add(Panel(2.3f, 3.3f), false);
    m_state->IssueQuery(Camera(kEye));
    EXPECT_EQ(m_state->GetWallTarget(), nullptr);
}

TEST_F(GvlWallTarget, ABlockingObjectsWallOutsideTheConeLeavesNoTarget)
{
    // The panel's wall is found, its entry point (6 up, 3 ahead) 45 degrees
    // off the camera's forward axis.
    ASSERT_NE(Add({kWall}), nullptr);
    ASSERT_NE(Add(Panel(2.4f, 6.0f)), nullptr);
    m_state->IssueQuery(Camera(kEye));
    EXPECT_EQ(m_state->GetWallTarget(), nullptr);
}

}   // namespace
