// The ray effect "sfx_ray" (an entity class under "entity"): a ray from
// where its entity stands to a target end, which a weapon sets and moves
// (the gravity link's manipulator shows one from its focus to what it
// holds).
//
// The end: SetTarget keeps a hit point in the frame of a node of the hit's
// instance, so the end moves with that node; without a node it stays at
// its world point, and once the hit's entity is gone where it was last
// seen.
// MoveTarget shifts the end by a world offset. The ray draws nothing yet:
// it is the record of where it reaches.
//
// Main thread only.
#pragma once

#include "engine/actor/ent_entity.h"
#include "engine/ds/ds_ref.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/os/ds_class_mask.h"

class entHIT_INFO;
class m3dOBJECT;
class objINSTANCE;
class propBASE;

inline constexpr const char* droSFX_RAY_CLASS = "sfx_ray";

class droSFX_RAY : public entENTITY {
public:
    // The end at the hit's point, kept in `node`'s frame when a node is
    // given and the hit names a live entity with an instance; `source` the
    // weapon that shows the ray.
    void SetTarget(propBASE* source, const entHIT_INFO& hit, m3dOBJECT* node);
    // The end moved by `offset` in the world.
    void MoveTarget(const m3dV& offset);
    // Where the end is now.
    m3dV GetTargetPoint() const;
    // The node the end follows; null without one or once its entity is gone.
    m3dOBJECT* GetTargetNode() const;
    propBASE* GetSource() const { return m_source.Get(); }

    static dsCLASS_MASK s_classMask;

private:
    dsWEAK_REF<propBASE> m_source;
    dsWEAK_REF<entENTITY> m_targetEntity;
    objINSTANCE* m_targetInstance = nullptr;
    m3dOBJECT* m_targetNode = nullptr;
    // In the node's frame while it follows one, else in the world.
    m3dV m_point{0.0f, 0.0f, 0.0f};
    // The end in the world when it was last placed or asked for.
    mutable m3dV m_lastWorld{0.0f, 0.0f, 0.0f};
};
