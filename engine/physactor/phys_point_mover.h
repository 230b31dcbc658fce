// physPOINT_MOVER: the motion of a "phys_point" entity (phys_point.h): a
// point with a velocity and a constant acceleration, stepped by the engine
// itself rather than by the physics kit, that sweeps its path through the
// collision world, stops on hits or when it comes to rest, and keeps the
// world matrix its entity's instance is placed by.
//
// Each step integrates the segment the previous step predicted (one cast of
// the step's query record, cdtQUERY_REC in engine/colactor); a point in
// straight flight (no vertical acceleration) also holds the contact a far
// probe found 10,000 units ahead, answered through the same query records,
// and stops there when it reaches it. A point whose speed stays below 0.05
// for more than 0.3 s stops; the stop is reported once.
//
// The path filter (physPOINT_FILTER) refuses the owner's instance, entities
// carrying any flag of the launch's entity-flag mask, and the entities of
// an ignore list of at most 5.
//
// Saved state: chunks 242 flags (when not 0), 240 velocity (when flag
// 0x10000 is set or the acceleration is not zero), 241 position, 243
// elapsed time, then the end marker. Loading reads every chunk first and
// changes nothing unless all of them are whole and finite.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/colactor/cdt_query_rec.h"
#include "engine/ds/ds_ref.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

class entENTITY;
class fioFILE;
class objINSTANCE;

// Bits of the mover's flag word.
enum : uint32_t {
    physPOINT_JUST_INIT = 0x100,   // the next step only arms the far probe
    physPOINT_STOPPED = 0x200,
    physPOINT_STOP_REPORTED = 0x400,
    physPOINT_NO_SWEEP = 0x1000,         // moves without casting its path
    physPOINT_STRAIGHT = 0x2000,         // vertical acceleration below 1e-6 in magnitude
    physPOINT_HELD_CONTACT = 0x4000,     // the contact record holds the far probe's hit
    physPOINT_NO_INTEGRATE = 0x8000,     // no far probe, no integration
    physPOINT_SAVE_VELOCITY = 0x10000,   // the velocity is always saved
    physPOINT_PROBE_PENDING = 0x20000,   // the far probe's answer is read at the next step
};

// Chunk ids of the mover's saved state.
enum : uint16_t {
    physPOINT_CHUNK_VELOCITY = 240,
    physPOINT_CHUNK_POSITION = 241,
    physPOINT_CHUNK_FLAGS = 242,
    physPOINT_CHUNK_ELAPSED = 243,
};

// Bit of physPOINT_STEP_RESULT::flags: the step stopped the point (once).
inline constexpr uint32_t physPOINT_STEP_STOPPED = 0x1;

// How far ahead the far probe looks.
inline constexpr float physPOINT_PROBE_LENGTH = 10000.0f;
// The most entities the ignore list holds.
inline constexpr int32_t physPOINT_MAX_IGNORED = 5;

// What the creator of a point (an attack, a launcher) hands to its Init.
struct physPOINT_LAUNCH {
    physPOINT_LAUNCH() { matrix.SetIdentity(); }

    uint32_t flags = 0;
    m3dV velocity{0.0f, 0.0f, 0.0f};
    // Carried for derived movers; the point itself does not read them.
    float tuning[3] = {0.0f, 0.0f, 0.0f};
    int32_t extraInt = 0;
    float extraFloat = 0.0f;
    m3dMATR matrix;
    m3dV acceleration{0.0f, 0.0f, 0.0f};
    // The query flags of the far probe's filter.
    int32_t probeFilter = 0;
    // The time the first path is predicted over (the entity sets it).
    float firstStepTime = 0.0f;
    // The path filter's query flags and entity-flag mask.
    int32_t queryFlags = 0;
    int32_t entityFlagMask = 0;
};

// What one step did: flag physPOINT_STEP_STOPPED, and the contact of a
// step that hit something (cleared otherwise).
struct physPOINT_STEP_RESULT {
    uint32_t flags = 0;
    cdtRESULT contact{};
};

// The path filter: the point's own refusals, then the base filter's.
class physPOINT_FILTER : public cdtFILTER {
public:
    bool AcceptInstance(objINSTANCE* instance) override;

    uint32_t entityFlagMask = 0;
    // The ignore list (weak: an entry whose entity is gone refuses nothing).
    dsWEAK_REF<entENTITY> ignored[physPOINT_MAX_IGNORED];
};

class physPOINT_MOVER : public dsWEAK_TARGET {
public:
    // Velocity and acceleration zero, identity matrix, no owner.
    physPOINT_MOVER();
    virtual ~physPOINT_MOVER();
    physPOINT_MOVER(const physPOINT_MOVER&) = delete;
    physPOINT_MOVER& operator=(const physPOINT_MOVER&) = delete;

