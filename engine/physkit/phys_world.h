// The kit world of a level over Bullet: a discrete dynamics world with a
// dynamic-tree broad phase, the default collision configuration and the
// sequential-impulse solver at four iterations, gravity (0, -9.8, 0).
//
// Constraints added to or removed from the Bullet world, through any
// pointer to it, keep its pair filter's constraint index (phys_pair_rules.h,
// which uses the bodies' user index 3).
//
// The time is our own: the frame marker, the time of the last computed
// substep and the current time, which runs up to the marker and at most to
// the computed time. Each substep is one Bullet step of its
// length, without Bullet's own substeps. The broad-phase box is ours too.
//
// Bullet's headers stay in the source. Main thread only.
#pragma once

#include <memory>

#include "engine/m3d/m3d_vector.h"

class btDiscreteDynamicsWorld;
struct physASSET;
class physPAIR_FILTER;
class physCONSTRAINT_SET;
class physWORLD_LISTENER;

class physKIT_WORLD {
public:
    physKIT_WORLD(const m3dV& broadPhaseMin, const m3dV& broadPhaseMax);
    ~physKIT_WORLD();
    physKIT_WORLD(const physKIT_WORLD&) = delete;
    physKIT_WORLD& operator=(const physKIT_WORLD&) = delete;

    float GetGravityY() const;
    int GetSolverIterations() const;
    const m3dV& GetBroadPhaseMin() const { return m_broadMin; }
    const m3dV& GetBroadPhaseMax() const { return m_broadMax; }

    // The Bullet world, for this folder's sources that add bodies to it or
    // change them in it.
    btDiscreteDynamicsWorld* GetBulletWorld() const;
    // The world's pair filter (phys_pair_rules.h), made with it.
    physPAIR_FILTER& GetPairFilter() const;
    // The world's constraints (phys_constraints.h).
    physCONSTRAINT_SET& GetConstraints() const { return *m_constraints; }
    // The listener the solver shows each pair of touching bodies to
    // (phys_world_listener.h); null: none. Borrowed.
    void SetWorldListener(physWORLD_LISTENER* listener);

    double GetCurrentTime() const { return m_current; }
    // The time of the last computed substep; never before the current time.
    double GetComputedTime() const { return m_computed; }
    double GetFrameMarker() const { return m_marker; }
    void SetFrameMarker(double marker) { m_marker = marker; }
    // The current time moves to the marker as far as the computed
    // substeps allow.
    void AdvanceTime();
    bool IsAtMarker() const;
    // One substep of length seconds: a Bullet step, then the time advances
    // and the constraints that broke in it leave the world.
    // The world border is checked after it (phys_world_border.h).
    void StepDeltaTime(float length);

    // What the world holds as a physics asset of one system "world": every
    // rigid body (its motion kind, mass, inertia, friction, restitution,
    // dampings, transform and shape; a shape of a kind the format has no
    // word for is left empty) and every constraint between bodies of the
    // world or a body and the world (ball and socket, hinge or limited
    // hinge, weld, generic; others are left out).
    void GatherAsset(physASSET& out) const;

private:
    struct KIT;
    std::unique_ptr<KIT> m_kit;
    // After the kit: its constraints leave the world before the world goes.
    std::unique_ptr<physCONSTRAINT_SET> m_constraints;
    m3dV m_broadMin;
    m3dV m_broadMax;
    double m_current = 0.0;
    double m_computed = 0.0;
    double m_marker = 0.0;
};
