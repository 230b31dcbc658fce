// Test pieces of the special collision mesh tests: a tester whose surface
// is a plane, nodes with a box of geometry and collision meshes over them.
#pragma once

#include <cmath>
#include <initializer_list>

#include "engine/col/cdt_result.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_shape_kit.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_tpl_shape.h"

namespace cdttest {

// A tester whose surface is the plane y = 1 of its own space.
class PLANE_BODY : public physCOLLISION_BODY {
public:
    PLANE_BODY() : physCOLLISION_BODY(4) {}
    int32_t RayCast(const m3dOBJECT*, const m3dV& from, const m3dV& to, cdtFILTER*, cdtRESULT* out) override
    {
        if ((from.y - 1.0f) * (to.y - 1.0f) > 0.0f || from.y == to.y)
            return 0;
        const float t = (from.y - 1.0f) / (from.y - to.y);
        if (out)
            out->Set(nullptr, 0, 0.0f, from + (to - from) * t, 7, cdtHIT | cdtKIND_FACE);
        return 1;
    }
    int32_t SphereTest(const m3dOBJECT*, const m3dV& centre, float radius, cdtFILTER*, cdtRESULT& out) override
    {
        if (std::fabs(centre.y - 1.0f) > radius)
            return 0;
        out.Set(nullptr, 0, 0.0f, m3dV{centre.x, 1.0f, centre.z}, 7, cdtHIT | cdtKIND_FACE);
        return 1;
    }
    int32_t SphereCast(const m3dOBJECT*, const m3dV& from, float radius, const m3dV& to, cdtFILTER*,
                       cdtSWEEP_RESULT& out) override
    {
        const float level = 1.0f + radius;
        if (from.y < level || to.y > level || from.y == to.y)
            return 0;
        const float t = (from.y - level) / (from.y - to.y);
        out.centre = from + (to - from) * t;
        out.Set(nullptr, 0, 0.0f, m3dV{out.centre.x, 1.0f, out.centre.z}, 7, cdtHIT | cdtKIND_FACE);
        return 1;
    }
    int32_t Collect(const m3dBOX&, physTRIANGLE_COLLECTOR&) override { return 0; }
    bool BindVertexData(const m3dOBJECT&) override { return true; }
    void RemoveFromWorld() override {}
    void WriteAccelData(float[4], dsVECTOR<uint8_t>&) const override {}
};

inline m3dOBJECT* Node(m3dOBJECT* parent, const char* name, int16_t index, bool geometry)
{
    m3dOBJECT* o = m3dOBJECT::Create();
    o->SetName(name);
    o->nodeIndex = index;
    if (geometry) {
        o->CreateGeometry();
        o->geom->desc->bounds = {{-1, 0, -2}, {1, 3, 2}};
    }
    if (parent)
        parent->AddChild(o);
    return o;
}

// A collision mesh of tpl over the objects covered, with source as its geometry.
inline void AddShape(objTEMPLATE& tpl, m3dOBJECT* source, std::initializer_list<int16_t> covered)
{
    auto* shape = new cdtTPL_SHAPE;
    shape->desc = new cdtSHAPE_DESC;
    for (int16_t index : covered)
        shape->desc->nodeIndices.Push(index);
    shape->body = new PLANE_BODY;
    shape->desc->body = shape->body;
    shape->source = source;
    tpl.shapes.Push(shape);
}

}   // namespace cdttest
