// The grenade: the weapon item "grenade" (under "weapon"), the projectile
// "pjl_grenade" (under "pjl_phys"), the trajectory preview
// "sfx_grenade_curve" (sfx_grenade_curve.h) and the throw state
// "wpn_grenade_state_dro" of the player's weapon states (under the conductor
// registry, with the description of "wpn_grenade_state").
//
// The landing point: while a local player aims, the preview fires
// "grenade__set_target" with its hit on the weapon, which keeps the hit
// with the holder's camera position and forward direction. The thrown
// projectile fires "grenade__get_target" on the weapon that threw it; the
// weapon answers the kept hit only while the camera is within 0.1 of where
// it was and its forward within 5 degrees, so a throw after the camera moved
// or turned flies without a target.
//
// The projectile (keys after pjl_phys's: "stickyInZeroG", true):
//   - an AI's throw (the thrower an AI brain) in zero gravity holds its fuse
//     until its first contact, which lights it from 0;
//   - the first update, or the first at less than 5 from its target, marks
//     the target reached;
//   - a contact of a player's grenade with a character (an AI brain or a
//     listed player, not a local player) explodes it unless both sides'
//     game information holds a team and their relation (the other's team
//     first) is not "enemy"; a missing game information explodes it;
//   - in zero gravity (below 1e-6 at its position) with "stickyInZeroG" it
//     sticks to what it touches once: to the world at its current matrix,
//     to another entity on the part under the contact point (within 1.0,
//     moved onto it) at the current offset, never to a local player; its
//     gravity property then loses its manipulable flag, which it
//     broadcasts, so the gravity link no longer takes it;
//   - a contact where the gravity is zero clamps its speed to 1 with
//     damping 10 (linear and angular); elsewhere pjl_phys's energy loss.
// Contacts and the gravity announcement run only where the projectile is
// hosted (pjl_phys's IsHostedHere); elsewhere the explosive's sync brings
// the blast.
//
// The aim: the weapon command "grenade__aim" starts the item's trajectory
// previews (every "sfx_grenade_curve" of the weapon's owner) and
// "grenade__aim_end" stops them; "shoot" stops them before the throw, so
// that the throw asks for the landing point the last preview kept.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/attack/wpn_weapon.h"
#include "engine/col/cdt_result.h"
#include "engine/ds/ds_ref.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/player/ws_plr_weapon.h"
#include "engine/world/ws_pjl_phys.h"

inline constexpr const char droGRENADE_CLASS[] = "grenade";
inline constexpr const char droPJL_GRENADE_CLASS[] = "pjl_grenade";
inline constexpr const char droGRENADE_STATE_KIND[] = "wpn_grenade_state_dro";
inline constexpr const char droGRENADE_AIM_CMD[] = "grenade__aim";
inline constexpr const char droGRENADE_AIM_END_CMD[] = "grenade__aim_end";

// "grenade__set_target" (data: a const cdtRESULT*), "grenade__get_target"
// (data: a cdtRESULT* the weapon fills when its kept hit applies).
dsSTRID droGrenadeSetTargetId();
dsSTRID droGrenadeGetTargetId();

// Below this a gravity magnitude is weightless.
inline constexpr float droGRENADE_ZERO_G = 1e-6f;
// The gravity at a point: the gravity manager's, else the world's downward
// gravity (droWorldGravityStrength).
m3dV droGrenadeGravityAt(const m3dV& position);

// Whether a kept landing point still applies: the camera within 0.1 of the
// kept position (not above) and its forward at most 5 degrees off the kept
// one. Zero directions never apply.
bool droGrenadeTargetApplies(const m3dV& keptPosition, const m3dV& keptForward, const m3dV& position,
                             const m3dV& forward);

class droGRENADE_DESC : public wpnWEAPON_DESC {
public:
    const dsCLASS_MASK& GetClassMask() const override { return ClassMask(); }
    static dsCLASS_MASK& ClassMask();
};

class droGRENADE : public wpnWEAPON {
public:
    static constexpr float KEEP_DISTANCE = 0.1f;
    static constexpr float KEEP_DEGREES = 5.0f;

