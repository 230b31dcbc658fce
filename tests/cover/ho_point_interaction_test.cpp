// The cover system's hideout point as the body's movement object, on low
// walls standing on a floor in a collision world: what an empty point
// answers, the frame, side, height, owner and side test of a point on an
// edge, its placement once the target is ready, the inner corner on the
// facing side only, and occupying it.
#include "engine/cover/ho_point_interaction.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/actor/gs_obj_path.h"
#include "engine/cover/ho_geom_db.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/cover/ho_occupancy.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/cover/cover_mesh_support.h"

namespace {

constexpr float kPointEps = 1e-4f;

// A low wall over [z0, z1] in the plane x = x facing -x.
cover_test::QUAD BackFacingSide(float x, float z0, float z1, float height)
{
    return {{x, 0, z0}, {x, 0, z1}, {x, height, z1}, {x, height, z0}};
}

class PointInteraction : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        m_occupant = StartEntity("entity", "occupant");
        // The collision world's scene stands in for the test's while it lives.
        m_scene = objGetScene();
        m_world = std::make_unique<cover_test::COLLISION_WORLD>();
        m_db = std::make_unique<hoGEOM_DB>();
        m_world->Add({cover_test::GroundQuad(100.0f)}, "");
    }
    void TearDown() override
    {
        hoOCCUPANCY_LIST::Get().Clear();
        m_db.reset();
        m_world.reset();
        objSetScene(m_scene);
        EntityTest::TearDown();
    }
    // The record's edge along the top of the face looking along +z.
    hoEDGE* FrontTop(const std::vector<cover_test::QUAD>& quads)
    {
        m3dOBJECT* object = m_world->Add(quads, "cdt_hideout_geometry\n\n");
        m_db->AddObject(object);
        hoGEOM_REC* record = m_db->RecordOf(object, hoKIND_NORMAL);
        for (hoEDGE* edge : record ? record->edges : dsVECTOR<hoEDGE*>()) {
            m3dMATR frame;
            edge->FrameAt(frame, edge->length * 0.5f, nullptr);
            if (frame.m[1][1] > 0.99f && frame.m[2][2] > 0.99f && (edge->flags & hoEDGE_VALID))
                return edge;
        }
        return nullptr;
    }
    static dsSHARED_PTR<hoMOVER> Point(hoEDGE* edge, float distance)
    {
        auto* hideout = new hoEDGE_HIDEOUT(hoPARAMS(), hoKIND_NORMAL);
        hideout->position.Set(edge, distance);
        hideout->UpdatePlacement();
        return dsSHARED_PTR<hoMOVER>(new hoMOVER(hideout));
    }

    entENTITY* m_occupant = nullptr;
    objSCENE* m_scene = nullptr;
    std::unique_ptr<cover_test::COLLISION_WORLD> m_world;
    std::unique_ptr<hoGEOM_DB> m_db;
};

