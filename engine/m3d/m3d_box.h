// Axis-aligned boxes.
//
// m3dBOX is {min, max}. Nothing forces min <= max: the empty box (Reset) has
// min = +2,000,000 and max = -2,000,000 on every axis, so that the first
// added point makes it that single point. Corner order: 0 = (min x, min y,
// min z), 1 = (max x, min y, min z), 2 = (max x, max y, min z), 3 = (min x,
// max y, min z), 4 to 7 = corners 0 to 3 with max z.
#pragma once

#include "engine/m3d/m3d_matrix.h"

struct m3dBOX {
    m3dV min, max;

    void Reset();
    void AddPoint(const m3dV& p);
    void AddPoints(const m3dV* points, int count);
    // min and max of the two points per axis.
    void FromTwoPoints(const m3dV& a, const m3dV& b);
    // Sets only the x and z bounds from the points (y untouched); then an x
    // or z extent below minSize becomes minSize (max = min + minSize).
    // A count of 0 or less leaves the box unchanged.
    void SetXZFromPoints(const m3dV* points, int count, float minSize);
    // out = the box around this box's eight corners transformed by M.
    void FromTransformedBox(const m3dMATR& M, m3dBOX& out) const;

    // Grows the box by d on every side (a negative d shrinks it).
    void Inflate(float d);
    void GetCenter(m3dV& out) const { out = (min + max) * 0.5f; }
    void GetCorners(m3dV out[8]) const;

    // min - 1e-4 < p < max + 1e-4 on all three axes.
    bool Contains(const m3dV& p) const;
    // Touching boxes intersect.
    bool Intersects(const m3dBOX& b) const;
    // 1 when the boxes are apart; -1 when b lies within this box; 0 when
    // they overlap partly. When out is given and the result is not 1, out is
    // the intersection (b with each bound pulled in to this box's bound).
    int Clip(const m3dBOX& b, m3dBOX* out) const;

    // Outcode of p: 1 x below min, 2 y below, 4 z below, 8 x above max,
    // 16 y above, 32 z above; 0 inside or on the box.
    int OutCode(const m3dV& p) const;
    // Cohen-Sutherland clipping of the segment a-b to the box: false when no
    // part of it lies in the box, else true with the inside part written.
    bool ClipSegment(const m3dV& a, const m3dV& b, m3dV& outA, m3dV& outB) const;
};
