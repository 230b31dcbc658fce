// cdtCHAR: the character-collision part of a body.
//
// A part is made for its owner body (cdtCHAR_OWNER: the body's
// collision-mode bits, its collision parameters and whether the object
// that owns the body keeps bodies out) and copies the body's collision
// parameters into a record of its own. Every frame the collision step asks
// the part a fixed row of questions, the virtual operations below in their
// slot order, and derived parts (the collision kinds of a body, engine/body)
// replace some answers with fixed ones:
//   UsesFloor, UsesSphere, UsesBodies   bits 0x1, 0x2, 0x4 of the body's
//                                       collision-mode bits
//   AppliesParamRadius                  true: a reset takes "radCdt"
//   BreaksGlass                         false
//   RestoresParamRadius                 true: a contact restores "radCdt"
//   UsesStepFlag40                      false
//   GetParams                           the part's own record
//
// Step sets the step flags from the answers and copies GetParams into the
// working state; Reset and OnContact apply the radius rules. The
// refinement passes behind the step flags, and the attack that a glass
// contact makes ("dsp_melee"), belong to the collision step's caller.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/os/os_stand_in.h"
#include "engine/physactor/cdt_char_params.h"

// Collision-mode bits of a body; a body starts with all three.
enum : uint32_t {
    cdtCHAR_MODE_FLOOR = 0x1,
    cdtCHAR_MODE_SPHERE = 0x2,
    cdtCHAR_MODE_BODIES = 0x4,
    cdtCHAR_MODE_ALL = 0x7,
};

// Step flags: the refinements of one collision step.
enum : uint32_t {
    cdtCHAR_STEP_FLOOR = 0x1,
    cdtCHAR_STEP_SPHERE = 0x2,
    cdtCHAR_STEP_BODIES = 0x4,
    cdtCHAR_STEP_GLASS = 0x20,
    cdtCHAR_STEP_FLAG40 = 0x40,
};

// Option bits of a part.
enum : uint32_t {
    cdtCHAR_OPTION_HO = 0x1000,
};

// The attack dispatcher a glass contact is hit with.
inline constexpr char cdtCHAR_GLASS_DISPATCHER[] = "dsp_melee";

// What a collision part asks of the body that owns it.
class cdtCHAR_OWNER {
public:
    virtual ~cdtCHAR_OWNER() = default;
    // cdtCHAR_MODE_* bits.
    virtual uint32_t GetCollisionMode() const = 0;
    // The collision parameters of the body's parameters.
    virtual const cdtCHAR_PARAMS& GetCdtParams() const = 0;
    // Flag 0x4000 of the object that owns the body: no bodies refinement.
    virtual bool KeepsBodiesOut() const = 0;
};

// What the step is asked to do this frame.
struct cdtCHAR_STEP_INPUT {
    bool wantsBodies = true;
};

// A contact of the collision sphere with a surface.
struct cdtCHAR_CONTACT {
    const char* material = "";   // the surface's material name
    // The step's own reason to break what it touches (a fast move).
    bool stepBreaks = false;
};

TVX_STAND_IN("cdtCHAR", "the character-collision part: step flags, radius rules and glass contacts answered; "
                        "no refinement passes run");
class cdtCHAR {
public:
    // Copies the owner's collision parameters; the radius starts at their
    // "radCdt". Tuning values 0.3, 0.2, 0.3, angle limit 20 degrees.
    explicit cdtCHAR(cdtCHAR_OWNER& owner);
    cdtCHAR(const cdtCHAR&) = delete;
    cdtCHAR& operator=(const cdtCHAR&) = delete;
    virtual ~cdtCHAR();

    virtual bool UsesFloor() const;
    virtual bool UsesSphere() const;
    virtual bool UsesBodies() const;
    virtual bool AppliesParamRadius() const;
    virtual bool BreaksGlass() const;
    virtual bool RestoresParamRadius() const;
    virtual bool UsesStepFlag40() const;
    // The parameters the step works with: the part's own copy here.
    virtual const cdtCHAR_PARAMS& GetParams();

    // One frame's step: sets and answers the step flags, and copies
    // GetParams into the working state.
    uint32_t Step(const cdtCHAR_STEP_INPUT& input);
    // The radius becomes "radCdt" of GetParams when AppliesParamRadius.
    void Reset();
    // Restores a changed radius (RestoresParamRadius, radius not locked);
    // answers whether the surface is glass to be hit with
    // cdtCHAR_GLASS_DISPATCHER: always with BreaksGlass, otherwise only for
    // the step's own reason.
    bool OnContact(const cdtCHAR_CONTACT& contact);

    cdtCHAR_OWNER& GetOwner() const { return m_owner; }
    // The copy taken from the owner at construction.
    cdtCHAR_PARAMS& GetOwnParams() { return m_params; }
    const cdtCHAR_PARAMS& GetWorking() const { return m_working; }
    uint32_t GetStepFlags() const { return m_stepFlags; }
    float GetRadius() const { return m_radius; }
    void SetRadius(float radius) { m_radius = radius; }
    bool IsRadiusLocked() const { return m_radiusLocked; }
    void LockRadius(bool locked) { m_radiusLocked = locked; }
    float GetTuning(int index) const { return m_tuning[index]; }
    float GetAngleLimitDeg() const { return m_angleLimitDeg; }
    uint32_t GetOptions() const { return m_options; }

protected:
    float m_tuning[3] = {0.3f, 0.2f, 0.3f};
    float m_angleLimitDeg = 20.0f;
    uint32_t m_options = 0;

private:
    cdtCHAR_OWNER& m_owner;
    cdtCHAR_PARAMS m_params;
    cdtCHAR_PARAMS m_working;
    uint32_t m_stepFlags = 0;
    float m_radius = 0.0f;
    bool m_radiusLocked = false;
};
