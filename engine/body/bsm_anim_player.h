// The player's and the flying bodies' animation parts, each "anim_simple"
// (bfsmANIM_SIMPLE) with one procedural node.
//
// "anim_player_tp" (bfsmANIM_PLAYER_TP), the player's third-person body:
// while the sequence on layer 0 carries WPN_AIM_ORIENT (and control flags
// bit 0 is clear) the model's node "WeaponHolder" turns toward the aim
// point (the control record's vector), by at most 15 degrees; its speed
// grows from 10 degrees a second at activation to 170 after 1.5 s. When the
// template lets go it returns to rest at the speed its timer (1.5 s, or 0.3
// with control flags bit 0) gives. It bends the extra-rotation bone's
// parent by the control record's two bend angles (values[0] about Y,
// values[1] about Z, in degrees) and reports a turn rate: the body's turn
// in the last frame, within 10 degrees, while the aim's yaw is clamped the
// same way.
//
// "anim_fly" (bfsmANIM_FLY), flying bodies: the node "Engine_proc" keeps
// turning its up row toward the part's direction, 4 x frame time of the
// remaining angle a step and at most 75 degrees.
//
// A model without the node leaves the procedural step out. Main thread.
#pragma once

#include <cstdint>

#include "engine/body/bsm_anim_part.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_vector.h"

class m3dOBJECT;

class bfsmANIM_PLAYER_TP : public bfsmANIM_SIMPLE {
public:
    // Looks "WeaponHolder" up in the body's model and takes the body's
    // forward direction as the previous one.
    explicit bfsmANIM_PLAYER_TP(bfsmBODY& body);

    void Advance() override;
    bool HasWeaponHolder() const override { return holderActive; }
    void UpdateAim(float dt) override;
    float GetTurnRate() override;

    // The holder's frame step of Advance: active while the template asks
    // for it (aimOrient) and control flags bit 0 is clear, its timer then
    // counting down by dt.
    void AdvanceHolder(bool aimOrient, float dt);
    // The node the holder turns (null: none).
    void BindHolder(m3dOBJECT* node) { m_holder = node; }
    // Degrees a second the holder turns at with the timer's value.
    static float HolderSpeed(float timer);

    m3dQUAT holderRotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool holderActive = false;
    m3dV previousForward{0.0f, 0.0f, 1.0f};
    float holderTimer = 0.0f;

private:
    void TurnHolder(float dt);

    m3dOBJECT* m_holder = nullptr;
};

class bfsmANIM_FLY : public bfsmANIM_SIMPLE {
public:
    // Looks "Engine_proc" up in the body's model.
    explicit bfsmANIM_FLY(bfsmBODY& body);

    void Update(objINSTANCE* instance) override;
    // The engine node's step with the frame time.
    void TurnEngine(float dt);
    void BindEngine(m3dOBJECT* node) { m_engine = node; }

    // The direction the engine's up row turns to.
    m3dV direction{0.0f, 1.0f, 0.0f};
    m3dQUAT engineRotation{1.0f, 0.0f, 0.0f, 0.0f};

private:
    m3dOBJECT* m_engine = nullptr;
};

// Adds "anim_player_tp" and "anim_fly" to the animation table of the part kinds.
void bfsmRegisterPlayerAnimKinds();
