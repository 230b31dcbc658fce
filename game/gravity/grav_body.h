// gravBODY: a gravity body, the controller through which gravity acts on
// what really moves for a gravity-affected entity (a group of rigid bodies,
// a ragdoll, a character). The entity's `gravity` property
// (dro_prop_gravity.h) owns its bodies through counted references; the
// property and physics actions may hold a body weakly.
//
// A body keeps its gravity as a unit direction and a magnitude: -1 until
// the first SetGravity, 0 for zero gravity. A change is announced on the
// property's handler map (grav_events.h) as "gravity__zero",
// "gravity__high" or "gravity__normal" with a gravEVENT_PARAM, after the
// body stored it: the first assignment always, later ones when a component
// moved by 1e-6 or more. The base body here is the
// property's default body (flag gravBODY_DEFAULT) of an owner of no other
// kind; the kinds that move rigid bodies, ragdolls and characters derive
// from it and apply the gravity to what they move.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_ref.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/os/os_stand_in.h"

class dsPTR_MULTIMAP;
class objINSTANCE;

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

TVX_STAND_IN("gravBODY", "a gravity body: keeps and announces its gravity only; no gravity sources, pumps, "
                         "float-away lift or hold");
class gravBODY : public dsREF_COUNT, public dsWEAK_TARGET {
public:
    gravBODY() = default;
    ~gravBODY() override;
    gravBODY(const gravBODY&) = delete;
    gravBODY& operator=(const gravBODY&) = delete;

    // Takes g as the gravity: its length becomes the magnitude and, unless
    // that is below gravZERO_EPSILON, its direction the body's direction
    // (a zero-gravity body keeps the direction it had); then announces it.
    virtual void SetGravity(const m3dV& gravity);
    // The instance the body moves; none for the base body.
    virtual objINSTANCE* GetMainInstance() const { return nullptr; }
    // Whether the body stands for `object` (the property picks the first
    // body that does; null asks for its default body): always here.
    virtual bool Accepts(const void* object) const
    {
        (void)object;
        return true;
    }

    const m3dV& GetGravityDirection() const { return m_direction; }
    // -1 before the first SetGravity.
    float GetGravityMagnitude() const { return m_magnitude; }
    // Direction times magnitude; zero before the first SetGravity.
    m3dV GetGravityVector() const;
    // The magnitude is below gravZERO_EPSILON in absolute value.
    bool IsWeightless() const;

    // The handler map that hears the body's announcements (the property's;
    // not owned); none by default.
    dsPTR_MULTIMAP* GetHandlerMap() const { return m_handlers; }
    void SetHandlerMap(dsPTR_MULTIMAP* handlers) { m_handlers = handlers; }

    uint16_t GetFlags() const { return m_flags; }
    void SetFlags(uint16_t bits) { m_flags = static_cast<uint16_t>(m_flags | bits); }
    void ClearFlags(uint16_t bits) { m_flags = static_cast<uint16_t>(m_flags & ~bits); }

private:
    dsPTR_MULTIMAP* m_handlers = nullptr;
    m3dV m_lastGravity = {0.0f, 0.0f, 0.0f};
    m3dV m_direction = {0.0f, -1.0f, 0.0f};
    float m_magnitude = -1.0f;
    uint16_t m_flags = gravBODY_CONSTRUCTED;
};
