// A small physics asset for the physics layer's tests: one system "crate"
// of two bodies, "rb_crate" (a box of mass 4 whose breakable tree is a root
// list over `leaves` box pieces "piece_0", "piece_1", ...) and "lamp" (a
// sphere hanging from the world by a ball-and-socket constraint), and a
// ragdoll template of two bones over them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/physkit/phys_asset.h"

namespace phystest {

inline physASSET_SHAPE BoxShape(float half)
{
    physASSET_SHAPE box;
    box.kind = physASSET_SHAPE_BOX;
    box.halfExtents[0] = box.halfExtents[1] = box.halfExtents[2] = half;
    return box;
}

inline physASSET CrateAsset(int32_t leaves = 3)
{
    physASSET asset;
    physASSET_SYSTEM& system = asset.systems.emplace_back();
    system.name = "crate";
    system.bodies.resize(2);
    physASSET_BODY& crate = system.bodies[0];
    crate.name = "rb_crate";
    crate.mass = 4;
    crate.shape.kind = physASSET_SHAPE_LIST;
    physASSET_BODY& lamp = system.bodies[1];
    lamp.name = "lamp";
    lamp.transform.position[1] = 3;
    lamp.shape.kind = physASSET_SHAPE_SPHERE;
    lamp.shape.radius = 0.25f;
    physASSET_CONSTRAINT& pin = system.constraints.emplace_back();
    pin.kind = physASSET_BALL_AND_SOCKET;
    pin.bodyA = 1;
    pin.bodyB = -1;
    pin.pivotA[1] = 0.25f;
    pin.pivotB[1] = 3.25f;

    physASSET_BREAKABLE& tree = asset.breakables.emplace_back();
    tree.system = 0;
    tree.body = 0;
    physASSET_PIECE& root = tree.pieces.emplace_back();
    root.partName = "crate";
    for (int32_t i = 0; i < leaves; ++i) {
        physASSET_PIECE& piece = tree.pieces.emplace_back();
        piece.parent = 0;
        piece.transform.position[0] = 0.5f * float(i);
        piece.shape = BoxShape(0.25f);
        piece.partName = "piece_" + std::to_string(i);
        physASSET_CHILD& child = crate.shape.children.emplace_back();
        child.transform = piece.transform;
        child.shape = piece.shape;
    }

    physASSET_RAGDOLL& ragdoll = asset.ragdolls.emplace_back();
    ragdoll.name = "hanging";
    ragdoll.bones.push_back({"top", -1, 1, -1, {}});
    ragdoll.bones.push_back({"bottom", 0, 0, 0, {}});
    return asset;
}

inline std::vector<uint8_t> CrateBytes(int32_t leaves = 3)
{
    std::vector<uint8_t> bytes;
    physWriteAsset(CrateAsset(leaves), bytes);
    return bytes;
}

}   // namespace phystest
