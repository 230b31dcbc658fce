// gravSYNC_ENTRY: the update-scheduler node (mp_update_object.h) of a gravity
// body's hold link, through which a body held by the gravity link gets its
// network turn: it keeps the hold target pose and strength, a priority (-1
// while idle, 500 while a locally controlled owner holds the body) and an
// active flag (the body steers to the stored target while held and active,
// once a target arrived: a client has none until the first update).
//
// Its name is the owner entity's name followed by "_droOBJ_RB", or
// "unknown" without an owner. It schedules the owner entity's record in the
// network manager's map and sends through the gravity property's interface
// (dro_prop_gravity_mp.h): the client's turn sends the manipulator update.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/mp/mp_update_object.h"

class gravBODY;
class propGRAVITY;
class propSYNCABLE_ENTITY;

// The priority of a held body's entry; -1 idle.
inline constexpr float gravSYNC_HOLD_PRIORITY = 500.0f;
inline constexpr float gravSYNC_IDLE = -1.0f;

class gravSYNC_ENTRY final : public mpUPDATE_OBJECT {
public:
    // `body` is not owned (the body owns the entry); any may be null.
    gravSYNC_ENTRY(gravBODY* body, propSYNCABLE_ENTITY* syncable, propGRAVITY* gravity);

    // The priority field, for every client.
    float GetPriority(int32_t client) override;
    // The gravity property's interface.
    mpSYNC_INTERFACE* GetInterface() override;
    // The owner entity's record; null without a gravity property or record.
    mpSYNC_RECORD* GetSyncRecord() override;
    // The manipulator update with the body, pose and strength to the
    // client; nothing without a gravity property.
    void SendUpdate(int32_t client) override;

    // The priority is not -1.
    bool IsEnabled() const { return m_priority != gravSYNC_IDLE; }
    // Whether this machine is authoritative for the owner (always without
    // a gravity property).
    bool IsLocallyControlled() const;
    // The owner entity's name and "_droOBJ_RB"; "unknown" without one.
    dsSTRING GetName() const override;

    // Stores the target; the entry has one from then on.
    void SetHoldTarget(const m3dV& position, const m3dQUAT& rotation, float strength);
    // Back to the identity pose at the origin, strength 0, and no target
    // (until the next SetHoldTarget).
    void ClearTarget();
    // Whether a target was stored since the last ClearTarget (a target at
    // the origin is a target).
    bool HasTarget() const { return m_hasTarget; }
    // The body steers to the stored target: active, with a target.
    bool IsSteering() const { return m_active && m_hasTarget; }
    const m3dV& GetTargetPosition() const { return m_position; }
    const m3dQUAT& GetTargetRotation() const { return m_rotation; }
    float GetStrength() const { return m_strength; }
    void SetPriority(float priority) { m_priority = priority; }
    // The scheduler takes the entry while it is enabled.
    bool IsActive() const override { return IsEnabled(); }
    // The active flag: the body steers to the stored target while held.
    bool IsHoldActive() const { return m_active; }
    void SetActive(bool active) { m_active = active; }
    gravBODY* GetBody() const { return m_body; }
    propGRAVITY* GetGravity() const { return m_gravity; }
    // The property went (the body outlives it): the entry sends nothing and
    // is never scheduled again.
    void ForgetGravity()
    {
        m_gravity = nullptr;
        m_syncable = nullptr;
    }
    propSYNCABLE_ENTITY* GetSyncable() const { return m_syncable; }

private:
    gravBODY* m_body;
    propSYNCABLE_ENTITY* m_syncable;
    propGRAVITY* m_gravity;
    m3dV m_position = {0.0f, 0.0f, 0.0f};
    m3dQUAT m_rotation{};
    float m_strength = 0.0f;
    float m_priority = gravSYNC_IDLE;
    bool m_active = false;
    bool m_hasTarget = false;
};
