// "phys_point": the entity class of things that fly as a single point
// under their own simple motion law (physPOINT_MOVER, phys_point_mover.h)
// rather than as kit rigid bodies; projectiles derive from it and take its
// hit and stop notifications.
//
// The class description adds "maxElapsedTime" (0.033 s): the most time a
// point moves per frame, so that a slow frame does not throw it further
// than that. Entities of the class update at priority 40 unless their class
// section gives one.
//
// Init takes the launch record (physPOINT_LAUNCH, or 0 for none) as its
// data. Each Update advances the attached effects and the properties,
// steps the mover by the frame time (clamped), places the instance at the
// mover's matrix, calls OnHit after a step that hit and OnStop once when
// the point stops, and queues the entity's own termination when the
// collision world refuses the new position (cdtWORLD::TestPosition). The
// entity listens to removals (iaMSG_REMOVING) so that the mover forgets a
// removed entity. The saved state is the entity's, then the mover's.
//
// Main thread only.
#pragma once

#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/m3d/m3d_vector.h"

class physPOINT_MOVER;
struct cdtRESULT;

// The default of "maxElapsedTime", seconds.
inline constexpr float physPOINT_MAX_ELAPSED_TIME = 0.033f;

class physPOINT_DESC : public entity {
public:
    // Priority 40 (unless the class section gives one), maxElapsedTime 0.033.
    physPOINT_DESC();
    physPOINT_DESC(const physPOINT_DESC&) = default;
    physPOINT_DESC& operator=(const physPOINT_DESC&) = default;
    ~physPOINT_DESC() override;

    // The mask of "phys_point".
    void GetClassMask(dsCLASS_MASK& out) const override;
    // All zero until the class is registered.
    static dsCLASS_MASK s_classMask;

    float GetMaxElapsedTime() const { return m_maxElapsedTime; }

protected:
    // The entity's fields, then "maxElapsedTime"; priority 40 unless given.
    bool ParseFields(const psSECTION& section, const char* context) override;

private:
    float m_maxElapsedTime = physPOINT_MAX_ELAPSED_TIME;
};

class physPOINT : public entENTITY {
public:
    // With a mover of its own.
    physPOINT();
    ~physPOINT() override;

    // iaMSG_REMOVING of an entity: BindObject with it; then the entity's.
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    // data: a const physPOINT_LAUNCH* or 0. Fails when the entity's Init
    // fails.
    bool Init(intptr_t data) override;
    void Update() override;
    // The mover's stop hook, the mover deleted, then the entity's Term.
    void Term() override;
    void SaveState(fioFILE* file) override;
    void LoadState(fioFILE* file) override;

    // Hands the object's instance to the mover (a removed entity is
    // forgotten by it).
    virtual void BindObject(entENTITY* object);
    // After a step that hit something; nothing here.
    virtual void OnHit(const cdtRESULT& hit);
    // Once, when the point stops; nothing here.
    virtual void OnStop() {}

    // Null without a mover (it then behaves as a plain entity).
    physPOINT_MOVER* GetMover() const { return m_mover; }
    // The motion of the last frame over the frame time, and its length.
    const m3dV& GetFrameVelocity() const { return m_frameVelocity; }
    float GetLastDistance() const { return m_lastDistance; }
    const m3dV& GetInitialVelocity() const { return m_initialVelocity; }

protected:
    // With the given mover (owned; null for none).
    explicit physPOINT(physPOINT_MOVER* mover);

private:
    // The frame time limited by the class's maxElapsedTime (when above
    // 1e-6).
    float ClampedStep(float frameTime) const;

    physPOINT_MOVER* m_mover = nullptr;
    m3dV m_prevPosition{0.0f, 0.0f, 0.0f};
    float m_lastDistance = 0.0f;
    m3dV m_frameVelocity{0.0f, 0.0f, 0.0f};
    m3dV m_initialVelocity{0.0f, 0.0f, 0.0f};
};

// Registers "phys_point" under "entity" in the actor brand (the entity
// classes first when nobody registered them yet): once, and its class bit
// once however often it is called. False without the brand.
bool physRegisterPoint();
