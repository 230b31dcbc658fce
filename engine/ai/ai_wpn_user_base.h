// The weapon-user interface of an AI unit: what its body controller and
// behaviours ask of whatever handles the unit's weapons.
//
// wpnUSER_BASE is that interface with its neutral defaults: every operation
// does nothing or answers false, 0, the unset time 888.0 (AimValue), the
// null id or an empty text; Describe appends "base weapon class". The body
// controller (ai_body_ctrl.h) holds one shared null object until the unit
// installs its handler; the AI weapon handler (engine/wpn/wpn_ai_handler.h)
// is the one the game's units get. It lives here, beside its users, because
// the weapons library builds on the AI.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_vector.h"

class iaIACTOR;

// A behaviour's request to shoot, built for its current state and handed to
// the weapon user.
struct aiSHOOT_REQUEST {
    bool valid = true;
    bool isNew = false;       // a fresh request, not a repeat of the last
    bool directFire = true;   // the direct-fire part; emptied when the side forbids it
    bool grenade = false;     // a grenade may be thrown
    int32_t coverMode = 0;    // 2: shoot from cover
    int32_t blindMode = 0;    // 2: shoot blind
    int32_t turretMode = 0;   // 2: shoot with a turret
    // The walk's target (a stop or a turn) lies within 2.0.
    bool nearTarget = false;
};

class wpnUSER_BASE {
public:
    wpnUSER_BASE() = default;
    virtual ~wpnUSER_BASE() = default;
    wpnUSER_BASE(const wpnUSER_BASE&) = delete;
    wpnUSER_BASE& operator=(const wpnUSER_BASE&) = delete;

    // Binds the user to its unit's weapons; Term lets them go.
    virtual void Init() {}
    virtual void Term() {}
    // One frame.
    virtual void Update(float dt) { (void)dt; }
    // The unit starts or stops using its weapon.
    virtual void StartUse() {}
    virtual void StopUse() {}
    // A named switch set with a value (above 0.5 is on); whether the name is
    // one the user knows.
    virtual bool SetSwitch(dsSTRID name, float value)
    {
        (void)name;
        (void)value;
        return false;
    }
    // The weapon the unit is told to use: whether it is now the chosen one.
    virtual bool ChooseWeapon(iaIACTOR* weapon)
    {
        (void)weapon;
        return false;
    }
    virtual void DropWeapon(iaIACTOR* weapon) { (void)weapon; }
    // True when the user holds no weapon; the base holds none but answers
    // false, as it knows nothing of weapons.
    virtual bool HasNoWeapons() const { return false; }
    // The aim value of the current attack; unset (888.0) without one.
    virtual float AimValue() const { return 888.0f; }
    // The range of an attack towards the point into *out; false without one.
    virtual bool AttackRange(int index, const m3dV& point, float* out) const
    {
        (void)index;
        (void)point;
        (void)out;
        return false;
    }
    // The current attack's name; null without one.
    virtual dsSTRID CurrentAttackName() const { return dsSTRID(); }
    // Shooting for behaviours: whether the request would be taken, taking
    // it, whether a shot may start now, whether the user is busy, whether
    // the last shot finished, blind mode and numbered requests (9: hold
    // fire under pressure).
    virtual bool AcceptsShoot(const aiSHOOT_REQUEST& request) const
    {
        (void)request;
        return false;
    }
    virtual bool TakeShoot(const aiSHOOT_REQUEST& request)
    {
        (void)request;
        return false;
    }
    virtual bool MayStartShot() const { return false; }
    virtual bool IsBusy() const { return false; }
    virtual bool ShotFinished() const { return false; }
    // Whether the unit is in striking contact with its enemy (the melee
    // turns to the enemy and holds its point while it is).
    virtual bool InMeleeContact() const { return false; }
    virtual void SetBlindMode(bool blind) { (void)blind; }
    virtual void Request(int32_t request) { (void)request; }
    // Appends what the user is.
    virtual void Describe(dsSTRING& out) const { out += "base weapon class"; }

    // The shared null user (every operation the default).
    static const dsSHARED_PTR<wpnUSER_BASE>& Null();
};
