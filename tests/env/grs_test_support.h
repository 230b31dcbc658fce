// Test support for the grass: a level of a floor (a flat square, one part
// whose base layer carries a named texture) and grass areas above it in the
// scene's static tree, the floor answering the drop rays through a physics
// world of the test's own, and a grass type "meadow" whose template holds
// the mesh "blade".
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/col/cdt_result.h"
#include "engine/env/grass/grs_types.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/ps/ps_loader.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_mtl_layer.h"
#include "tests/support/memory_files.h"
#include "tests/support/static_mesh_world.h"

namespace grs_test {

// Ray tests against the faces of the scene's static objects.
using STATIC_FACES = phystest::STATIC_MESH_WORLD;

// A mesh of the given corners and triangles.
inline m3dOBJECT* Mesh(const char* name, const std::vector<m3dV>& corners, const std::vector<int32_t>& faces)
{
    m3dOBJECT* o = m3dOBJECT::Create();
    o->SetName(name);
    o->CreateGeometry();
    o->ResizePositions(int32_t(corners.size()));
    for (size_t v = 0; v < corners.size(); ++v)
        o->SetVertex(int32_t(v), corners[v]);
    o->ResizeFaces(int32_t(faces.size() / 3));
    for (size_t f = 0; f < faces.size() / 3; ++f)
        for (int32_t c = 0; c < 3; ++c)
            o->SetFaceVertexIndex(int32_t(f), c, faces[3 * f + size_t(c)]);
    o->ComputeLocalBox(nullptr);
    return o;
}

// A square of side `side` at height y with its corner at (x, z), up facing.
inline m3dOBJECT* Square(const char* name, float x, float y, float z, float side)
{
    return Mesh(name, {{x, y, z}, {x, y, z + side}, {x + side, y, z + side}, {x + side, y, z}}, {0, 1, 2, 0, 2, 3});
}

class GRASS_LEVEL : public ::testing::Test {
protected:
    void SetUp() override
    {
        psLoaderCreate();
        m_previous = psLOADER::Get()->SetIncludePreprocessor(&m_records);
        txmSetManager(&m_textures);
        objSCENE_ID id;
        for (int i = 0; i < 4; ++i)
            id.words[i] = 0x51 + uint32_t(i);
        m_scene.Prepare(id);
        objSetScene(&m_scene);
        m_world.rays = 0;
        objSetPhysWorld(&m_world);
        grsClearTypeTable();
        m_root = m3dOBJECT::Create();
        m_root->SetName("level");
        m_scene.staticRoot = m_root;
        m_floor = Square("floor", -20.0f, 0.0f, -20.0f, 40.0f);
        m_floor->geom->desc->parts = new m3dGEOM_PARTS();
        m_floor->geom->desc->parts->Resize(1);
        m_floor->geom->desc->parts->items[0]->layers.AddNew(vidMTL_BASE, m_textures.GetTexture("Meadow_Floor", 0), 0,
                                                            nullptr, -1);
        m_root->AddChild(m_floor);
        m_scene.staticObjects.Push(m_floor);
        // The type "meadow": a template of two blades of 3 vertices and 1
        // face each, "blade" and "blade_tall".
        objTEMPLATE* tpl = m_scene.AllocTemplate();
        tpl->name = "meadow";
        m3dOBJECT* blades = m3dOBJECT::Create();
        blades->SetName("blades");
        blades->AddChild(Mesh("blade", {{0, 0, 0}, {0.1f, 0, 0}, {0, 1, 0}}, {0, 1, 2}));
        blades->AddChild(Mesh("blade_tall", {{0, 0, 0}, {0.1f, 0, 0}, {0, 2, 0}}, {0, 1, 2}));
        tpl->AdoptRoot(blades);
        grsTYPE_TABLE& table = grsGetTypeTable();
        table.types[0].name = "meadow";
        table.types[0].aliases.Push("bl");
        table.count = 1;
        table.textures[0] = "meadow_floor";
        table.textureCount = 1;
    }
    void TearDown() override
    {
        grsClearTypeTable();
        objSetPhysWorld(nullptr);
        objSetScene(nullptr);
        m_scene.staticRoot = nullptr;
        m_scene.staticObjects.Clear();
        m3dOBJECT::DeleteTree(m_root);
        txmSetManager(nullptr);
        psLOADER::Get()->SetIncludePreprocessor(m_previous);
        psLoaderDestroy();
    }

    // A grass area of the mesh, the description's text as its section, in
    // the level tree.
    m3dOBJECT* Area(m3dOBJECT* mesh, const std::string& description)
    {
        mesh->properties = "domain\ntype\ngrass\n\n";
        mesh->params = psLOADER::Get()->ParseText(dsSTRING(description.c_str()), mesh->GetName(), "", "mem");
        m_root->AddChild(mesh);
        return mesh;
    }
    m3dOBJECT* Area(const char* name, float x, float y, float z, float side, const std::string& description)
    {
        return Area(Square(name, x, y, z, side), description);
    }

    tvxtest::MEMORY_FILES m_records;
    objSCENE m_scene;
    STATIC_FACES m_world;
    m3dOBJECT* m_floor = nullptr;

private:
    INCLUDE_PREPROCESSOR* m_previous = nullptr;
    txmMANAGER m_textures;
    m3dOBJECT* m_root = nullptr;
};

}   // namespace grs_test
