// The physics asset format: what a ".hkx" asset (a file, or a template's
// "hkxData" block) holds, with its reader and writer.
//
// An asset is physics systems of rigid bodies (each with its shape) and
// constraints between them, breakable shape trees of some of those bodies,
// and ragdoll templates over a system's bodies. A body is named across the
// asset by its (system, body) index pair.
//
// The bytes are little-endian: a header {magic "TVPA", version 2, flags},
// then chunks of a 2-byte id and a 4-byte end (the chunk's length from its
// first byte, header included): 1 a physics system, 2 a breakable tree,
// 3 a ragdoll template. Every field has a fixed width; strings are a 2-byte
// length and their bytes. docs/physics-asset.md has the full schema.
//
// Reading is bounded by each chunk and checks every count against the
// bytes left, every index before it is followed, every tree for cycles and
// every number for finiteness: an asset is read whole or refused with the
// first problem. Version 1 assets (constraints without names and with one
// motor) still read; the writer writes version 2. A value record; any
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t physASSET_MAGIC = 0x41505654;   // "TVPA"
inline constexpr uint32_t physASSET_VERSION = 2;
// The oldest version still read.
inline constexpr uint32_t physASSET_OLDEST_VERSION = 1;
// The deepest nesting of shape lists and the longest string read.
inline constexpr int32_t physASSET_MAX_SHAPE_DEPTH = 16;
inline constexpr int32_t physASSET_MAX_STRING = 1024;

enum physASSET_CHUNK : uint16_t {
    physASSET_CHUNK_SYSTEM = 1,
    physASSET_CHUNK_BREAKABLE = 2,
    physASSET_CHUNK_RAGDOLL = 3,
};

enum physASSET_SHAPE_KIND : uint8_t {
    physASSET_SHAPE_NONE = 0,
    physASSET_SHAPE_SPHERE = 1,
    physASSET_SHAPE_BOX = 2,
    physASSET_SHAPE_CAPSULE = 3,
    physASSET_SHAPE_CYLINDER = 4,
    physASSET_SHAPE_CONVEX_HULL = 5,
    physASSET_SHAPE_TRIANGLE_MESH = 6,
    physASSET_SHAPE_LIST = 7,
};

enum physASSET_CONSTRAINT_KIND : uint8_t {
    physASSET_BALL_AND_SOCKET = 1,
    physASSET_HINGE = 2,
    physASSET_LIMITED_HINGE = 3,
    physASSET_RAGDOLL_JOINT = 4,
    physASSET_GENERIC = 5,
    physASSET_FIXED = 6,
};

// Motor kinds: a spring-damper drives its constraint back to the target
// with its spring constant and damping.
enum physASSET_MOTOR_KIND : uint8_t {
    physASSET_MOTOR_NONE = 0,
    physASSET_MOTOR_POSITION = 1,
    physASSET_MOTOR_VELOCITY = 2,
    physASSET_MOTOR_SPRING_DAMPER = 3,
};

// The motors a constraint has: a hinge's (limited or not) is the first; a
// ragdoll joint's are its twist, plane and cone motors in that order.
inline constexpr int32_t physASSET_MOTORS = 3;

// A position and a rotation (quaternion x, y, z, w).
struct physASSET_TRANSFORM {
    float position[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 0, 1};
    bool operator==(const physASSET_TRANSFORM&) const = default;
};

struct physASSET_CHILD;

// Sphere and capsule: radius; capsule and cylinder: radius and halfHeight
// (along y); box: halfExtents; convex hull: points (x, y, z each);
// triangle mesh: points and triangles (three point indices each); list:
// children with their transforms.
struct physASSET_SHAPE {
    uint8_t kind = physASSET_SHAPE_NONE;
    float radius = 0;
    float halfHeight = 0;
    float halfExtents[3] = {0, 0, 0};
    std::vector<float> points;
    std::vector<uint32_t> triangles;
    std::vector<physASSET_CHILD> children;
    bool operator==(const physASSET_SHAPE&) const;
};

struct physASSET_CHILD {
    physASSET_TRANSFORM transform;
    physASSET_SHAPE shape;
    bool operator==(const physASSET_CHILD&) const = default;
};

