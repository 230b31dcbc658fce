// gravBODY: a gravity body, the controller through which gravity acts on
// what really moves for a gravity-affected entity (a group of rigid bodies,
// a ragdoll, a character). The entity's `gravity` property
// (dro_prop_gravity_base.h) owns its bodies through counted references; the
// property and physics actions may hold a body weakly.
//
// A body keeps its gravity as a unit direction and a magnitude: -1 until
// the first SetGravity, 0 for zero gravity. A change is announced on the
// property's handler map (grav_events.h) as "gravity__zero",
// "gravity__high" or "gravity__normal" with a gravEVENT_PARAM, after the
// body stored it: the first assignment always, later ones when a component
// moved by 1e-6 or more. Going weightless adds the zero-gravity spin (two
// actions, gravACTION) and the category's zero-gravity damping; coming back
// to the world gravity strength ends a float-away lift and clears them.
//
// Float-away lift: after a pump into zero gravity a body climbs against its
// old gravity direction by a height in a time (a lift action of constant
// acceleration), then is braked along that direction while it is above the
// height, until the time plus 2 s has passed.
//
// The base body here is also the property's default body (flag
// gravBODY_DEFAULT) of an owner of no other kind: it has no position, mass
// or velocity of its own and applies nothing. gravBODY_PHYS
// (grav_body_phys.h) adds gravity sources, pumps and holding; the kinds that
// move rigid bodies, ragdolls and characters derive from it and answer the
// physical operations.
//
// Random draws: GetSeed takes a fresh integer from the gravity code's
// generator (gravRandom, injectable for tests); the draws every machine
// must agree on are position hashes of the gravity manager's last pump
// position with multiples of that seed (m3dRandomFloatAt).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_ref.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/m3d/m3d_vector.h"
#include "game/gravity/dro_gravity_source.h"
#include "game/gravity/dro_phys_category.h"
#include "game/gravity/grav_events.h"

class domGRAVITY_SYS;
class dsPTR_MULTIMAP;
class iaIACTOR;
class objINSTANCE;
class gravBODY;

// Flag bits of a gravity body.
enum : uint16_t {
    gravBODY_DEFAULT = 0x1,           // the property's plain default body
    gravBODY_PUSHED_BY_USE = 0x2,     // pushed through the use interface
    gravBODY_CONSTRUCTED = 0x4,       // always set at construction
    gravBODY_HELD = 0x8,              // held by the gravity link
    gravBODY_ZERO_FOUND = 0x10,       // the last source found had zero gravity
    gravBODY_MANIPULABLE = 0x20,      // a group whose bodies were all movable
    gravBODY_NON_MANIP_ZERO = 0x40,   // the category's isNonManipulableInZerogArea
    gravBODY_TARGET_REACHED = 0x80,   // closer than 1 to the hold target
    gravBODY_CONST_GRAVITY = 0x100,   // constant gravity in force
    gravBODY_PUMPED_LOW = 0x200,
    gravBODY_PUMPED_HIGH = 0x400,
};

// Below this a magnitude or a vector's length counts as zero.
inline constexpr float gravZERO_EPSILON = 1e-6f;
// Special values of the gravity code's floats.
inline constexpr float gravNOT_SET = -1.0f;
inline constexpr float gravNO_CHANGE = -2000000.0f;   // no change, or no running timer
inline constexpr float gravENDLESS = 2000000.0f;      // endless, or frozen

// Bits of a body's pump request byte (GetPumpRequest).
enum : uint8_t { gravREQUEST_LOW = 0x1, gravREQUEST_HIGH = 0x2 };

// The kinds of the timed motion records the gravity code builds.
enum gravACTION_KIND : int32_t {
    gravACTION_LIFT = 16,         // constant acceleration `vector` for `duration`
    gravACTION_SPIN_MOTOR = 17,   // angular motor about `vector` at `value` rad/s
    gravACTION_SPIN_ANGLE = 18,   // the zero-gravity spin's angle `value`
};

// A timed motion record that the concrete kinds hand to their physics
// bodies, which apply it every step.
struct gravACTION {
    gravACTION_KIND kind = gravACTION_LIFT;
    float duration = 0.0f;   // seconds; gravENDLESS for ever
    float value = 0.0f;
    m3dV vector = {0.0f, 0.0f, 0.0f};
};

// The float-away record of a body lifting after a pump into zero gravity.
struct gravFLOAT_AWAY {
    float remaining = gravNOT_SET;   // seconds left
    float height = gravNOT_SET;      // not positive: idle
    m3dV start = {0.0f, 0.0f, 0.0f};
    m3dV direction = {0.0f, 0.0f, 0.0f};   // the gravity direction at the start
    m3dV lastVelocity = {0.0f, 0.0f, 0.0f};

    bool IsRunning() const { return height > 0.0f; }
};