    // Rebuilds the path filter from the query flags, the group mask, every
    // collision type and the owner's instance as the ignored one.
    virtual cdtFILTER* GetFilter();
    // Called when the mover is deleted by its entity's Term; nothing here.
    virtual void OnStopHook() {}
    // One step of dt seconds (see the top); result cleared first.
    virtual void Step(float dt, physPOINT_STEP_RESULT& result);
    // 1 when the speed is below 0.05, else 0 (derived movers may answer 2:
    // stop at once).
    virtual int32_t IsSlow(float dt) const;
    // Whether a hit is taken as a contact: the end point is then pulled back
    // from it. False here.
    virtual bool AcceptContact(const cdtRESULT& hit) const;
    // velocity += acceleration * dt; out = position + velocity * dt.
    virtual void Predict(float dt, m3dV& out);
    // Takes the launch (see the top); true.
    virtual bool Init(const physPOINT_LAUNCH& launch);
    // A new velocity; a change of direction ends straight flight.
    virtual void SetVelocity(const m3dV& velocity);
    // A new constant acceleration (a ricochet turns it with the velocity).
    void SetAcceleration(const m3dV& acceleration) { m_acceleration = acceleration; }
    // A new placement; the path prepared for the next step starts and ends
    // at its position.
    virtual void SetMatrix(const m3dMATR& matrix);
    // The instance named is going: a held contact on it is dropped and its
    // entity leaves the ignore list.
    virtual void BindObject(objINSTANCE* instance);
    void Save(fioFILE* file) const;
    // False, with the mover unchanged, for a chunk shorter than its value,
    // a chunk running past the file, or a value that is not finite.
    bool Load(fioFILE* file);

    void Stop() { m_flags |= physPOINT_STOPPED; }
    bool IsStopped() const { return (m_flags & physPOINT_STOPPED) != 0; }
    m3dV GetPosition() const { return m3dV{m_matrix.m[3][0], m_matrix.m[3][1], m_matrix.m[3][2]}; }
    const m3dV& GetPrevPosition() const { return m_prevPosition; }
    const m3dMATR& GetMatrix() const { return m_matrix; }
    const m3dV& GetVelocity() const { return m_velocity; }
    const m3dV& GetAcceleration() const { return m_acceleration; }
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    float GetElapsedTime() const { return m_elapsed; }
    int32_t GetHitCount() const { return m_hitCount; }
    // The far probe's segment (empty until one is armed).
    const cdtSEGMENT_REQUEST& GetProbeRequest() const { return m_probeRequest; }
    const cdtRESULT& GetHeldContact() const { return m_contact; }

    void SetOwner(entENTITY* owner) { m_owner = owner; }
    entENTITY* GetOwner() const { return m_owner; }
    // Adds the entity once; false when the list is full or it is null.
    bool AddIgnored(entENTITY* entity);

private:
    // The path prepared for the next step: from the position to the
    // predicted end, with the adjusted filter.
    void AfterStep(float dt);
    void Integrate(float dt);
    // Sets bit 0x10 of the filter's query flags while a contact is held in
    // straight flight and always clears bit 0x2000.
    void AdjustFilter(cdtFILTER& filter) const;
    // The end point pulled back along the velocity from a hit: 0.2 from an
    // instance's surface, 0.01 from the level's.
    m3dV PullBack(const m3dV& end, const cdtRESULT& hit) const;
    void SetPosition(const m3dV& position)
    {
        m_matrix.m[3][0] = position.x;
        m_matrix.m[3][1] = position.y;
        m_matrix.m[3][2] = position.z;
    }

    uint32_t m_flags = 0;
    float m_elapsed = 0.0f;
    int32_t m_hitCount = 0;
    float m_restTime = 0.0f;
    m3dV m_acceleration{0.0f, 0.0f, 0.0f};
    m3dV m_velocity{0.0f, 0.0f, 0.0f};
    cdtRESULT m_contact{};
    // The hit of the step running (cleared at its start).
    cdtRESULT m_stepContact{};
    physPOINT_FILTER m_filter;
    cdtFILTER m_probeFilter;
    cdtQUERY_REC m_probe;
    cdtSEGMENT_REQUEST m_probeRequest;
    cdtQUERY_REC m_path;
    cdtSEGMENT_REQUEST m_pathRequest;
    m3dMATR m_matrix;
    m3dV m_prevPosition{0.0f, 0.0f, 0.0f};
    int32_t m_queryFlags = 0;
    int32_t m_groupMask = -1;
    entENTITY* m_owner = nullptr;

protected:
    // Carried for derived movers (projectiles); the point reads none of
    // them: the launch's tuning values, extra integer and float, nine
    // values zeroed at Init, and the velocity of the last prediction.
    float m_tuning[3] = {0.0f, 0.0f, 0.0f};
    int32_t m_extraInt = 0;
    float m_extraFloat = 0.0f;
    float m_subclass[9] = {};
    m3dV m_lastStepVelocity{0.0f, 0.0f, 0.0f};
};
