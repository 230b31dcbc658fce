// "springs": the springs property, whose nodes swing when something hits
// them. Damage hands it the hit node, the point and the push (the impulse
// along the hit direction); a node that carries an active spring takes the
// push, and the damage then pushes no body a second time.
//
// Main thread only.
#pragma once

#include "engine/actor/prop_base.h"
#include "engine/os/ds_class_mask.h"

class m3dOBJECT;
struct m3dV;

class propSPRINGS_DESC : public propENT_DESC {
public:
    // The mask of "springs".
    const dsCLASS_MASK& GetClassMask() const override;

    static dsCLASS_MASK s_classMask;
};

class propSPRINGS : public propENT {
public:
    // Takes the push of `node` at `point` by `impulse`: false when there is
    // no node or no active spring on it; else true, and the push is kept
    // unless it is below 1e-6 or not stronger than the one pending.
    virtual bool Push(m3dOBJECT* node, const m3dV& point, const m3dV& impulse);
};

// The first springs property of the tree (depth first, the root itself
// when it is one); null for none.
propSPRINGS* propFindSprings(propBASE* root);
