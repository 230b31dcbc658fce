// The edge query of every cover search (hoEDGE_QUERY) and the two halves of
// a best-edge search: the candidate collection (hoEDGE_COLLECTOR,
// hoCollectCandidates) and the scoring pick (hoEDGE_SCORER, hoPickBestEdge).
//
// A search collects the geometry records of one kind near the query's
// position (or of the object the query names), drops those the collector
// refuses, then scores every edge of every candidate and keeps the valid
// result with the strictly lowest score, starting from 2,000,000, so that
// on equal scores the earlier edge stays. Angles are in degrees.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/cover/ho_edge.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

class hoGEOM_REC;
class m3dOBJECT;
class psSECTION;

// Query flags (hoEDGE_QUERY::flags).
inline constexpr uint16_t hoQF_FLIP = 0x01;            // added by the flip move (with 0x20)
inline constexpr uint16_t hoQF_WIDE_ENTRY = 0x08;      // the floor search accepts facings within 135 degrees
inline constexpr uint16_t hoQF_PLAYER = 0x10;          // made for the player
inline constexpr uint16_t hoQF_FLIP2 = 0x20;           // added by the flip move
inline constexpr uint16_t hoQF_MARKED = 0x40;          // strafe query, or marked by a collector
inline constexpr uint16_t hoQF_CYLINDER = 0x80;        // a cylinder copy
inline constexpr uint16_t hoQF_STATIC_RAYS = 0x100;    // the link searches' rays
inline constexpr uint16_t hoQF_ZERO_GRAVITY = 0x200;   // zero gravity

// The score every search starts from; a result must beat it.
inline constexpr float hoSCORE_START = 2000000.0f;

struct hoEDGE_QUERY {
    // The defaults below; both placements at the origin, up y, forward z.
    hoEDGE_QUERY();

    // The current placement from a, the wanted placement and the direction
    // from b, and the query type.
    void SetFrame(const m3dMATR& a, const m3dMATR& b, uint8_t type);
    // The searcher's point (the current placement's position, a standing
    // character's feet) raised along up by the cover height: the floor
    // search takes edges from 2 below that point to 0.5 above it, so from
    // the feet a character would reach no edge higher than 0.5 while cover
    // edges stand up to 1.2 above the floor. A zero-gravity query (the
    // wall searches) is not raised.
    void RaiseToCoverHeight();

    uint16_t flags = 0;
    float searchDistance = 2.0f;
    float jumpCone = 45.0f;      // degrees
    float angleLimit = 120.0f;   // degrees (90 in a search record, hoPARAMS)
    uint8_t queryType = 0;
    hoEDGE_REF current;                     // the current hideout position, or empty
    m3dOBJECT* ignoreObject = nullptr;      // the object to ignore
    uint32_t collisionFlags = 0;            // collision settings
    const hoGEOM_REC* excluded = nullptr;   // the excluded record
    m3dOBJECT* searchObject = nullptr;      // the object to search, or null
    m3dV position{0.0f, 0.0f, 0.0f};        // the current placement
    m3dV up{0.0f, 1.0f, 0.0f};
    m3dV forward{0.0f, 0.0f, 1.0f};
    m3dV wantedPosition{0.0f, 0.0f, 0.0f};   // the wanted placement
    m3dV wantedUp{0.0f, 1.0f, 0.0f};
    m3dV wantedForward{0.0f, 0.0f, 1.0f};
    m3dV direction{0.0f, 0.0f, 1.0f};
    m3dV directionCopy{0.0f, 0.0f, 1.0f};
    // The body dimensions of the character in cover (the keys hoPARAMS
    // reads; "egde" is the keys' own spelling).
    float centerBodyOffset = 0.0f;   // "centerBodyOffset"
    float leftBodyOffset = 0.0f;     // "leftBodyOffset"
    float rightBodyOffset = 0.0f;    // "rightBodyOffset"
    bool meleeUseLeftPoint = false;
    bool meleeUseRightPoint = false;
    bool meleeUseCenterPoint = false;
    float edgeOffsetLeft = 0.48f;                  // "egdeOffsetLeft" (low edges)
    float edgeOffsetRight = 0.49f;                 // "egdeOffsetRight"
    float edgeOffsetLeftHigh = 0.46f;              // "egdeOffsetLeftHigh"
    float edgeOffsetRightHigh = 0.4f;              // "egdeOffsetRightHigh"
    float cornerRadiusLow = hoCORNER_RADIUS_LOW;   // "cdtRadius"
    float cornerRadius = hoCORNER_RADIUS;          // "cdtRadiusHigh"
    float coverHeight = 0.7f;                      // "cdtHeight"
    float verticalOffset = 0.0f;
    dsSTRID kindName;   // the search record's name (its section's)
};

