// The character mover: one frame's move of a character's body sphere
// through the collision world.
//
// The character (cdtCHAR, cdt_char.h) fills a move request, hands the
// mover what it knows of itself (cdtMOVER_SETUP: capability bits, sphere
// centre and radius, the four filters, the steep-floor direction, the push
// of the dynamic constraints and its own push record) and reads the move
// result. The mover only queries the collision world; it changes nothing.
//
// One step, in order:
//   1. Walking into a steep slope: the part of the displacement along the
//      remembered steep-floor direction is removed when the move points
//      into it; the dynamic-constraint push is added.
//   2. Floor probe (capability cdtCAP_FLOOR; skipped while the floor was
//      probed and the character has not moved, see cdtRES_FLOOR_PROBED): a
//      small sphere (radius cdtPROBE_RADIUS, at most the body radius) is
//      swept along the down direction through the spot the character walks
//      to. The reference point `from` is the character position plus the
//      horizontal part of the displacement, that part clamped to the body
//      radius, lowered by the displacement's downward part (the owner's
//      gravity); the sweep starts `lift` above the unlowered point (lift =
//      the height of the body centre over the character position, 0.2 when
//      that is not positive) and ends 3 x dt + 0.2 below `from` (plus the
//      probe radius), shortened by an upward part of the displacement. u,
//      the height of the touched floor point over `from`, decides:
//        u >= -3 x dt        the character is put on that floor (snaps
//                            down a step, or up, or lands), except that of
//                            a rise D (u less the displacement's downward
//                            part, so the rise over where the character was)
//                            above 0.05 the part min(D, 0.15) x
//                            (1 - min(0.5, 5 x dt)) is left for the next
//                            frames (so steps are climbed smoothly);
//        u >= -0.001         on floor (cdtRES_ON_FLOOR);
//        any hit             floor found (cdtRES_FLOOR_FOUND).
//      A floor face more than 30 degrees steep on an object flagged
//      cdtOBJ_STEEP_FLOOR gives the steep-floor direction for the next
//      move.
//   3. Ground ray (forced by the request): a ray straight down with the
//      colour filter, for the floor information.
//      Weapon point (capability cdtCAP_WEAPON_POINT or _UNLIMITED, a weapon
//      named, "wpnPointDistMin" not 0): a segment from the character's axis
//      at the weapon's height out through the weapon point (0.1 farther
//      unless unlimited) and 0.25 beyond, with the weapon filter. Its hit
//      is kept for the glass break; unless unlimited, a wall facing the
//      weapon (more than 135 degrees) becomes the wall direction, and a
//      weapon point inside the wall moves the character back out along the
//      wall's normal, at most 1.5 x dt a step.
//   4. Hold: a character told to hold still, on floor and within 0.2 of
//      its centre, or one that does not collide, is moved without the
//      sphere pass ("neverSkipBodies" still runs it when a body is hit).
//   5. Sphere pass: pushing (cdt_char_push.h) shifts the target out of the
//      other characters' cylinders, then the slide solver moves the body
//      sphere (capability cdtCAP_SPHERE).
//
// Slide solver: the body sphere is swept from its centre toward the target
// centre. On a contact the sphere stops at the contact centre, backed off
// cdtSLIDE_SKIN along the contact normal (from the touched point to the
// contact centre), and the rest of the move loses its part into the
// contact plane. A second contact whose plane the rest would enter again
// restricts the rest to the crease of the two planes (a corner between two
// walls stops the move; a wall beside a slope slides along the crease). A
// rest that would turn against the wanted move, or is shorter than 1e-6,
// ends the move; at most cdtSLIDE_MAX_SWEEPS sweeps are made, and a move
// whose last sweep still hit ends at that contact. The first contact is the
// step's sphere hit.
//
// Sphere radius: after a sphere hit with cdtMOVE_SHRINK_EMBEDDED the radius
// shrinks to what fits at the start, min("radCdtSafe", distance from the
// centre to the touched point - 0.01), at least cdtRADIUS_LEAST; without a
// hit a radius below "radCdt" grows by 0.5 x dt a frame, up to "radCdt",
// when a sphere of the grown radius at the new centre touches nothing.
//
// Rotation: the request's turn (a unit quaternion about the character
// position) is handed on unchanged in the result; the part turns the matrix
// source's two matrices by it after the move (cdt_char.h). The mover itself
// sweeps translations only: the body sphere does not change with a turn.
//
// Adjuster (optional, given with the request): called with the new centre
// at the end of each step; the centre it leaves is where the move ends (the
// new position follows it, and so do the applied displacement and the last
// free position).
//
// Main thread, or the collision world's deferred processing (which runs on
// the main thread).
#pragma once

