// The ragdoll states. "ragdoll_timed" (bfsmRAGDOLL_TIMED_STATE) keeps the
// machine's timer from running out while the ragdoll still moves or is hit:
// it raises "timer__restart" whenever the body's centre has moved by
// "accCentre" (default 0) or more along some axis since it last did, and on
// "hit__wounding" and "hit__apply". Its last centre starts at the unset
// position, so its first update always raises; entering again compares
// with the centre kept from before. "ragdoll" (bfsmRAGDOLL_STATE) marks a
// stay in ragdoll: "ragdoll__start_throw" starts the body's ragdoll part
// (the instance takes the body's ragdoll state value), and
// "ragdoll__stop_by_touch" has it stop touching the world.
//
// "ragdoll_2_anim" (bfsmRAGDOLL_2_ANIM_STATE, on the action description)
// gets a ragdolled character up: on entry it looks for ground below the
// ragdoll's root (the instance's root bone as the ragdoll left it; the
// body's centre without one), a segment from one up above it to half
// below, through the collision front; without ground it is done at once,
// playing nothing. Otherwise the character is placed on the ground facing
// across the root's side axis, the get-up template is chosen by how the
// body's centre lies (its up axis; bfsmGetUpTemplate: while the ragdoll has
// the character the centre is its root as physics places it), and the root
// keeps its place in the world: its matrix relative to the placement
// becomes its local one, and the "RagdollPose" layer captures the pose with
// it, so the get-up blends from where the ragdoll lay. With or without
// ground the get-up ends the ragdoll's take-over (bfsmRAG_PART::EndTakeOver):
// the ragdoll stands keyframed and follows the pose again.
//
// Main thread only.
#pragma once

#include "engine/body/bsm_anim_states.h"
#include "engine/body/bsm_state_base.h"
#include "engine/m3d/m3d_vector.h"

class fsmSTATE_FACTORY;
class psSECTION;

class bfsmRAGDOLL_TIMED_DESC : public bfsmBODY_STATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
    void Load(psSECTION section, const char* label) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    float accCentre = 0.0f;
};

class bfsmRAGDOLL_TIMED_STATE : public bfsmBODY_STATE {
public:
    void Update(float dt) override;
    void OnHit();
    const m3dV& GetLastCentre() const { return m_lastCentre; }

private:
    m3dV m_lastCentre{2000000.0f, 2000000.0f, 2000000.0f};
};

class bfsmRAGDOLL_DESC : public bfsmBODY_STATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
};

class bfsmRAGDOLL_STATE : public bfsmBODY_STATE {
public:
    void OnStartThrow();
    void OnStopByTouch();
};

// The get-up template for the angle a (degrees) between the ragdoll's up
// axis and the world's about the placement's forward axis: "RAGDOLL_UP_2"
// below 45 in magnitude, "RAGDOLL_UP" above 135, else "RAGDOLL_UP_RIGHT"
// for a positive angle and "RAGDOLL_UP_LEFT" otherwise.
const char* bfsmGetUpTemplate(float a);

class bfsmRAGDOLL_2_ANIM_STATE : public bfsmACTION_STATE {
public:
    void Enter() override;
    // False while the get-up plays (unless always skippable); then true
    // once the "RagdollPose" layer no longer blends (inactive or faded
    // out; at once without one).
    bool IsFinished() override;
    bool HasPlacement() const { return m_hasPlacement; }
    const m3dMATR& GetPlacement() const { return m_placement; }

private:
    // The ground probe, the placement, the get-up's choice and the pose
    // capture.
    void PlaceOnGround();

    m3dMATR m_placement;
    bool m_hasPlacement = false;
};

void bfsmAddRagdollTimedKind(fsmSTATE_FACTORY& registry);
void bfsmAddRagdoll2AnimKind(fsmSTATE_FACTORY& registry);
void bfsmAddRagdollKind(fsmSTATE_FACTORY& registry);
