// physBODY_MIRROR: the copy of a kit body's state that game code reads
// outside the physics passes, and the target of the operations on the
// body.
//
// The physics system refreshes the mirror of every listed body after each
// step (Refresh, from the body's proxy): a body asleep now and at the last
// refresh is not copied again; the dampings and the inverse mass are
// copied once. Reads on any thread take a whole copy or one field under
// the mirror's own lock, so no read sees a half-written matrix.
#pragma once

#include <cstdint>
#include <mutex>

#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/phys/phys_cmd.h"

class physBODY;
class physBODY_PROXY;

// Mirror flag bits.
enum : uint16_t {
    physMIRROR_ACTIVE = 0x01,
    physMIRROR_DAMPINGS = 0x02,
    physMIRROR_INV_MASS = 0x04,
    physMIRROR_FIXED = 0x10,
    physMIRROR_FILLED = 0x100
};

// What a mirror holds: after construction flags, counts, masses,
// dampings and inertia 0, the vectors zero and both matrices the identity.
struct physMIRROR_STATE {
    physMIRROR_STATE();

    uint16_t flags = 0;
    uint16_t constraintCount = 0;
    float inverseMass = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    m3dMATR3 inertia;
    m3dV linearVelocity = m3dV{0.0f, 0.0f, 0.0f};
    m3dV angularVelocity = m3dV{0.0f, 0.0f, 0.0f};
    m3dV centreOfMass = m3dV{0.0f, 0.0f, 0.0f};
    m3dMATR transform;
    // The transform at the world's current time.
    m3dMATR stepTransform;
};

class physBODY_MIRROR : public physCMD_TARGET {
public:
    explicit physBODY_MIRROR(physBODY* body) : m_body(body) {}
    ~physBODY_MIRROR() override = default;

    physBODY* GetBody() const override { return m_body; }
    // Clamping the mirror clamps its body.
    void ClampVelocities() override;

    // Copies the proxy's state in (main thread, inside the physics
    // passes).
    void Refresh(const physBODY_PROXY& proxy);

    physMIRROR_STATE Read() const;
    // Replaces the whole state (a restored save, a test's fixture).
    void Write(const physMIRROR_STATE& state);
    uint16_t GetFlags() const;
    float GetInverseMass() const;
    // A saved game's inverse mass, until the first refresh copies the kit
    // body's.
    void SetInverseMass(float inverseMass);
    m3dV GetLinearVelocity() const;
    m3dV GetAngularVelocity() const;
    m3dV GetCentreOfMass() const;
    m3dMATR GetTransform() const;
    m3dMATR GetStepTransform() const;

private:
    physBODY* m_body;
    mutable std::mutex m_lock;
    physMIRROR_STATE m_state;
};
