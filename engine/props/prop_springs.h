// "springs" (under "prop_syncable"): suspension springs on named nodes of a
// physically simulated entity, and the short push a bullet hit gives it.
//
// Description keys (each array parallel to "springObjects", the names of
// the nodes): "springLengths", "maxLengths", "springForces" and
// "springDamping" (a spring past an array's end takes its last entry),
// "initialGaps" (missing entries 0), "horizontalDamping" (empty: each
// spring's damping), then "bulletTime" and "bulletSensitivity" (the
// inherited value by default, 0 at the root). Without "springObjects" or
// one of the four required arrays nothing of the section is read. A
// section whose names are not texts or whose numbers are not numbers is
// refused whole, with one line naming the class on the debug output.
// Springs are appended to those of the parent class.
//
// At the level start each named node found under the owner's root object
// gets a spring on the body that carries it (the body is marked as
// carrying springs, every body of the owner as sprung); a node without a
// body waits until the owner's bodies exist. With TVX_DEBUG_OUTPUT the
// build says "NAME: N springs on the ground" (those whose ground lies
// within their reach). Each frame the enabled springs and the push are
// stepped on their bodies with the frame time. The push of a hit is the
// hit's impulse times "bulletSensitivity", scaled down by the part of
// "bulletTime" left; it ends when its time has run out.
//
// A spring: the anchor lies its length above the node along the body's
// up axis; a ray from it down the body's axis onto the static level
// geometry gives the compression c = reach - distance (reach = maximum
// length - initial gap; 0 without a hit), which moves the node off its rest
// pose, and with c the force (stiffness c - damping v.N + h v.N) N - h v
// along the ground normal N (v the body's velocity at the anchor, h the
// horizontal damping).
//
// Script: "DisableSpring(name : string)" and "EnableSpring(name : string)"
// switch the first spring on a node of that name.
//
// Multiplayer: the sync interface "propSPRINGS" (no messages).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/actor/prop_natives_desc.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/os/ds_class_mask.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_force_source.h"

class m3dOBJECT;
class mpSYNC_INTERFACE;

class propSPRINGS_DESC : public propNATIVES_DESC<propSYNCABLE_DESC> {
public:
    // The mask of "springs".
    const dsCLASS_MASK& GetClassMask() const override;
    void ReadParams(const psSECTION& section, const char* context) override;

    dsVECTOR<dsSTRING> springObjects;
    dsVECTOR<float> springLengths;
    dsVECTOR<float> maxLengths;
    dsVECTOR<float> initialGaps;
    dsVECTOR<float> springForces;
    dsVECTOR<float> springDamping;
    dsVECTOR<float> horizontalDamping;
    float bulletTime = 0.0f;
    float bulletSensitivity = 0.0f;

    static dsCLASS_MASK s_classMask;

protected:
    sslNATIVE_LIST& Natives() const override;
};

// One spring on a node.
class sprSPRING final : public sprFORCE_SOURCE {
public:
    struct PARAMS {
        float length = 0.0f;
        float maxLength = 0.0f;
        float gap = 0.0f;
        float stiffness = 0.0f;
        float damping = 0.0f;
        float horizontalDamping = 0.0f;
    };
    // On the body that carries the node (marked as carrying springs): the
    // rest pose, the anchor and the rest offset from a ground cast.
    sprSPRING(m3dOBJECT* node, physBODY* body, const PARAMS& params);

    // Enabled and the body there: the body's activity.
    bool IsActive() const override;
    // The compression moves the node; a force when the ground is in reach.
    bool ComputeForce(const physBODY_VELOCITY_QUERY& velocity, float dt, m3dV& force, m3dV& point) override;
    bool AdjustVelocities(m3dV&, m3dV&) override { return false; }
    const char* GetName() const override;
    // Disabling puts the node back in its rest pose.
    void SetEnabled(bool enabled) override;