#include <cstdint>

#include "engine/col/cdt_result.h"
#include "engine/ds/ds_strid.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/physactor/cdt_char_params.h"
#include "engine/physactor/cdt_char_push.h"

class cdtFILTER;

// Move flags: the character's flag word with the owner's switches. The
// word's own bits act through them: a part just placed (0x4) shrinks when
// embedded, one placed with the keep flag (0x800) skips its first sphere
// pass, one on a moving support (0x400) is never held and probes its floor
// every move.
enum : uint32_t {
    cdtMOVE_SHRINK_EMBEDDED = 0x4,   // shrink the sphere when embedded
    cdtMOVE_NO_FLOOR_SNAP = 0x40,    // no rise onto a floor above
    cdtMOVE_NO_HOLD = 0x400,         // never held; the floor is probed again
    cdtMOVE_NO_SPHERE = 0x800,       // no sphere pass, no pushing
};

// Result flags (the character's flag word takes them after a step).
enum : uint32_t {
    cdtRES_ON_FLOOR = 0x1,
    cdtRES_SPHERE_FLAG = 0x2,   // cleared by the sphere pass
    cdtRES_PLACED = 0x4,
    cdtRES_FLOOR_PROBED = 0x20,
    cdtRES_WALL_ON_FLOOR = 0x40,
    cdtRES_FLOOR_FOUND = 0x80,
    cdtRES_HOLD = 0x100,
    cdtRES_PLACED_KEEP = 0x800,
};

// Capability bits, computed by the character from its owner every request.
enum : uint32_t {
    cdtCAP_FLOOR = 0x1,               // floor probe
    cdtCAP_SPHERE = 0x2,              // sphere sweep
    cdtCAP_PUSH = 0x4,                // push other characters
    cdtCAP_ON_FLOOR_UNPROBED = 0x8,   // on floor when the floor is not probed
    cdtCAP_WEAPON_POINT = 0x10,       // weapon-point check
    cdtCAP_WEAPON_UNLIMITED = 0x20,   // weapon-point check without side limit
    cdtCAP_NO_AI_PUSH = 0x40,         // do not push AI units
};

// The object kind flag of floors whose steep faces stop walking into them.
inline constexpr uint32_t cdtOBJ_STEEP_FLOOR = 0x100;

inline constexpr float cdtPROBE_RADIUS = 0.1f;
inline constexpr float cdtSLIDE_SKIN = 0.001f;
inline constexpr int32_t cdtSLIDE_MAX_SWEEPS = 4;
inline constexpr float cdtRADIUS_LEAST = 0.01f;

// v without its part along the unit direction dir.
inline m3dV cdtAlongOut(const m3dV& v, const m3dV& dir) { return v - dir * m3dV::Dot(v, dir); }

// The owner's four filters, in this order.
enum cdtCHAR_FILTER_SLOT : int32_t {
    cdtCHAR_FILTER_FLOOR,
    cdtCHAR_FILTER_SPHERE,
    cdtCHAR_FILTER_BODIES,
    cdtCHAR_FILTER_COLOUR,
    cdtCHAR_FILTER_COUNT
};

// Called at the end of each step with the new centre, which it may move.
class cdtMOVE_ADJUSTER {
public:
    virtual ~cdtMOVE_ADJUSTER() = default;
    virtual void Adjust(m3dV& newCentre) = 0;
};

