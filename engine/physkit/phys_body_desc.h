// physBODY_DESC: the record game code fills to ask the physics system for a
// rigid body (physSYSTEM::CreateRigidBody), and the creation record the
// physics entities receive in their Init.
//
// Three levels build it, each running the one before: the header with the
// base values (kind 0x40, size 48), the rigid-body fields
// (physBODY_DESC's constructor) and the extended fields
// (physBODY_DESC_EX, size 236). The size is the record's own count of its
// bytes as the physics data lays it out, not the C++ object's size; a
// record is valid when its kind is 0x40 and its size above 0. A float below
// -0.01 among the rigid-body values means "not set": the creator's or the
// kit's default applies. The unnamed values are carried for their readers.
//
// A value record: filled, passed and discarded; header only.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

// The tag of every creation record.
inline constexpr uint8_t physCREATION_RECORD_KIND = 0x40;

// Motion kinds of a description (others are dynamic: 0 debris, 1 moving,
// 2 fast).
enum : int32_t {
    physDESC_MOTION_KEYFRAMED = 3,
    physDESC_MOTION_FIXED = 4,
};

struct physBODY_DESC {
    static constexpr uint16_t physBASE_SIZE = 48;
    static constexpr uint16_t physEXTENDED_SIZE = 236;

    physBODY_DESC() { transform.SetIdentity(); }

    bool IsValid() const { return kind == physCREATION_RECORD_KIND && size > 0; }
    // Whether a rigid-body value holds a value of its own.
    static bool IsSet(float value) { return !(value < -0.01f); }

    // The header and the base values.
    uint8_t kind = physCREATION_RECORD_KIND;
    uint16_t size = physBASE_SIZE;
    int32_t word0 = 0;
    m3dV initialVelocity{0.0f, 0.0f, 0.0f};
    // The downward acceleration of objects that fly without a kit body.
    float gravity = 10.0f;
    float value0 = 0.0f;
    float value1 = 0.5f;
    float value2 = 0.5f;
    float value3 = 1000.0f;
    float mass = 1.0f;
    float value4 = 100.0f;

    // The rigid-body fields.
    int32_t motionKind = 1;
    m3dMATR transform;
    m3dV centreOfMass{0.0f, 0.0f, 0.0f};
    // Degrees per second about x, y and z.
    m3dV angularSpeed{0.0f, 0.0f, 0.0f};
    // All three above 1e-6: an explicit inertia.
    m3dV inertia{0.0f, 0.0f, 0.0f};
    float restitution = -1.0f;
    float friction = -1.0f;
    float linearDamping = -1.0f;
    float angularDamping = -1.0f;
    float value5 = -1.0f;
    float value6 = -1.0f;
    int32_t word1 = 0;
    int32_t word2 = 0;
    uint8_t flag0 = 1;
};

struct physBODY_DESC_EX : physBODY_DESC {
    physBODY_DESC_EX() { size = physEXTENDED_SIZE; }

    // Seconds.
    float lifetime = -1.0f;
    float hideGateOverride = -1.0f;
    float hideTimeOverride = -1.0f;
    float lifetimeSpread = -1.0f;
    uint8_t flag1 = 1;
    int32_t word3 = 0;
    int32_t word4 = 0;
    // Left to the creator; starts 0.
    int32_t creatorWord = 0;
    int32_t word5 = 0;
    int32_t word6 = 1;
    int32_t word7 = 0;
    int32_t word8 = 0;
};