TEST_F(PointInteraction, AnEmptyPointAnswersNoCover)
{
    hoPOINT_INTERACTION none{dsSHARED_PTR<hoMOVER>()};
    m3dMATR frame;
    m3dV point, direction, axis;
    gsOBJ_PATH place;
    EXPECT_FALSE(none.IsValid());
    EXPECT_FALSE(none.GetMatrix(frame));
    EXPECT_FALSE(none.QueryFrame(point, direction, axis));
    EXPECT_FALSE(none.QueryPlacement(place));
    EXPECT_FALSE(none.GetPlaceRef(place));
    EXPECT_FALSE(none.CanContinue());
    EXPECT_FALSE(none.TestSide({1.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(none.IsHigh());
    EXPECT_FALSE(none.IsLowPoint());
    EXPECT_FALSE(none.IsInnerCorner());
    EXPECT_EQ(none.GetOwner(), nullptr);
    none.Occupy(nullptr, 0.0f);
    EXPECT_EQ(hoOCCUPANCY_LIST::Get().Count(), 0);
}

TEST_F(PointInteraction, APointOnAnEdgeAnswersFromItsTarget)
{
    hoEDGE* edge = FrontTop({cover_test::WallQuad(0.0f, 4.0f, 0.5f)});
    ASSERT_NE(edge, nullptr);
    dsSHARED_PTR<hoMOVER> mover = Point(edge, 2.0f);
    hoPOINT_INTERACTION point(mover);
    ASSERT_TRUE(point.IsValid());
    EXPECT_TRUE(point.CanContinue());
    EXPECT_TRUE(point.IsEdgePoint());
    m3dV at, out, up;
    ASSERT_TRUE(point.QueryFrame(at, out, up));
    EXPECT_NEAR(at.x, 2.0f, kPointEps);
    EXPECT_NEAR(at.y, 0.5f, kPointEps);
    EXPECT_NEAR(out.z, 1.0f, kPointEps);
    EXPECT_NEAR(up.y, 1.0f, kPointEps);
    EXPECT_FALSE(point.IsHigh());
    EXPECT_TRUE(point.IsLowPoint());
    EXPECT_EQ(point.GetOwner(), nullptr);   // the level's static cover
    EXPECT_EQ(point.GetCoverObject(), nullptr);
    EXPECT_EQ(point.GetSide(), 1);
    mover->SetFacing(true);
    EXPECT_EQ(point.GetSide(), 2);
    // Room along the edge from its middle, none beyond its open ends.
    EXPECT_TRUE(point.TestSide({1.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(point.TestSide({-1.0f, 0.0f, 0.0f}));
    hoPOINT_INTERACTION atEnd(Point(edge, edge->usableEnd));
    const m3dV towardsEnd = edge->Direction() * -1.0f;   // distance grows from end 1 to end 0
    EXPECT_FALSE(atEnd.TestSide(towardsEnd));
    // A placement only once the target is ready.
    gsOBJ_PATH place;
    EXPECT_FALSE(point.QueryPlacement(place));
    mover->carriedTime = 2.0f;
    EXPECT_TRUE(point.QueryPlacement(place));
    m3dMATR matrix;
    EXPECT_TRUE(point.GetPlaceRef(place));
    EXPECT_TRUE(point.GetMatrix(matrix));
    EXPECT_NEAR(matrix.m[3][0], 2.0f, kPointEps);

    entENTITY* character = m_occupant;
    ASSERT_NE(character, nullptr);
    point.Occupy(character, 3.0f);
    ASSERT_EQ(hoOCCUPANCY_LIST::Get().Count(), 1);
    EXPECT_EQ(hoOCCUPANCY_LIST::Get()[0].target, mover.Get());
    EXPECT_EQ(hoOCCUPANCY_LIST::Get()[0].entity.Get(), character);
    EXPECT_NEAR(hoOCCUPANCY_LIST::Get()[0].place.GetDistance(), 2.0f, kPointEps);
}

TEST_F(PointInteraction, TheInnerCornerCountsOnTheFacingSideOnly)
{
    struct CASE {
        const char* what;
        std::vector<cover_test::QUAD> quads;
        bool right;
        bool inner;
    };
    const CASE cases[] = {
        {"inner corner ahead", {cover_test::WallQuad(20, 22, 0.5f), BackFacingSide(22, 0, 2, 0.5f)}, true, true},
        {"inner corner behind", {cover_test::WallQuad(30, 32, 0.5f), BackFacingSide(32, 0, 2, 0.5f)}, false, false},
        {"straight wall", {cover_test::WallQuad(40, 42, 0.5f), cover_test::WallQuad(42, 44, 0.5f)}, true, false},
    };
    for (const CASE& c : cases) {
        hoEDGE* edge = FrontTop(c.quads);
        ASSERT_NE(edge, nullptr) << c.what;
        dsSHARED_PTR<hoMOVER> mover = Point(edge, edge->length * 0.5f);
        mover->SetFacing(c.right);
        const hoPOINT_INTERACTION point(mover);
        // The end on the right is the end side (towards +x here).
        m3dV a, b;
        edge->Endpoints(a, b);
        if (std::string(c.what) != "straight wall") {
            EXPECT_GT((edge->EndAt(true) == 0 ? a : b).x, (edge->EndAt(true) == 0 ? b : a).x) << c.what;
        }
        EXPECT_EQ(point.IsInnerCorner(), c.inner) << c.what;
    }
}

}   // namespace
