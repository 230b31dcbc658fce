// cdtSHAPE: the base of the collision shapes the physics layer builds.
//
// A shape has a kind (the physics layer's physSHAPE numbers them: 1 a
// primitive, 4 a triangle mesh with its acceleration tree) and five
// queries whose versions here find nothing, so that the object library and
// the collision services can hold and query shapes without linking
// physics. Coordinates are in the shape's own space.
//
// The queries take a caller's object (the collision object the caller
// queries, or null to let the shape name the object it hits), a filter
// (null: no query flags, every object accepted) and a hit record that they
// fill only on a hit. Header only.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_vector.h"

class cdtFILTER;
class m3dOBJECT;
struct cdtRESULT;
struct cdtSWEEP_RESULT;
struct physMESH_HIT_TABLE;

class cdtSHAPE {
public:
    explicit cdtSHAPE(int32_t kind = 0) : m_kind(kind) {}
    cdtSHAPE(const cdtSHAPE&) = delete;
    cdtSHAPE& operator=(const cdtSHAPE&) = delete;
    virtual ~cdtSHAPE() = default;

    int32_t GetKind() const { return m_kind; }

    // The nearest hit of the segment from-to: 1 and out (when given) filled,
    // else 0.
    virtual int32_t RayCast(const m3dOBJECT* own, const m3dV& from, const m3dV& to, cdtFILTER* filter, cdtRESULT* out)
    {
        (void)own, (void)from, (void)to, (void)filter, (void)out;
        return 0;
    }
    // Every triangle within radius of centre into table.
    virtual void GatherNear(const m3dV& centre, float radius, const m3dOBJECT* own, physMESH_HIT_TABLE& table,
                            cdtFILTER* filter)
    {
        (void)centre, (void)radius, (void)own, (void)table, (void)filter;
    }
    // The surface point nearest to centre within radius: 1 and out filled.
    virtual int32_t SphereTest(const m3dOBJECT* own, const m3dV& centre, float radius, cdtFILTER* filter,
                               cdtRESULT& out)
    {
        (void)own, (void)centre, (void)radius, (void)filter, (void)out;
        return 0;
    }
    // The first contact of a sphere of radius moved from from to to: 1 and
    // out filled (the point touched and the sphere's centre then).
    virtual int32_t SphereCast(const m3dOBJECT* own, const m3dV& from, float radius, const m3dV& to, cdtFILTER* filter,
                               cdtSWEEP_RESULT& out)
    {
        (void)own, (void)from, (void)radius, (void)to, (void)filter, (void)out;
        return 0;
    }
    // How many surfaces the segment from-to crosses, either side.
    virtual int32_t CountRayHits(const m3dV& from, const m3dV& to)
    {
        (void)from, (void)to;
        return 0;
    }

private:
    int32_t m_kind;
};
