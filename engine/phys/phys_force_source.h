// Forces that game code puts on a body each step (a suspension spring, the
// short push of a bullet hit), and what they read of the body.
//
// A force source computes a world force and the world point it acts at
// from the body's velocity query; physStepForceSource wakes the body,
// applies the force there over the step and lets the source change the
// body's velocities afterwards. The caller decides which sources are
// stepped for which body, and when (the springs property steps its own
// once a frame, on the main thread).
//
// Main thread only.
#pragma once

#include "engine/ds/ds_ref.h"
#include "engine/m3d/m3d_vector.h"

class m3dOBJECT;
class physBODY;

// Body flag bit: the body carries springs (physBODY flags).
inline constexpr uint32_t physBODY_CARRIES_SPRINGS = 0x1000000;

// The velocity of a body at a world point, split along a ground normal.
class physBODY_VELOCITY_QUERY {
public:
    explicit physBODY_VELOCITY_QUERY(const physBODY* body) : m_body(body) {}
    // physBodyVelocityAt of the body; zero without one.
    m3dV At(const m3dV& point, const m3dV& normal) const;

private:
    const physBODY* m_body;
};

class sprFORCE_SOURCE : public dsWEAK_TARGET {
public:
    virtual ~sprFORCE_SOURCE() = default;

    // Whether the source has something to do now.
    virtual bool IsActive() const = 0;
    // True when a force is to be applied: `force` (world) at `point`
    // (world). dt is the step's time.
    virtual bool ComputeForce(const physBODY_VELOCITY_QUERY& velocity, float dt, m3dV& force, m3dV& point) = 0;
    // After the force: true when the velocities were changed and go back to
    // the body.
    virtual bool AdjustVelocities(m3dV& linear, m3dV& angular) = 0;
    virtual const char* GetName() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
};

// The velocity at the world point P for the ground normal N: R + (N.(B -
// R)) N, where R is the engine body record's velocity at P (its mirror's
// linear velocity plus angular velocity x (P - C)), B the simulated body's
// and C the body's centre of mass: the part along N is the simulated
// body's, the rest the record's. Zero for a null body.
m3dV physBodyVelocityAt(const physBODY* body, const m3dV& point, const m3dV& normal);

// The body that carries the node: from the node up its parents, the first
// that is a node of a body of its instance's body set. Null for a null
// node, a node without an instance, or an instance without such a body.
physBODY* physFindBodyOfNode(const m3dOBJECT* node);

// Steps one source on the body for dt: nothing once the source or the body
// is gone; when the source computes a force the body is woken and takes the
// force at the point over dt, then the source may change its velocities.
void physStepForceSource(physBODY* body, const dsWEAK_REF<sprFORCE_SOURCE>& source, float dt);
