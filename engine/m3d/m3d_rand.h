// Random numbers and position hashes.
//
// m3dRAND is the engine's random generator: a linear congruential generator
// with one unsigned 32-bit state. A step replaces the state by
// state * 214013 + 2531011 (mod 2^32); every draw takes a fixed number of
// steps and reads the new state of each, so the same state always gives the
// same sequence. From a step's new state s a draw reads either the 15-bit
// value v = (s >> 16) & 0x7fff or the unit float u = s / (2^32 - 1), 0..1
// inclusive (the top states give exactly 1.0).
//
// The process-wide instance starts at state 0 and is never seeded, so its
// sequence is the same in every run; the non-repeating index draw takes its
// values from it (the data system's hash tables draw from a generator of
// their own, ds_hash.h). Objects that need a
// sequence of their own embed an m3dRAND (it is a plain aggregate:
// `m3dRAND r{seed}`).
//
// m3dRAND_CYCLE draws indices 0..n-1 that never repeat the previous one.
// The position hash gives a pseudo-random value that depends only on a
// point (by 0.1-unit cell) and a seed, with no generator state.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_vector.h"

struct m3dRAND {
    uint32_t state = 0;

    // One step: state = state * 214013 + 2531011 (mod 2^32); returns the new state.
    uint32_t Step()
    {
        state = state * 214013u + 2531011u;
        return state;
    }

    // The new state of one step, reinterpreted as int.
    int NextRaw() { return static_cast<int>(Step()); }

    // One step; bits 16..30 of the new state (0..32767).
    int NextInt() { return static_cast<int>((Step() >> 16) & 0x7fff); }

    // Steps until the 15-bit value differs from a and returns it. A value
    // outside 0..32767 takes exactly one step. The generator has full
    // period, so a differing value always comes (in practice within a few
    // steps).
    int NextIntExcept(int a);

    // One step; min(n, v * (n + 1) / 32767), an index 0..n. n <= 0 gives 0.
    int NextIndex(int n);

    // One step; d = v * (b - a + 1) / 32767, then b when d > b - a, else
    // a + d: a..b for a <= b, always b for an inverted range. Any two ints
    // are accepted (the arithmetic is wide enough not to overflow).
    int NextIntRange(int a, int b);

    // One step; u, 0..1 inclusive.
    float NextFloat();

    // One step; m * u.
    float NextFloatMax(float m) { return m * NextFloat(); }

    // One step; u * r * 2 - r, from -r to r.
    float NextFloatSym(float r) { return NextFloat() * r * 2.0f - r; }

    // One step; a + (b - a) * u.
    float NextFloatRange(float a, float b) { return a + (b - a) * NextFloat(); }

    // One step; true when percent > u * 100 (0 never, 100 unless u is 1).
    bool Chance(float percent) { return percent > NextFloat() * 100.0f; }

    // Two steps; (u, v) uniform over the triangle u, v >= 0, u + v <= 1.
    void NextTriangleUV(float& u, float& v);

    // Two steps; a point uniform over the triangle (p0 + (p1 - p0) u + (p2 - p0) v).
    void NextPointInTriangle2D(const m3dV2 triangle[3], m3dV2& out);
    void NextPointInTriangle(const m3dV triangle[3], m3dV& out);

    // Three steps; the direction (u1 - 0.5, u2 - 0.5, u3 - 0.5) made unit
    // length (straight up in the unlikely case it is too short).
    void NextDir(m3dV& out);

    // A unit direction within halfAngleDegrees of the unit direction d, the
    // angle uniform (not the solid angle). A zero d gives the zero vector
    // without a step; a random direction parallel to d gives d (three
    // steps); otherwise four steps.
    void NextDirInCone(const m3dV& d, float halfAngleDegrees, m3dV& out);

    // Three steps; a unit direction perpendicular to n (unit y stands in
    // for an n too short to normalise).
    void NextDirPerp(const m3dV& n, m3dV& out);

    // A point in the cylinder of the given radius and length whose axis
    // starts at the origin along the unit direction d: five steps (none,
    // and the zero vector, for a zero d).
    void NextInCylinder(const m3dV& d, float radius, float length, m3dV& out);
};

// The process-wide instance. It has no lock: its users draw under their own locks.
m3dRAND& m3dGlobalRand();
// Another name of the same instance.
inline m3dRAND& m3dSharedRand() { return m3dGlobalRand(); }

// Indices 0..last that never repeat the previous one; both draws use the
// process-wide generator.
struct m3dRAND_CYCLE {
    int last = 0;   // n - 1
    int current = 0;

    // One step for n >= 2 (a random start index 0..n-1); n < 2 gives 0, 0 without a step.
    void Init(int n);

    // The next index: unchanged for n < 2, alternating for n = 2 (no step),
    // else one step to a different index. Returns it.
    int Next();
};

// A hash of the point's 0.1-unit cell times seed (mod 2^32). It repeats every
// 100 units along each axis and a seed of 0 always gives 0. Coordinates too
// large for the cell index (or not a number) count as cell 0.
uint32_t m3dHashPos(const m3dV& point, uint32_t seed);

// lo + (h & 0x7fff) * (hi - lo) / 0x7fff with h = m3dHashPos: lo..hi for lo <= hi.
uint32_t m3dRandomIntAt(const m3dV& point, uint32_t lo, uint32_t hi, uint32_t seed);

// lo + h * (hi - lo) / (2^32 - 1) with h = m3dHashPos.
float m3dRandomFloatAt(const m3dV& point, uint32_t seed, float lo, float hi);

// A unit direction from three hashes of the point (its components rotated
// (x, y, z) -> (z, x, y) between them).
void m3dRandomDirAt(const m3dV& point, m3dV& out, uint32_t seed);

// As m3dRAND::NextDirInCone, with m3dRandomDirAt for the random direction
// and the hash of the point with x and y swapped for the angle.
void m3dRandomDirInConeAt(const m3dV& point, const m3dV& d, float halfAngleDegrees, m3dV& out, uint32_t seed);
