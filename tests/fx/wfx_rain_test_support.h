// Test support for the rain: a level made in the test (a floor, raised
// slabs and rain domains in the scene's static tree), the slabs answering
// the rays through a physics world of the test's own, and a level path in
// a fresh folder so that the "rain" block has a side file.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/col/cdt_result.h"
#include "engine/fx/wfx_rain.h"
#include "engine/fx/wfx_rain_grid.h"
#include "engine/level/gs_level_path.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/obj/obj_scene.h"
#include "engine/ps/ps_loader.h"
#include "engine/render/gsr_named_blob.h"
#include "tests/support/static_mesh_world.h"

namespace rain_test {

// Ray tests against the faces of the scene's static objects.
using RAIN_FACES = phystest::STATIC_MESH_WORLD;

// A flat rectangle x0..x1 by z0..z1 at height y, facing up.
inline m3dOBJECT* Rect(const char* name, float x0, float x1, float z0, float z1, float y)
{
    m3dOBJECT* o = m3dOBJECT::Create();
    o->SetName(name);
    o->CreateGeometry();
    o->ResizePositions(4);
    const m3dV corners[4] = {{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}};
    for (int32_t v = 0; v < 4; ++v)
        o->SetVertex(v, corners[v]);
    o->ResizeFaces(2);
    const int32_t faces[6] = {0, 1, 2, 0, 2, 3};
    for (int32_t f = 0; f < 2; ++f)
        for (int32_t c = 0; c < 3; ++c)
            o->SetFaceVertexIndex(f, c, faces[3 * f + c]);
    o->ComputeLocalBox(nullptr);
    return o;
}

class RAIN_LEVEL : public ::testing::Test {
protected:
    void SetUp() override
    {
        psLoaderCreate();
        objSCENE_ID id;
        for (int i = 0; i < 4; ++i)
            id.words[i] = 0x7A + uint32_t(i);
        m_scene.Prepare(id);
        objSetScene(&m_scene);
        objSetPhysWorld(&m_world);
        m_root = m3dOBJECT::Create();
        m_root->SetName("level");
        m_scene.staticRoot = m_root;
        char pattern[] = "/tmp/tvx_rain_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        gsSetCurrentLevelPath((m_dir + "/storm.lvl").c_str());
    }
    void TearDown() override
    {
        const std::string side = wfxGetRainBlock().SidePath().CStr();
        if (!side.empty())
            std::filesystem::remove_all(std::filesystem::path(side).parent_path());
        gsSetCurrentLevelPath(nullptr);
        gsrGetNamedBlobTable().Clear();
        std::filesystem::remove_all(m_dir);
        objSetPhysWorld(nullptr);
        objSetScene(nullptr);
        m_scene.staticRoot = nullptr;
        m_scene.staticObjects.Clear();
        m3dOBJECT::DeleteTree(m_root);
        psLoaderDestroy();
    }

    // Ground the rays hit.
    m3dOBJECT* Ground(const char* name, float x0, float x1, float z0, float z1, float y)
    {
        m3dOBJECT* o = Rect(name, x0, x1, z0, z1, y);
        m_root->AddChild(o);
        m_scene.staticObjects.Push(o);
        return o;
    }
    // A rain domain, its parameters from the text.
    m3dOBJECT* Domain(const char* name, float x0, float x1, float z0, float z1, float y, const std::string& params = "")
    {
        m3dOBJECT* o = Rect(name, x0, x1, z0, z1, y);
        o->properties = "domain\ntype\nrain\n\n";
        o->params = psLOADER::Get()->ParseText(dsSTRING(params.c_str()), name, "", "mem");
        m_root->AddChild(o);
        return o;
    }
    // Takes the object out of the level (and its object table) and deletes
    // it.
    void Remove(m3dOBJECT* o)
    {
        for (int32_t i = 0; i < m_scene.staticObjects.Count(); ++i)
            if (m_scene.staticObjects[i] == o)
                m_scene.staticObjects.Erase(i);
        o->Unlink();
        m3dOBJECT::DeleteTree(o);
    }
    std::string SidePath() const { return wfxGetRainBlock().SidePath().CStr(); }

    objSCENE m_scene;
    RAIN_FACES m_world;
    m3dOBJECT* m_root = nullptr;
    std::string m_dir;
};

}   // namespace rain_test
