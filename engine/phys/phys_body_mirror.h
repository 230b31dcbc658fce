// physBODY_MIRROR: the copy of a kit body's state that game code reads
// outside the physics passes, and the target of the operations on the
// body.
//
// The physics system refreshes the mirror of every listed body after each
// step (Refresh, from the body's proxy): a body asleep now and at the last
// refresh is not copied again; the dampings and the inverse mass are
// copied once. Reads on any thread never lock: a read copies the words it
// wants and takes them only when no write ran meanwhile (a sequence
// count, odd while a write runs), so no read sees a half-written matrix.
// Writes take the mirror's lock between them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <type_traits>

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
// The fields read most start on 8-byte boundaries (the mirror keeps the
// state as 64-bit words).
struct physMIRROR_STATE {
    physMIRROR_STATE();

    uint16_t flags = 0;
    uint16_t constraintCount = 0;
    float inverseMass = 0.0f;
    m3dMATR transform;
    // The transform at the world's current time.
    m3dMATR stepTransform;
    m3dV linearVelocity = m3dV{0.0f, 0.0f, 0.0f};
    float linearDamping = 0.0f;
    m3dV angularVelocity = m3dV{0.0f, 0.0f, 0.0f};
    float angularDamping = 0.0f;
    m3dV centreOfMass = m3dV{0.0f, 0.0f, 0.0f};
    m3dMATR3 inertia;
};
static_assert(std::is_trivially_copyable_v<physMIRROR_STATE> && std::is_standard_layout_v<physMIRROR_STATE> &&
                  sizeof(physMIRROR_STATE) % 8 == 0,
              "the mirror keeps its state as 64-bit words");

class physBODY_MIRROR : public physCMD_TARGET {
public:
    explicit physBODY_MIRROR(physBODY* body);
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
    void GetLinearVelocity(m3dV& out) const;
    void GetAngularVelocity(m3dV& out) const;
    void GetCentreOfMass(m3dV& out) const;
    void GetTransform(m3dMATR& out) const;
    void GetStepTransform(m3dMATR& out) const;

private:
    static constexpr size_t WORDS = sizeof(physMIRROR_STATE) / 8;
    // The bytes of the state from OFFSET into out, copied whole.
    template <size_t OFFSET, class T>
    void Load(T& out) const;
    // The state as it is, for a writer under m_writeLock.
    physMIRROR_STATE Current() const;
    // The whole state replaced; under m_writeLock.
    void Store(const physMIRROR_STATE& state);

    physBODY* m_body;
    std::mutex m_writeLock;
    // Even between writes.
    std::atomic<uint32_t> m_sequence{0};
    // The state's bytes, as words read and written one by one.
    std::atomic<uint64_t> m_words[WORDS];
};
