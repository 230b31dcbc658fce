// Transform samples (m3dXFORM) and the sampling of animation channels.
//
// A sample is what a node's channel gives at one time: a weight, a
// position, a scale and a rotation, each present or not (flags 0x2, 0x4,
// 0x8; 0x20 when a visibility was sampled into the weight, 0x40 when no
// channel was found and the sample is the default). The algebra combines,
// inverts, blends and weights samples part by part: a part present on one
// side only is copied, a part present on neither stays absent.
//
// A node's channel is its template animation's track (m3dANIM_CHANNEL is
// objTRACK, obj_track.h; the channel sampling is objTRACK's Sample...
// members, defined in m3d_anim_sample.cpp).
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/obj/obj_track.h"

using m3dANIM_CHANNEL = objTRACK;

// Sample flag bits (the channel's own bits for the parts).
inline constexpr uint32_t m3dXFORM_POS = objTRACK_POS;
inline constexpr uint32_t m3dXFORM_ROT = objTRACK_ROT;
inline constexpr uint32_t m3dXFORM_SCALE = objTRACK_SCALE;
inline constexpr uint32_t m3dXFORM_VIS = objTRACK_VIS;
inline constexpr uint32_t m3dXFORM_DEFAULT = 0x40;
// The parts a matrix is read with when a node has no channel.
inline constexpr uint32_t m3dXFORM_FULL = m3dXFORM_POS | m3dXFORM_ROT | m3dXFORM_SCALE;

struct m3dXFORM {
    float weight = 1.0f;
    m3dV pos{0.0f, 0.0f, 0.0f};
    m3dV scale{0.0f, 0.0f, 0.0f};
    m3dQUAT rot{1.0f, 0.0f, 0.0f, 0.0f};
    uint32_t flags = 0;

    // Zero position, identity rotation, unit scale, flags 0x4E.
    static m3dXFORM Default();

    bool Has(uint32_t part) const { return (flags & part) != 0; }

    // out = this then other: positions added, rotations multiplied
    // (this x other), scales multiplied per axis. Weight 1.
    void Combine(const m3dXFORM& other, m3dXFORM& out) const;
    // out = the inverse: position negated, rotation normalised and
    // conjugated, scale 1 / scale per axis; a scale within 1e-6 of zero on
    // every axis gives no scale. Weight 1.
    void Invert(m3dXFORM& out) const;
    // out = this combined with the inverse of other.
    void CombineInverse(const m3dXFORM& other, m3dXFORM& out) const;
    // out = this plus other weighted by w: position this + other x w; the
    // rotation this x other with its angle times w; scale this one's, else
    // the other's. Weight 1.
    void AddWeighted(const m3dXFORM& other, float w, m3dXFORM& out) const;
    // out = the blend from this (t = 0) to other (t = 1): positions and
    // scales linear, rotations by slerp. Weight 1.
    void Blend(const m3dXFORM& other, float t, m3dXFORM& out) const;
    // Position and the four rotation components times w, for the parts
    // present.
    void ScaleBy(float w);
    // Reads the parts the flags name from a matrix: 0x8 its axis scales,
    // 0x4 its rotation, 0x2 its fourth row; the flags are stored.
    void FromMatrix(const m3dMATR& m, uint32_t partFlags);
    // The matrix of the sample: rotation (identity without), axis rows
    // scaled by the scale (a near-zero scale becomes 1e-4 on every axis),
    // the position as the fourth row.
    void ToMatrix(m3dMATR& out) const;
    // A matrix from parts: with 0x4 the rotation's matrix, its axis rows
    // scaled when 0x8 is set too; with only 0x8 a pure scale; with neither
    // the identity; with 0x2 the position added as translation. out is not
    // one of the parts.
    static void BuildMatrix(uint32_t partFlags, const m3dV& pos, const m3dQUAT& rot, const m3dV& scale, m3dMATR& out);
    // Four matrices rebuilt from a new position and rotation each, keeping
    // the axis scales they hold: for each i, scales[i] = out[i]'s
    // m3dMATR::GetScale, then BuildMatrix(m3dXFORM_FULL, *pos[i], *rot[i],
    // scales[i], *out[i]), bit for bit (a not-a-number's sign aside), the
    // four worked out side by side.
    // A pos must be followed by 4 readable bytes (as in a sample); the
    // matrices are four distinct ones, none of them a part.
    static void RebuildKeepingScale4(const m3dV* const pos[4], const m3dQUAT* const rot[4], m3dMATR* const out[4],
                                     m3dV scales[4]);
};