// Motion kinds as the body descriptions count them: 0 debris, 1 moving,
// 2 fast, 3 keyframed, 4 fixed.
struct physASSET_BODY {
    std::string name;
    uint8_t motion = 1;
    float mass = 1;
    float inertia[3] = {0, 0, 0};
    float centreOfMass[3] = {0, 0, 0};
    float friction = 0.5f;
    float restitution = 0.4f;
    float linearDamping = 0;
    float angularDamping = 0.05f;
    uint8_t quality = 1;
    uint32_t filter = 0;
    physASSET_TRANSFORM transform;
    physASSET_SHAPE shape;
    bool operator==(const physASSET_BODY&) const = default;
};

struct physASSET_MOTOR {
    uint8_t kind = physASSET_MOTOR_NONE;
    float target = 0;
    float maxForce = 0;
    float spring = 0;
    float damping = 0;
    bool operator==(const physASSET_MOTOR&) const = default;
};

// Between bodyA and bodyB of the same system (bodyB -1: the world); name:
// what game code enables it or sets its friction by (empty: none, and
// several may share one). Pivots and axes are in each body's space;
// limits: the angle or distance ranges of the kind (min and max for up to
// three axes); breakThreshold 0: never breaks.
struct physASSET_CONSTRAINT {
    std::string name;
    uint8_t kind = physASSET_BALL_AND_SOCKET;
    int32_t bodyA = 0;
    int32_t bodyB = -1;
    float pivotA[3] = {0, 0, 0};
    float pivotB[3] = {0, 0, 0};
    float axisA[3] = {1, 0, 0};
    float axisB[3] = {1, 0, 0};
    float limits[6] = {0, 0, 0, 0, 0, 0};
    physASSET_MOTOR motors[physASSET_MOTORS];
    float breakThreshold = 0;
    bool operator==(const physASSET_CONSTRAINT&) const = default;
};

struct physASSET_SYSTEM {
    std::string name;
    std::vector<physASSET_BODY> bodies;
    std::vector<physASSET_CONSTRAINT> constraints;
    bool operator==(const physASSET_SYSTEM&) const = default;
};

// One shape of a breakable tree. The first is the root (parent -1); every
// other piece names its parent; a piece without children is a leaf and has
// a shape. partName: the object node the piece shows as; fixed: the piece
// stays fixed in the world; controller: the breaking rule's kind (1: the
// pieces break off as they are given).
struct physASSET_PIECE {
    int32_t parent = -1;
    physASSET_TRANSFORM transform;
    float strength = 1;
    physASSET_SHAPE shape;
    std::string partName;
    uint8_t fixed = 0;
    uint8_t controller = 1;
    bool operator==(const physASSET_PIECE&) const = default;
};

// The breakable shape tree of body (system, body).
struct physASSET_BREAKABLE {
    int32_t system = 0;
    int32_t body = 0;
    std::vector<physASSET_PIECE> pieces;
    bool operator==(const physASSET_BREAKABLE&) const = default;
};

// A bone is a body of the template's system and, but for the root, the
// constraint joining it to its parent's body (-1: none).
struct physASSET_BONE {
    std::string name;
    int32_t parent = -1;
    int32_t body = 0;
    int32_t constraint = -1;
    physASSET_TRANSFORM bindPose;
    bool operator==(const physASSET_BONE&) const = default;
};

struct physASSET_RAGDOLL {
    std::string name;
    int32_t system = 0;
    std::vector<physASSET_BONE> bones;
    bool operator==(const physASSET_RAGDOLL&) const = default;
};

struct physASSET {
    uint32_t flags = 0;
    std::vector<physASSET_SYSTEM> systems;
    std::vector<physASSET_BREAKABLE> breakables;
    std::vector<physASSET_RAGDOLL> ragdolls;
    bool operator==(const physASSET&) const = default;

    // The breakable tree of body (system, body); null without one.
    const physASSET_BREAKABLE* FindBreakable(int32_t system, int32_t body) const;
};

// Reads an asset from size bytes; false with the first problem in problem
// (when given) and out emptied when the bytes are no whole, sound asset.
bool physReadAsset(const uint8_t* data, size_t size, physASSET& out, std::string* problem);
// The first problem of an asset's contents (indices, trees, numbers);
// empty when it is sound. The reader and the writer's callers ask it.
std::string physCheckAsset(const physASSET& asset);
// Writes the asset (which physCheckAsset finds sound) as its bytes.
void physWriteAsset(const physASSET& asset, std::vector<uint8_t>& out);
// The indices of the pieces whose parent is piece (in order).
std::vector<int32_t> physPieceChildren(const physASSET_BREAKABLE& tree, int32_t piece);
