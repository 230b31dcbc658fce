// hoEDGE_HIDEOUT: a character's place in cover (a hideout position): its
// own search record (the query and the body dimensions), a place on an
// edge and its placement; kind 1 floor, 2 wall. It answers where the
// character stands, how much room it has, and moves along connected edges.
// The game's wall hideout derives from it; the floor moves are these.
//
// Distances run along the cover frame of the edge (hoEDGE::FrameAt): the
// start side is distance 0 (left), the end side the edge's length
// (right). A side is linked (hoEND_CONNECTED) when the edge continues into
// its first neighbour there.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/cover/ho_edge.h"
#include "engine/cover/ho_edge_query.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

// Status bits of hoEDGE_HIDEOUT::Step. Near the end (within 1.0) the
// side's own flags 0x01, 0x10 (outer corner), 0x20 (open), 0x40 and 0x80
// are copied in too.
inline constexpr uint32_t hoSTEP_ON = 0x01;
inline constexpr uint32_t hoSTEP_ROOM = 0x02;          // room left, or a linked side
inline constexpr uint32_t hoSTEP_NEAR_END = 0x20;      // the wall hideout: near an end without a neighbour
inline constexpr uint32_t hoSTEP_STOPPED = 0x100;      // clamped at the usable end
inline constexpr uint32_t hoSTEP_TRANSITION = 0x200;   // within 0.4 of a linked side

// hoEDGE_HIDEOUT::flags: the edge is not low.
inline constexpr uint8_t hoHIDEOUT_HIGH = 0x01;

// The distance answered when nothing limits (no end, no occupant).
inline constexpr float hoNO_DISTANCE = 2000000.0f;

class hoEDGE_HIDEOUT {
public:
    hoEDGE_HIDEOUT(const hoEDGE_QUERY& query, uint8_t kind);
    virtual ~hoEDGE_HIDEOUT() = default;
    hoEDGE_HIDEOUT(const hoEDGE_HIDEOUT&) = delete;
    hoEDGE_HIDEOUT& operator=(const hoEDGE_HIDEOUT&) = delete;

    // The frame at the position: the edge's FrameAt(distance), made
    // orthonormal; the identity without an edge.
    virtual void Frame(m3dMATR& out) const;
    // Frame, and with turnCorners, in the corner zone of a linked side
    // (within the usable range's margin there, or past the edge's end into
    // a range that runs beyond it) turned about its y axis towards the
    // neighbour edge, so that a character rounds the corner smoothly; the
    // zone's radius is 0.3 on a low edge, 0.4 on a high one.
    void GetCornerFrame(m3dMATR& out, bool turnCorners) const;
    // An edge with an id in a record whose owner, when it has one, lives.
    virtual bool IsValid() const;
    // hoHIDEOUT_HIGH from the edge, then the placement: the corner frame
    // lifted along its y axis by Radius; the identity when not valid.
    virtual void UpdatePlacement();
    // Finds the hideout's edge for its query into out; false when none.
    // The search of the query's kind (hoFindEdgeOfKind).
    virtual bool Search(hoEDGE_REF& out);
    // Whether the mover turns the character by the hideout's frame.
    virtual bool TurnsByFrame() const { return false; }
    // Walks the chain for the distance into out: to the usable end of each
    // edge, onto the first neighbour of a linked or outer-corner side when
    // the turn between their frames lies within [-70, 30] degrees
    // (mirrored moving back); the distance covered.
    virtual float MoveAlong(float distance, hoEDGE_REF& out);
    // One step along the edge into out; hoSTEP_* bits. A step beyond the
    // usable range crosses onto the neighbour of a linked side keeping the
    // overshoot, else stops at the usable end (hoSTEP_STOPPED).
    virtual uint32_t Step(float distance, hoEDGE_REF& out);
    // Places the hideout on the edge for a move of the kind from the
    // source; false when it cannot (the floor: kinds 6, 7, 8 of
    // ChangeEdge).
    virtual bool SetOnEdge(int32_t kind, const hoEDGE_HIDEOUT* source, hoEDGE* edge);
    // Places the hideout on the source's neighbour: kind 0 the previous
    // edge (at the start side), 1 the next; the along-edge distance carried
    // over (the old end subtracted, the new start added). False without one.
    virtual bool MoveToNeighbour(int32_t kind, const hoEDGE_HIDEOUT* source);
    uint8_t Kind() const { return m_kind; }

    // "cdtRadiusHigh" on a high edge, else "cdtRadius".
    float Radius() const;
    // Kind 6: the jump link of the other's edge on the side the direction
    // points to (along its frame's x), else its twin; kinds 7 and 8: the
    // first neighbour of the other edge's start (7) or end (8) side when
    // that side turns an outer corner. The new edge must be valid in an
    // enabled record. False when nothing fits.
    bool ChangeEdge(const m3dV& direction, int32_t kind, const hoEDGE_HIDEOUT& other);
    // The frame position's distances to the two ends of the edge chain
    // (start side, end side), following linked sides (only those turning
    // within 70 degrees when stopAtCorners); 0 and 0 without an edge.
    void DistancesToEnds(float& left, float& right, bool stopAtCorners) const;
    // Where the occupant's body stands: the frame position + its z axis x
    // Radius + its y axis x "cdtHeight".
    m3dV BodyPoint() const;
    // This hideout at the place the source reaches moving the distance
    // (MoveAlong); false when it covers less than minimum.
    bool PlaceAlong(hoEDGE_HIDEOUT& source, float distance, float minimum);
    // This hideout on the edge its query finds (Search): false unless the
    // edge's record has an object and, when it has an owner, a living one.
    bool PlaceForQuery();
    // The point projected onto the edge through the frame (clamped to the
    // edge).
    void SnapToPoint(const m3dV& point);
    // Room for a body: the nearest other occupants (skipping the target's
    // entries) within 2 x width; false when needed exceeds either; true
    // when 2 x width fits on both sides; else true when total fits between
    // the nearer of each side's end and occupant (less width).
    bool HasRoom(float total, float width, float needed, const void* target) const;

    hoEDGE_QUERY query;
    hoEDGE_REF position;
    m3dMATR placement;
    uint8_t flags = 0;   // hoHIDEOUT_HIGH

private:
    uint8_t m_kind;
};
