// Small ragdoll templates for the ragdoll tests: spheres of radius 0.2 and
// mass 2 named "ragdoll_" and the bone's name, each bone but the root joined
// to its parent at the midpoint between them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/physkit/phys_asset.h"

namespace phystest {

struct BONE_ROW {
    const char* name;
    int32_t parent;
    float x, y, z;
    uint8_t joint;   // the kind of the joint to the parent
};

// A template of spheres of radius 0.2 at the given places; each bone but
// the root is joined to its parent at the midpoint between them.
inline physASSET Template(const std::vector<BONE_ROW>& bones)
{
    physASSET asset;
    asset.systems.emplace_back();
    physASSET_SYSTEM& system = asset.systems.back();
    physASSET_RAGDOLL ragdoll;
    ragdoll.name = "Dummy";
    for (size_t i = 0; i < bones.size(); ++i) {
        const BONE_ROW& b = bones[i];
        physASSET_BODY body;
        body.name = std::string("ragdoll_") + b.name;
        body.mass = 2.0f;
        body.shape.kind = physASSET_SHAPE_SPHERE;
        body.shape.radius = 0.2f;
        body.transform.position[0] = b.x;
        body.transform.position[1] = b.y;
        body.transform.position[2] = b.z;
        system.bodies.push_back(body);
        physASSET_BONE bone;
        bone.parent = b.parent;
        bone.body = int32_t(i);
        if (b.parent >= 0) {
            const BONE_ROW& p = bones[size_t(b.parent)];
            physASSET_CONSTRAINT c;
            c.kind = b.joint;
            c.bodyA = int32_t(i);
            c.bodyB = b.parent;
            const float mid[3] = {0.5f * (b.x + p.x), 0.5f * (b.y + p.y), 0.5f * (b.z + p.z)};
            const float own[3] = {b.x, b.y, b.z};
            const float parent[3] = {p.x, p.y, p.z};
            for (int k = 0; k < 3; ++k) {
                c.pivotA[k] = mid[k] - own[k];
                c.pivotB[k] = mid[k] - parent[k];
            }
            c.limits[0] = -0.5f;
            c.limits[1] = 0.5f;
            c.limits[2] = 0.7f;
            bone.constraint = int32_t(system.constraints.size());
            system.constraints.push_back(c);
        }
        ragdoll.bones.push_back(bone);
    }
    asset.ragdolls.push_back(ragdoll);
    return asset;
}

inline const std::vector<BONE_ROW> kFiveBones = {
    {"PELVIS", -1, 0.0f, 2.0f, 0.0f, 0},
    {"SPINE", 0, 0.0f, 2.5f, 0.0f, physASSET_RAGDOLL_JOINT},
    {"HEAD", 1, 0.0f, 3.0f, 0.0f, physASSET_RAGDOLL_JOINT},
    {"ARM1R", 1, 0.5f, 2.5f, 0.0f, physASSET_RAGDOLL_JOINT},
    {"LEG1R", 0, 0.0f, 1.5f, 0.0f, physASSET_LIMITED_HINGE},
};

}   // namespace phystest
