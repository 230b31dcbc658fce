// A scene of unit-cube templates with exact collision shapes for the
// instance and scene query tests, and a physics-side world of our own: a
// ground plane and one axis-aligned box. CurrentSceneFixture also makes
// the scene the current one, so that the collision world's front
// (cdtWORLD, engine/col/cdt_world.h) and the code calling it reach it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/colgeom/cdt_mesh.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_ray.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_tpl_shape.h"
#include "engine/physkit/phys_system.h"
#include "engine/ps/ps_loader.h"
#include "tests/support/static_mesh_world.h"

namespace phystest {

// A filter of these flags that accepts every instance and object of the fixture.
inline cdtFILTER AllFilter(uint32_t flags) { return cdtFILTER(flags, ~0u, ~uint64_t(0)); }

// The closed cube [0, 1]^3 offset by `at`: 8 corners, 12 outward faces.
inline void FillCube(m3dOBJECT& object, const m3dV& at)
{
    object.CreateGeometry();
    object.ResizePositions(8);
    for (int32_t i = 0; i < 8; ++i)
        object.SetVertex(i, m3dV{at.x + float(i & 1), at.y + float((i >> 1) & 1), at.z + float((i >> 2) & 1)});
    static const int32_t kFaces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                          {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    object.ResizeFaces(12);
    for (int32_t f = 0; f < 12; ++f)
        for (int32_t k = 0; k < 3; ++k)
            object.SetFaceVertexIndex(f, k, kFaces[f][k]);
    object.ComputeLocalBox(nullptr);
}

// Gives the scene the bounds -100..100 and its instance grids, which the
// scene's queries and collections take their candidates from; instances
// moved or shown are filed at the next RefreshInstanceGrid.
inline bool BuildGrid(objSCENE& scene)
{
    const m3dBOX bounds = {{-100, -100, -100}, {100, 100, 100}};
    scene.SetBounds(&bounds);
    return scene.BuildInstanceGrid();
}

// A template of the scene without geometry that has a collision part (one
// cached collision mesh record): an entity started on an instance of it
// keeps its collision on (objINSTANCE::ApplyPropertyFlags), as a
// character's does.
inline objTEMPLATE* SolidTemplate(objSCENE& scene)
{
    objTEMPLATE* tpl = scene.AllocTemplate();
    tpl->collisionMeshes.Push(new cdtMESH());
    return tpl;
}

// A template of the scene: unit cubes, one node each, the first the root,
// node i at offsets[i]; with its collision shapes (a physics system must
// exist: it installs the shape kit).
inline objTEMPLATE* CubeTemplate(objSCENE& scene, const std::vector<m3dV>& offsets)
{
    objTEMPLATE* tpl = scene.AllocTemplate();
    m3dOBJECT* root = nullptr;
    int16_t index = 0;
    m3dBOX bounds;
    bounds.Reset();
    for (const m3dV& at : offsets) {
        m3dOBJECT* node = m3dOBJECT::Create();
        node->nodeIndex = index++;
        node->flags64[0] = 1;   // seen by AllFilter
        FillCube(*node, at);
        bounds.AddPoint(at);
        bounds.AddPoint(at + m3dV{1, 1, 1});
        if (root)
            root->AddChild(node);
        else
            root = node;
    }
    tpl->AdoptRoot(root);
    tpl->bounds = bounds;
    psLOADER loader;
    tpl->script = loader.ParseText(dsSTRING("ANIM_PROP = { isExactCDT = 1 }\n"), "params", "", "mem");
    tpl->BuildCollisionShapes(true);
    EXPECT_EQ(tpl->shapes.Count(), int32_t(offsets.size()));
    return tpl;
}
inline objTEMPLATE* CubeTemplate(objSCENE& scene, std::initializer_list<m3dV> offsets)
{
    return CubeTemplate(scene, std::vector<m3dV>(offsets));
}

// The physics-side world of the tests: the plane y = groundY (seen from
// both sides) and, when hasBox, the box `box`. It counts its queries and
// keeps the last ray length; several threads may query it at once.
class TEST_WORLD : public physWORLD {
public:
    bool RayTest(const m3dV& from, const m3dV& dir, float length, cdtFILTER*, cdtRESULT& result) override
    {
        ++rays;
        lastRayLength = length;
        float best = length;
        bool hit = false;
        if (std::fabs(dir.y) > 1e-6f) {
            const float t = (groundY - from.y) / dir.y;
            if (t >= 0.0f && t <= best) {
                best = t;
                hit = true;
            }
        }
        float t = 0.0f;
        m3dV p;
        int face = 0;
        if (hasBox && box.IntersectRay(from, dir, best, &p, &t, &face) && t <= best) {
            best = t;
            hit = true;
        }
        if (hit)
            result.Set(nullptr, 0, best, from + dir * best, 0, cdtHIT | cdtKIND_FACE);
        return hit;
    }
    // The plane only: the sphere stops radius above it.
    bool SweepSphere(const m3dV& from, float radius, const m3dV& to, cdtFILTER*, cdtSWEEP_RESULT& result) override
    {
        ++sweeps;
        const float a = from.y - groundY - radius, b = to.y - groundY - radius;
        if (!(a >= 0.0f && b < 0.0f))
            return false;
        const float s = a / (a - b);
        result.centre = from + (to - from) * s;
        result.Set(nullptr, 0, (result.centre - from).Length(), m3dV{result.centre.x, groundY, result.centre.z}, 0,
                   cdtHIT | cdtKIND_FACE);
        return true;
    }
    bool ClosestPoint(const m3dV& centre, float radius, cdtFILTER*, cdtRESULT& result) override
    {
        ++closest;
        const float d = std::fabs(centre.y - groundY);
        if (d > radius)
            return false;
        result.Set(nullptr, 0, d, m3dV{centre.x, groundY, centre.z}, 0, cdtHIT | cdtKIND_FACE);
        return true;
    }
    bool SphereOverlap(const m3dV& centre, float radius, cdtFILTER* filter) override
    {
        cdtRESULT unused;
        return ClosestPoint(centre, radius, filter, unused);
    }

    float groundY = -1000.0f;
    bool hasBox = false;
    m3dBOX box{};
    // Counted from every querying thread.
    std::atomic<int> rays{0}, sweeps{0}, closest{0};
    std::atomic<float> lastRayLength{0.0f};
};

// A scene over -100..100 with its instance grid and the physics system
// (which installs the shape kit); the test world is installed.
class SceneFixture : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(BuildGrid(m_scene));
        objSetPhysWorld(&m_world);
    }
    void TearDown() override { objSetPhysWorld(nullptr); }

    objTEMPLATE* CubeTemplate(std::initializer_list<m3dV> offsets) { return phystest::CubeTemplate(m_scene, offsets); }
    objTEMPLATE* CubeTemplate(const std::vector<m3dV>& offsets) { return phystest::CubeTemplate(m_scene, offsets); }

    // A shown instance of tpl placed at pos, filed in the grid.
    objINSTANCE* Place(objTEMPLATE* tpl, const m3dV& pos)
    {
        objINSTANCE* inst = m_scene.CreateInstance(tpl, nullptr);
        EXPECT_NE(inst, nullptr);
        inst->SetPosition(pos);
        inst->Show();
        inst->SetGroups(1);   // seen by AllFilter
        m_scene.RefreshInstanceGrid();
        return inst;
    }

    physSYSTEM m_system;
    objSCENE m_scene;
    TEST_WORLD m_world;
};

// SceneFixture whose scene is the current one while a test runs.
class CurrentSceneFixture : public SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        objSetScene(&m_scene);
    }
    void TearDown() override
    {
        objSetScene(nullptr);
        SceneFixture::TearDown();
    }
};

}   // namespace phystest
