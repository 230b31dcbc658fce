// hoEDGE: a hideout edge, one side of a collision triangle of a geometry
// record (hoGEOM_REC) that may give cover, linked at both ends to the sides
// that share its end points; and hoEDGE_REF, the counted reference to a
// place on an edge in which every search result travels.
//
// An edge runs from end 0 (vertex A) to end 1 (vertex B) along its
// triangle's winding. Its local frame, in the object's own space: origin at
// end 0, x along the edge, z the triangle's outward normal, y = z x x
// (into the triangle). The world frame is local x world matrix (row
// vectors). The record owns its edges; an edge owns its neighbour lists
// (not the neighbours).
//
// The frame of a place on the edge (FrameAt) is the cover frame: it stands
// at end 1 at distance 0 and moves towards end 0 as the distance grows,
// with x along the edge (end 1 to end 0), y away from the triangle across
// the edge (up over it) and z the triangle's outward normal (out of the
// cover, where a body stands): the local frame turned half round its z
// axis. So the start side of an edge (distance 0) is end 1 and its end
// side (distance = length) end 0 (EndAt). The wall kind overrides the
// debug colour.
//
// A global count of live edges is kept (hoEdgeLiveCount) so that tests and
// tools can see every edge freed.
//
// Main thread only, except the use counts of hoEDGE_REF (interlocked).
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

class hoGEOM_REC;
class m3dOBJECT;

// Edge flags (hoEDGE::flags).
inline constexpr uint16_t hoEDGE_KEPT = 0x01;           // kept by the extraction
inline constexpr uint16_t hoEDGE_VALID = 0x02;          // gives cover
inline constexpr uint16_t hoEDGE_LOW = 0x04;            // low cover
inline constexpr uint16_t hoEDGE_JUMP_OVER = 0x08;      // can jump over
inline constexpr uint16_t hoEDGE_FLY_UP = 0x10;         // can fly up
inline constexpr uint16_t hoEDGE_NO_HIGHLIGHT = 0x20;   // no edge highlight
inline constexpr uint16_t hoEDGE_MARKED = 0x40;         // enabled by an edge marker
// End flags (hoEDGE::endFlags[0] at the start point, [1] at the end point).
inline constexpr uint16_t hoEND_CONNECTED = 0x02;   // continues into its first neighbour
inline constexpr uint16_t hoEND_OUTER = 0x10;       // turns round an outer corner
inline constexpr uint16_t hoEND_OPEN = 0x20;        // no neighbour, or the corner opens beyond 225 degrees

// The corner radii of a default edge query: low edges, other edges.
inline constexpr float hoCORNER_RADIUS_LOW = 0.3f;
inline constexpr float hoCORNER_RADIUS = 0.4f;

// Row 0 (x), 1 (y), 2 (z) or 3 (the position) of a frame.
inline m3dV hoMatrixRow(const m3dMATR& matrix, int32_t row)
{
    return {matrix.m[row][0], matrix.m[row][1], matrix.m[row][2]};
}

class hoEDGE {
public:
    hoEDGE();
    hoEDGE(int32_t a, int32_t b, int32_t triangleIndex);
    // Every field; fresh neighbour lists with the same entries; the local
    // frame and whether it is computed.
    hoEDGE(const hoEDGE& other);
    hoEDGE& operator=(const hoEDGE&) = delete;
    virtual ~hoEDGE();

