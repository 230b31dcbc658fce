// Gradient noise and the value-table noises.
//
// m3dNOISE is a lattice noise: a permutation of 0..N-1 (N a power of two)
// hashes each integer lattice point (i, j, k) to one of N table entries,
// P[(P[(P[k & m] + j) & m] + i) & m] with m = N - 1. m3dNOISE_GRAD keeps a
// random unit gradient per entry and gives smooth values in [-1, 1] that
// are 0 at every lattice point: the corner contributions g . (f - corner)
// blended with the cubic fade 3t^2 - 2t^3, the sum r read as 2r and held to
// [-1, 1] (a sum of 0.5 or more reads 1).
//
// The value-table forms (InitValues, InitImpulses with the Evaluate...
// below them) serve a derived noise whose entries are values (4 bytes) or
// impulses (16 bytes: an offset within the cell and a weight); nothing in
// the engine's start-up makes one.
//
// Tables are filled from the process-wide generator (m3dGlobalRand), so
// the same generator state gives the same tables. Once filled, a noise is
// read-only: Evaluate may run on every thread at once. EvaluateCubic writes
// the keys of the shared Lagrange spline and runs on one thread at a time.
//
// m3dGlobalNoise() is the engine's one gradient noise (N = 512) and
// m3dGlobalLagrange4() the cubic interpolator through four keys at times
// 0..3; m3dNoiseInit makes both at start-up (m3dInit), m3dNoiseTerm
// destroys them (m3dTerm) and both then answer null.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_vector.h"

class m3dSPL_LAGRANGE;

class m3dNOISE {
public:
    // Stores the mode (not read by the evaluators), the bytes per entry and
    // the entry count; no tables yet.
    m3dNOISE(int mode, int entrySize, int count);
    m3dNOISE(const m3dNOISE&) = delete;
    m3dNOISE& operator=(const m3dNOISE&) = delete;
    virtual ~m3dNOISE();

    // Makes the permutation and an entry table of count x entry size bytes
    // (zero-filled) and draws the permutation; a table made before is
    // dropped. False for a count below 1 or an entry size below 4. The
    // argument is not used.
    virtual bool Init(int unused = 0);
    virtual float Evaluate(const m3dV& point) const = 0;

    int GetMode() const { return m_mode; }
    int GetCount() const { return m_count; }
    int GetEntrySize() const { return m_entrySize; }
    const int32_t* GetPermutation() const { return m_permutation; }
    const float* GetEntries() const { return m_entries; }
    // The entry index of lattice point (i, j, k); 0 before Init.
    int Hash(int i, int j, int k) const;

    // Init, then entry i = 2u - 1 (4-byte entries). False for other entry
    // sizes or when Init fails.
    bool InitValues();
    // Init, then entry i = {u1, u2, u3, 1 - 2 u4}: an impulse's place in its
    // cell and its weight (16-byte entries). False for other entry sizes or
    // when Init fails.
    bool InitImpulses();

    // The lattice values around the point (5 x 5 x 5 offsets -2..2 from its
    // cell) weighted by the cubic kernel of the squared distance (m3dNoiseKernel).
    // 0 without value entries.
    float EvaluateKernel(const m3dV& point) const;
    // The same kernel sum over one impulse per cell of the 5 x 5 x 5 cells,
    // each at its cell's offset and weighted by its own weight. 0 without
    // impulse entries.
    float EvaluateImpulses(const m3dV& point) const;
    // The lattice values interpolated with cubic Lagrange polynomials
    // through 4 lattice points per axis (offsets -2..1), read between
    // offsets 0 and 1; uses the shared m3dGlobalLagrange4 (one thread at a
    // time). 0 without value entries or without the shared spline.
    float EvaluateCubic(const m3dV& point) const;

protected:
    int m_mode;
    int m_entrySize;
    int m_count;
    float* m_entries = nullptr;   // count x entry size bytes
    int32_t* m_permutation = nullptr;
};

class m3dNOISE_GRAD : public m3dNOISE {
public:
    explicit m3dNOISE_GRAD(int count) : m3dNOISE(0, 12, count) {}
    // m3dNOISE::Init, then a random unit gradient per entry.
    bool Init(int unused = 0) override;
    // The gradient noise at the point, in [-1, 1].
    float Evaluate(const m3dV& point) const override;
};

// The kernel of the value-table noises over a squared distance d: the two
// pieces of the Catmull-Rom cubic applied to d itself, 1 at 0, 0 at 1 and
// 2, -1 at 3, -6 at 4, 0 beyond 4.
float m3dNoiseKernel(float d);

m3dNOISE_GRAD* m3dGlobalNoise();
m3dSPL_LAGRANGE* m3dGlobalLagrange4();
// Makes the shared Lagrange spline (4 keys at times 0..3) and the global
// gradient noise (N = 512) and fills its tables; objects made before are
// destroyed first. False when either could not be made.
bool m3dNoiseInit();
// Destroys both and clears their pointers.
void m3dNoiseTerm();
