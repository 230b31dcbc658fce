// Test support for the AI: mesh nodes (squares facing up, closed boxes) in
// world coordinates, and a scene that holds them as static objects (the
// physics-side world's) or as instances of a template of given flags with
// collision shapes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/m3d/m3d_vector.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/physkit/phys_system.h"
#include "tests/support/cdt_scene_fixture.h"

namespace ai_test {

struct TRIANGLE {
    m3dV a, b, c;
};

// One node holding the triangles, named.
inline std::unique_ptr<m3dOBJECT> MeshNode(const char* name, const std::vector<TRIANGLE>& tris)
{
    auto node = std::make_unique<m3dOBJECT>();
    node->SetName(name);
    node->CreateGeometry();
    node->ResizePositions(static_cast<int32_t>(tris.size() * 3));
    node->ResizeFaces(static_cast<int32_t>(tris.size()));
    int32_t v = 0;
    for (size_t f = 0; f < tris.size(); ++f) {
        const m3dV corners[3] = {tris[f].a, tris[f].b, tris[f].c};
        for (int k = 0; k < 3; ++k) {
            node->SetVertex(v, corners[k]);
            node->SetFaceVertexIndex(static_cast<int32_t>(f), k, v++);
        }
    }
    return node;
}

// The square [x0, x0 + size] x [z0, z0 + size] at height y, facing up.
inline std::unique_ptr<m3dOBJECT> Square(const char* name, float x0, float z0, float size, float y)
{
    const float x1 = x0 + size;
    const float z1 = z0 + size;
    return MeshNode(name, {{{x0, y, z0}, {x0, y, z1}, {x1, y, z0}}, {{x1, y, z0}, {x0, y, z1}, {x1, y, z1}}});
}

// The closed cube of half size h around the centre, faces outward.
inline std::unique_ptr<m3dOBJECT> Cube(const char* name, const m3dV& c, float h)
{
    const auto p = [&](float x, float y, float z) { return m3dV{c.x + x * h, c.y + y * h, c.z + z * h}; };
    // Each face as two triangles wound counter-clockwise seen from outside.
    const auto quad = [](const m3dV& a, const m3dV& b, const m3dV& cc, const m3dV& d) {
        return std::vector<TRIANGLE>{{a, b, cc}, {a, cc, d}};
    };
    std::vector<TRIANGLE> tris;
    const std::vector<std::vector<TRIANGLE>> faces = {
        quad(p(-1, 1, -1), p(-1, 1, 1), p(1, 1, 1), p(1, 1, -1)),       // top (+y)
        quad(p(-1, -1, -1), p(1, -1, -1), p(1, -1, 1), p(-1, -1, 1)),   // bottom (-y)
        quad(p(1, -1, -1), p(1, 1, -1), p(1, 1, 1), p(1, -1, 1)),       // +x
        quad(p(-1, -1, -1), p(-1, -1, 1), p(-1, 1, 1), p(-1, 1, -1)),   // -x
        quad(p(-1, -1, 1), p(1, -1, 1), p(1, 1, 1), p(-1, 1, 1)),       // +z
        quad(p(-1, -1, -1), p(-1, 1, -1), p(1, 1, -1), p(1, -1, -1)),   // -z
    };
    for (const auto& f : faces)
        tris.insert(tris.end(), f.begin(), f.end());
    return MeshNode(name, tris);
}

// A scene of its own, set as the current one, with its instance grids and
// the physics system (which builds the templates' collision shapes). Its
// static objects are what the physics-side world of the tests answers
// from; instances are of templates of their own with collision shapes.
// Static objects and instances made here live as long as it.
class SCENE {
public:
    SCENE()
    {
        objSetScene(&m_scene);
        EXPECT_TRUE(phystest::BuildGrid(m_scene));
        objSetPhysWorld(&m_world);
    }
    ~SCENE()
    {
        objSetPhysWorld(nullptr);
        m_scene.staticObjects.Clear();
        objSetScene(nullptr);
    }
    objSCENE& Get() { return m_scene; }

    void AddStatic(std::unique_ptr<m3dOBJECT> node)
    {
        m_scene.staticObjects.Push(node.get());
        m_static.push_back(std::move(node));
    }
    // A shown instance of a new template of the flags whose one node is the
    // given one, placed where the node's coordinates say.
    objINSTANCE* AddInstance(std::unique_ptr<m3dOBJECT> node, uint32_t templateFlags)
    {
        objTEMPLATE* tpl = m_scene.AllocTemplate();
        m3dOBJECT* root = node.release();
        root->flags64[0] |= cdtTYPE_ALL_LOW;
        root->nodeIndex = 0;
        root->ComputeLocalBox(nullptr);
        tpl->AdoptRoot(root);
        root->GetLocalBox(tpl->bounds);
        tpl->flags = templateFlags;
        psLOADER loader;
        tpl->script = loader.ParseText(dsSTRING("ANIM_PROP = { isExactCDT = 1 }\n"), "params", "", "mem");
        tpl->BuildCollisionShapes(true);
        if (tpl->shapes.IsEmpty())
            return nullptr;
        objINSTANCE* instance = m_scene.CreateInstance(tpl, nullptr);
        if (!instance)
            return nullptr;
        instance->Show();
        instance->SetGroups(cdtGROUP_DEFAULT);
        m_scene.RefreshInstanceGrid();
        return instance;
    }

private:
    // The physics system outlives the scene's templates and their shapes.
    physSYSTEM m_system;
    std::vector<std::unique_ptr<m3dOBJECT>> m_static;
    objSCENE m_scene;
    phystest::STATIC_MESH_WORLD m_world;
};

}   // namespace ai_test
