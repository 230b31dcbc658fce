// The physics layer's collision bodies as the object library reaches them.
//
// The object library links below the physics layer, so it sees the bodies
// only through these interfaces: the physics system installs its kit
// (objSetShapeKit) while it exists, and the template collision shapes
// (cdtTPL_SHAPE, obj_tpl_shape.h) and the collision primitives ask it for
// bodies and for the sphere cast against an oriented box.
//
// Every body query works in the body's object space: coordinates in, hits
// out (cdtHIT | cdtKIND_FACE, face = the triangle, dist = the distance from
// the query's start to the point, the sphere's travel for the swept sphere,
// or from the centre for the closest point).
// The bodies are used for queries only; they are never part of a
// simulation.
#pragma once

#include <cstdint>

#include "engine/col/cdt_shape.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

class m3dOBJECT;
struct cdtRESULT;
struct cdtSWEEP_RESULT;
struct m3dBOX;
struct m3dOBOX;

// Receives the triangles a collector query finds (object space).
class physTRIANGLE_COLLECTOR {
public:
    virtual ~physTRIANGLE_COLLECTOR() = default;
    virtual void AddTriangle(int32_t face, const m3dV corners[3]) = 0;
};

// One collision body: a collision shape (its queries are cdtSHAPE's: the
// segment is RayCast, the closest point SphereTest, the swept sphere
// SphereCast, each with the body's own object as the caller's object) with
// the operations the template shapes need of an object's triangle mesh and
// its acceleration tree.
class physCOLLISION_BODY : public cdtSHAPE {
public:
    explicit physCOLLISION_BODY(int32_t kind) : cdtSHAPE(kind) {}
    // Hands every triangle whose box overlaps box to the collector; the count.
    virtual int32_t Collect(const m3dBOX& box, physTRIANGLE_COLLECTOR& collector) = 0;
    // Points the body at object's positions and faces (an instance's copy of
    // the object the body was built from): false, the old binding kept,
    // when the counts differ or a face names a vertex out of range. Binding
    // the buffers bound last costs nothing (their faces are not checked
    // again; compact positions are not decoded again).
    virtual bool BindVertexData(const m3dOBJECT& object) = 0;
    // Takes the body out of any world it was put in; nothing for query bodies.
    virtual void RemoveFromWorld() = 0;
    // The acceleration tree as the shape cache keeps it: four floats of its
    // frame and the payload (unsealed: the cache seals it).
    virtual void WriteAccelData(float info[4], dsVECTOR<uint8_t>& payload) const = 0;
};

// What the physics layer offers the object library.
class physSHAPE_KIT {
public:
    virtual ~physSHAPE_KIT() = default;
    // A new body over object's geometry (the caller owns it), or null when
    // the object has no usable triangle mesh. With a payload (opened from a
    // shape cache) the tree is read from it instead of being built when the
    // payload is sound and fits the mesh; usedCache tells which happened.
    virtual physCOLLISION_BODY* CreateBody(const m3dOBJECT& object, const uint8_t* payload, int32_t payloadSize,
                                           bool& usedCache) = 0;
    // A sphere of radius moved from origin along the unit direction for
    // length against the box: false without contact, else the point of the
    // box first touched.
    virtual bool SphereCastOBox(const m3dV& origin, float radius, const m3dV& direction, float length,
                                const m3dOBOX& box, m3dV& hitPoint) = 0;
    // Whether the physics world exists (shapes are built at registration)
    // and whether it is being torn down.
    virtual bool IsWorldReady() const = 0;
    virtual bool IsTearingDown() const = 0;
};

// The kit the physics system installs while it exists; null without one.
void objSetShapeKit(physSHAPE_KIT* kit);
physSHAPE_KIT* objGetShapeKit();
