// droGRAVITY: the gravity manager, the one actor (class "dro_gravity") that
// knows the level's default gravity: its mode (0 normal, any other value
// weightless), its direction and the world gravity strength (the negated
// vertical gravity of the physics system, 9.8 for the usual world).
//
// Gravity at a point: the source of the gravity domain there
// (dro_gravity_domain.h) when one is found and alive, else the default
// direction with the world strength in mode 0 and none otherwise.
//
// Once per frame at most, the manager flags every particle emitter for a
// gravity refresh (when asked: a domain locked or unlocked, a gravity
// change); its update gives each flagged emitter the gravity at its origin.
// Level start resets mode, direction, the last pump position and the
// no-domain mode; level end clears the no-domain mode.
//
// Body notifications (1029 to 1033, from the game's physics system) about
// a body of an entity whose gravity property lists its bodies per group of
// rigid bodies ask that property to rebuild them. A change of the default
// gravity goes to every gravity body of every entity.
//
// Script methods of "dro_gravity": SetGravityMode(mode : int),
// SetGravityDir(locator : object) : bool, SetNoDomainMode(is : bool),
// GetGravityVal(namePos : string) : float, UseGravityPump(pos : m3dV,
// gravAmount : float, radius : float, acceptCategories : vector, owner :
// object). A call with too few arguments reports "Not enough arguments, 1
// expected" (5 for UseGravityPump) and changes nothing. The global script
// function droPlayerSetByGravity(idx : int = -1, speed : float = 3) turns
// players' cameras to the gravity's up.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/actor/ia_actor.h"
#include "engine/ds/ds_ref.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/os/os_stand_in.h"
#include "game/gravity/dro_gravity_pump.h"

class entENTITY;
class gravBODY;
class objINSTANCE;

// One gravity body found in a sphere (CollectBodiesInSphere).
struct droBODY_HIT {
    dsREF_PTR<gravBODY> body;
    // The body's handle in its property's list.
    int32_t handle = -1;
    // The body's main instance (none for a default body).
    objINSTANCE* instance = nullptr;
    // The instance the query hit.
    objINSTANCE* hit = nullptr;
};

// The most entries CollectBodiesInSphere writes, and instances it asks for.
inline constexpr int droBODIES_IN_SPHERE_MAX = 64;

inline constexpr int32_t droGRAVITY_PRIORITY = 70;
// The physics notifications the manager subscribes to.
inline constexpr int32_t droGRAVITY_NOTIFY_FIRST = 1029;
inline constexpr int32_t droGRAVITY_NOTIFY_LAST = 1033;
// The parameter script loaded at start-up.
inline constexpr const char* droGRAVITY_PARAMS_FILE = "dro_gravity_params.ps";

class droGRAVITY_DESC : public iactor {
public:
    // The actor members, then the manager's four, once per description tree.
    bool RegisterScriptMethods() override;
    void GetClassMask(dsCLASS_MASK& out) const override;
    static dsCLASS_MASK& ClassMask();

private:
    bool m_nativesBound = false;
};

class droGRAVITY : public iaIACTOR {
public:
    // Leaves the notification map and forgets the global manager, however
    // the actor goes.
    ~droGRAVITY() override;

    // Body notifications 1029 to 1033 first (see the top), then the base.
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    // The base update, then the emitter gravity pass.
    void Update() override;
    // Forgets the global manager.
    void Term() override;
    void OnLevelStarted() override;
    void OnLevelEnded() override;

    // --- gravity at a point ---
    m3dV GetGravityDirAt(const m3dV& position) const;
    float GetGravityStrengthAt(const m3dV& position) const;
    m3dV GetGravityAt(const m3dV& position) const;
    // The world strength in mode 0, else 0 (no domain looked at).
    float GetDefaultStrength() const;
    float GetWorldGravityStrength() const;
    // Longer than 1.2 x the world strength.
    bool IsHighGravity(const m3dV& gravity) const;

    // --- changes ---
    // A different mode is stored and the default gravity applied again.
    void SetGravityMode(int32_t mode);
    // The forward axis (third row of the world matrix, made unit) of an
    // entity with an instance becomes the default direction, mode 0, applied
    // again; false, nothing changed, otherwise and for a zero axis.
    bool SetGravityDir(iaIACTOR* locator);
    // Direction v, mode 0, applied again.
    void SetDefaultDirection(const m3dV& direction);
    // The strength at the world position of "instance" or "instance/node";
    // -1 when it names nothing alive.
    float GetGravityVal(const char* namePos) const;
    // Every gravity body of every entity gets the default direction times
    // the default strength; then the emitters are flagged.
    void ReapplyDefaultGravity();
    // Flags every emitter, at most once per frame.
    void RefreshEmitterGravity();
    // The bodies of the gravity objects whose instances the sphere meets
    // (the pump's filter, at most droBODIES_IN_SPHERE_MAX instances), in hit
    // and list order, written over `out` (a previous occupant is released)
    // until droBODIES_IN_SPHERE_MAX are written; the number written.
    int CollectBodiesInSphere(const m3dV& position, float radius, droBODY_HIT (&out)[droBODIES_IN_SPHERE_MAX]);
    // The area pump (dro_gravity_pump.h); the request stays the caller's.
    // A pump asked for while one runs (a handler of its events pumping
    // again) runs after it, with a copy of the request.
    void PumpArea(const droPUMP_REQUEST& request, float amount);
    // The cameras of player `index` (0 or 1, or every player for -1) turn
    // their up axis, at `speed`, against the gravity direction at the
    // player's instance; other indices and missing players or cameras do
    // nothing.
    void SetPlayersByGravity(int32_t index, float speed);

    int32_t GetMode() const { return m_mode; }
    const m3dV& GetDefaultDirection() const { return m_direction; }
    const m3dV& GetLastPumpPosition() const { return m_lastPump; }
    void SetLastPumpPosition(const m3dV& position) { m_lastPump = position; }
    bool IsNoDomainMode() const { return m_noDomain; }
    void SetNoDomainMode(bool on) { m_noDomain = on; }

private:
    void GravityAt(const m3dV& position, m3dV& direction, float& strength) const;
    void EmitterPass();
    void RunPump(const droPUMP_REQUEST& request, float amount);

    bool m_pumping = false;
    std::vector<std::pair<droPUMP_REQUEST, float>> m_queuedPumps;

    int32_t m_mode = 0;
    m3dV m_direction = {0.0f, -1.0f, 0.0f};
    m3dV m_lastPump = {1.0f, 1.0f, 1.0f};
    bool m_noDomain = false;
    int32_t m_refreshFrame = -1;   // no frame yet: the first request always flags
};

// The world gravity strength W: the negated vertical gravity of the physics
// system (9.8 for the usual world); 0 without a physics system.
float droWorldGravityStrength();

// The manager; null before droRegisterGravity and after droReleaseGravity.
droGRAVITY* droGetGravity();
// Leaves the notification map (1029 to 1033), leaves the actor manager;
// nothing without a manager.
void droReleaseGravity();
