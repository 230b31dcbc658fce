// The turret behaviour bhvTURRET (kind 21, descriptor type "d_turret", tag
// "TURRET"): a smart-object behaviour (ai_bhv_smart.h) on a turret, an
// entity with both a smart object and a turret aiming property
// ("turret_aim", engine/props/prop_turret_aim.h), with an aiming check.
//
// CanAim: true with the angle test off, or while the unit has no enemy;
// otherwise the object must be valid and held by a user (attached, or the
// entry reserved for the unit) and its turret must reach the unit's aim
// point. At setup a failing check fails the behaviour; in use it sends the
// body "detach", so the body leaves the turret and the done test ends it.
// It holds the request bits 0x30000 and shoots in turret mode (2).
//
// Hooks under "TURRET": "Init" (at setup and start), "Term" (at the finish)
// and "BeforeDeath" with the user's script object (before the unit dies).
//
// The unit's turret commands (UseTurretInstant, FindBestTurret) are in
// ai_unit_smart.cpp.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/aibhv/ai_bhv_smart.h"

// The behaviour's flag bits (bhvTURRET::TurretFlags).
enum : uint32_t {
    bhvTURRET_IN_STATE = 0x1,    // the body flag "turret" is set
    bhvTURRET_NO_ANGLES = 0x4,   // the angle test is off
};

class bhvTURRET : public bhvSMART {
public:
    explicit bhvTURRET(aiUNIT* owner) : bhvSMART(owner) {}

    bhvPARAMS& GetDefaultParams() override;
    void ApplyParams(const bhvPARAMS& params) override;
    void OnStart() override;
    // The smart attach; once attached the weapon user stops its attack.
    bool AttachStep() override;
    // The turret bit from the body; "detach" when CanAim fails; then the
    // smart late update.
    void UpdateLate() override;
    // The object gone or occupied for the unit: finished.
    void UpdateBackground() override;
    // Waits while a background behaviour above runs; otherwise fails
    // unless the object is valid, held and not occupied and CanAim holds.
    void OnTop() override;
    // Once: the weapon user stops, "detach", the hook "Term"; then the
    // smart Finish.
    void Finish() override;
    void TopSignalC() override;
    void FillShootRequest(aiSHOOT_REQUEST& request) override;
    const char* Tag() const override { return "TURRET"; }
    const char* DescTypeName() const override { return "d_turret"; }

    bool CanAim() const;
    uint32_t TurretFlags() const { return m_turretFlags; }

private:
    // The object has a user: attached, or the entry held for the unit.
    bool IsHeld() const;

    uint32_t m_turretFlags = 0;
};