// The gravity code's generator: the process-wide one unless a test set its
// own. `rand` stays the caller's; null restores the process-wide one.
m3dRAND& gravRandom();
void gravSetRandom(m3dRAND* rand);

// The gravity of a source: the gravity manager's default direction and
// strength for the default source (droGetDefaultGravitySource), else the
// source's own; false, zero out, for none.
bool gravSourceGravity(const droGRAVITY_SOURCE* source, m3dV& direction, float& strength);
// A source that exists and whose strength is below gravZERO_EPSILON.
bool gravIsZeroSource(const droGRAVITY_SOURCE* source);
// The part of a gravity the kit applies as the world gravity times a
// factor: clamp((g . (0, -1, 0)) / W, 0, 1); 0 without a world strength.
float gravWorldGravityFactor(const m3dV& gravity);

// What a push asks for besides its impulse.
struct gravPUSH_RECORD {
    // Throw at the target: the stretch without collisions follows the
    // category's "noCollisionThrowDist" over the distance to the target.
    bool throwAtTarget = false;
    // Throw with a fixed stretch of 5 without collisions.
    bool throwShort = false;
    m3dV target = {0.0f, 0.0f, 0.0f};
};

class gravBODY : public dsREF_COUNT, public dsWEAK_TARGET {
public:
    // Flag 0x4; the current source is the default source (none before the
    // gravity domains are registered).
    gravBODY();
    ~gravBODY() override;
    gravBODY(const gravBODY&) = delete;
    gravBODY& operator=(const gravBODY&) = delete;

    // Advances the float-away record.
    virtual void Update(float dt);
    // [the zero vector]
    virtual void GetPosition(m3dV& out) const { out = {0.0f, 0.0f, 0.0f}; }
    // [1]
    virtual float GetMass() const { return 1.0f; }
    virtual droPHYS_CATEGORY* GetCategory() const { return m_category.Get(); }
    // [zero]
    virtual void GetLinearVelocity(m3dV& out) const { out = {0.0f, 0.0f, 0.0f}; }
    // [the unit box at the origin]
    virtual void GetBounds(m3dOBOX& out) const;
    // Takes g as the gravity: a drift lift for bodies with local gravity
    // going weightless in a source, the zero-gravity spin, the end of a lift
    // on coming back to the world strength, the magnitude (and, unless zero,
    // the direction), the zero-gravity damping; then the announcement.
    virtual void SetGravity(const m3dV& gravity);
    // Pumps: false, refused [here always].
    virtual bool Pump(float amount, const m3dV& position, iaIACTOR* pumper);
    virtual bool PumpDelayed(float amount, const m3dV& position, iaIACTOR* pumper);
    // Holding by the gravity link [nothing].
    virtual void Hold(const m3dV& position, const m3dQUAT& rotation, float strength);
    virtual void SetHoldTarget(const m3dV& position, const m3dQUAT& rotation, float strength);
    // Physical pushes [nothing].
    virtual void Push(const m3dV& impulse, const gravPUSH_RECORD& record, const m3dMATR& orientation)
    {
        (void)impulse;
        (void)record;
        (void)orientation;
    }
    virtual void ApplyImpulse(const m3dV& impulse) { (void)impulse; }
    virtual void ApplyForce(const m3dV& force) { (void)force; }
    virtual void EnableCollision(bool enable) { (void)enable; }
    virtual void ResetToNormalGravity() {}
    // Takes over the other body's 0x2 bit; unless the other is a plain
    // default body, its gravity (through SetGravity when applyGravity, else
    // the magnitude alone), direction, current source and float-away record.
    virtual void CopyStateFrom(const gravBODY& other, bool applyGravity);
    virtual void ApplyConstGravity() {}
    // Whether the body stands for `object` (the property picks the first
    // body that does; null asks for its default body): always here.
    virtual bool Accepts(const void* object) const
    {
        (void)object;
        return true;
    }
    // The instance the body moves; none for the base body.
    virtual objINSTANCE* GetMainInstance() const { return nullptr; }
    // Ends a running float-away record.
    virtual void Grab();
    // Ends the gravity link's hold [nothing]; not named Release, which
    // is the reference count's.
    virtual void ReleaseHold() {}
    virtual void SetGravitySource(droGRAVITY_SOURCE* source) { (void)source; }
    virtual bool IsManipulable() const { return false; }
    virtual bool IsCharacter() const { return false; }
    // The source that applies to the body now: null without a current
    // source in the manager's no-domain mode; the current one when it is no
    // default source, the domains did not change and the body moved at most
    // 1 since the last search; else the domains' (FindGravitySource), the
    // default source when they find none.
    droGRAVITY_SOURCE* GetGravitySource();
    // The owner moved by delta with velocity `velocity` [nothing].
    virtual void OnMoved(const m3dV& delta, const m3dV& velocity);
    // The relax timers and the request byte; see grav_body.cpp.
    virtual void UpdatePump(float dt, bool authoritative);
    // The motion records of the body's physics bodies [nothing].
    virtual void AddMainActions(const std::vector<gravACTION>& actions) { (void)actions; }
    virtual void ClearMainActions() {}
    virtual void AddAction(const gravACTION& action) { (void)action; }
    virtual void ClearActions() {}
    // Bodies whose owner keeps its own gravity (characters) [false].
    virtual bool HasLocalGravity() const { return false; }
    virtual void SetLinearVelocity(const m3dV& v) { (void)v; }
    virtual void SetAngularVelocity(const m3dV& v) { (void)v; }
    // Orientation as angles in degrees about x, y, z [zero].
    virtual void GetAngles(m3dV& out) const { out = {0.0f, 0.0f, 0.0f}; }
    // A value below 0 restores the bodies' own damping, one at or below
    // gravNO_CHANGE leaves that damping as it is [nothing].
    virtual void SetDamping(float linear, float angular)
    {
        (void)linear;
        (void)angular;
    }
    // A fresh integer of the gravity code's generator.
    virtual int32_t GetSeed() const;
    // The pump request byte (gravREQUEST_*) UpdatePump writes and
    // follows: the body's own here.
    virtual uint8_t& GetPumpRequest() { return m_request; }

