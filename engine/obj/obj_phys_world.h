// The physics-side collision world as the scene's queries reach it.
//
// The object library links below the physics layer: the static level
// collision and the physics bodies are queried through this interface,
// which the physics layer fills and installs (objSetPhysWorld) while its
// world exists. Which of the physics layer's worlds a query visits follows
// the filter's queryLevel and typeMask; the scene passes the filter as it
// came.
//
// Every query fills the caller's result with the nearest accepted hit
// (dist from the query's start, or from the centre for the closest point)
// and answers whether there was one; it leaves the result's instance null.
// Queries may come from several threads at once.
#pragma once

#include "engine/m3d/m3d_vector.h"

class cdtFILTER;
struct cdtRESULT;
struct cdtSWEEP_RESULT;

class physWORLD {
public:
    virtual ~physWORLD() = default;
    // The nearest surface along the unit direction within length.
    virtual bool RayTest(const m3dV& from, const m3dV& dir, float length, cdtFILTER* filter, cdtRESULT& result) = 0;
    // The first contact of a sphere of radius moved from from to to: the
    // point touched and, in result.centre, the sphere's centre then.
    virtual bool SweepSphere(const m3dV& from, float radius, const m3dV& to, cdtFILTER* filter,
                             cdtSWEEP_RESULT& result) = 0;
    // The surface point nearest to centre within radius.
    virtual bool ClosestPoint(const m3dV& centre, float radius, cdtFILTER* filter, cdtRESULT& result) = 0;
    // Whether anything lies within radius of centre.
    virtual bool SphereOverlap(const m3dV& centre, float radius, cdtFILTER* filter) = 0;
};

// The world the physics layer installs while it exists; null without one.
void objSetPhysWorld(physWORLD* world);
physWORLD* objGetPhysWorld();