    // Reach minus the ground's distance along the ray of `length` (0
    // without a hit or a body); `point` the anchor in the world, `normal`
    // (optional) the ground's normal, `hit` (optional) whether the ray hit.
    float GroundCast(float length, m3dV& point, m3dV* normal, bool* hit = nullptr) const;
    // Whether the ground lies within the spring's reach.
    bool TouchesGround() const;

    bool IsEnabled() const { return m_enabled; }
    physBODY* GetBody() const { return m_body.Get(); }
    m3dOBJECT* GetNode() const { return m_node; }
    float GetReach() const { return m_reach; }
    float GetRestOffset() const { return m_restOffset; }
    float GetStiffness() const { return m_stiffness; }
    float GetDamping() const { return m_damping; }
    float GetHorizontalDamping() const { return m_horizontalDamping; }

private:
    void PlaceNode(float offset);

    m3dOBJECT* m_node;
    dsWEAK_REF<physBODY> m_body;
    m3dMATR m_restLocal;
    m3dV m_anchor{0.0f, 0.0f, 0.0f};
    float m_reach = 0.0f;
    float m_stiffness = 0.0f;
    float m_damping = 0.0f;
    float m_horizontalDamping = 0.0f;
    float m_restOffset = 0.0f;
    bool m_enabled = true;
};

// The push of the last hit: its force, scaled by the time left, at the hit
// point.
class sprBULLET_PUSH final : public sprFORCE_SOURCE {
public:
    sprBULLET_PUSH(physBODY* body, const m3dV& localPoint, const m3dV& force, float time);

    bool IsActive() const override { return true; }
    bool ComputeForce(const physBODY_VELOCITY_QUERY& velocity, float dt, m3dV& force, m3dV& point) override;
    // Stops the body's motion and its spin about y.
    bool AdjustVelocities(m3dV& linear, m3dV& angular) override;
    const char* GetName() const override { return ""; }
    void SetEnabled(bool) override {}

    physBODY* GetBody() const { return m_body.Get(); }
    const m3dV& GetForce() const { return m_force; }
    float GetRemainingTime() const { return m_remaining; }

private:
    dsWEAK_REF<physBODY> m_body;
    m3dV m_point;
    m3dV m_force;
    float m_remaining;
};

class propSPRINGS : public propSYNCABLE {
public:
    ~propSPRINGS() override;

    // Builds the springs (once).
    void OnLevelStart() override;
    // A build still waiting for the bodies, then every spring and the push
    // stepped on its body with the frame time.
    void Update() override;

    // The springs of the named nodes found under the owner's root object;
    // false, nothing built, while the owner has no body set with bodies.
    bool BuildSprings();
    // Takes the push of a hit on `node` at `point` by `impulse`: false when
    // the node belongs to no body carrying springs; else true, the push
    // replaced unless the pending one is stronger or the impulse below
    // 1e-6.
    virtual bool OnBulletHit(m3dOBJECT* node, const m3dV& point, const m3dV& impulse);
    // The first spring whose node has the name (case-sensitive); nothing
    // for none.
    void SetSpringEnabled(const char* name, bool enabled);

    int32_t CountSprings() const { return static_cast<int32_t>(m_springs.size()); }
    sprSPRING* GetSpring(int32_t i) const { return m_springs[size_t(i)].get(); }
    sprBULLET_PUSH* GetPush() const { return m_push.get(); }
    // Steps every enabled spring and the push on its body for dt; a push
    // whose time has run out ends.
    void StepForces(float dt);
    bool IsMpSendHeld() const;

private:
    std::vector<std::unique_ptr<sprSPRING>> m_springs;
    std::unique_ptr<sprBULLET_PUSH> m_push;
    bool m_built = false;
};

// The first springs property of the tree (depth first, the root itself
// when it is one); null for none.
propSPRINGS* propFindSprings(propBASE* root);

// The sync interface "propSPRINGS".
mpSYNC_INTERFACE& propSpringsInterface();