    const m3dV& GetGravityDirection() const { return m_direction; }
    // -1 before the first SetGravity.
    float GetGravityMagnitude() const { return m_magnitude; }
    // Direction times magnitude; zero before the first SetGravity.
    m3dV GetGravityVector() const;
    // The magnitude is below gravZERO_EPSILON in absolute value.
    bool IsWeightless() const;
    // The current source; null when none or it died.
    droGRAVITY_SOURCE* GetCurrentSource() const { return m_source.Get(); }
    void SetCategory(droPHYS_CATEGORY* category);
    float GetRelaxTimer() const { return m_relaxTimer; }
    // The body returns to normal gravity when the timer runs out.
    void SetRelaxTimer(float seconds) { m_relaxTimer = seconds; }
    const gravFLOAT_AWAY& GetFloatAway() const { return m_floatAway; }

    // The handler map that hears the body's announcements (the property's;
    // not owned); none by default.
    dsPTR_MULTIMAP* GetHandlerMap() const { return m_handlers; }
    void SetHandlerMap(dsPTR_MULTIMAP* handlers) { m_handlers = handlers; }

    uint16_t GetFlags() const { return m_flags; }
    void SetFlags(uint16_t bits) { m_flags = static_cast<uint16_t>(m_flags | bits); }
    void ClearFlags(uint16_t bits) { m_flags = static_cast<uint16_t>(m_flags & ~bits); }

protected:
    // The lift of height h in time t from the body's position along minus
    // its gravity direction: a lift action and the float-away record; a
    // height or time below 1e-6 builds nothing.
    void StartLift(float height, float time);
    // Ends a running float-away record: damping 0.4, the actions cleared.
    void EndFloatAway();
    // The seeded draw in [lo, hi] of the body for `seed` at the gravity
    // manager's last pump position.
    static float SeededFloat(uint32_t seed, float lo, float hi);
    // The same at a given position (a pump's).
    static float SeededFloatAt(const m3dV& position, uint32_t seed, float lo, float hi);
    void SetCurrentSource(droGRAVITY_SOURCE* source) { m_source.Set(source); }
    void SetDirection(const m3dV& direction);
    // The magnitude alone, announcing nothing.
    void SetMagnitude(float magnitude) { m_magnitude = magnitude; }
    gravFLOAT_AWAY& FloatAway() { return m_floatAway; }
    // Ask the property's map: true unless a handler answered false.
    bool Ask(gravEVENT event) const;
    // GetGravitySource's search of the domains: by the body's box.
    // onDefault: the current source is the default one, or the domains
    // changed.
    virtual droGRAVITY_SOURCE* FindGravitySource(const domGRAVITY_SYS& domains, bool onDefault);

private:
    void AnnounceGravity(const m3dV& gravity, bool first, const m3dV& previous);
    void AddZeroGravitySpin();

    gravFLOAT_AWAY m_floatAway;
    m3dV m_direction = {0.0f, -1.0f, 0.0f};
    float m_magnitude = gravNOT_SET;
    dsWEAK_REF<droGRAVITY_SOURCE> m_source;
    dsREF_PTR<droPHYS_CATEGORY> m_category;
    dsPTR_MULTIMAP* m_handlers = nullptr;
    float m_relaxTimer = 0.0f;
    m3dV m_lastQuery = {0.0f, 0.0f, 0.0f};
    m3dV m_lastGravity = {0.0f, 0.0f, 0.0f};
    uint16_t m_flags = gravBODY_CONSTRUCTED;
    uint8_t m_request = 0;
};
