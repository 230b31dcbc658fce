// Test support, also used by apps/hotool: physics-side worlds that answer
// from the current scene's static objects, their triangles taken as world
// coordinates, as the level's static collision does.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/m3d/m3d_ray.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/obj/obj_scene.h"

namespace phystest {

// The physics-side world of the tests that answers from the current
// scene's static objects, their triangles taken as world coordinates, as
// the level's static collision does: the nearest triangle along a ray
// (either face), the nearest point within a radius. Hits name the static
// object (instance null, index its place in staticObjects) and the face.
// It sweeps nothing. `rays` counts the rays it was asked.
class STATIC_MESH_WORLD : public physWORLD {
public:
    bool RayTest(const m3dV& from, const m3dV& dir, float length, cdtFILTER*, cdtRESULT& result) override
    {
        ++rays;
        bool hit = false;
        float best = length;
        Visit([&](int32_t index, int32_t face, const m3dV c[3]) {
            float along = 0.0f;
            if (m3dRayTriangle(from, dir, c[0], c[1], c[2], &along, nullptr) && along >= 0.0f && along <= best) {
                best = along;
                result.Set(nullptr, index, along, from + dir * along, face, cdtHIT | cdtKIND_FACE);
                hit = true;
            }
        });
        return hit;
    }
    bool SweepSphere(const m3dV&, float, const m3dV&, cdtFILTER*, cdtSWEEP_RESULT&) override { return false; }
    bool ClosestPoint(const m3dV& centre, float radius, cdtFILTER*, cdtRESULT& result) override
    {
        bool hit = false;
        float bestSq = radius * radius;
        Visit([&](int32_t index, int32_t face, const m3dV c[3]) {
            float distSq = 0.0f;
            m3dV closest;
            if (m3dPointTriangleDistSq(centre, c[0], c[1], c[2], false, bestSq, &distSq, &closest)) {
                bestSq = distSq;
                result.Set(nullptr, index, std::sqrt(distSq), closest, face, cdtHIT | cdtKIND_FACE);
                hit = true;
            }
        });
        return hit;
    }
    bool SphereOverlap(const m3dV& centre, float radius, cdtFILTER* filter) override
    {
        cdtRESULT unused;
        return ClosestPoint(centre, radius, filter, unused);
    }

    int64_t rays = 0;

private:
    template <class VISIT>
    static void Visit(VISIT visit)
    {
        const objSCENE* scene = objGetScene();
        if (!scene)
            return;
        for (int32_t i = 0; i < scene->staticObjects.Count(); ++i) {
            m3dOBJECT* object = scene->staticObjects[i];
            m3dV corners[3];
            m3dV normal;
            for (int32_t f = 0; object && f < object->faceCount; ++f)
                if (object->GetFaceVerts(f, corners, normal, true))
                    visit(i, f, corners);
        }
    }
};

// STATIC_MESH_WORLD whose spheres are swept by steps of 0.01 (at most
// 100,000), stopping at the first step within the radius of a triangle;
// `sweepPasses` is an object the spheres pass through (as thin geometry a
// sphere query skips).
class STEPPED_SWEEP_WORLD : public STATIC_MESH_WORLD {
public:
    bool SweepSphere(const m3dV& from, float radius, const m3dV& to, cdtFILTER* filter,
                     cdtSWEEP_RESULT& result) override
    {
        const float length = (to - from).Length();
        const int32_t steps = std::max(1, std::min(100000, int32_t(length / 0.01f)));
        for (int32_t i = 0; i <= steps; ++i) {
            const m3dV centre = from + (to - from) * (float(i) / float(steps));
            cdtRESULT near;
            if (ClosestPoint(centre, radius, filter, near) && near.GetObject() != sweepPasses) {
                result.Set(nullptr, near.index, (centre - from).Length(), *near.GetPoint(), near.GetFace(),
                           cdtHIT | cdtKIND_FACE);
                result.centre = centre;
                return true;
            }
        }
        return false;
    }

    const m3dOBJECT* sweepPasses = nullptr;
};

}   // namespace phystest