    // World start (end 0) and end (end 1) points.
    virtual void Endpoints(m3dV& start, m3dV& end) const;
    // The world position of the frame (end 0).
    virtual void Position(m3dV& out) const;
    // The debug colour (ARGB) for a shade; 0: not drawn.
    virtual uint32_t DebugColour(int32_t shade) const;
    // The collision object of the owner record; null without one.
    virtual m3dOBJECT* Object() const;
    virtual hoGEOM_REC* Owner() const { return owner; }
    virtual uint16_t Flags() const { return flags; }
    virtual const dsSTRING& Text() const;
    virtual int32_t Id() const { return -1; }
    // The cover frame at a distance along the edge (see the top); `up` is
    // not used by the least form.
    virtual void FrameAt(m3dMATR& out, float distance, const m3dV* up) const;
    // The position of FrameAt(distance).
    virtual void PointAt(m3dV& out, float distance) const;
    // A copy of the same kind; the caller owns it.
    virtual hoEDGE* Clone() const;
    // The neighbour the edge continues into ahead (at EndAt(forward)), when
    // that end is connected or turns an outer corner.
    virtual hoEDGE* NeighbourAt(bool forward) const;
    virtual void Notify(int32_t) {}
    virtual const dsSTRING& Text2() const;
    // The end reached moving forward (towards distance = length: end 0) or
    // backward (end 1).
    virtual int32_t EndAt(bool forward) const { return forward ? 0 : 1; }

    // The local frame, computed from the triangle side on first use.
    const m3dMATR& LocalFrame() const;
    // local frame x the owner object's world matrix.
    m3dMATR WorldFrame() const;
    // Sets the local frame (as the extraction and the cache reader do).
    void SetLocalFrame(const m3dMATR& frame);
    // A valid low edge of that length from start along the direction with
    // +y up, usable over its whole length (the hand-made edges of the tools
    // and tests): the cover frame at distance 0 stands at start with x
    // along the direction and z = x x y out of the cover.
    void PlaceStraight(const m3dV& start, m3dV direction, float edgeLength);
    // r x tan(a / 2): a the signed angle in degrees about the axis from the
    // neighbour's direction to this edge's (end 1) or from this one's to the
    // neighbour's (end 0), negative at an inner corner; r the low or normal
    // corner radius. The angle is
    // kept within 170 degrees either way, so that an edge folding back on
    // itself gives a long but finite offset.
    float CornerOffset(const hoEDGE& neighbour, const m3dV& axis, int32_t end) const;
    // The world direction from end 0 to end 1 (unit).
    m3dV Direction() const;

    dsSTRID nameId;
    int32_t vertexA = -1;
    int32_t vertexB = -1;
    int32_t triangle = -1;
    float length = 0.0f;
    uint16_t flags = 0;
    uint16_t endFlags[2] = {0, 0};
    float usableStart = 0.0f;
    float usableEnd = 0.0f;
    hoGEOM_REC* owner = nullptr;
    dsVECTOR<hoEDGE*> neighbours[2];
    hoEDGE* twin = nullptr;
    // The landing edges of jumps from the open start side ([0], distance 0)
    // and end side ([1]) of a static edge, linked at level start
    // (hoGEOM_DB::LinkOpenEnds); a copy has none.
    hoEDGE* jumpLinks[2] = {nullptr, nullptr};

protected:
    mutable m3dMATR m_localFrame;
    mutable bool m_frameComputed = false;
};

// The edges alive now (constructed and not yet destroyed).
int32_t hoEdgeLiveCount();

// The name the cover system gives an edge's object: "parent/object", or
// "object" for an object without a named parent; empty for null.
dsSTRING hoObjectName(const m3dOBJECT* object);

// A counted reference to a place on an edge: the edge (null when empty)
// and the distance along it. While the geometry database's reference flag
// is set, a reference holding an edge holds one use of the edge's owner
// record (hoGEOM_REC::refCount); with the flag clear it counts nothing.
class hoEDGE_REF {
public:
    hoEDGE_REF() = default;
    hoEDGE_REF(hoEDGE* edge, float distance);
    hoEDGE_REF(const hoEDGE_REF& other);
    hoEDGE_REF& operator=(const hoEDGE_REF& other);
    virtual ~hoEDGE_REF();

    virtual void AddUse();
    virtual void DropUse();

    // Drops the use of the old edge, then takes the new one.
    void Set(hoEDGE* edge, float distance);
    void Reset() { Set(nullptr, 0.0f); }
    hoEDGE* GetEdge() const { return m_edge; }
    float GetDistance() const { return m_distance; }
    bool IsEmpty() const { return m_edge == nullptr; }

private:
    hoEDGE* m_edge = nullptr;
    float m_distance = 0.0f;
};