// The search record of a character kind: a query with the record defaults
// (maximum angle 90, body offsets 0.2 centre and 0.4 right, every melee
// point used) and the body dimensions read from a parameter section.
struct hoPARAMS : hoEDGE_QUERY {
    hoPARAMS();
    // The section's name, then "centerBodyOffset", "leftBodyOffset",
    // "rightBodyOffset", "meleeUseLeftPoint", "meleeUseRightPoint",
    // "meleeUseCenterPoint", "cdtRadius", "cdtRadiusHigh", "cdtHeight",
    // "egdeOffsetLeft", "egdeOffsetRight", "egdeOffsetLeftHigh",
    // "egdeOffsetRightHigh"; a missing key keeps the value held.
    void ReadParams(const psSECTION& section);
};

// The score of one edge.
struct hoSCORE_RESULT {
    bool valid = false;
    float score = hoSCORE_START;
    hoEDGE* edge = nullptr;
    float distance = 0.0f;
    bool hasDistance = false;
};

// Scores edges for hoPickBestEdge. The scorer holds the candidate records.
class hoEDGE_SCORER {
public:
    virtual ~hoEDGE_SCORER() = default;
    virtual bool CanSearch(const hoEDGE_QUERY&) { return true; }
    virtual void Score(hoSCORE_RESULT& out, hoEDGE* edge, const hoEDGE_QUERY& query, const m3dV& point) = 0;
    // The distance of a winner scored without one.
    virtual float Distance(hoEDGE*, const hoEDGE_QUERY&) { return 0.0f; }
    // The final check of the winner.
    virtual bool Accept(const hoSCORE_RESULT&, const hoEDGE_QUERY&, const m3dV&) { return true; }

    dsVECTOR<hoGEOM_REC*> candidates;
};

// Collects the candidate records of one kind for a search.
class hoEDGE_COLLECTOR {
public:
    virtual uint8_t Kind() const = 0;
    virtual ~hoEDGE_COLLECTOR() = default;
    // Search, then the refused candidates removed.
    virtual void Collect(const hoEDGE_QUERY& query, dsVECTOR<hoGEOM_REC*>& candidates, const m3dV& point);
    // The records of the kind of the object the query names; without one,
    // the records whose edges' bounds, grown by the search distance, hold
    // the point.
    virtual void Search(const hoEDGE_QUERY& query, dsVECTOR<hoGEOM_REC*>& candidates, const m3dV& point);
    // Refuses a record when the query is the player's and the record is
    // "disableForPlayer", when it is the excluded one, without an object
    // index, whose owner is gone, or disabled.
    virtual bool AcceptRecord(const hoEDGE_QUERY& query, const hoGEOM_REC& record);
    // Whether the collector's search marks the query (flag 0x40).
    virtual bool MarkQuery() const { return false; }
};

// The candidate search: the collector's Collect; true when any remain.
bool hoCollectCandidates(hoEDGE_COLLECTOR& collector, const hoEDGE_QUERY& query, dsVECTOR<hoGEOM_REC*>& candidates,
                         const m3dV& point);
// The best-edge pick over the scorer's candidates: every edge of every
// candidate in order, the valid result with the strictly lowest score, the
// scorer's final check; out gets the winner's edge and distance, or stays
// empty.
void hoPickBestEdge(hoEDGE_SCORER& scorer, hoEDGE_REF& out, const hoEDGE_QUERY& query, const m3dV& point);
