// "main_chain": the health of a physics chain (parent "main"). After the
// health's own Update it pushes the chain with the hits taken this frame
// through its impact tracker (dmgPHYS_CONTEXT: the hits of types that
// delay their impulse merged into one push, the rest one by one, the list
// emptied); it takes every hit that reaches it and stands in target lists
// as one entry of kind 2 without a model object.
//
// Its description is the health's with "impMaxImpact" (2,000,000, read
// after the health's keys and kept; nothing limits by it yet), as the
// rigid body's.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/attack/prop_fireable.h"
#include "engine/damage/dmg_impulse.h"

class propCHAIN_FIREABLE_DESC : public propRB_DESC {
public:
    // The mask of "main_chain", derived from the health's.
    const dsCLASS_MASK& GetClassMask() const override;

    static dsCLASS_MASK s_classMask;
};

class propCHAIN_FIREABLE : public propFIREABLE {
public:
    // The health's Init; when it succeeds, the tracker for the owner's
    // instance.
    bool Init() override;
    // The health's Update, then the tracker's pushes.
    void Update() override;
    // The property's own termination, then the tracker goes.
    void Term() override;
    // One zone: {2, no object, the owner}.
    int32_t CollectHitTargets(dmgCANDIDATE* out, int32_t capacity) override;
    // Every hit counts.
    bool AcceptsHitObject(const dmgTYPE* type, bool directHit, const entHIT_INFO& hit) const override;

    const dmgPHYS_CONTEXT* GetTracker() const { return m_tracker.get(); }

private:
    std::unique_ptr<dmgPHYS_CONTEXT> m_tracker;
};

// atkRegisterFireableSubclass of "main_chain" under "main".
bool chainRegister();
