// Small collision meshes for the cover tests: objects made of quads (each
// two triangles wound outward, counter-clockwise seen from the front) with
// a property text, boxes, and a static world that holds them by index so
// that the geometry database and its cache find them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/level/lvl_static_world.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/obj/m3d_object.h"
#include "tests/support/cdt_scene_fixture.h"

namespace cover_test {

// Four corners counter-clockwise seen from the side the quad faces.
struct QUAD {
    m3dV a, b, c, d;
};

// The geometry block with a geometry type ("" for no "geomType" key) and
// further key/value lines.
inline std::string GeometryText(const std::string& type, const std::string& extra = "")
{
    std::string text = "cdt_hideout_geometry\n";
    if (!type.empty())
        text += "geomType\n" + type + "\n";
    return text + extra + "\n";
}

// An object of the quads (vertices not shared between quads unless equal
// corners are given twice; the extraction matches end points by position).
inline m3dOBJECT* QuadObject(const std::vector<QUAD>& quads, const std::string& properties, int16_t index)
{
    m3dOBJECT* object = m3dOBJECT::Create();
    object->CreateGeometry();
    object->ResizePositions(int32_t(quads.size()) * 4);
    object->ResizeFaces(int32_t(quads.size()) * 2);
    for (int32_t q = 0; q < int32_t(quads.size()); ++q) {
        const m3dV corners[4] = {quads[q].a, quads[q].b, quads[q].c, quads[q].d};
        for (int32_t k = 0; k < 4; ++k)
            object->SetVertex(q * 4 + k, corners[k]);
        const int32_t faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (int32_t f = 0; f < 2; ++f)
            for (int32_t k = 0; k < 3; ++k)
                object->SetFaceVertexIndex(q * 2 + f, k, q * 4 + faces[f][k]);
    }
    object->properties = dsSTRING(properties.c_str());
    object->nodeIndex = index;
    return object;
}

// The box [lo, hi] with outward faces.
inline std::vector<QUAD> BoxQuads(const m3dV& lo, const m3dV& hi)
{
    const float x0 = lo.x, y0 = lo.y, z0 = lo.z, x1 = hi.x, y1 = hi.y, z1 = hi.z;
    return {
        {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}},   // +z
        {{x1, y0, z0}, {x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}},   // -z
        {{x1, y0, z1}, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}},   // +x
        {{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}},   // -x
        {{x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}},   // +y
        {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}},   // -y
    };
}

// A wall in the plane z = z facing +z over [x0, x1] x [0, height].
inline QUAD WallQuad(float x0, float x1, float height, float z = 0.0f)
{
    return {{x0, 0, z}, {x1, 0, z}, {x1, height, z}, {x0, height, z}};
}

// A static world of its own, published for one test; it deletes its objects.
class STATIC_WORLD {
public:
    STATIC_WORLD() { lvlSetStaticWorld(&m_world); }
    ~STATIC_WORLD()
    {
        lvlSetStaticWorld(nullptr);
        for (m3dOBJECT* object : m_objects)
            m3dOBJECT::Destroy(object);
    }
    // The object gets the next index.
    m3dOBJECT* Add(const std::vector<QUAD>& quads, const std::string& properties)
    {
        m3dOBJECT* object = QuadObject(quads, properties, int16_t(m_objects.size()));
        m_objects.push_back(object);
        m_world.AddObject(object);
        return object;
    }

private:
    lvlSTATIC_WORLD m_world;
    std::vector<m3dOBJECT*> m_objects;
};

// The physics-side world of the cover tests: rays against the current
// scene's static objects and spheres swept by small steps
// (tests/support/static_mesh_world.h).
using COVER_WORLD = phystest::STEPPED_SWEEP_WORLD;

// A horizontal quad at height y over [-size, size] in x and z, facing up:
// a floor.
inline QUAD GroundQuad(float size = 20.0f, float y = 0.0f)
{
    return {{-size, y, size}, {size, y, size}, {size, y, -size}, {-size, y, -size}};
}

// A static world whose objects are also the current scene's static
// objects, so that segment and sphere casts hit them (COVER_WORLD).
class COLLISION_WORLD : public STATIC_WORLD {
public:
    COLLISION_WORLD()
    {
        objSetScene(&m_scene);
        EXPECT_TRUE(phystest::BuildGrid(m_scene));
        objSetPhysWorld(&m_world);
    }
    ~COLLISION_WORLD()
    {
        objSetPhysWorld(nullptr);
        m_scene.staticObjects.Clear();
        objSetScene(nullptr);
    }
    m3dOBJECT* Add(const std::vector<QUAD>& quads, const std::string& properties)
    {
        m3dOBJECT* object = STATIC_WORLD::Add(quads, properties);
        object->ComputeLocalBox(nullptr);
        m_scene.staticObjects.Push(object);
        return object;
    }

    COVER_WORLD& Collision() { return m_world; }

private:
    physSYSTEM m_system;
    objSCENE m_scene;
    COVER_WORLD m_world;
};

}   // namespace cover_test