struct cdtMOVE_REQUEST {
    m3dV downDir{0.0f, -1.0f, 0.0f};   // normalised by the character
    bool holdStill = false;
    bool collide = true;
    bool allowPushing = true;
    bool mayPushCharacters = true;
    bool honourSpecialConstraints = false;
    bool forceGroundRay = false;
    bool moveAsPhysicsObject = false;
    uint32_t moveFlags = 0;   // the owner's cdtMOVE_ switches
    cdtCHAR_PARAMS params;
    m3dV position{0.0f, 0.0f, 0.0f};   // the character's position (its feet)
    m3dV centre{0.0f, 0.0f, 0.0f};     // the body sphere's centre
    m3dV sideX{1.0f, 0.0f, 0.0f};      // the collision matrix's first and third rows
    m3dV sideZ{0.0f, 0.0f, 1.0f};
    m3dV up{0.0f, 1.0f, 0.0f};   // the collision matrix's up axis
    m3dV weaponPoint{0.0f, 0.0f, 0.0f};
    dsSTRID weaponName;   // empty: no weapon-point check
    float dt = 0.0f;      // seconds
    m3dV displacement{0.0f, 0.0f, 0.0f};
    m3dQUAT rotation{1.0f, 0.0f, 0.0f, 0.0f};   // the wanted turn about the character position
    bool copyRotation = false;                  // handed to the state machine with the move
    cdtMOVE_ADJUSTER* adjuster = nullptr;       // null: none
};

struct cdtMOVE_RESULT {
    m3dV newPosition{0.0f, 0.0f, 0.0f};
    m3dV newCentre{0.0f, 0.0f, 0.0f};
    m3dV lastFree{0.0f, 0.0f, 0.0f};            // the centre the sphere last stood free at
    m3dV displacement{0.0f, 0.0f, 0.0f};        // applied: new centre - centre
    m3dQUAT rotation{1.0f, 0.0f, 0.0f, 0.0f};   // applied: the request's turn
    bool rotationCopied = false;                // the request's copyRotation
    uint32_t flags = 0;
    cdtSWEEP_RESULT sphereHit;
    cdtRESULT bodiesHit;
    cdtSWEEP_RESULT floorHit;
    cdtRESULT groundRayHit;
    cdtRESULT weaponHit;
    float floorDistance = 0.0f;
    float newRadius = 0.0f;
    m3dV contactNormal{0.0f, 0.0f, 0.0f};
    m3dV floorNormal{0.0f, 0.0f, 0.0f};   // the steep-floor direction for the next move
    bool held = false;
    bool floorNotProbed = true;
    bool groundRayRan = false;
    int32_t sweeps = 0;   // sweeps the slide solver made
};

// What the character hands the mover with a request.
struct cdtMOVER_SETUP {
    uint32_t moveFlags = 0;
    uint32_t capabilities = 0;
    m3dV centre{0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
    m3dV steepDir{0.0f, 0.0f, 0.0f};
    m3dV dynamicPush{0.0f, 0.0f, 0.0f};
    cdtFILTER* filters[cdtCHAR_FILTER_COUNT] = {};
    cdtPUSH_BODY self;
};

class cdtCHAR_MOVER {
public:
    // Runs one step. Every filter of the setup must be given (the character
    // refuses a move without them).
    void Run(const cdtMOVE_REQUEST& request, const cdtMOVER_SETUP& setup, cdtMOVE_RESULT& result);

    // The generator of the random separation direction of co-located
    // characters; seed it for a scene that replays.
    m3dRAND& GetRandom() { return m_random; }
    // The neighbour list of the last pass (its capacity is kept).
    const cdtPUSH_LIST& GetNeighbours() const { return m_neighbours; }

private:
    void FloorProbe(m3dV& displacement);
    void WeaponPoint(m3dV& displacement);
    void SpherePass(const m3dV& displacement, bool requireBodies);
    m3dV Slide(const m3dV& from, const m3dV& move);
    float NextRadius(const m3dV& centre) const;

    const cdtMOVE_REQUEST* m_request = nullptr;
    const cdtMOVER_SETUP* m_setup = nullptr;
    cdtMOVE_RESULT* m_result = nullptr;
    cdtPUSH_LIST m_neighbours;
    m3dRAND m_random{0x154u};
};
