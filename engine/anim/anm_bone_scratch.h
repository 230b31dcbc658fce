// The per-thread bone scratch of the noise and model-space layers
// (animBONE_SCRATCH): five arrays of animBLEND_BONES rotations, made on
// first use in each thread, so that layers of several instances evaluate
// on job threads at once. Arrays are indexed by bone index (an object's
// index in its instance's table); bones at or past animBLEND_BONES have no
// entry.
//
// And the rotations the layers fill them with: a tree's local rotations,
// the skeleton's own (from its objects' local matrices), and local
// rotations turned into model space along the skeleton's parents.
#pragma once

#include <cstdint>

#include "engine/anim/anm_blend_node.h"
#include "engine/m3d/m3d_quat.h"

class objINSTANCE;

struct animBONE_SCRATCH {
    static constexpr int32_t ARRAYS = 5;

    m3dQUAT rotations[ARRAYS][animBLEND_BONES];

    // The calling thread's scratch.
    static animBONE_SCRATCH& Get();
};

// The bones of an instance the arrays cover: its table's first
// animBLEND_BONES objects.
int32_t animScratchBones(const objINSTANCE& instance);
// The tree's local rotations of the instance's bones (at the sequences'
// reference frames with atReference) into out; false when nothing plays.
bool animTreeRotations(const animBLEND_NODE& tree, const objINSTANCE& instance, bool atReference, m3dQUAT* out);
// The rotations of the bones' local matrices (identity without one).
void animSkeletonRotations(const objINSTANCE& instance, m3dQUAT* out);
// Local rotations turned into model space in place, parents first: each
// bone's entry multiplied onto its parent's (parent x bone) when the parent
// is a bone of the arrays.
void animLocalToModel(const objINSTANCE& instance, m3dQUAT* rotations);
// The bone index of the object's parent within the arrays; -1 when none.
int32_t animParentBone(const m3dOBJECT& object);