    // The weapon's Init; without a throw speed of its own, its first
    // attack's launch speed (when the dispatcher gives one); then the
    // handlers on its own event list: the landing point's two and the aim
    // commands' ("grenade__aim", "grenade__aim_end", "shoot").
    bool Init() override;
    // Keeps the hit with the local holder's camera; nothing for null, no
    // holder, a holder that is no local player or a missing camera.
    void StoreTarget(const cdtRESULT* hit);
    // The kept hit into `out` when it applies (see the top); else `out`
    // stays as it is.
    void FetchTarget(cdtRESULT* out) const;
    bool HasStoredTarget() const { return m_stored; }
    // Starts (true) or stops the owner's trajectory previews; how many
    // there are.
    int32_t ShowCurves(bool shown);

private:
    static void OnSetTarget(void* self, void* data);
    static void OnGetTarget(void* self, void* data);
    static void OnAimCommand(void* self, void* data);
    static void OnAimEndCommand(void* self, void* data);

    m3dV m_cameraPosition{0.0f, 0.0f, 0.0f};
    m3dV m_cameraForward{0.0f, 0.0f, 0.0f};
    cdtRESULT m_hit{};
    bool m_stored = false;
};

class droPJL_GRENADE_DESC : public wsPJL_PHYS_DESC {
public:
    void GetClassMask(dsCLASS_MASK& out) const override;
    static dsCLASS_MASK s_classMask;

    bool stickyInZeroG = true;

protected:
    bool ParseFields(const psSECTION& section, const char* context) override;
};

class droPJL_GRENADE : public wsPJL_PHYS {
public:
    // Within this of the target the target is reached.
    static constexpr float TARGET_REACHED = 5.0f;
    // A zero-gravity contact: the speed cap and the dampings.
    static constexpr float ZERO_G_MAX_SPEED = 1.0f;
    static constexpr float ZERO_G_DAMPING = 10.0f;
    // How far from the contact point a part of what it touched is looked
    // for when it sticks.
    static constexpr float PART_SEARCH_RADIUS = 1.0f;

    // pjl_phys's Init, the thrower, the landing point; then the global
    // event "OnGrenadeInit" {"obj": its script object} (the grenade
    // indicator's, game/player/dro_grenade_indicator.h).
    bool Init(intptr_t data) override;
    // "OnGrenadeTerm" {"obj"}, then pjl_phys's Term.
    void Term() override;
    void Update() override;
    void OnContact(const physCOLLISION_EVENT& contact) override;
    void OnContactEnergy(const physCOLLISION_EVENT& contact) override;
    // The entity's level start, then its gravity property (when it has
    // one) is marked a projectile's and each of its bodies gets the flag
    // gravBODY_PUSHED_BY_USE.
    void OnLevelStarted() override;

    const droPJL_GRENADE_DESC* GrenadeDesc() const;
    entENTITY* GetThrower() const { return m_thrower.Get(); }
    bool IsStuck() const { return m_stuck; }
    bool IsThrownByAi() const { return m_thrownByAi; }
    bool IsTargetReached() const { return m_targetReached; }
    bool HasAnnouncedGravity() const { return m_gravitySent; }
    const m3dV& GetTarget() const { return m_target; }

    // The contact's other entity's part in Contact (exposed for the other
    // side's checks): true when the grenade went off on it.
    bool ExplodeOnEnemy(entENTITY* other);
    // Sticks to the other entity (null: the world) touched at the point;
    // false, nothing done, for a local player. On an entity it follows the
    // part nearest the point within PART_SEARCH_RADIUS, placed at the
    // nearest point of that part, or, without collision geometry or a part
    // that near, the entity's instance from where the grenade is.
    bool StickTo(entENTITY* other, const m3dV& point);

private:
    dsWEAK_REF<entENTITY> m_thrower;
    m3dV m_target{0.0f, 0.0f, 0.0f};
    bool m_stuck = false;
    bool m_gravitySent = false;
    bool m_targetReached = false;
    bool m_thrownByAi = false;
};

// The throw state: in zero gravity at the holder, the start offset for
// zero gravity and, as the aim point, the point of the holder camera's last
// aim record (the grenade flies straight there); elsewhere the throw
// state's own.
class droWPN_GRENADE_STATE : public wsGRENADE_STATE {
public:
    m3dV AimPoint(const m3dV& origin, const wsTHROW_PARAMS& throwParams) const override;

protected:
    m3dV StartOffset() const override;

private:
    bool HolderIsWeightless() const;
};

// Registers, in order, "grenade" under "weapon", "pjl_grenade" under
// "pjl_phys", "sfx_grenade_curve" under "sfx_pointer" and the throw state
// "wpn_grenade_state_dro"; each part is skipped while its registry is
// missing. False when a registration fails.
bool droRegisterGrenade();
