// Physics operations: small objects that carry their arguments and apply
// themselves to a target once the physics world may be touched.
//
// The least form the operation registry (phys_op_registry.h) needs: a weak
// reference to the target, the target's kind, Apply, Matches and
// WantsClamp. An operation is owned by whoever takes it out of a list and
// deletes it; a target that dies leaves the operation without one.
#pragma once

#include <cstdint>

#include "engine/ds/ds_ref.h"

// What an operation's target is.
enum physCMD_KIND : int32_t {
    physCMD_BODY_SET = 1,   // the bodies of an instance
    physCMD_BODY = 2,       // one body
    physCMD_OTHER = 3,      // any other target
    physCMD_NO_TARGET = 4   // applied without a target
};

// The target of an operation. A body clamps its kit body's velocities
// after the queued operations of a pass; other targets have none to clamp.
class physCMD_TARGET : public dsWEAK_TARGET {
public:
    physCMD_TARGET() = default;
    physCMD_TARGET(const physCMD_TARGET&) = delete;
    physCMD_TARGET& operator=(const physCMD_TARGET&) = delete;
    virtual ~physCMD_TARGET();
    virtual void ClampVelocities() {}
};

class physCMD : public dsWEAK_TARGET {
public:
    // kind: one of physCMD_KIND; target: null for physCMD_NO_TARGET.
    physCMD(int32_t kind, physCMD_TARGET* target);
    physCMD(const physCMD&) = delete;
    physCMD& operator=(const physCMD&) = delete;
    virtual ~physCMD();

    int32_t GetTargetKind() const { return m_kind; }
    // The target; null once it is gone.
    physCMD_TARGET* GetTarget() const { return m_target.Get(); }
    // Whether the operation can still be applied: a valid kind, and a live
    // target unless it has none.
    bool HasTarget() const;

    virtual void Apply() = 0;
    // Whether the operation stands for the value (the cancelling of queued
    // operations asks it); false.
    virtual bool Matches(intptr_t value) const;
    // Whether its body's velocities are clamped after the pass; false.
    virtual bool WantsClamp() const;

private:
    dsWEAK_REF<physCMD_TARGET> m_target;
    int32_t m_kind;
};
