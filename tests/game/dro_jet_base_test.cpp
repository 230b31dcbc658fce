// The jet marker "butcher_jet_base": its marker part placed where the ray up
// the jet's axis meets a surface, raised along world y and world-oriented
// whatever the jet's turn; kept where it was without a surface; a part name
// the model lacks disables the marker (warned).
#include <gtest/gtest.h>

#include <string>

#include "engine/actor/brand.h"
#include "engine/actor/ia_manager.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "game/fx/dro_fx_registration.h"
#include "game/fx/dro_jet_base.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// A flat surface at y = 3 over x in [-50, 50]: the rays that reach it.
struct JET_SURFACE {
    static inline int calls = 0;
    static bool Cast(const m3dV& origin, const m3dV& direction, float length, cdtFILTER*, m3dV& point)
    {
        ++calls;
        if (!(direction.y > 1e-6f))
            return false;
        const float t = (3.0f - origin.y) / direction.y;
        if (t < 0.0f || t > length)
            return false;
        point = origin + direction * t;
        return point.x >= -50.0f && point.x <= 50.0f;
    }
};

class JetBase : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(droRegisterJet());
        JET_SURFACE::calls = 0;
        droJET_BASE::SetRayTest(&JET_SURFACE::Cast);
    }
    void TearDown() override
    {
        droJET_BASE::SetRayTest(nullptr);
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
        EntityTest::TearDown();
    }
    // A jet of a class with the keys at `at`, its model a root with a part
    // "splash"; turned so its up axis is `up`.
    droJET_BASE* Jet(const std::string& keys, const m3dV& at, const m3dV& up = {0.0f, 1.0f, 0.0f})
    {
        const std::string cls = "t_jet_" + std::to_string(++m_classes);
        Derive(cls.c_str(), droJET_BASE_CLASS, keys);
        entENTITY* entity = Make(cls.c_str(), "jet");
        if (!entity)
            return nullptr;
        m3dOBJECT* root = m3dOBJECT::Create();
        m3dOBJECT* splash = m3dOBJECT::Create();
        splash->SetName("splash");
        root->AddChild(splash);
        entity->GetInstance()->AdoptTree(root);
        // The jet's up axis is its y row.
        m3dMATR placement;
        m3dV side = m3dV::Cross(up, m3dV{0.0f, 0.0f, 1.0f});
        if (!side.Normalize())
            side = m3dV{1.0f, 0.0f, 0.0f};
        const m3dV forward = m3dV::Cross(side, up);
        placement.SetIdentity();
        for (int k = 0; k < 3; ++k) {
            placement.m[0][k] = (&side.x)[k];
            placement.m[1][k] = (&up.x)[k];
            placement.m[2][k] = (&forward.x)[k];
            placement.m[3][k] = (&at.x)[k];
        }
        entity->GetInstance()->SetMatrix(placement);
        if (!iaMANAGER::Get().StartObject(entity, 0)) {
            delete entity;
            return nullptr;
        }
        return dynamic_cast<droJET_BASE*>(entity);
    }
    static m3dMATR MarkerWorld(droJET_BASE& jet)
    {
        m3dMATR world;
        jet.GetMarker()->GetWorldMatrix(jet.GetInstance(), &world);
        return world;
    }

    int m_classes = 0;
};

TEST_F(JetBase, TheMarkerSitsOnTheSurfaceRaisedAlongWorldYWithTheWorldsAxesWhateverTheTurn)
{
    BRAND_ENTRY* entry = iaGetActorBrand()->FindDesc(droJET_BASE_CLASS);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->parent, nullptr);
    EXPECT_STREQ(entry->parent->name.CStr(), "entity");

    // Straight up, and tilted 45 degrees toward +x: the hit moves along the
    // surface, the shift stays on world y.
    const float h = 0.70710678f;
    const struct {
        m3dV up;
        m3dV expected;
    } cases[] = {
        {{0.0f, 1.0f, 0.0f}, {2.0f, 3.5f, 1.0f}},
        {{h, h, 0.0f}, {5.0f, 3.5f, 1.0f}},
    };
    for (const auto& c : cases) {
        droJET_BASE* jet = Jet("objName = \"splash\"\nobjShiftY = 0.5\n", {2.0f, 0.0f, 1.0f}, c.up);
        ASSERT_NE(jet, nullptr);
        ASSERT_NE(jet->GetMarker(), nullptr);
        jet->Update();
        const m3dMATR world = MarkerWorld(*jet);
        EXPECT_NEAR(world.m[3][0], c.expected.x, 1e-4f) << c.up.x;
        EXPECT_NEAR(world.m[3][1], c.expected.y, 1e-4f) << c.up.x;
        EXPECT_NEAR(world.m[3][2], c.expected.z, 1e-4f) << c.up.x;
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(world.m[r][k], r == k ? 1.0f : 0.0f, 1e-4f) << c.up.x << " " << r << k;
    }
}

TEST_F(JetBase, WithoutASurfaceTheMarkerKeepsItsLastPlace)
{
    droJET_BASE* jet = Jet("objName = \"splash\"\nobjShiftY = 0.25\n", {0.0f, 0.0f, 0.0f});
    ASSERT_NE(jet, nullptr);
    jet->Update();
    EXPECT_NEAR(MarkerWorld(*jet).m[3][1], 3.25f, 1e-4f);
    // Moved past the surface's edge: the ray meets nothing.
    m3dMATR moved;
    moved.SetTranslation(80.0f, 0.0f, 0.0f);
    jet->GetInstance()->SetMatrix(moved);
    jet->Update();
    const m3dMATR world = MarkerWorld(*jet);
    EXPECT_NEAR(world.m[3][0], 0.0f, 1e-4f);
    EXPECT_NEAR(world.m[3][1], 3.25f, 1e-4f);
    // Below the surface by more than 10 m: out of reach.
    moved.SetTranslation(1.0f, -20.0f, 0.0f);
    jet->GetInstance()->SetMatrix(moved);
    jet->Update();
    EXPECT_NEAR(MarkerWorld(*jet).m[3][0], 0.0f, 1e-4f);
}

TEST_F(JetBase, APartNameTheModelLacksDisablesTheMarkerAndIsWarned)
{
    testing::internal::CaptureStderr();
    droJET_BASE* jet = Jet("objName = \"no_such_part\"\n", {0.0f, 0.0f, 0.0f});
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_NE(jet, nullptr);
    EXPECT_EQ(jet->GetMarker(), nullptr);
    EXPECT_NE(said.find("no_such_part"), std::string::npos) << said;
    jet->Update();
    jet->Update();
    EXPECT_EQ(JET_SURFACE::calls, 0);   // nothing is cast for it

    testing::internal::CaptureStderr();
    droJET_BASE* bad = Jet("objName = \"splash\"\nobjShiftY = nan\n", {0.0f, 0.0f, 0.0f});
    testing::internal::GetCapturedStderr();
    ASSERT_NE(bad, nullptr);
    bad->Update();
    EXPECT_NEAR(MarkerWorld(*bad).m[3][1], 3.0f, 1e-4f);
}

}   // namespace
